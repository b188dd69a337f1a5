#pragma once
// The physical-location module "siteledger" of the inventory process: sites,
// rooms of network managers, site-rack relations, rack lookups and the
// where-clause builder of client filter conditions.

#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "DaoParam.h"
#include "ReflClassInfor.h"

class AsnErrInfoReturn;
class ZetoGnlTask;
namespace VUDO_util {
class TEDebugInterface;
}
namespace asninv_slidewindow {
class AsnDmfCommonFilterCondition;
class AsnDmfCommonFilterConditionList;
}  // namespace asninv_slidewindow

// Module error codes.
enum : uint32_t {
  INV_ERR_PLACE_ALL_FAILED = 0x42008120,   // no entry of a rack list was placed
  INV_ERR_PLACE_SOME_FAILED = 0x42008121,  // some entries of a rack list were not placed
  INV_ERR_SITE_INSERT = 0x42008150,        // inserting a new site failed
  INV_ERR_SITE_EXISTS = 0x42008151,        // a site of that name exists
  INV_ERR_RACK_TYPES = 0x42008153,         // reading the rack types failed
  INV_ERR_DEL_NONE = 0x42008158,           // no site of a delete request was deleted
  INV_ERR_CREATE_NONE = 0x42008159,        // no site of a create request was created
  INV_ERR_MODIFY_NONE = 0x4200815a,        // no site of a modify or marker request was changed
  INV_ERR_REMOVE_NONE = 0x4200815c,        // no entry of a rack list was removed
  INV_ERR_IN_SITE = 0x4200815d,            // the resource already stands in a site
  INV_ERR_CONDITION = 0x42008161,          // a filter condition cannot be rendered; also: unknown room
  INV_ERR_NO_ROOM = 0x42008161,            // the room named in a room import does not exist
  INV_ERR_NO_RESOURCE = 0x42008162,        // the resource is not stored with that id and name
  INV_ERR_NO_SITE = 0x42008163,            // the site to modify does not exist
  INV_ERR_RACK_INSERT = 0x42008150,        // inserting a rack or shelf row failed
  INV_ERR_RACK_EXISTS = 0x42008151,        // a rack of that name, or that shelf at that rack, is stored
  INV_ERR_READ = 0x42008153,               // a name check or a read of the shelf positions failed
  INV_ERR_RACK_CREATE_NONE = 0x42008154,   // allocating a rack id failed; no rack of a request was created
  INV_ERR_RACK_DEL_NONE = 0x42008155,      // deleting a rack row failed; no rack was deleted
  INV_ERR_RACK_MODIFY_NONE = 0x42008156,   // no rack of a change or marker request was changed
  INV_ERR_RACK_UPDATE = 0x42008157,        // updating a rack row failed
  INV_ERR_BAD_INPUT = 0x42008161,          // missing input, a bad sort column, a name too long, a transaction
  INV_ERR_NO_RACK = 0x42008163,            // the rack (by name) is not stored; a shelf that is nowhere
  INV_ERR_SHELF_INSTALLED = 0x42008164,    // the shelf stands in a rack already
  INV_ERR_INSTALL_STOPPED = 0x42008165,    // installation stopped at a refused or failed shelf
  INV_ERR_STATEMENTS_OFF = 0x420081f1,     // the data-access statements are switched off
  INV_ERR_LOCK = 0x420081f2,               // the module lock of the command cannot be taken
  INV_ERR_BAD_REQUEST = 0x420081f3,        // the request is missing or of the wrong class
};

// The module's debug channel "inv_siteledger" (null when the host has none).
VUDO_util::TEDebugInterface* GetSiteledgerDebugInterface();
// Writes a line at the level through the module channel (dropped without one).
void SiteLog(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// One failed item of a list command.
struct stErrInfo {
  std::string strObjName;
  uint32_t iErrCode = 0;
};

// Entry of the rack lists.
struct stRackIDAndName {
  int32_t iRackId = -1;
  std::string strRackName;
  int32_t iResType = -1;
  int32_t iRowNum = -1;
  int64_t iErrCode = 0;
};

// Relation parameter record.
struct stRackPosInfo {
  int32_t iSiteId = 0;
  std::string strSiteNm;
  int32_t iRackId = 0;
  std::string strRackNm;
  int32_t iResType = 1;
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot) {
    return refl::CClassInfor::InitClassInfor(slot, "stRackPosInfo", sizeof(stRackPosInfo),
                                             refl::ReflCreateOf<stRackPosInfo>, refl::ReflDestroyOf<stRackPosInfo>,
                                             &Register);
  }
  static void Register(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
    REFL_FIELD(ci, a, stRackPosInfo, iSiteId);
    REFL_FIELD(ci, a, stRackPosInfo, strSiteNm);
    REFL_FIELD(ci, a, stRackPosInfo, iRackId);
    REFL_FIELD(ci, a, stRackPosInfo, strRackNm);
    REFL_FIELD(ci, a, stRackPosInfo, iResType);
  }
};

struct stNMInfo {
  int32_t iNMId = 0;
  std::string strNMNm;
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot) {
    return refl::CClassInfor::InitClassInfor(slot, "stNMInfo", sizeof(stNMInfo), refl::ReflCreateOf<stNMInfo>,
                                             refl::ReflDestroyOf<stNMInfo>, &Register);
  }
  static void Register(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
    REFL_FIELD(ci, a, stNMInfo, iNMId);
    REFL_FIELD(ci, a, stNMInfo, strNMNm);
  }
};

class CSiteAndRackRelation {
 public:
  virtual ~CSiteAndRackRelation() = default;
  int32_t m_iSiteId = -1;
  int32_t m_iRackId = -1;
  int32_t m_iResType = -1;
  std::string m_strRackName;
};

class CInventorySiteInfo {
 public:
  virtual ~CInventorySiteInfo() = default;
  // Numbers and the error code back to 0, relations emptied, texts kept.
  virtual void Reset();
  int32_t iHaveFloor = 0;
  int32_t iCableArrage = 0;
  int32_t iFoorHeight = 0;
  int32_t iSiteId = 0;
  std::string strCountry;
  std::string strMemo;
  std::string strProvince;
  std::string strSiteName;
  std::string strUserMarker;
  std::string strCity;
  std::string strLocation;
  std::string strParentSiteNm;
  std::string strRoomId;
  std::string strName;  // the room's name as the resource service gives it
  std::list<CSiteAndRackRelation> m_lstSiteAndRackRelation;
  uint32_t iErrCode = 0;
};

template <>
struct dao::CRecordTraits<CSiteAndRackRelation> {
  static const dao::CRecordLayout<CSiteAndRackRelation>& Layout() {
    static const auto l = dao::CRecordLayout<CSiteAndRackRelation>("CSiteAndRackRelation")
                              .Field("m_iSiteId", &CSiteAndRackRelation::m_iSiteId)
                              .Field("m_iRackId", &CSiteAndRackRelation::m_iRackId)
                              .Field("m_iResType", &CSiteAndRackRelation::m_iResType)
                              .Field("m_strRackName", &CSiteAndRackRelation::m_strRackName);
    return l;
  }
};
template <>
struct dao::CRecordTraits<CInventorySiteInfo> {
  static const dao::CRecordLayout<CInventorySiteInfo>& Layout() {
    static const auto l = dao::CRecordLayout<CInventorySiteInfo>("CInventorySiteInfo")
                              .Field("iHaveFloor", &CInventorySiteInfo::iHaveFloor)
                              .Field("iCableArrage", &CInventorySiteInfo::iCableArrage)
                              .Field("iFoorHeight", &CInventorySiteInfo::iFoorHeight)
                              .Field("iSiteId", &CInventorySiteInfo::iSiteId)
                              .Field("strCountry", &CInventorySiteInfo::strCountry)
                              .Field("strMemo", &CInventorySiteInfo::strMemo)
                              .Field("strProvince", &CInventorySiteInfo::strProvince)
                              .Field("strSiteName", &CInventorySiteInfo::strSiteName)
                              .Field("strUserMarker", &CInventorySiteInfo::strUserMarker)
                              .Field("strCity", &CInventorySiteInfo::strCity)
                              .Field("strLocation", &CInventorySiteInfo::strLocation)
                              .Field("strParentSiteNm", &CInventorySiteInfo::strParentSiteNm)
                              .Field("strRoomId", &CInventorySiteInfo::strRoomId)
                              .Field("iErrCode", &CInventorySiteInfo::iErrCode);
    return l;
  }
};

// A shelf of a rack as the resource-service readers list it.
class CRackAndShelfRelation {
 public:
  virtual ~CRackAndShelfRelation() = default;
  int32_t m_iRackId = -1;
  int32_t m_iDevId = -1;
  int32_t m_iShelfNo = -1;
  std::string m_strDevName;
};

// The rack record.
class CInventoryRackInfo {
 public:
  CInventoryRackInfo() { Reset(); }
  virtual ~CInventoryRackInfo() = default;
  // Every default back except the room id.
  virtual void Reset();
  int32_t iInnerAccumulator = -1;
  int32_t iInnerMDF = -1;
  int32_t iInnerTransport = -1;
  int32_t iAccumulator = -1;
  int32_t iDepth = 0;
  int32_t iInnerPower = -1;
  std::string strParentSubMap;
  int32_t iRackId = 0;
  int32_t iShelfNumber = 3;
  int32_t iSiteId = 0;
  std::string strSiteName;
  int32_t iVoltage = -65535;
  int32_t iWidth = 0;
  std::string strMemo;
  std::string strName;
  std::string strUserMarker;
  int32_t iHeight = 0;
  std::string strPowerType;
  std::string strType;
  int32_t iRoomId = 0;
  std::list<CRackAndShelfRelation> m_lstRackAndShelfRelation;
  int64_t iErrCode = 0;
};

namespace INV_COMMON {
// A shelf position row as the script import carries it.
struct stShelfInfo {
  int32_t iDevId = 0;
  std::string strDevName;
  int32_t iSiteRoomId = 0;
  std::string strSiteName;
  int32_t iRackId = 0;
  std::string strRackName;
  int32_t iShelfPosNo = 0;
  int32_t iShelfNo = 0;
  std::string strShelfMemo;
  std::string strPhyLocDes;  // a description code as decimal text; empty: none given
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot) {
    return refl::CClassInfor::InitClassInfor(slot, "stShelfInfo", sizeof(stShelfInfo), refl::ReflCreateOf<stShelfInfo>,
                                             refl::ReflDestroyOf<stShelfInfo>, &Register);
  }
  static void Register(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
    REFL_FIELD(ci, a, stShelfInfo, iDevId);
    REFL_FIELD(ci, a, stShelfInfo, strDevName);
    REFL_FIELD(ci, a, stShelfInfo, iSiteRoomId);
    REFL_FIELD(ci, a, stShelfInfo, strSiteName);
    REFL_FIELD(ci, a, stShelfInfo, iRackId);
    REFL_FIELD(ci, a, stShelfInfo, strRackName);
    REFL_FIELD(ci, a, stShelfInfo, iShelfPosNo);
    REFL_FIELD(ci, a, stShelfInfo, iShelfNo);
    REFL_FIELD(ci, a, stShelfInfo, strShelfMemo);
    REFL_FIELD(ci, a, stShelfInfo, strPhyLocDes);
  }
};
// A shelf of a device (uninstalled-shelf lists, removal).
struct stShelfPosInfo {
  int32_t iShelfPosNo = 0;
  int32_t iDevId = 0;
  int32_t iShelfID = 0;
  int32_t iShelfNo = 0;
  int32_t iShelfType = 0;
  std::string strDevName;
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot) {
    return refl::CClassInfor::InitClassInfor(slot, "stShelfPosInfo", sizeof(stShelfPosInfo),
                                             refl::ReflCreateOf<stShelfPosInfo>, refl::ReflDestroyOf<stShelfPosInfo>,
                                             &Register);
  }
  static void Register(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
    REFL_FIELD(ci, a, stShelfPosInfo, iShelfPosNo);
    REFL_FIELD(ci, a, stShelfPosInfo, iDevId);
    REFL_FIELD(ci, a, stShelfPosInfo, iShelfID);
    REFL_FIELD(ci, a, stShelfPosInfo, iShelfNo);
    REFL_FIELD(ci, a, stShelfPosInfo, iShelfType);
    REFL_FIELD(ci, a, stShelfPosInfo, strDevName);
  }
};
// The description of one position (iShelfNo is the position number).
struct stRackShelfPos {
  int32_t iRackId = 0;
  std::string strRackNm;
  int32_t iShelfNo = 0;
  int32_t iShelfPosDes = 0;
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot) {
    return refl::CClassInfor::InitClassInfor(slot, "stRackShelfPos", sizeof(stRackShelfPos),
                                             refl::ReflCreateOf<stRackShelfPos>, refl::ReflDestroyOf<stRackShelfPos>,
                                             &Register);
  }
  static void Register(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
    REFL_FIELD(ci, a, stRackShelfPos, iRackId);
    REFL_FIELD(ci, a, stRackShelfPos, strRackNm);
    REFL_FIELD(ci, a, stRackShelfPos, iShelfNo);
    REFL_FIELD(ci, a, stRackShelfPos, iShelfPosDes);
  }
};
}  // namespace INV_COMMON

// Layouts of the polymorphic records for statement parameters (their lists
// of relations are not parameters).
template <>
struct dao::CRecordTraits<CInventoryRackInfo> {
  static const dao::CRecordLayout<CInventoryRackInfo>& Layout() {
    static const auto l = dao::CRecordLayout<CInventoryRackInfo>("CInventoryRackInfo")
                              .Field("iInnerAccumulator", &CInventoryRackInfo::iInnerAccumulator)
                              .Field("iInnerMDF", &CInventoryRackInfo::iInnerMDF)
                              .Field("iInnerTransport", &CInventoryRackInfo::iInnerTransport)
                              .Field("iAccumulator", &CInventoryRackInfo::iAccumulator)
                              .Field("iDepth", &CInventoryRackInfo::iDepth)
                              .Field("iInnerPower", &CInventoryRackInfo::iInnerPower)
                              .Field("strParentSubMap", &CInventoryRackInfo::strParentSubMap)
                              .Field("iRackId", &CInventoryRackInfo::iRackId)
                              .Field("iShelfNumber", &CInventoryRackInfo::iShelfNumber)
                              .Field("iSiteId", &CInventoryRackInfo::iSiteId)
                              .Field("strSiteName", &CInventoryRackInfo::strSiteName)
                              .Field("iVoltage", &CInventoryRackInfo::iVoltage)
                              .Field("iWidth", &CInventoryRackInfo::iWidth)
                              .Field("strMemo", &CInventoryRackInfo::strMemo)
                              .Field("strName", &CInventoryRackInfo::strName)
                              .Field("strUserMarker", &CInventoryRackInfo::strUserMarker)
                              .Field("iHeight", &CInventoryRackInfo::iHeight)
                              .Field("strPowerType", &CInventoryRackInfo::strPowerType)
                              .Field("strType", &CInventoryRackInfo::strType)
                              .Field("iRoomId", &CInventoryRackInfo::iRoomId)
                              .Field("iErrCode", &CInventoryRackInfo::iErrCode);
    return l;
  }
};
template <>
struct dao::CRecordTraits<CRackAndShelfRelation> {
  static const dao::CRecordLayout<CRackAndShelfRelation>& Layout() {
    static const auto l = dao::CRecordLayout<CRackAndShelfRelation>("CRackAndShelfRelation")
                              .Field("m_iRackId", &CRackAndShelfRelation::m_iRackId)
                              .Field("m_iDevId", &CRackAndShelfRelation::m_iDevId)
                              .Field("m_iShelfNo", &CRackAndShelfRelation::m_iShelfNo)
                              .Field("m_strDevName", &CRackAndShelfRelation::m_strDevName);
    return l;
  }
};

// Which site columns a modify touches.
struct SiteColumns {
  bool parent = false, country = false, province = false, city = false, location = false, room = false, cable = false,
       haveFloor = false, floorHeight = false, memo = false;
  bool Any() const {
    return parent || country || province || city || location || room || cable || haveFloor || floorHeight || memo;
  }
  static SiteColumns All() {
    SiteColumns c;
    c.parent = c.country = c.province = c.city = c.location = c.room = c.cable = c.haveFloor = c.floorHeight = c.memo =
        true;
    return c;
  }
  // What a script's create writes over a site of the same name: the text
  // columns; its cabling and floor values stay as stored.
  static SiteColumns Texts() {
    SiteColumns c = All();
    c.cable = c.haveFloor = c.floorHeight = false;
    return c;
  }
};

// Next id of a table column (max + 1, 1 for an empty table) under the id lock.
uint32_t GetAssignedId(const std::string& column, const std::string& table, int32_t& id);

// A site of a delete request.
struct stSiteNmAndId {
  std::string strSiteNm;
  int32_t iSiteId = 0;
  uint32_t iErrCode = 0;
};

// The item loops of the site and relation commands; each item's code ends
// in its record's iErrCode.
class CInventorySiteMgr {
 public:
  virtual ~CInventorySiteMgr() = default;
  uint32_t CreateSite(std::vector<CInventorySiteInfo>& sites, std::vector<CInventorySiteInfo>& created,
                      std::list<stErrInfo>& errors);
  // The script form: creates the site or overwrites the one of that name.
  uint32_t CreateSite(CInventorySiteInfo& site);
  uint32_t DelSite(std::vector<stSiteNmAndId>& sites, std::vector<stSiteNmAndId>& deleted,
                   std::list<stErrInfo>& errors);
  uint32_t ModifySite(const std::vector<SiteColumns>& templates, std::vector<CInventorySiteInfo>& sites,
                      std::vector<CInventorySiteInfo>& changed, std::list<stErrInfo>& errors);
  uint32_t SetSite(std::vector<CInventorySiteInfo>& sites, int32_t userId, std::vector<CInventorySiteInfo>& stored,
                   std::list<stErrInfo>& errors);
  uint32_t QuerySite(const asninv_slidewindow::AsnDmfCommonFilterConditionList* conditions, int32_t userId,
                     std::list<CInventorySiteInfo>& sites);
  uint32_t GetRoomNmOfNM(const std::string& nmName, int32_t nmId, int32_t& roomId, std::string& roomName);
  uint32_t SetRoomNmAndNM(const stNMInfo& nm, const std::string& roomName);
  uint32_t QueryRackInfo(int32_t siteId, int32_t kind, std::list<stRackIDAndName>& racks);
  uint32_t QueryNotAddRack(std::list<stRackIDAndName>& racks);
  uint32_t AddRack(std::vector<stRackPosInfo>& racks, std::vector<stRackPosInfo>& placed, std::list<stErrInfo>& errors);
  uint32_t DelRack(int32_t siteId, std::vector<stRackIDAndName>& racks, std::vector<stRackIDAndName>& removed,
                   std::list<stErrInfo>& errors);
};

class CInventorySiteDB {
 public:
  virtual ~CInventorySiteDB() = default;
  uint32_t CreateSiteData(CInventorySiteInfo& site, bool script);
  uint32_t DelSiteData(int32_t siteId);
  uint32_t ModifySiteData(const SiteColumns& columns, const CInventorySiteInfo& site, bool script);
  uint32_t SetSiteData(int32_t userId, const CInventorySiteInfo& site);
  uint32_t QuerySiteData(const asninv_slidewindow::AsnDmfCommonFilterConditionList* conditions, int32_t userId,
                         std::list<CInventorySiteInfo>& sites);
  bool IsSiteExsit(int32_t siteId, const std::string& name);

  uint32_t GetRoomNmOfNMData(const stNMInfo& nm, int32_t& roomId, std::string& roomName);
  uint32_t ImpotRoomAndNMData(const stNMInfo& nm, const std::string& roomName);
  bool IsNMExist(int32_t nmId, const std::string& nmName);

  uint32_t QueryRackData(int32_t siteId, std::list<stRackIDAndName>& racks, int32_t kind);
  uint32_t QueryNotAddRackData(std::list<stRackIDAndName>& racks);

  uint32_t AddRackData(const stRackPosInfo& r);
  uint32_t DelRackData(int32_t siteId, const stRackIDAndName& e, int32_t kind);
  bool IsRackExist(int32_t rackId, const std::string& rackName);
};

namespace asninventorymgr {
class AsnInventoryRackTemplateList;
class AsnInvQueryShelfPosRsp;
class AsnShelfName;
class AsnInventoryAddShelfReq;
class AsnInventoryDelShelfReq;
class AsnInventoryDelShelfRsp;
}  // namespace asninventorymgr
namespace qinventorysubrack {
class AsnSubRackInfo;
}
class CInventoryRackIro;

class CInventoryRackDB {
 public:
  virtual ~CInventoryRackDB() = default;
  uint32_t QueryRakTypeData(std::list<std::string>& types);
  uint32_t InsertRelationRackAndSite(const stRackPosInfo& r);

  // Racks.
  uint32_t CreateRackData(std::list<CInventoryRackInfo>& racks, std::list<CInventoryRackIro*>& created,
                          std::list<stErrInfo>& errors);
  uint32_t CreateRackData(CInventoryRackInfo& rack, int32_t& rackId);
  uint32_t ModifyRackData(const asninventorymgr::AsnInventoryRackTemplateList& templates,
                          std::list<CInventoryRackInfo>& racks, std::list<stErrInfo>& errors);
  uint32_t ModifyRackData(const CInventoryRackInfo& rack);
  uint32_t DelRackData(std::list<stRackIDAndName>& racks, std::list<int32_t>& rowNumbers);
  uint32_t SetRackData(int32_t userId, const CInventoryRackInfo& rack);
  bool IsRackExist(const std::string& name);
  // The statement text of a template change (for traces and tests).
  static std::string ModifyTemplateText(const std::string& assignments);

  // Shelf positions.
  uint32_t QueryShelfPosData(int32_t rackId, asninventorymgr::AsnInvQueryShelfPosRsp& rsp);
  uint32_t QueryShelfInRack(int32_t rackId, int32_t posNo, std::vector<std::pair<int32_t, int32_t>>& shelves);
  bool IsShelfInRackExist(int32_t devId, int32_t shelfNo);
  uint32_t InstallShelfData(int32_t rackId, const std::string& rackName, int32_t posNo,
                            const asninventorymgr::AsnShelfName& shelf);
  uint32_t UnInstallShelfData(int32_t rackId, int32_t posNo, const INV_COMMON::stShelfPosInfo& shelf);
  uint32_t GetSubShelf(int32_t rackId, int32_t devId, int32_t shelfNo, INV_COMMON::stShelfInfo& out);
  uint32_t InsertSubShelf(const INV_COMMON::stShelfInfo& shelf);
  uint32_t UpdateSubShelf(const INV_COMMON::stShelfInfo& shelf);
  uint32_t ModifyShelfPosDesData(const INV_COMMON::stRackShelfPos& pos);
  uint32_t GetRackIDByName(const std::string& name, int32_t& rackId);
  uint32_t GetSiteIDByName(const std::string& name, int32_t& siteId);
  uint32_t GetRelationRackAndSite(int32_t rackId, int32_t siteId);
  uint32_t QueryUnInstallShelfData(int32_t userId, std::list<INV_COMMON::stShelfPosInfo>& shelves);
  // 0, -1 without an entry, or the database code.
  int GetRackInfo(int32_t devId, int32_t shelfNo, qinventorysubrack::AsnSubRackInfo* rack);
};

// The texts of the shelves of a rack ("NE-1/shelf3"; "--" for an unknown shelf).
void ShelfRelationsToText(const std::list<CRackAndShelfRelation>& relations, std::list<std::string>& texts);

// Per-item error list into an error return: result set to code, one entry per item.
void FillErrInfoReturn(AsnErrInfoReturn* ret, const std::list<stErrInfo>& errors, uint32_t code);
// One operation-log record of the task's current command.
void InvWriteLog(uint32_t errCode, ZetoGnlTask* task, const std::string& desc, uint32_t userId);
// One operation-log record per rack: the first template for a rack with a
// voltage, the second ("--" for the voltage) for voltage 1000.
void InvWriteRackLog(const std::list<CInventoryRackInfo>& racks, const char* keyWithVoltage, const char* keyWithout,
                     ZetoGnlTask* task, uint32_t userId);
// The resource text of a key formatted with the arguments (empty without the key).
std::string InvFormatRes(const char* key, ...);
// The same into a description of at most 1024 characters: a longer text is
// cut there, and a formatting that fails or cuts traces `failure`.
std::string InvFormatResShort(const char* failure, const char* key, ...);

// Query conditions.
int InvGenerateQuerySQL(const asninv_slidewindow::AsnDmfCommonFilterConditionList* conditions, std::string& sql);
bool InvGetConditionString(const asninv_slidewindow::AsnDmfCommonFilterCondition* condition, std::string& text);
// A column name a client may name: letters, digits and underscore.
bool InvIsValidColName(const std::string& name);
void InvEscapeLikeValue(std::string& result, const std::string* value);
bool InvReplaceAll(std::string& text, const std::string& pattern, const std::string& replacement);
bool InvReplace2All(std::string& text, const std::string& a, const std::string& ra, const std::string& b,
                    const std::string& rb);
