/*
 * Wraps the file-system calls that log housekeeping needs: listing, filtering, moving, deleting
 * and making folders. Scan does the listing for GetAllFiles and GetAllFileNames, while
 * GetAllDirections lists one level of folders for the prefix search. Results are appended to the
 * caller's vector in no promised order, so callers sort where order matters. A failure is mostly
 * reported and the work then carries on with the next entry.
 */
#include "LogFileUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>

#include "LogGlobal.h"
#include "LogProcess.h"
#include "LogTask.h"
#include "LogText.h"
#include "StringUtils.h"
#include "ZetoOS.h"

namespace {
const char* const kEnc = "UTF-8";

void UlogError(const std::string& text, const char* function) {
  if (!IsLogInitialised()) return;
  LogProcess::ForceLog("ulog", LOG_LEVEL_ERROR, text, LocationInfo("LogFileUtils.cpp", function, 0));
}
void UlogInfo(const std::string& text, const char* function) {
  if (!IsLogInitialised() || LogGlobal::getInstance()->getIntValue("ENABLE_ULOG") == 0) return;
  LogProcess::ForceLog("ulog", LOG_LEVEL_INFO, text, LocationInfo("LogFileUtils.cpp", function, 0));
}

bool IsDir(const struct stat& st) { return (st.st_mode & 040000) != 0; }

// scandir allocates each entry and the array separately, so both levels are freed.
void FreeEntries(struct dirent** entries, int n) {
  if (entries == nullptr) return;
  for (int i = 0; i < n; ++i) free(entries[i]);
  free(entries);
}

// The filter sees folder names as well as file names, so a folder it turns down is not entered.
// Nested hits come back as full paths even when bare is set, because a bare name would lose its
// folder.
void Scan(const std::string& dir, LogEntryFilter filter, std::vector<std::string>& list, bool recurse, bool bare) {
  struct dirent** entries = nullptr;
  int n = ulog_scandir(dir.c_str(), &entries, filter, nullptr, kEnc);
  if (n < 1) {
    FreeEntries(entries, n > 0 ? n : 0);
    return;
  }
  for (int i = 0; i < n; ++i) {
    std::string name = entries[i]->d_name;
    std::string full = dir + "/" + name;
    struct stat st;
    if (ulog_stat(full.c_str(), &st, kEnc) != 0) continue;
    if (!IsDir(st)) {
      list.push_back(bare ? name : full);
    } else if (recurse && full.find("backup_") != std::string::npos) {
      // The test is on the full path, so below /logs/backup_a a plain folder b is entered as well,
      // while /logs/b is not.
      Scan(full, filter, list, true, false);
    }
  }
  FreeEntries(entries, n);
}
}  // namespace

void ulog_unlink(const char* path) {
  if (ZETO_OS::unlink(path, kEnc) != 0)
    UlogError(format("unlink file error.path=%s, last_error=%d", path, errno), "ulog_unlink");
}

void ulog_rename(const char* oldPath, const char* newPath) {
  if (ZETO_OS::rename(oldPath, newPath, -1, kEnc) != 0)
    UlogError(format("rename file error.path=%s, last_error=%d", oldPath, errno), "ulog_rename");
}

// On success the caller owns the entries and must release them, here through FreeEntries. A
// negative result is logged and passed on.
int ulog_scandir(const char* dir, struct dirent*** entries, LogEntryFilter filter,
                 int (*compare)(const struct dirent**, const struct dirent**), const char* encoding) {
  int n = ZETO_OS::scandir(dir, entries, filter, compare, encoding);
  if (n < 0) UlogError(format("scandir error.path=%s, last_error=%d", dir, errno), "ulog_scandir");
  return n;
}

int ulog_stat(const char* path, struct stat* status, const char* encoding) {
  int r = ZETO_OS::stat(path, status, encoding);
  if (r != 0) printf("ZETO_OS::stat error.path=%s, last_error=%d", path, errno);
  return r;
}

int FilterBySuffix(const struct dirent* entry, const char* suffix) {
  if (entry == nullptr) return 0;
  std::string name = entry->d_name;
  if (name == "." || name == "..") return 0;
  if (suffix == nullptr) return 1;
  return endsWith(name, suffix) ? 0 : 1;
}
int FilterNotGz(const struct dirent* entry) { return FilterBySuffix(entry, ".gz"); }
int FilterNotLog(const struct dirent* entry) { return FilterBySuffix(entry, ".log"); }
int FilterAny(const struct dirent* entry) { return FilterBySuffix(entry, nullptr); }
int FilterLogAndGz(const struct dirent* entry) {
  if (entry == nullptr) return 0;
  std::string name = entry->d_name;
  if (name == "." || name == "..") return 0;
  return (name.find(".log") != std::string::npos || name.find(".gz") != std::string::npos) ? 1 : 0;
}

void GetAllFiles(const std::string& dir, LogEntryFilter filter, std::vector<std::string>& list, bool recurse) {
  Scan(dir, filter, list, recurse, false);
}

void GetAllFileNames(const std::string& dir, LogEntryFilter filter, std::vector<std::string>& list, bool recurse) {
  Scan(dir, filter, list, recurse, true);
}

void GetAllDirections(const std::string& dir, std::vector<std::string>& list) {
  struct dirent** entries = nullptr;
  int n = ulog_scandir(dir.c_str(), &entries, FilterAny, nullptr, kEnc);
  // After a failed scan n is negative and the loop does not run.
  for (int i = 0; i < n; ++i) {
    std::string full = dir + "/" + entries[i]->d_name;
    struct stat st;
    if (ulog_stat(full.c_str(), &st, kEnc) == 0 && IsDir(st)) list.push_back(full);
  }
  UlogInfo("vecDirs size = " + ULongToString(list.size()), "GetAllDirections");
  FreeEntries(entries, n > 0 ? n : 0);
}

// Cuts the 15-character stamp off a folder name: backup_net_ plus a stamp has 26 characters, and
// the first 11 remain. A name too short to hold a stamp gives an empty prefix.
std::string GetDirPrefix(const std::string& path) {
  std::string name = path;
  size_t sep = name.find_last_of("/\\");
  if (sep != std::string::npos) name = name.substr(sep + 1);
  size_t dot = name.find('.');
  if (dot != std::string::npos) name = name.substr(0, dot);
  if (name.size() < 15) return std::string();
  return name.substr(0, name.size() - 15);
}

// Lists the folders into `list` itself, then drops every path of the list
// whose prefix differs, keeping the order of the rest.
void GetDirectionsByPrefix(const std::string& dir, std::vector<std::string>& list, const std::string& prefix) {
  GetAllDirections(dir, list);
  // The exact match keeps backup_net_ folders out of a search for backup_, so module folders don't
  // count towards the general limit.
  list.erase(
      std::remove_if(list.begin(), list.end(), [&prefix](const std::string& d) { return GetDirPrefix(d) != prefix; }),
      list.end());
}

void RemoveDirection(const std::string& dir) {
  std::vector<std::string> files;
  GetAllFiles(dir, FilterAny, files, true);
  for (const auto& f : files)
    if (ZETO_OS::unlink(f.c_str(), kEnc) != 0)
      UlogError(format("unlink error. %d ,%s", errno, f.c_str()), "RemoveDirection");
  if (ZETO_OS::rmdir(dir.c_str(), kEnc) != 0)
    UlogError(format("rmdir error.%d:%s ", errno, dir.c_str()), "RemoveDirection");
}

int MakeLogDir(const char* path) {
  struct stat st;
  if (::stat(path, &st) == 0) return 0;
  if (errno != ENOENT) return errno;
  if (ZETO_OS::mkdir(path, 0755, kEnc) == 0) return 0;
  // One missing parent level is made good: with just /a present, /a/b/c needs /a/b first. With two
  // levels missing the second mkdir fails as well, and its result goes to the caller.
  MakeParentDir(path);
  return ZETO_OS::mkdir(path, 0755, kEnc);
}

void MakeParentDir(const char* path) {
  std::string p = path != nullptr ? path : "";
  // Without this, /a/b/ would yield /a/b as its own parent instead of /a.
  if (!p.empty() && p.back() == '/') p.pop_back();
  size_t sep = p.rfind('/');
  if (sep == std::string::npos) return;
  ZETO_OS::mkdir(p.substr(0, sep).c_str(), 0755, kEnc);
}

std::string IntToString(int value) {
  std::ostringstream os;
  // The classic locale keeps digit grouping out, so 12345 stays 12345.
  os.imbue(std::locale::classic());
  os << value;
  return os.str();
}

void LogTask::writelog(std::string& text, EN_LOG_LEVEL level) {
  if (!IsLogInitialised()) return;
  // Errors are written whatever ENABLE_ULOG says; other levels need it to be non-zero.
  if (level != LOG_LEVEL_ERROR && LogGlobal::getInstance()->getIntValue("ENABLE_ULOG") == 0) return;
  LogProcess::ForceLog("ulog", level, text, LocationInfo("LogFileUtils.cpp", "writelog", 0));
}
