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
  const int rc = JsonUtils::ParseToJson(out, rsp.strRspBody);
  if (rc != 0) FiberTrace(1, "SendRestReq::Send json parse error, result:%d", rc);
  return rc;
}
