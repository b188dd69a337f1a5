#include "trace/RekeyerTrace.h"

#include <cstdarg>
#include <cstdio>

#include "TraceClient.h"

namespace rekeyer_detail {

namespace {
constexpr int kModule = 3022;
}  // namespace

void Trace(int level, const char* fmt, ...) {
  ZETOcommon::TraceClient client;
  if (!client.checkValid(level, kModule)) return;
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  client.setBody("%s", buf);
  client.trace(level, kModule, client.getBody());
}

}  // namespace rekeyer_detail
