// Shared pieces of the storage: table names, the tables, the current user,
// the catalogue and the row builders.
#include <exception>

#include "DmfResChunnelParaDBOper.h"
#include "PlinthDb.h"
#include "PlinthSecurity.h"
#include "StencilryLog.h"
#include "StoreInternal.h"
#include "VUDOText.h"
#include "ZETOCheckAccess.h"
#include "udao.h"

namespace stencilry {

namespace {
dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_catalogue(
    dao::CataloguePathBesideModule(&g_catalogue, "sql/stencilry.xml"));
}  // namespace

std::string McdbTable(const char* table) { return Plinth::CombineDbNameObject("MCDB", table); }

namespace detail {

bool ParseIdList(const std::string& text, std::vector<int64_t>& ids) {
  ids.clear();
  size_t i = 0;
  while (i <= text.size()) {
    size_t j = text.find(',', i);
    if (j == std::string::npos) j = text.size();
    std::string item = text.substr(i, j - i);
    const size_t b = item.find_first_not_of(" \t");
    const size_t e = item.find_last_not_of(" \t");
    item = b == std::string::npos ? std::string() : item.substr(b, e - b + 1);
    if (item.empty() || item.size() > 10 || item.find_first_not_of("0123456789") != std::string::npos) return false;
    ids.push_back(std::stoll(item));
    i = j + 1;
  }
  return !ids.empty();
}

dao::CParamValue IdListParam(const std::vector<int64_t>& ids) {
  std::vector<dao::CDbValue> v;
  v.reserve(ids.size());
  for (int64_t id : ids) v.push_back(dao::CDbValue::Int(id));
  return dao::CParamValue::List(std::move(v));
}

ColumnValueMap LoginColumnValues(const TelnetParaRecord& r, const char* keyTooLong) {
  // An enciphered private key without a byte is stored as one zero byte,
  // with the line. The bound of 6144 bytes holds for the key as given (its
  // enciphered form is longer and is stored whole: cutting it to a zero byte
  // would lose the key). The values refer to their storage: the substitute
  // is a constant.
  static const std::string kZeroByte(1, '\0');
  const std::string& key = r.UserPrivateKey.str();
  const bool fits = !key.empty();
  if (!fits) Log(1, "%s\n", keyTooLong);
  return {{"AuthMode", ColumnRef::Int(r.AuthMode)},
          {"LoginUser", ColumnRef::Text(r.LoginUser.str())},
          {"LoginPwd", ColumnRef::Text(r.LoginPwd.str())},
          {"ProtocolVersion", ColumnRef::Int(r.ProtocolVersion)},
          {"IsEnable", ColumnRef::Int(r.IsEnable)},
          {"PrivilegeLevel", ColumnRef::Int(r.PrivilegeLevel)},
          {"PrivilegePwd", ColumnRef::Text(r.PrivilegePwd.str())},
          {"LoginTimeout", ColumnRef::Int(r.LoginTimeout)},
          {"ResponseTimeout", ColumnRef::Int(r.ResponseTimeout)},
          {"Port", ColumnRef::Int(r.Port)},
          {"ProtocolType", ColumnRef::Int(r.ProtocolType)},
          {"UserPrivateKey", ColumnRef::Binary(fits ? key : kZeroByte)},
          {"UserPrivateKeyPwd", ColumnRef::Text(r.UserPrivateKeyPwd.str())}};
}

}  // namespace detail

int DmfResChunnelParaDBOper::CreateTables() {
  dao::CSqlSession s;
  for (const char* name :
       {"StencilryTablesDAO::CreateTelnetTemplate__ExecSql", "StencilryTablesDAO::CreateTelnetPara__ExecSql",
        "StencilryTablesDAO::CreateLinkIPInfo__ExecSql"}) {
    if (Plinth::GetDBErrCode(s.ExecAnySql(name, dao::no_param), "DmfResChunnelParaDBOper::CreateTables") != 0)
      return ERR_DB_OPERATION;
  }
  return 0;
}

int DmfResChunnelParaDBOper::GetCurrentUserID(uint32_t& userId) {
  // The token of the current message, then the user of that verified token;
  // a server process has no user.
  std::string token;
  if (Plinth::CheckTokenValid(nullptr, token) != 0 || token.empty()) {
    Log(1, "get token fail\n");
    return ERR_NO_USER;
  }
  unsigned int uid = 0;
  if (ZETOCheckAccess::getUserIDfromToken(token, uid) != 0) {
    Log(1, "get userid fail\n");
    return ERR_NO_USER;
  }
  userId = uid;
  return 0;
}

namespace {

// The named parameters of the listed columns; a column without a value is
// left unbound, and the statement's execution then reports it.
dao::CParamSet ValuesOf(const std::vector<std::string>& columns, const ColumnValueMap& values) {
  dao::CParamSet p;
  for (const std::string& c : columns) {
    auto it = values.find(c);
    if (it == values.end() || it->second.ref == nullptr) continue;
    const ColumnRef& r = it->second;
    switch (r.kind) {
      case ColumnRef::INT32:
        p.Set(c, dao::CParamValue(dao::CDbValue::Int(*static_cast<const int32_t*>(r.ref))));
        break;
      case ColumnRef::TEXT:
        p.Set(c, dao::CParamValue(dao::CDbValue::Text(*static_cast<const std::string*>(r.ref))));
        break;
      case ColumnRef::BINARY:
        p.Set(c, dao::CParamValue(dao::CDbValue::Blob(*static_cast<const std::string*>(r.ref))));
        break;
    }
  }
  return p;
}

}  // namespace

int DmfResChunnelParaDBOper::InsertOneTelnetRecord(dao::CSqlSession& session, const std::string& table,
                                                   const std::vector<std::string>& columns,
                                                   const ColumnValueMap& values) {
  try {
    std::string sql = "insert into " + table + " values (";
    for (size_t i = 0; i < columns.size(); ++i) sql += (i == 0 ? "{" : ",{") + columns[i] + "}";
    sql += ")";
    dao::CParamSet p = ValuesOf(columns, values);
    const std::string id = dao::AutoAssembleSqlID("dmf_res_chunnel_para_dboper", "InsertOneTelnetRecord", 1345);
    dao::CExecResult r;
    const int64_t code = session.ExecSql_OnlyForFrame(id, dao::SQL_TYPE_INSERT, sql, p, r).GetErrCode();
    if (code != 0) {
      Log(1, "[DmfResChunnelParaDBOper::InsertOneTelnetRecord]ret:%ld\n", static_cast<long>(code));
      return ERR_READ_OR_INSERT;
    }
    return 0;
  } catch (const std::exception&) {
    return ERR_READ_OR_INSERT;
  }
}

int DmfResChunnelParaDBOper::UpdateOneTelnetRecord(dao::CSqlSession& session, const std::string& table,
                                                   const std::vector<std::string>& columns,
                                                   const std::string& keyColumn, const ColumnValueMap& values) {
  try {
    std::string sql = "update " + table + " set ";
    bool haveKey = false, first = true;
    for (const std::string& c : columns) {
      if (c == keyColumn) {
        haveKey = true;
        continue;
      }
      sql += (first ? "" : ",") + VUDO_util::TEFormat("%s={%s}", c.c_str(), c.c_str());
      first = false;
    }
    if (!haveKey) return ERR_DB_OPERATION;  // no update without a key
    sql += " where " + VUDO_util::TEFormat("%s={%s}", keyColumn.c_str(), keyColumn.c_str());
    dao::CParamSet p = ValuesOf(columns, values);
    const std::string id = dao::AutoAssembleSqlID("dmf_res_chunnel_para_dboper", "UpdateOneTelnetRecord", 1299);
    dao::CExecResult r;
    return session.ExecSql_OnlyForFrame(id, dao::SQL_TYPE_UPDATE, sql, p, r).GetErrCode() == 0 ? 0 : ERR_DB_OPERATION;
  } catch (const std::exception&) {
    return ERR_DB_OPERATION;
  }
}

}  // namespace stencilry
