#pragma once
// Access-control check of a token against the address of the client that
// presents it.

#include <string>

namespace ZETOsm {

class SMInfoCheckMgr {
 public:
  static SMInfoCheckMgr* Instance();
  // True when the token is valid and was issued to the terminal at clientIP.
  static bool verifyTokenACL(const std::string& token, const std::string& clientIP);
};

}  // namespace ZETOsm
