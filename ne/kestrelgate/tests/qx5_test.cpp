// The Qx5 road against a GNE stand-in on a loopback TCP port: stream
// parsing (result table), serials, the send checks (GNE, connection, NMID,
// login) and the bytes sent, a request of three commands answered in
// several streams and parts (one adapter call, commands in sending order),
// reports by code and in batches, the response assembly's cap and 900 s
// sweep on the injected clock, and where assembly and hand-over run (the
// NE's assembly thread, then the framework's response workers).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "VUDOEmsUtilAgent.h"
#include "VUDOMitLockErrMgr.h"
#include "ZetoAdapter.h"
#include "ZetoClock.h"
#include "ZetoConnector.h"
#include "ZetoMessage.h"
#include "ZetoProcess.h"
#include "lyrexadapter_module.h"
#include "lyrexadapterpublic.h"
#include "lyrexprotocolmgr.h"
#include "qx5adapter.h"
#include "qx5message.h"
#include "qx5msgassemblemgr.h"
#include "qxgnesim.h"
#include "qxthreadinfo.h"
#include "support/Adapters.h"
#include "support/NeProxies.h"
#include "support/TraceCapture.h"

namespace {

using namespace std::chrono_literals;
using namespace qxtest;

constexpr uint32_t kGne = 0x00090001;
constexpr uint32_t kNe = 0x00090002;
constexpr uint32_t kOtherGne = 0x000A0001;
constexpr uint32_t kPreconfigured = 0x00090007;
constexpr uint32_t kVersion = 0x05240000;

// The hosting module (NE versions, preconfigured NEs, logical id = physical
// id) and its logins; both live as long as the process (the framework keeps
// their addresses).
kgtest::TestNes& TheNes() {
  static kgtest::TestNes* p = [] {
    auto* nes = new kgtest::TestNes(kVersion);
    nes->ProtocolTypes([](unsigned long) { return 3; }).SamePhysicalIds();
    nes->AddPreconfigured(kPreconfigured);
    return nes;
  }();
  return *p;
}
kgtest::TestLogins& TheLogins() {
  static kgtest::TestLogins* p = new kgtest::TestLogins();
  return *p;
}

std::string Cmd(uint32_t serial, uint16_t control, uint16_t code, const std::string& params) {
  return Be32(serial) + Be16(control) + Be16(code) + Be32(uint32_t(params.size())) + params;
}
TEByteVec Bytes(const std::string& s) { return TEByteVec(s.begin(), s.end()); }

// Reports as the adapters receive them.
class Reports : public TEQx5ReportAdapter {
 public:
  int HandleReportCommand(unsigned long ne, TEQx5Command* c) override {
    std::lock_guard<std::mutex> l(m);
    seen.push_back(name + ":" + std::to_string(ne) + ":" + std::to_string(c->m_usCmdCode));
    cv.notify_all();
    return 0;
  }
  int HandleReportCommand(unsigned long ne, std::list<TEQx5Command*>& cmds) override {
    std::lock_guard<std::mutex> l(m);
    seen.push_back(name + " batch:" + std::to_string(ne) + ":" + std::to_string(cmds.size()));
    cv.notify_all();
    return 0;
  }
  std::string name;
  static std::mutex m;
  static std::condition_variable cv;
  static std::vector<std::string> seen;
  static bool Wait(size_t n) {
    std::unique_lock<std::mutex> l(m);
    return cv.wait_for(l, 5s, [&] { return seen.size() >= n; });
  }
};
std::mutex Reports::m;
std::condition_variable Reports::cv;
std::vector<std::string> Reports::seen;

std::string Hex(unsigned long v) {
  char b[24];
  std::snprintf(b, sizeof b, "%#lx", v);
  return b;
}

class Qx5 : public ::testing::Test {
 protected:
  void SetUp() override {
    TheNes();
    TheLogins().loggedIn = true;
    LyrexAdapter::ResetSettings();
    TELyrexProtocolMgr::Destroy();
    ZetoConnectorMgr::Instance()->SetBackoff(20, 200);
    std::lock_guard<std::mutex> l(Reports::m);
    Reports::seen.clear();
  }
  void TearDown() override {
    TELyrexProtocolMgr::Destroy();
    ZetoConnectorMgr::Destroy();
    zeto::SetClock(nullptr);
    LyrexAdapter::ResetSettings();
  }
  TELyrexProtocolMgrImpl_* Start() {
    TELyrexProtocolMgrImpl_* m = TELyrexProtocolMgr::Instance();
    m->Init();
    return m;
  }
  int Connect(GneSim& sim, unsigned long target, int protType = 1) {
    EXPECT_EQ(0, ZetoConnectorMgr::Instance()->Open(0, target, "127.0.0.1", sim.Port(), protType, 0, &handler));
    for (int i = 0; i < 500 && (HandleOf(target) < 0 || sim.Connections() == 0); ++i) std::this_thread::sleep_for(10ms);
    return HandleOf(target);
  }
  static int HandleOf(unsigned long target) {
    ZetoConnector* c = ZetoConnectorMgr::Instance()->FindExact(0, target);
    if (c == nullptr) return -1;
    const int h = c->GetHandle();
    ZetoConnectorMgr::Instance()->Release(c);
    return h;
  }
  // A parsed stream: result, type and commands.
  struct Parsed {
    uint32_t rc;
    int type;
    std::vector<std::string> cmds;
  };
  Parsed Parse(int handle, uint32_t ne, const std::string& stream) {
    TEQx5Message m(false);
    m.SetNeId(ne, 1);
    Parsed p{m.InitMessage(handle, Bytes(stream)), m.GetType(), {}};
    for (TEQx5Command* c : m.Commands())
      p.cmds.push_back(std::to_string(c->m_ullSerial) + "/" + std::to_string(c->m_usCmdCode) + "/" +
                       std::to_string(c->m_usResult) + "/" + std::string(c->m_Data.begin(), c->m_Data.end()));
    return p;
  }
  void UseClock() { zeto::SetClock(&clock); }
  zeto::ManualClock clock;  // outlives the manager's reactor
  TEQxConnectionHandler handler;
};

TEST_F(Qx5, StreamsParseByTheResultTable) {
  GneSim sim(kGne), other(kOtherGne);
  LyrexAdapter::g_bNoApplyNMID = true;
  TELyrexProtocolMgrImpl_* m = Start();
  const int h = Connect(sim, kGne);
  const int hOther = Connect(other, kOtherGne);
  ASSERT_GE(h, 0);
  m->RegisterCommu(kNe, kGne, 0);
  const std::string v = Be32(kVersion);
  const std::string rsp = Cmd(7, 0x8000, 0x6201, Be16(0) + "ab");
  struct Case {
    const char* name;
    std::string stream;
    uint32_t rc;
    int type;
    size_t commands;
  };
  const std::string big(0x10001, 'x');
  const std::vector<Case> cases = {
      {"version and end byte", v + std::string(1, '\0'), 0, 2, 0},
      {"version only", v, 0x4101F00B, 2, 0},
      {"6 bytes", v + std::string(2, '\0'), 0x41018014, 2, 0},
      {"15 bytes", v + std::string(11, '\0'), 0x41018014, 2, 0},
      {"one response", v + rsp + std::string(1, '\0'), 0, 2, 1},
      {"two commands", v + rsp + Cmd(8, 0x8000, 0x6202, Be16(5)) + std::string(1, '\0'), 0, 2, 2},
      {"two bytes left", v + rsp + std::string(2, '\0'), 0x41018014, 2, 1},
      {"end byte not zero", v + rsp + "\x01", 0x4101F00B, 2, 1},
      {"no end byte after a response", v + rsp, 0x41018014, 2, 0},
      {"length 1", v + Cmd(7, 0x8000, 0x6201, "\x01") + std::string(1, '\0'), 0x41018014, 2, 0},
      {"length 0x10001", v + Cmd(7, 0x8000, 0x6201, big) + std::string(1, '\0'), 0x4101F00B, 2, 0},
      {"length past the end", v + Be32(7) + Be16(0x8000) + Be16(0x6201) + Be32(100) + "ab", 0x41018014, 2, 0},
      {"report", v + Cmd(9, 0x8000, 0x4005, "rep") + std::string(1, '\0'), 0, 3, 1},
      {"report data without end byte", v + Cmd(9, 0x8000, 0x4005, "rep"), 0x41018014, 3, 0},
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(h, kNe, c.stream);
    EXPECT_EQ(c.rc, p.rc) << c.name;
    EXPECT_EQ(c.type, p.type) << c.name;
    EXPECT_EQ(c.commands, p.cmds.size()) << c.name;
  }
  // Result word apart from the data; L = 2 gives empty data.
  EXPECT_EQ("7/25089/0/ab", Parse(h, kNe, v + rsp + std::string(1, '\0')).cmds.at(0));
  EXPECT_EQ("7/25089/4/", Parse(h, kNe, v + Cmd(7, 0x8000, 0x6201, Be16(4)) + std::string(1, '\0')).cmds.at(0));
  // A report on another GNE's connection is refused; a response is not.
  EXPECT_EQ(0x41018020u, Parse(hOther, kNe, v + Cmd(9, 0x8000, 0x4005, "r") + std::string(1, '\0')).rc);
  EXPECT_EQ(0u, Parse(hOther, kNe, v + rsp + std::string(1, '\0')).rc);
  // In the SMP process such a report is read whole before it is refused, on
  // whichever connection it came; elsewhere it is refused at its first
  // command.
  const std::string reports = v + Cmd(9, 0x8000, 0x4005, "r") + Cmd(10, 0x8000, 0x4006, "s") + std::string(1, '\0');
  for (bool smp : {true, false}) {
    LyrexAdapter::g_bEnableSMP = smp;
    ZetoSetProcIdentity(smp ? 4025 : 0, smp ? 1 : 0, 0);
    const Parsed p = Parse(hOther, kNe, reports);
    EXPECT_EQ(0x41018020u, p.rc) << smp;
    EXPECT_EQ(smp ? 2u : 0u, p.cmds.size()) << smp;
  }
  LyrexAdapter::g_bEnableSMP = false;
  ZetoSetProcIdentity(0, 0, 0);
  // No connection behind the handle.
  EXPECT_EQ(uint32_t(ZETO_ADAPTER_NO_CONNECTION), Parse(9999, kNe, v + std::string(1, '\0')).rc);
  // Not logged in as the NE says it.
  TheLogins().notLogin = 0;
  Parse(h, kNe, v + Cmd(7, 0x8000, 0x6201, Be16(0x9106)) + std::string(1, '\0'));
  EXPECT_EQ(kNe, TheLogins().notLogin.load());

  // A black-box record: "@SBS" at stream offset 13 (inside the length word
  // and the result), its length D at offset 25. The message becomes one
  // answer 0x6000 with a new serial and the D + 32 bytes from offset 13.
  auto blackBox = [&](uint32_t d) {
    std::string b = v + Be32(7) + Be16(0x8000) + Be16(0x6000) + std::string(1, '\0') + "@SBS";
    b += std::string(25 - b.size(), 'h') + Be32(d);
    const size_t length = 0x00405342;  // the length word "\0@SB"
    b += std::string(16 + length - b.size(), 'r');
    for (size_t i = 29; i < 13 + 32 + 100; ++i) b[i] = char('a' + i % 26);
    return b + std::string(1, '\0');
  };
  const std::string box = blackBox(100);
  const Parsed p = Parse(h, kNe, box);
  EXPECT_EQ(0u, p.rc);
  EXPECT_EQ(2, p.type);
  ASSERT_EQ(1u, p.cmds.size());
  const std::string expected = "/24576/0/" + box.substr(13, 132);
  EXPECT_EQ(expected, p.cmds[0].substr(p.cmds[0].find('/')));
  EXPECT_NE("7", p.cmds[0].substr(0, p.cmds[0].find('/')));
  // A record longer than the stream.
  EXPECT_EQ(0x41018014u, Parse(h, kNe, blackBox(0xFFFFFF00u)).rc);
  // "@SBS" elsewhere: an ordinary answer (its length word is too long here).
  std::string plain = box;
  plain[14] = 'X';
  EXPECT_EQ(0x41018014u, Parse(h, kNe, plain).rc);
}

// A Qx5 command is a command of the framework: held and deleted through
// that base, its own destructor runs. A message names its creating thread.
TEST_F(Qx5, CommandsAreFrameworkCommandsAndMessagesKnowTheirThread) {
  static_assert(std::is_base_of<TECommand, TEQx5Command>::value, "a Qx5 command is a framework command");
  std::unique_ptr<TECommand> c(new TEQx5Command(0x6110, QX5_NO_SERIAL));
  auto* q = dynamic_cast<TEQx5Command*>(c.get());
  ASSERT_NE(nullptr, q);
  EXPECT_EQ(0x6110, q->m_usCmdCode);
  EXPECT_EQ(0u, q->m_ullSerial);
  EXPECT_EQ(0x8000, q->m_usControl);
  // A message knows the thread that made it.
  TEQx5Message m(false);
  EXPECT_EQ(static_cast<unsigned long>(pthread_self()), m.GetThreadSelf());
  unsigned long other = 0;
  std::thread([&] { other = TEQx5Message(false).GetThreadSelf(); }).join();
  EXPECT_NE(m.GetThreadSelf(), other);
}

TEST_F(Qx5, SerialsWrapBelow65535InTheNormalMode) {
  ASSERT_TRUE(LyrexAdapter::IsQx5MsgRegNormal());
  TEQx5ProtocolAdapter* a = TEQx5ProtocolAdapter::Instance();
  unsigned long last = 0;
  for (int i = 0; i < 70000; ++i) {
    const unsigned long s = a->RequireMessageSerial();
    EXPECT_NE(0u, s);
    EXPECT_NE(65535u, s);
    if (last == 65534) {
      EXPECT_EQ(1u, s);
    }
    last = s;
  }
}

TEST_F(Qx5, SendChecksAndTheBytesSent) {
  UseClock();
  GneSim sim(kGne);
  TELyrexProtocolMgrImpl_* m = Start();
  auto make = [](uint32_t ne, size_t commands) {
    auto* msg = new TEQx5Message(false);
    msg->SetNeId(ne, 1);
    for (size_t i = 0; i < commands; ++i) {
      auto* c = new TEQx5Command(uint16_t(0x6200 + i), QX5_NO_SERIAL);
      c->m_ullSerial = 100 + i;
      c->SetData(0, 3, reinterpret_cast<const unsigned char*>("abc"));
      msg->AddQx5Command(c);
    }
    return std::unique_ptr<TEQx5Message>(msg);
  };
  TEQx5ProtocolAdapter* a = TEQx5ProtocolAdapter::Instance();
  EXPECT_EQ(0x4101800Fu, a->SendMessage(make(kNe, 0).get()));
  EXPECT_EQ(unsigned(ZETO_ADAPTER_NO_CONNECTION), a->SendMessage(make(kNe, 1).get()));  // no GNE known
  m->RegisterCommu(kNe, kGne, 0);
  EXPECT_EQ(unsigned(ZETO_ADAPTER_NO_CONNECTION), a->SendMessage(make(kNe, 1).get()));  // no connection
  Connect(sim, kGne);
  // A silent GNE: the NMID check fails after 5 s.
  sim.SetNmid(GneSim::Nmid::Silent);
  unsigned long rc = 1;
  std::thread t([&] { rc = a->SendMessage(make(kNe, 1).get()); });
  ASSERT_FALSE(sim.NextOf(104).empty());
  clock.Advance(5s);
  t.join();
  EXPECT_EQ(0x41018010u, rc);
  // Answered now: not logged in, unless told not to ask.
  sim.SetNmid(GneSim::Nmid::Accept);
  m->RegisterCommu(kGne, kGne, 1);
  ASSERT_TRUE(m->CheckGneNmid(0, kGne));
  TheLogins().loggedIn = false;
  EXPECT_EQ(0x9106u, a->SendMessage(make(kNe, 1).get()));
  LyrexAdapter::g_bNoNeLogin = true;
  sim.Clear();
  EXPECT_EQ(0u, a->SendMessage(make(kNe, 2).get()));
  const std::string p = sim.NextOf(0);
  ASSERT_GE(p.size(), 26u);
  EXPECT_EQ(kNe, Get32(p, 0));
  EXPECT_EQ(Be32(kVersion) + Cmd(100, 0x8000, 0x6200, "abc") + Cmd(101, 0x8000, 0x6201, "abc") + std::string(1, '\0'),
            p.substr(26));
}

// A task request of three commands whose answers come back in several
// streams; the adapter sees them once, in sending order.
class Answers : public TEMessageAdapter {
 public:
  int HandleResponse(TEMessage* response, TEMessage*, void*, bool last) override {
    auto* r = dynamic_cast<TEQx5Message*>(response);
    std::lock_guard<std::mutex> l(m);
    ++calls;
    lastFlag = last;
    for (TEQx5Command* c : r->Commands())
      order.push_back(std::to_string(c->m_ullSerial) + ":" + std::string(c->m_Data.begin(), c->m_Data.end()));
    return 0;
  }
  std::mutex m;
  int calls = 0;
  bool lastFlag = false;
  std::vector<std::string> order;
};

class Request : public TaskAsn1Message {
 public:
  Request() : TaskAsn1Message(TEQx5ProtocolAdapter::Instance(), REQUEST, 10) {}
  int HandleMessage() override {
    auto* msg = new TEQx5Message(false);
    msg->SetNeId(kNe, 1);
    msg->m_bSkipLoginCheck = true;
    for (uint64_t serial : {3ull, 65530ull, 65535ull}) {
      auto* c = new TEQx5Command(0x6301, QX5_NO_SERIAL);
      c->m_ullSerial = serial;
      msg->AddQx5Command(c);
      RegisterSinkMessage(GetUnit(), TEMessageUnit{serial, 3, 0});
    }
    const int rc = int(msg->HandleMessage());
    delete msg;
    return rc;
  }
};

TEST_F(Qx5, ThreeAnswersInSeveralStreamsGiveOneSortedAdapterCall) {
  GneSim sim(kGne);
  LyrexAdapter::g_bNoApplyNMID = true;
  TELyrexProtocolMgrImpl_* m = Start();
  Connect(sim, kGne);
  m->RegisterCommu(kGne, kGne, 0);
  m->RegisterCommu(kNe, kGne, 0);
  Answers answers;
  Request req;
  int rc = -1;
  std::thread task([&] { rc = req.SyncHandleMessage(&answers); });
  const std::string sent = sim.NextOf(0);
  ASSERT_GE(sent.size(), 26u);
  const std::string v = Be32(kVersion), end(1, '\0');
  // 65535 in two parts (bit 13 on the first), then 3, then 65530.
  sim.Send(DataPacket(kNe, 0, 0, 1, 0, 1, v + Cmd(65535, 0xA000, 0x6301, Be16(0) + "p1") + end));
  sim.Send(DataPacket(kNe, 0, 0, 2, 0, 1, v + Cmd(65535, 0x8000, 0x6301, Be16(0) + "p2") + end));
  sim.Send(DataPacket(kNe, 0, 0, 3, 0, 1, v + Cmd(3, 0x8000, 0x6301, Be16(0) + "c") + end));
  std::this_thread::sleep_for(100ms);
  {
    std::lock_guard<std::mutex> l(answers.m);
    EXPECT_EQ(0, answers.calls);
  }
  sim.Send(DataPacket(kNe, 0, 0, 4, 0, 1, v + Cmd(65530, 0x8000, 0x6301, Be16(0) + "a") + end));
  task.join();
  EXPECT_EQ(0, rc);
  std::lock_guard<std::mutex> l(answers.m);
  EXPECT_EQ(1, answers.calls);
  EXPECT_TRUE(answers.lastFlag);
  EXPECT_EQ((std::vector<std::string>{"65530:a", "65535:p1", "65535:p2", "3:c"}), answers.order);
}

// A send on the invalid handle (-1): the SMP process refuses it with its
// trace; elsewhere the send goes on and the link layer finds no connection.
// Any other handle without a connection is sent on everywhere, untraced.
TEST_F(Qx5, AnInvalidHandleIsRefusedInTheSmpProcessAndTriedElsewhere) {
  const struct {
    bool smp;
    bool withNe;
    int handle;
    const char* shown;
    const char* absent;
  } cases[] = {
      {true, true, -1, "TEQx5Message::HandleMessage with ulNeId error handlr is ACE_INVALID_HANDLE\n",
       "cannot find ZetoConnector by hanle"},
      {true, false, -1, "TEQx5Message::HandleMessage error handlr is ACE_INVALID_HANDLE\n",
       "cannot find ZetoConnector by hanle"},
      {false, true, -1, "cannot find ZetoConnector by hanle", "ACE_INVALID_HANDLE"},
      {false, false, -1, "cannot find ZetoConnector by hanle", "ACE_INVALID_HANDLE"},
      {true, true, -2, "cannot find ZetoConnector by hanle", "ACE_INVALID_HANDLE"},
      {true, false, -2, "cannot find ZetoConnector by hanle", "ACE_INVALID_HANDLE"},
  };
  for (const auto& c : cases) {
    LyrexAdapter::g_bEnableSMP = c.smp;
    ZetoSetProcIdentity(c.smp ? 4025 : 0, c.smp ? 1 : 0, 0);
    TEQx5Message m(false);
    m.AddQx5Command(new TEQx5Command(0x6301, QX5_NO_SERIAL));
    kgtest::TraceCapture::Clear();
    kgtest::TraceCapture::On();
    const unsigned long rc =
        c.withNe ? m.HandleMessage(c.handle, static_cast<unsigned long>(kNe)) : m.HandleMessage(c.handle);
    kgtest::TraceCapture::Off();
    EXPECT_EQ(unsigned(ZETO_ADAPTER_NO_CONNECTION), rc) << c.smp << c.withNe << c.handle;
    EXPECT_TRUE(kgtest::TraceCapture::Has(c.shown)) << c.smp << c.withNe << c.handle;
    EXPECT_FALSE(kgtest::TraceCapture::Has(c.absent)) << c.smp << c.withNe << c.handle;
    EXPECT_EQ(!c.smp && c.handle == -1, kgtest::TraceCapture::Has("assertion failed")) << c.smp << c.withNe << c.handle;
    if (c.withNe) {
      EXPECT_EQ(kNe, m.GetNeId(1));
    }
  }
  ZetoSetProcIdentity(0, 0, 0);
}

// In the adapter test mode the delivery of the last awaited answer is traced;
// an answer whose request unit is known but whose request is gone is traced
// with its NE and serial before the unit is dropped.
TEST_F(Qx5, LastAnswerAndLostRequestTraces) {
  LyrexAdapter::g_bEnableLyrexadapterTest = true;
  kgtest::TraceCapture::Clear();
  kgtest::TraceCapture::On();
  TEAdapterManager* mgr = TEAdapterManager::Instance();
  const auto answer = [](unsigned long serial) {
    auto* r = new TEQx5Message(false);
    r->SetNeId(kNe, 1);
    auto* c = new TEQx5Command(0x6301, QX5_NO_SERIAL);
    c->m_ullSerial = serial;
    r->AddQx5Command(c);
    return std::unique_ptr<TEQx5Message>(r);
  };
  ASSERT_TRUE(mgr->InsertToUnitMap(TEMessageUnit{91, 3, 0}, TEMessageUnit{9191, 1, 0}));
  EXPECT_EQ(0u, TEQx5MsgAssembleMgr::Instance()->HandleQx5RspMessage(answer(91).get()));
  EXPECT_TRUE(
      kgtest::TraceCapture::Has("HandleQx5RspMessage, FindSrcMsgInfo failed NEID = " + Hex(kNe) + ", SN = 0x5b "));
  bool found = true;
  mgr->FindSrcMsgUnit(TEMessageUnit{91, 3, 0}, found);
  EXPECT_FALSE(found);

  TEMessageInfo info;  // a request without a message adapter
  info.m_ulSinkCount = 1;
  ASSERT_TRUE(mgr->InsertToUnitMap(TEMessageUnit{92, 3, 0}, TEMessageUnit{9292, 1, 0}));
  ASSERT_TRUE(mgr->InsertToInfoMap(TEMessageUnit{9292, 1, 0}, info));
  kgtest::TraceCapture::Clear();
  TEQx5MsgAssembleMgr::Instance()->HandleQx5RspMessage(answer(92).get());
  EXPECT_TRUE(kgtest::TraceCapture::Has(
      "S_TEST, TEQx5MsgAssembleMgr::HandleQx5RspMessage, recv last rsp(SN=0x5c, cmd=0x6301) from ne:"));
  mgr->UnRegisterSourceMessage(TEMessageUnit{9292, 1, 0});
  kgtest::TraceCapture::Off();
}

// With MsgHandleMode 0 the adapter runs with the map lock released, under
// the source's write lock and the in-delivery time-out, with the thread
// information registered; reports carry it too.
class UnlockedAnswers : public TEMessageAdapter, public kgtest::HandlingSeen {
 public:
  int HandleResponse(TEMessage*, TEMessage* source, void*, bool) override {
    See(source);
    return 0;
  }
};

class OneCommand : public TaskAsn1Message {
 public:
  OneCommand() : TaskAsn1Message(TEQx5ProtocolAdapter::Instance(), REQUEST, 10) {}
  int HandleMessage() override {
    TEQx5Message msg(false);
    msg.SetNeId(kNe, 1);
    msg.m_bSkipLoginCheck = true;
    auto* c = new TEQx5Command(0x6301, QX5_NO_SERIAL);
    c->m_ullSerial = 77;
    msg.AddQx5Command(c);
    RegisterSinkMessage(GetUnit(), TEMessageUnit{77, 3, 0});
    return int(msg.HandleMessage());
  }
};

class InfoReports : public TEQx5ReportAdapter {
 public:
  int HandleReportCommand(unsigned long, TEQx5Command*) override {
    std::lock_guard<std::mutex> l(m);
    VUDO_EMSUTIL_AGENT::GetEmsThreadInfo(VUDO_EMSUTIL_AGENT::CurrentThreadID(), info);
    ++calls;
    return 0;
  }
  int HandleReportCommand(unsigned long, std::list<TEQx5Command*>&) override { return 0; }
  std::mutex m;
  VUDO_EMSUTIL_AGENT::Info info;
  int calls = 0;
};

// In the adapter test mode an answer handed to its waiting task is traced
// with the NE, code and serial it had: the trace is written after the answer
// was handled and deleted on this thread, from what was read before. The
// waiting command's answer arrives in two parts (bit 13 on the first), so
// that it completes one that waited for it.
TEST_F(Qx5, TestModeTraceOfAnswersHandedToTheirWaitingTasks) {
  GneSim sim(kGne);
  LyrexAdapter::g_bNoApplyNMID = true;
  LyrexAdapter::g_bEnableLyrexadapterTest = true;
  TELyrexProtocolMgrImpl_* m = Start();
  Connect(sim, kGne);
  m->RegisterCommu(kNe, kGne, 0);
  const std::string v = Be32(kVersion), end(1, '\0');
  const std::string traced = "S_TEST, HandleTEQx5Message, AddTERspMessageData OK, ne:" +
                             std::to_string(TheNes().GetDevIDByPhyID(kNe, false, nullptr)) + ", phyID:" + Hex(kNe) +
                             "(9-2), cmd=0x6301, sn=0x4d";
  for (const bool parts : {false, true}) {
    kgtest::TraceCapture::Clear();
    kgtest::TraceCapture::On();
    Answers answers;
    OneCommand req;
    int rc = -1;
    std::thread task([&] { rc = req.SyncHandleMessage(&answers); });
    ASSERT_GE(sim.NextOf(0).size(), 26u);
    if (parts) sim.Send(DataPacket(kNe, 0, 0, 1, 0, 1, v + Cmd(77, 0xA000, 0x6301, Be16(0) + "p") + end));
    sim.Send(DataPacket(kNe, 0, 0, 2, 0, 1, v + Cmd(77, 0x8000, 0x6301, Be16(0) + "z") + end));
    task.join();
    kgtest::TraceCapture::Off();
    EXPECT_EQ(0, rc) << parts;
    std::lock_guard<std::mutex> l(answers.m);
    EXPECT_EQ(1, answers.calls) << parts;
    const std::vector<std::string> order =
        parts ? std::vector<std::string>{"77:p", "77:z"} : std::vector<std::string>{"77:z"};
    EXPECT_EQ(order, answers.order);
    EXPECT_TRUE(kgtest::TraceCapture::Has(traced)) << parts;
  }
}

TEST_F(Qx5, ThreadInformationModeReleasesTheMapLock) {
  GneSim sim(kGne);
  LyrexAdapter::g_bNoApplyNMID = true;
  LyrexAdapter::g_nMsgHandleMode = 0;
  TELyrexProtocolMgrImpl_* m = Start();
  Connect(sim, kGne);
  m->RegisterCommu(kNe, kGne, 0);
  UnlockedAnswers answers;
  OneCommand req;
  int rc = -1;
  std::thread task([&] { rc = req.SyncHandleMessage(&answers); });
  ASSERT_GE(sim.NextOf(0).size(), 26u);
  const std::string v = Be32(kVersion), end(1, '\0');
  sim.Send(DataPacket(kNe, 0, 0, 1, 0, 1, v + Cmd(77, 0x8000, 0x6301, Be16(0) + "z") + end));
  task.join();
  if (answers.other.joinable()) answers.other.join();
  EXPECT_EQ(0, rc);
  EXPECT_TRUE(answers.mapFree.load());
  EXPECT_TRUE(answers.writeLocked);
  EXPECT_EQ(ZETO_IN_DELIVERY_TIMEOUT, answers.timeout);
  EXPECT_EQ(10, req.GetTimeOut());  // restored
  EXPECT_EQ((VUDO_EMSUTIL_AGENT::Info{{"SrcMessaage", "TaskAsn1Message"},
                                      {"NeId", "0x90002"},
                                      {"CommandKey", "0x6301"},
                                      {"Serial", "0x4d"},
                                      {"Size", "1"}}),
            answers.info);
  VUDO_EMSUTIL_AGENT::Info after;
  EXPECT_FALSE(VUDO_EMSUTIL_AGENT::GetEmsThreadInfo(VUDO_EMSUTIL_AGENT::CurrentThreadID(), after));
  EXPECT_EQ(0u, TEAdapterManager::Instance()->InfoMapSize());

  static InfoReports reports;
  TEQx5ProtocolAdapter::Instance()->AddRptMsgAdapter(0x4007, &reports);
  sim.Send(DataPacket(kNe, 0, 0, 2, 0, 1, v + Cmd(9, 0x8000, 0x4007, "r") + end));
  for (int i = 0; i < 300; ++i) {
    {
      std::lock_guard<std::mutex> l(reports.m);
      if (reports.calls > 0) break;
    }
    std::this_thread::sleep_for(10ms);
  }
  std::lock_guard<std::mutex> l(reports.m);
  EXPECT_EQ((VUDO_EMSUTIL_AGENT::Info{{"SrcMessaage", "TEQx5Message"},
                                      {"NeId", "0x90002"},
                                      {"CommandKey", "0x4007"},
                                      {"Serial", "0x9"},
                                      {"Size", "1"},
                                      {"Report", "0"}}),
            reports.info);
}

// A transaction: the commands between a head command 0 (the transaction
// serial, the count as 4 bytes least significant first) and an end command
// 0 (a new serial, the transaction serial the same way).
TEST_F(Qx5, TransactionsFrameTheirCommands) {
  GneSim sim(kGne);
  LyrexAdapter::g_bNoApplyNMID = true;
  TELyrexProtocolMgrImpl_* m = Start();
  Connect(sim, kGne);
  m->RegisterCommu(kNe, kGne, 0);
  TEQx5Message empty(true);
  empty.SetNeId(kNe, 1);
  EXPECT_EQ(0x4101800Fu, empty.FillTransBegin());
  EXPECT_EQ(0u, empty.GetCommandCount());
  // Sent, an empty transaction gets no begin (traced) but its end, which
  // goes out alone.
  empty.m_bSkipLoginCheck = true;
  kgtest::TraceCapture::Clear();
  kgtest::TraceCapture::On();
  EXPECT_EQ(0, empty.HandleMessage());
  kgtest::TraceCapture::Off();
  EXPECT_TRUE(kgtest::TraceCapture::Has(" Qx5 Trans has no cmd : 0 "));
  ASSERT_EQ(1u, empty.GetCommandCount());
  EXPECT_EQ(0, empty.Commands().front()->m_usCmdCode);
  const std::string lone = sim.NextOf(0);
  ASSERT_GE(lone.size(), 26u);
  ASSERT_EQ(4u + 12 + 4 + 1, lone.size() - 26);
  EXPECT_EQ(Be16(0x8000) + Be16(0) + Be32(4), lone.substr(26 + 8, 8));

  TEQx5Message msg(true);
  msg.SetNeId(kNe, 1);
  msg.m_bSkipLoginCheck = true;
  for (uint16_t code : {0x6301, 0x6302}) {
    auto* c = new TEQx5Command(code, QX5_NO_SERIAL);
    c->m_ullSerial = code;
    msg.AddQx5Command(c);
  }
  EXPECT_EQ(0, msg.HandleMessage());
  const std::string p = sim.NextOf(0);
  ASSERT_GE(p.size(), 26u);
  const std::string s = p.substr(26);
  auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  ASSERT_EQ(4u + 4 * 12 + 4 + 4 + 1, s.size());
  const uint32_t trans =
      uint32_t(uint8_t(s[4])) << 24 | uint32_t(uint8_t(s[5])) << 16 | uint32_t(uint8_t(s[6])) << 8 | uint8_t(s[7]);
  EXPECT_EQ(Be32(kVersion) + Cmd(trans, 0x8000, 0, le32(2)) + Cmd(0x6301, 0x8000, 0x6301, "") +
                Cmd(0x6302, 0x8000, 0x6302, "") + s.substr(44, 4) + Be16(0x8000) + Be16(0) + Be32(4) + le32(trans) +
                std::string(1, '\0'),
            s);
  EXPECT_NE(trans, uint32_t(uint8_t(s[44])) << 24 | uint32_t(uint8_t(s[45])) << 16 | uint32_t(uint8_t(s[46])) << 8 |
                       uint8_t(s[47]));
}

// A request goes out through the adapter it was made with: after Destroy
// (the adapter is forgotten, not deleted) its dispatch makes no new adapter
// and registers nothing under protocol 3.
TEST_F(Qx5, ARequestIsSentByTheAdapterItWasMadeWith) {
  TEQx5ProtocolAdapter* a = TEQx5ProtocolAdapter::Instance();
  TEQx5Message msg(false);
  msg.SetNeId(kNe, 1);  // no GNE is known for it
  msg.AddQx5Command(new TEQx5Command(0x6301, QX5_NO_SERIAL));
  ASSERT_EQ(static_cast<void*>(a), static_cast<void*>(msg.ProtocolInstance()));
  TEQx5ProtocolAdapter::Destroy();
  ASSERT_EQ(nullptr, TEAdapterManager::Instance()->GetProtocolAdapter(3));
  kgtest::TraceCapture::Clear();
  kgtest::TraceCapture::On();
  EXPECT_EQ(int(ZETO_ADAPTER_NO_CONNECTION), msg.HandleMessage());
  kgtest::TraceCapture::Off();
  EXPECT_TRUE(kgtest::TraceCapture::Has("TEQx5ProtocolAdapter::SendMessage, NULL_ID == ulGneID"));
  EXPECT_EQ(nullptr, TEAdapterManager::Instance()->GetProtocolAdapter(3));
  // The next Instance() makes and registers a new adapter.
  TEQx5ProtocolAdapter* b = TEQx5ProtocolAdapter::Instance();
  EXPECT_NE(a, b);
  EXPECT_EQ(static_cast<void*>(b), static_cast<void*>(TEAdapterManager::Instance()->GetProtocolAdapter(3)));
}

// Cancelling a request drops the sink of each of its commands, under the
// unit its answers are looked up by: the command's serial, or with serial
// mapping the NE's Qx5 serial and the NE. The source stops awaiting them;
// sinks of another request stay.
TEST_F(Qx5, CancellingARequestDropsTheSinksOfItsCommands) {
  TEAdapterManager* mgr = TEAdapterManager::Instance();
  const TEMessageUnit source{0x51, 99, 1}, other{0x52, 99, 1};
  for (bool mapped : {false, true}) {
    SCOPED_TRACE(mapped ? "mapped" : "unmapped");
    LyrexAdapter::ResetQx5MsgRegMode();
    if (mapped) {
      ASSERT_TRUE(LyrexAdapter::SetQx5MsgRegMode(1));
    }
    const size_t units = mgr->UnitMapSize();
    TEMessageInfo info;
    ASSERT_TRUE(mgr->InsertToInfoMap(source, info));
    ASSERT_TRUE(mgr->InsertToInfoMap(other, info));
    TEQx5Message msg(false);
    msg.SetNeId(kNe, 1);
    for (uint64_t serial : {7ull, 8ull}) {
      auto* c = new TEQx5Command(0x6301, QX5_NO_SERIAL);
      c->m_ullSerial = serial;
      msg.AddQx5Command(c);
      TEMessageUnit sink{static_cast<unsigned long>(serial), 3, 0};
      if (mapped) {
        TEQx5CmdUnit q;
        q.m_ullNePhyId = kNe;
        q.m_ullSerial = serial + 100;
        msg.InsertInnerSN2Qx5CmdUnit(static_cast<unsigned long>(serial), q);
        sink = TEMessageUnit{static_cast<unsigned long>(serial + 100), 3, kNe};
      }
      RegisterSinkMessage(source, sink);
    }
    RegisterSinkMessage(other, TEMessageUnit{9, 3, mapped ? kNe : 0ul});
    bool found = false;
    ASSERT_EQ(2u, mgr->FindSrcMsgInfo(source, found)->m_ulSinkCount);
    ASSERT_EQ(units + 3, mgr->UnitMapSize());

    EXPECT_EQ(0u, TEQx5ProtocolAdapter::Instance()->CancelMessage(&msg));
    EXPECT_EQ(units + 1, mgr->UnitMapSize());
    EXPECT_EQ(0u, mgr->FindSrcMsgInfo(source, found)->m_ulSinkCount);
    EXPECT_EQ(1u, mgr->FindSrcMsgInfo(other, found)->m_ulSinkCount);
    mgr->UnRegisterSourceMessage(source);
    mgr->UnRegisterSourceMessage(other);
    EXPECT_EQ(units, mgr->UnitMapSize());
  }
  LyrexAdapter::ResetQx5MsgRegMode();
}

// The message's set error is its first non-zero command result.
TEST(Qx5Message, SetErrorIsTheFirstNonZeroCommandResult) {
  const struct {
    std::vector<uint16_t> results;
    unsigned short error;
  } cases[] = {{{}, 0}, {{0, 0}, 0}, {{0, 0x9106, 0x9401}, 0x9106}, {{0x941C}, 0x941C}};
  for (const auto& c : cases) {
    TEQx5Message m(false);
    for (uint16_t r : c.results) {
      auto* cmd = new TEQx5Command(0x6301, QX5_NO_SERIAL);
      cmd->m_usResult = r;
      m.AddQx5Command(cmd);
    }
    EXPECT_EQ(c.error, m.GetSetError()) << c.results.size();
    EXPECT_EQ(c.error, m.GetError()) << c.results.size();
  }
}

TEST_F(Qx5, ReportsReachTheirAdaptersByCodeAndInBatches) {
  GneSim sim(kGne), other(kOtherGne);
  LyrexAdapter::g_bNoApplyNMID = true;
  TELyrexProtocolMgrImpl_* m = Start();
  Connect(sim, kGne);
  Connect(other, kOtherGne);
  m->RegisterCommu(kNe, kGne, 0);
  m->RegisterCommu(kPreconfigured, kGne, 0);
  static Reports first, later, batch;
  first.name = "first";
  later.name = "later";
  batch.name = "batch";
  TEQx5ProtocolAdapter* a = TEQx5ProtocolAdapter::Instance();
  a->AddRptMsgAdapter(0x4005, &first);
  a->AddRptMsgAdapter(0x4005, &later);  // replaces
  a->AddRptMsgAdapter(0x4006, &first);
  std::list<unsigned short> codes;
  a->GetAllRegRptCmd(codes);
  EXPECT_EQ((std::list<unsigned short>{0x4005, 0x4006}), codes);
  // A command finds the adapter of its code; a code without one has none.
  EXPECT_EQ(static_cast<TEMessageAdapter*>(&later), TEQx5Command(0x4005, QX5_NO_SERIAL).GetReportMessageAdapter());
  EXPECT_EQ(nullptr, TEQx5Command(0x4007, QX5_NO_SERIAL).GetReportMessageAdapter());
  const std::string v = Be32(kVersion), end(1, '\0');
  // Per code, a batch without its adapter (command by command), then with one.
  sim.Send(DataPacket(kNe, 0, 0, 1, 0, 1, v + Cmd(1, 0x8000, 0x4005, "x") + end));
  ASSERT_TRUE(Reports::Wait(1));
  sim.Send(
      DataPacket(kNe, 0, 0, 2, 0, 1,
                 v + Cmd(2, 0x8000, 0x6F56, "b") + Cmd(3, 0x8000, 0x4005, "y") + Cmd(4, 0x8000, 0x4006, "z") + end));
  ASSERT_TRUE(Reports::Wait(3));
  a->AddRptMsgAdapter(0x6F56, &batch);
  sim.Send(DataPacket(kNe, 0, 0, 3, 0, 1, v + Cmd(5, 0x8000, 0x6F56, "b") + Cmd(6, 0x8000, 0x4005, "y") + end));
  ASSERT_TRUE(Reports::Wait(4));
  // Dropped: a report of a preconfigured NE, one on another GNE's connection.
  sim.Send(DataPacket(kPreconfigured, 0, 0, 4, 0, 1, v + Cmd(7, 0x8000, 0x4005, "p") + end));
  other.Send(DataPacket(kNe, 0, 0, 5, 0, 1, v + Cmd(8, 0x8000, 0x4005, "f") + end));
  std::this_thread::sleep_for(200ms);
  std::lock_guard<std::mutex> l(Reports::m);
  const std::string ne = std::to_string(kNe);
  EXPECT_EQ((std::vector<std::string>{"later:" + ne + ":16389", "later:" + ne + ":16389", "first:" + ne + ":16390",
                                      "batch batch:" + ne + ":2"}),
            Reports::seen);
}

// A part of an answer of kNe to command 0x6301 of `serial` (`more`: further
// parts follow), as the link layer hands it to the assembly.
TEQx5Message* AnswerPart(uint64_t serial, bool more) {
  auto* msg = new TEQx5Message(false);
  msg->SetNeId(kNe, 1);
  auto* c = new TEQx5Command(0x6301, QX5_NO_SERIAL);
  c->m_ullSerial = serial;
  c->m_usControl = more ? 0xA000 : 0x8000;
  msg->AddQx5Command(c);
  return msg;
}

TEST_F(Qx5, AssemblyCapAndSweepOnTheInjectedClock) {
  UseClock();
  LyrexAdapter::g_bNoLoopback = true;
  TELyrexProtocolMgr::Instance()->Init();
  TEQx5MsgAssembleMgr* as = TEQx5MsgAssembleMgr::Instance();
  ASSERT_EQ(4u, as->GetThreadCount());
  auto waitFor = [&](size_t n) {
    for (int i = 0; i < 500 && as->GetWaitingCount() != n; ++i) std::this_thread::sleep_for(10ms);
    return as->GetWaitingCount();
  };
  const std::time_t madeFrom = std::time(nullptr);
  ASSERT_EQ(0, as->AddQx5Msg2AssembleQue(AnswerPart(1, true)));
  EXPECT_EQ(1u, waitFor(1));
  const std::time_t madeBy = std::time(nullptr);
  kgtest::TraceCapture::Clear();
  kgtest::TraceCapture::On();
  clock.Advance(899s);
  ASSERT_EQ(0, as->AddQx5Msg2AssembleQue(AnswerPart(2, true)));  // 0 s old at the first sweep
  EXPECT_EQ(2u, waitFor(2));
  as->HandleTimeoutQx5Mssage();
  EXPECT_EQ(2u, waitFor(2));  // 899 s old: kept
  clock.Advance(1s);
  as->HandleTimeoutQx5Mssage();
  EXPECT_EQ(1u, waitFor(1));  // 900 s old: dropped
  kgtest::TraceCapture::Off();
  // The drop names when the first part came, in UTC seconds.
  unsigned long utc = 0;
  for (const std::string& l : kgtest::TraceCapture::Lines()) {
    const size_t at = l.find("SN:0x1, rsp cmd count:1, last rsp UTC time:");
    if (at != std::string::npos) utc = std::stoul(l.substr(l.rfind(':') + 1));
  }
  EXPECT_LE(static_cast<unsigned long>(madeFrom), utc);
  EXPECT_GE(static_cast<unsigned long>(madeBy), utc);
  // Up to 3000 waiting answers in a thread (all parts of one NE go to one).
  for (uint64_t s = 3; s < 3002; ++s) ASSERT_EQ(0, as->AddQx5Msg2AssembleQue(AnswerPart(s, true)));
  EXPECT_EQ(3000u, waitFor(3000));
  ASSERT_EQ(0, as->AddQx5Msg2AssembleQue(AnswerPart(5000, true)));  // a further first part is dropped
  ASSERT_EQ(0, as->AddQx5Msg2AssembleQue(AnswerPart(5000, false)));
  ASSERT_EQ(0, as->AddQx5Msg2AssembleQue(AnswerPart(7, false)));  // a waiting answer still completes
  EXPECT_EQ(2999u, waitFor(2999));
  clock.Advance(900s);
  as->HandleTimeoutQx5Mssage();
  EXPECT_EQ(0u, waitFor(0));
}

// The adapter that takes an awaited answer: which thread it runs on, the
// commands it is given; `released` false holds it until the test lets go.
class HeldAnswers : public TEMessageAdapter {
 public:
  int HandleResponse(TEMessage* response, TEMessage*, void*, bool) override {
    std::unique_lock<std::mutex> l(m);
    on = std::this_thread::get_id();
    commands = static_cast<TEQx5Message*>(response)->GetCommandCount();
    entered = true;
    cv.notify_all();
    cv.wait(l, [this] { return released; });
    return 0;
  }
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, released = true;
  std::thread::id on;
  size_t commands = 0;
};

class AwaitedCommand : public TaskAsn1Message {
 public:
  explicit AwaitedCommand(unsigned long serial)
      : TaskAsn1Message(TEQx5ProtocolAdapter::Instance(), REQUEST, 10), m_serial(serial) {}
  int HandleMessage() override {
    RegisterSinkMessage(GetUnit(), TEMessageUnit{m_serial, 3, 0});
    return 0;
  }

 private:
  unsigned long m_serial;
};

// Holds the thread that writes a trace line holding `s_at` until Open: with
// the test mode on, an assembly thread writes "S_TEST, HandleTEQx5Message,
// recv msg ..." before it assembles a message, so the gate keeps that
// thread busy.
class AssemblyGate {
 public:
  explicit AssemblyGate(const std::string& at) {
    std::lock_guard<std::mutex> l(s_m);
    s_at = at;
    s_open = false;
    s_held = false;
    LyrexAdapter::g_bEnableLyrexadapterTest = true;
    LyrexSetTraceSink(&Sink);
  }
  ~AssemblyGate() {
    Open();
    LyrexSetTraceSink(nullptr);
  }
  bool WaitHeld() {
    std::unique_lock<std::mutex> l(s_m);
    return s_cv.wait_for(l, 5s, [] { return s_held; });
  }
  void Open() {
    std::lock_guard<std::mutex> l(s_m);
    s_open = true;
    s_cv.notify_all();
  }

 private:
  static void Sink(int, const std::string& text) {
    std::unique_lock<std::mutex> l(s_m);
    if (text.find(s_at) == std::string::npos) return;
    s_held = true;
    s_cv.notify_all();
    s_cv.wait(l, [] { return s_open; });
  }
  static inline std::mutex s_m;
  static inline std::condition_variable s_cv;
  static inline std::string s_at;
  static inline bool s_open = true, s_held = false;
};

// The line the assembly thread writes before it assembles an answer of kNe
// whose first command has `serial`.
std::string AssemblyLine(unsigned serial) {
  char t[64];
  std::snprintf(t, sizeof t, "FirstCmd: sn=%#x cmd=0x6301", serial);
  return t;
}

// A received answer is queued to its NE's assembly thread: the receiver
// returns at once, and the completed answer is handed to the waiting
// task's adapter by a response worker of the framework, not on the
// receiving thread. The NE's messages are assembled in arrival order, also
// while an adapter still holds an earlier answer.
TEST_F(Qx5, AnswersAreAssembledOnTheirThreadAndHandedOverByTheResponseWorkers) {
  UseClock();
  LyrexAdapter::g_bNoLoopback = true;
  TELyrexProtocolMgr::Instance()->Init();
  TEQx5MsgAssembleMgr* as = TEQx5MsgAssembleMgr::Instance();
  HeldAnswers first, second;
  first.released = false;
  AwaitedCommand one(91), two(92);
  int rcOne = -1, rcTwo = -1;
  std::thread taskOne([&] { rcOne = one.SyncHandleMessage(&first); });
  std::thread taskTwo([&] { rcTwo = two.SyncHandleMessage(&second); });
  auto bothWait = [] { return AwaitedBySyncTask({91, 3, 0}) && AwaitedBySyncTask({92, 3, 0}); };
  for (int i = 0; i < 500 && !bothWait(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(bothWait());
  std::thread::id receiver;
  std::thread receiving([&] {
    receiver = std::this_thread::get_id();
    EXPECT_EQ(0, as->AddQx5Msg2AssembleQue(AnswerPart(91, false)));
  });
  receiving.join();  // the receiver is not held by the adapter
  {
    std::unique_lock<std::mutex> l(first.m);
    ASSERT_TRUE(first.cv.wait_for(l, std::chrono::seconds(5), [&] { return first.entered; }));
  }
  // The first adapter still holds its answer: the parts of the second are
  // assembled meanwhile, in their order.
  ASSERT_EQ(0, as->AddQx5Msg2AssembleQue(AnswerPart(92, true)));
  for (int i = 0; i < 500 && as->GetWaitingCount() != 1; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(1u, as->GetWaitingCount());
  ASSERT_EQ(0, as->AddQx5Msg2AssembleQue(AnswerPart(92, false)));
  for (int i = 0; i < 500 && as->GetWaitingCount() != 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(0u, as->GetWaitingCount());
  {
    std::lock_guard<std::mutex> l(first.m);
    first.released = true;
  }
  first.cv.notify_all();
  taskOne.join();
  taskTwo.join();
  EXPECT_EQ(0, rcOne);
  EXPECT_NE(receiver, first.on);
  EXPECT_EQ(1u, first.commands);
  EXPECT_EQ(0, rcTwo);
  EXPECT_NE(receiver, second.on);
  EXPECT_EQ(2u, second.commands);  // first part, then last
}

// Waits (up to 5 s) until `n` posters wait for room in the assembly queues;
// the count then seen.
size_t RoomWaitersReach(TEQx5MsgAssembleMgr* as, size_t n) {
  for (int i = 0; i < 500 && as->GetRoomWaiterCount() < n; ++i) std::this_thread::sleep_for(10ms);
  return as->GetRoomWaiterCount();
}

// A full queue of an NE's assembly thread holds the receiving thread until
// the assembly thread takes an entry: the answer is queued, not refused.
TEST_F(Qx5, AFullAssemblyQueueHoldsTheReceiverUntilThereIsRoom) {
  LyrexAdapter::g_bNoLoopback = true;
  TELyrexProtocolMgr::Instance()->Init();
  TEQx5MsgAssembleMgr* as = TEQx5MsgAssembleMgr::Instance();
  as->SetQueueLimit(1);
  HeldAnswers first, second;
  AwaitedCommand one(91), two(92);
  int rcOne = -1, rcTwo = -1;
  std::thread taskOne([&] { rcOne = one.SyncHandleMessage(&first); });
  std::thread taskTwo([&] { rcTwo = two.SyncHandleMessage(&second); });
  auto bothWait = [] { return AwaitedBySyncTask({91, 3, 0}) && AwaitedBySyncTask({92, 3, 0}); };
  for (int i = 0; i < 500 && !bothWait(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(bothWait());
  AssemblyGate gate(AssemblyLine(91));
  ASSERT_EQ(0, as->AddQx5Msg2AssembleQue(AnswerPart(91, false)));
  ASSERT_TRUE(gate.WaitHeld());                                   // the NE's assembly thread is busy with it
  ASSERT_EQ(0, as->AddQx5Msg2AssembleQue(AnswerPart(92, true)));  // the queue's one entry
  std::atomic<int> lastPart{-2};
  std::thread waiting([&] { lastPart = as->AddQx5Msg2AssembleQue(AnswerPart(92, false)); });
  EXPECT_EQ(1u, RoomWaitersReach(as, 1));  // waits for room while the queue is full
  EXPECT_EQ(-2, lastPart.load());
  gate.Open();
  waiting.join();
  taskOne.join();
  taskTwo.join();
  EXPECT_EQ(0, lastPart.load());
  EXPECT_EQ(0, rcOne);
  EXPECT_EQ(0, rcTwo);
  EXPECT_EQ(2u, second.commands);
}

// A time-out sweep waits for room in a full queue as an answer does: the
// waiting answers of that thread are swept once it takes entries again.
TEST_F(Qx5, ASweepWaitsForRoomInAFullAssemblyQueue) {
  UseClock();
  LyrexAdapter::g_bNoLoopback = true;
  TELyrexProtocolMgr::Instance()->Init();
  TEQx5MsgAssembleMgr* as = TEQx5MsgAssembleMgr::Instance();
  auto waitFor = [&](size_t n) {
    for (int i = 0; i < 500 && as->GetWaitingCount() != n; ++i) std::this_thread::sleep_for(10ms);
    return as->GetWaitingCount();
  };
  ASSERT_EQ(0, as->AddQx5Msg2AssembleQue(AnswerPart(90, true)));  // a first part, waiting
  ASSERT_EQ(1u, waitFor(1));
  as->SetQueueLimit(1);
  // An answer nobody awaits keeps the thread busy.
  AssemblyGate gate(AssemblyLine(91));
  ASSERT_EQ(0, as->AddQx5Msg2AssembleQue(AnswerPart(91, false)));
  ASSERT_TRUE(gate.WaitHeld());
  ASSERT_EQ(0, as->AddQx5Msg2AssembleQue(AnswerPart(92, true)));  // the queue's one entry
  std::atomic<bool> swept{false};
  std::thread sweeper([&] {
    as->HandleTimeoutQx5Mssage();
    swept = true;
  });
  // The one poster waiting for room is the sweep. The clock is advanced
  // only then, as the frame timer's own sweep would wait too.
  EXPECT_EQ(1u, RoomWaitersReach(as, 1));
  EXPECT_FALSE(swept.load());
  clock.Advance(900s);  // the first part is due when the sweep runs
  gate.Open();
  sweeper.join();
  EXPECT_EQ(1u, waitFor(1));  // 90 swept, 92 (just begun) waits on
}

// What the last answer of a request hands on: the adapter's result, and
// with no adapter the request is finished (its task answered at once). In
// the test mode an answer that leaves others awaited is traced with what
// still waits.
class Returns : public TEMessageAdapter {
 public:
  explicit Returns(int rc) : m_rc(rc) {}
  int HandleResponse(TEMessage*, TEMessage*, void*, bool) override { return m_rc; }

 private:
  int m_rc;
};

class TwoCommands : public TaskAsn1Message {
 public:
  TwoCommands() : TaskAsn1Message(TEQx5ProtocolAdapter::Instance(), REQUEST, 10) {}
  int HandleMessage() override {
    RegisterSinkMessage(GetUnit(), TEMessageUnit{93, 3, 0});
    RegisterSinkMessage(GetUnit(), TEMessageUnit{94, 3, 0});
    return 0;
  }
};

// The trace lines of the test's thread, each with the text that thread has
// left for a report of hung threads when it wrote the line.
std::vector<std::string> g_withThreadText;
void CaptureWithThreadText(int, const std::string& text) {
  std::string busy;
  VUDO_util::TEMitLockErrMgr::Instance()->GetThrInfo(VUDO_EMSUTIL_AGENT::CurrentThreadID(), busy);
  g_withThreadText.push_back(text + " | " + busy);
}

TEST_F(Qx5, TheLastAnswerHandsOnTheAdaptersResultAndFinishesARequestWithoutAdapter) {
  LyrexAdapter::g_bEnableLyrexadapterTest = true;
  TEQx5MsgAssembleMgr* as = TEQx5MsgAssembleMgr::Instance();
  const auto answer = [](unsigned long serial) {
    std::unique_ptr<TEQx5Message> r(AnswerPart(serial, false));
    r->SetType(TEMessage::RESPONSE);
    return r;
  };
  const struct {
    TEMessageAdapter* adapter;
    unsigned long handedOn;
    int taskResult;
  } cases[] = {{new Returns(7), 7, 7}, {nullptr, 0, 0}};
  for (const auto& c : cases) {
    TwoCommands req;
    int rc = -1;
    const auto started = std::chrono::steady_clock::now();
    std::thread task([&] { rc = req.SyncHandleMessage(c.adapter); });
    bool found = false;
    for (int i = 0; i < 500 && !found; ++i) {
      TEAdapterManager::Instance()->FindSrcMsgUnit({94, 3, 0}, found);
      if (!found) std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(found);
    kgtest::TraceCapture::Clear();
    kgtest::TraceCapture::On();
    EXPECT_EQ(0u, as->HandleQx5RspMessage(answer(93).get()));
    kgtest::TraceCapture::Off();
    EXPECT_TRUE(kgtest::TraceCapture::Has(
        "S_TEST, TEQx5MsgAssembleMgr::HandleQx5RspMessage, recv new rsp(SN=0x5d, cmd=0x6301) from ne:" +
        std::to_string(kNe) + ", phyID:" + Hex(kNe) + "(9-2). waiting rsp count=1, first SN=0x5e"));
    g_withThreadText.clear();
    LyrexSetTraceSink(&CaptureWithThreadText);
    EXPECT_EQ(c.handedOn, as->HandleQx5RspMessage(answer(94).get()));
    LyrexSetTraceSink(nullptr);
    if (c.adapter == nullptr) {
      // Without an adapter the thread leaves its text all the same.
      char want[160];
      std::snprintf(want, sizeof want,
                    "no message adapter for the request TaskAsn1Message of serial 0x5e\n | "
                    "HandleQx5RspMessage src:%p TaskAsn1Message cmd:0x6301 sn:0x5e",
                    static_cast<void*>(&req));
      bool seen = false;
      for (const std::string& l : g_withThreadText) seen = seen || l.find(want) != std::string::npos;
      EXPECT_TRUE(seen) << want;
    }
    std::string left;
    EXPECT_FALSE(VUDO_util::TEMitLockErrMgr::Instance()->GetThrInfo(VUDO_EMSUTIL_AGENT::CurrentThreadID(), left));
    task.join();
    EXPECT_EQ(c.taskResult, rc);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);  // not at the 10 s time-out
  }
  delete cases[0].adapter;
}

// The text left for a report of hung threads while an answer is handed
// over reads as printf would print it.
TEST(Qx5ResponseText, ReadsAsPrintfPrintsIt) {
  int here = 0;
  const struct {
    const void* src;
    std::string cls;
    unsigned code;
    unsigned long serial;
  } cases[] = {{&here, "TaskAsn1Message", 0x6301, 0x1234},
               {nullptr, "", 0, 0},
               {reinterpret_cast<const void*>(uintptr_t(0x10)), "A", 0xFFFF, ~0ul},
               {&here, std::string(300, 'c'), 1, 0xABCDEF0123ul}};
  std::string text = "left from an earlier answer";
  for (const auto& c : cases) {
    char want[512];
    std::snprintf(want, sizeof want, "HandleQx5RspMessage src:%p %s cmd:%#x sn:%#lx", c.src, c.cls.c_str(), c.code,
                  c.serial);
    LyrexAdapter::Qx5ResponseText(text, c.src, c.cls, c.code, c.serial);
    EXPECT_EQ(std::string(want), text);
  }
}

}  // namespace
