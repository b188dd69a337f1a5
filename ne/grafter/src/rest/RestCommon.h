#pragma once
// What the module's REST handlers share: the request line log, the body
// read line by line, the styled JSON answer with chunked encoding.
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <json/json.h>

#include <cstdint>
#include <string>

#include "SatchelCaller.h"

namespace GrafterRest {

// The row of the command table the REST writes of the module are judged
// by: the plug-and-play data (4193186, object type 201, subtype 331).
constexpr uint32_t kPnpDataRight = 4193186;

// True when the caller may have the request served as `need` asks (the right
// of `cmdCode`); otherwise the refusal is logged and answered (401 without a
// valid token, 403 for a user without the right) and false returned.
bool CallerServed(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp, uint32_t cmdCode,
                  ns_satchel::CallerNeed need, const char* resource);

void LogRequestLine(const char* tag, Poco::Net::HTTPServerRequest& req);
void Prepare(Poco::Net::HTTPServerResponse& rsp);
// Sets the status and sends the root as styled text (a null root: "null").
void SendJson(Poco::Net::HTTPServerResponse& rsp, int status, const Json::Value& root);
void SendEmpty(Poco::Net::HTTPServerResponse& rsp, int status);
// A member read as text the way jsoncpp converts it; a conversion that
// throws gives "" and a warning.
std::string Text(const Json::Value& v, const char* key);
int Int(const Json::Value& v, const char* key);

}  // namespace GrafterRest
