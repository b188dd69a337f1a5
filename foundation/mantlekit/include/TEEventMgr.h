#pragma once
// The in-process event manager. Handlers (TEEventHandler) subscribe to event
// ids with the id of the task manager (module) that is to run them; events
// travel as 0xC001 command messages to that task manager and the handler's
// answer comes back the same way. SendEvent waits for every handler's answer,
// PostEvent does not, DispatchEvent calls the handlers on the caller's thread.

#include <cstdint>

#include "TEEventHandler.h"
#include "TEEventParam.h"

class CmdMSG;
class ZetoTask;
class ZetoTaskMgr;
class ZetoGnlTask;

typedef ZetoGnlTask* (*TETaskFactory)(ZetoTaskMgr*);

constexpr uint32_t TE_EVENT_CMD = 0xC001;
constexpr uint16_t TE_EVENT_TASK_ID = 30;    // task of prioritised delivery
constexpr uint16_t TE_EVENT_ANY_TASK = 999;  // any task of the task manager
constexpr int TE_EVENT_WAIT_SECONDS = 300;

// The 56-byte body of every event message (both ends are in this process).
#pragma pack(push, 1)
struct TEEventBlock {
  uint64_t pHandler;   // TEEventHandler*
  uint32_t iModule;    // destination task manager
  uint32_t iPriority;  // 0 or 1
  uint64_t pParam;     // TEEventParam*, may be null
  uint64_t ulEventID;
  uint64_t ulSubID;
  int32_t iResult;  // filled in by the receiver
  uint32_t iWait;   // 1 send, 0 post
  uint16_t usSn;    // sequence number of a send
  uint8_t aucPad[6];
};
#pragma pack(pop)
static_assert(sizeof(TEEventBlock) == 56, "event block layout");

class TEEventMgr {
 public:
  // The process-wide manager; the first call registers the event message
  // entry and the task factory with the application manager (index 0).
  static TEEventMgr* Instance();
  // Entry of the application manager for 0xC001 messages.
  static int ProcessEventMsg_i(CmdMSG* msg);

  virtual int SubscibeEvent(TEEventHandler* handler, unsigned long eventId, unsigned int module,
                            unsigned int priority) = 0;
  // eventId 0: every event.
  virtual int UnSubscibeEvent(TEEventHandler* handler, unsigned long eventId) = 0;
  // Must run on a host task: the merged result of the handlers (the last
  // non-zero one), -1 outside a task or when an answer does not come.
  virtual int SendEvent(unsigned long eventId, unsigned long subId, TEEventParam* param) = 0;
  // The number of subscribers posted to.
  virtual int PostEvent(unsigned long eventId, unsigned long subId, TEEventParam* param) = 0;
  virtual int DispatchEvent(unsigned long eventId, unsigned long subId, TEEventParam* param) = 0;
  virtual int RegTaskFactory(TETaskFactory factory) = 0;
  virtual int ProcessEventMsg(CmdMSG* msg) = 0;
  virtual ~TEEventMgr() = default;
};

// Message builders of the manager (header as the event messages carry it).
// The request for a block; task is the sending task or null (a post).
CmdMSG* TEBuildEventRequest(const TEEventBlock& block, ZetoTask* task);
// The answer to a request: with the block (result filled in) when the block
// asks for a wait, else the header alone.
CmdMSG* TEBuildEventAnswer(const CmdMSG* request, const TEEventBlock& block);
// The generic task that the factory makes for event delivery.
ZetoGnlTask* TECreateEventTask(ZetoTaskMgr* mgr);
