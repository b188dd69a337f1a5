/*
 * Keeps the log folder small by moving files into time-stamped backup_ folders and deleting what
 * is too old. moveMaxZipFile starts the work once enough files that don't end in .log have
 * gathered; they are split by module, each group is moved under its own prefix, and surplus
 * folders of that prefix are removed. expireLogFiles is a separate clean-up by file age. Folder
 * order rests on the stamps in the names sorting by time as text.
 */
#include "LogBackup.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <map>
#include <memory>

#include "LogFactory.h"
#include "LogFileUtils.h"
#include "LogGlobal.h"
#include "LogProcess.h"
#include "LogText.h"
#include "StringUtils.h"
#include "ZetoOS.h"

namespace {
void Error(const std::string& text, const char* function) {
  if (!IsLogInitialised()) return;
  LogProcess::ForceLog("ulog", LOG_LEVEL_ERROR, text, LocationInfo("LogBackup.cpp", function, 0));
}
}  // namespace

void moveMaxZipFile(MoveZipPara* para) {
  std::unique_ptr<MoveZipPara> owned(para);
  if (!owned) return;
  std::vector<std::string> names;
  GetAllFileNames(owned->dir, FilterNotLog, names, false);
  // At the limit the whole set moves, not just the surplus: with a limit of 100, 99 files stay and
  // 100 files all go.
  if (owned->limit <= static_cast<int>(names.size())) moveFiles2BackupDir(owned->dir, names, owned->limit);
}

void moveFiles2BackupDir(const std::string& dir, std::vector<std::string>& names, int perDir) {
  std::map<std::string, std::vector<std::string>> groups;
  CModuleSpliter::getInstance()->groupFilesByModule(names, groups);
  LogGlobal* g = LogGlobal::getInstance();
  for (auto& kv : groups) {
    std::string prefix = "backup_" + kv.first + "_";
    moveFile2BackupDirByPrefix(dir, kv.second, prefix, perDir);
    removeOldDirsByPrefix(dir.c_str(), prefix, static_cast<int>(g->getMaxModuleDirNum(kv.first)));
  }
  // groupFilesByModule has left just the files without a module in names, so nothing is moved
  // twice.
  moveFile2BackupDirByPrefix(dir, names, "backup_", perDir);
  removeOldDirsByPrefix(dir.c_str(), "backup_", static_cast<int>(g->getMaxDirNum()));
}

void moveFile2BackupDirByPrefix(const std::string& dir, std::vector<std::string>& names, const std::string& prefix,
                                int perDir) {
  if (names.empty()) return;
  unsigned int capacity = perDir > 0 ? static_cast<unsigned int>(perDir) : 1;
  std::sort(names.begin(), names.end());
  std::string current;
  unsigned int count = 0;
  getNewestDirByPrefix(dir, current, count, prefix);
  // The newest folder is topped up before another is made. With perDir 3, two files already there
  // and four names, one fills the old folder and three go into a new one.
  while (!names.empty()) {
    if (current.empty() || count >= capacity) {
      std::string stamp;
      getEarliestTimeStamp(names, stamp);
      current = dir + "/" + prefix + stamp;
      count = 0;
      if (MakeLogDir(current.c_str()) != 0)
        Error(format("MakeLogDir error.path=%s, last_error=%d, strtime=%s", current.c_str(), errno, stamp.c_str()),
              "moveFile2BackupDirByPrefix");
    }
    std::string name = names.front();
    ulog_rename((dir + "/" + name).c_str(), (current + "/" + name).c_str());
    // The name goes even if the rename failed, otherwise the loop would not end.
    names.erase(names.begin());
    ++count;
  }
}

void getNewestDirByPrefix(const std::string& dir, std::string& newest, unsigned int& count, const std::string& prefix) {
  std::vector<std::string> dirs;
  GetDirectionsByPrefix(dir, dirs, prefix);
  std::sort(dirs.begin(), dirs.end());
  newest.clear();
  count = 0;
  if (dirs.empty()) return;
  newest = dirs.back();
  std::vector<std::string> files;
  GetAllFiles(newest, FilterNotLog, files, false);
  count = static_cast<unsigned int>(files.size());
}

void getEarliestTimeStamp(const std::vector<std::string>& names, std::string& stamp) {
  stamp.clear();
  for (const auto& n : names) {
    std::string name = n;
    size_t sep = name.find_last_of("/\\");
    if (sep != std::string::npos) name = name.substr(sep + 1);
    std::string candidate;
    size_t dot = name.find('.');
    if (dot == std::string::npos)
      candidate = getFormatUnderlineDateAndTime(LogNow());
    else
      candidate = name.substr(0, dot);
    // The stamp is the last 15 characters before the first dot; a shorter name gets the current
    // time instead.
    if (candidate.size() > 14)
      candidate = candidate.substr(candidate.size() - 15);
    else
      candidate = getFormatUnderlineDateAndTime(LogNow());
    if (stamp.empty() || stamp > candidate) stamp = candidate;
  }
}

void removeOldDirsByPrefix(const char* dir, const std::string& prefix, int keep) {
  std::vector<std::string> dirs;
  GetDirectionsByPrefix(dir, dirs, prefix);
  std::sort(dirs.begin(), dirs.end());
  size_t k = keep > 0 ? static_cast<size_t>(keep) : 0;
  // i marks the oldest folder left. With five folders and keep 3, the first two in sort order go;
  // a negative keep counts as 0 and removes them all.
  size_t i = 0;
  while (dirs.size() - i > k) RemoveDirection(dirs[i++]);
}

void expireLogFiles(const std::string& dir, int reserveDay) {
  // Widened before multiplying, since a 32-bit int would overflow from 24856 days on.
  int64_t limit = static_cast<int64_t>(reserveDay) * 86400;
  int64_t now = static_cast<int64_t>(time(nullptr));
  std::vector<std::string> files;
  GetAllFiles(dir, FilterNotLog, files, true);
  for (const auto& f : files) {
    struct stat st;
    if (ZETO_OS::stat(f.c_str(), &st, "UTF-8") == 0 && now - static_cast<int64_t>(st.st_mtime) > limit)
      ulog_unlink(f.c_str());
  }
  std::vector<std::string> dirs;
  GetAllDirections(dir, dirs);
  std::sort(dirs.begin(), dirs.end());
  for (const auto& d : dirs) {
    std::vector<std::string> inside;
    GetAllFiles(d, FilterAny, inside, true);
    // The list holds files but no subfolders, so a folder with just empty subfolders gets here
    // too, and it is left to rmdir to refuse it.
    if (inside.empty()) ZETO_OS::rmdir(d.c_str(), "UTF-8");
  }
}
