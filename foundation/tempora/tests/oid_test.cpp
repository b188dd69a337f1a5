// Object ids from memory, one counter per type.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "StaticLockSingletonTest.h"
#include "TNOidMgr.h"

namespace {

class OidTest : public ::testing::Test {
 protected:
  void TearDown() override { TNOidMgr::Destroy(); }
};

TEST_F(OidTest, CountersPerType) {
  TNOidMgr* m = TNOidMgr::Instance();
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(m, TNOidMgr::Instance());
  EXPECT_EQ(1, m->AllocateID(1));
  EXPECT_EQ(2, m->AllocateID(1));
  EXPECT_EQ(3, m->AllocateID(1));
  EXPECT_EQ(1, m->AllocateID(2));  // type 2 did not move
  m->SetFirstFreeID(1, 100);
  std::vector<int> ids = {9};
  EXPECT_EQ(3, m->AllocateID(1, 3, ids));
  EXPECT_EQ((std::vector<int>{100, 101, 102}), ids);
  EXPECT_EQ(103, m->AllocateID(1));
  EXPECT_EQ(0, m->AllocateID(1, 0, ids));
  EXPECT_TRUE(ids.empty());
  // A count above 2147483647 is taken by its low 32 bits as a signed number.
  EXPECT_EQ(0, m->AllocateID(3, 0x100000002ul, ids));
  EXPECT_EQ((std::vector<int>{1, 2}), ids);
  EXPECT_EQ(0, m->AllocateID(3, 0x80000000ul, ids));
  EXPECT_TRUE(ids.empty());
  m->SetFirstFreeID(4, 2147483647);
  EXPECT_EQ(2147483647, m->AllocateID(4));
  EXPECT_EQ(-2147483647 - 1, m->AllocateID(4));
  EXPECT_FALSE(m->IsInitialized());
  m->SetInitialized(true);
  EXPECT_TRUE(m->IsInitialized());
  TNOidMgr::Destroy();
  EXPECT_EQ(nullptr, TNOidMgr::m_pInstance);
}

TEST_F(OidTest, MadeAndDroppedUnderTheStaticObjectLock) {
  tolva_test::ExpectMadeOnceUnderStaticLock(&TNOidMgr::Instance, &TNOidMgr::Destroy);
  EXPECT_EQ(nullptr, TNOidMgr::m_pInstance);
}

TEST_F(OidTest, ConcurrentCallersNeverShareAnId) {
  TNOidMgr* m = TNOidMgr::Instance();
  std::vector<std::vector<int>> got(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([m, &got, t] {
      for (int i = 0; i < 1000; ++i) {
        if (i % 10 == 0) {
          std::vector<int> run;
          m->AllocateID(7, 5, run);
          got[t].insert(got[t].end(), run.begin(), run.end());
        } else {
          got[t].push_back(m->AllocateID(7));
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  std::set<int> all;
  size_t n = 0;
  for (const auto& v : got) {
    all.insert(v.begin(), v.end());
    n += v.size();
  }
  EXPECT_EQ(n, all.size());
  EXPECT_EQ(1, *all.begin());
  EXPECT_EQ(static_cast<int>(n), *all.rbegin());
}

}  // namespace
