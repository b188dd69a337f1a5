#include <chrono>
#include <thread>

#include "WicketFault.h"
#include "WicketRest.h"

namespace ns_wicket {

namespace {
constexpr int kPutAttempts = 2;
}

int PutAlarmToFault(const Json::Value& alarms) {
  if (alarms.empty()) {
    WICKET_TRACE(3, "[PutAlarmToFault]Input jsonAlarmArray.size()=0");
    return 0;
  }
  const std::string body = WriteJsonText(alarms);
  WICKET_TRACE(3, "[PutAlarmToFault]asnReq.strReqBody=%s", body.c_str());
  int rc = 0;
  bool ok = false;
  for (int attempt = 1; attempt <= kPutAttempts && !ok; ++attempt) {
    NETP::SendHttpMsgReqStruct req;
    NETP::SendHttpMsgRspStruct rsp;
    rc = FaultExchange("PUT", "urlid_fault_v1_alarms_url", &body, "", req, rsp);
    ok = rc == 0 && rsp.IsSucceedStatusCode();
    if (!ok)
      WICKET_TRACE(3, "[PutAlarmToFault]QCMD_SEND_HTTPMSG failed %d:%d, try_time %d", rc,
                   static_cast<int>(rsp.lStatusCode), attempt);
    // The fault service is given a second after every hand-over.
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  if (ok) return 0;
  return rc != 0 ? rc : -1;
}

int RegAlarmToFault(const Json::Value& rule) {
  const std::string body = WriteJsonText(rule);
  NETP::SendHttpMsgReqStruct req;
  NETP::SendHttpMsgRspStruct rsp;
  const int rc = FaultExchange("POST", "urlid_fault_v1_forward_rules_url", &body, "", req, rsp);
  if (rc != 0) {
    WICKET_TRACE(1, "[RegAlarmToFault]DirectSendTheHttpMsg faild!");
    return rc;
  }
  if (rsp.lStatusCode == 200) {
    WICKET_TRACE(3, "[RegAlarmToFault]Subscribe succeed, asnReq.strReqBody:%s", body.c_str());
    return 0;
  }
  if (rsp.lStatusCode == 409) {
    WICKET_TRACE(1, "[RegAlarmToFault]Subscribe failed,resource conflict, asnRsp.result %d,asnRsp.lStatusCode %d",
                 static_cast<int>(rsp.result), static_cast<int>(rsp.lStatusCode));
  } else if (rsp.lStatusCode == 500) {
    WICKET_TRACE(1, "[RegAlarmToFault]Subscribe failed, asnRsp.result %d,asnRsp.lStatusCode %d",
                 static_cast<int>(rsp.result), static_cast<int>(rsp.lStatusCode));
  } else {
    WICKET_TRACE(1, "[RegAlarmToFault]Subscribe failed, unrecognized lStatusCode %d",
                 static_cast<int>(rsp.lStatusCode));
  }
  return -1;
}

int DelAlarmSubScribeFromFault(std::string subscribeUrl) {
  NETP::SendHttpMsgReqStruct req;
  NETP::SendHttpMsgRspStruct rsp;
  // The caller's text goes into the query unchanged.
  const std::string query = "?subscribeURL=" + subscribeUrl;
  WICKET_TRACE(3, "[DelAlarmSubScribeFromFault]asnReq.strURL=%s.",
               FaultUrl("urlid_fault_v1_forward_rules_url", query).c_str());
  const int rc = FaultExchange("DEL", "urlid_fault_v1_forward_rules_url", nullptr, query, req, rsp);
  if (rc != 0 || !rsp.IsSucceedStatusCode()) return -1;
  return 0;
}

}  // namespace ns_wicket
