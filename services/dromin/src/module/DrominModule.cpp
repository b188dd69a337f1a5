// The module object "dromin" (module 1): Init makes task manager 201, adds
// the centre's resource file and registers the six REST paths.

#include "Dromin.h"
#include "DrominRest.h"
#include "MantlePaths.h"
#include "ModuleMgr.h"
#include "PlinthTrace.h"
#include "SatchelRestCaller.h"
#include "StringUtils.h"
#include "SysConfReader.h"
#include "ZETOWebServer.h"
#include "ZetoAppMgr.h"
#include "ZetoRes.h"
#include "ZetoTaskMgr.h"
#include "udao.h"

namespace Dromin {

// These definitions are visible to the handlers only because DrominRest.h declares them extern
// first; a namespace-level const would otherwise be local to this source. InitDromin registers the
// same constants that the handlers compare with the URI, so both must change together.
const char* const kPathBegin = "/rest/mc/v1/dbbackup/begin_notify";
const char* const kPathFinish = "/rest/mc/v1/dbbackup/finish_notify";
const char* const kPathTimeDiff = "/rest/mc/v1/dbbackuptimediff";
const char* const kPathQueryCfg = "/rest/mc/v1/usercfg/quary_usercfg";
const char* const kPathUpdateCfg = "/rest/mc/v1/usercfg/update_usercfg";
const char* const kPathEvents = "/rest/mc/v1/subscibeevent/query";

// The format must take three strings and then two integers, in this order. A request without a
// Content-Length logs -1 as its last number.
void LogRequest(const char* format, Poco::Net::HTTPServerRequest& req) {
  Plinth::TraceInfo(format, req.getMethod().c_str(), req.getURI().c_str(), req.getVersion().c_str(),
                    static_cast<int>(req.size()), static_cast<int>(req.getContentLength()));
}

// The result is the reverse of RefuseRestCaller's. On false the refusal has already been answered,
// so the caller must return without calling Send.
bool Authorised(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp, uint32_t cmdCode,
                const char* who) {
  if (!ns_satchel::RefuseRestCaller(req, rsp, cmdCode, ns_satchel::CallerNeed::kRight)) return true;
  Plinth::TraceWarn("[%s] refused %s: the caller may not do this", who, req.getURI().c_str());
  return false;
}

// Only a token is asked for, so no command applies and 0 is passed in its place. As with
// Authorised, false means that the answer has gone out.
bool Known(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp, const char* who) {
  if (!ns_satchel::RefuseRestCaller(req, rsp, 0, ns_satchel::CallerNeed::kToken)) return true;
  Plinth::TraceWarn("[%s] refused %s: no valid token", who, req.getURI().c_str());
  return false;
}

// Status, encoding and content type have to be set before rsp.send(), which writes the header and
// may be called only once per response. A body that was never filled goes out as the text "null".
void Send(Poco::Net::HTTPServerResponse& rsp, int status, const Json::Value& body) {
  rsp.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
  rsp.setChunkedTransferEncoding(true);
  rsp.setContentType("application/json");
  rsp.send() << body.toStyledString();
}

// Returns -1 when the application manager, the server path or the web server is not available.
// Task manager and resource file are set up on every node, the REST paths only on a cloud node.
int InitDromin() {
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (app == nullptr) return -1;
  // Task manager 201: made here unless another module of the process made it.
  if (app->FindTaskMgrByID(201) == nullptr) {
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 201, 5);
    mgr->InitEnv();
    if (app->TMInsertTaskMgr(mgr, false) != 0) Plinth::Trace("[InitDromin] task manager 201 is taken already");
  }
  ZetoInitResMgr();
  std::string root;
  if (!ns_mantlekit::EmfGetServerPath(root, "", "")) {
    Plinth::TraceError(0xFFFFFFFFu, "[InitDromin] EmfGetServerPath failed.");
    return -1;
  }
  while (!root.empty() && root.back() == '/') root.pop_back();
  // Trailing slashes were stripped from root above, so "/opt/app/" and "/opt/app" both give
  // "/opt/app/common/frame/mc/res/...". The current language picks the directory.
  const std::string res =
      root + format("/common/frame/mc/res/%s/frame.res", ZETOcommon::ZETOMsg::instance()->getLanguage().c_str());
  Plinth::TraceInfo("[InitDromin] resource file %s", res.c_str());
  ZetoAddResFileWithAbsolute(res.c_str());
  // Elsewhere the module counts as initialised here, without any REST path.
  if (!ns_mantlekit::IsCloudNode()) return 0;
  ZETOWebServer* web = ZETOWebServer::Instance();
  if (web == nullptr) return -1;
  // Each path gets a factory object of its own, though paths of one group share a handler class.
  // That class finds out from the URI which of its paths was called.
  web->regURI(kPathBegin, new DBBackupFactory());
  web->regURI(kPathFinish, new DBBackupFactory());
  web->regURI(kPathTimeDiff, new DBBackupFactory());
  web->regURI(kPathQueryCfg, new UserCfgFactory());
  web->regURI(kPathUpdateCfg, new UserCfgFactory());
  web->regURI(kPathEvents, new ProcessEventFactory());
  // A failed start is only logged: the module still reports success and stays loaded.
  const int rc = web->start();
  if (rc != 0) Plinth::TraceError(static_cast<uint64_t>(rc), "failed to init IR for dbbackup notify");
  return 0;
}

}  // namespace Dromin

namespace {

// Init turns every nonzero result into -1. Stop and Fini undo nothing of what Init set up.
class dromin : public ModuleObject {
 public:
  ~dromin() override = default;
  std::string GetModuleName() override { return "dromin"; }
  int GetModuleID() override { return 1; }
  int Init() override { return Dromin::InitDromin() == 0 ? 0 : -1; }
  int Stop() override { return 0; }
  int Fini() override { return 0; }
};

// Registration happens during static initialisation and ends with the object's destruction. As a
// member, module is built before the constructor body and destroyed after the destructor body, so
// the registered pointer is valid for the whole time between.
struct ModuleRegistrar {
  dromin module;
  ModuleRegistrar() { ModuleMgr::Instance()->RegisterModule(&module); }
  ~ModuleRegistrar() { ModuleMgr::Instance()->UnregisterModule(&module); }
};
ModuleRegistrar g_module;

}  // namespace

// The object's own address is used inside its initialiser, which is allowed because its storage
// exists before construction.
static dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_drominSql(
    dao::CataloguePathBesideModule(&g_drominSql, "sql/dromin.xml"));
