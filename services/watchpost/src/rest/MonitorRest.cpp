/*
 * Holds the steps the REST handlers share: checking the caller, validating the request body,
 * building the error members and writing the JSON reply. A handler calls CheckRequest first and
 * passes any nonzero code to MakeErrRsp, which sets the HTTP status and fetches the texts from
 * ErrorManage. CheckRequest formats those texts under ids that MakeErrRsp later rebuilds from the
 * operation name and the code, so the suffixes used in both places must match.
 * RegisterMonitorResources ties the URLs to the handler factories.
 */
#include "MonitorRest.h"

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <json/json.h>

#include "LocationInfo.h"
#include "LogProcess.h"
#include "MantleJsonRead.h"
#include "MonitorErrorManage.h"
#include "PlinthTrace.h"
#include "SatchelRestCaller.h"
#include "StringUtils.h"
#include "ZETOWebServer.h"
#include "ZetoRestBody.h"
#include "ZetoRestCaller.h"

namespace {
LocationInfo Loc(const char* function, int line) { return LocationInfo("rest_common", function, line); }

// Accepts ASCII letters, digits, '_' and '-'. The loop uses unsigned char because isalnum is
// undefined for negative values, and the 0x80 test keeps out letters a locale might add. An empty
// string passes, so CheckRequest tests for that first.
bool AllowedChars(const std::string& v) {
  for (unsigned char c : v)
    if (!(std::isalnum(c) || c == '_' || c == '-') || c >= 0x80) return false;
  return true;
}

// These endings must equal the ones used in FormatAttr calls, or AppendError would look up another
// entry than the one just formatted.
const char* Suffix(int type) {
  switch (type) {
    case WP_ET_METHOD:
      return ".RequestMethod_failed";
    case WP_ET_PARAM:
      return ".InvalidParamter_failed";
    case WP_ET_JSON:
      return ".ParseJson_failed";
    case WP_ET_INCOMPLETE:
      return ".ParamsIncomplete_failed";
    case WP_ET_NOT_FOUND:
      return ".NotFound_failed";
    case WP_ET_DATABASE:
      return ".DatabaseOperation_failed";
    default:
      return "";
  }
}

int StatusOf(int type) {
  switch (type) {
    case WP_ET_OK:
      return 200;
    case WP_ET_METHOD:
      return 405;
    case WP_ET_PARAM:
    case WP_ET_JSON:
      return 400;
    case WP_ET_NOT_FOUND:
      return 404;
    default:
      return 500;
  }
}
}  // namespace

std::string MonitorOperName(const char* word) { return std::string("WardtowerService") + "." + word; }

bool RefuseCaller(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp, const std::string& method,
                  MonitorCallerNeed need, uint32_t cmdCode) {
  // A wrong method is let through on purpose: CheckRequest then reports it as a 405 instead of a
  // caller refusal.
  if (req.getMethod() != method) return false;
  return ns_satchel::RefuseRestCaller(
      req, rsp, cmdCode, need == MonitorCallerNeed::kServer ? ns_satchel::CallerNeed::kServer : ns_satchel::CallerNeed::kToken);
}

// A missing member or a body that is not an object gives an empty string. Scalars are converted,
// so the number 12 is read as "12"; asString throws for an array or object, which is why the read
// runs inside GuardedJsonRead.
std::string BodyText(const Json::Value& body, const char* member) {
  std::string text;
  ns_mantlekit::GuardedJsonRead(member, Loc("BodyText", __LINE__), [&] {
    if (body.isObject() && body.isMember(member)) text = body[member].asString();
  });
  return text;
}

int CheckRequest(Poco::Net::HTTPServerRequest& req, const std::string& operName, const std::string& method,
                 const std::list<std::string>& required, Json::Value& body) {
  Plinth::Trace("Method:%s,URL:%s,Ver:%s,size:%d,Len:%d", req.getMethod().c_str(), req.getURI().c_str(),
                req.getVersion().c_str(), static_cast<int>(req.size()), static_cast<int>(req.getContentLength()));
  if (req.getMethod() != method) {
    ErrorManage::Instance()->FormatAttr(operName + ".RequestMethod_failed", 1, req.getMethod().c_str());
    ErrorManage::Instance()->FormatAttr(operName + ".RequestMethod_failed", 3, method.c_str());
    return WP_ET_METHOD;
  }
  const std::string text = ZetoRestBodyText(req);
  Plinth::Trace("Request content:%s", text.c_str());
  Json::CharReaderBuilder builder;
  builder["collectComments"] = true;
  std::string errs;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  body = Json::Value();
  if (text.empty() || !reader->parse(text.data(), text.data() + text.size(), &body, &errs)) return WP_ET_JSON;
  // Members are checked in list order and the first bad one ends the check, so the error names
  // just that member.
  for (const auto& member : required) {
    std::string v = BodyText(body, member.c_str());
    if (v.empty()) {
      ErrorManage::Instance()->FormatAttr(operName + ".ParamsIncomplete_failed", 1, member.c_str());
      return WP_ET_INCOMPLETE;
    }
    // A length of 256 still passes and 257 does not. The number 1.5 fails as well, since its text
    // contains a dot.
    if (v.size() > 256 || !AllowedChars(v)) {
      ErrorManage::Instance()->FormatAttr(operName + ".InvalidParamter_failed", 1, member.c_str());
      return WP_ET_PARAM;
    }
  }
  return WP_ET_OK;
}

// For a missing node in AllocateHandle the texts are looked up under
// "WardtowerService.AllocateHandle.NotFound_failed", while exceptionId becomes
// "WardtowerService.AllocateHandle.AllocateHandle_failed". Members already in reply are kept.
void MakeErrRsp(const std::string& operName, const std::string& failName, int errType, int& status,
                Json::Value& reply) {
  LogProcess::Info(format("OperName=%s, errType=%d.", operName.c_str(), errType), Loc("MakeErrRsp", __LINE__));
  status = StatusOf(errType);
  std::string key = operName + Suffix(errType);
  reply["exceptionId"] = operName + "." + failName;
  reply["exceptionType"] = "ERROR";
  ErrorManage::Instance()->AppendError(key, reply);
}

std::string JoinStringList(const std::list<std::string>& texts, const std::string& sep) {
  std::string out;
  for (const auto& t : texts) out += t + sep;
  // The loop leaves a separator at the end, and the last match is cut off: "h1,h2," has it at
  // position 5 and becomes "h1,h2". An empty list yields no match and stays empty.
  if (!sep.empty()) {
    size_t at = out.rfind(sep);
    if (at != std::string::npos) out.erase(at);
  }
  return out;
}

void WriteJsonReply(Poco::Net::HTTPServerResponse& rsp, int status, const Json::Value& reply) {
  rsp.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
  // No content length is computed, so the body goes out in chunks. All header settings must come
  // before send(), which writes the header and returns the body stream.
  rsp.setChunkedTransferEncoding(true);
  rsp.setContentType("application/json");
  rsp.send() << reply.toStyledString();
}

void RegisterMonitorResources() {
  ZETOWebServer* web = ZETOWebServer::Instance();
  if (web == nullptr) return;
  web->regURI("/rest/monitor/v1/deploy/pub-files", new ProcDelpoyPubFactory);
  web->regURI("/rest/monitor/v1/services", new QueryDeployPubFactory);
  web->regURI("/rest/handlecenter/v1/newhandle", new NewHandleFactory);
  web->regURI("/rest/handlecenter/v1/del_handle", new DelHandleFactory);
  web->regURI("/rest/handlecenter/v1/max_handle", new MaxHandleFactory);
  web->regURI("/rest/handlecenter/v1/count_handle", new CountHandleFactory);
  web->regURI("/rest/handlecenter/v1/all_handle", new AllHandleFactory);
}
