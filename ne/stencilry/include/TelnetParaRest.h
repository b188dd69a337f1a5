#pragma once
// DELETE "/rest/hearth/v1/telnetpara/<NE id>": removes the NE's telnet
// parameters. The caller is a server process ("x-service-token") or a user
// ("x-user-token") who holds the right of the deletion command (11535446)
// and manages the NE; others are answered 401 (no valid token) or 403.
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
