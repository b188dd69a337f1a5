/*
 * Builds and takes apart paths below the folder named by APP_ROOT, lists files by pattern and
 * opens files for writing. The root and process folders come back with a closing slash, so a
 * relative name can be appended as it is, while GetParentPath gives none except for "/" itself.
 * The functions with a numeric result return 0 for success. Without APP_ROOT the configuration
 * paths fail, but ConvertAbsolutePath falls back on the working folder.
 */
#include "VUDOPath.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <algorithm>
#include <vector>

#include "HFS.h"

namespace VUDO_util {

std::string g_strFileParam;

namespace {

// An empty path stays empty, so that "no folder" does not turn into "/".
std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// Without a root the result is 1 and path keeps its old value.
unsigned long UnderRoot(const char* relative, std::string& path) {
  const std::string root = GetZETORootPath();
  if (root.empty()) return 1;
  path = root + relative;
  return 0;
}

bool IsDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The prefix carries the way down from the first folder, so a file b.txt in subfolder a is listed
// as "a/b.txt". The pattern is matched against the bare name, not the prefix, and a null or empty
// one takes every regular file. A folder that cannot be opened adds nothing and raises no error.
void ListInto(const std::string& dir, const std::string& prefix, const char* pattern, bool recursive,
              std::vector<std::string>& names) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (struct dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string full = dir + "/" + name;
    struct stat st {};
    if (::stat(full.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (recursive) ListInto(full, prefix + name + "/", pattern, recursive, names);
    } else if (S_ISREG(st.st_mode)) {
      if (pattern == nullptr || *pattern == '\0' || ::fnmatch(pattern, name.c_str(), 0) == 0) {
        names.push_back(prefix + name);
      }
    }
  }
  ::closedir(d);
}

}  // namespace

std::string GetZETORootPath() {
  const char* root = std::getenv("APP_ROOT");
  if (root == nullptr || *root == '\0') return std::string();
  return WithSlash(root);
}

unsigned long GetProcessPath(std::string& path) {
  char buf[PATH_MAX];
  // readlink writes no terminator, so one byte of the buffer is kept back for it.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return static_cast<unsigned long>(errno != 0 ? errno : 1);
  buf[n] = '\0';
  path = WithSlash(GetParentPath(buf));
  return 0;
}

unsigned long GetResBasePath(std::string& path) { return UnderRoot("etc/conf/locale/", path); }
unsigned long GetEmsCfgFile(std::string& path) { return UnderRoot("etc/conf/ems.cfg", path); }
unsigned long GetNemgrCfgFile(std::string& path) { return UnderRoot("etc/conf/nemgr.cfg", path); }

// Works on the text alone and does not ask the disk, so symbolic links are not resolved and the
// path need not exist. With the root "/opt/x", "a/../b/" first becomes "/opt/x/a/../b/" and then
// "/opt/x/b/".
unsigned long ConvertAbsolutePath(std::string& path) {
  if (path.empty()) return 1;
  std::string full = path;
  if (full[0] != '/') {
    std::string base = GetZETORootPath();
    if (base.empty()) {
      char cwd[PATH_MAX];
      if (::getcwd(cwd, sizeof(cwd)) == nullptr) return 2;
      base = WithSlash(cwd);
    }
    full = base + full;
  }
  // Splitting at the slashes loses a closing one, so it is noted here and put back at the end.
  const bool trailing = full.back() == '/';
  std::vector<std::string> parts;
  size_t b = 0;
  while (b < full.size()) {
    size_t e = full.find('/', b);
    if (e == std::string::npos) e = full.size();
    const std::string part = full.substr(b, e - b);
    if (part == "..") {
      // A ".." at the top has nothing to remove and is dropped: "/../a" gives "/a".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    b = e + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  if (out.empty()) out = "/";
  if (trailing && out.back() != '/') out += '/';
  path = out;
  return 0;
}

// Closing slashes do not count as a level: "/a/b/" gives "/a", "/a" gives "/", and a bare name
// gives an empty string.
std::string GetParentPath(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos) return std::string();
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

bool GetMatchFile(const char* pattern, std::list<std::string>& out) {
  out.clear();
  if (pattern == nullptr || *pattern == '\0') return false;
  glob_t g{};
  const int rc = ::glob(pattern, 0, nullptr, &g);
  if (rc == 0) {
    for (size_t i = 0; i < g.gl_pathc; ++i) out.emplace_back(g.gl_pathv[i]);
  }
  ::globfree(&g);
  // A pattern that matches nothing is a success with an empty list; false means a missing pattern
  // or a failed search.
  return rc == 0 || rc == GLOB_NOMATCH;
}

// PROCESS_NAME goes before the name of the executable, which is read only when the variable is
// unset or empty.
std::string GetProcessName() {
  const char* env = std::getenv("PROCESS_NAME");
  if (env != nullptr && *env != '\0') return env;
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return std::string();
  buf[n] = '\0';
  std::string name = buf;
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

void GetProcessName(std::string& name) { name = GetProcessName(); }

CZetoAppFile::CZetoAppFile(const std::string& fileName, int openMode, int permissions, const CProcID& owner,
                           bool makeFolder)
    : m_owner(owner) {
  if (fileName.empty() || (openMode & kWrite) == 0) {
    m_iResult = EINVAL;
    return;
  }
  if (makeFolder && !CreateFolder(fileName, true)) {
    m_iResult = errno != 0 ? errno : ENOENT;
    return;
  }
  // The file is made (or found) first so that a missing one is refused
  // without kCreate and made with the asked access bits with it.
  int flags = O_WRONLY | O_CLOEXEC | ((openMode & kCreate) != 0 ? O_CREAT : 0);
  const int fd = ::open(fileName.c_str(), flags, permissions != 0 ? static_cast<mode_t>(permissions) : 0644);
  if (fd < 0) {
    m_iResult = errno;
    return;
  }
  ::close(fd);
  // Without kTruncate the old content stays and writes go to the end.
  const std::ios::openmode how = std::ios::out | ((openMode & kTruncate) != 0 ? std::ios::trunc : std::ios::app);
  // Cleared so that a value left by an earlier call is not taken for the reason of a failed open.
  errno = 0;
  m_stream.open(fileName, how);
  if (!m_stream.is_open()) m_iResult = errno != 0 ? errno : EIO;
}

CZetoAppFile::~CZetoAppFile() {
  if (m_stream.is_open()) m_stream.close();
}

bool CZetoAppFile::CreateFolder(const std::string& path, bool isFile) {
  std::string dir = isFile ? GetParentPath(path) : path;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dir.empty()) return isFile;  // a bare file name lives in the working folder
  if (IsDir(dir)) return true;
  return HFS::mkdir_all(dir.c_str(), 0755, "UTF-8") == 0 && IsDir(dir);
}

// Appends to the list and keeps what it held; only the names added here are sorted, since readdir
// gives no fixed order.
int CZetoAppFile::GetLocalFiles(const std::string& dir, const char* pattern, bool recursive,
                                std::list<std::string>& out) {
  if (!IsDir(dir)) return 1;
  std::vector<std::string> names;
  std::string base = dir;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  ListInto(base, "", pattern, recursive, names);
  std::sort(names.begin(), names.end());
  out.insert(out.end(), names.begin(), names.end());
  return 0;
}

}  // namespace VUDO_util
