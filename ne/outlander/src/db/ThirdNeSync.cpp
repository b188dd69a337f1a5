// Start-up synchronisation of the foreign-NE table with the resource service:
// the store decides which NEs exist and what their addresses and names are.
#include <exception>
#include <map>
#include <set>

#include "MapWright.h"
#include "OutlanderDbCommon.h"
#include "OutlanderUtil.h"
#include "PlinthDb.h"
#include "TNOutlander.h"
#include "TempTableGuard.h"
#include "ThirdNeDBAccess.h"
#include "udao.h"

namespace {

constexpr uint16_t kForeignType = 256;

ThirdNeDevInfo FromStore(const MapWright::StDevProperty& p) {
  ThirdNeDevInfo d;
  d.iDevID = static_cast<int>(p.uiDevId);
  d.iDevType = kForeignType;
  d.strDevIPAddress = p.strIpAddress;
  d.strDevName = p.strName;
  return d;
}

}  // namespace

long CThirdNeDBAccess::InsertDevFromEAMDB() {
  std::list<uint32_t> ids;
  if (MapWright::RestGetDevIdByDevIdAndVer(kForeignType, 2, ids) == -1) {
    OutlanderTrace(1, "[InsertDevFromEAMDB] RestGetDevIdByDevIdAndVer(%d,%d) failed", kForeignType, 2);
    return OUTLANDER_ERR_DB;
  }
  if (!TNOutlander::Instance().IsRouterDeployed()) {
    std::list<uint32_t> v1;
    if (MapWright::RestGetDevIdByDevIdAndVer(kForeignType, 1, v1) == -1) {
      OutlanderTrace(1, "[InsertDevFromEAMDB] RestGetDevIdByDevIdAndVer(%d,%d) failed", kForeignType, 1);
      return OUTLANDER_ERR_DB;
    }
    ids.splice(ids.end(), v1);
  }
  OutlanderTrace(1, "[InsertDevFromEAMDB]total dev num %d", static_cast<int>(ids.size()));
  if (ids.empty()) return 0;
  std::list<MapWright::StDevProperty> props;
  if (MapWright::RestGetDevProperty(ids, props) == -1) {
    OutlanderTrace(1, "[InsertDevFromEAMDB] RestGetDevProperty failed");
    return OUTLANDER_ERR_DB;
  }
  std::list<ThirdNeDevInfo> rows;
  if (long rc = SelectNEInstFromDB({}, rows); rc != 0) {
    OutlanderTrace(1, "[InsertDevFromEAMDB] SelectNEInstFromDB failed error = %d", static_cast<int>(rc));
    return OUTLANDER_ERR_DB;
  }
  std::set<int> stored;
  for (const ThirdNeDevInfo& r : rows) {
    OutlanderTrace(1, "[InsertDevFromEAMDB]allDevIn3rdNEtbl DevID %d DevType %d DevName %s DevIP %s", r.iDevID,
                   r.iDevType, r.strDevName.c_str(), r.strDevIPAddress.c_str());
    stored.insert(r.iDevID);
  }
  OutlanderTrace(1, "[InsertDevFromEAMDB]num dev in tbl %d ", static_cast<int>(stored.size()));
  std::list<ThirdNeDevInfo> toInsert;
  for (const MapWright::StDevProperty& p : props) {
    const int id = static_cast<int>(p.uiDevId);
    OutlanderTrace(1, "[InsertDevFromEAMDB]DevID %d DevType %d DevName %s DevIP %s", id, p.usDevType, p.strName.c_str(),
                   p.strIpAddress.c_str());
    if (stored.count(id) != 0) continue;
    toInsert.push_back(FromStore(p));
    // The same NE asked twice (both versions) is inserted once.
    stored.insert(id);
    OutlanderTrace(1, "[InsertDevFromEAMDB]toInsert DevID %d ", id);
  }
  if (long rc = InsertDevToDB(toInsert); rc != 0) {
    OutlanderTrace(1, "[InsertDevFromEAMDB] InsertDevToDB failed error = %d", static_cast<int>(rc));
    return OUTLANDER_ERR_DB;
  }
  return 0;
}

long CThirdNeDBAccess::DeleteDevFromEAMDB(std::list<int>& lstDevDelete) {
  std::list<ThirdNeDevInfo> rows;
  if (long rc = SelectNEInstFromDB({}, rows); rc != 0) {
    OutlanderTrace(1, "SelectNEInstFromDB error, errcode=%d", static_cast<int>(rc));
    return rc;
  }
  OutlanderTrace(1, "[DeleteDevFromEAMDB]num dev in tbl %d ", static_cast<int>(rows.size()));
  if (rows.empty()) return 0;
  std::list<int> toDelete;
  std::list<uint32_t> existing;
  for (const ThirdNeDevInfo& r : rows) {
    std::string ip;
    if (MapWright::RestGetDevIpByDevId(r.iDevID, ip) == -1 || ip.empty()) {
      lstDevDelete.push_back(r.iDevID);
      toDelete.push_back(r.iDevID);
      continue;
    }
    existing.push_back(static_cast<uint32_t>(r.iDevID));
    OutlanderTrace(1, "[DeleteDevFromEAMDB]dev id %d  ip %s", r.iDevID, ip.c_str());
  }
  // A failed address query reads like an NE that left: the store confirms the
  // missing NEs in one query first, so that a store that cannot be asked
  // does not empty the table.
  if (!lstDevDelete.empty()) {
    std::list<uint32_t> missing(lstDevDelete.begin(), lstDevDelete.end());
    std::list<MapWright::StDevProperty> found;
    if (MapWright::RestGetDevProperty(missing, found) == -1) {
      OutlanderTrace(1, "[DeleteDevFromEAMDB] RestGetDevProperty failed");
      return OUTLANDER_ERR_DB;
    }
    for (const MapWright::StDevProperty& p : found) {
      if (p.strIpAddress.empty()) continue;
      const int id = static_cast<int>(p.uiDevId);
      lstDevDelete.remove(id);
      toDelete.remove(id);
      existing.push_back(p.uiDevId);
      OutlanderTrace(1, "[DeleteDevFromEAMDB]dev id %d  ip %s", id, p.strIpAddress.c_str());
    }
  }
  if (!existing.empty()) {
    OutlanderTrace(1, "[DeleteDevFromEAMDB] existing %d", static_cast<int>(existing.size()));
    std::list<MapWright::StDevProperty> props;
    if (MapWright::RestGetDevProperty(existing, props) == -1) {
      OutlanderTrace(1, "[DeleteDevFromEAMDB] RestGetDevProperty failed");
      return OUTLANDER_ERR_DB;
    }
    for (const MapWright::StDevProperty& p : props) {
      OutlanderTrace(1, "[DeleteDevFromEAMDB]DevID %d DevType %d DevVer %d DevName %s DevIP %s",
                     static_cast<int>(p.uiDevId), p.usDevType, p.usDevVer, p.strName.c_str(), p.strIpAddress.c_str());
      if (p.usDevType != kForeignType) toDelete.push_back(static_cast<int>(p.uiDevId));
    }
  }
  OutlanderTrace(1, "[DeleteDevFromEAMDB]All lstDevDelete num %d toDeleteDev num %d ",
                 static_cast<int>(lstDevDelete.size()), static_cast<int>(toDelete.size()));
  if (long rc = DeleteDevFromDB(toDelete); rc != 0) {
    OutlanderTrace(1, "DeleteDevFromDB error, errcode=%d", static_cast<int>(rc));
    return rc;
  }
  return 0;
}

long CThirdNeDBAccess::UpdateDevFromEAMDB() {
  std::list<ThirdNeDevInfo> rows;
  if (long rc = SelectNEInstFromDB({}, rows); rc != 0) {
    OutlanderTrace(1, "[UpdateDevFromEAMDB] SelectNEInstFromDB failed error = %d", static_cast<int>(rc));
    return OUTLANDER_ERR_DB;
  }
  OutlanderTrace(1, "[UpdateDevFromEAMDB] total dev num in tbl %d", static_cast<int>(rows.size()));
  if (rows.empty()) return 0;
  std::list<uint32_t> ids;
  for (const ThirdNeDevInfo& r : rows) ids.push_back(static_cast<uint32_t>(r.iDevID));
  std::list<MapWright::StDevProperty> props;
  if (MapWright::RestGetDevProperty(ids, props) == -1) {
    OutlanderTrace(1, "[UpdateDevFromEAMDB] RestGetDevProperty failed");
    return OUTLANDER_ERR_DB;
  }
  std::list<ThirdNeDevInfo> fresh;
  for (const MapWright::StDevProperty& p : props) fresh.push_back(FromStore(p));
  outlander_db::EnsureCatalogue();
  try {
    dao::CSqlSession s(outlander_db::kDbName);
    DataTempTableGuard guard(&s, fresh);
    if (guard.m_retCode != 0) {
      OutlanderTrace(1, "Failed to init tmp table errcode = %d", static_cast<int>(guard.m_retCode));
      return guard.m_retCode;
    }
    std::map<std::string, std::string> p{{"tableName", guard.m_strTempTable}};
    dao::CExecStatus st = s.Update("CThirdNeDBAccessDAO::UpdateDevFromEAMDB__JoinSql", p);
    if (!st.IsOK()) {
      OutlanderTrace(1, "CThirdNeDBAccess::UpdateDevFromEAMDB executeSql error, ret: %d",
                     static_cast<int>(st.GetErrCode()));
      return OUTLANDER_ERR_DB;
    }
    return 0;
  } catch (const std::exception& e) {
    OutlanderTrace(1, "[CThirdNeDBAccess::UpdateDevFromEAMDB] %s", e.what());
    return OUTLANDER_ERR_DB;
  }
}
