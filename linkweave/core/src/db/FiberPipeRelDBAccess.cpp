// Fibre-to-pipe relations (table tFiberPipeRel).
#include "FiberPipeDBAccess.h"

#include "DaoTrace.h"
#include "FiberDbCommon.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "PlinthDb.h"
#include "TNMDBI.h"
#include "VUDOTrace.h"

using fiberdb::Eval;
using fiberdb::kInventoryDB;
using fiberdb::Params;
using fiberdb::RunWrap;
using fiberdb::RunWrapColumns;

// Keeps the relations between fibres and pipes, and with them the fibre count stored in each pipe
// row. Apart from the CreateFiberRelPipe that takes two ids, adding or removing relations is
// followed by a recount, which reads the relations back instead of adding to or subtracting from
// the old number. The removals put deletion and recount into one transaction. The functions they
// call open sessions of their own, yet take part in it because they run on the same thread's
// connection.
const char* const TNFiberRelPipeDBAccessDAO::kTable = "tFiberPipeRel";

// The table name travels as a parameter of the named statement. Mind the order of the two ids: the
// fibre comes first here, while FiberPipeRel lists the pipe first.
dao::CExecStatus TNFiberRelPipeDBAccessDAO::CreateFiberRelPipe__WrapSql(dao::CSqlSession& session, int fiberId,
                                                                        int pipeId, const std::string& table) {
  return RunWrap(
      session, impl_dao::OP_INSERT, "TNFiberRelPipeDBAccessDAO::CreateFiberRelPipe__WrapSql",
      Params().Set("in_pipeinfo_m_iFiberId", fiberId).Set("in_pipeinfo_m_iPipeId", pipeId).Set("m_strTable", table));
}

// Stores the relation and nothing else. The count in the pipe row stays as it was, so a caller
// that wants it current uses the overload below or recounts afterwards.
uint32_t TNFiberRelPipeDBAccessDAO::CreateFiberRelPipe(int fiberId, int pipeId) {
  dao::CSqlSession s(kInventoryDB);
  return Eval(CreateFiberRelPipe__WrapSql(s, fiberId, pipeId, kTable), "TNFiberRelPipeDBAccessDAO::CreateFiberRelPipe");
}

// Stores the relation, then reads the pipe's fibres back and writes their number into the pipe
// row. A pipe id without a pipe row shows up as FIBER_ERR_NO_ROW from that last step, after the
// relation was inserted.
uint32_t TNFiberRelPipeDBAccessDAO::CreateFiberRelPipe(const FiberPipeRel& rel) {
  dao::CSqlSession s(kInventoryDB);
  if (Eval(CreateFiberRelPipe__WrapSql(s, rel.m_iFiberId, rel.m_iPipeId, kTable), "Create fiberpipeRel") != 0)
    return FIBER_ERR_DB;
  std::vector<int> ids;
  if (GetFiberByPipeID(rel.m_iPipeId, ids, true) != 0) {
    VUDO_util::TETrace("Fail to GetFiberByPipeID()");
    return 0;
  }
  uint32_t rc = TNFiberPipeDBAccessDAO::ModifFiberCnt(rel.m_iPipeId, static_cast<int>(ids.size()));
  if (rc != 0) VUDO_util::TETrace("Fail to modif fiberCnt");
  return rc;
}

// Inserts the relations in one statement and recounts each affected pipe once. A single relation
// takes the simpler path, which does its own recount, and an empty list is success.
uint32_t TNFiberRelPipeDBAccessDAO::CreateBatchFiberRelPipe(const std::vector<FiberPipeRel>& rels) {
  if (rels.empty()) {
    VUDO_util::TETrace("Record is empty when create batch fiberPipe!");
    return 0;
  }
  if (rels.size() == 1) {
    VUDO_util::TETrace("Only single record  when create batch filterCondition!");
    return CreateFiberRelPipe(rels.front());
  }
  std::vector<int> pipeIds, fiberIds, pipes;
  pipeIds.reserve(rels.size());
  fiberIds.reserve(rels.size());
  for (const FiberPipeRel& r : rels) {
    pipeIds.push_back(r.m_iPipeId);
    fiberIds.push_back(r.m_iFiberId);
    // Collects each pipe once for the recount, while pipeIds keeps its repeats because it runs
    // parallel to fiberIds. Relations in pipes 4, 4 and 9 give pipeIds 4, 4, 9 and pipes 4, 9.
    if (std::find(pipes.begin(), pipes.end(), r.m_iPipeId) == pipes.end()) pipes.push_back(r.m_iPipeId);
  }
  dao::CSqlSession s(kInventoryDB);
  dao::CExecStatus st = RunWrap(
      s, impl_dao::OP_INSERT, "TNFiberRelPipeDBAccessDAO::CreateBatchFiberRelPipe__WrapSql",
      Params().Set("m_strTable", std::string(kTable)).SetList("varFiberId", fiberIds).SetList("varPipeId", pipeIds));
  if (Eval(st, "Create batch fiber") != 0) return FIBER_ERR_DB;
  return UpdatePipeFiberCount(pipes);
}

// Answers the fibres when byPipe is true and the pipes when it is false; the flag also picks the
// named statement. On failure ids is left empty, as it is cleared first.
uint32_t TNFiberRelPipeDBAccessDAO::GetFiberByPipeID(int id, std::vector<int>& ids, bool byPipe) {
  ids.clear();
  dao::CSqlSession s(kInventoryDB);
  dao::CColumnTable table;
  std::vector<int> pipes, fibres;
  pipes.reserve(200);
  fibres.reserve(200);
  // Bound by position, pipe column first. Both statement variants must deliver the columns in this
  // order, or the choice below returns the wrong side.
  table << pipes << fibres;
  if (Eval(GetFiberByPipeID__WrapSql(s, byPipe, id, kTable, table), "TNFiberRelPipeDBAccessDAO::GetFiberByPipeID") != 0)
    return FIBER_ERR_DB;
  ids = byPipe ? fibres : pipes;
  return 0;
}

uint32_t TNFiberRelPipeDBAccessDAO::GetFiberRelPipe(std::vector<FiberPipeRel>& out) {
  out.clear();
  dao::CSqlSession s(kInventoryDB);
  dao::CColumnTable table;
  std::vector<int> pipes, fibres;
  table << pipes << fibres;
  if (Eval(GetFiberRelPipe__WrapSql(s, kTable, table), "TNFiberRelPipeDBAccessDAO::GetFiberRelPipe") != 0)
    return FIBER_ERR_DB;
  // The braces fill FiberPipeRel in the order of its members, pipe first and fibre second.
  for (size_t i = 0; i < pipes.size() && i < fibres.size(); ++i) out.push_back(FiberPipeRel{pipes[i], fibres[i]});
  if (out.empty()) VUDO_util::TETrace("The return of the database record is empty when get all fiber into memory!");
  return 0;
}

// Takes the fibres out of every pipe and recounts the pipes they were in.
uint32_t TNFiberRelPipeDBAccessDAO::RemoveFiberFromAllPipes(const std::list<int>& fiberIds) {
  return DeleteFiberPipeRelByFiber(fiberIds);
}

uint32_t TNFiberRelPipeDBAccessDAO::UpdatePipeFiberCount(const std::vector<int>& pipeIds) {
  return TNFiberPipeDBAccessDAO::ModifFiberCnt(pipeIds);
}

// The relations go in statements of at most 500 fibres (SQLite refuses an
// expression deeper than 1000 terms), and with the pipe's recount in one
// transaction: the statements below run on this thread's connection to the
// inventory database, inside the session's transaction. No fibre ids: every
// relation of the pipe.
uint32_t RemoveFiberAndPipeRel(int pipeId, const std::list<int>& fiberIds) {
  constexpr size_t kFibresPerStatement = 500;
  OrigFuncTraceGuard trace(__FILE__, __LINE__, "RemoveFiberAndPipeRel");
  dao::CSqlSession s(kInventoryDB);
  if (Eval(s.BeginTransaction(), "RemoveFiberAndPipeRel begin") != 0) return FIBER_ERR_DB;
  auto next = fiberIds.begin();
  // The body must run once even for an empty list, since that is how all relations of the pipe are
  // deleted. For a filled list the loop ends as soon as the fibres are used up, so no empty chunk
  // follows: 1200 fibres go as 500, 500 and 200, and 1000 as two chunks. An empty chunk after them
  // would delete the fibres the caller did not name.
  do {
    std::list<int> chunk;
    while (next != fiberIds.end() && chunk.size() < kFibresPerStatement) chunk.push_back(*next++);
    dao::CExecStatus st;
    const std::string condition = BuildPipeRelCondition(pipeId, chunk);
    // The statement's text is traced here and is the failure's context.
    const std::string statement = std::string("delete from tFiberPipeRel") + " where " + condition;
    trace.TraceSql(statement, __LINE__);
    try {
      TNFiberRelPipeDBAccessDAO::RemoveFiberAndPipeRel__ExecSql(st, condition);
    } catch (...) {
      return FIBER_ERR_DB;  // the session rolls back
    }
    if (Eval(st, statement.c_str()) != 0) return FIBER_ERR_DB;
  } while (next != fiberIds.end());
  std::vector<int> ids;
  // Read after the deletions and inside the same transaction, so the remaining relations are
  // counted.
  uint32_t rc = TNFiberRelPipeDBAccessDAO::GetFiberByPipeID(pipeId, ids, true);
  if (rc == 0) rc = TNFiberPipeDBAccessDAO::ModifFiberCnt(pipeId, static_cast<int>(ids.size()));
  // Returning before the commit leaves the deletions uncommitted, so relations and count stay in
  // step. This includes a pipe without a row, which answers FIBER_ERR_NO_ROW.
  if (rc != 0) {
    FiberTraceStep("RemoveFiberAndPipeRel: the pipe's fibre count was not updated", static_cast<long>(rc));
    return rc;
  }
  return Eval(s.Commit(), "RemoveFiberAndPipeRel commit") != 0 ? FIBER_ERR_DB : 0;
}

void TNFiberRelPipeDBAccessDAO::GetFiberCountMap__ExecSql(dao::CCursorTable& cursor) {
  const std::string text = "select cpipeId,count(distinct cfiberId) from tFiberPipeRel group by cpipeId";
  CDAFuncTraceGuard guard(__FILE__, __LINE__, "TNFiberRelPipeDBAccessDAO::GetFiberCountMap__ExecSql");
  guard.TraceSql(text, __LINE__);
  dao::CSqlSession s(kInventoryDB);
  fiberdb::RunExec(s, impl_dao::OP_SELECT, "TNFiberRelPipeDBAccessDAO::GetFiberCountMap__ExecSql", dao::CParamSet(),
                   text, cursor);
}

// Counts the distinct fibres of each pipe that has relations. A pipe without any is missing from
// the map, not 0, which is why ModifFiberCnt fills in zeros before it writes. Exceptions from the
// database layer end here as FIBER_ERR_DB.
uint32_t TNFiberRelPipeDBAccessDAO::GetFiberCountMap(std::map<int, int>& counts) {
  counts.clear();
  try {
    // Repeats the statement's text for the error report, so it has to be kept the same as in
    // GetFiberCountMap__ExecSql.
    const std::string text = "select cpipeId,count(distinct cfiberId) from tFiberPipeRel group by cpipeId";
    dao::CCursorTable cursor;
    GetFiberCountMap__ExecSql(cursor);
    if (Plinth::GetDBErrCode(cursor, text.c_str()) != 0) return FIBER_ERR_DB;
    while (cursor.FetchNextRow()) {
      int pipe = 0, n = 0;
      cursor >> pipe >> n;
      counts.emplace(pipe, n);  // a pipe read twice keeps its first count
    }
    return 0;
  } catch (...) {
    return FIBER_ERR_DB;
  }
}

// Appends the pipes that hold any of the fibres; pipeIds is not cleared. There is one entry for
// each relation, so a pipe holding two of the fibres comes twice. The recount that uses the list
// then writes the same number twice.
uint32_t TNFiberRelPipeDBAccessDAO::GetPipeIDByFiber(const std::list<int>& fiberIds, std::vector<int>& pipeIds) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "GetPipeIDByFiber");
  // An IN clause needs at least one value, so no fibres means no query.
  if (fiberIds.empty()) return 0;
  try {
    std::string list;
    for (int id : fiberIds) list += (list.empty() ? "" : ",") + std::to_string(id);
    const std::string text = std::string("select cpipeId from ") + kTable + "  where cfiberId in (" + list + ")";
    guard.TraceSql(text, __LINE__);
    dao::CSqlSession s(kInventoryDB);
    dao::CCursorTable cursor;
    {
      CDAFuncTraceGuard inner(__FILE__, __LINE__, "TNFiberRelPipeDBAccessDAO::GetPipeIDByFiber__ExecSql");
      inner.TraceSql(text, __LINE__);
      if (fiberdb::NamedOn())
        fiberdb::RunJoined(s, "TNFiberRelPipeDBAccessDAO::GetPipeIDByFiber__ExecSql",
                           Params().Set("in_IntList2Str_fiberIDLst", list).Set("m_strTable", std::string(kTable)),
                           cursor);
      else
        impl_dao::CSqlSession_Impl::RunText(s, "GetPipeIDByFiber", dao::SQL_TYPE_SELECT, text, dao::CParamSet(),
                                            &cursor);
    }
    if (Plinth::GetDBErrCode(cursor, text.c_str()) != 0) return FIBER_ERR_DB;
    while (cursor.FetchNextRow()) {
      int p = 0;
      cursor >> p;
      pipeIds.push_back(p);
    }
    return 0;
  } catch (...) {
    return FIBER_ERR_DB;
  }
}

dao::CExecStatus TNFiberRelPipeDBAccessDAO::GetFiberRelPipe__WrapSql(dao::CSqlSession& session,
                                                                     const std::string& table, dao::CColumnTable& out) {
  return RunWrapColumns(session, "TNFiberRelPipeDBAccessDAO::GetFiberRelPipe__WrapSql",
                        Params().Set("m_strTable", table), out);
}

// The id is bound under the same parameter name for both variants; which statement runs depends on
// the flag alone.
dao::CExecStatus TNFiberRelPipeDBAccessDAO::GetFiberByPipeID__WrapSql(dao::CSqlSession& session, bool withPipe,
                                                                      int pipeId, const std::string& table,
                                                                      dao::CColumnTable& out) {
  return RunWrapColumns(session,
                        withPipe ? "TNFiberRelPipeDBAccessDAO::GetFiberByPipeID__WrapSql__branch_1"
                                 : "TNFiberRelPipeDBAccessDAO::GetFiberByPipeID__WrapSql__branch_0",
                        Params().Set("iPipeId", pipeId).Set("m_strTable", table), out);
}

// Runs the deletion with a condition already built by the caller, either as the named statement or
// as plain text when the statement switch is off. The outcome is left in status, and exceptions go
// through to RemoveFiberAndPipeRel, which catches them.
void TNFiberRelPipeDBAccessDAO::RemoveFiberAndPipeRel__ExecSql(dao::CExecStatus& status, const std::string& condition) {
  const std::string text = "delete from tFiberPipeRel where " + condition;
  CDAFuncTraceGuard guard(__FILE__, __LINE__, "TNFiberRelPipeDBAccessDAO::RemoveFiberAndPipeRel__ExecSql");
  guard.TraceSql(text, __LINE__);
  dao::CSqlSession s(kInventoryDB);
  dao::CCursorTable cursor;
  if (fiberdb::NamedOn())
    status = fiberdb::RunJoined(s, "TNFiberRelPipeDBAccessDAO::RemoveFiberAndPipeRel__ExecSql",
                                Params().Set("condition", condition), cursor);
  else
    status = impl_dao::CSqlSession_Impl::RunText(s, "RemoveFiberAndPipeRel", dao::SQL_TYPE_DELETE, text,
                                                 dao::CParamSet(), &cursor);
}

// The deletion and the pipes' recount are one transaction (inside the
// caller's when it has one): when the counts cannot be written, the
// relations stay.
uint32_t DeleteFiberPipeRelByFiber(const std::list<int>& fiberIds) {
  ns_invtdatalayer::TNMDBI db;
  int rc = fiberdb::Connect(db, "Failed to check the Database connection when delete batch fiber!");
  if (rc != 0) return static_cast<uint32_t>(rc);
  std::vector<int> pipes;
  // The affected pipes have to be read before the deletion; afterwards no relation would tell
  // which pipes the fibres were in, and their counts could not be corrected.
  uint32_t r = TNFiberRelPipeDBAccessDAO::GetPipeIDByFiber(fiberIds, pipes);
  if (r != 0) return r;
  dao::CSqlSession s(kInventoryDB);
  dao::CExecStatus st = s.BeginTransaction();
  if (!st.IsOK()) return Eval(st, "DeleteFiberPipeRelByFiber begin");
  // No row to delete (none of the fibres in a pipe) counts as success.
  rc = db.DeleteRecordByIDlist(TNFiberRelPipeDBAccessDAO::kTable, "cfiberId", fiberIds);
  if (rc != 0 && static_cast<uint32_t>(rc) != FIBER_ERR_NO_ROW) {
    VUDO_util::TETrace("Failed to delete record by fiberlist when delete batch fiber! %d", rc);
    s.Rollback();
    return static_cast<uint32_t>(rc);
  }
  // Recounts the pipes noted above from what is left, setting 0 where the last fibre went. A
  // listed pipe without a row gives FIBER_ERR_NO_ROW, which also undoes the deletion.
  r = TNFiberPipeDBAccessDAO::ModifFiberCnt(pipes);
  if (r != 0) {
    s.Rollback();
    return r;
  }
  st = s.Commit();
  return st.IsOK() ? 0 : Eval(st, "DeleteFiberPipeRelByFiber commit");
}

// For callers that cannot act on a failure: the result is only traced, and nothing tells them the
// relations are still there.
void DeleteFiberPipeRelByFiberID(const std::list<int>& fiberIds) {
  if (DeleteFiberPipeRelByFiber(fiberIds) != 0) VUDO_util::TETrace("Fail to deleting the fiberpipe  by fiberid!");
}

// Gives the same condition text that RemoveFiberAndPipeRel deletes by, so no fibres means every
// relation of the pipe here too.
std::string TNFiberRelPipeDBAccessDAO::GenRemoveCondition(int pipeId, const std::list<int>& fiberIds) {
  return BuildPipeRelCondition(pipeId, fiberIds);
}
