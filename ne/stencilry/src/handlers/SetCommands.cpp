// Parameter set commands: explicit parameters (47874), a named template
// (11536328) and the server processes' direct set (11537511); the stored
// parameters then go to the NEs' managers (11538328).
#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <map>

#include "DmfResChunnelParaDBOper.h"
#include "NEPMultiNECmd.h"
#include "NEPNECmd.h"
#include "OnAsnCmdRecvLog.h"
#include "SatchelCaller.h"
#include "StencilryHandlers.h"
#include "StencilryLog.h"
#include "StencilryModule.h"
#include "TelnetRSA.h"
#include "VUDOTaskContext.h"
#include "dmf_res_asn.h"
#include "dmf_res_private_asn.h"
#include "qcommon.h"
#include "qcommonbatch.h"
#include "qconcordmgrtelnet.h"
#include "qconcordmgrtelnetpara.h"

using namespace stencilry;

namespace stencilry {
// Parameter sets decrypted from their transport form by 47874 (tests).
std::atomic<long> g_preparedDecryptions{0};
long PreparedDecryptions() { return g_preparedDecryptions.load(); }
}  // namespace stencilry

namespace {

using DmfPara = dmf_res_asn::AsnResTelnetPara;
using ResultMap = std::map<uint32_t, int32_t>;

ResultMap CollectSetResults(const dmf_res_private_asn::AsnUMSetTelnetResp& rsp) {
  ResultMap m;
  if (!rsp.setResult) return m;
  for (unsigned long i = 0; i < rsp.setResult->Count(); ++i) {
    const dmf_res_private_asn::AsnSetTelnetResult& e = *rsp.setResult->At(i);
    const int32_t code = e.result->retCode ? static_cast<int32_t>(e.result->retCode->Value()) : 0;
    m.emplace(static_cast<uint32_t>(e.neID.Value()), code);
  }
  return m;
}

// The login fields both forms of the parameters hold alike (all but the NE).
template <class From, class To>
void CopyTelnetFields(const From& s, To& d) {
  d.iProctocolType = s.iProctocolType;
  d.strUsePrivateKey = s.strUsePrivateKey;
  d.strUsePrivateKeyPwd = s.strUsePrivateKeyPwd;
  d.iAuthMode = s.iAuthMode;
  d.strLoginUser = s.strLoginUser;
  d.strLoginPwd = s.strLoginPwd;
  d.iProtocolVersion = s.iProtocolVersion;
  d.iIsEnable = s.iIsEnable;
  d.iPrivilegeLevel = s.iPrivilegeLevel;
  d.strPrivilegePwd = s.strPrivilegePwd;
  d.iLoginTimeout = s.iLoginTimeout;
  d.iResponseTimeout = s.iResponseTimeout;
  d.iPort = s.iPort;
}

void ConvertToQTelnetPara(const DmfPara& s, qconcordmgrtelnet::QAsnResTelnetPara& d, uint32_t ne) {
  d.iDevID.GetOrCreate()->Set(static_cast<long long>(ne));
  CopyTelnetFields(s, d);
}

void ConvertFromQTelnetPara(const qconcordmgrtelnet::QAsnResTelnetPara& s, DmfPara& d) {
  if (s.iDevID) d.iDevID.GetOrCreate()->Set(s.iDevID->Value());
  CopyTelnetFields(s, d);
}

// Sends one NE's (clear) parameters to its manager in transport form: the
// encryption's code (`sent` false), or the exchange's (the answer is not
// evaluated).
int32_t SendOneToNE(const DmfPara& clear, uint32_t ne, bool& sent) {
  sent = false;
  DmfPara t(clear);
  int32_t code = TelnetRSA::EncryptFields(t);
  if (code != 0) {
    LogError("[OnSetTelnetPara]Encrypt failed", code);
    WipeCredentialFields(t);
    return code;
  }
  qconcordmgrtelnet::QAsnSetDevTelnetParaReq req;
  qconcordmgrtelnet::QAsnDevTelnetPara* e = req.oTelnetParaLst.Append();
  e->neID.Set(static_cast<long long>(ne));
  ConvertToQTelnetPara(t, *e->oResTelnetPara, ne);
  qconcordmgrtelnet::QAsnSetDevTelnetParaRsp answer;
  code = NEP::CAsnNECmd::Exec(ne, CMD_DEV_TELNET_PARA_TO_NE, req, answer, 60);
  sent = true;
  WipeCredentialFields(t);
  return code;
}

int32_t PrepareTelnetParaList(dmf_res_private_asn::AsnUMResConfTelnetReq& local,
                              dmf_res_private_asn::AsnUMSetTelnetResp& rsp, VUDO_util::TETaskContext& ctx, size_t n) {
  // Transport text of a credential field -> its restored value. The field
  // is part of the key: a text restores to its own field's value.
  std::map<std::pair<int, std::string>, SecretText> cache;
  const bool keep = CurrentCmdCode() == CMD_SET_TELNET_PARA;
  const unsigned long count = std::min(local.oResTelnetPara.Count(), local.lstDevID.Count());
  for (unsigned long i = 0; i < count; ++i) {
    if ((i + 1) % 6 == 0 && !ctx.IsCanceled()) ctx.SendProgress(n == 0 ? 0 : static_cast<int>((20 * i) / n));
    DmfPara& p = *local.oResTelnetPara.At(i);
    AsnOcts* const fields[4] = {&p.strLoginPwd, &p.strPrivilegePwd, &p.strUsePrivateKey, &p.strUsePrivateKeyPwd};
    std::array<std::pair<int, std::string>, 4> keys;
    bool cached = true;
    for (int f = 0; f < 4; ++f) {
      keys[f] = std::make_pair(f, fields[f]->str());
      cached = cached && cache.count(keys[f]) != 0;
    }
    if (cached) {
      for (int f = 0; f < 4; ++f) fields[f]->Set(cache[keys[f]].str());
      continue;
    }
    const int32_t code = TelnetRSA::DecryptFields(p);
    ++g_preparedDecryptions;
    if (code != 0) {
      rsp.iCode.Set(code);
      LogError("[OnSetTelnetPara]fail", code);
      return code;
    }
    RevertPasswd(p, static_cast<uint32_t>(local.lstDevID.At(i)->Value()), keep);
    if (!HasKeptCredential(p))
      for (int f = 0; f < 4; ++f) cache[keys[f]] = fields[f]->str();
  }
  return 0;  // the cached values are wiped as the cache goes (SecretText)
}

void WipeAll(dmf_res_asn::AsnResTelnetParaLst& l) {
  for (unsigned long i = 0; i < l.Count(); ++i) WipeCredentialFields(*l.At(i));
}

void DoSetTelnetPara(dmf_res_private_asn::AsnUMResConfTelnetReq& req, dmf_res_private_asn::AsnUMSetTelnetResp& rsp,
                     ZetoGnlTask* task) {
  VUDO_util::TETaskContext ctx(task);
  ctx.SetMissionID(static_cast<long>(req.missionID.Value()));
  dmf_res_private_asn::AsnUMResConfTelnetReq local(req);
  const size_t n = local.oResTelnetPara.Count();
  if (PrepareTelnetParaList(local, rsp, ctx, n) != 0) return WipeAll(local.oResTelnetPara);
  ctx.SendProgress(20);
  DmfResChunnelParaDBOper::SetTelnetPara(local, rsp);
  const uint32_t user = LogUserID(static_cast<uint32_t>(req.iUserID.Value()));
  const uint32_t cmd = CurrentCmdCode();
  if (rsp.iCode.Value() == ERR_NOTHING_SET) {
    LogError("[OnSetTelnetPara]set db", rsp.iCode.Value());
    for (const auto& e : CollectSetResults(rsp))
      WriteTelnetOperationLog(user, ClientAddress(), cmd, GetNENameFromNEMgr(e.first), e.second,
                              static_cast<uint8_t>(e.second & 0xFF));
    ctx.SendProgress(100);
    return WipeAll(local.oResTelnetPara);
  }
  ctx.SendProgress(30);
  const ResultMap stored = CollectSetResults(rsp);
  const unsigned long nes = local.lstDevID.Count();
  for (unsigned long i = 0; i < nes && i < local.oResTelnetPara.Count(); ++i) {
    DmfPara& p = *local.oResTelnetPara.At(i);
    const uint32_t ne = static_cast<uint32_t>(local.lstDevID.At(i)->Value());
    p.iDevID.GetOrCreate()->Set(static_cast<long long>(ne));
    int32_t code = 0;
    auto s = stored.find(ne);
    if (s != stored.end()) {
      code = s->second;
    } else if (ctx.IsCanceled()) {
      code = ERR_SEND_CANCELLED;
      AppendSetTelnetResult(rsp, static_cast<int32_t>(ne), code);
    } else {
      // Sent, the NE's code is 0 whatever the manager answers; a set that
      // cannot be encrypted is not sent and logs the encryption's code.
      bool sent = false;
      code = SendOneToNE(p, ne, sent);
      if (sent) code = 0;
    }
    WriteTelnetOperationLog(user, ClientAddress(), cmd, MakeDeviceLogObject(&p), code,
                            static_cast<uint8_t>(code & 0xFF));
    if ((i + 1) % 6 == 0 && !ctx.IsCanceled()) ctx.SendProgress(30 + (nes == 0 ? 0 : static_cast<int>((70 * i) / nes)));
  }
  if (!ctx.IsCanceled()) ctx.SendProgress(100);
  WipeAll(local.oResTelnetPara);
}

// A template's clear parameters by name, among the templates the caller may
// see (every template for a server process).
int32_t GetTelnetParaByTmpName(const std::string& name, DmfPara& out) {
  dmf_res_asn::AsnResTelnetTmplLst all;
  TmplReadOptions o;
  o.decrypt = true;
  o.internal = !FromClient();
  int32_t code = DmfResChunnelParaDBOper::GetTelnetTmpl(all, o);
  if (code != 0) {
    LogError("[GetTelnetParaByTmpName]GetTelnetTmpl failed", code);
    return code;
  }
  code = ERR_NO_TEMPLATE_NAME;
  for (unsigned long i = 0; i < all.Count(); ++i) {
    if (code != 0 && all.At(i)->strTemplName.str() == name) {
      out = *all.At(i)->oResTelnetPara;
      code = 0;
    }
    WipeCredentialFields(*all.At(i)->oResTelnetPara);
  }
  return code;
}

}  // namespace

void OnSetTelnetPara(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  auto* req = dynamic_cast<dmf_res_private_asn::AsnUMResConfTelnetReq*>(reqT);
  auto* rsp = dynamic_cast<dmf_res_private_asn::AsnUMSetTelnetResp*>(rspT);
  if (req == nullptr || rsp == nullptr) return;
  std::set<uint64_t> ids;
  for (unsigned long i = 0; i < req->lstDevID.Count(); ++i)
    ids.insert(static_cast<uint64_t>(static_cast<uint32_t>(req->lstDevID.At(i)->Value())));
  int32_t code = CheckRightThenRequest(task, ns_satchel::CallerNeed::kRight, {}, "OnSetTelnetPara");
  if (code == 0) code = CheckManagedNEs(ids);
  if (code != 0) {
    rsp->iCode.Set(code);
    return;
  }
  DoSetTelnetPara(*req, *rsp, task);
}

void OnSetTelnetParaByTmplName(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qconcordmgrtelnetpara::QAsnConfTelnetParaReq*>(reqT);
  auto* rsp = dynamic_cast<qcommon::QAsnBatchRsp*>(rspT);
  if (req == nullptr || rsp == nullptr) {
    Log(1, "[OnSetTelnetParaByTmplName]input parameter is null\n");
    return;
  }
  std::set<uint64_t> ids;
  for (unsigned long i = 0; i < req->lstDevID.Count(); ++i)
    ids.insert(static_cast<uint64_t>(static_cast<uint32_t>(req->lstDevID.At(i)->Value())));
  int32_t code = CheckRightThenRequest(task, ns_satchel::CallerNeed::kRight, ids, "OnSetTelnetParaByTmplName");
  if (code != 0) {
    rsp->iResult.Set(code);
    return;
  }
  DmfPara tmpl;
  code = GetTelnetParaByTmpName(req->strTemplateName.str(), tmpl);
  if (code != 0) {
    rsp->iResult.Set(code);
    LogError("[OnSetTelnetParaByTmplName]GetTelnetParaByTmpName failed", code);
    return;
  }
  dmf_res_private_asn::AsnUMResConfTelnetReq local;
  local.iUserID = req->iUserID;
  local.missionID.Set(0);
  for (unsigned long i = 0; i < req->lstDevID.Count(); ++i) {
    local.lstDevID.Append()->Set(req->lstDevID.At(i)->Value());
    local.oResTelnetPara.Append(tmpl);
  }
  WipeCredentialFields(tmpl);
  dmf_res_private_asn::AsnUMSetTelnetResp stored;
  DmfResChunnelParaDBOper::SetTelnetPara(local, stored);
  if (stored.iCode.Value() == ERR_NOTHING_SET) {
    rsp->iResult.Set(ERR_NOTHING_SET);
    LogError("[OnSetTelnetParaByTmplName]SetTelnetPara failed", ERR_NOTHING_SET);
    return WipeAll(local.oResTelnetPara);
  }
  const ResultMap failed = CollectSetResults(stored);
  for (unsigned long i = 0; i < local.lstDevID.Count(); ++i) {
    const uint32_t ne = static_cast<uint32_t>(local.lstDevID.At(i)->Value());
    auto f = failed.find(ne);
    bool sent = false;
    const int32_t c = f != failed.end() ? f->second : SendOneToNE(*local.oResTelnetPara.At(i), ne, sent);
    if (c != 0) {
      qcommon::QSingleResult* e = rsp->lstErrInfo.Append();
      e->iObjID.Set(static_cast<long long>(ne));
      e->iResult.Set(c);
    }
  }
  const size_t n = req->lstDevID.Count();
  rsp->iResult.Set(GetBatchResultStrict(n, n - rsp->lstErrInfo.Count()));
  WipeAll(local.oResTelnetPara);
}

void OnSetDevTelnetPara(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11537511);
  auto* req = dynamic_cast<qconcordmgrtelnet::QAsnSetDevTelnetParaReq*>(reqT);
  auto* rsp = dynamic_cast<qconcordmgrtelnet::QAsnSetDevTelnetParaRsp*>(rspT);
  if (req == nullptr || rsp == nullptr) return;
  // The server processes' direct set, without placeholders or managed-NE
  // check: server processes only.
  const int32_t refused = CheckRequest(task, ns_satchel::CallerNeed::kServer, {}, "QCMD_SET_DEVTELPARA");
  if (refused != 0) {
    rsp->iResult.Set(refused);
    return;
  }
  dmf_res_private_asn::AsnUMResConfTelnetReq local;
  local.missionID.Set(0);
  local.iUserID.Set(0);
  for (unsigned long i = 0; i < req->oTelnetParaLst.Count(); ++i) {
    const qconcordmgrtelnet::QAsnDevTelnetPara& e = *req->oTelnetParaLst.At(i);
    local.lstDevID.Append()->Set(e.neID.Value());
    DmfPara* p = local.oResTelnetPara.Append();
    ConvertFromQTelnetPara(*e.oResTelnetPara, *p);
    const int32_t code = TelnetRSA::DecryptFields(*p);
    if (code != 0) {
      rsp->iResult.Set(code);
      LogError("[QCMD_SET_DEVTELPARA]fail", code);
      return WipeAll(local.oResTelnetPara);
    }
  }
  dmf_res_private_asn::AsnUMSetTelnetResp stored;
  DmfResChunnelParaDBOper::SetTelnetPara(local, stored);
  rsp->iResult = stored.iCode;
  if (stored.setResult)
    for (unsigned long i = 0; i < stored.setResult->Count(); ++i) {
      const dmf_res_private_asn::AsnSetTelnetResult& r = *stored.setResult->At(i);
      qconcordmgrtelnet::QAsnDevIDAndErrcode* f = rsp->oFailLst.Append();
      f->devID = r.neID;
      f->errCode.Set(r.result->retCode ? r.result->retCode->Value() : -1);
    }
  const ResultMap failed = CollectSetResults(stored);
  qconcordmgrtelnet::QAsnSetDevTelnetParaReq copy;
  for (unsigned long i = 0; i < req->oTelnetParaLst.Count(); ++i)
    if (failed.count(static_cast<uint32_t>(req->oTelnetParaLst.At(i)->neID.Value())) == 0)
      copy.oTelnetParaLst.Append(*req->oTelnetParaLst.At(i));
  if (copy.oTelnetParaLst.Count() > 0) {
    std::function<uint64_t(const qconcordmgrtelnet::QAsnDevTelnetPara&)> neOf =
        [](const qconcordmgrtelnet::QAsnDevTelnetPara& e) {
          return static_cast<uint64_t>(static_cast<uint32_t>(e.neID.Value()));
        };
    NEP::CAsnMultiNECmd* cmd = NEP::CNEPHelper::New_MultiNECmdImpl<qconcordmgrtelnet::QAsnSetDevTelnetParaReq,
                                                                   qconcordmgrtelnet::QAsnDevTelnetParaLst,
                                                                   qconcordmgrtelnet::QAsnDevTelnetPara>(
        CMD_DEV_TELNET_PARA_TO_NE, copy, &qconcordmgrtelnet::QAsnSetDevTelnetParaReq::oTelnetParaLst, neOf, 60);
    if (cmd != nullptr) {
      cmd->Send(nullptr);
      cmd->Destroy();
    }
  }
  WipeAll(local.oResTelnetPara);
}
