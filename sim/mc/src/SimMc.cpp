// Management-centre stand-in (see README.md).
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <json/json.h>

#include <algorithm>
#include <memory>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CmdMSG.h"
#include "SimHttpServer.h"
#include "HubkeepFrame.h"
#include "SimBoot.h"
#include "SimMcBer.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"
#include "ZetoRestCaller.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

namespace {

// Answers a management centre's queries from a JSON table file, over the message transport and, if
// a port is set, over HTTP. Bootstrap registers the process, its task manager and the commands,
// starts the web server, writes the ready file and then serves until stopped. Each handler calls
// LoadTables for itself and builds its answer from that local copy, so requests share no table
// state; the only global that changes is the web server. Device handlers take the first entry of a
// device's "managers" as its owner and the rest as associates.
constexpr uint32_t kLocateNameCmd = 1134596;
constexpr uint8_t kTaskMgr = 8;
constexpr uint16_t kCentreProc = 3001;

bool LoadTables(Json::Value& root) { return tolva_sim::LoadJsonTable("SIMMC_TABLES", root); }

// Built from pointer and length, so zero bytes inside the binary body are kept.
std::string BodyOf(const CmdMSG* m) { return std::string(reinterpret_cast<const char*>(m->Body()), m->BodyLen()); }

// Filters "locateNames" by exact name, or returns all entries when the request carries no name. A
// body that cannot be decoded or a table that cannot be loaded is reported by the return code,
// with the answer left untouched; an error configured as "locateError" travels inside an encoded
// answer instead.
int OnLocate(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  int64_t user = 0;
  bool hasName = false;
  std::string name;
  if (!simmc::DecodeLocateReq(BodyOf(req), user, hasName, name)) return ZETO_ERR_DECODE;
  Json::Value t;
  if (!LoadTables(t)) return ZETO_ERR_HANDLER;
  std::vector<int64_t> exclude;
  for (const Json::Value& p : t["excludeProcs"]) exclude.push_back(p.asInt64());
  std::vector<simmc::LocateEntry> info;
  for (const Json::Value& e : t["locateNames"]) {
    simmc::LocateEntry le{e["procId"].asInt64(), e["taskMgrId"].asInt64(), e["name"].asString()};
    if (!hasName || le.name == name) info.push_back(le);
  }
  answer = simmc::EncodeLocateRsp(t["locateError"].asInt64(), exclude, info);
  return 0;
}

using namespace asn_frame;

// 0 once the tables are read, else the code answered in `result`.
long long Loaded(Json::Value& t) { return LoadTables(t) ? 0 : static_cast<long long>(ZETO_ERR_HANDLER); }

// Keeps the low 16 bits, so 65537 becomes 1; a missing member is null and reads as 0.
uint16_t U16(const Json::Value& v) { return static_cast<uint16_t>(v.asUInt()); }

void SetProc(AsnFrameProcID& out, const Json::Value& mgr) {
  out.procType = U16(mgr["procId"]);
  out.procHandle = U16(mgr["handle"]);
}

// A process is identified by number and handle together: two instances of one process number with
// different handles are different managers.
bool SameProc(const Json::Value& a, const Json::Value& b) {
  return U16(a["procId"]) == U16(b["procId"]) && U16(a["handle"]) == U16(b["handle"]);
}

// Appends `mgr` unless `list` holds it already.
void AddOnce(Json::Value& list, const Json::Value& mgr) {
  // The linear search leaves the first occurrence in place, which is what keeps the callers' lists
  // in table order.
  for (const Json::Value& m : list)
    if (SameProc(m, mgr)) return;
  list.append(mgr);
}

// The owner of a device: its first manager; null for none.
const Json::Value* OwnerOf(const Json::Value& dev) { return dev["managers"].empty() ? nullptr : &dev["managers"][0]; }

// 1134592: one record per listed NE (0 and -1 skipped), owner (0, 0) when
// the table has none.
void OnGetDevOwner(AsnType* reqT, AsnType* rspT, ZetoGnlTask*) {
  // The casts are unchecked: they hold because this handler's row in kCentreCommands creates
  // exactly these two types.
  auto* req = static_cast<AsnGetDevOwnerReq*>(reqT);
  auto* rsp = static_cast<AsnGetDevOwnerRsp*>(rspT);
  Json::Value t;
  rsp->result = Loaded(t);
  // With no list in the request, or a failed load, the answer carries the result code and no
  // records.
  if (req->devIDList.get() == nullptr || rsp->result.Value() != 0) return;
  for (const AsnInt& id : *req->devIDList.get()) {
    if (id.Value() == 0 || id.Value() == -1) continue;
    // Appended before the lookup, so an NE the table does not know still gets its record, with the
    // zeros set below.
    AsnDevIDListOfNEMgr* rec = rsp->devOwnerList.Append();
    *rec->devIDList.Append() = id.Value();
    rec->ownerType = 0;
    rec->srcProcID->procType = 0;
    rec->srcProcID->procHandle = 0;
    // Both ids are compared as unsigned 32-bit values, so a request id of -2 matches a table devId
    // of 4294967294. The loop does not stop at a match: if a device is listed twice, the last
    // entry with an owner decides.
    for (const Json::Value& d : t["devices"])
      if (static_cast<uint32_t>(d["devId"].asUInt64()) == static_cast<uint32_t>(id.Value()) && OwnerOf(d) != nullptr)
        SetProc(*rec->srcProcID, *OwnerOf(d));
  }
}

// 2256901: every device (of the listed types) with its owner.
void OnGetDevInst(AsnType* reqT, AsnType* rspT, ZetoGnlTask*) {
  auto* req = static_cast<AsnGetDevInstReq*>(reqT);
  auto* rsp = static_cast<AsnGetDevInstRsp*>(rspT);
  Json::Value t;
  rsp->result = Loaded(t);
  for (const Json::Value& d : t["devices"]) {
    // An absent type list selects every device, while a list that is present but empty selects
    // none.
    bool wanted = req->devTypeList.get() == nullptr;
    if (!wanted)
      for (const AsnInt& type : *req->devTypeList.get()) wanted = wanted || type.Value() == d["neType"].asInt64();
    if (!wanted) continue;
    AsnDevInst* e = rsp->devList.Append();
    // Ids above 2147483647 wrap to negative in the signed field: 4294967294 is sent as -2.
    e->devID = static_cast<int32_t>(static_cast<uint32_t>(d["devId"].asUInt64()));
    e->devType = d["neType"].asInt64();
    e->nemgrProcID->procType = 0;
    e->nemgrProcID->procHandle = 0;
    if (OwnerOf(d) != nullptr) SetProc(*e->nemgrProcID, *OwnerOf(d));
  }
}

// 1134597: every manager of every device, once, in table order.
void OnGetAllNEMgrInfo(AsnType*, AsnType* rspT, ZetoGnlTask*) {
  auto* rsp = static_cast<AsnGetAllNEMgrInfoRsp*>(rspT);
  Json::Value t;
  rsp->result = Loaded(t);
  Json::Value all(Json::arrayValue);
  for (const Json::Value& d : t["devices"])
    for (const Json::Value& m : d["managers"]) AddOnce(all, m);
  for (const Json::Value& m : all) {
    AsnNEMgrInfoEx* e = rsp->allNEMgrInfo.Append();
    SetProc(*e->procID, m);
    // Only the process id comes from the table; status, balance and partition rule are the same
    // for each manager.
    e->status = 2;
    e->balance = "0";
    e->partitionRule->ruleType = 0;
    e->partitionRule->beginValue = 0;
    e->partitionRule->endValue = 0;
  }
}

// 2256899: "createRoutes": {"<device type>": [managers]}, "*" for any other
// type; each listed as running.
void OnGetNEMgrForNew(AsnType* reqT, AsnType* rspT, ZetoGnlTask*) {
  auto* req = static_cast<AsnGetNEMgrSupportDevTypeReq*>(reqT);
  auto* rsp = static_cast<AsnGetNEMgrSupportDevTypeRsp*>(rspT);
  Json::Value t;
  rsp->errCode = Loaded(t);
  // A type without a route yields null and falls back to "*". An empty array is not null, so it
  // keeps the type from falling back and answers no managers.
  Json::Value routes = t["createRoutes"][std::to_string(req->devType.Value())];
  if (routes.isNull()) routes = t["createRoutes"]["*"];
  for (const Json::Value& m : routes) {
    AsnNemgrInst* e = rsp->neMgrList.Append();
    e->svcState = 2;
    SetProc(*e->procID, m);
  }
}

// 1134595: a group per owner holding the other managers of its devices.
void OnGetAllEMGroup(AsnType*, AsnType* rspT, ZetoGnlTask*) {
  auto* rsp = static_cast<AsnGetAllEMGroupRsp*>(rspT);
  Json::Value t;
  rsp->result = Loaded(t);
  // Parallel arrays: members[i] holds the associates of owners[i], so both must grow together.
  // Devices with managers [A, B], [A, C] and [D] give the groups A with B and C, and D with none.
  Json::Value owners(Json::arrayValue), members(Json::arrayValue);
  for (const Json::Value& d : t["devices"]) {
    const Json::Value* owner = OwnerOf(d);
    if (owner == nullptr) continue;
    Json::ArrayIndex at = 0;
    while (at < owners.size() && !SameProc(owners[at], *owner)) ++at;
    if (at == owners.size()) {
      owners.append(*owner);
      members.append(Json::Value(Json::arrayValue));
    }
    // Starts at 1 because entry 0 is the owner.
    for (Json::ArrayIndex i = 1; i < d["managers"].size(); ++i) AddOnce(members[at], d["managers"][i]);
  }
  for (Json::ArrayIndex i = 0; i < owners.size(); ++i) {
    AsnEMGroup* g = rsp->allEMGroup.Append();
    SetProc(*g->owner, owners[i]);
    for (const Json::Value& m : members[i]) SetProc(*g->assoProc.Append(), m);
  }
}

// 4193222: the managers (of any device) of the process number that serves
// the command ("cmdRoutes": {"<code>": number}), or of the number asked.
void OnGetDyncTarget(AsnType* reqT, AsnType* rspT, ZetoGnlTask*) {
  auto* req = static_cast<AsnGetDyncTargetReq*>(reqT);
  auto* rsp = static_cast<AsnGetDyncTargetRsp*>(rspT);
  Json::Value t;
  rsp->errCode = Loaded(t);
  uint64_t type = static_cast<uint64_t>(req->procType.Value());
  // Neither a process number nor a command was given, so there is nothing to look up; this code
  // replaces the load result.
  if (type == 0 && req->cmdCode.Value() == 0) {
    rsp->errCode = 0x4101F000;
    return;
  }
  if (type == 0) {
    // The route is consulted only when no process number was asked; an explicit number wins over
    // the command code. A command without a route leaves the type 0, which matches no manager
    // below, so the list stays empty without an error code.
    const Json::Value& route = t["cmdRoutes"][std::to_string(req->cmdCode.Value())];
    type = route.isNull() ? 0 : route.asUInt64();
  }
  Json::Value found(Json::arrayValue);
  for (const Json::Value& d : t["devices"])
    for (const Json::Value& m : d["managers"])
      if (type != 0 && m["procId"].asUInt64() == type) AddOnce(found, m);
  for (const Json::Value& m : found) SetProc(*rsp->procIDList.Append(), m);
}

// The centre's REST resources the processes reach through the platform's
// gateway, on http://127.0.0.1:SIMMC_WEB_PORT (HTTPS with the PEM pair
// SIMMC_WEB_CERT and SIMMC_WEB_KEY, as the centre's), from the same table file:
// the process-event subscriptions ("subscriptions", answered to any caller
// as the centre does) and the physical NE ids ("phyIds", to a caller with a
// valid token).
class WebHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    // Without a '?' find returns npos and substr keeps the whole URI.
    const std::string path = req.getURI().substr(0, req.getURI().find('?'));
    const bool events = path == "/rest/mc/v1/subscibeevent/query";
    const bool phy = path == "/svc/neam/v2/devphyid";
    if (!events && !phy) return Send(rsp, 404, Error("no resource " + path));
    if (req.getMethod() != "GET") return Send(rsp, 405, Error("method not allowed"));
    if (phy) {
      // Only the physical ids need a known caller, and the check comes before the table is read.
      const ZetoRestCallerKind k = ZetoRestCallerOf(req).kind;
      if (k == ZetoRestCallerKind::None || k == ZetoRestCallerKind::Invalid) {
        ZetoRestRefuse(req, rsp);
        return;
      }
    }
    Json::Value t;
    if (!LoadTables(t)) return Send(rsp, 500, Error("the table file cannot be read"));
    if (events) {
      Json::Value out(Json::objectValue);
      // The default covers a missing member, the next line one of another type, so the client gets
      // an array either way.
      out["ProcessEvent"] = t.get("subscriptions", Json::arrayValue);
      if (!out["ProcessEvent"].isArray()) out["ProcessEvent"] = Json::arrayValue;
      return Send(rsp, 200, out);
    }
    std::vector<std::pair<uint64_t, uint64_t>> pairs;
    for (const Json::Value& p : t["phyIds"])
      pairs.emplace_back(p["neID"].asUInt64(), p["phyID"].asUInt64());
    // Orders by NE id, then by physical id, whatever the order in the table.
    std::sort(pairs.begin(), pairs.end());
    Json::Value out(Json::arrayValue);
    for (const auto& p : pairs) {
      Json::Value e(Json::objectValue);
      e["devid"] = Json::UInt64(p.first);
      e["phyid"] = Json::UInt64(p.second);
      out.append(e);
    }
    Send(rsp, 200, out);
  }

 private:
  static Json::Value Error(const std::string& message) {
    Json::Value e(Json::objectValue), v(Json::objectValue);
    e["code"] = "0";
    e["message"] = message;
    v["errors"].append(e);
    return v;
  }
  static void Send(Poco::Net::HTTPServerResponse& rsp, int status, const Json::Value& body) {
    Json::StreamWriterBuilder w;
    // An empty indentation writes the JSON on one line.
    w["indentation"] = "";
    const std::string text = Json::writeString(w, body);
    rsp.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
    rsp.setContentType("application/json");
    // Status and headers must be set before send(), which writes them out and returns the body
    // stream.
    rsp.setContentLength(static_cast<std::streamsize>(text.size()));
    rsp.send() << text;
  }
};

class WebFactory : public Poco::Net::HTTPRequestHandlerFactory {
 public:
  // A new handler for each request; under Poco's factory contract the server deletes it.
  Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
    return new WebHandler();
  }
};

// Stays null when no port is configured; StopWeb may still run then, since resetting a null
// pointer does nothing.
std::unique_ptr<tolva_sim::SimHttpServer> g_web;

void StopWeb() {
  g_web.reset();
}

// Starts the web server when SIMMC_WEB_PORT names a port; false when it
// cannot listen there.
bool StartWeb() {
  const char* port = std::getenv("SIMMC_WEB_PORT");
  // No port is not a failure: true lets Bootstrap go on without the web side.
  if (port == nullptr || *port == '\0') return true;
  const char* cert = std::getenv("SIMMC_WEB_CERT");
  const char* key = std::getenv("SIMMC_WEB_KEY");
  try {
    const Poco::Net::SocketAddress where("127.0.0.1", static_cast<uint16_t>(std::atoi(port)));
    // HTTPS needs both files named; with either one unset or empty the server speaks plain HTTP.
    if (cert != nullptr && *cert != '\0' && key != nullptr && *key != '\0') {
      Poco::Net::initializeSSL();
      Poco::Net::Context::Ptr ctx =
          new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, key, cert, "", Poco::Net::Context::VERIFY_NONE);
      Poco::Net::SecureServerSocket socket(where, 64, ctx);
      g_web = std::make_unique<tolva_sim::SimHttpServer>(new WebFactory(), socket);
    } else {
      Poco::Net::ServerSocket socket(where);
      g_web = std::make_unique<tolva_sim::SimHttpServer>(new WebFactory(), socket);
    }
    // A port in use or an unreadable PEM file throws inside this block and ends as false, which
    // makes Bootstrap fail.
    g_web->start();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "simmc: cannot serve on 127.0.0.1:%s: %s\n", port, e.what());
    return false;
  }
  return true;
}

// Gives the command table a plain function pointer that creates a message of one type; nothing
// here keeps or frees the object.
template <class T>
AsnType* Make() {
  return new T();
}

// Each row ties a command code to the request and answer types its handler casts to, so change the
// row and the handler together. The row of zeros and null pointers closes the table; new rows go
// above it.
const CmdTableEntry kCentreCommands[] = {
    {kTaskMgr, 1134592, &CreateTETask, &Make<AsnGetDevOwnerReq>, &Make<AsnGetDevOwnerRsp>, 0, &OnGetDevOwner},
    {kTaskMgr, 2256901, &CreateTETask, &Make<AsnGetDevInstReq>, &Make<AsnGetDevInstRsp>, 0, &OnGetDevInst},
    {kTaskMgr, 1134597, &CreateTETask, &Make<AsnGetAllNEMgrInfoReq>, &Make<AsnGetAllNEMgrInfoRsp>, 0,
     &OnGetAllNEMgrInfo},
    {kTaskMgr, 2256899, &CreateTETask, &Make<AsnGetNEMgrSupportDevTypeReq>, &Make<AsnGetNEMgrSupportDevTypeRsp>, 0,
     &OnGetNEMgrForNew},
    {kTaskMgr, 1134595, &CreateTETask, &Make<AsnGetAllEMGroupReq>, &Make<AsnGetAllEMGroupRsp>, 0, &OnGetAllEMGroup},
    {kTaskMgr, 4193222, &CreateTETask, &Make<AsnGetDyncTargetReq>, &Make<AsnGetDyncTargetRsp>, 0, &OnGetDyncTarget},
    {0, 0, nullptr, nullptr, nullptr, 0, nullptr}};

}  // namespace

// The order matters: the task manager is added before the commands that name it, and the ready
// file is written only after commands and web server are up, so a waiting script does not ask too
// early. A failed step returns -1 before that file is written. Serve is handed StopWeb to shut the
// web server down.
extern "C" int Bootstrap(int, char**) {
  if (!tolva_sim::RegisterProcess(kCentreProc, "simmc: cannot register with the message transport")) return -1;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (!tolva_sim::AddTaskMgr(app, kTaskMgr, 2, false)) return -1;
  ZetoTaskCreator::Instance()->RegisterRawCmd(kLocateNameCmd, kTaskMgr, nullptr, &OnLocate);
  ZetoTaskCreator::Instance()->RegisterCmdTable(kCentreCommands);
  if (!StartWeb()) return -1;
  tolva_sim::WriteReadyFile("SIMMC_READY");
  return tolva_sim::Serve(app, &StopWeb);
}
