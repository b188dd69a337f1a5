// Login tests against NEs with their stored parameters: one NE (47880) or a
// list (11535440).
#include <functional>
#include <memory>
#include <set>

#include "CParameter.h"
#include "CSSHWrapper.h"
#include "DmfResChunnelParaDBOper.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "MapWright.h"
#include "SatchelCaller.h"
#include "StencilryHandlers.h"
#include "StencilryLog.h"
#include "StencilryModule.h"
#include "TelnetRSA.h"
#include "TelnetParaRecord.h"
#include "Telnet.h"
#include "TermClient.h"
#include "VUDOTaskContext.h"
#include "VUDOTrace.h"
#include "asndevproperties.h"
#include "asnglobal.h"
#include "dmf_res_asn.h"
#include "dmf_res_private_asn.h"
#include "qinvipdmfcommon.h"

using namespace stencilry;

namespace {

// The wait of every dialogue step; the NE's stored time-outs are not used by
// the login test.
constexpr int kStepWaitSeconds = 30;

const char* VersionText(long long protocolVersion) {
  return protocolVersion == 1 ? "DLXV3R001M06B01D018" : "DLXV3R001M06B01";
}

void FillCommon(CParameter& c, uint32_t ne, int auth, const std::string& user, const std::string& password) {
  c.m_ulDevID = ne;
  c.m_iAuthMode = auth;
  if (auth > 2) c.m_strUser = user;
  if (auth == 2 || auth == 3 || auth == 5) c.m_strPassword = password;
}

void GetTelnetCParameter(uint32_t ne, const TelnetParaRecord& r, CParameter& c) {
  if (MapWright::RestGetDevIpByDevId(static_cast<int>(ne), c.m_strHost) == -1)
    LogProcess::Error(0xFFFFFFFFu, "OnTestTelnetPara RestGetDevIpByDevId failed!",
                      LocationInfo("dmf_res_chunnel_para_task", "GetTelnetCParameter", 1147));
  FillCommon(c, ne, r.AuthMode, r.LoginUser.str(), r.LoginPwd.str());
  c.m_strPrivilegeLevel = std::to_string(r.PrivilegeLevel);
  c.m_strPrivilegePwd = r.PrivilegePwd.str();
  c.m_strNeVersion = VersionText(r.ProtocolVersion);
  c.m_iPort = r.Port;
  c.m_iEnable = r.IsEnable;
  c.m_strPrivateKey = r.UserPrivateKey.str();
  c.m_strPrivateKeyPwd = r.UserPrivateKeyPwd.str();
  c.m_iSecure = r.ProtocolType != 0 ? 1 : 0;
  c.m_iWaitSeconds = kStepWaitSeconds;
  Log(1, "[OnTestTelnetPara] the mode is:%d %s", c.m_iAuthMode, c.m_strHost.c_str());
}

void GetCParameterForTelnetList(const asndevproperties::AsnDevProperties& p, CParameter& c) {
  const uint32_t ne = static_cast<uint32_t>(p.iDevID.Value());
  if (MapWright::RestGetDevIpByDevId(static_cast<int>(ne), c.m_strHost) == -1)
    LogProcess::Error(0xFFFFFFFFu, "OnTestTelnetParaList RestGetDevIpByDevId failed!",
                      LocationInfo("dmf_res_chunnel_para_task", "GetCParameterForTelnetList", 1266));
  FillCommon(c, ne, static_cast<int>(p.iAuthMode.Value()), p.strUserName.str(), p.strPassword.str());
  c.m_strPrivilegeLevel = std::to_string(p.iPrivilegeLevel.Value());
  c.m_strPrivilegePwd = p.iPrivilegePwd.str();
  c.m_strNeVersion = VersionText(p.iProtocolVersion.Value());
  c.m_iPort = static_cast<int>(p.iPort.Value());
  c.m_iEnable = static_cast<int>(p.iEnableFlag.Value());
  c.m_strPrivateKey = p.strUserPrivateKey.str();
  c.m_strPrivateKeyPwd = p.strUserPrivateKeyPwd.str();
  c.m_iSecure = p.iDevProtocol.Value() != 0 ? 1 : 0;
  c.m_iWaitSeconds = kStepWaitSeconds;
}

void CheckEnableMode(int& code, CParameter& c, TermClient& client) {
  if (code != 0 || c.m_iEnable != 1) return;
  std::string text;
  client.GetText(text);
  int mode = 0;
  code = client.JudgeEnable(c.m_strPrivilegeLevel, text, mode);
  if (code != 0) {
    LogError("JudgeEnable failed!, errorCode is : %d", code);
    return;
  }
  c.m_strPrivilegeLevel = text;
  if (c.m_iEnable == 1) {
    code = client.EnterEnableMod(c.m_strPrivilegeLevel, c.m_strPrivilegePwd, mode);
    if (code != 0) LogError("EnterEnableMod failed!, errorCode is : %d", code);
  }
}

// Logs in with the parameters and runs the enable step; `done` gets the
// translated code while the session is still open, and the client is closed
// and destroyed after it.
template <class Client>
void RunSession(CParameter& c, const std::function<void(int32_t)>& done) {
  Client client(c);
  int code = client.Login(c);
  if (code != 0) LogError("[OnTestTelnetPara]get fail", code);
  CheckEnableMode(code, c, client);
  done(MapTelnetTestError(code));
  client.Close();
}

void RunTest(CParameter& c, const std::function<void(int32_t)>& done) {
  if (c.m_iSecure != 0)
    RunSession<CSSHWrapper>(c, done);
  else
    RunSession<Telnet>(c, done);
}

std::string DeviceObject(uint32_t ne) {
  const std::string res = ResText("TELNET_DEVICE_NAME");
  if (res.empty()) return "";
  std::string name;
  MapWright::GetNameByDevidFromTopo(static_cast<int>(ne), name);
  return res + ":" + name;
}

// Tests the NEs of `props` one after the other, each with its errList entry
// and its operation-log record: 0 after the last, -1 when the task was
// cancelled during an NE's test (that NE then gets no record).
int TestTelnetParaOfNEs(ZetoGnlTask* task, dmf_res_private_asn::AsnResBatchTestParaReq* req,
                        dmf_res_private_asn::AsnResBatchTestParaRsp* rsp, VUDO_util::TETaskContext& ctx,
                        asndevproperties::AsnDevPropertiesLst& props, size_t n) {
  (void)task;
  AsnErrInfoReturn& result = *rsp->result;
  for (unsigned long i = 0; i < props.Count(); ++i) {
    if (ctx.IsCanceled()) result.result->Set(ERR_CANCELLED);
    const asndevproperties::AsnDevProperties& p = *props.At(i);
    const uint32_t ne = static_cast<uint32_t>(p.iDevID.Value());
    // Its secret texts are overwritten with 0xCC when it goes, on either return.
    CParameter c;
    GetCParameterForTelnetList(p, c);
    int32_t rc = 0;
    RunTest(c, [&](int32_t mapped) {
      rc = mapped;
      std::string name;
      MapWright::GetNameByDevidFromTopo(static_cast<int>(ne), name);
      AsnErrInfo* e = result.errList.Append();
      e->strObjName.Set(name);
      e->errCode.Set(rc);
      e->strOperDesc.Set(std::to_string(ne));
    });
    ctx.SendProgress(n == 0 ? 0 : static_cast<int>((100 / n) * (i + 1)));
    if (ctx.IsCanceled()) {
      result.result->Set(ERR_CANCELLED);
      return -1;
    }
    WriteTelnetOperationLog(LogUserID(static_cast<uint32_t>(req->iUserID.Value())), ClientAddress(), CurrentCmdCode(),
                            DeviceObject(ne), rc, static_cast<uint8_t>(rc & 0xFF));
  }
  return 0;
}

}  // namespace

void OnTestTelnetPara(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  auto* req = dynamic_cast<dmf_res_asn::AsnResTestParaReq*>(reqT);
  auto* rsp = dynamic_cast<qinvipdmfcommon::AsnResult*>(rspT);
  if (req == nullptr || rsp == nullptr) return;
  const uint32_t ne = static_cast<uint32_t>(req->iDevID.Value());
  int32_t code = CheckRequest(task, ns_satchel::CallerNeed::kRight, {}, "OnTestTelnetPara");
  if (code == 0) code = CheckManagedNEs({ne});
  if (code != 0) {
    rsp->iCode.Set(code);
    return;
  }
  TelnetParaRecord r;
  code = DmfResChunnelParaDBOper::GetTelnetParaOfNE(ne, r);
  if (code != 0) {
    rsp->iCode.Set(code);
    LogError("[OnTestTelnetPara]get fail", code);
    return;
  }
  CParameter c;
  GetTelnetCParameter(ne, r, c);
  RunTest(c, [&](int32_t rc) {
    rsp->iCode.Set(rc);
    WriteTelnetOperationLog(LogUserID(static_cast<uint32_t>(req->iUserID.Value())), ClientAddress(),
                            CMD_TEST_TELNET_PARA_LIST, DeviceObject(ne), rc, static_cast<uint8_t>(rc & 0xFF));
  });
}

void OnTestTelnetParaList(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  auto* req = dynamic_cast<dmf_res_private_asn::AsnResBatchTestParaReq*>(reqT);
  auto* rsp = dynamic_cast<dmf_res_private_asn::AsnResBatchTestParaRsp*>(rspT);
  if (req == nullptr || rsp == nullptr) return;
  VUDO_util::AsnTrace(req);
  AsnErrInfoReturn& result = *rsp->result;
  result.result.GetOrCreate()->Set(0);
  std::set<uint64_t> ids;
  std::list<uint32_t> nes;
  for (unsigned long i = 0; i < req->iDevID.Count(); ++i) {
    nes.push_back(static_cast<uint32_t>(req->iDevID.At(i)->Value()));
    ids.insert(nes.back());
  }
  int32_t code = CheckRequest(task, ns_satchel::CallerNeed::kRight, {}, "OnTestTelnetParaList");
  if (code == 0) code = CheckManagedNEs(ids);
  if (code != 0) {
    result.result->Set(code);
    return;
  }
  VUDO_util::TETaskContext ctx(task);
  ctx.SetMissionID(static_cast<long>(req->missionID.Value()));
  asndevproperties::AsnDevPropertiesLst props;
  code = DmfResChunnelParaDBOper::GetDevPropertiesList(nes, props);
  if (code != 0) {
    LogError("[OnTestTelnetPara]get fail", code);
    result.result->Set(code);
  } else if (ctx.IsCanceled()) {
    result.result->Set(ERR_CANCELLED);
  } else if (props.Count() == 0) {
    result.result->Set(ERR_BATCH_ALL);
  } else {
    ctx.SendProgress(5);
    const size_t n = props.Count();
    if (TestTelnetParaOfNEs(task, req, rsp, ctx, props, n) == 0) {
      result.result->Set(GetBatchResult(n, n - result.errList.Count()));
      VUDO_util::AsnTrace(rsp);
    }
  }
  for (unsigned long i = 0; i < props.Count(); ++i) WipeCredentialFields(*props.At(i));
}
