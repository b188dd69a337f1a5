/*
 * Checks the trace functions through a captured log, then the text helpers for trimming, splitting
 * and reading GUIDs. A Captured object collects the lines logged while it exists, so each check
 * creates one before the calls it watches and then compares level, code and text. The helpers are
 * checked by their results, and by the log where bad input is reported there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LocationInfo.h"
#include "PlinthLog.h"
#include "PlinthLogTap.h"
#include "PlinthText.h"
#include "PlinthTrace.h"

namespace {

using Line = plinth_test::LogLine;
using Captured = plinth_test::LogLines;

TEST(PlinthTrace, EachFunctionWritesItsPrefixAtItsLevel) {
  Captured cap;
  Plinth::Trace("%s", "");
  Plinth::Trace("a%d", 1);
  Plinth::TraceDebug("b");
  Plinth::TraceInfo("c");
  Plinth::TraceWarn("d");
  // Only the low 32 bits of the code reach the log, so 0x142000030 arrives as 0x42000030. A code
  // of 0 turns the line into a warning.
  Plinth::TraceError(0x1'4200'0030ull, "e%s", "!");
  Plinth::TraceError(0, "f");
  Plinth::TraceFlow(LocationInfo("api", "Fn", 7), "g");
  std::vector<Line> l = cap.Lines();
  ASSERT_EQ(l.size(), 8u);
  struct {
    int level;
    unsigned int code;
    const char* text;
  } want[] = {{Plinth::PL_WARN, 0, "[Duruz]"},         {Plinth::PL_WARN, 0, "[Duruz]a1"},
              {Plinth::PL_DEBUG, 0, "[Duruz]b"},       {Plinth::PL_INFO, 0, "[Duruz]c"},
              {Plinth::PL_WARN, 0, "[Duruz]d"},        {Plinth::PL_ERROR, 0x42000030u, "[Duruz]e!"},
              {Plinth::PL_WARN, 0, "[Duruz]f"},        {Plinth::PL_INFO, 0, "[Duruz],g"}};
  for (size_t i = 0; i < l.size(); ++i) {
    EXPECT_EQ(l[i].level, want[i].level) << i;
    EXPECT_EQ(l[i].code, want[i].code) << i;
    EXPECT_EQ(l[i].text, want[i].text) << i;
  }
}

TEST(PlinthTrace, LongTextIsCutAt4095WithAWarningFirst) {
  const std::string exact(4095, 'x');
  const std::string longer(5000, 'y');
  struct {
    void (*fn)(const char*);
    const char* warning;
  } cases[] = {
      {[](const char* s) { Plinth::Trace("%s", s); }, "vsnprintf_s failed at line 72"},
      {[](const char* s) { Plinth::TraceDebug("%s", s); }, "vsnprintf_s failed at line 89"},
      {[](const char* s) { Plinth::TraceInfo("%s", s); }, "vsnprintf_s failed at line 106"},
      {[](const char* s) { Plinth::TraceWarn("%s", s); }, "vsnprintf_s failed at line 123"},
      {[](const char* s) { Plinth::TraceError(9, "%s", s); }, "vsnprintf_s failed at line 140"},
      {[](const char* s) { Plinth::TraceFlow(LocationInfo("f", "m", 1), "%s", s); }, "vsnprintf_s failed at line 47"},
  };
  // The limit counts the text without its prefix, so 4095 characters pass whole in a single line.
  // The 5000 character text then adds two lines, the warning and the cut text, which makes three
  // in the same capture.
  for (const auto& c : cases) {
    Captured cap;
    c.fn(exact.c_str());
    ASSERT_EQ(cap.Lines().size(), 1u) << c.warning;
    EXPECT_NE(cap.Lines()[0].text.find(exact), std::string::npos);
    c.fn(longer.c_str());
    std::vector<Line> l = cap.Lines();
    ASSERT_EQ(l.size(), 3u) << c.warning;
    EXPECT_EQ(l[1].text, c.warning);
    EXPECT_EQ(l[1].level, Plinth::PL_WARN);
    // The prefix holds no 'y', so the first one found is where the traced text starts.
    size_t at = l[2].text.find('y');
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(l[2].text.substr(at), std::string(4095, 'y'));
  }
}

TEST(PlinthText, TrimSplitAndGuidBytes) {
  EXPECT_EQ(Plinth::Trim(" \t\r\n \n"), "");
  EXPECT_EQ(Plinth::Trim("\t a b \r\n"), "a b");

  struct {
    const char* text;
    const char* delims;
    std::vector<std::string> want;
  } splits[] = {
      {"a,b;c", ",;", {"a", "b", "c"}},
      {"a,b", "", {"a,b"}},
      {"", ",", {""}},
      {"a,,b,", ",", {"a", "", "b", ""}},
      {"abc", ",", {"abc"}},
  };
  // Every character of delims separates on its own, and n separators give n + 1 parts, empty ones
  // included: "a,,b," has three and gives four. The old content of out is replaced.
  for (const auto& s : splits) {
    std::vector<std::string> out{"stale"};
    EXPECT_EQ(Plinth::Split(out, s.text, s.delims), static_cast<int>(s.want.size())) << s.text;
    EXPECT_EQ(out, s.want) << s.text;
  }

  std::string guid;
  // Doubles each hex digit, so byte i must be 0x11 * i: for i = 10 the text is "AA" and the byte
  // 0xAA, which is 170.
  for (int i = 0; i < 16; ++i) guid += "0123456789ABCDEF"[i] + std::string(1, "0123456789ABCDEF"[i]);
  char bytes[16];
  Plinth::ConvertTo16BytesByGUID(guid, bytes);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<unsigned char>(bytes[i]), 0x11 * i) << i;

  char untouched[16];
  // The fill pattern would show any byte written. The hyphenated form has 36 characters, not 32,
  // so it is logged and the buffer stays as it was.
  std::memset(untouched, 0x5A, sizeof untouched);
  Captured cap;
  Plinth::ConvertTo16BytesByGUID("00112233-4455-6677-8899-aabbccddeeff", untouched);
  for (char c : untouched) EXPECT_EQ(c, 0x5A);
  ASSERT_EQ(cap.Lines().size(), 1u);
  EXPECT_NE(cap.Lines()[0].text.find("is not 32 len"), std::string::npos);
  // A null output buffer must be tolerated even when the GUID itself is valid.
  Plinth::ConvertTo16BytesByGUID(guid, nullptr);
  EXPECT_EQ(Plinth::IntToStr(-12), "-12");
}

}  // namespace
