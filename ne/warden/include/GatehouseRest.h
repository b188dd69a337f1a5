#pragma once
// The REST resources of the device access manager's start-up:
// "/rest/gatehouse/v1/deploy" (PUT ".../pub-files": announced pub files,
// whose NeAccess files feed DevTypeFilter) and "/rest/gatehouse/v1/fingerprint"
// (POST registers, PUT changes, GET reads one device's SSH fingerprints).
// Deploy announcements are taken from server processes only (a service
// token); fingerprints need a user token whose user holds right 201/320.
#include <Poco/Net/HTTPRequestHandler.h>

#include <string>

#include "HandlerFactory.h"

namespace GATEHOUSE_INIT {

extern const std::string kDeployPath;
extern const std::string kFingerprintPath;

class GatehouseDelpoyPubHandlerFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override;
};

class GatehouseFingerPrintHandlerFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override;
};

// One deploy request: PUT ".../pub-files" hands the announced NeAccess files
// to the device-type filter; any other path is answered 501, another method
// 405.
class GatehouseDelpoyPubHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override;

  void handlePubFiles(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp);
  // True when sub holds the pattern and is no longer than it, or its
  // character at the pattern's length is no letter.
  bool matchSubUri(const std::string& pattern, const std::string& sub);
  void sendResponse(Poco::Net::HTTPServerResponse& rsp, int status, const std::string& body);
};

}  // namespace GATEHOUSE_INIT
