#include "ThirdNeDBAccess.h"

#include <cstring>
#include <exception>
#include <map>

#include "OutlanderDbCommon.h"
#include "OutlanderUtil.h"
#include "PlinthDb.h"
#include "TempTableGuard.h"
#include "VUDOTrace.h"
#include "asnemsif.h"
#include "udao.h"

namespace {

// Text up to its first NUL.
std::string UpToNul(const std::string& s) { return std::string(s.c_str()); }

void ReadRows(dao::CExecResult& r, std::list<ThirdNeDevInfo>& out, bool firstOnly) {
  while (r.FetchNextRow()) {
    ThirdNeDevInfo d;
    r >> d.iDevID >> d.iDevType >> d.strDevIPAddress >> d.strDevName;
    out.push_back(std::move(d));
    if (firstOnly) return;
  }
}

}  // namespace

long CThirdNeDBAccess::CreateTable() {
  outlander_db::EnsureCatalogue();
  try {
    dao::CSqlSession s(outlander_db::kDbName);
    if (Plinth::GetDBErrCode(s.ExecAnySql("CThirdNeDBAccessDAO::CreateTable__ExecSql", dao::no_param),
                             "CThirdNeDBAccess::CreateTable") != 0)
      return OUTLANDER_ERR_DB;
    return 0;
  } catch (const std::exception&) {
    return OUTLANDER_ERR_DB;
  }
}

long CThirdNeDBAccess::InsertDevToDB(const std::list<ThirdNeDevInfo>& devs) {
  outlander_db::EnsureCatalogue();
  if (devs.empty()) return 0;
  try {
    dao::CSqlSession s(outlander_db::kDbName);
    if (devs.size() == 1) {
      const ThirdNeDevInfo& d = devs.front();
      dao::CParamSet p;
      p.Set("in_itr_iDevID", dao::CParamValue(dao::CDbValue::Int(d.iDevID)));
      p.Set("in_itr_iDevType", dao::CParamValue(dao::CDbValue::Int(d.iDevType)));
      p.Set("in_itr_strDevIPAddress", dao::CParamValue(dao::CDbValue::Text(UpToNul(d.strDevIPAddress))));
      p.Set("in_itr_strDevName", dao::CParamValue(dao::CDbValue::Text(UpToNul(d.strDevName))));
      if (Plinth::GetDBErrCode(s.Insert("CThirdNeDBAccessDAO::InsertDevToDB__WrapSql", p),
                               "CThirdNeDBAccess::InsertDevToDB") != 0) {
        OutlanderTrace(1, "Failed to inserter single data to DB when CThirdNeDBAccess::InsertDevToDB!");
        return OUTLANDER_ERR_DB;
      }
      return 0;
    }
    std::vector<std::string> ips, names;
    std::vector<int> ids, types;
    ips.reserve(devs.size());
    names.reserve(devs.size());
    ids.reserve(devs.size());
    types.reserve(devs.size());
    for (const ThirdNeDevInfo& d : devs) {
      ids.push_back(d.iDevID);
      types.push_back(d.iDevType);
      ips.push_back(UpToNul(d.strDevIPAddress));
      names.push_back(UpToNul(d.strDevName));
    }
    dao::CParamSet p;
    p.Set("varvecDevIP", dao::detail::ToParamValue(ips));
    p.Set("varvecDevName", dao::detail::ToParamValue(names));
    p.Set("varvecDevID", dao::detail::ToParamValue(ids));
    p.Set("varvecDevType", dao::detail::ToParamValue(types));
    if (Plinth::GetDBErrCode(s.Insert("CThirdNeDBAccessDAO::InsertDevToDB__WrapSql_2", p),
                             "CThirdNeDBAccess::InsertDevToDB") != 0) {
      OutlanderTrace(1, "Failed to inserter data to DB when CThirdNeDBAccess::InsertDevToDB 2!");
      return OUTLANDER_ERR_DB;
    }
    return 0;
  } catch (const std::exception& e) {
    OutlanderTrace(1, "[CThirdNeDBAccess::InsertDevToDB] %s", e.what());
    return OUTLANDER_ERR_DB;
  }
}

long CThirdNeDBAccess::UpdateDevFromDB(const AsnEmsIfUpdateDevReq* req) {
  outlander_db::EnsureCatalogue();
  if (req == nullptr) return 0;
  const bool hasIp = req->strDevIPAddr.get() != nullptr;
  const bool hasName = req->strDevName.get() != nullptr;
  if (!hasIp && !hasName) return 0;
  try {
    dao::CSqlSession s(outlander_db::kDbName);
    dao::CParamSet p;
    p.Set("in__int_deviceInfo_iDevID", dao::CParamValue(dao::CDbValue::Int(static_cast<int>(req->iDevID))));
    // The octet strings as NUL-terminated text.
    if (hasIp)
      p.Set("in__char_deviceInfo_strDevIPAddr",
            dao::CParamValue(dao::CDbValue::Text(UpToNul(req->strDevIPAddr->str()))));
    if (hasName)
      p.Set("in__char_deviceInfo_strDevName", dao::CParamValue(dao::CDbValue::Text(UpToNul(req->strDevName->str()))));
    const char* name = hasIp && hasName ? "CThirdNeDBAccessDAO::UpdateDevFromDB__WrapSql__branch_3"
                       : hasIp          ? "CThirdNeDBAccessDAO::UpdateDevFromDB__WrapSql__branch_2"
                                        : "CThirdNeDBAccessDAO::UpdateDevFromDB__WrapSql__branch_1";
    if (Plinth::GetDBErrCode(s.Update(name, p), "CThirdNeDBAccess::UpdateDevFromDB") != 0) {
      OutlanderTrace(1, "Failed to update CThirdNeDBAccess::UpdateDevFromDB, devId:%d", static_cast<int>(req->iDevID));
      return OUTLANDER_ERR_DB;
    }
    return 0;
  } catch (const std::exception& e) {
    OutlanderTrace(1, "[CThirdNeDBAccess::UpdateDevFromDB] %s", e.what());
    return OUTLANDER_ERR_DB;
  }
}

long CThirdNeDBAccess::DeleteDevFromDB(const std::list<int>& ids) {
  outlander_db::EnsureCatalogue();
  if (ids.empty()) return 0;
  try {
    dao::CSqlSession s(outlander_db::kDbName);
    std::vector<int> vec(ids.begin(), ids.end());
    IDTempTableGuard guard(&s, vec);
    const std::string idSet = guard.mStrInCond.size() > 4 ? guard.mStrInCond.substr(4) : std::string();
    OutlanderTrace(1, "[DeleteDevFromDB]");
    if (idSet.empty()) return 0;
    dao::CSqlSession other(outlander_db::kDbName);
    dao::CExecResult r;
    dao::CExecStatus st = outlander_db::RunJoined(other, "CThirdNeDBAccessDAO::DeleteDevFromDB__ExecSql__branch_1",
                                                  "idSet", idSet, dao::SQL_TYPE_DELETE, r);
    if (Plinth::GetDBErrCode(st, "CThirdNeDBAccess::DeleteDevFromDB") != 0) {
      OutlanderTrace(1, "executeSql error");
      return OUTLANDER_ERR_DB;
    }
    return 0;
  } catch (const std::exception& e) {
    OutlanderTrace(1, "[CThirdNeDBAccess::DeleteDevFromDB] %s", e.what());
    return OUTLANDER_ERR_DB;
  }
}

long CThirdNeDBAccess::SelectDevFromDB(const std::string& ip, ThirdNeDevInfo& dev) {
  outlander_db::EnsureCatalogue();
  try {
    dao::CSqlSession s(outlander_db::kDbName);
    dao::CExecResult r;
    std::map<std::string, std::string> p{{"ip", ip}};
    if (Plinth::GetDBErrCode(s.Select("CThirdNeDBAccessDAO::SelectDevFromDB__WrapSql", p, r),
                             "CThirdNeDBAccess::SelectDevFromDB") != 0) {
      OutlanderTrace(1, "Failed to query CThirdNeDBAccess::SelectDevFromDB!");
      return OUTLANDER_ERR_DB;
    }
    std::list<ThirdNeDevInfo> rows;
    ReadRows(r, rows, true);
    if (!rows.empty()) {
      const ThirdNeDevInfo& f = rows.front();
      dev.iDevID = f.iDevID;
      dev.iDevType = f.iDevType;
      dev.strDevIPAddress = f.strDevIPAddress;
      dev.strDevName = f.strDevName;
    }
    return 0;
  } catch (const std::exception& e) {
    OutlanderTrace(1, "[CThirdNeDBAccess::SelectDevFromDB] %s", e.what());
    return OUTLANDER_ERR_DB;
  }
}

void CThirdNeDBAccess::SelectDevFromDB(std::list<ThirdNeDevInfo>& devs) {
  outlander_db::EnsureCatalogue();
  devs.clear();
  try {
    dao::CSqlSession s(outlander_db::kDbName);
    dao::CExecResult r;
    if (Plinth::GetDBErrCode(s.Select("CThirdNeDBAccessDAO::SelectDevFromDB_2__WrapSql", dao::no_param, r),
                             "CThirdNeDBAccess::SelectDevFromDB") != 0) {
      OutlanderTrace(1, "Failed to query CThirdNeDBAccess::SelectDevFromDB!");
      return;
    }
    ReadRows(r, devs, false);
  } catch (const std::exception& e) {
    devs.clear();
    OutlanderTrace(1, "[CThirdNeDBAccess::SelectDevFromDB] %s", e.what());
  }
}

long CThirdNeDBAccess::SelectNEInstFromDB(const std::vector<int>& ids, std::list<ThirdNeDevInfo>& devs) {
  outlander_db::EnsureCatalogue();
  try {
    dao::CSqlSession s(outlander_db::kDbName);
    IDTempTableGuard guard(&s, ids);
    const std::string cond = guard.mStrInCond;
    OutlanderTrace(1, "CThirdNeDBAccess::SelectNEInstFromDB");
    dao::CSqlSession other(outlander_db::kDbName);
    dao::CExecResult r;
    dao::CExecStatus st;
    if (!ids.empty() && !cond.empty())
      st = outlander_db::RunJoined(other, "CThirdNeDBAccessDAO::SelectNEInstFromDB__ExecSql__branch_1", "inCond", cond,
                                   dao::SQL_TYPE_SELECT, r);
    else
      st = other.Select("CThirdNeDBAccessDAO::SelectNEInstFromDB__ExecSql__branch_0", dao::no_param, r);
    if (Plinth::GetDBErrCode(st, "CThirdNeDBAccess::SelectNEInstFromDB") != 0) {
      OutlanderTrace(1, "executeSql error");
      return OUTLANDER_ERR_DB;
    }
    std::list<ThirdNeDevInfo> rows;
    ReadRows(r, rows, false);
    devs.splice(devs.end(), rows);
    return 0;
  } catch (const std::exception& e) {
    OutlanderTrace(1, "[CThirdNeDBAccess::SelectNEInstFromDB] %s", e.what());
    return OUTLANDER_ERR_DB;
  }
}
