// The host module "neam": the IS service's NE-manager resources.
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/URI.h>
#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "HandlerFactory.h"
#include "HostModule.h"
#include "NeamService.h"
#include "ZETOWebServer.h"
#include "ZetoHostLog.h"
#include "udao.h"

namespace neam {
namespace {

const char* kLog = "neam";
const std::string kRoot = "/svc/neam/v2/";

std::mutex g_countMutex;
std::map<std::string, int> g_counts;

void Count(const std::string& resource) {
  std::lock_guard<std::mutex> lock(g_countMutex);
  ++g_counts[resource];
}

dao::CParamValue I(int64_t v) { return dao::CParamValue(dao::CDbValue::Int(v)); }

std::string Fixed(double v) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%f", v);
  return buf;
}

bool ReadNes(std::vector<NeRecord>& out) {
  dao::CSqlSession s;
  dao::CExecResult r;
  if (!s.Select("NeamDAO::GetNes__ExecSql", dao::no_param, r).IsOK()) return false;
  while (r.FetchNextRow()) {
    NeRecord n;
    int64_t id = 0, type = 0, ot = 0, oh = 0, kind = 0;
    double w = 0;
    n.weightKnown = !r.IsNull(5);
    r >> id >> type >> ot >> oh >> kind >> w;
    n.neID = static_cast<uint64_t>(id);
    n.devType = static_cast<uint64_t>(type);
    n.ownerType = static_cast<uint16_t>(ot);
    n.ownerHandle = static_cast<uint16_t>(oh);
    n.ownerKind = static_cast<int32_t>(kind);
    n.equWeight = w;
    out.push_back(n);
  }
  return true;
}

bool ReadPhyIDs(std::vector<std::pair<uint64_t, uint64_t>>& out) {
  dao::CSqlSession s;
  dao::CExecResult r;
  if (!s.Select("NeamDAO::GetPhyIDs__ExecSql", dao::no_param, r).IsOK()) return false;
  while (r.FetchNextRow()) {
    int64_t id = 0, phy = 0;
    r >> id >> phy;
    out.emplace_back(static_cast<uint64_t>(id), static_cast<uint64_t>(phy));
  }
  return true;
}

// An owner; a handle of -1 is not known.
using Owner = std::pair<int32_t, int32_t>;

bool ReadMgrTypes(std::map<Owner, std::vector<uint64_t>>& out) {
  dao::CSqlSession s;
  dao::CExecResult r;
  if (!s.Select("NeamDAO::GetMgrDevTypes__ExecSql", dao::no_param, r).IsOK()) return false;
  while (r.FetchNextRow()) {
    int64_t ot = 0, oh = 0, type = 0;
    const bool handleKnown = !r.IsNull(1);
    r >> ot >> oh >> type;
    out[Owner(static_cast<int32_t>(ot), handleKnown ? static_cast<int32_t>(oh) : -1)].push_back(
        static_cast<uint64_t>(type));
  }
  return true;
}

Json::Value OwnerJson(const Owner& o) {
  Json::Value v(Json::objectValue);
  v["ownertype"] = std::to_string(o.first);
  if (o.second >= 0) v["ownerhandle"] = std::to_string(o.second);
  return v;
}

// A whole decimal number of a query value; false when absent or malformed.
bool QueryNum(const std::map<std::string, std::string>& q, const char* name, uint64_t& out) {
  auto it = q.find(name);
  if (it == q.end() || it->second.empty() || it->second.size() > 20) return false;
  for (char c : it->second)
    if (c < '0' || c > '9') return false;
  out = std::strtoull(it->second.c_str(), nullptr, 10);
  return true;
}

class NeamHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    Poco::URI uri(req.getURI());
    std::string path = uri.getPath();
    std::string resource = path.size() > kRoot.size() ? path.substr(kRoot.size()) : "";
    while (!resource.empty() && resource.back() == '/') resource.pop_back();
    std::map<std::string, std::string> query;
    for (const auto& kv : uri.getQueryParameters()) query[kv.first] = kv.second;
    std::string body;
    {
      std::ostringstream all;
      all << req.stream().rdbuf();
      body = all.str();
    }
    Json::Value out;
    int status = Serve(req.getMethod(), resource, query, body, out);
    Count(resource);
    rsp.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
    rsp.setContentType("application/json");
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    std::string text = out.isNull() ? std::string() : Json::writeString(w, out);
    rsp.setContentLength(static_cast<std::streamsize>(text.size()));
    rsp.send() << text;
  }

 private:
  int Serve(const std::string& method, const std::string& res, const std::map<std::string, std::string>& q,
            const std::string& body, Json::Value& out) {
    static const std::set<std::string> kKnown = {"owner",        "equalnum/all",   "equalnum/total", "devowner",
                                                 "devowner/all", "nemgr/devids",   "nemgr/devtypes", "nemgr/bydevtype",
                                                 "devinst",      "equalnum/bynes", "devphyid"};
    if (kKnown.count(res) == 0) return 404;
    if (method != (res == "equalnum/bynes" ? "POST" : "GET")) return 405;
    std::vector<NeRecord> nes;
    std::map<Owner, std::vector<uint64_t>> types;
    if (!ReadNes(nes) || !ReadMgrTypes(types)) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "the NE tables cannot be read for %s", res.c_str());
      return 500;
    }
    out = Json::Value(Json::arrayValue);
    if (res == "devphyid") {
      std::vector<std::pair<uint64_t, uint64_t>> pairs;
      if (!ReadPhyIDs(pairs)) {
        ZetoHostLog(ZETO_HLOG_ERROR, kLog, "the physical NE ids cannot be read");
        out = Json::Value();
        return 500;
      }
      for (const auto& p : pairs) {
        Json::Value e(Json::objectValue);
        e["devid"] = Json::UInt64(p.first);
        e["phyid"] = Json::UInt64(p.second);
        out.append(e);
      }
    } else if (res == "owner") {
      for (const auto& t : types) {
        Json::Value e = OwnerJson(t.first);
        e["devtype_list"] = Json::Value(Json::arrayValue);
        for (uint64_t d : t.second) e["devtype_list"].append(Json::UInt64(d));
        out.append(e);
      }
    } else if (res == "equalnum/all") {
      uint64_t t = 0, h = 0;
      const bool one = QueryNum(q, "ownertype", t) && QueryNum(q, "ownerhandle", h) && (t != 0 || h != 0);
      // An owner with an NE of unknown weight has no number yet.
      std::map<Owner, std::pair<double, bool>> sums;
      for (const NeRecord& n : nes) {
        if (n.ownerType == 0) continue;
        if (one && (n.ownerType != t || n.ownerHandle != h)) continue;
        auto& s = sums.emplace(Owner(n.ownerType, n.ownerHandle), std::make_pair(0.0, true)).first->second;
        s.first += n.equWeight;
        s.second = s.second && n.weightKnown;
      }
      for (const auto& s : sums) {
        Json::Value e = OwnerJson(s.first);
        if (s.second.second) e["equalnum"] = Fixed(s.second.first);
        out.append(e);
      }
    } else if (res == "equalnum/total") {
      double sum = 0;
      for (const NeRecord& n : nes) sum += n.equWeight;
      out = Json::Value(Json::objectValue);
      out["necount"] = static_cast<Json::UInt64>(nes.size());
      out["equalnum"] = Fixed(sum);
    } else if (res == "devowner") {
      uint64_t id = 0;
      if (!QueryNum(q, "devid", id)) return Bad(out);
      Owner o(0, 0);
      for (const NeRecord& n : nes)
        if (n.neID == id) o = Owner(n.ownerType, n.ownerHandle);
      out = OwnerJson(o);
    } else if (res == "devowner/all") {
      std::map<Owner, std::pair<int32_t, std::vector<uint64_t>>> owners;
      for (const NeRecord& n : nes) {
        if (n.ownerType == 0) continue;
        auto& o = owners[Owner(n.ownerType, n.ownerHandle)];
        o.first = n.ownerKind;
        o.second.push_back(n.neID);
      }
      for (const auto& o : owners) {
        Json::Value e = OwnerJson(o.first);
        e["ownerkind"] = o.second.first;
        e["devid_list"] = Json::Value(Json::arrayValue);
        for (uint64_t id : o.second.second) e["devid_list"].append(Json::UInt64(id));
        out.append(e);
      }
    } else if (res == "nemgr/devids") {
      uint64_t t = 0, h = 0;
      if (!QueryNum(q, "ownertype", t)) return Bad(out);
      const bool oneHandle = q.count("ownerhandle") != 0;
      if (oneHandle && !QueryNum(q, "ownerhandle", h)) return Bad(out);
      out = Json::Value(Json::objectValue);
      out["devid_list"] = Json::Value(Json::arrayValue);
      for (const NeRecord& n : nes)
        if (n.ownerType == t && (!oneHandle || n.ownerHandle == h)) out["devid_list"].append(Json::UInt64(n.neID));
    } else if (res == "nemgr/devtypes") {
      uint64_t t = 0, h = 0;
      if (!QueryNum(q, "ownertype", t) || !QueryNum(q, "ownerhandle", h)) return Bad(out);
      out = Json::Value(Json::objectValue);
      out["devtype_list"] = Json::Value(Json::arrayValue);
      auto it = types.find(Owner(static_cast<int32_t>(t), static_cast<int32_t>(h)));
      if (it != types.end())
        for (uint64_t d : it->second) out["devtype_list"].append(Json::UInt64(d));
    } else if (res == "nemgr/bydevtype") {
      uint64_t d = 0;
      if (!QueryNum(q, "devtype", d)) return Bad(out);
      for (const auto& t : types)
        for (uint64_t x : t.second)
          if (x == d && t.first.second >= 0) out.append(OwnerJson(t.first));
    } else if (res == "devinst") {
      uint64_t d = 0;
      const bool oneType = q.count("devtype") != 0;
      if (oneType && !QueryNum(q, "devtype", d)) return Bad(out);
      for (const NeRecord& n : nes) {
        if (oneType && n.devType != d) continue;
        Json::Value e = OwnerJson(Owner(n.ownerType, n.ownerHandle));
        e["devid"] = Json::UInt64(n.neID);
        e["devtype"] = Json::UInt64(n.devType);
        out.append(e);
      }
    } else {  // equalnum/bynes
      Json::Value in;
      Json::CharReaderBuilder b;
      std::string errs;
      std::istringstream is(body);
      if (!Json::parseFromStream(b, is, &in, &errs) || !in.isObject() || !in["devid_list"].isArray()) return Bad(out);
      std::set<uint64_t> wanted;
      for (const Json::Value& v : in["devid_list"]) {
        if (!v.isUInt64()) return Bad(out);
        wanted.insert(v.asUInt64());
      }
      double sum = 0;
      for (const NeRecord& n : nes)
        if (wanted.count(n.neID) != 0) sum += n.equWeight;
      out = Json::Value(Json::objectValue);
      out["equalnum"] = Fixed(sum);
    }
    return 200;
  }

  static int Bad(Json::Value& out) {
    out = Json::Value();
    return 400;
  }
};

class NeamFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override { return new NeamHandler(); }
};

// PUT "/rest/svc/neam/v2/owner/refresh": the service monitor's notice that
// the deployment changed. The owners are read from the tables at every
// request, so there is nothing to reload: 204.
class OwnerRefreshHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    std::ostringstream ignored;
    ignored << req.stream().rdbuf();
    const bool put = req.getMethod() == "PUT";
    Count("owner/refresh");
    rsp.setStatus(put ? Poco::Net::HTTPResponse::HTTP_NO_CONTENT : Poco::Net::HTTPResponse::HTTP_METHOD_NOT_ALLOWED);
    rsp.setContentLength(0);
    rsp.send();
  }
};

class OwnerRefreshFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override { return new OwnerRefreshHandler(); }
};

class NeamModule : public ns_hostinv::HostModuleObject {
 public:
  NeamModule() : HostModuleObject("neam", 4120, false) {}
  int Init() override {
    if (HostModuleObject::Init() != 0) return -1;
    if (CreateTables() != 0) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "the NE tables cannot be made");
      return -1;
    }
    ZETOWebServer* web = ZETOWebServer::Instance();
    if (web == nullptr) return -1;
    int rc = web->regURI(kRoot, new NeamFactory());
    if (rc != ZETOWEB_OK && rc != ZETOWEB_ERR_DUPLICATE) return -1;
    rc = web->regURI("/rest/svc/neam/v2/owner/refresh", new OwnerRefreshFactory());
    if (rc != ZETOWEB_OK && rc != ZETOWEB_ERR_DUPLICATE) return -1;
    return web->start() == ZETOWEB_OK ? 0 : -1;
  }
};

NeamModule g_module;

}  // namespace

int64_t CreateTables() {
  dao::CSqlSession s;
  return s.ExecAnySql("NeamDAO::CreateTables__ExecSql", dao::no_param).GetErrCode();
}

int64_t Clear() {
  dao::CSqlSession s;
  return s.ExecAnySql("NeamDAO::Clear__ExecSql", dao::no_param).GetErrCode();
}

int64_t PutNe(const NeRecord& ne) {
  dao::CParamSet p;
  p.Set("neID", I(static_cast<int64_t>(ne.neID)));
  p.Set("devType", I(static_cast<int64_t>(ne.devType)));
  p.Set("ownerType", I(ne.ownerType));
  p.Set("ownerHandle", I(ne.ownerHandle));
  p.Set("ownerKind", I(ne.ownerKind));
  p.Set("equWeight", dao::CParamValue(ne.weightKnown ? dao::CDbValue::Real(ne.equWeight) : dao::CDbValue::Null()));
  dao::CSqlSession s;
  return s.ExecAnySql("NeamDAO::PutNe__ExecSql", p).GetErrCode();
}

int64_t PutMgrDevType(uint16_t ownerType, uint16_t ownerHandle, uint64_t devType) {
  dao::CParamSet p;
  p.Set("ownerType", I(ownerType));
  p.Set("ownerHandle", I(ownerHandle));
  p.Set("devType", I(static_cast<int64_t>(devType)));
  dao::CSqlSession s;
  return s.ExecAnySql("NeamDAO::PutMgrDevType__ExecSql", p).GetErrCode();
}

int64_t DropMgrDevTypes(uint16_t ownerType) {
  dao::CParamSet p;
  p.Set("ownerType", I(ownerType));
  dao::CSqlSession s;
  return s.ExecAnySql("NeamDAO::DropMgrDevTypes__ExecSql", p).GetErrCode();
}

int64_t PutPhyID(uint64_t neID, uint64_t phyID) {
  dao::CParamSet p;
  p.Set("neID", I(static_cast<int64_t>(neID)));
  p.Set("phyID", I(static_cast<int64_t>(phyID)));
  dao::CSqlSession s;
  return s.ExecAnySql("NeamDAO::PutPhyID__ExecSql", p).GetErrCode();
}

int RequestCount(const std::string& resource) {
  std::lock_guard<std::mutex> lock(g_countMutex);
  auto it = g_counts.find(resource);
  return it == g_counts.end() ? 0 : it->second;
}

void ResetRequestCounts() {
  std::lock_guard<std::mutex> lock(g_countMutex);
  g_counts.clear();
}

}  // namespace neam

static dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_neamSql(
    dao::CataloguePathBesideModule(&g_neamSql, "sql/neam.xml"));
