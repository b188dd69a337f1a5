// Parameter queries: clients (47875; 44015, the NEs they manage), NE
// managers (11535441, 44015) and device-property lists for server processes
// (11536035).
#include <set>

#include "DaoCursor.h"
#include "DaoSession.h"
#include "DmfResChunnelParaDBOper.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "MapWright.h"
#include "OnAsnCmdRecvLog.h"
#include "PlinthDb.h"
#include "SatchelCaller.h"
#include "SatchelRight.h"
#include "StencilryHandlers.h"
#include "StencilryLog.h"
#include "StencilryModule.h"
#include "StoreInternal.h"
#include "TelnetCrypt.h"
#include "TelnetRSA.h"
#include "asndevproperties.h"
#include "dmf_res_asn.h"
#include "qconcordmgrtelnet.h"
#include "udao.h"

using namespace stencilry;

namespace {

constexpr size_t kMaxKey = 6144;
constexpr size_t kInMemoryFilterFrom = 50;

void AppendDefault(dmf_res_asn::AsnResTelnetParaLst& l, uint32_t ne) {
  dmf_res_asn::AsnResTelnetPara* p = l.Append();
  p->iDevID.GetOrCreate()->Set(static_cast<long long>(ne));
  p->iProctocolType.Set(0);
  for (AsnInt* v : {&p->iAuthMode, &p->iProtocolVersion, &p->iIsEnable, &p->iPrivilegeLevel, &p->iLoginTimeout,
                    &p->iResponseTimeout, &p->iPort})
    v->Set(-1);
}

// The shared read: mode 1 decrypted (and masked on request) and in transport
// form, mode 2 as stored. The read's code.
int32_t OnGetTelnetPara(int mode, const dmf_res_asn::AsnResGetParaReq& req, dmf_res_asn::AsnResGetTelnetParaResp& rsp,
                        bool mask) {
  if (mode != 1 && mode != 2) return 0;
  std::list<uint32_t> notFound;
  const int32_t code =
      DmfResChunnelParaDBOper::GetTelnetPara(req.lstDevID, rsp.lstTelentPara, notFound, mode == 1, mask);
  rsp.oResult->iCode.Set(code);
  if (mode == 1)
    for (unsigned long i = 0; i < rsp.lstTelentPara.Count(); ++i)
      if (TelnetRSA::EncryptFields(*rsp.lstTelentPara.At(i)) != 0) {
        WipeCredentialFields(*rsp.lstTelentPara.At(i));
        LogError("[OnGetTelnetPara]Encrypt fail", ERR_TRANSPORT);
      }
  notFound.sort();
  for (uint32_t ne : notFound) AppendDefault(rsp.lstTelentPara, ne);
  return code;
}

constexpr const char* kAllRows = "STENCILRY::GlobalDAO::OnQGetTelnetPara__ExecSql__branch_0";

// The NEs of every stored row of 44015; false when the statement failed.
bool StoredNEs(std::set<uint64_t>& out) {
  try {
    dao::CSqlSession s;
    dao::CCursorTable cur;
    if (Plinth::GetDBErrCode(s.Select(kAllRows, dao::no_param, cur), "OnQGetTelnetPara") != 0) return false;
    while (cur.FetchNextRow()) {
      int32_t dev = 0;
      FromDbValue(cur.GetValue(0), dev);
      out.insert(static_cast<uint64_t>(static_cast<uint32_t>(dev)));
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// One row of 44015 in transport form; false when its encryption failed.
bool FillDevProperties(dao::CCursorTable& cur, asndevproperties::AsnDevProperties& e) {
  int32_t dev = 0, auth = 0, version = 0, level = 0, login = 0, response = 0, port = 0, protocol = 0;
  std::string user;
  TelnetParaRecord r;
  std::string key;
  cur >> dev >> auth >> user >> r.LoginPwd.mutable_str() >> version >> level >> r.PrivilegePwd.mutable_str() >> login >>
      response >> port >> protocol;
  const bool hasKey = !cur.IsNull(11);
  cur >> key >> r.UserPrivateKeyPwd.mutable_str();
  if (hasKey) {
    if (!key.empty() && key.size() <= kMaxKey) {
      r.UserPrivateKey = key;
    } else {
      Log(1, "OnQGetTelnetPara:The length of strUserPrivateKey is too long or the size is zero!\n");
    }
  }
  WipeText(key);
  ZetoDecrypt(r.LoginPwd, dev, "LoginPwd");
  ZetoDecrypt(r.PrivilegePwd, dev, "strPrivilegePwd");
  ZetoDecrypt(r.UserPrivateKey, dev, "strUsePrivateKey");
  ZetoDecrypt(r.UserPrivateKeyPwd, dev, "strUsePrivateKeyPwd");
  e.iDevID.Set(static_cast<long long>(dev));
  e.iAuthMode.Set(auth);
  e.strUserName.Set(user);
  e.strPassword.Set(r.LoginPwd.str());
  e.iProtocolVersion.Set(version);
  e.iPrivilegeLevel.Set(level);
  e.iPrivilegePwd.Set(r.PrivilegePwd.str());
  e.iLoginTimeout.Set(login);
  e.iResponseTimeout.Set(response);
  e.iPort.Set(port);
  e.iDevProtocol.Set(protocol);
  e.strUserPrivateKey.Set(r.UserPrivateKey.str());
  e.strUserPrivateKeyPwd.Set(r.UserPrivateKeyPwd.str());
  if (TelnetRSA::EncryptFields(e) != 0) {
    WipeCredentialFields(e);
    Log(1, "[OnQGetTelnetPara]enc fail\n");
    return false;
  }
  return true;
}

}  // namespace

void OnGetTelnetParaRSA(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  auto* req = dynamic_cast<dmf_res_asn::AsnResGetParaReq*>(reqT);
  auto* rsp = dynamic_cast<dmf_res_asn::AsnResGetTelnetParaResp*>(rspT);
  if (req == nullptr || rsp == nullptr || task == nullptr) return;
  int32_t code = CheckRightThenRequest(task, ns_satchel::CallerNeed::kRight, {}, "OnGetTelnetParaRSA");
  if (code != 0) {
    rsp->oResult->iCode.Set(code);
    return;
  }
  std::set<uint64_t> ids, managed, unmanaged;
  for (unsigned long i = 0; i < req->lstDevID.Count(); ++i)
    ids.insert(static_cast<uint64_t>(static_cast<uint32_t>(req->lstDevID.At(i)->Value())));
  code = ns_satchel::UMGetManagedNE(ids, managed, unmanaged);
  if (code != 0) {
    rsp->oResult->iCode.Set(code);
    return;
  }
  // NEs the caller does not manage are dropped without an error.
  dmf_res_asn::AsnResGetParaReq local;
  local.iUserID = req->iUserID;
  if (managed.size() == ids.size()) {
    local.lstDevID = req->lstDevID;
  } else {
    for (uint64_t ne : managed) local.lstDevID.Append()->Set(static_cast<long long>(ne));
  }
  // The answer carries the read's own code.
  rsp->oResult->iCode.Set(OnGetTelnetPara(1, local, *rsp, true));
}

void OnGetNETelnetPara(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qconcordmgrtelnet::QAsnGetNETelnetParaReq*>(reqT);
  auto* rsp = dynamic_cast<qconcordmgrtelnet::QAsnGetNETelnetParaRsp*>(rspT);
  if (req == nullptr || rsp == nullptr) return;
  // Stored credentials: for the NE managers (server processes) only.
  const int32_t refused = CheckRequest(task, ns_satchel::CallerNeed::kServer, {}, "OnGetNETelnetPara");
  if (refused != 0) {
    rsp->oResult->iCode.Set(refused);
    return;
  }
  dmf_res_asn::AsnResGetParaReq local;
  for (unsigned long i = 0; i < req->neIDList.Count(); ++i) local.lstDevID.Append()->Set(req->neIDList.At(i)->Value());
  dmf_res_asn::AsnResGetTelnetParaResp lrsp;
  // The read's result is the answer's: a failed read lists nothing.
  const int32_t read = OnGetTelnetPara(2, local, lrsp, false);
  rsp->oResult->strComment = lrsp.oResult->strComment;
  if (read != 0) {
    rsp->oResult->iCode.Set(read);
    return;
  }
  for (unsigned long i = 0; i < lrsp.lstTelentPara.Count(); ++i) {
    const dmf_res_asn::AsnResTelnetPara& s = *lrsp.lstTelentPara.At(i);
    qconcordmgrtelnet::QAsnDevTelnetPara* d = rsp->oTelnetParaLst.Append();
    const long long ne = s.iDevID ? s.iDevID->Value() : 0;
    d->neID.Set(ne);
    qconcordmgrtelnet::QAsnResTelnetPara& q = *d->oResTelnetPara;
    q.iDevID.GetOrCreate()->Set(ne);
    q.iProctocolType = s.iProctocolType;
    q.strUsePrivateKey = s.strUsePrivateKey;
    q.strUsePrivateKeyPwd = s.strUsePrivateKeyPwd;
    q.iAuthMode = s.iAuthMode;
    q.strLoginUser = s.strLoginUser;
    q.strLoginPwd = s.strLoginPwd;
    q.iProtocolVersion = s.iProtocolVersion;
    q.iIsEnable = s.iIsEnable;
    q.iPrivilegeLevel = s.iPrivilegeLevel;
    q.strPrivilegePwd = s.strPrivilegePwd;
    q.iLoginTimeout = s.iLoginTimeout;
    q.iResponseTimeout = s.iResponseTimeout;
    q.iPort = s.iPort;
  }
  rsp->oResult->iCode.Set(0);
}

void OnGetDevPropertiesLst(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11536035);
  auto* req = dynamic_cast<asndevproperties::AsnDevPropertiesLstReq*>(reqT);
  auto* rsp = dynamic_cast<asndevproperties::AsnDevPropertiesLstRsp*>(rspT);
  if (req == nullptr || rsp == nullptr) return;
  // Credentials of every NE: for server processes only.
  const int32_t refused = CheckRequest(task, ns_satchel::CallerNeed::kServer, {}, "AsnDevPropertiesLstReq");
  if (refused != 0) {
    rsp->iErrorCode.Set(refused);
    return;
  }
  std::list<uint32_t> nes;
  const long long filter = req->oFilterType.Value();
  if (filter == 1) {
    const uint16_t type = static_cast<uint16_t>(req->iDevTypeId ? req->iDevTypeId->Value() : 0);
    const uint16_t ver = static_cast<uint16_t>(req->iDevTypeVersionID ? req->iDevTypeVersionID->Value() : 0);
    if (MapWright::RestGetDevIdByDevIdAndVer(type, ver, nes) == -1) {
      Log(1, "call RestGetDevIdByDevIdAndVer error\n");
      rsp->iErrorCode.Set(0);
      return;
    }
    if (nes.empty()) {
      rsp->iErrorCode.Set(0);
      return;
    }
  } else if (filter == 2 && req->iDevID) {
    nes.push_back(static_cast<uint32_t>(req->iDevID->Value()));
  } else if (filter != 0) {
    rsp->iErrorCode.Set(ERR_FILTER_TYPE);
    return;
  }
  const int32_t code = DmfResChunnelParaDBOper::GetDevPropertiesList(nes, rsp->oDevPropertiesLst);
  Log(1, "[AsnDevPropertiesLstReq]DmfResChunnelParaDBOper::GetTelnetPara err=%d\n", code);
  size_t ok = 0;
  const size_t n = rsp->oDevPropertiesLst.Count();
  for (unsigned long i = 0; i < n; ++i) {
    const int rc = TelnetRSA::EncryptFields(*rsp->oDevPropertiesLst.At(i));
    if (rc != 0) {
      WipeCredentialFields(*rsp->oDevPropertiesLst.At(i));
      Log(1, "[AsnDevPropertiesLstReq]enc err=%d\n", rc);
    } else {
      ++ok;
    }
  }
  rsp->iErrorCode.Set(code != 0 ? code : GetBatchResultStrict(n, ok));
}

void OnQGetTelnetPara(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asndevproperties::AsnDevPropertiesLstReq*>(reqT);
  auto* rsp = dynamic_cast<asndevproperties::AsnDevPropertiesLstRsp*>(rspT);
  if (req == nullptr || rsp == nullptr) return;
  // The answer carries credentials: the command's right, and a user gets the
  // NEs it manages only.
  int32_t code = CheckRequest(task, ns_satchel::CallerNeed::kRight, {}, "OnQGetTelnetPara");
  if (code != 0) {
    rsp->iErrorCode.Set(code);
    return;
  }
  const bool byUser = FromClient();
  std::set<uint32_t> filterIds;
  std::set<uint64_t> candidates;  // a user's: the NEs the selection names
  bool allRows = true;
  const char* statement = kAllRows;
  dao::CParamSet params;
  bool run = true;
  const long long filter = req->oFilterType.Value();
  if (filter == 2) {
    statement = "STENCILRY::GlobalDAO::OnQGetTelnetPara__ExecSql__branch_1";
    const long long ne = req->iDevID ? req->iDevID->Value() : -1;
    params.Set("iDevID", dao::CParamValue(dao::CDbValue::Int(ne)));
    candidates.insert(static_cast<uint64_t>(static_cast<uint32_t>(ne)));
    allRows = false;
  } else if (filter == 1) {
    std::list<uint32_t> ids;
    const uint16_t type = static_cast<uint16_t>(req->iDevTypeId ? req->iDevTypeId->Value() : 0xFFFF);
    const uint16_t ver = static_cast<uint16_t>(req->iDevTypeVersionID ? req->iDevTypeVersionID->Value() : 0xFFFF);
    if (MapWright::RestGetDevIdByDevIdAndVer(type, ver, ids) == -1) {
      LogProcess::Error(0xFFFFFFFFu, "OnQGetTelnetPara RestGetDevIdByDevIdAndVer failed!",
                        LocationInfo("dmf_res_chunnel_para_task", "GetFiltDevIdListForGetTelPara", 1624));
      ids.clear();
    }
    candidates.insert(ids.begin(), ids.end());
    allRows = false;
    if (ids.size() >= kInMemoryFilterFrom) {
      filterIds.insert(ids.begin(), ids.end());
    } else {
      statement = "STENCILRY::GlobalDAO::OnQGetTelnetPara__ExecSql__branch_2";
      std::vector<int64_t> v(ids.begin(), ids.end());
      params.Set("ids", detail::IdListParam(v));
      run = !v.empty();  // no NE: no row
    }
  }
  // A user's view: the selected NEs it manages (for every row, first the NEs
  // of the stored rows).
  std::set<uint64_t> managed;
  if (byUser && run) {
    if (allRows && !StoredNEs(candidates)) {
      rsp->iErrorCode.Set(ERR_NO_DATA);
      Log(1, "[OnQGetTelnetPara]no record\n");
      return;
    }
    code = ManagedNEs(candidates, managed);
    if (code != 0) {
      rsp->iErrorCode.Set(code);
      return;
    }
    run = !managed.empty();
  }
  size_t ok = 0;
  if (run) {
    try {
      dao::CSqlSession s;
      dao::CCursorTable cur;
      const dao::CExecStatus st = s.Select(statement, params, cur);
      if (Plinth::GetDBErrCode(st, "OnQGetTelnetPara") != 0) {
        rsp->iErrorCode.Set(ERR_NO_DATA);
        Log(1, "[OnQGetTelnetPara]no record\n");
        return;
      }
      while (cur.FetchNextRow()) {
        if (!filterIds.empty() || byUser) {
          int32_t dev = 0;
          FromDbValue(cur.GetValue(0), dev);
          if (!filterIds.empty() && filterIds.count(static_cast<uint32_t>(dev)) == 0) continue;
          if (byUser && managed.count(static_cast<uint64_t>(static_cast<uint32_t>(dev))) == 0) continue;
        }
        if (FillDevProperties(cur, *rsp->oDevPropertiesLst.Append())) ++ok;
      }
    } catch (const std::exception&) {
      rsp->iErrorCode.Set(ERR_NO_DATA);
      Log(1, "[OnQGetTelnetPara]no record\n");
      return;
    }
  }
  rsp->iErrorCode.Set(GetBatchResultStrict(rsp->oDevPropertiesLst.Count(), ok));
}
