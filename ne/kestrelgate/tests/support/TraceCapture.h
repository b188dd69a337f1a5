#pragma once
// The adapter's trace lines as a test reads them back, written from any
// thread (the reactor, the readers, the test's own).
#include <mutex>
#include <string>
#include <vector>

#include "lyrexadaptertrace.h"

namespace kgtest {

class TraceCapture {
 public:
  // Lines go to the capture from now on (kept until Clear), or no longer.
  static void On() { LyrexSetTraceSink(&Sink); }
  static void Off() { LyrexSetTraceSink(nullptr); }
  static void Clear() {
    std::lock_guard<std::mutex> l(s_m);
    s_lines.clear();
  }
  // Whether a captured line holds `part`.
  static bool Has(const std::string& part) {
    std::lock_guard<std::mutex> l(s_m);
    for (const std::string& t : s_lines)
      if (t.find(part) != std::string::npos) return true;
    return false;
  }

 private:
  static void Sink(int, const std::string& text) {
    std::lock_guard<std::mutex> l(s_m);
    s_lines.push_back(text);
  }
  static inline std::mutex s_m;
  static inline std::vector<std::string> s_lines;
};

}  // namespace kgtest
