// librelayer in a process whose management centre is not running: binding
// sends the whole-table query all the same and fails when the exchange's
// 60 s time-out ends it; once a centre runs, the next call binds and
// resolves.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "BasicDataMgr.h"
#include "DFWDefs.h"
#include "RELAYER.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoDebugMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"

namespace {

constexpr uint16_t kSelf = 9302;

class Traces {
 public:
  Traces() {
    ZetoDebugMgr::Instance()->SetObserver([this](const std::string& module, int, const std::string& text) {
      if (module != "Relayer") return;
      std::lock_guard<std::mutex> lock(m_mutex);
      m_all += text;
    });
  }
  ~Traces() { ZetoDebugMgr::Instance()->SetObserver(nullptr); }
  std::string All() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_all;
  }

 private:
  std::mutex m_mutex;
  std::string m_all;
};

TEST(RelayerWithoutCentre, BindingFailsByTheExchangeTimeOutAndSucceedsOnceACentreRuns) {
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats(dir.Path());
  ASSERT_TRUE(nats.Start());
  const std::string conf = nats.WriteDeployFile();
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));
  ASSERT_TRUE(InitProcessEnv(kSelf, nullptr, true, 1, nullptr, true));

  {
    Traces traces;
    unsigned short proc = 1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DFW_ERR_API_INIT, RELAYER::KLDgetProcIDByLocateName(proc, "qe"));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::seconds(59)) << "the query was sent and waited for";
    EXPECT_LT(waited, std::chrono::seconds(90));
    const std::string all = traces.All();
    EXPECT_NE(std::string::npos, all.find("CAsnPhyCmd::Exec() failed, errCode: " + std::to_string(ZETO_ERR_TIMEOUT)))
        << all;
  }

  // The centre comes up: the next call binds.
  tolva_test::WriteFile(dir.File("tables.json"), R"({"locateError": 0, "excludeProcs": [3003],
      "locateNames": [{"name": "qe", "procId": 2301, "taskMgrId": 8}], "devices": [], "cmdRoutes": {}})");
  tolva_test::ChildProcess mc;
  const std::string ready = dir.File("mc.ready");
  ASSERT_TRUE(mc.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "mc", "simmc"},
                       {"APP_CONF_FILE=" + conf, "SIMMC_TABLES=" + dir.File("tables.json"), "SIMMC_READY=" + ready,
                        "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                       dir.File("mc.out")));
  ASSERT_TRUE(tolva_test::WaitFor([&] { return tolva_test::FileExists(ready); }, 10000, 10))
      << tolva_test::ReadFile(dir.File("mc.out"));
  unsigned short proc = 1;
  EXPECT_EQ(0u, RELAYER::KLDgetProcIDByLocateName(proc, "qe"));
  EXPECT_EQ(2301, proc);
  ZetoAppMgr::Destroy();
}

}  // namespace
