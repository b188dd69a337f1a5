// Port use state (2621543): which of the given ports, or of all ports of the
// given boards, are free for fibres, from the use state the fibre cache keeps.

#include <list>
#include <string>

#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberDebug.h"
#include "SDHDataManager.h"
#include "TEOperErrorLogIF.h"
#include "TNFiberAdapter.h"
#include "ZetoTask.h"
#include "qcommon.h"
#include "qinventoryport.h"

using ns_utilmib::TNCPPortIndex;

// Expands the requested port indexes into one list of distinct ports and answers with the cached
// use state of each. An entry with port 0 and no CLI name stands for a whole board, whose ports
// are read through TNFiberAdapter; other entries are taken as given. If a board cannot be read,
// the answer carries no ports and the error code goes into the result. Invalid parameters or a
// refused caller leave the answer as it came.
void OnCorbaGetPortUseState(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryport::QAsnGetPortUseStateReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryport::QAsnGetPortUseStateRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr || task == nullptr) {
    FiberTrace(1, "OnCorbaGetPortUseState() Parameter Invalid");
    return;
  }
  if (lwcaller::Check(task, lwcaller::CallerNeed::kToken) != 0) {
    FiberTrace(1, "[OnCorbaGetPortUseState] CheckTokenValid failed");
    return;
  }
  TNAdapterGuard adapter;
  VUDO_util::TEOperErrorLogGuard errors;
  VUDO_util::TEOperErrorLogIF* log = errors.Log();
  std::list<TNCPPortIndex> ports;
  unsigned int code = 0;
  for (const qcommon::QAsnPortIndex& p : req->portIndexList) {
    const int shelf = p.shelfID ? p.shelfID.get()->Value() : -1;
    // Going through unsigned int first keeps a negative id from being sign-extended: -1 becomes
    // 4294967295 also where long has 64 bits.
    const unsigned long one = static_cast<unsigned long>(static_cast<unsigned int>(p.oneID.Value()));
    const unsigned long ne = static_cast<unsigned long>(static_cast<unsigned int>(p.neID.Value()));
    const unsigned long slot = static_cast<unsigned long>(static_cast<unsigned int>(p.slotID.Value()));
    if (p.portID.Value() == 0 && !p.cliname) {
      std::list<TNCPPort> boardPorts;
      code = TNFiberAdapter::GetPortList(TNCircuitPack(one, ne, shelf, slot, -1), {}, boardPorts);
      if (code != 0) {
        FiberTrace(1, "[OnCorbaGetPortUseState]TNFiberAdapter::GetPortList err=%d", static_cast<int>(code));
        // The nonzero code also skips the answer loop below, so ports gathered before the failure
        // are not reported.
        break;
      }
      for (const TNCPPort& bp : boardPorts) ports.push_back(bp.m_index);
      continue;
    }
    ports.emplace_back(one, ne, shelf, slot, p.subSlotID ? p.subSlotID.get()->Value() : -1,
                       static_cast<unsigned long>(static_cast<unsigned int>(p.portID.Value())),
                       p.cliname ? p.cliname.get()->str() : std::string());
  }
  // unique() drops only neighbouring duplicates, so the list must be sorted first. A port named
  // directly and again through its board is then answered once.
  ports.sort();
  ports.unique();
  SDHDataManager* cache = SDHDataManager::Instance();
  if (code == 0)
    for (const TNCPPortIndex& i : ports) {
      qinventoryport::QAsnPortUseState* s = rsp->portUseStateList.Append();
      if (s == nullptr || s->portIndex.get() == nullptr) {
        FiberTrace(1, "[OnCorbaGetPortUseState]memory null");
        break;
      }
      qcommon::QAsnPortIndex& out = *s->portIndex;
      out.oneID = 0;
      out.neID = static_cast<int>(i.m_ulNeID);
      out.slotID = static_cast<int>(i.m_ulSlotID);
      out.portID = static_cast<int>(i.m_ulPortID);
      // -1 marks an absent shelf or sub-slot, and such a field is left out of the answer.
      if (i.m_iShelfID != -1) *out.shelfID.GetOrCreate() = i.m_iShelfID;
      if (i.m_iSubSlotID != -1) *out.subSlotID.GetOrCreate() = i.m_iSubSlotID;
      if (!i.m_strCliName.empty()) *out.cliname.GetOrCreate() = i.m_strCliName;
      s->isFiberAvail = static_cast<int16_t>(cache != nullptr ? cache->GetPortUseState(i) : 0);
    }
  if (log != nullptr) {
    log->SetResult(code);
    log->FillQErrInfoReturn(*rsp->result);
  }
}
