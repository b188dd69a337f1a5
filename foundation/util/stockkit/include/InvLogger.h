#pragma once
// The inventory trace onto the default debug channel. Levels: 0 fatal,
// 1 error, 2 info, 3 debug.

namespace UMINV_util {

class InvLogger {
 public:
  // Whether the log admits the level; another level is traced as
  // "unknown debug level" and gives false.
  static bool IsLogEnabled(int level);
  // At most 4095 characters when the level is enabled.
  static void InvLog(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
};

}  // namespace UMINV_util
