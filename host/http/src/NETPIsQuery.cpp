/*
 * Asks a REST service about device owners, device lists and related numbers, and turns its JSON
 * answers into typed values. The public functions build a query or a body, send it through Ask,
 * check the shape of the parsed answer with the small converters and only then touch the caller's
 * outputs. Lists are appended to, not replaced, and stay as they were when the answer is refused.
 * A return value of 0 means success; otherwise it is a transfer code or NETP_ERR_IS_ANSWER.
 */
#include "NETPIsQuery.h"

#include <json/json.h>

#include <cstdlib>
#include <memory>
#include <sstream>

#include "NETPHttpMsg.h"
#include "NETPIsRoute.h"
#include "NETPUrlTable.h"
#include "ZetoHostLog.h"

namespace NETP {
namespace {

const char* kLog = "netp";

using Route = IsRoute;
// The routes hold no query part; parameters are handed to Ask apart from them.
const Route kDevOwner{"urlid_neam_v2_devowner_url", "/svc/neam/v2/devowner"};
const Route kDevOwnerAll{"urlid_neam_v2_devowner_all_url", "/svc/neam/v2/devowner/all"};
const Route kNemgrDevIds{"urlid_neam_v2_nemgr_devids_url", "/svc/neam/v2/nemgr/devids"};
const Route kNemgrDevTypes{"urlid_neam_v2_nemgr_devtypes_url", "/svc/neam/v2/nemgr/devtypes"};
const Route kNemgrByDevType{"urlid_neam_v2_nemgr_bydevtype_url", "/svc/neam/v2/nemgr/bydevtype"};
const Route kDevInst{"urlid_neam_v2_devinst_url", "/svc/neam/v2/devinst"};
const Route kEqualAll{"urlid_neam_v2_equalnum_all_url", "/svc/neam/v2/equalnum/all"};
const Route kEqualTotal{"urlid_neam_v2_equalnum_total_url", "/svc/neam/v2/equalnum/total"};
const Route kEqualByNes{"urlid_neam_v2_equalnum_bynes_url", "/svc/neam/v2/equalnum/bynes"};
const Route kDevPhyId{"urlid_neam_v2_devphyid_url", "/svc/neam/v2/devphyid"};

// One exchange; 0 and the parsed body, or the error code.
unsigned long Ask(const Route& r, const std::string& method, const std::string& query, const std::string& body,
                  Json::Value& out) {
  std::string path;
  SendHttpMsgRspStruct rsp;
  int result = SendToIsRoute(r, method, query, body, rsp, path);
  // An HTTP error is no transfer failure: a 404 gives 0 here and is caught by the status test
  // below as NETP_ERR_IS_ANSWER.
  unsigned long code = GetRetCodeByHttpRspResult(result, NETP_ERR_TRANSFER);
  if (code != 0) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "IS query %s %s failed: 0x%08lX", method.c_str(), path.c_str(), code);
    return code;
  }
  Json::CharReaderBuilder b;
  std::unique_ptr<Json::CharReader> reader(b.newCharReader());
  std::string errs;
  out = Json::Value();
  const char* begin = rsp.strRspBody.data();
  // Statuses other than 200 are refused, 204 among them. The status is tested first, so the body
  // of an error answer is not parsed.
  if (rsp.lStatusCode != 200 || !reader->parse(begin, begin + rsp.strRspBody.size(), &out, &errs)) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "IS query %s %s answered %ld with a body of %zu bytes", method.c_str(),
                path.c_str(), rsp.lStatusCode, rsp.strRspBody.size());
    return NETP_ERR_IS_ANSWER;
  }
  return 0;
}

// A number the service writes as text or as a number.
bool Num(const Json::Value& v, int64_t& out) {
  // isIntegral also accepts a real without a fraction, such as 2.0. A missing member reads as
  // null, which is neither number nor text, so it ends in false.
  if (v.isIntegral()) {
    out = v.asInt64();
    return true;
  }
  if (v.isString()) {
    const std::string s = v.asString();
    char* end = nullptr;
    long long n = std::strtoll(s.c_str(), &end, 10);
    // end must have reached the terminator: "12" gives 12, "12a" is refused. Empty text needs its
    // own test, since strtoll stops on the terminator there too.
    if (s.empty() || *end != '\0') return false;
    out = n;
    return true;
  }
  return false;
}

// Like Num, but fractions pass, as "1.5" or as 1.5. out may be written even when false is
// returned, so callers hand in a local.
bool Real(const Json::Value& v, double& out) {
  if (v.isNumeric()) {
    out = v.asDouble();
    return true;
  }
  if (v.isString()) {
    const std::string s = v.asString();
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && *end == '\0';
  }
  return false;
}

bool Owner(const Json::Value& o, uint16_t& type, uint16_t& handle) {
  int64_t t = 0, h = 0;
  // The object test comes first because jsoncpp does not allow a lookup by name in an array or a
  // plain value. Both members must be there; otherwise type and handle stay unchanged.
  if (!o.isObject() || !Num(o["ownertype"], t) || !Num(o["ownerhandle"], h)) return false;
  type = static_cast<uint16_t>(t);
  handle = static_cast<uint16_t>(h);
  return true;
}

// Appends as it goes, so a bad element leaves the earlier ones in into; callers pass a list of
// their own and drop it on false. An empty array is a valid answer.
bool Ids(const Json::Value& a, std::vector<uint64_t>& into) {
  if (!a.isArray()) return false;
  for (const Json::Value& v : a) {
    int64_t n = 0;
    if (!Num(v, n)) return false;
    into.push_back(static_cast<uint64_t>(n));
  }
  return true;
}

unsigned long Bad(const char* what) {
  ZetoHostLog(ZETO_HLOG_ERROR, kLog, "IS answer of %s is not of the expected form", what);
  return NETP_ERR_IS_ANSWER;
}

// Q("devid", 7) gives "devid=7"; a number needs no escaping.
std::string Q(const char* name, uint64_t v) { return std::string(name) + "=" + std::to_string(v); }

unsigned long Instances(const Json::Value& a, std::vector<DevInst>& devs) {
  if (!a.isArray()) return Bad("devinst");
  std::vector<DevInst> got;
  for (const Json::Value& e : a) {
    DevInst d;
    int64_t id = 0, type = 0;
    if (!e.isObject() || !Num(e["devid"], id) || !Num(e["devtype"], type)) return Bad("devinst");
    d.devID = static_cast<uint64_t>(id);
    d.devType = static_cast<uint64_t>(type);
    // The result is left unused: an instance without an owner is kept, with procType and
    // procHandle as DevInst sets them up.
    Owner(e, d.procType, d.procHandle);
    got.push_back(d);
  }
  devs.insert(devs.end(), got.begin(), got.end());
  return 0;
}

}  // namespace

unsigned long GetDevOwnerByDevIDFromIS(uint64_t devId, uint16_t& procType, uint16_t& procHandle) {
  Json::Value v;
  unsigned long code = Ask(kDevOwner, "GET", Q("devid", devId), "", v);
  if (code != 0) return code;
  // Filled first, so that a malformed answer leaves procType and procHandle as the caller had
  // them.
  uint16_t t = 0, h = 0;
  if (!Owner(v, t, h)) return Bad("devowner");
  procType = t;
  procHandle = h;
  return 0;
}

unsigned long GetAllDevOwnerFromIS(std::vector<stDevOwner>& owners) {
  Json::Value v;
  unsigned long code = Ask(kDevOwnerAll, "GET", "", "", v);
  if (code != 0) return code;
  if (!v.isArray()) return Bad("devowner/all");
  std::vector<stDevOwner> got;
  for (const Json::Value& e : v) {
    stDevOwner o;
    int64_t kind = 0;
    if (!Owner(e, o.procType, o.procHandle) || !Ids(e["devid_list"], o.devIDList)) return Bad("devowner/all");
    // ownerkind may be missing; ownerType then keeps its initial value, while a missing owner or
    // list fails the whole answer.
    if (Num(e["ownerkind"], kind)) o.ownerType = static_cast<int32_t>(kind);
    got.push_back(std::move(o));
  }
  owners.insert(owners.end(), got.begin(), got.end());
  return 0;
}

unsigned long GetDevIDListOfNEMgrFromIS(uint16_t procType, uint16_t procHandle, std::vector<uint64_t>& devIds) {
  Json::Value v;
  unsigned long code = Ask(kNemgrDevIds, "GET", Q("ownertype", procType) + "&" + Q("ownerhandle", procHandle), "", v);
  if (code != 0) return code;
  std::vector<uint64_t> got;
  if (!v.isObject() || !Ids(v["devid_list"], got)) return Bad("nemgr/devids");
  devIds.insert(devIds.end(), got.begin(), got.end());
  return 0;
}

unsigned long GetDevIDListOfNEMgrInstFromIS(uint16_t procType, std::vector<uint64_t>& devIds) {
  Json::Value v;
  // Same route as GetDevIDListOfNEMgrFromIS, but without a handle, so the type alone selects.
  unsigned long code = Ask(kNemgrDevIds, "GET", Q("ownertype", procType), "", v);
  if (code != 0) return code;
  std::vector<uint64_t> got;
  if (!v.isObject() || !Ids(v["devid_list"], got)) return Bad("nemgr/devids");
  devIds.insert(devIds.end(), got.begin(), got.end());
  return 0;
}

unsigned long GetAllNeIDsFromIS(std::vector<DevInst>& devs) { return GetDevInstFromIS(nullptr, devs); }

unsigned long GetDevInstFromIS(const uint64_t* devType, std::vector<DevInst>& devs) {
  Json::Value v;
  // Null, not 0, means no filter: a pointer to 0 still sends "devtype=0".
  unsigned long code = Ask(kDevInst, "GET", devType != nullptr ? Q("devtype", *devType) : "", "", v);
  if (code != 0) return code;
  return Instances(v, devs);
}

unsigned long GetAllEquNEs(int32_t& neCount, float& equNE) {
  Json::Value v;
  unsigned long code = Ask(kEqualTotal, "GET", "", "", v);
  if (code != 0) return code;
  int64_t n = 0;
  double e = 0;
  // Both numbers are needed before either output is set; necount must be whole, equalnum may have
  // a fraction.
  if (!v.isObject() || !Num(v["necount"], n) || !Real(v["equalnum"], e)) return Bad("equalnum/total");
  neCount = static_cast<int32_t>(n);
  equNE = static_cast<float>(e);
  return 0;
}

unsigned long GetNEMgrEquNENumFromIS(const uint16_t* procType, const uint16_t* procHandle,
                                     std::vector<CNEMgrEquNE>& rows) {
  // Null counts as 0, and only 0 for both drops the filter. A type of 3 with no handle sends
  // "ownertype=3&ownerhandle=0", which is not the type-only query of
  // GetDevIDListOfNEMgrInstFromIS.
  const uint16_t t = procType != nullptr ? *procType : 0, h = procHandle != nullptr ? *procHandle : 0;
  Json::Value v;
  unsigned long code =
      Ask(kEqualAll, "GET", t == 0 && h == 0 ? "" : Q("ownertype", t) + "&" + Q("ownerhandle", h), "", v);
  if (code != 0) return code;
  if (!v.isArray()) return Bad("equalnum/all");
  std::vector<CNEMgrEquNE> got;
  for (const Json::Value& e : v) {
    CNEMgrEquNE r;
    double n = 0;
    if (!Owner(e, r.procType, r.procHandle) || !Real(e["equalnum"], n)) return Bad("equalnum/all");
    r.equNE = static_cast<float>(n);
    got.push_back(r);
  }
  rows.insert(rows.end(), got.begin(), got.end());
  return 0;
}

unsigned long GetDevTypeSupportByNEMgrFromIS(uint16_t procType, uint16_t procHandle, std::vector<uint64_t>& devTypes) {
  Json::Value v;
  unsigned long code = Ask(kNemgrDevTypes, "GET", Q("ownertype", procType) + "&" + Q("ownerhandle", procHandle), "", v);
  if (code != 0) return code;
  std::vector<uint64_t> got;
  if (!v.isObject() || !Ids(v["devtype_list"], got)) return Bad("nemgr/devtypes");
  devTypes.insert(devTypes.end(), got.begin(), got.end());
  return 0;
}

unsigned long GetNEMgrListSupportDevTypeFromIS(uint64_t devType, std::vector<ProcInfo>& procs) {
  Json::Value v;
  unsigned long code = Ask(kNemgrByDevType, "GET", Q("devtype", devType), "", v);
  if (code != 0) return code;
  // An empty array is a good answer: the call returns 0 and adds nothing to procs.
  if (!v.isArray()) return Bad("nemgr/bydevtype");
  std::vector<ProcInfo> got;
  for (const Json::Value& e : v) {
    ProcInfo p;
    if (!Owner(e, p.procType, p.procHandle)) return Bad("nemgr/bydevtype");
    got.push_back(p);
  }
  procs.insert(procs.end(), got.begin(), got.end());
  return 0;
}

unsigned long GetEquNEsByNelist(const std::vector<int32_t>& neIds, float& equNE) {
  Json::Value body(Json::objectValue);
  // Created up front, so that an empty neIds still sends an empty devid_list instead of leaving
  // the member out.
  body["devid_list"] = Json::Value(Json::arrayValue);
  for (int32_t id : neIds) body["devid_list"].append(Json::Int(id));
  Json::StreamWriterBuilder w;
  // No indentation puts the body on one line, {"devid_list":[5,9]} for the ids 5 and 9.
  w["indentation"] = "";
  Json::Value v;
  unsigned long code = Ask(kEqualByNes, "POST", "", Json::writeString(w, body), v);
  if (code != 0) return code;
  double e = 0;
  if (!v.isObject() || !Real(v["equalnum"], e)) return Bad("equalnum/bynes");
  equNE = static_cast<float>(e);
  return 0;
}

unsigned long GetDevIDPhyIDPairFromIS(std::vector<DevIDPhyID>& pairs) {
  Json::Value v;
  unsigned long code = Ask(kDevPhyId, "GET", "", "", v);
  if (code != 0) return code;
  if (!v.isArray()) return Bad("devphyid");
  std::vector<DevIDPhyID> got;
  for (const Json::Value& e : v) {
    int64_t dev = 0, phy = 0;
    // One element with either number missing rejects the whole answer, so pairs does not get a
    // device without its phyid.
    if (!e.isObject() || !Num(e["devid"], dev) || !Num(e["phyid"], phy)) return Bad("devphyid");
    got.push_back(DevIDPhyID{static_cast<uint64_t>(dev), static_cast<uint64_t>(phy)});
  }
  pairs.insert(pairs.end(), got.begin(), got.end());
  return 0;
}

}  // namespace NETP
