#pragma once
// What the module's REST handlers share: the request line log, the body
// read line by line, the styled JSON answer with chunked encoding.
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <json/json.h>

#include <string>

namespace GrafterRest {

void LogRequestLine(const char* tag, Poco::Net::HTTPServerRequest& req);
std::string ReadBody(Poco::Net::HTTPServerRequest& req);
void Prepare(Poco::Net::HTTPServerResponse& rsp);
// Sets the status and sends the root as styled text (a null root: "null").
void SendJson(Poco::Net::HTTPServerResponse& rsp, int status, const Json::Value& root);
void SendEmpty(Poco::Net::HTTPServerResponse& rsp, int status);
// A member read as text the way jsoncpp converts it; a conversion that
// throws gives "" and a warning.
std::string Text(const Json::Value& v, const char* key);
int Int(const Json::Value& v, const char* key);

}  // namespace GrafterRest
