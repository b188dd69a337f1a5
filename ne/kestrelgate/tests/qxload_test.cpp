// One process holding 1,000 GNE connections of the NE simulator's Qx front
// end, 4 NEs behind each: every NMID applied, a Qx5 command to each of the
// 4,000 NEs answered, then recycle periods of 1 s on the injected clock
// without a connection lost. The reader threads do not grow with the
// connections; RSS, threads and descriptors are written to the test log.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include "NeSim.h"
#include "ZetoClock.h"
#include "ZetoConnector.h"
#include "ZetoMessage.h"
#include "lyrexadapter_module.h"
#include "lyrexadapterpublic.h"
#include "lyrexprotocolmgr.h"
#include "qx5adapter.h"
#include "qx5message.h"
#include "support/NeProxies.h"

namespace {

using namespace std::chrono_literals;

constexpr int kGnes = 1000;
constexpr int kNesPerGne = 4;
constexpr int kRecyclePeriods = 120;  // two minutes

uint32_t GneId(int i) { return (uint32_t(20 + i / 250) << 16) | uint32_t(1 + i % 250); }
std::string GneName(int i) { return std::to_string(20 + i / 250) + "-" + std::to_string(1 + i % 250); }
std::string GneAddress(int i) { return "127.0." + std::to_string(20 + i / 250) + "." + std::to_string(1 + i % 250); }

class Answer : public TEMessageAdapter {
 public:
  int HandleResponse(TEMessage*, TEMessage*, void*, bool) override { return 0; }
};

class Request : public TaskAsn1Message {
 public:
  explicit Request(uint32_t ne) : TaskAsn1Message(TEQx5ProtocolAdapter::Instance(), REQUEST, 30), m_ne(ne) {}
  int HandleMessage() override {
    TEQx5Message msg(false);
    msg.SetNeId(m_ne, 1);
    auto* c = new TEQx5Command(0x6301);
    msg.AddQx5Command(c);
    RegisterSinkMessage(GetUnit(), TEMessageUnit{c->m_ullSerial, 3, 0});
    return int(msg.HandleMessage());
  }
  uint32_t m_ne;
};

std::string StatusField(const std::string& name) {
  std::istringstream in(tolva_test::ReadFile("/proc/self/status"));
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name + ":", 0) == 0) return line.substr(name.size() + 1);
  return "";
}

size_t OpenFds() {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

TEST(QxLoad, ThousandGnesWithFourNesEach) {
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = lim.rlim_max;
  setrlimit(RLIMIT_NOFILE, &lim);
  if (lim.rlim_cur < 2 * kGnes) GTEST_SKIP() << "open-file limit " << lim.rlim_cur << " is too low";

  new kgtest::TestNes(0x05240000);
  new kgtest::TestLogins();
  std::ostringstream scenario;
  scenario << R"({"gnes": [)";
  for (int i = 0; i < kGnes; ++i) {
    scenario << (i ? "," : "") << R"({"id": ")" << GneName(i) << R"(", "address": ")" << GneAddress(i)
             << R"(", "port": 0, "nes": [)";
    for (int k = 1; k <= kNesPerGne; ++k)
      scenario << (k > 1 ? "," : "") << "\"" << (20 + i / 250) << "-" << (1 + i % 250) + 250 * k << "\"";
    scenario << "]}";
  }
  scenario << "]}";
  tolva_test::NeSim sim;
  ASSERT_TRUE(sim.Start(QXNESIM_SCRIPT, scenario.str(), "/dev/null", 30000));
  // Each GNE's port, picked by the simulator (other runs may hold any fixed one).
  std::vector<uint16_t> ports(kGnes);
  for (int i = 0; i < kGnes; ++i) {
    const int port = sim.Port(GneName(i));
    ASSERT_GT(port, 0) << GneName(i);
    ports[size_t(i)] = uint16_t(port);
  }

  zeto::ManualClock clock;
  zeto::SetClock(&clock);
  LyrexAdapter::g_nNmRecycleTestTimeInterval = 1;
  LyrexAdapter::g_bEnableAdapterLog = false;
  TELyrexProtocolMgrImpl_* m = TELyrexProtocolMgr::Instance();
  m->Init();
  TEQxConnectionHandler handler;
  ZetoConnectorMgr* conns = ZetoConnectorMgr::Instance();
  for (int i = 0; i < kGnes; ++i)
    ASSERT_EQ(0, conns->Open(0, GneId(i), GneAddress(i), ports[size_t(i)], 1, 4, &handler));  // recycle test on
  int up = 0;
  for (int t = 0; t < 3000 && up < kGnes; ++t) {
    up = 0;
    for (int i = 0; i < kGnes; ++i) up += m->GetHandleByGneId(GneId(i)) != 0xFFFFFFFFu ? 1 : 0;
    if (up < kGnes) std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(kGnes, up);

  // Every GNE's NMID, every NE registered.
  std::atomic<int> applied{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 8; ++w)
    workers.emplace_back([&, w] {
      for (int i = w; i < kGnes; i += 8) {
        if (m->RegisterCommu(GneId(i), GneId(i), 1) == 0) ++applied;
        for (int k = 1; k <= kNesPerGne; ++k) m->RegisterCommu(GneId(i) + 250 * uint32_t(k), GneId(i), 0);
      }
    });
  for (auto& t : workers) t.join();
  workers.clear();
  EXPECT_EQ(kGnes, applied.load());

  // A command to each of the 4,000 NEs, 32 tasks at a time.
  std::atomic<int> answered{0};
  for (int w = 0; w < 32; ++w)
    workers.emplace_back([&, w] {
      Answer answer;
      for (int n = w; n < kGnes * kNesPerGne; n += 32) {
        const int i = n / kNesPerGne, k = 1 + n % kNesPerGne;
        Request req(GneId(i) + 250 * uint32_t(k));
        if (req.SyncHandleMessage(&answer) == 0) ++answered;
      }
    });
  for (auto& t : workers) t.join();
  EXPECT_EQ(kGnes * kNesPerGne, answered.load());

  auto ownCommuInfos = [&] {
    int n = 0;
    for (int i = 0; i < kGnes; ++i) n += m->HasCommuInfo({GneId(i), 0, GneId(i)}) ? 1 : 0;
    return n;
  };
  EXPECT_EQ(kGnes, ownCommuInfos());

  // Recycle periods of 1 s: the simulator answers every test, nobody is lost.
  const uint64_t start = m->GetTimerRuns(0);
  for (int p = 1; p <= kRecyclePeriods; ++p) {
    clock.Advance(1s);
    for (int i = 0; i < 1000 && m->GetTimerRuns(0) < start + uint64_t(p); ++i) std::this_thread::sleep_for(5ms);
    // Every GNE's answer back (the count of unanswered tests is 0 again).
    for (int t = 0; t < 1000; ++t) {
      int waiting = 0;
      for (int i = 0; i < kGnes; ++i) {
        TEQxCommuInfo* c = m->GetCommuInfo({GneId(i), 0, GneId(i)});
        if (c != nullptr && c->GetRecycleCount() != 0) ++waiting;
        m->DropCommuRef(c);
      }
      if (waiting == 0) break;
      std::this_thread::sleep_for(10ms);
    }
  }
  EXPECT_EQ(start + kRecyclePeriods, m->GetTimerRuns(0));
  int still = 0;
  for (int i = 0; i < kGnes; ++i) still += m->HasCommuInfo({GneId(i), 0, GneId(i)}) ? 1 : 0;
  EXPECT_EQ(kGnes, still);

  const std::string note = "RSS" + StatusField("VmRSS") + ", threads" + StatusField("Threads") + ", open descriptors " +
                           std::to_string(OpenFds()) + ", reader threads " + std::to_string(conns->ReaderThreadCount());
  std::printf("closing note: %s\n", note.c_str());
  ::testing::Test::RecordProperty("closing_note", note);
  EXPECT_LT(std::stoi(StatusField("Threads")), 100);  // not one per connection

  TELyrexProtocolMgr::Destroy();
  ZetoConnectorMgr::Destroy();
  zeto::SetClock(nullptr);
}

}  // namespace
