// The zip file manager: listing and matching, deletion by count, free space
// and age, and the archiving of log directories with tar and gzip.
#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <mutex>
#include <sstream>

#include "BalebinProc.h"
#include "BalebinZip.h"
#include "LocationInfo.h"
#include "LogGlobal.h"
#include "LogProcess.h"
#include "MantlePaths.h"
#include "SDXMLInterpreterMgr.h"
#include "VUDOPath.h"
#include "VUDOText.h"
#include "VUDOTrace.h"
#include "ZetoStaticLockOnce.h"

VUDO_util::TEDebugInterface* GetLogZipDebugInterface() {
  static VUDO_util::TEDebugInterface* s_channel = nullptr;
  if (s_channel != nullptr) return s_channel;
  VUDO_util::TEDebugInterface* found = VUDO_util::GetDebugInterface("NMSLOG");
  if (found != nullptr) {
    s_channel = found;
    return found;
  }
  VUDO_util::GetDefaultDebugInterface()->Trace(1, "ASSERT: file %s, line %d assertion failed for '%s'.\n", "debuginfo",
                                               __LINE__, "NULL != sPDbgLog");
  return nullptr;
}

void BalebinTrace(int level, const char* fmt, ...) {
  VUDO_util::TEDebugInterface* ch = GetLogZipDebugInterface();
  if (ch == nullptr) return;
  va_list ap;
  va_start(ap, fmt);
  ch->VTrace(level, fmt, ap);
  va_end(ap);
}

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// True when the first occurrence of `mark` ends the name.
bool FirstEndsName(const std::string& name, const std::string& mark) {
  const size_t p = name.find(mark);
  return p != std::string::npos && p + mark.size() == name.size();
}

}  // namespace

// Made on first use under ACE's static-object lock, kept until the process ends.
TEZipFileMgr* TEZipFileMgr::Instance() {
  static TEZipFileMgr* s_mgr = nullptr;
  return ZetoMakeUnderStaticLock(s_mgr, [] { return new TEZipFileMgr(); });
}

std::string TEZipFileMgr::ToLowerCopy(const std::string& text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool TEZipFileMgr::IsNameMatched(const std::string& name, const ZipNameLimit& limit) {
  const std::string lower = ToLowerCopy(name);
  for (const std::string& s : limit.containStrings)
    if (lower.find(ToLowerCopy(s)) == std::string::npos) return false;
  for (const auto& [pos, text] : limit.posStrings) {
    const size_t at = name.find(text);
    const uint64_t where = at == std::string::npos ? std::numeric_limits<uint64_t>::max() : at;
    if (where != pos) return false;
  }
  return true;
}

bool TEZipFileMgr::CollectEntries(const ZipFileDesc& dir, const ZipNameLimit& limit, std::list<std::string>& out,
                                  unsigned mode, bool flat) {
  DIR* d = opendir(dir.path.c_str());
  if (d == nullptr) return false;
  std::list<std::string> kept;
  while (struct dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string full = dir.path + "/" + name;
    struct stat st;
    if (stat(full.c_str(), &st) != 0) continue;
    if ((st.st_mode & mode) == 0 || !IsNameMatched(name, limit)) continue;
    kept.push_back(mode == kModeFile || flat ? name : full);
  }
  closedir(d);
  if (kept.empty()) return true;
  out.insert(out.end(), kept.begin(), kept.end());
  if ((mode & kModeDir) != 0 && mode != kModeFile && !flat) {
    for (const std::string& sub : kept) {
      ZipFileDesc child = dir;
      child.path = sub;
      CollectEntries(child, limit, out, mode, flat);
    }
  }
  return true;
}

int TEZipFileMgr::RemoveDirTree(const std::string& path) {
  if (path.empty()) return -1;
  DIR* d = opendir(path.c_str());
  if (d == nullptr) {
    std::printf("Open Dir %s failed\n", path.c_str());
    return -1;
  }
  bool failed = false;
  while (!failed) {
    struct dirent* e = readdir(d);
    if (e == nullptr) break;
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string full = path + "/" + name;
    struct stat st;
    if (lstat(full.c_str(), &st) != 0 || (st.st_mode & kModeDir) == 0 || S_ISLNK(st.st_mode)) {
      if (unlink(full.c_str()) != 0) std::printf("Error in Delete file, errno is %d\n", errno);
    } else if (RemoveDirTree(full) != 0) {
      failed = true;
    }
  }
  closedir(d);
  if (failed) return -1;
  if (rmdir(path.c_str()) == 0 || errno == ENOENT) return 0;
  std::printf("Error in Delete dir, errno is %d\n", errno);
  return -1;
}

void TEZipFileMgr::DelFile(const ZipFileDesc& desc, std::list<std::string>& names, uint64_t n, unsigned mode) {
  for (uint64_t done = 0; done < n && !names.empty(); ++done) {
    const std::string name = names.front();
    const std::string full = desc.path + "/" + name;
    if (mode == kModeFile) {
      if (unlink(full.c_str()) != 0) BalebinTrace(1, "[DelFile]unlink %s error %d", name.c_str(), errno);
    } else {
      RemoveDirTree(full);
    }
    names.pop_front();
  }
}

void TEZipFileMgr::UnlinkFiles(const std::list<std::string>& names, const std::string& dir) {
  for (const std::string& name : names)
    if (unlink((dir + "/" + name).c_str()) != 0) BalebinTrace(1, "unlink %s error %d", name.c_str(), errno);
}

bool TEZipFileMgr::ParseDfLine(const std::string& line, double& availableKb) {
  std::istringstream in(line);
  std::string fs, pct, mount;
  double blocks = 0, used = 0, avail = 0;
  in >> fs >> blocks >> used >> avail >> pct >> mount;
  if (in.fail() || in.bad()) return false;
  availableKb = avail;
  return true;
}

bool TEZipFileMgr::GetUnixDiskFreeSpace(double& out) {
  std::string root;
  ns_mantlekit::EmfGetRootPath(root);
  VUDO_util::ReplaceString(root, "\\", "/");
  std::string logged = m_strDf + " -lk  " + m_strLogRoot;
  VUDO_util::ReplaceString(logged, "\\", "/");
  if (!root.empty()) VUDO_util::ReplaceString(logged, root, "");
  LogProcess::Debug(logged, LocationInfo("zipfilemgr", "GetUnixDiskFreeSpace", __LINE__));
  // The log root goes to df as one argument, never through a shell.
  const std::vector<std::string> argv = {m_strDf, "-lk", m_strLogRoot};
  std::string text;
  int rc = -1;
  // A df that could not be started is tried again; one that hung (a stuck
  // file system) would hang again and is not.
  for (int attempt = 0; attempt < 3 && rc == -1; ++attempt) {
    text.clear();
    rc = balebin::RunAndWait(argv, "", &text, m_dfTimeLimitMs);
    if (rc == -1)
      LogProcess::Error(0, "popen return null,cmd=" + logged,
                        LocationInfo("zipfilemgr", "GetUnixDiskFreeSpace", __LINE__));
  }
  // A df killed at its time limit or by a signal measured nothing.
  if (rc < 0) return false;
  // The output is read as lines of at most 511 characters (a longer one
  // goes on in the next), the first being the header.
  size_t at = 0;
  auto nextLine = [&](std::string& line) {
    if (at >= text.size()) return false;
    const size_t nl = text.find('\n', at);
    const size_t end = std::min(nl == std::string::npos ? text.size() : nl + 1, at + 511);
    line = text.substr(at, end - at);
    at = end;
    return true;
  };
  std::string line;
  nextLine(line);
  while (nextLine(line)) {
    if (line.empty() || line == "\n") continue;
    double kb = 0;
    if (!ParseDfLine(line, kb)) continue;
    out = kb * 9.5367431640625e-7;
  }
  LogProcess::Debug(text, LocationInfo("zipfilemgr", "GetUnixDiskFreeSpace", __LINE__));
  return true;
}

void TEZipFileMgr::ClearFile(const ZipFileDesc& desc, std::list<std::string>& zips, std::list<std::string>& logs) {
  const int64_t current = desc.zipScale * static_cast<int64_t>(zips.size()) + static_cast<int64_t>(logs.size());
  double freeGb = 0.0;
  int64_t zipsToDel = 0, logsToDel = 0;
  if (GetUnixDiskFreeSpace(freeGb)) {
    if (desc.maxFileNum >= current) {
      if (desc.minFileNum<current&& static_cast<double>(desc.minFreeDisk)> freeGb && !zips.empty())
        DelFile(desc, zips, 1, kModeFile);
    } else {
      const int64_t excess = current - desc.maxFileNum;
      const int64_t scale = desc.zipScale < 1 ? 1 : desc.zipScale;
      zipsToDel = (excess + scale - 1) / scale;
      DelFile(desc, zips, static_cast<uint64_t>(zipsToDel), kModeFile);
      if (desc.maxFileNum < static_cast<int64_t>(logs.size())) {
        logsToDel = static_cast<int64_t>(logs.size()) - desc.maxFileNum;
        DelFile(desc, logs, static_cast<uint64_t>(logsToDel), kModeFile);
      }
    }
  } else {
    zipsToDel = -1;
    if (desc.minFileNum < current) {
      if (!zips.empty())
        DelFile(desc, zips, 1, kModeFile);
      else if (!logs.empty())
        DelFile(desc, logs, 1, kModeFile);
    }
  }
  char buf[256];
  std::snprintf(buf, sizeof buf, "nCurLogFileNum=%d,needDelZipNum=%d,needDelLogNum=%d, dDiskSize=%f",
                static_cast<int>(current), static_cast<int>(zipsToDel), static_cast<int>(logsToDel), freeGb);
  LogProcess::Debug(buf, LocationInfo("zipfilemgr", "ClearFile", __LINE__));
}

bool TEZipFileMgr::IsSafeShellArg(const std::string& text) {
  return text.find_first_of(" |;&$><`!\"\\") == std::string::npos;
}

std::string TEZipFileMgr::StripExtension(const std::string& name) {
  const size_t p = name.rfind('.');
  return p == std::string::npos ? name : name.substr(0, p);
}

void TEZipFileMgr::DropLast(const ZipFileDesc& desc, std::list<std::string>& names) {
  (void)desc;
  if (!names.empty()) names.pop_back();
}

void TEZipFileMgr::LogFileNameList(const std::list<std::string>& names) {
  if (names.empty() || LogGlobal::getInstance()->getDevLogLevel() >= 3) return;
  BalebinTrace(1, "[TEZipFileMgr::ZipOneTypeFile] fileNameLogList :");
  for (const std::string& n : names) BalebinTrace(1, "%s", n.c_str());
}

void TEZipFileMgr::Init() {
  if (!ns_mantlekit::EmfGetServerPath(m_strServerPath, "", "")) return;
  m_tarCmd = {"tar", "-cvf"};
  m_gzipCmd = {"gzip", "-f", "-q", "-N"};
  m_strCfgPath = m_strServerPath + "/common/balebin/conf/zipconfig.xml";
  std::string logDir;
  ns_mantlekit::EmfGetLogPath(logDir);
  while (logDir.size() > 1 && logDir.back() == '/') logDir.pop_back();
  m_strLogRoot = VUDO_util::GetParentPath(logDir);
  BalebinTrace(3, "zip log path: %s", m_strLogRoot.c_str());
  if (!m_bInterpreter) {
    auto* interp = new ZipCfgFileInterpreter();
    if (SDXMLInterpreterMgr::Instance()->RegisterInterpreter("zip_config_xml_interpreter", interp))
      m_bInterpreter = true;
    else
      delete interp;
  }
}

void TEZipFileMgr::AddZipRule(ZipFileDesc& rule) {
  const std::string configured = rule.path;
  if (rule.pathSign == 1) {
    m_rules.push_back(rule);
    return;
  }
  rule.path = m_strLogRoot + "/" + configured;
  if (rule.pathSign == 2) BalebinTrace(3, "fuzzyPath has %s", rule.path.c_str());
  m_rules.push_back(rule);
  if (configured.size() < 2 || configured == "." || configured == "/") return;
  ZipFileDesc rootDesc;
  rootDesc.path = m_strLogRoot;
  std::list<std::string> dirs;
  CollectEntries(rootDesc, ZipNameLimit(), dirs, kModeDir, false);
  ZipNameLimit contain;
  contain.containStrings.push_back(configured);
  for (const std::string& dir : dirs) {
    if (!IsNameMatched(dir, contain)) continue;
    if (rule.pathSign == 0 && !EndsWith(dir, configured)) continue;
    BalebinTrace(3, "process path: %s", dir.c_str());
    rule.path = dir;
    m_rules.push_back(rule);
  }
}

void TEZipFileMgr::ZipAllRules() {
  m_rules.clear();
  if (m_strCfgPath.empty() || SDXMLInterpreterMgr::Instance()->ParseXMLFile(m_strCfgPath) != 0) {
    BalebinTrace(1, "SDXMLInterpreterMgr::Instance()->ParseXMLFile.");
    return;
  }
  const std::list<ZipFileDesc> rules = m_rules;
  for (const ZipFileDesc& rule : rules) {
    if (rule.pathSign == 2) {
      std::list<std::string> dirs;
      CollectEntries(rule, rule.pathLimit, dirs, kModeDir, false);
      for (const std::string& dir : dirs) {
        ZipFileDesc copy = rule;
        copy.path = dir;
        ZipOneTypeFile(copy, true, true);
      }
    } else {
      ZipOneTypeFile(rule, true, true);
    }
  }
}

void TEZipFileMgr::ZipOneTypeFile(const ZipFileDesc& rule, bool useRuleCleanup, bool doZip) {
  std::list<std::string> names;
  if (!CollectEntries(rule, rule.nameLimit, names, kModeFile, false)) return;
  std::list<std::string> zips, tars, logs;
  for (const std::string& n : names) {
    if (FirstEndsName(n, ".tar.gz"))
      zips.push_back(n);
    else if (FirstEndsName(n, ".tar"))
      tars.push_back(n);
    else if (FirstEndsName(n, ".tmp"))
      continue;
    else
      logs.push_back(n);
  }
  auto cleanup = [&] {
    if (useRuleCleanup)
      ClearFile(rule, zips, logs);
    else
      NameRuleMgr::Instance()->DeleteExpired(rule, zips, logs);
  };
  if (!doZip) {
    cleanup();
    return;
  }
  GzipFiles(rule, tars, zips);
  logs.sort();
  zips.sort();
  cleanup();
  LogFileNameList(logs);
  std::list<std::string> newTars;
  TarFiles(rule, logs, newTars);
  std::list<std::string> ignored;
  GzipFiles(rule, newTars, ignored);
}

bool TEZipFileMgr::SpawnAndWait(const ZipFileDesc& rule, const std::vector<std::string>& argv) {
  const int rc = balebin::RunAndWait(argv, rule.path, nullptr, m_archiveTimeLimitMs);
  if (rc == -1) {
    BalebinTrace(1, "procInstance.spawn error.%d", errno);
    return false;
  }
  if (rc < 0) return false;  // killed at the time limit or by a signal (logged)
  if (rc != 0) {
    // A tar or gzip that failed leaves its input in place.
    BalebinTrace(1, "[SpawnAndWait] %s ended with status %d in %s", argv[0].c_str(), rc, rule.path.c_str());
    return false;
  }
  return true;
}

void TEZipFileMgr::TarFiles(const ZipFileDesc& rule, std::list<std::string>& logs, std::list<std::string>& tars) {
  if (m_tarCmd.empty()) return;
  DropLast(rule, logs);
  const int64_t scale = rule.zipScale < 1 ? 1 : rule.zipScale;
  int64_t batches = static_cast<int64_t>(logs.size()) / scale;
  if (batches < 1) return;
  std::list<std::string> batch;
  for (const std::string& name : logs) {
    if (batches <= 0) break;
    if (!IsSafeShellArg(name)) continue;
    batch.push_back(name);
    if (static_cast<int64_t>(batch.size()) < scale) continue;
    --batches;
    const std::string tarName = StripExtension(batch.front()) + ".tar";
    // Names are never options: "--" ends them, and a name beginning with
    // '-' goes as "./name" as well.
    std::vector<std::string> argv = m_tarCmd;
    argv.push_back(balebin::AsFileArgument(tarName));
    argv.push_back("--");
    std::vector<std::string> members;
    for (const std::string& b : batch) members.push_back(balebin::AsFileArgument(b));
    argv.insert(argv.end(), members.begin(), members.end());
    std::string line;
    for (const std::string& a : argv) line += (line.empty() ? "" : " ") + a;
    BalebinTrace(3, "tarCmdLine = %s", line.c_str());
    if (SpawnAndWait(rule, argv) && ArchiveHolds(rule, tarName, members)) {
      UnlinkFiles(batch, rule.path);
      tars.push_back(tarName);
    } else {
      // A half-written archive would be taken for a finished one later.
      unlink((rule.path + "/" + tarName).c_str());
    }
    batch.clear();
  }
}

void TEZipFileMgr::GzipFiles(const ZipFileDesc& rule, const std::list<std::string>& tars,
                             std::list<std::string>& compressed) {
  if (m_gzipCmd.empty()) return;
  for (const std::string& tar : tars) {
    std::vector<std::string> argv = m_gzipCmd;
    argv.push_back("--");
    argv.push_back(balebin::AsFileArgument(tar));
    if (!SpawnAndWait(rule, argv)) continue;
    compressed.push_back(tar + ".gz");
    chmod((rule.path + "/" + tar + ".gz").c_str(), 0600);  // closed to other users, as every log is
  }
}

bool TEZipFileMgr::ArchiveHolds(const ZipFileDesc& rule, const std::string& tarName,
                                const std::vector<std::string>& members) {
  // tar's compare mode ends with status 0 only when every name is in the
  // archive and matches the file on disk.
  std::vector<std::string> argv = {m_tarCmd.front(), "-d", "-f", balebin::AsFileArgument(tarName), "--"};
  argv.insert(argv.end(), members.begin(), members.end());
  const int rc = balebin::RunAndWait(argv, rule.path, nullptr, m_archiveTimeLimitMs);
  if (rc == 0) return true;
  const std::string text = "the archive " + tarName + " in " + rule.path +
                           " does not hold its files unchanged (tar compare ended with " + std::to_string(rc) +
                           "): the files are kept";
  BalebinTrace(1, "[TarFiles] %s", text.c_str());
  LogProcess::Error(0, text, LocationInfo("zipfilemgr", "TarFiles", __LINE__));
  return false;
}
