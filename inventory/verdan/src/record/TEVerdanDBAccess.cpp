// The NM table: one named statement per operation, every value bound (a memo
// is stored as typed). The SQL text each statement stands for is traced.
#include "DaoCatalogue.h"
#include "DaoTrace.h"
#include "PlinthDb.h"
#include "SatchelUtil.h"
#include "TEVerdanRecord.h"
#include "VerdanDebug.h"
#include "quillet.h"
#include "udao.h"

namespace {

const char* const kSrc = "tnverdanDBAccess";

std::string Q(const std::string& s) { return "'" + ns_satchel::EscapeSqlChar(s) + "'"; }

// An id or address in SQL text: the bigint the column holds for it.
std::string N(uint64_t v) { return std::to_string(static_cast<long long>(v)); }

// The status's error code; a failed status without a code of its own is not
// taken for success.
uint32_t Code(const dao::CExecStatus& st) {
  if (st.IsOK()) return 0;
  const int64_t c = st.GetErrCode();
  return c == 0 ? VERDAN_ERR_DB_EXCEPTION : static_cast<uint32_t>(c);
}

// A memo with each single quote doubled, the search going on behind each
// inserted pair: the statements' "strTmp".
std::string PreparedMemo(const std::string& memo) {
  std::string out = memo;
  for (size_t at = out.find('\''); at != std::string::npos; at = out.find('\'', at + 2)) out.insert(at, 1, '\'');
  return out;
}

// The parameters of the insert ("in_record_GetUserName", "record", "strTmp")
// and of the update ("record", "strTmp"). The statements store the record's
// own memo: "strTmp" is ready to stand between quotes in SQL text, and bound
// as a value it would store each quote twice.
struct InsertParams {
  std::string in_record_GetUserName;
  TEVerdanRecord record;
  std::string strTmp;
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot) {
    return refl::CClassInfor::InitClassInfor(slot, "TEVerdanDBAccessDAOInsertParams", sizeof(InsertParams),
                                             refl::ReflCreateOf<InsertParams>, refl::ReflDestroyOf<InsertParams>,
                                             &ReflRegister);
  }
  static void ReflRegister(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
    REFL_FIELD(ci, a, InsertParams, in_record_GetUserName);
    REFL_FIELD(ci, a, InsertParams, record);
    REFL_FIELD(ci, a, InsertParams, strTmp);
  }
};

struct UpdateParams {
  TEVerdanRecord record;
  std::string strTmp;
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot) {
    return refl::CClassInfor::InitClassInfor(slot, "TEVerdanDBAccessDAOUpdateParams", sizeof(UpdateParams),
                                             refl::ReflCreateOf<UpdateParams>, refl::ReflDestroyOf<UpdateParams>,
                                             &ReflRegister);
  }
  static void ReflRegister(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
    REFL_FIELD(ci, a, UpdateParams, record);
    REFL_FIELD(ci, a, UpdateParams, strTmp);
  }
};

void ReadRow(dao::CExecResult& r, TEVerdanRecord& rec) {
  uint8_t flag = 0;
  r >> rec.m_ipAddress >> flag >> rec.m_strMemo >> rec.m_NMID >> rec.m_strName >> rec.m_strOwner >> rec.m_sType >>
      rec.m_strUserLabel >> rec.m_userName >> rec.m_strCreateTime;
  rec.m_isVerdan = flag != 0;
}

// The kind of a write, which names its failure line.
enum WriteKind { kInsert, kUpdate, kDelete };

}  // namespace

// The statements of the NM table, one member each, named as their
// statements. Each member builds the operation's SQL text naming the table
// "MCDB..tbl_Verdan" and traces it; the write members run their statement
// and keep its status, the join members leave the text to run in their
// string. With the statements switched off nothing runs.
class TEVerdanDBAccessDAO {
 public:
  void DeleteNM2DB_2__ExecSql(uint64_t nmId) {
    TEVerdanRecord key;
    key.m_NMID = nmId;
    CDAFuncTraceGuard guard(kSrc, __LINE__, "DeleteNM2DB_2__ExecSql", "", "");
    guard.TraceSql(TEVerdanDBAccess::SqlText(TEVerdanDBAccess::SQL_DELETE, key, 0), __LINE__);
    if (!On("DeleteNM2DB_2__ExecSql")) return;
    dao::CSqlSession s;
    m_status = s.Delete("TEVerdanDBAccessDAO::DeleteNM2DB_2__ExecSql", nmId);
  }
  void DeleteNM2DB__ExecSql(const TEVerdanRecord& record) {
    CDAFuncTraceGuard guard(kSrc, __LINE__, "DeleteNM2DB__ExecSql", "", "");
    guard.TraceSql(TEVerdanDBAccess::SqlText(TEVerdanDBAccess::SQL_DELETE, record, 0), __LINE__);
    if (!On("DeleteNM2DB__ExecSql")) return;
    dao::CSqlSession s;
    m_status = s.Delete("TEVerdanDBAccessDAO::DeleteNM2DB__ExecSql", record);
  }
  void UpdateNM2DB__ExecSql(const TEVerdanRecord& record, const std::string& strTmp) {
    CDAFuncTraceGuard guard(kSrc, __LINE__, "UpdateNM2DB__ExecSql", "", "");
    guard.TraceSql(TEVerdanDBAccess::SqlText(TEVerdanDBAccess::SQL_UPDATE, record, 0), __LINE__);
    if (!On("UpdateNM2DB__ExecSql")) return;
    UpdateParams p;
    p.record = record;
    p.strTmp = strTmp;
    dao::CSqlSession s;
    m_status = s.Update("TEVerdanDBAccessDAO::UpdateNM2DB__ExecSql", p);
  }
  void InsertNM2DB__ExecSql(const TEVerdanRecord& record, const std::string& userName, const std::string& strTmp) {
    CDAFuncTraceGuard guard(kSrc, __LINE__, "InsertNM2DB__ExecSql", "", "");
    guard.TraceSql(TEVerdanDBAccess::SqlText(TEVerdanDBAccess::SQL_INSERT, record, 0), __LINE__);
    if (!On("InsertNM2DB__ExecSql")) return;
    InsertParams p;
    p.in_record_GetUserName = userName;
    p.record = record;
    p.strTmp = strTmp;
    dao::CSqlSession s;
    m_status = s.Insert("TEVerdanDBAccessDAO::InsertNM2DB__ExecSql", p);
  }
  void GetAllNMFromDB__JoinSql(std::string& sql) {
    sql = TEVerdanDBAccess::SqlText(TEVerdanDBAccess::SQL_READ_ALL, TEVerdanRecord(), 0);
    CDAFuncTraceGuard guard(kSrc, __LINE__, "GetAllNMFromDB__JoinSql", "", "");
    guard.TraceSql(sql, __LINE__);
    if (!IsEnableXDAOCode()) return;
    dao::CSqlSession s;
    s.JoinAnySql("TEVerdanDBAccessDAO::GetAllNMFromDB__JoinSql", dao::no_param, sql);
  }
  void GetNMFromDB__JoinSql(std::string& sql, uint64_t nmId) {
    TEVerdanRecord key;
    key.m_NMID = nmId;
    sql = TEVerdanDBAccess::SqlText(TEVerdanDBAccess::SQL_READ_ONE, key, 0);
    CDAFuncTraceGuard guard(kSrc, __LINE__, "GetNMFromDB__JoinSql", "", "");
    guard.TraceSql(sql, __LINE__);
    if (!IsEnableXDAOCode()) return;
    dao::CSqlSession s;
    s.JoinAnySql("TEVerdanDBAccessDAO::GetNMFromDB__JoinSql", nmId, sql);
  }

  dao::CCursorTable m_cursor;
  dao::CExecStatus m_status;
  // The statements were switched off: the write stored nothing.
  bool m_switchedOff = false;

 private:
  bool On(const char* member) {
    if (IsEnableXDAOCode()) return true;
    verdan::Trace(1, "%s: data-access statements are switched off, nothing stored", member);
    m_switchedOff = true;
    return false;
  }
};

namespace {

// The outcome of a write member: 0, the status's code with the operation's
// failure line, or VERDAN_ERR_STATEMENTS_OFF when nothing ran.
uint32_t WriteResult(const TEVerdanDBAccessDAO& dao, WriteKind kind, const std::string& sql) {
  if (dao.m_switchedOff) return VERDAN_ERR_STATEMENTS_OFF;
  const uint32_t rc = Code(dao.m_status);
  if (rc == 0) return 0;
  if (kind == kInsert) verdan::Trace(1, "Execute Sql Failed!");
  if (kind == kUpdate) verdan::Trace(1, "Execute Sql Failed11!");
  if (kind == kDelete) verdan::Trace(1, "Execute Sql Failed! SQL=%s", sql.c_str());
  return rc;
}

// Runs the text a join member gave (the operation's own text while the
// statements are switched off) into the cursor; a failure is written with
// the operation's SQL text.
uint32_t RunRead(const char* op, int line, const std::string& text, const std::string& sql, dao::CSqlSession& s,
                 dao::CCursorTable& cursor) {
  dao::CExecStatus st =
      s.ExecSql_OnlyForFrame(dao::AutoAssembleSqlID(kSrc, op, line), dao::SQL_TYPE_ANY, text, dao::no_param, cursor);
  const uint32_t rc = Code(st);
  if (rc != 0) verdan::Trace(1, "execute sql failed! sql = %s", sql.c_str());
  return rc;
}

}  // namespace

refl::CClassInfor* TEVerdanRecord::ReflInitClassInfor(refl::CClassInfor*& slot) {
  return refl::CClassInfor::InitClassInfor(slot, "TEVerdanRecord", sizeof(TEVerdanRecord),
                                           refl::ReflCreateOf<TEVerdanRecord>, refl::ReflDestroyOf<TEVerdanRecord>,
                                           &TEVerdanRecord::ReflRegister);
}

void TEVerdanRecord::ReflRegister(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
  REFL_FIELD(ci, a, TEVerdanRecord, m_NMID);
  REFL_FIELD(ci, a, TEVerdanRecord, m_sType);
  REFL_FIELD(ci, a, TEVerdanRecord, m_strName);
  REFL_FIELD(ci, a, TEVerdanRecord, m_strMemo);
  REFL_FIELD(ci, a, TEVerdanRecord, m_isVerdan);
  REFL_FIELD(ci, a, TEVerdanRecord, m_ipAddress);
  REFL_FIELD(ci, a, TEVerdanRecord, m_strMasterName);
  REFL_FIELD(ci, a, TEVerdanRecord, m_strIpAddress);
  REFL_FIELD(ci, a, TEVerdanRecord, m_iMasterState);
  REFL_FIELD(ci, a, TEVerdanRecord, m_strSlaveName);
  REFL_FIELD(ci, a, TEVerdanRecord, m_strSlaveIpAddress);
  REFL_FIELD(ci, a, TEVerdanRecord, m_iSlaveState);
  REFL_FIELD(ci, a, TEVerdanRecord, m_strOwner);
  REFL_FIELD(ci, a, TEVerdanRecord, m_strUserLabel);
  REFL_FIELD(ci, a, TEVerdanRecord, m_userName);
  REFL_FIELD(ci, a, TEVerdanRecord, m_strCreateTime);
}

std::string TEVerdanDBAccess::SqlText(SqlOp op, const TEVerdanRecord& r, int dbKind) {
  const std::string flag = r.m_isVerdan ? "1" : "0";
  std::string text;
  switch (op) {
    case SQL_READ_ALL:
      text =
          "select iPAddress,iIsVerdan,strMemo,iNMID,strNMName,"
          "strOwner,iDevType,strUserLabel,strUserName,strCreateTime from MCDB..tbl_Verdan  order by iNMID";
      break;
    case SQL_READ_ONE:
      text =
          "select iPAddress,iIsVerdan,strMemo,iNMID,strNMName,"
          "strOwner,iDevType,strUserLabel,strUserName,strCreateTime from MCDB..tbl_Verdan where iNMID=" +
          N(r.m_NMID);
      break;
    case SQL_DELETE:
      text = "delete from MCDB..tbl_Verdan where iNMID=" + N(r.m_NMID);
      break;
    case SQL_UPDATE:
      text = "update MCDB..tbl_Verdan set strNMName='" + ns_satchel::EscapeSqlChar(r.m_strName) + "',strMemo='" +
             ns_satchel::EscapeSqlChar(PreparedMemo(r.m_strMemo)) + "',iIsVerdan=" + flag +
             ",iPAddress=" + N(r.m_ipAddress) + ", strUserLabel='" + ns_satchel::EscapeSqlChar(r.m_strUserLabel) +
             "', strOwner='" + ns_satchel::EscapeSqlChar(r.m_strOwner) + "' " + "where iNMID=" + N(r.m_NMID);
      break;
    case SQL_INSERT:
      text =
          "insert into MCDB..tbl_Verdan (iPAddress,iIsVerdan,iNMID, iDevType, "
          "strNMName,strOwner,strMemo,strUserLabel,strUserName,strCreateTime) values(" +
          N(r.m_ipAddress) + "," + flag + "," + N(r.m_NMID) + "," + std::to_string(r.m_sType) + "," + Q(r.m_strName) +
          "," + Q(r.m_strOwner) + "," + Q(PreparedMemo(r.m_strMemo)) + "," + Q(r.m_strUserLabel) + "," +
          Q(r.m_userName) + "," + Q(r.m_strCreateTime) + ")";
      break;
  }
  // The texts name the table in the form of every kind but 2.
  if (dbKind == 2) text.replace(text.find("MCDB..tbl_Verdan"), 16, TableName(dbKind));
  return text;
}

uint32_t TEVerdanDBAccess::CreateTable() {
  dao::CSqlSession s;
  return Code(s.ExecAnySql("TEVerdanDBAccessDAO::Create__ExecSql", dao::no_param));
}

uint32_t TEVerdanDBAccess::GetAllNMFromDB(std::vector<TEVerdanRecord>& records) {
  try {
    const std::string sql = SqlText(SQL_READ_ALL, TEVerdanRecord(), Plinth::GetDbType());
    std::string text;
    TEVerdanDBAccessDAO().GetAllNMFromDB__JoinSql(text);
    if (!IsEnableXDAOCode()) text = sql;
    dao::CSqlSession s;
    dao::CCursorTable r;
    const uint32_t rc = RunRead("GetAllNMFromDB", __LINE__, text, sql, s, r);
    if (rc != 0) return rc;
    records.clear();
    while (r.FetchNextRow()) {
      TEVerdanRecord rec;
      ReadRow(r, rec);
      records.push_back(rec);
    }
    return 0;
  } catch (...) {
    verdan::Trace(1, "TEVerdanDBAccess::GetAllNMFromDB  Failed! SQL");
    return VERDAN_ERR_DB_EXCEPTION;
  }
}

uint32_t TEVerdanDBAccess::GetNMFromDB(TEVerdanRecord& record, uint64_t nmId) {
  try {
    TEVerdanRecord key;
    key.m_NMID = nmId;
    const std::string sql = SqlText(SQL_READ_ONE, key, Plinth::GetDbType());
    std::string text;
    TEVerdanDBAccessDAO().GetNMFromDB__JoinSql(text, nmId);
    if (!IsEnableXDAOCode()) text = sql;
    dao::CSqlSession s;
    dao::CCursorTable r;
    const uint32_t rc = RunRead("GetNMFromDB", __LINE__, text, sql, s, r);
    if (rc != 0) return rc;
    if (r.FetchNextRow()) ReadRow(r, record);
    return 0;
  } catch (...) {
    verdan::Trace(1, "TEVerdanDBAccess::GetNMFromDB  Failed! SQL");
    return VERDAN_ERR_DB_EXCEPTION;
  }
}

uint32_t TEVerdanDBAccess::InsertNM2DB(const TEVerdanRecord& record) {
  try {
    const std::string sql = SqlText(SQL_INSERT, record, Plinth::GetDbType());
    const std::string prepared = PreparedMemo(record.m_strMemo);
    const std::string userName = record.m_userName;
    TEVerdanDBAccessDAO dao;
    dao.InsertNM2DB__ExecSql(record, userName, prepared);
    return WriteResult(dao, kInsert, sql);
  } catch (...) {
    verdan::Trace(1, "TEVerdanDBAccess::InsertNM2DB  Failed! SQL");
    return VERDAN_ERR_DB_EXCEPTION;
  }
}

uint32_t TEVerdanDBAccess::UpdateNM2DB(const TEVerdanRecord& record) {
  try {
    const std::string sql = SqlText(SQL_UPDATE, record, Plinth::GetDbType());
    const std::string prepared = PreparedMemo(record.m_strMemo);
    TEVerdanDBAccessDAO dao;
    dao.UpdateNM2DB__ExecSql(record, prepared);
    return WriteResult(dao, kUpdate, sql);
  } catch (...) {
    verdan::Trace(1, "TEVerdanDBAccess::UpdateNM2DB  Failed! SQL");
    return VERDAN_ERR_DB_EXCEPTION;
  }
}

uint32_t TEVerdanDBAccess::DeleteNM2DB(uint64_t nmId) {
  try {
    TEVerdanRecord key;
    key.m_NMID = nmId;
    const std::string sql = SqlText(SQL_DELETE, key, Plinth::GetDbType());
    TEVerdanDBAccessDAO dao;
    dao.DeleteNM2DB_2__ExecSql(nmId);
    return WriteResult(dao, kDelete, sql);
  } catch (...) {
    verdan::Trace(1, "TEVerdanDBAccess::DeleteNM2DB  Failed! SQL");
    return VERDAN_ERR_DB_EXCEPTION;
  }
}

uint32_t TEVerdanDBAccess::DeleteNM2DB(const TEVerdanRecord& record) {
  try {
    const std::string sql = SqlText(SQL_DELETE, record, Plinth::GetDbType());
    TEVerdanDBAccessDAO dao;
    dao.DeleteNM2DB__ExecSql(record);
    return WriteResult(dao, kDelete, sql);
  } catch (...) {
    verdan::Trace(1, "TEVerdanDBAccess::DeleteNM2DB  Failed! SQL");
    return VERDAN_ERR_DB_EXCEPTION;
  }
}

// The module's statements, registered when the library is loaded.
static dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_catalogue(
    dao::CataloguePathBesideModule(&g_catalogue, "sql/verdan.xml"));
