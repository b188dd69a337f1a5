// The clock view's application proxy: its writes reach the "zeto" debug
// channel (level 3, or as text), exceptions the exception channel, and its
// fixed answers.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "MurloProxy4Zeto.h"
#include "VUDOTrace.h"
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

TEST(DialpaneProxy, WritesToTheZetoChannelAndAnswers) {
  ZetoProcessLogInstall(&kHooks);
  MurloProxy4Zeto& p = DialpaneAppProxy();
  EXPECT_EQ(VUDO_util::GetDebugInterface("zeto"), DialpaneZetoChannel());
  Take();
  p.WriteLevel3("three");
  p.WriteText("plain");
  p.WriteDebug("five");
  p.Notify6();
  p.Notify8();
  p.Notify9();
  p.Notify10();
  EXPECT_EQ(
      (std::vector<Line>{
          {ZETO_PLOG_DEBUG, "zeto", "three"}, {ZETO_PLOG_INFO, "zeto", "plain"}, {ZETO_PLOG_DEBUG, "zeto", "five"}}),
      Take());
  p.WriteException("caught");
  const std::vector<Line> ex = Take();
  ASSERT_EQ(1u, ex.size());
  EXPECT_EQ(ZETO_PLOG_ERROR, ex[0].level);
  EXPECT_NE(std::string::npos, ex[0].text.find("caught")) << ex[0].text;
  EXPECT_NE("zeto", ex[0].channel);
  const bool answers[] = {p.Query11(), p.Query12(), p.Query13(), p.Query14(), p.Query15(),
                          p.Query16(), p.Query17(), p.Query18(), p.Query19()};
  for (bool a : answers) EXPECT_TRUE(a);
  EXPECT_FALSE(p.Query20());
  EXPECT_EQ("dialpane", p.GetAppName());
  EXPECT_EQ(3088, p.GetAppProcID());
  ZetoProcessLogInstall(nullptr);
}

}  // namespace
