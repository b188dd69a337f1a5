// Fibre pipes, fibre-to-pipe relations, jumpers and the pipe manager.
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

using fiberdb::Eval;
using fiberdb::kInventoryDB;
using fiberdb::Params;

const char* const TNFiberRelPipeDBAccessDAO::kTable = "tFiberPipeRel";
const char* const TNJumperDBAccessDAO::kTable = "tJumper";

namespace {

const char* const kPipeTable = "tFiberPipe";

// A named statement with named parameters and no SQL text in the module: run
// only while the switch is on.
dao::CExecStatus RunWrap(dao::CSqlSession& s, impl_dao::StatementOp op, const std::string& name,
                         const dao::CParamSet& p, dao::CExecResult* result = nullptr) {
  if (!fiberdb::NamedOn()) {
    dao::CExecStatus st = fiberdb::SwitchOffRefusal(name);
    if (result != nullptr) result->SetExecStatus(st);
    return st;
  }
  return impl_dao::CSqlSession_Impl::RunNamed(s, op, name, p, result);
}

dao::CExecStatus RunWrapColumns(dao::CSqlSession& s, const std::string& name, const dao::CParamSet& p,
                                dao::CColumnTable& table) {
  if (!fiberdb::NamedOn()) {
    dao::CExecStatus st = fiberdb::SwitchOffRefusal(name);
    table.GetExecStatus() = st;
    return st;
  }
  return impl_dao::CSqlSession_Impl::RunNamedColumns(s, name, p, table);
}

// Error: FIBER_ERR_DB; no row changed: FIBER_ERR_NO_ROW; else 0.
uint32_t EvalRows(const dao::CExecStatus& st, const char* context) {
  if (Eval(st, context) != 0) return FIBER_ERR_DB;
  return st.GetAffectedRows() == 0 ? FIBER_ERR_NO_ROW : 0;
}

std::string JoinIds(const std::vector<int>& ids) {
  std::string s;
  for (size_t i = 0; i < ids.size(); ++i) s += (i ? "," : "") + std::to_string(ids[i]);
  return s;
}

const char* PipeTableText() { return Plinth::GetDbType() == 2 ? "InventoryDB.tFiberPipe" : "InventoryDB..tFiberPipe"; }

}  // namespace

const dao::CRecordLayout<TEFiberPipe>& dao::CRecordTraits<TEFiberPipe>::Layout() {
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

void TEFiberPipe::GenUniqueId() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  m_strUniqueId = VUDO_util::DateTime2TEStr(local) + " - " + VUDO_util::IntToStr(m_iPipeId);
}

// ---- pipes -------------------------------------------------------------------------

uint32_t TNFiberPipeDBAccess::CreatePipe(const TEFiberPipe& pipe) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "CreatePipe");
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

uint32_t TNFiberPipeDBAccessDAO::ModifPipe(const TEFiberPipe& pipe) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "ModifPipe");
  dao::CSqlSession s(kInventoryDB);
  Params p;
  p.Set("in_pipeinfo_m_iPipeId", pipe.m_iPipeId)
      .Set("in_pipeinfo_m_strMemo", pipe.m_strMemo)
      .Set("in_pipeinfo_m_strName", pipe.m_strName);
  dao::CExecStatus st = RunWrap(s, impl_dao::OP_UPDATE, "TNFiberPipeDBAccessDAO::ModifPipe__WrapSql", p);
  return EvalRows(st, " Modify Pipe");
}

uint32_t TNFiberPipeDBAccessDAO::ModifFiberCnt(int pipeId, int count) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "ModifFiberCnt");
  dao::CSqlSession s(kInventoryDB);
  dao::CExecStatus st = RunWrap(s, impl_dao::OP_UPDATE, "TNFiberPipeDBAccessDAO::ModifFiberCnt_2__WrapSql",
                                Params().Set("iFiberCnt", count).Set("iPipeid", pipeId));
  return EvalRows(st, "Modify fiber information");
}

uint32_t TNFiberPipeDBAccessDAO::ModifFiberCnt(const std::map<int, int>& counts, const std::vector<int>& ids) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "ModifFiberCnt");
  if (ids.empty()) return 0;
  dao::CSqlSession s(kInventoryDB);
  uint32_t result = 0;
  for (int id : ids) {
    auto it = counts.find(id);
    if (it == counts.end()) continue;
    dao::CExecStatus st = RunWrap(s, impl_dao::OP_UPDATE, "TNFiberPipeDBAccessDAO::ModifFiberCnt__WrapSql",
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

uint32_t TNFiberPipeDBAccessDAO::ModifFiberCnt(const std::vector<int>& ids) {
  std::map<int, int> counts;
  uint32_t rc = TNFiberRelPipeDBAccessDAO::GetFiberCountMap(counts);
  if (rc != 0) return rc;
  for (int id : ids) counts.emplace(id, 0);
  return ModifFiberCnt(counts, ids);
}

uint32_t TNFiberPipeDBAccessDAO::GetPartPipe(const std::vector<int>& ids, std::vector<TEFiberPipe>& out) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "GetPartPipe");
  if (ids.empty()) return 0;
  out.clear();
  try {
    const std::string list = JoinIds(ids);
    const std::string text = std::string("select cID,cName,cBuildUser,cMemo,cBuildtime,cFiberCnt,cUniqueId from ") +
                             PipeTableText() + " where   cID in (" + list + " )";
    guard.TraceSql(text, __LINE__);
    dao::CSqlSession s(kInventoryDB);
    dao::CCursorTable cursor;
    {
      CDAFuncTraceGuard inner(__FILE__, __LINE__, "TNFiberPipeDBAccessDAO::GetPartPipe__ExecSql");
      inner.TraceSql(text, __LINE__);
      if (fiberdb::NamedOn())
        fiberdb::RunJoined(s, "TNFiberPipeDBAccessDAO::GetPartPipe__ExecSql", Params().Set("idList", list), cursor);
      else
        impl_dao::CSqlSession_Impl::RunText(s, "GetPartPipe", dao::SQL_TYPE_SELECT, text, dao::CParamSet(), &cursor);
    }
    if (Plinth::GetDBErrCode(cursor, text.c_str()) != 0) return FIBER_ERR_DB;
    while (cursor.FetchNextRow()) {
      TEFiberPipe p;
      cursor >> p.m_iPipeId >> p.m_strName >> p.m_strBuildUser >> p.m_strMemo >> p.m_iBuildTime >> p.m_iFiberCnt >>
          p.m_strUniqueId;
      out.push_back(p);
    }
    return 0;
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
    const std::string text = std::string("select cID,cName,cMemo,cFiberCnt,cBuildUser,cUniqueId,cBuildtime from ") +
                             PipeTableText() + " where " + cond;
    guard.TraceSql(text, __LINE__);
    dao::CSqlSession s(kInventoryDB);
    dao::CCursorTable cursor;
    if (fiberdb::NamedOn())
      fiberdb::RunJoined(s, "TNFiberPipeDBAccessDAO::FilterFiberPipe__ExecSql", Params().Set("condition", cond),
                         cursor);
    else
      impl_dao::CSqlSession_Impl::RunText(s, "FilterFiberPipe", dao::SQL_TYPE_SELECT, text, dao::CParamSet(), &cursor);
    if (Plinth::GetDBErrCode(cursor, text.c_str()) != 0) return FIBER_ERR_DB;
    while (cursor.FetchNextRow()) {
      TEFiberPipe p;
      cursor >> p.m_iPipeId >> p.m_strName >> p.m_strMemo >> p.m_iFiberCnt >> p.m_strBuildUser >> p.m_strUniqueId >>
          p.m_iBuildTime;
      out.push_back(p);
    }
    return 0;
  } catch (...) {
    return FIBER_ERR_DB;
  }
}

uint32_t TNFiberPipeDBAccessDAO::IsExistPipe(const TEFiberPipe& pipe, bool& exists) {
  if (pipe.m_strName.empty()) {
    exists = true;
    return 0;
  }
  try {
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

dao::CExecStatus TNFiberPipeDBAccessDAO::GetAllPipe__WrapSql(dao::CSqlSession& session, dao::CColumnTable& table,
                                                             bool byId, int number) {
  if (byId)
    return RunWrapColumns(session, "TNFiberPipeDBAccessDAO::GetAllPipe__WrapSql__branch_1",
                          Params().Set("number", number), table);
  return RunWrapColumns(session, "TNFiberPipeDBAccessDAO::GetAllPipe__WrapSql__branch_0", dao::CParamSet(), table);
}

uint32_t TNFiberPipeDBAccessDAO::GetAllPipe(std::vector<TEFiberPipe>& out) {
  dao::CSqlSession s(kInventoryDB);
  dao::CColumnTable table;
  std::vector<int> ids, times, counts;
  std::vector<std::string> names, users, memos, uniques;
  table << ids << names << users << memos << times << counts << uniques;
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
              "CreateBatchPipe_200");
}

uint32_t TNFiberPipeDBAccess::DeletePipeRecords(const std::list<int>& ids) {
  if (ids.empty()) return 0;
  ns_invtdatalayer::TNMDBI db;
  int rc = db.CheckDBConnection();
  if (rc != 0) {
    VUDO_util::TETrace("Failed to check the Database connection when deleting fiberpipe!");
    return static_cast<uint32_t>(rc);
  }
  rc = db.DeleteRecordByIDlist(kPipeTable, "cID", ids);
  if (rc != 0 && static_cast<uint32_t>(rc) != FIBER_ERR_NO_ROW) {
    VUDO_util::TETrace("Failed to delete record by fiberlist when delete batch fiber!");
    return static_cast<uint32_t>(rc);
  }
  return 0;
}

uint32_t TNFiberPipeDBAccess::DeletePipeRelations(const std::list<int>& ids) {
  if (ids.empty()) return 0;
  ns_invtdatalayer::TNMDBI db;
  int rc = db.CheckDBConnection();
  if (rc != 0) {
    VUDO_util::TETrace("Failed to check the Database connection when delete batch fiber!");
    return static_cast<uint32_t>(rc);
  }
  rc = db.DeleteRecordByIDlist(TNFiberRelPipeDBAccessDAO::kTable, "cpipeId", ids);
  if (static_cast<uint32_t>(rc) == FIBER_ERR_NO_ROW) return 0;
  if (rc != 0) {
    VUDO_util::TETrace("Failed to delete record by fiberlist when delete batch fiber! %d", rc);
    return static_cast<uint32_t>(rc);
  }
  return DeletePipeRecords(ids);
}

uint32_t TNFiberPipeDBAccess::DeletePipesAndRels(const std::list<int>& ids) {
  if (ids.empty()) return 0;
  ns_invtdatalayer::TNMDBI db;
  int rc = db.CheckDBConnection();
  if (rc != 0) {
    VUDO_util::TETrace("Failed to check the Database connection when delete batch fiber!");
    return static_cast<uint32_t>(rc);
  }
  rc = db.DeleteRecordByIDlist(kPipeTable, "cID", ids);
  if (rc != 0) VUDO_util::TETrace("Failed to delete record by fiberlist when delete batch fiber!");
  uint32_t result = DeletePipeRelations(ids);
  if (result != 0) VUDO_util::TETrace("Failed to batch delete fiberrelpipe  !");
  return result;
}

std::string BuildPipeRelCondition(int pipeId, const std::list<int>& fiberIds) {
  std::string cond = " cpipeId = " + std::to_string(pipeId);
  if (fiberIds.size() >= 2) {
    auto it = fiberIds.begin();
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
  for (size_t i = 0; i < terms.size(); ++i) {
    if (i) cond += " and  ";
    cond += terms[i];
    // The LIKE terms escape with a backslash where the server needs it.
    if (terms[i].find(" like '") != std::string::npos && Plinth::GetDbType() >= 3) cond += " escape '\\'";
  }
  return cond;
}

// ---- relations ----------------------------------------------------------------------

dao::CExecStatus TNFiberRelPipeDBAccessDAO::CreateFiberRelPipe__WrapSql(dao::CSqlSession& session, int fiberId,
                                                                        int pipeId, const std::string& table) {
  return RunWrap(
      session, impl_dao::OP_INSERT, "TNFiberRelPipeDBAccessDAO::CreateFiberRelPipe__WrapSql",
      Params().Set("in_pipeinfo_m_iFiberId", fiberId).Set("in_pipeinfo_m_iPipeId", pipeId).Set("m_strTable", table));
}

uint32_t TNFiberRelPipeDBAccessDAO::CreateFiberRelPipe(int fiberId, int pipeId) {
  dao::CSqlSession s(kInventoryDB);
  return Eval(CreateFiberRelPipe__WrapSql(s, fiberId, pipeId, kTable), "TNFiberRelPipeDBAccessDAO::CreateFiberRelPipe");
}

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
    if (std::find(pipes.begin(), pipes.end(), r.m_iPipeId) == pipes.end()) pipes.push_back(r.m_iPipeId);
  }
  dao::CSqlSession s(kInventoryDB);
  dao::CExecStatus st = RunWrap(
      s, impl_dao::OP_INSERT, "TNFiberRelPipeDBAccessDAO::CreateBatchFiberRelPipe__WrapSql",
      Params().Set("m_strTable", std::string(kTable)).SetList("varFiberId", fiberIds).SetList("varPipeId", pipeIds));
  if (Eval(st, "Create batch fiber") != 0) return FIBER_ERR_DB;
  return UpdatePipeFiberCount(pipes);
}

uint32_t TNFiberRelPipeDBAccessDAO::GetFiberByPipeID(int id, std::vector<int>& ids, bool byPipe) {
  ids.clear();
  dao::CSqlSession s(kInventoryDB);
  dao::CColumnTable table;
  std::vector<int> pipes, fibres;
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
  for (size_t i = 0; i < pipes.size() && i < fibres.size(); ++i) out.push_back(FiberPipeRel{pipes[i], fibres[i]});
  if (out.empty()) VUDO_util::TETrace("The return of the database record is empty when get all fiber into memory!");
  return 0;
}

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
  dao::CSqlSession s(kInventoryDB);
  if (Eval(s.BeginTransaction(), "RemoveFiberAndPipeRel begin") != 0) return FIBER_ERR_DB;
  auto next = fiberIds.begin();
  do {
    std::list<int> chunk;
    while (next != fiberIds.end() && chunk.size() < kFibresPerStatement) chunk.push_back(*next++);
    dao::CExecStatus st;
    try {
      TNFiberRelPipeDBAccessDAO::RemoveFiberAndPipeRel__ExecSql(st, BuildPipeRelCondition(pipeId, chunk));
    } catch (...) {
      return FIBER_ERR_DB;  // the session rolls back
    }
    if (Eval(st, "delete from tFiberPipeRel") != 0) return FIBER_ERR_DB;
  } while (next != fiberIds.end());
  std::vector<int> ids;
  uint32_t rc = TNFiberRelPipeDBAccessDAO::GetFiberByPipeID(pipeId, ids, true);
  if (rc == 0) rc = TNFiberPipeDBAccessDAO::ModifFiberCnt(pipeId, static_cast<int>(ids.size()));
  if (rc != 0) {
    FiberTraceStep("RemoveFiberAndPipeRel: the pipe's fibre count was not updated", static_cast<long>(rc));
    return rc;
  }
  return Eval(s.Commit(), "RemoveFiberAndPipeRel commit") != 0 ? FIBER_ERR_DB : 0;
}

uint32_t TNFiberRelPipeDBAccessDAO::GetFiberCountMap(std::map<int, int>& counts) {
  try {
    const std::string text = "select cpipeId,count(distinct cfiberId) from tFiberPipeRel group by cpipeId";
    CDAFuncTraceGuard guard(__FILE__, __LINE__, "TNFiberRelPipeDBAccessDAO::GetFiberCountMap__ExecSql");
    guard.TraceSql(text, __LINE__);
    dao::CSqlSession s(kInventoryDB);
    dao::CCursorTable cursor;
    fiberdb::RunExec(s, impl_dao::OP_SELECT, "TNFiberRelPipeDBAccessDAO::GetFiberCountMap__ExecSql", dao::CParamSet(),
                     text, cursor);
    if (Plinth::GetDBErrCode(cursor, text.c_str()) != 0) return FIBER_ERR_DB;
    while (cursor.FetchNextRow()) {
      int pipe = 0, n = 0;
      cursor >> pipe >> n;
      counts[pipe] = n;
    }
    return 0;
  } catch (...) {
    return FIBER_ERR_DB;
  }
}

uint32_t TNFiberRelPipeDBAccessDAO::GetPipeIDByFiber(const std::list<int>& fiberIds, std::vector<int>& pipeIds) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "GetPipeIDByFiber");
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
  return RunWrapColumns(session, "TNFiberRelPipeDBAccessDAO::GetFiberRelPipe__WrapSql", Params().Set("table", table),
                        out);
}

dao::CExecStatus TNFiberRelPipeDBAccessDAO::GetFiberByPipeID__WrapSql(dao::CSqlSession& session, bool withPipe,
                                                                      int pipeId, const std::string& table,
                                                                      dao::CColumnTable& out) {
  return RunWrapColumns(session,
                        withPipe ? "TNFiberRelPipeDBAccessDAO::GetFiberByPipeID__WrapSql__branch_1"
                                 : "TNFiberRelPipeDBAccessDAO::GetFiberByPipeID__WrapSql__branch_0",
                        Params().Set("iPipeId", pipeId).Set("m_strTable", table), out);
}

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

uint32_t DeleteFiberPipeRelByFiber(const std::list<int>& fiberIds) {
  ns_invtdatalayer::TNMDBI db;
  int rc = db.CheckDBConnection();
  if (rc != 0) {
    VUDO_util::TETrace("Failed to check the Database connection when delete batch fiber!");
    return static_cast<uint32_t>(rc);
  }
  std::vector<int> pipes;
  uint32_t r = TNFiberRelPipeDBAccessDAO::GetPipeIDByFiber(fiberIds, pipes);
  if (r != 0) return r;
  if (fiberIds.empty()) return 0;
  rc = db.DeleteRecordByIDlist(TNFiberRelPipeDBAccessDAO::kTable, "cfiberId", fiberIds);
  if (rc != 0 && static_cast<uint32_t>(rc) != FIBER_ERR_NO_ROW) {
    VUDO_util::TETrace("Failed to delete record by fiberlist when delete batch fiber! %d", rc);
    return static_cast<uint32_t>(rc);
  }
  if (pipes.empty()) return 0;
  return TNFiberPipeDBAccessDAO::ModifFiberCnt(pipes);
}

uint32_t DeleteFiberPipeRelByFiberID(const std::list<int>& fiberIds) {
  const uint32_t rc = DeleteFiberPipeRelByFiber(fiberIds);
  if (rc != 0) VUDO_util::TETrace("Fail to deleting the fiberpipe  by fiberid!");
  return rc;
}

std::string TNFiberRelPipeDBAccessDAO::GenRemoveCondition(int pipeId, const std::list<int>& fiberIds) {
  return BuildPipeRelCondition(pipeId, fiberIds);
}

// ---- jumpers -------------------------------------------------------------------------

uint32_t TNJumperDBAccess::DeleteJumper(int id) {
  ns_invtdatalayer::TNMDBI db;
  int rc = db.CheckDBConnection();
  if (rc != 0) return static_cast<uint32_t>(rc);
  return static_cast<uint32_t>(db.DeleteRecordByID(TNJumperDBAccessDAO::kTable, "cID", id));
}

uint32_t TNJumperDBAccess::DeleteBatchJumper(const std::list<int>& ids) {
  ns_invtdatalayer::TNMDBI db;
  int rc = db.CheckDBConnection();
  if (rc != 0) return static_cast<uint32_t>(rc);
  return static_cast<uint32_t>(db.DeleteRecordByIDlist(TNJumperDBAccessDAO::kTable, "cID", ids));
}

namespace {
dao::CParamSet JumperParams(const TEJumper& j) {
  return Params()
      .Set("in_jumper_GetFiberID", j.m_iFiberID)
      .Set("in_jumper_GetJumperId", j.m_iJumperID)
      .Set("in_jumper_GetstrAddr", j.m_strAddress)
      .Set("in_jumper_GetstrMemo", j.m_strMemo)
      .Set("in_jumper_GetstrName", j.m_strName)
      .Set("in_jumper_GetulInIndex", static_cast<unsigned long>(j.m_ulInIndex))
      .Set("in_jumper_GetulOutIndex", static_cast<unsigned long>(j.m_ulOutIndex))
      .Set("m_strtable", std::string(TNJumperDBAccessDAO::kTable))
      .Get();
}
}  // namespace

uint32_t TNJumperDBAccessDAO::CreateJumper(const TEJumper& jumper) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "CreateJumper");
  dao::CSqlSession s(kInventoryDB);
  return Eval(RunWrap(s, impl_dao::OP_INSERT, "TNJumperDBAccessDAO::CreateJumper__WrapSql", JumperParams(jumper)),
              "Create Jumper");
}

uint32_t TNJumperDBAccessDAO::ModifyJumper(const TEJumper& jumper) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "ModifyJumper");
  dao::CSqlSession s(kInventoryDB);
  return Eval(RunWrap(s, impl_dao::OP_UPDATE, "TNJumperDBAccessDAO::ModifyJumper__WrapSql", JumperParams(jumper)),
              "Modify Jumper");
}

dao::CExecStatus TNJumperDBAccessDAO::LoadJumper__WrapSql(dao::CSqlSession& session, const std::string& table,
                                                          dao::CColumnTable& out) {
  return RunWrapColumns(session, "TNJumperDBAccessDAO::LoadJumper__WrapSql", Params().Set("table", table), out);
}

uint32_t TNJumperDBAccessDAO::LoadJumper(std::vector<TEJumper>& out) {
  dao::CSqlSession s(kInventoryDB);
  dao::CColumnTable table;
  std::vector<int> ids, fibers;
  std::vector<unsigned long> ins, outs;
  std::vector<std::string> names, memos, addrs;
  table << ids << fibers << ins << outs << names << memos << addrs;
  if (Eval(LoadJumper__WrapSql(s, kTable, table), "TNJumperDBAccessDAO::LoadJumper") != 0) return FIBER_ERR_DB;
  for (size_t i = 0; i < ids.size(); ++i) {
    TEJumper j;
    j.m_iJumperID = ids[i];
    j.m_iFiberID = fibers[i];
    j.m_ulInIndex = ins[i];
    j.m_ulOutIndex = outs[i];
    j.m_strName = names[i];
    j.m_strMemo = memos[i];
    j.m_strAddress = addrs[i];
    out.push_back(j);
  }
  return 0;
}

// ---- the pipe manager -----------------------------------------------------------------

namespace {
std::mutex g_pipeMgrMutex;
TEFiberPipeMgr* g_pipeMgr = nullptr;
}  // namespace

TEFiberPipeMgr* TEFiberPipeMgr::Instance() {
  std::lock_guard<std::mutex> lock(g_pipeMgrMutex);
  if (g_pipeMgr == nullptr) g_pipeMgr = new TEFiberPipeMgr();
  return g_pipeMgr;
}

void TEFiberPipeMgr::Destroy() {
  std::lock_guard<std::mutex> lock(g_pipeMgrMutex);
  delete g_pipeMgr;
  g_pipeMgr = nullptr;
}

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

int TEFiberPipeMgr::GetPipeIdByUniqueId(const std::string& uniqueId, const std::vector<TEFiberPipe>& pipes) {
  for (const auto& p : pipes)
    if (p.m_strUniqueId == uniqueId) return p.m_iPipeId;
  return 0;
}

uint32_t TEFiberPipeMgr::RemoveFiberFromPipe(int pipeId, const std::list<int>& fiberIds) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const uint32_t rc = pipeId != 0 ? RemoveFiberAndPipeRel(pipeId, fiberIds)
                                  : TNFiberRelPipeDBAccessDAO::RemoveFiberFromAllPipes(fiberIds);
  if (rc != 0) VUDO_util::TETrace("Fail to removing the fiberpipes!");
  return rc;
}

int TEFiberPipeMgr::AllocPipeId(uint32_t* rc) {
  std::vector<TEFiberPipe> pipes;
  const uint32_t read = TNFiberPipeDBAccessDAO::GetAllPipe(pipes);
  if (rc != nullptr) *rc = read;
  if (read != 0) return 0;
  if (pipes.empty()) return 1;
  std::vector<int> ids;
  for (const TEFiberPipe& p : pipes) ids.push_back(p.m_iPipeId);
  std::sort(ids.begin(), ids.end());
  const int n = static_cast<int>(ids.size());
  const int last = ids.back();
  if (last <= n) return last + 1;
  if (n < 2 || ids.front() != 1) return 1;
  for (int k = 2; k < n; ++k)
    if (ids[static_cast<size_t>(k - 1)] != k) return k;
  return n;
}

uint32_t TEFiberPipeMgr::CreatePipe(TEFiberPipe& pipe) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!pipe.m_strName.empty()) {
    bool exists = false;
    // A failed check must not let a duplicate through.
    if (const uint32_t checked = TNFiberPipeDBAccessDAO::IsExistPipe(pipe, exists); checked != 0) {
      FiberTraceStep("Fail to creating a fiberpipe: the names cannot be checked", static_cast<long>(checked));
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
  if (pipe.m_strUniqueId.empty()) pipe.GenUniqueId();
  pipe.m_iFiberCnt = 0;
  rc = TNFiberPipeDBAccess::CreatePipe(pipe);
  if (rc != 0) VUDO_util::TETrace("Fail to creating a fiberpipe id = %d!", pipe.m_iPipeId);
  return rc;
}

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
