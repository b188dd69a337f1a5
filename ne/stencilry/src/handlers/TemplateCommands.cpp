// Template commands: add, change, delete, list (clients and server
// processes), default template per user, and the placeholder restoring.
#include <cstdlib>

#include "DmfResChunnelParaDBOper.h"
#include "OnAsnCmdRecvLog.h"
#include "SatchelCaller.h"
#include "StencilryHandlers.h"
#include "StencilryLog.h"
#include "StencilryModule.h"
#include "StringUtils.h"
#include "TelnetRSA.h"
#include "VUDOTrace.h"
#include "ZetoCommonDBUtility.h"
#include "dmf_res_asn.h"
#include "qcommon.h"
#include "qconcordmgrtelnet.h"
#include "qinvipdmfcommon.h"

using namespace stencilry;

namespace stencilry {

int32_t GetTemplateRefID(const std::string& field) {
  if (field.size() <= 1 || field[0] != '-') return 0;
  const std::string rest = field.substr(1);
  if (!isInteger(rest)) return 0;
  const long v = std::strtol(rest.c_str(), nullptr, 10);
  return v > 0 && v <= INT32_MAX ? static_cast<int32_t>(v) : 0;
}

bool HasKeptCredential(const dmf_res_asn::AsnResTelnetPara& p) {
  for (const AsnOcts* o : {&p.strLoginPwd, &p.strPrivilegePwd, &p.strUsePrivateKeyPwd, &p.strUsePrivateKey})
    if (o->str() == "-") return true;
  return false;
}

void FillKeptCredentialsFromNE(dmf_res_asn::AsnResTelnetPara& p, uint32_t ne) {
  TelnetParaRecord r;
  if (DmfResChunnelParaDBOper::GetTelnetParaOfNE(ne, r) != 0) return;
  const std::pair<AsnOcts*, const SecretText*> fields[] = {{&p.strLoginPwd, &r.LoginPwd},
                                                           {&p.strPrivilegePwd, &r.PrivilegePwd},
                                                           {&p.strUsePrivateKeyPwd, &r.UserPrivateKeyPwd},
                                                           {&p.strUsePrivateKey, &r.UserPrivateKey}};
  for (const auto& f : fields)
    if (f.first->str() == "-") f.first->Set(f.second->str());
}

void RevertPasswd(dmf_res_asn::AsnResTelnetPara& p, uint32_t ne, bool keep) {
  AsnOcts* fields[] = {&p.strLoginPwd, &p.strPrivilegePwd, &p.strUsePrivateKeyPwd, &p.strUsePrivateKey};
  int32_t n = 0;
  for (AsnOcts* f : fields) {
    n = GetTemplateRefID(f->str());
    if (n > 0) break;
  }
  if (n <= 0) {
    if (keep) FillKeptCredentialsFromNE(p, ne);
    return;
  }
  dmf_res_asn::AsnResTelnetTmplLst list;
  TmplReadOptions o;
  o.decrypt = true;
  o.templateId = n;
  if (DmfResChunnelParaDBOper::GetTelnetTmpl(list, o) != 0 || list.Count() != 1) {
    Log(1, "[RevertPasswd] GetTelnetTmpl %d failed\n", n);
    for (unsigned long i = 0; i < list.Count(); ++i) WipeCredentialFields(*list.At(i)->oResTelnetPara);
    return;
  }
  dmf_res_asn::AsnResTelnetPara& t = *list.At(0)->oResTelnetPara;
  const AsnOcts* from[] = {&t.strLoginPwd, &t.strPrivilegePwd, &t.strUsePrivateKeyPwd, &t.strUsePrivateKey};
  for (int i = 0; i < 4; ++i)
    if (GetTemplateRefID(fields[i]->str()) > 0) fields[i]->Set(from[i]->str());
  WipeCredentialFields(t);
}

}  // namespace stencilry

namespace {

void SetResult(qinvipdmfcommon::AsnResult& r, int32_t code) { r.iCode.Set(code); }

std::string TemplateObject(const std::string& name) { return ResText("TELNET_TEMPLATE_NAME") + ":" + name; }

struct DefaultPairs {
  uint32_t userId = 0;
  int32_t templateId = 0;
  std::string name;
};

DefaultPairs ParseDefaultTmplNVS(const qcommon::QAsnNVSList& l) {
  DefaultPairs d;
  for (unsigned long i = 0; i < l.Count(); ++i) {
    const std::string n = l.At(i)->name.str(), v = l.At(i)->value.str();
    if (n == "userid") d.userId = static_cast<uint32_t>(std::strtol(v.c_str(), nullptr, 10));
    if (n == "templateid") d.templateId = static_cast<int32_t>(std::strtol(v.c_str(), nullptr, 10));
    if (n == "templatename") d.name = v;
  }
  return d;
}

void AddPair(qcommon::QAsnNVSList& l, const std::string& n, const std::string& v) {
  qcommon::QAsnNameAndValueString* p = l.Append();
  p->name.Set(n);
  p->value.Set(v);
}

}  // namespace

void OnAddTelnetTmpl(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  auto* req = dynamic_cast<dmf_res_asn::AsnResConfTelnetTmplReq*>(reqT);
  auto* rsp = dynamic_cast<dmf_res_asn::AsnResParaTmplResp*>(rspT);
  if (req == nullptr || rsp == nullptr) return;
  int32_t code = CheckRequest(task, ns_satchel::CallerNeed::kRight, {}, "OnAddTelnetTmpl");
  if (code != 0) return SetResult(*rsp->oResult, code);
  dmf_res_asn::AsnResTelnetTmpl local(*req->oResTelnetTmpl);
  code = TelnetRSA::DecryptFields(*local.oResTelnetPara);
  if (code != 0) {
    SetResult(*rsp->oResult, code);
    LogError("[OnAddTelnetTmpl]dec fail", code);
    WipeCredentialFields(*local.oResTelnetPara);
    return;
  }
  code = DmfResChunnelParaDBOper::AddTelnetTmpl(local, 0, false);
  SetResult(*rsp->oResult, code);
  const std::string object = TemplateObject(local.strTemplName.str());
  WriteTelnetOperationLog(LogUserID(static_cast<uint32_t>(req->iUserID.Value())), ClientAddress(), 47876, object, code, static_cast<uint8_t>(code & 0xFF));
  Log(1, "[OnAddTelnetTmpl]%s,err=%d\n", object.c_str(), code);
  WipeCredentialFields(*local.oResTelnetPara);
}

void OnModifyTelnetTmpl(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  auto* req = dynamic_cast<dmf_res_asn::AsnResConfTelnetTmplReq*>(reqT);
  auto* rsp = dynamic_cast<dmf_res_asn::AsnResParaTmplResp*>(rspT);
  if (req == nullptr || rsp == nullptr) return;
  dmf_res_asn::AsnResConfTelnetTmplReq local(*req);
  int32_t code = CheckRequest(task, ns_satchel::CallerNeed::kRight, {}, "OnModifyTelnetTmpl");
  if (code != 0) return SetResult(*rsp->oResult, code);
  dmf_res_asn::AsnResTelnetTmpl& t = *local.oResTelnetTmpl;
  code = TelnetRSA::DecryptFields(*t.oResTelnetPara);
  if (code != 0) {
    SetResult(*rsp->oResult, code);
    WipeCredentialFields(*t.oResTelnetPara);
    return;
  }
  code = DmfResChunnelParaDBOper::ModifyTelnetTmpl(t);
  SetResult(*rsp->oResult, code);
  const std::string object = TemplateObject(t.strTemplName.str());
  WriteTelnetOperationLog(LogUserID(static_cast<uint32_t>(local.iUserID.Value())), ClientAddress(), 47877, object, code, static_cast<uint8_t>(code & 0xFF));
  Log(1, "[OnModifyTelnetTmpl]%s,err=%d\n", object.c_str(), code);
  WipeCredentialFields(*t.oResTelnetPara);
}

void OnDelTelnetTmpl(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  auto* req = dynamic_cast<dmf_res_asn::AsnResDelTemplReq*>(reqT);
  auto* rsp = dynamic_cast<qinvipdmfcommon::AsnResult*>(rspT);
  if (req == nullptr || rsp == nullptr) return;
  int32_t code = CheckRequest(task, ns_satchel::CallerNeed::kRight, {}, "OnDelTelnetTmpl");
  if (code != 0) return SetResult(*rsp, code);
  std::list<int32_t> ids;
  for (unsigned long i = 0; i < req->lstTemplateID.Count(); ++i) {
    const int32_t id = static_cast<int32_t>(req->lstTemplateID.At(i)->Value());
    if (id == 1) {
      SetResult(*rsp, ERR_TEMPLATE_ONE);
      LogError("[OnDelTelnetTmpl]cannot del", ERR_TEMPLATE_ONE);
      return;
    }
    ids.push_back(id);
  }
  uint32_t user = 0;
  if (DmfResChunnelParaDBOper::GetCurrentUserID(user) != 0) return SetResult(*rsp, ERR_NO_USER);
  const bool admin = ZetoCommonDBUtility::isAdmin(user);
  std::list<TemplateNameEntry> names;
  code = DmfResChunnelParaDBOper::GetTelnetTmplNameByIDList(req->lstTemplateID, names);
  if (code != 0) return SetResult(*rsp, code);
  std::string object;
  for (const TemplateNameEntry& e : names) {
    object += MakeTemplateLogObject(e.TemplateName) + ";\n";
    if (!admin && e.TemplateType != 0 && static_cast<uint32_t>(e.TemplateType) != user)
      return SetResult(*rsp, ERR_NO_USER);
  }
  code = DmfResChunnelParaDBOper::DelTelnetTmpl(ids);
  SetResult(*rsp, code);
  Log(1, "[OnDelTelnetTmpl]%s,err=%d\n", object.c_str(), code);
  // The record's error code is 0; its status carries the deletion's outcome.
  WriteTelnetOperationLog(LogUserID(static_cast<uint32_t>(req->iUserID.Value())), ClientAddress(), 47878, object, 0,
                          static_cast<uint8_t>(code & 0xFF));
}

void OnGetTelnetTmpl(AsnType*, AsnType* rspT, ZetoGnlTask* task) {
  auto* rsp = dynamic_cast<dmf_res_asn::AsnResAllTelnetTemplResp*>(rspT);
  if (rsp == nullptr) return;
  int32_t code = CheckRightThenRequest(task, ns_satchel::CallerNeed::kRight, {}, "OnGetTelnetTmpl");
  if (code != 0) return SetResult(*rsp->oResult, code);
  TmplReadOptions o;
  o.decrypt = true;
  o.mask = true;
  code = DmfResChunnelParaDBOper::GetTelnetTmpl(rsp->oTelenetTmplLst, o);
  size_t ok = 0;
  const size_t n = rsp->oTelenetTmplLst.Count();
  for (unsigned long i = 0; i < n; ++i) {
    dmf_res_asn::AsnResTelnetTmpl& t = *rsp->oTelenetTmplLst.At(i);
    AsnInt* type = t.iTemplType.GetOrCreate();
    if (type->Value() != 0) type->Set(1);
    if (TelnetRSA::EncryptFields(*t.oResTelnetPara) != 0) {
      WipeCredentialFields(*t.oResTelnetPara);
      LogError("[OnGetTelnetTmpl]Encrypt fail", ERR_TRANSPORT);
    } else {
      ++ok;
    }
  }
  if (code == 0) code = GetBatchResultStrict(n, ok);
  SetResult(*rsp->oResult, code);
  if (code != 0) LogError("[OnGetTelnetTmpl]", code);
}

void OnGetTelnetTmplEx(AsnType*, AsnType* rspT, ZetoGnlTask* task) {
  auto* rsp = dynamic_cast<qconcordmgrtelnet::QAsnGetAllTelnetTemplRsp*>(rspT);
  if (rsp == nullptr) return;
  // Every user's templates with their credentials: server processes only.
  int32_t code = CheckRequest(task, ns_satchel::CallerNeed::kServer, {}, "OnGetTelnetTmplEx");
  if (code != 0) {
    rsp->oResult->iCode.Set(code);
    return;
  }
  code = DmfResChunnelParaDBOper::GetTelnetTmplEx(rsp->oTelenetTmplLst, true);
  size_t ok = 0;
  const size_t n = rsp->oTelenetTmplLst.Count();
  for (unsigned long i = 0; i < n; ++i) {
    qconcordmgrtelnet::QAsnResTelnetPara& p = *rsp->oTelenetTmplLst.At(i)->oResTelnetPara;
    if (TelnetRSA::EncryptFields(p) != 0) {
      WipeCredentialFields(p);
      LogError("[OnGetTelnetTmplEx]Encrypt fail", ERR_TRANSPORT);
    } else {
      ++ok;
    }
  }
  if (code == 0) code = GetBatchResultStrict(n, ok);
  rsp->oResult->iCode.Set(code);
  if (code != 0) LogError("[OnGetTelnetTmplEx]", code);
}

void OnGetIPDevIndex(AsnType*, AsnType* rspT, ZetoGnlTask* task) {
  auto* rsp = dynamic_cast<dmf_res_asn::AsnGetIPDevIndexResp*>(rspT);
  if (rsp == nullptr) return;
  int32_t code = CheckRequest(task, ns_satchel::CallerNeed::kToken, {}, "OnGetIPDevIndex");
  if (code == 0) code = DmfResChunnelParaDBOper::GetIPDevIndex(rsp->oIPDevIndexLst);
  SetResult(*rsp->oResult, code);
  if (code != 0) LogError("[OnGetIPDevIndex]", code);
}

void OnSetDefaultTelnetTmpl(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11535613);
  auto* req = dynamic_cast<qcommon::QAsnNVSList*>(reqT);
  auto* rsp = dynamic_cast<qcommon::QAsnNVSList*>(rspT);
  if (req == nullptr || rsp == nullptr) return;
  VUDO_util::AsnTrace(req);
  // The right check answers first; the caller check behind it refuses what
  // it lets through without a valid token.
  int32_t code = CheckRightThenRequest(task, ns_satchel::CallerNeed::kRight, {}, "OnSetDefaultTelnetTmpl");
  if (code != 0) return AddPair(*rsp, "result", std::to_string(code));
  DefaultPairs d = ParseDefaultTmplNVS(*req);
  // A client sets its own default template: the user comes from its token.
  if (FromClient()) d.userId = TokenUserID();
  code = req->Count() == 3
             ? DmfResChunnelParaDBOper::SetDefaultTmpltByUser(static_cast<int32_t>(d.userId), d.templateId)
             : ERR_DEFAULT_PAIRS;
  AddPair(*rsp, "result", std::to_string(code));
  WriteTelnetOperationLog(d.userId, ClientAddress(), CurrentCmdCode(), MakeTemplateLogObject(d.name), code,
                          static_cast<uint8_t>(code & 0xFF));
}

void OnGetDefaultTelnetTmpl(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11535614);
  auto* req = dynamic_cast<qcommon::QAsnNVSList*>(reqT);
  auto* rsp = dynamic_cast<qcommon::QAsnNVSList*>(rspT);
  if (req == nullptr || rsp == nullptr) return;
  DefaultPairs d = ParseDefaultTmplNVS(*req);
  int32_t code = CheckRequest(task, ns_satchel::CallerNeed::kToken, {}, "OnGetDefaultTelnetTmpl");
  if (code == 0 && FromClient()) d.userId = TokenUserID();
  if (code == 0)
    code = DmfResChunnelParaDBOper::GetDefaultTmpltByUser(static_cast<int32_t>(d.userId), d.templateId, d.name);
  AddPair(*rsp, "templateid", std::to_string(d.templateId));
  AddPair(*rsp, "templatename", d.name);
  AddPair(*rsp, "result", std::to_string(code));
}
