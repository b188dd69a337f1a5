#pragma once
// The cross-process event manager. Subscriptions come from the management
// centre over REST ("/rest/mc/v1/subscibeevent/query"): records naming an
// event id, the handler id that receives it, and the process, task manager
// and priority where that handler lives. Events carry an encoded ASN.1 value
// in 0xC002 messages; receivers answer with a receipt and, for SendEvent,
// with the handler's result.

#include <cstdint>
#include <vector>

class CmdMSG;
class TEAsnEventParam;
class TEEventHandlerEx;

constexpr uint32_t TE_EVENT_EX_CMD = 0xC002;

// One subscription record.
struct EventSubscibe {
  uint32_t uiEventID = 0;
  uint32_t uiHandlerID = 0;
  uint16_t usProcID = 0;
  int32_t iProcHandle = -1;  // -1: this process's own handle
  uint8_t ucModule = 0;
  uint8_t ucPriority = 0;
};

class TEEventMgrEx {
 public:
  // The manager, created (and registered with the application manager,
  // index 1) on the first call. Subscriptions are loaded by Init.
  static TEEventMgrEx* Instance();
  static void Destroy();
  static int ProcessEventMsg_i(CmdMSG* msg);

  // Loads the subscriptions once: 0, or -1 (the previous list is kept).
  virtual int Init() = 0;
  // Loads them again.
  virtual int Reload() = 0;
  // The manager owns the handler from now on (also when refused: a repeated
  // id deletes it and returns -1).
  virtual int RegEventHandler(TEEventHandlerEx* handler) = 0;
  // Waits for receipts and results: 0 when every message sent was received
  // (results are traced), -1 otherwise or for a null parameter.
  virtual int SendEvent(unsigned long eventId, unsigned long subId, TEAsnEventParam* param) = 0;
  virtual int PostEvent(unsigned long eventId, unsigned long subId, TEAsnEventParam* param) = 0;
  virtual int RegTaskFactory() = 0;
  virtual int ProcessEventMsg(CmdMSG* msg) = 0;
  virtual ~TEEventMgrEx() = default;
  // A copy of the current subscription list (after the destructor, so that
  // the operations above keep their places).
  virtual std::vector<EventSubscibe> GetSubscriptions() = 0;

  static TEEventMgrEx* pEventMgr;
};
