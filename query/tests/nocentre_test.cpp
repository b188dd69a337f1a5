// The engine's message handler in a process whose management centre is not
// running (this process on a private NATS server): binding fails when the
// data manager's query to the centre times out (60 s), the failure is not
// kept, and once a centre runs the next call binds.
#include <gtest/gtest.h>

#include <chrono>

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

TEST(QuestorWithoutCentre, AFailedBindIsNotKeptAndALaterCallBinds) {
  qtest::CentreStandIn centre;
  centre.Join(kSelf, kHandle, new Idle());
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(nullptr, Questor::getMessageHandler());
  EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 59.0)
      << "the query was sent and waited for";

  // With a centre the next call binds, and every caller gets the one handler.
  centre.StartCentre();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  BasicMessageHandler* handler = Questor::getMessageHandler();
  ASSERT_NE(nullptr, handler);
  EXPECT_EQ(handler, Questor::getMessageHandler());
  centre.Stop();
}

}  // namespace
