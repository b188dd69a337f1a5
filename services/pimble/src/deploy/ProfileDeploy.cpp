// The publication-file resource (announcements of server processes only)
// and the start-up deployment of the profile process.
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <json/json.h>

#include <map>
#include <sstream>

#include "NETPPubFiles.h"
#include "PimbleProfile.h"
#include "PlinthTrace.h"
#include "SatchelRestCaller.h"
#include "ZETOWebServer.h"
#include "ZetoRestBody.h"
#include "ZetoRestCaller.h"

namespace PROFILE_INIT {

const char* const kPubFilesPath = "/rest/profile/v1/deploy/pub-files";
const char* const kTypeDescPath = "/rest/profile/v1/pf_type_desc/";
const char* const kAppName = "profile";

namespace {

// Installs the changed files of a map; 0 or the installation's code.
int InstallChanged(const std::map<std::string, std::string>& files) {
  std::list<std::string> paths;
  NETP::GetFilePathForDBups(files, paths);
  NETP::CheckFilesModifiedBySha256(paths);
  if (paths.empty()) return 0;
  return NETP::HandlePubFilesByDBups(paths);
}

void Answer(Poco::Net::HTTPServerResponse& rsp, Poco::Net::HTTPResponse::HTTPStatus status, const std::string& body) {
  rsp.setStatus(status);
  rsp.send() << body;
}

bool MayAnnounce(Poco::Net::HTTPServerRequest& req) {
  return ns_satchel::CheckCaller(ns_satchel::CallerOf(ZetoRestCallerOf(req)), 0, ns_satchel::CallerNeed::kServer) == 0;
}

class ProfileDelpoyPubHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    Plinth::Trace("[ProfileDelpoyPubHandler] info:%s, %s, %s, %d, %d", req.getMethod().c_str(), req.getURI().c_str(),
                  req.getVersion().c_str(), static_cast<int>(req.size()), static_cast<int>(req.getContentLength64()));
    if (req.getMethod() != "PUT") {
      rsp.setChunkedTransferEncoding(true);
      rsp.setContentType("application/json");
      Plinth::Trace("[ProfileDelpoyPubHandler] method is not PUT!");
      Answer(rsp, Poco::Net::HTTPResponse::HTTP_METHOD_NOT_ALLOWED, "");
      return;
    }
    // Publication changes are announced by the deployment system, a server
    // process; they install files under APP_ROOT.
    if (!MayAnnounce(req)) {
      ZetoRestRefuse(req, rsp);
      return;
    }
    rsp.setChunkedTransferEncoding(true);
    rsp.setContentType("application/json");
    const std::string body = ZetoRestBodyText(req);
    Plinth::Trace("[ProfileDelpoyPubHandler] Request content:%s", body.c_str());
    // The announcement is read before it is acknowledged: a body that names
    // no files in the announcement form, or a file or an installed place
    // outside its folder, is refused and nothing is installed.
    std::map<std::string, std::string> files;
    int rc = NETP::GetModifyPubFiles(body, files);
    if (rc == 0) rc = NETP::CheckInstallPaths(files);
    if (rc != 0) {
      Plinth::Trace("[ProfileDelpoyPubHandler] get modify pub files failed:%d", rc);
      Json::Value err;
      err["detailMsg"] = "the request does not name publication files.";
      Answer(rsp, Poco::Net::HTTPResponse::HTTP_BAD_REQUEST, Json::StyledWriter().write(err));
      return;
    }
    Answer(rsp, Poco::Net::HTTPResponse::HTTP_OK, "");
    if (InstallChanged(files) != 0) Plinth::Trace("[PROFILE_INIT::DeployInit] handle dbups files failed.");
  }
};

}  // namespace

Poco::Net::HTTPRequestHandler* ProfileDelpoyPubHandlerFactory::CreateHandler() { return new ProfileDelpoyPubHandler(); }

int DeployInit() {
  ZETOWebServer* web = ZETOWebServer::Instance();
  if (web == nullptr) {
    Plinth::Trace("ZETOWebServer::Instance()->start, error=%d.", -1);
  } else {
    web->regURI(kPubFilesPath, new ProfileDelpoyPubHandlerFactory());
    web->regURI(kTypeDescPath, new QueryTypeDescFactory());
    int rc = web->start();
    if (rc != 0) Plinth::Trace("ZETOWebServer::Instance()->start, error=%d.", rc);
  }
  std::map<std::string, std::string> files;
  if (NETP::GetAllPubFilesByAppName(files, kAppName) != 0 || files.empty()) {
    Plinth::Trace("[PROFILE_INIT::DeployInit] get pub file failed.");
    return 0x42000004;
  }
  int rc = InstallChanged(files);
  if (rc != 0) {
    Plinth::Trace("[PROFILE_INIT::DeployInit] handle pub file failed.");
    return rc;
  }
  return 0;
}

}  // namespace PROFILE_INIT
