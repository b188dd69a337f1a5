#pragma once
// Small pieces shared by the port-IP REST resources, the IP-pool calls and
// the resource-id lookup of the restconf link resources: the method check
// that prepares every port-IP answer, the device-right check of a request's
// user over NE FDNs, body readers, and helpers that build or send JSON.
// Everything runs on the calling request thread and keeps no state.

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Poco {
namespace Net {
class HTTPServerRequest;
class HTTPServerResponse;
}  // namespace Net
}  // namespace Poco

class TNNEInfo;

namespace VUDO_fiber {

// The header of a port-IP request naming its user (decimal).
extern const char* const PORTIP_HDR_USER_ID;  // "userId"
// The header carrying the security token that proves that user.
extern const char* const PORTIP_HDR_TOKEN;  // "x-user-token"

// One entry of the errors object of a port-IP answer; `extra` is not
// written.
struct PortIpErrorEntry {
  uint32_t code = 0;
  std::string desc;
  std::string extra;
};
// Keyed by the object text ("errObj"), written in key order.
typedef std::map<std::string, PortIpErrorEntry> PortIpErrorMap;

// Prepares the answer (chunked, "application/json", 200) and compares the
// request method with `method` exactly. On a mismatch answers 405 without a
// body and returns false.
bool CheckRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                  const std::string& method);

// The user id of the request: the "userId" header, decimal, 0 when absent or
// not a number.
unsigned int GetRequestUserId(const Poco::Net::HTTPServerRequest& request);
// Whether the request proves its "userId": its "x-user-token" is a valid,
// unexpired token of an enabled user, and that user is the one named.
bool IsRequestUserAuthenticated(const Poco::Net::HTTPServerRequest& request);

// True when the caller of the request may act on every NE of the FDNs: a
// server process (its service token) and an administrator always, another
// authenticated user when the list is not empty and the user manages the ONE
// (or NE) of every NE named. Fails closed.
bool CheckDomainRight(const Poco::Net::HTTPServerRequest& request, const std::list<std::string>& fdns);

// NE records of the ids from the inventory interface: 0, -1 without the
// interface, else the interface's code.
int GetNEInfoByNEID(const std::list<unsigned long>& neIds, std::list<TNNEInfo>& nes);
// For each record the ONE id, or the NE id when the ONE id is 0 or 2.
void GetONEIDFromNEInfo(const std::list<TNNEInfo>& nes, std::set<unsigned int>& ids);
// 0 when the user manages every device of the set; 0x42005079 when fewer;
// the directory's result when it cannot answer.
int CheckMngDevice(unsigned int userId, const std::set<unsigned int>& devices);
// The value of "NE" in the FDN, 0 when there is none.
unsigned long GetNEIDFromFdn(const std::string& fdn);

// The whole request body parsed as JSON and handed to `reader`: the parse
// result when it is not JSON, else the reader's result. The assign and the
// batch-query readers pass their own reader.
typedef std::function<int(const Json::Value&)> JsonBodyReader;
int ParseToJson(Poco::Net::HTTPServerRequest& request, const JsonBodyReader& reader);
int ParseQueryIPAllocateReq(Poco::Net::HTTPServerRequest& request, const JsonBodyReader& reader);

// True for a non-empty object whose "objList" is an array with an element.
bool HasObjList(const Json::Value& value);
// {"filter": {"simple": [{"name": "resId", "operator": "in", "value": [...]}]}}
// as compact text, the res-ids in the order given.
std::string BuildResIdFilter(const std::vector<std::string>& resIds);
// Appends each address, in set order, to the array member "ip". Always 0.
int AppendIpsToJson(const std::set<std::string>& ips, Json::Value& object);
// Appends the text form of each element of an array or object, "@@" between
// (and before the first when `text` is not empty).
void JoinJsonValues(const Json::Value& value, std::string& text);
// The registered text of an error code, "" when unknown or unavailable.
std::string GetErrcodeText(int code);
// Appends one {"errorCode", "desc", "errObj"} per entry to "errors"; an
// empty map adds nothing.
void BuildErrorsJson(const PortIpErrorMap& errors, Json::Value& object);
// Writes the text form of the value as the answer body (status and headers
// as set).
void SendJsonResult(const Json::Value& value, Poco::Net::HTTPServerResponse& response);
// Sets the status and sends the answer without a body.
void SendStatus(int status, Poco::Net::HTTPServerResponse& response);
// FDNs naming a sub-interface ("SUBIF=") and the list without them.
bool IsSubIfFdn(const std::string& fdn);
void GetNonSubIfFdns(const std::list<std::string>& fdns, std::list<std::string>& out);

}  // namespace VUDO_fiber
