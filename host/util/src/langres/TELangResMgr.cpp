/*
 * Loads language resource files into the resource manager and looks texts up by key. The
 * constructor adds the .res files of the base path, and LoadLangFile adds a named set to them.
 */
#include "TELangResMgr.h"

#include <list>
#include <mutex>

#include "VUDOPath.h"
#include "ZetoRes.h"

namespace VUDO_util {

TELangResMgr::TELangResMgr() {
  ZetoInitResMgr();
  std::string base;
  if (GetResBasePath(base) != 0) return;
  std::list<std::string> files;
  if (CZetoAppFile::GetLocalFiles(base, "*.res", false, files) != 0) return;
  for (const std::string& f : files) ZetoAddResFileWithAbsolute((base + f).c_str());
}

TELangResMgr* TELangResMgr::Instance() {
  static TELangResMgr* mgr = new TELangResMgr();
  return mgr;
}

int TELangResMgr::LoadLangFile(const std::string& dir, const char* const* files) {
  if (files == nullptr) return 0;
  ZetoInitResMgr();
  int added = 0;
  const std::string base = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  // The array must end with a null pointer. A file that fails is skipped, and the rest are still
  // tried.
  for (const char* const* f = files; *f != nullptr; ++f) {
    const std::string path = base + *f;
    if (ZetoAddResFileWithAbsolute(path.c_str()) != 0) ++added;  // a failure is logged there
  }
  return added;
}

std::string TELangResMgr::GetResourceStr(const std::string& key) {
  const char* text = ZetoGetResString(key.c_str());
  // A key without a text gives an empty string, not an error.
  return text != nullptr ? std::string(text) : std::string();
}

}  // namespace VUDO_util
