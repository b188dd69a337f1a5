/*
 * Cleans a folder path in a character buffer, makes it absolute and creates the folder if nothing
 * exists under that name. CheckAndMakeFolder runs the two steps in that order, so the existence
 * test sees the absolute path.
 */
#include "TNFolderCreater.h"

#include <cstring>
#include <vector>

#include "ToolwellTrace.h"
#include "VUDOPath.h"
#include "VUDOTrace.h"
#include "ZetoOS.h"
#include "ZetoTrim.h"
#include "securec.h"

namespace ns_utility {

void TNFolderCreater::Trim(char* buf, unsigned int maxLen) {
  if (buf == nullptr) return;
  ZetoTrim(buf);
  for (char* p = buf; *p != '\0'; ++p) {
    if (*p == '\\') *p = '/';
  }
  size_t len = std::strlen(buf);
  if (len > maxLen) return;
  while (len > 0 && buf[len - 1] == '/') buf[--len] = '\0';
}

void TNFolderCreater::StandardizationPath(std::string& path) {
  // One byte more than the text, for the terminator that strcpy_s writes.
  std::vector<char> buf(path.size() + 1);
  const errno_t cleared = memset_s(buf.data(), buf.size(), 0, buf.size());
  if (cleared != EOK) VUDO_util::TETrace("memset_s failed at line 204 errno: %d", static_cast<int>(cleared));
  const errno_t copied = strcpy_s(buf.data(), buf.size(), path.c_str());
  if (copied != EOK) VUDO_util::TETrace("strcpy_s failed at line 205 errno: %d", static_cast<int>(copied));
  // The buffer size exceeds the text length, so trailing slashes are removed here whatever the
  // length.
  Trim(buf.data(), static_cast<unsigned int>(buf.size()));
  path = buf.data();
  if (VUDO_util::ConvertAbsolutePath(path) != 0) TOOLWELL_TRACE(1, "ConvertAbsolutePath error.");
}

bool TNFolderCreater::MakeDir(const std::string& path) {
  if (ZETO_OS::access(path.c_str(), 0, "UTF-8") == 0) return true;
  const bool made = VUDO_util::CZetoAppFile::CreateFolder(path, false);
  if (!made) TOOLWELL_TRACE(1, "MakeDir error.");
  return made;
}

bool TNFolderCreater::CheckAndMakeFolder(std::string& path) {
  // Rewrites the caller's string, which keeps the new form even when creating the folder fails.
  StandardizationPath(path);
  return MakeDir(path);
}

}  // namespace ns_utility
