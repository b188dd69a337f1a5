// Templates: tbl_TelnetTemplate and the users' default templates.
#include <exception>

#include "DaoTransaction.h"
#include "DmfResChunnelParaDBOper.h"
#include "PlinthDb.h"
#include "StencilryHandlers.h"
#include "StencilryLog.h"
#include "StoreInternal.h"
#include "TelnetCrypt.h"
#include "TelnetRSA.h"
#include "TemplateIdGenerator.h"
#include "ZetoCommonDBUtility.h"
#include "dmf_res_asn.h"
#include "qconcordmgrtelnet.h"
#include "udao.h"

namespace stencilry {

namespace {

const char* const kTmplColumns[] = {"TemplateID",   "TemplateName",    "AuthMode",          "LoginUser",
                                    "LoginPwd",     "ProtocolVersion", "IsEnable",          "PrivilegeLevel",
                                    "PrivilegePwd", "LoginTimeout",    "ResponseTimeout",   "Port",
                                    "ProtocolType", "UserPrivateKey",  "UserPrivateKeyPwd", "TemplateType"};

std::string Str(const AsnOcts& o) { return o.str(); }

void FillRecord(const dmf_res_asn::AsnResTelnetPara& p, TelnetParaRecord& r) {
  r.AuthMode = static_cast<int32_t>(p.iAuthMode.Value());
  r.LoginUser = Str(p.strLoginUser);
  r.LoginPwd = Str(p.strLoginPwd);
  r.ProtocolVersion = static_cast<int32_t>(p.iProtocolVersion.Value());
  r.IsEnable = static_cast<int32_t>(p.iIsEnable.Value());
  r.PrivilegeLevel = static_cast<int32_t>(p.iPrivilegeLevel.Value());
  r.PrivilegePwd = Str(p.strPrivilegePwd);
  r.LoginTimeout = static_cast<int32_t>(p.iLoginTimeout.Value());
  r.ResponseTimeout = static_cast<int32_t>(p.iResponseTimeout.Value());
  r.Port = static_cast<int32_t>(p.iPort.Value());
  r.ProtocolType = static_cast<int32_t>(p.iProctocolType.Value());
  r.UserPrivateKey = Str(p.strUsePrivateKey);
  r.UserPrivateKeyPwd = Str(p.strUsePrivateKeyPwd);
}

// Stored-form credentials of a record that was not enciphered here (script
// import): placeholders for empty fields, and the stored-form length bound.
int CheckStoredForm(TelnetParaRecord& r) {
  for (SecretText* f : {&r.LoginPwd, &r.PrivilegePwd, &r.UserPrivateKey, &r.UserPrivateKeyPwd}) {
    if (f->empty()) *f = kEmptyPlaceholder;
    if (f->size() > kMaxStoredCredentialLen) return ERR_READ_OR_INSERT;
  }
  return 0;
}

// The values of a template row, in table order, referring to the record.
struct TmplRow {
  int32_t id = 0, type = 0;
  std::string name;
  ColumnValueMap Values(const TelnetParaRecord& r, const char* keyTooLong) const {
    ColumnValueMap values = detail::LoginColumnValues(r, keyTooLong);
    values.emplace("TemplateID", ColumnRef::Int(id));
    values.emplace("TemplateName", ColumnRef::Text(name));
    values.emplace("TemplateType", ColumnRef::Int(type));
    return values;
  }
};

int CountOf(const char* statement, const dao::CParamSet& p, const char* context) {
  dao::CSqlSession s;
  dao::CCursorTable cur;
  if (Plinth::GetDBErrCode(s.Select(statement, p, cur), context) != 0) return -1;
  int64_t n = 0;
  if (cur.FetchNextRow()) cur >> n;
  return n > 0 ? 1 : 0;
}

// The platform's administrator (ZetoCommonDBUtility::isAdmin).
bool IsAdministrator(uint32_t userId) { return ZetoCommonDBUtility::isAdmin(userId); }

// One row of the template selections into a message; false when a credential
// did not decipher (the field is then empty).
bool ReadTemplateRow(dao::CCursorTable& cur, bool decrypt, bool mask, dmf_res_asn::AsnResTelnetTmpl& out) {
  dmf_res_asn::AsnResTelnetPara& p = *out.oResTelnetPara;
  p.iPort = 23;
  int32_t id = 0, auth = 0, ver = 0, en = 0, lvl = 0, lto = 0, rto = 0, port = 23, proto = 0, type = 0;
  std::string name, user;
  TelnetParaRecord r;
  cur >> id >> name >> auth >> user >> r.LoginPwd.mutable_str() >> ver >> en >> lvl >> r.PrivilegePwd.mutable_str() >>
      lto >> rto;
  if (!cur.IsNull(11))
    cur >> port;
  else {
    int32_t skip = 0;
    cur >> skip;
  }
  cur >> proto;
  std::string key;
  cur >> key >> r.UserPrivateKeyPwd.mutable_str() >> type;
  if (!key.empty() && key.size() <= kMaxStoredCredentialLen) {
    r.UserPrivateKey = key;
  } else if (!key.empty()) {
    Log(1, "[DmfResChunnelParaDBOper::GetTelnetTmpl] strUserPrivateKey is too long or the length is zero\n");
  }
  WipeText(key);
  out.iTemplID = id;
  out.strTemplName = name;
  out.iTemplType.reset(new AsnInt(type));
  p.iAuthMode = auth;
  p.strLoginUser = user;
  p.iProtocolVersion = ver;
  p.iIsEnable = en;
  p.iPrivilegeLevel = lvl;
  p.iLoginTimeout = lto;
  p.iResponseTimeout = rto;
  p.iPort = port;
  p.iProctocolType = proto;
  r.TemplateID = id;
  bool ok = true;
  if (decrypt) ok = ZetoDecryptRecord(r) == 0;
  if (mask) {
    p.strLoginPwd = MaskCredential(r, r.LoginPwd);
    p.strPrivilegePwd = MaskCredential(r, r.PrivilegePwd);
    p.strUsePrivateKey = MaskCredential(r, r.UserPrivateKey);
    p.strUsePrivateKeyPwd = MaskCredential(r, r.UserPrivateKeyPwd);
  } else {
    p.strLoginPwd = r.LoginPwd.str();
    p.strPrivilegePwd = r.PrivilegePwd.str();
    p.strUsePrivateKey = r.UserPrivateKey.str();
    p.strUsePrivateKeyPwd = r.UserPrivateKeyPwd.str();
  }
  return ok;
}

}  // namespace

int DmfResChunnelParaDBOper::AddTelnetTmpl(const dmf_res_asn::AsnResTelnetTmpl& tmpl, uint32_t encryptMarker,
                                           bool fromScript) {
  const std::string name = tmpl.strTemplName.str();
  if (tmpl.iTemplType.get() == nullptr) return ERR_NO_TEMPLATE_TYPE;
  TmplRow row;
  row.name = name;
  const int32_t given = static_cast<int32_t>(tmpl.iTemplType.get()->Value());
  if (fromScript) {
    row.type = given;
  } else {
    uint32_t user = 0;
    if (GetCurrentUserID(user) != 0) return ERR_NO_USER;
    row.type = given == 1 ? static_cast<int32_t>(user) : given;
  }
  TelnetParaRecord r;
  FillRecord(*tmpl.oResTelnetPara, r);
  if (r.LoginUser.empty()) r.LoginUser = kEmptyPlaceholder;
  const int enc = encryptMarker == 0xFFFFFFFFu ? CheckStoredForm(r) : ZetoEncrypt(r);
  if (enc != 0) {
    Log(1, "[DmfResChunnelParaDBOper::AddTelnetTmpl]credential refused:%s,err=%d\n", name.c_str(), enc);
    return enc;
  }
  const int exist = IsExistTemplateName(0, name, 1);
  if (exist == ERR_DB_OPERATION) {
    Log(1, "[DmfResChunnelParaDBOper::AddTelnetTmpl]isexist:%s,err=%d\n", name.c_str(), exist);
    return ERR_DB_OPERATION;
  }
  if (exist != 0) {
    Log(1, "[DmfResChunnelParaDBOper::AddTelnetTmpl]exist:%s\n", name.c_str());
    return ERR_TEMPLATE_NAME_EXISTS;
  }
  row.id = static_cast<int32_t>(TemplateIdGenerator::Instance().NextID());
  dao::CSqlSession s;
  const std::vector<std::string> cols(std::begin(kTmplColumns), std::end(kTmplColumns));
  if (InsertOneTelnetRecord(s, McdbTable("tbl_TelnetTemplate"), cols,
                            row.Values(r, "AddTelnetTmpl:The length of strUsePrivateKey is too long!")) != 0) {
    Log(1, "[DmfResChunnelParaDBOper::AddTelnetTmpl]\n");
    return ERR_DB_OPERATION;
  }
  return 0;
}

int DmfResChunnelParaDBOper::ModifyTelnetTmpl(const dmf_res_asn::AsnResTelnetTmpl& tmpl) {
  TmplRow row;
  row.id = static_cast<int32_t>(tmpl.iTemplID.Value());
  row.name = tmpl.strTemplName.str();
  // Placeholders sent back ("-<template id>") stand for that template's stored values.
  dmf_res_asn::AsnResTelnetPara given = *tmpl.oResTelnetPara;
  RevertPasswd(given, 0, false);
  TelnetParaRecord r;
  FillRecord(given, r);
  WipeCredentialFields(given);
  r.TemplateID = row.id;
  const int enc = ZetoEncrypt(r);
  if (enc != 0) {
    Log(1, "[DmfResChunnelParaDBOper::ModifyTelnetTmpl]credential refused,tmpid=%d,err=%d\n", row.id, enc);
    return enc;
  }
  const int found = IsExistTemplateID(row.id);
  Log(1, "[DmfResChunnelParaDBOper::ModifyTelnetTmpl]IsExistTemplateID,tmpName=%s,tmpid=%d,err=%d\n", row.name.c_str(),
      row.id, found);
  if (found == ERR_NO_USER || found == ERR_DB_OPERATION) return found;
  if (found == 0) return ERR_TEMPLATE_NOT_EXIST;
  const int exist = IsExistTemplateName(row.id, row.name, 2);
  Log(1, "[DmfResChunnelParaDBOper::ModifyTelnetTmpl]IsExistTemplateName,tmpName=%s,tmpid=%d,err=%d\n",
      row.name.c_str(), row.id, exist);
  if (exist == ERR_DB_OPERATION) return exist;
  if (exist != 0) return ERR_TEMPLATE_NAME_EXISTS;
  dao::CSqlSession s;
  std::vector<std::string> cols(std::begin(kTmplColumns), std::end(kTmplColumns) - 1);  // TemplateType stays
  const int rc = UpdateOneTelnetRecord(s, McdbTable("tbl_TelnetTemplate"), cols, "TemplateID",
                                       row.Values(r, "ModifyTelnetTmpl: The length of strUsePrivateKey is too long!"));
  if (rc != 0) {
    Log(1, "[DmfResChunnelParaDBOper::ModifyTelnetTmpl]UpdateOneTelnetRecord,tmpName=%s,tmpid=%d,err=%d\n",
        row.name.c_str(), row.id, rc);
    return ERR_DB_OPERATION;
  }
  return 0;
}

int DmfResChunnelParaDBOper::DelTelnetTmpl(const std::list<int32_t>& ids) {
  if (ids.empty()) return 0;
  std::string sql;  // the delete text of the batch at hand
  try {
    dao::CSqlSession s;
    return dao::RunInTransaction(
        s,
        [&] {
          auto it = ids.begin();
          while (it != ids.end()) {
            std::vector<int64_t> batch;
            for (; it != ids.end() && batch.size() < 50; ++it) batch.push_back(*it);
            dao::CParamSet p;
            p.Set("ids", detail::IdListParam(batch));
            sql.clear();
            dao::CExecStatus st = s.JoinAnySql("DmfResChunnelParaDBOperDAO::DelTelnetTmpl__JoinSql", p, sql);
            if (st.IsOK()) {
              dao::CExecResult r;
              st = s.ExecSql_OnlyForFrame(
                  dao::AutoAssembleSqlID("dmf_res_chunnel_para_dboper", "DelTelnetImplDBOper", 868),
                  dao::SQL_TYPE_DELETE, sql, dao::no_param, r);
            }
            if (!st.IsOK()) {
              Log(1, "[DmfResChunnelParaDBOper::DelTelnetTmpl]db abnormal,%s\n", sql.c_str());
              return static_cast<int>(ERR_DB_OPERATION);
            }
            Log(1, "[DmfResChunnelParaDBOper::DelTelnetTmpl]succ,%s\n", sql.c_str());
          }
          return 0;
        },
        [](dao::TransactionStep, const dao::CExecStatus& st) {
          Plinth::GetDBErrCode(st, "Delete TelnetTmpl");
          return static_cast<int>(ERR_DB_OPERATION);
        });
  } catch (const std::exception&) {
    Log(1, "[DmfResChunnelParaDBOper::DelTelnetTmpl]oper abnormal,%s\n", sql.c_str());
    return ERR_DB_OPERATION;
  }
}

int DmfResChunnelParaDBOper::GetTelnetTmpl(dmf_res_asn::AsnResTelnetTmplLst& out, const TmplReadOptions& o) {
  uint32_t user = 0;
  if (!o.internal && GetCurrentUserID(user) != 0) return ERR_NO_USER;
  const char* base = "DmfResChunnelParaDBOperDAO::GetTelnetTmpl__ExecSql__branch_";
  std::string statement;
  dao::CParamSet p;
  if (!o.internal && !IsAdministrator(user)) {
    p.Set("iTemplType", dao::CParamValue(dao::CDbValue::Int(user)));
    if (o.exportSel) {
      statement = std::string(base) + "5";
    } else if (o.templateId >= 1) {
      statement = std::string(base) + "4";
      p.Set("iTmpltID", dao::CParamValue(dao::CDbValue::Int(o.templateId)));
    } else {
      statement = std::string(base) + "3";
    }
  } else if (o.exportSel) {
    statement = std::string(base) + "2";
  } else if (o.templateId > 0) {
    statement = std::string(base) + "1";
    p.Set("iTmpltID", dao::CParamValue(dao::CDbValue::Int(o.templateId)));
  } else {
    statement = std::string(base) + "0";
  }
  try {
    dao::CSqlSession s;
    dao::CCursorTable cur;
    const int64_t code = Plinth::GetDBErrCode(s.Select(statement, p, cur), "DmfResChunnelParaDBOper::GetTelnetTmpl");
    if (code != 0) {
      Log(1, "[DmfResChunnelParaDBOper::GetTelnetTmpl]db abnormal, errCode:%d\n", static_cast<int>(code));
      return ERR_DB_OPERATION;
    }
    bool allClear = true;
    while (cur.FetchNextRow()) {
      dmf_res_asn::AsnResTelnetTmpl t;
      if (!ReadTemplateRow(cur, o.decrypt, o.mask, t)) allClear = false;
      out.Append(t);
    }
    return allClear ? 0 : ERR_READ_OR_INSERT;
  } catch (const std::exception&) {
    Log(1, "[DmfResChunnelParaDBOper::GetTelnetTmpl]op abnormal\n");
    return ERR_DB_OPERATION;
  }
}

int DmfResChunnelParaDBOper::GetTelnetTmplEx(qconcordmgrtelnet::QAsnResTelnetTmplLst& out, bool decrypt) {
  dmf_res_asn::AsnResTelnetTmplLst all;
  TmplReadOptions o;
  o.decrypt = decrypt;
  o.internal = true;
  const int rc = GetTelnetTmpl(all, o);
  if (rc != 0) {
    LogError("DmfResChunnelParaDBOper::GetTelnetTmplEx", rc);
    return rc;
  }
  for (const dmf_res_asn::AsnResTelnetTmpl& t : all) {
    qconcordmgrtelnet::QAsnResTelnetTmpl* q = out.Append();
    q->iTemplID = t.iTemplID.Value();
    q->strTemplName = t.strTemplName;
    const dmf_res_asn::AsnResTelnetPara& a = *t.oResTelnetPara;
    qconcordmgrtelnet::QAsnResTelnetPara& b = *q->oResTelnetPara;
    b.iProctocolType = a.iProctocolType.Value();
    b.strUsePrivateKey = a.strUsePrivateKey;
    b.strUsePrivateKeyPwd = a.strUsePrivateKeyPwd;
    b.iAuthMode = a.iAuthMode.Value();
    b.strLoginUser = a.strLoginUser;
    b.strLoginPwd = a.strLoginPwd;
    b.iProtocolVersion = a.iProtocolVersion.Value();
    b.iIsEnable = a.iIsEnable.Value();
    b.iPrivilegeLevel = a.iPrivilegeLevel.Value();
    b.strPrivilegePwd = a.strPrivilegePwd;
    b.iLoginTimeout = a.iLoginTimeout.Value();
    b.iResponseTimeout = a.iResponseTimeout.Value();
    b.iPort = a.iPort.Value();
  }
  return 0;
}

int DmfResChunnelParaDBOper::GetTelnetTmplNameByID2(const std::string& idText, std::list<TemplateNameEntry>& out) {
  std::vector<int64_t> ids;
  if (!detail::ParseIdList(idText, ids)) return ERR_DB_OPERATION;  // ids are digits only
  dao::CParamSet p;
  p.Set("ids", detail::IdListParam(ids));
  dao::CSqlSession s;
  dao::CCursorTable cur;
  if (Plinth::GetDBErrCode(s.Select("GlobalDAO::GetTelnetTmplNameByID2__ExecSql", p, cur), "GetTelnetTmplNameByID2") !=
      0)
    return ERR_DB_OPERATION;
  while (cur.FetchNextRow()) {
    TemplateNameEntry e;
    cur >> e.TemplateID >> e.TemplateName >> e.TemplateType;
    out.push_back(e);
  }
  return 0;
}

int DmfResChunnelParaDBOper::GetTelnetTmplNameByIDList(const AsnSeqOf<AsnInt>& ids, std::list<TemplateNameEntry>& out) {
  if (ids.Count() == 0) return 0;
  int rc = 0;
  std::string text;
  size_t n = 0;
  for (auto it = ids.begin(); it != ids.end(); ++it) {
    text += (n == 0 ? "" : ",") + std::to_string(it->Value());
    if (++n == 50) {
      rc = GetTelnetTmplNameByID2(text, out);
      if (rc != 0) return rc;
      text.clear();
      n = 0;
    }
  }
  if (n > 0) rc = GetTelnetTmplNameByID2(text, out);
  return rc;
}

int DmfResChunnelParaDBOper::IsExistTemplateID(int32_t id) {
  uint32_t user = 0;
  if (GetCurrentUserID(user) != 0) return ERR_NO_USER;
  dao::CParamSet p;
  p.Set("iTemplateID", dao::CParamValue(dao::CDbValue::Int(id)));
  const char* statement = "DmfResChunnelParaDBOperDAO::IsExistTemplateID__ExecSql_0";
  if (!IsAdministrator(user)) {
    statement = "DmfResChunnelParaDBOperDAO::IsExistTemplateID__ExecSql_1";
    p.Set("iTemplType", dao::CParamValue(dao::CDbValue::Int(user)));
  }
  const int n = CountOf(statement, p, "DmfResChunnelParaDBOper::IsExistTemplateID");
  return n < 0 ? ERR_DB_OPERATION : n;
}

int DmfResChunnelParaDBOper::IsExistTemplateName(int32_t id, const std::string& name, int mode) {
  dao::CParamSet p;
  p.Set("strTemplateName", dao::CParamValue(dao::CDbValue::Text(name)));
  const char* statement = nullptr;
  if (mode == 1) {
    statement = "DmfResChunnelParaDBOperDAO::IsExistTemplateName__ExecSql__branch_1";
  } else if (mode == 2) {
    statement = "DmfResChunnelParaDBOperDAO::IsExistTemplateName__ExecSql__branch_0";
    p.Set("iTemplateID", dao::CParamValue(dao::CDbValue::Int(id)));
  } else {
    return 0;
  }
  const int n = CountOf(statement, p, "DmfResChunnelParaDBOper::IsExistTemplateName");
  return n < 0 ? ERR_DB_OPERATION : n;
}

int DmfResChunnelParaDBOper::GetMaxTemplateID(int32_t& out) {
  dao::CSqlSession s;
  dao::CCursorTable cur;
  if (Plinth::GetDBErrCode(s.Select("DmfResChunnelParaDBOperDAO::GetMaxTemplateID__ExecSql", dao::no_param, cur),
                           "DmfResChunnelParaDBOper::GetMaxTemplateID") != 0)
    return ERR_DB_OPERATION;
  out = 0;
  if (cur.FetchNextRow()) cur >> out;
  return 0;
}

int DmfResChunnelParaDBOper::GetDefaultTmpID(const std::string& name, int32_t& out) {
  try {
    dao::CSqlSession s;
    dao::CCursorTable cur;
    if (Plinth::GetDBErrCode(s.Select("DmfResChunnelParaDBOperDAO::GetDefaultTmpID__ExecSql", name, cur),
                             "DmfResChunnelParaDBOper::GetDefaultTmpID") != 0)
      return ERR_DB_OPERATION;
    while (cur.FetchNextRow()) cur >> out;
    return 0;
  } catch (const std::exception&) {
    return ERR_DB_OPERATION;
  }
}

int DmfResChunnelParaDBOper::SetDefaultTmpltByUser(int32_t userId, int32_t templateId) {
  dao::CSqlSession s;
  dao::CParamSet p;
  p.Set("userid", dao::CParamValue(dao::CDbValue::Int(userId)));
  // The user's old default and the new one are replaced together or not at all.
  return dao::RunInTransaction(
      s,
      [&] {
        int64_t rc =
            Plinth::GetDBErrCode(s.Delete("GlobalDAO::SetDefaultTmpltByUser__ExecSql", p), "SetDefaultTmpltByUser");
        if (rc == 0) {
          p.Set("tmpltid", dao::CParamValue(dao::CDbValue::Int(templateId)));
          rc = Plinth::GetDBErrCode(s.Insert("GlobalDAO::SetDefaultTmpltByUser__ExecSql_2", p),
                                    "SetDefaultTmpltByUser");
        }
        return static_cast<int>(rc);
      },
      [](dao::TransactionStep, const dao::CExecStatus& st) {
        return static_cast<int>(Plinth::GetDBErrCode(st, "SetDefaultTmpltByUser"));
      });
}

int DmfResChunnelParaDBOper::GetDefaultTmpltByUser(int32_t userId, int32_t& templateId, std::string& name) {
  dao::CSqlSession s;
  dao::CCursorTable cur;
  dao::CParamSet p;
  p.Set("userid", dao::CParamValue(dao::CDbValue::Int(userId)));
  const std::string context = "GlobalDAO::GetDefaultTmpltByUser__ExecSql userid=" + std::to_string(userId);
  const int64_t code =
      Plinth::GetDBErrCode(s.Select("GlobalDAO::GetDefaultTmpltByUser__ExecSql", p, cur), context.c_str());
  if (code != 0) return static_cast<int>(code);
  if (cur.FetchNextRow()) {
    cur >> templateId >> name;
    return 0;
  }
  std::list<TemplateNameEntry> entries;
  const int rc = GetTelnetTmplNameByID2("1", entries);
  if (entries.empty()) {
    Log(1, "[GetDefaultTmpltByUser]get default template error.\n");
    return ERR_NO_DATA;
  }
  templateId = entries.front().TemplateID;
  name = entries.front().TemplateName;
  return rc;
}

int DmfResChunnelParaDBOper::GetIPDevIndex(dmf_res_asn::AsnIPDevIndexLst&) { return 0; }

}  // namespace stencilry
