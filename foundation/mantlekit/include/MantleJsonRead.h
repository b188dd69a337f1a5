#pragma once
// A read of a JSON value that the JSON library may refuse by throwing (a
// conversion of a member of another type), logged instead of thrown.

#include <exception>
#include <stdexcept>
#include <string>

#include "LocationInfo.h"
#include "LogProcess.h"

namespace ns_mantlekit {

// Runs `read` (a callable without arguments). True when it ran through; a
// throw is logged as an error at `where` and gives false:
//   "json exception:<what><key>"      for an exception of type Known,
//   "json exception unknow what <key>" for anything else.
template <class Known = std::runtime_error, class F>
bool GuardedJsonRead(const std::string& key, const LocationInfo& where, F&& read) {
  try {
    read();
    return true;
  } catch (const Known& e) {
    LogProcess::Error(0, std::string("json exception:") + e.what() + key, where);
  } catch (...) {
    LogProcess::Error(0, "json exception unknow what " + key, where);
  }
  return false;
}

}  // namespace ns_mantlekit
