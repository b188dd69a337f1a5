// With the named statements switched off ("IsEnableXDAOCode" 0): the reads of
// the module find nothing and answer success, its writes answer a code and
// change nothing (port groups, the NE-IP table).
#include <cstdlib>

#include "LogTestSupport.h"
#include "McModuleTestEnv.h"
#include "ModuleMgr.h"
#include "Netwright.h"
#include "NetwrightFrame.h"
#include "AsnFrameLocateName.h"
#include "quillet.h"
#include "udao.h"

using mctest::Call;
using mctest::McModuleTest;
using namespace asn_frame;

namespace {

// The process log of this program, started before the tests in the
// application root: the module's statement error lines go there.
const std::string g_logDir = tolva_test::StartProcessLog(std::getenv("APP_ROOT"), "netwrightofftest");
size_t LogLines(size_t mark, const std::string& part) {
  const std::string text = tolva_test::ReadLogTree(g_logDir);
  size_t n = 0;
  for (const std::string& l : tolva_test::SplitLines(mark < text.size() ? text.substr(mark) : std::string()))
    if (l.find(part) != std::string::npos) ++n;
  return n;
}

class NetwrightSwitchedOff : public McModuleTest {
 protected:
  std::string Extra() const override { return R"("udao": {"IsEnableXDAOCode": "0"})"; }
  void SetUp() override {
    McModuleTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_FALSE(IsEnableXDAOCode());
    Sql("drop table if exists MCDB..tbl_neip2nmsip");
    Sql("drop table if exists MCDB..tbl_snmpportgroup");
    Sql("create table MCDB..tbl_neip2nmsip (beginNEIP varchar(64), endNEIP varchar(64), nmsip varchar(64), "
        "natip varchar(64))");
    Sql("create table MCDB..tbl_snmpportgroup (groupid int, procid int, prochandle int)");
    Sql("insert into MCDB..tbl_neip2nmsip values ('1.0.0.1', '1.0.0.9', '7.7.7.7', '')");
    ModuleObject* m = ModuleMgr::Instance()->FindModule("netwright");
    ASSERT_NE(nullptr, m);
    ASSERT_EQ(0, m->Init());
  }
};

TEST_P(NetwrightSwitchedOff, ReadsAreEmptyAndWritesFailWithACode) {
  AsnNeIP2NMSIPReq readReq;
  AsnNeIP2NMSIPRsp read;
  ASSERT_TRUE(Call(4193208, readReq, read));
  EXPECT_EQ(0, read.result.Value());
  ASSERT_NE(nullptr, read.lstNeNMSIP.get());
  EXPECT_EQ(0u, read.lstNeNMSIP->Count());

  AsnNeIP2NMSIPReq req;
  req.lstNeNMSIP = new AsnNeIP2NMSIPList();
  AsnNeIP2NMSIP* r = req.lstNeNMSIP->Append();
  r->beginNEIP = "2.0.0.1";
  r->endNEIP = "2.0.0.9";
  r->nmsInfo->nmsIP = "8.8.8.8";
  AsnNeIP2NMSIPRsp rsp;
  ASSERT_TRUE(Call(4193209, req, rsp));
  EXPECT_EQ(NETWRIGHT::kErrNoStatements, rsp.result.Value());
  EXPECT_EQ((std::vector<std::string>{"1.0.0.1"}), Rows("select beginNEIP from MCDB..tbl_neip2nmsip"));

  // No group can be stored, so none is given; the insert's code is logged
  // as a failed insert's.
  ASSERT_FALSE(g_logDir.empty());
  NETWRIGHT::CSnmpPortMgr::Reload();
  const size_t mark = tolva_test::ReadLogTree(g_logDir).size();
  AsnInt zero(0), group;
  ASSERT_TRUE(Call(4193219, zero, group));
  EXPECT_EQ(-1, group.Value());
  EXPECT_TRUE(Rows("select groupid from MCDB..tbl_snmpportgroup").empty());
  EXPECT_EQ(1u, LogLines(mark, "Call Function return Error:Plinth::GetDBErrCode(daoResult, mysql.str().c_str())"));
  EXPECT_EQ(0u, LogLines(mark, "Call Function return Error:Plinth::GetDBErrCode(daoResult, \"select"));

  // A process holding two groups (rows the centre cannot read with the
  // statements off, given to assignFromDB as stored): the delete's code is
  // logged as a failed delete's, the map is left and the first group kept.
  const size_t mark2 = tolva_test::ReadLogTree(g_logDir).size();
  int kept = -5;
  EXPECT_EQ(NETWRIGHT::kErrNoStatements,
            NETWRIGHT::CSnmpPortMgr::Instance()->assignFromDB(kept, {0, 0}, 3060, 1));
  EXPECT_EQ(0, kept);
  EXPECT_EQ(1u, LogLines(mark2, "Call Function return Error:Plinth::GetDBErrCode(daoResult, \"delete from "
                                "tbl_snmpportgroup\")"));
}

// The locate table loads as an empty table: success, no rows, and the load
// traces both sizes.
TEST_P(NetwrightSwitchedOff, LocateNamesLoadAsEmptyTables) {
  ASSERT_FALSE(g_logDir.empty());
  const size_t mark = tolva_test::ReadLogTree(g_logDir).size();
  mctest::ClearTrace();
  AsnQueryLocateNameReq all;
  AsnQueryLocateNameRsp rsp;
  ASSERT_TRUE(Call(1134596, all, rsp));
  EXPECT_EQ(0, rsp.iErrorCode.Value());
  EXPECT_EQ(0u, rsp.locateNameInfo.Count());
  EXPECT_EQ(0u, rsp.lstExcludeProc.Count());
  EXPECT_EQ(1, mctest::CountTrace("[CLocateNameDesc::init] The size of locateNameDesc is 0"));
  EXPECT_EQ(1, mctest::CountTrace("[CLocateNameDesc::init] The size of excludeProcID is 0"));
  EXPECT_EQ(0u, LogLines(mark, "Call Function return Error:"));
}

MC_BOTH_BACKENDS(NetwrightSwitchedOff);

}  // namespace
