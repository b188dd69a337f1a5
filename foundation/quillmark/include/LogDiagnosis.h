#pragma once
// The logging library's own voice on standard output: "LogDiagnosis: warn "
// lines always, "LogDiagnosis: debug " lines only while the switch is on.

#include <string>

class LogDiagnosis {
 public:
  static void setEnabled(bool on);
  static bool isEnabled();
  static void debug(const char* text);
  static void debug(const std::string& text) { debug(text.c_str()); }
  static void warn(const char* text);
  static void warn(const std::string& text) { warn(text.c_str()); }
};
