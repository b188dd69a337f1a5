/*
 * Reads and changes the rows of tbl_nesyncstate through udao sessions. Statements are picked by
 * name and values are handed over as parameters; the SQL text built beside them serves only the
 * trace and the error context, so editing that text alone does not change what runs. One helper
 * turns each udao status into a plain code, with 0 for success. Changes made of several statements
 * go through InOneTransaction, and the sessions opened inside it have to join that transaction for
 * the rollback to cover them.
 */
#include "CNESyncStateDBI.h"

#include <algorithm>
#include <map>

#include "DaoTrace.h"
#include "DaoTransaction.h"
#include "PlinthDb.h"
#include "PlinthProcess.h"
#include "PlinthTrace.h"
#include "quillet.h"
#include "udao.h"

// Has to stand before the code that hands a whole CTableNESyncState to a session, as Delete(rows)
// does: a template may not be specialised after a use has already instantiated it.
template <>
struct dao::CRecordTraits<NESYNCSTATE::CTableNESyncState> {
  static const dao::CRecordLayout<NESYNCSTATE::CTableNESyncState>& Layout() {
    using R = NESYNCSTATE::CTableNESyncState;
    // Built on the first call only, and C++ makes that step thread-safe. Later calls return a
    // reference to the same object, so callers need not copy it.
    static const auto l = dao::CRecordLayout<R>("CTableNESyncState")
                              .Field("m_neID", &R::m_neID)
                              .Field("m_unsyncItem", &R::m_unsyncItem)
                              .Field("m_reason", &R::m_reason)
                              .Field("m_time", &R::m_time);
    return l;
  }
};

namespace NESYNCSTATE {

namespace {

const char* const kTable = "tbl_nesyncstate";
const char* const kDao = "NESYNCSTATE::CNESyncStateDBIDAO::";

// Stmt("Get__ExecSql") gives "NESYNCSTATE::CNESyncStateDBIDAO::Get__ExecSql". The suffixes used
// below are therefore part of the lookup name and cannot be renamed here alone.
std::string Stmt(const char* name) { return std::string(kDao) + name; }

// Callers test the result against 0, so the status is reduced to an int here once; the context
// says which statement or call the status belongs to.
int Code(const dao::CExecStatus& st, const std::string& context) {
  return static_cast<int>(Plinth::GetDBErrCode(st, context.c_str()));
}

// The statement switch off: the text is traced, nothing runs, and a write
// answers that it was not made.
bool Off() { return !IsEnableXDAOCode(); }

}  // namespace

// Looks the table up first and creates it only when it is not found, so a later start answers 0
// without a create. The switch is tested before the lookup: when it is off the answer is
// kSyncStateWriteDisabled, even if the table is there.
int CNESyncStateDBI::CheckAndCreateTable() {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "CNESyncStateDBI::CheckAndCreateTable");
  const std::string exists =
      "select count(*) from sysobjects where id = object_id('" + Plinth::EscapeQuotation(kTable) + "') and type = 'U'";
  guard.TraceSql(exists);
  // The primary key allows one row per pair of neid and unsyncitem. Inserting a pair that is
  // already stored fails, so a changed reason needs Update, or a delete before the insert.
  const std::string create = std::string("create table ") + kTable + "(" + "neid int NOT NULL," +
                             "unsyncitem int NOT NULL," + "reason int NOT NULL," + "time VARCHAR(24) not NULL," +
                             "constraint PK_TBL_NESYNCSTATE" + " primary key (neid, unsyncitem)" + ")";
  if (Off()) {
    guard.TraceSql(create);
    Plinth::Trace("Create table tbl_nesyncstate  failed, errCode=%d", kSyncStateWriteDisabled);
    return kSyncStateWriteDisabled;
  }
  dao::CSqlSession session;
  bool found = false;
  {
    // The inner braces end this trace guard before the one for the create statement starts, so the
    // two statements are traced apart.
    CDAFuncTraceGuard g(__FILE__, __LINE__, "CheckAndCreateTable__ExecSql");
    // The catalogue query of the server in use (the session knows it).
    dao::CExecStatus st = session.IsTableExists(kTable, found);
    int rc = Code(st, exists);
    if (rc != 0) {
      Plinth::Trace("Is table exist, errCode=%d", rc);
      return rc;
    }
  }
  if (found) {
    Plinth::Trace("table tbl_nesyncstate  existed !");
    return 0;
  }
  CDAFuncTraceGuard g(__FILE__, __LINE__, "CheckAndCreateTable__ExecSql_2");
  g.TraceSql(create);
  int rc = Code(session.ExecAnySql(Stmt("CheckAndCreateTable__ExecSql_2"), dao::no_param), create);
  if (rc == 0)
    Plinth::Trace("create table tbl_nesyncstate secceed !");
  else
    Plinth::Trace("Create table tbl_nesyncstate  failed, errCode=%d", rc);
  return rc;
}

// Appends to the caller's vector without clearing it. The time column is not read, so m_time stays
// empty in the rows returned. With the switch off the answer is 0 with nothing appended, the same
// as for an empty table.
int CNESyncStateDBI::Get(std::vector<CTableNESyncState>& rows) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "CNESyncStateDBI::Get");
  const std::string sql = std::string("select neid, unsyncitem, reason from ") + kTable;
  guard.TraceSql(sql);
  if (Off()) return 0;
  dao::CSqlSession session;
  dao::CExecResult result;
  int rc = Code(session.Select(Stmt("Get__ExecSql"), dao::no_param, result), sql);
  if (rc != 0) {
    Plinth::Trace("CNESyncStateDBI get data failed");
    return rc;
  }
  while (result.FetchNextRow()) {
    CTableNESyncState row;
    // The values are taken by position, so this order has to match the column order of the select.
    result >> row.m_neID >> row.m_unsyncItem >> row.m_reason;
    rows.push_back(row);
  }
  return 0;
}

// An empty list answers 0 before the switch is even tested. One row is bound as four single values
// and runs as one statement; two or more rows are bound as arrays.
int CNESyncStateDBI::Insert(const std::vector<CTableNESyncState>& rows) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "CNESyncStateDBI::Insert");
  if (rows.empty()) return 0;
  if (Off()) return kSyncStateWriteDisabled;
  dao::CSqlSession session;
  dao::CExecStatus st;
  if (rows.size() == 1) {
    const CTableNESyncState& r = rows.front();
    dao::CParamSet p;
    p.Set("in_iRecord_m_neID", dao::CParamValue(dao::ToDbValue(r.m_neID)));
    p.Set("in_iRecord_m_unsyncItem", dao::CParamValue(dao::ToDbValue(r.m_unsyncItem)));
    p.Set("in_iRecord_m_reason", dao::CParamValue(dao::ToDbValue(r.m_reason)));
    p.Set("in_iRecord_m_time", dao::CParamValue(dao::ToDbValue(r.m_time)));
    st = session.Insert(Stmt("Insert__WrapSql"), p);
  } else {
    // The four arrays run in parallel: index i in each belongs to the same row. Rows (7, 100, 1)
    // and (7, 200, 2) give ne {7, 7}, item {100, 200} and reason {1, 2}.
    std::vector<uint32_t> ne;
    std::vector<int32_t> item, reason;
    std::vector<std::string> time;
    for (const CTableNESyncState& r : rows) {
      ne.push_back(static_cast<uint32_t>(r.m_neID));
      item.push_back(r.m_unsyncItem);
      reason.push_back(r.m_reason);
      time.push_back(r.m_time);
    }
    dao::CParamSet p;
    p.Set("vecneID", dao::detail::ToParamValue(ne));
    p.Set("vecunsyncItem", dao::detail::ToParamValue(item));
    p.Set("vecReason", dao::detail::ToParamValue(reason));
    p.Set("vecTime", dao::detail::ToParamValue(time));
    // The rows of one array insert stand or fall together.
    return dao::RunInTransaction(
        session, [&] { return Code(session.Insert(Stmt("Insert__WrapSql_2"), p), "CNESyncStateDBI::Insert"); },
        [](dao::TransactionStep, const dao::CExecStatus& failed) { return Code(failed, "CNESyncStateDBI::Insert"); });
  }
  return Code(st, "CNESyncStateDBI::Insert");
}

int CNESyncStateDBI::Update(const CTableNESyncState& row) {
  if (Off()) return kSyncStateWriteDisabled;
  dao::CSqlSession session;
  dao::CParamSet p;
  // The parameter names belong to the statement: this one takes the prefix in_nesyncState_, the
  // single-row insert in_iRecord_.
  p.Set("in_nesyncState_m_neID", dao::CParamValue(dao::ToDbValue(row.m_neID)));
  p.Set("in_nesyncState_m_unsyncItem", dao::CParamValue(dao::ToDbValue(row.m_unsyncItem)));
  p.Set("in_nesyncState_m_reason", dao::CParamValue(dao::ToDbValue(row.m_reason)));
  p.Set("in_nesyncState_m_time", dao::CParamValue(dao::ToDbValue(row.m_time)));
  return Code(session.Update(Stmt("Update__WrapSql"), p),
              "CNESyncStateDBI::Update(const CTableNESyncState &nesyncState)");
}

int CNESyncStateDBI::Update(const std::vector<CTableNESyncState>& rows) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "CNESyncStateDBI::Update");
  if (rows.empty()) return 0;
  if (Off()) return kSyncStateWriteDisabled;
  // The first code other than 0 leaves the loop and becomes the answer of the transaction, which
  // undoes the updates already made.
  return InOneTransaction([&] {
    for (const CTableNESyncState& r : rows)
      if (int rc = Update(r); rc != 0) return rc;
    return 0;
  });
}

int CNESyncStateDBI::Delete(uint32_t neID) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "CNESyncStateDBI::Delete");
  const std::string sql = std::string("delete   from ") + kTable + " where neid = " + std::to_string(neID);
  guard.TraceSql(sql);
  if (Off()) return kSyncStateWriteDisabled;
  dao::CSqlSession session;
  int rc = Code(session.Delete(Stmt("Delete__ExecSql"), std::map<std::string, uint32_t>{{"neid", neID}}), sql);
  if (rc != 0) Plinth::Trace("CNESyncStateDBI get data failed");
  return rc;
}

// One id uses a statement of its own without an explicit transaction; longer lists are cut into
// batches.
int CNESyncStateDBI::Delete(const std::vector<uint32_t>& neIDs) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "CNESyncStateDBI::Delete(neIDs)");
  if (neIDs.empty()) return 0;
  if (neIDs.size() == 1) {
    const std::string sql = std::string("delete   from ") + kTable + " where neid = " + std::to_string(neIDs[0]);
    guard.TraceSql(sql);
    if (Off()) return kSyncStateWriteDisabled;
    dao::CSqlSession session;
    int rc = Code(
        session.Delete(Stmt("Delete_2__ExecSql__branch_1"), std::map<std::string, uint32_t>{{"neid", neIDs[0]}}), sql);
    if (rc != 0) Plinth::Trace("CNESyncStateDBI get data failed");
    return rc;
  }
  // The batches are one transaction: when one fails, no row of any is deleted.
  return InOneTransaction([&] {
    dao::CSqlSession session;
    // With kDeleteBatch at 100, 250 ids give the ranges [0, 100), [100, 200) and [200, 250);
    // std::min keeps the last one inside the vector.
    for (size_t begin = 0; begin < neIDs.size(); begin += kDeleteBatch) {
      const size_t end = std::min(neIDs.size(), begin + kDeleteBatch);
      std::vector<uint32_t> batch(neIDs.begin() + begin, neIDs.begin() + end);
      std::string list;
      // Ids 3, 4 and 5 give "3,4,5": the comma is put in front of each id but the first.
      for (uint32_t id : batch) list += (list.empty() ? "" : ",") + std::to_string(id);
      const std::string sql = std::string("delete   from ") + kTable + " where neid in(" + list + ")";
      guard.TraceSql(sql);
      if (Off()) return kSyncStateWriteDisabled;
      // The ids are bound, one value each, never written into the text.
      int rc = Code(session.Delete(Stmt("Delete_2__ExecSql__branch_0"),
                                   std::map<std::string, std::vector<uint32_t>>{{"neids", batch}}),
                    sql);
      if (rc != 0) {
        Plinth::Trace("CNESyncStateDBI get data failed");
        return rc;
      }
    }
    return 0;
  });
}

// Deletes row by row, matching on neid and unsyncitem; the reason and time of the given rows play
// no part in the condition.
int CNESyncStateDBI::Delete(const std::vector<CTableNESyncState>& rows) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "CNESyncStateDBI::Delete(rows)");
  if (rows.empty()) return 0;
  return InOneTransaction([&] {
    dao::CSqlSession session;
    for (const CTableNESyncState& r : rows) {
      const std::string sql = std::string("delete   from ") + kTable + " where neid = " + std::to_string(r.m_neID) +
                              " and unsyncitem = " + std::to_string(r.m_unsyncItem);
      guard.TraceSql(sql);
      if (Off()) return kSyncStateWriteDisabled;
      // The record itself is the parameter here, where the other deletes pass a map of names to
      // values.
      int rc = Code(session.Delete(Stmt("Delete_3__ExecSql"), r), sql);
      if (rc != 0) {
        Plinth::Trace("CNESyncStateDBI delete data failed");
        return rc;
      }
    }
    return 0;
  });
}

int CNESyncStateDBI::InOneTransaction(const std::function<int()>& write) {
  if (Off()) return write();  // its writes are refused
  dao::CSqlSession session;
  return dao::RunInTransaction(session, write, [](dao::TransactionStep step, const dao::CExecStatus& failed) {
    // This handler words only failures of the transaction's own steps; a failing write has already
    // made its code with its own context.
    return Code(failed, step == dao::TransactionStep::kBegin ? "CNESyncStateDBI transaction begin"
                                                             : "CNESyncStateDBI transaction commit");
  });
}

}  // namespace NESYNCSTATE
