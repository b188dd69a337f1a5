#pragma once
// Facts about the host the system runs on.

#include <string>

class ZETOCommonUtils {
 public:
  // The platform's trace directory: APP_ROOT + "/var/log" when APP_ROOT is
  // set, otherwise "/tmp/tolva/var/log". No trailing separator.
  static std::string getTracePath();
  // This machine's host name, or "localhost" when it cannot be read.
  static std::string getHostName();
};
