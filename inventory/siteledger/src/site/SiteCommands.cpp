// The site commands, the rooms of network managers, the rack lookups and the
// site-rack relation commands.
#include "SiteCommands.h"

#include <vector>

#include "RackManager.h"
#include "VUDOTaskContext.h"
#include "ZetoTask.h"
#include "asninventorymgr.h"
#include "qinventoryequipmenttree.h"

namespace siteledger {

// Helpers of the handlers and the site manager.
inline namespace site_detail {

using namespace asninventorymgr;

// Copies a site from the message into the internal record; ToAsn is the reverse. A new site field
// has to be added to both, or it is lost in one direction. The message's strRoom corresponds to
// strRoomId here.
CInventorySiteInfo FromAsn(const AsnInventorySite& a) {
  CInventorySiteInfo s;
  s.iSiteId = static_cast<int32_t>(a.iSiteID.Value());
  s.strSiteName = a.strSiteName.str();
  s.strParentSiteNm = a.strParentSiteNm.str();
  s.strCountry = a.strCountry.str();
  s.strProvince = a.strProvince.str();
  s.strCity = a.strCity.str();
  s.strLocation = a.strLocation.str();
  s.strRoomId = a.strRoom.str();
  s.iCableArrage = static_cast<int32_t>(a.iCableArrage.Value());
  s.iHaveFloor = static_cast<int32_t>(a.iHaveFloor.Value());
  s.iFoorHeight = static_cast<int32_t>(a.iFoorHeight.Value());
  s.strMemo = a.strMemo.str();
  s.strUserMarker = a.strUserMarker.str();
  return s;
}

// Fills a reply entry. The item's iErrCode has no place in the message; failures reach the client
// through the error list instead.
void ToAsn(const CInventorySiteInfo& s, AsnInventorySite& a) {
  a.iSiteID = s.iSiteId;
  a.strSiteName = s.strSiteName;
  a.strParentSiteNm = s.strParentSiteNm;
  a.strCountry = s.strCountry;
  a.strProvince = s.strProvince;
  a.strCity = s.strCity;
  a.strLocation = s.strLocation;
  a.strRoom = s.strRoomId;
  a.iCableArrage = s.iCableArrage;
  a.iHaveFloor = s.iHaveFloor;
  a.iFoorHeight = s.iFoorHeight;
  a.strMemo = s.strMemo;
  a.strUserMarker = s.strUserMarker;
}

// Converts the request list in its order and leaves out null entries, so the result may be shorter
// than Count().
std::vector<CInventorySiteInfo> Sites(const AsnInventorySiteList& l) {
  std::vector<CInventorySiteInfo> v;
  for (unsigned long i = 0; i < l.Count(); ++i)
    if (const AsnInventorySite* a = l.At(i)) v.push_back(FromAsn(*a));
  return v;
}

// A template field that is present marks its column for change; its value is not read. The new
// value comes from the site record at the same position. The ten flags are those that
// ModifySiteData binds.
SiteColumns Columns(const AsnInventorySiteTemplate& t) {
  SiteColumns c;
  c.parent = !t.strParentSiteNm.IsNull();
  c.country = !t.strCountry.IsNull();
  c.province = !t.strProvince.IsNull();
  c.city = !t.strCity.IsNull();
  c.location = !t.strLocation.IsNull();
  c.room = !t.strRoom.IsNull();
  c.cable = !t.iCableArrage.IsNull();
  c.haveFloor = !t.iHaveFloor.IsNull();
  c.floorHeight = !t.iFoorHeight.IsNull();
  c.memo = !t.strMemo.IsNull();
  return c;
}

// The per-item loop: items run in order while the task goes on; the result
// is 0 when one item succeeded, else the nothing-done code.
template <class Item, class Op, class NameOf>
uint32_t ItemLoop(std::vector<Item>& items, std::vector<uint32_t>& codes, uint32_t noneCode, Op op, NameOf name,
                  std::list<stErrInfo>& errors, std::vector<Item>& done) {
  // Stays at the nothing-done code until the first success, and later failures do not set it back.
  // Three items with codes 0, 5, 0 give the result 0, two entries in done and one in errors, so
  // callers must read the error list even when the result is 0.
  uint32_t result = noneCode;
  // Sized before the loop, so the vector has one place per item even when the loop ends early, and
  // callers can copy the codes back by index.
  codes.assign(items.size(), 0);
  for (size_t i = 0; i < items.size(); ++i) {
    // Asked before each item, so a stop takes effect between items and not within one. What was
    // finished stays done and is kept in the output lists.
    if (!TaskGoesOn()) return result;
    // The item is passed by reference and may be changed by op; a created site gets its id this
    // way. The copy into done is taken afterwards and includes the change.
    const uint32_t rc = op(items[i]);
    codes[i] = rc;
    if (rc != 0) {
      errors.push_back(stErrInfo{name(items[i]), rc});
      // Progress counts finished items from 1, failed ones included: with four items the second
      // reports 2 of 4.
      ItemProgress(i + 1, items.size());
    } else {
      ItemProgress(i + 1, items.size());
      done.push_back(items[i]);
      result = 0;
    }
  }
  return result;
}

// The racks of a rack-list answer.
void AppendRacks(const std::list<stRackIDAndName>& racks, AsnRackIDAndNameList& out) {
  for (const stRackIDAndName& e : racks) {
    // Append creates the entry inside the reply list and returns a pointer to it, so it is filled
    // in place.
    AsnRackIDAndName* o = out.Append();
    o->iRackId = e.iRackId;
    o->strRackName = e.strRackName;
    o->iResType = e.iResType;
  }
}

}  // namespace site_detail

// Shows the pattern of the writing commands that handle lists: get the typed messages, open the
// run, convert the request, let the manager loop over the items, then fill the reply and write the
// log. The reply lists only the created sites, while the log gets an entry for each site converted
// from the request.
void OnCreateSite(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  auto [q, a] = Typed<AsnInventorySiteNewReq>(req, rsp, &AsnInventorySiteNewRsp::erroResult);
  if (q == nullptr) return;
  // The create, delete, modify and marker commands name this same site lock. The two rack list
  // commands name the rackList lock instead.
  WriterRun run(ModuleLocks().site, a->erroResult.get(), task, static_cast<long>(q->iMissionId.Value()));
  // If the run does not open, the handler ends before it touches the database.
  if (!run.Open()) return;
  std::vector<CInventorySiteInfo> in = Sites(q->oInventorySiteLst), done;
  std::list<stErrInfo> errors;
  const uint32_t rc = CInventorySiteMgr().CreateSite(in, done, errors);
  FillErrInfoReturn(a->erroResult.get(), errors, rc);
  // Taken from done and not from in, because the reply should name only stored sites.
  for (const CInventorySiteInfo& s : done) ToAsn(s, *a->oAsnInventorySiteList.Append());
  const uint32_t user = LogUserOf(q->iUserID);
  // Goes over the request items, whose iErrCode the manager has set, so that failed sites are
  // logged too and with their own codes.
  for (const CInventorySiteInfo& s : in)
    InvWriteLog(s.iErrCode, task, InvFormatRes("INVCMDCODE_CREATE_SITE", s.strSiteName.c_str()), user);
  // A cancelled creation ends without its 100.
  if (!run.Context().IsCanceled()) run.Context().SendProgress(100);
}

// Deletes the listed sites one by one. Each site has its own transaction, so a failure at the
// second site does not bring back the first.
void OnDelSite(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  auto [q, a] = Typed<AsnInventorySiteDelReq>(req, rsp, &AsnInventorySiteDelRsp::result);
  if (q == nullptr) return;
  WriterRun run(ModuleLocks().site, a->result.get(), task, static_cast<long>(q->iMissionID.Value()));
  if (!run.Open()) return;
  std::vector<stSiteNmAndId> in, done;
  for (unsigned long i = 0; i < q->lstSiteIdAndNm.Count(); ++i)
    if (const AsnInventorySiteNmAndId* e = q->lstSiteIdAndNm.At(i))
      in.push_back(stSiteNmAndId{e->strSiteNm.str(), static_cast<int32_t>(e->iSiteId.Value()), 0});
  std::list<stErrInfo> errors;
  const uint32_t rc = CInventorySiteMgr().DelSite(in, done, errors);
  if (rc != 0) SiteLog(2, "Call Function[DelSite] Failed! errCode[%d]", static_cast<int>(rc));
  FillErrInfoReturn(a->result.get(), errors, rc);
  for (const stSiteNmAndId& e : done) {
    AsnInventorySiteNmAndId* o = a->lstSiteIdAndNm.Append();
    o->iSiteId = e.iSiteId;
    o->strSiteNm = e.strSiteNm;
  }
  const uint32_t user = LogUserOf(q->iUserID);
  for (const stSiteNmAndId& e : in)
    InvWriteLog(e.iErrCode, task, InvFormatRes("INVCMDCODE_DEL_SITE", e.strSiteNm.c_str()), user);
  // Sent after the reply and the log entries are complete.
  run.Context().SendProgress(100);
}

void OnModifySite(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11534645);
  auto [q, a] = Typed<AsnInventorySiteModifyReq>(req, rsp, &AsnInventorySiteModifyRsp::result);
  if (q == nullptr) return;
  WriterRun run(ModuleLocks().site, a->result.get(), task, static_cast<long>(q->iMissionId.Value()));
  if (!run.Open()) return;
  // Sites and templates travel as two parallel lists: the template at position i says which
  // columns of the site at position i change.
  std::vector<CInventorySiteInfo> in = Sites(q->oAsnInventorySiteList), done;
  std::vector<SiteColumns> cols;
  for (unsigned long i = 0; i < q->oSiteTemplateList.Count(); ++i)
    if (const AsnInventorySiteTemplate* t = q->oSiteTemplateList.At(i)) cols.push_back(Columns(*t));
  std::list<stErrInfo> errors;
  const uint32_t rc = CInventorySiteMgr().ModifySite(cols, in, done, errors);
  if (rc != 0) SiteLog(2, "Call Function[ModifySite] Failed!");
  FillErrInfoReturn(a->result.get(), errors, rc);
  for (const CInventorySiteInfo& s : done) ToAsn(s, *a->oAsnInventorySiteList.Append());
  const uint32_t user = LogUserOf(q->iUserID);
  for (const CInventorySiteInfo& s : in)
    InvWriteLog(s.iErrCode, task, InvFormatRes("INVCMDCODE_MODIFY_SITE", s.strSiteName.c_str()), user);
  run.Context().SendProgress(100);
}

// Stores markers with the same message types as OnModifySite, but without templates: only the
// marker is written, to the user's own row.
void OnSetSiteMarker(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  auto [q, a] = Typed<AsnInventorySiteModifyReq>(req, rsp, &AsnInventorySiteModifyRsp::result);
  if (q == nullptr) return;
  WriterRun run(ModuleLocks().site, a->result.get(), task, static_cast<long>(q->iMissionId.Value()));
  if (!run.Open()) return;
  std::vector<CInventorySiteInfo> in = Sites(q->oAsnInventorySiteList), done;
  // A marker belongs to the user behind the token, not to the id a request names.
  const int32_t owner = CallerUserId(static_cast<int32_t>(q->iUserID.Value()));
  std::list<stErrInfo> errors;
  const uint32_t rc = CInventorySiteMgr().SetSite(in, owner, done, errors);
  if (rc != 0) SiteLog(2, "Call Function[ModifySite] Failed!");
  FillErrInfoReturn(a->result.get(), errors, rc);
  for (const CInventorySiteInfo& s : done) {
    AsnInventorySite* o = a->oAsnInventorySiteList.Append();
    // Only id and marker are returned, as nothing else of the site has changed.
    o->iSiteID = s.iSiteId;
    o->strUserMarker = s.strUserMarker;
  }
  // The marker's display name is optional. Without the null test the access through get() would
  // fail for a request that leaves it out; such a request is logged with the plain word
  // UserMarker.
  const std::string label = !q->strUserMarkerNm.IsNull() ? q->strUserMarkerNm.get()->str() : "UserMarker";
  const uint32_t user = LogUserOf(q->iUserID);
  for (const CInventorySiteInfo& s : in)
    InvWriteLog(
        s.iErrCode, task,
        InvFormatRes("INVCMDCODE_SET_SITE_MARKER", s.strSiteName.c_str(), label.c_str(), s.strUserMarker.c_str()),
        user);
  run.Context().SendProgress(100);
}

// Reads sites through the filter of the request. It needs no WriterRun, so it reports no progress
// and takes no site lock.
void OnQuerySite(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11534646);
  auto [q, a] = Typed<AsnInventorySiteQueryReq>(req, rsp, &AsnInventorySiteQueryRsp::erroResult);
  if (q == nullptr) return;
  // Sites are no credential: any caller reads them; the markers read are
  // only those of the user behind the token (none without one).
  (void)task;
  std::list<CInventorySiteInfo> sites;
  const int32_t user = CallerUserId(static_cast<int32_t>(q->iUserID.Value()));
  uint32_t rc = CInventorySiteMgr().QuerySite(&q->oAsnFilterCondlst, user, sites);
  if (rc != 0) {
    SiteLog(2, "Call Function[QuerySite] failed! errCode[%d]", static_cast<int>(rc));
    // After a failure the reply carries the code and no sites.
    sites.clear();
  }
  *a->erroResult->result.GetOrCreate() = rc;
  for (const CInventorySiteInfo& s : sites) ToAsn(s, *a->oAsnInventorySiteList.Append());
}

// Creates one site for a script. Unlike OnCreateSite, a name that is already stored leads to an
// update of that site and not to an error. The reply holds only a code.
void OnCreateSiteForScript(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  auto [q, a] = Typed<qinventoryequipmenttree::QAsnCreateEqRoomReq>(
      req, rsp, &qinventoryequipmenttree::QAsnCreateEqRoomRsp::result);
  if (q == nullptr) return;
  // A script writer is checked like a client writer; server processes pass.
  uint32_t rc = CheckWriter(task);
  if (rc == 0) {
    const qinventoryequipmenttree::QAsnEquipmentRoomInfo& r = *q->equipmentRoomInfo;
    CInventorySiteInfo s;
    s.strSiteName = r.name.str();
    // These fields are optional. One that is absent keeps the default of CInventorySiteInfo, and
    // the null test is needed before get() is followed.
    if (r.country.get() != nullptr) s.strCountry = r.country.get()->str();
    if (r.province.get() != nullptr) s.strProvince = r.province.get()->str();
    if (r.city.get() != nullptr) s.strCity = r.city.get()->str();
    if (r.location.get() != nullptr) s.strLocation = r.location.get()->str();
    if (r.cableArrange.get() != nullptr) s.iCableArrage = r.cableArrange.get()->Value();
    if (r.haveFloor.get() != nullptr) s.iHaveFloor = r.haveFloor.get()->Value();
    if (r.floorHeight.get() != nullptr) s.iFoorHeight = r.floorHeight.get()->Value();
    if (r.memo.get() != nullptr) s.strMemo = r.memo.get()->str();
    // The overload for a single site, which passes script as true down to CreateSiteData.
    rc = CInventorySiteMgr().CreateSite(s);
    if (rc != 0) SiteLog(2, "Call Function[CreateSite] For script failed! errCode[%d]", static_cast<int>(rc));
  }
  SetCode(a->result.get(), rc);
}

// Returns the room of a network manager. Code 0 with room id 0 and an empty name means that no
// room is assigned, because the query leaves the start values below untouched.
void OnGetRoomName(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11534695);
  auto [q, a] = Typed<qinventoryequipmenttree::QAsnGetRoomNameReq>(
      req, rsp, &qinventoryequipmenttree::QAsnGetRoomNameRsp::result);
  if (q == nullptr) return;
  // A read of no credential and no other user's data: no caller check.
  (void)task;
  int32_t roomId = 0;
  std::string roomName;
  uint32_t rc = CInventorySiteMgr().GetRoomNmOfNM(q->nmName.str(), q->nmID.Value(), roomId, roomName);
  if (rc != 0) SiteLog(2, "Call Function[GetRoomNmOfNM] failed!");
  SetCode(a->result.get(), rc);
  // Name and id are set only on success, so a failed reply carries just the code.
  if (rc == 0) {
    a->roomName = roomName;
    a->roomID = roomId;
  }
}

// Assigns a network manager to a room by name and replaces an earlier assignment. The room must
// already exist; otherwise the reply carries INV_ERR_NO_ROOM.
void OnImportRoomName(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11534696);
  auto [q, a] = Typed<qinventoryequipmenttree::QAsnImportRoomNameReq>(
      req, rsp, &qinventoryequipmenttree::QAsnImportRoomNameRsp::result);
  if (q == nullptr) return;
  uint32_t rc = CheckWriter(task);
  if (rc == 0) {
    stNMInfo nm{q->nmID.Value(), q->nmName.str()};
    const std::string room = q->roomName.str();
    rc = CInventorySiteMgr().SetRoomNmAndNM(nm, room);
    if (rc != 0) SiteLog(2, "Call Function[SetRoomNmAndNM] failed! errCode[%d]", static_cast<int>(rc));
  }
  SetCode(a->result.get(), rc);
}

// Lists the racks of a site, or those of one type across sites when the request's site id is 0.
void OnQueryRackList(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11534649);
  auto [q, a] = Typed<AsnInventoryQueryRackListReq>(req, rsp, &AsnInventoryQueryRackListRsp::erroResult);
  if (q == nullptr) return;
  (void)task;  // a read of no credential and no other user's data: no caller check
  std::list<stRackIDAndName> racks;
  const int32_t site = static_cast<int32_t>(q->iSiteID.Value());
  uint32_t rc = CInventorySiteMgr().QueryRackInfo(site, static_cast<int32_t>(q->iResType.Value()), racks);
  if (rc != 0) {
    SiteLog(2, "Call Fucntion[QueryRackInfo] Failed! pReq->iSiteID[%d], errCode[%d]", site, static_cast<int>(rc));
  }
  SetCode(a->erroResult.get(), rc);
  // Needs no test of rc: QueryRackData appends nothing when it fails, so the list is empty then.
  AppendRacks(racks, a->oAsnRackIDAndNmList);
}

// Offers the racks that can still be placed. The entries are returned with type 1, which
// QueryNotAddRackData fills in.
void OnQueryRackNotInSite(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11534650);
  auto [q, a] = Typed<AsnQueryRackListNotInSiteReq>(req, rsp, &AsnQueryRackListNotInSiteRsp::erroResult);
  if (q == nullptr) return;
  (void)task;  // a read of no credential and no other user's data: no caller check
  std::list<stRackIDAndName> racks;
  uint32_t rc = CInventorySiteMgr().QueryNotAddRack(racks);
  if (rc != 0) {
    SiteLog(2, "Call Function[QueryNotAddRack] failed!errCode[%d]", static_cast<int>(rc));
  }
  SetCode(a->erroResult.get(), rc);
  AppendRacks(racks, a->oAsnRackIDAndNmList);
}

// Returns the distinct rack types. A failed query arrives as INV_ERR_RACK_TYPES, since the rack
// store hides the database code behind it.
void OnQueryRackType(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11534657);
  auto [q, a] = Typed<AsnQueryRackTypeReq>(req, rsp, &AsnQueryRackTypeRsp::erroResult);
  if (q == nullptr) return;
  (void)task;  // a read of no credential and no other user's data: no caller check
  std::list<std::string> types;
  uint32_t rc = CInventoryRackMgr().QueryRakType(types);
  if (rc != 0) {
    SiteLog(2, "Call Function[CInventoryRackMgr::QueryRakType] failed! errCode[%d]", static_cast<int>(rc));
  }
  SetCode(a->erroResult.get(), rc);
  // Append returns a pointer to the new list entry, and the text is assigned to what it points to.
  for (const std::string& t : types) *a->oAsnRackTypeList.Append() = t;
}

// Places a list of racks in one site. The request names the site once, and its id and name are
// copied into each rack record, since the relation row stores both.
void OnAddRackList(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  auto [q, a] = Typed<AsnInventoryAddRackReq>(req, rsp, &AsnInventoryAddRackRsp::erroResult);
  if (q == nullptr) return;
  WriterRun run(ModuleLocks().rackList, a->erroResult.get(), task, static_cast<long>(q->iMissionId.Value()));
  if (!run.Open()) return;
  std::vector<stRackPosInfo> in, done;
  for (unsigned long i = 0; i < q->oAsnRackIDAndNmList.Count(); ++i) {
    const AsnRackIDAndName* e = q->oAsnRackIDAndNmList.At(i);
    // A null entry ends the list here, whereas Sites() passes over null entries and goes on.
    if (e == nullptr) break;
    stRackPosInfo r;
    r.iSiteId = static_cast<int32_t>(q->iSiteID.Value());
    r.strSiteNm = q->strSiteName.str();
    r.iRackId = static_cast<int32_t>(e->iRackId.Value());
    r.strRackNm = e->strRackName.str();
    r.iResType = static_cast<int32_t>(e->iResType.Value());
    in.push_back(r);
  }
  std::list<stErrInfo> errors;
  const uint32_t rc = CInventorySiteMgr().AddRack(in, done, errors);
  if (rc != 0) SiteLog(2, "Call Function[AddRack] Failed!");
  FillErrInfoReturn(a->erroResult.get(), errors, rc);
  std::string names;
  for (const stRackPosInfo& r : done) {
    AsnRackIDAndName* o = a->oAsnRackIDAndNmList.Append();
    o->iRackId = r.iRackId;
    o->strRackName = r.strRackNm;
    o->iResType = r.iResType;
    // Joins the names of the placed racks with commas and without a leading one: A and B give
    // "A,B". If nothing was placed the text stays empty.
    names += (names.empty() ? "" : ",") + r.strRackNm;
  }
  // One log entry covers the whole request, unlike the site commands with one per site. When some
  // racks failed, its code is not 0 although the names list those that were placed.
  InvWriteLog(rc, task, InvFormatRes("INVCMDCODE_ADD_RACKLIST", q->strSiteName.str().c_str(), names.c_str()),
              LogUserOf(q->iUserID));
  run.Context().SendProgress(100);
}

// Removes a list of racks from their site. The type is taken from each entry, so one request can
// hold racks and network managers together.
void OnDelRackList(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  auto [q, a] = Typed<AsnInventoryDelRackReq>(req, rsp, &AsnInventoryDelRackRsp::erroResult);
  if (q == nullptr) return;
  WriterRun run(ModuleLocks().rackList, a->erroResult.get(), task, static_cast<long>(q->iMissionId.Value()));
  if (!run.Open()) return;
  std::vector<stRackIDAndName> in, done;
  for (unsigned long i = 0; i < q->oAsnRackIDAndNmList.Count(); ++i) {
    const AsnRackIDAndName* e = q->oAsnRackIDAndNmList.At(i);
    if (e == nullptr) break;
    stRackIDAndName r;
    r.iRackId = static_cast<int32_t>(e->iRackId.Value());
    r.strRackName = e->strRackName.str();
    r.iResType = static_cast<int32_t>(e->iResType.Value());
    in.push_back(r);
  }
  std::list<stErrInfo> errors;
  const int32_t site = static_cast<int32_t>(q->iSiteID.Value());
  const uint32_t rc = CInventorySiteMgr().DelRack(site, in, done, errors);
  if (rc != 0) SiteLog(2, "Call Function[DelRack] failed!errCode[%d]", static_cast<int>(rc));
  FillErrInfoReturn(a->erroResult.get(), errors, rc);
  std::string names;
  for (const stRackIDAndName& r : done) {
    AsnRackIDAndName* o = a->oAsnRackIDAndNmList.Append();
    o->iRackId = r.iRackId;
    o->strRackName = r.strRackName;
    // Built like the list of placed racks: separated by commas, removed racks only.
    names += (names.empty() ? "" : ",") + r.strRackName;
  }
  InvWriteLog(rc, task, InvFormatRes("INVCMDCODE_DEL_RACKLIST", q->strSiteName.str().c_str(), names.c_str()),
              LogUserOf(q->iUserID));
  run.Context().SendProgress(100);
}

}  // namespace siteledger

// ---- the site manager: the item loops of the site and relation commands ----

using siteledger::ItemProgress;
using siteledger::TaskGoesOn;

// Creates the sites one after another and reports per site. The result is 0 once one site was
// created; errors names the others with their codes.
uint32_t CInventorySiteMgr::CreateSite(std::vector<CInventorySiteInfo>& sites, std::vector<CInventorySiteInfo>& created,
                                       std::list<stErrInfo>& errors) {
  if (sites.empty()) return INV_ERR_CREATE_NONE;
  std::vector<uint32_t> codes;
  uint32_t rc = siteledger::ItemLoop(
      sites, codes, INV_ERR_CREATE_NONE,
      [](CInventorySiteInfo& s) { return CInventorySiteDB().CreateSiteData(s, false); },
      [](const CInventorySiteInfo& s) { return s.strSiteName; }, errors, created);
  // The loop fills a separate vector because it is generic and knows nothing of iErrCode. The
  // handler's log needs the code on the item.
  for (size_t i = 0; i < codes.size(); ++i) sites[i].iErrCode = codes[i];
  if (rc != 0) SiteLog(2, "Call Funciton[CInventorySiteMgr::CreateSite] Failed!");
  return rc;
}

// Creates or updates a single site for a script. It runs outside the item loop, so there is
// neither progress nor a check for cancellation.
uint32_t CInventorySiteMgr::CreateSite(CInventorySiteInfo& site) {
  const uint32_t rc = CInventorySiteDB().CreateSiteData(site, true);
  if (rc != 0) SiteLog(2, "Call Function[CreateSiteData] Failed! errCode[%d]", static_cast<int>(rc));
  return rc;
}

// Deletes each site in a transaction of its own and collects the outcomes; the result is 0 once
// one site is gone.
uint32_t CInventorySiteMgr::DelSite(std::vector<stSiteNmAndId>& sites, std::vector<stSiteNmAndId>& deleted,
                                    std::list<stErrInfo>& errors) {
  if (sites.empty()) return INV_ERR_DEL_NONE;
  std::vector<uint32_t> codes;
  uint32_t rc = siteledger::ItemLoop(
      sites, codes, INV_ERR_DEL_NONE,
      [](stSiteNmAndId& e) {
        const uint32_t c = CInventorySiteDB().DelSiteData(e.iSiteId);
        if (c != 0) SiteLog(2, "Call Function[CInventorySiteDB::DelSiteData] Failed! iSiteID[%d]", e.iSiteId);
        return c;
      },
      [](const stSiteNmAndId& e) { return e.strSiteNm; }, errors, deleted);
  for (size_t i = 0; i < codes.size(); ++i) sites[i].iErrCode = codes[i];
  return rc;
}

// Changes sites by their templates, paired by position. A site is updated only if its id and name
// match a stored one, so a wrong pair gives INV_ERR_NO_SITE and no update.
uint32_t CInventorySiteMgr::ModifySite(const std::vector<SiteColumns>& templates,
                                       std::vector<CInventorySiteInfo>& sites, std::vector<CInventorySiteInfo>& changed,
                                       std::list<stErrInfo>& errors) {
  if (templates.empty()) return INV_ERR_MODIFY_NONE;
  // Only complete pairs are worked on. Three sites with two templates give two pairs, and the
  // third site is not changed; surplus templates are ignored too.
  std::vector<CInventorySiteInfo> pairs(sites.begin(),
                                        sites.begin() + static_cast<long>(std::min(sites.size(), templates.size())));
  size_t n = 0;
  std::vector<uint32_t> codes;
  uint32_t rc = siteledger::ItemLoop(
      pairs, codes, INV_ERR_MODIFY_NONE,
      [&](CInventorySiteInfo& s) {
        // Relies on ItemLoop calling op once per item and in order, which keeps n equal to the
        // item's index. Calling op twice for an item or out of order would apply the wrong
        // template.
        const SiteColumns& c = templates[n++];
        CInventorySiteDB db;
        // The cast gives both returns of the lambda the same type, which its deduced return type
        // requires. A failed lookup query is reported with this code as well.
        if (!db.IsSiteExsit(s.iSiteId, s.strSiteName)) return static_cast<uint32_t>(INV_ERR_NO_SITE);
        return db.ModifySiteData(c, s, false);
      },
      [](const CInventorySiteInfo& s) { return s.strSiteName; }, errors, changed);
  // pairs is a copy of the front of sites, so index i means the same site in both.
  for (size_t i = 0; i < codes.size(); ++i) sites[i].iErrCode = codes[i];
  return rc;
}

// Stores the markers of one user, for whom the handler has determined the id. An empty list is a
// success here, while creating, deleting and modifying return a nothing-done code for it.
uint32_t CInventorySiteMgr::SetSite(std::vector<CInventorySiteInfo>& sites, int32_t userId,
                                    std::vector<CInventorySiteInfo>& stored, std::list<stErrInfo>& errors) {
  if (sites.empty()) return 0;
  std::vector<uint32_t> codes;
  uint32_t rc = siteledger::ItemLoop(
      sites, codes, INV_ERR_MODIFY_NONE,
      [userId](CInventorySiteInfo& s) { return CInventorySiteDB().SetSiteData(userId, s); },
      [](const CInventorySiteInfo& s) { return s.strSiteName; }, errors, stored);
  for (size_t i = 0; i < codes.size(); ++i) sites[i].iErrCode = codes[i];
  return rc;
}

// Passes the query on and logs a failure. The list is filled by appending, so the caller provides
// an empty one.
uint32_t CInventorySiteMgr::QuerySite(const asninv_slidewindow::AsnDmfCommonFilterConditionList* conditions,
                                      int32_t userId, std::list<CInventorySiteInfo>& sites) {
  uint32_t rc = CInventorySiteDB().QuerySiteData(conditions, userId, sites);
  if (rc != 0) SiteLog(2, "Call Function[QuerySiteData] failed! errCode[%d]", static_cast<int>(rc));
  return rc;
}

uint32_t CInventorySiteMgr::GetRoomNmOfNM(const std::string& nmName, int32_t nmId, int32_t& roomId,
                                          std::string& roomName) {
  // The record takes the id first, the reverse of this method's parameter order.
  stNMInfo nm{nmId, nmName};
  uint32_t rc = CInventorySiteDB().GetRoomNmOfNMData(nm, roomId, roomName);
  if (rc != 0)
    SiteLog(2, " CInventorySiteMgr::GetRoomNmOfNM call Function[GetRoomNmOfNMData] failed! %s", nmName.c_str());
  return rc;
}

uint32_t CInventorySiteMgr::SetRoomNmAndNM(const stNMInfo& nm, const std::string& roomName) {
  uint32_t rc = CInventorySiteDB().ImpotRoomAndNMData(nm, roomName);
  if (rc != 0)
    SiteLog(2, " CInventorySiteMgr::SetRoomNmAndNM call Function[ImpotRoomAndNMData] failed! %s, %s",
            nm.strNMNm.c_str(), roomName.c_str());
  return rc;
}

// The store method takes the list before the kind. siteId and kind are both int32_t, so the
// compiler would not notice if the two were exchanged.
uint32_t CInventorySiteMgr::QueryRackInfo(int32_t siteId, int32_t kind, std::list<stRackIDAndName>& racks) {
  uint32_t rc = CInventorySiteDB().QueryRackData(siteId, racks, kind);
  if (rc != 0) SiteLog(2, "Call Function[QueryRackData] Failed!");
  return rc;
}

uint32_t CInventorySiteMgr::QueryNotAddRack(std::list<stRackIDAndName>& racks) {
  uint32_t rc = CInventorySiteDB().QueryNotAddRackData(racks);
  if (rc != 0) SiteLog(2, "Call Function[QueryNotAddRackData] Failed!");
  return rc;
}

// Places racks one by one and, unlike ItemLoop, returns 0 only if nothing failed and the loop ran
// to its end. Of three racks, three failures give INV_ERR_PLACE_ALL_FAILED and one failure gives
// INV_ERR_PLACE_SOME_FAILED. Racks already placed stay placed in either case.
uint32_t CInventorySiteMgr::AddRack(std::vector<stRackPosInfo>& racks, std::vector<stRackPosInfo>& placed,
                                    std::list<stErrInfo>& errors) {
  size_t failed = 0;
  bool stopped = false;
  for (size_t k = 0; k < racks.size(); ++k) {
    if (!TaskGoesOn()) {
      // Remembered because a loop that was stopped may have no failures at all and would otherwise
      // look complete.
      stopped = true;
      break;
    }
    const uint32_t rc = CInventorySiteDB().AddRackData(racks[k]);
    ItemProgress(k + 1, racks.size());
    if (rc == 0) {
      placed.push_back(racks[k]);
    } else {
      ++failed;
      errors.push_back(stErrInfo{racks[k].strRackNm, rc});
    }
  }
  // The test for an empty list is needed because 0 failures of 0 racks would count as all failed.
  // An empty request returns 0.
  if (!racks.empty() && failed == racks.size()) return INV_ERR_PLACE_ALL_FAILED;
  // A stop also ends here, even before the first rack. If one of three racks fails and the task is
  // then stopped, failed is 1 and not 3, so the code is the one for a partial result.
  if (failed != 0 || stopped) return INV_ERR_PLACE_SOME_FAILED;
  return 0;
}

uint32_t CInventorySiteMgr::DelRack(int32_t siteId, std::vector<stRackIDAndName>& racks,
                                    std::vector<stRackIDAndName>& removed, std::list<stErrInfo>& errors) {
  // Follows the rule of the site loops, not that of AddRack: one recorded removal turns the result
  // to 0 and later failures leave it there. An empty list returns this start value.
  uint32_t rc = INV_ERR_REMOVE_NONE;
  for (size_t k = 0; k < racks.size(); ++k) {
    const uint32_t c = CInventorySiteDB().DelRackData(siteId, racks[k], racks[k].iResType);
    if (c == 0) {
      if (!TaskGoesOn()) break;
      ItemProgress(k + 1, racks.size());
      removed.push_back(racks[k]);
      rc = 0;
    } else {
      // The failure is recorded before the task state is asked, so the last error is reported even
      // when the loop stops right after it.
      errors.push_back(stErrInfo{racks[k].strRackName, c});
      if (!TaskGoesOn()) break;
      ItemProgress(k + 1, racks.size());
    }
  }
  return rc;
}

// Passes on the types in the order the query gives them; no sorting is added here or in the rack
// store.
uint32_t CInventoryRackMgr::QueryRakType(std::list<std::string>& types) {
  uint32_t rc = CInventoryRackDB().QueryRakTypeData(types);
  if (rc != 0) SiteLog(2, "Call Function[QueryRakTypeData] failed! errCode[%d]", static_cast<int>(rc));
  return rc;
}
