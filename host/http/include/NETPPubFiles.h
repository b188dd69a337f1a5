#pragma once
// Publication files ("pub files"): configuration files an application
// publishes under <publication root>/<application>/<relative path>, each
// installed at APP_ROOT/<relative path>. The publication root is
// FILE_PUB_ROOT, else $APP_ROOT/var/pub. A change announcement names changed files; the
// installed copies are brought up to date from the published ones.
//
// File maps: published file path (absolute) -> relative path below the
// application's folder. Every relative path is checked: no absolute path, no
// "..", no empty component; a file is read and installed only when it stays
// in its folder with symbolic links followed (a published file that is
// itself a link is refused, and so is an installed place that a link leads
// out of APP_ROOT).
#include <list>
#include <map>
#include <string>

namespace NETP {

enum {
  PUBFILE_OK = 0,
  PUBFILE_ERR_NO_ROOT = 0x42000101,   // no publication root (or no APP_ROOT to install under)
  PUBFILE_ERR_NO_APP = 0x42000102,    // the application has no publication folder
  PUBFILE_ERR_FORMAT = 0x42000103,    // the announcement is not of the form below
  PUBFILE_ERR_BAD_PATH = 0x42000104,  // a path leaves its folder
  PUBFILE_ERR_COPY = 0x42000105,      // a file could not be installed
};

// The publication root in use (no trailing '/'); empty when neither
// FILE_PUB_ROOT nor APP_ROOT is set.
std::string GetPubRoot();

// Every file below the root whose name contains "app_info.json": path -> "".
int getFullPubFileList(std::map<std::string, std::string>& files);

// Every published file of the application (regular files, below its folder).
int GetAllPubFilesByAppName(std::map<std::string, std::string>& files, const std::string& appName);

// The files a change announcement names:
//   {"appName": "profile", "files": ["conf/a.cfg", ...]}
// or a list of such objects. Named files that are not published are left out.
// PUBFILE_ERR_BAD_PATH when a name leaves its folder by its text, names a
// symbolic link, or lies in a folder that a link leads out of the
// application's publication folder. On PUBFILE_ERR_FORMAT or
// PUBFILE_ERR_BAD_PATH the map holds what was read before the fault.
int GetModifyPubFiles(const std::string& body, std::map<std::string, std::string>& files);

// Whether a relative path stays below its folder by its text (not absolute,
// no "." or ".." component, no empty component).
bool IsConfinedRelativePath(const std::string& rel);

// PUBFILE_ERR_BAD_PATH when the installed place APP_ROOT/<relative path> of
// a file of the map would leave APP_ROOT through a symbolic link, else 0
// (also when APP_ROOT is unset: installing then fails on its own).
int CheckInstallPaths(const std::map<std::string, std::string>& files);

// The published paths of a map, in map order.
void GetFilePathForDBups(const std::map<std::string, std::string>& files, std::list<std::string>& paths);

// Keeps only the published files whose SHA-256 differs from their installed
// copy (or that have none). Paths outside the publication root are dropped.
void CheckFilesModifiedBySha256(std::list<std::string>& paths);

// Installs each published file at APP_ROOT/<relative path> (folders made,
// replaced atomically, a link at the place replaced rather than followed)
// and logs it; a file outside the publication root, or whose source or place
// a link leads out of its folder, is PUBFILE_ERR_BAD_PATH. 0, or the code of
// the first failure (the other files are still installed).
int HandlePubFilesByDBups(const std::list<std::string>& paths);

}  // namespace NETP
