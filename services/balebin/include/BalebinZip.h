#pragma once
// Log housekeeping of the log archive process: zip descriptions, the zip file
// manager (listing, matching, deletion by count, free space and age, tar and
// gzip archiving as child processes) and the naming rules.
#include <cstdint>
#include <ctime>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "BalebinProc.h"
#include "XMLInterpreter.h"

namespace VUDO_util {
class TEDebugInterface;
}

// The "NMSLOG" channel of the process; null while the host has none.
VUDO_util::TEDebugInterface* GetLogZipDebugInterface();
// Writes one line on the channel (nothing while it cannot be had).
void BalebinTrace(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// A condition on a name: every contain string occurs (any case) and every
// position string first occurs (same case) at its position.
struct ZipNameLimit {
  std::list<std::string> containStrings;
  std::map<uint64_t, std::string> posStrings;
};

struct ZipFileDesc {
  std::string path = "/log";
  int64_t pathSign = 0;
  ZipNameLimit pathLimit;
  int64_t zipScale = 10;
  int64_t maxFileNum = 1000;
  int64_t minFileNum = 1;
  int64_t minFreeDisk = 3;  // GB
  ZipNameLimit nameLimit;
  int32_t autoDelete = 1;
  int64_t daysToKeep = 30;
  int32_t ruleId = 1;
};

constexpr unsigned kModeDir = 0x4000;
constexpr unsigned kModeFile = 0x8000;

// The interpreter of "zipconfig.xml" (registered as "zip_config_xml_interpreter").
class ZipCfgFileInterpreter : public XMLInterpreter {
 public:
  int InterpretXMLTag(const XMLTag& root) override;
  // The counts bounded as the file allows them.
  static void ClampDesc(ZipFileDesc& desc);
  // One child of a "zipfile_desc": the name limit with the counts, or the
  // path limit.
  static void ParseDescChild(const XMLTag& child, ZipFileDesc& desc);
  // A limit element's contain strings and position strings.
  static void ParseLimitDesc(const XMLTag& tag, ZipNameLimit& limit);
  static void ParseContainStrings(const XMLTag& tag, ZipNameLimit& limit);
  static void ParsePosStrings(const XMLTag& tag, ZipNameLimit& limit);
};

class TEZipFileMgr {
 public:
  static TEZipFileMgr* Instance();

  // Paths from the installation and log roots, and the interpreter.
  void Init();
  // Stores one configured rule and its fuzzy expansions.
  void AddZipRule(ZipFileDesc& rule);
  // One zip cycle over "zipconfig.xml".
  void ZipAllRules();
  void ZipOneTypeFile(const ZipFileDesc& rule, bool useRuleCleanup, bool doZip);
  void TarFiles(const ZipFileDesc& rule, std::list<std::string>& logs, std::list<std::string>& tars);
  void GzipFiles(const ZipFileDesc& rule, const std::list<std::string>& tars, std::list<std::string>& compressed);
  // Runs the argument vector (first word looked up on the search path, no
  // shell) in the rule directory and waits: true only when the child ran and
  // exited with status 0.
  bool SpawnAndWait(const ZipFileDesc& rule, const std::vector<std::string>& argv);
  // True when the archive in the rule directory holds every one of the
  // member arguments given to tar, each the same as its file.
  bool ArchiveHolds(const ZipFileDesc& rule, const std::string& tarName, const std::vector<std::string>& members);

  static bool CollectEntries(const ZipFileDesc& dir, const ZipNameLimit& limit, std::list<std::string>& out,
                             unsigned mode, bool flat);
  static bool IsNameMatched(const std::string& name, const ZipNameLimit& limit);
  static void DelFile(const ZipFileDesc& desc, std::list<std::string>& names, uint64_t n, unsigned mode);
  static int RemoveDirTree(const std::string& path);
  static void UnlinkFiles(const std::list<std::string>& names, const std::string& dir);
  // Free space of the log root's file system in GB from "df -lk"; false when
  // df could not be run or gave no readable line.
  bool GetUnixDiskFreeSpace(double& out);
  // The available kilobytes of one df line; false for an unreadable line.
  static bool ParseDfLine(const std::string& line, double& availableKb);
  void ClearFile(const ZipFileDesc& desc, std::list<std::string>& zips, std::list<std::string>& logs);
  static bool IsSafeShellArg(const std::string& text);
  static std::string StripExtension(const std::string& name);
  static void DropLast(const ZipFileDesc& desc, std::list<std::string>& names);
  static void LogFileNameList(const std::list<std::string>& names);
  static std::string ToLowerCopy(const std::string& text);

  const std::list<ZipFileDesc>& Rules() const { return m_rules; }
  void ClearRules() { m_rules.clear(); }
  const std::string& LogRoot() const { return m_strLogRoot; }
  void SetLogRoot(const std::string& root) { m_strLogRoot = root; }
  const std::string& ConfigPath() const { return m_strCfgPath; }
  // The df program (tests put a stand-in in its place).
  void SetDfProgram(const std::string& program) { m_strDf = program; }
  // The time limits of one tar or gzip run and of df (tests shorten them).
  void SetTimeLimits(int archiveMs, int dfMs) {
    m_archiveTimeLimitMs = archiveMs;
    m_dfTimeLimitMs = dfMs;
  }

 private:
  TEZipFileMgr() = default;
  std::list<ZipFileDesc> m_rules;
  std::vector<std::string> m_gzipCmd;
  std::vector<std::string> m_tarCmd;
  std::string m_strCfgPath;
  std::string m_strLogRoot;
  std::string m_strServerPath;
  std::string m_strDf = "/bin/df";
  int m_archiveTimeLimitMs = balebin::kArchiveTimeLimitMs;
  int m_dfTimeLimitMs = balebin::kDfTimeLimitMs;
  bool m_bInterpreter = false;
};

struct NameRule {
  int32_t ruleID = 0;
  std::string ruleName;
  int32_t isAutoDelete = 1;
  int32_t saveDays = 30;
  std::string thePath;
  std::string theFixedStr;
  int32_t zipCount = 5;
};

class NameRuleMgr {
 public:
  static NameRuleMgr* Instance();
  void RunRules();
  void LoadRules(const std::string& path);
  void ApplyRule(const NameRule& rule);
  void DeleteExpiredDirs(const ZipFileDesc& desc);
  // Deletes the expired time-stamped names of both lists; each list keeps
  // its unexpired time-stamped names, oldest first.
  void DeleteExpired(const ZipFileDesc& desc, std::list<std::string>& a, std::list<std::string>& b);
  static std::map<int64_t, std::string> GetNameTimeMap(const std::list<std::string>& names);
  static std::string GetConfFilePath(const std::string& file);
  // The auto-zip switch of "outputtingfile.cfg" (on without file or key).
  static bool ReadAutoZip(const std::string& path);
  static std::string& Trim(std::string& text);
  const std::map<int32_t, NameRule>& Rules() const { return m_rules; }
  // The wall clock of the age test (tests set it).
  static time_t (*s_now)();

 private:
  NameRuleMgr() = default;
  std::map<int32_t, NameRule> m_rules;
};
