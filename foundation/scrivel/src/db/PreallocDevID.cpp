// Pre-allocated device ids in MCDB..tbl_PreallocDevID.

#include "PreallocDevID.h"

#include <mutex>
#include <set>
#include <string>

#include "PlinthDb.h"
#include "PlinthTrace.h"
#include "quillet.h"
#include "udao.h"

namespace {

dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_catalogue(
    dao::CataloguePathBesideModule(&g_catalogue, "sql/scrivel.xml"));

std::string TableName() { return Plinth::CombineDbNameObject("MCDB", "tbl_PreallocDevID"); }

std::string PreallocText(int neID, int procType, int procHandle) {
  return "insert into " + TableName() + "(neID, procType, procHandle)" + "values(" + std::to_string(neID) + "," +
         std::to_string(procType) + ", " + std::to_string(procHandle) + ")";
}

std::string FreeText(int neID) { return "delete from " + TableName() + " where neID = " + std::to_string(neID); }

// The table is made on first use of each data source in a process (again
// after a failure). The statement runs outside the lock, so that a slow
// database holds up only its own callers; callers that meet a source not
// yet marked may each run it, which "if not exists" makes harmless.
void EnsureTable(dao::CSqlSession& s) {
  static std::mutex m;
  static std::set<std::string> made;
  const std::string source = std::to_string(s.GetDBServerType()) + "/" + s.GetDBName();
  {
    std::lock_guard<std::mutex> lock(m);
    if (made.count(source) != 0) return;
  }
  if (!s.ExecAnySql("Plinth::GlobalDAO::CreatePreallocTable__ExecSql", dao::no_param).IsOK()) return;
  std::lock_guard<std::mutex> lock(m);
  made.insert(source);
}

// With the named-statement mode off the SQL text itself runs (it holds
// numbers only), so that the call never reports success for nothing done.
dao::CExecStatus Run(dao::CSqlSession& s, bool insert, const char* name, const dao::CParamSet& p,
                     const std::string& text) {
  EnsureTable(s);
  if (IsEnableXDAOCode()) return insert ? s.Insert(name, p) : s.Delete(name, p);
  dao::CExecResult r;
  return s.ExecSql_OnlyForFrame(dao::AutoAssembleSqlID(__FILE__, name, __LINE__), dao::SQL_TYPE_ANY, text,
                                dao::no_param, r);
}

}  // namespace

namespace Plinth {

void PreallocDevID__ExecSql(dao::CCursorTable& result, int neID, int procHandle, int procType) {
  std::string sql = PreallocText(neID, procType, procHandle);
  CDAFuncTraceGuard guard("_api", __LINE__, "PreallocDevID__ExecSql", "", "");
  guard.TraceSql(sql, __LINE__);
  dao::CSqlSession s;
  dao::CParamSet p;
  p.Set("neID", dao::CParamValue(dao::CDbValue::Int(neID)));
  p.Set("procHandle", dao::CParamValue(dao::CDbValue::Int(procHandle)));
  p.Set("procType", dao::CParamValue(dao::CDbValue::Int(procType)));
  result.SetExecStatus(Run(s, true, "Plinth::GlobalDAO::PreallocDevID__ExecSql", p, sql));
}

void FreePreDevID__ExecSql(dao::CCursorTable& result, int neID) {
  std::string sql = FreeText(neID);
  CDAFuncTraceGuard guard("_api", __LINE__, "FreePreDevID__ExecSql", "", "");
  guard.TraceSql(sql, __LINE__);
  dao::CSqlSession s;
  dao::CParamSet p;
  p.SetUnnamed(dao::CParamValue(dao::CDbValue::Int(neID)));
  result.SetExecStatus(Run(s, false, "Plinth::GlobalDAO::FreePreDevID__ExecSql", p, sql));
}

int PreallocDevID(int neID, int procType, int procHandle) {
  OrigFuncTraceGuard guard("_api", __LINE__, "PreallocDevID", "", "");
  std::string sql = PreallocText(neID, procType, procHandle);
  Trace("[PreallocDevID] sql = %s", sql.c_str());
  guard.TraceSql(sql, __LINE__);
  dao::CCursorTable result;
  PreallocDevID__ExecSql(result, neID, procHandle, procType);
  return static_cast<int>(GetDBErrCode(result, sql.c_str()));
}

int FreePreDevID(int neID) {
  OrigFuncTraceGuard guard("_api", __LINE__, "FreePreDevID", "", "");
  std::string sql = FreeText(neID);
  Trace("[FreePreDevID] sql = %s", sql.c_str());
  guard.TraceSql(sql, __LINE__);
  dao::CCursorTable result;
  FreePreDevID__ExecSql(result, neID);
  return static_cast<int>(GetDBErrCode(result, sql.c_str()));
}

}  // namespace Plinth
