// "/rest/monitor/v1/services" (the deployment query, every caller) and
// "/rest/monitor/v1/deploy/pub-files" (publication changes, server processes
// only).
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <json/json.h>

#include <map>
#include <mutex>
#include <shared_mutex>

#include "DeployNotify.h"
#include "DeploymentFactory.h"
#include "JsonUtils.h"
#include "MonitorErrorManage.h"
#include "MonitorRest.h"
#include "NETPPubFiles.h"
#include "PlinthTrace.h"
#include "RestGroup.h"
#include "ZetoRestBody.h"

namespace {

enum : int { WP_ERR_BODY_JSON = 0x42000042, WP_ERR_BODY_SHAPE = 0x42000043 };

class QueryDeployHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    int status = 200;
    Json::Value body, reply;
    const std::string oper = MonitorOperName("QueryServices");
    int result = CheckRequest(req, oper, "GET", {"appName"}, body);
    if (result == 0) {
      std::string name = BodyText(body, "appName");
      result = DeploymentFactory::Instance()->QueryDeploy(name, reply);
      if (result == WP_ET_NOT_FOUND) ErrorManage::Instance()->FormatAttr(oper + ".NotFound_failed", 1, name.c_str());
    }
    if (result != 0) MakeErrRsp(oper, "QueryServices_failed", result, status, reply);
    WriteJsonReply(rsp, status, reply);
  }
};

std::string AppOfFile(const std::string& file) {
  size_t dash = file.find('-');
  return dash == std::string::npos ? file : file.substr(0, dash);
}

// Application -> state text; false when a member value is no text (an
// array or an object). The names only name applications: no file is opened
// by them.
bool ParsePubFileStates(const Json::Value& files, const std::vector<std::string>& names,
                        std::map<std::string, std::string>& states) {
  for (const auto& member : names) {
    const Json::Value& v = files[member];
    if (!(v.isString() || v.isNumeric() || v.isBool() || v.isNull())) return false;
    std::string state = v.isNull() ? "" : v.asString();
    std::string app = AppOfFile(member);
    auto it = states.find(app);
    if (it == states.end())
      states.emplace(app, state);
    else if (!state.empty())
      it->second = state;
    Plinth::TraceInfo("[GetChangedProcesses] process is: %s, fileASC is %s.", app.c_str(), state.c_str());
  }
  return true;
}

class ProcDelpoyPubHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    Plinth::Trace("[ProcDelpoyPubHandler] info:%s, %s,%s,%d,%d", req.getMethod().c_str(), req.getURI().c_str(),
                  req.getVersion().c_str(), static_cast<int>(req.size()), static_cast<int>(req.getContentLength()));
    if (req.getMethod() != "PUT") {
      rsp.setChunkedTransferEncoding(true);
      rsp.setContentType("application/json");
      rsp.setStatus(Poco::Net::HTTPResponse::HTTP_METHOD_NOT_ALLOWED);
      Plinth::Trace("[ProcDelpoyPubHandler] method is not PUT!");
      rsp.send();
      return;
    }
    // Publication changes come from the deployment system, a server process.
    if (RefuseCaller(req, rsp, "PUT", MonitorCallerNeed::kServer, 0)) return;
    rsp.setChunkedTransferEncoding(true);
    rsp.setContentType("application/json");
    const std::string text = ZetoRestBodyText(req);
    Plinth::Trace("[ProcDelpoyPubHandler] Request content:%s", text.c_str());
    // The announcement is acknowledged before it is worked on; a body that
    // cannot be used ends the work, with nothing notified or reloaded.
    rsp.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
    rsp.send();
    Plinth::LoadMRBRestGroup();
    std::list<std::string> deployed, undeployed;
    if (GetChangedProcesses(text, deployed, undeployed) != 0) return;
    if (!undeployed.empty()) NotifyClient(2, undeployed);
    DeploymentFactory::Instance()->ReloadJsonFiles();
    if (!deployed.empty()) NotifyClient(1, deployed);
  }
};

}  // namespace

int GetChangedProcesses(const std::string& body, std::list<std::string>& deployed, std::list<std::string>& undeployed) {
  Json::Value root;
  if (JsonUtils::ParseToJson(root, body) != 0) {
    Plinth::TraceError(WP_ERR_BODY_JSON, "GetFileList failed, input: %s.", body.c_str());
    return WP_ERR_BODY_JSON;
  }
  if (!root.isObject()) return WP_ERR_BODY_SHAPE;
  std::vector<std::string> names;
  // Of the body only "files" is read; its "basePath" member is not used.
  const Json::Value& files = root["files"];
  if (root.isMember("files")) {
    if (!files.isObject()) return WP_ERR_BODY_SHAPE;
    names = files.getMemberNames();  // ascending byte order
  }
  std::map<std::string, std::string> states;
  if (!ParsePubFileStates(files, names, states)) return WP_ERR_BODY_SHAPE;
  DeploymentFactory* store = DeploymentFactory::Instance();
  std::unique_lock<std::shared_mutex> lock(store->AppLock());
  for (const auto& [app, state] : states) {
    if (!state.empty()) {
      if (store->HasApp(app))
        Plinth::Trace("other stage for process=%s.", app.c_str());
      else
        deployed.push_back(app);
    } else {
      undeployed.push_back(app);
    }
  }
  std::map<std::string, std::string> own;
  if (NETP::GetAllPubFilesByAppName(own, "WardtowerService") != 0 || own.empty())
    Plinth::Trace("[GetChangedProcesses] get all WardtowerService pub file failed.");
  for (const auto& member : names) {
    std::string app = AppOfFile(member);
    // Keys are the published paths, values the paths below the folder.
    for (const auto& [path, file] : own) {
      (void)path;
      if (file.find(app) == std::string::npos) continue;
      for (auto it = undeployed.begin(); it != undeployed.end(); ++it) {
        if (*it == app) {
          Plinth::Trace("the app : %s is found in pub files, no need to send undeploy message", app.c_str());
          undeployed.erase(it);
          break;
        }
      }
    }
  }
  return 0;
}

Poco::Net::HTTPRequestHandler* QueryDeployPubFactory::CreateHandler() { return new QueryDeployHandler; }
Poco::Net::HTTPRequestHandler* ProcDelpoyPubFactory::CreateHandler() { return new ProcDelpoyPubHandler; }
