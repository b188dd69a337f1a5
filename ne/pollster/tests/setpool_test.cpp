// The Set sessions' pool: 30 per address family, a 31st facade waits for a
// released one (bounded), also when it holds all 30 itself.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "CSnmpObjPool.h"
#include "PollsterAgent.h"
#include "SnmpOperations.h"

using namespace UFSNMP;

namespace {

const bool g_root = ptest::InstallRoot();

TEST(SetPool, ThirtyPerFamilyAndAWaitingThirtyFirst) {
  ptest::Lines::Get();
  ptest::Agent agent;
  ASSERT_TRUE(agent.Start(20));
  ASSERT_TRUE(ptest::LoadTables());
  stDevSNMPPara p = agent.Para(1);
  std::vector<std::unique_ptr<CUfSnmp>> held;
  std::vector<Snmp*> sessions;
  for (int i = 0; i < 30; ++i) {
    held.emplace_back(new CUfSnmp());
    ASSERT_TRUE(ptest::InitFacade(*held.back(), p, OPER_SET, "DENSE")) << i;
    sessions.push_back(held.back()->Impl()->SetSession());
  }
  CSnmpObjPool* pool = CSnmpObjPool::Instance(5);
  EXPECT_EQ(pool->GetCapacity(), 30);
  EXPECT_EQ(pool->GetUsedCount(1), 30);
  EXPECT_EQ(pool->GetAvailableCount(1), 0);
  // Every facade's session writes.
  held[3]->AddInputPara("dIndex", TEValue(2));
  held[3]->AddInputPara("dWrite", TEValue("pooled"));
  EXPECT_EQ(held[3]->SendSnmpRequest(1), 0);

  // The same thread asks for a 31st: it waits for itself until the wait
  // limit passes.
  pool->SetWaitLimit(std::chrono::milliseconds(300));
  CUfSnmp self;
  EXPECT_FALSE(ptest::InitFacade(self, p, OPER_SET, "DENSE", true));
  EXPECT_TRUE(ptest::Lines::Get().Has("[getSnmpObj] no session came back within 300 ms"));
  EXPECT_TRUE(ptest::Lines::Get().Has("[CUfSnmpImpl::InitOperation] It is failed to create m_pSetSnmp point!"));
  pool->SetWaitLimit(std::chrono::milliseconds(60000));

  // IPv6 sessions are counted apart.
  Snmp* v6 = pool->getSnmpObj(2);
  ASSERT_NE(v6, nullptr);
  EXPECT_EQ(pool->GetUsedCount(2), 1);
  EXPECT_EQ(pool->GetUsedCount(1), 30);
  pool->releaseSnmpObj(v6);
  EXPECT_EQ(pool->GetTotalCount(2), 1);

  // Another thread's 31st waits until a facade goes, then has its session.
  std::atomic<bool> done{false};
  Snmp* got = nullptr;
  std::thread waiter([&] {
    CUfSnmp f;
    EXPECT_TRUE(ptest::InitFacade(f, p, OPER_SET, "DENSE", true));
    got = f.Impl()->SetSession();
    f.AddInputPara("dIndex", TEValue(3));
    f.AddInputPara("dWrite", TEValue("after-wait"));
    EXPECT_EQ(f.SendSnmpRequest(1), 0);
    done = true;
  });
  EXPECT_TRUE(tolva_test::WaitFor([&] { return pool->GetWaitingCount(1) == 1; }, 20000, 5))
      << "the 31st waits for a session";
  EXPECT_FALSE(done.load());
  Snmp* released = sessions[7];
  held[7].reset();
  waiter.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(got, released);
  EXPECT_EQ(pool->GetTotalCount(1), 30);

  // A bounded wait: with all 30 held by another thread, a waiter gives up.
  held.emplace_back(new CUfSnmp());
  ASSERT_TRUE(ptest::InitFacade(*held.back(), p, OPER_SET, "DENSE"));
  pool->SetWaitLimit(std::chrono::milliseconds(200));
  bool ok = true;
  std::thread late([&] {
    CUfSnmp f;
    ok = ptest::InitFacade(f, p, OPER_SET, "DENSE", true);
  });
  late.join();
  EXPECT_FALSE(ok);
  EXPECT_TRUE(ptest::Lines::Get().Has("[getSnmpObj] no session came back within 200 ms"));

  // A session the pool does not know is deleted on release.
  int status = 0;
  pool->releaseSnmpObj(new Snmp(status));
  EXPECT_EQ(pool->GetTotalCount(1), 30);
}

}  // namespace
