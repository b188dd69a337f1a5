/*
 * Runs the module's SQL and reports what was run. A statement comes in as ready text, as a
 * catalogue ID with parameters, or as both; RunFrame settles the final text, shows it to the
 * observer and the debug channel, executes it and returns 0 or an error code. The observer and the
 * debug channel are shared by all threads, each behind its own mutex. The remaining helpers build
 * names, parameters and log lines for the callers.
 */
#include <cinttypes>
#include <cstdio>
#include <mutex>

#include "DaoCatalogue.h"
#include "DaoStatus.h"
#include "GarnerInternal.h"
#include "InventoryDbEngine.h"
#include "PlinthDb.h"
#include "TESqlManager.h"
#include "ZetoCommonDBUtility.h"
#include "quillet.h"

namespace VUDO_invda {

namespace {
std::mutex g_observerMutex;
SqlObserver g_observer;
std::mutex g_channelMutex;
VUDO_util::TEDebugInterface* g_channel = nullptr;
}  // namespace

// A failed lookup is not remembered, so the next call tries again and writes the notice once more.
// Callers have to expect null.
VUDO_util::TEDebugInterface* GetInvDADebugInterface() {
  std::lock_guard<std::mutex> lock(g_channelMutex);
  if (g_channel == nullptr) {
    g_channel = VUDO_util::GetDebugInterface("te_invda");
    if (g_channel == nullptr)
      VUDO_util::GetDefaultDebugInterface()->Trace(
          3, "GetInvDADebugInterface VUDO_util::GetDebugInterface te_invda return null");
  }
  return g_channel;
}

// There is one observer slot: a new observer replaces the old one, and an empty one switches
// observation off.
void SetSqlObserver(SqlObserver observer) {
  std::lock_guard<std::mutex> lock(g_observerMutex);
  g_observer = std::move(observer);
}

// Kinds 2, 3 and 4 write "db.obj" and the others "db..obj" with the owner left out, so kind 1
// turns "tempdb" and "x" into "tempdb..x". An empty database leaves the object unqualified.
std::string CombineDbNameObject(int dbKind, const std::string& db, const std::string& obj) {
  if (db.empty()) return obj;
  if (dbKind == 2 || dbKind == 3 || dbKind == 4) return db + "." + obj;
  return db + ".." + obj;
}

namespace {
// Taking the object's own address is valid before its constructor has finished, but its contents
// must not be read at that point.
dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_catalogue(dao::CataloguePathBesideModule(&g_catalogue,
                                                                                                     "sql/garner.xml"));
}

uint64_t EnsureGarnerTables() {
  // The text is empty and byId is true, so the statement has to come from the catalogue whatever
  // Named() says.
  return detail::Run(nullptr, "VUDO_invda::GarnerDAO::CreateTables__ExecSql", dao::CParamSet(), "", nullptr, true);
}

namespace detail {

int DbKind() { return Plinth::GetDbType(); }
bool Named() { return IsEnableXDAOCode(); }

void TraceSql(const std::string& id, const std::string& text) {
  // The observer is copied under the lock and called after its release. It may therefore call
  // SetSqlObserver itself without a deadlock, and may still be called once after being replaced.
  SqlObserver obs;
  {
    std::lock_guard<std::mutex> lock(g_observerMutex);
    obs = g_observer;
  }
  if (obs) obs(id, text);
  if (VUDO_util::TEDebugInterface* d = GetInvDADebugInterface()) d->Trace(3, "sql [%s]: %s", id.c_str(), text.c_str());
}

void Dbg(int level, const char* fmt, ...) {
  VUDO_util::TEDebugInterface* d = GetInvDADebugInterface();
  if (d == nullptr) return;
  va_list ap;
  va_start(ap, fmt);
  d->VTrace(level, fmt, ap);
  va_end(ap);
}

void ImplError(int level, const char* text, int64_t code, int line) {
  // The code is cut to int to match %d, so the log shows only the low 32 bits of a larger code.
  Dbg(level, "IMPLEMENT ERROR: '%s', errCode(%d) at line: %d, in file: %s.\n", text, static_cast<int>(code), line,
      "garner_unity");
}

void ImplAssert(const char* text, const char* cond, int line) {
  Dbg(1, "IMPLEMENT ERROR: '%s', '%s' at line: %d, in file: %s.\n", text, cond, line, "garner_unity");
}

// True only when the read succeeded and found views; a read error is reported ahead of an empty
// list.
bool ViewsFound(uint64_t rc, bool empty, int line) {
  if (rc != 0) {
    ImplError(1, "Get register data from database", static_cast<int64_t>(rc), line);
    return false;
  }
  if (empty) {
    ImplAssert("Nothing register", "!regviewlist.empty()", line);
    return false;
  }
  return true;
}

uint64_t Run(dao::CSqlSession* session, const std::string& id, const dao::CParamSet& params, const std::string& text,
             dao::CExecResult* result, bool byId, const char* joinTrace) {
  return RunFrame(session, id, params, text, result, id.empty() ? std::string("VUDO_invda::text") : id,
                  dao::SQL_TYPE_ANY, byId, joinTrace);
}

uint64_t RunFrame(dao::CSqlSession* session, const std::string& id, const dao::CParamSet& params,
                  const std::string& text, dao::CExecResult* result, const std::string& frameId, int sqlType, bool byId,
                  const char* joinTrace) {
  Plinth::TESqlManager mgr(session);
  // The caller's text stands unless the catalogue replaces it below.
  std::string sql = text;
  if (!id.empty() && (byId || Named())) {
    dao::CExecStatus st = impl_dao::CSqlSession_Impl::JoinAnySql(*mgr.Session(), id, params, sql);
    // joinTrace is a printf format with a single int argument, and it is logged for successful
    // joins too.
    if (joinTrace != nullptr) Dbg(1, joinTrace, static_cast<int>(st.GetErrCode()));
    if (!st.IsOK()) {
      int64_t code = Plinth::GetDBErrCode(st, nullptr);
      if (code == 0) code = static_cast<int64_t>(INVDA_ERR_GENERAL);
      Dbg(1, "statement %s cannot be joined: %s", id.c_str(), st.GetErrMsg().c_str());
      // Old rows must not look like the answer to a statement that never ran.
      if (result != nullptr) result->Clear();
      return static_cast<uint64_t>(code);
    }
  }
  // Traced after the join and before execution, so the observer sees the final text even of a
  // statement that then fails.
  TraceSql(id, sql);
  dao::CExecResult own;
  dao::CExecResult& r = result != nullptr ? *result : own;
  dao::CExecStatus st = impl_dao::CSqlSession_Impl::ExecSql_OnlyForFrame(
      *mgr.Session(), frameId, static_cast<dao::SqlTypeEnum>(sqlType), sql, dao::no_param, r);
  r.SetExecStatus(st);
  int64_t code = st.GetErrCode();
  if (!st.IsOK() && code == 0) code = static_cast<int64_t>(INVDA_ERR_GENERAL);
  if (code != 0) Dbg(1, "statement %s failed: %s", id.c_str(), st.GetErrMsg().c_str());
  return static_cast<uint64_t>(code);
}

std::string Hex32(int32_t v) {
  // Negative numbers print as their unsigned bits, so -1 gives "ffffffff"; eight digits and the
  // terminator fit the buffer.
  char b[16];
  std::snprintf(b, sizeof b, "%x", static_cast<uint32_t>(v));
  return b;
}

void SetViewRecord(dao::CParamSet& params, const std::string& name, const RegViewInfo& view) {
  // These keys are looked up by name in catalogue statements, so their spelling, odd as it is in
  // the last one, must not change on one side alone.
  params.Set(name + ".m_dbName", Txt(view.m_dbName));
  params.Set(name + ".m_viewName", Txt(view.m_viewName));
  params.Set(name + ".m_iviewUpdatable", Num(view.m_iviewUpdatable));
  params.Set(name + ".m_iSupportQuery", Num(view.m_iSupportQuery));
  params.Set(name + ".m_iSupprttAliasSet", Num(view.m_iSupprttAliasSet));
}

bool IsAdminUser(uint64_t userId) { return ZetoCommonDBUtility::isAdmin(static_cast<uint32_t>(userId)); }

}  // namespace detail
}  // namespace VUDO_invda
