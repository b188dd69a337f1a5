// Counting over the engines: grouped counts of the registered views (sites,
// racks) or of the engine's temporary table, port counts per port type and
// the port rates and levels of the managed devices.
#include <functional>
#include <mutex>
#include <set>

#include "DaoHelpers.h"
#include "DaoTrace.h"
#include "GarnerInternal.h"
#include "InventoryDbEngineImpl.h"
#include "ManagerDevTempTableGuard.h"
#include "PlinthDb.h"
#include "StatisticCondition.h"
#include "TESqlManager.h"
#include "VUDOProgress.h"
#include "VUDOTaskContext.h"
#include "VUDOText.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoProcess.h"
#include "asninv_slidewindow.h"

namespace VUDO_invda {

namespace {

// Guards g_progressObserver, which one thread may replace while another reports progress.
std::mutex g_progressMutex;
std::function<void(int)> g_progressObserver;

// The observer is copied under the lock and called after its release. An observer may therefore
// install another one without a deadlock, but one that has just been replaced can still receive a
// last call.
void Progress(int percent) {
  VUDO_util::SendProgress(percent);
  std::function<void(int)> obs;
  {
    std::lock_guard<std::mutex> lock(g_progressMutex);
    obs = g_progressObserver;
  }
  if (obs) obs(percent);
}

// Collects the device ids from the conditions on iDevId, for the filter tables of the counts.
// Values of another type than integer are passed over, and the ids are cut to 32 bits. An empty
// list means that no device filter is wanted.
std::list<int32_t> DeviceIds(const CStatisticCondition& cond) {
  std::list<int32_t> ids;
  const asninv_slidewindow::AsnDmfCommonFilterConditionList* l = cond.GetList();
  if (l == nullptr) return ids;
  for (auto it = l->begin(); it != l->end(); ++it) {
    if (std::string(it->strField.c_str(), it->strField.Len()) != "iDevId") continue;
    for (auto v = it->plstValue.begin(); v != it->plstValue.end(); ++v)
      if (v->choiceId == asninv_slidewindow::AsnDmfUnionParaValue::intValCid)
        ids.push_back(static_cast<int32_t>(v->intVal->Value()));
  }
  return ids;
}

// Database-name fragments of other product lines whose port views hold no
// rates or levels of ours: two for rates, eight (those two among them) for levels.
const char* const kRateExcluded[] = {"otnmgr", "ptnmgr"};
// The entries have to be in lower case, because GetPortRateList looks for them anywhere in the
// lower-cased database name. A fragment added to the rates list belongs here too if its levels are
// to be left out.
const char* const kLevelExcluded[] = {"otnmgr", "ptnmgr", "wdmmgr", "sdhmgr", "ipmgr", "accmgr", "mwmgr", "dslmgr"};

}  // namespace

// An empty function switches the reports to the observer off; Progress tests for it before the
// call.
void SetStatisticProgressObserver(std::function<void(int)> observer) {
  std::lock_guard<std::mutex> lock(g_progressMutex);
  g_progressObserver = std::move(observer);
}

uint64_t CInventoryDbEngineImpl::StatisticData(int32_t resourceType, const CStatisticCondition& cond) {
  // Without a target the rows go into a result local to StatisticRows, and the caller gets the
  // code alone.
  return StatisticRows(resourceType, cond, nullptr);
}

// Counts rows per group in one of two ways. Sites and racks are counted directly in the registered
// views, with the partial counts added up by an outer select. Other engines first fill their
// temporary table and count there. The way is chosen by the engine's own type, whereas the views
// are looked up for the type passed in.
uint64_t CInventoryDbEngineImpl::StatisticRows(int32_t resourceType, const CStatisticCondition& cond,
                                               dao::CExecResult* rows) {
  OrigFuncTraceGuard guard(__FILE__, "StatisticData");
  std::list<RegViewInfo> views;
  uint64_t rc = _QueryResourceViewInfo(views, resourceType);
  if (!detail::ViewsFound(rc, views.empty(), __LINE__)) return rc;
  // An empty list would leave "group by" without a column. It can also arise when the condition's
  // constructor dropped the names it was given.
  if (cond.GetGroupFields().empty()) {
    detail::ImplAssert("Check condition field", "!condition.m_groupfield.empty()", __LINE__);
    return INVDA_ERR_GENERAL;
  }
  const std::string g = cond.GenerateGroupFieldStr();
  const int kind = detail::DbKind();
  Progress(10);
  if (m_iResourceType == INV_RES_SITE || m_iResourceType == INV_RES_RACK) {
    const bool rack = m_iResourceType == INV_RES_RACK;
    std::string selects;
    for (const RegViewInfo& v : views) {
      // When the process is ending, the method leaves with 0 and the caller's result untouched, so
      // 0 alone does not prove that a count was made.
      if (ZetoIsExit()) return 0;
      // "union all" keeps equal rows, which the sum needs: if two views both report 3 for the same
      // group, the total is 6, while a plain union would merge the rows and give 3.
      if (!selects.empty()) selects += " union all \n";
      std::string one = "select " + g + ",count(*) as recordcount from " + " " +
                        CombineDbNameObject(kind, v.m_dbName, v.m_viewName) + " ";
      // The outer join keeps racks that have no relation row. The test on iResType belongs to the
      // join condition for the same reason: in a where clause it would remove those racks.
      if (rack)
        one += " left outer join tbl_relation_siterack a on a.iRackId = " +
               CombineDbNameObject(kind, "InventoryDB", "tbl_inventory_rack") + ".iRackId and a.iResType = 1 ";
      one += " group by " + g + "\n";
      // With the switch on, the joined statement replaces the select built above, so both have to
      // yield the group fields followed by recordcount for the outer select.
      if (detail::Named()) {
        dao::CParamSet p;
        p.Set("dbname", detail::Txt(v.m_dbName));
        p.Set("strGroup", detail::Txt(g));
        p.Set("vname", detail::Txt(v.m_viewName));
        Plinth::TESqlManager mgr(m_pSession);
        std::string joined;
        dao::CExecStatus st = impl_dao::CSqlSession_Impl::JoinAnySql(
            *mgr.Session(), std::string("VUDO_invda::GlobalDAO::SelectView__JoinSql__branch_") + (rack ? "1" : "0"), p,
            joined);
        if (!st.IsOK()) {
          detail::Dbg(1, "SelectView cannot be joined: %s", st.GetErrMsg().c_str());
          detail::ImplError(1, "Get statistic data from database", st.GetErrCode(), __LINE__);
          return st.GetErrCode() != 0 ? static_cast<uint64_t>(st.GetErrCode()) : INVDA_ERR_GENERAL;
        }
        one = joined + "\n";
      }
      selects += one;
    }
    // A group can occur in several views, so the partial counts are added once more by group. The
    // result has one row per group, with recordcount last.
    std::string text =
        "select " + g + ", sum(recordcount) as recordcount from (\n" + selects + ") countdata group by " + g;
    dao::CParamSet p;
    p.Set("strGroup", detail::Txt(g));
    p.Set("stream2_1454_AppendByLoop", detail::Txt(selects));
    // Takes the rows when the caller passed no result, as StatisticData does.
    dao::CExecResult own;
    rc = detail::RunFrame(m_pSession, "VUDO_invda::CInventoryDbEngineImplDAO::StatisticData__JoinSql", p, text,
                          rows != nullptr ? rows : &own,
                          dao::AutoAssembleSqlID("garner_unity", "StatisticData", __LINE__), dao::SQL_TYPE_SELECT,
                          false, "StatisticData__JoinSql: %d");
    Progress(80);
    detail::Dbg(1, "Statistic SQL:%s", text.c_str());
    if (rc != 0) detail::ImplError(1, "Get statistic data from database", static_cast<int64_t>(rc), __LINE__);
    return rc;
  }
  m_iStatisResourceType = resourceType;
  std::list<int32_t> ids = DeviceIds(cond);
  Progress(15);
  // The count below reads the table that this call fills, so a failure here has to end the method.
  // The device ids taken from the condition go along with an otherwise empty query condition.
  rc = WriteTempTable(CQueryCondition(), {}, ids, 1);
  // Tested before rc, so a write broken off by the end of the process returns 0 and is not logged
  // as an error.
  if (ZetoIsExit()) return 0;
  Progress(80);
  if (rc != 0) {
    detail::ImplError(1, "Static Call Function[WriteTempTable] failed", static_cast<int64_t>(rc), __LINE__);
    return rc;
  }
  const std::string t = GetTempTableName();
  std::string text, id;
  dao::CParamSet p;
  // This type has a statement of its own: the mean equivalentNum per hardware version, with the
  // number of rows behind it. The group fields of the condition do not enter it, though the check
  // above still asks for at least one.
  if (resourceType == INV_RES_NEEUQ) {
    // Without the cast, servers that divide integers would cut the fraction off: a sum of 7 over 2
    // rows would give 3 instead of 3.5. Kind 2 gets the plain division.
    const char* divisor = kind == 2 ? "count(strDevHardVersion)" : "cast(count(strDevHardVersion) as float)";
    text = std::string("select strDevHardVersion, sum(equivalentNum)/") + divisor +
           " as equivalentNum,count(strDevHardVersion) as counter from " + t +
           " where strDevHardVersion is not null group by strDevHardVersion";
    id = "VUDO_invda::CInventoryDbEngineImplDAO::StatisticData__JoinSql_2__branch_1";
    p.SetUnnamed(detail::Txt(t));
  } else {
    // The rows have the same shape as in the site and rack branch, group fields and then
    // recordcount, so a reader need not know which way was taken.
    text = "select " + g + ", count(*) as recordcount from " + t + " countdata group by " + g;
    id = "VUDO_invda::CInventoryDbEngineImplDAO::StatisticData__JoinSql_2__branch_0";
    p.Set("in_GetTempTableName", detail::Txt(t));
    p.Set("strGroup", detail::Txt(g));
  }
  dao::CExecResult own;
  rc = detail::RunFrame(m_pSession, id, p, text, rows != nullptr ? rows : &own,
                        dao::AutoAssembleSqlID("garner_unity", "StatisticData", __LINE__), dao::SQL_TYPE_SELECT, false,
                        "StatisticData__JoinSql: %d");
  if (rc != 0) detail::ImplError(1, "Get statistic data from database", static_cast<int64_t>(rc), __LINE__);
  detail::Dbg(1, "Statistic SQL:%s", text.c_str());
  Progress(90);
  return rc;
}

// Adds the number of ports per port type to out, view by view. The map is not cleared, so a caller
// that wants fresh totals has to pass an empty one. A view that cannot be counted is logged and
// passed over, and the method still returns 0; the log tells whether the totals are complete.
uint64_t CInventoryDbEngineImpl::_StatisticPortData(int32_t resourceType, std::map<int32_t, int32_t>& out,
                                                    const CStatisticCondition& cond) {
  OrigFuncTraceGuard trace(__FILE__, "_StatisticPortData");
  std::list<RegViewInfo> views;
  uint64_t rc = _QueryResourceViewInfo(views, resourceType);
  if (rc != 0) return rc;
  // No views means nothing to count, which is no error. The return also protects the division by
  // the number of views further down.
  if (views.empty()) return 0;
  CManagerDevTempTableGuard guard(static_cast<unsigned long>(m_ullUserID), *m_pSession, std::set<int>());
  if (guard.Result() != 0) {
    detail::ImplError(1, "Create temp table of manager dev", guard.Result(), __LINE__);
    return static_cast<uint64_t>(guard.Result());
  }
  const int kind = detail::DbKind();
  std::list<int32_t> ids = DeviceIds(cond);
  // Becomes true once a table with the device ids has been filled, and the selects join the filter
  // table just in that case. It also takes part in the choice of the named statement.
  bool filter = false;
  if (!ids.empty()) {
    // Kind 2 uses the fixed table tbl_tempfilter. For other kinds the table is addressed in tempdb
    // by the name held in m_strFilterTalName, which is why the name is read after this step.
    if (kind != 2) {
      int frc = CreateFilterTmpTable(static_cast<uint32_t>(m_ullUserID), m_iResourceType, ids);
      if (frc != 0)
        detail::ImplError(2, "Call Function[CreateFilterTmpTable] Failed!", frc, __LINE__);
      else
        filter = true;
    } else {
      uint64_t frc = InsertLstNeIdToTempTable(m_pSession, ids);
      if (frc != 0) {
        detail::ImplError(2, "Call Function[InsertLstNeIdToTempTable] Failed!", static_cast<int64_t>(frc), __LINE__);
        DropFilterTempTable();
      } else {
        filter = true;
      }
    }
  }
  Progress(10);
  // Spreads the remaining 90 percent over the views in whole numbers. Four views give a step of 22
  // and reports of 32, 54, 76 and 98; with more than 90 views the step is 0 and the report stays
  // at 10.
  const int step = 90 / static_cast<int>(views.size());
  int p = 10 + step;
  bool first = true;
  for (const RegViewInfo& view : views) {
    const std::string v = CombineDbNameObject(kind, view.m_dbName, view.m_viewName);
    std::string fj;
    std::string f = kind == 2 ? "tbl_tempfilter" : CombineDbNameObject(kind, "tempdb", m_strFilterTalName);
    // An inner join repeats a port's row for each match, so the filter table has to hold a device
    // once, or its ports would be counted more than once.
    if (filter) fj = " inner join " + f + " on " + v + ".iDevId = " + f + ".iNeFilterId ";
    if (ZetoCommonDBUtility::Instance() == nullptr) return INVDA_ERR_MISSING;
    const bool admin = detail::IsAdminUser(m_ullUserID);
    std::string mj;
    const std::string m = guard.GetTableName();
    // Limits the count to the devices in the guard's table. Administrators get no such join, so
    // their count covers the devices of the whole view.
    if (!admin) mj = " inner join " + m + " on " + v + ".iDevId = " + m + ".ID1 ";
    const std::string text = "select iPortType, count(iPortType) counter from " + v + fj + mj + " group by iPortType ";
    dao::CParamSet ps;
    // 2 for a user who is not an administrator, plus 1 with a device filter: an administrator with
    // a filter gets branch 1, another user without one gets branch 2. The parameters set below
    // follow the same two conditions.
    const int branch = (admin ? 0 : 2) + (filter ? 1 : 0);
    detail::SetViewRecord(ps, "itRegView", view);
    if (filter) ps.Set("m_strFilterTalName", detail::Txt(f));
    if (!admin) ps.Set("in_tmpGuard_GetTableName", detail::Txt(m));
    // One statement is logged per call, as those of the other views differ just in the names of
    // the view.
    if (first) detail::Dbg(1, "PortStatistic SQL:%s", text.c_str());
    first = false;
    dao::CExecResult r;
    uint64_t one = detail::Run(
        m_pSession,
        "VUDO_invda::CInventoryDbEngineImpl_DAO::StatisticPortData__JoinSql__branch_" + std::to_string(branch), ps,
        text, &r);
    if (one != 0) detail::ImplError(1, "Get statistic data from database", static_cast<int64_t>(one), __LINE__);
    // An error can show in the code of the run or in the result itself, so both are looked at.
    // Either one becomes INVDA_ERR_COUNT_FAILED, and the rows are then not read.
    if (Plinth::GetDBErrCode(r, "_StatisticDBEngine") != 0 || one != 0) {
      one = INVDA_ERR_COUNT_FAILED;
    } else {
      // Views can share a port type, so the counts are added: 10 ports of a type in one view and 4
      // in the next give 14. A type met for the first time starts from 0.
      while (r.FetchNextRow())
        out[static_cast<int32_t>(r.GetValue(0).AsInt64())] += static_cast<int32_t>(r.GetValue(1).AsInt64());
    }
    Progress(p);
    p += step;
    if (one != 0)
      detail::ImplError(1, "Get statistic data from database for 1st batch", static_cast<int64_t>(one), __LINE__);
    // Tested after the view's counts have been added, so a cancelled task leaves the totals of the
    // views finished so far, and the method returns 0.
    if (VUDO_util::IsTaskCanceled()) {
      detail::Dbg(1, "[_StatisticPortData] task canceled.");
      break;
    }
  }
  return 0;
}

// Appends the port rates (kind 1) or levels (kind 2) found in the port views to out. "distinct"
// works within one view, so a value that occurs in two views is appended twice. Views of the
// excluded databases are taken out first and represented by a single "--" at the end.
uint64_t CInventoryDbEngineImpl::GetPortRateList(int32_t listKind, std::list<std::string>& out) {
  OrigFuncTraceGuard trace(__FILE__, "GetPortRateList");
  if (listKind != 1 && listKind != 2) {
    detail::Dbg(1, "GetPortRateList: list kind %d is neither rates (1) nor levels (2)", listKind);
    return INVDA_ERR_GENERAL;
  }
  std::list<RegViewInfo> views;
  uint64_t rc = _QueryResourceViewInfo(views, INV_RES_PORT);
  if (rc != 0) return rc;
  CManagerDevTempTableGuard guard(static_cast<unsigned long>(m_ullUserID), *m_pSession, std::set<int>());
  if (guard.Result() != 0) {
    detail::ImplError(1, "Create temp table of manager dev", guard.Result(), __LINE__);
    return static_cast<uint64_t>(guard.Result());
  }
  bool dropped = false;
  for (auto it = views.begin(); it != views.end();) {
    // Lower-cased because the fragments are in lower case and the registered name may be written
    // otherwise.
    const std::string db = VUDO_util::StrToLower(it->m_dbName);
    bool skip = false;
    if (listKind == 1) {
      for (const char* f : kRateExcluded) skip = skip || db.find(f) != std::string::npos;
    } else {
      for (const char* f : kLevelExcluded) skip = skip || db.find(f) != std::string::npos;
    }
    if (skip) {
      dropped = true;
      // erase returns the view after the removed one, so the iterator moves on by itself here and
      // is advanced by hand just in the other branch.
      it = views.erase(it);
    } else {
      ++it;
    }
  }
  const int kind = detail::DbKind();
  // Taken after the exclusion, so progress is measured over the views really read. If none are
  // left the loop does not run, and the division by n is not reached.
  const int n = static_cast<int>(views.size());
  int k = 0;
  for (const RegViewInfo& view : views) {
    ++k;
    VUDO_util::TETaskContext* ctx = VUDO_util::GetTaskContext();
    // Cancelling ends the loop but not the method: the values gathered so far stay in out, the
    // "--" is still added if views were excluded, and the code is 0.
    if (ctx != nullptr && ctx->IsCanceled()) break;
    const std::string v = CombineDbNameObject(kind, view.m_dbName, view.m_viewName);
    if (ZetoCommonDBUtility::Instance() == nullptr) return INVDA_ERR_MISSING;
    const bool admin = detail::IsAdminUser(m_ullUserID);
    const std::string m = guard.GetTableName();
    const std::string mj = admin ? "" : " inner join " + m + " on " + v + ".iDevId = " + m + ".ID1 ";
    const std::string text =
        std::string(listKind == 1 ? "select distinct(strPortRate) from " : "select distinct(strPortLevel) from ") + v +
        mj;
    // 2 for a user who is not an administrator, plus 1 for rates: an administrator asking for
    // levels gets branch 0, another user asking for rates gets branch 3.
    const int branch = (admin ? 0 : 2) + (listKind == 1 ? 1 : 0);
    dao::CParamSet ps;
    detail::SetViewRecord(ps, "itRegView", view);
    if (!admin) ps.Set("in_tmpGuard_GetTableName", detail::Txt(m));
    dao::CExecResult r;
    uint64_t one = detail::Run(
        m_pSession, "VUDO_invda::CInventoryDbEngineImplDAO::GetPortRateList__ExecSql__branch_" + std::to_string(branch),
        ps, text, &r);
    // Runs from 10 to 90 in whole numbers: with four views the reports are 30, 50, 70 and 90. It
    // is sent before the code is tested, so a failing view is reported too.
    if (ctx != nullptr) ctx->SendProgress(10 + 80 * k / n);
    if (one != 0) {
      detail::ImplError(1, "Get statistic data from database", static_cast<int64_t>(one), __LINE__);
      // Unlike the port count, the first view that fails ends this method. Values of earlier views
      // are already in out, so a caller should not use the list after an error.
      return INVDA_ERR_COUNT_FAILED;
    }
    if (Plinth::GetDBErrCode(r, "CInventoryDbEngineImpl::GetPortRateList") != 0) return INVDA_ERR_COUNT_FAILED;
    while (r.FetchNextRow()) out.push_back(r.GetValue(0).AsText());
  }
  // Added once, however many views were excluded, and also when no other view was left to read.
  if (dropped) out.push_back("--");
  return 0;
}

}  // namespace VUDO_invda
