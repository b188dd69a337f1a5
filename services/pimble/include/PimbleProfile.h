#pragma once
// The profile service's start-up work: the REST resources of the profile
// process and the deployment of its publication files.
#include <cstdint>
#include <list>
#include <string>

#include "HandlerFactory.h"

namespace PROFILE_INIT {

extern const char* const kPubFilesPath;  // "/rest/profile/v1/deploy/pub-files"
extern const char* const kTypeDescPath;  // "/rest/profile/v1/pf_type_desc/"
extern const char* const kAppName;       // "profile"

// Registers both resources, starts the web server and installs the changed
// publication files of "profile": 0, 0x42000004 when they cannot be listed,
// or the failure code of the installation.
int DeployInit();

class ProfileDelpoyPubHandlerFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override;
};

}  // namespace PROFILE_INIT

// One profile type description.
struct TypeDescInfo {
  int32_t iBusinessType = 0;
  int32_t iDevType = 0;
  int32_t iDBMode = 0;
  std::string strInfoTable;
  std::string strDetailTable;
  std::string strInfoTableNE;
  std::string strDetailTableNE;
  std::string strSupportDevTypes;
  std::string strDllName;
  std::string strTypeDesc;
  std::string strSubSystemDesc;
};

class KvtPfFrame {
 public:
  // Appends the descriptions of a business type (all of them below 1): 0 or
  // an error code.
  static int QueryTypeDesc(int32_t businessType, std::list<TypeDescInfo>& out);
};

class QueryTypeDescFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override;
};
