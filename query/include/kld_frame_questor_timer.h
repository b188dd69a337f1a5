#pragma once
// The engine's timer tasks (the login-session check and the progress timer)
// and the short-lived task that sends an asynchronous command message on
// behalf of the engine's task manager.

#include <atomic>
#include <functional>
#include <mutex>
#include <shared_mutex>

#include "ZetoTask.h"

namespace Questor {

// Static task "questortimer" (19): every 900 time units the session check
// drops the login sessions whose token is no longer valid.
class CKLDWinMemTimerTask : public ZetoTask {
 public:
  CKLDWinMemTimerTask(ZetoTaskMgr* mgr, const char* name);
  ~CKLDWinMemTimerTask() override;
  int InitTaskCmdReqProcess(CmdMSG* msg) override;
  int ZetoTaskCmdRecv(CmdMSG*) override { return 0; }
  int ZetoTaskCmdResp(ZetoErrorCode, CmdMSG*) override { return 0; }
  int ZetoTaskTimeInterval(long timerId) override;

  // A check run in place of the session manager's token check (tests);
  // none: the session manager checks the tokens.
  static void SetSessionCheck(std::function<void(ZetoTask*)> check);

  long GetSessionTimerID() const { return m_tTimerIDUserSession; }
  long GetHandshakeTimerID() const { return m_tTimerIDHandshake; }

  // Every kHandshakeCheckPeriod seconds the windows whose client sent no
  // handshake since the last pass are dropped (CKLDHandshakeMgr::ClearGarbage
  // with kHandshakeThreshold).
  static constexpr long kHandshakeCheckPeriod = 600;
  static constexpr int kHandshakeThreshold = 1;

 private:
  long m_tTimerID = -1;
  long m_tTimerIDUserSession = -1;
  long m_tTimerIDHandshake = -1;
};

// Static task 17: one on/off timer of period 2 for progress reporting.
class CKLDReportProgressTimerTask : public ZetoTask {
 public:
  explicit CKLDReportProgressTimerTask(ZetoTaskMgr* mgr);
  ~CKLDReportProgressTimerTask() override;
  int InitTaskCmdReqProcess(CmdMSG* msg) override;
  int ZetoTaskCmdRecv(CmdMSG*) override { return 0; }
  int ZetoTaskCmdResp(ZetoErrorCode, CmdMSG*) override { return 0; }
  int ZetoTaskTimeInterval(long timerId) override;

  void Start();
  void Stop();
  void Switch(bool on);

  int GetStarted();
  long GetTimerID();
  int GetPeriod();

 private:
  // Start, stop and switch hold it for writing; the timer event does not,
  // and reads the timer id on its own.
  std::shared_mutex m_mutex;
  int m_iStarted = 0;
  std::atomic<long> m_lTimerID{-1};
  int m_iPeriod = 0;
};

class CKLDQuestorSendTask : public ZetoTask {
 public:
  CKLDQuestorSendTask(ZetoTaskMgr* mgr, const char* name);
  ~CKLDQuestorSendTask() override;
  // Sends the payload as command cmdCode to the destination: 0 when the
  // transport took it, -1 when no message could be made. A destination task
  // manager of -1 leaves that header byte as a new message has it. `serial`
  // is the header's serial number (an answer carries its request's, so that
  // the waiting caller takes it).
  int SendAsynMsg(const void* payload, uint32_t len, uint32_t cmdCode, uint16_t dstProcId, uint16_t dstProcHandle,
                  uint16_t dstDeskId, uint8_t kind, uint16_t dstTaskId, int dstTaskMgrId, uint16_t serial = 0);
};

}  // namespace Questor
