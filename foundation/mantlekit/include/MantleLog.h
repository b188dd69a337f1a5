#pragma once
// Every message of the SDK wrapper goes to the logging library. A process may
// also watch them (diagnostic consoles, tests): the observer sees the level
// (EN_LOG_LEVEL), the error code and the text of each message.

#include <string>

namespace ns_mantlekit {

using LogObserver = void (*)(int level, unsigned int code, const std::string& text);
// Installs (or, with null, removes) the observer.
void SetLogObserver(LogObserver observer);

}  // namespace ns_mantlekit
