#pragma once
// Bounds what a log folder keeps: compressed files move into backup folders
// ("backup_" [module "_"] YYYYMMDD_hhmmss), only the newest backup folders of
// each series stay, and files other than ".log" expire after ReserveDay days.

#include <string>
#include <vector>

struct MoveZipPara {
  std::string dir;
  int limit;
};

// Frees the record.
void moveMaxZipFile(MoveZipPara* para);
void moveFiles2BackupDir(const std::string& dir, std::vector<std::string>& names, int perDir);
void moveFile2BackupDirByPrefix(const std::string& dir, std::vector<std::string>& names, const std::string& prefix,
                                int perDir);
void getNewestDirByPrefix(const std::string& dir, std::string& newest, unsigned int& count, const std::string& prefix);
void getEarliestTimeStamp(const std::vector<std::string>& names, std::string& stamp);
void removeOldDirsByPrefix(const char* dir, const std::string& prefix, int keep);
void expireLogFiles(const std::string& dir, int reserveDay);
