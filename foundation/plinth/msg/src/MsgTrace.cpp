#include "MsgTrace.h"

#include <cstdarg>
#include <cstdio>

#include "PlinthTrace.h"

namespace Plinth {
namespace msgdetail {

// The frame trace, for lines formatted with a va_list.
void Trace(const char* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  Plinth::Trace("%s", buf);
}

void TraceDebug(const char* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  Plinth::TraceDebug("%s", buf);
}

}  // namespace msgdetail
}  // namespace Plinth
