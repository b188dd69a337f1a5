// Fibre pipes (table tFiberPipe) and the pipe manager.
#include "FiberPipeDBAccess.h"

#include <algorithm>
#include <ctime>

#include "DaoTrace.h"
#include "FiberDbCommon.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "InvUtil.h"
#include "PlinthDb.h"
#include "SatchelUtil.h"
#include "TNMDBI.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOText.h"
#include "VUDOTime.h"
#include "VUDOTrace.h"
#include "ZetoSingleton.h"

using fiberdb::Eval;
using fiberdb::kInventoryDB;
using fiberdb::Params;
using fiberdb::RunWrap;
using fiberdb::RunWrapColumns;

namespace {

// Stores and reads fibre pipes, with a singleton manager on top of the database functions. The
// manager holds its mutex while it creates, changes or deletes, so the name check, the choice of
// an id and the insert are one step among its callers. The functions below it answer 0 or an error
// code and take no lock. The fibre count in a pipe row is a stored copy of what the relation table
// says, and is written again from there when relations are removed. Pipe ids start at 1; 0 means
// no pipe in a lookup and every pipe in a removal.
const char* const kPipeTable = "tFiberPipe";

// Error: FIBER_ERR_DB; no row changed: FIBER_ERR_NO_ROW; else 0.
uint32_t EvalRows(const dao::CExecStatus& st, const char* context) {
  // The error is tested before the row count: a failed statement may have changed no row either,
  // and it must come out as FIBER_ERR_DB, since callers treat the two codes differently.
  if (Eval(st, context) != 0) return FIBER_ERR_DB;
  return st.GetAffectedRows() == 0 ? FIBER_ERR_NO_ROW : 0;
}

// A pipe update whose changed rows are counted: while the statement switch is
// off it is not run and its fresh status (no error, no row changed) is
// answered, which EvalRows reports as no row changed.
dao::CExecStatus RunCountedUpdate(dao::CSqlSession& s, const std::string& name, const dao::CParamSet& p) {
  if (!fiberdb::NamedOn()) return dao::CExecStatus();
  return RunWrap(s, impl_dao::OP_UPDATE, name, p);
}

// Ids 4 and 7 give "4,7". An empty list gives empty text, which would leave nothing between the
// brackets of an IN clause, so the caller returns before it gets here.
std::string JoinIds(const std::vector<int>& ids) {
  std::string s;
  for (size_t i = 0; i < ids.size(); ++i) s += (i ? "," : "") + std::to_string(ids[i]);
  return s;
}

// The pipes of a select's rows, `read` taking one row into a pipe: 0, or
// FIBER_ERR_DB for a failed select (logged with its text).
template <class Read>
uint32_t ReadPipes(dao::CCursorTable& cursor, const std::string& text, std::vector<TEFiberPipe>& out, Read read) {
  // The text is there for the error report; the select has already run when the cursor arrives.
  // Rows are appended to out, so clearing it is left to the caller.
  if (Plinth::GetDBErrCode(cursor, text.c_str()) != 0) return FIBER_ERR_DB;
  while (cursor.FetchNextRow()) {
    TEFiberPipe p;
    read(p);
    out.push_back(p);
  }
  return 0;
}

// The server type decides how the table is qualified: one dot for type 2, two dots for the others.
const char* PipeTableText() { return Plinth::GetDbType() == 2 ? "InventoryDB.tFiberPipe" : "InventoryDB..tFiberPipe"; }

}  // namespace

const dao::CRecordLayout<TEFiberPipe>& dao::CRecordTraits<TEFiberPipe>::Layout() {
  // Built on the first call and shared by later ones. A static local is initialised once even when
  // several threads arrive together.
  static const auto l = dao::CRecordLayout<TEFiberPipe>("TEFiberPipe")
                            .Field("m_strName", &TEFiberPipe::m_strName)
                            .Field("m_strMemo", &TEFiberPipe::m_strMemo)
                            .Field("m_strBuildUser", &TEFiberPipe::m_strBuildUser)
                            .Field("m_iBuildTime", &TEFiberPipe::m_iBuildTime)
                            .Field("m_iFiberCnt", &TEFiberPipe::m_iFiberCnt)
                            .Field("m_iPipeId", &TEFiberPipe::m_iPipeId)
                            .Field("m_strUniqueId", &TEFiberPipe::m_strUniqueId);
  return l;
}

// Joins the current local time and the pipe id, so two pipes made in the same second still differ.
// The id must be set before the call: with id 12 the text ends in " - 12".
void TEFiberPipe::GenUniqueId() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's own struct, whereas localtime may share one buffer between
  // threads.
  localtime_r(&now, &local);
  m_strUniqueId = VUDO_util::DateTime2TEStr(local) + " - " + VUDO_util::IntToStr(m_iPipeId);
}

// ---- pipes -------------------------------------------------------------------------

uint32_t TNFiberPipeDBAccess::CreatePipe(const TEFiberPipe& pipe) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "CreatePipe");
  // An id of 0 or less never reaches the table, because 0 is used elsewhere to mean no pipe or
  // every pipe.
  if (pipe.m_iPipeId <= 0) {
    FiberTrace(1, "[TNFiberPipeDBAccess::CreatePipe] pipe id %d refused: pipe ids start at 1", pipe.m_iPipeId);
    return FIBER_ERR_DB;
  }
  dao::CSqlSession s(kInventoryDB);
  Params p;
  p.Set("in_pipeinfo_m_iBuildTime", pipe.m_iBuildTime)
      .Set("in_pipeinfo_m_iFiberCnt", pipe.m_iFiberCnt)
      .Set("in_pipeinfo_m_iPipeId", pipe.m_iPipeId)
      .Set("in_pipeinfo_m_strBuildUser", pipe.m_strBuildUser)
      .Set("in_pipeinfo_m_strMemo", pipe.m_strMemo)
      .Set("in_pipeinfo_m_strName", pipe.m_strName)
      .Set("in_pipeinfo_m_strUniqueId", pipe.m_strUniqueId);
  return Eval(RunWrap(s, impl_dao::OP_INSERT, "TNFiberPipeDBAccessDAO::CreatePipe__WrapSql", p),
              "TNFiberPipeDBAccess::CreatePipe");
}

// Hands over the name and memo together with the id that selects the row; build user, build time,
// fibre count and unique id are not passed. An id that matches no row gives FIBER_ERR_NO_ROW, not
// success.
uint32_t TNFiberPipeDBAccessDAO::ModifPipe(const TEFiberPipe& pipe) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "ModifPipe");
  dao::CSqlSession s(kInventoryDB);
  Params p;
  p.Set("in_pipeinfo_m_iPipeId", pipe.m_iPipeId)
      .Set("in_pipeinfo_m_strMemo", pipe.m_strMemo)
      .Set("in_pipeinfo_m_strName", pipe.m_strName);
  dao::CExecStatus st = RunCountedUpdate(s, "TNFiberPipeDBAccessDAO::ModifPipe__WrapSql", p);
  return EvalRows(st, " Modify Pipe");
}

// Writes a count the caller has already worked out, without looking at the relations. Callers read
// the relations first and pass the number they found.
uint32_t TNFiberPipeDBAccessDAO::ModifFiberCnt(int pipeId, int count) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "ModifFiberCnt");
  dao::CSqlSession s(kInventoryDB);
  dao::CExecStatus st = RunCountedUpdate(s, "TNFiberPipeDBAccessDAO::ModifFiberCnt_2__WrapSql",
                                         Params().Set("iFiberCnt", count).Set("iPipeid", pipeId));
  return EvalRows(st, "Modify fiber information");
}

// Writes the counts of the listed pipes one statement at a time. A pipe missing from the map is
// skipped, not set to 0: with ids 3 and 7 and a map holding only 3, pipe 7 keeps its old count. A
// database error ends the loop at once, while a pipe without a row is remembered and the rest are
// still written, so FIBER_ERR_NO_ROW can come back after other pipes were updated. Callers that
// need all or nothing wrap the call in a transaction.
uint32_t TNFiberPipeDBAccessDAO::ModifFiberCnt(const std::map<int, int>& counts, const std::vector<int>& ids) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "ModifFiberCnt");
  dao::CSqlSession s(kInventoryDB);
  if (ids.empty()) return 0;
  uint32_t result = 0;
  for (int id : ids) {
    auto it = counts.find(id);
    if (it == counts.end()) continue;
    dao::CExecStatus st = RunCountedUpdate(s, "TNFiberPipeDBAccessDAO::ModifFiberCnt__WrapSql",
                                           Params().Set("in_mapIt_first", id).Set("in_mapIt_second", it->second));
    uint32_t rc = EvalRows(st, "Modify fiber information");
    if (rc == FIBER_ERR_DB) return rc;
    if (rc == FIBER_ERR_NO_ROW) {
      VUDO_util::TETrace("DB Err: update 0 rows ! pipe:%d", id);
      result = FIBER_ERR_NO_ROW;
    }
  }
  return result;
}

// Recounts the listed pipes from the relation table. The grouped select has no row for a pipe
// without relations, so a pipe that has just lost its last fibre would be skipped and keep its old
// count.
uint32_t TNFiberPipeDBAccessDAO::ModifFiberCnt(const std::vector<int>& ids) {
  std::map<int, int> counts;
  uint32_t rc = TNFiberRelPipeDBAccessDAO::GetFiberCountMap(counts);
  if (rc != 0) return rc;
  // Adds a 0 for listed pipes that were not counted; emplace leaves an existing entry alone.
  // Counts {1: 4} with ids 1 and 2 become {1: 4, 2: 0}.
  for (int id : ids) counts.emplace(id, 0);
  return ModifFiberCnt(counts, ids);
}

// Reads the pipes with the given ids. An empty id list returns 0 before out is cleared, so out
// then keeps what it held. Ids without a row are simply absent from the result, and an exception
// from the database layer becomes FIBER_ERR_DB.
uint32_t TNFiberPipeDBAccessDAO::GetPartPipe(const std::vector<int>& ids, std::vector<TEFiberPipe>& out) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "GetPartPipe");
  if (ids.empty()) return 0;
  out.clear();
  try {
    const std::string list = JoinIds(ids);
    const char* head =
        Plinth::GetDbType() == 2
            ? "select cID,cName,cBuildUser,cMemo,cBuildtime,cFiberCnt,cUniqueId from InventoryDB.tFiberPipe"
            : "select cID,cName,cBuildUser,cMemo,cBuildtime,cFiberCnt,cUniqueId from InventoryDB..tFiberPipe";
    // This form goes to the outer trace and to the error report; the statement that runs is chosen
    // in the block below.
    const std::string text = std::string(head) + " where   cID in (" + list + " )";
    guard.TraceSql(text, __LINE__);
    dao::CSqlSession s(kInventoryDB);
    dao::CCursorTable cursor;
    {
      // The statement operation builds and traces the two-dot form.
      const std::string own =
          "select cID,cName,cBuildUser,cMemo,cBuildtime,cFiberCnt,cUniqueId from InventoryDB..tFiberPipe where   cID "
          "in (" +
          list + " )";
      CDAFuncTraceGuard inner(__FILE__, __LINE__, "TNFiberPipeDBAccessDAO::GetPartPipe__ExecSql");
      inner.TraceSql(own, __LINE__);
      // With the statement switch on, the named statement runs and receives the id list as one
      // text; otherwise the text built above is run directly.
      if (fiberdb::NamedOn())
        fiberdb::RunJoined(s, "TNFiberPipeDBAccessDAO::GetPartPipe__ExecSql", Params().Set("idList", list), cursor);
      else
        impl_dao::CSqlSession_Impl::RunText(s, "GetPartPipe", dao::SQL_TYPE_SELECT, own, dao::CParamSet(), &cursor);
    }
    return ReadPipes(cursor, text, out, [&](TEFiberPipe& p) {
      // The fields are taken in the order of the select's columns. FilterFiberPipe selects the
      // same columns in a different order, so the two readers cannot be swapped, and a changed
      // select needs its reader changed with it.
      cursor >> p.m_iPipeId >> p.m_strName >> p.m_strBuildUser >> p.m_strMemo >> p.m_iBuildTime >> p.m_iFiberCnt >>
          p.m_strUniqueId;
    });
  } catch (...) {
    return FIBER_ERR_DB;
  }
}

uint32_t TNFiberPipeDBAccessDAO::FilterFiberPipe(const TEFiberPipeFilter& filter, std::vector<TEFiberPipe>& out) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "FilterFiberPipe");
  out.clear();
  const std::string cond = BuildPipeFilterCondition(filter);
  if (cond.empty()) return 0;
  try {
    const char* head =
        Plinth::GetDbType() == 2
            ? "select cID,cName,cMemo,cFiberCnt,cBuildUser,cUniqueId,cBuildtime from InventoryDB.tFiberPipe"
            : "select cID,cName,cMemo,cFiberCnt,cBuildUser,cUniqueId,cBuildtime from InventoryDB..tFiberPipe";
    const std::string text = std::string(head) + " where " + cond;
    guard.TraceSql(text, __LINE__);
    dao::CSqlSession s(kInventoryDB);
    dao::CCursorTable cursor;
    {
      // The statement operation builds and traces the two-dot form.
      const std::string own =
          "select cID,cName,cMemo,cFiberCnt,cBuildUser,cUniqueId,cBuildtime from InventoryDB..tFiberPipe where " + cond;
      CDAFuncTraceGuard inner(__FILE__, __LINE__, "TNFiberPipeDBAccessDAO::FilterFiberPipe__ExecSql");
      inner.TraceSql(own, __LINE__);
      if (fiberdb::NamedOn())
        fiberdb::RunJoined(s, "TNFiberPipeDBAccessDAO::FilterFiberPipe__ExecSql", Params().Set("condition", cond),
                           cursor);
      else
        impl_dao::CSqlSession_Impl::RunText(s, "FilterFiberPipe", dao::SQL_TYPE_SELECT, own, dao::CParamSet(), &cursor);
    }
    return ReadPipes(cursor, text, out, [&](TEFiberPipe& p) {
      // Follows this select's own column order, with memo and fibre count ahead of build user and
      // build time last.
      cursor >> p.m_iPipeId >> p.m_strName >> p.m_strMemo >> p.m_iFiberCnt >> p.m_strBuildUser >> p.m_strUniqueId >>
          p.m_iBuildTime;
    });
  } catch (...) {
    return FIBER_ERR_DB;
  }
}

// Tells whether another pipe already has this name. It only ever sets exists to true, so the
// caller must start it at false. An empty name is answered as existing without a query, which
// makes ModifyPipe refuse it, while CreatePipe skips the check for an empty name.
uint32_t TNFiberPipeDBAccessDAO::IsExistPipe(const TEFiberPipe& pipe, bool& exists) {
  if (pipe.m_strName.empty()) {
    exists = true;
    return 0;
  }
  try {
    // The pipe's own id is left out so that saving it under an unchanged name is no clash: for
    // pipe 5 the condition ends in "cID != 5". The name is escaped because it goes into the text
    // between quotes.
    const std::string cond =
        " cName = '" + ns_satchel::EscapeSqlChar(pipe.m_strName) + "' and cID != " + std::to_string(pipe.m_iPipeId);
    const std::string text =
        std::string("select cID,cName,cBuildUser,cMemo,cFiberCnt,cUniqueId from ") + PipeTableText() + " where " + cond;
    CDAFuncTraceGuard guard(__FILE__, __LINE__, "TNFiberPipeDBAccessDAO::IsExistPipe__ExecSql");
    guard.TraceSql(text, __LINE__);
    dao::CSqlSession s(kInventoryDB);
    dao::CCursorTable cursor;
    dao::CParamSet p = dao::MakeParamSet(pipe);
    fiberdb::RunExec(s, impl_dao::OP_SELECT, "TNFiberPipeDBAccessDAO::IsExistPipe__ExecSql", p, text, cursor);
    if (Plinth::GetDBErrCode(cursor, text.c_str()) != 0) return FIBER_ERR_DB;
    if (cursor.FetchNextRow()) exists = true;
    return 0;
  } catch (...) {
    return FIBER_ERR_DB;
  }
}

// Picks one of two named statements; the number is bound only for the byId one and is ignored
// otherwise.
dao::CExecStatus TNFiberPipeDBAccessDAO::GetAllPipe__WrapSql(dao::CSqlSession& session, dao::CColumnTable& table,
                                                             bool byId, int number) {
  if (byId)
    return RunWrapColumns(session, "TNFiberPipeDBAccessDAO::GetAllPipe__WrapSql__branch_1",
                          Params().Set("number", number), table);
  return RunWrapColumns(session, "TNFiberPipeDBAccessDAO::GetAllPipe__WrapSql__branch_0", dao::CParamSet(), table);
}

// Reads the whole table column by column and then puts the pipes together by index. On a failed
// read out is left untouched, because it is cleared only after the select succeeded. An empty
// table is traced but still counts as success.
uint32_t TNFiberPipeDBAccessDAO::GetAllPipe(std::vector<TEFiberPipe>& out) {
  dao::CSqlSession s(kInventoryDB);
  dao::CColumnTable table;
  std::vector<int> ids, times, counts;
  std::vector<std::string> names, users, memos, uniques;
  // Room for 200 rows to start.
  for (std::vector<int>* v : {&ids, &times, &counts}) v->reserve(200);
  for (std::vector<std::string>* v : {&names, &users, &memos, &uniques}) v->reserve(200);
  // The vectors are bound by position, so this order has to match the columns of the named select.
  // Note that build time comes before memo here, unlike in GetPartPipe.
  table << ids << names << users << times << memos << counts << uniques;
  if (Eval(GetAllPipe__WrapSql(s, table, false, 0), "TNFiberPipeDBAccessDAO::GetAllPipe") != 0) return FIBER_ERR_DB;
  out.clear();
  for (size_t i = 0; i < ids.size(); ++i) {
    TEFiberPipe p;
    p.m_iPipeId = ids[i];
    p.m_strName = names[i];
    p.m_strBuildUser = users[i];
    p.m_strMemo = memos[i];
    p.m_iBuildTime = times[i];
    p.m_iFiberCnt = counts[i];
    p.m_strUniqueId = uniques[i];
    out.push_back(p);
  }
  if (out.empty()) VUDO_util::TETrace("The return of the database record is empty when get all Fiberpipe!");
  return 0;
}

// Inserts many pipes in one statement from parallel lists, where the same index in each list
// belongs to the same pipe. The ids must already be chosen by the caller. One id of 0 or less
// refuses the whole batch before a session is opened, so nothing of it is stored.
uint32_t TNFiberPipeDBAccessDAO::CreateBatchPipe_200__WrapSql(const std::vector<TEFiberPipe>& pipes) {
  if (pipes.empty()) return 0;
  std::vector<int> ids, times, counts;
  std::vector<std::string> names, memos, users, uniques;
  for (const TEFiberPipe& p : pipes) {
    if (p.m_iPipeId <= 0) {
      FiberTrace(1, "[TNFiberPipeDBAccessDAO::CreateBatchPipe_200] pipe id %d refused: pipe ids start at 1",
                 p.m_iPipeId);
      return FIBER_ERR_DB;
    }
    ids.push_back(p.m_iPipeId);
    names.push_back(p.m_strName);
    memos.push_back(p.m_strMemo);
    users.push_back(p.m_strBuildUser);
    times.push_back(p.m_iBuildTime);
    counts.push_back(p.m_iFiberCnt);
    uniques.push_back(p.m_strUniqueId);
  }
  dao::CSqlSession s(kInventoryDB);
  Params params;
  params.SetList("varvecFiberPipeID", ids)
      .SetList("varvecName", names)
      .SetList("varvecMemo", memos)
      .SetList("varvecCreateUser", users)
      .SetList("varvecCreateTime", times)
      .SetList("varvecFiberCnt", counts)
      .SetList("varvecUniqueId", uniques);
  return Eval(RunWrap(s, impl_dao::OP_INSERT, "TNFiberPipeDBAccessDAO::CreateBatchPipe_200__WrapSql", params),
              "Create batch fiber");
}

// Deletes the pipe rows alone. Finding no row is success, which matters because DeletePipesAndRels
// may have deleted the same pipes a moment earlier.
uint32_t TNFiberPipeDBAccess::DeletePipeRecords(const std::list<int>& ids) {
  if (ids.empty()) return 0;
  ns_invtdatalayer::TNMDBI db;
  int rc = fiberdb::Connect(db, "Failed to check the Database connection when deleting fiberpipe!");
  if (rc != 0) return static_cast<uint32_t>(rc);
  rc = db.DeleteRecordByIDlist(kPipeTable, "cID", ids);
  if (rc != 0 && static_cast<uint32_t>(rc) != FIBER_ERR_NO_ROW) {
    VUDO_util::TETrace("Failed to delete record by fiberlist when delete batch fiber!");
    return static_cast<uint32_t>(rc);
  }
  return 0;
}

// Deletes the relations of the pipes and then the pipe rows too. When there was no relation to
// delete it returns 0 without touching the pipe rows, so a caller that wants the pipes gone in
// both cases has to delete them itself, as DeletePipesAndRels does.
uint32_t TNFiberPipeDBAccess::DeletePipeRelations(const std::list<int>& ids) {
  if (ids.empty()) return 0;
  ns_invtdatalayer::TNMDBI db;
  int rc = fiberdb::Connect(db, "Failed to check the Database connection when delete batch fiber!");
  if (rc != 0) return static_cast<uint32_t>(rc);
  rc = db.DeleteRecordByIDlist(TNFiberRelPipeDBAccessDAO::kTable, "cpipeId", ids);
  // The codes are unsigned while the database layer answers an int, hence the cast before
  // comparing.
  if (static_cast<uint32_t>(rc) == FIBER_ERR_NO_ROW) return 0;
  if (rc != 0) {
    VUDO_util::TETrace("Failed to delete record by fiberlist when delete batch fiber! %d", rc);
    return static_cast<uint32_t>(rc);
  }
  return DeletePipeRecords(ids);
}

// The deletions run on this thread's connection to the inventory database,
// inside the transaction of the session opened here: a failed relation
// deletion leaves the pipes and their relations as they were.
uint32_t TNFiberPipeDBAccess::DeletePipesAndRels(const std::list<int>& ids) {
  if (ids.empty()) return 0;
  ns_invtdatalayer::TNMDBI db;
  int rc = fiberdb::Connect(db, "Failed to check the Database connection when delete batch fiber!");
  if (rc != 0) return static_cast<uint32_t>(rc);
  dao::CSqlSession s(kInventoryDB);
  dao::CExecStatus st = s.BeginTransaction();
  if (!st.IsOK()) return fiberdb::Eval(st, "TNFiberPipeDBAccess::DeletePipesAndRels begin");
  rc = db.DeleteRecordByIDlist(kPipeTable, "cID", ids);
  if (rc != 0) VUDO_util::TETrace("Failed to delete record by fiberlist when delete batch fiber!");
  // For pipes that had relations this deletes the pipe rows a second time; they are already gone,
  // and DeletePipeRecords accepts that.
  uint32_t result = DeletePipeRelations(ids);
  if (result != 0) {
    VUDO_util::TETrace("Failed to batch delete fiberrelpipe  !");
    // Also brings back the pipe rows deleted above, as they belong to the same transaction.
    s.Rollback();
    return result;
  }
  st = s.Commit();
  return st.IsOK() ? 0 : fiberdb::Eval(st, "TNFiberPipeDBAccess::DeletePipesAndRels commit");
}

// Builds the condition for some or all relations of one pipe. Pipe 3 with fibres 7 and 9 gives
// cpipeId = 3 and ( cfiberId = 7 or cfiberId = 9 ). An empty fibre list leaves only the pipe term
// and so matches every relation of the pipe; callers must mean that when they pass one.
std::string BuildPipeRelCondition(int pipeId, const std::list<int>& fiberIds) {
  std::string cond = " cpipeId = " + std::to_string(pipeId);
  if (fiberIds.size() >= 2) {
    auto it = fiberIds.begin();
    // The brackets are needed because AND binds tighter than OR: without them fibre 9 would match
    // in other pipes as well.
    cond += " and ( ";
    cond += "  cfiberId = " + std::to_string(*it);
    for (++it; it != fiberIds.end(); ++it) cond += "  or cfiberId = " + std::to_string(*it);
    cond += " ) ";
  } else if (fiberIds.size() == 1) {
    cond += " and  ";
    cond += "  cfiberId = " + std::to_string(fiberIds.front());
  }
  return cond;
}

// Text fields left empty add no term, and filled ones match anywhere in the column. The time and
// count ranges are always added with both bounds included, so the caller has to set them even when
// searching by name alone: times 0 to 100 and counts 1 to 5 keep a pipe built at 100 with 5 fibres
// and drop one with no fibres.
std::string BuildPipeFilterCondition(const TEFiberPipeFilter& f) {
  std::vector<std::string> terms;
  if (!f.m_strName.empty()) terms.push_back(" cName  like '%" + UMINV_util::TransSQLLikeSpecChar(f.m_strName) + "%'");
  if (!f.m_strBuildUser.empty())
    terms.push_back(" cBuildUser like '%" + UMINV_util::TransSQLLikeSpecChar(f.m_strBuildUser) + "%'");
  if (!f.m_strMemo.empty()) terms.push_back(" cMemo like '%" + UMINV_util::TransSQLLikeSpecChar(f.m_strMemo) + "%'");
  terms.push_back(" cBuildtime >= " + std::to_string(f.m_iStartBuildTime) +
                  " and  cBuildtime <= " + std::to_string(f.m_iEndBuildTime));
  terms.push_back(" cFiberCnt >= " + std::to_string(f.m_iMinFiberCnt) +
                  " and  cFiberCnt <= " + std::to_string(f.m_iMaxFiberCnt));
  std::string cond;
  // The escape clause belongs to a single LIKE, so it is appended right after its own term and
  // before the next "and". The range terms hold only column names and numbers and never match the
  // test.
  for (size_t i = 0; i < terms.size(); ++i) {
    if (i) cond += " and  ";
    cond += terms[i];
    // The LIKE terms escape with a backslash where the server needs it.
    if (terms[i].find(" like '") != std::string::npos && Plinth::GetDbType() >= 3) cond += " escape '\\'";
  }
  return cond;
}

// ---- the pipe manager -----------------------------------------------------------------

namespace {
// Guards the creation and destruction of the single manager; the manager's own m_mutex guards its
// work on pipes.
std::mutex g_pipeMgrMutex;
TEFiberPipeMgr* g_pipeMgr = nullptr;
}  // namespace

TEFiberPipeMgr* TEFiberPipeMgr::Instance() {
  return ZetoMakeOnce(g_pipeMgr, g_pipeMgrMutex, [] { return new TEFiberPipeMgr(); });
}

void TEFiberPipeMgr::Destroy() { ZetoDestroyOnce(g_pipeMgr, g_pipeMgrMutex); }

// Deletes the pipes together with their relations under the manager's lock. An empty list is
// traced and counts as success.
uint32_t TEFiberPipeMgr::DeletePipes(const std::list<int>& ids) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (ids.empty()) {
    VUDO_util::TETrace(" no fiberpipes for deleteing!");
    return 0;
  }
  uint32_t rc = TNFiberPipeDBAccess::DeletePipesAndRels(ids);
  if (rc != 0) VUDO_util::TETrace("Fail to deleting the fiberpipes!");
  return rc;
}

// Loads the fibres and searches them one by one, so each call costs a full read. It answers 0 both
// for an unknown text and for a failed read; the two can be told apart only in the trace.
int TEFiberPipeMgr::GetFiberByUniqueStr(const std::string& uniqueId) {
  std::list<ns_utilmib::TELinkweave> all;
  if (TNSDHDataMgrIF::GetAllFiber(all, 0xFFFFFFFF) != 0) {
    VUDO_util::TETrace("Fail to  get the fiber by unque string !");
    return 0;
  }
  for (const auto& f : all)
    if (f.m_strUniqueID == uniqueId) return f.m_iFiberID;
  return 0;
}

// Searches the list the caller supplies, not the database. Check for 0 before passing the result
// on: RemoveFiberFromPipe takes pipe 0 as every pipe.
int TEFiberPipeMgr::GetPipeIdByUniqueId(const std::string& uniqueId, const std::vector<TEFiberPipe>& pipes) {
  for (const auto& p : pipes)
    if (p.m_strUniqueId == uniqueId) return p.m_iPipeId;
  return 0;
}

// Pipe 0 removes the fibres from every pipe they are in. With a real pipe id an empty fibre list
// removes all relations of that pipe.
uint32_t TEFiberPipeMgr::RemoveFiberFromPipe(int pipeId, const std::list<int>& fiberIds) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const uint32_t rc = pipeId != 0 ? RemoveFiberAndPipeRel(pipeId, fiberIds)
                                  : TNFiberRelPipeDBAccessDAO::RemoveFiberFromAllPipes(fiberIds);
  if (rc != 0) VUDO_util::TETrace("Fail to removing the fiberpipes!");
  return rc;
}

// Finds the smallest free id, relying on ids being distinct and at least 1. It takes no lock;
// CreatePipe calls it with m_mutex held, so no other creation through the manager can pick the
// same id before the insert. A failed read gives 0, with the cause in rc when the caller passed
// one. Ids 1, 2, 4, 5: n is 4 and last is 5, so there is a gap, and at k = 3 the third pipe has id
// 4, which makes 3 the answer.
int TEFiberPipeMgr::AllocPipeId(uint32_t* rc) {
  std::vector<TEFiberPipe> pipes;
  const uint32_t read = TNFiberPipeDBAccessDAO::GetAllPipe(pipes);
  if (rc != nullptr) *rc = read;
  if (read != 0) return 0;
  if (pipes.empty()) return 1;
  std::sort(pipes.begin(), pipes.end(), ComparePipeID);
  const int n = static_cast<int>(pipes.size());
  const int last = pipes.back().m_iPipeId;
  // The largest of n distinct ids from 1 up can be no more than n only when they are exactly 1 to
  // n, so the next number is free.
  if (last <= n) return last + 1;
  if (n < 2 || pipes.front().m_iPipeId != 1) return 1;
  for (int k = 2; k < n; ++k)
    if (pipes[static_cast<size_t>(k - 1)].m_iPipeId != k) return k;
  // The first n - 1 pipes hold 1 to n - 1 and the last lies above n, so n itself is free. Ids 1,
  // 2, 5 give 3.
  return n;
}

// Checks the name, picks the id and inserts under one lock. The caller's pipe is filled in on the
// way: its id is overwritten, its fibre count becomes 0 because a new pipe has no relations yet,
// and a missing unique id is generated.
uint32_t TEFiberPipeMgr::CreatePipe(TEFiberPipe& pipe) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!pipe.m_strName.empty()) {
    bool exists = false;
    // A failed check must not let a duplicate through.
    if (const uint32_t checked = TNFiberPipeDBAccessDAO::IsExistPipe(pipe, exists); checked != 0) {
      VUDO_util::TETrace("Fail to creating a fiberpipe id = %d!", pipe.m_iPipeId);
      return checked;
    }
    if (exists) return FIBER_ERR_PIPE_NAME_EXISTS;
  }
  uint32_t rc = 0;
  const int id = AllocPipeId(&rc);
  if (id <= 0) {
    // Without the stored pipes no free id is known; pipe 0 would stand for
    // every pipe elsewhere.
    FiberTraceStep("Fail to creating a fiberpipe: the pipes cannot be read", static_cast<long>(rc));
    return rc != 0 ? rc : FIBER_ERR_DB;
  }
  pipe.m_iPipeId = id;
  // Must come after the id is set, since the generated text contains it. A unique id given by the
  // caller is kept.
  if (pipe.m_strUniqueId.empty()) pipe.GenUniqueId();
  pipe.m_iFiberCnt = 0;
  rc = TNFiberPipeDBAccess::CreatePipe(pipe);
  if (rc != 0) VUDO_util::TETrace("Fail to creating a fiberpipe id = %d!", pipe.m_iPipeId);
  return rc;
}

// An unchanged name passes, because the check leaves out the pipe's own id. An empty name is
// refused with FIBER_ERR_PIPE_NAME_EXISTS, and an id that is not stored gives FIBER_ERR_NO_ROW.
uint32_t TEFiberPipeMgr::ModifyPipe(const TEFiberPipe& pipe) {
  std::lock_guard<std::mutex> lock(m_mutex);
  bool exists = false;
  uint32_t rc = TNFiberPipeDBAccessDAO::IsExistPipe(pipe, exists);
  // A failed check must not let a duplicate through.
  if (rc != 0) return rc;
  if (exists) return FIBER_ERR_PIPE_NAME_EXISTS;
  rc = TNFiberPipeDBAccessDAO::ModifPipe(pipe);
  if (rc != 0) VUDO_util::TETrace("Fail to modifing a fiberpipe: %d!", pipe.m_iPipeId);
  return rc;
}
