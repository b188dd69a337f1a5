// The per-NE table of communication failure reasons and its switch.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "lyrexadapter_module.h"
#include "tenecommustatecheck.h"

namespace {

class CommuState : public ::testing::Test {
 protected:
  void SetUp() override {
    TENECommuStateCheck::Destroy();
    t = TENECommuStateCheck::Instance();
  }
  void TearDown() override {
    TENECommuStateCheck::Destroy();
    LyrexAdapter::ResetSettings();
  }
  TENECommuStateCheck* t = nullptr;
};

TEST_F(CommuState, PrecedenceOfTheQueries) {
  const uint64_t ne = 0x00090001;
  EXPECT_EQ(0u, t->GetNotLoginReason(ne));
  t->AddNotLoginReason(ne, 2);
  EXPECT_EQ(2u, t->GetNotLoginReason(ne));
  EXPECT_EQ(0u, t->GetCommuBreakReason(ne));
  t->AddCommuBreakReason(ne, 3);
  EXPECT_EQ(3u, t->GetNotLoginReason(ne));
  EXPECT_EQ(3u, t->GetCommuBreakReason(ne));
  t->AddApplyNMIDResult(ne, COMMU_REASON_NMID_TIMEOUT);
  EXPECT_EQ(6u, t->GetNotLoginReason(ne));
  EXPECT_EQ(6u, t->GetCommuBreakReason(ne));
  EXPECT_EQ(0u, t->GetGneConnectFailReason(ne));
}

TEST_F(CommuState, ClearingRemovesIdleEntriesWhateverTheNmidResult) {
  const uint64_t ne = 7;
  t->AddCommuBreakReason(ne, 3);
  t->AddApplyNMIDResult(ne, 6);
  EXPECT_EQ(6u, t->GetNotLoginReason(ne));
  t->ClearCommuBreakReason(ne);
  EXPECT_EQ(0u, t->Size());
  EXPECT_EQ(0u, t->GetNotLoginReason(ne));

  // An entry holding another reason stays.
  t->AddCommuBreakReason(ne, 3);
  t->AddNotLoginReason(ne, 1);
  t->ClearCommuBreakReason(ne);
  EXPECT_EQ(1u, t->GetNotLoginReason(ne));
  t->ClearGneConnctFailReason(ne);
  EXPECT_EQ(1u, t->Size());
  t->ClearNeNotLoginReason(ne);
  EXPECT_EQ(0u, t->Size());
  t->ClearNeNotLoginReason(99);  // unknown: nothing
  EXPECT_EQ(0u, t->Size());
}

TEST_F(CommuState, GneAndCommuBreakReasonsOnExistingAndNewEntries) {
  t->AddNotLoginReason(1, 2);
  t->AddGneConnectFailReason(uint64_t{1}, COMMU_REASON_GNE_RECYCLE_LOST);
  EXPECT_EQ(13u, t->GetGneConnectFailReason(1));
  EXPECT_EQ(13u, t->GetCommuBreakReason(1));
  EXPECT_EQ(13u, t->GetNotLoginReason(1));

  t->AddGneConnectFailReason(uint64_t{2}, 13);
  EXPECT_EQ(13u, t->GetGneConnectFailReason(2));
  EXPECT_EQ(0u, t->GetNotLoginReason(2));

  // The set form sets only the GNE field, also on existing entries.
  t->AddGneConnectFailReason(std::set<uint64_t>{1, 3}, 9);
  EXPECT_EQ(9u, t->GetGneConnectFailReason(1));
  EXPECT_EQ(13u, t->GetCommuBreakReason(1));
  EXPECT_EQ(0u, t->GetNotLoginReason(3));

  // The commu-break set form also sets the not-login reason of existing entries.
  t->AddCommuBreakReason(std::set<uint64_t>{3, 4}, 5);
  EXPECT_EQ(5u, t->GetCommuBreakReason(3));
  t->ClearCommuBreakReason(3);
  EXPECT_EQ(5u, t->GetNotLoginReason(3));  // NE 3 existed: its not-login reason was set too
  EXPECT_EQ(9u, t->GetGneConnectFailReason(3));
  EXPECT_EQ(5u, t->GetCommuBreakReason(4));  // new in the set: commu-break only
  EXPECT_EQ(5u, t->GetNotLoginReason(4));
  t->AddNotLoginReason(4, 1);
  t->AddCommuBreakReason(std::set<uint64_t>{4}, 5);
  t->ClearCommuBreakReason(4);
  EXPECT_EQ(5u, t->GetNotLoginReason(4));

  const size_t before = t->Size();
  t->AddCommuBreakReason(std::set<uint64_t>{}, 5);
  t->AddNotLoginReason(std::set<uint64_t>{}, 5);
  t->AddApplyNMIDResult(std::set<uint64_t>{}, 5);
  EXPECT_EQ(before, t->Size());
  t->AddApplyNMIDResult(std::set<uint64_t>{10, 11}, 8);
  EXPECT_EQ(8u, t->GetCommuBreakReason(11));
}

TEST_F(CommuState, ReasonsKeepTheirLowByte) {
  t->AddNotLoginReason(5, 300);
  EXPECT_EQ(44u, t->GetNotLoginReason(5));
  t->AddApplyNMIDResult(5, 0x100);  // low byte 0: no NMID result
  EXPECT_EQ(44u, t->GetNotLoginReason(5));
}

TEST_F(CommuState, SwitchFollowsTheSetting) {
  JudgeIfOpenOptimization* j = JudgeIfOpenOptimization::Instance();
  ASSERT_NE(nullptr, j);
  EXPECT_EQ(j, JudgeIfOpenOptimization::Instance());
  LyrexAdapter::g_nOnSocketDelayFlagWithReason = 0;
  EXPECT_FALSE(j->JudgeOpenAlarmCheck());
  LyrexAdapter::g_nOnSocketDelayFlagWithReason = 1;
  EXPECT_TRUE(j->JudgeOpenAlarmCheck());
  LyrexAdapter::g_nOnSocketDelayFlagWithReason = 2;
  EXPECT_FALSE(j->JudgeOpenAlarmCheck());
  JudgeIfOpenOptimization::Destroy();
}

TEST_F(CommuState, ConcurrentWritersLoseNothing) {
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([this, k] {
      for (uint64_t ne = 0; ne < 500; ++ne) {
        t->AddNotLoginReason(ne * 4 + static_cast<uint64_t>(k), 1);
        t->AddCommuBreakReason(ne * 4 + static_cast<uint64_t>(k), 2);
      }
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(2000u, t->Size());
  for (uint64_t ne = 0; ne < 2000; ne += 7) EXPECT_EQ(2u, t->GetNotLoginReason(ne));
}

}  // namespace
