#pragma once
// The fibre module's reliable-event handler (NE, board, port, ONE and
// microwave work-mode events) and the functions its handlers and the topology
// synchronisation share: the fibre on a microwave port, board records from a
// board-deletion report, and the in-process request to delete topology links.

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "HostInvRecords.h"
#include "ReliableEventHandler.h"
#include "TEEventParam.h"
#include "UtilMibLinkweave.h"

class AsnErrInfoList;
namespace qcommon {
class QAsnCPIndexList;
}

// The reliable events the handler subscribes to, in subscription order.
constexpr unsigned long FIBER_EVENT_PORT_DELETE = 0x21700f;
constexpr unsigned long FIBER_EVENT_CP_DELETE = 0x21700d;
constexpr unsigned long FIBER_EVENT_NE_DELETE = 0x21700a;
constexpr unsigned long FIBER_EVENT_ONE_DELETE = 0x217014;
constexpr unsigned long FIBER_EVENT_PORT_MODIFY = 0x2800c1;
constexpr unsigned long FIBER_EVENT_NE_MODIFY = 0x217011;
constexpr unsigned long FIBER_EVENT_ONE_MODIFY = 0x217015;
constexpr unsigned long FIBER_EVENT_CP_MODIFY = 0x21700e;
constexpr unsigned long FIBER_EVENT_PORT_REG_ENABLE = 0x211015;
constexpr unsigned long FIBER_EVENT_WORK_MODE = 0x2800c0;
constexpr unsigned long FIBER_EVENT_NE_RELOAD = 0x21701a;
constexpr unsigned long kFiberEventCodes[] = {
    FIBER_EVENT_PORT_DELETE,     FIBER_EVENT_CP_DELETE, FIBER_EVENT_NE_DELETE,  FIBER_EVENT_ONE_DELETE,
    FIBER_EVENT_PORT_MODIFY,     FIBER_EVENT_NE_MODIFY, FIBER_EVENT_ONE_MODIFY, FIBER_EVENT_CP_MODIFY,
    FIBER_EVENT_PORT_REG_ENABLE, FIBER_EVENT_WORK_MODE, FIBER_EVENT_NE_RELOAD};
// The task manager the handler's events run on.
constexpr unsigned int FIBER_EVENT_TASK_MGR = 241;

// The in-process event asking the topology handlers to delete links.
constexpr unsigned long FIBER_EVENT_TOPO_LINK_DEL = 0x1fffe;
constexpr uint32_t FIBER_ERR_TOPO_DEL_ALL_FAILED = 0x42008120;
constexpr uint32_t FIBER_ERR_TOPO_DEL_PART_FAILED = 0x42008121;

class TNFiberEventHandler : public VUDO_util::ReliableEventHandler {
 public:
  // Subscribes to the eleven codes with the process's reliable-event proxy,
  // each on task manager 241 (nothing without a proxy).
  TNFiberEventHandler();
  // Unsubscribes from the eleven codes.
  ~TNFiberEventHandler() override;

  int ProcessEvent(unsigned long eventId, unsigned long subId, VUDO_util::ReliableEventParam* param) override;
  // Hands the event to its handler; a null payload or another code is
  // ignored. 0 acknowledges the event.
  virtual int DispatchFiberEvent(unsigned long eventId, const VUDO_util::ReliableEventParam* param);

  // The fibre leaving a microwave port: asked as given, then with the port
  // number's low 16 bits OR 0xB0000, then OR 0x100000. 0 and the fibre, or
  // 0x42008133.
  static uint32_t GetFiberByMicroPort(const ns_utilmib::TNCPPortIndex& port, ns_utilmib::TELinkweave& fiber);

  // The reactions (each logs "<name>: GetAsnEvent fail" for a payload it
  // cannot read). Fibres whose end went are deleted with every notice.
  void OnNeDelete(const VUDO_util::ReliableEventParam* param);
  void OnPortDelete(const VUDO_util::ReliableEventParam* param);
  void OnPortRegEnable(const VUDO_util::ReliableEventParam* param);
  // The fibres of the boards (DeleteFiberImpl) and the links on them.
  void OnCpDelete(const VUDO_util::ReliableEventParam* param);
  void OnOneDelete(const VUDO_util::ReliableEventParam* param);
  // New NE names into the fibre and link rows (TNFiberDBAccess::ModifyNeName),
  // then each NE's cached record read again (OnNeModifyEvent).
  void OnNeModify(const VUDO_util::ReliableEventParam* param);
  // Forwards the NE list (0x21701a to process 3023, task manager 247), reads
  // the port names of the NEs' fibres in batches of whole NEs above 300
  // ports, writes changed names to the cache and the name rows, refreshes
  // the NE map.
  void OnNeReload(const VUDO_util::ReliableEventParam* param);
  // New port names (only when the template names them) into the name rows,
  // the fibre rows and the cached fibres.
  void OnPortModify(const VUDO_util::ReliableEventParam* param);
  // A microwave port's new work mode: the link's level and state follow the
  // two ends' levels (hybrid modes only store the link again).
  void OnWorkModeChange(const VUDO_util::ReliableEventParam* param);
};

// Deletes fibres found by a reaction and sends every notice when the
// deletion worked; `what` names the step in the failure log. 0 or the code.
uint32_t DeleteEventFibers(const std::list<ns_utilmib::TELinkweave>& fibers, const char* what);

// One board record per entry of a board-deletion report (shelf and sub-slot
// -1 when absent; no names or domains); the vector is emptied first.
void CPIndexList2CPInfo(const qcommon::QAsnCPIndexList& list, std::vector<TNCPInfo>& boards);

// The payload of the topology-link deletion event.
class TopoLinkDelEventParam : public TEEventParam {
 public:
  std::list<std::string> m_lstLinkID;
  uint32_t m_uArg1 = 0;
  int32_t m_iArg2 = 0;
  // Filled by the handlers: the result per link (0 deleted) and the number
  // of links they processed.
  std::map<std::string, uint32_t> m_mapResult;
  uint64_t m_operRlt = 0;
};

// Asks the topology handlers of this process to delete the links,
// synchronously. Each failed link goes to errors (link id, its result).
// 0 for no links or none failed; 0x42008120 when every processed link failed
// (also when no handler processed any); 0x42008121 when only some failed; -1
// without an event manager.
int sendTopoLinkDelPara(uint32_t arg1, int32_t arg2, const std::list<std::string>& linkIds, AsnErrInfoList& errors);
