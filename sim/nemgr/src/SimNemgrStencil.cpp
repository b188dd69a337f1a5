// NE manager stand-in: the access-parameter commands (see README.md).
#include <json/json.h>

#include <string>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "SimBoot.h"
#include "SimNemgrNote.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"
#include "qconcordmgrtelnet.h"
#include "qinventoryne.h"

namespace {

constexpr uint32_t kSetTelnetPara = 11538328;
constexpr uint32_t kGetNeInfo = 0x280012;

int OnStencilCommand(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  const uint32_t code = req->m_ulCmdCode;
  Json::Value t;
  tolva_sim::LoadJsonTable("SIMNEMGR_TABLE", t);
  const std::string key = std::to_string(code);
  const long long rc = t["returnCode"].get(key, 0).asInt64();
  Json::Value e;
  e["code"] = code;
  e["handle"] = ZetoGetProcHandle();
  const char* body = reinterpret_cast<const char*>(req->Body());
  const long len = static_cast<long>(req->BodyLen());
  std::string out;
  bool ok = false;
  if (code == kSetTelnetPara) {
    qconcordmgrtelnet::QAsnSetDevTelnetParaReq r;
    ok = AsnDecode(r, body, len);
    qconcordmgrtelnet::QAsnSetDevTelnetParaRsp a;
    a.iResult.Set(rc);
    const Json::Value& refuse = t["refuse"];
    // "refuseCmd": the command itself is answered with the NE's code.
    const Json::Value& refuseCmd = t["refuseCmd"];
    long long cmdCode = 0;
    for (unsigned long i = 0; ok && i < r.oTelnetParaLst.Count(); ++i) {
      const qconcordmgrtelnet::QAsnDevTelnetPara& p = *r.oTelnetParaLst.At(i);
      Json::Value n;
      n["neID"] = static_cast<Json::Int64>(p.neID.Value());
      n["iDevID"] = p.oResTelnetPara->iDevID ? static_cast<Json::Int64>(p.oResTelnetPara->iDevID->Value()) : -1;
      n["user"] = p.oResTelnetPara->strLoginUser.str();
      // Credentials as they came: in their transport form.
      n["loginPwd"] = p.oResTelnetPara->strLoginPwd.str();
      n["privilegePwd"] = p.oResTelnetPara->strPrivilegePwd.str();
      e["nes"].append(n);
      const std::string ne = std::to_string(p.neID.Value());
      if (refuseCmd.isMember(ne) && cmdCode == 0) cmdCode = refuseCmd[ne].asInt64();
      if (refuse.isMember(ne)) {
        qconcordmgrtelnet::QAsnDevIDAndErrcode* f = a.oFailLst.Append();
        f->devID = p.neID;
        f->errCode.Set(refuse[ne].asInt64());
      }
    }
    ok = ok && AsnEncode(a, out);
    if (ok && cmdCode != 0) {
      simnemgr::Answer(t, code, e, ok, false, out, answer);
      return static_cast<int>(cmdCode);
    }
  } else if (code == kGetNeInfo) {
    qinventoryne::QAsnGetNEInfoReq r;
    ok = AsnDecode(r, body, len);
    qinventoryne::QAsnGetNEInfoRsp a;
    a.result->result.Set(rc);
    for (unsigned long i = 0; ok && i < r.neList.Count(); ++i) {
      const long long ne = r.neList.At(i)->Value();
      e["nes"].append(static_cast<Json::Int64>(ne));
      qinventoryne::QAsnNEInfo* n = a.neInfoList.Append();
      n->neID.Set(ne);
      n->name.Set(t["names"].get(std::to_string(ne), "NE-" + std::to_string(ne)).asString());
      n->oneID.Set(t["oneIDs"].get(std::to_string(ne), 0).asInt64());
    }
    ok = ok && AsnEncode(a, out);
  }
  return simnemgr::Answer(t, code, e, ok, true, out, answer);
}

}  // namespace

void RegisterStencilCommands(unsigned char taskMgr) {
  for (uint32_t code : {kSetTelnetPara, kGetNeInfo})
    ZetoTaskCreator::Instance()->RegisterRawCmd(code, taskMgr, nullptr, &OnStencilCommand);
}
