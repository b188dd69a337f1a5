// What the fibre module does when NEs, boards and ports are deleted, NEs are
// reloaded and ports get new names: the fibres that lost an end go (with
// every deletion notice), and port names follow into the cached fibres, the
// fibre rows and the id-to-name rows.

#include <set>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "FiberChangeNotify.h"
#include "FiberConvert.h"
#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberDelete.h"
#include "FiberErrors.h"
#include "FiberEventHandler.h"
#include "FiberToClient.h"
#include "InvUtil.h"
#include "LinkInventAccessIF.h"
#include "ModuleMgr.h"
#include "ReliableEventParam.h"
#include "SDHDataManager.h"
#include "TENetNotifyMgr.h"
#include "TNFiberAdapter.h"
#include "TNLockMgr.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOTrace.h"
#include "ZetoAppMgr.h"
#include "qcommon.h"
#include "qinventorycp.h"
#include "qinventoryne.h"
#include "qinventoryport.h"

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

namespace {

// Reacts to deleted NEs, ports and boards, to reloaded NEs and to renamed ports. The deletion
// handlers decode the report, look up the affected fibres and mostly pass them to
// DeleteEventFibers, which deletes first and notifies afterwards. The rename handlers work on
// copies to find out what changed and then call RenameCachedFiber, which repeats the change on the
// current record under a lock. Lookup errors are mostly traced, and work goes on with whatever was
// found.
constexpr unsigned long kNeReloadForward = 0x21701a;
constexpr uint16_t kInventoryProc = 3023;
constexpr uint8_t kForwardTaskMgr = 247;
constexpr size_t kReloadPortBatch = 300;
constexpr int kFiberType = 1;
constexpr int kObjChange = 3;

// Gives null when the module does not offer the interface, so callers test the result each time.
LinkInventAccessIF* LinkInterface() {
  uint64_t version = LINKINVENTACCESS_IF_VERSION;
  return dynamic_cast<LinkInventAccessIF*>(
      ModuleMgr::Instance()->GetModuleInterface("linkmgr", "LinkInventAccessIF", &version));
}

// Fire-and-forget of the reload report to the inventory process.
void ForwardNeReload(const qcommon::QAsnNEIDList& list) {
  std::string body;
  // A return of 0 from the encoder is taken as nothing to send.
  if (AsnEncode(list, body) == 0) return;
  CmdMSG* m = ZetoMakeCmdMsg(body.data(), body.size());
  m->m_ulCmdCode = static_cast<uint32_t>(kNeReloadForward);
  m->m_usDstProcId = kInventoryProc;
  m->m_ucDstTmId = kForwardTaskMgr;
  m->m_ucKind = ZETO_MSG_ASYN_REQ;
  // A failed send is only traced; the reload work that follows does not depend on it.
  if (const int rc = ZetoAppMgr::Instance()->ZetoSendAsynMsgToMDP(m); rc != 0)
    FiberTrace(2, "[TNFiberEventHandler::OnNeReload] forward to %d failed:%d", kInventoryProc, rc);
}

// Two indexes count as the same port if either comparison says so, which lets differently filled
// indexes match.
bool SamePort(const TNCPPortIndex& a, const TNCPPortIndex& b) { return a == b || a.isEqualOther(b); }

// Copies the name onto the fibre's ends on the port; true when it changed.
bool RenameEnds(TELinkweave& f, const TNCPPortIndex& port, const std::string& name) {
  bool changed = false;
  if (SamePort(f.GetSrcPort(), port) && f.m_strSrcPortName != name) {
    f.m_strSrcPortName = name;
    changed = true;
  }
  if (SamePort(f.GetSnkPort(), port) && f.m_strSnkPortName != name) {
    f.m_strSnkPortName = name;
    changed = true;
  }
  return changed;
}

// Gives the cached fibre's ends on the ports their new names, on the record
// as it stands under the fibre's change lock (a change another command made
// meanwhile is kept). False without a cache.
bool RenameCachedFiber(int id, const std::list<std::pair<TNCPPortIndex, std::string>>& names) {
  SDHDataManager* cache = SDHDataManager::Instance();
  if (cache == nullptr) return false;
  TNGuard guard(kFiberType, static_cast<uint32_t>(id), kObjChange);
  if (guard.m_iResult != 0) {
    FiberTrace(1, "[TNFiberEventHandler] fibre %d not locked: %d", id, guard.m_iResult);
    // One locked fibre must not stop the rest, so this counts as done and the fibre keeps its old
    // name.
    return true;
  }
  // Read only after the lock is held, because the caller's copy may be out of date by now. Writing
  // that copy back would undo changes made in between.
  TELinkweave f;
  if (cache->GetFiberbyID(id, f) != 0) return true;  // deleted meanwhile
  bool changed = false;
  // RenameEnds has to stand on the left of the ||. The other way round, the first change would
  // short-circuit the expression and the remaining names would not be applied.
  for (const auto& [port, name] : names) changed = RenameEnds(f, port, name) || changed;
  if (changed) cache->UpdateFiber(f);
  return true;
}

}  // namespace

// Deletes the fibres and then tells the other parties. The text in what is used only for the trace
// when the deletion fails.
uint32_t DeleteEventFibers(const std::list<TELinkweave>& fibers, const char* what) {
  std::list<int> ids;
  for (const TELinkweave& f : fibers) ids.push_back(f.m_iFiberID);
  // Comes first so that a failed deletion leaves without any notice about fibres that still exist.
  if (const uint32_t rc = TNSDHDataMgrIF::DeleteBatchTEFiber(ids); rc != 0) {
    FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", what, static_cast<int>(rc));
    return rc;
  }
  // The event carries the full fibre records, which are available only from the caller's list once
  // the deletion is done.
  if (!fibers.empty()) TNFiberAdapter::SendDeleteFiberRelEvent(fibers, "");
  TENetNotifyMgr* notify = TENetNotifyMgr::Instance();
  if (notify == nullptr) return 0;
  notify->Notify(FIBER_NOTIFY_DELETED, ids);
  TNFiberToClient::SendDeleteFiberNty(ids);
  SendFiberChangeEvent(ids, FIBER_CHANGE_DELETED);
  TNFiberAdapter::SendDeleteFiberToTopo(fibers);
  return 0;
}

void TNFiberEventHandler::OnNeDelete(const VUDO_util::ReliableEventParam* param) {
  qinventoryne::QAsnDelNERpt rpt;
  if (param->GetAsnEvent(rpt) != 0) {
    FiberTrace(1, "OnNeDelete: GetAsnEvent fail");
    return;
  }
  const uint64_t ne = static_cast<uint64_t>(static_cast<long long>(rpt.neID));
  FiberTrace(1, "The notification of deleting NE, ID=%d", static_cast<int>(ne));
  SDHDataManager* cache = SDHDataManager::Instance();
  if (cache == nullptr) return;
  // The NE's fibres from the NE index: those between the NE and itself.
  std::vector<int> ids;
  cache->GetFiberIDBetweenNE(ne, ne, ids);
  std::list<TELinkweave> fibers;
  // An error here does not end the handler by itself: fibres that were found despite it are still
  // deleted.
  if (const uint32_t rc = TNSDHDataMgrIF::GetFiberbyID(ids, fibers); rc != 0) {
    FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "TNSDHDataMgrIF::GetFiberbyID failed.", static_cast<int>(rc));
    if (fibers.empty())
      FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "OnNeDelete DeleteIDName failed.", static_cast<int>(rc));
  }
  if (fibers.empty()) return;
  DeleteEventFibers(fibers, "OnNeDelete DeleteBatchTEFiber failed.");
}

void TNFiberEventHandler::OnPortDelete(const VUDO_util::ReliableEventParam* param) {
  qinventoryport::QAsnDelPortRpt rpt;
  if (param->GetAsnEvent(rpt) != 0) {
    FiberTrace(1, "OnPortDelete: GetAsnEvent fail");
    return;
  }
  VUDO_util::AsnTrace(&rpt);
  // The flag is optional. Only when it is present and true are the fibres kept; absent or false,
  // they go.
  if (rpt.poNoNeedDelFiber.get() != nullptr && rpt.poNoNeedDelFiber.get()->Value()) {
    FiberTrace(1, "The notification of deleting port NoNeedDelFiber");
    return;
  }
  FiberTrace(1, "The notification of deleting port!");
  std::list<TNCPPortIndex> ports;
  // A conversion error is traced and the ports collected so far are still looked up.
  if (const unsigned int rc = QAsnPortIndexList2TNCPPortIndexList(&rpt.portIndexList, ports); rc != 0)
    FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "OnPortDelete GetPortsFromAsn failed.", static_cast<int>(rc));
  std::list<TELinkweave> fibers;
  if (const uint32_t rc = TNSDHDataMgrIF::GetFiberByPort(ports, fibers); rc != 0)
    FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "OnPortDelete GetFiberByPort failed.", static_cast<int>(rc));
  if (fibers.empty()) return;
  DeleteEventFibers(fibers, "OnPortDelete DeleteBatchTEFiber failed.");
}

// Deletes the fibres on the listed ports, although the name speaks of enabling.
void TNFiberEventHandler::OnPortRegEnable(const VUDO_util::ReliableEventParam* param) {
  qcommon::QAsnPortIndexList list;
  if (param->GetAsnEvent(list) != 0) {
    FiberTrace(1, "OnPortRegEnable: GetAsnEvent fail");
    return;
  }
  std::list<TNCPPortIndex> ports;
  for (const qcommon::QAsnPortIndex& i : list) {
    // Only the NE, slot and port ids are copied; the shelf and sub-slot keep the values the index
    // is constructed with.
    TNCPPortIndex p;
    p.m_ulNeID = static_cast<unsigned long>(i.neID.Value());
    p.m_ulSlotID = static_cast<unsigned long>(i.slotID.Value());
    p.m_ulPortID = static_cast<unsigned long>(i.portID.Value());
    ports.push_back(p);
  }
  std::list<TELinkweave> fibers;
  if (const uint32_t rc = TNSDHDataMgrIF::GetFiberByPort(ports, fibers); rc != 0)
    FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "OnPortRegEnable TNSDHDataMgrIF::GetFiberByPort failed.",
               static_cast<int>(rc));
  if (fibers.empty()) return;
  DeleteEventFibers(fibers, "OnPortRegEnable TNSDHDataMgrIF::DeleteBatchTEFiber failed.");
}

// Deletes the fibres and the links on removed boards, unless the report says that they should
// stay.
void TNFiberEventHandler::OnCpDelete(const VUDO_util::ReliableEventParam* param) {
  qinventorycp::QAsnBatchDelCPRpt rpt;
  if (param->GetAsnEvent(rpt) != 0) {
    FiberTrace(1, "OnCpDelete: GetAsnEvent fail");
    return;
  }
  VUDO_util::AsnTrace(&rpt);
  FiberTrace(1, "The notification of deleting boardList");
  if (const qcommon::QAsnNVSList* attrs = rpt.exAttribList.get()) {
    for (const qcommon::QAsnNameAndValueString& a : *attrs) {
      // The attribute's presence is enough, its value is not read. The return leaves both fibres
      // and links alone.
      if (a.name.str() == "NoNeedDelLink") {
        FiberTrace(1, "The notification of deleting boardList NoNeedDelLink");
        return;
      }
    }
  }
  if (rpt.taskFlag.get() != nullptr) {
    const std::string flag = rpt.taskFlag.get()->str();
    // Reports with one of these two exact flags are ignored as a whole.
    if (flag == "NML_SDH_1089_FOR_Ravon" || flag == "NML_SDH_1089_FOR_Murlo") {
      FiberTrace(1, "The Delete CP report accord NML, ignore !\n");
      return;
    }
  }
  std::vector<TNCPInfo> boards;
  CPIndexList2CPInfo(rpt.cpIndexList, boards);
  std::list<TELinkweave> fibers;
  std::vector<unsigned long long> links;
  for (const TNCPInfo& b : boards) {
    FiberTrace(1, "deleting boardList NE=%d, FR=%d, CP=%d, SS=%d", static_cast<int>(b.m_ulNeID), b.m_iShelfID,
               static_cast<int>(b.m_ulSlotID), b.m_iSubSlotID);
    std::list<TELinkweave> found;
    // An absent sub-slot was stored as -1, which as an unsigned 32-bit value equals 0xFFFFFFFF.
    // Such a board is searched by slot, and one with sub-slot 2, say, by that sub-slot only.
    const bool wholeSlot = static_cast<uint32_t>(b.m_iSubSlotID) == 0xFFFFFFFFu;
    const uint32_t rc =
        wholeSlot ? GetFiberBySlot(b.m_ulNeID, b.m_iShelfID, static_cast<long>(b.m_ulSlotID), found)
                  : GetFiberBySubSlot(b.m_ulNeID, b.m_iShelfID, static_cast<long>(b.m_ulSlotID), b.m_iSubSlotID, found);
    if (rc != 0)
      FiberTrace(3, "FIBER_TRACE: '%s', errCode(%d). \n", "TNSDHDataMgrIF::GetFiberBySlot", static_cast<int>(rc));
    // Moves the nodes over without copying the records.
    fibers.splice(fibers.end(), found);
    if (LinkInventAccessIF* li = LinkInterface())
      li->GetLinkIDsByBoard(b.m_ulNeID, b.m_iShelfID, b.m_ulSlotID, b.m_iSubSlotID, links);
  }
  // A fibre between two of the deleted boards is found once for each. The sort puts equal records
  // next to each other, which unique needs to drop the second.
  fibers.sort();
  fibers.unique();
  const int result = DeleteFiberImpl(fibers);
  // The links are deleted whatever the fibre deletion returned; result is used only in the trace.
  if (!links.empty()) {
    if (LinkInventAccessIF* li = LinkInterface()) li->DeleteLinksByIDs(std::vector<unsigned long long>(links));
  }
  FiberTrace(3, "[TNFiberEventHandler::OnCpDelete] result : %d", result);
}

// Only records the event in the trace; no fibre is looked up or deleted.
void TNFiberEventHandler::OnOneDelete(const VUDO_util::ReliableEventParam* param) {
  qcommon::QAsnDelObjRpt rpt;
  if (param->GetAsnEvent(rpt) != 0) {
    FiberTrace(1, "OnOneDelete: GetAsnEvent fail");
    return;
  }
  VUDO_util::AsnTrace(&rpt);
  FiberTrace(1, "The notification of delete one. oneID=%d", static_cast<int>(rpt.objID.Value()));
}

// Fetches the current port names for all fibres that touch a reloaded NE and brings the cache and
// the stored names in line with them.
void TNFiberEventHandler::OnNeReload(const VUDO_util::ReliableEventParam* param) {
  qcommon::QAsnNEIDList list;
  if (param->GetAsnEvent(list) != 0) {
    FiberTrace(1, "OnNeReload: GetAsnEvent fail");
    return;
  }
  VUDO_util::AsnTrace(&list);
  FiberTrace(1, "[Fiber]The notification of NE reload, nums=%d", static_cast<int>(list.size()));
  if (list.size() == 0) return;
  // Sent before the local work, so the report goes out even if reading the fibres fails below.
  ForwardNeReload(list);
  // The set makes an NE that is listed twice count once.
  std::set<unsigned long> nes;
  for (const auto& id : list) nes.insert(static_cast<unsigned long>(static_cast<long long>(id)));
  std::list<TELinkweave> all;
  // Read once for all NEs. These records only serve to find ports and compare names; the cache is
  // changed through RenameCachedFiber.
  if (TNSDHDataMgrIF::GetAllFiber(all, UINT64_MAX) != 0) {
    FiberTrace(1, "[TNFiberEventHandler::OnNeReload]GetAllFiber fail");
    return;
  }
  std::list<TNCPPortIndex> ports;
  std::map<int, TELinkweave> kept;
  // Handles the ports and fibres collected so far and then empties both containers for the next
  // batch. It returns false only when there is no cache, and the handler then stops.
  auto runBatch = [&]() -> bool {
    if (ports.empty() && kept.empty()) return true;
    std::list<ID2NameIndex> names;
    if (TNFiberAdapter::GetPortNameList(ports, names) != 0)
      FiberTrace(1, "[TNFiberEventHandler::OnNeReload]GetPortNameList failed");
    std::list<ID2NameIndex> queued;
    for (auto& [id, f] : kept) {
      std::list<std::pair<TNCPPortIndex, std::string>> renamed;
      for (const ID2NameIndex& n : names) {
        const TNCPPortIndex p(static_cast<unsigned long>(n.m_oneID), static_cast<unsigned long>(n.m_neID),
                              static_cast<int>(n.m_shelfID), static_cast<unsigned long>(n.m_slotID),
                              static_cast<int>(n.m_subSlotID), static_cast<unsigned long>(n.m_portID));
        // One returned name is applied to at most one end per pass, the source being tried first.
        // An end that already has the name is passed over.
        const bool src = SamePort(f.GetSrcPort(), p) && f.m_strSrcPortName != n.m_name;
        const bool snk = !src && SamePort(f.GetSnkPort(), p) && f.m_strSnkPortName != n.m_name;
        if (!src && !snk) continue;
        (src ? f.m_strSrcPortName : f.m_strSnkPortName) = n.m_name;
        // The copy was given the new name just above, so the same name coming up again for that
        // end no longer differs and is not queued twice.
        queued.push_back(n);
        renamed.emplace_back(p, n.m_name);
      }
      // The cache is brought up to date before the name rows are written; without a cache none of
      // the queued rows are written.
      if (!renamed.empty() && !RenameCachedFiber(id, renamed)) return false;
    }
    FiberTrace(1, "[TNFiberEventHandler::OnNeReload]ModifyIDName nums=%d", static_cast<int>(queued.size()));
    for (const ID2NameIndex& n : queued) {
      const uint32_t rc = TNFiberDBAccess::ModifyPortName(n, n.m_name);
      FiberTrace(1, "[TNFiberEventHandler::OnNeReload]ModifyIDName name=%s,err=%d", n.m_name.c_str(),
                 static_cast<int>(rc));
    }
    ports.clear();
    kept.clear();
    return true;
  };
  for (unsigned long ne : nes) {
    for (const TELinkweave& f : all) {
      bool mine = false;
      // Both ends are tested, so a fibre that starts and ends on the same NE contributes two
      // ports.
      if (static_cast<unsigned long>(f.m_llSrcNeID) == ne) {
        ports.push_back(f.GetSrcPort());
        mine = true;
      }
      if (static_cast<unsigned long>(f.m_llSnkNeID) == ne) {
        ports.push_back(f.GetSnkPort());
        mine = true;
      }
      // emplace leaves an existing entry alone, so a fibre reached through both of its NEs stays
      // in the batch once.
      if (mine) kept.emplace(f.m_iFiberID, f);
    }
    // Checked only after a whole NE, so a batch can exceed the limit. With 280 ports after the
    // first NE and 40 from the second, it runs with 320.
    if (ports.size() > kReloadPortBatch && !runBatch()) return;
  }
  // Handles what is left below the limit; with nothing collected it returns true straight away.
  if (!runBatch()) return;
  // Runs after the names are done, and a failure for one NE does not keep the others from being
  // updated.
  for (unsigned long ne : nes)
    if (TNFiberAdapter::UpdateNeMap(ne) != 0)
      FiberTrace(3, "[TNFiberEventHandler::OnNeReload]TNFiberAdapter::UpdateNeMap fail.");
}

// Carries a new port name into the stored name row and then into each cached fibre that ends on
// the port.
void TNFiberEventHandler::OnPortModify(const VUDO_util::ReliableEventParam* param) {
  FiberTrace(1, "The notification of port modify!");
  qinventoryport::QAsnSetPortInfoReq req;
  if (param->GetAsnEvent(req) != 0) {
    FiberTrace(1, "The notification of port modify GetAsnEvent fail");
    return;
  }
  const qinventoryport::QAsnPortInfoTemplate* tmpl = req.attrTemplate.get();
  // The template shows which attributes the request sets. Without a name in it the request is
  // about something else and nothing is renamed.
  if (tmpl == nullptr || tmpl->name.get() == nullptr) return;
  FiberTrace(1, "The notification of port modify QAsnPortInfoChgRpt");
  for (const qinventoryport::QAsnPortInfo& info : req.portInfoList) {
    const qcommon::QAsnPortIndex* idx = info.portIndex.get();
    if (idx == nullptr) continue;
    std::string name = info.name.str();
    // An empty name falls back to the DefaultName attribute, so "" with DefaultName "P-1" is
    // stored as "P-1". Without that attribute the name stays empty and is written that way.
    if (name.empty() && info.exAttribList.get() != nullptr) {
      for (const qcommon::QAsnNameAndValueString& a : *info.exAttribList.get()) {
        if (a.name.str() == "DefaultName") {
          name = a.value.str();
          break;
        }
      }
    }
    ID2NameIndex row;
    // All bits set reads as -1 in the signed field. The port index built further down uses 0 in
    // the same place.
    row.m_oneID = static_cast<int64_t>(0xFFFFFFFFFFFFFFFFULL);
    row.m_neID = idx->neID.Value();
    // As in CPIndexList2CPInfo, an absent shelf or sub-slot is passed on as -1.
    row.m_shelfID = idx->shelfID.get() != nullptr ? idx->shelfID.get()->Value() : -1;
    row.m_slotID = idx->slotID.Value();
    row.m_subSlotID = idx->subSlotID.get() != nullptr ? idx->subSlotID.get()->Value() : -1;
    row.m_portID = idx->portID.Value();
    row.m_cliName = idx->cliname.get() != nullptr ? idx->cliname.get()->str() : std::string();
    FiberTrace(1, "The notification of port modify do, the name is:%s, %d %d %d %d %d,cliname is:%s", name.c_str(),
               static_cast<int>(row.m_neID), static_cast<int>(row.m_shelfID), static_cast<int>(row.m_slotID),
               static_cast<int>(row.m_subSlotID), static_cast<int>(row.m_portID), row.m_cliName.c_str());
    // A failed row update is traced, and the cached fibres are renamed all the same.
    if (const uint32_t rc = TNFiberDBAccess::ModifyPortName(row, name); rc != 0)
      FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "OnPortModify ModifyIDName FAILED.", static_cast<int>(rc));
    TNCPPortIndex port(0, static_cast<unsigned long>(row.m_neID), static_cast<int>(row.m_shelfID),
                       static_cast<unsigned long>(row.m_slotID), static_cast<int>(row.m_subSlotID),
                       static_cast<unsigned long>(row.m_portID));
    port.m_strCliName = row.m_cliName;
    std::list<TELinkweave> fibers;
    if (const uint32_t rc = TNSDHDataMgrIF::GetFiberByPort({port}, fibers); rc != 0)
      FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "TNSDHDataMgrIF::GetFiberByPort FAILED.",
                 static_cast<int>(rc));
    for (TELinkweave& f : fibers) {
      // Run on the copy as a quick test, so that fibres whose names already match take no lock.
      // The change that counts is made by the next call on the cached record.
      if (!RenameEnds(f, port, name)) continue;
      if (!RenameCachedFiber(f.m_iFiberID, {{port, name}})) return;
    }
  }
}
