#pragma once
// Key=value configuration files that operators may edit while a service runs.
// One item a line, split at the first '=' (key and value trimmed); empty lines
// and lines starting with '#' are skipped; a later line replaces an earlier
// key; there are no sections.

#include <ctime>
#include <map>
#include <string>

namespace NSTN_util {

// Adds the items of a file to `items` (not cleared first). 0, or -1 when the
// file cannot be opened. Reading stops after a line longer than 1022
// characters (its first 1022 are used).
int ReadCfgItemFromFile(const std::string path, std::map<std::string, std::string>& items);

// One such file, kept in memory and re-read when its modification time has
// changed, checked at most once every 300 seconds (the host clock). The items
// of the last successful load stay in use while later loads fail. Used by one
// thread at a time.
class TNReadCfg {
 public:
  TNReadCfg() = default;
  // Keeps the path (trimmed, with slashes); true when it names a file now.
  bool SetFileName(const std::string path);
  bool LoadCfgItemFromFile(std::map<std::string, std::string>& items);
  // Reloads when the modification time differs from the last load's.
  void InitCfgItem();
  // True, and the check time set, when the last due check is more than 300
  // seconds ago (or there was none).
  bool IsNeedReloadCfgFile();
  void ReLoadCfgFileIfNeed();
  bool GetItemValue(const std::string key, std::string& value);
  // The value read as a decimal or "0x" number; false when it is none.
  bool GetItemValue(const std::string key, int& value);

  const std::string& GetFileName() const { return m_strFileName; }
  bool IsLoaded() const { return m_bLoaded; }

 private:
  std::map<std::string, std::string> m_mapItems;
  std::string m_strFileName;
  time_t m_tFileTime = 0;
  time_t m_tCheckTime = 0;
  bool m_bChecked = false;
  bool m_bLoaded = false;
};

}  // namespace NSTN_util
