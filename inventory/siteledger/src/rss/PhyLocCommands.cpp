// The commands answered from the resource service: all rooms (0xb00508),
// all racks with their shelves (0xb0050c), all shelves (0xb00509), and the
// physical location of NEs (0x280065, 0xb0015d).
#include <map>

#include "RssAccess.h"
#include "SiteCommands.h"
#include "VUDOTrace.h"
#include "asninventorymgr.h"
#include "qinventoryequipmenttree.h"

void SiteLog(int level, const char* fmt, ...);

namespace siteledger {
namespace {

using namespace qinventoryequipmenttree;

void SetResult(qcommon::QAsnSingleReturn* r, int code, bool success) {
  if (r == nullptr) return;
  *r->retCode.GetOrCreate() = code;
  if (success) r->isSuccess = true;
}

void RoomToAsn(const CInventorySiteInfo& s, QAsnEquipmentRoomInfo& o) {
  o.name = s.strName;
  *o.siteName.GetOrCreate() = s.strSiteName;
  *o.country.GetOrCreate() = s.strCountry;
  *o.province.GetOrCreate() = s.strProvince;
  *o.city.GetOrCreate() = s.strCity;
  *o.location.GetOrCreate() = s.strLocation;
  *o.cableArrange.GetOrCreate() = s.iCableArrage;
  *o.haveFloor.GetOrCreate() = s.iHaveFloor;
  *o.floorHeight.GetOrCreate() = s.iFoorHeight;
  *o.memo.GetOrCreate() = s.strMemo;
}

void RackToAsn(const CInventoryRackInfo& r, QAsnCabinetInfo& o, bool withShelfNumber) {
  o.name = r.strName;
  o.equipmentRoomName = r.strSiteName;
  std::list<std::string> texts;
  ShelfRelationsToText(r.m_lstRackAndShelfRelation, texts);
  for (const std::string& t : texts) *o.containedShelfList.Append() = t;
  *o.cabinetType.GetOrCreate() = r.strType;
  *o.height.GetOrCreate() = r.iHeight;
  *o.width.GetOrCreate() = r.iWidth;
  *o.depth.GetOrCreate() = r.iDepth;
  *o.powerVoltag.GetOrCreate() = r.iVoltage;
  *o.powerBoxType.GetOrCreate() = r.strPowerType;
  *o.memo.GetOrCreate() = r.strMemo;
  if (withShelfNumber) {
    qcommon::QAsnNameAndValueString* e = o.exAttribList.GetOrCreate()->Append();
    e->name = std::string("ShelfNumber");
    e->value = std::to_string(r.iShelfNumber);
  }
}

// One room entry per room, in list order.
void FillRoomInfoRsp(const std::list<CInventorySiteInfo>& rooms, QAsnGetAllEquipmentRoomRsp& rsp) {
  QAsnEquipmentRoomInfoList* l = rsp.roomInfoList.GetOrCreate();
  for (const CInventorySiteInfo& s : rooms) RoomToAsn(s, *l->Append());
}

// One cabinet entry per rack, with its shelves and its shelf number.
void FillCabinetInfoRsp(const std::list<CInventoryRackInfo>& racks, QAsnGetAllCabinetRsp& rsp) {
  QAsnCabinetInfoList* l = rsp.cabinetInfoList.GetOrCreate();
  for (const CInventoryRackInfo& r : racks) RackToAsn(r, *l->Append(), true);
}

std::string NumberOrEmpty(int32_t v) { return v == -1 ? std::string() : std::to_string(v); }

std::set<uint32_t> IdSet(const qcommon::QAsnNEIDList& l) {
  std::set<uint32_t> ids;
  for (unsigned long i = 0; i < l.Count(); ++i)
    if (const AsnTinyInt* v = l.At(i)) ids.insert(static_cast<uint32_t>(v->Value()));
  return ids;
}

}  // namespace

// The rooms, racks and shelves of the resource service hold no user's data:
// their three readers check no caller.
void OnGetAllRooms(AsnType*, AsnType* rsp, ZetoGnlTask*) {
  OnAsnCmdRecvLog(11535624);
  auto* a = dynamic_cast<QAsnGetAllEquipmentRoomRsp*>(rsp);
  if (a == nullptr) return;
  std::list<CInventorySiteInfo> rooms;
  const int rc = GetRoomInfoFromODRS(rooms);
  if (rc != 0) SiteLog(2, "Call Function[GetRoomInfoFromODRS] failed:%d", rc);
  SetResult(a->result.get(), rc, rc == 0);
  if (rc != 0) return;
  FillRoomInfoRsp(rooms, *a);
}

void OnGetAllCabinets(AsnType*, AsnType* rsp, ZetoGnlTask*) {
  OnAsnCmdRecvLog(11535628);
  auto* a = dynamic_cast<QAsnGetAllCabinetRsp*>(rsp);
  if (a == nullptr) return;
  std::list<CInventoryRackInfo> racks;
  const int rc = GetRackInfoFromODRS(racks);
  if (rc != 0) SiteLog(2, "Call Function[GetRackInfoFromODRS] failed:%d", rc);
  SetResult(a->result.get(), rc, rc == 0);
  if (rc != 0) return;
  FillCabinetInfoRsp(racks, *a);
}

void OnGetSubshelves(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  OnAsnCmdRecvLog(11535625);
  auto* a = dynamic_cast<QAsnGetSubshelfInfoRsp*>(rsp);
  if (a == nullptr) return;
  if (req != nullptr) VUDO_util::AsnTrace(req, VUDO_util::GetDefaultDebugInterface());
  QAsnSubshelfInfoList* l = a->subshelfInfoList.GetOrCreate();
  std::list<CInventoryShelfInfo> shelves;
  const int rc = GetShelfInfoFromODRS(shelves);
  if (rc != 0) SiteLog(2, "Call Function[GetShelfInfoFromODRS] failed:%d", rc);
  SetResult(a->result.get(), rc, rc == 0);
  if (rc == 0) {
    for (const CInventoryShelfInfo& s : shelves) {
      QAsnSubshelfInfo* o = l->Append();
      o->neID = s.iNeId;
      o->neName = s.strNeName;
      o->roomID = s.iSiteRoomId;
      o->equipmentRoomName = s.strSiteName;
      o->cabinetName = s.strRackName;
      o->subshelfNO = std::to_string(s.iShelfNo);
      *o->subshelfPosition.GetOrCreate() = std::to_string(s.iPosInRack);
      *o->subshelfMemo.GetOrCreate() = s.strMemo;
    }
  }
  VUDO_util::AsnTrace(a, VUDO_util::GetDefaultDebugInterface());
}

namespace {

void FillPhyLocInfoRsp(const std::list<CInventoryShelfInfo>& shelves, const std::list<CInventorySiteInfo>& rooms,
                       const std::list<CInventoryRackInfo>& racks, QAsnGetPhysicalLocationInfoRsp& a) {
  for (const CInventoryShelfInfo& s : shelves) {
    QAsnSubshelfInfo* o = a.subshelfInfo.Append();
    o->neID = s.iNeId;
    o->neName = s.strNeName;
    o->roomID = s.iSiteRoomId;
    o->equipmentRoomName = s.strSiteName;
    o->cabinetName = s.strRackName;
    o->subshelfNO = NumberOrEmpty(s.iShelfNo);
    *o->subshelfPosition.GetOrCreate() = s.strPosInRackDesc;
    *o->subshelfMemo.GetOrCreate() = s.strMemo;
    *o->subshelfPosNo.GetOrCreate() = NumberOrEmpty(s.iPosInRack);
  }
  for (const CInventorySiteInfo& r : rooms) {
    QAsnEquipmentRoomInfo* o = a.equipmentRoomInfo.Append();
    RoomToAsn(r, *o);
    for (const CSiteAndRackRelation& rel : r.m_lstSiteAndRackRelation) {
      if (rel.m_iResType == 1) *o->containedCabinetList.Append() = rel.m_strRackName;
      if (rel.m_iResType == 2) *o->containedNMManagerList.Append() = rel.m_strRackName;
    }
  }
  for (const CInventoryRackInfo& r : racks) RackToAsn(r, *a.cabinetInfo.Append(), false);
}

}  // namespace

void OnGetPhyLocInfo(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(2621541);
  auto [q, a] = Typed<QAsnGetPhysicalLocationInfoReq, QAsnGetPhysicalLocationInfoRsp>(req, rsp);
  if (q == nullptr) return;
  if (const uint32_t right = CheckReader(task); right != 0)
    return SetResult(a->result.get(), static_cast<int>(right), false);
  const std::set<uint32_t> ids = IdSet(q->neIDList);
  const uint32_t user = LogUserOf(q->userID);
  bool allNes = false;
  const std::vector<NeGroup> groups = GetNeGroupByUserRight(user, ids, allNes);
  SiteLog(2, "the size of neGroup is :%d", static_cast<int>(groups.size()));
  std::list<CInventoryShelfInfo> shelves;
  std::list<CInventorySiteInfo> rooms;
  std::list<CInventoryRackInfo> racks;
  const int rc = GetPhyLocInfoByNeNativeId(groups, allNes, shelves, rooms, racks);
  if (rc != 0) SiteLog(2, "Call Function[GetPhyLocInfoByNeNativeId] For namenule! errCode[%d]", rc);
  FillPhyLocInfoRsp(shelves, rooms, racks, *a);
  SetResult(a->result.get(), rc, false);
}

void OnGetNeSiteInfo(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  auto [q, a] = Typed<asninventorymgr::AsnGetSiteInfoReq, asninventorymgr::AsnGetSiteInfoRsp>(req, rsp);
  if (q == nullptr) return;
  if (const uint32_t right = CheckReader(task); right != 0) {
    *a->result->retCode.GetOrCreate() = static_cast<int>(right);
    return;
  }
  std::set<uint32_t> ids;
  for (unsigned long i = 0; i < q->neIDList.Count(); ++i)
    if (const AsnInt* v = q->neIDList.At(i)) ids.insert(static_cast<uint32_t>(v->Value()));
  const uint32_t user = LogUserOf(q->userID);
  bool allNes = false;
  const std::vector<NeGroup> groups = GetNeGroupByUserRight(user, ids, allNes);
  std::list<CInventoryShelfInfo> shelves;
  std::list<CInventorySiteInfo> rooms;
  std::list<CInventoryRackInfo> racks;
  const int rc = GetPhyLocInfoByNeNativeId(groups, allNes, shelves, rooms, racks);
  if (rc != 0) {
    SiteLog(1, "Call Function[GetNESiteInfo] For namenule! errCode[%d]", rc);
    return;
  }
  std::map<int32_t, const CInventorySiteInfo*> byId;
  for (const CInventorySiteInfo& r : rooms) byId[r.iSiteId] = &r;
  *a->result->retCode.GetOrCreate() = 0;
  for (const CInventoryShelfInfo& s : shelves) {
    auto it = byId.find(s.iSiteRoomId);
    if (it == byId.end()) continue;
    asninventorymgr::AsnStructNeSiteInfo* o = a->neSiteList.Append();
    o->neID = s.iNeId;
    o->strRoomNm = it->second->strName;
    o->strCityNm = it->second->strCity;
    o->strSiteNm = it->second->strSiteName;
  }
}

}  // namespace siteledger
