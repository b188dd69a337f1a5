#pragma once
// The adapter's trace lines as a test reads them back, written from any
// thread (the reactor, the readers, the test's own).
#include <gtest/gtest.h>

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
  // The captured lines, oldest first.
  static std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> l(s_m);
    return s_lines;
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

// A fixture whose tests each capture the trace lines from an empty list.
class TracedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TraceCapture::Clear();
    TraceCapture::On();
  }
  void TearDown() override { TraceCapture::Off(); }
  static bool Logged(const std::string& part) { return TraceCapture::Has(part); }
};

}  // namespace kgtest
