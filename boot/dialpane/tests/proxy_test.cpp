// The clock view's application proxy as the host reaches it: the host's
// lines on the "zeto" debug channel (level 3, or as text), its error lines
// on the exception channel.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "MurloProxy4Zeto.h"
#include "VUDODebugTask.h"
#include "VUDOTrace.h"
#include "ZetoHostLog.h"
#include "ZetoProcessLog.h"

namespace {

struct Line {
  int level;
  std::string channel, text;
  bool operator==(const Line& o) const { return level == o.level && channel == o.channel && text == o.text; }
};
std::mutex g_mutex;
std::vector<Line> g_lines;

void Write(int level, const std::string& text, const char* file, const char*, int) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.push_back({level, file != nullptr ? file : "", text});
}
bool Enabled(int) { return true; }
void Start(const char*, int) {}
void End() {}
const ZetoProcessLogHooks kHooks = {&Write, &Enabled, &Start, &End};

std::vector<Line> Take() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<Line> out;
  out.swap(g_lines);
  return out;
}

// The host hands its lines to the clock view's proxy from ZETOUtilInit on:
// each level to the "zeto" channel (errors to the exception channel), none
// to standard error.
TEST(DialpaneProxy, TheHostWritesThroughIt) {
  ZetoProcessLogInstall(&kHooks);
  EXPECT_EQ(static_cast<AppProxy4Zeto*>(&DialpaneAppProxy()), AppProxy4Zeto::Instance());
  ZetoHostLogSetLevel(ZETO_HLOG_TRACE);
  ASSERT_TRUE(ZETOUtilInit(false));
  EXPECT_EQ(VUDO_util::GetDebugInterface("zeto"), DialpaneZetoChannel());
  EXPECT_EQ((std::vector<Line>{{ZETO_PLOG_INFO, "zeto", "INFO util: host lines go to the application proxy"}}), Take());

  const struct {
    int level;
    Line line;
  } cases[] = {
      {ZETO_HLOG_TRACE, {ZETO_PLOG_DEBUG, "zeto", "TRACE t: line"}},
      {ZETO_HLOG_DEBUG, {ZETO_PLOG_DEBUG, "zeto", "DEBUG t: line"}},
      {ZETO_HLOG_INFO, {ZETO_PLOG_INFO, "zeto", "INFO t: line"}},
      {ZETO_HLOG_WARN, {ZETO_PLOG_INFO, "zeto", "WARN t: line"}},
  };
  for (const auto& c : cases) {
    ZetoHostLog(c.level, "t", "line");
    EXPECT_EQ(std::vector<Line>{c.line}, Take()) << c.level;
  }
  for (int level : {ZETO_HLOG_ERROR, ZETO_HLOG_FATAL}) {
    ZetoHostLog(level, "t", "caught");
    const std::vector<Line> ex = Take();
    ASSERT_EQ(1u, ex.size()) << level;
    EXPECT_EQ(ZETO_PLOG_ERROR, ex[0].level);
    EXPECT_NE(std::string::npos, ex[0].text.find("t: caught")) << ex[0].text;
    EXPECT_NE("zeto", ex[0].channel);
  }
  ZetoHostLogSetLevel(ZETO_HLOG_INFO);
  ZetoProcessLogInstall(nullptr);
}

}  // namespace
