// The host module "mcconf": the subscription table of MCDB and its REST
// resource (see McconfService.h). The table's seed rows (sql/mcconf.xml)
// address process 3001 by handle 0, whichever instance runs.
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/URI.h>
#include <json/json.h>

#include <cctype>
#include <sstream>
#include <string>

#include "HandlerFactory.h"
#include "HostModule.h"
#include "McconfService.h"
#include "SatchelRestCaller.h"
#include "ZETOWebServer.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoRestCaller.h"
#include "ZetoSecStore.h"
#include "ZetoHostLog.h"
#include "udao.h"

namespace mcconf {
namespace {

// Keeps two database tables and answers HTTP reads of them and of the audit and system logs. Init
// makes the tables, registers the paths and then starts the web server; from there each request
// gets a new handler from its factory. A handler first checks the caller, then reads through a
// function that opens its own database session or through the security store, and ends in
// SendJson. Handlers keep no members, so requests share no state here. The SQL is fetched by
// statement name, so the names, parameters and column order used here must agree with the
// catalogue.
const char* kLog = "mcconf";
const char* const kPath = "/rest/mc/v1/subscibeevent/query";
const char* const kUserCfgPath = "/rest/mc/v1/usercfg/quary_usercfg";

dao::CParamValue I(int64_t v) { return dao::CParamValue(dao::CDbValue::Int(v)); }

// Answers `out` as compact JSON with the status.
void SendJson(Poco::Net::HTTPServerResponse& rsp, int status, const Json::Value& out) {
  // An empty indentation makes jsoncpp write everything on one line. The text is built before
  // anything is sent because the length, in bytes, has to be set before send() writes the headers.
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  const std::string text = Json::writeString(w, out);
  rsp.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
  rsp.setContentType("application/json");
  rsp.setContentLength(static_cast<std::streamsize>(text.size()));
  rsp.send() << text;
}

class SubscriptionHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    // A read of any known caller: the event managers of the processes.
    if (ns_satchel::RefuseRestCaller(req, rsp, 0, ns_satchel::CallerNeed::kToken)) return;
    Json::Value out(Json::objectValue);
    Json::Value list(Json::arrayValue);
    int status = 200;
    // The URI is compared whole, query string included, so the path followed by "?a=1" is answered
    // with 500 as well.
    if (req.getURI() != kPath || req.getMethod() != "GET") {
      status = 500;
      out["detailMsg"] = "Wrong resquest URL or Method.";
    } else {
      std::vector<Subscription> subs;
      // On a failure subs is still empty, because ReadSubscriptions clears it and returns before
      // fetching rows. The loop below then adds nothing and the answer carries null beside
      // detailMsg.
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
    // An empty list goes out as null, not as [], which is what the clients of this resource are
    // promised.
    out["ProcessEvent"] = list.empty() ? Json::Value() : list;
    SendJson(rsp, status, out);
  }
};

// Gives an empty string for a missing or non-string member, which as a filter matches everything.
// isObject() must come first, since a body such as [1] parses as JSON but cannot be asked for
// members by name.
std::string Member(const Json::Value& v, const char* name) {
  return v.isObject() && v.isMember(name) && v[name].isString() ? v[name].asString() : std::string();
}

// The user-configuration items by filter, as the processes' configuration
// clients read them.
class UserCfgHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    // A read of any known caller: a process's configuration client sends its
    // service token once the process has its number.
    if (ns_satchel::RefuseRestCaller(req, rsp, 0, ns_satchel::CallerNeed::kToken)) return;
    Json::Value out(Json::objectValue);
    int status = 200;
    std::string body;
    // Bounded by the web server's request limit.
    for (char buf[4096]; req.stream().read(buf, sizeof buf) || req.stream().gcount() > 0;)
      body.append(buf, static_cast<size_t>(req.stream().gcount()));
    Json::Value filter;
    if (!body.empty()) {
      Json::CharReaderBuilder b;
      std::string errs;
      std::istringstream in(body);
      if (!Json::parseFromStream(b, in, &filter, &errs)) {
        ZetoHostLog(ZETO_HLOG_WARN, kLog, "a user-configuration query that is no JSON");
        status = 500;
        out["detailMsg"] = "failed to parse reg json data.";
        // Drops whatever the parser may have left, so all three filters are empty and the whole
        // table goes out with status 500.
        filter = Json::Value();
      }
    }
    std::vector<UserCfgRow> rows;
    if (int64_t rc = ReadUserCfg(Member(filter, "strSubSystemName"), Member(filter, "strItemName"),
                                 Member(filter, "strItemVal"), rows);
        rc != 0) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "the user configuration cannot be read: 0x%llx",
                  static_cast<unsigned long long>(rc));
      status = 500;
      // Replaces the parse message when both the parse and the read fail.
      out["detailMsg"] = "strURLQueryUserCfg REST exec failed.";
    }
    Json::Value records(Json::arrayValue);
    for (const UserCfgRow& r : rows) {
      Json::Value e(Json::objectValue);
      e["strSubSystemName"] = r.subSystem;
      e["strItemName"] = r.item;
      e["strItemValue"] = r.value;
      e["strDefaultValue"] = r.defaultValue;
      e["strDescription"] = r.description;
      e["strRestartupProcessList"] = r.restartList;
      e["iUpdatePolicy"] = r.updatePolicy;
      e["iEditType"] = r.editType;
      e["strfileName"] = r.file;
      records.append(e);
    }
    out["UserCfgInfoList"] = Json::Value(Json::arrayValue);
    // No rows gives [null]; otherwise all rows sit in a single holder object, so the outer list
    // has exactly one element either way.
    if (records.empty()) {
      out["UserCfgInfoList"].append(Json::Value());
    } else {
      Json::Value holder(Json::objectValue);
      holder["UserCfgInfo"] = records;
      out["UserCfgInfoList"].append(holder);
    }
    SendJson(rsp, status, out);
  }
};

class UserCfgFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override { return new UserCfgHandler(); }
};

// LIKE pattern "%<text>%" in which "!", "%" and "_" stand for themselves.
std::string LikeContains(const std::string& text) {
  std::string out = "%";
  for (char c : text) {
    if (c == '!' || c == '%' || c == '_') out.push_back('!');
    out.push_back(c);
  }
  return out + "%";
}

std::string Upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

dao::CParamValue T(const std::string& v) { return dao::CParamValue(dao::ToDbValue(v)); }

// The platform's operation log read back: the newest records of user
// actions (".../operationlogs") or of system actions (".../systemlogs"),
// oldest first, at most `limit` (default 1000, at most 10000). Other users'
// actions: for security administrators and server processes only.
const char* const kOperationLogPath = "/rest/plat/auditlog/v1/operationlogs";
const char* const kSystemLogPath = "/rest/plat/auditlog/v1/systemlogs";
constexpr size_t kLogLimit = 1000, kLogLimitMax = 10000;

// Returns 0 for an unusable limit, which the handler turns into status 400. The first "limit"
// parameter decides and later ones are ignored. "250" gives 250, "0" and "10001" give 0, and no
// limit at all gives 1000.
size_t LimitOf(const Poco::URI& uri) {
  for (const auto& q : uri.getQueryParameters()) {
    if (q.first != "limit") continue;
    // At most five digits reach stoul, so it can neither throw nor overflow; five is enough for
    // the maximum of 10000.
    if (q.second.empty() || q.second.size() > 5 ||
        q.second.find_first_not_of("0123456789") != std::string::npos)
      return 0;
    const size_t n = static_cast<size_t>(std::stoul(q.second));
    return n == 0 || n > kLogLimitMax ? 0 : n;
  }
  return kLogLimit;
}

class AuditLogHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    if (ns_satchel::RefuseRestCaller(req, rsp, 0, ns_satchel::CallerNeed::kToken)) return;
    const ZetoRestCaller caller = ZetoRestCallerOf(req);
    // The admin check applies to callers of kind User only; other kinds that passed the token
    // check go on. It runs before the path and limit are looked at, so a refused user learns
    // nothing about them.
    if (caller.kind == ZetoRestCallerKind::User && !ZetoCommonDBUtility::isInAdmins(caller.userId)) {
      ZetoRestRefuse(req, rsp);
      return;
    }
    Json::Value out(Json::objectValue);
    const Poco::URI uri(req.getURI());
    // Compares the path without its query string, so "?limit=50" does not disturb the match. One
    // handler serves both logs and this flag picks which.
    const bool operations = uri.getPath() == kOperationLogPath;
    const size_t limit = LimitOf(uri);
    if (req.getMethod() != "GET" || (!operations && uri.getPath() != kSystemLogPath) || limit == 0) {
      out["message"] = "GET " + std::string(kOperationLogPath) + " or " + kSystemLogPath + "[?limit=1..10000]";
      return SendJson(rsp, 400, out);
    }
    Json::Value data(Json::arrayValue);
    int rc = 0;
    if (operations) {
      std::vector<ZetoAuditRecord> records;
      rc = ZetoGetSecStore().ReadAudit(limit, records);
      for (const ZetoAuditRecord& r : records) {
        Json::Value e(Json::objectValue);
        e["logId"] = Json::Int64(r.logId);
        e["userName"] = r.userName;
        e["clientIp"] = r.clientIp;
        e["operation"] = r.cmdName;
        e["operateObject"] = r.operateObject;
        e["objectType"] = r.objTypeName;
        e["detail"] = r.detail;
        e["time"] = Json::UInt(r.startTime);
        e["level"] = r.logLevel;
        e["errorCode"] = r.errCode;
        e["result"] = r.result;
        data.append(e);
      }
    } else {
      std::vector<ZetoSysLogRecord> records;
      rc = ZetoGetSecStore().ReadSysLog(limit, records);
      for (const ZetoSysLogRecord& r : records) {
        Json::Value e(Json::objectValue);
        e["logId"] = Json::Int64(r.logId);
        e["operation"] = r.cmdName;
        e["objectType"] = r.objTypeName;
        e["detail"] = r.description;
        e["time"] = Json::Int64(r.operateTime);
        e["level"] = r.logLevel;
        e["result"] = r.result;
        data.append(e);
      }
    }
    // Checked after the loops, but data is attached to the answer only below, so records from a
    // failed read are never sent.
    if (rc != 0) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "the %s log cannot be read: %d", operations ? "operation" : "system", rc);
      out["message"] = "the log cannot be read";
      return SendJson(rsp, 500, out);
    }
    // The number of records in this answer, at most limit, not the size of the log.
    out["total"] = data.size();
    out["data"] = data;
    SendJson(rsp, 200, out);
  }
};

class AuditLogFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override { return new AuditLogHandler(); }
};

class SubscriptionFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override { return new SubscriptionHandler(); }
};

// Registers a path unless a module initialised earlier (dromin, from the
// same tables) serves it already: that one stays and this one is left out.
template <class Factory>
bool Register(ZETOWebServer* web, const char* path) {
  // A path already taken counts as success, so Init carries on with the remaining paths instead of
  // failing the module.
  if (web->hasURI(path)) {
    ZetoHostLog(ZETO_HLOG_INFO, kLog, "%s is served by another module of the process", path);
    return true;
  }
  return web->regURI(path, new Factory()) == ZETOWEB_OK;
}

class McconfModule : public ns_hostinv::HostModuleObject {
 public:
  McconfModule() : HostModuleObject("mcconf", 4121, false) {}
  // The order matters: both tables exist before any path is registered, and the server starts
  // last, so no request through this start meets a missing table or path. Any failing step returns
  // -1 at once and leaves the earlier ones in place.
  int Init() override {
    if (HostModuleObject::Init() != 0) return -1;
    if (int64_t rc = CreateTables(); rc != 0) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "the subscription table cannot be made: 0x%llx",
                  static_cast<unsigned long long>(rc));
      return -1;
    }
    if (int64_t rc = CreateUserCfg(); rc != 0) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "the user-configuration table cannot be made: 0x%llx",
                  static_cast<unsigned long long>(rc));
      return -1;
    }
    ZETOWebServer* web = ZETOWebServer::Instance();
    if (web == nullptr) return -1;
    if (!Register<SubscriptionFactory>(web, kPath) || !Register<UserCfgFactory>(web, kUserCfgPath) ||
        !Register<AuditLogFactory>(web, kOperationLogPath) || !Register<AuditLogFactory>(web, kSystemLogPath))
      return -1;
    return web->start() == ZETOWEB_OK ? 0 : -1;
  }
};

McconfModule g_module;

}  // namespace

// Runs at every Init, so the statement has to leave existing rows alone.
int64_t CreateTables() {
  dao::CSqlSession s;
  return s.ExecAnySql("McconfDAO::CreateTables__ExecSql", dao::no_param).GetErrCode();
}

int64_t ReadSubscriptions(std::vector<Subscription>& out) {
  out.clear();
  dao::CSqlSession s;
  dao::CExecResult r;
  dao::CExecStatus st = s.Select("McconfDAO::GetSubscriptions__ExecSql", dao::no_param, r);
  // A failed status can carry code 0, which callers would take for success; -1 stands in for it.
  if (!st.IsOK()) return st.GetErrCode() != 0 ? st.GetErrCode() : -1;
  while (r.FetchNextRow()) {
    int64_t v[6] = {0, 0, 0, 0, 0, 0};
    // Filled by position: the statement must select event, process, handle, handler, module and
    // priority in this order. The 64-bit values are then narrowed to the 32-bit fields.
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

// Init may run again on a filled table, so values changed through SetUserCfg must survive this
// statement.
int64_t CreateUserCfg() {
  dao::CSqlSession s;
  return s.ExecAnySql("McconfDAO::CreateUserCfg__ExecSql", dao::no_param).GetErrCode();
}

int64_t ReadUserCfg(const std::string& subSystem, const std::string& item, const std::string& value,
                    std::vector<UserCfgRow>& out) {
  out.clear();
  dao::CParamSet p;
  // The subsystem is stored in upper case, so the filter is raised to match: "trans" becomes
  // "%TRANS%". The item filter is raised too, which needs the statement to compare it with an
  // upper-cased name. The value filter is passed as given.
  p.Set("sub", T(LikeContains(Upper(subSystem))));
  p.Set("item", T(LikeContains(Upper(item))));
  p.Set("value", T(LikeContains(value)));
  dao::CSqlSession s;
  dao::CExecResult r;
  dao::CExecStatus st = s.Select("McconfDAO::GetUserCfg__ExecSql", p, r);
  if (!st.IsOK()) return st.GetErrCode() != 0 ? st.GetErrCode() : -1;
  while (r.FetchNextRow()) {
    UserCfgRow row;
    int64_t policy = 0, edit = 0;
    // The file name comes last, after the two numbers, although it is declared with the other
    // strings in UserCfgRow; the extraction order must follow the selected columns.
    r >> row.subSystem >> row.item >> row.value >> row.defaultValue >> row.description >> row.restartList >> policy >>
        edit >> row.file;
    row.updatePolicy = static_cast<int32_t>(policy);
    row.editType = static_cast<int32_t>(edit);
    out.push_back(row);
  }
  return 0;
}

int64_t SetUserCfg(const std::string& subSystem, const std::string& item, const std::string& file,
                   const std::string& value) {
  dao::CParamSet p;
  // Only the subsystem is raised to its stored case; item and file are passed exactly as given.
  p.Set("sub", T(Upper(subSystem)));
  p.Set("item", T(item));
  p.Set("file", T(file));
  p.Set("value", T(value));
  dao::CSqlSession s;
  return s.ExecAnySql("McconfDAO::SetUserCfg__ExecSql", p).GetErrCode();
}

}  // namespace mcconf

// Passes its own address so that the catalogue is looked for beside the module containing this
// object, whatever the working directory. Using the address inside its own initialiser is allowed,
// as the object is not read. It is constructed after g_module, so that constructor must not run
// any of these statements.
static dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_mcconfSql(
    dao::CataloguePathBesideModule(&g_mcconfSql, "sql/mcconf.xml"));
