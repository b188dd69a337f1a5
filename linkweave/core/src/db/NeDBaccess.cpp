// NE, ONE and resource tables: the ONE list, the NE types of the NE proxy,
// the resource work table and the id-to-name clean-up, FDN back-fill.
#include <functional>
#include <memory>
#include <mutex>

#include "CAsnCmd.h"
#include "DaoTrace.h"
#include "FiberDBAccess.h"
#include "FiberDbCommon.h"
#include "FiberDebug.h"
#include "NEPMultiNECmd.h"
#include "PlinthDb.h"
#include "TESqlManager.h"
#include "UtilMibIds.h"
#include "VUDOTrace.h"
#include "qinventoryne.h"

using fiberdb::kInventoryDB;
using fiberdb::Params;

// ---- the records' reflection descriptions --------------------------------------------

namespace {

void* CreateZeroID2NameIndex() {
  auto* rec = new ID2NameIndex();
  rec->m_oneID = rec->m_neID = rec->m_shelfID = rec->m_slotID = rec->m_subSlotID = rec->m_portID = 0;
  return rec;
}

}  // namespace

refl::CClassInfor* ID2NameIndex::ReflInitClassInfor(refl::CClassInfor*& slot) {
  return refl::CClassInfor::InitClassInfor(slot, "ID2NameIndex", sizeof(ID2NameIndex), &CreateZeroID2NameIndex,
                                           refl::ReflDestroyOf<ID2NameIndex>, &ID2NameIndex::ReflRegister);
}

void ID2NameIndex::ReflRegister(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
  REFL_FIELD(ci, a, ID2NameIndex, m_oneID);
  REFL_FIELD(ci, a, ID2NameIndex, m_neID);
  REFL_FIELD(ci, a, ID2NameIndex, m_shelfID);
  REFL_FIELD(ci, a, ID2NameIndex, m_slotID);
  REFL_FIELD(ci, a, ID2NameIndex, m_subSlotID);
  REFL_FIELD(ci, a, ID2NameIndex, m_portID);
  REFL_FIELD(ci, a, ID2NameIndex, m_cliName);
  REFL_FIELD(ci, a, ID2NameIndex, m_name);
}

refl::CClassInfor* RegViewInfo::ReflInitClassInfor(refl::CClassInfor*& slot) {
  return refl::CClassInfor::InitClassInfor(slot, "RegViewInfo", sizeof(RegViewInfo), refl::ReflCreateOf<RegViewInfo>,
                                           refl::ReflDestroyOf<RegViewInfo>, &RegViewInfo::ReflRegister);
}

void RegViewInfo::ReflRegister(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
  REFL_FIELD(ci, a, RegViewInfo, m_resourceType);
  REFL_FIELD(ci, a, RegViewInfo, m_dbName);
  REFL_FIELD(ci, a, RegViewInfo, m_viewName);
  REFL_FIELD(ci, a, RegViewInfo, m_iviewUpdatable);
}

// ---- the ONE list and the NE types ---------------------------------------------------

uint32_t NeDBaccess::GetNeTypeMap(std::map<uint64_t, int>& neTypes) {
  std::list<NEP::NEInstInfo> list;
  int rc = NEP::GetNEInstList(list);
  FiberTrace(1, "GetNeTypeMap NEP::GetNEInstList ,the nesize is:%d, the errorcode is:%d", static_cast<int>(list.size()),
             rc);
  for (const auto& ne : list) neTypes[ne.m_ulDevID] = static_cast<int>(ne.m_ulNEType);
  return 0;
}

uint32_t LoadNeTypeMap(std::map<uint64_t, int>& neTypes) {
  neTypes.clear();
  return NeDBaccess::GetNeTypeMap(neTypes);
}

void NeDBaccessDAO::GetOneInfoMap__ExecSql(dao::CCursorTable& cursor) {
  // The statement's own text names the table in the two-dot form.
  const std::string text = "select cDWDMNEID, cName, cType from MCDB..tTEDWDMNE ";
  CDAFuncTraceGuard guard(__FILE__, __LINE__, "NeDBaccessDAO::GetOneInfoMap__ExecSql");
  guard.TraceSql(text, __LINE__);
  // With the statement switch off nothing runs: the cursor has no rows.
  if (!fiberdb::NamedOn()) return;
  dao::CSqlSession s(kInventoryDB);
  impl_dao::CSqlSession_Impl::RunNamed(s, impl_dao::OP_SELECT, "NeDBaccessDAO::GetOneInfoMap__ExecSql",
                                       dao::CParamSet(), &cursor);
}

uint32_t NeDBaccess::GetOneInfoMap(std::map<uint64_t, OneInfo>& ones) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "GetOneInfoMap");
  try {
    std::string text = Plinth::GetDbType() == 2 ? "select cDWDMNEID, cName, cType from MCDB.tTEDWDMNE "
                                                : "select cDWDMNEID, cName, cType from MCDB..tTEDWDMNE ";
    guard.TraceSql(text, __LINE__);
    dao::CCursorTable cursor;
    NeDBaccessDAO::GetOneInfoMap__ExecSql(cursor);
    int64_t code = Plinth::GetDBErrCode(cursor, "NeDBaccess::GetOneInfoMap");
    if (code != 0) {
      FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "NeDBaccess::GetOneInfoMap", static_cast<int>(code));
      FiberTrace(1, "NeDBaccess::GetOneInfoMap");
      return FIBER_ERR_DB;
    }
    while (cursor.FetchNextRow()) {
      OneInfo one;
      cursor >> one.m_oneID >> one.m_name >> one.m_type;
      ones[one.m_oneID] = one;
    }
    return 0;
  } catch (...) {
    return FIBER_ERR_DB;
  }
}

uint32_t NeDBaccessDAO::InsertID2Names__ExecSql() {
  const std::string text = "delete from tbl_FiberID2Names  where cName='' or cName is null";
  CDAFuncTraceGuard guard(__FILE__, __LINE__, "NeDBaccessDAO::InsertID2Names__ExecSql");
  guard.TraceSql(text, __LINE__);
  dao::CSqlSession s(kInventoryDB);
  if (fiberdb::NamedOn())
    return static_cast<uint32_t>(
        impl_dao::CSqlSession_Impl::RunNamed(s, impl_dao::OP_DELETE, "NeDBaccessDAO::InsertID2Names__ExecSql",
                                             dao::no_param, nullptr)
            .GetErrCode());
  Plinth::TESqlManager sql(&s);
  return static_cast<uint32_t>(sql.ExecSql(text));
}

void NeDBaccess::GenInsertOneNameSQL(std::string& sql) {
  CDAFuncTraceGuard guard(__FILE__, __LINE__, "NeDBaccessDAO::GenInsertOneNameSQL__JoinSql");
  dao::CSqlSession s(kInventoryDB);
  impl_dao::CSqlSession_Impl::JoinAnySql_Impl(s, "NeDBaccessDAO::GenInsertOneNameSQL__JoinSql", dao::no_param, sql);
}

namespace {

// Expands one of the name-insert templates with its database and table.
void JoinNameInsert(const char* name, std::string& sql, const std::string& dbName, const std::string& tableName) {
  CDAFuncTraceGuard guard(__FILE__, __LINE__, name);
  dao::CSqlSession s(kInventoryDB);
  // The code is read and not reported: the text is the only answer.
  (void)impl_dao::CSqlSession_Impl::JoinAnySql_Impl(
      s, name, Params().Set("dbName", dbName).Set("tableName", tableName).Get(), sql)
      .GetErrCode();
}

}  // namespace

void NeDBaccessDAO::GenInsertNeNameSQL__JoinSql(std::string& sql, const std::string& dbName,
                                                const std::string& tableName) {
  JoinNameInsert("NeDBaccessDAO::GenInsertNeNameSQL__JoinSql", sql, dbName, tableName);
}

void NeDBaccessDAO::GenInsertCpNameSQL__JoinSql(std::string& sql, const std::string& dbName,
                                                const std::string& tableName) {
  JoinNameInsert("NeDBaccessDAO::GenInsertCpNameSQL__JoinSql", sql, dbName, tableName);
}

void NeDBaccessDAO::GenInsertPortNameSQL__JoinSql(std::string& sql, const std::string& dbName,
                                                  const std::string& tableName) {
  JoinNameInsert("NeDBaccessDAO::GenInsertPortNameSQL__JoinSql", sql, dbName, tableName);
}

void NeDBaccessDAO::GenInsertPTNSubSlotPortNameSQL__JoinSql(std::string& sql, const std::string& dbName,
                                                            const std::string& tableName) {
  JoinNameInsert("NeDBaccessDAO::GenInsertPTNSubSlotPortNameSQL__JoinSql", sql, dbName, tableName);
}

namespace {

// The text of a named statement with its placeholders filled, as the module
// traces it and, with the switch off, runs it: the catalogue's definition is
// the statement's only text. Empty when it cannot be expanded.
std::string StatementText(dao::CSqlSession& s, const char* name, const dao::CParamSet& params) {
  std::string text;
  if (!impl_dao::CSqlSession_Impl::JoinNamed(s, name, params, text).IsOK()) text.clear();
  return text;
}

// One end's back-fill: with the switch on the named update with the view
// record as its parameter, off the text through the SQL manager. The code of
// the run.
uint32_t RunFdnUpdate(const char* name, const RegViewInfo& v) {
  dao::CSqlSession s(kInventoryDB);
  const dao::CParamSet params = dao::MakeParamSet(v);
  const std::string text = StatementText(s, name, params);
  CDAFuncTraceGuard guard(__FILE__, __LINE__, name);
  guard.TraceSql(text, __LINE__);
  if (fiberdb::NamedOn()) {
    dao::CCursorTable cursor;
    fiberdb::RunJoined(s, name, params, cursor);
    return static_cast<uint32_t>(Plinth::GetDBErrCode(cursor, nullptr));
  }
  Plinth::TESqlManager sql(&s);
  return static_cast<uint32_t>(sql.ExecSql(text));
}

}  // namespace

uint32_t NeDBaccessDAO::UpdateFiberFdn__ExecSql(const RegViewInfo& view) {
  return RunFdnUpdate("NeDBaccessDAO::UpdateFiberFdn__ExecSql", view);
}

uint32_t NeDBaccessDAO::UpdateFiberFdn__ExecSql_2(const RegViewInfo& view) {
  return RunFdnUpdate("NeDBaccessDAO::UpdateFiberFdn__ExecSql_2", view);
}

uint32_t NeDBaccess::UpdateFiberFdn(const std::list<RegViewInfo>& views) {
  for (const RegViewInfo& v : views) {
    if (v.m_resourceType != 41) continue;
    // The names go into the statement as checked names: one that is not a
    // plain name fails its statement, which is logged with its code.
    for (int end = 0; end < 2; ++end) {
      std::string text;
      {
        dao::CSqlSession s(kInventoryDB);
        text = StatementText(
            s, end == 0 ? "NeDBaccessDAO::UpdateFiberFdn__ExecSql" : "NeDBaccessDAO::UpdateFiberFdn__ExecSql_2",
            dao::MakeParamSet(v));
      }
      OrigFuncTraceGuard guard(__FILE__, __LINE__, "UpdateFiberFdn");
      guard.TraceSql(text, __LINE__);
      const uint32_t code =
          end == 0 ? NeDBaccessDAO::UpdateFiberFdn__ExecSql(v) : NeDBaccessDAO::UpdateFiberFdn__ExecSql_2(v);
      FiberTrace(1, "[NeDBaccess::UpdateFiberFdn]%s,err=%d", text.c_str(), static_cast<int>(code));
    }
  }
  return 0;
}

namespace {

// The inventory database's transaction log cut between the steps of the work
// table's rebuild: on SQLite the write-ahead log is checkpointed into the
// database file and truncated (nothing committed is lost); PostgreSQL
// recycles its log itself. Best effort: the rebuild goes on either way.
void CutInventoryLog(dao::CSqlSession& s, const char* name) {
  CDAFuncTraceGuard guard(__FILE__, __LINE__, name);
  guard.TraceSql("dump transaction InventoryDB with truncate_only", __LINE__);
  if (!fiberdb::NamedOn() || Plinth::GetDbType() != Plinth::DBKIND_SQLITE) return;
  // best effort: a log left long is cut by the next checkpoint
  impl_dao::CSqlSession_Impl::ExecAnySql(s, name, dao::no_param);
}

}  // namespace

// The work table of every ONE, NE, board and port a fibre or link refers to,
// rebuilt insert by insert with the log cut after each.
uint32_t NeDBaccess::CreateResourceTmpTable() {
  FiberTrace(1, "[NeDBaccess::CreateResourceTmpTable()]");
  dao::CSqlSession s(kInventoryDB);
  {
    // SQLite has no truncate: there the rows are deleted.
    const std::string text = Plinth::GetDbType() == Plinth::DBKIND_SQLITE ? "delete from tbl_FiberResTmpTable"
                                                                          : "truncate table tbl_FiberResTmpTable";
    CDAFuncTraceGuard guard(__FILE__, __LINE__, "NeDBaccessDAO::CreateResourceTmpTable__ExecSql");
    guard.TraceSql(text, __LINE__);
    dao::CCursorTable cursor;
    // With the statement switch off the rebuild's own statements run nothing
    // and succeed.
    if (fiberdb::NamedOn())
      impl_dao::CSqlSession_Impl::RunNamed(s, impl_dao::OP_DELETE, "NeDBaccessDAO::CreateResourceTmpTable__ExecSql",
                                           dao::CParamSet(), &cursor);
    if (!cursor.GetExecStatus().IsOK()) {
      FiberTraceStep("CreateResourceTmpTable truncate table tbl_FiberResTmpTable failed!", FIBER_ERR_DB);
      return FIBER_ERR_DB;
    }
  }
  CutInventoryLog(s, "NeDBaccessDAO::CreateResourceTmpTable__ExecSql_2");
  const std::string head = "insert into tbl_FiberResTmpTable  (oneID,neID,shelfID,slotID,subSlotID,portID,cliName) ";
  const std::string ones = head + " select distinct cAONE,-1,-1,-1,-1,-1,'' from tFiber where cAONE<>0 " + " union " +
                           " select distinct cZONE,-1,-1,-1,-1,-1,'' from tFiber where cZONE<>0 " + " union " +
                           " select distinct cAONE,-1,-1,-1,-1,-1,'' from tbl_Link where cAONE<>0 " + " union " +
                           " select distinct cZONE,-1,-1,-1,-1,-1,'' from tbl_Link where cZONE<>0 ";
  const std::string nes = head + " select distinct -1,cANE,-1,-1,-1,-1,'' from tFiber " + " union " +
                          " select distinct -1,cZNE,-1,-1,-1,-1,'' from tFiber " + " union " +
                          " select distinct -1,cANE,-1,-1,-1,-1,'' from tbl_Link " + " union " +
                          " select distinct -1,cZNE,-1,-1,-1,-1,'' from tbl_Link ";
  const std::string boards =
      head + " select distinct -1,cANE,cAShelf,cASlot,-1,-1,'' from tFiber where cASlot <> -1 " + " union " +
      " select distinct -1,cZNE,cZShelf,cZSlot,-1,-1,'' from tFiber where cZSlot <> -1 " + " union " +
      " select distinct -1,cANE,cAShelfID,cASlot,-1,-1,'' from tbl_Link where cASlot <> -1 " + " union " +
      " select distinct -1,cZNE,cZShelfID,cZSlot,-1,-1,'' from tbl_Link where cZSlot <> -1";
  const std::string ports =
      head + " select distinct -1,cANE,cAShelf,cASlot,cASubSlot,cAPort,cACliName from tFiber where cAPort <> -1";
  // No text: the insert has no text in the module and runs by name
  // whatever the switch says.
  const struct {
    const char* name;
    const std::string* text;
    const char* cut;
    const char* failText;
  } kInserts[] = {
      {"NeDBaccessDAO::CreateResourceTmpTable__ExecSql_3", &ones, "NeDBaccessDAO::CreateResourceTmpTable__ExecSql_4",
       "[NeDBaccess::CreateResourceTmpTable] CreateResourceTmpTable__ExecSql_4"},
      {"NeDBaccessDAO::CreateResourceTmpTable__ExecSql_5", &nes, "NeDBaccessDAO::CreateResourceTmpTable__ExecSql_6",
       "[NeDBaccess::CreateResourceTmpTable] CreateResourceTmpTable__ExecSql_6"},
      {"NeDBaccessDAO::CreateResourceTmpTable__ExecSql_7", &boards, "NeDBaccessDAO::CreateResourceTmpTable__ExecSql_8",
       "[NeDBaccess::CreateResourceTmpTable] CreateResourceTmpTable__ExecSql_8"},
      {"NeDBaccessDAO::CreateResourceTmpTable__ExecSql_9", &ports, "NeDBaccessDAO::CreateResourceTmpTable__ExecSql_10",
       "[NeDBaccess::CreateResourceTmpTable] CreateResourceTmpTable__ExecSql_10"},
      {"NeDBaccessDAO::CreateResourceTmpTable__ExecSql_11", nullptr,
       "NeDBaccessDAO::CreateResourceTmpTable__ExecSql_12",
       "[NeDBaccess::CreateResourceTmpTable] CreateResourceTmpTable__ExecSql_12"},
      {"NeDBaccessDAO::CreateResourceTmpTable__ExecSql_13", nullptr,
       "NeDBaccessDAO::CreateResourceTmpTable__ExecSql_14",
       "[NeDBaccess::CreateResourceTmpTable] CreateResourceTmpTable__ExecSql_14"},
      {"NeDBaccessDAO::CreateResourceTmpTable__ExecSql_15", nullptr,
       "NeDBaccessDAO::CreateResourceTmpTable__ExecSql_16",
       "[NeDBaccess::CreateResourceTmpTable] CreateResourceTmpTable__ExecSql_16"},
  };
  for (const auto& step : kInserts) {
    dao::CExecStatus st;
    if (step.text == nullptr) {
      st = impl_dao::CSqlSession_Impl::ExecAnySql(s, step.name, dao::no_param);
    } else {
      CDAFuncTraceGuard guard(__FILE__, __LINE__, step.name);
      guard.TraceSql(*step.text, __LINE__);
      if (fiberdb::NamedOn())
        st = impl_dao::CSqlSession_Impl::RunNamed(s, impl_dao::OP_INSERT, step.name, dao::CParamSet(), nullptr);
    }
    CutInventoryLog(s, step.cut);
    if (!st.IsOK()) {
      FiberTraceStep(step.failText, FIBER_ERR_DB);
      return FIBER_ERR_DB;
    }
  }
  return 0;
}

uint32_t NeDBaccess::InitResourceTable() {
  FiberTrace(1, "[NeDBaccess::InitResourceTable]CreateResourceTmpTable begin");
  uint32_t rc = CreateResourceTmpTable();
  if (rc != 0) FiberTraceStep("InitResourceTable call CreateResourceTmpTable() failed", rc);
  FiberTrace(1, "[NeDBaccess::InitResourceTable]CreateResourceTmpTable end");
  FiberTrace(1, "[NeDBaccess::InitResourceTable]InsertID2Names begin");
  rc = static_cast<uint32_t>(InsertID2Names());
  if (rc != 0) {
    FiberTraceStep("InitResourceTable call InsertID2Names() failed", rc);
    return rc;
  }
  FiberTrace(1, "[NeDBaccess::InitResourceTable]InsertID2Names end");
  return 0;
}

uint32_t NeDBaccess::QueryResourceViewInfo(std::list<RegViewInfo>& views) {
  dao::CSqlSession s(kInventoryDB);
  dao::CCursorTable cursor;
  // With the statement switch off no rows come.
  if (fiberdb::NamedOn())
    impl_dao::CSqlSession_Impl::Select(s, "NeDBaccessDAO::QueryResourceViewInfo__WrapSql", dao::no_param, cursor);
  int64_t code = Plinth::GetDBErrCode(cursor, "NeDBaccess::QueryResourceViewInfo failed.");
  if (code != 0)
    FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "NeDBaccess::QueryResourceViewInfo failed.",
               static_cast<int>(code));
  if (!cursor.GetExecStatus().IsOK()) {
    FiberTrace(1, "NeDBaccess::QueryResourceViewInfo failed.");
    return FIBER_ERR_DB;
  }
  while (cursor.FetchNextRow()) {
    RegViewInfo v;
    cursor >> v.m_resourceType >> v.m_dbName >> v.m_viewName >> v.m_iviewUpdatable;
    views.push_back(v);
  }
  return 0;
}

uint32_t NeDBaccess::GetResNotInIDNameTable(std::list<ID2NameIndex>& out) {
  try {
    dao::CSqlSession s(kInventoryDB);
    dao::CCursorTable cursor;
    impl_dao::CSqlSession_Impl::Select(s, "NeDBaccessDAO::GetResNotInIDNameTable__ExecSql", dao::no_param, cursor);
    int64_t code = Plinth::GetDBErrCode(cursor, "NeDBaccess::GetResNotInIDNameTable");
    if (code != 0) {
      FiberTraceStep("NeDBaccess::GetResNotInIDNameTable failed.", static_cast<long>(code));
      return FIBER_ERR_DB;
    }
    while (cursor.FetchNextRow()) {
      ID2NameIndex i;
      cursor >> i.m_oneID >> i.m_neID >> i.m_shelfID >> i.m_slotID >> i.m_subSlotID >> i.m_portID >> i.m_cliName;
      out.push_back(i);
    }
    return 0;
  } catch (...) {
    return FIBER_ERR_DB;
  }
}

// ---- the ONE of a board --------------------------------------------------------------

namespace {

// Drops a leftover table of the connection named "MCDB..vOneShelfCP" and
// makes it afresh as a copy of the centre's rows (on this connection the
// name then means it): true when both statements ran.
bool RemakeTmpvOneShelfCP(dao::CSqlSession& s) {
  if (!impl_dao::CSqlSession_Impl::ExecAnySql(s, "NeDBaccessDAO::DropTmpvOneShelfCP__ExecSql", dao::no_param).IsOK())
    return false;
  return impl_dao::CSqlSession_Impl::ExecAnySql(s, "NeDBaccessDAO::CreateTmpvOneShelfCP__ExecSql", dao::no_param)
      .IsOK();
}

void DropTmpvOneShelfCP(dao::CSqlSession* s, bool made) {
  // best effort: the connection's own table (the drop never reaches the
  // centre's), which the next guard drops before making it
  if (s != nullptr && made)
    impl_dao::CSqlSession_Impl::ExecAnySql(*s, "NeDBaccessDAO::DropTmpvOneShelfCP__ExecSql", dao::no_param);
}

}  // namespace

TmpvOneShelfCPGuard::TmpvOneShelfCPGuard(dao::CSqlSession* session)
    : m_pSession(session), m_bExists(session != nullptr && RemakeTmpvOneShelfCP(*session)) {
  // a failed read leaves the vectors empty: no board then finds its ONE
  if (m_bExists) ReadRows();
}

TmpvOneShelfCPGuard::~TmpvOneShelfCPGuard() { DropTmpvOneShelfCP(m_pSession, m_bExists); }

uint32_t TmpvOneShelfCPGuard::ReadRows() {
  if (m_pSession == nullptr || !m_bExists) return FIBER_ERR_DB;
  dao::CCursorTable cursor;
  impl_dao::CSqlSession_Impl::Select(*m_pSession, "NeDBaccessDAO::ReadTmpvOneShelfCP__ExecSql", dao::no_param, cursor);
  if (Plinth::GetDBErrCode(cursor, "TmpvOneShelfCPGuard::ReadRows") != 0) return FIBER_ERR_DB;
  while (cursor.FetchNextRow()) {
    uint64_t one = 0, shelf = 0, slot = 0;
    cursor >> one >> shelf >> slot;
    m_oneIds.push_back(one);
    m_shelfIds.push_back(shelf);
    m_cpSlotIds.push_back(slot);
  }
  return 0;
}

int NeDBaccess::SyncIdleOne() { return static_cast<int>(::SyncIdleOne()); }

int InsertID2Names() {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "InsertID2Names");
  guard.TraceSql("delete from tbl_FiberID2Names  where cName='' or cName is null", __LINE__);
  const uint32_t rc = NeDBaccessDAO::InsertID2Names__ExecSql();
  if (rc != 0) FiberTraceStep("delete from tbl_FiberID2Names failed. check before log", static_cast<long>(rc));
  return 0;
}

// ---- the ONE of idle fibre ends ------------------------------------------------------

namespace {

constexpr uint64_t kIdleOneId = 4063232;

struct InstalledOneBoardSource {
  std::mutex mutex;
  FiberOneBoardSource source;
};
InstalledOneBoardSource& OneBoards() {
  static InstalledOneBoardSource installed;
  return installed;
}

}  // namespace

void NeDBaccess::SetOneBoardSource(FiberOneBoardSource source) {
  std::lock_guard<std::mutex> lock(OneBoards().mutex);
  OneBoards().source = std::move(source);
}

uint32_t NeDBaccess::GetTNCPIndexLst(const std::list<uint64_t>& oneIDs, std::vector<FiberOneBoardIndex>& out) {
  FiberOneBoardSource source;
  {
    std::lock_guard<std::mutex> lock(OneBoards().mutex);
    source = OneBoards().source;
  }
  if (!source) return FIBER_ERR_DB;
  return source(oneIDs, out);
}

int NeDBaccess::InsertTmpvOneShelfCP(OneShelfCPTempTableGuard& guard) {
  std::vector<FiberOneBoardIndex> boards;
  const uint32_t rc = GetTNCPIndexLst({kIdleOneId}, boards);
  if (rc != 0) {
    FiberTrace(1, "NeDBaccess::GetTNCPIndexLst failed! %d", static_cast<int>(rc));
    guard.m_bUsable = false;
    // An unfilled table is dropped at once: left on the connection, it would
    // stand for the centre's view in every later statement of the thread.
    DropTmpvOneShelfCP(guard.m_pSession, true);
    return static_cast<int>(rc);
  }
  for (const FiberOneBoardIndex& b : boards) {
    guard.m_vecOneId.push_back(b.oneID);
    guard.m_vecShelfId.push_back(b.neID);
    guard.m_vecCpSlotId.push_back(b.bigSlot);
  }
  if (guard.m_pSession == nullptr) return 0;
  // best effort: the updates then read the centre's rows the table copied
  impl_dao::CSqlSession_Impl::RunNamed(*guard.m_pSession, impl_dao::OP_INSERT,
                                       "NeDBaccessDAO::InsertTmpvOneShelfCP__ExecSql", dao::MakeParamSet(guard),
                                       nullptr);
  return 0;
}

refl::CClassInfor* OneShelfCPTempTableGuard::ReflInitClassInfor(refl::CClassInfor*& slot) {
  return refl::CClassInfor::InitClassInfor(slot, "OneShelfCPTempTableGuard", sizeof(OneShelfCPTempTableGuard),
                                           nullptr, refl::ReflDestroyOf<OneShelfCPTempTableGuard>,
                                           &OneShelfCPTempTableGuard::ReflRegister);
}

void OneShelfCPTempTableGuard::ReflRegister(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
  REFL_FIELD(ci, a, OneShelfCPTempTableGuard, m_vecOneId);
  REFL_FIELD(ci, a, OneShelfCPTempTableGuard, m_vecShelfId);
  REFL_FIELD(ci, a, OneShelfCPTempTableGuard, m_vecCpSlotId);
}

OneShelfCPTempTableGuard::OneShelfCPTempTableGuard(dao::CSqlSession* session)
    : m_pSession(session), m_bUsable(session != nullptr && RemakeTmpvOneShelfCP(*session)) {
  if (m_bUsable) NeDBaccess::InsertTmpvOneShelfCP(*this);
}

// The table is dropped while the flag is still true (a failed fill dropped
// it already).
OneShelfCPTempTableGuard::~OneShelfCPTempTableGuard() { DropTmpvOneShelfCP(m_pSession, m_bUsable); }

namespace {

void RunSyncIdleOne(const char* name, dao::CSqlSession& session, dao::CExecStatus& status) {
  const std::string text = StatementText(session, name, dao::CParamSet());
  CDAFuncTraceGuard guard(__FILE__, __LINE__, name);
  guard.TraceSql(text, __LINE__);
  dao::CCursorTable cursor;
  status = fiberdb::RunExec(session, impl_dao::OP_UPDATE, name, dao::CParamSet(), text, cursor);
}

}  // namespace

void NeDBaccessDAO::SyncIdleOne__ExecSql(dao::CSqlSession& session, dao::CExecStatus& status) {
  RunSyncIdleOne("NeDBaccessDAO::SyncIdleOne__ExecSql", session, status);
}

void NeDBaccessDAO::SyncIdleOne__ExecSql_2(dao::CSqlSession& session, dao::CExecStatus& status) {
  RunSyncIdleOne("NeDBaccessDAO::SyncIdleOne__ExecSql_2", session, status);
}

uint32_t SyncIdleOne() {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  OrigFuncTraceGuard trace(__FILE__, __LINE__, "SyncIdleOne");
  dao::CSqlSession s(kInventoryDB);
  // The updates run whatever the table's preparation gave.
  OneShelfCPTempTableGuard guard(&s);
  for (int end = 0; end < 2; ++end) {
    const std::string text =
        StatementText(s, end == 0 ? "NeDBaccessDAO::SyncIdleOne__ExecSql" : "NeDBaccessDAO::SyncIdleOne__ExecSql_2",
                      dao::CParamSet());
    trace.TraceSql(text, __LINE__);
    dao::CExecStatus st;
    if (end == 0)
      NeDBaccessDAO::SyncIdleOne__ExecSql(s, st);
    else
      NeDBaccessDAO::SyncIdleOne__ExecSql_2(s, st);
    if (Plinth::GetDBErrCode(st, text.c_str()) != 0) {
      FiberTrace(1, "NeDBaccess::SyncIdleOne() failed! sql=%s", text.c_str());
      return FIBER_ERR_DB;
    }
    FiberTrace(1, "NeDBaccess::SyncIdleOne() success! sql=%s", text.c_str());
  }
  return 0;
}

uint64_t FindOneByShelfSlot(const TmpvOneShelfCPGuard& rows, uint64_t neId, int shelf, unsigned long slot) {
  const uint64_t big = ns_utilmib::GetBigSlotByShelfSlot(shelf, slot);
  for (size_t i = 0; i < rows.m_oneIds.size(); ++i)
    if (rows.m_shelfIds[i] == neId && rows.m_cpSlotIds[i] == big) return rows.m_oneIds[i];
  return 0;
}

// ---- the NE type from the NE manager -------------------------------------------------

void GetNeTypeByID(uint64_t neId, int& type) {
  constexpr unsigned long kGetNEInfo = 0x280012;
  qinventoryne::QAsnGetNEInfoReq req;
  req.neList.Append()->Set(static_cast<int>(neId));
  req.attrTemplate->neType.GetOrCreate();
  VUDO_util::AsnTrace(&req, VUDO_util::GetDefaultDebugInterface());
  // The NE proxy addresses the request to the NE's manager; an NE without
  // one answers a transport error at once.
  std::unique_ptr<NEP::CAsnMultiNECmd> cmd(NEP::CNEPHelper::New_MultiNECmdImpl(
      kGetNEInfo, req, &qinventoryne::QAsnGetNEInfoReq::neList,
      std::function<uint64_t(const AsnTinyInt&)>([](const AsnTinyInt& v) { return static_cast<uint64_t>(v.Value()); }),
      30, 0));
  cmd->Send(nullptr);
  ZetoErrorCode err = 0;
  qinventoryne::QAsnGetNEInfoRsp rsp;
  while (cmd->Receive(err, &rsp)) {
    if (err != 0) {
      FiberTraceStep("[GetNeTypeByID] asncmd send failed!,errCode[%d]", static_cast<long>(err));
      rsp = qinventoryne::QAsnGetNEInfoRsp();
      continue;
    }
    VUDO_util::AsnTrace(&rsp, VUDO_util::GetDefaultDebugInterface());
    const int result = rsp.result->result;
    if (result != 0) {
      FiberTraceStep("[GetNeTypeByID] nemgr have error!,errCode[%d]", result);
      if (rsp.neInfoList.IsEmpty()) continue;
    }
    if (!rsp.neInfoList.IsEmpty())
      type = static_cast<qinventoryne::QAsnNEInfo*>(rsp.neInfoList.FirstNode()->data)->neType;
    rsp.neInfoList.Clear();
  }
}
