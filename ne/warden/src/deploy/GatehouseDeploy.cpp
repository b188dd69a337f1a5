// The deploy resource: pub-file change announcements reach the device-type
// filter.
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include <cctype>

#include "DevTypeFilter.h"
#include "GatehouseRest.h"
#include "NETPPubFiles.h"
#include "PlinthTrace.h"
#include "WardenCaller.h"
#include "ZetoRestBody.h"

namespace GATEHOUSE_INIT {

// handleRequest searches the URI for this path and cuts by its length, 25 characters, to get the
// part that picks the operation.
const std::string kDeployPath = "/rest/gatehouse/v1/deploy";

// Answers 501 for a URI outside the deploy path or with an unsupported rest; a match goes on to
// handlePubFiles, which sends its own reply.
void GatehouseDelpoyPubHandler::handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) {
  Plinth::Trace("[GatehouseDelpoyPubHandler] info:%s, %s,%s,%d,%d", req.getMethod().c_str(), req.getURI().c_str(),
                req.getVersion().c_str(), static_cast<int>(req.size()), static_cast<int>(req.getContentLength()));
  rsp.setChunkedTransferEncoding(true);
  rsp.setContentType("application/json");
  rsp.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
  const std::string uri = req.getURI();
  Plinth::Trace("URI: %s", uri.c_str());
  if (uri.find(kDeployPath) == std::string::npos) {
    Plinth::Trace("handleRequest: wrong uri: %s", uri.c_str());
    return sendResponse(rsp, 501, "");
  }
  // "/rest/gatehouse/v1/deploy/pub-files?x=1" leaves "/pub-files?x=1"; the query string stays in
  // and is dealt with by matchSubUri.
  const std::string sub = uri.size() > kDeployPath.size() ? uri.substr(kDeployPath.size()) : std::string();
  Plinth::Trace("subURI: %s", sub.c_str());
  if (!matchSubUri("/pub-files", sub)) {
    Plinth::Trace("handleRequest: not support uri: %s", uri.c_str());
    return sendResponse(rsp, 501, "");
  }
  handlePubFiles(req, rsp);
}

void GatehouseDelpoyPubHandler::handlePubFiles(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) {
  // The method is checked before the caller and the body, so a request other than PUT gets a 405
  // with no body read.
  if (req.getMethod() != "PUT") {
    rsp.setStatus(Poco::Net::HTTPResponse::HTTP_METHOD_NOT_ALLOWED);
    rsp.send();
    Plinth::Trace("[GatehouseDelpoyPubHandler] method is not PUT!");
    return;
  }
  // Announcements change what the process reads: they come from the
  // platform's publication service, a server process.
  if (!Warden::RestCallerServed(req, rsp, 0, ns_satchel::CallerNeed::kServer, "GatehouseDelpoyPubHandler")) return;
  const std::string body = ZetoRestBodyText(req);
  Plinth::Trace("[GatehouseDelpoyPubHandler] Request content:%s", body.c_str());
  // The reply leaves before the announcement is interpreted: 200 says it was received, and a later
  // failure shows in the trace alone.
  sendResponse(rsp, 200, "");
  // Only published files below the publication root are named (paths are
  // checked by the reader).
  std::map<std::string, std::string> changed;
  int r = NETP::GetModifyPubFiles(body, changed);
  if (r != 0) Plinth::Trace("[GatehouseDelpoyPubHandler] get modify pub files failed:%d", r);
  // Instance can give null, as the filter is made with a non-throwing new. On first use its
  // constructor loads the whole published list before the changed files are merged in; reload
  // ignores an empty map, so a failed read that named nothing changes nothing.
  if (DevTypeFilter* f = DevTypeFilter::Instance()) f->reload(changed);
  Plinth::Trace("end of handle pub!");
}

// The character after the pattern must not be a letter: "/pub-files" and "/pub-files?x=1" match,
// "/pub-filesets" does not. The cast keeps isalpha defined for bytes above 127.
bool GatehouseDelpoyPubHandler::matchSubUri(const std::string& pattern, const std::string& sub) {
  if (sub.find(pattern) == std::string::npos) return false;
  if (sub.size() <= pattern.size()) return true;
  return !std::isalpha(static_cast<unsigned char>(sub[pattern.size()]));
}

void GatehouseDelpoyPubHandler::sendResponse(Poco::Net::HTTPServerResponse& rsp, int status, const std::string& body) {
  // The status has to be set before send, which writes out the status line and headers; it
  // replaces the 200 that handleRequest put there.
  rsp.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
  std::ostream& out = rsp.send();
  out << body;
}

Poco::Net::HTTPRequestHandler* GatehouseDelpoyPubHandlerFactory::CreateHandler() {
  return new GatehouseDelpoyPubHandler();
}

}  // namespace GATEHOUSE_INIT
