#include "NETPPubFiles.h"

#include <dirent.h>
#include <json/json.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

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
  return v != nullptr ? v : "";
}

std::string Trimmed(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

std::string GetPubRoot() {
  std::string root = Trimmed(Env("FILE_PUB_ROOT"));
  if (root.empty()) {
    const std::string app = Env("APP_ROOT");
    if (!app.empty()) root = Trimmed(Trimmed(app) + "/var/pub");
  }
  return root;
}

namespace {

// A relative path that stays below its folder.
bool SafeRelative(const std::string& rel) {
  if (rel.empty() || rel[0] == '/') return false;
  std::stringstream in(rel);
  std::string part;
  while (std::getline(in, part, '/'))
    if (part.empty() || part == "." || part == "..") return false;
  return rel.back() != '/';
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void Walk(const std::string& dir, const std::string& rel, std::map<std::string, std::string>& out) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = dir + "/" + name, r = rel.empty() ? name : rel + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      Walk(path, r, out);
    else if (S_ISREG(st.st_mode))
      out[path] = r;
  }
  ::closedir(d);
}

bool Sha256(const std::string& path, std::string& digest) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return false;
  std::vector<char> buf(65536);
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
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

bool MakeParents(const std::string& path) {
  for (size_t p = path.find('/', 1); p != std::string::npos; p = path.find('/', p + 1)) {
    std::string d = path.substr(0, p);
    if (::mkdir(d.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool Copy(const std::string& from, const std::string& to) {
  if (!MakeParents(to)) return false;
  const std::string tmp = to + ".pubtmp";
  {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!in || !out) return false;
    out << in.rdbuf();
    out.flush();
    if (!out) {
      ::unlink(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), to.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

int AddNamed(const Json::Value& entry, std::map<std::string, std::string>& files) {
  if (!entry.isObject() || !entry["appName"].isString() || !entry["files"].isArray()) return PUBFILE_ERR_FORMAT;
  const std::string root = GetPubRoot();
  if (root.empty()) return PUBFILE_ERR_NO_ROOT;
  const std::string app = entry["appName"].asString();
  if (!SafeRelative(app) || app.find('/') != std::string::npos) return PUBFILE_ERR_BAD_PATH;
  for (const Json::Value& f : entry["files"]) {
    if (!f.isString()) return PUBFILE_ERR_FORMAT;
    const std::string rel = f.asString();
    if (!SafeRelative(rel)) return PUBFILE_ERR_BAD_PATH;
    const std::string path = root + "/" + app + "/" + rel;
    if (IsFile(path)) files[path] = rel;
  }
  return PUBFILE_OK;
}

}  // namespace

int getFullPubFileList(std::map<std::string, std::string>& files) {
  files.clear();
  const std::string root = GetPubRoot();
  struct stat st {};
  if (root.empty() || ::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return PUBFILE_ERR_NO_ROOT;
  std::map<std::string, std::string> all;
  Walk(root, "", all);
  for (const auto& kv : all) {
    const size_t slash = kv.first.rfind('/');
    if (kv.first.find("app_info.json", slash == std::string::npos ? 0 : slash + 1) != std::string::npos)
      files.emplace(kv.first, "");
  }
  return PUBFILE_OK;
}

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
  paths.remove_if([&](const std::string& path) {
    std::string rel, pub, installed;
    if (appRoot.empty() || !RelativeOf(path, rel) || !Sha256(path, pub)) return true;
    if (!Sha256(appRoot + "/" + rel, installed)) return false;  // not installed yet
    return pub == installed;
  });
}

int HandlePubFilesByDBups(const std::list<std::string>& paths) {
  const std::string appRoot = Trimmed(Env("APP_ROOT"));
  if (appRoot.empty()) return PUBFILE_ERR_NO_ROOT;
  int first = PUBFILE_OK;
  for (const std::string& path : paths) {
    std::string rel;
    int rc = PUBFILE_OK;
    if (!RelativeOf(path, rel))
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
