// librelayer in a process whose management centre is not running: binding
// sends the whole-table query all the same and fails when the exchange's
// 60 s time-out ends it; callers that bind at the same time share that one
// exchange; once a centre runs, the next call binds and resolves.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "AsnFrameLocateName.h"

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
  size_t Count(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (size_t at = m_all.find(text); at != std::string::npos; at = m_all.find(text, at + text.size())) ++n;
    return n;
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
    // Two callers of the facade group, one of the buffer group and a look-up,
    // all at once: each fails within one time-out of the one exchange.
    Traces traces;
    asn_frame::AsnQueryLocateNameReq note;
    std::vector<std::function<uint32_t()>> calls = {
        [&] { return RELAYER::KLDSendMsg2Client(1, 0x7A20, note); },
        [&] { return RELAYER::KLDSendMsg2Client(2, 0x7A20, note); },
        [] { return RELAYER::KLDSendMsg2Client(3, 0x7A20, new char[2]{'a', 'b'}, 2); },
        [] {
          unsigned short proc = 1;
          return RELAYER::KLDgetProcIDByLocateName(proc, "qe");
        }};
    std::vector<uint32_t> results(calls.size(), 0);
    std::vector<double> waited(calls.size());
    std::vector<std::thread> callers;
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < calls.size(); ++i)
      callers.emplace_back([&, i] {
        results[i] = calls[i]();
        waited[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      });
    for (std::thread& t : callers) t.join();
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(DFW_ERR_API_INIT, results[i]) << "caller " << i;
      EXPECT_GE(waited[i], 59.0) << "caller " << i << ": the query was sent and waited for";
      EXPECT_LT(waited[i], 90.0) << "caller " << i << ": one time-out, not one per caller";
    }
    const std::string timedOut = "CAsnPhyCmd::Exec() failed, errCode: " + std::to_string(ZETO_ERR_TIMEOUT);
    EXPECT_EQ(1u, traces.Count(timedOut)) << traces.All();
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
  // The groups' failed binds were not kept: they bind now.
  asn_frame::AsnQueryLocateNameReq note;
  EXPECT_NE(DFW_ERR_API_INIT, RELAYER::KLDSendMsg2Client(1, 0x7A20, note));
  EXPECT_NE(DFW_ERR_API_INIT, RELAYER::KLDSendMsg2Client(3, 0x7A20, new char[2]{'a', 'b'}, 2));
  ZetoAppMgr::Destroy();
}

}  // namespace
