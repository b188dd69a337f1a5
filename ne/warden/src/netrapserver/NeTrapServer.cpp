#include "NeTrapServer.h"

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <arpa/inet.h>
#include <json/json.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "JsonUtils.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "MantleJsonRead.h"
#include "MapWright.h"
#include "PlinthDb.h"
#include "PlinthTrace.h"
#include "SatchelRestCaller.h"
#include "WardenCaller.h"
#include "quillet.h"
#include "udao.h"
#include "ZetoRestBody.h"

static dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_wardenSql(
    dao::CataloguePathBesideModule(&g_wardenSql, "sql/warden.xml"));

namespace GATEHOUSE_NETRAPSERVER_MANAGER {

const std::string kRegistPath = "/rest/gatehouse/v1/netrapserver/action/regist";
const std::string kQueryPath = "/rest/gatehouse/v1/netrapserver";
const std::string kDeletePath = "/rest/gatehouse/v1/netrapserver/action/delete";

namespace {

const char* kFile = "NeTrapServer";
constexpr uint32_t kErrResultInvalid = 0x0B000013;
// The insert statements are switched off (IsEnableXDAOCode): nothing written.
constexpr uint32_t kErrStatementsOff = 0x0B000014;

LocationInfo Here(const char* fn, int line) { return LocationInfo(kFile, fn, line); }

dao::CParamSet TableParam() {
  dao::CParamSet p;
  p.Set("strTblName", dao::CParamValue(dao::CDbValue::Text(Plinth::CombineDbNameObject("MCDB", "tbl_ne2trapserver"))));
  return p;
}

// --- request and response -------------------------------------------------

struct NeTrapServerMsgProcTool {
  static bool ParseReqBody(Poco::Net::HTTPServerRequest& req, Json::Value& doc) {
    if (JsonUtils::ParseToJson(doc, ZetoRestBodyText(req)) != 0) {
      LogProcess::Error(0xFFFFFFFFu, "[NeTrapServerMsgProcTool::ParseReqBody]ParseToJson failed",
                        Here("ParseReqBody", __LINE__));
      return false;
    }
    return true;
  }

  static void SendRspMsg(int status, const Json::Value& v, Poco::Net::HTTPServerResponse& rsp) {
    const std::string text = v.toStyledString();
    LogProcess::Info("rsp: " + text, Here("SendRspMsg", __LINE__));
    rsp.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
    rsp.setChunkedTransferEncoding(true);
    rsp.setContentType("application/json");
    rsp.send() << text;
  }
};

void SendRspMsg(int status, const Json::Value& v, Poco::Net::HTTPServerResponse& rsp) {
  NeTrapServerMsgProcTool::SendRspMsg(status, v, rsp);
}

void Detail(int status, const char* msg, Poco::Net::HTTPServerResponse& rsp) {
  Json::Value v;
  v["detailMsg"] = msg;
  SendRspMsg(status, v, rsp);
}

// A member of element i of an array body, or the default when absent; a
// conversion that throws is logged and gives the default.
template <class T, class F>
T Member(const Json::Value& doc, Json::ArrayIndex i, const char* key, T dflt, F conv) {
  if (!doc.isArray() || i >= doc.size() || !doc[i].isObject() || !doc[i].isMember(key)) return dflt;
  T value = dflt;
  if (!ns_mantlekit::GuardedJsonRead(key, Here("Member", __LINE__), [&] { value = conv(doc[i][key]); })) return dflt;
  return value;
}

// --- the caller's NEs ------------------------------------------------------

// Whether the caller may write the bindings of the NEs at `ips`: a server
// process any; a user only those of NEs it manages, each address naming an
// NE of the topology. A refusal is answered (403) and false returned.
bool ManagesTheNes(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp,
                   const std::vector<std::string>& ips) {
  if (ns_satchel::CallerOf(ZetoRestCallerOf(req)).kind == ns_satchel::CallerKind::kServer) return true;
  std::set<uint64_t> nes;
  for (const std::string& ip : std::set<std::string>(ips.begin(), ips.end())) {
    uint32_t ne = 0;
    if (MapWright::RestGetDevIDByDevIP(ip, ne) != 0) {
      LogProcess::Warn("[NeTrapServerHandler] " + req.getURI() + " refused: " + ip + " names no NE",
                       Here("ManagesTheNes", __LINE__));
      ZetoRestRefuse(req, rsp);
      return false;
    }
    nes.insert(ne);
  }
  return Warden::RestCallerServed(req, rsp, Warden::kCmdNeTrapServerRight, ns_satchel::CallerNeed::kRight,
                                  "NeTrapServerHandler", nes);
}

// --- the three operations -------------------------------------------------

void Regist(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) {
  Json::Value doc;
  if (!NeTrapServerMsgProcTool::ParseReqBody(req, doc)) {
    LogProcess::Error(0xFFFFFFFFu, "failed to parse RegistTrapServer reg json data.", Here("Regist", __LINE__));
    return Detail(500, "failed to parse reg json data.", rsp);
  }
  std::list<NeTrapServerRegItem> items;
  const Json::ArrayIndex n = (doc.isArray() || doc.isObject()) ? doc.size() : 0;
  for (Json::ArrayIndex i = 0; i < n; ++i) {
    const std::string ip =
        Member<std::string>(doc, i, "neIP", std::string(), [](const Json::Value& v) { return v.asString(); });
    const long long id =
        Member<long long>(doc, i, "trapServerID", 0LL, [](const Json::Value& v) { return v.asInt(); });
    if (!CheckNeTrapServerItem(ip, id)) return Detail(400, "RegistTrapServer neIP/trapServerID data invalid.", rsp);
    NeTrapServerRegItem item;
    item.neIP = ip;
    item.serverId = static_cast<int16_t>(id);
    items.push_back(item);
  }
  if (items.empty()) return Detail(400, "RegistNeTrapServer req json data is invalid.", rsp);
  std::vector<std::string> ips;
  for (const NeTrapServerRegItem& item : items) ips.push_back(item.neIP);
  if (!ManagesTheNes(req, rsp, ips)) return;
  uint32_t code = 0;
  if (!IsEnableXDAOCode()) {
    // Nothing is written with the statements off: answered as a failure.
    Plinth::Trace("[RegistTrapServer] the statements are switched off, nothing written.");
    code = kErrStatementsOff;
  } else {
    dao::CExecResult result;
    CGatehouseNeTrapServerDAO::RegistTrapServerDao(result, items);
    code = static_cast<uint32_t>(Plinth::GetDBErrCode(result, "CGatehouseNeTrapServerDAO::RegistTrapServerDao"));
  }
  if (code == 0) return SendRspMsg(200, Json::Value(), rsp);
  LogProcess::Error(code, "RegistTrapServerDaoexec failed.", Here("Regist", __LINE__));
  Json::Value v;
  v["errorcode"] = Json::UInt64(code);
  v["operateObject"] =
      Member<std::string>(doc, 0, "neIP", std::string(), [](const Json::Value& m) { return m.asString(); });
  v["message"] = "NE Trap Server Regist failed.";
  SendRspMsg(590, v, rsp);
}

void Delete(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) {
  Json::Value doc;
  if (!NeTrapServerMsgProcTool::ParseReqBody(req, doc)) {
    LogProcess::Error(0xFFFFFFFFu, "failed to parse DeleteTrapServer reg json data.", Here("Delete", __LINE__));
    return Detail(400, "failed to parse reg json data.", rsp);
  }
  std::vector<std::string> ips;
  if (doc.isObject() && doc.isMember("neIP") && doc["neIP"].isArray()) {
    for (const Json::Value& e : doc["neIP"]) {
      // An element that is no text (object, array) is refused as an invalid
      // address and never reaches the database.
      if (e.isObject() || e.isArray()) {
        ips.emplace_back();
      } else {
        ips.push_back(e.asString());
      }
    }
  }
  if (ips.empty()) {
    LogProcess::Error(0xFFFFFFFFu, "DeleteTrapServer neIP is NULL.", Here("Delete", __LINE__));
    return Detail(400, "DeleteTrapServer neIP is NULL.", rsp);
  }
  // The request stops at its first invalid address: those before it are
  // deleted.
  const auto invalid = std::find_if(ips.begin(), ips.end(), [](const std::string& ip) {
    return ip.empty() || inet_addr(ip.c_str()) == INADDR_NONE;
  });
  const std::vector<std::string> deleted(ips.begin(), invalid);
  if (!deleted.empty() && !ManagesTheNes(req, rsp, deleted)) return;
  for (const std::string& ip : deleted) {
    const uint32_t code = DeleteTrapServerFromDBByNeIP(ip);
    if (code != 0) {
      LogProcess::Error(code, "Delete TrapServer exec failed.", Here("Delete", __LINE__));
      Json::Value v;
      v["errorcode"] = Json::UInt(code);
      v["operateObject"] = ip;
      v["message"] = "NE Trap Server delete failed.";
      return SendRspMsg(590, v, rsp);
    }
  }
  if (invalid != ips.end()) {
    LogProcess::Error(0xFFFFFFFFu, "DeleteTrapServer neIP is invalid.", Here("Delete", __LINE__));
    return Detail(400, "DeleteTrapServer neIP is invalid.", rsp);
  }
  SendRspMsg(200, Json::Value(), rsp);
}

void Query(Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse& rsp) {
  std::list<NeTrapServerInfo> rows;
  const uint32_t code = QueryNeTrapServer(rows);
  if (code != 0) {
    LogProcess::Error(code, "QueryTrapServer rest exec failed.", Here("Query", __LINE__));
    Json::Value v;
    v["errorcode"] = Json::UInt64(code);
    v["detailMsg"] = "NE Trap Server Query failed.";
    return SendRspMsg(590, v, rsp);
  }
  Json::Value v;
  for (const NeTrapServerInfo& r : rows) {
    Json::Value e;
    e["neIP"] = r.neIP;
    e["trapServerID"] = r.serverId;
    v.append(e);
  }
  SendRspMsg(200, v, rsp);
}

// The bindings are written by the NE managers (server processes) as they
// create, move and delete NEs, and by users holding the registry's right
// (its row of the command table) for the NEs they manage; they are read by
// every caller.
class NeTrapServerProcess {
 public:
  virtual ~NeTrapServerProcess() = default;
  virtual void HandleNeTrapServerReq(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) = 0;
  virtual bool MatchRequest(const std::string& method, const std::string& uri) = 0;
  // Whether the operation writes the registry (and so checks its caller).
  virtual bool Writes() const { return true; }
};

class NeTrapServerQueryProcess : public NeTrapServerProcess {
 public:
  void HandleNeTrapServerReq(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    Query(req, rsp);
  }
  bool MatchRequest(const std::string& method, const std::string& uri) override {
    return uri == kQueryPath && method == "GET";
  }
  bool Writes() const override { return false; }
};

class NeTrapServerRegistProcess : public NeTrapServerProcess {
 public:
  void HandleNeTrapServerReq(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    Regist(req, rsp);
  }
  bool MatchRequest(const std::string& method, const std::string& uri) override {
    return uri == kRegistPath && method == "POST";
  }
};

class NeTrapServerDeleteProcess : public NeTrapServerProcess {
 public:
  void HandleNeTrapServerReq(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    return Delete(req, rsp);
  }
  bool MatchRequest(const std::string& method, const std::string& uri) override {
    return uri == kDeletePath && method == "POST";
  }
};

// The operations in the order requests are matched against them, made at
// load and destroyed at unload.
struct NeTrapServerProcessList {
  std::vector<std::unique_ptr<NeTrapServerProcess>> processes;
  NeTrapServerProcessList() {
    processes.emplace_back(new NeTrapServerQueryProcess());
    processes.emplace_back(new NeTrapServerRegistProcess());
    processes.emplace_back(new NeTrapServerDeleteProcess());
  }
};
const NeTrapServerProcessList g_processList;

class NeTrapServerHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    char line[1024];
    std::snprintf(line, sizeof(line), "[NeTrapServerHandler] %s,%s,%s,%d,%d", req.getMethod().c_str(),
                  req.getURI().c_str(), req.getVersion().c_str(), static_cast<int>(req.size()),
                  static_cast<int>(req.getContentLength()));
    LogProcess::Info(line, Here("handleRequest", __LINE__));
    const std::string uri = req.getURI(), method = req.getMethod();
    for (const auto& process : g_processList.processes) {
      if (!process->MatchRequest(method, uri)) continue;
      const bool write = process->Writes();
      if (write && !Warden::RestCallerServed(req, rsp, Warden::kCmdNeTrapServerRight, ns_satchel::CallerNeed::kRight,
                                             "NeTrapServerHandler"))
        return;
      process->HandleNeTrapServerReq(req, rsp);
      if (write) Warden::WriteRestOperationLog(req, rsp);
      return;
    }
    LogProcess::Error(0xFFFFFFFFu, "NeTrapServer URI data is invalid.", Here("handleRequest", __LINE__));
    Detail(400, "failed to parse TrapServer URI data.", rsp);
  }
};

}  // namespace

bool CheckNeTrapServerItem(const std::string& ip, long long id) {
  if (ip.empty() || inet_addr(ip.c_str()) == INADDR_NONE) return false;
  return id != 0 && id >= -32768 && id <= 32767;
}

int CreateNeTrapServerTable() {
  dao::CSqlSession s;
  dao::CExecStatus st = s.ExecAnySql("CGatehouseNeTrapServerDAO::CreateTable__ExecSql", dao::no_param);
  return static_cast<int>(Plinth::GetDBErrCode(st, "CGatehouseNeTrapServerDAO::CreateTable__ExecSql"));
}

void CGatehouseNeTrapServerDAO::RegistTrapServerDao(dao::CExecResult& result,
                                                    const std::list<NeTrapServerRegItem>& items) {
  if (!IsEnableXDAOCode()) return;
  dao::CParamSet p = TableParam();
  dao::CSqlSession s;
  if (items.size() == 1) {
    p.Set("pcNeIp", dao::CParamValue(dao::CDbValue::Text(items.front().neIP)));
    p.Set("iServerId", dao::CParamValue(dao::CDbValue::Int(items.front().serverId)));
    result.SetExecStatus(s.Insert("CGatehouseNeTrapServerDAO::RegistTrapServerDao__WrapSql", p));
    return;
  }
  std::vector<dao::CDbValue> ids, ips;
  for (const NeTrapServerRegItem& i : items) {
    ids.push_back(dao::CDbValue::Int(i.serverId));
    ips.push_back(dao::CDbValue::Text(i.neIP));
  }
  p.Set("vecServerId", dao::CParamValue::List(std::move(ids)));
  p.Set("vecNeIp", dao::CParamValue::List(std::move(ips)));
  result.SetExecStatus(s.Insert("CGatehouseNeTrapServerDAO::RegistTrapServerDao__WrapSql_2", p));
}

void CGatehouseNeTrapServerDAO::DeleteTrapServerDao(dao::CExecResult& result, const std::string& neIP) {
  dao::CParamSet p = TableParam();
  p.Set("str_itr", dao::CParamValue(dao::CDbValue::Text(neIP)));
  dao::CSqlSession s;
  result.SetExecStatus(s.Delete("CGatehouseNeTrapServerDAO::DeleteTrapServerDao__ExecSql", p));
}

void CGatehouseNeTrapServerDAO::QueryAllNeTrapServerInfo(dao::CExecResult& result) {
  dao::CSqlSession s;
  result.SetExecStatus(s.Select("CGatehouseNeTrapServerDAO::QueryAllNeTrapServerInfo__ExecSql", TableParam(), result));
}

uint32_t DeleteTrapServerFromDBByNeIP(const std::string& neIP) {
  dao::CExecResult result;
  CGatehouseNeTrapServerDAO::DeleteTrapServerDao(result, neIP);
  const uint32_t code = static_cast<uint32_t>(Plinth::GetDBErrCode(result, "DeleteTrapServerDao__ExecSql"));
  if (code != 0) Plinth::Trace("[DeleteTrapServerFromDBByNeIP] exec sql failed. sql = %d.", static_cast<int>(code));
  return code;
}

uint32_t QueryNeTrapServer(std::list<NeTrapServerInfo>& out) {
  dao::CExecResult r;
  CGatehouseNeTrapServerDAO::QueryAllNeTrapServerInfo(r);
  const uint32_t code =
      static_cast<uint32_t>(Plinth::GetDBErrCode(r, "QueryAllNeTrapServerInfo__ExecSql execed fail."));
  if (code != 0) {
    Plinth::Trace("[QueryNeTrapServer] exec sql failed. sql = %d.", static_cast<int>(code));
    return code;
  }
  if (r.GetExecStatus().m_iStatus != 0) {
    Plinth::Trace("[QueryNeTrapServer] resultTable is invalid.");
    return kErrResultInvalid;
  }
  while (r.FetchNextRow()) {
    NeTrapServerInfo info;
    r >> info.neIP >> info.serverId;
    out.push_back(info);
  }
  return 0;
}

Poco::Net::HTTPRequestHandler* NeTrapServerFactory::CreateHandler() { return new NeTrapServerHandler(); }

}  // namespace GATEHOUSE_NETRAPSERVER_MANAGER
