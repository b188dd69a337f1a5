// The parameter deletion REST resource.
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <json/json.h>

#include <sstream>
#include <vector>

#include "DmfResChunnelParaDBOper.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "PlinthTrace.h"
#include "SatchelRestCaller.h"
#include "StencilryModule.h"
#include "TelnetParaRest.h"
#include "ZetoRestCaller.h"

const char* const kTelnetParaRestPath = "/rest/hearth/v1/telnetpara/";

namespace {

constexpr int kStatusDbFailure = 590;
constexpr uint32_t kDeleteCommand = 11535446;  // its right stands for the resource's

void SendEmptyResponse(Poco::Net::HTTPServerResponse& rsp, int status, const std::string& body) {
  rsp.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
  rsp.send() << body;
}

void SendJsonResponse(Poco::Net::HTTPServerResponse& rsp, int status, const std::string& body) {
  rsp.setChunkedTransferEncoding(true);
  rsp.setContentType("application/json");
  rsp.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
  rsp.send() << body;
}

// Whether the caller may delete the NE's parameters: a server process, or a
// user holding the deletion command's right who manages the NE.
bool Authorised(const Poco::Net::HTTPServerRequest& req, uint32_t ne) {
  const ns_satchel::Caller caller = ns_satchel::CallerOf(ZetoRestCallerOf(req));
  return ns_satchel::CheckCaller(caller, kDeleteCommand, ns_satchel::CallerNeed::kRight, {ne}) == 0;
}

class TelnetParaHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    Plinth::Trace("[TelnetParaHandler::handleRequest] info:%s, %s,%s,%d,%d", req.getMethod().c_str(),
                  req.getURI().c_str(), req.getVersion().c_str(), static_cast<int>(req.size()),
                  static_cast<int>(req.getContentLength()));
    if (req.getMethod() != "DELETE") return SendEmptyResponse(rsp, 400, "");
    const std::string uri = req.getURI();
    const std::string prefix = kTelnetParaRestPath;
    if (uri.find(prefix) == std::string::npos) {
      Plinth::Trace("[TelnetParaHandler::handleRequest]handleRequest: wrong uri: %s", uri.c_str());
      return SendEmptyResponse(rsp, 400, "");
    }
    const std::string idText = uri.size() > prefix.size() ? uri.substr(prefix.size()) : "";
    if (idText.empty()) return SendEmptyResponse(rsp, 400, "");
    const uint32_t ne = ParseDeviceID(idText);
    if (ne == 0) return SendEmptyResponse(rsp, 400, "");
    if (!Authorised(req, ne)) {
      LogProcess::Warn("[TelnetParaHandler::handleRequest] refused: the caller may not delete the NE's parameters",
                       LocationInfo("TelnetParaHandler", "handleRequest", __LINE__));
      ZetoRestRefuse(req, rsp);
      return;
    }
    const int code = stencilry::DmfResChunnelParaDBOper::DelDevChunnelPara(ne);
    if (code == 0) return SendEmptyResponse(rsp, 200, "");
    Json::Value body(Json::objectValue);
    body["errorcode"] = Json::Int(code);
    body["operateObject"] = Json::UInt(ne);
    body["message"] = "Device Telnet parameter delete failed";
    SendJsonResponse(rsp, kStatusDbFailure, body.toStyledString());
  }
};

}  // namespace

uint32_t ParseDeviceID(const std::string& text) {
  // A sign is no number: "-5" would otherwise wrap to a large id.
  if (text.empty() || text[0] < '0' || text[0] > '9') return 0;
  std::istringstream in(text);
  uint32_t v = 0;
  if (!(in >> v)) return 0;
  return v;
}

Poco::Net::HTTPRequestHandler* TelnetParaFactory::CreateHandler() { return new TelnetParaHandler(); }
