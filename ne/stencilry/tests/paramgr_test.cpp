// The batched deletion of NE parameters keeps no condition text once its
// deletion has run or failed, however many deletions a process makes; texts
// are recorded only while a test asks for them.
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "DmfResChunnelParaMgr.h"
#include "StencilryTestEnv.h"

namespace {

class ParaMgr : public stentest::DbCase {
 protected:
  void SetUp() override {
    DbCase::SetUp();
    if (!Ready()) return;
    DmfResChunnelParaMgr::RecordConditions(false);
  }
  void TearDown() override {
    DmfResChunnelParaMgr::RecordConditions(false);
    db.reset();
  }
  void Rows(int count) {
    for (int i = 1; i <= count; ++i)
      ASSERT_EQ("", db->Sql("insert into MCDB..tbl_TelnetPara (DevID, LoginUser, LoginPwd, Port) values (" +
                            std::to_string(i) + ", ' ', ' ', 22)"));
  }
};

TEST_P(ParaMgr, NoConditionOutlivesItsDeletion) {
  DmfResChunnelParaMgr* mgr = DmfResChunnelParaMgr::Instance();
  std::list<uint64_t> nes;
  for (uint64_t i = 1; i <= 120; ++i) nes.push_back(i);
  // Many deletions of three batches each: nothing stays behind, nothing is
  // recorded while no test records.
  for (int round = 0; round < 50; ++round) {
    Rows(round == 0 ? 120 : 0);
    ASSERT_EQ(0, mgr->DeleteTelnetParaByNeID(nes)) << round;
    EXPECT_EQ(0u, DmfResChunnelParaMgr::RunningConditions()) << round;
  }
  EXPECT_EQ((std::vector<std::string>{"0"}), db->Rows("select count(*) from MCDB..tbl_TelnetPara"));
  EXPECT_TRUE(DmfResChunnelParaMgr::TakeConditions().empty());

  // Recorded on request, in order; a failed batch leaves nothing running.
  DmfResChunnelParaMgr::RecordConditions(true);
  Rows(3);
  ASSERT_EQ(0, mgr->DeleteTelnetParaByNeID({2}));
  ASSERT_EQ("", db->Sql("drop table MCDB..tbl_TelnetPara"));
  EXPECT_NE(0, mgr->DeleteTelnetParaByNeID(nes));
  EXPECT_EQ(0u, DmfResChunnelParaMgr::RunningConditions());
  const std::list<std::string> seen = DmfResChunnelParaMgr::TakeConditions();
  ASSERT_EQ(2u, seen.size()) << "the first failed batch ends the deletion";
  EXPECT_EQ(" DevID = 2", seen.front());
  EXPECT_EQ(0u, seen.back().rfind("DevID in (1,2,3,", 0)) << seen.back();
  EXPECT_TRUE(DmfResChunnelParaMgr::TakeConditions().empty());
  DmfResChunnelParaMgr::RecordConditions(false);
  EXPECT_NE(0, mgr->DeleteTelnetParaByNeID({5}));
  DmfResChunnelParaMgr::RecordConditions(true);
  EXPECT_TRUE(DmfResChunnelParaMgr::TakeConditions().empty()) << "nothing kept while off";
}

INSTANTIATE_TEST_SUITE_P(Backends, ParaMgr, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
