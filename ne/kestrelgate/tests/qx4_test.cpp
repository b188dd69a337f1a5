// The Qx4 road against a GNE stand-in on a loopback TCP port: the answer
// table of received streams and the errors read from them, serials, report
// adapters, the bytes sent (a command over 255 data bytes is refused whole),
// a task request answered, a Qx5 login answer delivered as a Qx4 answer of
// key 0x4001, and a report by key.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZetoConnector.h"
#include "ZetoMessage.h"
#include "lyrexadapter_module.h"
#include "lyrexadapterpublic.h"
#include "lyrexprotocolmgr.h"
#include "qx4message.h"
#include "qx5adapter.h"
#include "qx5message.h"
#include "qxgnesim.h"
#include "support/NeProxies.h"
#include "support/TraceCapture.h"
#include "support/Wait.h"

namespace {

using namespace std::chrono_literals;
using namespace qxtest;

constexpr uint32_t kGne = 0x00090001, kNe = 0x00090002, kOtherGne = 0x000A0001;
constexpr uint32_t kVersion = 0x04010000;

kgtest::TestLogins& TheLogins() {
  static kgtest::TestNes* nes = new kgtest::TestNes(kVersion);
  (void)nes;
  static kgtest::TestLogins* p = new kgtest::TestLogins();
  return *p;
}

std::string Head(uint32_t serial, uint16_t key, uint16_t result) {
  return Be32(kVersion) + Be32(serial) + Be16(key) + Be16(0xCCCC) + Be16(0xFFFF) + Be16(result);
}
TEByteVec Bytes(const std::string& s) { return TEByteVec(s.begin(), s.end()); }

class Answers : public TEMessageAdapter {
 public:
  int HandleResponse(TEMessage* response, TEMessage*, void*, bool last) override {
    auto* r = static_cast<TEQx4Message*>(response);
    std::string text = std::to_string(r->m_usCmdKey) + "/" + std::to_string(r->m_usResult) + (last ? "/last" : "");
    for (TEQx4Command* c : r->Commands()) text += "|" + std::string(c->m_Data.begin(), c->m_Data.end());
    got.push_back(text);
    return 0;
  }
  int HandleReport(TEMessage* report) override {
    std::lock_guard<std::mutex> l(m);
    reports.push_back(static_cast<TEQx4Message*>(report)->m_usCmdKey);
    return 0;
  }
  std::vector<std::string> got;
  std::mutex m;
  std::vector<unsigned short> reports;
};

// A task request sent as one Qx4 message (key 0x1234) or waiting for a
// login answer (key 0x4001, serial given).
class Request : public TaskAsn1Message {
 public:
  explicit Request(unsigned long loginSerial = 0)
      : TaskAsn1Message(TEQx4ProtocolAdapter::Instance(), REQUEST, 10), m_login(loginSerial) {}
  int HandleMessage() override {
    if (m_login != 0) {
      RegisterSinkMessage(GetUnit(), TEMessageUnit{m_login, 2, 0});
      registered = true;
      return 0;
    }
    TEQx4Message msg(0x1234, true);
    msg.SetNeId(kNe, 1);
    msg.AddCommand(new TEQx4Command(0x0102, 2, reinterpret_cast<const unsigned char*>("ab")));
    RegisterSinkMessage(GetUnit(), TEMessageUnit{msg.GetMessageSerial(), 2, 0});
    serial = msg.GetMessageSerial();
    return msg.HandleMessage();
  }
  unsigned long m_login;
  std::atomic<unsigned long> serial{0};
  // Set once the task waits for the answer of key m_login.
  std::atomic<bool> registered{false};
};

class Qx4 : public ::testing::Test {
 protected:
  void SetUp() override {
    TheLogins();
    LyrexAdapter::ResetSettings();
    TELyrexProtocolMgr::Destroy();
    ZetoConnectorMgr::Instance()->SetBackoff(20, 200);
  }
  void TearDown() override {
    TELyrexProtocolMgr::Destroy();
    ZetoConnectorMgr::Destroy();
    LyrexAdapter::ResetSettings();
  }
  int Connect(GneSim& sim, unsigned long target) {
    EXPECT_EQ(0, ZetoConnectorMgr::Instance()->Open(0, target, "127.0.0.1", sim.Port(), 1, 0, &handler));
    for (int i = 0; i < 500; ++i) {
      ZetoConnector* c = ZetoConnectorMgr::Instance()->FindExact(0, target);
      const int h = c != nullptr ? c->GetHandle() : -1;
      ZetoConnectorMgr::Instance()->Release(c);
      if (h >= 0 && sim.Connections() > 0) return h;
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }
  TEQxConnectionHandler handler;
};

TEST_F(Qx4, AnswersParseByResultWord) {
  GneSim sim(kGne), other(kOtherGne);
  LyrexAdapter::g_bNoApplyNMID = true;
  TELyrexProtocolMgrImpl_* m = TELyrexProtocolMgr::Instance();
  m->Init();
  const int h = Connect(sim, kGne), hOther = Connect(other, kOtherGne);
  ASSERT_GE(h, 0);
  m->RegisterCommu(kNe, kGne, 0);
  // A failed query record: code, the error flag 0x1001 as its result, the
  // error code, 12 further bytes.
  const std::string failed = Be16(0x0201) + Be16(0x1001) + Be16(0x0777) + std::string(12, 'f');
  const std::string ok = Be16(0x0202) + Be16(0x1000) + std::string(1, char(3)) + "abc";
  struct Case {
    const char* name;
    std::string stream;
    uint32_t rc;
    size_t commands;
    uint32_t error;
  };
  const std::vector<Case> cases = {
      {"set succeeded", Head(1, 0x10, 0), 0, 0, 0},
      {"short head", Head(1, 0x10, 0).substr(0, 15), 0x41018014, 0, 0},
      {"set failed",
       Head(1, 0x10, 1) + Be16(2) + Be16(0x301) + Be16(0x55) + std::string(12, 's') + Be16(0x302) + Be16(0x66) +
           std::string(12, 't'),
       0, 2, 0x55},
      {"set failed, record cut", Head(1, 0x10, 1) + Be16(1) + Be16(0x301) + Be16(0x55), 0x41018014, 0, 0},
      {"not logged in", Head(1, 0x10, 2), 0x4101800B, 0, 2},
      {"result 7", Head(1, 0x10, 7), 0x4101800B, 0, 7},
      {"query, first failed", Head(1, 0x10, 0x1001) + Be16(2) + failed + ok, 0, 2, 0x0777},
      {"query succeeded", Head(1, 0x10, 0x1000) + Be16(1) + ok, 0, 1, 0},
      {"query without count", Head(1, 0x10, 0x1000), 0x4101800B, 0, 0},
      {"query, length past the end", Head(1, 0x10, 0x1000) + Be16(1) + Be16(0x202) + Be16(0x1000) + "\x09" + "ab",
       0x41018014, 0, 0},
      {"query, fewer records than counted", Head(1, 0x10, 0x1000) + Be16(2) + ok, 0x4101800B, 1, 0},
      {"report", Head(1, 0x4005, 0xFFFF) + Be16(1) + Be16(0x0501) + std::string(1, char(2)) + "rp", 0, 1, 0xFFFF},
      {"unknown result word", Head(1, 0x10, 0x2222), 0x4101800B, 0, 0x2222},
  };
  for (const Case& c : cases) {
    TEQx4Message msg(0, false);
    msg.SetNeId(kNe, 1);
    EXPECT_EQ(c.rc, msg.InitMessage(h, Bytes(c.stream))) << c.name;
    EXPECT_EQ(c.commands, msg.GetCommandCount()) << c.name;
    if (c.rc == 0 || c.error != 0) {
      EXPECT_EQ(c.error, msg.GetSetError()) << c.name;
    }
    // From raw bytes: parsed the same, answered 0 whatever the parse gave.
    TEQx4Message raw(0, false);
    raw.SetNeId(kNe, 1);
    EXPECT_EQ(0u, raw.InitMessage(h, reinterpret_cast<const unsigned char*>(c.stream.data()), c.stream.size()))
        << c.name;
    EXPECT_EQ(c.commands, raw.GetCommandCount()) << c.name;
    EXPECT_EQ(msg.IsSetFail(), !msg.IsSetSuccess()) << c.name;
    EXPECT_EQ(msg.IsGetFail(), !msg.IsGetSuccess()) << c.name;
  }
  TheLogins().notLogin = 0;
  {
    TEQx4Message msg(0, false);
    msg.SetNeId(kNe, 1);
    msg.InitMessage(h, Bytes(Head(1, 0x10, 2)));
    EXPECT_EQ(kNe, TheLogins().notLogin.load());
  }
  // A report on another GNE's connection.
  TEQx4Message foreign(0, false);
  foreign.SetNeId(kNe, 1);
  EXPECT_EQ(0x41018020u, foreign.InitMessage(hOther, Bytes(Head(1, 0x4005, 0xFFFF) + Be16(0))));
  // A black-box record of key 0x1F06: 0x0801 at offset 18, "@SBS" at 23,
  // its length D at 35; one command 0x0801 with the D + 32 bytes from 23.
  auto blackBox = [](uint32_t d, size_t size) {
    std::string b = Head(1, 0x1F06, 0) + Be16(1) + Be16(0x0801) + "xyz" + "@SBS" + std::string(8, 'p') + Be32(d);
    for (size_t i = 0; b.size() < size; ++i) b.push_back(char('a' + i % 26));
    return b;
  };
  {
    TEQx4Message msg(0, false);
    msg.SetNeId(kNe, 1);
    const std::string b = blackBox(10, 65);
    EXPECT_EQ(0u, msg.InitMessage(h, Bytes(b)));
    ASSERT_EQ(1u, msg.GetCommandCount());
    EXPECT_EQ(0x0801, msg.Commands().front()->m_usCmdCode);
    EXPECT_EQ(b.substr(23, 42),
              std::string(msg.Commands().front()->m_Data.begin(), msg.Commands().front()->m_Data.end()));
  }
  struct BoxCase {
    const char* name;
    std::string stream;
    uint32_t rc;
    size_t commands;
  };
  std::string otherKey = blackBox(10, 65);
  otherKey[9] = 0x07;
  const std::vector<BoxCase> boxes = {
      {"record past the end", blackBox(11, 65), 0x41018014, 0},
      {"length far past the end", blackBox(0xFFFFFFF0u, 65), 0x41018014, 0},
      // 48 bytes or another key: read by the result word (0: no commands).
      {"48 bytes", blackBox(10, 48).substr(0, 48), 0, 0},
      {"another key", otherKey, 0, 0},
  };
  for (const BoxCase& c : boxes) {
    TEQx4Message msg(0, false);
    msg.SetNeId(kNe, 1);
    EXPECT_EQ(c.rc, msg.InitMessage(h, Bytes(c.stream))) << c.name;
    EXPECT_EQ(c.commands, msg.GetCommandCount()) << c.name;
  }
  // Set-fail records shorter than 14 data bytes cannot be read.
  TEQx4Message cut(0, false);
  cut.m_usResult = 1;
  cut.AddCommand(new TEQx4Command(1, 4, reinterpret_cast<const unsigned char*>("abcd")));
  EXPECT_EQ(0x4101F007u, cut.GetSetError());
}

TEST_F(Qx4, SerialsAndReportAdapters) {
  TEQx4ProtocolAdapter* a = TEQx4ProtocolAdapter::Instance();
  unsigned long last = a->RequireMessageSerial();
  for (int i = 0; i < 70000; ++i) {
    const unsigned long s = a->RequireMessageSerial();
    EXPECT_LE(s, 65534u);
    EXPECT_EQ(last == 65534 ? 0u : last + 1, s);
    last = s;
  }
  static Answers first, second;
  a->AddRptMsgAdapter(0x4005, &first);
  a->AddRptMsgAdapter(0x4005, &second);  // the first stays
  EXPECT_EQ(&first, a->GetRptMsgAdapter(0x4005));
  EXPECT_EQ(nullptr, a->GetRptMsgAdapter(0x4006));
}

// Destroy unregisters protocol 2 and leaves the adapter: the next Instance()
// answers the same object, which still serves its report adapters.
TEST_F(Qx4, DestroyUnregistersAndKeepsTheAdapter) {
  TEQx4ProtocolAdapter* a = TEQx4ProtocolAdapter::Instance();
  ASSERT_NE(nullptr, a);
  static Answers reports;
  a->AddRptMsgAdapter(0x4107, &reports);
  TEQx4ProtocolAdapter::Destroy();
  EXPECT_EQ(nullptr, TEAdapterManager::Instance()->GetProtocolAdapter(2));
  EXPECT_EQ(a, TEQx4ProtocolAdapter::Instance());
  EXPECT_EQ(&reports, a->GetRptMsgAdapter(0x4107));
  TEQx4Message m(0x1234, false);
  EXPECT_EQ(static_cast<void*>(a), static_cast<void*>(m.ProtocolInstance()));
}

// Cancelling a request drops its sink (its serial under protocol 2): the
// source stops awaiting it and a later answer finds no sink; the sink of
// another request stays.
TEST_F(Qx4, CancellingARequestDropsItsSink) {
  TEAdapterManager* mgr = TEAdapterManager::Instance();
  const TEMessageUnit source{0x41, 98, 1};
  const size_t units = mgr->UnitMapSize();
  TEMessageInfo info;
  ASSERT_TRUE(mgr->InsertToInfoMap(source, info));
  TEQx4Message msg(0x1234, true), other(0x1234, true);
  RegisterSinkMessage(source, TEMessageUnit{msg.GetMessageSerial(), 2, 0});
  RegisterSinkMessage(source, TEMessageUnit{other.GetMessageSerial(), 2, 0});
  bool found = false;
  ASSERT_EQ(2u, mgr->FindSrcMsgInfo(source, found)->m_ulSinkCount);

  EXPECT_EQ(0u, TEQx4ProtocolAdapter::Instance()->CancelMessage(&msg));
  EXPECT_EQ(units + 1, mgr->UnitMapSize());
  EXPECT_EQ(1u, mgr->FindSrcMsgInfo(source, found)->m_ulSinkCount);
  TEQx4Message answer(0x1234, false);
  answer.SetMessageSerial(msg.GetMessageSerial());
  answer.SetType(TEMessage::RESPONSE);
  EXPECT_EQ(QX4_NO_SINK, answer.HandleResponse());
  EXPECT_EQ(0u, TEQx4ProtocolAdapter::Instance()->CancelMessage(nullptr));
  mgr->UnRegisterSourceMessage(source);
  EXPECT_EQ(units, mgr->UnitMapSize());
}

TEST_F(Qx4, RequestSentAnsweredAndReported) {
  GneSim sim(kGne);
  LyrexAdapter::g_bNoApplyNMID = true;
  TELyrexProtocolMgrImpl_* m = TELyrexProtocolMgr::Instance();
  m->Init();
  const int h = Connect(sim, kGne);
  ASSERT_GE(h, 0);
  m->RegisterCommu(kNe, kGne, 0);
  TEQx4ProtocolAdapter* a = TEQx4ProtocolAdapter::Instance();

  // Refused whole: no commands, or a command over 255 data bytes.
  TEQx4Message empty(0x1234, true);
  empty.SetNeId(kNe, 1);
  EXPECT_EQ(0x4101800Bu, a->SendMessage(&empty));
  TEQx4Message big(0x1234, true);
  big.SetNeId(kNe, 1);
  const std::string data(300, 'd');
  big.AddCommand(new TEQx4Command(0x0102, 300, reinterpret_cast<const unsigned char*>(data.data())));
  EXPECT_EQ(unsigned(ZETO_ADAPTER_BAD_ARGUMENT), a->SendMessage(&big));
  EXPECT_TRUE(sim.Quiet());
  // Sending to a GNE without a connection.
  kgtest::TraceCapture::Clear();
  kgtest::TraceCapture::On();
  EXPECT_EQ(unsigned(ZETO_ADAPTER_NO_CONNECTION), big.HandleMessage(0x00777777ul));
  kgtest::TraceCapture::Off();
  EXPECT_TRUE(kgtest::TraceCapture::Has("TEQx4Message::HandleMessage Get Handle error! \n"));

  // A request: the stream as sent, then its answer to the waiting task.
  Answers answers;
  Request req;
  int rc = -1;
  std::thread task([&] { rc = req.SyncHandleMessage(&answers); });
  const std::string p = sim.NextOf(0);
  ASSERT_GE(p.size(), 26u);
  const uint32_t serial = uint32_t(req.serial.load());
  EXPECT_EQ(Be32(kVersion) + Be32(serial) + Be16(0x1234) + Be16(0xCCCC) + Be16(0xFFFF) + Be16(0xFFFF) + Be16(1) +
                Be16(0x0102) + std::string(1, char(2)) + "ab" + std::string(1, '\0'),
            p.substr(26));
  sim.Send(DataPacket(
      kNe, 0, 0, 1, 0, 1,
      Head(serial, 0x1234, 0x1000) + Be16(1) + Be16(0x0102) + Be16(0x1000) + std::string(1, char(2)) + "ok"));
  task.join();
  EXPECT_EQ(0, rc);
  EXPECT_EQ((std::vector<std::string>{"4660/4096/last|ok"}), answers.got);

  // A Qx5 login answer (0x6101) reaches the task waiting for key 0x4001.
  Answers login;
  Request wait(4321);
  std::thread t2([&] { rc = wait.SyncHandleMessage(&login); });
  EXPECT_TRUE(kgtest::WaitFor([&] { return wait.registered.load(); }, 20000));
  sim.Send(DataPacket(
      kNe, 0, 0, 2, 0, 1,
      Be32(0x05000000) + Be32(4321) + Be16(0x8000) + Be16(0x6101) + Be32(2) + Be16(0x12) + std::string(1, '\0')));
  t2.join();
  EXPECT_EQ(0, rc);
  EXPECT_EQ((std::vector<std::string>{"16385/18/last"}), login.got);

  // A report by key.
  static Answers reports;  // registered for good: it outlives the test
  {
    std::lock_guard<std::mutex> l(reports.m);
    reports.reports.clear();
  }
  a->AddRptMsgAdapter(0x4777, &reports);
  sim.Send(DataPacket(kNe, 0, 0, 3, 0, 1, Head(9, 0x4777, 0xFFFF) + Be16(0)));
  for (int i = 0; i < 300; ++i) {
    {
      std::lock_guard<std::mutex> l(reports.m);
      if (!reports.reports.empty()) break;
    }
    std::this_thread::sleep_for(10ms);
  }
  std::lock_guard<std::mutex> l(reports.m);
  EXPECT_EQ((std::vector<unsigned short>{0x4777}), reports.reports);
}

// What an adapter sees of the maps while it handles one of two answers.
class CountingAnswers : public TEMessageAdapter {
 public:
  int HandleResponse(TEMessage* response, TEMessage*, void*, bool last) override {
    TEAdapterManager* mgr = TEAdapterManager::Instance();
    TEMsgMapGuard g;
    const TEMessageUnit sink{response->GetMessageSerial(), 2, 0};
    bool found = false;
    const TEMessageUnit source = mgr->FindSrcMsgUnit(sink, found);
    seen.push_back(std::string(last ? "last" : "more") + (found ? "/entry" : "/gone"));
    (void)source;
    bool has = false;
    TEMessageInfo* info = mgr->FindSrcMsgInfo(m_source, has);
    awaited.push_back(has ? static_cast<int>(info->m_ulSinkCount) : -1);
    return 0;
  }
  int HandleReport(TEMessage*) override { return 0; }
  TEMessageUnit m_source{};
  std::vector<std::string> seen;
  std::vector<int> awaited;
};

// Each answer leaves the maps before its adapter runs: the adapter of the
// first of two answers no longer finds its entry and sees one answer still
// awaited; the second is the last, and the source is answered after it.
TEST_F(Qx4, EachAnswerCountedOffBeforeItsAdapterRuns) {
  for (const int mode : {1, 0}) {
    SCOPED_TRACE(mode);
    LyrexAdapter::g_nMsgHandleMode = mode;
    TEAdapterManager* mgr = TEAdapterManager::Instance();
    CountingAnswers adapter;
    auto* src = new Request();
    src->SetSyncFlag(ZETO_MSG_SYNC);
    const TEMessageUnit source = src->GetUnit();
    adapter.m_source = source;
    const unsigned long first = 60001 + 2 * mode, second = first + 1;
    {
      TEMsgMapGuard g;
      TEMessageInfo info;
      info.m_pSourceMessage = src;
      info.m_pMessageAdapter = &adapter;
      mgr->InsertToInfoMap(source, info);
    }
    RegisterSinkMessage(source, TEMessageUnit{first, 2, 0});
    RegisterSinkMessage(source, TEMessageUnit{second, 2, 0});
    for (const unsigned long serial : {first, second}) {
      TEQx4Message answer(0x1234, false);
      answer.SetMessageSerial(serial);
      answer.SetType(TEMessage::RESPONSE);
      EXPECT_EQ(0u, answer.HandleResponse());
    }
    EXPECT_EQ((std::vector<std::string>{"more/gone", "last/gone"}), adapter.seen);
    EXPECT_EQ((std::vector<int>{1, 0}), adapter.awaited);
    bool found = false;
    {
      TEMsgMapGuard g;
      mgr->FindSrcMsgInfo(source, found);
    }
    EXPECT_FALSE(found);
    EXPECT_EQ(TEMessage::RESPONSE, src->GetType());
    delete src;
  }
}

}  // namespace

// The two stream heads: host order in memory, big-endian bytes after
// HostToNet, and back again with NetToHost.
TEST(QxHeads, ConvertInPlaceBetweenHostAndNetworkOrder) {
  TEQx4CmdHead q4;
  q4.m_ulNeVersion = 0x01020304;
  q4.m_ulSerial = 0x05060708;
  q4.m_usCmdKey = 0x090A;
  q4.m_usReserve = 0x1000;
  TEQx4CmdHead wire4 = q4;
  wire4.HostToNet();
  const unsigned char want4[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xCC, 0xCC, 0xFF, 0xFF, 0x10, 0x00};
  EXPECT_EQ(0, std::memcmp(want4, &wire4, sizeof want4));
  wire4.NetToHost();
  EXPECT_EQ(0, std::memcmp(&q4, &wire4, sizeof q4));

  TEQx5CmdHead q5;
  q5.m_ulSerial = 0x11121314;
  q5.m_usControl = 0x8000;
  q5.m_usCmdCode = 0x6301;
  q5.m_ulParaLen = 0x00000102;
  TEQx5CmdHead wire5 = q5;
  wire5.HostToNet();
  const unsigned char want5[12] = {0x11, 0x12, 0x13, 0x14, 0x80, 0x00, 0x63, 0x01, 0, 0, 1, 2};
  EXPECT_EQ(0, std::memcmp(want5, &wire5, sizeof want5));
  wire5.NetToHost();
  EXPECT_EQ(0, std::memcmp(&q5, &wire5, sizeof q5));
}
