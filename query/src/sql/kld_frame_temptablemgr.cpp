// Temporary tables: name seeds, the manager's create/insert/delete/drop and
// the owning table object.

#include "kld_frame_temptablemgr.h"

#include <map>
#include <mutex>
#include <shared_mutex>

#include "DaoHelpers.h"
#include "DaoSession.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "PlinthDb.h"
#include "PlinthTrace.h"
#include "ZetoProcess.h"
#include "ZetoSingleton.h"
#include "dbbulkoper.h"
#include "questorutils.h"

namespace Questor {

namespace {

// The mutex is allocated once and never freed, so names can still be made while other static
// objects are being destroyed at process end.
std::shared_mutex& SeedLock() {
  static std::shared_mutex* m = new std::shared_mutex();
  return *m;
}
// Created when the library is loaded.
const bool g_seedLockMade = (SeedLock(), true);

// Accepts ASCII letters, digits and the underscore, and refuses an empty name. Column names are
// pasted straight into CREATE TABLE text, so this check is what keeps a blank, comma or
// parenthesis out of the definition list. A leading digit passes: "1a" is accepted here.
bool PlainColumnName(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

void LogError(uint32_t code, const std::string& text, const char* func) {
  LogProcess::Error(code, text, LocationInfo("kld_frame_temptablemgr", func, 0));
}

}  // namespace

// Works in two steps on one session: the joiner turns the statement id and its parameters into
// text, then the manager executes that text. Zero means success for the callers in this file,
// which narrow the result to 32 bits.
int64_t RunJoinedStatement(const std::string& id, const std::map<std::string, std::string>& params) {
  dao::CSqlSession session;
  std::string sql;
  dao::CExecStatus st = session.JoinAnySql(id, params, sql);
  // A failed join may carry error code 0; it becomes -1 so that a caller testing for non-zero does
  // not take it for success.
  if (!st.IsOK()) return st.GetErrCode() != 0 ? st.GetErrCode() : -1;
  Plinth::TESqlManager mgr(&session);
  return mgr.ExecSql(sql);
}

// The qualifier depends on the database kind: kind 2 gets none, kinds 3 and 4 get one dot after
// tempdb, and every other kind gets two.
std::string TmpKldPrefix(int dbKind) {
  if (dbKind == 2) return "tmp_kld_";
  if (dbKind == 3 || dbKind == 4) return "tempdb.tmp_kld_";
  return "tempdb..tmp_kld_";
}

// Type code 1 gives an integer column and 2 a text column; any other code gives an empty string,
// which both table builders treat as a refusal. The words carry a blank on each side so they can
// follow a column name directly.
std::string TmpTblColumnWord(int dbKind, int typeCode) {
  if (typeCode == 1) return dbKind == 2 ? " number(10,0) " : " int ";
  if (typeCode == 2) return dbKind == 2 ? " varchar2(383) " : dbKind == 5 ? " nvarchar(255) " : " varchar(383) ";
  return std::string();
}

// ---- name seeds ---------------------------------------------------------------

int32_t _TmpTblIndexSeed::_Index = 0;

// Joins prefix, low 16 bits of the process id, seed type, id and extras with underscores. For kind
// 2, process 70000, type "X", id "5" and extras "a" and "", the result is "tmp_kld_4464_X_5_a",
// since 70000 & 0xFFFF is 4464 and an empty extra adds nothing.
std::string _TmpTblNameSeed::MakeName(int dbKind, uint32_t procId, const std::string& seedType, const std::string& id,
                                      const std::vector<std::string>& extras) {
  std::string name = TmpKldPrefix(dbKind) + std::to_string(procId & 0xFFFF) + "_" + seedType + "_" + id;
  for (const auto& e : extras)
    if (!e.empty()) name += "_" + e;
  // The cut is made at the end, so the extras are lost first, and two names that differ only past
  // the limit become the same name.
  if (name.size() > kTmpTblNameMax) name.resize(kTmpTblNameMax);
  return name;
}

// Built from the control handle and two texts, with no counter: asking again with unchanged values
// gives the same name, unlike the index seed below.
std::string _TmpTblHCNameSeed::GetName() const {
  return MakeName(Plinth::GetDbType(), ZetoGetProcId(), GetSeedType(), std::to_string(m_oHandle.iControlHandle),
                  {m_strText1, m_strText2});
}

// Although const, each call uses up one number of the static counter, so two calls on the same
// seed return different names. Keep the result instead of calling again for the same table.
std::string _TmpTblIndexSeed::GetName() const {
  // Reading the counter, building the name and advancing must happen under one lock, or two
  // threads could get the same number.
  std::unique_lock<std::shared_mutex> lock(SeedLock());
  std::string name =
      MakeName(Plinth::GetDbType(), ZetoGetProcId(), GetSeedType(), std::to_string(_Index), {m_strSuffix});
  // Numbers run from 0 to 99998 and then start again at 0, so a name with the same suffix can come
  // back after 99999 calls in one process.
  _Index = _Index + 1 > 99998 ? 0 : _Index + 1;
  return name;
}

// ---- manager -----------------------------------------------------------------------

CKLDTempTableMgr* CKLDTempTableMgr::m_pInstance = nullptr;

CKLDTempTableMgr* CKLDTempTableMgr::Instance() {
  static std::mutex* s_mutex = new std::mutex();  // never destroyed: used until the process ends
  return ZetoMakeOnce(m_pInstance, *s_mutex, [] { return new CKLDTempTableMgr(); });
}

// Only emptiness of the switch matters: any non-empty text turns on the traces of DebugError and
// DebugInfo.
int32_t CKLDTempTableMgr::Init(const std::string& debugSwitch) {
  m_strDebug = debugSwitch;
  return 0;
}

void CKLDTempTableMgr::DebugError(const std::string& text) const {
  // The text goes in as an argument, not as the format, so percent signs inside it are printed as
  // they are.
  if (!m_strDebug.empty()) Plinth::Trace("%s", text.c_str());
}
void CKLDTempTableMgr::DebugInfo(const std::string& text) const {
  if (!m_strDebug.empty()) Plinth::Trace("%s", text.c_str());
}

// Gives all columns the same type. With kind 3, type code 1 and columns A and B the definitions
// become "A int ,B int ". Every refusal happens before a statement is run.
int32_t CKLDTempTableMgr::CreateTable(const std::string& name, const std::vector<std::string>& cols, int typeCode) {
  if (cols.empty()) {
    LogError(kTmpTblRefused, "Table name or column vector is empty.", "CreateTable");
    return kTmpTblRefused;
  }
  if (name.empty()) return kTmpTblRefused;
  std::string word = TmpTblColumnWord(Plinth::GetDbType(), typeCode);
  if (word.empty()) return kTmpTblRefused;
  std::string defs;
  for (size_t i = 0; i < cols.size(); ++i) {
    if (!PlainColumnName(cols[i])) return kTmpTblRefused;
    defs += (i ? "," : "") + cols[i] + word;
  }
  dao::CorrectGrammar_ForColumnDefinitions_WhenCreateTable(defs);
  return static_cast<int32_t>(RunJoinedStatement("Questor::CKLDTempTableMgrDAO::CreateTable__ExecSql__branch_0",
                                                 {{"strTableName", name}, {"strTmpSql", defs}}));
}

// The arguments are checked before a name is made, so a call refused for them leaves name
// unchanged. Once made, the name stays in the output even if creating the table fails; the return
// code decides whether the table exists.
int32_t CKLDTempTableMgr::CreateTable(const _TmpTblNameSeed& seed, const std::vector<std::string>& cols, int typeCode,
                                      std::string& name) {
  if (cols.empty() || (typeCode != 1 && typeCode != 2)) return kTmpTblRefused;
  name = CreateTableName(seed);
  if (name.empty()) return kTmpTblRefused;
  return CreateTable(name, cols, typeCode);
}

// Here each column brings its own type code, and the whole statement is built in place instead of
// by the joiner. For kind 3, table "tempdb..t" and columns A of type 1 and B of type 2, it is
// "create table tempdb..t (A int ,B varchar(383) )".
int32_t CKLDTempTableMgr::CreateTableMutiColsDiffType(const std::string& name,
                                                      const std::list<std::pair<std::string, int>>& cols) {
  if (cols.empty() || name.empty()) {
    LogError(kTmpTblRefused, "Table name or column vector is empty.", "CreateTableMutiColsDiffType");
    return kTmpTblRefused;
  }
  // The name reaches the text as it stands: it must be a (qualified) name.
  for (char c : name)
    if (!(PlainColumnName(std::string(1, c)) || c == '.' || c == '#')) return kTmpTblRefused;
  int kind = Plinth::GetDbType();
  std::string sql = "create table " + name + " (";
  bool first = true;
  for (const auto& col : cols) {
    std::string word = TmpTblColumnWord(kind, col.second);
    if (word.empty() || !PlainColumnName(col.first)) return kTmpTblRefused;
    sql += (first ? "" : ",") + col.first + word;
    first = false;
  }
  sql += ")";
  // Logged before execution, so the text is on record even when the statement fails.
  LogProcess::Info("CreateTableMutiColsDiffType:KLDExecWriteSQL :" + sql,
                   LocationInfo("kld_frame_temptablemgr", "CreateTableMutiColsDiffType", 0));
  return KLDExecWriteSQL(sql);
}

// Fills a one-column table by bulk insert; the record holds one vector per column and the row
// count is that vector's length. An empty list counts as success and does not touch the database.
int32_t CKLDTempTableMgr::InsertData(const std::string& name, const std::list<int32_t>& values) {
  if (values.empty()) return 0;
  std::vector<int32_t> column(values.begin(), values.end());
  refl::CGnlClass record;
  record.AddMember("vctOneCol", column);
  int32_t ret = Plinth::ExcBulkInsert(name, record, static_cast<int32_t>(column.size()));
  if (ret != 0) Plinth::Trace("[CKLDTempTableMgr::InsertData] : ExcBulkInsert failed. iRet= %d", ret);
  return ret;
}

int32_t CKLDTempTableMgr::InsertData(const std::string& name, const std::list<std::string>& values) {
  if (values.empty()) return 0;
  std::vector<std::string> column(values.begin(), values.end());
  refl::CGnlClass record;
  record.AddMember("vctOneCol", column);
  int32_t ret = Plinth::ExcBulkInsert(name, record, static_cast<int32_t>(column.size()));
  if (ret != 0) Plinth::Trace("[CKLDTempTableMgr::InsertData] : ExcBulkInsert failed. iRet= %d.", ret);
  return ret;
}

int32_t CKLDTempTableMgr::DeleteData(const std::string& name) {
  int32_t ret = static_cast<int32_t>(
      RunJoinedStatement("Questor::CKLDTempTableMgrDAO::DeleteData__ExecSql", {{"strTableName", name}}));
  if (ret != 0) DebugError("[CKLDTempTableMgr::DeleteData] : Exec sql fail. sql.");
  return ret;
}

int32_t CKLDTempTableMgr::DropTable(const std::string& name) {
  return static_cast<int32_t>(
      RunJoinedStatement("Questor::CKLDTempTableMgrDAO::DropTable__ExecSql", {{"strTableName", name}}));
}

// ---- owning table -------------------------------------------------------------------

CKLDTempTable::CKLDTempTable() : m_strTableName(CKLDTempTableMgr::Instance()->CreateTableName(_TmpTblIndexSeed())) {}

// Drops the table only if Create got as far as making it. A failed drop is logged, since a
// destructor cannot return a code.
CKLDTempTable::~CKLDTempTable() {
  if (!m_bCreated) return;
  // An exception leaving a destructor ends the process, so whatever the drop or the logging throws
  // is swallowed here.
  try {
    int32_t ret = CKLDTempTableMgr::Instance()->DropTable(m_strTableName);
    if (ret != 0)
      LogError(static_cast<uint32_t>(ret), "drap temp table fail,table name := " + m_strTableName, "~CKLDTempTable");
  } catch (...) {
  }
}

// Creates the table and fills it from vBuffer. Once the table exists, a further call returns 0 at
// once and does not insert its buffer.
int32_t CKLDTempTable::Create(refl::CGnlClass& vBuffer, int32_t iRowCount, const std::string& columns) {
  if (m_bCreated) return 0;
  int kind = Plinth::GetDbType();
  std::string defs = columns;
  if (defs.empty()) {
    size_t n = vBuffer.GetMemberCount();
    // Without given columns, each buffer member becomes an integer column named by position: three
    // members yield ID0, ID1 and ID2. Buffers with other types must pass their own definitions.
    for (size_t k = 0; k < n; ++k) {
      if (k == 0)
        defs += std::string(" ID0") + (kind == 2 ? " number(10,0)" : " int");
      else
        defs += "  , ID" + std::to_string(k) + (kind == 2 ? " number(10,0) " : " int ");
    }
  }
  dao::CorrectGrammar_ForColumnDefinitions_WhenCreateTable(defs);
  int32_t ret = static_cast<int32_t>(RunJoinedStatement("Questor::CKLDTempTableDAO::Create__ExecSql__branch_0",
                                                        {{"m_strTableName", m_strTableName}, {"strTmpSql", defs}}));
  if (ret != 0) {
    LogError(static_cast<uint32_t>(ret),
             std::string("Call Function return Error:") +
                 "CKLDTempTableDAO::Create__ExecSql(m_strTableName, strTmpSql)" + ": " + "create temp table fail",
             "Create");
    return ret;
  }
  // Set before the insert, so that the destructor also drops a table whose insert failed.
  m_bCreated = true;
  ret = Plinth::ExcBulkInsert(m_strTableName, vBuffer, iRowCount);
  if (ret != 0) {
    LogError(static_cast<uint32_t>(ret),
             std::string("Call Function return Error:") + "Plinth::ExcBulkInsert(m_strTableName, vBuffer, iRowCount)" +
                 ": " + "insert Data to temp table fail",
             "Create");
    return ret;
  }
  return 0;
}

}  // namespace Questor
