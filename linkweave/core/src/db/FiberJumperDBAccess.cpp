// Jumpers (table tJumper).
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

const char* const TNJumperDBAccessDAO::kTable = "tJumper";

// Does not go through the named statement switch. A failed connection returns its own code instead
// of FIBER_ERR_DB, and the cast keeps it non-zero: -1 becomes 4294967295. Callers should therefore
// test for non-zero.
uint32_t TNJumperDBAccess::DeleteJumper(int id) {
  ns_invtdatalayer::TNMDBI db;
  int rc = db.CheckDBConnection();
  if (rc != 0) return static_cast<uint32_t>(rc);
  return static_cast<uint32_t>(db.DeleteRecordByID(TNJumperDBAccessDAO::kTable, "cID", id));
}

// Follows the same path and return codes as DeleteJumper, with one call for the whole list; an
// empty list is passed on unchecked.
uint32_t TNJumperDBAccess::DeleteBatchJumper(const std::list<int>& ids) {
  ns_invtdatalayer::TNMDBI db;
  int rc = db.CheckDBConnection();
  if (rc != 0) return static_cast<uint32_t>(rc);
  return static_cast<uint32_t>(db.DeleteRecordByIDlist(TNJumperDBAccessDAO::kTable, "cID", ids));
}

namespace {
// Insert and update share this set, so a renamed key affects both statements. Returning by value
// matters: Get() gives a reference into the temporary Params, which is gone once the return
// completes.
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

// There is no text to fall back on, so with the switch off this writes nothing and returns
// FIBER_ERR_DB.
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
  // The temporary Params lives until the call returns, so its conversion to a const reference
  // holds for the whole run.
  return RunWrapColumns(session, "TNJumperDBAccessDAO::LoadJumper__WrapSql", Params().Set("table", table), out);
}

// Rows are appended to out, which is not cleared first: 2 existing entries and 3 rows read leave
// 5. On failure out is untouched.
uint32_t TNJumperDBAccessDAO::LoadJumper(std::vector<TEJumper>& out) {
  dao::CSqlSession s(kInventoryDB);
  dao::CColumnTable table;
  std::vector<int> ids, fibers;
  std::vector<unsigned long> ins, outs;
  std::vector<std::string> names, memos, addrs;
  // The table fills these vectors during the run, so they must outlive it, and the order here
  // decides which column lands in which vector.
  table << ids << fibers << ins << outs << names << memos << addrs;
  if (Eval(LoadJumper__WrapSql(s, kTable, table), "TNJumperDBAccessDAO::LoadJumper") != 0) return FIBER_ERR_DB;
  // One index addresses the same row in all seven vectors. The ids set the count, so the others
  // must be at least as long; no rows means no passes and a return of 0.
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
