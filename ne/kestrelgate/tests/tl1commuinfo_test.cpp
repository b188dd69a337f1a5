// The TL1 receive state of one NE behind one connection: multi-part
// messages joined by ctag and by command key and ATAG, and what a GNE that
// never ends its messages can make it hold (count, bytes, age).
#include "tl1commuinfo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ZetoClock.h"
#include "lyrexadapter_module.h"
#include "support/TraceCapture.h"
#include "tl1parserbase.h"

namespace {

using namespace std::chrono_literals;

// The drop warnings are limited on the host clock: each test moves it past
// the limit's interval before it counts them.
class Tl1Commu : public kgtest::TracedTest {
 protected:
  void SetUp() override {
    kgtest::TracedTest::SetUp();
    LyrexAdapter::ResetSettings();
    zeto::SetClock(&clock);
  }
  void TearDown() override {
    zeto::SetClock(nullptr);
    LyrexAdapter::ResetSettings();
    kgtest::TracedTest::TearDown();
  }
  static int Warnings() {
    int n = 0;
    for (const std::string& l : kgtest::TraceCapture::Lines()) n += l.find("partial messages") != std::string::npos;
    return n;
  }
  // One clock for every test, so that it never goes back for the limit.
  static zeto::ManualClock& TestClock() {
    static zeto::ManualClock c;
    return c;
  }
  zeto::ManualClock& clock = TestClock();
};

const char kHead[] = "\r\n\n   NE-A 26-12-28 10:20:30\r\n";

// A parsed frame the caller hands on.
ZetoTL1Data* Parsed(const std::string& text) {
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  auto* d = new ZetoTL1Data();
  EXPECT_TRUE(ZetoTL1Parser::Instance()->parse(buf.data(), *d)) << text.substr(0, 80);
  return d;
}

// A response part of ctag with `lines` parameter lines of `width` bytes,
// the last part when `last`.
std::string Response(unsigned ctag, bool last, int lines = 1, size_t width = 8) {
  std::string t = std::string(kHead) + "M  " + std::to_string(ctag) + " COMPLD\r\n";
  for (int i = 0; i < lines; ++i) t += "   \"" + std::string(width, 'x') + "\"\r\n";
  return t + (last ? ";" : ">");
}

std::string Alarm(unsigned atag, bool last) {
  return std::string(kHead) + "*C " + std::to_string(atag) + " REPT ALM EQPT\r\n   \"1-1:CR\"\r\n" + (last ? ";" : ">");
}

TEST_F(Tl1Commu, PartsJoinedByCtagAndAtag) {
  ZetoTL1CommuInfo info;
  EXPECT_EQ(nullptr, info.AddFrame(Parsed(Response(5, false))));
  EXPECT_EQ(nullptr, info.AddFrame(Parsed(Alarm(7, false))));
  EXPECT_EQ(nullptr, info.AddFrame(Parsed(Response(6, false))));
  EXPECT_EQ(3u, info.PartialCount());
  std::unique_ptr<ZetoTL1Data> whole(info.AddFrame(Parsed(Response(5, true, 2))));
  ASSERT_NE(nullptr, whole);
  EXPECT_TRUE(whole->m_bComplete);
  EXPECT_EQ(3u, whole->paramLines().size());
  whole.reset(info.AddFrame(Parsed(Alarm(7, true))));
  ASSERT_NE(nullptr, whole);
  EXPECT_EQ(2u, whole->paramLines().size());
  EXPECT_EQ(1u, info.PartialCount());
  // A single-frame message passes straight through.
  whole.reset(info.AddFrame(Parsed(Response(9, true))));
  ASSERT_NE(nullptr, whole);
  EXPECT_EQ(1u, info.PartialCount());
  // An autonomous frame without its command is reported as an assertion.
  auto* keyless = new ZetoTL1Data();
  keyless->m_msgType = ZetoTL1_AUTO;
  keyless->m_bComplete = true;
  kgtest::TraceCapture::Clear();
  whole.reset(info.AddFrame(keyless));
  EXPECT_TRUE(kgtest::TraceCapture::Has("REASON: 从ZetoTL1Data中取COMMANDCODE对应的命令值为空 ."));
  // The aging of a map with an entry without an object reports it and goes on.
  ACE_Thread_Mutex lock;
  std::map<int, ZetoTL1CommuInfo*> infos{{1, nullptr}};
  RefreshInfo(lock, infos, [](int) {});
  EXPECT_EQ(1u, infos.size());
  EXPECT_TRUE(kgtest::TraceCapture::Has(
      "assertion failed for 'pData'.\n REASON: 用模板函数RefreshInfo更新对象的信息时，对象指针为空 ."));
}

// A GNE that starts 10,000 responses (or alarms) and ends none: the oldest
// go, a warning says so (not once per drop), and the last parts of the
// dropped ones are not taken for whole messages.
TEST_F(Tl1Commu, PartialMessagesBoundedInCount) {
  struct Case {
    const char* name;
    std::string (*part)(unsigned, bool);
  } cases[] = {
      {"responses", [](unsigned n, bool last) { return Response(n, last); }},
      {"alarms", [](unsigned n, bool last) { return Alarm(n, last); }},
  };
  for (const Case& c : cases) {
    clock.Advance(11s);
    kgtest::TraceCapture::Clear();
    ZetoTL1CommuInfo info;
    const unsigned n = 10000;
    for (unsigned i = 1; i <= n; ++i) EXPECT_EQ(nullptr, info.AddFrame(Parsed(c.part(i, false)))) << c.name;
    EXPECT_EQ(size_t(LyrexAdapter::g_nTL1PartialMsgMax), info.PartialCount()) << c.name;
    EXPECT_LE(info.PartialBytes(), size_t(LyrexAdapter::g_nTL1PartialMsgMax) * c.part(n, false).size()) << c.name;
    EXPECT_EQ(1, Warnings()) << c.name;
    // The oldest kept mark: its last part is dropped too.
    const unsigned droppedLately = n - unsigned(LyrexAdapter::g_nTL1PartialMsgMax);
    EXPECT_EQ(nullptr, info.AddFrame(Parsed(c.part(droppedLately, true)))) << c.name;
    // The newest is still whole.
    std::unique_ptr<ZetoTL1Data> whole(info.AddFrame(Parsed(c.part(n, true))));
    ASSERT_NE(nullptr, whole) << c.name;
    EXPECT_EQ(2u, whole->paramLines().size()) << c.name;
    EXPECT_EQ(size_t(LyrexAdapter::g_nTL1PartialMsgMax) - 1, info.PartialCount()) << c.name;
  }
}

// Responses and autonomous messages are held to the most each on their own:
// alarms a GNE leaves open never push out the responses requests await.
TEST_F(Tl1Commu, ResponsesAndAlarmsBoundedApart) {
  LyrexAdapter::g_nTL1PartialMsgMax = 4;
  ZetoTL1CommuInfo info;
  for (unsigned i = 1; i <= 4; ++i) EXPECT_EQ(nullptr, info.AddFrame(Parsed(Response(i, false))));
  for (unsigned i = 1; i <= 6; ++i) EXPECT_EQ(nullptr, info.AddFrame(Parsed(Alarm(i, false))));
  EXPECT_EQ(8u, info.PartialCount());
  for (unsigned i = 1; i <= 4; ++i) {
    std::unique_ptr<ZetoTL1Data> whole(info.AddFrame(Parsed(Response(i, true))));
    ASSERT_NE(nullptr, whole) << i;
    EXPECT_EQ(2u, whole->paramLines().size()) << i;
  }
  EXPECT_EQ(4u, info.PartialCount());
  // The two oldest alarms were dropped, the four newest are whole.
  EXPECT_EQ(nullptr, info.AddFrame(Parsed(Alarm(2, true))));
  std::unique_ptr<ZetoTL1Data> alarm(info.AddFrame(Parsed(Alarm(3, true))));
  EXPECT_NE(nullptr, alarm);
}

// One ctag fed a part between every two recycling ticks (every 200 s) lives
// on: each part renews its keep time, and it holds no more than the most
// bytes. Without further parts it goes at the second tick after the last.
// A response in three parts under one ctag comes out after the third, with
// the lines and text of all three in arrival order and the last part's keep
// time and completion code; the first's ctag is kept under its signed value.
// Frames of other types are deleted and give nothing.
TEST_F(Tl1Commu, ThreePartsJoinedInOrderWithTheLastPartsCodes) {
  auto part = [](const char* code, const char* line, bool last) {
    return std::string(kHead) + "M  77 " + code + "\r\n   \"" + line + "\"\r\n" + (last ? ";" : ">");
  };
  ZetoTL1CommuInfo info;
  EXPECT_EQ(nullptr, info.AddFrame(Parsed(part("PRTL", "first", false))));
  info.RecycleFrames();  // the stored part ages to 900
  EXPECT_EQ(nullptr, info.AddFrame(Parsed(part("PRTL", "second", false))));
  info.RecycleFrames();
  EXPECT_EQ(1u, info.PartialCount());
  std::unique_ptr<ZetoTL1Data> whole(info.AddFrame(Parsed(part("DENY", "third", true))));
  ASSERT_NE(nullptr, whole);
  EXPECT_EQ(0u, info.PartialCount());
  EXPECT_EQ(3u, whole->paramLines().size());
  ASSERT_NE(nullptr, whole->m_pRawText);
  const std::string& text = *whole->m_pRawText;
  const size_t first = text.find("first"), second = text.find("second"), third = text.find("third");
  ASSERT_NE(std::string::npos, third);
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_EQ(ZetoTL1_DENY, whole->m_completeCode);
  EXPECT_EQ(1800, whole->keepTime());
  EXPECT_EQ(77u, whole->m_ctag);

  for (ZetoTL1MSGTYPE type : {ZetoTL1_INPUT, ZetoTL1_ACK, ZetoTL1_NONE}) {
    auto* other = new ZetoTL1Data();
    other->m_msgType = type;
    EXPECT_EQ(nullptr, info.AddFrame(other)) << type;
  }
  EXPECT_EQ(0u, info.PartialCount());
}

TEST_F(Tl1Commu, OneCtagFedAgesFromItsLastPartAndStaysBounded) {
  ZetoTL1CommuInfo info;
  const std::string part = Response(42, false, 18, 250);  // under the 5 KB a response body may hold
  const size_t most = size_t(LyrexAdapter::g_nTL1PartialKBMax) * 1024;
  EXPECT_EQ(nullptr, info.AddFrame(Parsed(part)));
  for (int tick = 0; tick < 4; ++tick) {
    EXPECT_EQ(nullptr, info.AddFrame(Parsed(part)));
    EXPECT_LE(info.PartialBytes(), most);
    info.RecycleFrames();
    EXPECT_EQ(1u, info.PartialCount()) << tick;
  }
  // 1800 s of keep time from the last part, less 900 per tick.
  info.RecycleFrames();
  EXPECT_EQ(0u, info.PartialCount());
  EXPECT_EQ(0u, info.PartialBytes());
  // With a smaller bound, the one message over it is dropped, and so are its
  // further parts and its end.
  LyrexAdapter::g_nTL1PartialKBMax = 256;
  clock.Advance(11s);
  kgtest::TraceCapture::Clear();
  for (int i = 0; i < 80; ++i) {
    EXPECT_EQ(nullptr, info.AddFrame(Parsed(part)));
    EXPECT_LE(info.PartialBytes(), size_t(256) * 1024);
  }
  EXPECT_TRUE(kgtest::TraceCapture::Has("one message over the most bytes"));
  EXPECT_EQ(0u, info.PartialCount());
  EXPECT_EQ(nullptr, info.AddFrame(Parsed(Response(42, true))));
  // Once its end was seen the ctag starts afresh.
  std::unique_ptr<ZetoTL1Data> whole(info.AddFrame(Parsed(Response(42, true))));
  EXPECT_NE(nullptr, whole);
}

}  // namespace
