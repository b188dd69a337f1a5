#pragma once
// The logging configuration centre: the watched file "logconfig.cfg" with its
// per-process overrides, the process's logging identity and the log roots.

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <string>

#include "LogGlobalListener.h"

class Properties;
class PropertyWatchdog;

// The reloadable values and the process identity.
struct LogSettings {
  mutable std::shared_mutex m_configLock;
  mutable std::shared_mutex m_procLock;
  uint16_t m_nProcHandle = 0;
  int m_nDevLogLevel = 0;
  int m_nBackDate = 0;
  int m_nLogBufferNum = 100;
  bool m_bSuppress = false;
  bool m_bSnap = false;
  bool m_bTimeExpand = false;
  int m_nTimeThreshold = 0;
  std::string m_strLogFileName;
  std::string m_strProcDirName;

  static LogSettings& instance();
};

// The seven reloadable values as one record.
struct LogReloadValues {
  int devLogLevel = 3;
  int backDate = 0;
  int logBufferNum = 100;
  bool suppress = false;
  bool snap = false;
  bool timeExpand = false;
  int timeThreshold = 0;
};

extern Properties* g_pLogProperties;
// The path the last reload applied (empty before the first); lives until the
// process ends. Read it through LogGlobal::getAppliedConfigPath from threads.
extern std::string& g_strLogConfigPath;

class LogGlobal {
 public:
  static LogGlobal* getInstance();

  void Init(const std::string& name, int handle);
  int parse(const std::string& path);
  // Reads the seven reloadable values from the file and keeps them.
  static void reload(const char* path);
  static std::string getAppliedConfigPath();

  static std::string GetLogConfigCfgFilePath();
  static std::string GetLogPackageRelativePath(const std::string& package, const std::string& relative);
  static std::string GetEnvValue(const std::string& name, bool refresh, bool path);

  std::string getCrashLogRootPath() const;
  std::string getDevLogRootPath() const;
  std::string getLogFileName() const;
  uint16_t getProcHandle() const;
  pthread_t getMainThread() const;
  bool isInitial() const;
  bool isEnableDiagnosis() const;

  int getDevLogLevel() const;
  bool isBackDate() const;
  int getLogBuffNum() const;
  bool isEnableSuppress() const;
  bool isEnableTimeExpand() const;
  int getTimeThreshold() const;

  int64_t getMaxFileNum() const;
  int64_t getMaxDirNum() const;
  bool isEnableServiceTrace() const;
  int getReserveDay() const;
  int getOutputMode() const;
  int64_t getMaxZipFileNum() const;
  int64_t getMaxFileSize() const;  // bytes
  int64_t getMaxModuleDirNum(const std::string& module) const;
  int getIntValue(const char* key) const;
  std::string getStrValue(const char* key) const;
  bool isEnableFor(const char* key, bool def) const;

  void registListener(LogGlobalListener* listener);
  void unRegistListener(LogGlobalListener* listener);

  // The lookup rules on a given set of entries (also used by the getters):
  // K, then name.K, then name.h.K, each level keeping the one before when
  // absent or malformed.
  static int64_t LookupInt(const Properties& props, const std::string& name, uint16_t handle, const std::string& key,
                           int64_t def);
  static bool LookupBool(const Properties& props, const std::string& name, uint16_t handle, const std::string& key,
                         bool def);
  // The reload's rule: K, then name.K (non-empty name), then name.K.h
  // (handle not 0). Malformed values present in the file are reported.
  static LogReloadValues ComputeReloadValues(const Properties& props, const std::string& name, uint16_t handle);

 private:
  LogGlobal();
};
