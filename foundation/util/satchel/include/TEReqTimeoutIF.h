#pragma once
// Request time-outs per command code and per command name from
// "reqtimeout.cfg", in seconds.
//
//   [cmdreq_common_config]   default_timeout = 60   offset_time = 0
//   [cmdreq_command_timeout] <code> = <seconds>
//   [cmdreq_timedual_do]     <code> = <seconds>
//   [cmdmml_command_timeout] <name> = <seconds>
//
// Values above 1800 (or negative) fall back to the default time-out. Lines
// that cannot be read are skipped with a warning.

#include <map>
#include <shared_mutex>
#include <string>

namespace ns_satchel {

class TEReqTimeoutIF {
 public:
  // Created on first use; null only when it cannot be created.
  static TEReqTimeoutIF* Instance();
  static void Destroy();

  virtual ~TEReqTimeoutIF() = default;
  // Adds the file to the tables (without clearing them). True when the file
  // was read and has its common section.
  virtual bool LoadTimeoutCfgFile(const std::string& path) = 0;
  // The time-out for the code: the caller's default (if 1800 or less, else
  // the configured default) or the configured value, times scale/2 for a
  // scale of 2 or more, plus the offset, bounded by |lower|..|upper|.
  virtual int GetReqTimeOutValueByCmdCode(int cmdCode, int scale, int defaultTimeout, int lower, int upper) = 0;
  virtual int GetReqTimeOutValueByCmdName(const std::string& name, int scale, int defaultTimeout, int lower,
                                          int upper) = 0;

  static TEReqTimeoutIF* m_pInstance;
};

class TEReqTimeoutImpl : public TEReqTimeoutIF {
 public:
  TEReqTimeoutImpl();
  bool LoadTimeoutCfgFile(const std::string& path) override;
  int GetReqTimeOutValueByCmdCode(int cmdCode, int scale, int defaultTimeout, int lower, int upper) override;
  int GetReqTimeOutValueByCmdName(const std::string& name, int scale, int defaultTimeout, int lower,
                                  int upper) override;

  void Init();
  unsigned int DefaultTimeout();
  unsigned int Offset();

 private:
  bool LoadCfg(const std::string& path);
  unsigned int GetReqTimeDualValue_i(int cmdCode, unsigned int value) const;
  int Resolve(const int* configured, int scale, int defaultTimeout, int lower, int upper) const;
  static int gettimeoutbetween(int value, int lower, int upper);

  unsigned int m_uiDefaultTimeout = 60;
  unsigned int m_uiOffset = 0;
  std::map<int, int> m_mapCmdTimeout;
  std::map<int, int> m_mapTimeDual;
  std::map<std::string, int> m_mapNameTimeout;
  std::shared_timed_mutex m_lock;
};

}  // namespace ns_satchel
