// Deletion reports: each builds its own session and engines and cleans up
// what the inventory kept of the deleted resources. A clean-up that fails
// fails the handler, so that the reliable event comes again (the deletes are
// idempotent); a report that does not decode is logged and taken.
#include <memory>
#include <mutex>

#include "GarnerEvents.h"
#include "GarnerInternal.h"
#include "InventoryEngines.h"
#include "ReliableEventParam.h"
#include "VUDOTrace.h"
#include "ZetoSingleton.h"
#include "qinventorycp.h"
#include "qinventoryne.h"
#include "qinventorynm.h"
#include "qinventoryport.h"
#include "qinventoryshelf.h"

namespace VUDO_invda {

namespace {

constexpr uint64_t kEventUser = 10;

void EventError(int level, const char* text, int code, int line) {
  detail::Dbg(level, "IMPLEMENT ERROR: '%s', errCode(%d)->new error code(%d) at line: %d, in file: %s.\n", text, code,
              0, line, "garner_unity");
}

// Decodes the report; false (with the debug line) when it does not decode.
template <class Rpt>
bool Decode(TEEventParam* param, Rpt& rpt, int line) {
  auto* p = dynamic_cast<VUDO_util::ReliableEventParam*>(param);
  int rc = p != nullptr ? p->GetAsnEvent(rpt) : -1;
  if (rc != 0) {
    EventError(1, "Get asn req fail", rc, line);
    return false;
  }
  VUDO_util::AsnTrace(&rpt, VUDO_util::GetDefaultDebugInterface(), 3);
  return true;
}

// Logs a failed step and remembers it in failed.
void Check(uint64_t rc, const char* text, int line, bool& failed) {
  if (rc == 0) return;
  EventError(2, text, static_cast<int>(rc), line);
  failed = true;
}

// What a handler answers: not 0 (delivered again) when a step failed.
int Outcome(bool failed) { return failed ? -1 : 0; }

int32_t Opt(const refl::MayNullPointer<AsnTinyInt>& v) { return v ? v.get()->Value() : 0; }

}  // namespace

int CDAEventHandler::ReceiveEvent(unsigned long eventId, unsigned long subId, TEEventParam* param) {
  auto it = m_handlers.find(eventId);
  if (it == m_handlers.end()) return -1;
  return (this->*(it->second))(subId, param);
}

int CDAEventHandler::OnNMDeleted(uint64_t, TEEventParam* param) {
  if (param == nullptr) return 0;
  qinventorynm::QAsnDelNMRpt rpt;
  if (!Decode(param, rpt, __LINE__)) return 0;
  if (rpt.nmInfo.get() == nullptr) return 0;
  bool failed = false;
  // The site-rack relations are the site module's, in the process's database.
  dao::CSqlSession placement;
  CInventoryRackDBEngine rack(kEventUser, placement, INV::SlideViewID());
  Check(rack.DelNM(rpt.nmInfo->nmID.Value()), "DelNM failed!", __LINE__, failed);
  return Outcome(failed);
}

int CDAEventHandler::OnNEDeleted(uint64_t, TEEventParam* param) {
  if (param == nullptr) return 0;
  qinventoryne::QAsnDelNERpt rpt;
  if (!Decode(param, rpt, __LINE__)) return 0;
  bool failed = false;
  const int32_t ne = rpt.neID.Value();
  dao::CSqlSession session("InventoryDB");
  CInventoryNEDBEngine neEngine(kEventUser, session, INV::SlideViewID());
  Check(neEngine.EraseUsermark(ne), "EraseUsermark failed!", __LINE__, failed);
  // The NE's shelves, boards, subboards and ports went with it.
  Check(CInventoryShelfDBEngine(kEventUser, session, INV::SlideViewID()).EraseUsermark(ne, 0, "ne"),
        "EraseUsermark failed!", __LINE__, failed);
  Check(CInventoryBoardDBEngine(kEventUser, session, INV::SlideViewID()).EraseUsermark(ne, 0, 0, "ne"),
        "EraseUsermark failed!", __LINE__, failed);
  Check(CInventorySubBoardDBEngine(kEventUser, session, INV::SlideViewID()).EraseUsermark(ne, 0, 0, 0, "ne"),
        "EraseUsermark failed!", __LINE__, failed);
  Check(CInventoryPortDBEngine(kEventUser, session, INV::SlideViewID()).EraseUsermark(ne, 0, 0, 0, 0, "ne"),
        "EraseUsermark failed!", __LINE__, failed);
  Check(neEngine.EraseNeSeriNo(ne), "EraseNeSerioNo failed!", __LINE__, failed);
  // The shelf placements are the site module's, in the process's database.
  dao::CSqlSession placement;
  CInventoryRackDBEngine rack(kEventUser, placement, INV::SlideViewID());
  Check(rack.DelNEInRack(ne), "DelNEInRack failed!", __LINE__, failed);
  return Outcome(failed);
}

int CDAEventHandler::OnShelfDeleted(uint64_t, TEEventParam* param) {
  if (param == nullptr) return 0;
  qinventoryshelf::QAsnDelShelfRpt rpt;
  if (!Decode(param, rpt, __LINE__)) return 0;
  bool failed = false;
  dao::CSqlSession session("InventoryDB");
  CInventoryShelfDBEngine shelf(kEventUser, session, INV::SlideViewID());
  dao::CSqlSession placement;  // the site module's shelf placements: the process's database
  CInventoryRackDBEngine rack(kEventUser, placement, INV::SlideViewID());
  for (auto it = rpt.shelfInfoList.begin(); it != rpt.shelfInfoList.end(); ++it) {
    Check(shelf.EraseUsermark(it->neID.Value(), it->shelfID.Value(), ""), "EraseUsermark failed!", __LINE__, failed);
    Check(rack.DelShlefInRack(it->neID.Value(), it->shelfID.Value()), "DelShelfInRack failed!", __LINE__, failed);
  }
  return Outcome(failed);
}

int CDAEventHandler::OnPortDeleted(uint64_t, TEEventParam* param) {
  if (param == nullptr) return 0;
  qinventoryport::QAsnDelPortRpt rpt;
  if (!Decode(param, rpt, __LINE__)) return 0;
  bool failed = false;
  dao::CSqlSession session("InventoryDB");
  CInventoryPortDBEngine port(kEventUser, session, INV::SlideViewID());
  for (auto it = rpt.portIndexList.begin(); it != rpt.portIndexList.end(); ++it)
    Check(port.EraseUsermark(it->neID.Value(), Opt(it->shelfID), it->slotID.Value(), Opt(it->subSlotID),
                             it->portID.Value(), ""),
          "EraseUsermark failed!", __LINE__, failed);
  return Outcome(failed);
}

int CDAEventHandler::OnCPDeleted(uint64_t, TEEventParam* param) {
  if (param == nullptr) return 0;
  qinventorycp::QAsnBatchDelCPRpt rpt;
  if (!Decode(param, rpt, __LINE__)) return 0;
  bool failed = false;
  dao::CSqlSession session("InventoryDB");
  CInventoryBoardDBEngine board(kEventUser, session, INV::SlideViewID());
  CInventorySubBoardDBEngine sub(kEventUser, session, INV::SlideViewID());
  for (auto it = rpt.cpIndexList.begin(); it != rpt.cpIndexList.end(); ++it) {
    if (it->subSlotID)
      Check(sub.EraseUsermark(it->neID.Value(), Opt(it->shelfID), it->slotID.Value(), Opt(it->subSlotID), ""),
            "EraseUsermark failed!", __LINE__, failed);
    else
      Check(board.EraseUsermark(it->neID.Value(), Opt(it->shelfID), it->slotID.Value(), ""), "EraseUsermark failed!",
            __LINE__, failed);
  }
  return Outcome(failed);
}

// --- domain inventory interfaces ---

namespace {

class CDomainInvIfMgrIMPL : public CDomainInvIfMgr {
 public:
  void RegisterInterface(CDomainInvIf* itf) override {
    if (itf == nullptr) return;
    for (CDomainInvIf* i : m_list)
      if (i == itf) return;
    m_list.push_back(itf);
  }
  void UnregisterInterface(CDomainInvIf* itf) override { m_list.remove(itf); }
  int GetDomainNeExpandInfo(uint64_t key, std::map<uint64_t, std::string>& out) override {
    for (CDomainInvIf* i : m_list) {
      std::list<int32_t> nes;
      int rc = i->GetNeListInDomain(key, nes);
      if (rc != 0) {
        EventError(3, "Get ne list in domain", rc, __LINE__);
        return rc;
      }
      std::map<uint64_t, std::string> one;
      rc = i->GetNeExpandInfo(nes, one);
      if (rc != 0) {
        EventError(3, "Get ne expand info in domain", rc, __LINE__);
        return rc;
      }
      out.insert(one.begin(), one.end());  // keeps what an earlier interface gave
    }
    return 0;
  }

 private:
  std::list<CDomainInvIf*> m_list;
};

std::mutex g_domainMutex;

}  // namespace

CDomainInvIfMgr* CDomainInvIfMgr::m_pInstance = nullptr;

CDomainInvIfMgr* CDomainInvIfMgr::Instance() {
  return ZetoMakeOnce(m_pInstance, g_domainMutex, []() -> CDomainInvIfMgr* { return new CDomainInvIfMgrIMPL(); });
}

void CDomainInvIfMgr::Destroy() { ZetoDestroyOnce(m_pInstance, g_domainMutex); }

}  // namespace VUDO_invda
