// Parameters of NEs: tbl_TelnetPara, and the topology check before a write.
#include <json/json.h>

#include <algorithm>
#include <exception>
#include <set>

#include "DmfResChunnelParaDBOper.h"
#include "JsonUtils.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "MapWright.h"
#include "NETPHttpMsg.h"
#include "PlinthDb.h"
#include "PlinthProcess.h"
#include "StencilryLog.h"
#include "StoreInternal.h"
#include "TelnetCrypt.h"
#include "VUDOText.h"
#include "asndevproperties.h"
#include "dmf_res_asn.h"
#include "dmf_res_private_asn.h"
#include "udao.h"

namespace stencilry {

namespace {

const size_t kChunk = 50;
const char* const kParaColumns[] = {"DevID",           "AuthMode",         "LoginUser",      "LoginPwd",
                                    "ProtocolVersion", "IsEnable",         "PrivilegeLevel", "PrivilegePwd",
                                    "LoginTimeout",    "ResponseTimeout",  "Port",           "ProtocolType",
                                    "UserPrivateKey",  "UserPrivateKeyPwd"};

std::string TrimBlank(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// One row of the parameter selections; false when the row is not asked for.
bool ReadParaRow(dao::CCursorTable& cur, std::list<uint32_t>& notFound, TelnetParaRecord& r) {
  int32_t dev = 0;
  std::string user, key;
  cur >> dev >> r.AuthMode >> user >> r.LoginPwd.mutable_str() >> r.ProtocolVersion >> r.IsEnable >> r.PrivilegeLevel >>
      r.PrivilegePwd.mutable_str() >> r.LoginTimeout >> r.ResponseTimeout;
  r.Port = 23;
  if (!cur.IsNull(10)) {
    cur >> r.Port;
  } else {
    int32_t skip = 0;
    cur >> skip;
  }
  cur >> r.ProtocolType >> key >> r.UserPrivateKeyPwd.mutable_str();
  auto it = std::find(notFound.begin(), notFound.end(), static_cast<uint32_t>(dev));
  if (it == notFound.end()) {
    WipeText(key);
    return false;
  }
  notFound.erase(it);
  r.DevID = dev;
  r.LoginUser = TrimBlank(user).empty() ? std::string() : user;
  if (!key.empty() && key.size() <= kMaxStoredCredentialLen) {
    r.UserPrivateKey = key;
  } else if (!key.empty()) {
    Log(1, "DmfResChunnelParaDBOper::GetTelnetPara the size of szUsePrivateKey is too long or is zero\n");
  }
  WipeText(key);
  return true;
}

}  // namespace

void DmfResChunnelParaDBOper::GenLoopConditionForGetTelPara(const std::list<uint32_t>& nes,
                                                            std::list<uint32_t>& notFound, std::string& condition,
                                                            bool& useCondition) {
  useCondition = !nes.empty() && nes.size() <= kChunk;
  notFound.insert(notFound.end(), nes.begin(), nes.end());
  notFound.sort();
  notFound.unique();
  condition.clear();
  if (!useCondition) return;
  for (uint32_t id : nes) condition += (condition.empty() ? "" : ",") + std::to_string(id);
}

namespace {

// The rows of the NEs, in selections of at most 50 ids: 0, or
// ERR_READ_OR_INSERT when a selection failed, which ends the read with the
// rows read before it. `undeciphered` is set when a credential read did not
// decipher (that field is empty, the read goes on).
int ReadTelnetPara(const std::list<uint32_t>& nes, std::list<uint32_t>& notFound, TelnetParaRecordList& out,
                   bool decrypt, bool& undeciphered) {
  if (nes.size() > kChunk) {
    // An NE named twice is read once, in the order first named.
    std::list<uint32_t> unique;
    std::set<uint32_t> seen;
    for (uint32_t id : nes)
      if (seen.insert(id).second) unique.push_back(id);
    if (unique.size() <= kChunk) return ReadTelnetPara(unique, notFound, out, decrypt, undeciphered);
    auto it = unique.begin();
    while (it != unique.end()) {
      std::list<uint32_t> chunk;
      for (; it != unique.end() && chunk.size() < kChunk; ++it) chunk.push_back(*it);
      const int rc = ReadTelnetPara(chunk, notFound, out, decrypt, undeciphered);
      if (rc != 0) return rc;
    }
    return 0;
  }
  std::string condition;
  bool useCondition = false;
  DmfResChunnelParaDBOper::GenLoopConditionForGetTelPara(nes, notFound, condition, useCondition);
  try {
    dao::CSqlSession s;
    dao::CCursorTable cur;
    dao::CExecStatus st;
    if (useCondition) {
      std::vector<int64_t> ids;
      detail::ParseIdList(condition, ids);
      dao::CParamSet p;
      p.Set("ids", detail::IdListParam(ids));
      st = s.Select("DmfResChunnelParaDBOperDAO::GetTelnetPara__ExecSql__branch_1", p, cur);
    } else {
      st = s.Select("DmfResChunnelParaDBOperDAO::GetTelnetPara__ExecSql__branch_0", dao::no_param, cur);
    }
    if (Plinth::GetDBErrCode(st, "DmfResChunnelParaDBOper::GetTelnetPara") != 0) return ERR_READ_OR_INSERT;
    while (cur.FetchNextRow()) {
      TelnetParaRecord r;
      if (!ReadParaRow(cur, notFound, r)) continue;
      if (decrypt && ZetoDecryptRecord(r) != 0) undeciphered = true;
      out.push_back(r);
    }
    return 0;
  } catch (const std::exception&) {
    return ERR_READ_OR_INSERT;
  }
}

}  // namespace

// A failed selection answers its code; so does a credential that did not
// decipher, once every row is read.
int DmfResChunnelParaDBOper::GetTelnetPara(const std::list<uint32_t>& nes, std::list<uint32_t>& notFound,
                                           TelnetParaRecordList& out, bool decrypt) {
  bool undeciphered = false;
  const int rc = ReadTelnetPara(nes, notFound, out, decrypt, undeciphered);
  return rc != 0 ? rc : (undeciphered ? ERR_READ_OR_INSERT : 0);
}

int DmfResChunnelParaDBOper::GetTelnetPara(const dmf_res_asn::AsnResIDLst& ids, dmf_res_asn::AsnResTelnetParaLst& out,
                                           std::list<uint32_t>& notFound, bool decrypt, bool mask) {
  if (ids.Count() == 0) return 0;
  std::list<uint32_t> nes;
  for (const AsnInt& i : ids) nes.push_back(static_cast<uint32_t>(i.Value()));
  Log(1, "[GetTelnetPara]size of lstDevID:%d\n", static_cast<int>(nes.size()));
  nes.sort();
  nes.unique();
  TelnetParaRecordList records;
  bool undeciphered = false;
  int rc = ReadTelnetPara(nes, notFound, records, decrypt, undeciphered);
  if (rc != 0) {
    LogError("[DmfResChunnelParaDBOper::GetTelnetPara]", rc);
    return rc;
  }
  Log(1, "[GetTelnetPara]size of lstDevID:%d, size of lstNotParaDevID:%d\n", static_cast<int>(nes.size()),
      static_cast<int>(notFound.size()));
  for (const TelnetParaRecord& r : records) {
    dmf_res_asn::AsnResTelnetPara* p = out.Append();
    p->iDevID.reset(new AsnInt(r.DevID));
    p->iAuthMode = r.AuthMode;
    p->strLoginUser = r.LoginUser.str();
    if (mask) {
      p->strUsePrivateKey = MaskCredential(r, r.UserPrivateKey);
      p->strLoginPwd = MaskCredential(r, r.LoginPwd);
      p->strPrivilegePwd = MaskCredential(r, r.PrivilegePwd);
      p->strUsePrivateKeyPwd = MaskCredential(r, r.UserPrivateKeyPwd);
    } else {
      p->strUsePrivateKey = r.UserPrivateKey.str();
      p->strLoginPwd = r.LoginPwd.str();
      p->strPrivilegePwd = r.PrivilegePwd.str();
      p->strUsePrivateKeyPwd = r.UserPrivateKeyPwd.str();
    }
    p->iProtocolVersion = r.ProtocolVersion;
    p->iIsEnable = r.IsEnable;
    p->iPrivilegeLevel = r.PrivilegeLevel;
    p->iLoginTimeout = r.LoginTimeout;
    p->iResponseTimeout = r.ResponseTimeout;
    p->iPort = r.Port;
    p->iProctocolType = r.ProtocolType;
  }
  // The rows are delivered; a credential that did not decipher is said.
  if (undeciphered) {
    rc = ERR_READ_OR_INSERT;
    LogError("[DmfResChunnelParaDBOper::GetTelnetPara]", rc);
  }
  return rc;
}

int DmfResChunnelParaDBOper::GetTelnetParaOfNE(uint32_t ne, TelnetParaRecord& out) {
  std::list<uint32_t> notFound;
  TelnetParaRecordList records;
  const int rc = GetTelnetPara({ne}, notFound, records, true);
  if (rc != 0) return rc;
  if (records.empty()) return ERR_NO_DATA;
  out = records.front();
  return 0;
}

int DmfResChunnelParaDBOper::GetDevPropertiesList(const std::list<uint32_t>& nes,
                                                  asndevproperties::AsnDevPropertiesLst& out) {
  std::list<uint32_t> notFound;
  TelnetParaRecordList records;
  bool undeciphered = false;
  const int rc = ReadTelnetPara(nes, notFound, records, true, undeciphered);
  if (rc != 0) return rc;
  for (const TelnetParaRecord& r : records) {
    asndevproperties::AsnDevProperties* d = out.Append();
    d->iDevID = r.DevID;
    d->iAuthMode = r.AuthMode;
    d->strUserName = r.LoginUser.str();
    d->strPassword = r.LoginPwd.str();
    d->iProtocolVersion = r.ProtocolVersion;
    d->iPrivilegeLevel = r.PrivilegeLevel;
    d->iPrivilegePwd = r.PrivilegePwd.str();
    d->strUserPrivateKey = r.UserPrivateKey.str();
    d->iLoginTimeout = r.LoginTimeout;
    d->iResponseTimeout = r.ResponseTimeout;
    d->iPort = r.Port;
    d->iDevProtocol = r.ProtocolType;
    d->strUserPrivateKeyPwd = r.UserPrivateKeyPwd.str();
    d->iEnableFlag = r.IsEnable;
  }
  return undeciphered ? ERR_READ_OR_INSERT : 0;
}

void AppendSetTelnetResult(dmf_res_private_asn::AsnUMSetTelnetResp& rsp, int32_t neId, int32_t code) {
  dmf_res_private_asn::AsnSetTelnetResult e;
  e.neID = neId;
  if (code == 0) {
    e.result->isSuccess = true;
  } else {
    e.result->isSuccess = false;
    e.result->retCode.reset(new AsnInt(code));
  }
  rsp.setResult.GetOrCreate()->Append(e);
}

void DmfResChunnelParaDBOper::SetTelnetPara(const dmf_res_private_asn::AsnUMResConfTelnetReq& req,
                                            dmf_res_private_asn::AsnUMSetTelnetResp& rsp) {
  dao::CSqlSession s;
  size_t set = 0;
  auto para = req.oResTelnetPara.begin();
  const std::vector<std::string> cols(std::begin(kParaColumns), std::end(kParaColumns));
  for (const AsnInt& idv : req.lstDevID) {
    const int32_t ne = static_cast<int32_t>(idv.Value());
    if (para == req.oResTelnetPara.end()) {  // fewer parameter sets than NEs
      AppendSetTelnetResult(rsp, ne, ERR_READ_OR_INSERT);
      continue;
    }
    const dmf_res_asn::AsnResTelnetPara& p = *para;
    ++para;
    TelnetParaRecord r;
    r.DevID = ne;
    r.AuthMode = static_cast<int32_t>(p.iAuthMode.Value());
    r.LoginUser = p.strLoginUser.str().empty() ? std::string(kEmptyPlaceholder) : p.strLoginUser.str();
    r.LoginPwd = p.strLoginPwd.str();
    r.ProtocolVersion = static_cast<int32_t>(p.iProtocolVersion.Value());
    r.IsEnable = static_cast<int32_t>(p.iIsEnable.Value());
    r.PrivilegeLevel = static_cast<int32_t>(p.iPrivilegeLevel.Value());
    r.PrivilegePwd = p.strPrivilegePwd.str();
    r.LoginTimeout = static_cast<int32_t>(p.iLoginTimeout.Value());
    r.ResponseTimeout = static_cast<int32_t>(p.iResponseTimeout.Value());
    r.Port = static_cast<int32_t>(p.iPort.Value());
    r.ProtocolType = static_cast<int32_t>(p.iProctocolType.Value());
    r.UserPrivateKey = p.strUsePrivateKey.str();
    r.UserPrivateKeyPwd = p.strUsePrivateKeyPwd.str();
    if (ZetoEncrypt(r) != 0) {
      Log(1, "[DmfResChunnelParaDBOper::SetTelnetPara]credential refused, id=%d\n", ne);
      AppendSetTelnetResult(rsp, ne, ERR_READ_OR_INSERT);
      continue;
    }
    const int topo = GetFDNByDevidFromTopo(static_cast<uint32_t>(ne));
    if (topo != 1) {
      Log(1, "GetFDNByDevidFromTopo failed. %d\n", topo);
      AppendSetTelnetResult(rsp, ne, topo == 0 ? ERR_NE_UNKNOWN : ERR_READ_OR_INSERT);
      continue;
    }
    ColumnValueMap values =
        detail::LoginColumnValues(r, "SetTelnetPara:The length of strUsePrivateKey is too long!");
    values.emplace("DevID", ColumnRef::Int(r.DevID));
    const int exists = IsExistPara(static_cast<uint32_t>(ne));
    const bool insert = exists == 0;
    const int rc = insert ? InsertOneTelnetRecord(s, McdbTable("tbl_TelnetPara"), cols, values)
                          : UpdateOneTelnetRecord(s, McdbTable("tbl_TelnetPara"), cols, "DevID", values);
    Log(1, "[DmfResChunnelParaDBOper::SetTelnetPara]%s\n",
        ("[one]" + std::string(insert ? "insert:" : "update:") + "id=" + std::to_string(ne) +
         ",ret=" + std::to_string(rc) + ";")
            .c_str());
    if (rc == 0) {
      ++set;
    } else {
      AppendSetTelnetResult(rsp, ne, ERR_READ_OR_INSERT);
    }
  }
  const size_t total = req.lstDevID.Count();
  rsp.iCode = set == 0 ? ERR_NOTHING_SET : (set == total ? 0 : ERR_READ_OR_INSERT);
  Log(1, "[DmfResChunnelParaDBOper::SetTelnetPara]rsp.err=%d\n", static_cast<int>(rsp.iCode.Value()));
}

int DmfResChunnelParaDBOper::GetFDNByDevidFromTopo(uint32_t ne) {
  const std::string url = Plinth::GetHttpReqHeadByIsInfoCfg() + "/resource/v2/nes/action/query-by-native-ids";
  Log(1, "[GetFDNByDevidFromTopo] require parameters url %s\n", url.c_str());
  Json::Value body(Json::objectValue);
  Json::Value one(Json::objectValue);
  one["ownerId"] = 100;
  one["nativeId"] = MapWright::MakeDevFdn(ne);
  body["nativeIds"].append(one);
  body["contentSelector"].append("nativeId");
  NETP::SendHttpMsgReqStruct req("POST", "GetFDNByDevidFromTopo", 60);
  req.strURL = url;
  JsonUtils::ToString(req.strReqBody, body);
  NETP::SendHttpMsgRspStruct rsp;
  NETP::DirectSendTheHttpMsg(req, rsp);
  if (!rsp.IsSucceedStatusCode()) {
    Log(1, "[GetFDNByDevidFromTopo] rest failed, rsp retCode is %ld body is %s\n", rsp.lStatusCode,
        rsp.strRspBody.c_str());
    return -1;
  }
  Json::Value answer;
  if (JsonUtils::ParseToJson(answer, rsp.strRspBody) != 0 || !answer.isArray()) return -1;
  std::string nativeId;
  try {
    if (!answer.empty() && answer[0].isObject() && answer[0].isMember("nativeId"))
      nativeId = answer[0]["nativeId"].asString();
  } catch (const std::exception& e) {
    LogProcess::Error(0, std::string("json exception:") + e.what() + "nativeId",
                      LocationInfo("dmf_res_chunnel_para_dboper", "GetFDNByDevidFromTopo", __LINE__));
    nativeId.clear();
  } catch (...) {
    LogProcess::Error(0, std::string("json exception unknow what ") + "nativeId",
                      LocationInfo("dmf_res_chunnel_para_dboper", "GetFDNByDevidFromTopo", __LINE__));
    nativeId.clear();
  }
  return nativeId.empty() ? 0 : 1;
}

int DmfResChunnelParaDBOper::IsExistPara(uint32_t ne) {
  dao::CSqlSession s;
  dao::CCursorTable cur;
  dao::CParamSet p;
  p.Set("iDevID", dao::CParamValue(dao::CDbValue::Int(ne)));
  if (Plinth::GetDBErrCode(s.Select("DmfResChunnelParaDBOperDAO::IsExistPara__ExecSql", p, cur),
                           "DmfResChunnelParaDBOper::IsExistPara") != 0)
    return ERR_DB_OPERATION;
  int64_t n = 0;
  if (cur.FetchNextRow()) cur >> n;
  return n > 0 ? 1 : 0;
}

int DmfResChunnelParaDBOper::DelDevTelnetlPara(const std::string& conditionIn) {
  std::string condition = conditionIn;
  dao::Del_where_FromHead(condition, " 1=1 ");
  Log(1, "[DelDevTelnetlPara] start\n");
  // Only conditions on DevID are taken: "DevID = n" or "DevID in (n,...)";
  // the ids are bound, never spliced into the statement.
  std::string c = TrimBlank(condition);
  std::vector<int64_t> ids;
  bool ok = false;
  if (c.compare(0, 5, "DevID") == 0) {
    std::string rest = TrimBlank(c.substr(5));
    if (!rest.empty() && rest[0] == '=') {
      ok = detail::ParseIdList(TrimBlank(rest.substr(1)), ids) && ids.size() == 1;
    } else if (rest.size() > 2 && (rest.compare(0, 2, "in") == 0 || rest.compare(0, 2, "IN") == 0)) {
      rest = TrimBlank(rest.substr(2));
      if (rest.size() >= 2 && rest.front() == '(' && rest.back() == ')')
        ok = detail::ParseIdList(rest.substr(1, rest.size() - 2), ids);
    }
  }
  if (!ok) {
    Log(1, "[DmfResChunnelParaDBOper::DelDevTelnetlPara]refused condition\n");
    return ERR_DB_OPERATION;
  }
  try {
    dao::CSqlSession s;
    dao::CParamSet p;
    p.Set("ids", detail::IdListParam(ids));
    if (Plinth::GetDBErrCode(s.Delete("DmfResChunnelParaDBOperDAO::DelDevTelnetlPara__ExecSql", p),
                             "DmfResChunnelParaDBOper::DelDevTelnetlPara") != 0) {
      Log(1, "[DmfResChunnelParaDBOper::DelDevTelnetlPara]db abnormal\n");
      return ERR_DB_OPERATION;
    }
    return 0;
  } catch (const std::exception&) {
    Log(1, "[DmfResChunnelParaDBOper::DelDevTelnetlPara]oper abnormal\n");
    return ERR_DB_OPERATION;
  }
}

int DmfResChunnelParaDBOper::DelDevChunnelPara(uint32_t ne) {
  try {
    dao::CSqlSession s;
    dao::CParamSet p;
    p.Set("iDevID", dao::CParamValue(dao::CDbValue::Int(ne)));
    const int64_t code = Plinth::GetDBErrCode(s.Delete("DmfResChunnelParaDBOperDAO::DelDevChunnelPara__ExecSql", p),
                                              "DmfResChunnelParaDBOper::DelDevChunnelPara");
    Log(1, "[DmfResChunnelParaDBOper::DelDevChunnelPara]id=%d,err=%d\n", static_cast<int>(ne), static_cast<int>(code));
    if (code != 0) {
      Log(1, "[DmfResChunnelParaDBOper::DelDevChunnelPara]db abnormal\n");
      return ERR_DB_OPERATION;
    }
    return 0;
  } catch (const std::exception&) {
    Log(1, "[DmfResChunnelParaDBOper::DelDevChunnelPara]oper abnormal\n");
    return ERR_DB_OPERATION;
  }
}

}  // namespace stencilry
