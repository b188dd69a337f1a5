#pragma once
// DELETE "/rest/hearth/v1/telnetpara/<NE id>": removes the NE's telnet
// parameters. The caller's "x-user-token" must be valid and its user must
// hold the right of the deletion command (or be an administrator).
#include <cstdint>
#include <string>

#include "HandlerFactory.h"

namespace Poco {
namespace Net {
class HTTPRequestHandler;
}
}  // namespace Poco

class TelnetParaFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override;
};

// The number at the start of the text (0 when there is none).
uint32_t ParseDeviceID(const std::string& text);
