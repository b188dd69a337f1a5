// With the named statements switched off ("IsEnableXDAOCode" 0) the map
// reads run nothing: 1134598 and 1134599 answer success with empty lists
// although the tables hold rows.
#include "McModuleTestEnv.h"
#include "ModuleMgr.h"
#include "Routebook.h"
#include "quillet.h"
#include "routebook.h"
#include "udao.h"

using mctest::Call;
using mctest::McModuleTest;

namespace {

class RoutebookSwitchedOff : public McModuleTest {
 protected:
  std::string Extra() const override { return R"("udao": {"IsEnableXDAOCode": "0"})"; }
};

TEST_P(RoutebookSwitchedOff, ReadsAnswerEmptyWithSuccess) {
  ASSERT_FALSE(IsEnableXDAOCode());
  if (ModuleMgr::Instance()->FindModule("routebook") == nullptr) {
    ASSERT_NE(nullptr, ModuleMgr::Instance()->LoadModuleByName("routebook", 0));
  }
  Sql("drop view if exists MCDB..ProcCmdView");
  Sql("drop table if exists MCDB..tbl_ProcModule");
  Sql("drop table if exists MCDB..tbl_ModuleCmd");
  Sql("create table MCDB..tbl_ProcModule (iProcID int, cmodule varchar(128))");
  Sql("create table MCDB..tbl_ModuleCmd (cModule varchar(128), iCmdID int)");
  Sql("insert into MCDB..tbl_ProcModule values (3001, 'mc')");
  Sql("insert into MCDB..tbl_ModuleCmd values ('mc', 7)");
  asn_frame::AsnGetCmdProcReq all;
  asn_frame::AsnGetCmdProcRsp map;
  ASSERT_TRUE(Call(ROUTEBOOK::kGetCmdProcAll, all, map));
  EXPECT_EQ(0, map.iResult.Value());
  EXPECT_EQ(0u, map.procMoudleList.Count());
  EXPECT_EQ(0u, map.moudleCmdList.Count());
  asn_frame::AsnGetCmdProcSingleReq one;
  one.iCmdCode = 7;
  asn_frame::AsnGetCmdProcSingleRsp procs;
  ASSERT_TRUE(Call(ROUTEBOOK::kGetCmdProcSingle, one, procs));
  EXPECT_EQ(0, procs.iResult.Value());
  EXPECT_EQ(0u, procs.procTypeList.Count());
}

MC_BOTH_BACKENDS(RoutebookSwitchedOff);

}  // namespace
