#include "LogGlobal.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>

#include "FileCompress.h"
#include "FileWatchdog.h"
#include "LogBackup.h"
#include "LogDiagnosis.h"
#include "LogFileUtils.h"
#include "LogText.h"
#include "Properties.h"
#include "StringUtils.h"
#include "ZETOCommonUtils.h"

namespace {

struct LogGlobalData {
  bool m_bDiagnosis = false;
  pthread_t m_mainThread = pthread_self();
  PropertyWatchdog* m_pWatchdog = nullptr;
  std::string m_strCrashLogRoot;
  bool m_bInit = false;
  bool m_bMove2Backup = true;
  Properties m_properties;

  // Lives until the process ends: the library's threads read it up to the end.
  static LogGlobalData& instance() {
    static LogGlobalData* data = new LogGlobalData;
    return *data;
  }
};

std::mutex g_settingsCreationLock;

struct EnvValueCache {
  std::shared_mutex lock;
  std::map<std::string, std::string> values;
  static EnvValueCache& instance() {
    static EnvValueCache* cache = new EnvValueCache;
    return *cache;
  }
  bool lookup(const std::string& name, std::string& out) {
    std::shared_lock<std::shared_mutex> l(lock);
    auto it = values.find(name);
    if (it == values.end()) return false;
    out = it->second;
    return true;
  }
  void refresh(const std::string& name, std::string& out) {
    std::unique_lock<std::shared_mutex> l(lock);
    const char* v = getenv(name.c_str());
    out = v != nullptr ? v : "";
    values[name] = out;
  }
};

std::string NormaliseDir(std::string s) {
  replaceAll(s, "\\", "/");
  while (!s.empty() && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  return s;
}

void ProcIdentity(std::string& name, uint16_t& handle) {
  LogSettings& s = LogSettings::instance();
  std::shared_lock<std::shared_mutex> l(s.m_procLock);
  name = s.m_strLogFileName;
  handle = s.m_nProcHandle;
}

// An integer value as GetIntProperty reads it.
int ReadInt(const Properties& p, const std::string& key, int def) { return p.GetIntProperty(key, def); }

// A signed 64-bit value; out-of-range text saturates.
int64_t ReadInt64(const Properties& p, const std::string& key, int64_t def) {
  std::string v = p.GetProperty(key, "");
  if (v.empty() || !isInteger(v)) return def;
  return static_cast<int64_t>(strtoll(v.c_str(), nullptr, 10));
}

bool ReadBool(const Properties& p, const std::string& key, bool def) { return p.GetBooleanProperty(key, def); }

}  // namespace

Properties* g_pLogProperties = nullptr;
std::string& g_strLogConfigPath = *new std::string;

namespace {
std::mutex& configPathLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
}  // namespace

std::string LogGlobal::getAppliedConfigPath() {
  std::lock_guard<std::mutex> l(configPathLock());
  return g_strLogConfigPath;
}

LogSettings& LogSettings::instance() {
  // Built once (thread-safe static initialisation), never freed.
  static LogSettings* settings = new LogSettings;
  return *settings;
}

LogGlobal* LogGlobal::getInstance() {
  static LogGlobal* instance = new LogGlobal();
  return instance;
}

LogGlobal::LogGlobal() {
  LogGlobalData& d = LogGlobalData::instance();
  {
    std::lock_guard<std::mutex> l(g_settingsCreationLock);
    if (g_pLogProperties == nullptr) g_pLogProperties = &d.m_properties;
  }
  const char* logDir = getenv("_APP_LOG_DIR");
  d.m_strCrashLogRoot = NormaliseDir(logDir != nullptr ? std::string(logDir) : ZETOCommonUtils::getTracePath());
  LogDiagnosis::warn(d.m_strCrashLogRoot);
  std::string path = GetLogConfigCfgFilePath();
  delete d.m_pWatchdog;
  d.m_pWatchdog = new PropertyWatchdog(path.c_str());
  parse(path);
  d.m_bDiagnosis = d.m_properties.GetBooleanProperty("Diagnosis", false);
  LogDiagnosis::setEnabled(d.m_bDiagnosis);
}

int LogGlobal::parse(const std::string& path) { return LogGlobalData::instance().m_properties.Load(path); }

void LogGlobal::Init(const std::string& name, int handle) {
  LogGlobalData& d = LogGlobalData::instance();
  LogSettings& s = LogSettings::instance();
  std::string procDir;
  {
    std::unique_lock<std::shared_mutex> l(s.m_procLock);
    s.m_strLogFileName = name;
    s.m_nProcHandle = static_cast<uint16_t>(handle & 0xFFFF);
    uint16_t h = s.m_nProcHandle;
    s.m_strProcDirName = (h >= 1 && h <= 10000) ? name + "_" + UShortToString(h) + "/" : name + "/";
    procDir = s.m_strProcDirName;
  }
  std::string applied = getAppliedConfigPath();
  if (!applied.empty()) reload(applied.c_str());
  std::string devDir = d.m_strCrashLogRoot + "/Develop/" + procDir;
  MakeLogDir(devDir.c_str());
  d.m_pWatchdog->start(devDir, getReserveDay());
  if (d.m_bMove2Backup) {
    std::cout << "m_bMove2Backup nopython" << std::endl;
    std::vector<std::string> names;
    GetAllFileNames(devDir, FilterLogAndGz, names, false);
    if (!names.empty()) moveFiles2BackupDir(devDir, names, static_cast<int>(getMaxZipFileNum()));
    compressLogDir(devDir);
    d.m_bMove2Backup = false;
  }
  d.m_bInit = true;
}

std::string LogGlobal::GetLogPackageRelativePath(const std::string& /*package*/, const std::string& relative) {
  std::string root;
  EnvValueCache& c = EnvValueCache::instance();
  if (!c.lookup("APP_ROOT", root)) c.refresh("APP_ROOT", root);
  if (root.empty()) {
    LogDiagnosis::warn("APP_ROOT env not found!");
    return std::string();
  }
  root = NormaliseDir(root);
  if (!relative.empty()) root = NormaliseDir(root + "/" + relative);
  return root + "/";
}

std::string LogGlobal::GetLogConfigCfgFilePath() {
  return GetLogPackageRelativePath("", "rtsp/DIVUdavu") + "zod/frame/conf/logconfig.cfg";
}

std::string LogGlobal::GetEnvValue(const std::string& name, bool refresh, bool path) {
  std::string result;
  EnvValueCache& c = EnvValueCache::instance();
  if (refresh || !c.lookup(name, result)) c.refresh(name, result);
  if (path) result = NormaliseDir(result) + "/";
  return result;
}

std::string LogGlobal::getCrashLogRootPath() const {
  const std::string& r = LogGlobalData::instance().m_strCrashLogRoot;
  return r.empty() ? std::string() : r + "/";
}

std::string LogGlobal::getDevLogRootPath() const {
  const std::string& r = LogGlobalData::instance().m_strCrashLogRoot;
  LogSettings& s = LogSettings::instance();
  std::shared_lock<std::shared_mutex> l(s.m_procLock);
  if (r.empty() || s.m_strProcDirName.empty()) return std::string();
  return r + "/Develop/" + s.m_strProcDirName;
}

std::string LogGlobal::getLogFileName() const {
  LogSettings& s = LogSettings::instance();
  std::shared_lock<std::shared_mutex> l(s.m_procLock);
  return s.m_strLogFileName;
}

uint16_t LogGlobal::getProcHandle() const {
  LogSettings& s = LogSettings::instance();
  std::shared_lock<std::shared_mutex> l(s.m_procLock);
  return s.m_nProcHandle;
}

pthread_t LogGlobal::getMainThread() const { return LogGlobalData::instance().m_mainThread; }
bool LogGlobal::isInitial() const { return LogGlobalData::instance().m_bInit; }
bool LogGlobal::isEnableDiagnosis() const { return LogGlobalData::instance().m_bDiagnosis; }

#define KEPT_VALUE(type, fn, field)                        \
  type LogGlobal::fn() const {                             \
    LogSettings& s = LogSettings::instance();              \
    std::shared_lock<std::shared_mutex> l(s.m_configLock); \
    return s.field;                                        \
  }
KEPT_VALUE(int, getDevLogLevel, m_nDevLogLevel)
KEPT_VALUE(int, getLogBuffNum, m_nLogBufferNum)
KEPT_VALUE(bool, isEnableSuppress, m_bSuppress)
KEPT_VALUE(bool, isEnableTimeExpand, m_bTimeExpand)
KEPT_VALUE(int, getTimeThreshold, m_nTimeThreshold)
#undef KEPT_VALUE

bool LogGlobal::isBackDate() const {
  LogSettings& s = LogSettings::instance();
  std::shared_lock<std::shared_mutex> l(s.m_configLock);
  return s.m_nBackDate != 0;
}

int64_t LogGlobal::LookupInt(const Properties& p, const std::string& name, uint16_t handle, const std::string& key,
                             int64_t def) {
  int64_t v = ReadInt64(p, key, def);
  v = ReadInt64(p, name + "." + key, v);
  return ReadInt64(p, name + "." + UShortToString(handle) + "." + key, v);
}

bool LogGlobal::LookupBool(const Properties& p, const std::string& name, uint16_t handle, const std::string& key,
                           bool def) {
  bool v = ReadBool(p, key, def);
  v = ReadBool(p, name + "." + key, v);
  return ReadBool(p, name + "." + UShortToString(handle) + "." + key, v);
}

namespace {

int64_t Key(const char* key, int64_t def) {
  std::string name;
  uint16_t h;
  ProcIdentity(name, h);
  int64_t v = LogGlobal::LookupInt(LogGlobalData::instance().m_properties, name, h, key, def);
  if (LogDiagnosis::isEnabled()) LogDiagnosis::debug(std::string(key) + ": " + ULongToString(static_cast<uint64_t>(v)));
  return v;
}
// An int-valued key: its diagnosis line shows the value as an int.
int IntKey(const char* key, int def) {
  std::string name;
  uint16_t h;
  ProcIdentity(name, h);
  int v = static_cast<int>(LogGlobal::LookupInt(LogGlobalData::instance().m_properties, name, h, key, def));
  if (LogDiagnosis::isEnabled()) LogDiagnosis::debug(std::string(key) + ": " + IntToString(v));
  return v;
}
bool BoolKey(const char* key, bool def) {
  std::string name;
  uint16_t h;
  ProcIdentity(name, h);
  bool v = LogGlobal::LookupBool(LogGlobalData::instance().m_properties, name, h, key, def);
  if (LogDiagnosis::isEnabled()) LogDiagnosis::debug(std::string(key) + ": " + toString(v));
  return v;
}
}  // namespace

int64_t LogGlobal::getMaxFileNum() const { return Key("MaxFileNum", 1); }
int64_t LogGlobal::getMaxDirNum() const { return Key("MaxDirNum", 10); }
bool LogGlobal::isEnableServiceTrace() const { return BoolKey("ServiceTrace", false); }
int LogGlobal::getReserveDay() const { return IntKey("ReserveDay", 15); }
int LogGlobal::getOutputMode() const { return IntKey("OutputMode", 1); }
int64_t LogGlobal::getMaxZipFileNum() const { return Key("MaxZipFileNum", 10); }
int64_t LogGlobal::getMaxFileSize() const { return Key("MaxFileSize", 20) * 1048576; }

int64_t LogGlobal::getMaxModuleDirNum(const std::string& module) const {
  std::string name;
  uint16_t h;
  ProcIdentity(name, h);
  const Properties& p = LogGlobalData::instance().m_properties;
  int64_t v = ReadInt64(p, name + "." + module + ".MaxDirNum", 3);
  v = ReadInt64(p, name + "." + UShortToString(h) + "." + module + ".MaxDirNum", v);
  if (LogDiagnosis::isEnabled()) LogDiagnosis::debug(module + "MaxDirNum: " + ULongToString(static_cast<uint64_t>(v)));
  return v;
}

int LogGlobal::getIntValue(const char* key) const {
  if (key == nullptr) return 0;
  std::string name;
  uint16_t h;
  ProcIdentity(name, h);
  return static_cast<int>(LookupInt(LogGlobalData::instance().m_properties, name, h, key, 0));
}

std::string LogGlobal::getStrValue(const char* key) const {
  std::string name;
  uint16_t h;
  ProcIdentity(name, h);
  const Properties& p = LogGlobalData::instance().m_properties;
  std::string v = p.GetProperty(key, "");
  v = p.GetProperty(name + "." + key, v);
  return p.GetProperty(name + "." + UShortToString(h) + "." + key, v);
}

bool LogGlobal::isEnableFor(const char* key, bool def) const { return BoolKey(key, def); }

void LogGlobal::registListener(LogGlobalListener* listener) {
  LogGlobalData::instance().m_pWatchdog->addListener(listener);
}

void LogGlobal::unRegistListener(LogGlobalListener* listener) {
  LogGlobalData::instance().m_pWatchdog->removeListener(listener);
}

LogReloadValues LogGlobal::ComputeReloadValues(const Properties& p, const std::string& name, uint16_t handle) {
  LogReloadValues v;
  std::vector<std::string> prefixes{""};
  if (!name.empty()) prefixes.push_back(name + ".");
  for (size_t i = 0; i < prefixes.size(); ++i) {
    const std::string& pre = prefixes[i];
    for (int level = 0; level < (handle != 0 && i > 0 ? 2 : 1); ++level) {
      std::string suffix = level == 0 ? "" : "." + UShortToString(handle);
      auto k = [&](const char* key) { return pre + key + suffix; };
      v.devLogLevel = ReadInt(p, k("DevLogLevel"), v.devLogLevel);
      v.backDate = ReadInt(p, k("BackDate"), v.backDate) != 0 ? 1 : 0;
      v.logBufferNum = ReadInt(p, k("LogBufferNum"), v.logBufferNum);
      v.suppress = ReadBool(p, k("Suppress"), v.suppress);
      v.snap = ReadBool(p, k("Snap"), v.snap);
      v.timeExpand = ReadBool(p, k("TimeExpand"), v.timeExpand);
      v.timeThreshold = ReadInt(p, k("TimeThreshold"), v.timeThreshold);
    }
  }
  return v;
}

void LogGlobal::reload(const char* path) {
  if (path == nullptr) return;
  LogGlobal::getInstance();
  std::string p = path;
  g_pLogProperties->Load(p);
  {
    std::lock_guard<std::mutex> l(configPathLock());
    g_strLogConfigPath = p;
  }
  std::string name;
  uint16_t h;
  ProcIdentity(name, h);
  LogReloadValues v = ComputeReloadValues(*g_pLogProperties, name, h);
  LogSettings& s = LogSettings::instance();
  bool changed = false;
  // Each stored value is read under its own shared hold of the lock.
  auto report = [&](const auto& field, const auto& value, const std::string& text) {
    bool differs;
    {
      std::shared_lock<std::shared_mutex> l(s.m_configLock);
      differs = field != value;
    }
    if (!differs) return;
    changed = true;
    if (LogDiagnosis::isEnabled()) LogDiagnosis::debug(text);
  };
  report(s.m_nDevLogLevel, v.devLogLevel, "DevLogLevel: " + IntToString(v.devLogLevel));
  report(s.m_nBackDate, v.backDate, "BackDate: " + IntToString(v.backDate));
  report(s.m_nLogBufferNum, v.logBufferNum, "LogBufferNum: " + IntToString(v.logBufferNum));
  report(s.m_bSuppress, v.suppress, "Suppress: " + toString(v.suppress));
  report(s.m_bSnap, v.snap, "Snap: " + toString(v.snap));
  report(s.m_bTimeExpand, v.timeExpand, "TimeExpand: " + toString(v.timeExpand));
  report(s.m_nTimeThreshold, v.timeThreshold, "TimeThreshold: " + IntToString(v.timeThreshold));
  if (!changed) return;
  std::unique_lock<std::shared_mutex> l(s.m_configLock);
  s.m_nDevLogLevel = v.devLogLevel;
  s.m_nBackDate = v.backDate;
  s.m_nLogBufferNum = v.logBufferNum;
  s.m_bSuppress = v.suppress;
  s.m_bSnap = v.snap;
  s.m_bTimeExpand = v.timeExpand;
  s.m_nTimeThreshold = v.timeThreshold;
}
