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

InsertParams InsertParamsOf(const TEVerdanRecord& r) {
  InsertParams p;
  p.in_record_GetUserName = r.m_userName;
  p.record = r;
  p.strTmp = PreparedMemo(r.m_strMemo);
  return p;
}

UpdateParams UpdateParamsOf(const TEVerdanRecord& r) {
  UpdateParams p;
  p.record = r;
  p.strTmp = PreparedMemo(r.m_strMemo);
  return p;
}

void ReadRow(dao::CExecResult& r, TEVerdanRecord& rec) {
  uint8_t flag = 0;
  r >> rec.m_ipAddress >> flag >> rec.m_strMemo >> rec.m_NMID >> rec.m_strName >> rec.m_strOwner >> rec.m_sType >>
      rec.m_strUserLabel >> rec.m_userName >> rec.m_strCreateTime;
  rec.m_isVerdan = flag != 0;
}

// The text a statement member traces: the operation's, always naming the
// table as "MCDB..tbl_Verdan".
std::string MemberText(const std::string& sql) {
  std::string text = sql;
  const size_t at = text.find("MCDB.tbl_Verdan");
  if (at != std::string::npos) text.replace(at, 15, "MCDB..tbl_Verdan");
  return text;
}

// Runs one write statement; the failure line names the SQL text.
// kind: 0 insert, 1 update, 2 delete.
template <class P>
uint32_t Write(const char* member, const std::string& sql, const P& p, int kind) {
  CDAFuncTraceGuard guard(kSrc, __LINE__, member, "", "");
  guard.TraceSql(MemberText(sql));
  if (!IsEnableXDAOCode()) {
    verdan::Trace(1, "%s: data-access statements are switched off, nothing stored", member);
    return VERDAN_ERR_STATEMENTS_OFF;
  }
  dao::CSqlSession s;
  const std::string name = std::string("TEVerdanDBAccessDAO::") + member;
  dao::CExecStatus st = kind == 0 ? s.Insert(name, p) : kind == 1 ? s.Update(name, p) : s.Delete(name, p);
  const uint32_t rc = Code(st);
  if (rc == 0) return 0;
  if (kind == 0) verdan::Trace(1, "Execute Sql Failed!");
  if (kind == 1) verdan::Trace(1, "Execute Sql Failed11!");
  if (kind == 2) verdan::Trace(1, "Execute Sql Failed! SQL=%s", sql.c_str());
  return rc;
}

// Runs one read: the named statement, or the SQL text while statements are
// switched off (its only value is a number).
template <class P>
uint32_t Read(const char* member, const char* op, const std::string& sql, const P& p, dao::CSqlSession& s,
              dao::CExecResult& r) {
  CDAFuncTraceGuard guard(kSrc, __LINE__, member, "", "");
  guard.TraceSql(MemberText(sql));
  dao::CExecStatus st = IsEnableXDAOCode() ? s.Select(std::string("TEVerdanDBAccessDAO::") + member, p, r)
                                           : s.ExecSql_OnlyForFrame(dao::AutoAssembleSqlID(kSrc, op, __LINE__),
                                                                    dao::SQL_TYPE_ANY, sql, dao::no_param, r);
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
    dao::CSqlSession s;
    dao::CExecResult r;
    const uint32_t rc = Read("GetAllNMFromDB__JoinSql", "GetAllNMFromDB", sql, dao::no_param, s, r);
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
    dao::CSqlSession s;
    dao::CExecResult r;
    const uint32_t rc = Read("GetNMFromDB__JoinSql", "GetNMFromDB", sql, nmId, s, r);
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
    return Write("InsertNM2DB__ExecSql", SqlText(SQL_INSERT, record, Plinth::GetDbType()), InsertParamsOf(record), 0);
  } catch (...) {
    verdan::Trace(1, "TEVerdanDBAccess::InsertNM2DB  Failed! SQL");
    return VERDAN_ERR_DB_EXCEPTION;
  }
}

uint32_t TEVerdanDBAccess::UpdateNM2DB(const TEVerdanRecord& record) {
  try {
    return Write("UpdateNM2DB__ExecSql", SqlText(SQL_UPDATE, record, Plinth::GetDbType()), UpdateParamsOf(record), 1);
  } catch (...) {
    verdan::Trace(1, "TEVerdanDBAccess::UpdateNM2DB  Failed! SQL");
    return VERDAN_ERR_DB_EXCEPTION;
  }
}

uint32_t TEVerdanDBAccess::DeleteNM2DB(uint64_t nmId) {
  try {
    TEVerdanRecord key;
    key.m_NMID = nmId;
    return Write("DeleteNM2DB_2__ExecSql", SqlText(SQL_DELETE, key, Plinth::GetDbType()), nmId, 2);
  } catch (...) {
    verdan::Trace(1, "TEVerdanDBAccess::DeleteNM2DB  Failed! SQL");
    return VERDAN_ERR_DB_EXCEPTION;
  }
}

uint32_t TEVerdanDBAccess::DeleteNM2DB(const TEVerdanRecord& record) {
  try {
    return Write("DeleteNM2DB__ExecSql", SqlText(SQL_DELETE, record, Plinth::GetDbType()), record, 2);
  } catch (...) {
    verdan::Trace(1, "TEVerdanDBAccess::DeleteNM2DB  Failed! SQL");
    return VERDAN_ERR_DB_EXCEPTION;
  }
}

// The module's statements, registered when the library is loaded.
static dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_catalogue(
    dao::CataloguePathBesideModule(&g_catalogue, "sql/verdan.xml"));
