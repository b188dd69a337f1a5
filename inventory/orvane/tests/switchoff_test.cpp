// With the statement switch off (the deployment's "udao" IsEnableXDAOCode
// "0") the stores run no named statement: reads see no rows, writes change
// nothing, and the database module refuses customer writes.
#include <gtest/gtest.h>

#include <functional>
#include <list>

#include "CmdMSG.h"
#include "OrvaneTestEnv.h"
#include "ZetoHostLog.h"
#include "ZetoTask.h"
#include "asncustomer.h"
#include "qcustomer.h"
#include "quillet.h"
#include "udao.h"

using orvanetest::OrvaneDbTest;

namespace {

// Differs from the other database fixtures only in its configuration. Each test first checks that
// the switch really is off, since its expectations mean nothing with statements running.
class SwitchOff : public OrvaneDbTest {
 protected:
  std::string Extra() const override { return R"("udao": {"IsEnableXDAOCode": "0"})"; }
};

TEST_P(SwitchOff, ReadsSeeNothingWritesChangeNothing) {
  ASSERT_FALSE(IsEnableXDAOCode());
  // Sql reaches the database in spite of the switch. Each row would be found by one of the reads
  // below, so an empty result can only come from the statement not being run.
  Sql("insert into InventoryDB..tCustomerAndNmsUser (cCustomerID, iUserID, iProcID, iProcHandle) values (3, 7, 0, 0)");
  Sql("insert into InventoryDB..tCustomerAndNmsUserGroup (cCustomerID, iUserGroupID) values (3, 40)");
  Sql("insert into InventoryDB..tCustomerIsAutoAuthorize (iUserID, isAutoAuthorize) values (7, 1)");
  Sql("insert into InventoryDB..tCustomerGroup (cGroupName, iParentId, iUserID) values ('g', -1, 1)");

  std::list<int> ids;
  // A read that was not run still reports success, so callers can't tell the switch from an empty
  // table by the return value.
  EXPECT_EQ(0, TNCustomerMgr::GetAllCustomerIDByUser(ids, 7));
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(0, TNCustomerMgr::GetAllCustomerIDByUsergroup(ids, 40));
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(0, TNCustomerMgr::GetAllUserIsAutoAuthorize(ids));
  EXPECT_TRUE(ids.empty());
  EXPECT_FALSE(TNCustomerMgr::isCustomerAndUserExist(3, 7));
  std::list<TNCustomerGroupInfo> groups;
  EXPECT_EQ(0, TNCustomerMgr::GetAllGroupInfo(groups));
  EXPECT_TRUE(groups.empty());
  // The table holds customer 3, yet the result is 1, the value given when no row is read.
  EXPECT_EQ(1, TNCustomerMgr::GetMaxID("InventoryDB..tCustomerAndNmsUser", "cCustomerID", nullptr));

  // The insertion names a new customer and the deletions name exactly the rows put in above; all
  // return 0, and only the counts below show that nothing happened.
  EXPECT_EQ(0, TNCustomerMgr::InsertUserInfo(4, 7));
  EXPECT_EQ(0, TNCustomerMgr::DeleteCustomerAndNmsUserByUserId({7}));
  EXPECT_EQ(0, TNCustomerMgr::DeleteCustomerAndNmsUsergroupByUserGroupId({40}));
  EXPECT_EQ(0, TNCustomerMgr::DeleteAutoAuthorizeAndUserByUserId({7}));
  EXPECT_EQ(1, Scalar("select count(*) from InventoryDB..tCustomerAndNmsUser"));
  EXPECT_EQ(1, Scalar("select count(*) from InventoryDB..tCustomerAndNmsUserGroup"));
  EXPECT_EQ(1, Scalar("select count(*) from InventoryDB..tCustomerIsAutoAuthorize"));
  EXPECT_EQ(1, Scalar("select count(*) from InventoryDB..tCustomerGroup"));

  // Customers go through the database module, which refuses the write.
  std::list<TNCustomerInfo> in = {Customer("a")}, stored;
  // Unlike the writes above, this one is reported as failed: one nonzero result for the customer
  // and nothing in stored.
  std::list<unsigned long> results;
  TNCustomerMgr::AddCustomer(in, stored, results);
  ASSERT_EQ(1u, results.size());
  EXPECT_NE(0u, results.front());
  EXPECT_TRUE(stored.empty());
  EXPECT_EQ(0, Scalar("select count(*) from InventoryDB..tCustomer"));
  std::list<TNCustomerInfo> all;
  EXPECT_EQ(0, TNCustomerMgr::GetAllCustomer(all, 1));
  EXPECT_TRUE(all.empty());
}

// The authorisation requests trace the texts of their checks and reads; they
// write nothing and report nothing written: the users of a request are
// reported, no customer is.
TEST_P(SwitchOff, ChecksOfAuthorisationRequestsAreTraced) {
  ASSERT_FALSE(IsEnableXDAOCode());
  Sql("insert into InventoryDB..tCustomerAndNmsUser (cCustomerID, iUserID) values (3, 7)");
  Sql("insert into InventoryDB..tCustomerAndNmsUserGroup (cCustomerID, iUserGroupID) values (3, 40)");
  // The statement texts appear in the log only at trace level, so the level is raised for the
  // calls and put back before the checks.
  const int level = ZetoHostLogGetLevel();
  ZetoHostLogSetLevel(ZETO_HLOG_TRACE);
  // Customer 3 is already authorised to user 7 and to group 40 by the rows above, customer 4 to
  // neither, so the request mixes known and new pairs.
  asncustomer::AsnCustomerAuthorizeReq req;
  req.userList.Append()->Set(7);
  req.userGroupList->Append()->customerId = 40;
  for (int c : {3, 4}) req.customerList.Append()->Set(c);
  *req.autoAuthorize = 1;
  // Each operation fills a report of its own, so that what one reports can't hide behind another.
  qcustomer::QAsnCustomerAuthorizeRpt ins, rpt;
  EXPECT_EQ(0, TNCustomerMgr::InsertCustomerAndUser(req, ins));
  EXPECT_EQ(0, TNCustomerMgr::InsertCustomerAndUserGroup(req, rpt));
  EXPECT_EQ(0, TNCustomerMgr::InsertisAutoAuthorizeAndUser(req));
  qcustomer::QAsnCustomerAuthorizeRpt del, delGroup;
  EXPECT_EQ(0, TNCustomerMgr::DeleteCustomerAndUser(req, del));
  EXPECT_EQ(0, TNCustomerMgr::DeleteCustomerAndUserGroup(req, delGroup));
  ZetoHostLogSetLevel(level);
  EXPECT_FALSE(Traced("select distinct cCustomerID,iUserID,iProcID,iProcHandle from tCustomerAndNmsUser").empty());
  EXPECT_FALSE(Traced("select distinct iUserID, cCustomerID from tCustomerAndNmsUser order by iUserID").empty());
  EXPECT_FALSE(Traced("[TNCustomerMgr::GetAllCustomerAndUser]executeSql map end,err=0").empty());
  EXPECT_FALSE(
      Traced("select distinct iUserGroupID, cCustomerID from tCustomerAndNmsUserGroup order by iUserGroupID").empty());
  // The 40 is the user group's id, although the traced text says user.
  EXPECT_FALSE(Traced("[TNCustomerMgr::DeleteCustomerAndUserGroup]1 execute del user(40)").empty());
  struct Reported {
    const char* what;
    // A reference, so the table below reads the very reports filled above; they must outlive the
    // loop.
    const qcustomer::QAsnCustomerAuthorizeRpt& rpt;
    size_t users;
  };
  // The two operations on users report user 7 even though nothing was written, the two on groups
  // report no user, and none reports a customer.
  for (const Reported& r :
       {Reported{"InsertCustomerAndUser", ins, 1}, Reported{"InsertCustomerAndUserGroup", rpt, 0},
        Reported{"DeleteCustomerAndUser", del, 1}, Reported{"DeleteCustomerAndUserGroup", delGroup, 0}}) {
    EXPECT_EQ(r.rpt.customerIDList.Count(), 0u) << r.what;
    // Must be an ASSERT: the next line dereferences begin(), which is valid only if a user is
    // there.
    ASSERT_EQ(r.rpt.userIDList.Count(), r.users) << r.what;
    if (r.users != 0) EXPECT_EQ(static_cast<int>(*r.rpt.userIDList.begin()), 7) << r.what;
  }
  EXPECT_FALSE(Traced("tCustomerAndNmsUserGroup").empty());
  EXPECT_FALSE(Traced("where cCustomerID = 3 and iUserGroupID = 40").empty());
  EXPECT_FALSE(Traced("where iUserID = 7 and isAutoAuthorize = 1").empty());
  // Still one row each: a run insertion would have added customer 4, a run deletion would have
  // taken customer 3. The automatic authorisation never had a row and gets none.
  EXPECT_EQ(1, Scalar("select count(*) from InventoryDB..tCustomerAndNmsUser"));
  EXPECT_EQ(1, Scalar("select count(*) from InventoryDB..tCustomerAndNmsUserGroup"));
  EXPECT_EQ(0, Scalar("select count(*) from InventoryDB..tCustomerIsAutoAuthorize"));
}

// The request operations and the clean-ups still begin and commit their
// transaction through TransactionOper; their statements are not run.
TEST_P(SwitchOff, TransactionsAreBegunAndCommitted) {
  ASSERT_FALSE(IsEnableXDAOCode());
  Sql("insert into InventoryDB..tCustomerAndNmsUser (cCustomerID, iUserID) values (1, 5)");
  // The shared helper carries out the operations and checks their transactions; the row for user 5
  // set up before it must still be there afterwards.
  ExpectEachTransactionGoesThroughTransactionOper(2);
  EXPECT_EQ(1, Scalar("select count(*) from InventoryDB..tCustomerAndNmsUser"));
}

// The column look-ups trace their statements' texts and read no row: the
// largest value is 1, the free VPN id 1.
TEST_P(SwitchOff, ColumnLookupsTraceTheirTexts) {
  ASSERT_FALSE(IsEnableXDAOCode());
  Sql("insert into InventoryDB..tCustomerGroup (cGroupName, iParentId, iUserID) values ('g', -1, 1)");
  const int level = ZetoHostLogGetLevel();
  ZetoHostLogSetLevel(ZETO_HLOG_TRACE);
  // Called without and with a condition; the second one's text must show up in the trace as a
  // where clause. Both give 1, as neither reads a row.
  EXPECT_EQ(1, TNCustomerMgr::GetMaxID("InventoryDB..tCustomerGroup", "iGroupID", nullptr));
  EXPECT_EQ(1, TNCustomerMgr::GetMaxID("InventoryDB..tCustomerGroup", "iGroupID", "iParentId = 4242"));
  // Starts at a value the look-up would not leave, so the 1 checked below must have been written
  // by the call.
  int vpn = -1;
  EXPECT_EQ(0, TNCustomerMgr::GetAssignedOVpnId("iVpnID", "InventoryDB..tCustomer", vpn));
  ZetoHostLogSetLevel(level);
  EXPECT_EQ(1, vpn);
  EXPECT_FALSE(Traced("select max(iGroupID) from InventoryDB..tCustomerGroup").empty());
  EXPECT_FALSE(Traced("where iParentId = 4242").empty());
  EXPECT_FALSE(Traced("select iVpnID from InventoryDB..tCustomer").empty());
}

// Registering and unregistering client processes run no statement; every
// user counts as handled both ways, and the registration rows stay as they
// were.
TEST_P(SwitchOff, RegistrationsNameTheirUsersHandled) {
  ASSERT_FALSE(IsEnableXDAOCode());
  // Only user 11 has a registration row, with the same process and handle that the message below
  // carries as its source; user 12 has none.
  Sql("insert into InventoryDB..tCustomerAndNmsUser (iUserID, iProcID, iProcHandle) values (11, 3003, 2)");
  CmdMSG msg;
  msg.m_usSrcProcId = 3003;
  msg.m_usSrcHandle = 2;
  ZetoGnlTask task(nullptr, "ZetoGnlTask");
  // The sender is passed only through the task's current message, so the message must be set
  // before CheckUserAuthorize gets the task.
  task.SetCurrMsg(&msg);
  struct Case {
    int action;
    std::list<int> done;
  };
  // Both actions must name both users as handled, including 12, who has no row.
  for (const Case& c : {Case{0, {11, 12}}, Case{1, {11, 12}}}) {
    SCOPED_TRACE(c.action);
    // Declared inside the loop so that users reported for the first action can't count for the
    // second.
    std::list<int> done;
    EXPECT_EQ(0, TNCustomerMgr::CheckUserAuthorize(c.action, {11, 12}, &task, done));
    EXPECT_EQ(c.done, done);
    // Checked after each action: a registration added or removed by either would change the count
    // from 1.
    EXPECT_EQ(1, Scalar("select count(*) from InventoryDB..tCustomerAndNmsUser"));
  }
  task.SetCurrMsg(nullptr);  // the message is the test's
}

ORVANE_BOTH_BACKENDS(SwitchOff);

}  // namespace
