// Filling an engine's temporary table: one insert-select per registered view.
#include <set>

#include "DaoHelpers.h"
#include "GarnerInternal.h"
#include "InventoryDbEngineImpl.h"
#include "InventoryEngines.h"
#include "LogProcess.h"
#include "ManagerDevTempTableGuard.h"
#include "MantlePaths.h"
#include "PlinthDb.h"
#include "TESqlManager.h"
#include "VUDOTaskContext.h"
#include "VUDOText.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoProcess.h"
#include "ZetoReg.h"

namespace VUDO_invda {

using detail::Num;
using detail::Txt;

// Fills an engine's temporary table from its registered views and completes the rows afterwards.
// WriteTempTable drives the run: it fetches the views, prepares the filter and manager tables,
// recreates the temporary table and copies view by view, checking the record limit in between. The
// copy methods gather the pieces of a statement once and derive both the literal text and the
// named parameters from them, so the two forms must stay in step. Rows are restricted by the NE
// filter or by the manager table, not by both. The index, the port marks and the subnet columns
// come last, when the rows are in place.
int32_t GetRecordLimitNumFromCfg() {
  std::string path;
  if (!ns_mantlekit::EmfGetServerPath(path, "", "")) {
    VUDO_util::TETrace("GetRecordLimitNumFromCfg() call EmfGetServerPath get config file path failed !\n");
    return 200000;
  }
  // The slash is added only where it is missing, so the server path may be given with or without
  // one.
  if (!path.empty() && path.back() != '/') path += '/';
  path += "common/inventory/conf/inventory.cfg";
  int value = 0;
  if (ZetoGetRegInt(path.c_str(), "RECORD_LIMIT_NUM", value) != 1) {
    detail::Dbg(1, "GetRecordLimitNumFromCfg() Get RECORD_LIMIT_NUM Error");
    return 200000;
  }
  // The configured number is returned as it stands. With 0, a single copied row is already over
  // the limit.
  return value;
}

// Gives three outcomes: 0, INVDA_ERR_OVER_LIMIT, or INVDA_ERR_COUNT_FAILED when the count itself
// fails. WriteTempTable stops only on the second, so the codes must stay distinct.
uint64_t CInventoryDbEngineImpl::VerifyRecordLimit(int32_t limit) {
  std::string t = GetTempTableName();
  dao::CParamSet p;
  p.SetUnnamed(Txt(t));
  dao::CExecResult r;
  // Counted where the engine wrote it (the engine's session).
  uint64_t rc = detail::Run(GetDBConn(), "VUDO_invda::CInventoryDbEngineImplDAO::VerifyRecordLimit__ExecSql", p,
                            "select count(*) from " + t, &r);
  if (rc != 0) return INVDA_ERR_COUNT_FAILED;
  int64_t count = 0;
  while (r.FetchNextRow()) count = r.GetValue(0).AsInt64();
  // The limit itself is still allowed: with 200000, a count of 200000 passes and 200001 does not.
  return static_cast<int32_t>(count) > limit ? INVDA_ERR_OVER_LIMIT : 0;
}

// Returns nothing, because a failed checkpoint is only logged and must not change the outcome of
// the copy.
void CInventoryDbEngineImpl::CleanupDBLog(const std::string& dbName) {
  // SQLite: the write-ahead log of the database is checkpointed into its
  // file and cut to nothing, so that copying many views does not grow it
  // without end (nothing committed is lost). PostgreSQL recycles its log
  // itself: nothing to do.
  if (detail::DbKind() != Plinth::DBKIND_SQLITE) {
    detail::Dbg(3, "transaction log of %s: kept by the server", dbName.c_str());
    return;
  }
  const std::string text = "pragma " + dbName + ".wal_checkpoint(truncate)";
  // The database name is the statement's one value.
  dao::CParamSet p;
  p.SetUnnamed(Txt(dbName));
  const uint64_t rc =
      detail::Run(GetDBConn(), "VUDO_invda::CInventoryDbEngineImplDAO::CleanupDBLog__ExecSql", p, text, nullptr);
  // The line names InventoryDB whatever the database.
  if (rc != 0) detail::Dbg(1, "dump transaction InventoryDB with truncate_only failed, error=%d", static_cast<int>(rc));
}

// The index is unique, so creating it fails when two rows agree in the given fields, and the
// caller gets that error. Without fields no index is made and the result is 0.
uint64_t _CreatePrimaryKeyIdx(dao::CSqlSession* session, const std::string& table,
                              const std::vector<std::string>& fields) {
  if (fields.empty()) return 0;
  std::string n = getRandTmpName("idx_t", 0, 1);
  std::string f;
  // The comma goes in front of each field but the first: a, b and c give "a,b,c".
  for (const std::string& x : fields) f += (f.empty() ? "" : ",") + x;
  detail::TraceSql("", "create UNIQUE index idx_t" + n + " on " + table + "(" + f + ")");
  // Changes f in place, so it has to run before the parameter and the statement below are built
  // from it. The trace above shows the list as it was before.
  dao::CorrectGrammar_ForColumnDefinitions_WhenCreateTable(f);
  dao::CParamSet p;
  p.Set("in_getRandTmpName_idx_t_0_1", Txt(n));
  p.Set("strIdxField_1951_AppendByLoop", Txt(f));
  p.Set("tmptableName", Txt(table));
  return detail::Run(session, "VUDO_invda::GlobalDAO::_CreatePrimaryKeyIdx__ExecSql", p,
                     "create UNIQUE index idx_t" + n + " on " + table + "(" + f + ")", nullptr);
}

namespace {

// The named parameters of a copy: the pieces, the view record and the join
// tables; `sfx` is the suffix of the marker parameters, none for kind 31.
dao::CParamSet CopyParams(const CopyPieces& p, bool markers, const std::string& sfx, int dbKind) {
  dao::CParamSet ps;
  // The suffix is part of the parameter name: with "_2" the marker table is passed as
  // in_m_pExtObj_GetUserMarkerTable_2. It has to fit the statement that the caller names.
  if (markers) {
    ps.Set("in_GenerateUserMarkerIndexSql_m_pExtObj_GetUserID_strViewName_m_pExtObj_GetUserMarkerIndexFields" + sfx,
           Txt(p.markerJoin));
    ps.Set("in_m_pExtObj_GetUserMarkerTable" + sfx, Txt(p.markerTable));
  }
  ps.Set("in_GetTempTableName", Txt(p.tempTable));
  ps.Set("in_m_pExtObj_GetFieldString", Txt(p.fields));
  ps.Set("strCondition", Txt(p.condition));
  detail::SetViewRecord(ps, "viewinfo", p.view);
  // The two join tables are set only when they are present, which matches the statement branch
  // that JoinBranch picks from the same fields.
  if (!p.mngTable.empty()) ps.Set("strTableName", Txt(p.mngTable));
  if (!p.filterTable.empty()) ps.Set("m_strFilterTalName", Txt(CombineDbNameObject(dbKind, "tempdb", p.filterTable)));
  return ps;
}

// 0 with neither join, 1 with the manager join, 2 with the filter.
int JoinBranch(const CopyPieces& p) { return !p.filterTable.empty() ? 2 : !p.mngTable.empty() ? 1 : 0; }

// Runs a copy: with the switch on the named statement of the case, joined
// with the pieces by the data-access layer (a statement whose parameters are
// pasted texts runs only as its joined text), else the text; its status
// lands in the result.
uint64_t RunCopy(dao::CSqlSession* session, dao::CExecResult& result, const std::string& id,
                 const dao::CParamSet& params, const std::string& text) {
  // With the switch off, the literal text runs and neither id nor params are used.
  if (!detail::Named()) {
    Plinth::TESqlManager mgr(session);
    return static_cast<uint64_t>(mgr.ExecSql(text, result));
  }
  return detail::Run(session, id, params, text, &result);
}

}  // namespace

// The copy for the NE kind, whose marker parameters carry no suffix.
uint64_t WriteOneDBToTempTable__ExecSql(dao::CSqlSession* session, dao::CExecResult& result, const CopyPieces& p,
                                        const std::string& text) {
  const int dbKind = detail::DbKind();
  return RunCopy(
      session, result,
      "VUDO_invda::CInventoryDbEngineImpl_DAO::WriteOneDBToTempTable__ExecSql__branch_" + std::to_string(JoinBranch(p)),
      CopyParams(p, true, "", dbKind), text);
}

// The shelf copy differs from the NE copy in the statement name and in the marker suffix "_2".
uint64_t WriteOneDBToTempTable__ExecSql_2(dao::CSqlSession* session, dao::CExecResult& result, const CopyPieces& p,
                                          const std::string& text) {
  const int dbKind = detail::DbKind();
  return RunCopy(session, result,
                 "VUDO_invda::CInventoryDbEngineImpl_DAO::WriteOneDBToTempTable__ExecSql_2__branch_" +
                     std::to_string(JoinBranch(p)),
                 CopyParams(p, true, "_2", dbKind), text);
}

// Passes no marker parameters, and the branch depends on the view and the database as well as on
// the join.
uint64_t WriteOneDBToTempTable__ExecSql_4(dao::CSqlSession* session, dao::CExecResult& result, const CopyPieces& p,
                                          const std::string& text, const std::string& upperDbName) {
  const int dbKind = detail::DbKind();
  // Columns: other views, the view "view_inv_subrack", the database KLDDB.
  static const int table[3][3] = {{0, 1, 8}, {2, 3, 9}, {4, 5, 10}};
  // The view name is tested first, so view_inv_subrack takes column 1 even in KLDDB. A filtered
  // copy of another view from KLDDB uses row 2, column 2, which is branch 10. The comparison needs
  // the database name in upper case.
  const int col = p.view.m_viewName == "view_inv_subrack" ? 1 : upperDbName == "KLDDB" ? 2 : 0;
  return RunCopy(session, result,
                 "VUDO_invda::CInventoryDbEngineImpl_DAO::WriteOneDBToTempTable__ExecSql_4__branch_" +
                     std::to_string(table[JoinBranch(p)][col]),
                 CopyParams(p, false, "", dbKind), text);
}

// The marker suffix here is "_4" although the statement name ends in 5, so one cannot be derived
// from the other.
uint64_t WriteOneDBToTempTable__ExecSql_5(dao::CSqlSession* session, dao::CExecResult& result, const CopyPieces& p,
                                          const std::string& text) {
  const int dbKind = detail::DbKind();
  return RunCopy(session, result,
                 "VUDO_invda::CInventoryDbEngineImpl_DAO::WriteOneDBToTempTable__ExecSql_5__branch_" +
                     std::to_string(JoinBranch(p)),
                 CopyParams(p, true, "_4", dbKind), text);
}

// Copies one view for the kinds other than ports. The pieces are collected in p first, because the
// literal text and the parameters are both made from it.
uint64_t CInventoryDbEngineImpl::_WriteOneDBToTempTable(const RegViewInfo& view, const CQueryCondition& cond,
                                                        const std::string& mngTable, bool hasFilter) {
  // For this kind, view_inv_ne is skipped when the database name contains one of the five names
  // below in any letter case. The skip returns 0, so the caller counts the view as done.
  if (m_iResourceType == INV_RES_NEEUQ && view.m_viewName == "view_inv_ne") {
    std::string up = view.m_dbName;
    VUDO_util::StrToUpper(up);
    for (const char* db : {"nemgr_wdmDB", "nemgr_otnDB", "nemgr_naotnDB", "nemgr_transDB", "nemgr_v8transDB"}) {
      std::string name = db;
      if (up.find(VUDO_util::StrToUpper(name)) != std::string::npos) return 0;
    }
  }
  const int kind = detail::DbKind();
  if (ZetoCommonDBUtility::Instance() == nullptr) return INVDA_ERR_MISSING;
  // A filter makes the manager join unnecessary, because WriteTempTable has already reduced a
  // non-administrator's NE list to the managed ones.
  const bool mng = !hasFilter && !detail::IsAdminUser(m_ullUserID);
  // One manager for the copy and its retry: an engine without a session
  // runs both on the same session of the manager's own.
  Plinth::TESqlManager mgr(m_pSession);
  dao::CSqlSession* session = mgr.Session();
  dao::CExecResult result;
  const char* m = m_pExtObj->GetUserMarkerTable();
  // The marker table is required for every kind that comes here, also for the one whose statement
  // takes no marker parameters.
  if (m == nullptr) return INVDA_ERR_MISSING;
  CopyPieces p;
  p.kind = m_iResourceType;
  p.view = view;
  p.markerTable = m;
  std::string k = cond.GenerateConditionStr();
  // Works on k in place before it is stored, so that the text and the parameter strCondition hold
  // the same condition.
  dao::Del_where_FromHead(k, " 1=1 ");
  p.condition = k;
  p.tempTable = GetTempTableName();
  const char* f = m_pExtObj->GetFieldString();
  if (f == nullptr) return INVDA_ERR_MISSING;
  p.fields = f;
  const std::string v = CombineDbNameObject(kind, view.m_dbName, view.m_viewName);
  // For INV_RES_NEEUQ the marker join stays empty, in line with its copy function, which passes no
  // marker parameters.
  if (m_iResourceType != INV_RES_NEEUQ)
    p.markerJoin = GenerateUserMarkerIndexSql(m_pExtObj->GetUserID(), v, m_pExtObj->GetUserMarkerIndexFields());
  if (mng) p.mngTable = mngTable;
  if (hasFilter) p.filterTable = m_strFilterTalName;
  std::string text = BuildWriteOneText(p, kind);
  detail::TraceSql("", text);
  uint64_t rc;
  // Each kind has its own family of named statements. Ports do not come through here from
  // WriteTempTable, which sends them to _WriteOneDBToTempTablePort.
  switch (m_iResourceType) {
    case INV_RES_NE:
      rc = WriteOneDBToTempTable__ExecSql(session, result, p, text);
      break;
    case INV_RES_SHELF:
      rc = WriteOneDBToTempTable__ExecSql_2(session, result, p, text);
      break;
    case INV_RES_NEEUQ: {
      std::string up = view.m_dbName;
      VUDO_util::StrToUpper(up);
      rc = WriteOneDBToTempTable__ExecSql_4(session, result, p, text, up);
      break;
    }
    default:
      rc = WriteOneDBToTempTable__ExecSql_5(session, result, p, text);
      break;
  }
  detail::Dbg(1, "CInventoryDbEngineImpl::_WriteOneDBToTempTable:%s", text.c_str());
  // During a shutdown the result of the copy is dropped and no retry is made. WriteTempTable tests
  // the same condition before the next view and after the loop.
  if (ZetoIsExit()) return 0;
  // A server without lower() gets the statement once more without it.
  if (rc != 0 && text.find("lower(") != std::string::npos && VUDO_util::ReplaceString(text, "lower(", "(", 0, 0) != 0) {
    detail::Dbg(1, "CInventoryDbEngineImpl::_WriteOneDBToTempTable:%s", text.c_str());
    // Only the function name was removed: "lower(a.x)" has become "(a.x)", so the brackets still
    // balance. The code of this run replaces the first one, so a successful retry counts as a
    // successful copy.
    rc = static_cast<uint64_t>(mgr.ExecSql(text));
  }
  return rc;
}

// Copies one view of ports. No marker join is built here: the marks are written into the finished
// table by a separate update at the end of WriteTempTable.
uint64_t CInventoryDbEngineImpl::_WriteOneDBToTempTablePort(const RegViewInfo& view, const CQueryCondition& cond,
                                                            const std::string& mngTable, bool hasFilter) {
  const int kind = detail::DbKind();
  const char* f = m_pExtObj->GetFieldString();
  if (f == nullptr) {
    detail::Dbg(1, "CInventoryDbEngineImpl::_WriteOneDBToTempTable m_pExtObj->GetFieldString() return null");
    return INVDA_ERR_MISSING;
  }
  if (ZetoCommonDBUtility::Instance() == nullptr) return INVDA_ERR_MISSING;
  const bool mng = !hasFilter && !detail::IsAdminUser(m_ullUserID);
  // The marker table is only tested for presence; its name does not go into the statement.
  if (m_pExtObj->GetUserMarkerTable() == nullptr) {
    detail::Dbg(1, "CInventoryDbEngineImpl::_WriteOneDBToTempTable m_pExtObj->GetUserMarkerTable() return null");
    return INVDA_ERR_MISSING;
  }
  CopyPieces p;
  p.kind = INV_RES_PORT;
  p.view = view;
  p.tempTable = GetTempTableName();
  p.fields = f;
  std::string k = cond.GenerateConditionStr();
  dao::Del_where_FromHead(k, " 1=1 ");
  p.condition = k;
  if (mng) p.mngTable = mngTable;
  if (hasFilter) p.filterTable = m_strFilterTalName;
  std::string text = BuildWritePortText(p, kind);
  detail::Dbg(1, "CInventoryDbEngineImpl::_WriteOneDBToTempTable:%s", text.c_str());
  // The shutdown test comes before the statement runs, whereas _WriteOneDBToTempTable makes it
  // afterwards.
  if (ZetoIsExit()) return 0;
  // The same parameter names as in CopyParams, without the marker ones. A change to the names
  // there has to be repeated here.
  dao::CParamSet ps;
  ps.Set("in_GetTempTableName", Txt(p.tempTable));
  ps.Set("in_m_pExtObj_GetFieldString", Txt(p.fields));
  ps.Set("strCondition", Txt(p.condition));
  detail::SetViewRecord(ps, "viewinfo", view);
  if (mng) ps.Set("strTableName", Txt(p.mngTable));
  if (hasFilter) ps.Set("m_strFilterTalName", Txt(CombineDbNameObject(kind, "tempdb", m_strFilterTalName)));
  const int n = hasFilter ? 2 : mng ? 1 : 0;
  dao::CExecResult r;
  uint64_t rc = detail::Run(
      m_pSession,
      "VUDO_invda::CInventoryDbEngineImpl_DAO::WriteOneDBToTempTablePort__ExecSql__branch_" + std::to_string(n), ps,
      text, &r);
  // The status reaches the cursor; its code is logged with the text as a warning.
  const int64_t code = Plinth::GetDBErrCode(r, text.c_str());
  // The code found in the cursor takes precedence, and rc is used only when the cursor reports 0.
  return code != 0 ? static_cast<uint64_t>(code) : rc;
}

// Tells whether the marker table has at least one row. A failed query or a failed cursor also
// answers false, so the caller then leaves the marks alone.
bool CInventoryDbEngineImpl::VerifyIsHasUserMark(const std::string& table) {
  const int kind = detail::DbKind();
  // Kind 2 reads the bare table without "top 1"; the others read it with the database name in
  // front. A single fetch at the end is enough in both cases.
  std::string text = kind == 2 ? "select strUserMarker from " + table
                               : "select top 1 strUserMarker from " + CombineDbNameObject(kind, "InventoryDB", table);
  dao::CParamSet p;
  p.SetUnnamed(Txt(CombineDbNameObject(kind, "InventoryDB", table)));
  dao::CExecResult r;
  uint64_t rc =
      detail::Run(m_pSession, "VUDO_invda::CInventoryDbEngineImplDAO::VerifyIsHasUserMark__ExecSql", p, text, &r);
  if (rc != 0) {
    detail::Dbg(1, "CInventoryDbEngineImpl::VerifyIsHasUserMark error, the code is:%d, the sql is:%s",
                static_cast<int>(rc), text.c_str());
    return false;
  }
  if (const int64_t code = Plinth::GetDBErrCode(r, nullptr); code != 0) {
    detail::Dbg(1, "CInventoryDbEngineImpl::VerifyIsHasUserMark failed error=%d", static_cast<int>(code));
    return false;
  }
  return r.FetchNextRow();
}

// An empty neIdsIn means no NE filter, and a nonzero limitExempt switches the record limit off. A
// return of 0 does not by itself mean a complete table, since shutdown and cancellation return 0
// too; m_iTempTableState is set to 2 only after the loop has gone through every view.
uint64_t CInventoryDbEngineImpl::WriteTempTable(const CQueryCondition& cond, const std::vector<std::string>& fields,
                                                const std::list<int32_t>& neIdsIn, int32_t limitExempt) {
  CInventoryProgressInfo progress(0, 1, "");
  if (m_pNotifier != nullptr) m_pNotifier->notifyprogress(progress);
  // Empties the temp table: 0, or the code (logged) once the filter table is
  // dropped too.
  auto dropTemp = [this]() -> uint64_t {
    const uint64_t d = DropTempTable();
    if (d != 0) {
      detail::ImplError(1, "Drop temp table error", static_cast<int64_t>(d), __LINE__);
      // After a failed drop the callers return at once, so the filter table has to be removed
      // here.
      DropFilterTempTable();
    }
    return d;
  };
  std::list<RegViewInfo> views;
  uint64_t rc = _QueryResourceViewInfo(views, neIdsIn, m_iResourceType);
  if (rc != 0) {
    detail::ImplError(1, "Get register data from database", static_cast<int64_t>(rc), __LINE__);
    return rc;
  }
  LogProcess::Debug("after _QueryResourceViewInfo", LOG_LOCATION);
  // With no registered view the table is still recreated, without rows. The filter and manager
  // tables are not needed for that and are not built.
  if (views.empty()) {
    rc = dropTemp();
    if (rc != 0) return rc;
    int c = m_pExtObj->CreateTmpTable(GetTempTableName());
    if (c != 0) detail::ImplError(1, "Create temp table error", c, __LINE__);
    // Going through int64_t extends the sign, so -1 stays recognizable as -1 when the result is
    // read as a signed 64-bit number.
    return static_cast<uint64_t>(static_cast<int64_t>(c));
  }
  progress.m_iTotal = static_cast<int32_t>(views.size());
  const int kind = detail::DbKind();
  // A non-administrator's NE filter keeps only the NEs the user manages.
  std::list<int32_t> neIds = neIdsIn;
  const bool admin = detail::IsAdminUser(m_ullUserID);
  if (!neIds.empty() && !admin) {
    std::set<uint32_t> want;
    for (int32_t id : neIds) want.insert(static_cast<uint32_t>(id));
    std::list<uint32_t> managed;
    // Only a result of 1 counts as success. Otherwise the managed list is emptied, so a failed
    // lookup admits no NE instead of every requested one.
    if (ZetoCommonDBUtility::ZetoGetMngDevice(static_cast<uint32_t>(m_ullUserID), &want, &managed, 0, false) != 1)
      managed.clear();
    std::set<uint32_t> allowed(managed.begin(), managed.end());
    std::list<int32_t> kept;
    // Keeps the requested order: a request for 4, 7 and 9 by a user who manages 7, 9 and 12 leaves
    // 7 and 9.
    for (int32_t id : neIds)
      if (allowed.count(static_cast<uint32_t>(id)) != 0) kept.push_back(id);
    neIds.swap(kept);
  }
  // Looks at the list as passed in, not at the reduced one. If the user manages none of the
  // requested NEs, the filter must still apply; otherwise the copies would bring in the other NEs
  // that the user manages.
  const bool hasFilter = !neIdsIn.empty();
  if (hasFilter) {
    if (kind == 2) {
      rc = InsertLstNeIdToTempTable(m_pSession, neIds);
      if (rc != 0) {
        detail::ImplError(2, "Call Function[InsertLstNeIdToTempTable] Failed!", static_cast<int64_t>(rc), __LINE__);
        DropFilterTempTable();
        return rc;
      }
    } else {
      int c = CreateFilterTmpTable(static_cast<uint32_t>(m_ullUserID), m_iResourceType, neIds);
      if (c != 0) {
        detail::ImplError(2, "Call Function[CreateFilterTmpTable] Failed!", c, __LINE__);
        return static_cast<uint64_t>(static_cast<int64_t>(c));
      }
    }
    LogProcess::Debug("after CreateFilterTmpTable", LOG_LOCATION);
  }
  // The guard has to outlive the loop, which takes the manager table's name from it for each view.
  // The session is dereferenced here, so m_pSession must not be null.
  CManagerDevTempTableGuard guard(m_ullUserID, *m_pSession, std::set<int>());
  if (guard.Result() != 0) {
    detail::ImplError(1, "Create temp table of manager dev", guard.Result(), __LINE__);
    return static_cast<uint64_t>(guard.Result());
  }
  // Rows of an earlier run must be gone before the table is created again, and a failed drop ends
  // the run.
  rc = dropTemp();
  if (rc != 0) return rc;
  int c = m_pExtObj->CreateTmpTable(GetTempTableName());
  if (c != 0) {
    detail::ImplError(1, "Create temp table error", c, __LINE__);
    DropFilterTempTable();
    return static_cast<uint64_t>(static_cast<int64_t>(c));
  }
  // Read once per run, so a changed setting takes effect with the next fill and not between two
  // views.
  const int32_t limit = GetRecordLimitNumFromCfg();
  // Keeps the first failing code while the loop goes on, so one bad view does not keep the others
  // from being copied.
  uint64_t copyFailure = 0;
  int32_t n = 0;
  for (const RegViewInfo& v : views) {
    ++n;
    if (ZetoIsExit()) {
      DropTempTable();
      DropFilterTempTable();
      return 0;
    }
    const std::string mngTable = guard.GetTableName();
    uint64_t one = m_iResourceType == INV_RES_PORT ? _WriteOneDBToTempTablePort(v, cond, mngTable, hasFilter)
                                                   : _WriteOneDBToTempTable(v, cond, mngTable, hasFilter);
    if (one != 0 && copyFailure == 0) copyFailure = one;
    // Done after every view, so that the log is cut between the copies and not only at the end.
    if (kind == Plinth::DBKIND_SQLITE || kind == Plinth::DBKIND_POSTGRESQL) CleanupDBLog("InventoryDB");
    // Only a table past the limit stops the run; a count that fails does not.
    if (limitExempt == 0 && VerifyRecordLimit(limit) == INVDA_ERR_OVER_LIMIT) {
      detail::Dbg(1, "Write data Over 200000, in %s.%s to temp table error: %d", v.m_dbName.c_str(),
                  v.m_viewName.c_str(), static_cast<int>(INVDA_ERR_OVER_LIMIT));
      // Too many rows count as an error, so the partly filled table is dropped and not left to be
      // read.
      DropTempTable();
      return INVDA_ERR_OVER_LIMIT;
    }
    // A cancelled run keeps the rows written so far and leaves the state as
    // it was, so the table is not read as complete.
    if (VUDO_util::TETaskContext* ctx = VUDO_util::GetTaskContext(); ctx != nullptr && ctx->IsCanceled()) return 0;
    // Progress is reported after the view is finished, so m_iDone reaches m_iTotal with the last
    // one.
    if (m_pNotifier != nullptr) {
      progress.m_iDone = n;
      progress.m_strText = v.m_dbName;
      m_pNotifier->notifyprogress(progress);
    }
  }
  // Reached when the loop ends without shutdown, overrun or cancellation. Failed copies do not
  // prevent it; their code is returned at the end.
  m_iTempTableState = 2;
  if (hasFilter) DropFilterTempTable();
  uint64_t result = 0;
  // The index comes after the copies, so duplicates across views show up here as one failure and
  // not as failed inserts. The failure does not end the run.
  if (m_iStatisResourceType == 0) {
    result = _CreatePrimaryKeyIdx(m_pSession, GetTempTableName(), fields);
    if (result != 0) detail::ImplError(1, "Create index of primary key", static_cast<int64_t>(result), __LINE__);
  }
  if (ZetoIsExit()) {
    DropTempTable();
    return 0;
  }
  // The marker table is asked first, whatever the kind.
  if (VerifyIsHasUserMark("tbl_PortUserMarker") && m_iResourceType == INV_RES_PORT) {
    std::string text = BuildPortMarkerUpdateText(GetTempTableName(), m_ullUserID, kind);
    dao::CParamSet p;
    p.Set("in_GetTempTableName", Txt(GetTempTableName()));
    p.Set("m_userID", Num(static_cast<int64_t>(m_ullUserID)));
    uint64_t mrc =
        detail::Run(m_pSession, "VUDO_invda::CInventoryDbEngineImplDAO::WriteTempTable__ExecSql", p, text, nullptr);
    if (mrc != 0)
      detail::Dbg(1, "Update temp table error, the code is:%d, the sql is:%s", static_cast<int>(mrc), text.c_str());
    // Clears the result whether or not the marks were written, and with it an index error from
    // above.
    result = 0;
  }
  if (ZetoIsExit()) {
    DropTempTable();
    return 0;
  }
  if (m_iResourceType == INV_RES_NE || m_iResourceType == INV_RES_SHELF) {
    uint64_t frc = SubnetFill();
    // A subnet failure is returned at once and so takes precedence over a remembered copy failure.
    if (frc != 0) return frc;
    // The result is cleared except for shelves on kind 2, where SubnetFill had nothing to do and
    // the result of the index step stands.
    if (!(kind == 2 && m_iResourceType == INV_RES_SHELF)) result = 0;
  }
  // The index and the updates have written since the last checkpoint in the loop, so the log is
  // cut once more.
  if (kind == Plinth::DBKIND_SQLITE || kind == Plinth::DBKIND_POSTGRESQL) CleanupDBLog("InventoryDB");
  // A view whose rows could not be copied makes the table incomplete.
  if (copyFailure != 0) return copyFailure;
  // What can still be nonzero here is the index error, where none of the steps above has cleared
  // it.
  return result;
}

}  // namespace VUDO_invda
