#pragma once
// Tasks: the unit of work of a task manager. A task has an id in its manager
// (so that answers to what it sends find it again), an inbox, timers and a
// state. Commands are served by a generic task created per command; long-lived
// tasks are inserted into their manager as static tasks.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <set>
#include <string>

#include "ZetoErrorCode.h"

class CmdMSG;
class CProcID;
class ZetoTaskMgr;

class ZetoTask {
 public:
  ZetoTask(ZetoTaskMgr* mgr, const char* name);
  virtual ~ZetoTask();
  ZetoTask(const ZetoTask&) = delete;
  ZetoTask& operator=(const ZetoTask&) = delete;

  // Called once when the task starts its work; `msg` may be null.
  virtual int InitTaskCmdReqProcess(CmdMSG* msg);
  // A message for this task arrived (the framework frees it afterwards).
  virtual int ZetoTaskCmdRecv(CmdMSG* msg);
  // An answer to something this task sent, or the failure to get one.
  virtual int ZetoTaskCmdResp(ZetoErrorCode err, CmdMSG* msg);
  // A timer of this task fired; runs on a worker of the task's manager.
  virtual int ZetoTaskTimeInterval(long timerId);
  // A message without an ASN.1 body for this task.
  virtual int HandleNoAsn1Msg(CmdMSG* msg);

  uint16_t GetTaskID() const { return m_usTaskId; }
  ZetoTaskMgr* GetTaskMgr() const { return m_pTaskMgr; }
  uint8_t GetTaskMgrID() const;
  const std::string& GetTaskName() const { return m_strName; }

  // A periodic timer of `seconds` (on the process clock); its id, or -1 for a
  // non-positive interval or a task without manager.
  long SetTaskTimeInterval(long seconds);
  // Stops a timer of this task: 0 when it existed, -1 otherwise. A firing that
  // is already queued is dropped.
  int DelTaskTimeInterval(long timerId);

  // Task state (modules use 3 = done, 5 = running). Returns 1.
  int ZetoSetTaskState(int state);
  int ZetoGetTaskState() const { return m_nState; }

  // Serial numbers for the messages this task sends: never 0 while numbers
  // are free; RevokeMsgSn gives one back.
  uint16_t AllocMsgSn();
  void RevokeMsgSn(uint16_t sn);

  // Fills the source fields of a message (this process, desk, task, task
  // manager) and the class byte.
  void FillCmdMsgHead(CmdMSG* msg);
  // Sends a message from this task; the framework takes it. The source task
  // fields are filled in when empty. 0 on success, else a ZETO_ERR_* code.
  int ZetoCmdSendAnsFrameCB(CmdMSG* msg);

  // Waits for the next message of this task. True with the message (owned by
  // the caller); false when none came within `timeoutSec` (< 0: 0), with `msg`
  // set to a message that carries the error code (also owned by the caller).
  bool ZetoSynRecvEx(CmdMSG*& msg, int timeoutSec);
  // Waits for a message with that command code (0: any) and serial number
  // (0: any); other messages stay queued in order. Null on time-out.
  CmdMSG* ZetoSynRecv(int timeoutSec, uint32_t cmdCode = 0, uint16_t sn = 0);
  CmdMSG* ZetoSynRecvBySn(uint32_t cmdCode, uint16_t sn, int timeoutSec);
  // Sends a request from this task and waits for its answer (matched by the
  // serial number it is given here). 0 and the answer (owned by the caller),
  // or an error code: the send's, the time-out's or the answer's.
  int ZetoCmdSynSendCBEx(CmdMSG* msg, CmdMSG*& answer, int timeoutSec);
  // Puts a message back at the head of the inbox.
  int EnqueueHead(CmdMSG* msg);
  // Call HoldForWait before sending a request whose answer the task will wait
  // for, and ReleaseWait once it no longer waits: in between, arriving
  // messages stay in the inbox for the wait instead of going to the task's
  // ordinary processing (an answer may come before the wait starts).
  void HoldForWait();
  void ReleaseWait();
  // Whether arriving messages are held for a wait now.
  bool IsHeldForWait();

  // The message the task is handling now, or null: on a thread that delivers
  // a message to the task, that message; else the command being served.
  CmdMSG* GetCurrMsg() const;

  // Framework use.
  void Deliver(CmdMSG* msg);
  void DrainOne();
  void SetCurrMsg(CmdMSG* msg) { m_pCurMsg = msg; }
  void SetTaskID(uint16_t id) { m_usTaskId = id; }
  uint16_t NextRspNum() { return ++m_usRspCount; }
  // Framework threads working on the task right now: AddRef before the work,
  // DropRef after it; AwaitUnreferenced blocks (without spinning) until the
  // last of them has dropped its reference.
  void AddRef();
  void DropRef();
  void AwaitUnreferenced();
  // Error code the command being handled ends with (0: none); see
  // ZetoSetCmdErrorCode.
  std::atomic<uint32_t> m_ulCmdError{0};

 private:
  bool WaitMatch(CmdMSG*& out, int timeoutSec, uint32_t cmdCode, uint16_t sn);

  ZetoTaskMgr* m_pTaskMgr;
  std::string m_strName;
  uint16_t m_usTaskId = 0;
  std::atomic<int> m_nState{0};
  CmdMSG* m_pCurMsg = nullptr;
  uint16_t m_usRspCount = 0;

  std::mutex m_mutex;
  std::condition_variable m_cv;
  // A list: a task made for one command and never sent anything allocates
  // nothing for it.
  std::list<CmdMSG*> m_inbox;
  int m_nWaiters = 0;
  std::set<long> m_timers;
  std::set<uint16_t> m_sns;

  std::mutex m_refMutex;
  std::condition_variable m_refCv;
  int m_nRefs = 0;
};

// The generic task that runs command handlers.
class ZetoGnlTask : public ZetoTask {
 public:
  ZetoGnlTask(ZetoTaskMgr* mgr, const char* name);
  ~ZetoGnlTask() override;
  // The command message being handled (header and body), or null.
  CmdMSG* GetCurReqMsg() const { return GetCurrMsg(); }
  CmdMSG* GetCurrReqMsg() const { return GetCurrMsg(); }
};

// The task of the calling thread, or null on a thread that runs no task.
ZetoTask* ZetoGetCurrentTask();

// Makes the task the calling thread's current task for the scope's life, as
// the framework does while a handler runs (for code that calls a handler
// itself, such as tests).
class ZetoCurrentTaskScope {
 public:
  explicit ZetoCurrentTaskScope(ZetoTask* task);
  ~ZetoCurrentTaskScope();
  ZetoCurrentTaskScope(const ZetoCurrentTaskScope&) = delete;
  ZetoCurrentTaskScope& operator=(const ZetoCurrentTaskScope&) = delete;

 private:
  ZetoTask* m_prev;
};

// The generic task factory (a ZetoGnlTask named "ZetoGnlTask").
ZetoGnlTask* CreateZetoGnlTask(ZetoTaskMgr* mgr);

// Sends one package of the answer to the command the calling task handles,
// without ending the command (the framework's answer after the handler is the
// last package). 0 on success, else a ZETO_ERR_* code.
int ZetoSendAnswerPackage(const void* body, size_t len, uint32_t errorCode = 0);

// Room for the body of the answer to the command the calling raw handler
// (ZetoRawCmdHandler) runs: `len` bytes the handler writes in place of its
// answer string, which is then not sent. The answer goes out as written when
// the handler returns (its return code as the error code), without the
// copies an answer string costs; a later call replaces the room. Null outside
// a raw handler and when the size is absurd.
uint8_t* ZetoAnswerBody(size_t len);

// Ends the command the calling task handles with an error: its answer carries
// the code and no body (the response object is not sent). 0 on success,
// ZETO_ERR_NULL_MSG outside a command.
int ZetoSetCmdErrorCode(uint32_t errorCode);
