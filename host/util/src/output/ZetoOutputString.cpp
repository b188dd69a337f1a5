/*
 * Strips the line ends from the end of a text and traces it at its level, or at level 2 if that is
 * off and toLog is set.
 */
#include "ZetoOutputString.h"

#include <string>

#include "VUDOTrace.h"

void ZetoOutputString(const char* text, int level, int toLog) {
  if (text == nullptr) return;
  std::string line(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  VUDO_util::TEDebugInterface* channel = VUDO_util::GetDefaultDebugInterface();
  if (channel->IsTraceOn(level)) {
    channel->TraceText(level, line);
  } else if (toLog != 0) {
    channel->TraceText(2, line);
  }
}
