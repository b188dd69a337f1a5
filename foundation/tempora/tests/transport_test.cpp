// A service process started with tolva-launch and the clock library's test
// boot library, reached over a private NATS server: it answers request
// time-outs from its file and reports a mission's progress back to this
// process until this process cancels the mission.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CmdMSG.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "VUDOProgress.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

namespace {

constexpr uint16_t kSelf = 9201;
constexpr uint16_t kPeer = 9202;

std::mutex g_mutex;
std::condition_variable g_cv;
std::vector<VUDO_util::ProgressReport> g_reports;

int OnReport(CmdMSG* msg, std::string&, ZetoGnlTask*) {
  VUDO_util::ProgressReport r;
  if (VUDO_util::DecodeProgressReport(msg->Body(), msg->BodyLen(), r)) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_reports.push_back(r);
    g_cv.notify_all();
  }
  return -1;
}

CmdMSG* Request(uint32_t code, const std::string& body, uint16_t handle) {
  CmdMSG* m = ZetoMakeCmdMsg(body.data(), body.size());
  m->m_ulCmdCode = code;
  m->m_usDstProcId = kPeer;
  m->m_usDstHandle = handle;
  m->m_ucDstTmId = 8;
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  return m;
}

std::string BodyOf(const CmdMSG* m) { return std::string(reinterpret_cast<const char*>(m->Body()), m->BodyLen()); }

bool WaitForFile(const std::string& path, int ms) {
  for (int i = 0; i < ms / 10 && !tolva_test::FileExists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return tolva_test::FileExists(path);
}

class TemporaTransport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new tolva_test::TempDir();
    nats = new tolva_test::NatsServer(dir->Path());
    ASSERT_TRUE(nats->Start());
    const std::string conf = nats->WriteDeployFile();
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));
    ASSERT_TRUE(InitProcessEnv(kSelf, nullptr, false, 0, nullptr, true));
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    app->TMInsertTaskMgr(new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 6, 1), false);
    ZetoTaskCreator::Instance()->RegisterRawCmd(VUDO_util::ZETO_PROGRESS_REPORT_CMD, 6, nullptr, &OnReport);

    const std::string timeouts = dir->File("reqtimeout.cfg");
    tolva_test::WriteFile(timeouts,
                          "[cmdreq_common_config]\noffset_time = 5\n[cmdreq_command_timeout]\n11534909 = 120\n");
    const std::string ready = dir->File("peer.ready");
    peer = new tolva_test::ChildProcess();
    ASSERT_TRUE(peer->Start({tolva_test::BinaryPath("tolva-launch"), "--name", "temporapeer", "temporapeer"},
                            {"APP_CONF_FILE=" + conf, "APP_ROOT=" + dir->Path(),
                             "TEMPORAPEER_PROC=" + std::to_string(kPeer), "TEMPORAPEER_READY=" + ready,
                             "TEMPORAPEER_TIMEOUT=" + timeouts, "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                            dir->File("peer.log")));
    ASSERT_TRUE(WaitForFile(ready, 15000)) << tolva_test::ReadFile(dir->File("peer.log"));
    handle = static_cast<uint16_t>(std::stoi(tolva_test::ReadFile(ready)));
  }
  static void TearDownTestSuite() {
    if (peer != nullptr) {
      peer->Signal(SIGTERM);
      peer->Wait(10000);
    }
    delete peer;
    ZetoAppMgr::Destroy();
    delete nats;
    delete dir;
  }
  static tolva_test::TempDir* dir;
  static tolva_test::NatsServer* nats;
  static tolva_test::ChildProcess* peer;
  static uint16_t handle;
};
tolva_test::TempDir* TemporaTransport::dir = nullptr;
tolva_test::NatsServer* TemporaTransport::nats = nullptr;
tolva_test::ChildProcess* TemporaTransport::peer = nullptr;
uint16_t TemporaTransport::handle = 0;

TEST_F(TemporaTransport, RequestTimeoutOfACommand) {
  struct Case {
    std::string body, answer;
  };
  for (const Case& c : std::vector<Case>{{"11534909 60", "125"}, {"11534909 3000", "125"}, {"42 60", "65"}}) {
    CmdMSG* answer = nullptr;
    ASSERT_TRUE(ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(Request(0x7101, c.body, handle), answer, 10))
        << ZetoMsgGetErrorCode(answer);
    EXPECT_EQ(c.answer, BodyOf(answer)) << c.body;
    delete answer;
  }
}

TEST_F(TemporaTransport, ProgressReachesTheClientUntilItCancels) {
  std::string result;
  std::thread command([&] {
    CmdMSG* answer = nullptr;
    if (ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(Request(0x7102, "77", handle), answer, 40)) result = BodyOf(answer);
    delete answer;
  });
  std::vector<int> percents;
  {
    std::unique_lock<std::mutex> lock(g_mutex);
    g_cv.wait_for(lock, std::chrono::seconds(20), [] { return g_reports.size() >= 5; });
    for (const auto& r : g_reports) {
      EXPECT_EQ(77, r.missionNo);
      percents.push_back(r.percent);
    }
  }
  EXPECT_EQ((std::vector<int>{20, 32, 45, 57, 70}), percents);

  // The cancel comes from this process, the client of the mission.
  std::string body = {77, 0, 0, 0};
  CmdMSG* cancel = ZetoMakeCmdMsg(body.data(), body.size());
  cancel->m_ulCmdCode = VUDO_util::ZETO_PROGRESS_CANCEL_CMD;
  cancel->m_usDstProcId = kPeer;
  cancel->m_usDstHandle = handle;
  cancel->m_ucKind = ZETO_MSG_SYN_REQ;
  CmdMSG* answer = nullptr;
  EXPECT_TRUE(ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(cancel, answer, 10));
  EXPECT_EQ(ZETO_SUCCESS, ZetoMsgGetErrorCode(answer));
  delete answer;
  command.join();
  EXPECT_EQ("canceled", result);
}

}  // namespace
