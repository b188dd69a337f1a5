#pragma once
// File housekeeping helpers over the host file-system layer. Failures are
// reported to the "ulog" logger and the walk goes on.

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

using LogEntryFilter = int (*)(const struct dirent*);

void ulog_unlink(const char* path);
void ulog_rename(const char* oldPath, const char* newPath);
int ulog_scandir(const char* dir, struct dirent*** entries, LogEntryFilter filter,
                 int (*compare)(const struct dirent**, const struct dirent**), const char* encoding);
int ulog_stat(const char* path, struct stat* status, const char* encoding);

// 0 for null, "." and ".."; 1 without suffix; else 1 when the name does NOT
// end with the suffix.
int FilterBySuffix(const struct dirent* entry, const char* suffix);
int FilterNotGz(const struct dirent* entry);   // the ".gz" filter
int FilterNotLog(const struct dirent* entry);  // the ".log" filter
int FilterAny(const struct dirent* entry);     // the no-suffix filter
// Names containing ".log" or ".gz" (files of earlier runs at start-up).
int FilterLogAndGz(const struct dirent* entry);

// Full paths of the files of `dir`; descends into sub-directories whose path
// contains "backup_" when `recurse` is set.
void GetAllFiles(const std::string& dir, LogEntryFilter filter, std::vector<std::string>& list, bool recurse);
// The same, with bare names for files directly in `dir`.
void GetAllFileNames(const std::string& dir, LogEntryFilter filter, std::vector<std::string>& list, bool recurse);
void GetAllDirections(const std::string& dir, std::vector<std::string>& list);
// The name's part in front of its 15-character time stamp, or empty.
std::string GetDirPrefix(const std::string& path);
void GetDirectionsByPrefix(const std::string& dir, std::vector<std::string>& list, const std::string& prefix);
void RemoveDirection(const std::string& dir);
// 0 when the directory exists afterwards (creates at most one missing parent).
int MakeLogDir(const char* path);
void MakeParentDir(const char* path);
std::string IntToString(int value);
