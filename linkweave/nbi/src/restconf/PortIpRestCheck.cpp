// The request checks and JSON helpers of the port-IP REST resources.

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include <cstdlib>
#include <istream>
#include <iterator>

#include "ErrcodeInfoLoader.h"
#include "FiberCaller.h"
#include "FiberDebug.h"
#include "FiberInventAccessIF.h"
#include "FiberRestCheck.h"
#include "HostInvRecords.h"
#include "JsonUtils.h"
#include "SatchelRestCaller.h"
#include "StrUID.h"
#include "TNFiberAdapter.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoRestCaller.h"

namespace VUDO_fiber {

// Vets incoming REST requests and converts between their JSON and plain C++ values. CheckRequest
// comes first, since it prepares the response headers and answers a wrong method itself.
// CheckDomainRight then decides whether the caller may act on the NEs named by a list of FDNs,
// going from FDN to NE id, NE record, device id and finally the user's managed devices. Bodies
// pass through one shared parser into a reader callback, and results leave through SendJsonResult
// or SendStatus.
const char* const PORTIP_HDR_USER_ID = "userId";
const char* const PORTIP_HDR_TOKEN = "x-user-token";

namespace {


// The whole body of the request as one text.
std::string ReadBody(Poco::Net::HTTPServerRequest& request) {
  // Reading uses up the request's stream, so a second call for the same request would get an empty
  // text. The streambuf iterators keep whitespace.
  std::istream& in = request.stream();
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// failTrace is a format string and must hold exactly one integer placeholder, filled with the
// parse result. On a parse error the reader is not called; an empty reader makes a successful
// parse return 0.
int ParseBodyWith(Poco::Net::HTTPServerRequest& request, const JsonBodyReader& reader, const char* failTrace) {
  Json::Value doc;
  const int rc = JsonUtils::ParseToJson(doc, ReadBody(request));
  if (rc != 0) {
    FiberTrace(1, failTrace, rc);
    return rc;
  }
  return reader ? reader(doc) : 0;
}

}  // namespace

// When this returns false the 405 has already been sent, so the caller must not send again. On
// true only the headers are prepared and nothing has gone out yet.
bool CheckRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                  const std::string& method) {
  response.setChunkedTransferEncoding(true);
  response.setContentType("application/json");
  response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
  FiberTrace(3, "[CheckRequest] recieve rest request: URI: %s, Method: %s", request.getURI().c_str(),
             request.getMethod().c_str());
  if (request.getMethod() == method) return true;
  FiberTrace(1, "[CheckRequest] RegRequestHandler %s,%s,%d,%d does not support!", request.getURI().c_str(),
             request.getVersion().c_str(), static_cast<int>(request.size()),
             static_cast<int>(request.getContentLength()));
  SendStatus(405, response);
  return false;
}

unsigned int GetRequestUserId(const Poco::Net::HTTPServerRequest& request) {
  const std::string text = request.get(PORTIP_HDR_USER_ID, "");
  // The digit test must come before strtoull, which would accept leading blanks and signs. Ten
  // characters hold every 32-bit value and cannot overflow 64 bits: "4294967295" is returned as it
  // is, while "4294967296" passes here and becomes 0 below.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 10) return 0;
  const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
  return v > 0xFFFFFFFFull ? 0 : static_cast<unsigned int>(v);
}

bool IsRequestUserAuthenticated(const Poco::Net::HTTPServerRequest& request) {
  const unsigned int named = GetRequestUserId(request);
  // 0 stands for a missing or malformed header. Leaving here keeps it from matching a caller whose
  // own userId is 0.
  if (named == 0) return false;
  const ns_satchel::Caller caller = ns_satchel::CallerOf(ZetoRestCallerOf(request));
  return caller.userId == named && ns_satchel::KnownUser(caller);
}

bool CheckDomainRight(const Poco::Net::HTTPServerRequest& request, const std::list<std::string>& fdns) {
  // A server process (its service token) manages every NE.
  if (ns_satchel::CallerOf(ZetoRestCallerOf(request)).kind == ns_satchel::CallerKind::kServer) return true;
  // The user id counts only when the request's token proves it.
  if (!IsRequestUserAuthenticated(request)) {
    FiberTrace(1, "[CheckDomainRight] the request does not prove its user");
    return false;
  }
  const unsigned int userId = GetRequestUserId(request);
  if (ZetoCommonDBUtility::isAdmin(userId)) return true;
  // The administrator test comes earlier, so an administrator passes even with an empty list;
  // other users are refused without an FDN.
  if (fdns.empty()) return false;
  std::list<unsigned long> neIds;
  for (const std::string& fdn : fdns) neIds.push_back(GetNEIDFromFdn(fdn));
  std::list<TNNEInfo> nes;
  const int rc = GetNEInfoByNEID(neIds, nes);
  if (rc != 0) {
    FiberTrace(1, "[GetNEInfoByNEID] failed: %d!", rc);
    return false;
  }
  if (nes.empty()) {
    FiberTrace(1, "[GetNEInfoByNEID] Get no NE to check!");
    return false;
  }
  std::set<unsigned int> devices;
  GetONEIDFromNEInfo(nes, devices);
  const int right = CheckMngDevice(userId, devices);
  if (right != 0) {
    FiberTrace(1, "[CheckDomainRight] wrong right: %d!", right);
    return false;
  }
  return true;
}

// Returns -1 without an inventory interface, otherwise the inventory's own code; CheckDomainRight
// takes any value but 0 as failure.
int GetNEInfoByNEID(const std::list<unsigned long>& neIds, std::list<TNNEInfo>& nes) {
  FiberInventAccessIF* itf = TNFiberAdapter::GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "Failed to get the pointer of fiberInvtIf!");
    return -1;
  }
  return static_cast<int>(itf->GetNeInfo(neIds, nes));
}

void GetONEIDFromNEInfo(const std::list<TNNEInfo>& nes, std::set<unsigned int>& ids) {
  for (const TNNEInfo& ne : nes) {
    const unsigned long one = ne.m_ulOneID;
    // A one id of 0 or 2 is replaced by the NE's own id: NE 3145729 with one id 0 gives 3145729,
    // with one id 7 it gives 7. NEs sharing a one id collapse into one entry of the set.
    ids.insert(static_cast<unsigned int>(one == 0 || one == 2 ? ne.m_ulNeID : one));
    FiberTrace(3, "[GetONEIDFromNEInfo] OneID: %d, NEID:%d!", static_cast<int>(one), static_cast<int>(ne.m_ulNeID));
  }
}

int CheckMngDevice(unsigned int userId, const std::set<unsigned int>& devices) {
  std::set<uint32_t> asked(devices.begin(), devices.end());
  std::list<uint32_t> managed;
  const int rc = ZetoCommonDBUtility::ZetoGetMngDevice(userId, &asked, &managed, 0, false);
  if (rc != 1) return rc;
  // The decision compares counts: with three devices asked and two managed the answer is kRefused,
  // with three managed it is 0.
  return managed.size() < asked.size() ? lwcaller::kRefused : 0;
}

// Gives 0 when the text does not parse or has no NE part; "NE=3145729,SL=1" gives 3145729.
unsigned long GetNEIDFromFdn(const std::string& fdn) {
  Plinth::StrUIDParser parser;
  if (!parser.Parse(fdn.c_str())) return 0;
  unsigned long ne = 0;
  if (!parser.GetValue(ne, "NE")) return 0;
  return ne;
}

int ParseToJson(Poco::Net::HTTPServerRequest& request, const JsonBodyReader& reader) {
  return ParseBodyWith(request, reader, "[ParseToJson] Failed! result %d");
}

int ParseQueryIPAllocateReq(Poco::Net::HTTPServerRequest& request, const JsonBodyReader& reader) {
  return ParseBodyWith(request, reader, "ParseQueryIPAllocateReq::Send json parse error, result:%d");
}

bool HasObjList(const Json::Value& value) {
  // isObject must be tested before isMember, which JsonCpp allows only on objects and null.
  if (value.empty() || !value.isObject() || !value.isMember("objList")) return false;
  const Json::Value& list = value["objList"];
  return list.isArray() && list.size() > 0;
}

// Ids a and b become one "in" condition on resId whose value is the array of both, placed in the
// filter's "simple" list.
std::string BuildResIdFilter(const std::vector<std::string>& resIds) {
  // Typed as an array from the start, so an empty id list is written as an empty array and not as
  // null.
  Json::Value values(Json::arrayValue);
  for (const std::string& id : resIds) values.append(id);
  Json::Value simple(Json::objectValue);
  simple["name"] = "resId";
  simple["operator"] = "in";
  simple["value"] = values;
  Json::Value filter(Json::objectValue);
  filter["filter"]["simple"] = Json::Value(Json::arrayValue);
  filter["filter"]["simple"].append(simple);
  std::string text;
  JsonUtils::ToString(text, filter);
  return text;
}

int AppendIpsToJson(const std::set<std::string>& ips, Json::Value& object) {
  // Indexing creates the member when it is missing, so even an empty set leaves an "ip" array
  // behind. An existing array is extended, and a value of another type is replaced.
  Json::Value& list = object["ip"];
  if (!list.isArray()) list = Json::Value(Json::arrayValue);
  for (const std::string& ip : ips) list.append(ip);
  return 0;
}

// For an object only the member values are joined and the keys are dropped. Text already present
// is kept and continued: "x" joined with two elements gives x, the first and the second, with "@@"
// between them. Scalars and null leave the text unchanged.
void JoinJsonValues(const Json::Value& value, std::string& text) {
  if (!value.isArray() && !value.isObject()) return;
  for (const Json::Value& e : value) {
    if (!text.empty()) text += "@@";
    std::string one;
    JsonUtils::ToString(one, e);
    text += one;
  }
}

std::string GetErrcodeText(int code) {
  CErrcodeInfoLoader* loader = CErrcodeInfoLoader::GetInstance();
  if (loader == nullptr) return "";
  std::string text;
  loader->GetErrcodeInfo(code, text);
  return text;
}

void BuildErrorsJson(const PortIpErrorMap& errors, Json::Value& object) {
  // Without errors the object gets no "errors" member at all, unlike the "ip" list of
  // AppendIpsToJson.
  if (errors.empty()) return;
  Json::Value& list = object["errors"];
  if (!list.isArray()) list = Json::Value(Json::arrayValue);
  for (const auto& e : errors) {
    Json::Value entry(Json::objectValue);
    entry["errorCode"] = Json::UInt(e.second.code);
    entry["desc"] = e.second.desc;
    entry["errObj"] = e.first;
    list.append(entry);
  }
}

void SendJsonResult(const Json::Value& value, Poco::Net::HTTPServerResponse& response) {
  std::string text;
  JsonUtils::ToString(text, value);
  // send() writes the headers, so status and content type must be set before this call.
  response.send() << text;
}

void SendStatus(int status, Poco::Net::HTTPServerResponse& response) {
  response.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
  response.send();
}

bool IsSubIfFdn(const std::string& fdn) { return fdn.find("SUBIF=") != std::string::npos; }

// Appends in input order and does not clear out first.
void GetNonSubIfFdns(const std::list<std::string>& fdns, std::list<std::string>& out) {
  for (const std::string& fdn : fdns)
    if (!IsSubIfFdn(fdn)) out.push_back(fdn);
}

}  // namespace VUDO_fiber
