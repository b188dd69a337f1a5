// The host module "neam": the IS service's NE-manager resources.
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/URI.h>
#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "HandlerFactory.h"
#include "HostModule.h"
#include "JsonUtils.h"
#include "NeamService.h"
#include "SatchelRestCaller.h"
#include "ZETOWebServer.h"
#include "ZetoHostLog.h"
#include "udao.h"

namespace neam {
namespace {

const char* kLog = "neam";
// The trailing slash matters: handleRequest cuts exactly this many characters off the path, so
// "/svc/neam/v2/devowner/all" leaves "devowner/all" with no slash in front.
const std::string kRoot = "/svc/neam/v2/";

// Guards g_counts, which request handlers write and RequestCount and ResetRequestCounts read or
// clear.
std::mutex g_countMutex;
std::map<std::string, int> g_counts;

// A resource not seen before starts at 0 through operator[]. Names that Serve answers with 404 are
// counted as well, since the count does not depend on the status.
void Count(const std::string& resource) {
  std::lock_guard<std::mutex> lock(g_countMutex);
  ++g_counts[resource];
}

// The database integer is signed 64 bits, so callers cast their unsigned ids first. Values up to
// kMaxId survive the trip there and back.
dao::CParamValue I(int64_t v) { return dao::CParamValue(dao::CDbValue::Int(v)); }

// "%f" always gives six decimals, so 2.5 becomes "2.500000".
std::string Fixed(double v) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%f", v);
  return buf;
}

// Appends one record per row to `out`. An empty table is a success with nothing added; false means
// the select itself failed.
bool ReadNes(std::vector<NeRecord>& out) {
  dao::CSqlSession s;
  dao::CExecResult r;
  if (!s.Select("NeamDAO::GetNes__ExecSql", dao::no_param, r).IsOK()) return false;
  while (r.FetchNextRow()) {
    NeRecord n;
    int64_t id = 0, type = 0, ot = 0, oh = 0, kind = 0;
    double w = 0;
    // Column 5 is the sixth value of the row, the weight. A plain double cannot say NULL, so that
    // fact is kept in its own flag.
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

// Gathers the rows into one list per owner, so rows (7, 1, 100) and (7, 1, 200) become a single
// entry (7, 1) with the types 100 and 200.
bool ReadMgrTypes(std::map<Owner, std::vector<uint64_t>>& out) {
  dao::CSqlSession s;
  dao::CExecResult r;
  if (!s.Select("NeamDAO::GetMgrDevTypes__ExecSql", dao::no_param, r).IsOK()) return false;
  while (r.FetchNextRow()) {
    int64_t ot = 0, oh = 0, type = 0;
    // A NULL handle becomes -1 in the map key. Real handles are 16-bit unsigned numbers, so none
    // of them can be mistaken for it.
    const bool handleKnown = !r.IsNull(1);
    r >> ot >> oh >> type;
    out[Owner(static_cast<int32_t>(ot), handleKnown ? static_cast<int32_t>(oh) : -1)].push_back(
        static_cast<uint64_t>(type));
  }
  return true;
}

// Both numbers go out as decimal texts. A negative handle means not known, and then the member is
// left out instead of being sent as "-1".
Json::Value OwnerJson(const Owner& o) {
  Json::Value v(Json::objectValue);
  v["ownertype"] = std::to_string(o.first);
  if (o.second >= 0) v["ownerhandle"] = std::to_string(o.second);
  return v;
}

// A whole decimal number of a query value; false when absent or malformed.
bool QueryNum(const std::map<std::string, std::string>& q, const char* name, uint64_t& out) {
  auto it = q.find(name);
  // 20 digits is the length of the largest 64-bit number, 18446744073709551615. The digit check
  // below also refuses signs, blanks and fractions, which strtoull alone would let through. On
  // false `out` keeps its value.
  if (it == q.end() || it->second.empty() || it->second.size() > 20) return false;
  for (char c : it->second)
    if (c < '0' || c > '9') return false;
  out = std::strtoull(it->second.c_str(), nullptr, 10);
  return true;
}

// ---- Registration of NEs: id allocation, creation, the being-deleted mark,
// deletion. The writes are serialised: an allocation reads the highest id in
// use before it takes the next one.

std::mutex g_regMutex;

// Ids are stored as signed 64-bit integers; this ceiling keeps the casts between uint64_t and
// int64_t free of loss.
constexpr uint64_t kMaxId = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
// Counted in bytes, not characters: a UTF-8 letter outside ASCII takes two or more of them.
constexpr size_t kMaxText = 256;
constexpr size_t kMaxIp = 64;

dao::CParamValue T(const std::string& v) { return dao::CParamValue(dao::CDbValue::Text(v)); }

// An NE as registration sends it.
struct Registration {
  uint64_t neID = 0;
  std::string name, ip, key;
  uint64_t devType = 0;
  uint16_t ownerType = 0;
  uint16_t ownerHandle = 0;
  double equalNum = 0;
  uint64_t reserve = 0;
  // ReadKey never sets this, so creating an NE again passes 0 for the mark to the registration
  // statement, even when the NE was marked before.
  bool deleting = false;
};

// ServeRegistration turns these into the HTTP status: kNotFound gives 404, kFailed gives 500, and
// kOk the success status of the resource.
enum class Db { kOk, kNotFound, kFailed };

// The code is sent as text, so 404 goes out as "404". The list holds a single error.
Json::Value Errors(int status, const std::string& message) {
  Json::Value e(Json::objectValue);
  e["code"] = std::to_string(status);
  e["message"] = message;
  Json::Value out(Json::objectValue);
  out["errors"] = Json::Value(Json::arrayValue);
  out["errors"].append(e);
  return out;
}

// A whole number member up to max; an absent member keeps `out`.
bool Whole(const Json::Value& body, const char* name, uint64_t max, uint64_t& out, std::string& why) {
  // Absence counts as success, so a required member has to be tested by the caller beforehand. A
  // member that is present but null is not absent: it fails the type check below.
  if (!body.isMember(name)) return true;
  const Json::Value& v = body[name];
  if (!v.isUInt64() || v.asUInt64() > max) {
    why = std::string("\"") + name + "\" is no whole number up to " + std::to_string(max);
    return false;
  }
  out = v.asUInt64();
  return true;
}

// Works as Whole does, for texts: an absent member keeps `out`, one of another type or over the
// length is refused with the reason in `why`.
bool Text(const Json::Value& body, const char* name, size_t maxLen, std::string& out, std::string& why) {
  if (!body.isMember(name)) return true;
  const Json::Value& v = body[name];
  if (!v.isString() || v.asString().size() > maxLen) {
    why = std::string("\"") + name + "\" is no text of at most " + std::to_string(maxLen) + " bytes";
    return false;
  }
  out = v.asString();
  return true;
}

// The key body of an allocation or creation: an object with "devid" and,
// each optional, "name", "ip", "key", "devtype", "ownertype",
// "ownerhandle", "equalnum" and "reserve". False with what is wrong.
bool ReadKey(const std::string& text, Registration& r, std::string& why) {
  Json::Value body;
  if (JsonUtils::ParseToJson(body, text) != 0 || !body.isObject()) {
    why = "the body is no JSON object";
    return false;
  }
  // Tested by hand because Whole passes over an absent member. The value 0 is let through here;
  // ServeRegistration refuses it where an NE is created.
  if (!body.isMember("devid")) {
    why = "\"devid\" is missing";
    return false;
  }
  // The numbers are read into 64-bit locals and narrowed only after their range is checked. An
  // owner type of 70000 is thus refused, where a direct cast to 16 bits would have turned it into
  // 4464.
  uint64_t devType = 0, ownerType = 0, ownerHandle = 0;
  // The chain stops at the first member that does not fit, so `why` names that one and is not
  // overwritten by a later one.
  if (!Whole(body, "devid", kMaxId, r.neID, why) || !Text(body, "name", kMaxText, r.name, why) ||
      !Text(body, "ip", kMaxIp, r.ip, why) || !Text(body, "key", kMaxText, r.key, why) ||
      !Whole(body, "devtype", 0xFFFFFFFFu, devType, why) || !Whole(body, "ownertype", 0xFFFF, ownerType, why) ||
      !Whole(body, "ownerhandle", 0xFFFF, ownerHandle, why) || !Whole(body, "reserve", kMaxId, r.reserve, why))
    return false;
  if (body.isMember("equalnum")) {
    const Json::Value& v = body["equalnum"];
    // The order counts: asDouble fails on a text or an object, so isNumeric has to come first.
    if (!v.isNumeric() || !std::isfinite(v.asDouble()) || v.asDouble() < 0) {
      why = "\"equalnum\" is no number of at least 0";
      return false;
    }
    r.equalNum = v.asDouble();
  }
  r.devType = devType;
  r.ownerType = static_cast<uint16_t>(ownerType);
  r.ownerHandle = static_cast<uint16_t>(ownerHandle);
  return true;
}

// Logs the database's code and text and hands back a plain bool, so that steps can be chained with
// && and the ones after a failure are skipped.
bool Exec(dao::CSqlSession& s, const char* name, const dao::CParamSet& p) {
  const dao::CExecStatus st = s.ExecAnySql(name, p);
  if (!st.IsOK())
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "%s failed: %lld %s", name, static_cast<long long>(st.GetErrCode()),
                st.GetErrMsg().c_str());
  return st.IsOK();
}

// Ends the session's transaction: committed when the work before succeeded
// (`ok`), else (or when the commit fails) rolled back.
Db CommitOrRollBack(dao::CSqlSession& s, bool ok) {
  // Commit is not even tried when `ok` is false. Callers run their statements while building the
  // argument, so all of them are finished before this line.
  if (!ok || !s.Commit().IsOK()) {
    s.Rollback();
    return Db::kFailed;
  }
  return Db::kOk;
}

// True says only that the select ran. Finding no row is no error here; callers learn of it from
// FetchNextRow.
bool Query(dao::CSqlSession& s, const char* name, const dao::CParamSet& p, dao::CExecResult& r) {
  const dao::CExecStatus st = s.Select(name, p, r);
  if (!st.IsOK())
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "%s failed: %lld %s", name, static_cast<long long>(st.GetErrCode()),
                st.GetErrMsg().c_str());
  return st.IsOK();
}

// The base parameter set for statements about one NE; callers add further parameters such as
// "neKey" to it.
dao::CParamSet IdParam(uint64_t neID) {
  dao::CParamSet p;
  p.Set("neID", I(static_cast<int64_t>(neID)));
  return p;
}

// What the tables hold of an NE: its owner record and its registration.
struct Stored {
  // The two flags are independent. PutNe and RecordOwners write an owner record without a
  // registration, so an NE may have only one of the two.
  bool inNe = false;
  bool inReg = false;
  Registration reg;
};

bool ReadStored(dao::CSqlSession& s, uint64_t neID, Stored& out) {
  // Starts from a clean record so nothing of an earlier read remains. The id is set even when no
  // row turns up.
  out = Stored();
  out.reg.neID = neID;
  dao::CExecResult ne;
  if (!Query(s, "NeamDAO::GetNe__ExecSql", IdParam(neID), ne)) return false;
  if (ne.FetchNextRow()) {
    int64_t id = 0, type = 0, ot = 0, oh = 0;
    double w = 0;
    // The values come out in the order of the statement's columns, so a change to either side has
    // to be made in both.
    ne >> id >> type >> ot >> oh >> w;
    out.inNe = true;
    out.reg.devType = static_cast<uint64_t>(type);
    out.reg.ownerType = static_cast<uint16_t>(ot);
    out.reg.ownerHandle = static_cast<uint16_t>(oh);
    out.reg.equalNum = w;
  }
  dao::CExecResult reg;
  // The registration is looked up even when there was no owner record. The fields it fills (name,
  // ip, key, reserve, mark) do not overlap with those set above.
  if (!Query(s, "NeamDAO::GetNeReg__ExecSql", IdParam(neID), reg)) return false;
  if (reg.FetchNextRow()) {
    int64_t reserve = 0, deleting = 0;
    reg >> out.reg.name >> out.reg.ip >> out.reg.key >> reserve >> deleting;
    out.inReg = true;
    out.reg.reserve = static_cast<uint64_t>(reserve);
    out.reg.deleting = deleting != 0;
  }
  return true;
}

// The NE's records: kOk, kNotFound when it has neither, kFailed when they
// cannot be read.
Db FindStored(dao::CSqlSession& s, uint64_t neID, Stored& st) {
  if (!ReadStored(s, neID, st)) return Db::kFailed;
  return st.inNe || st.inReg ? Db::kOk : Db::kNotFound;
}

// Device type, owner and weight are not part of the registration record; they go through NeParams
// into the owner record.
dao::CParamSet RegParams(const Registration& r) {
  dao::CParamSet p = IdParam(r.neID);
  p.Set("neName", T(r.name));
  p.Set("neIP", T(r.ip));
  p.Set("neKey", T(r.key));
  p.Set("reserve", I(static_cast<int64_t>(r.reserve)));
  p.Set("deleting", I(r.deleting ? 1 : 0));
  return p;
}

dao::CParamSet NeParams(const NeRecord& ne) {
  dao::CParamSet p;
  p.Set("neID", I(static_cast<int64_t>(ne.neID)));
  p.Set("devType", I(static_cast<int64_t>(ne.devType)));
  p.Set("ownerType", I(ne.ownerType));
  p.Set("ownerHandle", I(ne.ownerHandle));
  p.Set("ownerKind", I(ne.ownerKind));
  // An unknown weight is stored as NULL and not as 0, so that ReadNes can tell the two apart and
  // "equalnum/all" can leave the number out.
  p.Set("equWeight", dao::CParamValue(ne.weightKnown ? dao::CDbValue::Real(ne.equWeight) : dao::CDbValue::Null()));
  return p;
}

// The return value tells whether the query ran, `found` whether it gave a row. `id` is set only
// when a row was found, and only the first row is used.
bool FirstId(dao::CSqlSession& s, const char* name, const std::string& key, uint64_t& id, bool& found) {
  dao::CParamSet p;
  p.Set("neKey", T(key));
  dao::CExecResult r;
  if (!Query(s, name, p, r)) return false;
  found = r.FetchNextRow();
  if (found) {
    int64_t v = 0;
    r >> v;
    id = static_cast<uint64_t>(v);
  }
  return true;
}

// The id of an NE key: that of the NE registered with it, else the one
// allocated for it before, else the next id after every id in use (recorded
// for the key).
Db AllocId(const std::string& key, uint64_t& neID) {
  // Held until the new id is stored. Otherwise two allocations at once could read the same highest
  // id and hand out the same next one.
  std::lock_guard<std::mutex> lock(g_regMutex);
  dao::CSqlSession s;
  bool found = false;
  // Requests without a key cannot be told apart, so the lookups are skipped and each such request
  // takes a new id. With a key, asking again gives the id found for it.
  if (!key.empty()) {
    if (!FirstId(s, "NeamDAO::GetRegIdsOfKey__ExecSql", key, neID, found)) return Db::kFailed;
    // The earlier allocations are searched only when no registered NE has the key, so a
    // registration wins over an allocation.
    if (!found && !FirstId(s, "NeamDAO::GetAllocIdsOfKey__ExecSql", key, neID, found)) return Db::kFailed;
    if (found) return Db::kOk;
  }
  dao::CExecResult r;
  if (!Query(s, "NeamDAO::GetMaxNeIDs__ExecSql", dao::CParamSet(), r) || !r.FetchNextRow()) return Db::kFailed;
  int64_t a = 0, b = 0, c = 0;
  r >> a >> b >> c;
  // The next id must lie above all three maxima. With 17, 20 and 12 the top is 20 and the id
  // handed out is 21.
  const uint64_t top = static_cast<uint64_t>(std::max(a, std::max(b, c)));
  // At the ceiling, top + 1 would no longer fit the signed column, so the allocation fails instead
  // of wrapping.
  if (top >= kMaxId) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "no NE id is left to allocate");
    return Db::kFailed;
  }
  dao::CParamSet p = IdParam(top + 1);
  p.Set("neKey", T(key));
  // The id is recorded with its key before it is handed out, and `neID` is set only once that has
  // worked.
  if (!Exec(s, "NeamDAO::PutIdAlloc__ExecSql", p)) return Db::kFailed;
  neID = top + 1;
  return Db::kOk;
}

// The NE's owner record and registration, both or neither.
Db Create(const Registration& r) {
  std::lock_guard<std::mutex> lock(g_regMutex);
  dao::CSqlSession s;
  if (!s.BeginTransaction().IsOK()) return Db::kFailed;
  // ownerKind stays 0 and weightKnown stays true, so a body without "equalnum" stores the weight 0
  // and not NULL.
  NeRecord ne;
  ne.neID = r.neID;
  ne.devType = r.devType;
  ne.ownerType = r.ownerType;
  ne.ownerHandle = r.ownerHandle;
  ne.equWeight = r.equalNum;
  // The second statement runs only if the first succeeded, and a failure of either rolls back
  // both.
  return CommitOrRollBack(
      s, Exec(s, "NeamDAO::PutNe__ExecSql", NeParams(ne)) && Exec(s, "NeamDAO::PutNeReg__ExecSql", RegParams(r)));
}

Db MarkDeleting(uint64_t neID) {
  std::lock_guard<std::mutex> lock(g_regMutex);
  dao::CSqlSession s;
  if (!s.BeginTransaction().IsOK()) return Db::kFailed;
  Stored st;
  // An unknown NE or a failed read returns here, before any statement that writes.
  if (const Db found = FindStored(s, neID, st); found != Db::kOk) return found;
  st.reg.deleting = true;
  // An NE recorded without a registration has no row to mark. For it a registration is inserted
  // with the mark set and name, ip and key left empty.
  const bool ok = st.inReg ? Exec(s, "NeamDAO::MarkNeRegDeleting__ExecSql", IdParam(neID))
                           : Exec(s, "NeamDAO::PutNeReg__ExecSql", RegParams(st.reg));
  return CommitOrRollBack(s, ok);
}

// Drops every record of the NE, and the ids allocated for its key.
Db Delete(uint64_t neID) {
  std::lock_guard<std::mutex> lock(g_regMutex);
  dao::CSqlSession s;
  if (!s.BeginTransaction().IsOK()) return Db::kFailed;
  Stored st;
  // The record is read first because its key is needed below to drop the allocations made for that
  // key; the request brings only the id.
  if (const Db found = FindStored(s, neID, st); found != Db::kOk) return found;
  dao::CParamSet p = IdParam(neID);
  p.Set("neKey", T(st.reg.key));
  return CommitOrRollBack(s, Exec(s, "NeamDAO::DeleteNeEverywhere__ExecSql", p));
}

// `out` is written only on kOk, so the caller may pass the same object that supplied `neID`, which
// is taken by value.
Db Get(uint64_t neID, Registration& out) {
  dao::CSqlSession s;
  Stored st;
  if (const Db found = FindStored(s, neID, st); found != Db::kOk) return found;
  out = st.reg;
  return Db::kOk;
}

class NeamHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    Poco::URI uri(req.getURI());
    std::string path = uri.getPath();
    // A path no longer than the root gives an empty resource, which Serve answers with 404.
    // Slashes at the end are dropped below, so "owner/" is served like "owner".
    std::string resource = path.size() > kRoot.size() ? path.substr(kRoot.size()) : "";
    while (!resource.empty() && resource.back() == '/') resource.pop_back();
    // NE managers register and delete their NEs: those writes are taken from
    // server processes only; every read needs a known caller.
    if (ns_satchel::RefuseRestCaller(
            req, rsp, 0,
            Registers(req.getMethod(), resource) ? ns_satchel::CallerNeed::kServer : ns_satchel::CallerNeed::kToken))
      return;
    // Only callers that passed the check get here, so refused requests are not counted. If a
    // parameter is given twice, the last one wins.
    std::map<std::string, std::string> query;
    for (const auto& kv : uri.getQueryParameters()) query[kv.first] = kv.second;
    std::string body;
    {
      std::ostringstream all;
      // Streaming an empty body sets the fail bit of `all`, but its text is then simply empty,
      // which is what is wanted.
      all << req.stream().rdbuf();
      body = all.str();
    }
    Json::Value out;
    int status = Serve(req.getMethod(), resource, query, body, out);
    // Counted before the answer is sent, so a client that has its answer finds the request already
    // in RequestCount.
    Count(resource);
    rsp.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
    rsp.setContentType("application/json");
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    // A null `out` means no body at all: the plain 400, 404, 405 and 500 answers of Serve go out
    // with length 0.
    std::string text = out.isNull() ? std::string() : Json::writeString(w, out);
    // Has to be set before send(), which writes the headers.
    rsp.setContentLength(static_cast<std::streamsize>(text.size()));
    rsp.send() << text;
  }

 private:
  // Whether the request would change the registration tables.
  static bool Registers(const std::string& method, const std::string& res) {
    // This decides which requests need a server process as caller. A new write resource has to be
    // added here too, or any known caller could use it. GET on "ne" is a read and is not listed.
    return ((res == "ne" || res == "ne/allocid") && method == "POST") || (res == "ne/deleting" && method == "PUT") ||
           (res == "ne" && method == "DELETE");
  }

  int Serve(const std::string& method, const std::string& res, const std::map<std::string, std::string>& q,
            const std::string& body, Json::Value& out) {
    // Branches off before the table reads below, as registration works on single NEs and has its
    // own form of error answers.
    if (res == "ne" || res == "ne/allocid" || res == "ne/deleting") return ServeRegistration(method, res, q, body, out);
    static const std::set<std::string> kKnown = {"owner",        "equalnum/all",   "equalnum/total", "devowner",
                                                 "devowner/all", "nemgr/devids",   "nemgr/devtypes", "nemgr/bydevtype",
                                                 "devinst",      "equalnum/bynes", "devphyid"};
    if (kKnown.count(res) == 0) return 404;
    if (method != (res == "equalnum/bynes" ? "POST" : "GET")) return 405;
    // Both tables are read anew for each request and nothing is cached, so a change shows in the
    // next answer.
    std::vector<NeRecord> nes;
    std::map<Owner, std::vector<uint64_t>> types;
    if (!ReadNes(nes) || !ReadMgrTypes(types)) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "the NE tables cannot be read for %s", res.c_str());
      return 500;
    }
    // The list resources append to this array; those that answer with an object replace it.
    out = Json::Value(Json::arrayValue);
    if (res == "devphyid") {
      std::vector<std::pair<uint64_t, uint64_t>> pairs;
      if (!ReadPhyIDs(pairs)) {
        ZetoHostLog(ZETO_HLOG_ERROR, kLog, "the physical NE ids cannot be read");
        // Drops the array prepared above so that the failure goes out without a body.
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
      // The filter applies only when both values are well formed and not both 0. In any other case
      // all owners are answered.
      const bool one = QueryNum(q, "ownertype", t) && QueryNum(q, "ownerhandle", h) && (t != 0 || h != 0);
      // An owner with an NE of unknown weight has no number yet.
      std::map<Owner, std::pair<double, bool>> sums;
      for (const NeRecord& n : nes) {
        // Owner type 0 stands for no owner, so such NEs form no group.
        if (n.ownerType == 0) continue;
        if (one && (n.ownerType != t || n.ownerHandle != h)) continue;
        // emplace adds (0.0, true) for a new owner and otherwise returns the entry already there.
        // Weights 1.5 and 2 give "3.500000"; if one of them is unknown, the owner is still listed
        // but without "equalnum".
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
      // NEs without an owner are included in this sum and in the count, unlike in "equalnum/all".
      for (const NeRecord& n : nes) sum += n.equWeight;
      out = Json::Value(Json::objectValue);
      out["necount"] = static_cast<Json::UInt64>(nes.size());
      out["equalnum"] = Fixed(sum);
    } else if (res == "devowner") {
      uint64_t id = 0;
      if (!QueryNum(q, "devid", id)) return Bad(out);
      // An NE that is not found keeps this pair, so the answer is 200 with "0" and "0" and not
      // 404.
      Owner o(0, 0);
      for (const NeRecord& n : nes)
        if (n.neID == id) o = Owner(n.ownerType, n.ownerHandle);
      out = OwnerJson(o);
    } else if (res == "devowner/all") {
      std::map<Owner, std::pair<int32_t, std::vector<uint64_t>>> owners;
      for (const NeRecord& n : nes) {
        if (n.ownerType == 0) continue;
        auto& o = owners[Owner(n.ownerType, n.ownerHandle)];
        // Each NE of the owner overwrites the kind, so the one read last decides it.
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
      // Absent and malformed differ here: without a handle every instance of the type matches,
      // while a handle that is no number is answered 400.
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
      // A manager that is not recorded gives an empty list with status 200.
      if (it != types.end())
        for (uint64_t d : it->second) out["devtype_list"].append(Json::UInt64(d));
    } else if (res == "nemgr/bydevtype") {
      uint64_t d = 0;
      if (!QueryNum(q, "devtype", d)) return Bad(out);
      // Managers whose handle is not known are passed over, as the answer names an owner by both
      // numbers.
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
      // isObject must be tested before the member access, which fails on other kinds of value. A
      // missing "devid_list" reads as null and so fails the array test.
      if (!Json::parseFromStream(b, is, &in, &errs) || !in.isObject() || !in["devid_list"].isArray()) return Bad(out);
      // A set, so an id sent twice adds its weight once. Ids that are not recorded add nothing.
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

  // The registration resources; errors are answered as {"errors": [{"code",
  // "message"}]}.
  static int ServeRegistration(const std::string& method, const std::string& res,
                               const std::map<std::string, std::string>& q, const std::string& body, Json::Value& out) {
    // Each request takes its input either from the body or from the query. Whatever fits neither,
    // such as GET on "ne/allocid", is answered 405.
    const bool keyBody = (res == "ne/allocid" || res == "ne") && method == "POST";
    const bool byQuery =
        (res == "ne/deleting" && method == "PUT") || (res == "ne" && (method == "DELETE" || method == "GET"));
    if (!keyBody && !byQuery) {
      out = Errors(405, method + " is not served on " + kRoot + res);
      return 405;
    }
    Registration r;
    if (keyBody) {
      std::string why;
      // An allocation uses only the key, so "devid" 0 is accepted there. When ReadKey succeeded
      // but the id is 0, `why` is still empty and gets its text below.
      if (!ReadKey(body, r, why) || (res == "ne" && r.neID == 0)) {
        if (why.empty()) why = "\"devid\" 0 names no NE";
        ZetoHostLog(ZETO_HLOG_WARN, kLog, "%s %s%s refused: %s", method.c_str(), kRoot.c_str(), res.c_str(),
                    why.c_str());
        out = Errors(400, "bad key: " + why);
        return 400;
      }
    } else if (!QueryNum(q, "devid", r.neID) || r.neID > kMaxId) {
      // The bound keeps the id within what the signed column can hold; QueryNum alone allows
      // larger numbers.
      out = Errors(400, "bad devid");
      return 400;
    }
    Db rc = Db::kFailed;
    int ok = 200;
    // The empty object is already the success body of the writes; only the allocation and the read
    // put something into it.
    out = Json::Value(Json::objectValue);
    if (res == "ne/allocid") {
      uint64_t id = 0;
      rc = AllocId(r.key, id);
      if (rc == Db::kOk) out["devid"] = Json::UInt64(id);
    } else if (res == "ne/deleting") {
      rc = MarkDeleting(r.neID);
      if (rc == Db::kOk) ZetoHostLog(ZETO_HLOG_INFO, kLog, "NE %llu marked as being deleted", ULL(r.neID));
    } else if (method == "POST") {
      rc = Create(r);
      // Takes effect only on kOk, as the failure answers below return their own status.
      ok = 201;
      if (rc == Db::kOk)
        ZetoHostLog(ZETO_HLOG_INFO, kLog, "NE %llu registered: owner %u/%u, device type %llu", ULL(r.neID), r.ownerType,
                    r.ownerHandle, ULL(r.devType));
    } else if (method == "DELETE") {
      rc = Delete(r.neID);
      if (rc == Db::kOk) ZetoHostLog(ZETO_HLOG_INFO, kLog, "NE %llu deleted", ULL(r.neID));
    } else {
      rc = Get(r.neID, r);
      if (rc == Db::kOk) out = RegistrationJson(r);
    }
    if (rc == Db::kNotFound) {
      out = Errors(404, "no such NE");
      return 404;
    }
    if (rc == Db::kFailed) {
      out = Errors(500, "the NE tables cannot be written or read");
      return 500;
    }
    return ok;
  }

  // uint64_t is unsigned long on some platforms, so it has to be cast to match "%llu" in the log
  // formats.
  static unsigned long long ULL(uint64_t v) { return static_cast<unsigned long long>(v); }

  static Json::Value RegistrationJson(const Registration& r) {
    Json::Value v(Json::objectValue);
    v["devid"] = Json::UInt64(r.neID);
    v["name"] = r.name;
    v["ip"] = r.ip;
    v["key"] = r.key;
    v["devtype"] = Json::UInt64(r.devType);
    // Type and handle are JSON numbers here, not texts as in OwnerJson, so the answer has the form
    // that ReadKey takes.
    v["ownertype"] = r.ownerType;
    v["ownerhandle"] = r.ownerHandle;
    v["equalnum"] = r.equalNum;
    v["reserve"] = Json::UInt64(r.reserve);
    v["deleting"] = r.deleting;
    return v;
  }

  // Clears the array Serve prepared, so the 400 goes out without a body.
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
// request, so there is nothing to reload: 204 to any known caller.
class OwnerRefreshHandler : public Poco::Net::HTTPRequestHandler {
 public:
  // The body is read and dropped. A PUT gets 204 and any other method 405, and both are counted as
  // "owner/refresh".
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    if (ns_satchel::RefuseRestCaller(req, rsp, 0, ns_satchel::CallerNeed::kToken)) return;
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
    // The tables are made before the resources are registered, so no request can arrive ahead of
    // them.
    if (CreateTables() != 0) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "the NE tables cannot be made");
      return -1;
    }
    ZETOWebServer* web = ZETOWebServer::Instance();
    if (web == nullptr) return -1;
    int rc = web->regURI(kRoot, new NeamFactory());
    // A path that is registered already is no failure, so Init can go on when it finds one.
    if (rc != ZETOWEB_OK && rc != ZETOWEB_ERR_DUPLICATE) return -1;
    rc = web->regURI("/rest/svc/neam/v2/owner/refresh", new OwnerRefreshFactory());
    if (rc != ZETOWEB_OK && rc != ZETOWEB_ERR_DUPLICATE) return -1;
    // Started last, once both paths are registered.
    return web->start() == ZETOWEB_OK ? 0 : -1;
  }
};

// Built when the module is loaded; its constructor passes the module's name on to the host's base
// class.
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

// Writes the owner record only. The registration, with name, ip, key and mark, is not touched.
int64_t PutNe(const NeRecord& ne) {
  dao::CSqlSession s;
  return s.ExecAnySql("NeamDAO::PutNe__ExecSql", NeParams(ne)).GetErrCode();
}

namespace {

dao::CParamSet MgrTypeParams(uint16_t ownerType, uint16_t ownerHandle, uint64_t devType) {
  dao::CParamSet p;
  p.Set("ownerType", I(ownerType));
  p.Set("ownerHandle", I(ownerHandle));
  p.Set("devType", I(static_cast<int64_t>(devType)));
  return p;
}

// Carries no handle, because the drop covers every instance of the type.
dao::CParamSet ProcParam(uint16_t ownerType) {
  dao::CParamSet p;
  p.Set("ownerType", I(ownerType));
  return p;
}

dao::CParamSet PhyParams(uint64_t neID, uint64_t phyID) {
  dao::CParamSet p;
  p.Set("neID", I(static_cast<int64_t>(neID)));
  p.Set("phyID", I(static_cast<int64_t>(phyID)));
  return p;
}

// The error code of a failed step (never 0).
int64_t Failure(const dao::CExecStatus& st) { return st.GetErrCode() != 0 ? st.GetErrCode() : -1; }

}  // namespace

int64_t PutMgrDevType(uint16_t ownerType, uint16_t ownerHandle, uint64_t devType) {
  dao::CSqlSession s;
  return s.ExecAnySql("NeamDAO::PutMgrDevType__ExecSql", MgrTypeParams(ownerType, ownerHandle, devType)).GetErrCode();
}

int64_t DropMgrDevTypes(uint16_t ownerType) {
  dao::CSqlSession s;
  return s.ExecAnySql("NeamDAO::DropMgrDevTypes__ExecSql", ProcParam(ownerType)).GetErrCode();
}

int64_t RecordOwners(const std::vector<NeRecord>& nes, const std::vector<MgrDevTypes>& managers,
                     const std::vector<PhyID>& phyIds) {
  // The same lock as for registrations, so no id is allocated and no NE created or deleted through
  // them while this transaction runs.
  std::lock_guard<std::mutex> lock(g_regMutex);
  dao::CSqlSession s;
  dao::CExecStatus st = s.BeginTransaction();
  if (!st.IsOK()) return Failure(st);
  // Keeps the status in `st`, so that the code of the step that failed can be returned at the end.
  auto step = [&](const char* name, const dao::CParamSet& p) {
    st = s.ExecAnySql(name, p);
    return st.IsOK();
  };
  bool ok = true;
  // All drops run before the first insert. With managers (7, 1) and (7, 2) in one call, dropping
  // type 7 for the second would otherwise delete the types just stored for the first.
  for (const MgrDevTypes& m : managers) ok = ok && step("NeamDAO::DropMgrDevTypes__ExecSql", ProcParam(m.ownerType));
  for (const MgrDevTypes& m : managers)
    for (uint64_t t : m.devTypes)
      ok = ok && step("NeamDAO::PutMgrDevType__ExecSql", MgrTypeParams(m.ownerType, m.ownerHandle, t));
  // `ok && step(...)` skips every statement after a failure, so `st` still holds the first error
  // when the loops end.
  for (const NeRecord& n : nes) ok = ok && step("NeamDAO::PutNe__ExecSql", NeParams(n));
  for (const PhyID& p : phyIds) ok = ok && step("NeamDAO::PutPhyID__ExecSql", PhyParams(p.neID, p.phyID));
  if (ok) {
    st = s.Commit();
    ok = st.IsOK();
  }
  if (!ok) {
    // Failure replaces a code of 0 with -1, so the caller cannot take a failed call for a success.
    const int64_t code = Failure(st);
    s.Rollback();
    return code;
  }
  return 0;
}

int64_t PutPhyID(uint64_t neID, uint64_t phyID) {
  dao::CSqlSession s;
  return s.ExecAnySql("NeamDAO::PutPhyID__ExecSql", PhyParams(neID, phyID)).GetErrCode();
}

int RequestCount(const std::string& resource) {
  std::lock_guard<std::mutex> lock(g_countMutex);
  // Uses find and not operator[], so asking about a resource that was never requested does not add
  // an entry.
  auto it = g_counts.find(resource);
  return it == g_counts.end() ? 0 : it->second;
}

void ResetRequestCounts() {
  std::lock_guard<std::mutex> lock(g_countMutex);
  g_counts.clear();
}

}  // namespace neam

// An object may take its own address in its initialiser, as its storage exists before the
// constructor runs. The object belongs to this module, so the address lies inside this module and
// not in the host program.
static dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_neamSql(
    dao::CataloguePathBesideModule(&g_neamSql, "sql/neam.xml"));
