// Reliable-event handlers run on a worker of the task manager they were
// subscribed with, against a real nats-server with JetStream.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "ReliableEventHandler.h"
#include "ReliableEventParam.h"
#include "ReliableEventProxy.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoTaskMgr.h"

using namespace std::chrono_literals;

namespace {

// Notes the id of the task manager that is current on the calling thread, or -1 when there is
// none, which is how the test learns where a handler ran.
class RecordingHandler : public VUDO_util::ReliableEventHandler {
 public:
  int ProcessEvent(unsigned long, unsigned long, VUDO_util::ReliableEventParam*) override {
    ZetoTaskMgr* mgr = ZetoGetCurrentTaskMgr();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_managers.push_back(mgr != nullptr ? mgr->TaskMgrID() : -1);
    return 0;
  }
  // Returns a copy made under the lock, so the test can poll while another thread is still
  // appending.
  std::vector<int> Managers() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_managers;
  }

 private:
  std::mutex m_mutex;
  std::vector<int> m_managers;
};

}  // namespace

TEST(ReliableEventWorkers, HandlersRunOnTheirTaskManager) {
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats(dir.Path(), /*jetStream=*/true);
  ASSERT_TRUE(nats.Start());
  ASSERT_EQ(ZETOcommon::SysConfReader::Instance()->LoadFromFile(nats.WriteDeployFile()), 0);

  ASSERT_TRUE(InitProcessEnv(3023, nullptr, false, 0, nullptr, true));
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  // Id 8 is the one onEight subscribes with below.
  auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 8, 2);
  ASSERT_EQ(1, mgr->InitEnv());
  ASSERT_EQ(0, app->TMInsertTaskMgr(mgr, false));

  VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();
  ASSERT_EQ(proxy->init("InventoryDB", {false, true}, nullptr, 8), 0);
  RecordingHandler onEight;
  RecordingHandler onMissing;
  ASSERT_EQ(proxy->subscribe(&onEight, 0x21700f, 8), 0);
  ASSERT_EQ(proxy->subscribe(&onMissing, 0x217010, 77), 0);  // no task manager 77 here
  ASSERT_EQ(proxy->Send(0x21700f, std::string("a")), 0);
  ASSERT_EQ(proxy->Send(0x21700f, std::string("b")), 0);
  ASSERT_EQ(proxy->Send(0x217010, std::string("c")), 0);

  // Ends as soon as two events have reached onEight and one has reached onMissing. After 20
  // seconds it gives up, and the comparisons below then fail with whatever has arrived instead of
  // hanging.
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while ((onEight.Managers().size() < 2 || onMissing.Managers().empty()) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  // Comparing whole vectors checks the number of deliveries as well as the place: a lost event, or
  // a repeated one recorded by now, fails just as a wrong manager id does.
  EXPECT_EQ(onEight.Managers(), (std::vector<int>{8, 8}));
  EXPECT_EQ(onMissing.Managers(), (std::vector<int>{-1}));  // the event library's own pool

  // The proxy was given the addresses of two locals, so both are unsubscribed and the proxy is
  // stopped before they go out of scope.
  proxy->unsubscribe(&onEight);
  proxy->unsubscribe(&onMissing);
  proxy->stop();
  ZetoAppMgr::Destroy();
}
