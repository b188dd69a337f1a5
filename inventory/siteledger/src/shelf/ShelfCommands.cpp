// The shelf commands (install, remove, positions of a rack, shelves no rack
// holds, position descriptions), the shelf import of scripts, the rack of a
// listed shelf, and the shelf operations of the rack manager.
#include <cstdlib>
#include <set>

#include "RackManager.h"
#include "SiteCommands.h"
#include "VUDOTrace.h"
#include "ZetoRes.h"
#include "ZetoTask.h"
#include "asninventorymgr.h"
#include "qcommon.h"
#include "qinventoryequipmenttree.h"
#include "qinventorysubrack.h"

using namespace asninventorymgr;

namespace {

std::string ObjName(const AsnShelfName& s) {
  return s.strShelfObjNm.get() != nullptr ? s.strShelfObjNm.get()->str() : "";
}

// "A/shelf3,B/shelf5" of the shelves of a request.
std::string ShelfText(const AsnShelfNameList& l) {
  const char* res = ZetoGetResString("INVSHELFDES");
  const std::string word = res != nullptr ? res : "";
  std::string text;
  for (unsigned long i = 0; i < l.Count(); ++i)
    if (const AsnShelfName* s = l.At(i))
      text += s->strDevName.str() + "/" + word + std::to_string(s->iShelfNo.Value()) + ",";
  if (!text.empty()) text.pop_back();
  return text;
}

// The NEs whose shelves a request names (id 0 names none).
std::set<uint64_t> NesOf(const AsnShelfNameList& l) {
  std::set<uint64_t> nes;
  for (unsigned long i = 0; i < l.Count(); ++i)
    if (const AsnShelfName* s = l.At(i))
      if (s->iDevId.Value() != 0) nes.insert(static_cast<uint64_t>(s->iDevId.Value()) & 0xFFFFFFFFu);
  return nes;
}

// The leading decimal number of a text (0 without one).
int32_t LeadingNumber(const std::string& s) { return static_cast<int32_t>(std::strtol(s.c_str(), nullptr, 10)); }

}  // namespace

namespace siteledger {

void OnAddShelf(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  auto [q, a] = Typed<AsnInventoryAddShelfReq>(req, rsp, &AsnInventoryAddShelfRsp::erroResult);
  if (q == nullptr) return;
  *a->erroResult->result.GetOrCreate() = 0;
  // The right decides here; which shelves a user may install (those of the
  // devices the token's user manages) is decided shelf by shelf below.
  const uint32_t right = CheckWriter(task);
  if (right != 0) return SetCode(a->erroResult.get(), right);
  std::list<stErrInfo> errors;
  uint32_t rc = CInventoryRackMgr().InstallShelf(q, errors, CallerUserId(static_cast<int32_t>(q->iUserID.Value())));
  if (rc != 0) SiteLog(1, "Call Funciton InstallShelf() failed!");
  FillErrInfoReturn(a->erroResult.get(), errors, rc);
  InvWriteLog(rc, task,
              InvFormatResShort("sprintf_s failed at line 499", "INVCMDCODE_ADD_SHELF", q->strRackName.str().c_str(),
                                static_cast<int>(q->iShelfPosNo.Value()), ShelfText(q->oAsnShelfNameList).c_str()),
              LogUserOf(q->iUserID));
}

void OnDelShelf(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  auto [q, a] = Typed<AsnInventoryDelShelfReq>(req, rsp, &AsnInventoryDelShelfRsp::erroResult);
  if (q == nullptr) return;
  *a->erroResult->result.GetOrCreate() = 0;
  const uint32_t right = CheckWriter(task, NesOf(q->oAsnShelfNameLst));
  if (right != 0) return SetCode(a->erroResult.get(), right);
  uint32_t rc = CInventoryRackMgr().UnInstallShelf(q, a);
  if (rc != 0) SiteLog(1, "Call Funciton UnInstallShelf() failed!");
  SetCode(a->erroResult.get(), rc);
  InvWriteLog(rc, task,
              InvFormatResShort("snprintf_s failed at line 568", "INVCMDCODE_DEL_SHELF", q->strRackName.str().c_str(),
                                static_cast<int>(q->iShelfPosNo.Value()), ShelfText(q->oAsnShelfNameLst).c_str()),
              LogUserOf(q->iUserID));
}

void OnQueryShelfPos(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11534660);
  auto [q, a] = Typed<AsnInvQueryShelfPosReq>(req, rsp, &AsnInvQueryShelfPosRsp::erroResult);
  if (q == nullptr) return;
  if (const uint32_t right = CheckReader(task); right != 0) return SetCode(a->erroResult.get(), right);
  uint32_t rc = CInventoryRackMgr().QueryShelfPos(static_cast<int32_t>(q->iRackID.Value()), *a);
  if (rc != 0) SiteLog(1, "Call Funciton QueryShelfPos() failed!");
  SetCode(a->erroResult.get(), rc);
}

void OnQueryUninstallShelf(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11534661);
  auto [q, a] = Typed<AsnQueryUninstallShelfReq>(req, rsp, &AsnQueryUninstallShelfRsp::erroResult);
  if (q == nullptr) return;
  if (const uint32_t right = CheckReader(task); right != 0) return SetCode(a->erroResult.get(), right);
  std::list<INV_COMMON::stShelfPosInfo> shelves;
  uint32_t rc =
      CInventoryRackMgr().QueryUnInstallShelf(CallerUserId(static_cast<int32_t>(q->iUserID.Value())), shelves);
  if (rc != 0) SiteLog(2, "Call Funciton QueryUnInstallShelf() failed!");
  SetCode(a->erroResult.get(), rc);
  for (const INV_COMMON::stShelfPosInfo& s : shelves) {
    AsnShelfName* n = a->oAsnShelfNameList.Append();
    n->iDevId = s.iDevId;
    n->strDevName = s.strDevName;
    n->iShelfIndex = s.iShelfID;
    n->iShelfNo = s.iShelfNo;
    n->iShelfType = s.iShelfType;
  }
}

void OnModifyShelfPosDes(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11534703);
  auto [q, a] = Typed<AsnModifyRackPosDesReq>(req, rsp, &AsnModifyRackPosDesRsp::erroResult);
  if (q == nullptr) return;
  *a->erroResult->result.GetOrCreate() = 0;
  const uint32_t right = CheckWriter(task);
  if (right != 0) return SetCode(a->erroResult.get(), right);
  std::list<INV_COMMON::stRackShelfPos> list;
  for (unsigned long i = 0; i < q->oAsnShelfPosIndexAndDesList.Count(); ++i) {
    const AsnShelfPosIndexAndDes* e = q->oAsnShelfPosIndexAndDesList.At(i);
    if (e == nullptr) break;
    INV_COMMON::stRackShelfPos p;
    p.iRackId = static_cast<int32_t>(e->iRackId.Value());
    p.strRackNm = e->strRackNm.str();
    p.iShelfNo = static_cast<int32_t>(e->iShelfNo.Value());
    p.iShelfPosDes = static_cast<int32_t>(e->iShelfPosDes.Value());
    list.push_back(p);
  }
  uint32_t rc =
      CInventoryRackMgr().ModifyShelfPosDes(list, CallerUserId(static_cast<int32_t>(q->iUserId.Value())), task);
  if (rc != 0) SiteLog(2, "Call Function[ModifyShelfPosDes] For script failed! errCode[%d]", static_cast<int>(rc));
  SetCode(a->erroResult.get(), rc);
}

void OnImportSubShelf(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11535626);
  auto [q, a] = Typed<qinventoryequipmenttree::QAsnSetSubshelfInfoReq>(
      req, rsp, &qinventoryequipmenttree::QAsnSetSubshelfInfoRsp::result);
  if (q == nullptr) return;
  const qinventoryequipmenttree::QAsnSubshelfInfo* s = q->subshelfInfo.get();
  if (s == nullptr) {
    SiteLog(2, "Call Function[ImportShelfInfo] For script failed! errCode");
    return;
  }
  // A script writer is checked like a client writer; server processes pass.
  std::set<uint64_t> nes;
  if (s->neID.Value() != 0) nes.insert(static_cast<uint64_t>(s->neID.Value()) & 0xFFFFFFFFu);
  uint32_t rc = CheckWriter(task, nes);
  if (rc == 0) {
    INV_COMMON::stShelfInfo sh;
    sh.iDevId = static_cast<int32_t>(s->neID.Value());
    sh.strDevName = s->neName.str();
    sh.iSiteRoomId = static_cast<int32_t>(s->roomID.Value());
    sh.strSiteName = s->equipmentRoomName.str();
    sh.strRackName = s->cabinetName.str();
    sh.iShelfNo = LeadingNumber(s->subshelfNO.str());
    sh.iShelfPosNo = s->subshelfPosition.get() != nullptr ? LeadingNumber(s->subshelfPosition.get()->str()) : 3;
    // The lookups and the write of one shelf stand together against a
    // concurrent import of the same shelf.
    WriteLock lock(ModuleLocks().rack);
    rc = lock.Held() ? CInventoryRackMgr().ImporSubShelf(sh) : static_cast<uint32_t>(INV_ERR_LOCK);
    if (rc != 0) SiteLog(2, "Call Function[ImporSubShelf] For script failed! errCode[%d]", static_cast<int>(rc));
  }
  SetCode(a->result.get(), rc);
  if (rc == 0) a->result->isSuccess = true;
}

void OnGetRackInfo(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11538423);
  auto* q = dynamic_cast<qinventorysubrack::QAsnGetSubRackInfoReq*>(req);
  auto* a = dynamic_cast<qinventorysubrack::QAsnGetSubRackInfoRsp*>(rsp);
  if (a == nullptr) return;
  if (q == nullptr) {
    a->result.Append()->errCode = INV_ERR_BAD_REQUEST;
    return;
  }
  (void)task;  // a read of no credential and no other user's data: no caller check
  VUDO_util::AsnTrace(q, VUDO_util::GetDefaultDebugInterface());
  for (unsigned long i = 0; i < q->shelfList.Count(); ++i) {
    const qinventorysubrack::AsnShelfInfo* s = q->shelfList.At(i);
    if (s == nullptr) break;
    qinventorysubrack::AsnSubRackInfo* e = a->subRackInfoList.Append();
    int rc = CInventoryRackDB().GetRackInfo(static_cast<int32_t>(s->devID.Value()),
                                            static_cast<int32_t>(s->shelfNo.Value()), e);
    if (rc != 0) {
      SiteLog(2, "Call Function[GetRackInfo] failed! errCode[%d]", rc);
      a->result.Append()->errCode = rc;
    }
  }
  VUDO_util::AsnTrace(a, VUDO_util::GetDefaultDebugInterface());
}

}  // namespace siteledger

// ---- shelf operations of the rack manager ----

uint32_t CInventoryRackMgr::CheckPosShelves(const AsnInventoryAddShelfReq& req, std::list<stErrInfo>& errors) {
  std::vector<std::pair<int32_t, int32_t>> there;
  uint32_t rc = CInventoryRackDB().QueryShelfInRack(static_cast<int32_t>(req.iRackID.Value()),
                                                    static_cast<int32_t>(req.iShelfPosNo.Value()), there);
  if (rc != 0) {
    const AsnShelfName* first = req.oAsnShelfNameList.First();
    errors.push_back(stErrInfo{first != nullptr ? ObjName(*first) : std::string(), rc});
    SiteLog(1, "oCInventoryRackDB.QueryShelfInRack failed!");
    return INV_ERR_INSTALL_STOPPED;
  }
  return 0;
}

uint32_t CInventoryRackMgr::CheckShelfInstallable(const AsnShelfName& shelf, const AsnInventoryAddShelfReq& req,
                                                  bool uninstalled, std::list<stErrInfo>& errors) {
  if (uninstalled) return 0;
  const int rack = static_cast<int>(req.iRackID.Value()), pos = static_cast<int>(req.iShelfPosNo.Value());
  if (CInventoryRackDB().IsShelfInRackExist(static_cast<int32_t>(shelf.iDevId.Value()),
                                            static_cast<int32_t>(shelf.iShelfNo.Value()))) {
    errors.push_back(stErrInfo{ObjName(shelf), INV_ERR_SHELF_INSTALLED});
    SiteLog(2, "Shelf has been install! iRackId[%d], iShelfPosNo[%d]", rack, pos);
  } else {
    errors.push_back(stErrInfo{ObjName(shelf), INV_ERR_NO_RACK});
    SiteLog(2, "Shelf has been deleted! iRackId[%d], iShelfPosNo[%d]", rack, pos);
  }
  return INV_ERR_INSTALL_STOPPED;
}

uint32_t CInventoryRackMgr::InstallShelf(const AsnInventoryAddShelfReq* req, std::list<stErrInfo>& errors,
                                         int32_t userId) {
  if (req == nullptr) {
    SiteLog(1, "The input para pReq is NULL!");
    return INV_ERR_BAD_INPUT;
  }
  if (CheckPosShelves(*req, errors) == INV_ERR_INSTALL_STOPPED) return INV_ERR_INSTALL_STOPPED;
  const int32_t rack = static_cast<int32_t>(req->iRackID.Value()), pos = static_cast<int32_t>(req->iShelfPosNo.Value());
  std::list<INV_COMMON::stShelfPosInfo> free;
  if (QueryUnInstallShelf(userId, free) != 0)
    SiteLog(2, "Call Function[QueryUnInstallShelf] Failed! iRackId[%d], iShelfPosNo[%d]", rack, pos);
  for (unsigned long i = 0; i < req->oAsnShelfNameList.Count(); ++i) {
    const AsnShelfName* s = req->oAsnShelfNameList.At(i);
    if (s == nullptr) break;
    bool available = false;
    for (const INV_COMMON::stShelfPosInfo& f : free)
      if (f.iDevId == s->iDevId.Value() && f.iShelfNo == s->iShelfNo.Value()) available = true;
    if (CheckShelfInstallable(*s, *req, available, errors) != 0) return INV_ERR_INSTALL_STOPPED;
    uint32_t rc = CInventoryRackDB().InstallShelfData(rack, req->strRackName.str(), pos, *s);
    if (rc != 0) {
      errors.push_back(stErrInfo{ObjName(*s), rc});
      SiteLog(2, "Call Function[InstallShelfData] Failed! iRackId[%d], iShelfPosNo[%d]", rack, pos);
      return INV_ERR_INSTALL_STOPPED;
    }
  }
  return 0;
}

uint32_t CInventoryRackMgr::UnInstallShelf(const AsnInventoryDelShelfReq* req, AsnInventoryDelShelfRsp* rsp) {
  if (req == nullptr || rsp == nullptr) {
    SiteLog(1, "pReq is NULL!");
    return INV_ERR_BAD_INPUT;
  }
  std::list<INV_COMMON::stShelfPosInfo> shelves;
  for (unsigned long i = 0; i < req->oAsnShelfNameLst.Count(); ++i) {
    const AsnShelfName* s = req->oAsnShelfNameLst.At(i);
    if (s == nullptr) break;
    *rsp->oAsnShelfNameLst.Append() = *s;
    INV_COMMON::stShelfPosInfo p;
    p.iDevId = static_cast<int32_t>(s->iDevId.Value());
    p.iShelfNo = static_cast<int32_t>(s->iShelfNo.Value());
    shelves.push_back(p);
  }
  uint32_t kept = 0;
  for (const INV_COMMON::stShelfPosInfo& p : shelves) {
    uint32_t rc = CInventoryRackDB().UnInstallShelfData(static_cast<int32_t>(req->iRackID.Value()),
                                                        static_cast<int32_t>(req->iShelfPosNo.Value()), p);
    if (rc != 0) {
      SiteLog(2, "Call Function[UnInstallShelfData] Failed!");
      kept = rc;
    }
  }
  return kept;
}

uint32_t CInventoryRackMgr::QueryShelfPos(int32_t rackId, AsnInvQueryShelfPosRsp& rsp) {
  uint32_t rc = CInventoryRackDB().QueryShelfPosData(rackId, rsp);
  if (rc != 0) SiteLog(2, "Call Function[QueryShelfPosData] Failed!");
  return rc;
}

uint32_t CInventoryRackMgr::QueryUnInstallShelf(int32_t userId, std::list<INV_COMMON::stShelfPosInfo>& shelves) {
  uint32_t rc = CInventoryRackDB().QueryUnInstallShelfData(userId, shelves);
  if (rc != 0) SiteLog(1, "Call CInventoryRackDB::QueryUnInstallShelfData() Failed! errCode[%d]", static_cast<int>(rc));
  return rc;
}

std::string CInventoryRackMgr::GetShelfPosDesText(int32_t code) {
  static const char* const keys[] = {"SHELF_POS_DES_UNKNOWN", "SHELF_POS_DES_UP", "SHELF_POS_DES_MIDDLE",
                                     "SHELF_POS_DES_DOWN"};
  if (code < 0 || code > 3) return std::string();
  const char* t = ZetoGetResString(keys[code]);
  return t != nullptr ? t : std::string();
}

uint32_t CInventoryRackMgr::ModifyShelfPosDes(const std::list<INV_COMMON::stRackShelfPos>& list, int32_t userId,
                                              ZetoGnlTask* task) {
  for (const INV_COMMON::stRackShelfPos& p : list) {
    const uint32_t rc = CInventoryRackDB().ModifyShelfPosDesData(p);
    InvWriteLog(
        rc, task,
        InvFormatResShort("snprintf_s failed at line 1166", "UM_INVCMDCODE_MODIFY_SHELFPOSDES", p.strRackNm.c_str(),
                          static_cast<int>(p.iShelfNo), GetShelfPosDesText(p.iShelfPosDes).c_str()),
        static_cast<uint32_t>(userId));
    if (rc != 0) {
      SiteLog(2, "Call Function[ModifyShelfPosDesData] Failed! errCode[%d]", static_cast<int>(rc));
      return rc;
    }
  }
  return 0;
}

uint32_t CInventoryRackMgr::ImporSubShelf(INV_COMMON::stShelfInfo& sh) {
  CInventoryRackDB db;
  uint32_t rc = db.GetRackIDByName(sh.strRackName, sh.iRackId);
  if (rc != 0) {
    SiteLog(2, "Call Function[GetRackIDByName] Failed! errCode[%d]", static_cast<int>(rc));
    return rc;
  }
  // An unknown cabinet is answered as such: the script is not told that a
  // shelf it named a cabinet for was placed.
  if (sh.iRackId == 0) {
    SiteLog(2, "RackID Not Exsit! ");
    return INV_ERR_NO_RACK;
  }
  INV_COMMON::stShelfInfo stored;
  rc = db.GetSubShelf(sh.iRackId, sh.iDevId, sh.iShelfNo, stored);
  if (rc != 0) {
    SiteLog(2, "Call Function[GetSubShelf] Failed! errCode[%d]", static_cast<int>(rc));
    return rc;
  }
  if (stored.iRackId != 0) {
    rc = db.UpdateSubShelf(sh);
    if (rc != 0) SiteLog(2, "oCInventoryRackDB.UpdateSubShelf Failed! errCode[%d]", static_cast<int>(rc));
  } else {
    rc = db.InsertSubShelf(sh);
    if (rc != 0) SiteLog(2, "oCInventoryRackDB.InsertSubShelf Failed! errCode[%d]", static_cast<int>(rc));
  }
  if (rc != 0) return rc;
  rc = db.GetSiteIDByName(sh.strSiteName, sh.iSiteRoomId);
  if (rc != 0) {
    SiteLog(2, "Call Function[GetSiteIDByName] Failed! errCode[%d]", static_cast<int>(rc));
    return rc;
  }
  // The position row stays written; a room named but not found is answered
  // as such rather than as a success, a script that names no room places the
  // shelf without one.
  if (sh.iSiteRoomId == 0) {
    SiteLog(2, "SiteID Not Exsit! ");
    return sh.strSiteName.empty() ? 0 : static_cast<uint32_t>(INV_ERR_NO_ROOM);
  }
  rc = db.GetRelationRackAndSite(sh.iRackId, sh.iSiteRoomId);
  if (rc != 0) {
    SiteLog(2, "Call Function[GetRelationRackAndSite] Failed! errCode[%d]", static_cast<int>(rc));
    return rc;
  }
  stRackPosInfo rel;
  rel.iSiteId = sh.iSiteRoomId;
  rel.strSiteNm = sh.strSiteName;
  rel.iRackId = sh.iRackId;
  rel.strRackNm = sh.strRackName;
  rel.iResType = 1;
  return db.InsertRelationRackAndSite(rel);
}
