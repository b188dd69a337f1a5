// The group tree with the statement switch off (the deployment's "udao"
// IsEnableXDAOCode "0"), in a process of its own: the switch is read once.
#include <gtest/gtest.h>

#include "AsnInt.h"
#include "OrvaneTestEnv.h"
#include "asncustomer.h"
#include "quillet.h"

using orvanetest::OrvaneDbTest;

namespace {
class GroupSwitchOff : public OrvaneDbTest {
 protected:
  std::string Extra() const override { return R"("udao": {"IsEnableXDAOCode": "0"})"; }
};
}  // namespace

// With the statement switch off a delete runs no statement and still answers
// each group of the request, with 0.
TEST_P(GroupSwitchOff, ADeleteAnswersEveryGroup) {
  ASSERT_FALSE(IsEnableXDAOCode());
  Sql("insert into InventoryDB..tCustomerGroup (cGroupName, iParentId, iUserID) values ('g', -1, 1)");
  asncustomer::AsnCustomerGroupList l;
  l.Append()->customerGroupId = 1;
  l.Append()->customerGroupId = 2;
  asncustomer::AsnCustomerOperationRetList r;
  EXPECT_EQ(TNCustomerMgr::DeleteCustomerGroup(AsnInt(1), l, r), 0);
  ASSERT_EQ(r.Count(), 2u);
  EXPECT_EQ(r.First()->objID, 1);
  EXPECT_EQ(static_cast<long long>(*r.First()->result->retCode.get()), 0);
  EXPECT_EQ(r.Last()->objID, 2);
  EXPECT_EQ(static_cast<long long>(*r.Last()->result->retCode.get()), 0);
  EXPECT_EQ(1, Scalar("select count(*) from InventoryDB..tCustomerGroup"));
}
ORVANE_BOTH_BACKENDS(GroupSwitchOff);
