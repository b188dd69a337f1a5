// Bulk insertion through the data-access layer's frame path.

#include "dbbulkoper.h"

#include "DaoHelpers.h"
#include "DaoSession.h"
#include "PlinthTrace.h"

namespace Plinth {

namespace {
constexpr int32_t kBulkInsertFailed = 0x42000001;

// Table names may be qualified ("tempdb..t"); member names become
// placeholders and must stay plain words.
bool PlainName(const std::string& s, bool qualified) {
  if (s.empty()) return false;
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              (qualified && (c == '.' || c == '#'));
    if (!ok) return false;
  }
  return true;
}

int32_t PrivateExcBulkInsert(const std::string& table, refl::CGnlClass& vBuffer, int32_t iExcCount) {
  if (iExcCount == 0) {
    Trace("%s", "[ExcBulkInsert] failed, reason : 0 == iExcCount");
    return 0;
  }
  bool plain = PlainName(table, true);
  for (const auto& name : vBuffer.GetMemberNames()) plain = plain && PlainName(name, false);
  if (!plain) {
    Trace("[ExcBulkInsert] refused: table %s or a member name is not a plain name", table.c_str());
    return kBulkInsertFailed;
  }
  dao::CSqlSession session;
  std::string sql = BulkInsertText(table, vBuffer);
  Trace("[ExcBulkInsert] SQL:%s input Param: %s", sql.c_str(), vBuffer.AsString(1).c_str());
  std::string id = dao::AutoAssembleSqlID("dbbulkoper", "PrivateExcBulkInsert", 99);
  const refl::CGnlClass& params = vBuffer;
  dao::CExecStatus st = impl_dao::CSqlSession_Impl::ExecSql_OnlyForFrame_Impl(session, id, 1, sql, params);
  if (st.IsOK()) return 0;
  std::string line = std::string("[ExecSQL Failed]: ") + "status.Message: " + st.GetErrMsg() +
                     "status.errorCode: " + std::to_string(st.GetErrCode());
  Trace("%s", line.c_str());
  return kBulkInsertFailed;
}
}  // namespace

std::string BulkInsertText(const std::string& table, const refl::CGnlClass& vBuffer) {
  std::string sql = "insert into " + table + " values(";
  bool first = true;
  for (const auto& name : vBuffer.GetMemberNames()) {
    if (!first) sql += ",";
    first = false;
    sql += "{" + name + ".node}";
  }
  sql += ")";
  return sql;
}

int32_t ExcBulkInsert(const std::string& table, refl::CGnlClass& vBuffer, int32_t iExcCount) {
  int32_t ret = PrivateExcBulkInsert(table, vBuffer, iExcCount);
  if (ret != 0) Trace("[ExcBulkInsert] PrivateExcBulkInsert failed. iret = %d. ", ret);
  return ret;
}

}  // namespace Plinth
