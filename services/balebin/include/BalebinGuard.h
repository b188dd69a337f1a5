#pragma once
// The resource guard of the log archive process: the check scripts, the
// disk event files and the database log size alarm.
#include <list>
#include <string>
#include <vector>

#include "BalebinProc.h"
#include "ZetoTask.h"

// The installation's interpreter ("rtsp/3rdTools/python/bin/python").
std::string GetPythonPath();
// The script directory ("common/balebin/bin/pyScript").
std::string GetScriptDir();
// Runs the argument vector as a child process in the directory and waits for
// it at most `timeoutMs`, without a shell; the child's exit status, or -1
// when it could not be started, -2 when it hung and was killed (with what it
// started), -3 when it ended by a signal.
int ExecuteCmd(const std::string& dir, const std::vector<std::string>& argv,
               int timeoutMs = balebin::kScriptTimeLimitMs);

class CVirtualMemoryAlarmTask : public ZetoTask {
 public:
  CVirtualMemoryAlarmTask(ZetoTaskMgr* mgr, const char* name);
  int ZetoTaskTimeInterval(long timerId) override;
  static void ExcPythonLinuxProt();
  long CheckTimerId() const { return m_iCheckTimerID; }

 private:
  long m_iCheckTimerID = -1;
};

struct DiskClearRecord {
  int level = 0;
  std::string time;
  std::string clear_partition;
  std::string pre_free_space;
  std::string post_free_space;
};

struct DiskTransferRecord {
  std::string time;
  std::string transfer_partition;
  std::string pre_free_space;
  std::string post_free_space;
  std::string dst_path;
};

// The records of an event file's text, by the file's rules.
std::list<DiskClearRecord> ParseDiskClearText(const std::string& text);
std::list<DiskTransferRecord> ParseDiskTransferText(const std::string& text);

// Takes an event file over (renamed first, so that lines an outside tool
// writes meanwhile go into a new file) and returns its lines, each ended by
// a newline, up to the first that cannot be read (more than 199
// characters); false when there is no file.
bool TakeEventFile(const std::string& path, std::string& text, const char* deleteFailed = nullptr);

class CDiskClearEvent {
 public:
  static CDiskClearEvent* Instance();
  void GetDiskClearEvent();
  void SendDiskClearEvents();
  static std::string GetDiskClearDetail(const DiskClearRecord& r);
  const std::list<DiskClearRecord>& Records() const { return m_records; }

 private:
  CDiskClearEvent();
  std::string m_strPath;
  std::list<DiskClearRecord> m_records;
};

class CDiskTransferEvent {
 public:
  static CDiskTransferEvent* Instance();
  void GetDiskTransferEvent();
  void SendDiskTransferEvents();
  static std::string GetDiskTransferDetail(const DiskTransferRecord& r);
  const std::list<DiskTransferRecord>& Records() const { return m_records; }

 private:
  CDiskTransferEvent();
  std::string m_strPath;
  std::list<DiskTransferRecord> m_records;
};

class CSybaseLog {
 public:
  static CSybaseLog* Instance();
  // Reads the settings file under the server root.
  CSybaseLog();
  // The same over the settings file of a given root (tests make their own).
  explicit CSybaseLog(const std::string& serverRoot);
  void GetAlarmSetting();
  bool GetLogSize();
  bool ChkAlarm();
  std::string GetLogSizeDetail() const;

  const std::string& LogPath() const { return m_strLogPath; }
  double AlarmLogSize() const { return m_dAlarmLogSize; }
  double LogSize() const { return m_dLogSize; }
  bool Alarmed() const { return m_bAlarmed; }

 private:
  std::string m_strRoot;  // the given root (with m_bRootGiven)
  bool m_bRootGiven = false;
  std::string m_strLogPath;
  double m_dAlarmLogSize = 0;
  double m_dLogSize = 0;
  bool m_bAlarmed = false;
  bool m_bFirstCheck = true;
};

class CDiskProtectTask : public ZetoTask {
 public:
  CDiskProtectTask(ZetoTaskMgr* mgr, const char* name);
  int ZetoTaskTimeInterval(long timerId) override;
  // One run of the disk clean scripts; the argument handle_oss got.
  static int PythonDiskClear();
  static int& DiskClearCount();

  long SybaseLogTimerId() const { return m_iSybaseLogTimerID; }
  long DiskClearTimerId() const { return m_iDiskClearTimerID; }
  long DiskClearEventTimerId() const { return m_iDiskClearEventTimerID; }
  long DiskTransferEventTimerId() const { return m_iDiskTransferEventTimerID; }

 private:
  long m_iSybaseLogTimerID = -1;
  long m_iDiskClearTimerID = -1;
  long m_iDiskClearEventTimerID = -1;
  long m_iDiskTransferEventTimerID = -1;
};
