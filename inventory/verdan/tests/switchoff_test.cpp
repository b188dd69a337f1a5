// With the data-access statements switched off ("IsEnableXDAOCode" "0"),
// writes store nothing and say so; reads run their own SQL text.
#include "TEVerdanProxy.h"
#include "TEVerdanRecord.h"
#include "VerdanDbEnv.h"

namespace {

class SwitchOff : public vtest::DbTest {
 protected:
  std::string Extra() const override { return R"("udao": {"IsEnableXDAOCode": "0"})"; }
};

TEST_P(SwitchOff, WritesAnswerAnErrorReadsStillRead) {
  TEVerdanDBAccess db;
  TEVerdanRecord r;
  r.m_NMID = 5;
  r.m_strName = "five";
  EXPECT_EQ(VERDAN_ERR_STATEMENTS_OFF, db.InsertNM2DB(r));
  EXPECT_EQ(VERDAN_ERR_STATEMENTS_OFF, db.UpdateNM2DB(r));
  EXPECT_EQ(VERDAN_ERR_STATEMENTS_OFF, db.DeleteNM2DB(5));
  EXPECT_EQ(VERDAN_ERR_STATEMENTS_OFF, db.DeleteNM2DB(r));
  EXPECT_TRUE(Rows("select iNMID from MCDB..tbl_Verdan").empty());

  // The proxy keeps its cache as the table is.
  TEVerdanProxyImpl p;
  p.Init("MCDB");
  EXPECT_EQ(VERDAN_ERR_STATEMENTS_OFF, p.AddNM(r));
  std::vector<TEVerdanRecord> all;
  p.GetAllNM(all);
  EXPECT_TRUE(all.empty());

  Sql("insert into MCDB..tbl_Verdan (iNMID, strNMName, iIsVerdan, iPAddress) values (1, 'ZPV', 1, 2130706433)");
  ASSERT_EQ(0u, db.GetAllNMFromDB(all));
  ASSERT_EQ(1u, all.size());
  EXPECT_EQ("ZPV", all[0].m_strName);
  TEVerdanRecord one;
  ASSERT_EQ(0u, db.GetNMFromDB(one, 1));
  EXPECT_TRUE(one.m_isVerdan);

  // The text names an id above 2^63-1 by the bigint the table holds for it.
  Sql("insert into MCDB..tbl_Verdan (iNMID, strNMName, iPAddress) values (-1, 'top', -2)");
  TEVerdanRecord top;
  ASSERT_EQ(0u, db.GetNMFromDB(top, UINT64_MAX));
  EXPECT_EQ(UINT64_MAX, top.m_NMID);
  EXPECT_EQ("top", top.m_strName);
  EXPECT_EQ(UINT64_MAX - 1, top.m_ipAddress);
}

VERDAN_BOTH_BACKENDS(SwitchOff);

}  // namespace
