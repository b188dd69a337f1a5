// The small conversions and the debug channel's fallback.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "AsnOcts.h"
#include "OutlanderUtil.h"
#include "VUDOTrace.h"

namespace {

// Checks the port and octet conversions, and the trace output with its fallback channel. The trace
// tests install Watch, clear the shared list, act, and take the observer off before reading; the
// mutex guards the list on each access.
std::mutex g_mutex;
std::vector<std::string> g_lines;
void Watch(const char* channel, int level, const std::string& text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.push_back(std::string(channel) + "/" + std::to_string(level) + " " + text);
}
std::vector<std::string> Lines() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_lines;
}
void ClearLines() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.clear();
}

TEST(OutlanderUtil, ConvertPortStatus) {
  // Only 1 gives 1, and 2 and 7 give 0; the rest, zero and a negative value included, fall to 2.
  const std::vector<std::pair<int, int>> cases = {{1, 1}, {2, 0}, {7, 0}, {3, 2}, {4, 2},
                                                  {5, 2}, {6, 2}, {8, 2}, {0, 2}, {-1, 2}};
  for (auto [in, want] : cases) EXPECT_EQ(ConvertPortStatus(in), want) << in;
}

TEST(OutlanderUtil, PortStrUIDAndOctetText) {
  EXPECT_EQ(MakePortStrUID(5, 3), "NE=5,LP=||3|");
  EXPECT_EQ(MakePortStrUID(-1, 0), "NE=-1,LP=||0|");
  // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
  EXPECT_EQ(MakePortStrUID(-2147483647 - 1, 2147483647), "NE=-2147483648,LP=||2147483647|");
  EXPECT_EQ(AsnOctsToString(AsnOcts()), "");
  // The length 3 is given because the text would otherwise end at the zero byte after "a".
  EXPECT_EQ(AsnOctsToString(AsnOcts(std::string("a\0b", 3))), std::string("a\0b", 3));
}

TEST(OutlanderUtil, DumpHeadsThePrintedValueWithItsTypeName) {
  SetOutlanderLineObserver(&Watch);
  ClearLines();
  const AsnOcts value(std::string("abc"));
  OutlanderDumpToDefault(&value);
  OutlanderDumpToDefault(nullptr);
  SetOutlanderLineObserver(nullptr);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"default/3 " + std::string(value.typeName()) + "\n" +
                                                   VUDO_util::toString(value),
                                               "default/3 ASN is NULL"}));
}

VUDO_util::TEDebugInterface* NoChannel(const char*) { return nullptr; }

TEST(OutlanderUtil, DebugChannelFallsBackToTheDefaultOneWhenTheHostHasNone) {
  SetOutlanderLineObserver(&Watch);
  ClearLines();
  SetOutlanderDebugLookup(&NoChannel);
  EXPECT_EQ(GetOutlanderDebugInterface(), VUDO_util::GetDefaultDebugInterface());
  OutlanderTrace(1, "line %d", 7);
  // Null brings back the normal lookup. The fallback was not remembered, so the next call finds
  // the real channel.
  SetOutlanderDebugLookup(nullptr);
  VUDO_util::TEDebugInterface* real = GetOutlanderDebugInterface();
  ASSERT_NE(real, nullptr);
  EXPECT_EQ(real->GetName(), "outlander");
  EXPECT_EQ(real, GetOutlanderDebugInterface());
  SetOutlanderLineObserver(nullptr);
  std::vector<std::string> l = Lines();
  // At least two lines, so that the first, the assertion, and the last, the traced text, are
  // different ones.
  ASSERT_GE(l.size(), 2u);
  EXPECT_EQ(l[0].rfind("default/1 ASSERT: file outlander_util, line ", 0), 0u) << l[0];
  EXPECT_NE(l[0].find(" assertion failed for 'NULL != pDbgLog'.\n"), std::string::npos);
  EXPECT_EQ(l.back(), "default/1 line 7");
}

}  // namespace
