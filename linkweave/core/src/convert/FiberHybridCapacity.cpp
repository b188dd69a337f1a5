// The hybrid capacity of microwave ports from their NE managers and the
// capacity level of a microwave link.

#include <functional>
#include <memory>
#include <string>

#include "CAsnCmd.h"
#include "FiberDebug.h"
#include "FiberHybrid.h"
#include "NEP.h"
#include "NEPMultiNECmd.h"
#include "TNCfgMgr.h"
#include "UtilMibNVList.h"
#include "qcommon.h"
#include "qinventoryfiber.h"
#include "qinventoryport.h"

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

namespace {

// The capacity GetHybridFiberECapacity starts from, which remains in place when no port sends
// usable attributes.
constexpr int kNoAnswerCapacity = 7424;

TNCPPortIndex CapacityKey(const qcommon::QAsnPortIndex& p) {
  TNCPPortIndex key;
  // The shelf is not set from the message, so it keeps whatever a default TNCPPortIndex holds.
  // Lookups in the capacity map must use keys built the same way.
  key.m_ulNeID = static_cast<unsigned long>(p.neID.Value());
  key.m_ulSlotID = static_cast<unsigned long>(p.slotID.Value());
  key.m_ulPortID = static_cast<unsigned long>(p.portID.Value());
  return key;
}

// Sends the request's ports to their owners in one NE-proxy command, one
// part per owner sent together, and hands every answered port (its index
// and attributes, null when the answer has none) to `onPort`.
template <class OnPort>
void AskOwners(const qinventoryport::QAsnGetQMRPortInfoReq& req, int timeoutSec, OnPort onPort) {
  // The lambda gives the NE ID by which the ports are divided among their owners. The unique_ptr
  // takes over the command and frees it on every way out.
  std::unique_ptr<NEP::CAsnMultiNECmd> cmd(NEP::CNEPHelper::New_MultiNECmdImpl(
      FIBER_CMD_GET_QMR_PORT_INFO, req, &qinventoryport::QAsnGetQMRPortInfoReq::portIndexList,
      std::function<uint64_t(const qcommon::QAsnPortIndex&)>(
          [](const qcommon::QAsnPortIndex& p) { return static_cast<uint64_t>(p.neID.Value()); }),
      timeoutSec));
  // Without a command onPort is not called at all, which callers see as ports that did not answer.
  if (cmd == nullptr) return;
  cmd->Send(nullptr);
  ZetoErrorCode err = 0;
  qinventoryport::QAsnGetQMRPortInfoRsp rsp;
  // Runs until Receive reports no further answer. A failed answer is traced and skipped, so the
  // other owners' ports still get through.
  while (cmd->Receive(err, &rsp)) {
    if (err != 0) {
      FiberTrace(1, "[GetHybirdECByPortIndex]fail,recvErr=%d,rsp", static_cast<int>(err));
    } else if (rsp.result->retCode.get() != nullptr && rsp.result->retCode.get()->Value() != 0) {
      FiberTrace(1, "[GetHybirdECByPortIndex]fail,rsp.Err=%d", static_cast<int>(rsp.result->retCode.get()->Value()));
    } else {
      for (AsnListNode* n = rsp.portInfoList.FirstNode(); n != nullptr; n = n->next) {
        auto* info = static_cast<const qinventoryport::QAsnQMRPortInfo*>(n->data);
        // The references point into the current answer, which is reset below, so onPort must copy
        // what it wants to keep.
        if (info != nullptr) onPort(*info->portIndex, info->qmrPortAttr->exAttribList.get());
      }
    }
    // Starts each round with an empty answer, so that no return code or port of the previous one
    // is left in it.
    rsp = qinventoryport::QAsnGetQMRPortInfoRsp();
  }
}

void AddPair(qcommon::QAsnNVSList& list, const char* name, const std::string& value) {
  qcommon::QAsnNameAndValueString* item = list.Append();
  item->name = name;
  item->value = value;
}

}  // namespace

void QAsnNVSList2TENVList(const qcommon::QAsnNVSList& list, ns_utilmib::TENVList& out) {
  // Null data in a node is skipped; the remaining pairs are still copied.
  for (AsnListNode* n = list.FirstNode(); n != nullptr; n = n->next) {
    auto* item = static_cast<const qcommon::QAsnNameAndValueString*>(n->data);
    if (item != nullptr) out.SetStrAttrib(item->name.str(), item->value.str());
  }
}

// The level decides which attribute holds the capacity. Level 2 with hybrid_stmcapacity 3 gives
// (2, 3), an empty list gives (1, 5), and an unknown level such as 4 is kept and gives (4, 5).
// Both outputs are set on every path.
void GetHybridValue(const ns_utilmib::TENVList& attrs, int& level, int& capacity) {
  long value = 0;
  if (attrs.GetIntAttrib("hybrid_capacitylevel", value)) {
    level = static_cast<int>(value);
  } else {
    FiberTrace(1, "[GetHybridValue]1 no hybrid_capacitylevel");
    level = 1;
  }
  if (level == 1) {
    if (attrs.GetIntAttrib("hybrid_ecapacity", value)) {
      capacity = static_cast<int>(value);
    } else {
      FiberTrace(1, "[GetHybridValue]2 no hybrid_capacitylevel");
      capacity = 5;
    }
  } else if (level == 2) {
    if (attrs.GetIntAttrib("hybrid_stmcapacity", value)) {
      capacity = static_cast<int>(value);
    } else {
      FiberTrace(1, "[GetHybridValue] no hybrid_stmcapacity");
      capacity = 5;
    }
  } else {
    FiberTrace(1, "hybrid_capacitylevel value invalid!");
    capacity = 5;
  }
}

void GetQMRPortECFromNeMgr(qinventoryport::QAsnGetQMRPortInfoReq& req, HybridCapacityMap& capacities) {
  const unsigned long ports = req.portIndexList.Count();
  if (ports == 0) return;
  // Integer division adds one second for every 40 full ports: 39 ports get 30 seconds and 400 get
  // 40. The limit of 280 is reached at 10000 ports.
  int timeout = static_cast<int>(ports / 40 + 30);
  if (timeout > 280) timeout = 280;
  AskOwners(req, timeout, [&capacities](const qcommon::QAsnPortIndex& port, const qcommon::QAsnNVSList* attrs) {
    if (attrs == nullptr) {
      FiberTrace(1, "[GetQMRPortECFromNeMgr]QAsnNVSList null;neid=%d,solotid=%d,portid=%d",
                 static_cast<int>(port.neID.Value()), static_cast<int>(port.slotID.Value()),
                 static_cast<int>(port.portID.Value()));
      // A port without attributes gets no map entry, so a missing key tells the reader that
      // nothing was learned about it.
      return;
    }
    ns_utilmib::TENVList list;
    QAsnNVSList2TENVList(*attrs, list);
    HybridPortCapacity c;
    GetHybridValue(list, c.m_iLevel, c.m_iCapacity);
    capacities[CapacityKey(port)] = c;
  });
}

void GetHybridFiberECapacity(TELinkweave& f, qinventoryfiber::QAsnFiberInfo* msg) {
  // Links at or below this level are left as they are, with no request sent.
  if (msg == nullptr || f.m_iLevel <= kMicrowaveFrom) return;
  ns_utility::TNCfgMgr* cfg = ns_utility::TNCfgMgr::Instance();
  if (cfg != nullptr && cfg->IsCfgParamEnable("linkweave_trace_enable"))
    FiberTrace(1, "[GetHybirdECByPortIndex]id=%s,Level=%d", f.m_strDN.c_str(), f.m_iLevel);  // its link id
  qcommon::QAsnNVSList& items = *msg->exAttribList.GetOrCreate();
  // Has to come before the end of the function, where m_iLevel is overwritten with the hybrid
  // value.
  AddPair(items, "hybrid_maxcapcicty", std::to_string(f.m_iLevel));

  qinventoryport::QAsnGetQMRPortInfoReq req;
  req.userID = 0;
  req.attrTemplate.GetOrCreate()->exAttribList.GetOrCreate();
  // The first round adds the source end, the second the sink end.
  for (int end = 0; end < 2; ++end) {
    qcommon::QAsnPortIndex* p = req.portIndexList.Append();
    p->neID = end == 0 ? f.m_llSrcNeID : f.m_llSnkNeID;
    p->slotID = end == 0 ? f.m_llSrcSlotID : f.m_llSnkSlotID;
    p->portID = end == 0 ? f.m_llSrcPortID : f.m_llSnkPortID;
  }
  // Level 0 marks that no answer has been kept yet, so the first usable one is accepted whatever
  // its values.
  int keptLevel = 0;
  int keptCapacity = kNoAnswerCapacity;
  // Capturing by reference works because AskOwners calls this before it returns, while the locals
  // still exist.
  AskOwners(req, 30, [&](const qcommon::QAsnPortIndex& port, const qcommon::QAsnNVSList* attrs) {
    if (attrs == nullptr) {
      FiberTrace(1,
                 "[GetHybridFiberECapacity]QAsnNVSList null;                    "
                 "id=%d,name=%s,neid=%d,solotid=%d,portid=%d",
                 f.m_iFiberID, f.m_strName.c_str(), static_cast<int>(port.neID.Value()),
                 static_cast<int>(port.slotID.Value()), static_cast<int>(port.portID.Value()));
      return;
    }
    ns_utilmib::TENVList list;
    QAsnNVSList2TENVList(*attrs, list);
    int level = 0;
    int capacity = 0;
    GetHybridValue(list, level, capacity);
    // Keeps the weaker end: the lower level first, then the lower capacity at equal levels. Of (2,
    // 3) and (1, 8) the second is kept, and of (1, 8) and (1, 5) again the second.
    if (keptLevel == 0 || keptLevel > level || (keptLevel == level && capacity < keptCapacity)) {
      keptLevel = level;
      keptCapacity = capacity;
    }
  });
  FiberTrace(1, "[GetHybirdECByPortIndex]minECapacity=%d", keptCapacity);
  // The kept capacity is stored as an offset from kHybridBase, so capacity 5 becomes kHybridBase +
  // 5. Without a usable answer the offset is 7424 and the level added below is "0".
  f.m_iLevel = kHybridBase + keptCapacity;
  AddPair(items, "hybrid_capacitylevel", std::to_string(keptLevel));
}
