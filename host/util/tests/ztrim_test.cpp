// ZetoTrim and the command receipt log.
#include <gtest/gtest.h>

#include <cstring>

#include "OnAsnCmdRecvLog.h"
#include "ZetoTrim.h"

// Both functions trim within the caller's buffer and return its start, so after leading blanks are
// cut the text has to sit at the front.
TEST(ZetoTrim, BothEndsInPlace) {
  struct Case {
    const char* in;
    const char* want;
  };
  for (const Case& c : {Case{"  a b \t\r\n", "a b"}, Case{"", ""}, Case{" \t ", ""}, Case{"x", "x"},
                        Case{"\na\\b\\ ", "a\\b\\"}}) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%s", c.in);
    EXPECT_EQ(buf, ZetoTrim(buf));
    EXPECT_STREQ(c.want, buf) << "[" << c.in << "]";
    // Filled again because the first function has already trimmed the buffer.
    std::snprintf(buf, sizeof(buf), "%s", c.in);
    EXPECT_EQ(buf, EmfTrimString(buf));
    EXPECT_STREQ(c.want, buf) << "[" << c.in << "]";
  }
  // Null is handed back as null.
  EXPECT_EQ(nullptr, EmfTrimString(nullptr));
  EXPECT_EQ(nullptr, ZetoTrim(nullptr));
  OnAsnCmdRecvLog(4193195);  // outside a task: only the code is logged
}
