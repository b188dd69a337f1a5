/*
 * Reads key=value text files into a map and answers lookups from that map. A lookup first runs the
 * reload check, which lets the file be looked at again once more than 300 seconds of the host
 * clock have passed. The file is then parsed only if its modification time differs from the one
 * last loaded, and a failed load keeps the previous items.
 */
#include "TNReadCfg.h"

#include <cstdlib>
#include <fstream>

#include "NstnUtil.h"
#include "PlinthTrace.h"
#include "TemporaInternal.h"
#include "VUDOText.h"

namespace NSTN_util {
namespace {
constexpr size_t kLineMax = 1022;
}  // namespace

int ReadCfgItemFromFile(const std::string path, std::map<std::string, std::string>& items) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) {
    Plinth::Trace("ReadCfgItemFromFile1 Open file(%s) error! ", path.c_str());
    return -1;
  }
  std::string line;
  while (in.good()) {
    line.clear();
    bool tooLong = false;
    char c;
    while (in.get(c)) {
      if (c == '\n') break;
      // A line of exactly 1022 characters is taken whole. A 1023rd character sets tooLong: the
      // first 1022 are still parsed as an item, then reading stops.
      if (line.size() == kLineMax) {
        tooLong = true;
        break;
      }
      line.push_back(c);
    }
    // Ends the loop after the final newline, where nothing more is read; a last line without a
    // newline is still parsed.
    if (line.empty() && !in.good() && !tooLong) break;
    std::string trimmed = line;
    VUDO_util::Trim(trimmed);
    if (!line.empty() && line[0] != '#' && !trimmed.empty() && trimmed[0] != '#') {
      std::string key, value;
      if (!SplitStrBySeparator(trimmed, "=", key, value)) {
        Plinth::Trace(" TNReadCfg_SplitStrBySeparator (%s) error! ", trimmed.c_str());
      } else {
        // A repeated key keeps its later value.
        items[key] = value;
      }
    }
    if (tooLong) break;  // the rest of the file is not read
  }
  return 0;
}

bool TNReadCfg::SetFileName(const std::string path) {
  m_strFileName = path;
  ConvertPathSplit(m_strFileName);
  return IsFile(path);
}

bool TNReadCfg::LoadCfgItemFromFile(std::map<std::string, std::string>& items) {
  if (ReadCfgItemFromFile(m_strFileName, items) != 0) {
    Plinth::Trace("LoadCfgItemFromFile Open file(%s) error! ", m_strFileName.c_str());
    return false;
  }
  return true;
}

void TNReadCfg::InitCfgItem() {
  const time_t mtime = GetModifyFileUTCTime(m_strFileName);
  if (mtime == m_tFileTime) return;
  // Parsing into a separate map leaves m_mapItems and m_tFileTime as they were when the load
  // fails, so a later check can try again.
  std::map<std::string, std::string> fresh;
  m_bLoaded = LoadCfgItemFromFile(fresh);
  if (!m_bLoaded) {
    Plinth::Trace("LoadCfgFileContent Open file(%s) error! ", m_strFileName.c_str());
    return;
  }
  m_mapItems.swap(fresh);
  m_tFileTime = mtime;
}

bool TNReadCfg::IsNeedReloadCfgFile() {
  const time_t now = tempora_detail::NowSeconds();
  // The absolute difference makes a clock set far back trigger a check too. At 300 no check is
  // due, at 301 it is.
  const time_t diff = now > m_tCheckTime ? now - m_tCheckTime : m_tCheckTime - now;
  if (m_bChecked && diff <= 300) return false;
  m_bChecked = true;
  m_tCheckTime = now;
  return true;
}

void TNReadCfg::ReLoadCfgFileIfNeed() {
  if (IsNeedReloadCfgFile()) InitCfgItem();
}

bool TNReadCfg::GetItemValue(const std::string key, std::string& value) {
  ReLoadCfgFileIfNeed();
  auto it = m_mapItems.find(key);
  if (it == m_mapItems.end()) return false;
  value = it->second;
  return true;
}

bool TNReadCfg::GetItemValue(const std::string key, int& value) {
  ReLoadCfgFileIfNeed();
  auto it = m_mapItems.find(key);
  if (it == m_mapItems.end() || !isHexDecStr(it->second)) return false;
  value = HexDecStr2Int(it->second);
  return true;
}

}  // namespace NSTN_util
