// The engine's message handler in a process whose management centre is not
// running (this process on a private NATS server): binding fails when the
// data manager's query to the centre times out (60 s). Callers that bind at
// the same time share that one query instead of queueing one after another,
// and once a centre runs the next call binds.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "QuestorTestEnv.h"
#include "ZetoAppMgr.h"
#include "ZetoTaskMgr.h"
#include "questorutils.h"

namespace {

constexpr uint16_t kSelf = 9312;
constexpr uint16_t kHandle = 6;

class Idle : public ZetoTaskMgr {
 public:
  Idle() : ZetoTaskMgr(ZetoAppMgr::Instance(), ZetoGetThrMgr(), 0, 1) {}
  ZetoTask* ZetoCreateTask(CmdMSG*) override { return nullptr; }
};

TEST(QuestorWithoutCentre, ConcurrentCallersShareOneFailedBindAndALaterCallBinds) {
  qtest::CentreStandIn centre;
  centre.Join(kSelf, kHandle, new Idle());
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  {
    constexpr size_t kCallers = 4;
    std::vector<BasicMessageHandler*> got(kCallers, nullptr);
    std::vector<double> waited(kCallers);
    std::vector<std::thread> callers;
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < kCallers; ++i)
      callers.emplace_back([&, i] {
        got[i] = Questor::getMessageHandler();
        waited[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      });
    for (std::thread& t : callers) t.join();
    for (size_t i = 0; i < kCallers; ++i) {
      EXPECT_EQ(nullptr, got[i]) << "caller " << i;
      EXPECT_GE(waited[i], 59.0) << "caller " << i << ": the query was sent and waited for";
      EXPECT_LT(waited[i], 90.0) << "caller " << i << ": one time-out, not one per caller";
    }
  }

  // The failure was not kept: with a centre the next call binds, and every
  // caller gets the one handler.
  centre.StartCentre();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  BasicMessageHandler* handler = Questor::getMessageHandler();
  ASSERT_NE(nullptr, handler);
  EXPECT_EQ(handler, Questor::getMessageHandler());
  centre.Stop();
}

}  // namespace
