/*
 * Reads and writes small files that hold secrets, reporting failures as errno values. A write goes
 * to a temporary file beside the target, is flushed, and only then takes the target's name, so a
 * reader sees the old content or the new, never a part. A read checks permissions on the open
 * descriptor and hands over the content only when the whole file was read.
 */
#include "SecFiles.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "SecCrypto.h"

namespace zeto_sec {

// "a" gives ".", "/a" gives "/", and "/a/b" gives "/a".
std::string DirName(const std::string& path) {
  size_t pos = path.find_last_of('/');
  if (pos == std::string::npos) return ".";
  if (pos == 0) return "/";
  return path.substr(0, pos);
}

bool MakeDirs(const std::string& dir, unsigned mode) {
  if (dir.empty()) return false;
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::string parent = DirName(dir);
  // Missing parents get 0755. "/" and "." are their own parents, which ends the recursion.
  if (parent != dir && !MakeDirs(parent, 0755)) return false;
  // EEXIST is accepted because another process may have made the folder since the stat above.
  if (mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return false;
  return true;
}

int WriteSecretFile(const std::string& path, const std::string& content, bool exclusive) {
  const std::string dir = DirName(path);
  if (!MakeDirs(dir, 0700)) return errno != 0 ? errno : EIO;
  std::string tmp = path + ".tmp." + std::to_string(getpid());
  // Removes what an earlier process with the same id may have left, since O_EXCL would fail on it.
  unlink(tmp.c_str());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  size_t done = 0;
  // write may take fewer bytes than asked, so the loop goes on from where it stopped.
  while (done < content.size()) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      close(fd);
      unlink(tmp.c_str());
      return e;
    }
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    int e = errno;
    unlink(tmp.c_str());
    return e;
  }
  int rc = 0;
  if (exclusive) {
    // link() fails when the name exists: two processes creating the file at
    // once end with the one file the first of them wrote.
    if (link(tmp.c_str(), path.c_str()) != 0) rc = errno;
    unlink(tmp.c_str());
  } else if (rename(tmp.c_str(), path.c_str()) != 0) {
    rc = errno;
    unlink(tmp.c_str());
  }
  return rc;
}

int ReadSecretFile(const std::string& path, std::string& content, bool privateOnly, unsigned* modeOut) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int e = errno;
    close(fd);
    return e;
  }
  if (modeOut != nullptr) *modeOut = st.st_mode & 07777;
  // Any group or other bit is refused: 0600 passes, 0640 does not. modeOut is already set by then,
  // so the caller can report the mode.
  if (privateOnly && (st.st_mode & 077) != 0) {
    close(fd);
    return EPERM;
  }
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      close(fd);
      Wipe(out);
      return e;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  OPENSSL_cleanse(buf, sizeof(buf));
  content.swap(out);
  Wipe(out);
  return 0;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

}  // namespace zeto_sec
