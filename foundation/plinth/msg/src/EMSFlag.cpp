#include "EMSFlag.h"

#include <json/json.h>

#include <mutex>
#include <shared_mutex>

#include "HttpMsgOper.h"
#include "HttpMsgTypes.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "MsgTrace.h"
#include "PlinthOperLog.h"
#include "PlinthProcess.h"
#include "StringUtils.h"

namespace Plinth {
namespace {

const unsigned int kBadStatus = 0x410321C3;

std::string g_flag;  // under FrameFlagLock()

std::string Url() { return GetHttpReqHeadByIsInfoCfg() + "/svc/is/v2/cdc/concordmgr/emsflag/nm"; }

LocationInfo Loc(const char* fn) { return LocationInfo("emsflag", fn, 0); }

}  // namespace

void GetEMSFlag(std::string& flag) {
  {
    std::shared_lock<std::shared_mutex> r(FrameFlagLock());
    if (!g_flag.empty()) {
      flag = g_flag;
      return;
    }
  }
  std::string url = Url();
  msgdetail::Trace("[SendHttpMsg_Get] url:%s", url.c_str());
  COURIER::CHttpMsgOper oper;
  COURIER::s_HttpMsgRsp rsp;
  int rc = oper.SendHttpMsg_Get(url, rsp, 60);
  if (rc != 0) {
    LogProcess::Error(static_cast<unsigned int>(rc), format("SendHttpMsg_Get fail: strURL:%s", url.c_str()),
                      Loc("GetEMSFlag"));
    return;
  }
  msgdetail::Trace("[SendHttpMsg_Get] rsp:%s", rsp.strRspBody.c_str());
  if (rsp.lStatusCode == 404) {
    msgdetail::Trace("EMSFlag not set");
    return;
  }
  if (rsp.lStatusCode != 200) {
    LogProcess::Error(kBadStatus, format("oHttpMsgRsp.lStatusCode failed %d!", static_cast<int>(rsp.lStatusCode)),
                      Loc("GetEMSFlag"));
    return;
  }
  Json::Value v;
  Json::Reader reader;
  if (!reader.parse(rsp.strRspBody, v) || v.empty()) {
    msgdetail::Trace("EMSFlag wrong rsp data");
    return;
  }
  if (v.isObject() && v.isMember("value")) {
    const Json::Value& value = v["value"];
    if (value.isObject() || value.isArray()) {
      // asString would throw on these: an answer of the wrong shape.
      msgdetail::Trace("EMSFlag wrong rsp data");
      return;
    }
    flag = value.asString();
    std::unique_lock<std::shared_mutex> w(FrameFlagLock());
    g_flag = flag;
  }
}

unsigned int SetEMSFlag(const std::string& flag) {
  std::string url = Url();
  Json::Value body;
  body["value"] = flag;
  Json::FastWriter writer;
  COURIER::s_HttpMsgReq req;
  req.iContentType = 1;
  req.strReqBody = writer.write(body);
  COURIER::CHttpMsgOper oper;
  COURIER::s_HttpMsgRsp rsp;
  int rc = oper.SendHttpMsg_Put(url, req, rsp, 60);
  if (rc != 0) {
    LogProcess::Error(static_cast<unsigned int>(rc), format("SendHttpMsg_Put fail: strURL:%s", url.c_str()),
                      Loc("SetEMSFlag"));
    return static_cast<unsigned int>(rc);
  }
  msgdetail::Trace("[SendHttpMsg_Put] req:%s", req.strReqBody.c_str());
  msgdetail::Trace("[SendHttpMsg_Put] rsp:%s", rsp.strRspBody.c_str());
  if (rsp.lStatusCode != 204) {
    // The service did not take the flag: the cache keeps what it had.
    LogProcess::Error(kBadStatus, format("oHttpMsgRsp.lStatusCode failed %d!", static_cast<int>(rsp.lStatusCode)),
                      Loc("SetEMSFlag"));
    return kBadStatus;
  }
  std::unique_lock<std::shared_mutex> w(FrameFlagLock());
  g_flag = flag;
  return 0;
}

void AppendEMSFlag(std::string& result, const std::string& text, const std::string& flag) {
  std::string f = flag;
  if (f.empty()) GetEMSFlag(f);
  result = "EM=" + f + "," + text;
}

void RemoveEMSFlag(const std::string& text, std::string& result) {
  size_t comma = text.find(',');
  if (text.find("EM=") != std::string::npos && comma != std::string::npos) result = text.substr(comma + 1);
}

}  // namespace Plinth
