#pragma once
// What the REST functions of this library share: the fault-service exchange,
// JSON text helpers and the id collector.

#include <json/json.h>

#include <list>
#include <set>
#include <string>
#include <vector>

#include "NETPHttpMsg.h"
#include "TEDbgHelper.h"

#define WICKET_TRACE(level, ...) \
  ns_utility::TEDbgHelper("wicket", "INFO", "wicket_unity", __LINE__).PrintfTrace(level, __VA_ARGS__)

namespace ns_wicket {

std::string WriteJsonText(const Json::Value& value);
// True only when the text parsed without an error.
bool ParseJsonText(const std::string& text, Json::Value& value);

// The URL of a fault-service exchange: the IR prefix, the id's path and the
// query string.
std::string FaultUrl(const std::string& urlId, const std::string& query);

// One exchange with the fault service on a URL id: the URL is the IR prefix,
// the id's path and the query string; the time-out is the id's. The mapped
// result code (0 on success), also stored into rsp.result.
int FaultExchange(const char* method, const std::string& urlId, const std::string* body, const std::string& query,
                  NETP::SendHttpMsgReqStruct& req, NETP::SendHttpMsgRspStruct& rsp);

// Collects the integer member `idName` of each element of an array (or of
// its member `parentName` when not empty): kind 0 into the vector, 1 into the
// list, 2 into the set. A missing or unreadable id counts as 0.
void JsonIDCopy(const Json::Value& array, char kind, std::vector<int>* vec, std::list<int>* lst, std::set<int>* set,
                const std::string& idName, const std::string& parentName, const std::string& unused);

}  // namespace ns_wicket
