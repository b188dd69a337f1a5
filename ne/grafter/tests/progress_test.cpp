// The progress polling against the NE manager stand-in over NATS, on a
// manual clock: 30 answers below 100 end with 0x4200004A after 30 sleeps of
// 5 s (150 s of clock time, none of it waited for); 100 ends it at once.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <csignal>
#include <future>
#include <thread>

#include "GrafterPnp.h"
#include "PnpCommands.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoClock.h"
#include "ZetoProcess.h"

namespace {

class Progress : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = new tolva_test::TempDir();
    s_nats = new tolva_test::NatsServer(s_dir->Path());
    ASSERT_TRUE(s_nats->Start());
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(s_nats->WriteDeployFile()));
    ASSERT_TRUE(InitProcessEnv(3000, nullptr, false, 0, nullptr, true));
  }
  // The suite's NATS server ends with it (it outlived the test run before).
  static void TearDownTestSuite() {
    ZetoAppMgr::Destroy();
    delete s_nats;
    s_nats = nullptr;
    delete s_dir;
    s_dir = nullptr;
  }
  void SetUp() override {
    const std::string ready = s_dir->File("nemgr.ready");
    std::remove(ready.c_str());
    m_table = s_dir->File("table.json");
    ASSERT_TRUE(
        m_nemgr.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "nemgr", "simnemgr"},
                      {"APP_CONF_FILE=" + s_dir->Path() + "/deploy.json", "SIMNEMGR_PROC=2301",
                       "SIMNEMGR_READY=" + ready, "SIMNEMGR_TABLE=" + m_table,
                       "SIMNEMGR_LOG=" + s_dir->File("nemgr.log"), "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                      s_dir->File("nemgr.out")));
    for (int i = 0; i < 800 && !tolva_test::FileExists(ready); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(tolva_test::FileExists(ready)) << tolva_test::ReadFile(s_dir->File("nemgr.out"));
    m_target = CProcID(2301, static_cast<uint16_t>(std::stoi(tolva_test::ReadFile(ready))));
    zeto::SetClock(&m_clock);
  }
  void TearDown() override {
    zeto::SetClock(nullptr);
    if (m_nemgr.Pid() > 0) {
      m_nemgr.Signal(SIGTERM);
      m_nemgr.Wait(10000);
    }
  }
  void Script(std::initializer_list<int> progress) {
    Json::Value t;
    for (int p : progress) t["pnp"]["progress"].append(p);
    tolva_test::WriteFile(m_table, t.toStyledString());
  }
  // Runs the polling, advancing the clock 5 s whenever it sleeps; the result
  // and the clock time that passed.
  std::pair<int, std::chrono::seconds> Poll() {
    AsnGetPnpQueryReq query;
    query.resID->resName.Set("R");
    AsnGetPnpComRsp rsp;
    const auto start = m_clock.Now();
    auto run = std::async(std::launch::async,
                          [&] { return Grafter::QueryGetPnpProgress(FramePNP::ResourceID(), query, rsp, m_target); });
    while (run.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
      if (Grafter::ClockSleepers() == 1) {
        const int done = Grafter::ClockSleepsDone();
        m_clock.Advance(std::chrono::seconds(5));
        for (int i = 0; i < 20000 && Grafter::ClockSleepsDone() == done; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_NE(done, Grafter::ClockSleepsDone()) << "the advance ends the sleep";
      }
    }
    return {run.get(), std::chrono::duration_cast<std::chrono::seconds>(m_clock.Now() - start)};
  }
  static tolva_test::TempDir* s_dir;
  static tolva_test::NatsServer* s_nats;
  std::string m_table;
  CProcID m_target;
  zeto::ManualClock m_clock;
  tolva_test::ChildProcess m_nemgr;
};
tolva_test::TempDir* Progress::s_dir = nullptr;
tolva_test::NatsServer* Progress::s_nats = nullptr;

TEST_F(Progress, ThirtyAnswersBelowAHundredEndAfterHundredFiftySecondsOfSleeps) {
  Script({50});
  const auto r = Poll();
  EXPECT_EQ(0x4200004A, r.first);
  EXPECT_EQ(std::chrono::seconds(150), r.second);
}

TEST_F(Progress, AHundredEndsThePollingAndAnInvalidPercentEndsItAtOnce) {
  struct Case {
    std::initializer_list<int> script;
    int result;
    int sleeps;
  } cases[] = {{{10, 60, 100}, 0, 2}, {{100}, 0, 0}, {{30, 101}, 0x4200004A, 1}, {{-1}, 0x4200004A, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sleeps);
    // The stand-in counts its answers from its start: a fresh one per case.
    TearDown();
    SetUp();
    Script(c.script);
    const auto r = Poll();
    EXPECT_EQ(c.result, r.first);
    EXPECT_EQ(std::chrono::seconds(5 * c.sleeps), r.second);
  }
}

}  // namespace
