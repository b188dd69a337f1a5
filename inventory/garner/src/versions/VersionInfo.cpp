// Type and version lists over the registered type/version views. Each call
// builds one select over the views (no shared work table), so concurrent
// calls of different users cannot mix their lists.
#include <algorithm>
#include <vector>

#include "DaoHelpers.h"
#include "GarnerInternal.h"
#include "InventoryDbEngine.h"
#include "InventoryVersionInfoDBEngine.h"
#include "ManagerDevTempTableGuard.h"
#include "ZetoCommonDBUtility.h"

namespace VUDO_invda {

namespace {

const char* const kDao = "VUDO_invda::CInventoryVersionInfoDBEngineImplDAO::";

// Table names handed in by callers end up in SQL text: letters, digits,
// underscore and the dots of a qualified name only.
bool SafeTableName(const std::string& name) {
  if (name.empty()) return false;
  for (char ch : name) {
    bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '.';
    if (!ok) return false;
  }
  return true;
}

std::vector<std::string> Columns(const std::string& cols) {
  std::vector<std::string> out;
  SplitCommaList(cols, out);
  for (std::string& c : out) c.erase(0, c.find_first_not_of(' '));
  return out;
}

class CInventoryVersionInfoDBEngineImpl : public CInventoryVersionInfoDBEngine {
 public:
  CInventoryVersionInfoDBEngineImpl(uint64_t userId, dao::CSqlSession& session)
      : m_pSession(&session), m_ullUserID(userId) {}

  uint64_t GetNETypeList(std::string& f, dao::CExecResult& r, int) override {
    return TypeList(3, "iDevType", "strDevTypeName", f, r, false);
  }
  uint64_t GetShelfTypeList(std::string& f, dao::CExecResult& r) override {
    return TypeList(4, "iShelfType", "strShelfTypeName", f, r, false);
  }
  uint64_t GetBoardTypeList(std::string& f, dao::CExecResult& r) override {
    return TypeList(5, "iBoardType", "strBoardTypeName", f, r, false);
  }
  uint64_t GetSubBoardTypeList(std::string& f, dao::CExecResult& r) override {
    return TypeList(6, "iDaughercardType", "strDaughercardTypeName", f, r, false);
  }
  uint64_t GetPortTypeList(int forKLD, std::string& f, dao::CExecResult& r) override {
    return TypeList(7, "iPortServiceTypeID", "strPortServiceTypeName", f, r, forKLD == 1);
  }
  uint64_t GetNETypeVersionList(std::string& f, dao::CExecResult& r) override {
    return VersionList(3, "iDevType", "strDevVersion", f, r);
  }
  uint64_t GetShelfVersionList(std::string& f, dao::CExecResult& r) override {
    return VersionList(4, "iShelfType", "strShelfVersion", f, r);
  }
  uint64_t GetBoardVersionList(std::string& f, dao::CExecResult& r) override {
    return VersionList(5, "iBoardType", "strHardVersion,strOSVersion", f, r);
  }
  uint64_t GetSubBoardVersionList(std::string& f, dao::CExecResult& r) override {
    return VersionList(6, "iDaughercardType", "strHardVersion,strOSVersion", f, r);
  }

  uint64_t GetPortVersionList(int portType, dao::CExecResult& r) override {
    std::list<std::pair<std::string, std::string>> views;
    uint64_t rc = Views(7, true, views);
    if (rc != 0) return rc;
    std::string text;
    for (const auto& v : views)
      text += std::string(text.empty() ? "" : " union ") + "select distinct iDevTypeID, strDevTypeName from " +
              CombineDbNameObject(detail::DbKind(), v.first, v.second) +
              " where iPortServiceTypeID = " + std::to_string(portType);
    return RunList(text, "iDevTypeID,strDevTypeName", r);
  }

  uint64_t CreateTempTable(std::list<int> ids, std::string& tableName) override {
    const int kind = detail::DbKind();
    tableName = kind == 2 ? getRandTmpName("t", static_cast<int32_t>(m_ullUserID), 3)
                          : getRandTmpName(CombineDbNameObject(kind, "tempdb", "t"),
                                           static_cast<int32_t>(m_ullUserID), 3);
    dao::CorrectGrammar_ForTableName(tableName);
    dao::CParamSet dp;
    dp.SetUnnamed(detail::Txt(tableName));
    uint64_t rc = detail::Run(m_pSession, std::string(kDao) + "CreateTempTable__JoinSql", dp,
                              "drop table if exists " + tableName, nullptr);
    if (rc != 0) {
      detail::ImplError(1, "drop temp table failed", static_cast<int64_t>(rc), __LINE__);
      return rc;
    }
    rc = detail::Run(m_pSession, std::string(kDao) + "CreateTempTable__ExecSql_2", dp,
                     "create table " + tableName + " (ID1 int)\n", nullptr);
    if (rc != 0) {
      detail::ImplError(1, "create temp table failed", static_cast<int64_t>(rc), __LINE__);
      return rc;
    }
    std::vector<int> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.empty()) return 0;
    dao::CParamSet p;
    p.Set("strTbName", detail::Txt(tableName));
    std::string text;
    for (int id : sorted)
      text += (text.empty() ? "" : ";\n") + std::string(" insert into ") + tableName + " values (" +
              std::to_string(id) + ")";
    if (sorted.size() == 1) {
      p.Set("iDevID", detail::Num(sorted[0]));
      rc = detail::Run(m_pSession, std::string(kDao) + "CreateTempTable__ExecSql_3", p, text, nullptr);
      if (rc != 0) detail::ImplError(1, "insert managerdevid temp table", static_cast<int64_t>(rc), __LINE__);
    } else {
      std::vector<dao::CDbValue> v;
      for (int id : sorted) v.push_back(dao::CDbValue::Int(id));
      p.Set("varDevID__6888___", dao::CParamValue::List(v));
      rc = detail::Run(m_pSession, std::string(kDao) + "CreateTempTable__WrapSql", p, text, nullptr);
      if (rc != 0) detail::ImplError(1, "bulkinsert managerdevid temp table", static_cast<int64_t>(rc), __LINE__);
    }
    return rc;
  }

  uint64_t DelTempTable(std::string& tableName) override {
    if (!SafeTableName(tableName)) {
      detail::ImplError(1, "Drop temp table failed", static_cast<int64_t>(INVDA_ERR_GENERAL), __LINE__);
      return INVDA_ERR_GENERAL;
    }
    dao::CParamSet p;
    p.SetUnnamed(detail::Txt(tableName));
    uint64_t rc = detail::Run(m_pSession, std::string(kDao) + "DelTempTable__JoinSql", p,
                              "drop table " + tableName + "\n", nullptr);
    if (rc != 0) detail::ImplError(1, "Drop temp table failed", static_cast<int64_t>(rc), __LINE__);
    return rc;
  }

 private:
  dao::CSqlSession* m_pSession;
  uint64_t m_ullUserID;

  uint64_t Views(int resourceType, bool kldOnly, std::list<std::pair<std::string, std::string>>& out) {
    std::string text = "select DbName, ViewName from tbl_RegInvTypeVersionView  where ResourceType =  " +
                       std::to_string(resourceType);
    if (kldOnly) text += " and DbName = 'KLDDB'";
    dao::CParamSet p;
    if (!kldOnly) p.SetUnnamed(detail::Num(resourceType));
    dao::CExecResult r;
    uint64_t rc = detail::Run(m_pSession,
                              std::string(kDao) + "GetTypeTmpTable__JoinSql_2__branch_" + (kldOnly ? "1" : "0"), p,
                              text, &r);
    if (rc != 0) return rc;
    while (r.FetchNextRow()) out.emplace_back(r.GetValue(0).AsText(), r.GetValue(1).AsText());
    return 0;
  }

  // The list's rows; an empty registry gives an empty list with its columns.
  uint64_t RunList(const std::string& unionText, const std::string& columns, dao::CExecResult& r) {
    std::string text = unionText;
    if (text.empty()) {
      std::string sep;
      text = "select ";
      for (const std::string& c : Columns(columns)) {
        text += sep + "null as " + c;
        sep = ", ";
      }
      text += " where 1 = 0";
    }
    return detail::Run(m_pSession, "", dao::CParamSet(), text, &r);
  }

  uint64_t TypeList(int resourceType, const char* idField, const char* nameField, const std::string& filter,
                    dao::CExecResult& r, bool kldOnly) {
    if (ZetoCommonDBUtility::Instance() == nullptr) return INVDA_ERR_MISSING;
    const bool admin = detail::IsAdminUser(m_ullUserID);
    if (!admin && !SafeTableName(filter)) {
      detail::ImplError(1, "the filter table of the managed devices is missing or malformed",
                        static_cast<int64_t>(INVDA_ERR_GENERAL), __LINE__);
      return INVDA_ERR_GENERAL;
    }
    std::list<std::pair<std::string, std::string>> views;
    uint64_t rc = Views(resourceType, kldOnly, views);
    if (rc != 0) return rc;
    const int kind = detail::DbKind();
    std::string text;
    for (const auto& v : views) {
      text += std::string(text.empty() ? "" : " union ") + "select distinct v." + idField + ", v." + nameField +
              " from " + CombineDbNameObject(kind, v.first, v.second) + " v";
      if (!admin) text += " inner join " + filter + " f on v.iDevId = f.ID1";
    }
    return RunList(text, std::string(idField) + "," + nameField, r);
  }

  uint64_t VersionList(int resourceType, const char* keyField, const char* versionFields, const std::string& filter,
                       dao::CExecResult& r) {
    if (!filter.empty() && !SafeTableName(filter)) {
      detail::ImplError(1, "malformed filter table name", static_cast<int64_t>(INVDA_ERR_GENERAL), __LINE__);
      return INVDA_ERR_GENERAL;
    }
    std::list<std::pair<std::string, std::string>> views;
    uint64_t rc = Views(resourceType, false, views);
    if (rc != 0) return rc;
    const int kind = detail::DbKind();
    std::string cols, sep;
    for (const std::string& c : Columns(versionFields)) {
      cols += sep + "v." + c;
      sep = ", ";
    }
    std::string text;
    for (const auto& v : views) {
      text += std::string(text.empty() ? "" : " union ") + "select distinct " + cols + " from " +
              CombineDbNameObject(kind, v.first, v.second) + " v";
      if (!filter.empty()) text += " inner join " + filter + " f on v." + keyField + " = f.ID1";
    }
    return RunList(text, versionFields, r);
  }
};

}  // namespace

CInventoryVersionInfoDBEngine::CInventoryVersionInfoDBEngine(uint64_t userId, dao::CSqlSession& session)
    : m_pImpl(new CInventoryVersionInfoDBEngineImpl(userId, session)) {}

CInventoryVersionInfoDBEngine::~CInventoryVersionInfoDBEngine() { delete m_pImpl; }

#define VFORWARD(call) return m_pImpl != nullptr ? m_pImpl->call : INVDA_ERR_NO_IMPL

uint64_t CInventoryVersionInfoDBEngine::GetNETypeList(std::string& f, dao::CExecResult& r, int p) {
  VFORWARD(GetNETypeList(f, r, p));
}
uint64_t CInventoryVersionInfoDBEngine::GetNETypeVersionList(std::string& f, dao::CExecResult& r) {
  VFORWARD(GetNETypeVersionList(f, r));
}
uint64_t CInventoryVersionInfoDBEngine::GetShelfTypeList(std::string& f, dao::CExecResult& r) {
  VFORWARD(GetShelfTypeList(f, r));
}
uint64_t CInventoryVersionInfoDBEngine::GetShelfVersionList(std::string& f, dao::CExecResult& r) {
  VFORWARD(GetShelfVersionList(f, r));
}
uint64_t CInventoryVersionInfoDBEngine::GetBoardTypeList(std::string& f, dao::CExecResult& r) {
  VFORWARD(GetBoardTypeList(f, r));
}
uint64_t CInventoryVersionInfoDBEngine::GetBoardVersionList(std::string& f, dao::CExecResult& r) {
  VFORWARD(GetBoardVersionList(f, r));
}
uint64_t CInventoryVersionInfoDBEngine::GetSubBoardTypeList(std::string& f, dao::CExecResult& r) {
  VFORWARD(GetSubBoardTypeList(f, r));
}
uint64_t CInventoryVersionInfoDBEngine::GetSubBoardVersionList(std::string& f, dao::CExecResult& r) {
  VFORWARD(GetSubBoardVersionList(f, r));
}
uint64_t CInventoryVersionInfoDBEngine::GetPortTypeList(int k, std::string& f, dao::CExecResult& r) {
  VFORWARD(GetPortTypeList(k, f, r));
}
uint64_t CInventoryVersionInfoDBEngine::GetPortVersionList(int t, dao::CExecResult& r) {
  VFORWARD(GetPortVersionList(t, r));
}
uint64_t CInventoryVersionInfoDBEngine::CreateTempTable(std::list<int> ids, std::string& name) {
  VFORWARD(CreateTempTable(std::move(ids), name));
}
uint64_t CInventoryVersionInfoDBEngine::DelTempTable(std::string& name) { VFORWARD(DelTempTable(name)); }

}  // namespace VUDO_invda
