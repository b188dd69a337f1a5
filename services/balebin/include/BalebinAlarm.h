#pragma once
// The alarms, clears and events of the log archive process, kept in the
// alarm file "common/balebin/conf/nmslogalarm.cfg" until command 4533
// acknowledges them.
#include <ace/RW_Mutex.h>

#include <ctime>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "AsnFaultReport.h"
#include "ZetoTask.h"

class AsnType;
class ZetoGnlTask;

constexpr int kFaultFlagRaise = 1;
constexpr int kFaultFlagClear = 2;
constexpr int kFaultFlagEvent = 3;

// One stored fault report and its delivery to the fault service (not kept
// in the file: a restart sends again): how often it was sent and the pass at
// which it is due again.
struct StoredAlarm {
  AsnOtherToSvrFaultRptStrc record;
  int sends = 0;
  long duePass = 0;
};

// Where the stored alarms go: command 4534 (AsnOtherToSvrFaultRptReqList,
// no answer) to the fault service, process 56, task manager 100; it answers
// with 4533 for what it took over. At most 200 records a message.
constexpr uint32_t kFaultReportCmd = 4534;
constexpr uint16_t kFaultServiceProc = 56;
constexpr uint8_t kFaultServiceTm = 100;
constexpr size_t kFaultReportsPerMessage = 200;
// The most records kept: records leave only through an acknowledgement, so
// while the fault service takes none the list would grow for ever. At the
// bound a new record is not stored (and logged); the stored ones stay.
constexpr size_t kMaxStoredAlarms = 1000;

class CAlarmMgr {
 public:
  static CAlarmMgr* Instance();

  void SendAlarm(int flag, int faultId, int reasonId, int level, const std::string& detail,
                 const std::string& timeText);
  void SendSybaseLogSizeAlarm(const std::string& detail) { SendAlarm(1, 5002, 5002, 1, detail, ""); }
  void SendClearSybaseLogSizeAlarm() { SendAlarm(2, 5002, 5002, 1, "", ""); }
  void SendEventDiskClear(const std::string& time, const std::string& detail) {
    SendAlarm(3, 5012, 5012, 1, detail, time);
  }
  void SendEventDiskClearLevel2(const std::string& time, const std::string& detail) {
    SendAlarm(3, 5013, 5013, 2, detail, time);
  }
  void SendEventDiskTransfer(const std::string& time, const std::string& detail) {
    SendAlarm(3, 5014, 5014, 1, detail, time);
  }

  // Appends a record as it is (its sync number included); with
  // kMaxStoredAlarms stored the record is left out and logged.
  void AddAlarm(const AsnOtherToSvrFaultRptStrc& rec);
  bool GetFilePath(std::string& path) const;
  void SaveFile();
  void DeleteAlarmBySyncNum(const std::set<AsnInt>& syncNums);
  // The periodic pass: sends the records that are due to the fault service
  // (never sent, or sent and not acknowledged for RetryPasses passes).
  void AsycSendAllUnAckAlarm();
  // Passes a record waits for its acknowledgement after its n-th send
  // before it is sent again: 2, 4, 8, then 16 for ever.
  static int RetryPasses(int sends);
  // Reads the alarm file back into the list (at the manager's first use, so that records
  // not yet acknowledged survive a restart). False when it cannot be read.
  bool LoadFile();

  // Copies of the stored records, and how often each was sent.
  std::list<AsnOtherToSvrFaultRptStrc> Records();
  std::vector<int> Sends();
  static std::string FormatFile(const std::list<AsnOtherToSvrFaultRptStrc>& records);
  static std::list<AsnOtherToSvrFaultRptStrc> ParseFile(const std::string& text);
  // A record with the fields every record of this process carries.
  static AsnOtherToSvrFaultRptStrc NewRecord();
  static std::string GetHostOsPara();
  // Empties the list (tests).
  void Reset();

 private:
  CAlarmMgr() = default;
  // Guards the list; every operation takes it for writing.
  ACE_RW_Mutex m_lock;
  std::list<StoredAlarm> m_lstAlarm;
  long m_pass = 0;
};

// Seconds between two passes of the alarm task, counted from the end of the
// previous pass.
constexpr int kAlarmPassSeconds = 600;

// Handler of command 4533 (FAULT_CMD_MODIFY_ACKALM_COLUMN_INFO).
void OnModifyAckAlmColumnInfo(AsnType* req, AsnType* rsp, ZetoGnlTask* task);

class CAlarmTask : public ZetoTask {
 public:
  CAlarmTask(ZetoTaskMgr* mgr, const char* name);
  int ZetoTaskTimeInterval(long timerId) override;
  long TimerId() const { return m_lTimerId; }

 private:
  long m_lTimerId = -1;
};
