#pragma once
// Language resource texts by key, for messages composed from the resource
// files of the installation (ZetoRes.h: "key = value" files).
#include <string>

namespace VUDO_util {

class TELangResMgrBase {
 public:
  virtual ~TELangResMgrBase() = default;
  // The text of a key; empty when no resource has it.
  virtual std::string GetResourceStr(const std::string& key) = 0;
};

// The resource store of the process. On first use it loads every "*.res"
// file of the resource folder (GetResBasePath) in name order; later files
// override keys of earlier ones. Files added with ZetoAddResFileWithAbsolute
// are seen as well.
class TELangResMgr : public TELangResMgrBase {
 public:
  static TELangResMgr* Instance();
  std::string GetResourceStr(const std::string& key) override;
  // Adds the resource files of `dir` named in `files` (ended by a null
  // entry); the number added. A file that cannot be read is logged and
  // skipped.
  static int LoadLangFile(const std::string& dir, const char* const* files);

 private:
  TELangResMgr();
};

}  // namespace VUDO_util
