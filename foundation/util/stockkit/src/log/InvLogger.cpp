#include "InvLogger.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "LogProcess.h"
#include "VUDOTrace.h"

namespace UMINV_util {

bool InvLogger::IsLogEnabled(int level) {
  switch (level) {
    case 0:
      return LogProcess::isFatalEnabled();
    case 1:
      return LogProcess::isErrorEnabled();
    case 2:
      return LogProcess::isInfoEnabled();
    case 3:
      return LogProcess::isDebugEnabled();
    default:
      VUDO_util::GetDefaultDebugInterface()->TraceText(1, "unknown debug level");
      return false;
  }
}

void InvLogger::InvLog(int level, const char* fmt, ...) {
  if (!IsLogEnabled(level) || fmt == nullptr) return;
  std::vector<char> buf(4096, '\0');
  va_list args;
  va_start(args, fmt);
  const int n = std::vsnprintf(buf.data(), buf.size(), fmt, args);
  va_end(args);
  VUDO_util::TEDebugInterface* channel = VUDO_util::GetDefaultDebugInterface();
  if (n < 0) {
    channel->TraceText(1, "INV_LOGGER nBuf < 0");
    return;
  }
  channel->TraceText(level, buf.data());
}

}  // namespace UMINV_util
