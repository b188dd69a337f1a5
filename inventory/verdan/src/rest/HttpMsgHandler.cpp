// One REST request below the IR base URL: built from a JSON value or from a
// parameter container, sent synchronously, its answer checked and parsed.
#include "HttpMsgHandler.h"

#include "CHttpClient.h"
#include "HttpMsgOper.h"
#include "JsonUtils.h"
#include "MantlePaths.h"
#include "NETPHttpMsg.h"
#include "VerdanDebug.h"

namespace UMINV_util {

namespace {
constexpr unsigned long kTransportFallback = 0x41032196UL;

// The JSON text of a value; a string member is used as it stands.
bool MemberText(const Json::Value& v, std::string& text) {
  if (v.isString()) {
    text = v.asString();
    return true;
  }
  return JsonUtils::ToString(text, v) == 0;
}
}  // namespace

std::string HttpMsgHandler::GetReqTypeString() const {
  switch (m_enmReqType) {
    case HTTP_REQ_GET:
      return "GET";
    case HTTP_REQ_POST:
      return "POST";
    case HTTP_REQ_PUT:
      return "PUT";
    case HTTP_REQ_DEL:
      return "DEL";
  }
  verdan::Trace(1, "HttpMsgHandler::GetReqTypeString error ReqType: %d", static_cast<int>(m_enmReqType));
  return "";
}

template <typename T>
unsigned long HttpMsgHandler::Send(const T& para, Json::Value& rsp) {
  const std::string method = GetReqTypeString();
  if (method.empty()) return kInvalid;
  NETP::SendHttpMsgReqStruct req(method, m_strURL, static_cast<int>(m_lTimeOut));
  if (!GetHttpMsgRequest(para, req)) return kInvalid;
  req.maxRspBodyBytes = kMaxRspBodyBytes;
  NETP::SendHttpMsgRspStruct out;
  NETP::DirectSendTheHttpMsg(req, out);
  return GetHttpRspResult(req, out, rsp);
}

template unsigned long HttpMsgHandler::Send<Json::Value>(const Json::Value&, Json::Value&);
template unsigned long HttpMsgHandler::Send<HttpMsgPara>(const HttpMsgPara&, Json::Value&);

bool HttpMsgHandler::GetHttpMsgRequest(const HttpMsgPara& para, NETP::SendHttpMsgReqStruct& req) {
  req.strURL = ns_mantlekit::GetIRBaseURL() + m_strURL;
  return para.GenHttpMsgPara(req);
}

bool HttpMsgHandler::GetHttpMsgRequest(const Json::Value& para, NETP::SendHttpMsgReqStruct& req) {
  return GetHttpMsgReqPara(para, req.strURL, req.strReqBody);
}

bool HttpMsgHandler::GetHttpMsgReqPara(const Json::Value& para, std::string& url, std::string& body) {
  url = ns_mantlekit::GetIRBaseURL() + m_strURL;
  if (para.isNull()) return true;
  if (m_enmReqType == HTTP_REQ_POST || m_enmReqType == HTTP_REQ_PUT) {
    JsonUtils::ToString(body, para);
  } else {
    std::string query;
    if (!GenURLParaFromJson(para, query)) return false;
    if (!query.empty()) url += "?" + query;
  }
  verdan::Trace(1, "HttpMsgHandler::GetHttpMsgReqPara URL: %s, Body: %s", url.c_str(), body.c_str());
  return true;
}

bool HttpMsgHandler::GenURLParaFromJson(const Json::Value& para, std::string& query) {
  query.clear();
  if (para.isNull()) return true;
  if (!para.isObject()) {
    verdan::Trace(1, "HttpMsgHandler::GetHttpMsgReqPara jsonPara is not object");
    return false;
  }
  for (const auto& name : para.getMemberNames()) {
    std::string value;
    MemberText(para[name], value);
    if (!query.empty()) query += "&";
    query += name + "=" + COURIER::EncodeParam(value);
  }
  return true;
}

unsigned long HttpMsgHandler::GetHttpRspResult(const NETP::SendHttpMsgReqStruct& req, NETP::SendHttpMsgRspStruct& rsp,
                                               Json::Value& out) {
  if (rsp.result == HTTP_RESULT_TOO_LARGE) {
    // Refused as it arrived: an answer this large is no answer of these services.
    verdan::Trace(1, "HttpMsgHandler::Send rsp Body longer than %zu bytes refused, URL: %s", kMaxRspBodyBytes,
                  req.strURL.c_str());
    return static_cast<unsigned long>(static_cast<long>(JsonUtils::JSON_ERR_PARSE));
  }
  if (m_answerTrace != nullptr) m_answerTrace(rsp.strRspBody, req.strURL, req.strReqBody);
  const unsigned long code = NETP::GetRetCodeByHttpRspResult(static_cast<int>(rsp.result), kTransportFallback);
  rsp.result = code;
  if (code != 0) {
    verdan::Trace(1, "HttpMsgHandler::Send DirectSendTheHttpMsg error result: %lu, URL: %s, Body: %s", code,
                  req.strURL.c_str(), req.strReqBody.c_str());
    return code;
  }
  if (!rsp.IsSucceedStatusCode()) {
    verdan::Trace(1, "HttpMsgHandler::Send DirectSendTheHttpMsg error StatusCode: %ld, URL: %s, Body: %s",
                  rsp.lStatusCode, req.strURL.c_str(), req.strReqBody.c_str());
    return static_cast<unsigned long>(rsp.lStatusCode);
  }
  if (m_answerTrace == nullptr)
    verdan::Trace(1, "HttpMsgHandler::Send URL: %s rsp Body: [%s]", req.strURL.c_str(), rsp.strRspBody.c_str());
  Json::Value parsed;
  const int rc = JsonUtils::ParseToJson(parsed, rsp.strRspBody);
  if (rc != 0) {
    verdan::Trace(1, "HttpMsgHandler::Send json parse error: [%s], URL: %s, Body: %s", rsp.strRspBody.c_str(),
                  req.strURL.c_str(), req.strReqBody.c_str());
    return static_cast<unsigned long>(static_cast<long>(rc));
  }
  out.swap(parsed);
  return 0;
}

}  // namespace UMINV_util
