#pragma once
// Facts of the machine the process runs on.
#include <string>

namespace ZETOCommonUtils {

// The host name (gethostname); empty when it cannot be had.
std::string hostname();
// The operating system's name and release ("Linux 6.1.0"), from uname.
std::string sysname();
// The first IPv4 address of an interface that is up and not loopback, else
// "127.0.0.1".
std::string hostipaddr();

}  // namespace ZETOCommonUtils
