#pragma once
// The process's request time-out object (see TNReqTimeoutIF.h).

#include <ace/RW_Thread_Mutex.h>

#include <atomic>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "TNReadCfg.h"
#include "TNReqTimeoutIF.h"

namespace VUDO_util {

class TNReqTimeoutImpl : public TNReqTimeoutIF {
 public:
  using Sections = std::map<std::string, std::vector<std::string>>;

  TNReqTimeoutImpl();
  bool LoadTimeoutCfgFile(const std::string path) override;
  int GetReqTimeoutByDefault(int cmdCode, int defaultTimeout) override;
  bool GetItemValue(const std::string path, const std::string key, int& value) override;

  // Back to the state of a new object (the key-value file cache stays).
  void Init();
  bool IscfgLoadSuccess();
  bool IsNeedReloadCfgFile();
  bool ReLoadCfgFileIfNeed();
  bool LoadCfg(const std::string& path);
  // Parses a time-out file into its sections; 0, or -1 when it cannot be
  // opened.
  static int LoadCfgFileContent(const std::string& path, Sections& sections);
  // The integer after the first '=' of the first line holding the key.
  static int getattribute(const std::vector<std::string>& lines, const std::string& key, int defaultValue);
  NSTN_util::TNReadCfg& GetTNReadcfg_nolock(std::map<std::string, NSTN_util::TNReadCfg>& cache,
                                            const std::string& path);

  // Read-only views for the tests and the trace.
  int GetDefaultTimeout();
  int GetOffset();
  bool IsAutoRefresh();
  std::map<int, int> GetTimedualTable();

 private:
  int m_nDefaultTimeout = 60;
  int m_nOffset = 0;
  bool m_bAutoRefresh = false;
  std::map<int, int> m_mapCmdTimeout;
  std::map<int, int> m_mapTimedual;
  std::string m_strFilePath;
  time_t m_tFileTime = 0;
  bool m_bLoaded = false;
  ACE_RW_Thread_Mutex m_lock;
  std::atomic<time_t> m_tCheckTime{0};
  // The host clock counts from the machine's start, so a check time of 0 is
  // not "long ago": until the first due check the next check is due at once.
  std::atomic<bool> m_bChecked{false};
  std::map<std::string, NSTN_util::TNReadCfg> m_mapReadCfg;
};

}  // namespace VUDO_util
