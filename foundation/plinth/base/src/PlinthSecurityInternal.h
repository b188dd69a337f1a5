#pragma once
// Pieces of the token checks that stand on their own (internal to the frame).

#include <string>

namespace Plinth {

#define PLINTH_INTERNAL __attribute__((visibility("default")))

// Dotted IPv4 text to a host-order number; stops at the first bad part.
PLINTH_INTERNAL void TEStr2Ip(const char* text, unsigned int& addr);
// True when the remote-client node list ($OSS_ROOT/../manager/etc/sysconf/
// nodelists.json) holds the IP.
PLINTH_INTERNAL bool IsInRemoteClient(const std::string& ip);
// True when a system IP white-list answer body admits the IP.
PLINTH_INTERNAL bool IpWhiteListBodyAdmits(const std::string& body, const std::string& ip);

}  // namespace Plinth
