// The rack commands (create, delete, change, mark, script create), the rack
// window query and the rack manager behind them.
#include <cstdlib>

#include "CmdMSG.h"
#include "RackManager.h"
#include "SatchelCaller.h"
#include "SiteCommands.h"
#include "VUDOTaskContext.h"
#include "VUDOTrace.h"
#include "ZetoTask.h"
#include "asninv_slidewindow.h"
#include "asninventorymgr.h"
#include "qcommon.h"
#include "qinventoryequipmenttree.h"

using namespace asninventorymgr;

namespace siteledger {

// Builds the key under which a client's rack window is found. Create, delete and query all use it,
// so the same session, window number and sender lead to the same window. Without a task or a
// current request message, sender and source both stay -1. The session and window numbers are
// narrowed to 32 bits.
INV::SlideViewID ViewOf(ZetoGnlTask* task, int64_t session, int64_t window) {
  int32_t sender = -1, source = -1;
  if (task != nullptr)
    if (const CmdMSG* m = task->GetCurReqMsg()) {
      sender = m->m_usSrcProcId;
      source = m->m_usSrcHandle;
    }
  return INV::SlideViewID(INV::ClientHandle(static_cast<int32_t>(session), sender, source),
                          static_cast<int32_t>(window));
}

namespace {

// Copies a rack from the request into the store's record. The site fields and iErrCode are not
// touched and keep what the record starts with.
CInventoryRackInfo FromAsn(const AsnInventoryRack& a, bool withParent) {
  CInventoryRackInfo r;
  r.iRackId = static_cast<int32_t>(a.iRackId.Value());
  r.strName = a.strRackName.str();
  r.strType = a.strType.str();
  r.iHeight = static_cast<int32_t>(a.iHeight.Value());
  r.iWidth = static_cast<int32_t>(a.iWidth.Value());
  r.iDepth = static_cast<int32_t>(a.iDepth.Value());
  r.iAccumulator = static_cast<int32_t>(a.iAccumulatorCount.Value());
  r.iInnerAccumulator = static_cast<int32_t>(a.iInnerAccumulator.Value());
  r.iInnerPower = static_cast<int32_t>(a.iInnerPower.Value());
  r.iInnerMDF = static_cast<int32_t>(a.iInnerMDF.Value());
  r.iInnerTransport = static_cast<int32_t>(a.iInnerTrans.Value());
  r.strPowerType = a.strPowerType.str();
  r.iVoltage = static_cast<int32_t>(a.iVoltage.Value());
  r.iShelfNumber = static_cast<int32_t>(a.iShelfNumber.Value());
  r.strMemo = a.strMemo.str();
  r.strUserMarker = a.strUserMarker.str();
  // Creation passes false, so a parent sent with a create request does not reach the store.
  // Changing a rack and setting a marker pass true.
  if (withParent) r.strParentSubMap = a.strParentId.str();
  return r;
}

// Keeps the order of the request, which matters because ModifyRackData pairs racks with templates
// by position. A null entry ends the list; skipping it would shift the later racks onto the wrong
// templates.
std::list<CInventoryRackInfo> Racks(const AsnInventoryRackList& l, bool withParent) {
  std::list<CInventoryRackInfo> out;
  for (unsigned long i = 0; i < l.Count(); ++i) {
    const AsnInventoryRack* a = l.At(i);
    if (a == nullptr) break;
    out.push_back(FromAsn(*a, withParent));
  }
  return out;
}

// False for a request without a valid token (and not of a server process).
bool KnownCaller(ZetoGnlTask* task) {
  if (ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kToken) == 0) return true;
  VUDO_util::TETrace("CheckTokenValid failed\n");
  return false;
}

}  // namespace

// Creates the racks of a client request and adds them to that client's window. The manager marks
// each rack it handles in the list, so the answer and the operation log are written after it
// returns.
void OnCreateRack(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  auto [q, a] = Typed<AsnInventoryRackNewReq>(req, rsp, &AsnInventoryRackNewRsp::erroResult);
  if (q == nullptr) return;
  WriterRun run(ModuleLocks().rack, a->erroResult.get(), task, static_cast<long>(q->iMissionId.Value()));
  // Nothing is read from the store or changed before the run is open, because the run carries the
  // rack lock for this command.
  if (!run.Open()) return;
  std::list<CInventoryRackInfo> racks = Racks(q->oAsnRackList, false);
  std::list<stErrInfo> errors;
  uint32_t rc =
      CInventoryRackMgr().CreateRack(ViewOf(task, q->iSessionID.Value(), q->iWindowPhysicalID.Value()), racks, errors);
  if (rc != 0) SiteLog(2, "Call Funciton CreateRack() failed!");
  // The errors are passed along with the code because both can apply: if one of two racks was
  // stored, rc is 0 and errors still names the other.
  FillErrInfoReturn(a->erroResult.get(), errors, rc);
  InvWriteRackLog(racks, "INVCMDCODE_CREATE_RACK_ONE", "INVCMDCODE_CREATE_RACK_TWO", task, LogUserOf(q->iUserID));
  // Sent after a failure too, so the client's progress reaches its end in either case.
  run.Context().SendProgress(100);
}

// Deletes the listed racks and takes their rows out of the client's window. The name travels with
// the id, since one of the store's deletes needs both and the log entry shows it.
void OnDelRack(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  auto [q, a] = Typed<AsnInventoryRackDelReq>(req, rsp, &AsnInventoryRackDelRsp::erroResult);
  if (q == nullptr) return;
  WriterRun run(ModuleLocks().rack, a->erroResult.get(), task, static_cast<long>(q->iMissionId.Value()));
  if (!run.Open()) return;
  std::list<stRackIDAndName> racks;
  for (unsigned long i = 0; i < q->lstRackNmRowNo.Count(); ++i) {
    const AsnInvRackNmRowNo* e = q->lstRackNmRowNo.At(i);
    if (e == nullptr) break;
    stRackIDAndName r;
    r.iRackId = static_cast<int32_t>(e->iRackId.Value());
    r.strRackName = e->strRackName.str();
    // The row's number in the client's window. The store hands it back for a deleted rack, and
    // DelRack uses it to remove that row.
    r.iRowNum = static_cast<int32_t>(e->iRowNum.Value());
    racks.push_back(r);
  }
  std::list<stErrInfo> errors;
  uint32_t rc =
      CInventoryRackMgr().DelRack(racks, ViewOf(task, q->iSessionID.Value(), q->iWindowPhysicalID.Value()), errors);
  if (rc != 0) SiteLog(2, "Call Function[DelRack] failed!");
  FillErrInfoReturn(a->erroResult.get(), errors, rc);
  // One entry per rack with that rack's own code, because the overall code can be 0 while single
  // racks failed.
  for (const stRackIDAndName& r : racks)
    InvWriteLog(static_cast<uint32_t>(r.iErrCode), task,
                InvFormatResShort("sprintf_s failed at line 263", "INVCMDCODE_DEL_RACK", r.strRackName.c_str()),
                LogUserOf(q->iUserID));
  run.Context().SendProgress(100);
}

// Changes the columns that the request's templates name. The caller is checked before the run is
// opened, so a caller without a valid token does not get as far as the rack lock.
void OnModifyRack(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  auto [q, a] = Typed<AsnInventoryRackModifyReq, AsnInventoryRackModifyRsp>(req, rsp);
  if (q == nullptr) return;
  if (!KnownCaller(task)) return;  // nobody: the response stays as created
  WriterRun run(ModuleLocks().rack, a->erroResult.get(), task, static_cast<long>(q->iMissionId.Value()));
  if (!run.Open()) return;
  std::list<CInventoryRackInfo> racks = Racks(q->oAsnRackList, true);
  std::list<stErrInfo> errors;
  // The templates go in as received, next to the racks converted in the same order; reordering or
  // filtering either list would break the pairing.
  uint32_t rc = CInventoryRackMgr().ModifyRack(q->oAsnRackTemplateList, racks, errors);
  if (rc != 0) SiteLog(2, "Call Function[ModifyRack] failed! errCode[%d]", static_cast<int>(rc));
  FillErrInfoReturn(a->erroResult.get(), errors, rc);
  InvWriteRackLog(racks, "INVCMDCODE_MODIFY_RACK_ONE", "INVCMDCODE_MODIFY_RACK_TWO", task, LogUserOf(q->iUserID));
  run.Context().SendProgress(100);
}

// Stores marker texts for the calling user. It shares the request and response types of the change
// command but does not look at the templates; of each rack, the id and the marker text are what
// counts.
void OnSetRackMarker(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  auto [q, a] = Typed<AsnInventoryRackModifyReq, AsnInventoryRackModifyRsp>(req, rsp);
  if (q == nullptr) return;
  if (!KnownCaller(task)) return;  // nobody: the response stays as created
  WriterRun run(ModuleLocks().rack, a->erroResult.get(), task, static_cast<long>(q->iMissionId.Value()));
  if (!run.Open()) return;
  std::list<CInventoryRackInfo> racks = Racks(q->oAsnRackList, true), stored;
  std::list<stErrInfo> errors;
  // A marker belongs to the user behind the token.
  uint32_t rc =
      CInventoryRackMgr().SetRackMarker(racks, CallerUserId(static_cast<int32_t>(q->iUserID.Value())), stored, errors);
  if (rc != 0) SiteLog(2, "Call Function[SetRackMarker] failed! errCode[%d]", static_cast<int>(rc));
  FillErrInfoReturn(a->erroResult.get(), errors, rc);
  // The marker's display name appears in the log entries and is not stored. A request without one
  // is logged with "UserMarker".
  const std::string label = !q->strUserMarkerNm.IsNull() ? q->strUserMarkerNm.get()->str() : "UserMarker";
  for (const CInventoryRackInfo& r : racks)
    InvWriteLog(static_cast<uint32_t>(r.iErrCode), task,
                InvFormatResShort("sprintf_s failed at line 742", "INVCMDCODE_SET_RACK_MARKER", r.strName.c_str(),
                                  label.c_str(), r.strUserMarker.c_str()),
                LogUserOf(q->iUserID));
  run.Context().SendProgress(100);
}

// Creates one rack from a script's cabinet description. It uses the manager's overload without a
// window, so a cabinet whose name is already stored is updated instead of refused, and no client
// window gets a new row.
void OnCreateRackForScript(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  auto [q, a] = Typed<qinventoryequipmenttree::QAsnCreateCabinetReq>(
      req, rsp, &qinventoryequipmenttree::QAsnCreateCabinetRsp::result);
  if (q == nullptr) return;
  const qinventoryequipmenttree::QAsnCabinetInfo* c = q->cabinetInfo.get();
  // Without cabinet data the method ends before a code is set, so the response stays as it was
  // created.
  if (c == nullptr) return;
  // A script writer is checked like a client writer; server processes pass.
  uint32_t rc = CheckWriter(task);
  if (rc == 0) {
    CInventoryRackInfo r;
    r.strName = c->name.str();
    r.strSiteName = c->equipmentRoomName.str();
    // Optional parts arrive as pointers. One that is missing leaves the record's initial value in
    // place, and that value is what gets stored.
    if (c->cabinetType.get() != nullptr) r.strType = c->cabinetType.get()->str();
    if (c->height.get() != nullptr) r.iHeight = static_cast<int32_t>(c->height.get()->Value());
    if (c->width.get() != nullptr) r.iWidth = static_cast<int32_t>(c->width.get()->Value());
    if (c->depth.get() != nullptr) r.iDepth = static_cast<int32_t>(c->depth.get()->Value());
    if (c->powerVoltag.get() != nullptr) r.iVoltage = static_cast<int32_t>(c->powerVoltag.get()->Value());
    if (c->powerBoxType.get() != nullptr) r.strPowerType = c->powerBoxType.get()->str();
    if (c->memo.get() != nullptr) r.strMemo = c->memo.get()->str();
    if (const qcommon::QAsnNVSList* ex = c->exAttribList.get())
      for (unsigned long i = 0; i < ex->Count(); ++i) {
        const qcommon::QAsnNameAndValueString* nv = ex->At(i);
        // Other attributes are passed over, and so are null entries. If "ShelfNumber" occurs more
        // than once, the last one counts.
        if (nv == nullptr || nv->name.str() != "ShelfNumber") continue;
        // strtol reads leading digits and gives 0 when there are none: "4" and "4U" both yield 4,
        // "abc" yields 0.
        r.iShelfNumber = static_cast<int32_t>(std::strtol(nv->value.str().c_str(), nullptr, 10));
      }
    // Name check, id and insert run under the rack lock, as the client path.
    WriteLock lock(ModuleLocks().rack);
    // The manager takes a list, so the single rack is copied into one. If the lock was not
    // obtained, the store is not touched and the script gets INV_ERR_LOCK.
    std::list<CInventoryRackInfo> one{r};
    rc = lock.Held() ? CInventoryRackMgr().CreateRack(one) : static_cast<uint32_t>(INV_ERR_LOCK);
    if (rc != 0) SiteLog(2, "Call Function[CreateRack] For script failed! errCode[%d]", static_cast<int>(rc));
  }
  SetCode(a->result.get(), rc);
  // Set on success alone; after a failure the code from SetCode is what tells the script.
  if (rc == 0) a->result->isSuccess = true;
}

// Answers a query for the client's rack window. A missing or foreign request type, a missing right
// and a failed query all come back through iResult, so the client can tell them apart by the code.
void OnQueryRackWindow(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11534655);
  auto* q = dynamic_cast<asninv_slidewindow::AsnDmfSlideTableQueryReq*>(req);
  auto* a = dynamic_cast<asninv_slidewindow::AsnDmfSlideTableQueryResp*>(rsp);
  // Without a response of the expected type there is nowhere to put a code.
  if (a == nullptr) return;
  if (q == nullptr) {
    a->pResult->iResult = static_cast<long long>(INV_ERR_BAD_INPUT);
    return;
  }
  // The right to read is enough here, whereas the script command asks for a writer.
  if (const uint32_t right = CheckReader(task); right != 0) {
    a->pResult->iResult = static_cast<long long>(right);
    return;
  }
  // A lock that cannot be taken is logged by the lock; the query runs without it.
  WriteLock lock(ModuleLocks().rack);
  int rc = CInventoryRackMgr().QueryRack(ViewOf(task, q->iSessionID.Value(), q->iWindowPhysicalID.Value()), q, a);
  if (rc != 0) SiteLog(2, "QueryRackList, Call Function[QueryRack] failed!");
  a->pResult->iResult = rc;
}

}  // namespace siteledger

// ---- the rack manager ----

uint32_t CInventoryRackMgr::CreateRack(const INV::SlideViewID& view, std::list<CInventoryRackInfo>& racks,
                                       std::list<stErrInfo>& errors) {
  // These objects belong to this method until they are handed to the window, so each way out
  // before that has to delete them.
  std::list<CInventoryRackIro*> created;
  uint32_t rc = CInventoryRackDB().CreateRackData(racks, created, errors);
  // The store returns an error only when no rack was stored, so the list is normally empty here
  // and the loop deletes whatever there may be.
  if (rc != 0) {
    for (CInventoryRackIro* r : created) delete r;
    SiteLog(2, "CInventoryRackMgr::CreateRack, Call Function[oCInventoryRackDB.CreateRackData] Failed! errCode[%d]",
            static_cast<int>(rc));
    return rc;
  }
  INV::CDataSourceSPTemplate<CInventoryRackSldWnd> sp;
  int got = INV::CDataSourceMgr::GetInstance()->GetDataSource(view, sp, &CreateRackSldWnd, nullptr);
  // The racks are already in the database at this point. The error says that the window could not
  // be reached, not that the creation failed.
  if (got != 0) {
    for (CInventoryRackIro* r : created) delete r;
    SiteLog(2,
            "CInventoryRackMgr::CreateRack, Call Fucntion[INV::CDataSourceMgr::"
            "GetInstance()->GetDataSource] Failed!errCode[%d]",
            got);
    return static_cast<uint32_t>(got);
  }
  // From here on the window has the pointers, and this method must not delete them.
  for (CInventoryRackIro* r : created) sp->AddRowObject(r, false);
  return 0;
}

// Stores racks and links each to its site by name. A rack that cannot be stored ends the loop,
// while trouble with the site leaves the rack stored and moves on to the next. The return value is
// the code of the last rack handled, which fits the script command because it passes exactly one.
uint32_t CInventoryRackMgr::CreateRack(std::list<CInventoryRackInfo>& racks) {
  uint32_t result = 0;
  for (CInventoryRackInfo& r : racks) {
    CInventoryRackDB db;
    int32_t id = 0;
    result = db.CreateRackData(r, id);
    if (result != 0) {
      SiteLog(2, "CInventoryRackMgr::CreateRack, Call Function[oCInventoryRackDB.CreateRackData] Failed! errCode[%d]",
              static_cast<int>(result));
      return result;
    }
    // A rack without a site is accepted: the result is still 0 from storing it, and just the link
    // is left out.
    if (r.strSiteName.empty()) {
      SiteLog(2, "CInventoryRackMgr::CreateRack, Site Name is null !errCode[%d]", 0);
      continue;
    }
    int32_t site = 0;
    result = db.GetSiteIDByName(r.strSiteName, site);
    if (result != 0) {
      SiteLog(2, "CInventoryRackMgr::CreateRack, Call Function[oCInventoryRackDB.GetSiteIDByName] Failed! errCode[%d]",
              static_cast<int>(result));
      continue;
    }
    // The lookup itself worked but gave no id, so the result stays 0. The rack is kept without a
    // link, and the log is the one place that tells.
    if (site == 0) {
      SiteLog(2, "CInventoryRackMgr::CreateRack, Site infomation is not in  DB! errCode[%d]", 0);
      continue;
    }
    // Any code other than 0 skips the insert below and becomes this rack's result.
    result = db.GetRelationRackAndSite(id, site);
    if (result != 0) {
      SiteLog(2, "Call Function[GetRelationRackAndSite] Failed! errCode[%d]", static_cast<int>(result));
      continue;
    }
    // Uses the id returned by CreateRackData, because the record's own iRackId is not filled on
    // this path.
    stRackPosInfo rel;
    rel.iSiteId = site;
    rel.strSiteNm = r.strSiteName;
    rel.iRackId = id;
    rel.strRackNm = r.strName;
    rel.iResType = 1;
    result = db.InsertRelationRackAndSite(rel);
  }
  return result;
}

// Deletes from the store first and then removes from the window just the rows of racks that are
// gone, so a rack that could not be deleted stays visible.
uint32_t CInventoryRackMgr::DelRack(std::list<stRackIDAndName>& racks, const INV::SlideViewID& view,
                                    std::list<stErrInfo>&) {
  std::list<int32_t> rows;
  uint32_t rc = CInventoryRackDB().DelRackData(racks, rows);
  // With no rack deleted there is nothing to remove, so the window is not fetched and the store's
  // code is the answer.
  if (rows.empty()) {
    if (rc != 0) SiteLog(2, "Call Function[oCInventoryRackDB.DelRackData] failed! errCode[%d]", static_cast<int>(rc));
    return rc;
  }
  INV::CDataSourceSPTemplate<CInventoryRackSldWnd> sp;
  int got = INV::CDataSourceMgr::GetInstance()->GetDataSource(view, sp, &CreateRackSldWnd, nullptr);
  if (got != 0) {
    SiteLog(2,
            "CInventoryRackMgr::DelRack, Call Function[INV::CDataSourceMgr::GetInstance()->GetDataSource] failed! "
            "errCode[%d]",
            got);
    return static_cast<uint32_t>(got);
  }
  got = sp->DeleteRowObjects(rows);
  if (got != 0) {
    SiteLog(2, "CInventoryRackMgr::DelRack, Call Function[oCInventoryRackSP->DeleteRowObjects] failed! errCode[%d]",
            got);
    return static_cast<uint32_t>(got);
  }
  // Reached when at least one rack was deleted and its row removed. Racks that failed beside it
  // are told apart by their iErrCode, which the delete command logs.
  return 0;
}

// Passes the change to the store alone; unlike creation and deletion, it does not touch the
// client's window.
uint32_t CInventoryRackMgr::ModifyRack(const asninventorymgr::AsnInventoryRackTemplateList& templates,
                                       std::list<CInventoryRackInfo>& racks, std::list<stErrInfo>& errors) {
  uint32_t rc = CInventoryRackDB().ModifyRackData(templates, racks, errors);
  if (rc != 0) SiteLog(2, "Call Function[ModifyRackData] failed!errCode[%d]", static_cast<int>(rc));
  return rc;
}

// Sets the markers rack by rack for one user and goes on after a failure. If two racks are sent
// and the second fails, the result is 0, stored holds the first and errors the second. An empty
// list gives INV_ERR_RACK_MODIFY_NONE.
uint32_t CInventoryRackMgr::SetRackMarker(std::list<CInventoryRackInfo>& racks, int32_t userId,
                                          std::list<CInventoryRackInfo>& stored, std::list<stErrInfo>& errors) {
  uint32_t result = INV_ERR_RACK_MODIFY_NONE;
  const size_t n = racks.size();
  size_t k = 0;
  for (CInventoryRackInfo& r : racks) {
    if (!siteledger::TaskGoesOn()) return result;
    ++k;
    const uint32_t rc = CInventoryRackDB().SetRackData(userId, r);
    siteledger::ItemProgress(k, n);
    // Set for success as well as failure, since the command logs each rack with this code.
    r.iErrCode = rc;
    if (rc == 0) {
      stored.push_back(r);
      result = 0;
    } else {
      errors.push_back(stErrInfo{r.strName, rc});
    }
  }
  return result;
}

// Finds the window by the same key that creation and deletion use, so the client's query runs on
// the window whose rows they change. The window fills the response; if it cannot be fetched, the
// response is left alone and the code is returned.
int CInventoryRackMgr::QueryRack(const INV::SlideViewID& view, const asninv_slidewindow::AsnDmfSlideTableQueryReq* req,
                                 asninv_slidewindow::AsnDmfSlideTableQueryResp* rsp) {
  INV::CDataSourceSPTemplate<CInventoryRackSldWnd> sp;
  int rc = INV::CDataSourceMgr::GetInstance()->GetDataSource(view, sp, &CreateRackSldWnd, nullptr);
  if (rc != 0) {
    SiteLog(2, "Call Function[INV::CDataSourceMgr::GetInstance()->GetDataSource] failed! errCode[%d]", rc);
    return rc;
  }
  rc = sp->DoQuery(req, rsp);
  if (rc != 0)
    SiteLog(2, "CInventoryRackMgr::QueryRack, Call Function[oInvRackSldSP->DoQuery] failed! errCode[%d]", rc);
  return rc;
}
