// 1,000 TL1 NEs, each behind its own GNE connection to the NE simulator's
// TL1 front end, push 10 alarms each while one command runs to every NE:
// every alarm reaches the report adapter once, every NE's answer reaches
// the request.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "NeSim.h"
#include "ZetoConnector.h"
#include "lyrexadapter_module.h"
#include "lyrexadapterpublic.h"
#include "lyrexprotocolmgr.h"
#include "support/NeProxies.h"
#include "tl1msgadapter.h"
#include "tl1protocolmgr.h"

namespace {

using namespace std::chrono_literals;

// kNes stands again as the literal 1000 in the simulator's "numbered" setting, and kAlarms as the
// count 10 in its report-each order; change them together, or the totals below no longer match.
constexpr int kNes = 1000, kAlarms = 10;
// Ids run upward from each base, the last GNE being 0x001003E7, so the two ranges stay apart.
constexpr unsigned long kGneBase = 0x00100000, kNeBase = 0x00200000;

std::string Name(int i) {
  char b[8];
  std::snprintf(b, sizeof(b), "N%04d", i);
  return b;
}

class AllCmd : public TEAsn1Message {
  ZETO_ADAPTER_DECLARE_DYNAMIC(AllCmd)

 public:
  AllCmd() {
    SetTimeOut(120);
    SetNeId(kNeBase, SINK_PHYSICAL_NE);
  }
  // Completion code by NE id, filled by AllAdapter::HandleResponse. A second answer from one NE
  // overwrites the first, so the map's size counts NEs and not answers.
  std::map<unsigned long, int> answers;
};
ZETO_ADAPTER_IMPLEMENT_DYNAMIC(AllCmd, TEAsn1Message)

class AllAdapter : public ZetoTL1MessageAdapter {
 public:
  bool IsVersionSupport(TEAsn1Message*) override { return true; }
  // The command fans out here: a single ZetoTL1Msg gets an RTRV-EQPT input for each NE id, so one
  // Send covers all 1,000 NEs.
  int HandleMessage(TEMessage* message) override {
    ZetoTL1Msg sink;
    for (int i = 0; i < kNes; ++i) {
      auto* in = new ZetoTL1InputMessage();
      in->setCmdCode("RTRV");
      in->appendModifier("EQPT");
      in->setNEID(kNeBase + i, 1);
      sink.addNeMsg(in);
    }
    // Registered against its source before it goes out, for answers can come back as soon as it is
    // sent. When registration fails, nothing is sent.
    if (RegisterMessage(static_cast<TEAsn1Message*>(message), &sink) != 0) return -1;
    return ZetoTL1ProtocolAdapter::Instance()->HandleMessage(&sink);
  }
  int HandleResponse(TEMessage* response, TEMessage* source, void*, bool) override {
    auto* cmd = static_cast<AllCmd*>(source);
    for (ZetoTL1NeMsg* m : *static_cast<ZetoTL1Msg*>(response)->getMsgVect())
      cmd->answers[static_cast<unsigned long>(m->getNEID(1))] = static_cast<ZetoTL1ResponseMsg*>(m)->getCompleteCode();
    return 0;
  }
};

class Alarms : public TEMessageAdapter {
 public:
  int HandleReport(TEMessage* report) override {
    auto* r = static_cast<ZetoTL1ResponseMsg*>(static_cast<ZetoTL1Msg*>(report)->getMsgVect()->front());
    // NE id and first ATAG name one alarm, as in "2097152:5" for the first NE. Alarms without an
    // ATAG would share one key per NE and fail the once-each check.
    const std::string key = std::to_string(r->getNEID(1)) + ":" + (r->getATAG().empty() ? "" : r->getATAG()[0]);
    std::lock_guard<std::mutex> l(m);
    ++seen[key];
    ++total;
    return 0;
  }
  size_t Total() {
    std::lock_guard<std::mutex> l(m);
    return total;
  }
  std::mutex m;
  std::map<std::string, int> seen;
  size_t total = 0;
};

TEST(Tl1Load, ThousandNesAlarmsWhileACommandRuns) {
  static auto* nes = new kgtest::TestNes(0x05000000);
  static auto* logins = new kgtest::TestLogins();
  (void)logins;
  nes->ProtocolTypes([](unsigned long) { return 10; });
  for (int i = 0; i < kNes; ++i) nes->Add(kNeBase + i, Name(i));
  LyrexAdapter::ResetSettings();
  tolva_test::NeSim sim;
  ASSERT_TRUE(sim.Start(TL1NESIM_SCRIPT,
                        R"({"gnes": [{"id": "L", "address": "127.0.64.1", "port": 0, "numbered": 1000}]})",
                        "/dev/null"));
  const int port = sim.Port("L");

  TELyrexProtocolMgr::Instance()->Init();
  ZetoTL1ProtocolMgr::Instance()->Init();
  ZetoTL1ProtocolAdapter* adapter = ZetoTL1ProtocolAdapter::Instance();
  Alarms alarms;
  adapter->AddMmlMsgAdapter("REPT_ALM_EQPT", &alarms);
  AllAdapter all;
  TEMessage::RegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(AllCmd), &all);
  ZetoTL1ConnectionHandler handler;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kNes; ++i) {
    ASSERT_EQ(0, ZetoConnectorMgr::Instance()->Open(0, kGneBase + i, "127.0.64.1", uint16_t(port), 10, 0, &handler));
    ASSERT_EQ(0, adapter->RegisterTL1Commu(kNeBase + i, kGneBase + i));
  }
  // A zero from Open is not taken as connected: each GNE is polled for a handle, up to 2000 times
  // 5 ms, or 10 s.
  for (int i = 0; i < kNes; ++i)
    for (int t = 0; t < 2000 && adapter->GetHandleByGneid(kGneBase + i) < 0; ++t) std::this_thread::sleep_for(5ms);
  const auto connected = std::chrono::steady_clock::now();
  // A first command makes every NE known on its connection.
  AllCmd first;
  ASSERT_EQ(0, first.Send());
  ASSERT_EQ(size_t(kNes), first.answers.size());
  // Now alarms from every NE while a second command runs to every NE.
  AllCmd second;
  int rc = -1;
  // Send holds its thread until the answers are in, so it runs on a second one while this one sets
  // off the alarms. rc is read only after the join.
  std::thread t([&] { rc = second.Send(); });
  EXPECT_NE(std::string::npos, sim.Control(R"({"op": "report-each", "gne": "L", "count": 10})").find("true"));
  t.join();
  EXPECT_EQ(0, rc);
  ASSERT_EQ(size_t(kNes), second.answers.size());
  for (auto& a : second.answers) EXPECT_EQ(ZetoTL1_COMPLD, a.second);
  for (int i = 0; i < 6000 && alarms.Total() < size_t(kNes * kAlarms); ++i) std::this_thread::sleep_for(10ms);
  // Time for a repeated alarm to arrive after the wait ended at the 10,000th.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(size_t(kNes * kAlarms), alarms.Total());
  // One alarm lost and another doubled still total 10,000, but leave only 9,999 keys.
  EXPECT_EQ(size_t(kNes * kAlarms), alarms.seen.size());
  for (auto& s : alarms.seen) EXPECT_EQ(1, s.second) << s.first;
  const auto done = std::chrono::steady_clock::now();
  std::printf("TL1 load: %d connections in %lld ms; two commands to all NEs and %d alarms in %lld ms\n", kNes,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(connected - start).count()),
              kNes * kAlarms,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(done - connected).count()));
  TEMessage::UnRegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(AllCmd), &all);
  // Connections go first, while the handler and the managers still exist; the managers then go in
  // the reverse of their Init order.
  ZetoConnectorMgr::Destroy();
  ZetoTL1ProtocolMgr::Destroy();
  TELyrexProtocolMgr::Destroy();
}

}  // namespace
