/*
 * Lists the files below the public folder, which comes from FILE_PUB_ROOT or else is var/pub below
 * APP_ROOT. Both listings clear the map, fail if that folder does not exist, and gather the files
 * with the same walk. Their maps differ: the full list has full paths as keys and empty values,
 * the one for an application leads from relative to full path.
 */
#include "NETPPubFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>

namespace NETP {

namespace {

bool IsDir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Depth-first walk; `visit` gets the full path and the entry name of each
// file. Depth is bounded so that a symbolic-link loop cannot recurse forever.
template <class F>
void Walk(const std::string& dir, int depth, F&& visit) {
  if (depth > 32) return;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string full = dir + "/" + name;
    struct stat st;
    if (::stat(full.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      Walk(full, depth + 1, visit);
    else
      visit(full, name);
  }
  ::closedir(d);
}

}  // namespace

// Empty when neither variable is set. Closing slashes are removed because the callers add their
// own.
std::string GetPubRoot() {
  std::string root;
  if (const char* pub = std::getenv("FILE_PUB_ROOT"); pub != nullptr && *pub != '\0') {
    root = pub;
  } else if (const char* app = std::getenv("APP_ROOT"); app != nullptr && *app != '\0') {
    root = std::string(app) + "/var/pub";
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

int getFullPubFileList(std::map<std::string, std::string>& files) {
  files.clear();
  std::string root = GetPubRoot();
  if (root.empty() || !IsDir(root)) return NETP_PUB_ERR_ROOT;
  Walk(root, 0, [&](const std::string& full, const std::string& name) {
    if (name.find("app_info.json") != std::string::npos) files.emplace(full, "");
  });
  return NETP_PUB_OK;
}

int GetAllPubFilesByAppName(std::map<std::string, std::string>& files, const std::string& appName) {
  files.clear();
  std::string root = GetPubRoot();
  if (root.empty() || !IsDir(root)) return NETP_PUB_ERR_ROOT;
  // A name that is not a single folder name would lead the walk elsewhere, so it gives an empty
  // list and still success.
  if (appName.empty() || appName.find('/') != std::string::npos || appName == "." || appName == "..")
    return NETP_PUB_OK;
  const std::string base = root + "/" + appName + "/";
  // The base ends in a slash, so "/pub/app1/x/y.txt" gets the key "x/y.txt".
  Walk(root + "/" + appName, 0,
       [&](const std::string& full, const std::string&) { files.emplace(full.substr(base.size()), full); });
  return NETP_PUB_OK;
}

}  // namespace NETP
