#include "PlinthSvcParam.h"

#include <json/json.h>

#include <memory>
#include <sstream>

#include "HttpMsgOper.h"
#include "LogProcess.h"
#include "MantleJsonRead.h"
#include "NETPHttpMsg.h"
#include "PlinthTrace.h"
#include "VUDOFilePath.h"

namespace Plinth {

#define SVC_LOC LocationInfo("_api", "GetSvcHttpParamFromAbs", __LINE__)

void SvcHttpParam::Init() {
  m_strDeployedSystemUuid.clear();
  m_strServiceType.clear();
  m_iAgentPort = -1;
  m_strProtocol.clear();
  m_lstSystemIp.clear();
  m_lstActiveIp.clear();
  m_ucAdminStatus = 1;
}

std::string GetNodeDeployType() { return ns_mantlekit::GetDeployType(); }

bool IsNodeDistribute() {
  const std::string t = GetNodeDeployType();
  return t == "tolvaem" || t == "tolvanm";
}

int32_t RegisterMRBRestGroup(int32_t a, int32_t b, const std::string& name) {
  Plinth::Trace("RegisterMRBRestGroup(obsolete): %d,%d,%s", a, b, name.c_str());
  return 0;
}

namespace {

void ReadAddresses(const Json::Value& first, const char* arrayName, std::list<std::string>& out) {
  if (!first.isObject() || !first.isMember(arrayName)) return;
  const Json::Value& arr = first[arrayName];
  if (!arr.isArray()) return;
  for (const char* key : {"ip", "natip"}) {
    for (const Json::Value& entry : arr) {
      if (!entry.isObject() || !entry.isMember(key) || entry[key].isNull()) continue;
      std::string text;
      if (!ns_mantlekit::GuardedJsonRead(arrayName, SVC_LOC, [&] { text = entry[key].asString(); })) text.clear();
      out.push_back(text);
    }
  }
}

}  // namespace

uint64_t GetSvcHttpParamFromAbs(const std::string& svcType, SvcHttpParam& param) {
  param.Init();
  const std::string url =
      NETP::GetHttpReqIPAddr() + "/svc/is/v2/abs/services/list?service_type=" + COURIER::EncodeParam(svcType);
  COURIER::s_HttpMsgRsp rsp;
  uint64_t code = 0;
  {
    COURIER::CHttpMsgOper http;
    const int sent = http.SendHttpMsg_Get(url, rsp, 60);
    if (sent != 0) {
      code = NETP::GetRetCodeByHttpRspResult(sent, SVC_ERR_HTTP);
    } else if (rsp.lStatusCode < 200 || rsp.lStatusCode > 299) {
      code = SVC_ERR_HTTP;
    }
  }
  if (code != 0) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << "[GetSvcHttpParamFromAbs]QCMD_SEND_HTTPMSG failed " << code;
    LogProcess::Error(0x42000056, text.str(), SVC_LOC);
    return code;
  }

  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader) {
    LogProcess::Error(static_cast<unsigned>(SVC_ERR_JSON), "newCharReader failed!!!", SVC_LOC);
    return SVC_ERR_JSON;
  }
  Json::Value root;
  std::string errs;
  const char* begin = rsp.strRspBody.data();
  if (!reader->parse(begin, begin + rsp.strRspBody.size(), &root, &errs)) {
    LogProcess::Error(static_cast<unsigned>(SVC_ERR_JSON), "parse errs is :" + errs, SVC_LOC);
    LogProcess::Error(static_cast<unsigned>(SVC_ERR_JSON),
                      "[GetSvcInfoFromAbs]Parse buffer to json_object failed, svc:" + svcType, SVC_LOC);
    LogProcess::Error(static_cast<unsigned>(SVC_ERR_JSON), "rsp:" + rsp.strRspBody, SVC_LOC);
    return SVC_ERR_JSON;
  }
  // No elements: null, an empty array or object, or a plain value.
  if (root.size() == 0) {
    LogProcess::Error(static_cast<unsigned>(SVC_ERR_JSON), "[GetSvcInfoFromAbs]the jRsp is empty, svc:" + svcType,
                      SVC_LOC);
    LogProcess::Error(static_cast<unsigned>(SVC_ERR_JSON), "rsp:" + rsp.strRspBody, SVC_LOC);
    return SVC_ERR_JSON;
  }
  static const Json::Value kNone;
  const Json::Value& first = (root.isArray() && root.size() > 0 && root[0].isObject()) ? root[0] : kNone;
  auto text = [&](const char* member, std::string& out) {
    if (!first.isMember(member)) return;
    if (!ns_mantlekit::GuardedJsonRead(member, SVC_LOC, [&] { out = first[member].asString(); })) out.clear();
  };
  auto integer = [&](const char* member, auto& out, auto reset) {
    if (!first.isMember(member)) return;
    if (!ns_mantlekit::GuardedJsonRead(
            member, SVC_LOC, [&] { out = static_cast<std::remove_reference_t<decltype(out)>>(first[member].asInt()); }))
      out = reset;
  };
  if (first.isObject()) {
    text("deployed_system_uuid", param.m_strDeployedSystemUuid);
    text("service_type", param.m_strServiceType);
    integer("agent_port", param.m_iAgentPort, -1);
    text("protocol", param.m_strProtocol);
    integer("admin_status", param.m_ucAdminStatus, static_cast<uint8_t>(1));
    ReadAddresses(first, "system_ip", param.m_lstSystemIp);
    ReadAddresses(first, "active_ip", param.m_lstActiveIp);
  }
  if (param.m_lstSystemIp.empty()) param.m_lstSystemIp = param.m_lstActiveIp;
  return 0;
}

}  // namespace Plinth
