// The four levels onto the default debug channel, and the length limit.
#include "SimpleLog.h"

#include <gtest/gtest.h>

#include "UtilTestLog.h"

using NS_SIMPLELOG::LOG_LEVEL;
using NS_SIMPLELOG::Simple;

TEST(SimpleLog, LevelsMapOntoTheChannel) {
  struct Case {
    int level;
    const char* written;  // log level word, nullptr: nothing
  };
  // Channel level 0 is an error line without a code, which the log writes as a warning.
  for (const Case& c : {Case{0, ",Debug,"}, Case{1, ",Info ,"}, Case{2, ",Warn ,"}, Case{3, ",Warn ,"},
                        Case{4, nullptr}, Case{-1, nullptr}}) {
    const size_t mark = utiltest::Mark();
    Simple::PrintfTrace(static_cast<LOG_LEVEL>(c.level), "jot %d", c.level + 100);
    const std::string line = utiltest::LineWith(utiltest::Since(mark), "jot " + std::to_string(c.level + 100));
    if (c.written == nullptr) {
      EXPECT_TRUE(line.empty()) << c.level;
      EXPECT_FALSE(Simple::IsEnableTrace(static_cast<LOG_LEVEL>(c.level)));
    } else {
      EXPECT_NE(std::string::npos, line.find(c.written)) << c.level << ": " << line;
      EXPECT_TRUE(Simple::IsEnableTrace(static_cast<LOG_LEVEL>(c.level))) << c.level;
    }
  }
}

TEST(SimpleLog, LongTextIsCut) {
  const size_t mark = utiltest::Mark();
  const std::string big(5000, 'z');
  Simple::PrintfTrace(NS_SIMPLELOG::LOG_LEVEL_FATAL, "%s", big.c_str());
  const std::string line = utiltest::LineWith(utiltest::Since(mark), "zzzz");
  EXPECT_NE(std::string::npos, line.find(std::string(4195, 'z')));
  EXPECT_EQ(std::string::npos, line.find(std::string(4196, 'z')));
}
