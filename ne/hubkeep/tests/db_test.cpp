// The centre's MCDB access on both back ends: the backup flag, the EM
// processes over the procedure's result sets, the EM groups with members and
// public EM processes, the equivalent-NE table, and the client list with its
// table.
#include <algorithm>
#include <string>
#include <vector>

#include "CMCStoreProc.h"
#include "HubkeepClients.h"
#include "HubkeepTestEnv.h"
#include "PlinthDb.h"
#include "TestDatabase.h"

using hktest::HubkeepDbTest;
using PI = CMCStoreProc::s_ProcInfo;

namespace {

std::string Text(const std::vector<PI>& v) {
  std::string s;
  for (const PI& p : v) s += (s.empty() ? "" : " ") + std::to_string(p.procType) + "/" + std::to_string(p.procHandle);
  return s;
}

std::string Text(const std::vector<CProcID>& v) {
  std::string s;
  for (const CProcID& p : v)
    s += (s.empty() ? "" : " ") + std::to_string(p.GetProcType()) + "/" + std::to_string(p.GetHandle());
  return s;
}

}  // namespace

class StoreProc : public HubkeepDbTest {};

TEST_P(StoreProc, BackupFlagIsSetClearedAndAFailingStoreGivesItsCode) {
  EXPECT_EQ(0u, CMCStoreProc::SetupDbBackupFlag());
  EXPECT_EQ(std::vector<std::string>{"1"}, Rows("select iFlag from MCDB..tbl_DbBackupFlag"));
  EXPECT_EQ(0u, CMCStoreProc::SetupDbBackupFlag());  // set twice: still one row
  EXPECT_EQ(std::vector<std::string>{"1"}, Rows("select iFlag from MCDB..tbl_DbBackupFlag"));
  EXPECT_EQ(0u, CMCStoreProc::CleanDbBackupFlag());
  EXPECT_EQ(std::vector<std::string>{"0"}, Rows("select iFlag from MCDB..tbl_DbBackupFlag"));

  Sql("drop table MCDB..tbl_DbBackupFlag");
  EXPECT_NE(0u, CMCStoreProc::SetupDbBackupFlag());
  EXPECT_NE(0u, CMCStoreProc::CleanDbBackupFlag());
}

TEST_P(StoreProc, EmProcessesComeFromEveryResultSetInOrder) {
  Sql("insert into MCDB..tbl_NEMgrCapacity values (3010, 2, 100)");
  Sql("insert into MCDB..tbl_NEMgrCapacity values (3010, 1, 100)");
  Sql("insert into MCDB..tbl_NEMgrCapacity values (3020, 1, 100)");
  Sql("insert into MCDB..tbl_MoniNEMgrProc values (3010, 7)");
  Sql("insert into MCDB..tbl_MoniNEMgrProc values (3010, 1)");
  std::vector<PI> procs{PI(1, 1)};  // what the caller had stays in front
  EXPECT_EQ(0u, CMCStoreProc::GetEMProcByProcType(3010, procs));
  EXPECT_EQ("1/1 3010/1 3010/2 3010/1 3010/7", Text(procs));

  std::vector<PI> none;
  EXPECT_EQ(0u, CMCStoreProc::GetEMProcByProcType(3999, none));
  EXPECT_TRUE(none.empty());

  Sql("drop table MCDB..tbl_MoniNEMgrProc");
  std::vector<PI> failed;
  EXPECT_NE(0u, CMCStoreProc::GetEMProcByProcType(3010, failed));
  EXPECT_TRUE(failed.empty());  // a failing result set delivers none of the others
}

TEST_P(StoreProc, GroupsTakeTheirMembersAndPublics) {
  Sql("insert into MCDB..tbl_NEMgrCapacity values (3010, 1, 100)");
  Sql("insert into MCDB..tbl_NEMgrCapacity values (3020, 1, 100)");
  Sql("insert into MCDB..tbl_RegPublicEMProcTable values (3010, 1, 3050, 1)");
  Sql("insert into MCDB..tbl_RegPublicEMProcTable values (3010, 1, 3050, 2)");
  Sql("insert into MCDB..tbl_RegPublicEMProcTable values (3999, 1, 3050, 3)");  // group without capacity
  Sql("insert into MCDB..tbl_RegMemberEMProcTable values (3010, 1, 3011, 4)");
  Sql("insert into MCDB..tbl_RegMemberEMProcTable values (3010, 1, 3011, 4)");  // the same member twice
  Sql("insert into MCDB..tbl_RegMemberEMProcTable values (3998, 1, 3011, 5)");
  std::vector<CMCStoreProc::s_AllEMGroup> groups;
  ASSERT_EQ(0u, CMCStoreProc::GetAllEMGroup(groups));
  ASSERT_EQ(2u, groups.size());
  EXPECT_EQ("3010/1", Text({groups[0].emProc}));
  EXPECT_EQ("3050/1 3050/2", Text(groups[0].publicProcs));
  EXPECT_EQ("3011/4 3011/4", Text(groups[0].memberProcs));
  EXPECT_EQ("3020/1", Text({groups[1].emProc}));
  EXPECT_TRUE(groups[1].publicProcs.empty());
  EXPECT_TRUE(groups[1].memberProcs.empty());

  // A failing member query: the groups stay, with no list filled, and the
  // code comes back.
  Sql("drop table MCDB..tbl_RegMemberEMProcTable");
  std::vector<CMCStoreProc::s_AllEMGroup> partial;
  EXPECT_NE(0u, CMCStoreProc::GetAllEMGroup(partial));
  ASSERT_EQ(2u, partial.size());
  for (const auto& g : partial) {
    EXPECT_TRUE(g.publicProcs.empty());
    EXPECT_TRUE(g.memberProcs.empty());
  }
  // A failing public query: the groups stay with empty lists.
  Sql("drop table MCDB..tbl_RegPublicEMProcTable");
  std::vector<CMCStoreProc::s_AllEMGroup> bare;
  EXPECT_NE(0u, CMCStoreProc::GetAllEMGroup(bare));
  EXPECT_EQ(2u, bare.size());
  Sql("drop table MCDB..tbl_NEMgrCapacity");
  std::vector<CMCStoreProc::s_AllEMGroup> nothing;
  EXPECT_NE(0u, CMCStoreProc::GetAllEMGroup(nothing));
  EXPECT_TRUE(nothing.empty());
}

TEST_P(StoreProc, EquivalentNeTable) {
  std::vector<CEquipTypeEquNE> rows;
  EXPECT_EQ(0u, CMCStoreProc::GetEquipTypeEquNENum(rows));
  EXPECT_TRUE(rows.empty());
  Sql("insert into MCDB..NETypeEquNE values (61, 1.5, 0.25)");
  Sql("insert into MCDB..NETypeEquNE values (12, 2, 3)");
  ASSERT_EQ(0u, CMCStoreProc::GetEquipTypeEquNENum(rows));
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ(12u, rows[0].equipType);
  EXPECT_FLOAT_EQ(2.0f, rows[0].equNENum);
  EXPECT_EQ(61u, rows[1].equipType);
  EXPECT_FLOAT_EQ(1.5f, rows[1].equNENum);
  EXPECT_FLOAT_EQ(0.25f, rows[1].equAsonNENum);
  // Both back ends are of the single-dot kinds.
  EXPECT_EQ("MCDB.NETypeEquNE", Plinth::CombineDbNameObject("MCDB", "NETypeEquNE"));
  EXPECT_EQ("NETypeEquNE", Plinth::CombineDbNameObject("", "NETypeEquNE"));
}

HUBKEEP_BOTH_BACKENDS(StoreProc);

class Clients : public HubkeepDbTest {
 protected:
  void SetUp() override {
    HubkeepDbTest::SetUp();
    if (IsSkipped()) return;
    Hubkeep::MCClientList().clear();
  }
};

TEST_P(Clients, AddClientRules) {
  struct Step {
    uint16_t type, handle;
    const char* listAfter;
  } steps[] = {
      {3001, 1, ""},                    // the centre itself is never a client
      {4005, 12000, "4005/0"},          // a handle above 10000 stands for all
      {4005, 8, "4005/0"},              // covered by (4005, 0)
      {3003, 7, "4005/0 3003/0"},       // type 3003 always takes handle 0
      {255, 7, "4005/0 3003/0 255/0"},  // so does 255
      {4006, 8, "4005/0 3003/0 255/0 4006/8"},
      {4006, 9, "4005/0 3003/0 255/0 4006/8 4006/9"},  // another instance
      {4006, 9, "4005/0 3003/0 255/0 4006/8 4006/9"},  // twice: once
      // Only a listed handle of 0 stands for every instance: a new handle of
      // 0 is not covered by listed instances of its type, and then covers
      // the next.
      {4006, 12000, "4005/0 3003/0 255/0 4006/8 4006/9 4006/0"},
      {4006, 10, "4005/0 3003/0 255/0 4006/8 4006/9 4006/0"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.type) + "/" + std::to_string(s.handle));
    Hubkeep::AddClient(s.type, s.handle);
    EXPECT_EQ(s.listAfter, Text(Hubkeep::GetClients()));
  }
  std::vector<std::string> rows = Rows("select iProcType, iProcHandle from MCDB..tbl_HubkeepClient");
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ((std::vector<std::string>{"255|0", "3003|0", "4005|0", "4006|0", "4006|8", "4006|9"}), rows);
}

TEST_P(Clients, TheListIsBounded) {
  for (size_t i = 0; i < Hubkeep::kMaxClients; ++i)
    Hubkeep::AddClient(static_cast<uint16_t>(5000 + i / 1000), static_cast<uint16_t>(i % 1000 + 1));
  ASSERT_EQ(Hubkeep::kMaxClients, Hubkeep::GetClients().size());
  Hubkeep::AddClient(4999, 1);  // one more: not added, not written
  EXPECT_EQ(Hubkeep::kMaxClients, Hubkeep::GetClients().size());
  EXPECT_EQ((std::vector<std::string>{"0"}),
            Rows("select count(*) from MCDB..tbl_HubkeepClient where iProcType = 4999"));
  // A longer table loads no more than the bound.
  Sql("insert into MCDB..tbl_HubkeepClient values (4999, 2)");
  ASSERT_EQ(0u, Hubkeep::LoadClients());
  EXPECT_EQ(Hubkeep::kMaxClients, Hubkeep::GetClients().size());
}

TEST_P(Clients, LoadTakesTheTableAsItIs) {
  Sql("insert into MCDB..tbl_HubkeepClient values (4005, 3)");
  Sql("insert into MCDB..tbl_HubkeepClient values (4005, 3)");
  Sql("insert into MCDB..tbl_HubkeepClient values (3001, 1)");
  Sql("insert into MCDB..tbl_HubkeepClient values (3003, 0)");
  Hubkeep::MCClientList().emplace_back(9, 9);
  ASSERT_EQ(0u, Hubkeep::LoadClients());
  std::vector<std::string> got;
  for (const CProcID& c : Hubkeep::GetClients())
    got.push_back(std::to_string(c.GetProcType()) + "/" + std::to_string(c.GetHandle()));
  std::sort(got.begin(), got.end());
  EXPECT_EQ((std::vector<std::string>{"3003/0", "4005/3", "4005/3"}), got);

  Sql("drop table MCDB..tbl_HubkeepClient");
  EXPECT_EQ(0x0B000013u, Hubkeep::LoadClients());
  EXPECT_EQ(3u, Hubkeep::GetClients().size());  // unchanged
  // A failed write keeps the client in memory.
  Hubkeep::AddClient(4100, 1);
  EXPECT_EQ(4u, Hubkeep::GetClients().size());
}

TEST_P(Clients, ClearRuleTableEmptiesTheRules) {
  Sql("insert into MCDB..tbl_NEPartitionRule values (3010, 1, 0, 1, 100)");
  Sql("insert into MCDB..tbl_NEPartitionRule values (3010, 2, 1, 65537, 65636)");
  Hubkeep::ClearRuleTable();
  EXPECT_TRUE(Rows("select iProcType from MCDB..tbl_NEPartitionRule").empty());
  Sql("drop table MCDB..tbl_NEPartitionRule");
  Hubkeep::ClearRuleTable();  // a failure is only a warning
}

HUBKEEP_BOTH_BACKENDS(Clients);
