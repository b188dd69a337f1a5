#include "ZetoHostLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::vector<std::string> g_lines;
void Sink(int level, const char* component, const char* text) {
  g_lines.push_back(std::to_string(level) + " " + component + " " + text);
}
}  // namespace

TEST(ZetoHostLog, ThresholdAndSink) {
  ZetoHostLogSetSink(&Sink);
  ZetoHostLogSetLevel(ZETO_HLOG_WARN);
  ZetoHostLog(ZETO_HLOG_INFO, "t", "dropped %d", 1);
  ZetoHostLog(ZETO_HLOG_ERROR, "t", "kept %s 0x%08X", "code", 0x1234u);
  ZetoHostLog(ZETO_HLOG_WARN, nullptr, "no component");
  ZetoHostLogSetSink(nullptr);
  ZetoHostLogSetLevel(ZETO_HLOG_INFO);
  ASSERT_EQ(g_lines.size(), 2u);
  EXPECT_EQ(g_lines[0], "5 t kept code 0x00001234");
  EXPECT_EQ(g_lines[1], "4 host no component");
}
