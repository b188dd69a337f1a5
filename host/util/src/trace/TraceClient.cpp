#include "TraceClient.h"

#include <cstdio>

#include "ZetoHostLog.h"

namespace ZETOcommon {

bool TraceClient::checkValid(int level, int /*module*/) const { return level >= ZetoHostLogGetLevel(); }

void TraceClient::setBody(const char* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  m_body.assign(buf, n < 0 ? 0 : (static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1));
}

void TraceClient::trace(int level, int module, const std::string& body) const {
  std::string component = "trace" + std::to_string(module);
  ZetoHostLog(level, component.c_str(), "%s", body.c_str());
}

}  // namespace ZETOcommon
