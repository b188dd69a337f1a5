#include "ZetoOS.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

bool EncodingOk(const char* encoding) {
  if (encoding == nullptr) return false;
  if (strcasecmp(encoding, "UTF-8") == 0 || strcasecmp(encoding, "UTF8") == 0) return true;
  errno = EINVAL;
  return false;
}

bool PathOk(const char* path) {
  if (path != nullptr && *path != '\0') return true;
  errno = ENOENT;
  return false;
}

}  // namespace

namespace ZETO_OS {

int unlink(const char* path, const char* encoding) {
  if (!EncodingOk(encoding)) return errno = EINVAL, -1;
  if (!PathOk(path)) return -1;
  return ::unlink(path);
}

int rename(const char* oldPath, const char* newPath, int /*flags*/, const char* encoding) {
  if (!EncodingOk(encoding)) return errno = EINVAL, -1;
  if (!PathOk(oldPath) || !PathOk(newPath)) return -1;
  return ::rename(oldPath, newPath);
}

int scandir(const char* dir, struct dirent*** entries, int (*filter)(const struct dirent*),
            int (*compare)(const struct dirent**, const struct dirent**), const char* encoding) {
  if (entries == nullptr) return errno = EINVAL, -1;
  *entries = nullptr;
  if (!EncodingOk(encoding)) return errno = EINVAL, -1;
  if (!PathOk(dir)) return -1;
  return ::scandir(dir, entries, filter, compare);
}

int stat(const char* path, struct stat* status, const char* encoding) {
  if (!EncodingOk(encoding)) return errno = EINVAL, -1;
  if (!PathOk(path) || status == nullptr) return -1;
  return ::stat(path, status);
}

int mkdir(const char* path, mode_t mode, const char* encoding) {
  if (!EncodingOk(encoding)) return errno = EINVAL, -1;
  if (!PathOk(path)) return -1;
  return ::mkdir(path, mode);
}

int rmdir(const char* path, const char* encoding) {
  if (!EncodingOk(encoding)) return errno = EINVAL, -1;
  if (!PathOk(path)) return -1;
  return ::rmdir(path);
}

FILE* fopen(const char* path, const char* mode, const char* encoding) {
  if (path == nullptr || mode == nullptr || !EncodingOk(encoding)) return errno = EINVAL, nullptr;
  return std::fopen(path, mode);
}

char* getcwd(char* buffer, size_t size, const char* encoding) {
  if (buffer == nullptr || !EncodingOk(encoding)) return errno = EINVAL, nullptr;
  return ::getcwd(buffer, size);
}

int chdir(const char* dir, const char* encoding) {
  if (!EncodingOk(encoding)) return errno = EINVAL, -1;
  if (!PathOk(dir)) return -1;
  return ::chdir(dir);
}

char* realpath(const char* path, char* resolved, const char* encoding) {
  if (resolved == nullptr || !EncodingOk(encoding)) return errno = EINVAL, nullptr;
  if (!PathOk(path)) return nullptr;
  return ::realpath(path, resolved);
}

DIR* opendir(const char* dir, const char* encoding) {
  if (!EncodingOk(encoding)) return errno = EINVAL, nullptr;
  if (!PathOk(dir)) return nullptr;
  return ::opendir(dir);
}

int readdir_r(DIR* dir, struct dirent* entry, struct dirent** result) {
  if (result == nullptr) return errno = EINVAL, -1;
  *result = nullptr;
  if (dir == nullptr || entry == nullptr) return errno = EINVAL, -1;
  errno = 0;
  struct dirent* next = ::readdir(dir);
  if (next == nullptr) return errno == 0 ? 0 : -1;
  *entry = *next;
  *result = entry;
  return 0;
}

int closedir(DIR* dir) {
  if (dir == nullptr) return errno = EINVAL, -1;
  return ::closedir(dir);
}

int access(const char* path, int mode, const char* encoding) {
  if (!EncodingOk(encoding)) return errno = EINVAL, -1;
  if (!PathOk(path)) return -1;
  return ::access(path, mode);
}

long long filesize(const char* path, const char* encoding) {
  struct stat st;
  if (ZETO_OS::stat(path, &st, encoding) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

bool ListDir(const std::string& dir, std::vector<DirEntry>& entries) {
  DIR* d = ZETO_OS::opendir(dir.c_str(), "UTF-8");
  if (d == nullptr) return false;
  struct dirent entry;
  struct dirent* res = nullptr;
  while (ZETO_OS::readdir_r(d, &entry, &res) == 0 && res != nullptr) {
    std::string name = res->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (ZETO_OS::stat((dir + "/" + name).c_str(), &st, "UTF-8") != 0) continue;
    entries.push_back({name, S_ISDIR(st.st_mode), S_ISREG(st.st_mode)});
  }
  ZETO_OS::closedir(d);
  return true;
}

}  // namespace ZETO_OS
