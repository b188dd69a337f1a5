#pragma once
// What the dromin request handlers share: the request line in the log, the
// body, the token check of the writes and the styled, chunked JSON answer.
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <json/json.h>

#include <string>

#include "HandlerFactory.h"

namespace Dromin {

extern const char* const kPathBegin;
extern const char* const kPathFinish;
extern const char* const kPathTimeDiff;
extern const char* const kPathQueryCfg;
extern const char* const kPathUpdateCfg;
extern const char* const kPathEvents;

// "[<who>] method, uri, version, header count, content length" at info level.
void LogRequest(const char* format, Poco::Net::HTTPServerRequest& req);
// The whole body, its lines joined without their line ends.
std::string ReadBody(Poco::Net::HTTPServerRequest& req);
// True when "x-user-token" holds a valid token of an enabled user (a person
// or a service account); otherwise logs the refusal.
bool Authorised(Poco::Net::HTTPServerRequest& req, const char* who);
void Send(Poco::Net::HTTPServerResponse& rsp, int status, const Json::Value& body);

class DBBackupHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override;
};
class UserCfgHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override;
};
class ProcessEventHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override;
};

class DBBackupFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override { return new DBBackupHandler(); }
};
class UserCfgFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override { return new UserCfgHandler(); }
};
class ProcessEventFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override { return new ProcessEventHandler(); }
};

}  // namespace Dromin
