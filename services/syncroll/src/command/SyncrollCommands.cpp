// The commands libsyncroll serves, registered when the library is loaded:
//   11537870  NE synchronisation state of all or of the named NEs (TM 200)
#include <vector>

#include "NESyncroll.h"
#include "OnAsnCmdRecvLog.h"
#include "PSyncHelp.h"
#include "SatchelCaller.h"
#include "PlinthTrace.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "qnesyncstate.h"

namespace {

constexpr unsigned long kGetNESyncState = 11537870;

class TETask : public ZetoGnlTask, public PSyncHelp {
 public:
  explicit TETask(ZetoTaskMgr* mgr) : ZetoGnlTask(mgr, "TETask") {}
  ~TETask() override = default;
};

ZetoGnlTask* CreateTask(ZetoTaskMgr* mgr) { return new TETask(mgr); }
AsnType* CreateReq() { return new qnesyncstate::QAsnGetNESyncStateReq(); }
AsnType* CreateRsp() { return new qnesyncstate::QAsnGetNESyncStateRsp(); }

void OnGetNESyncState(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(kGetNESyncState);
  auto* request = static_cast<qnesyncstate::QAsnGetNESyncStateReq*>(req);
  auto* response = static_cast<qnesyncstate::QAsnGetNESyncStateRsp*>(rsp);
  // Server processes only: any other sender gets the empty list.
  if (ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kServer) != 0) {
    Plinth::TraceWarn("CMD:%d not from server,please Check !", static_cast<int>(kGetNESyncState));
    return;
  }
  NESYNCSTATE::CSyncroll* syncroll = NESYNCSTATE::CSyncroll::Instance();
  if (syncroll == nullptr) return;
  std::vector<NESYNCSTATE::CUnSyncNE> entries;
  if (request->neIDList.Count() == 0) {
    std::set<NESYNCSTATE::CUnSyncNE> all;
    syncroll->GetUnSyncNEs(all);
    Plinth::Trace("GetUnSyncNEs unSyncNEs.size():%ld", static_cast<long>(all.size()));
    entries.assign(all.begin(), all.end());
  } else {
    std::vector<uint32_t> ids;
    for (const AsnInt& id : request->neIDList) ids.push_back(static_cast<uint32_t>(static_cast<int>(id)));
    syncroll->GetUnSyncNeByNeId(ids, entries);
    Plinth::Trace("GetUnSyncNeByNeId neids.size():%ld, unSyncNEs.size():%ld", static_cast<long>(ids.size()),
                  static_cast<long>(entries.size()));
  }
  for (const NESYNCSTATE::CUnSyncNE& ne : entries) {
    qnesyncstate::AsnUnSyncNE* out = response->unSyncNEList.Append();
    out->neID = static_cast<int>(ne.m_neID);
    for (const NESYNCSTATE::CUnSyncItem& item : ne.m_vecUnSyncItem) {
      qnesyncstate::AsnUnSyncItem* i = out->cfgItemList.Append();
      i->cfgItem = item.m_itemCode;
      i->reason = item.m_reasonCode;
    }
  }
}

CRegisterAsnCmd_WhenLoadModule g_getNESyncState(kGetNESyncState, &CreateReq, &CreateRsp, 200, &CreateTask,
                                                &OnGetNESyncState, false);

}  // namespace

extern "C" __attribute__((visibility("default"))) void cmdcode___11537870() {}
