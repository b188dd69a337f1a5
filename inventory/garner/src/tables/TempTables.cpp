// Temporary-table names and drops, the NE filter table and the table of the
// devices a user manages.
#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "DaoHelpers.h"
#include "DaoTrace.h"
#include "GarnerInternal.h"
#include "InventoryDbEngineImpl.h"
#include "ManagerDevTempTableGuard.h"
#include "NEP.h"
#include "PlinthDb.h"
#include "SatchelUtil.h"
#include "TESqlManager.h"
#include "VUDOTrace.h"
#include "ZetoCommonDBUtility.h"

namespace VUDO_invda {

using detail::Num;
using detail::Txt;

// The name is derived afresh on each call and not stored here. DropTempTable calls this method
// again instead of being handed a name, so resource type, view number, client handle and user must
// still be what they were when the table was named, or the drop would go to another table.
std::string CInventoryDbEngineImpl::GetTempTableName() {
  std::string name =
      MakeTempTableName(m_iResourceType, m_view.GetViewNumber(), m_view.GetClientHandle().GetFirst(), detail::DbKind());
  // Engines of a default view (no client) are told apart by their user, so
  // that two users never write into one table.
  if (m_view.IsDefault()) name += "_u" + detail::Hex32(static_cast<int32_t>(m_ullUserID));
  return name;
}

// Only kind 2 gets a statement text, a block that calls a stored drop procedure. For the other
// kinds the text is empty, and the statement id with its two parameters is all that describes the
// drop.
uint64_t CInventoryDbEngineImpl::DropTempTable() {
  std::string full = GetTempTableName();
  // Cutting after the last dot copes with both qualified forms: "tempdb..abc" and "tempdb.abc"
  // both give "abc", and a name without a dot is used whole.
  size_t dot = full.rfind('.');
  std::string bare = dot == std::string::npos ? full : full.substr(dot + 1);
  std::string text = detail::DbKind() == 2 ? "begin  INVENTORYDB.p_InvDropTable('" + full + "'); end;" : "";
  detail::Dbg(1, "DropTempTable() stream:%s", text.c_str());
  dao::CParamSet p;
  p.Set("strInvTmpTable", Txt(full));
  p.Set("strTmpTable", Txt(bare));
  return detail::Run(m_pSession, "VUDO_invda::CInventoryDbEngineImplDAO::DropTempTable__ExecSql", p, text, nullptr,
                     true);
}

// Returns 0 without touching the database while the filter name is empty; CreateFilterTmpTable
// sets that name. It is not cleared here, so a second call sends the drop again.
uint64_t CInventoryDbEngineImpl::DropFilterTempTable() {
  if (m_strFilterTalName.empty()) return 0;
  dao::CParamSet p;
  p.SetUnnamed(Txt(CombineDbNameObject(detail::DbKind(), "tempdb", m_strFilterTalName)));
  return detail::Run(m_pSession, "VUDO_invda::CInventoryDbEngineImplDAO::DropFilterTempTable__ExecSql", p,
                     "drop table " + m_strFilterTalName, nullptr, true);
}

uint64_t CInventoryDbEngineImpl::InsertLstNeIdToTempTable(dao::CSqlSession* session, const std::list<int32_t>& neIds) {
  // Duplicates must go because CreateFilterTmpTable makes iNeFilterId the primary key, and a
  // repeated id would be refused. For example 7, 3, 7 becomes 3, 7.
  std::vector<int32_t> ids(neIds.begin(), neIds.end());
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  const int kind = detail::DbKind();
  // Kind 2 writes to a table with a fixed name; the others write to the one named by
  // m_strFilterTalName, which must therefore be set before this call.
  std::string table = kind == 2 ? "tbl_tempfilter" : CombineDbNameObject(kind, "tempdb", m_strFilterTalName);
  // No ids counts as success: nothing is sent and the table gains no rows.
  if (ids.empty()) return 0;
  dao::CParamSet p;
  p.Set("strTmpTableNm", Txt(table));
  // One insert per id, joined by semicolons: ids 3 and 7 give "insert into T (iNeFilterId) values
  // (3)", then ";" and a line break, then the same with 7.
  std::string text;
  for (int32_t id : ids)
    text += (text.empty() ? "" : ";\n") + std::string("insert into ") + table + " (iNeFilterId) values (" +
            std::to_string(id) + ")";
  uint64_t rc;
  dao::CExecResult result;
  // A single id travels as a scalar and several as a list, each under its own statement id and
  // parameter name. Keep id, parameter name and parameter form together when changing either
  // branch.
  if (ids.size() == 1) {
    p.Set("iDevId", Num(ids[0]));
    rc = detail::Run(session, "VUDO_invda::CInventoryDbEngineImplDAO::InsertLstNeIdToTempTable__WrapSql", p, text,
                     &result);
  } else {
    std::vector<dao::CDbValue> v;
    for (int32_t id : ids) v.push_back(dao::CDbValue::Int(id));
    p.Set("iDevIdVec", dao::CParamValue::List(v));
    rc = detail::Run(session, "VUDO_invda::CInventoryDbEngineImplDAO::InsertLstNeIdToTempTable__WrapSql_2", p, text,
                     &result);
  }
  // A failure may show in the result object or in the return code of Run. A nonzero code from the
  // result wins; otherwise rc is passed on, so neither is lost.
  const int64_t code = Plinth::GetDBErrCode(result, "CInventoryDbEngineImpl::InsertLstNeIdToTempTable");
  return code != 0 ? static_cast<uint64_t>(code) : rc;
}

// Picks a name, checks whether the table is there, creates it and fills it. The second parameter
// is not used. Zero means success; error codes are cut down to int on the way out.
int CInventoryDbEngineImpl::CreateFilterTmpTable(uint32_t userId, int32_t, const std::list<int32_t>& neIds) {
  OrigFuncTraceGuard guard(__FILE__, "CreateFilterTmpTable");
  // The name goes into the member, not a local, because both the insert and the later drop look it
  // up there. The resource type comes before the user: type 3 and user 12 begin the name with
  // "tmp_tFilt312".
  m_strFilterTalName = getRandTmpName("tmp_tFilt", static_cast<int32_t>(userId), m_iResourceType);
  const int kind = detail::DbKind();
  const std::string full = CombineDbNameObject(kind, "tempdb", m_strFilterTalName);
  dao::CSqlSession* s = GetDBConn();
  // Our servers have no sysobjects: the data-access layer's own check.
  bool exists = false;
  {
    Plinth::TESqlManager mgr(s);
    // This text is only written to the trace; IsTableExists on the next line does the real check.
    detail::TraceSql("", "select id from tempdb..sysobjects where name = '" + m_strFilterTalName + "'");
    dao::CExecStatus st = mgr.Session()->IsTableExists(full, exists);
    if (!st.IsOK()) {
      int64_t code = Plinth::GetDBErrCode(st, "CInventoryDbEngineImpl::CreateFilterTmpTable");
      // A failed status can still yield code 0, which the caller would read as success, so a
      // general error takes its place.
      if (code == 0) code = static_cast<int64_t>(INVDA_ERR_GENERAL);
      detail::ImplError(1, "select NE TMPTABLE FAILED!", code, __LINE__);
      return static_cast<int>(code);
    }
  }
  if (exists) return 0;
  dao::CParamSet p;
  p.SetUnnamed(Txt(full));
  dao::CExecResult created;
  // Our servers name the table's database in their dotted form.
  const std::string create = kind == Plinth::DBKIND_SQLITE || kind == Plinth::DBKIND_POSTGRESQL
                                 ? "create table  " + full
                                 : "create table  tempdb.." + m_strFilterTalName;
  // The primary key on iNeFilterId is what obliges InsertLstNeIdToTempTable to remove duplicates
  // first.
  uint64_t rc = detail::Run(s, "VUDO_invda::CInventoryDbEngineImplDAO::CreateFilterTmpTable__ExecSql_2", p,
                            create + "(iNeFilterId int  not null, primary key (iNeFilterId))", &created);
  if (const int64_t code = Plinth::GetDBErrCode(created, "CInventoryDbEngineImpl::CreateFilterTmpTable"); code != 0)
    rc = static_cast<uint64_t>(code);
  if (rc != 0) {
    detail::ImplError(1, "Crate NE TMPTABLE FAILED![CreateFilterTable]", static_cast<int64_t>(rc), __LINE__);
    return static_cast<int>(rc);
  }
  // If the fill fails, the new table is dropped so that no partly filled filter stays behind. The
  // caller gets the code of the insert, not that of the drop.
  rc = InsertLstNeIdToTempTable(s, neIds);
  if (rc != 0) {
    detail::ImplError(2, "Call Function[InsertLstNeIdToTempTable] Failed!", static_cast<int64_t>(rc), __LINE__);
    DropFilterTempTable();
    return static_cast<int>(rc);
  }
  return 0;
}

// --- temporary names ---

namespace {
// Guards g_seq, which all callers in the process share.
std::mutex g_seqMutex;
int g_seq = 0;
}  // namespace

// Nothing here is random: the name joins prefix, second, first, local time, microseconds and a
// counter, without separators or padding. Prefix "t", first 12, second 3, at 14:05:09 with 4321
// microseconds and counter 7 gives "t31214050943217". Note that second is written before first.
std::string getRandTmpName(const std::string& prefix, int32_t first, int32_t second) {
  struct timeval tv {};
  // If gettimeofday fails, tv stays zero: the microseconds become 0 and time() supplies the
  // seconds on the next line.
  long usec = gettimeofday(&tv, nullptr) == 0 ? static_cast<long>(tv.tv_usec) : 0;
  time_t now = tv.tv_sec != 0 ? tv.tv_sec : time(nullptr);
  struct tm lt {};
  // localtime_r fills a local struct, so concurrent callers do not share the static buffer of
  // localtime.
  localtime_r(&now, &lt);
  char hms[21];
  std::strftime(hms, sizeof hms, "%H%M%S", &lt);
  int seq;
  {
    std::lock_guard<std::mutex> lock(g_seqMutex);
    // The counter runs from 0 to 99 and starts over: after 99 is handed out g_seq is 100, and the
    // next call resets it. It tells apart calls that fall in the same microsecond, so the test and
    // the increment must stay under one lock.
    if (g_seq > 99) g_seq = 0;
    seq = g_seq++;
  }
  return prefix + std::to_string(second) + std::to_string(first) + hms + std::to_string(usec) + std::to_string(seq);
}

// --- the managed-device table ---

namespace {

// Sorts the caller's vector and removes its duplicates in place. That is part of the contract: ID1
// is normally a primary key, and InsertWDMShelfID2 later runs a binary search over the same
// vector.
uint64_t InsertNEIDs(std::vector<uint32_t>& ids, dao::CSqlSession* s, const std::string& table) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  if (ids.empty()) return 0;
  dao::CParamSet p;
  p.Set("m_strtablename", Txt(table));
  std::string text;
  for (uint32_t id : ids)
    text += (text.empty() ? "" : ";\n") + std::string(" insert into ") + table + " values (" + std::to_string(id) + ")";
  uint64_t rc;
  // The single insert reports through rc alone. The list insert also examines the result object,
  // whose nonzero code replaces rc.
  if (ids.size() == 1) {
    p.Set("iDevID", Num(ids[0]));
    rc = detail::Run(s, "VUDO_invda::GlobalDAO::insertNEIDs__ExecSql", p, text, nullptr);
    if (rc != 0) detail::ImplError(1, "insert managerdevid temp table", static_cast<int64_t>(rc), __LINE__);
  } else {
    std::vector<dao::CDbValue> v;
    for (uint32_t id : ids) v.push_back(dao::CDbValue::Int(id));
    p.Set("varDevID__398___", dao::CParamValue::List(v));
    dao::CExecResult result;
    rc = detail::Run(s, "VUDO_invda::GlobalDAO::insertNEIDs__WrapSql", p, text, &result);
    if (const int64_t code = Plinth::GetDBErrCode(result, "insertNEIDs"); code != 0) rc = static_cast<uint64_t>(code);
    if (rc != 0) detail::ImplError(1, "bulkinsert managerdevid temp table", static_cast<int64_t>(rc), __LINE__);
  }
  return rc;
}

// Widens a filled device table with the shelves its devices control. The ids must be sorted, as
// InsertNEIDs leaves them. Nothing is returned: a failure is only logged, and the table keeps the
// rows it had.
void InsertWDMShelfID2(const std::string& table, std::vector<uint32_t>& ids, dao::CSqlSession* s) {
  std::string text = " select distinct cShelfID from MCDB..vOneControlShelf , " + table + " where cDWDMNEID = ID1 ";
  dao::CParamSet p;
  p.SetUnnamed(Txt(table));
  dao::CExecResult r;
  uint64_t rc = detail::Run(s, "VUDO_invda::GlobalDAO::InsertWDMShelfID2__ExecSql", p, text, &r);
  if (rc != 0) {
    detail::Dbg(1, "SQL failed! sql:%s", text.c_str());
    return;
  }
  // The shelf ids are collected first, because the insert that follows goes into the very table
  // this query reads.
  std::vector<uint32_t> shelves;
  while (r.FetchNextRow()) shelves.push_back(static_cast<uint32_t>(r.GetValue(0).AsInt64()));
  std::sort(shelves.begin(), shelves.end());
  // Only ids not yet in the table are added, since a repeat would break the primary key. With ids
  // 10, 20 and shelves 20, 30, only 30 is inserted.
  std::vector<uint32_t> add;
  for (uint32_t sh : shelves)
    if (!std::binary_search(ids.begin(), ids.end(), sh)) add.push_back(sh);
  InsertNEIDs(add, s, table);
}

}  // namespace

// Builds a table of the devices the user may see, which the destructor drops. The session is kept
// as a plain pointer and must outlive the guard. For an administrator no table is made.
CManagerDevTempTableGuard::CManagerDevTempTableGuard(unsigned long userId, dao::CSqlSession& session,
                                                     const std::set<int>& idSet)
    : m_pSession(&session), m_ullUserID(userId) {
  OrigFuncTraceGuard guard(__FILE__, "CManagerDevTempTableGuard");
  const uint32_t user = static_cast<uint32_t>(userId);
  if (ZetoCommonDBUtility::Instance() == nullptr || ZetoCommonDBUtility::isAdmin(user)) return;
  const int kind = detail::DbKind();
  std::string name = kind == 2
                         ? getRandTmpName("t", static_cast<int32_t>(user), 3)
                         : getRandTmpName(CombineDbNameObject(kind, "tempdb", "tmp_t"), static_cast<int32_t>(user), 3);
  // Drop a table of that name first.
  std::string esc = ns_satchel::EscapeSqlChar(name);
  std::string dropText;
  if (kind == 2)
    dropText = "begin  sys.p_drop_table('" + esc + "'); end;";
  else if (kind == 3 || kind == 4)
    dropText = "drop table if exists " + name;
  else
    dropText = "if exists (select name from sysobjects where name ='" + esc + "' and type = 'U')  drop table " + name;
  dao::CParamSet dp;
  dp.SetUnnamed(Txt(name));
  // This holds the code of the drop only for a while: the insert below overwrites it, unless the
  // constructor returns before that.
  m_iResult = static_cast<int64_t>(
      detail::Run(m_pSession, "VUDO_invda::CManagerDevTempTableGuardDAO::CManagerDevTempTableGuard__ExecSql", dp,
                  dropText, nullptr));
  // The last 't' is the one that ends the prefix, since only digits come after it. A name ending
  // in "tmp_t312140509" gives the key "p_t312140509", free of the database part. This is done
  // before the name is rewritten.
  size_t t = name.rfind('t');
  std::string key = t == std::string::npos ? "" : "p_" + name.substr(t);
  // Create. The data-access layer rewrites the table name into its server's
  // form; the guard keeps the rewritten name and builds the statement from it.
  dao::CorrectGrammar_ForTableName(name);
  const std::string createText = key.empty()
                                     ? "create table " + name + " (ID1 int)"
                                     : "create table " + name + " (ID1 int,constraint " + key + " primary key (ID1))";
  dao::CParamSet cp;
  cp.Set("strTableName", Txt(name));
  uint64_t crc;
  if (!key.empty()) {
    cp.Set("idxname", Txt(key));
    crc = detail::Run(m_pSession, "VUDO_invda::GlobalDAO::CreateTmpTableForID__ExecSql__branch_0", cp, createText,
                      nullptr);
  } else {
    crc = detail::Run(m_pSession, "VUDO_invda::GlobalDAO::CreateTmpTableForID__ExecSql__branch_1", cp, createText,
                      nullptr);
  }
  // The destructor drops by this rewritten name, the same one used in the create statement.
  m_strTableName = name;
  m_bCreated = true;
  if (crc != 0) detail::ImplError(1, "CreateTmpTableForID", static_cast<int64_t>(crc), __LINE__);
  std::vector<uint32_t> ids;
  // idSet counts only for user 0; any other user gets the devices reported by ZetoGetMngDevice.
  if (user != 0) {
    std::set<uint32_t> empty;
    std::list<uint32_t> managed;
    // Here 1 means success, unlike the zero of most calls around it. Without managed devices the
    // table stays empty, so a join on ID1 yields no rows.
    if (ZetoCommonDBUtility::ZetoGetMngDevice(user, &empty, &managed, 0, false) != 1 || managed.empty()) return;
    ids.assign(managed.begin(), managed.end());
  } else {
    for (int id : idSet) ids.push_back(static_cast<uint32_t>(id));
  }
  m_iResult = static_cast<int64_t>(InsertNEIDs(ids, m_pSession, name));
  // Runs only after a successful insert, which has also left ids sorted for the search in
  // InsertWDMShelfID2.
  if (m_iResult == 0 && user != 0) {
    std::list<CProcID> procs;
    if (NEP::GetAllEMProcList(procs) == 0) {
      // One process of this type is enough: the shelves are added once and the loop ends.
      for (const CProcID& pr : procs)
        if (pr.GetProcType() == 4025) {
          InsertWDMShelfID2(name, ids, m_pSession);
          break;
        }
    }
  }
}

// Exceptions are swallowed because one that leaves a destructor would end the program. m_bCreated
// keeps a guard that made no table from sending a drop.
CManagerDevTempTableGuard::~CManagerDevTempTableGuard() {
  if (m_pSession != nullptr && m_bCreated) {
    try {
      OrigFuncTraceGuard guard(__FILE__, "drop_table");
      const std::string text = "drop table " + m_strTableName;
      detail::Dbg(1, "%s\n", text.c_str());
      dao::CParamSet p;
      p.SetUnnamed(Txt(m_strTableName));
      uint64_t rc = detail::Run(m_pSession, "VUDO_invda::GlobalDAO::drop_table__JoinSql", p, text, nullptr);
      if (rc != 0) detail::ImplError(1, "Drop Managerdevid temp table", static_cast<int64_t>(rc), __LINE__);
    } catch (...) {
    }
  }
  m_strTableName.clear();
}

}  // namespace VUDO_invda
