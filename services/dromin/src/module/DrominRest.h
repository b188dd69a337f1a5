#pragma once
// What the dromin request handlers share: the request line in the log, the
// body, the caller check of the writes and the styled, chunked JSON answer.
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <json/json.h>

#include <cstdint>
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
// The commands that stand for the writes in the command table: the backup
// notifications (object 201/322) and the change of user-configuration items
// (the right of command 4193248, "Modify user configuration", 201/320).
constexpr uint32_t kCmdBackupNotify = 4193281;
constexpr uint32_t kCmdModifyUserCfg = 4193248;
// True when the caller is a server process ("x-service-token") or a user
// ("x-user-token") who holds the right of `cmdCode`; otherwise logs the
// refusal and answers it (401 without a valid token, 403 without the right).
bool Authorised(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp, uint32_t cmdCode,
                const char* who);
// True when the caller is a server process or a user with a valid token;
// otherwise answers 401.
bool Known(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp, const char* who);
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
