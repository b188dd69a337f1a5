/*
 * Passes file calls to ZETO_OS and turns a failure into the errno it left, so the result itself is
 * the error code. The wrappers that return a code clear errno first, so Code cannot report a stale
 * one. The streams open through the standard library instead and check the encoding here with
 * Utf8.
 */
#include "HFS.h"

#include <cctype>
#include <cerrno>
#include <string>

#include "ZetoOS.h"

namespace HFS {

namespace {

// The call's code: 0, or the errno it left (never 0 for a failure).
int Code(int rc) {
  if (rc == 0) return 0;
  // A failure that set no errno becomes EIO, because 0 would read as success.
  return errno != 0 ? errno : EIO;
}

// The encodings ZETO_OS takes: "UTF-8" or "UTF8", any case.
bool Utf8(const char* encoding) {
  if (encoding == nullptr) return false;
  std::string e(encoding);
  for (char& c : e) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return e == "UTF-8" || e == "UTF8";
}

}  // namespace

int init(const char*) { return 0; }

void finish() {}

void fstream::open(const char* path, std::ios_base::openmode mode, const char* encoding) {
  if (path == nullptr || !Utf8(encoding)) {
    setstate(std::ios_base::failbit);
    return;
  }
  std::fstream::open(path, mode);
}

void ifstream::open(const char* path, std::ios_base::openmode mode, const char* encoding) {
  if (path == nullptr || !Utf8(encoding)) {
    setstate(std::ios_base::failbit);
    return;
  }
  std::ifstream::open(path, mode | std::ios_base::in);
}

int stat(const char* path, struct stat* status, const char* encoding) {
  errno = 0;
  return Code(ZETO_OS::stat(path, status, encoding));
}

int unlink(const char* path, const char* encoding) {
  errno = 0;
  return Code(ZETO_OS::unlink(path, encoding));
}

int access(const char* path, int mode, const char* encoding) {
  errno = 0;
  return Code(ZETO_OS::access(path, mode, encoding));
}

DIR* opendir(const char* dir, const char* encoding) { return ZETO_OS::opendir(dir, encoding); }

int closedir(DIR* dir) {
  errno = 0;
  return Code(ZETO_OS::closedir(dir));
}

int mkdir_all(const char* path, mode_t mode, const char* encoding) {
  if (path == nullptr || *path == '\0' || !Utf8(encoding)) return EINVAL;
  const std::string full(path);
  // Each prefix ending before a "/", then the whole path.
  for (size_t at = full.find('/', 1);; at = full.find('/', at + 1)) {
    // "/a/b" gives "/a", then "/a/b": the search starts at index 1, so a leading "/" makes no
    // empty prefix.
    const std::string part = at == std::string::npos ? full : full.substr(0, at);
    struct stat st {};
    if (!part.empty() && ::stat(part.c_str(), &st) != 0) {
      errno = 0;
      // EEXIST is accepted because another process may make the folder between the stat and the
      // mkdir.
      if (ZETO_OS::mkdir(part.c_str(), mode, encoding) != 0 && errno != EEXIST) return Code(-1);
    } else if (!part.empty() && !S_ISDIR(st.st_mode)) {
      return ENOTDIR;
    }
    if (at == std::string::npos) break;
  }
  return 0;
}

}  // namespace HFS
