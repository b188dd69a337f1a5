#pragma once
// The caller and request checks, error reply and reply writing shared by the
// service monitor's REST resources, and the factories of its seven paths.
#include <cstdint>
#include <list>
#include <string>

#include "HandlerFactory.h"

namespace Json {
class Value;
}
namespace Poco {
namespace Net {
class HTTPServerRequest;
class HTTPServerResponse;
}  // namespace Net
}  // namespace Poco

// Error types; also the results of the handle centre and the deployment query.
enum MonitorErrType {
  WP_ET_OK = 0,
  WP_ET_METHOD = 1,      // 405
  WP_ET_PARAM = 2,       // 400
  WP_ET_JSON = 3,        // 400
  WP_ET_INCOMPLETE = 4,  // 500
  WP_ET_NOT_FOUND = 5,   // 404
  WP_ET_DATABASE = 6,    // 500
};

// The operation name "WardtowerService.<word>".
std::string MonitorOperName(const char* word);

// Who may have a resource served: any known caller (reads), or server
// processes only (changes, which the deployment system and the processes of
// the install make).
enum class MonitorCallerNeed { kToken, kServer };

// The caller check of a resource, made once the method is the resource's
// (another method is left to the method check, 405): true when the caller
// may not have it served as `need` asks; the refusal is then answered, 401
// without a valid token, 403 for a user. `cmdCode` names the request in the
// operation log of a refused user (0: a resource without a command code).
bool RefuseCaller(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp, const std::string& method,
                  MonitorCallerNeed need, uint32_t cmdCode);

// Checks method, JSON body and required members (in order); 0 or the error type.
int CheckRequest(Poco::Net::HTTPServerRequest& req, const std::string& operName, const std::string& method,
                 const std::list<std::string>& required, Json::Value& body);
void MakeErrRsp(const std::string& operName, const std::string& failName, int errType, int& status, Json::Value& reply);
std::string JoinStringList(const std::list<std::string>& texts, const std::string& sep);
// A member read as text, empty when absent; read exceptions logged.
std::string BodyText(const Json::Value& body, const char* member);
// Status, chunked encoding, "application/json" and the styled JSON text.
void WriteJsonReply(Poco::Net::HTTPServerResponse& rsp, int status, const Json::Value& reply);

class ProcDelpoyPubFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override;
};
class QueryDeployPubFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override;
};
class NewHandleFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override;
};
class DelHandleFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override;
};
class MaxHandleFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override;
};
class CountHandleFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override;
};
class AllHandleFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override;
};

// Registers the seven paths on the process's web server (each with a new factory).
void RegisterMonitorResources();

// Change detection of the publication-change resource: 0, or 0x42000042 when
// the body is not JSON; 0x42000043 when the body or its "files" member has
// the wrong shape, or a file name leaves the publication folder ("..", an
// absolute path): nothing is to be done then.
int GetChangedProcesses(const std::string& body, std::list<std::string>& deployed, std::list<std::string>& undeployed);
