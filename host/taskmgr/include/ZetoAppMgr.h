#pragma once
// The application manager: the one object per process that registers the
// process with the message transport, keeps its task managers, routes every
// incoming message (answers to their waiters, messages for a task to that
// task, commands to the task manager they are registered for), runs the
// timers and the main loop.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class ACE_Reactor;
class ACE_Thread_Manager;
class CmdMSG;
class ZetoGnlTask;
class ZetoTaskMgr;
struct ZetoMdpAddr;

// The REST group callback: process id, handle, groups (filled in) -> 0 or a code.
typedef int (*ZetoRestGroupCB)(int, int, std::map<int, std::map<int, std::string>>&);
// An event message handler: 0 or more on success, negative on refusal.
typedef int (*ZetoEventMsgHandler)(CmdMSG*);
typedef ZetoGnlTask* (*ZetoGnlTaskFactory)(ZetoTaskMgr*);

// Registration frame of a served command (24 bytes, machine byte order) and
// the answer to it (2 bytes).
#pragma pack(push, 1)
struct RegReqFrame {
  uint8_t m_ucType;        // 0
  uint8_t m_ucPad1;        // 1
  uint16_t m_usProcType;   // 2
  uint16_t m_usRes4;       // 4
  uint16_t m_usRes6;       // 6
  uint16_t m_usDstProc;    // 8
  uint16_t m_usRes10;      // 10
  uint16_t m_usRes12;      // 12
  uint8_t m_ucTaskMgrId;   // 14
  uint8_t m_ucPad15;       // 15
  uint16_t m_usRes16;      // 16
  uint16_t m_usPad18;      // 18
  uint32_t m_ulCmdCode;    // 20
};
struct RespToRegFrame {
  uint16_t m_usResult;
};
#pragma pack(pop)
static_assert(sizeof(RegReqFrame) == 24, "registration frame layout");

// Event messages of slot i carry the command code ZETO_EVENT_CMD_BASE + i.
constexpr uint32_t ZETO_EVENT_CMD_BASE = 0xC001;
constexpr int ZETO_EVENT_SLOTS = 8;
// Command code of the registration announcements (broadcast on the transport).
constexpr uint32_t ZETO_REG_CMD = 0xC0FE;

class ZetoAppMgr {
 public:
  // The process-wide manager, created on first use.
  static ZetoAppMgr* Instance();
  // True when the manager exists and the process is registered; never creates it.
  static bool IsReady();
  // Stops and releases the manager (its task managers and their tasks).
  static void Destroy();
  static void SetRestGroupCB(ZetoRestGroupCB cb);
  static ZetoRestGroupCB GetRestGroupCB();

  // True once the process is registered with the transport.
  bool IsInit() const;
  // Registers the process (see InitProcessEnv). True on success.
  bool InitEnv(uint16_t procNo, uint16_t handle, bool localOnly);

  // Runs the main loop on the calling thread until the exit flag is raised.
  int Run();
  // Ends and joins the worker threads of every task manager and the timer
  // thread; disconnects from the transport.
  void ExitThreads();
  ACE_Reactor* GetReactor();

  // Keeps a task manager (owned from then on) and starts it when its
  // environment was not started yet; a started one is not started again.
  // 0 on success, -1 for a null manager or an id already taken.
  int TMInsertTaskMgr(ZetoTaskMgr* mgr, bool frame);
  ZetoTaskMgr* FindTaskMgrByID(uint8_t id);

  int RegEventMsgHandler(ZetoEventMsgHandler fn, int index);
  int RegTaskFactory(ZetoGnlTaskFactory fn, int index);
  ZetoGnlTaskFactory GetTaskFactory(int index);

  // Sends a message without waiting (ownership passes). 0 on success, else a
  // ZETO_ERR_* code.
  int SendMSG(CmdMSG* msg);
  // The same with the opposite result: non-zero when the message was accepted.
  int ZetoOutSendMsg(CmdMSG* msg, int module);
  // Sends a message without waiting; ownership passes whatever the outcome.
  // 0 on success, else a ZETO_ERR_* code.
  int ZetoSendAsynMsgToMDP(CmdMSG* msg);
  // Sends a request from outside any task and waits for its answer, matched by
  // serial number (one is given to the message). True with the answer in
  // `answer` (owned by the caller); false with `answer` set to a message that
  // carries the error code.
  bool ZetoSendSynMsgToMDP(CmdMSG* msg, CmdMSG*& answer, int timeoutSec);
  bool ZetoSendSynMsgToMDP(CmdMSG* msg, CmdMSG** answer, int timeoutSec);
  // Announces a served command code (frame of `len` bytes) to every process.
  // True when the transport took it; `answer` receives a 2-byte frame that the
  // caller frees with delete.
  bool ZetoSendRegReqMsgToMDP(uint8_t len, RegReqFrame* frame, RespToRegFrame*& answer, int timeoutSec);

  // Timers (used by ZetoTask): periodic, on the process clock.
  long AddTimer(uint8_t taskMgrId, uint16_t taskId, long seconds);
  bool DelTimer(long timerId);
  bool TimerAlive(long timerId);
  // Points the timers of a task at its new id (a task that became static).
  void RetargetTimers(uint8_t taskMgrId, uint16_t oldTaskId, uint16_t newTaskId);

  // Routes a message that arrived for this process (ownership passes).
  void Deliver(CmdMSG* msg);

  ~ZetoAppMgr();

 private:
  ZetoAppMgr();
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  friend struct ZetoAppMgrAccess;
};

ZetoAppMgr* ZetoGetAppMgr();

// Registers this process with the message transport under its number. The
// handle is the one given when `useHandle` is true, else the first free one.
// Tests may set TOLVA_TRANSPORT=local to run without NATS.
bool InitProcessEnv(uint16_t procNo, const char* name, bool useHandle, uint16_t handle, const ZetoMdpAddr* addr,
                    bool connect);

ACE_Thread_Manager* ZetoGetThrMgr();
// Waits until every worker thread of every task manager ended.
void ZetoWaitThreadExit();

// Installs the hook run before every incoming command is dispatched: 1 =
// handle, 0 = drop. 0 on success.
int SetPreWorkTaskMsgFunc(int (*fn)(CmdMSG*));
// Called around the handling of every command message by a task: `begin`
// with the message before the handler runs, `end` after it (the logging
// library takes the request chain of the message here). Null: none.
void ZetoSetDispatchHooks(void (*begin)(const CmdMSG*), void (*end)());
