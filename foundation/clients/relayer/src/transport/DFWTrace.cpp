#include <cstdarg>

#include "DFWDefs.h"
#include "ZetoDebugMgr.h"
#include "securec.h"

void DFWTrace(int level, const char* fmt, ...) {
  char buf[1024];
  buf[0] = '\0';
  va_list ap;
  va_start(ap, fmt);
  int rc = vsnprintf_s(buf, sizeof buf, sizeof buf - 1, fmt, ap);
  va_end(ap);
  // A line cut at 1023 characters is written as cut; only a failure with
  // nothing formatted writes the fixed text.
  const char* text = rc < 0 && buf[0] == '\0' ? "vsnprintf_s failed" : buf;
  ZetoDebugMgr::Instance()->Trace("Relayer", static_cast<ZetoLogLevel>(level), text, nullptr, false, true);
}
