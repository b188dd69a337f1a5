#pragma once
// The NM manager: creates, changes and deletes NMs and keeps the record
// table and cache, the topology service, the clients (broadcasts to process
// type 3003) and other modules (reliable event 0x1000B) in step.

#include <cstdint>
#include <string>

#include "TEVerdanRecord.h"

class ZetoGnlTask;
class AsnTopoStatus;
class AsnEmsIfCreateNodeReq;
namespace asnverdan {
class AsnCreateNMNtfToC;
}
namespace qinventorynm {
class QGetAsnNMInfoListReq;
class QGetAsnNMInfoListRsp;
}  // namespace qinventorynm

// Where and by whom a new NM is placed.
struct NMCreatePara {
  uint32_t ulUserID = 0;
  std::string strParentSubmapID;
  std::string strParentViewID;
  int16_t sPosX = 0;
  int16_t sPosY = 0;
  std::string strNodeType;
};

struct NMTopoNodeState {
  bool b1 = false;
  int i1 = 2;
  int i2 = 0;  // the only member read: non-zero gives the state position 3
  bool b2 = true;
  bool b3 = false;
};

enum : uint32_t {
  VERDAN_ERR_TOPO_DEV_IN_USE = 0x42008245,  // the topology refused the deletion (0x4101F003)
};

class TEVerdanMgr {
 public:
  static constexpr uint32_t kCreateNtf = 11534891, kSetNtf = 11534889, kDelNtf = 11534890;
  static constexpr unsigned long kDelNMEvent = 0x1000B;
  static constexpr uint16_t kClients = 3003;

  // The new id in `nmId` as soon as it is allocated. A record whose topology
  // device cannot be created is removed again (and its id given back).
  static uint64_t CreateNM(ZetoGnlTask* task, TEVerdanRecord& record, const NMCreatePara& para, uint64_t& nmId);
  // 0 at once when name, memo and address are unchanged; a conflict's code;
  // the old name in `oldName`.
  static uint64_t SetNMAttrib(ZetoGnlTask* task, uint32_t userId, const TEVerdanRecord& record, std::string& oldName);
  static uint64_t DestroyNM(ZetoGnlTask* task, uint32_t userId, uint64_t nmId);
  static uint64_t GetNMAttrib(TEVerdanRecord& record);
  // The room of the response's current NM entry, from the physical-location
  // module (11534695 to process 3023, 90 s); nothing when that fails.
  static void QGetRoomInfo(const qinventorynm::QGetAsnNMInfoListReq* req, const TEVerdanRecord& record,
                           ZetoGnlTask* task, qinventorynm::QGetAsnNMInfoListRsp* rsp);

  static uint64_t SendTopoCreateDevMsg(const TEVerdanRecord& record, const NMCreatePara& para,
                                       const NMTopoNodeState& state);
  static uint64_t SendTopoDevAttrChgMsg(ZetoGnlTask* task, uint64_t nmId, const TEVerdanRecord* oldNM,
                                        const TEVerdanRecord* newNM);
  static uint64_t SendTopoDelDevMsg(uint32_t userId, uint64_t devId);
  static void FillTopoNode(const NMCreatePara& para, const std::string& ip, uint64_t nmId, uint16_t type,
                           AsnEmsIfCreateNodeReq& node);
  static void AddTopoNodeState(int mask, const NMTopoNodeState& state, AsnTopoStatus& list);
  static void SendCreateNMNtfToC(ZetoGnlTask* task, const asnverdan::AsnCreateNMNtfToC* ntf);
  static void SendSetNMAttribNtfToC(ZetoGnlTask* task, const asnverdan::AsnCreateNMNtfToC* ntf);
  static void SendDelNMNtfToC(ZetoGnlTask* task, uint32_t userId, uint64_t nmId);
  static void IPToString(uint32_t ip, std::string& text);
};
