#pragma once
// A four-level printf adapter onto the process's default debug channel.
// LOG_LEVEL 0 writes at channel level 3 (debug), 1 at 2 (info), 2 at 1 and 3
// at 0; other values are not written.

namespace NS_SIMPLELOG {

enum LOG_LEVEL {
  LOG_LEVEL_DEBUG = 0,
  LOG_LEVEL_INFO = 1,
  LOG_LEVEL_ERROR = 2,
  LOG_LEVEL_FATAL = 3,
};

class Simple {
 public:
  // At most 4195 characters are written; a longer text is cut.
  static void PrintfTrace(LOG_LEVEL level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // True when the channel writes that level now; false for an unmapped level.
  static bool IsEnableTrace(LOG_LEVEL level);
};

}  // namespace NS_SIMPLELOG
