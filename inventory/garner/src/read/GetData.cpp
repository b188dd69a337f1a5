// Reading an engine's rows: from its temporary table, or from the views.
#include "DaoHelpers.h"
#include "GarnerInternal.h"
#include "InventoryDbEngineImpl.h"
#include "InventoryEngines.h"
#include "ManagerDevTempTableGuard.h"
#include "TESqlManager.h"
#include "ZetoCommonDBUtility.h"

namespace VUDO_invda {

using detail::Num;
using detail::Txt;

namespace {

// The text to run of a statement: with the switch on, the named statement
// `id` joined with `params` by the data-access layer (an empty text, and
// its code in `rc`, when it cannot be joined); else the text built in code.
std::string JoinedText(dao::CSqlSession* session, const std::string& id, const dao::CParamSet& params,
                       const std::string& text, uint64_t& rc) {
  // Callers test rc alone, so it is cleared first and a text returned with rc 0 can be run. The
  // empty text of a failed join comes with a non-zero code.
  rc = 0;
  // With the switch off, id and params go unused and the text built in code is returned unchanged.
  // The two forms of a statement therefore have to be kept in step: a change to one has to be made
  // in the other.
  if (!detail::Named()) return text;
  Plinth::TESqlManager mgr(session);
  std::string joined;
  // The join goes through the manager's session rather than the pointer given in, because
  // GetDataOneView has no session to offer and passes null.
  dao::CExecStatus st = impl_dao::CSqlSession_Impl::JoinAnySql_Impl(*mgr.Session(), id, params, joined);
  if (!st.IsOK()) {
    // A failed status may carry the code 0. It is turned into INVDA_ERR_GENERAL, since the callers
    // would read 0 as a successful join.
    rc = st.GetErrCode() != 0 ? static_cast<uint64_t>(st.GetErrCode()) : INVDA_ERR_GENERAL;
    detail::Dbg(1, "statement %s cannot be joined: %s", id.c_str(), st.GetErrMsg().c_str());
    return std::string();
  }
  return joined;
}

// The existence check of the table `table`.
std::string GenerateCheckTempTableSqlStr__JoinSql(dao::CSqlSession* session, const std::string& text,
                                                  const std::string& table, uint64_t& rc) {
  dao::CParamSet p;
  // This statement takes its one parameter by position, while the other statements joined here
  // take theirs by name.
  p.SetUnnamed(Txt(table));
  return JoinedText(session, "VUDO_invda::CInventoryDbEngineImpl_DAO::GenerateCheckTempTableSqlStr__JoinSql", p, text,
                    rc);
}

// Both parameters are already part of the text built in code; they matter when the named statement
// is joined instead. The names have to match those in the catalogue's statement letter for letter.
std::string GetDataFromTempTable__JoinSql(dao::CSqlSession* session, const std::string& text, const std::string& table,
                                          const char* fields, uint64_t& rc) {
  dao::CParamSet p;
  p.Set("in_GetTempTableName", Txt(table));
  p.Set("in_m_pExtObj_GetFieldString", Txt(fields));
  return JoinedText(session, "VUDO_invda::CInventoryDbEngineImpl_DAO::GetDataFromTempTable__JoinSql", p, text, rc);
}

// Branch 0 for administrators, 1 for other users (with the device table).
std::string GetDataFromOrigTable__JoinSql(dao::CSqlSession* session, const std::string& text, bool admin,
                                          const dao::CParamSet& params, uint64_t& rc) {
  // The caller has to fill params to suit the branch: branch 1 also needs
  // in_tmpGuard_GetTableName, which _GetDataFromOrigTable sets for users who are not
  // administrators.
  return JoinedText(session,
                    admin ? "VUDO_invda::CInventoryDbEngineImpl_DAO::GetDataFromOrigTable__JoinSql__branch_0"
                          : "VUDO_invda::CInventoryDbEngineImpl_DAO::GetDataFromOrigTable__JoinSql__branch_1",
                    params, text, rc);
}

// The branch is the number from 0 to 3 worked out in GetDataOneView, and it becomes the end of the
// statement's name.
std::string GetDataOneView__JoinSql(dao::CSqlSession* session, const std::string& text, int branch,
                                    const dao::CParamSet& params, uint64_t& rc) {
  return JoinedText(session, "VUDO_invda::GlobalDAO::GetDataOneView__JoinSql__branch_" + std::to_string(branch), params,
                    text, rc);
}

}  // namespace

std::string CInventoryDbEngineImpl::_GenerateCheckTempTableSqlStr() {
  // The table name is placed between quotes without escaping, so GetTempTableName must not give a
  // name with a quote in it.
  return "select count(*) from sysobjects where type='U' and name='" + GetTempTableName() + "'";
}

// Settles m_iTempTableState, which GetData reads: 0 is not yet checked, 1 is no table, 2 is table
// present. On failure the state is left as it was, so a state of 0 makes the next GetData check
// again.
uint64_t CInventoryDbEngineImpl::CheckTempTableState() {
  const std::string t = GetTempTableName();
  const std::string text = _GenerateCheckTempTableSqlStr();
  detail::TraceSql("VUDO_invda::CInventoryDbEngineImpl_DAO::GenerateCheckTempTableSqlStr__JoinSql", text);
  uint64_t jc = 0;
  GenerateCheckTempTableSqlStr__JoinSql(m_pSession, text, t, jc);
  // Our servers keep no sysobjects: the data-access layer's own check
  // answers whether the table is there.
  Plinth::TESqlManager mgr(m_pSession);
  bool exists = false;
  dao::CExecStatus st = mgr.Session()->IsTableExists(t, exists);
  if (!st.IsOK()) {
    // As in JoinedText, a failure without a code of its own must not be returned as 0, or GetData
    // would go on with an unsettled state.
    int64_t code = st.GetErrCode() != 0 ? st.GetErrCode() : static_cast<int64_t>(INVDA_ERR_GENERAL);
    detail::Dbg(1, "Check temp table state error: %d", static_cast<int>(code));
    return static_cast<uint64_t>(code);
  }
  m_iTempTableState = exists ? 2 : 1;
  return 0;
}

// Picks the source of the rows. The table is looked for just while the state is 0; after that the
// stored answer is used, so code that creates or drops the temporary table has to keep
// m_iTempTableState in step. The condition applies to the views alone: rows of the temporary table
// are returned without it.
uint64_t CInventoryDbEngineImpl::GetData(dao::CExecResult& result, const CQueryCondition& cond) {
  if (m_iTempTableState == 0) {
    uint64_t rc = CheckTempTableState();
    if (rc != 0) return rc;
  }
  if (m_iTempTableState == 2) return _GetDataFromTempTable(result);
  return _GetDataFromOrigTable(result, cond);
}

uint64_t CInventoryDbEngineImpl::_GetDataFromTempTable(dao::CExecResult& result) {
  const char* f = m_pExtObj->GetFieldString();
  // The test has to come before the text is built, because a std::string cannot be made from a
  // null pointer.
  if (f == nullptr) return INVDA_ERR_MISSING;
  const std::string t = GetTempTableName();
  // The marker is the last column, after the engine's own fields, so readers that go by position
  // find those fields at the same places as in the list. The select on the views keeps the same
  // order.
  const std::string built = "select " + std::string(f) + ",strUserMarker from " + t;
  detail::TraceSql("VUDO_invda::CInventoryDbEngineImpl_DAO::GetDataFromTempTable__JoinSql", built);
  uint64_t rc = 0;
  const std::string text = GetDataFromTempTable__JoinSql(m_pSession, built, t, f, rc);
  // A failed join skips the run, and its code is then reported by the same log line as a failed
  // run.
  if (rc == 0) {
    Plinth::TESqlManager mgr(m_pSession);
    rc = static_cast<uint64_t>(mgr.ExecSql(text, result));
  }
  if (rc != 0) detail::ImplError(1, "Get temp table data", static_cast<int64_t>(rc), __LINE__);
  return rc;
}

// Builds one select per registered view and runs them together as a single batch, each ended by a
// semicolon. Nothing is sent to the database until the last view's text is ready, so an early
// return in the loop leaves no half-read result.
uint64_t CInventoryDbEngineImpl::_GetDataFromOrigTable(dao::CExecResult& result, const CQueryCondition& cond) {
  std::list<RegViewInfo> views;
  uint64_t rc = _QueryResourceViewInfo(views, 0);
  if (!detail::ViewsFound(rc, views.empty(), __LINE__)) return rc;
  // One guard serves the whole batch. It has to live until the batch has run, because the selects
  // of a user who is not an administrator name its table.
  CManagerDevTempTableGuard guard(m_ullUserID, *m_pSession, std::set<int>());
  const int kind = detail::DbKind();
  const char* f = m_pExtObj->GetFieldString();
  const char* m = m_pExtObj->GetUserMarkerTable();
  std::string k = cond.GenerateConditionStr();
  // The select below writes its own "where", so the condition must not bring a second one. What
  // stays in k has to be a complete expression, as " and ..." may follow it.
  dao::Del_where_FromHead(k, " 1=1 ");
  std::string batch;
  for (const RegViewInfo& view : views) {
    if (m == nullptr || f == nullptr) return INVDA_ERR_MISSING;
    if (ZetoCommonDBUtility::Instance() == nullptr) return INVDA_ERR_MISSING;
    const std::string v = CombineDbNameObject(kind, view.m_dbName, view.m_viewName);
    // The comparison that ties a marker row to the view's row for this user. It stands inside a
    // subselect in the field list, so a row without a marker still comes back, with a null
    // strUserMarker.
    const std::string u = GenerateUserMarkerIndexSql(m_pExtObj->GetUserID(), v, m_pExtObj->GetUserMarkerIndexFields());
    std::string sel = "select " + std::string(f) + ",(select strUserMarker from " + m + " where " + u +
                      ") as strUserMarker" + " from " + v + " \n where " + k;
    const bool admin = detail::IsAdminUser(m_ullUserID);
    // Administrators see the rows of the view unrestricted; other users get those whose device is
    // listed in the guard's table.
    if (!admin) sel += " and " + v + "." + "iDevId" + "  in (select ID1 from " + guard.GetTableName() + ")";
    dao::CParamSet p;
    p.Set("in_GenerateUserMarkerIndexSql_m_pExtObj_GetUserID_strViewName_m_pExtObj_GetUserMarkerIndexFields", Txt(u));
    p.Set("in_m_pExtObj_GetFieldString", Txt(f));
    p.Set("in_m_pExtObj_GetUserMarkerTable", Txt(m));
    detail::SetViewRecord(p, "itRegView", view);
    p.Set("strCondition", Txt(k));
    if (!admin) p.Set("in_tmpGuard_GetTableName", Txt(guard.GetTableName()));
    detail::TraceSql("", sel);
    uint64_t jc = 0;
    const std::string text = GetDataFromOrigTable__JoinSql(m_pSession, sel, admin, p, jc);
    // One view that cannot be joined ends the read, so the caller never takes the rows of the
    // remaining views for the full answer.
    if (jc != 0) return jc;
    batch += text + ";\n";
  }
  // Tested before the batch runs, since the selects may read the guard's table. Up to here just
  // its name has been used.
  if (guard.Result() != 0) {
    detail::ImplError(1, "Create temp table of manager dev", guard.Result(), __LINE__);
    return static_cast<uint64_t>(guard.Result());
  }
  // The parameters were joined view by view above, so the batch carries none of its own.
  rc = detail::Run(m_pSession, "", dao::CParamSet(), batch, &result);
  if (rc != 0) detail::ImplError(1, "Get data from original table", static_cast<int64_t>(rc), __LINE__);
  return rc;
}

// Builds the select of one view for the second GetData. The view gets the fixed alias
// tbl_DataSource_T, so the caller's fields and condition can be written without knowing which view
// they will meet. The result is empty when the utility object is missing or the statement cannot
// be joined.
std::string GetDataOneView(const RegViewInfo& view, const std::string& condition, const std::string& mngDevTable,
                           int32_t kind, uint64_t userId, const std::string& fields) {
  const int dbKind = detail::DbKind();
  const std::string v = CombineDbNameObject(dbKind, view.m_dbName, view.m_viewName);
  // Kind 2 gets the alias without "as"; Oracle, for one, rejects that word before a table alias.
  std::string sel =
      "select " + fields + " from " + v + (dbKind == 2 ? " tbl_DataSource_T" : " as tbl_DataSource_T") + "\n";
  // The outer join keeps shelves that have no row in view_phyRelation; their VW_PHY columns are
  // then null. Device and shelf number are both needed for the match, as a shelf number alone can
  // recur on other devices.
  if (kind == INV_RES_SHELF)
    sel +=
        " left outer join view_phyRelation  VW_PHY on VW_PHY.iPhyDevId = tbl_DataSource_T.iDevId and "
        "VW_PHY.iPhyShelfNo = tbl_DataSource_T.iShelfNo";
  std::string k = condition;
  dao::Del_where_FromHead(k, " 1=1 ");
  sel += " where " + k;
  if (ZetoCommonDBUtility::Instance() == nullptr) return std::string();
  const bool admin = detail::IsAdminUser(userId);
  if (!admin) sel += " and tbl_DataSource_T.iDevId in (select ID1 from " + mngDevTable + ")";
  detail::TraceSql("", sel);
  // The last digit of the statement's name: 2 for a user who is not an administrator, plus 1 for
  // shelves. An administrator reading boards gets 0, another user reading shelves gets 3. The text
  // built above follows the same two choices.
  const int n = (admin ? 0 : 2) + (kind == INV_RES_SHELF ? 1 : 0);
  dao::CParamSet p;
  p.Set("cond", Txt(k));
  p.Set("strField", Txt(fields));
  detail::SetViewRecord(p, "view", view);
  if (!admin) p.Set("strTableName", Txt(mngDevTable));
  // A statement the layer cannot join gives no select for the view.
  uint64_t jc = 0;
  return GetDataOneView__JoinSql(nullptr, sel, n, p, jc);
}

// Reads given fields straight from the views, whatever the state of the temporary table. Here the
// caller supplies the table of managed devices, which has to exist until the batch has run.
uint64_t CInventoryDbEngineImpl::GetData(dao::CExecResult& result, const std::string& fields,
                                         const std::string& condition, const std::string& mngDevTable) {
  std::list<RegViewInfo> views;
  uint64_t rc = _QueryResourceViewInfo(views, 0);
  if (!detail::ViewsFound(rc, views.empty(), __LINE__)) return rc;
  std::string j;
  {
    Plinth::TESqlManager mgr(m_pSession);
    impl_dao::CSqlSession_Impl::JoinAnySql(*mgr.Session(), "VUDO_invda::GlobalDAO::GetData__JoinSql", dao::no_param, j);
    // The joined text stands between two selects on one line, so it is cut at its first line feed.
    size_t lf = j.find('\n');
    if (lf != std::string::npos) j.erase(lf);
  }
  std::string batch;
  size_t i = 0;
  for (const RegViewInfo& view : views) {
    ++i;
    batch += GetDataOneView(view, condition, mngDevTable, m_iResourceType, m_ullUserID, fields);
    // The connecting text goes between selects and not after the last: with three views it follows
    // the first and the second. The counter starts at 1 for this comparison with the size.
    if (!j.empty() && i != views.size()) batch += " " + j + " ";
    batch += "\n";
  }
  // The batch is passed as an argument and not as the format, since a like pattern in it may
  // contain percent signs.
  detail::Dbg(1, "%s", batch.c_str());
  rc = detail::Run(m_pSession, "", dao::CParamSet(), batch, &result);
  if (rc != 0) detail::ImplError(1, "Get data from original table", static_cast<int64_t>(rc), __LINE__);
  return rc;
}

}  // namespace VUDO_invda
