// Single-device lookups: id by IP address, name by id, IP address by id.
#include "HttpMsgOper.h"
#include "JsonUtils.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "MantlePaths.h"
#include "MapWright.h"
#include "PlinthProcess.h"
#include "PlinthTrace.h"
#include "RestIntraFuncMgr.h"
#include "StringUtils.h"

namespace MapWright {

using namespace detail;

int RestGetDevIDByDevIP(const std::string& ipAddress, uint32_t& devId) {
  Json::Value answer;
  int rc = SendRestGetDevIdByDevIPRequest(ipAddress, answer);
  if (rc != 0) {
    Plinth::Trace("[RestGetDevIDByDevIP] SendRestRequest Fail! iRetCode %d", rc);
    return rc;
  }
  if (answer.isObject() && answer["objList"].isArray() && !answer["objList"].empty()) {
    const std::string nativeId = JsonText(answer["objList"][0], "nativeId", "RestGetDevIDByDevIP");
    if (!nativeId.empty()) {
      Plinth::Trace("[RestGetDevIDByDevIP] rest get nativeId is %s", nativeId.c_str());
      const size_t eq = nativeId.find('=');
      if (eq == std::string::npos) {
        devId = 0;
      } else {
        uint64_t v = 0;
        for (size_t i = eq + 1; i < nativeId.size() && nativeId[i] >= '0' && nativeId[i] <= '9'; ++i)
          v = v * 10 + static_cast<uint64_t>(nativeId[i] - '0');
        devId = static_cast<uint32_t>(v);
      }
    }
  }
  Plinth::Trace("[RestGetDevIDByDevIP] input strIpAddress %s output devId %d", ipAddress.c_str(),
                static_cast<int>(devId));
  return devId != 0 ? 0 : -1;
}

int GetNameByDevidFromTopo(int devId, std::string& name) {
  const std::string url = Plinth::GetHttpReqHeadByIsInfoCfg() + "/resource/v2/nes/action/query-by-native-ids";
  Plinth::Trace("[GetNameByDevidFromTopo] require parameters url %s", url.c_str());
  Json::Value answer;
  int rc = SendRestGetNameByDevidFromTopo(url, devId, answer);
  if (rc != 0) {
    Plinth::Trace("[GetNameByDevidFromTopo] SendRestGetNameByDevidFromTopo err is %d", rc);
    return rc;
  }
  if (answer.isArray()) {
    for (const Json::Value& item : answer) name = JsonText(item, "name", "GetNameByDevidFromTopo");
  }
  return 0;
}

int RestGetDevIpByDevId(int devId, std::string& ipAddress) {
  const std::string url = ns_mantlekit::GetIRBaseURL() + kQueryByNativeIdsPath;
  Json::Value body(Json::objectValue);
  Json::Value one(Json::objectValue);
  one["nativeId"] = MakeDevFdn(static_cast<uint32_t>(devId));
  one["ownerId"] = 100;
  body["nativeIds"].append(one);
  body["contentSelector"].append("ipAddress");
  std::string text;
  long status = 0;
  int rc = SendPost(url, body, text, status);
  if (rc != 0 || status != 200) {
    LogProcess::Error(static_cast<unsigned int>(rc),
                      format("RestGetDevIpByDevId SendHttpMsg_Post msg failed!, iErrCode:%d, lStatusCode:%d", rc,
                             static_cast<int>(status)),
                      LocationInfo(kFile, "RestGetDevIpByDevId", __LINE__));
    return -1;
  }
  Json::Value answer;
  if (JsonUtils::ParseToJson(answer, text) != 0) {
    LogProcess::Error(0xFFFFFFFFu, "RestGetDevIpByDevId ParseToJson failed!",
                      LocationInfo(kFile, "RestGetDevIpByDevId", __LINE__));
    return -1;
  }
  if (answer.isArray() && !answer.empty() && answer[0].isObject() && answer[0].isMember("ipAddress")) {
    ipAddress = JsonText(answer[0], "ipAddress", "RestGetDevIpByDevId");
    return 1;
  }
  return -1;
}

}  // namespace MapWright
