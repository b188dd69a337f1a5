#pragma once
// The REST resources of the device access manager's start-up:
// "/rest/gatehouse/v1/deploy" (PUT ".../pub-files": announced pub files,
// whose NeAccess files feed DevTypeFilter) and "/rest/gatehouse/v1/fingerprint"
// (POST registers, PUT changes, GET reads one device's SSH fingerprints).
// Both need "x-user-token": a valid token for deploy announcements; a token
// whose user holds right 201/320 for fingerprints.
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

// True when sub holds the pattern and the character behind it is no letter.
bool matchSubUri(const std::string& pattern, const std::string& sub);

}  // namespace GATEHOUSE_INIT
