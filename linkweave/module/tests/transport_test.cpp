// A service process started with tolva-launch that loaded the module by name,
// reached over a private NATS server: every one of the 94 codes reaches its
// handler on the task manager it was registered for; the two device-parameter
// commands answer their default response, the others answer
// ZETO_ERR_NOT_SUPPORTED until they are served.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <set>
#include <string>
#include <thread>

#include "FiberCmdTable.h"
#include "LinkweaveTestEnv.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoErrorCode.h"
#include "ZetoKeyStore.h"

namespace {

// Codes of the query, rename, port-choice and NE-side query commands.
const std::set<unsigned long> kQueryCodes = {
    11534952, 11534953, 11534926, 11536436, 11535562, 11534862, 11535514, 11535434, 11534913, 11534898, 11534924,
    11534911, 11534899, 11534900, 11534919, 11534923, 11534929, 5658198,  11534927, 2172732,  11534860, 11536427};

// The QIF and port-IP commands of the northbound part.
bool IsNorthboundQifOrPortIp(unsigned long code) {
  for (unsigned long c : {2621583ul,  11537777ul, 2621584ul,  2621499ul,  2621481ul,  2621482ul, 2752554ul,
                          2621544ul,  2621525ul,  2621526ul,  2621853ul,  2621831ul,  2621543ul, 3276800ul,
                          11535582ul, 11535583ul, 11535559ul, 11535584ul, 11535591ul, 11535585ul})
    if (c == code) return true;
  return false;
}

constexpr uint16_t kSelf = 9461;
constexpr uint16_t kPeer = 9462;

bool WaitForFile(const std::string& path, int ms) {
  for (int i = 0; i < ms / 10 && !tolva_test::FileExists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return tolva_test::FileExists(path);
}

TEST(LinkweaveTransport, EveryCodeReachesItsHandlerOnItsTaskManager) {
  tolva_test::TempDir dir;
  // The install's key file, set before any process starts: the service
  // process gets it as TOLVA_KEY_FILE, so the answers it signs verify here.
  ZetoKeyStore::Instance().SetPath(dir.File("keys/tolva.key"));
  ASSERT_EQ(0, ZetoKeyStore::Instance().Init());
  tolva_test::NatsServer nats(dir.Path());
  ASSERT_TRUE(nats.Start());
  const std::string conf = nats.WriteDeployFile();
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));
  ASSERT_TRUE(InitProcessEnv(kSelf, nullptr, false, 0, nullptr, true));

  const std::string ready = dir.File("peer.ready");
  tolva_test::ChildProcess peer;
  ASSERT_TRUE(
      peer.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "linkweavepeer", "linkweavepeer"},
                 {"APP_CONF_FILE=" + conf, "APP_ROOT=" + dir.Path(), "LINKWEAVEPEER_PROC=" + std::to_string(kPeer),
                  "LINKWEAVEPEER_READY=" + ready, "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                 dir.File("peer.log")));
  ASSERT_TRUE(WaitForFile(ready, 20000)) << tolva_test::ReadFile(dir.File("peer.log"));
  const uint16_t handle = static_cast<uint16_t>(std::stoi(tolva_test::ReadFile(ready)));

  size_t n = 0;
  const FiberCmdInfo* info = GetFiberCmdInfo(&n);
  ASSERT_EQ(94u, n);
  for (size_t i = 0; i < n; ++i) {
    if (info[i].code == 2621802) {
      // The object lock is served: releasing an object nobody holds answers 0.
      CmdMSG* lock = lwtest::Send(info[i].code, lwtest::DefaultRequestBody(info[i].code), kPeer, handle);
      ASSERT_NE(nullptr, lock);
      EXPECT_EQ(ZETO_SUCCESS, ZetoMsgGetErrorCode(lock));
      EXPECT_EQ(info[i].taskMgr, lock->m_ucSrcTmId);
      EXPECT_GT(lock->BodyLen(), 0u);
      delete lock;
      continue;
    }
    const unsigned long code = info[i].code;
    // The ONE shelf list waits for the NE management service (process 178),
    // which this test does not run (oneinfo_test answers as it).
    if (code == 11534955) continue;
    if (code == 11534909 || code == 11536197 || code == 11534901 || code == 2172355) {
      // Served without a response: not answered (the list command answers
      // only in packages, and an empty list sends none).
      CmdMSG* none = lwtest::Send(code, lwtest::DefaultRequestBody(code), kPeer, handle, 2);
      EXPECT_TRUE(none == nullptr || ZetoMsgGetErrorCode(none) != ZETO_SUCCESS) << code;
      delete none;
      continue;
    }
    // The import notices are relayed to process 1089, which is not running
    // here: answered once the relay has waited its 20 seconds.
    const bool relayed = code == 2179656 || code == 2179657;
    // The fibre-on-NE commands read the boards of the ONEs from the inventory
    // service (process 178) and the NE types from the management centre,
    // neither running here: answered once those reads have waited their 60
    // and 10 seconds.
    const bool asksCentre = code == 11534930 || code == 11534931;
    CmdMSG* answer = lwtest::Send(code, lwtest::DefaultRequestBody(code), kPeer, handle,
                                  asksCentre ? 90 : relayed ? 30 : 10);
    ASSERT_NE(nullptr, answer) << code;
    const bool served =
        code == 11537120 || code == 11537322 || code == 11537610 || code == 11535409 || code == 11535407 ||
        code == 11535408 || code == 11534930 || code == 11534931 || code == 11534914 || code == 11534915 ||
        code == 11534917 || code == 11536342 || code == 11536343 || code == 11534939 || code == 11534928 ||
        code == 11534940 || code == 11534941 || code == 11536212 || code == 11534910 || code == 11535413 ||
        code == 11537526 || code == 24 || code == 11534912 || code == 11534897 || code == 11534916 ||
        code == 11535556 || code == 11535557 || code == 11535558 || code == 2105606 || code == 2105607 ||
        code == 2105605 || IsNorthboundQifOrPortIp(code) || kQueryCodes.count(code) != 0 ||
        (code >= 11534902 && code <= 11534908) ||  // the pipe commands
        code == 11535065 || code == 11535066 || code == 11535067 || relayed || code == 11537091 ||
        code == 11535406 || code == 11535453;
    EXPECT_EQ(served ? ZETO_SUCCESS : ZETO_ERR_NOT_SUPPORTED, ZetoMsgGetErrorCode(answer)) << code;
    EXPECT_EQ(info[i].taskMgr, answer->m_ucSrcTmId) << code;
    EXPECT_EQ(kPeer, answer->m_usSrcProcId) << code;
    if (served) {
      EXPECT_GT(answer->BodyLen(), 0u) << code;
    }
    delete answer;
  }
  // A code the module does not serve is not routed to it.
  CmdMSG* answer = lwtest::Send(11534918, std::string(), kPeer, handle);
  ASSERT_NE(nullptr, answer);
  EXPECT_EQ(ZETO_ERR_UNKNOWN_CMD, ZetoMsgGetErrorCode(answer));
  delete answer;

  peer.Signal(SIGTERM);
  EXPECT_EQ(0, peer.Wait(10000)) << tolva_test::ReadFile(dir.File("peer.log"));
  ZetoAppMgr::Destroy();
  ZetoKeyStore::Instance().SetPath("");
}

}  // namespace
