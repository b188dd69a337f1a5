#pragma once
// The lines the host trace (ZetoHostLogSetSink) and the frame
// (Plinth::SetLogTap) write while a test taps them.
#include <string>

#include "PlinthLog.h"
#include "TestSupport.h"
#include "ZetoHostLog.h"

namespace utiltest {

inline tolva_test::CaughtLines& HostTraced() {
  static tolva_test::CaughtLines lines;
  return lines;
}

// Forgets the lines so far and taps both.
inline void StartHostTrace() {
  HostTraced().Clear();
  ZetoHostLogSetSink([](int, const char*, const char* text) { HostTraced().Add(text); });
  Plinth::SetLogTap([](int, unsigned int, const std::string& text) { HostTraced().Add(text); });
}

inline void StopHostTrace() {
  ZetoHostLogSetSink(nullptr);
  Plinth::SetLogTap(nullptr);
}

}  // namespace utiltest
