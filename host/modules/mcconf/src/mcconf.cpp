// The host module "mcconf": the subscription table of MCDB and its REST
// resource (see McconfService.h). The table's seed rows (sql/mcconf.xml)
// address process 3001 by handle 0, whichever instance runs.
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <json/json.h>

#include <string>

#include "HandlerFactory.h"
#include "HostModule.h"
#include "McconfService.h"
#include "ZETOWebServer.h"
#include "ZetoHostLog.h"
#include "udao.h"

namespace mcconf {
namespace {

const char* kLog = "mcconf";
const char* const kPath = "/rest/mc/v1/subscibeevent/query";

dao::CParamValue I(int64_t v) { return dao::CParamValue(dao::CDbValue::Int(v)); }

class SubscriptionHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    Json::Value out(Json::objectValue);
    Json::Value list(Json::arrayValue);
    int status = 200;
    if (req.getURI() != kPath || req.getMethod() != "GET") {
      status = 500;
      out["detailMsg"] = "Wrong resquest URL or Method.";
    } else {
      std::vector<Subscription> subs;
      if (int64_t rc = ReadSubscriptions(subs); rc != 0) {
        ZetoHostLog(ZETO_HLOG_ERROR, kLog, "the subscriptions cannot be read: 0x%llx",
                    static_cast<unsigned long long>(rc));
        status = 500;
        out["detailMsg"] = "failed QueryAllEvents from database.";
      }
      for (const Subscription& s : subs) {
        Json::Value e(Json::objectValue);
        e["iEventID"] = s.eventId;
        e["iProcID"] = s.procId;
        e["iProcHandle"] = s.procHandle;
        e["iHandlerID"] = s.handlerId;
        e["iModule"] = s.module;
        e["iPriority"] = s.priority;
        list.append(e);
      }
    }
    out["ProcessEvent"] = list.empty() ? Json::Value() : list;
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    const std::string text = Json::writeString(w, out);
    rsp.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
    rsp.setContentType("application/json");
    rsp.setContentLength(static_cast<std::streamsize>(text.size()));
    rsp.send() << text;
  }
};

class SubscriptionFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override { return new SubscriptionHandler(); }
};

class McconfModule : public ns_hostinv::HostModuleObject {
 public:
  McconfModule() : HostModuleObject("mcconf", 4121, false) {}
  int Init() override {
    if (HostModuleObject::Init() != 0) return -1;
    if (int64_t rc = CreateTables(); rc != 0) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "the subscription table cannot be made: 0x%llx",
                  static_cast<unsigned long long>(rc));
      return -1;
    }
    ZETOWebServer* web = ZETOWebServer::Instance();
    if (web == nullptr) return -1;
    const int rc = web->regURI(kPath, new SubscriptionFactory());
    if (rc == ZETOWEB_ERR_DUPLICATE)
      ZetoHostLog(ZETO_HLOG_INFO, kLog, "%s is served by another module of the process", kPath);
    else if (rc != ZETOWEB_OK)
      return -1;
    return web->start() == ZETOWEB_OK ? 0 : -1;
  }
};

McconfModule g_module;

}  // namespace

int64_t CreateTables() {
  dao::CSqlSession s;
  return s.ExecAnySql("McconfDAO::CreateTables__ExecSql", dao::no_param).GetErrCode();
}

int64_t ReadSubscriptions(std::vector<Subscription>& out) {
  out.clear();
  dao::CSqlSession s;
  dao::CExecResult r;
  dao::CExecStatus st = s.Select("McconfDAO::GetSubscriptions__ExecSql", dao::no_param, r);
  if (!st.IsOK()) return st.GetErrCode() != 0 ? st.GetErrCode() : -1;
  while (r.FetchNextRow()) {
    int64_t v[6] = {0, 0, 0, 0, 0, 0};
    r >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5];
    Subscription sub;
    sub.eventId = static_cast<int32_t>(v[0]);
    sub.procId = static_cast<int32_t>(v[1]);
    sub.procHandle = static_cast<int32_t>(v[2]);
    sub.handlerId = static_cast<int32_t>(v[3]);
    sub.module = static_cast<int32_t>(v[4]);
    sub.priority = static_cast<int32_t>(v[5]);
    out.push_back(sub);
  }
  return 0;
}

int64_t AddSubscription(const Subscription& sub) {
  dao::CParamSet p;
  p.Set("eventId", I(sub.eventId));
  p.Set("procId", I(sub.procId));
  p.Set("procHandle", I(sub.procHandle));
  p.Set("handlerId", I(sub.handlerId));
  p.Set("module", I(sub.module));
  p.Set("priority", I(sub.priority));
  dao::CSqlSession s;
  return s.ExecAnySql("McconfDAO::AddSubscription__ExecSql", p).GetErrCode();
}

}  // namespace mcconf

static dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_mcconfSql(
    dao::CataloguePathBesideModule(&g_mcconfSql, "sql/mcconf.xml"));
