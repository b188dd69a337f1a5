// The trace object: levels, location and the length limit.
#include <gtest/gtest.h>

#include "AsnInt.h"
#include "TEDbgHelper.h"
#include "UtilTestLog.h"

using ns_utility::TEDbgHelper;

TEST(DbgHelper, LevelsGoToTheirLogLevels) {
  struct Case {
    int level;
    const char* logLevel;
    bool code;
  };
  // Levels 0 to 2 each have their own log level; anything else, even -1, goes to Debug. The last
  // column marks the one level whose line carries an error code.
  for (const Case& c : {Case{0, ",Error,", true}, Case{1, ",Warn ,", false}, Case{2, ",Info ,", false},
                        Case{3, ",Debug,", false}, Case{7, ",Debug,", false}, Case{-1, ",Debug,", false}}) {
    const size_t mark = utiltest::Mark();
    // The level number in the text ties each log line to its case.
    const std::string text = "level-case " + std::to_string(c.level);
    TEDbgHelper("toolwell", "INFO", "toolwell_unity", 42).TraceInfo(c.level, text);
    const std::string line = utiltest::LineWith(utiltest::Since(mark), "toolwell " + text);
    ASSERT_FALSE(line.empty()) << c.level;
    EXPECT_NE(std::string::npos, line.find(c.logLevel)) << line;
    EXPECT_NE(std::string::npos, line.find("toolwell_unity")) << line;
    EXPECT_EQ(c.code, line.find("ErrorCode: 0xFFFFFFFF") != std::string::npos) << line;
  }
}

TEST(DbgHelper, PrintfCutsAt4095AndSaysSo) {
  const size_t mark = utiltest::Mark();
  // 5000 characters exceed the 4096-byte buffer, which keeps one byte for the terminator.
  const std::string big(5000, 'q');
  // The null file name also checks that the constructor accepts one.
  TEDbgHelper("satchel", "INFO", nullptr, 7).PrintfTrace(1, "%s", big.c_str());
  const auto lines = utiltest::Since(mark);
  const std::string line = utiltest::LineWith(lines, "satchel qqq");
  ASSERT_FALSE(line.empty());
  EXPECT_NE(std::string::npos, line.find("satchel " + std::string(4095, 'q')));
  // Together with the check above this fixes the cut at exactly 4095 characters.
  EXPECT_EQ(std::string::npos, line.find(std::string(4096, 'q')));
  EXPECT_TRUE(utiltest::Has(lines, "vsnprintf_s failed at line 101 errno:"));

  const size_t mark2 = utiltest::Mark();
  // A null format must write nothing; the count of one below covers both calls, so an extra line
  // from this one would fail it.
  TEDbgHelper("satchel", "INFO", nullptr, 7).PrintfTrace(1, nullptr);
  TEDbgHelper("satchel", "INFO", nullptr, 7).PrintfTrace(2, "n=%d", 5);
  const auto lines2 = utiltest::Since(mark2);
  EXPECT_TRUE(utiltest::Has(lines2, "satchel n=5"));
  EXPECT_EQ(1, utiltest::Count(lines2, "satchel"));
}

TEST(DbgHelper, AsnValueAtInfo) {
  const size_t mark = utiltest::Mark();
  AsnInt v(1234567);
  // TraceAsn takes no level: it writes the value's text at level 2, hence the Info check.
  TEDbgHelper("translet", "INFO", "translet_unity", 9).TraceAsn(v);
  const std::string line = utiltest::LineWith(utiltest::Since(mark), "translet ");
  EXPECT_NE(std::string::npos, line.find("1234567")) << line;
  EXPECT_NE(std::string::npos, line.find(",Info ,")) << line;
}
