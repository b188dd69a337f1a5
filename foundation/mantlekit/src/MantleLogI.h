#pragma once
// Internal logging helpers: the logging facade plus the observer.

#include <string>

#include "LocationInfo.h"
#include "LogLevel.h"

namespace ns_mantlekit {
namespace detail {

void Log(int level, unsigned int code, const std::string& text,
         const LocationInfo& loc = LocationInfo::getLocationUnavailable());
inline void Info(const std::string& t, const LocationInfo& loc = LocationInfo::getLocationUnavailable()) {
  Log(LOG_LEVEL_INFO, 0, t, loc);
}
inline void Debug(const std::string& t, const LocationInfo& loc = LocationInfo::getLocationUnavailable()) {
  Log(LOG_LEVEL_DEBUG, 0, t, loc);
}
inline void Warn(const std::string& t, const LocationInfo& loc = LocationInfo::getLocationUnavailable()) {
  Log(LOG_LEVEL_WARN, 0, t, loc);
}
inline void Error(unsigned int code, const std::string& t,
                  const LocationInfo& loc = LocationInfo::getLocationUnavailable()) {
  Log(LOG_LEVEL_ERROR, code, t, loc);
}

}  // namespace detail
}  // namespace ns_mantlekit
