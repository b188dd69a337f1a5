/*
 * Lists the files published under a publication root, picks those whose content differs from the
 * installed copy, and installs them below APP_ROOT. The listing functions fill a map from full
 * published path to path relative to the application folder; GetFilePathForDBups reduces it to a
 * list of full paths, CheckFilesModifiedBySha256 shortens that list and HandlePubFilesByDBups
 * copies what is left. Published files lie at root/application/relative path, and the application
 * part is dropped on installation. Both roots are read from the environment on each call, so no
 * state is shared. Paths are checked by their text and again with links resolved.
 */
#include "NETPPubFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <json/json.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "ZetoHostLog.h"

namespace NETP {

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  // Building a std::string from a null pointer is undefined, so an unset variable becomes empty
  // text, the same as one set to nothing.
  return v != nullptr ? v : "";
}

std::string Trimmed(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

// FILE_PUB_ROOT wins; otherwise an APP_ROOT of "/opt/app/" gives "/opt/app/var/pub". The result is
// empty when neither is set, and callers must test for that before they append to it.
std::string GetPubRoot() {
  std::string root = Trimmed(Env("FILE_PUB_ROOT"));
  if (root.empty()) {
    const std::string app = Env("APP_ROOT");
    if (!app.empty()) root = Trimmed(Trimmed(app) + "/var/pub");
  }
  return root;
}

namespace {

// A relative path that stays below its folder by its text.
bool SafeRelative(const std::string& rel) {
  if (rel.empty() || rel[0] == '/') return false;
  std::stringstream in(rel);
  std::string part;
  while (std::getline(in, part, '/'))
    if (part.empty() || part == "." || part == "..") return false;
  // getline yields no empty last part for "a/", so the loop accepts it and the trailing slash
  // needs its own test.
  return rel.back() != '/';
}

// An existing path with every symbolic link followed; empty when it cannot
// be resolved.
std::string Resolved(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) return std::string();
  return buf;
}

// Whether a resolved path is the resolved folder or below it.
bool Within(const std::string& path, const std::string& dir) {
  // Resolved returns empty text on failure, so a path that cannot be resolved counts as outside.
  if (path.empty() || dir.empty()) return false;
  if (dir == "/" || path == dir) return true;
  // Comparing with the slash included keeps "/pub/app2" from passing as a path below "/pub/app".
  // The root "/" is handled above because adding a slash to it would give "//".
  return path.compare(0, dir.size() + 1, dir + "/") == 0;
}

std::string Parent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// AddNamed skips kAbsent but fails on kOutside; HandlePubFilesByDBups accepts nothing but kInside.
enum class Place { kAbsent, kInside, kOutside };

// The published file <dir>/<rel> (rel checked by SafeRelative): kInside for
// a regular file (not a symbolic link) whose folder, links followed, lies in
// the folder; kOutside when it is a link or its folder leads elsewhere;
// kAbsent when there is no such file.
Place PublishedFile(const std::string& dir, const std::string& rel) {
  const std::string path = dir + "/" + rel;
  struct stat st {};
  // lstat reports a link itself rather than its target, which the S_ISLNK test below depends on.
  if (::lstat(path.c_str(), &st) != 0) {
    // Not there; a folder on the way that leads out is still refused.
    const std::string parent = Resolved(Parent(path));
    return parent.empty() || Within(parent, Resolved(dir)) ? Place::kAbsent : Place::kOutside;
  }
  if (S_ISLNK(st.st_mode)) return Place::kOutside;
  if (!Within(Resolved(Parent(path)), Resolved(dir))) return Place::kOutside;
  // A folder or device at the path is treated as if no file were there.
  return S_ISREG(st.st_mode) ? Place::kInside : Place::kAbsent;
}

// Whether installing at <appRoot>/<rel> stays below appRoot: the deepest
// folder on the way that exists, links followed, lies in appRoot (the
// folders after it are made as plain folders; the file itself is replaced,
// never written through).
bool InstallPlaceConfined(const std::string& appRoot, const std::string& rel) {
  const std::string root = Resolved(appRoot);
  if (root.empty()) return false;
  std::string cur = appRoot;
  std::stringstream in(rel);
  std::string part;
  std::vector<std::string> parts;
  while (std::getline(in, part, '/')) parts.push_back(part);
  // Leaves out the last part, the file name. Writing i + 1 on the left also avoids the wrap-around
  // that size() - 1 would have for an empty list.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string next = cur + "/" + parts[i];
    struct stat st {};
    // The first missing folder ends the search with cur at the deepest existing one: for
    // "etc/x/f.conf" with just etc present, cur ends at appRoot/etc. A dangling link is still
    // found by lstat, but then fails to resolve and is refused.
    if (::lstat(next.c_str(), &st) != 0) break;
    cur = next;
  }
  return Within(Resolved(cur), root);
}

// Adds each regular file below dir to out, full path to path below the starting folder, without
// clearing out first. Folders that cannot be opened are passed over silently.
void Walk(const std::string& dir, const std::string& rel, std::map<std::string, std::string>& out) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = dir + "/" + name, r = rel.empty() ? name : rel + "/" + name;
    struct stat st {};
    // Because links are not followed, they are neither listed nor descended into, and a link back
    // to a parent folder cannot cause endless recursion.
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      Walk(path, r, out);
    else if (S_ISREG(st.st_mode))
      out[path] = r;
  }
  ::closedir(d);
}

// The digest is the raw 32 bytes, not hex text, so it suits comparison but not logging.
bool Sha256(const std::string& path, std::string& digest) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return false;
  std::vector<char> buf(65536);
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    // The last read usually comes up short and sets the fail state, yet its bytes still count: a
    // file of 70000 bytes is hashed as 65536 and then 4464.
    if (in.gcount() > 0 && EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(in.gcount())) != 1) return false;
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) return false;
  digest.assign(reinterpret_cast<char*>(md), len);
  return true;
}

// The relative path of a published file: <publication root>/<app>/<rel>.
bool RelativeOf(const std::string& path, std::string& rel) {
  const std::string root = GetPubRoot();
  if (root.empty() || path.compare(0, root.size() + 1, root + "/") != 0) return false;
  std::string rest = path.substr(root.size() + 1);
  size_t slash = rest.find('/');
  if (slash == std::string::npos) return false;
  rel = rest.substr(slash + 1);
  return SafeRelative(rest.substr(0, slash)) && SafeRelative(rel);
}

// The application folder of a published path that RelativeOf accepted.
std::string AppDirOf(const std::string& path, const std::string& rel) {
  return path.substr(0, path.size() - rel.size() - 1);
}

bool MakeParents(const std::string& path) {
  // Starts after the leading slash and makes a folder for each prefix that ends before a slash, so
  // the last component, the file itself, is never created as a folder. Folders that exist already
  // are accepted through EEXIST.
  for (size_t p = path.find('/', 1); p != std::string::npos; p = path.find('/', p + 1)) {
    std::string d = path.substr(0, p);
    if (::mkdir(d.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool WriteAll(int fd, const char* data, size_t len) {
  while (len > 0) {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; a result
    // of 0 counts as failure, which keeps the loop from spinning.
    const ssize_t n = ::write(fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

// Copies a published file (never through a symbolic link) to a temporary
// file beside its place and renames it there, so that readers see the old or
// the new text and a link at the place is replaced, not followed.
bool Copy(const std::string& from, const std::string& to) {
  if (!MakeParents(to)) return false;
  const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  // Testing the open descriptor instead of the path makes sure that the file checked is the one
  // read below.
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  const std::string tmp = to + ".pubtmp";
  ::unlink(tmp.c_str());
  // O_EXCL fails on an existing file, hence the unlink of a temporary file left by an interrupted
  // copy. The mask drops the execute bits: a source mode of 0755 gives 0644 before the umask.
  const int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0666);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  std::vector<char> buf(65536);
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!WriteAll(out, buf.data(), static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  ::close(in);
  // close can report a delayed write error, so it has to come before the rename decides whether
  // the copy is complete.
  if (::close(out) != 0) ok = false;
  // A failed copy skips the rename, so a partial text never takes the place of the installed file.
  if (!ok || std::rename(tmp.c_str(), to.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

// Adds the files of one entry to the map. A named file that does not exist is skipped without an
// error, and files added before a failing name stay in the map.
int AddNamed(const Json::Value& entry, std::map<std::string, std::string>& files) {
  if (!entry.isObject() || !entry["appName"].isString() || !entry["files"].isArray()) return PUBFILE_ERR_FORMAT;
  const std::string root = GetPubRoot();
  if (root.empty()) return PUBFILE_ERR_NO_ROOT;
  const std::string app = entry["appName"].asString();
  // The name must be a single folder directly below the root: "app" passes, "app/sub" and ".." do
  // not.
  if (!SafeRelative(app) || app.find('/') != std::string::npos) return PUBFILE_ERR_BAD_PATH;
  const std::string dir = root + "/" + app;
  for (const Json::Value& f : entry["files"]) {
    if (!f.isString()) return PUBFILE_ERR_FORMAT;
    const std::string rel = f.asString();
    if (!SafeRelative(rel)) return PUBFILE_ERR_BAD_PATH;
    switch (PublishedFile(dir, rel)) {
      case Place::kOutside:
        return PUBFILE_ERR_BAD_PATH;
      case Place::kInside:
        files[dir + "/" + rel] = rel;
        break;
      case Place::kAbsent:
        break;
    }
  }
  return PUBFILE_OK;
}

}  // namespace

bool IsConfinedRelativePath(const std::string& rel) { return SafeRelative(rel); }

// Checks the map's values, the relative paths, against APP_ROOT before anything is copied. Without
// APP_ROOT there is no place to test against; HandlePubFilesByDBups reports that case with
// PUBFILE_ERR_NO_ROOT.
int CheckInstallPaths(const std::map<std::string, std::string>& files) {
  const std::string appRoot = Trimmed(Env("APP_ROOT"));
  if (appRoot.empty()) return PUBFILE_OK;
  for (const auto& kv : files)
    if (!SafeRelative(kv.second) || !InstallPlaceConfined(appRoot, kv.second)) return PUBFILE_ERR_BAD_PATH;
  return PUBFILE_OK;
}

int getFullPubFileList(std::map<std::string, std::string>& files) {
  files.clear();
  const std::string root = GetPubRoot();
  struct stat st {};
  if (root.empty() || ::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return PUBFILE_ERR_NO_ROOT;
  std::map<std::string, std::string> all;
  Walk(root, "", all);
  for (const auto& kv : all) {
    const size_t slash = kv.first.rfind('/');
    // The search begins after the last slash, so a folder with this name does not select the files
    // inside it. The values stay empty here, unlike in the other listing functions, so just the
    // keys of this map are of use.
    if (kv.first.find("app_info.json", slash == std::string::npos ? 0 : slash + 1) != std::string::npos)
      files.emplace(kv.first, "");
  }
  return PUBFILE_OK;
}

// Adds to the map without clearing it, so several applications can be collected by repeated calls;
// getFullPubFileList does clear its map.
int GetAllPubFilesByAppName(std::map<std::string, std::string>& files, const std::string& appName) {
  const std::string root = GetPubRoot();
  if (root.empty()) return PUBFILE_ERR_NO_ROOT;
  if (!SafeRelative(appName) || appName.find('/') != std::string::npos) return PUBFILE_ERR_BAD_PATH;
  const std::string dir = root + "/" + appName;
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return PUBFILE_ERR_NO_APP;
  Walk(dir, "", files);
  return PUBFILE_OK;
}

// Accepts one object or an array of them; an empty array succeeds and adds nothing. The first bad
// entry ends the work, with the files of earlier entries still in the map.
int GetModifyPubFiles(const std::string& body, std::map<std::string, std::string>& files) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errs;
  std::istringstream in(body);
  if (!Json::parseFromStream(b, in, &v, &errs)) return PUBFILE_ERR_FORMAT;
  if (v.isArray()) {
    for (const Json::Value& e : v)
      if (int rc = AddNamed(e, files); rc != PUBFILE_OK) return rc;
    return PUBFILE_OK;
  }
  return AddNamed(v, files);
}

void GetFilePathForDBups(const std::map<std::string, std::string>& files, std::list<std::string>& paths) {
  for (const auto& kv : files) paths.push_back(kv.first);
}

void CheckFilesModifiedBySha256(std::list<std::string>& paths) {
  const std::string appRoot = Trimmed(Env("APP_ROOT"));
  // Returning true drops the path. Paths outside the publication layout and unreadable published
  // files are dropped too, as is everything when APP_ROOT is unset.
  paths.remove_if([&](const std::string& path) {
    std::string rel, pub, installed;
    if (appRoot.empty() || !RelativeOf(path, rel) || !Sha256(path, pub)) return true;
    if (!Sha256(appRoot + "/" + rel, installed)) return false;  // not installed yet
    return pub == installed;
  });
}

// Goes on after a failed file so that one bad path does not hold back the rest, and returns the
// first error met. Files installed before or after that error stay installed.
int HandlePubFilesByDBups(const std::list<std::string>& paths) {
  const std::string appRoot = Trimmed(Env("APP_ROOT"));
  if (appRoot.empty()) return PUBFILE_ERR_NO_ROOT;
  int first = PUBFILE_OK;
  for (const std::string& path : paths) {
    std::string rel;
    int rc = PUBFILE_OK;
    // The order matters: RelativeOf fills rel, which the later checks use. Everything is checked
    // again here because the list carries bare paths and the folders may have changed since it was
    // built.
    if (!RelativeOf(path, rel) || PublishedFile(AppDirOf(path, rel), rel) != Place::kInside ||
        !InstallPlaceConfined(appRoot, rel))
      rc = PUBFILE_ERR_BAD_PATH;
    else if (!Copy(path, appRoot + "/" + rel))
      rc = PUBFILE_ERR_COPY;
    if (rc == PUBFILE_OK) {
      ZetoHostLog(ZETO_HLOG_INFO, "pubfiles", "installed %s as %s/%s", path.c_str(), appRoot.c_str(), rel.c_str());
    } else {
      ZetoHostLog(ZETO_HLOG_WARN, "pubfiles", "publication file %s not installed (0x%x)", path.c_str(),
                  static_cast<unsigned>(rc));
      if (first == PUBFILE_OK) first = rc;
    }
  }
  return first;
}

}  // namespace NETP
