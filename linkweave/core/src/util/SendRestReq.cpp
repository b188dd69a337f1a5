#include "SendRestReq.h"

#include "FiberDebug.h"
#include "JsonUtils.h"
#include "NETPHttpMsg.h"

int SendRestReq::Send(const Json::Value& params, const std::string& path, const std::string& method,
                      const std::string& description, Json::Value& out) {
  if (params.isNull()) return 0;
  NETP::SendHttpMsgReqStruct req(method, description, 60);
  std::string query;
  if (!GenURLParaFromJson(params, query)) return -1;
  req.strURL = query.empty() ? path : path + "?" + query;
  NETP::SendHttpMsgRspStruct rsp;
  NETP::DirectSendTheHttpMsg(req, rsp);
  FiberTrace(1, "HttpMsgHandler::Send strRspBody: [%s], Body: %s", rsp.strRspBody.c_str(), req.strReqBody.c_str());
  // An answer that is not a 2xx one is a failure: its body is no answer to
  // the request (its status, else the transport's code).
  if (!rsp.IsSucceedStatusCode())
    return rsp.lStatusCode != 0 ? static_cast<int>(rsp.lStatusCode)
                                : static_cast<int>(rsp.result != 0 ? rsp.result : 1);
  const int rc = JsonUtils::ParseToJson(out, rsp.strRspBody);
  if (rc != 0) FiberTrace(1, "SendRestReq::Send json parse error, result:%d", rc);
  return rc;
}
