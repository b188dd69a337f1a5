// The Set sessions' pool makes a session under the library's mutex: while
// making one waits for a port group the management centre holds back (all
// ports of the first group in use), a session given back waits for the pool,
// and goes back only once the new session is made and counted.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AsnCodec.h"
#include "AsnInt.h"
#include "CSnmpObjPool.h"
#include "CmdMSG.h"
#include "PollsterAgent.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

using namespace UFSNMP;

namespace {

const bool g_root = ptest::InstallRoot();

// This process stands in for the management centre (3001): the first group
// at once, a further one only when the test lets it go.
std::mutex g_mu;
std::condition_variable g_cv;
bool g_asked = false, g_release = false;

int PortGroup(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  AsnInt in;
  if (!AsnDecode(in, reinterpret_cast<const char*>(req->Body()), static_cast<long>(req->BodyLen()))) {
    return ZETO_ERR_DECODE;
  }
  int group = 0;
  if (in.Value() != 0) {
    std::unique_lock<std::mutex> l(g_mu);
    g_asked = true;
    g_cv.notify_all();
    g_cv.wait_for(l, std::chrono::seconds(120), [] { return g_release; });
    group = 1;
  }
  AsnInt out(group);
  return AsnEncode(out, answer) ? 0 : static_cast<int>(ZETO_ERR_DECODE);
}

TEST(SetPoolCreate, AReleaseWaitsWhileASessionIsMade) {
  ASSERT_TRUE(InitProcessEnv(3001, nullptr, false, 0, nullptr, true));
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 200, 2);
  ASSERT_NE(0, mgr->InitEnv());
  app->TMInsertTaskMgr(mgr, true);
  ZetoTaskCreator::Instance()->RegisterRawCmd(4193219, 200, nullptr, &PortGroup);

  CSnmpObjPool* pool = CSnmpObjPool::Instance(30);
  // Ten sessions take the ten ports of the first group.
  std::vector<Snmp*> ten;
  for (int i = 0; i < 10; ++i) {
    ten.push_back(pool->getSnmpObj(1));
    ASSERT_NE(nullptr, ten.back()) << i;
  }
  std::atomic<bool> done{false};
  Snmp* eleventh = nullptr;
  std::thread waiting([&] {
    eleventh = pool->getSnmpObj(1);
    done = true;
  });
  {
    std::unique_lock<std::mutex> l(g_mu);
    EXPECT_TRUE(g_cv.wait_for(l, std::chrono::seconds(120), [] { return g_asked; }));
  }
  // While the eleventh waits for its port group, a release waits for the
  // pool: when it goes through, the eleventh is made and counted.
  int totalAtRelease = -1;
  std::thread releasing([&] {
    pool->releaseSnmpObj(ten[0]);
    totalAtRelease = pool->GetTotalCount(1);
  });
  EXPECT_FALSE(done.load());
  {
    std::lock_guard<std::mutex> l(g_mu);
    g_release = true;
  }
  g_cv.notify_all();
  waiting.join();
  releasing.join();
  ASSERT_NE(nullptr, eleventh);
  EXPECT_EQ(11, totalAtRelease) << "the release went through while the session was being made";
  EXPECT_EQ(10, pool->GetUsedCount(1));
  // The released session is handed out again before a new one is made.
  EXPECT_EQ(ten[0], pool->getSnmpObj(1));
  EXPECT_EQ(11, pool->GetUsedCount(1));
  EXPECT_EQ(11, pool->GetTotalCount(1));
  for (Snmp* s : ten) pool->releaseSnmpObj(s);
  pool->releaseSnmpObj(eleventh);
  EXPECT_EQ(0, pool->GetUsedCount(1));
  ZetoAppMgr::Destroy();
}

}  // namespace
