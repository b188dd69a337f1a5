#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "BalebinProc.h"

namespace balebin {

std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == ' ') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

int RunAndWait(const std::vector<std::string>& argv, const std::string& cwd, std::string* captured) {
  if (argv.empty()) {
    errno = EINVAL;
    return -1;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int out[2] = {-1, -1};
  if (captured != nullptr && pipe2(out, O_CLOEXEC) != 0) return -1;
  // A pipe that reports a failed exec (the child writes errno into it).
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    if (out[0] >= 0) close(out[0]), close(out[1]);
    return -1;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    const int e = errno;
    close(report[0]);
    close(report[1]);
    if (out[0] >= 0) close(out[0]), close(out[1]);
    errno = e;
    return -1;
  }
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(captured != nullptr ? out[1] : null, 1);
    }
    int e = 0;
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) e = errno;
    if (e == 0) {
      execvp(args[0], args.data());
      e = errno;
    }
    (void)!write(report[1], &e, sizeof e);
    _exit(127);
  }
  close(report[1]);
  if (captured != nullptr) {
    close(out[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) captured->append(buf, static_cast<size_t>(n));
    close(out[0]);
  }
  int childErr = 0;
  ssize_t got;
  do got = read(report[0], &childErr, sizeof childErr);
  while (got < 0 && errno == EINTR);
  close(report[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof childErr)) {
    errno = childErr;
    return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace balebin
