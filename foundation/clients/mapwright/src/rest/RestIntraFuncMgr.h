#pragma once
// Request routines shared by the lookups: HTTP GET/POST with JSON answers,
// the guarded reading of JSON members, the page bound, and the single-page
// requests of the lookups.

#include <json/json.h>

#include <cstdint>
#include <map>
#include <string>

#include "MapWright.h"

namespace MapWright {
namespace detail {

constexpr long kTimeoutSec = 60;
constexpr const char* kFile = "rest_intra_func_mgr";

extern const std::string kNeInstancesPath;       // "/rest/resource/v1/networkelements/instances"
extern const std::string kQueryByNativeIdsPath;  // "/rest/resource/v2/nes/action/query-by-native-ids"
extern const std::string kTopoNodesPath;         // "/topology/v3/nodes"

// Members of JSON answers: the kind's default when the value is no object or
// lacks the key; a failed conversion is logged and gives the default.
// Member reads; a read the JSON library refuses is logged at (unit, `where`)
// and gives the default.
std::string JsonText(const Json::Value& obj, const char* key, const char* where);
bool JsonBool(const Json::Value& obj, const char* key, const char* where);
int JsonInt(const Json::Value& obj, const char* key, const char* where);
int64_t JsonInt64(const Json::Value& obj, const char* key, const char* where);

// jsoncpp stream-writer text (default settings, or compact).
std::string WriteJson(const Json::Value& v, bool compact = false);

// Most pages one paged query may fetch: the management scale in thousands of
// objects, plus a margin. A listing that goes on beyond it, or repeats a
// marker, ends the query as failed.
int MaxPages();

// GET, JSON parse of a 200 answer; -1 otherwise.
int RestSendHttpGet(const std::string& url, Json::Value& answer);
// POST of the body's JSON text, JSON parse of a 200 answer; -1 otherwise.
int RestSendHttpPost(const std::string& url, const Json::Value& body, Json::Value& answer);
// GET returning the send's code (0 = sent); the status is not judged.
int SendGet(const std::string& url, std::string& body, long& status);
// POST returning the send's code; the status is not judged.
int SendPost(const std::string& url, const Json::Value& body, std::string& answer, long& status);

std::string MakeDevFdnText(uint32_t devId);
int SendRestGetDevIdByDevIPRequest(const std::string& ip, Json::Value& answer);
int SendRestGetNameByDevidFromTopo(const std::string& url, int devId, Json::Value& answer);
int SendRestBulkGetSubMapInfo(const std::string& url, Json::Value& answer, std::map<std::string, SubmapStruct>& maps);
int ParseJsonIntoSubMapMap(const Json::Value& answer, std::map<std::string, SubmapStruct>& maps);

}  // namespace detail
}  // namespace MapWright
