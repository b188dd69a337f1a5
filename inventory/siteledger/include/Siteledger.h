#pragma once
// The physical-location module "siteledger" of the inventory process: sites,
// rooms of network managers, site-rack relations, rack lookups and the
// where-clause builder of client filter conditions.

#include <cstdint>
#include <list>
#include <string>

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
  INV_ERR_NOT_SUPPORTED = 0x420081f0,      // the command is not served yet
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
};

struct stNMInfo {
  int32_t iNMId = 0;
  std::string strNMNm;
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
  std::list<CSiteAndRackRelation> m_lstSiteAndRackRelation;
  uint32_t iErrCode = 0;
};

// The rack record.
class CInventoryRackInfo {
 public:
  virtual ~CInventoryRackInfo() = default;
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
  int64_t iErrCode = 0;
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
};

// Next id of a table column (max + 1, 1 for an empty table) under the id lock.
uint32_t GetAssignedId(const std::string& column, const std::string& table, int32_t& id);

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

class CInventoryRackDB {
 public:
  virtual ~CInventoryRackDB() = default;
  uint32_t QueryRakTypeData(std::list<std::string>& types);
  uint32_t InsertRelationRackAndSite(const stRackPosInfo& r);
};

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

// Query conditions.
int InvGenerateQuerySQL(const asninv_slidewindow::AsnDmfCommonFilterConditionList* conditions, std::string& sql);
bool InvGetConditionString(const asninv_slidewindow::AsnDmfCommonFilterCondition* condition, std::string& text);
void InvEscapeLikeValue(std::string& result, const std::string* value);
bool InvReplaceAll(std::string& text, const std::string& pattern, const std::string& replacement);
bool InvReplace2All(std::string& text, const std::string& a, const std::string& ra, const std::string& b,
                    const std::string& rb);
