// TNMDBI temporary table copies: empty a table, copy a clock table's
// structure once per process and name.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include "PlinthTrace.h"
#include "TNMDBI.h"
#include "TemporaInternal.h"
#include "db/DbInternal.h"
#include "udao.h"

namespace {

enum TableListValue {
  TBL_DEVICE = 0,
  TBL_LINK = 1,
  TBL_PORT = 2,
  TBL_SRC = 3,
  TBL_CLKNE = 4,
  TBL_CLKTRAIL = 5,
  TBL_CLKTRAILTP = 6,
};

// Copies to one table name run one at a time. The registry of the names made
// (with the count of the last copy) and the names being copied are guarded by
// one mutex that is never held across a database round trip, so copies to
// other names and TNMDBI objects on other threads never wait for a copy.
struct CopyRegistry {
  std::mutex lock;
  std::condition_variable freed;
  std::map<std::string, int> created;
  std::set<std::string> copying;
};

CopyRegistry& Registry() {
  static auto* registry = new CopyRegistry;
  return *registry;
}

std::atomic<long> g_copyWaitMs{tempora_detail::kCopyWaitMs};

// Holds a table name for one copy; not held when the wait timed out.
class NameHold {
 public:
  explicit NameHold(const std::string& name) : m_name(name) {
    CopyRegistry& r = Registry();
    std::unique_lock<std::mutex> l(r.lock);
    m_held =
        r.freed.wait_for(l, std::chrono::milliseconds(g_copyWaitMs.load()), [&] { return r.copying.count(name) == 0; });
    if (m_held) r.copying.insert(name);
  }
  ~NameHold() {
    if (!m_held) return;
    CopyRegistry& r = Registry();
    {
      std::lock_guard<std::mutex> l(r.lock);
      r.copying.erase(m_name);
    }
    r.freed.notify_all();
  }
  NameHold(const NameHold&) = delete;
  NameHold& operator=(const NameHold&) = delete;
  bool Held() const { return m_held; }

 private:
  std::string m_name;
  bool m_held = false;
};

// The count registered for a name; false when the name was never made.
bool Registered(const std::string& name, int& count) {
  CopyRegistry& r = Registry();
  std::lock_guard<std::mutex> l(r.lock);
  auto it = r.created.find(name);
  if (it == r.created.end()) return false;
  count = it->second;
  return true;
}

void Register(const std::string& name, int count) {
  CopyRegistry& r = Registry();
  std::lock_guard<std::mutex> l(r.lock);
  r.created[name] = count;
}

TableListValue KindOf(const std::string& table) {
  static const std::map<std::string, TableListValue> kinds = {
      {"tbl_clockdevice", TBL_DEVICE},   {"tbl_clocklink", TBL_LINK},      {"tbl_clockport", TBL_PORT},
      {"tbl_clocksrc", TBL_SRC},         {"tbl_virtual_clkne", TBL_CLKNE}, {"tbl_clkTrail", TBL_CLKTRAIL},
      {"tbl_clkTrailTP", TBL_CLKTRAILTP}};
  auto it = kinds.find(table);
  return it == kinds.end() ? TBL_DEVICE : it->second;
}

const char* KindStatement(TableListValue kind) {
  switch (kind) {
    case TBL_LINK:
      return "TNMDBIDAO::CopyTableStruct__JoinSql_3_tblLink";
    case TBL_PORT:
      return "TNMDBIDAO::CopyTableStruct__JoinSql_3_tblPort";
    case TBL_SRC:
      return "TNMDBIDAO::CopyTableStruct__JoinSql_3_tblSrc";
    case TBL_CLKNE:
      return "TNMDBIDAO::CopyTableStruct__JoinSql_3_tblClkne";
    case TBL_CLKTRAIL:
      return "TNMDBIDAO::CopyTableStruct__JoinSql_3_tblClkTrail";
    case TBL_CLKTRAILTP:
      return "TNMDBIDAO::CopyTableStruct__JoinSql_3_tblClkTrailTP";
    default:
      return "TNMDBIDAO::CopyTableStruct__JoinSql_3_tblDevice";
  }
}

// Joins a statement and runs its text on the session.
dao::CExecStatus JoinAndRun(dao::CSqlSession& s, const char* name, const dao::CParamSet& p, int line) {
  dao::CExecResult r;
  return tempora_detail::RunJoined(s, name, p, dao::AutoAssembleSqlID(__FILE__, "CopyTableStruct", line), r);
}

dao::CParamSet OneText(const std::string& v) {
  dao::CParamSet p;
  p.SetUnnamed(dao::CParamValue(dao::CDbValue::Text(v)));
  return p;
}

}  // namespace

void tempora_detail::SetCopyWait(long ms) { g_copyWaitMs = ms; }

int TNMDBI::CleareTmpTable(const std::string& table, int /*count*/) {
  Plinth::Trace("Clear temp table %s operation! ", table.c_str());
  if (m_pSession == nullptr) return TNMDBI_ERR_DB;
  TNMDBI scoped;
  if (scoped.GetSqlSession() == nullptr) return TNMDBI_ERR_DB;
  dao::CExecStatus st = scoped.GetSqlSession()->ExecAnySql("TNMDBIDAO::CleareTmpTable__ExecSql", OneText(table));
  if (st.IsOK()) return 0;
  XDAOErrorHandler(st);
  tempora_detail::ClockSleep(1);
  st = scoped.GetSqlSession()->ExecAnySql("TNMDBIDAO::CleareTmpTable__ExecSql_2", OneText(table));
  return st.IsOK() ? 0 : TNMDBI_ERR_DB;
}

int TNMDBI::CopyTableStruct(const std::string& existTable, const std::string& newTable, int count, bool flag) {
  if (m_pSession == nullptr) return TNMDBI_ERR_DB;
  NameHold hold(newTable);
  if (!hold.Held()) {
    Plinth::Trace("Copy to temp table %s still running after %ld ms, give up! ", newTable.c_str(), g_copyWaitMs.load());
    return TNMDBI_ERR_DB;
  }
  if (existTable == newTable) {
    int rc = CleareTmpTable(newTable, count);
    if (rc != 0) TEMPORA_NML_RETURN("CleareTmpTable", rc);
    return rc;
  }
  int stored = 0;
  if (Registered(newTable, stored)) {
    int rc = CleareTmpTable(newTable, stored);
    if (rc != 0) {
      TEMPORA_NML_RETURN("CleareTmpTable", rc);
      return rc;
    }
    Register(newTable, count);
    return 0;
  }
  m_pSession->DropTable(newTable);
  dao::CParamSet p;
  p.Set("existTable", dao::CParamValue(dao::CDbValue::Text(existTable)));
  p.Set("newTable", dao::CParamValue(dao::CDbValue::Text(newTable)));
  dao::CExecStatus st = JoinAndRun(*m_pSession, "TNMDBIDAO::CopyTableStruct__JoinSql_2", p, __LINE__);
  if (!st.IsOK()) XDAOErrorHandler(st);
  st = JoinAndRun(*m_pSession, KindStatement(KindOf(existTable)), OneText(newTable), __LINE__);
  if (!st.IsOK()) return TNMDBI_ERR_DB;
  Register(newTable, count);
  Plinth::Trace("Create temp table %s successfully! ", newTable.c_str());
  if (flag && dao::GetDBServerType_OnlyForFrame() == 3) {
    st = JoinAndRun(*m_pSession, "TNMDBIDAO::CopyTableStruct__JoinSql_4", OneText(newTable), __LINE__);
    if (!st.IsOK()) return TNMDBI_ERR_DB;
  }
  return 0;
}
