// Resource-id lookups of fibres through the module's interfaces hold the
// fibre root read lock while the resource service answers: with the service
// silent on one fibre's native id, no other fibre can be locked for change
// and a root write lock waits until the lookup has ended with its answer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CHttpClient.h"
#include "LinkweaveDbEnv.h"
#include "RestPeer.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "TEFiberIF.h"
#include "TNLockMgr.h"
#include "TNSDHDataMgrIF.h"
#include "UtilTestLog.h"

namespace {

TEST(FibreResourceIdLock, TheRootReadLockIsHeldWhileTheServiceAnswers) {
  std::mutex m;
  std::condition_variable cv;
  std::string silent;  // the native id the service does not answer yet
  bool asked = false, release = false;
  tolva_sim::RestPeer peer(true, utiltest::Root());
  ASSERT_NE(0, peer.Port());
  CHttpClient::setTrustedCAFile(peer.CertFile());
  peer.SetHandler([&](const tolva_sim::RestPeer::Request& r) {
    const std::string cond = tolva_sim::QueryParam(r.query, "condition");
    std::unique_lock<std::mutex> l(m);
    if (!silent.empty() && cond.find(silent) != std::string::npos) {
      asked = true;
      cv.notify_all();
      cv.wait_for(l, std::chrono::seconds(120), [&] { return release; });
      return tolva_sim::RestPeer::Answer{200, R"({"objList": [{"resId": "R-)" + silent + R"(", "nativeId": ")" +
                                                  silent + R"("}]})"};
    }
    return tolva_sim::RestPeer::Answer{200, R"({"objList": []})"};
  });
  ASSERT_NO_FATAL_FAILURE(lwtest::LoadIrDeploy(utiltest::Root() + "/deploy.json", peer.Port()));

  std::vector<ns_utilmib::TELinkweave> fibers(3);
  const char* natives[] = {"N-list", "N-other", "N-one"};
  for (int i = 0; i < 3; ++i) {
    fibers[i].m_iFiberID = i + 1;
    fibers[i].m_strDN = natives[i];
  }
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords(fibers, {}));

  TEFiberIFImpl fiberIf;
  struct Case {
    const char* native;
    std::function<uint32_t(std::string&)> lookup;
  };
  const Case cases[] = {{"N-list",
                         [](std::string& out) {
                           std::vector<std::string> ids;
                           const uint32_t rc = TNSDHDataMgrIF::GetResIDByFiberIDs({1}, ids);
                           if (ids.size() == 1) out = ids[0];
                           return rc;
                         }},
                        {"N-one", [&](std::string& out) { return fiberIf.GetResIDByFiberID(3, out); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.native);
    {
      std::lock_guard<std::mutex> l(m);
      silent = c.native;
      asked = release = false;
    }
    std::atomic<bool> done{false};
    std::string resId;
    uint32_t rc = 99;
    std::thread lookup([&] {
      rc = c.lookup(resId);
      done = true;
    });
    {
      std::unique_lock<std::mutex> l(m);
      EXPECT_TRUE(cv.wait_for(l, std::chrono::seconds(120), [&] { return asked; }));
    }
    // While the service holds its answer: a change lock on fibre 2 is not
    // available, and a root write lock waits.
    SynContianer* fibres = TNLockTable::Instance().GetContainer(LOCK_TYPE_FIBER);
    ASSERT_NE(nullptr, fibres);
    EXPECT_EQ(LOCK_BUSY, fibres->TryLock(2, LOCK_OBJ_CHANGE));
    // The writer is granted only once the service has let its answer go.
    std::atomic<bool> writerGranted{false}, answeredAtGrant{false};
    std::thread writer([&] {
      TNGuardRoot guard(LOCK_TYPE_FIBER, LOCK_ROOT_WRITE);
      std::lock_guard<std::mutex> l(m);
      answeredAtGrant = release;
      writerGranted = guard.m_iResult == 0;
    });
    EXPECT_TRUE(tolva_test::WaitFor([&] { return fibres->RootWaiterCount() == 1; }, 60000));
    EXPECT_FALSE(done.load());
    {
      std::lock_guard<std::mutex> l(m);
      release = true;
    }
    cv.notify_all();
    lookup.join();
    writer.join();
    EXPECT_TRUE(writerGranted.load());
    EXPECT_TRUE(answeredAtGrant.load()) << "the root write lock was granted while the service held its answer";
    EXPECT_EQ(0u, rc);
    EXPECT_EQ(std::string("R-") + c.native, resId);
  }
  pSDHDataManager->LoadRecords({}, {});
}

}  // namespace
