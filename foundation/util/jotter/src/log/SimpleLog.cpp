#include "SimpleLog.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

#include "VUDOTrace.h"

namespace NS_SIMPLELOG {

namespace {

// The channel level of a LOG_LEVEL, or -1 when it has none.
int ChannelLevel(int level) { return (level >= 0 && level <= 3) ? 3 - level : -1; }

}  // namespace

void Simple::PrintfTrace(LOG_LEVEL level, const char* fmt, ...) {
  const int channelLevel = ChannelLevel(static_cast<int>(level));
  if (channelLevel < 0 || fmt == nullptr) return;
  constexpr size_t kBuf = 4196;
  std::unique_ptr<char[]> buf(new char[kBuf]());
  va_list args;
  va_start(args, fmt);
  const int n = std::vsnprintf(buf.get(), kBuf, fmt, args);
  va_end(args);
  VUDO_util::TEDebugInterface* channel = VUDO_util::GetDefaultDebugInterface();
  if (n < 0) {
    channel->Trace(1, "%s", "vsnprintf_s error");
    return;
  }
  // A longer text keeps its first 4195 characters.
  channel->Trace(channelLevel, "%s", buf.get());
}

bool Simple::IsEnableTrace(LOG_LEVEL level) {
  const int channelLevel = ChannelLevel(static_cast<int>(level));
  if (channelLevel < 0) return false;
  return VUDO_util::GetDefaultDebugInterface()->IsTraceOn(channelLevel);
}

}  // namespace NS_SIMPLELOG
