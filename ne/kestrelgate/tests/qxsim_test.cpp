// The Qx road end to end against the NE simulator's Qx front end (its own
// process, its own codecs): NMID answers of two GNEs on their own loopback
// addresses, a task request of two commands answered by scenario (one
// answer in two parts), and a report pushed through the control port. Then
// an answer whose frames come out of order and one twice, a Qx4 command and
// a Qx4 report by key, a batch without its batch adapter, frames asked again
// (one past the end), a compressed message announced over 4 MiB, bytes that
// break a stream, and a silent GNE's NMID with the reasons recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "NeSim.h"
#include "ZetoClock.h"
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
#include "tenecommustatecheck.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kGne = 0x00090001, kNe = 0x00090002, kGne2 = 0x000A0001;

class Answers : public TEMessageAdapter {
 public:
  int HandleResponse(TEMessage* response, TEMessage*, void*, bool) override {
    for (TEQx5Command* c : static_cast<TEQx5Message*>(response)->Commands())
      got.push_back(std::to_string(c->m_usCmdCode) + "/" + std::to_string(c->m_usResult) + "/" +
                    std::string(c->m_Data.begin(), c->m_Data.end()));
    return 0;
  }
  std::vector<std::string> got;
};

class Request : public TaskAsn1Message {
 public:
  Request() : TaskAsn1Message(TEQx5ProtocolAdapter::Instance(), REQUEST, 10) {}
  int HandleMessage() override {
    TEQx5Message msg(false);
    msg.SetNeId(kNe, 1);
    for (uint16_t code : {0x6301, 0x6302}) {
      auto* c = new TEQx5Command(code);
      c->SetData(0, 2, reinterpret_cast<const unsigned char*>("pq"));
      msg.AddQx5Command(c);
      RegisterSinkMessage(GetUnit(), TEMessageUnit{c->m_ullSerial, 3, 0});
    }
    return int(msg.HandleMessage());
  }
};

class Reports : public TEQx5ReportAdapter {
 public:
  int HandleReportCommand(unsigned long ne, TEQx5Command* c) override {
    std::lock_guard<std::mutex> l(m);
    got.push_back(std::to_string(ne) + ":" + std::to_string(c->m_usCmdCode) + ":" +
                  std::string(c->m_Data.begin(), c->m_Data.end()));
    return 0;
  }
  int HandleReportCommand(unsigned long, std::list<TEQx5Command*>&) override { return 0; }
  std::mutex m;
  std::vector<std::string> got;
};

class QxSim : public ::testing::Test {
 protected:
  void SetUp() override {
    static auto* nes = new kgtest::TestNes(0x05240000);
    static auto* logins = new kgtest::TestLogins(true);
    (void)nes, (void)logins;
    LyrexAdapter::ResetSettings();
    TELyrexProtocolMgr::Destroy();
    const std::string scenario =
        R"({"gnes": [{"id": "9-1", "address": "127.0.9.1", "port": 0, "nmid": "accept", "nes": ["9-2"],
                         "answers": {"0x6301": {"result": 0, "data": "6f6b", "parts": 2},
                                     "0x6302": {"result": 4660},
                                     "0x6303": {"result": 0, "data": ")" +
        std::string(4000, '7') + R"(", "order": [2, 0, 0, 1]}},
                         "qx4": {"0x1234": {"result": 4096,
                                            "records": [{"code": "0x0102", "result": 4096, "data": "6f6b"}]}}},
                        {"id": "10-1", "address": "127.0.10.1", "port": 0, "nmid": "other:10-9"},
                        {"id": "11-1", "address": "127.0.11.1", "port": 0, "nmid": "silent"},
                        {"id": "12-1", "address": "127.0.12.1", "port": 0, "nmid": "accept", "nes": ["12-2"]}]})";
    ASSERT_TRUE(sim.Start(QXNESIM_SCRIPT, scenario));
  }
  void TearDown() override {
    TELyrexProtocolMgr::Destroy();
    ZetoConnectorMgr::Destroy();
    zeto::SetClock(nullptr);
    LyrexAdapter::ResetSettings();
    sim.Stop();
  }
  int Open(unsigned long gne, const char* address, int port) {
    EXPECT_EQ(0, ZetoConnectorMgr::Instance()->Open(0, gne, address, uint16_t(port), 1, 0, &handler));
    for (int i = 0; i < 500; ++i) {
      ZetoConnector* c = ZetoConnectorMgr::Instance()->FindExact(0, gne);
      const int h = c != nullptr ? c->GetHandle() : -1;
      ZetoConnectorMgr::Instance()->Release(c);
      if (h >= 0) return h;
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }
  std::string Control(const std::string& line) { return sim.Control(line); }
  tolva_test::NeSim sim;
  zeto::ManualClock clock;  // outlives the manager's reactor
  TEQxConnectionHandler handler;
};

TEST_F(QxSim, RequestAnsweredAndReportPushed) {
  zeto::SetClock(&clock);
  TELyrexProtocolMgrImpl_* m = TELyrexProtocolMgr::Instance();
  m->Init();
  ASSERT_GE(Open(kGne, "127.0.9.1", sim.Port("9-1")), 0);
  ASSERT_GE(Open(kGne2, "127.0.10.1", sim.Port("10-1")), 0);
  EXPECT_EQ(0u, m->RegisterCommu(kGne, kGne, 1));
  EXPECT_EQ(0u, m->RegisterCommu(kNe, kGne, 1));
  // A GNE that answers as another NE: the answer belongs to that NE's commu
  // info, the GNE's own waits in vain.
  uint32_t rc = 1;
  std::thread t([&] { rc = m->RegisterCommu(kGne2, kGne2, 1); });
  sim.WaitLog("other:10-9");
  std::this_thread::sleep_for(50ms);
  clock.Advance(5s);
  t.join();
  EXPECT_EQ(uint32_t(QX_NMID_TIMEOUT), rc);
  EXPECT_TRUE(m->HasCommuInfo({0x000A0009, 0, kGne2}));

  Answers answers;
  Request req;
  EXPECT_EQ(0, req.SyncHandleMessage(&answers));
  EXPECT_EQ((std::vector<std::string>{"25345/0/ok", "25345/0/ok", "25346/4660/"}), answers.got);

  static Reports reports;  // registered for good: it outlives the test
  {
    std::lock_guard<std::mutex> l(reports.m);
    reports.got.clear();
  }
  TEQx5ProtocolAdapter::Instance()->AddRptMsgAdapter(0x4005, &reports);
  EXPECT_NE(std::string::npos,
            Control(R"({"op": "report", "gne": "9-1", "ne": "9-2", "codes": ["0x4005"], "data": "6162"})")
                .find("\"ok\": true"));
  for (int i = 0; i < 300; ++i) {
    {
      std::lock_guard<std::mutex> l(reports.m);
      if (!reports.got.empty()) break;
    }
    std::this_thread::sleep_for(10ms);
  }
  {
    std::lock_guard<std::mutex> l(reports.m);
    EXPECT_EQ((std::vector<std::string>{std::to_string(kNe) + ":16389:ab"}), reports.got);
  }
  // The simulator decoded both commands with their parameters.
  const std::string log = sim.Log();
  EXPECT_NE(std::string::npos, log.find("\"code\": 25345"));
  EXPECT_NE(std::string::npos, log.find("\"code\": 25346"));
  EXPECT_NE(std::string::npos, log.find("\"params\": \"7071\""));
}

// One Qx5 command of a code, its answers counted.
class OneRequest : public TaskAsn1Message {
 public:
  explicit OneRequest(uint16_t code, uint32_t ne = kNe)
      : TaskAsn1Message(TEQx5ProtocolAdapter::Instance(), REQUEST, 10), m_code(code), m_ne(ne) {}
  int HandleMessage() override {
    TEQx5Message msg(false);
    msg.SetNeId(m_ne, 1);
    auto* c = new TEQx5Command(m_code);
    msg.AddQx5Command(c);
    RegisterSinkMessage(GetUnit(), TEMessageUnit{c->m_ullSerial, 3, 0});
    return int(msg.HandleMessage());
  }
  uint16_t m_code;
  uint32_t m_ne;
};

class Qx4Request : public TaskAsn1Message {
 public:
  Qx4Request() : TaskAsn1Message(TEQx4ProtocolAdapter::Instance(), REQUEST, 10) {}
  int HandleMessage() override {
    TEQx4Message msg(0x1234, true);
    msg.SetNeId(kNe, 1);
    msg.m_ulNeVersion = 0x04010000;
    msg.AddCommand(new TEQx4Command(0x0102, 2, reinterpret_cast<const unsigned char*>("ab")));
    RegisterSinkMessage(GetUnit(), TEMessageUnit{msg.GetMessageSerial(), 2, 0});
    return msg.HandleMessage();
  }
};

class Qx4Answers : public TEMessageAdapter {
 public:
  int HandleResponse(TEMessage* response, TEMessage*, void*, bool) override {
    auto* r = static_cast<TEQx4Message*>(response);
    std::lock_guard<std::mutex> l(m);
    std::string text = std::to_string(r->m_usCmdKey) + "/" + std::to_string(r->m_usResult);
    for (TEQx4Command* c : r->Commands())
      text += "|" + std::to_string(c->m_usCmdCode) + ":" + std::string(c->m_Data.begin(), c->m_Data.end());
    got.push_back(text);
    return 0;
  }
  int HandleReport(TEMessage* report) override { return HandleResponse(report, nullptr, nullptr, true); }
  std::mutex m;
  std::vector<std::string> got;
};

TEST_F(QxSim, FramesQx4ReportsResendsAndBrokenInput) {
  zeto::SetClock(&clock);
  LyrexAdapter::g_nOnSocketDelayFlagWithReason = 1;
  TELyrexProtocolMgrImpl_* m = TELyrexProtocolMgr::Instance();
  m->Init();
  ASSERT_GE(Open(kGne, "127.0.9.1", sim.Port("9-1")), 0);
  EXPECT_EQ(0u, m->RegisterCommu(kGne, kGne, 1));
  EXPECT_EQ(0u, m->RegisterCommu(kNe, kGne, 1));

  // Frames 2, 0, 0, 1 of one answer: delivered once, whole.
  {
    Answers answers;
    OneRequest req(0x6303);
    EXPECT_EQ(0, req.SyncHandleMessage(&answers));
    ASSERT_EQ(1u, answers.got.size());
    EXPECT_EQ("25347/0/" + std::string(2000, 'w'), answers.got[0]);
  }
  // A Qx4 command answered by the simulator's query records.
  {
    Qx4Answers answers;
    Qx4Request req;
    EXPECT_EQ(0, req.SyncHandleMessage(&answers));
    EXPECT_EQ((std::vector<std::string>{"4660/4096|258:ok"}), answers.got);
  }
  std::string log = sim.Log();
  EXPECT_NE(std::string::npos, log.find("\"commands\": [{\"code\": 258, \"data\": \"6162\"}]")) << log;
  EXPECT_NE(std::string::npos, log.find("\"key\": 4660"));

  // A Qx4 report by key; a batch with no batch adapter goes command by
  // command.
  static Qx4Answers qx4Reports;
  TEQx4ProtocolAdapter::Instance()->AddRptMsgAdapter(0x4005, &qx4Reports);
  EXPECT_NE(std::string::npos, Control(R"({"op": "report-qx4", "gne": "9-1", "ne": "9-2", "key": "0x4005",)"
                                       R"( "commands": [{"code": "0x0501", "data": "7270"}]})")
                                   .find("true"));
  static Reports reports;
  TEQx5ProtocolAdapter::Instance()->AddRptMsgAdapter(0x4011, &reports);
  EXPECT_NE(std::string::npos,
            Control(R"({"op": "report", "gne": "9-1", "ne": "9-2", "codes": ["0x6F56", "0x4011"], "data": "63"})")
                .find("true"));
  for (int i = 0; i < 300; ++i) {
    {
      std::lock_guard<std::mutex> a(qx4Reports.m), b(reports.m);
      if (!qx4Reports.got.empty() && !reports.got.empty()) break;
    }
    std::this_thread::sleep_for(10ms);
  }
  {
    std::lock_guard<std::mutex> a(qx4Reports.m), b(reports.m);
    EXPECT_EQ((std::vector<std::string>{"16389/65535|1281:rp"}), qx4Reports.got);
    EXPECT_EQ((std::vector<std::string>{std::to_string(kNe) + ":16401:c"}), reports.got);
  }

  // The NE asks a frame of the last command again: resent; past the end it
  // gets an empty resent frame.
  log = sim.Log();
  const size_t at = log.rfind("\"packet\": ");
  ASSERT_NE(std::string::npos, at);
  const int packetNo = std::atoi(log.c_str() + at + 11);
  for (int index : {0, 5})
    EXPECT_NE(std::string::npos, Control(R"({"op": "resend-frame", "gne": "9-1", "ne": "9-2", "packet": )" +
                                         std::to_string(packetNo) + R"(, "index": )" + std::to_string(index) + "}")
                                     .find("true"));
  for (int index : {0, 5}) {
    const std::string want = "\"event\": \"frame\", \"gne\": \"9-1\", \"index\": " + std::to_string(index) +
                             ", \"ne\": " + std::to_string(kNe) + ", \"packet\": " + std::to_string(packetNo) +
                             ", \"type\": 8";
    EXPECT_TRUE(sim.WaitLog(want)) << want;
  }

  // A compressed message announced as 4 MiB + 1 is dropped, bytes that
  // break the stream reset that connection only; the NE is served again.
  EXPECT_NE(std::string::npos,
            Control(R"({"op": "push-compressed", "gne": "9-1", "ne": "9-2", "size": 4194305})").find("true"));
  std::this_thread::sleep_for(200ms);
  {
    Answers answers;
    OneRequest req(0x6302);
    EXPECT_EQ(0, req.SyncHandleMessage(&answers));
    EXPECT_EQ((std::vector<std::string>{"25346/4660/"}), answers.got);
  }

  // A packet head announcing 919 bytes breaks the stream: that connection
  // is reset and dialled again, and the NE is served on the new one.
  const std::string connected = "{\"event\": \"connected\", \"gne\": \"9-1\"}";
  ASSERT_EQ(1u, sim.LogCount(connected));
  constexpr uint32_t kOtherGne = 0x000C0001, kOtherNe = 0x000C0002;
  ASSERT_GE(Open(kOtherGne, "127.0.12.1", sim.Port("12-1")), 0);
  EXPECT_EQ(0u, m->RegisterCommu(kOtherGne, kOtherGne, 1));
  EXPECT_EQ(0u, m->RegisterCommu(kOtherNe, kOtherGne, 1));
  EXPECT_NE(std::string::npos,
            Control(R"({"op": "inject", "gne": "9-1", "hex": "00000000000900020000039700000000"})").find("true"));
  sim.WaitLog("{\"event\": \"closed\", \"gne\": \"9-1\"}");
  {
    // Another GNE is served while this one is down.
    Answers answers;
    OneRequest req(0x6302, kOtherNe);
    EXPECT_EQ(0, req.SyncHandleMessage(&answers));
    EXPECT_EQ((std::vector<std::string>{"25346/0/"}), answers.got);
  }
  for (int i = 0; i < 500 && sim.LogCount(connected) < 2; ++i) {
    clock.Advance(100ms);
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(2u, sim.LogCount(connected));
  EXPECT_EQ(1u, sim.LogCount("{\"event\": \"closed\", \"gne\": \"9-1\"}"));
  {
    Answers answers;
    OneRequest req(0x6302);
    int rc = -1;
    for (int i = 0; i < 100 && rc != 0; ++i) {
      rc = req.SyncHandleMessage(&answers);
      if (rc != 0) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(0, rc);
    EXPECT_EQ((std::vector<std::string>{"25346/4660/"}), answers.got);
  }

  // A silent GNE: no NMID answer within 5 s on the clock, reason 6 kept.
  constexpr uint32_t kSilent = 0x000B0001;
  ASSERT_GE(Open(kSilent, "127.0.11.1", sim.Port("11-1")), 0);
  uint32_t rc = 0;
  std::thread t([&] { rc = m->RegisterCommu(kSilent, kSilent, 1); });
  sim.WaitLog("\"gne\": \"11-1\", \"mode\": \"silent\"");
  std::this_thread::sleep_for(50ms);
  clock.Advance(5s);
  t.join();
  EXPECT_EQ(uint32_t(QX_NMID_TIMEOUT), rc);
  EXPECT_EQ(uint64_t(COMMU_REASON_NMID_TIMEOUT), TENECommuStateCheck::Instance()->GetNotLoginReason(kSilent));
}

}  // namespace
