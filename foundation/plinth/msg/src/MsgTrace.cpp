#include "MsgTrace.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "LocationInfo.h"
#include "LogProcess.h"

namespace Plinth {
namespace msgdetail {

void Trace(const char* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  LogProcess::Debug(std::string("[Duruz]") + buf, LocationInfo("plinthmsg", "Trace", 0));
}

}  // namespace msgdetail
}  // namespace Plinth
