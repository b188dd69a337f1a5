// Client and topology messages (this process is the topology process 51, so
// they are delivered in-process), events and their parameters, attribute
// values.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "AsnCodec.h"
#include "AsnOcts.h"
#include "CmdMSG.h"
#include "TEEventHandler.h"
#include "TEEventMgr.h"
#include "TEValue.h"
#include "VUDOClientStru.h"
#include "VUDOTaskContext.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "asnglobal.h"

using namespace VUDO_util;

namespace {

// Values copied out of a message inside the handler, so the tests can check them later without
// holding on to the message.
struct Seen {
  uint32_t cmd;
  uint16_t dstHandle;
  uint8_t dstTm;
  uint16_t dstTask;
  uint16_t timeout;
  std::string bodyHex;
};
// Guards g_seen, which the handler fills while a test may be polling it from another thread.
std::mutex g_mutex;
std::vector<Seen> g_seen;

std::string Hex(const uint8_t* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

int OnMsg(CmdMSG* m, std::string&, ZetoGnlTask*) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_seen.push_back({m->m_ulCmdCode, m->m_usDstHandle, m->m_ucDstTmId, m->m_usDstTaskId, m->GetTimeoutBE(),
                    Hex(m->Body(), m->BodyLen())});
  return -1;
}

// Polls for up to 250 * 20 ms, or 5 seconds. The lock is released before each sleep so that OnMsg
// can add its entry. More than n messages also count as success.
bool WaitSeen(size_t n) {
  for (int i = 0; i < 250; ++i) {
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      if (g_seen.size() >= n) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The process environment is set up once for the suite, while the list of seen messages is emptied
// before each test, so the counts given to WaitSeen start from zero.
class ClientMsg : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(InitProcessEnv(51, nullptr, true, 2, nullptr, false));
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    // Number 6 ties the tests together: the commands are registered for it, messages are addressed
    // to it, and the event test subscribes with it.
    app->TMInsertTaskMgr(new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 6, 2), false);
    for (uint32_t c : {0x6101u, 0x6102u, 0x6103u}) ZetoTaskCreator::Instance()->RegisterRawCmd(c, 6, nullptr, &OnMsg);
  }
  void SetUp() override {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_seen.clear();
  }
};

TEST_F(ClientMsg, TopologyMessagesNeedATaskAndAMessage) {
  ZetoGnlTask task(nullptr, "t");
  AsnOcts body("hi");
  EXPECT_EQ(static_cast<int>(TE_ERR_SEND_ARG), SendTopoMsg(nullptr, 0x6101, &body));
  EXPECT_EQ(static_cast<int>(TE_ERR_SEND_ARG), SendTopoMsg(&task, 0x6101, nullptr));
  EXPECT_EQ(static_cast<int>(TE_ERR_SEND_ARG), SendTopoMsg(nullptr, 0x6101, &body, 51, 6, 0));
  // Gives a message that was sent despite the error code time to arrive, so that the empty list
  // means something.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    EXPECT_TRUE(g_seen.empty());
  }
  EXPECT_EQ(0, SendTopoMsg(&task, 0x6101, &body));
  EXPECT_EQ(0, SendTopoMsg(&task, 0x6102, &body, 51, 6, 0));
  ASSERT_TRUE(WaitSeen(2));
  std::lock_guard<std::mutex> lock(g_mutex);
  // The order of arrival is not relied on, so the entries are sorted by command before they are
  // checked by index.
  std::sort(g_seen.begin(), g_seen.end(), [](const Seen& a, const Seen& b) { return a.cmd < b.cmd; });
  // The short form goes to any topology process with a 30-second time-out.
  EXPECT_EQ(0x6101u, g_seen[0].cmd);
  EXPECT_EQ(0, g_seen[0].dstHandle);
  EXPECT_EQ(30, g_seen[0].timeout);
  // The DER form of the body: tag 04 for an octet string, length 02, then 68 69 for "hi".
  EXPECT_EQ("04026869", g_seen[0].bodyHex);
  EXPECT_EQ(0x6102u, g_seen[1].cmd);
  EXPECT_EQ(6, g_seen[1].dstTm);
}

TEST_F(ClientMsg, ClientMessagesGoToTheClientProcessANullMessageAsAsnNull) {
  TEClientID id;
  id.m_usProcNumber = 51;
  id.m_usProcInstance = 2;
  EXPECT_EQ(0, SendClientMsg(id, 0x6103, nullptr, 0, true));
  TEClientStru c(9, 1, 2, 51, 0x0011, 6);
  AsnOcts body("x");
  EXPECT_EQ(0, SendClientMsg(c, 0x6103, &body, 0, true, false));
  ASSERT_TRUE(WaitSeen(2));
  std::lock_guard<std::mutex> lock(g_mutex);
  // Both messages carry the same command, so the body has to tell them apart. In descending order
  // "0500", the DER null, comes before the octet string of "x", which starts with "04".
  std::sort(g_seen.begin(), g_seen.end(), [](const Seen& a, const Seen& b) { return a.bodyHex > b.bodyHex; });
  EXPECT_EQ("0500", g_seen[0].bodyHex);
  EXPECT_EQ(2, g_seen[0].dstHandle);
  EXPECT_EQ(6, g_seen[1].dstTm);
  EXPECT_EQ(0x0011, g_seen[1].dstTask);
}

TEST(ClientStru, EqualityAndOrderFollowTheConstructorArguments) {
  // c differs from a only in the last argument, so it also shows that this one takes part in
  // equality and order.
  TEClientStru a(1, 2, 3, 4, 5, 6), b(1, 2, 3, 4, 5, 6), c(1, 2, 3, 4, 5, 7);
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a != c);
  EXPECT_TRUE(a < c);
  EXPECT_FALSE(c < a);
  EXPECT_EQ(4, a.m_usProcNumber);
  EXPECT_EQ(5, a.m_usExtraWord);
  // Process number (4th argument) decides before the extra word (5th).
  EXPECT_TRUE(TEClientStru(1, 2, 3, 4, 9, 0) < TEClientStru(1, 2, 3, 5, 0, 0));
}

TEST(AttribValue, EachKindFillsExactlyOneMember) {
  struct Case {
    TEValue v;
    int member;  // 0 int, 1 str, 2 float
  };
  // The kind depends on the C++ type of the argument: a std::string or an empty value fills the
  // string, but a string literal fills the integer. A double fills the float member, while a long
  // double fills the integer.
  std::vector<Case> cases{{TEValue(2.5), 2},
                          {TEValue(1.5f), 2},
                          {TEValue(std::string("s")), 1},
                          {TEValue(), 1},
                          {TEValue("cp"), 0},
                          {TEValue(42), 0},
                          {TEValue(7ul), 0},
                          {TEValue(static_cast<long double>(3)), 0}};
  for (size_t i = 0; i < cases.size(); ++i) {
    AsnAttribValue a;
    a.attribID = 9;
    SetAsn1Value(a, cases[i].v);
    EXPECT_EQ(cases[i].member == 0, a.intValue.get() != nullptr) << i;
    EXPECT_EQ(cases[i].member == 1, a.strValue.get() != nullptr) << i;
    EXPECT_EQ(cases[i].member == 2, a.floatValue.get() != nullptr) << i;
    EXPECT_EQ(9, static_cast<long long>(a.attribID)) << i;
  }
  AsnAttribValue a;
  SetAsn1Value(a, TEValue(2.5));
  // The float member holds text, so it is compared with the value's own string form rather than as
  // a number.
  EXPECT_EQ(std::string(TEValue(2.5).As_TEString()), std::string(a.floatValue->c_str(), a.floatValue->Len()));
  SetAsn1Value(a, TEValue(42));
  EXPECT_EQ(42, static_cast<long long>(*a.intValue));
  // The object already holds 42 here, so this shows that a second value replaces the first.
  SetAsn1Value(a, TEValue(43));
  EXPECT_EQ(43, static_cast<long long>(*a.intValue));
}

TEST(UtilEventParam, FlagsAreSetReadCopiedAndKeptOnEmptyAssignment) {
  TEUtilEventParam p;
  // The entry put in beforehand shows that a failed read leaves the vector alone, while the
  // successful one below replaces its content.
  std::vector<std::pair<std::string, std::string>> out{{"x", "y"}};
  EXPECT_FALSE(p.GetTaskFlagPairVec(out));
  EXPECT_EQ(1u, out.size());
  p.SetTaskFlagPair("a", "1");
  p.SetTaskFlagPair("b", "2");
  // Setting "a" again overwrites its value and adds no second entry, so two pairs come back.
  p.SetTaskFlagPair("a", "3");
  ASSERT_TRUE(p.GetTaskFlagPairVec(out));
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"a", "3"}, {"b", "2"}}), out);
  EXPECT_EQ("", p.GetTaskFlagDec("c"));
  TEUtilEventParam copy(p);
  EXPECT_EQ("2", copy.GetTaskFlagDec("b"));
  TEUtilEventParam empty;
  // Assigning a parameter without flags does not clear the target: "a" still reads "3" afterwards.
  copy = empty;
  EXPECT_EQ("3", copy.GetTaskFlagDec("a"));

  // While this context exists, a parameter built without arguments takes over its flags; nothing
  // is passed to fromTask by hand.
  TETaskContext ctx(nullptr);
  ctx.SetTaskFlag("trace", "on");
  TEUtilEventParam fromTask;
  EXPECT_EQ("on", fromTask.GetTaskFlagDec("trace"));
}

// `thread` and `value` are plain fields written before `calls` is raised. A test that first sees
// the new count in the atomic may then read them without a lock, so the increment has to stay
// last. The return value 5 lets a test see that an answer came from this handler.
class Recorder : public TEEventHandler {
 public:
  int ReceiveEvent(unsigned long, unsigned long, TEEventParam* param) override {
    thread = std::this_thread::get_id();
    if (auto* c = dynamic_cast<TECommonEvtPrm*>(param)) value = c->m_ulValue;
    calls.fetch_add(1);
    return 5;
  }
  std::atomic<int> calls{0};
  std::thread::id thread;
  unsigned long value = 0;
};

TEST_F(ClientMsg, EventsDispatchInTheCallerOnlyInsideAnEventReportTask) {
  Recorder r;
  TEEventMgr* mgr = TEEventMgr::Instance();
  ASSERT_NE(nullptr, mgr);
  mgr->SubscibeEvent(&r, 0x9001, 6, 0);

  // The handler's 5 comes back as the result, so the call ran in this thread and was complete on
  // return.
  EXPECT_EQ(5, CfgSendEvent(0x9001, 77, nullptr, nullptr));
  EXPECT_EQ(1, r.calls.load());
  EXPECT_EQ(77u, r.value);
  EXPECT_EQ(std::this_thread::get_id(), r.thread);

  {
    TETaskContext ctx(nullptr);
    // This description makes PostEvent call the handler directly and return its result. The block
    // ends the context before the next one, with another description, begins.
    ctx.SetMissionDesc("EventReport");
    EXPECT_EQ(5, TransTEEventMgr::Instance()->PostEvent(0x9001, 0, new TECommonEvtPrm(1, nullptr, nullptr)));
    EXPECT_EQ(2, r.calls.load()) << "handled before PostEvent returned";
    EXPECT_EQ(std::this_thread::get_id(), r.thread);
  }
  {
    TETaskContext ctx(nullptr);
    ctx.SetMissionDesc("Other");
    TransTEEventMgr::Instance()->PostEvent(0x9001, 0, new TECommonEvtPrm(2, nullptr, nullptr));
  }
  // The third event is handled on another thread, so the test waits up to 5 seconds for the count.
  for (int i = 0; i < 250 && r.calls.load() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(3, r.calls.load());
  EXPECT_NE(std::this_thread::get_id(), r.thread) << "queued for the handler's task manager";
  // r is a local object, so it has to be unsubscribed before it goes out of scope.
  mgr->UnSubscibeEvent(&r, 0);
}

}  // namespace
