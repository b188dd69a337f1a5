#include "ZetoRunProgram.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

extern char** environ;

namespace {

constexpr size_t kOutputCap = 16u << 20;

// Ends the child's whole process group and collects the child. A child
// that does not go at once (stuck in the kernel, as df on a hung file
// system) is collected by a thread of its own, so the caller is free.
void KillGroup(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);  // in case it never got its own group
  int status = 0;
  for (int i = 0; i < 100; ++i) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) return;
    const timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  std::thread([pid] {
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

int Result(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return ZETO_RUN_SIGNALLED;
}

void Drain(int fd, std::string* out) {
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      if (out->size() < kOutputCap) out->append(buf, std::min(static_cast<size_t>(n), kOutputCap - out->size()));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return;  // end of data, or nothing more for now
  }
}

}  // namespace

int ZetoRunProgram(const std::vector<std::string>& argv, const ZetoRunOptions& options) {
  if (argv.empty() || argv[0].empty()) {
    errno = EINVAL;
    return ZETO_RUN_NOT_STARTED;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int out[2] = {-1, -1};
  if (options.output != nullptr && ::pipe2(out, O_CLOEXEC) != 0) return ZETO_RUN_NOT_STARTED;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out[1] >= 0)
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  else if (options.quiet)
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (options.quietErrors) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!options.dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.dir.c_str());

  // A group of its own (killed as one on time-out), default signal handling
  // and no blocked signals whatever the calling thread had.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (out[1] >= 0) ::close(out[1]);
  if (rc != 0) {
    if (out[0] >= 0) ::close(out[0]);
    errno = rc;
    return ZETO_RUN_NOT_STARTED;
  }
  if (out[0] >= 0) ::fcntl(out[0], F_SETFL, ::fcntl(out[0], F_GETFL) | O_NONBLOCK);

  // The child's end makes its pid descriptor readable; without one (an old
  // kernel) the end is looked for every 10 ms.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  const auto end =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs < 0 ? 0 : options.timeoutMs);
  int status = 0;
  int result = ZETO_RUN_TIMED_OUT;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      result = Result(status);
      break;
    }
    if (r < 0 && errno != EINTR) {
      result = ZETO_RUN_NOT_STARTED;
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) {
      KillGroup(pid);
      break;
    }
    long waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count() + 1;
    pollfd fds[2];
    nfds_t n = 0;
    if (pidfd >= 0) fds[n++] = {pidfd, POLLIN, 0};
    if (out[0] >= 0) fds[n++] = {out[0], POLLIN, 0};
    if (pidfd < 0 && waitMs > 10) waitMs = 10;
    ::poll(fds, n, static_cast<int>(waitMs));
    if (out[0] >= 0) {
      Drain(out[0], options.output);
      for (nfds_t i = 0; i < n; ++i)
        if (fds[i].fd == out[0] && (fds[i].revents & (POLLHUP | POLLERR)) != 0) {
          // All writers have gone: only the child's end is waited for now.
          ::close(out[0]);
          out[0] = -1;
        }
    }
  }
  if (out[0] >= 0) {
    // What the child wrote before its end is in the pipe already; a process
    // it left behind holding the pipe is not waited for.
    Drain(out[0], options.output);
    ::close(out[0]);
  }
  if (pidfd >= 0) ::close(pidfd);
  return result;
}

int ZetoRunProgram(const std::vector<std::string>& argv, int timeoutMs) {
  ZetoRunOptions options;
  options.timeoutMs = timeoutMs;
  return ZetoRunProgram(argv, options);
}

std::string ZetoRunResultText(int result, int timeoutMs) {
  switch (result) {
    case ZETO_RUN_NOT_STARTED:
      return "could not be started";
    case ZETO_RUN_TIMED_OUT: {
      char text[64];
      std::snprintf(text, sizeof text, "did not end within %.1f s and was killed", timeoutMs / 1000.0);
      return text;
    }
    case ZETO_RUN_SIGNALLED:
      return "ended by a signal";
    default:
      return "ended with exit status " + std::to_string(result);
  }
}
