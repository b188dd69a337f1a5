// The customer-group tree and the column look-ups on both back ends.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "AsnInt.h"
#include "DbTestEnv.h"
#include "OrvaneTestEnv.h"
#include "TestDatabase.h"
#include "ZetoHostLog.h"
#include "asncustomer.h"
#include "udao.h"

using orvanetest::OrvaneDbTest;

namespace {

class GroupStore : public OrvaneDbTest {
 protected:
  // Inserts one group through the same call the tests examine and returns the id from its single
  // answer. The name must be new in the whole tree, since a name that exists is answered with id
  // 0. A parent of -1 puts the group at the top.
  int Add(const std::string& name, int parent) {
    asncustomer::AsnCustomerGroupList l;
    asncustomer::AsnCustomerGroup* g = l.Append();
    g->customerGroupName = name;
    g->parentId = parent;
    asncustomer::AsnCustomerOperationRetList r;
    EXPECT_EQ(TNCustomerMgr::InsertCustomerGroup(AsnInt(1), l, r), 0);
    EXPECT_EQ(r.Count(), 1u);
    return static_cast<int>(r.First()->objID);
  }
  int ParentOf(int id) {
    return static_cast<int>(
        Scalar("select iParentId from InventoryDB..tCustomerGroup where iGroupID = " + std::to_string(id)));
  }
};

}  // namespace

TEST_P(GroupStore, NamesAreUniqueAcrossTheTree) {
  int top = Add("top", -1);
  ASSERT_GT(top, 0);
  int child = Add("child", top);
  // Ids rise in the order of insertion. The check for child + 1 further down rests on this, and it
  // also shows that the refused name before it used up no id.
  ASSERT_GT(child, top);
  asncustomer::AsnCustomerGroupList l;
  // "child" already exists below top and is now asked for at the top level: the refusal shows that
  // a name is unique in the whole tree, not just among the children of one parent.
  for (auto [name, parent] : std::vector<std::pair<std::string, int>>{{"child", -1}, {"it's new", top}}) {
    asncustomer::AsnCustomerGroup* g = l.Append();
    g->customerGroupName = name;
    g->parentId = parent;
  }
  asncustomer::AsnCustomerOperationRetList r;
  EXPECT_EQ(TNCustomerMgr::InsertCustomerGroup(AsnInt(1), l, r), 0);
  ASSERT_EQ(r.Count(), 2u);
  EXPECT_EQ(static_cast<long long>(*r.First()->result->retCode.get()), ORVANE_ERR_GROUP_NAME_EXISTS);
  EXPECT_EQ(r.First()->objID, 0);
  EXPECT_EQ(r.Last()->objID, child + 1);
  // A quote in the name is stored as it is: a bound value, not SQL.
  std::list<TNCustomerGroupInfo> all;
  ASSERT_EQ(TNCustomerMgr::GetAllGroupInfo(all), 0);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all.back().m_strGroupName, "it's new");
  EXPECT_EQ(TNCustomerMgr::GetCustomerGroupNameByID(all, 4242), "");
}

TEST_P(GroupStore, ConcurrentAddsOfOneNameStoreItOnce) {
  // Each round, four callers add the same name at once, each on its own
  // connection: the one stored wins, the others get the name-exists error.
  constexpr int kCallers = 4;
  for (int round = 0; round < 5; ++round) {
    const std::string name = "race " + std::to_string(round);
    // A start barrier: each thread counts itself in and spins until all four have arrived, so the
    // inserts begin as close together as possible. Without it the first thread could be done
    // before the last one starts, and nothing would compete.
    std::atomic<int> ready{0};
    // Each thread writes only its own element, so no lock is needed, and the elements are read
    // after the joins. The initial -1 stays when a call fails outright; it counts neither as
    // stored nor as refused and so makes the round fail.
    std::vector<long long> codes(kCallers, -1);
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i)
      callers.emplace_back([&, i] {
        asncustomer::AsnCustomerGroupList l;
        asncustomer::AsnCustomerGroup* g = l.Append();
        g->customerGroupName = name;
        g->parentId = -1;
        asncustomer::AsnCustomerOperationRetList r;
        ready.fetch_add(1);
        while (ready.load() < kCallers) std::this_thread::yield();
        if (TNCustomerMgr::InsertCustomerGroup(AsnInt(1), l, r) == 0 && r.Count() == 1)
          codes[i] = static_cast<long long>(*r.First()->result->retCode.get());
      });
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomerGroup where cGroupName = '" + name + "'"), 1)
        << name;
    int stored = 0, refused = 0;
    for (long long c : codes) {
      stored += c == 0;
      refused += c == static_cast<long long>(ORVANE_ERR_GROUP_NAME_EXISTS);
    }
    EXPECT_EQ(stored, 1) << name;
    EXPECT_EQ(refused, kCallers - 1) << name;
  }
}

TEST_P(GroupStore, DeleteMovesChildrenAndCustomersUp) {
  int top = Add("top", -1);
  int mid = Add("mid", top);
  int a = Add("a", mid), b = Add("b", mid);
  // The tree is top, below it mid, below that a and b. The customers are put into mid directly by
  // SQL, so that deleting mid has both child groups and customers to move to top.
  std::vector<int> cs = AddCustomers({"c1", "c2", "c3"});
  for (int c : cs)
    Sql("update InventoryDB..tCustomer set iGroupID = " + std::to_string(mid) +
        " where cCustomerID = " + std::to_string(c));
  asncustomer::AsnCustomerGroupList l;
  l.Append()->customerGroupId = mid;
  asncustomer::AsnCustomerOperationRetList r;
  EXPECT_EQ(TNCustomerMgr::DeleteCustomerGroup(AsnInt(1), l, r), 0);
  EXPECT_EQ(ParentOf(a), top);
  EXPECT_EQ(ParentOf(b), top);
  EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomer where iGroupID = " + std::to_string(mid)), 0);
  EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomer where iGroupID = " + std::to_string(top)), 3);
  // At the top: the children go to -1.
  asncustomer::AsnCustomerGroupList t;
  t.Append()->customerGroupId = top;
  asncustomer::AsnCustomerOperationRetList r2;
  EXPECT_EQ(TNCustomerMgr::DeleteCustomerGroup(AsnInt(1), t, r2), 0);
  EXPECT_EQ(ParentOf(a), -1);
  EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomer where iGroupID = -1"), 3);
}

TEST_P(GroupStore, AMoveIsWrittenAsRequested) {
  int top = Add("top", -1);
  int mid = Add("mid", top);
  int leaf = Add("leaf", mid);
  // In the calls below the first flag selects the name and the second the parent; then come the
  // new name, the group's id, the new parent and the user stored as iUserID. The first move closes
  // a ring, top below leaf, leaf below mid, mid below top, and the second opens it again.
  dao::CSqlSession s;
  // Below one of its own descendants too: the parent is not checked.
  EXPECT_TRUE(UpdateCustomerGroupRow(s, false, true, "", top, leaf, 1).IsOK());
  EXPECT_EQ(ParentOf(top), leaf);
  EXPECT_TRUE(UpdateCustomerGroupRow(s, false, true, "", top, -1, 1).IsOK());
  EXPECT_EQ(ParentOf(top), -1);
  EXPECT_TRUE(UpdateCustomerGroupRow(s, false, true, "", leaf, -1, 1).IsOK());
  EXPECT_EQ(ParentOf(leaf), -1);
  EXPECT_TRUE(UpdateCustomerGroupRow(s, true, false, "renamed", leaf, 0, 2).IsOK());
  EXPECT_EQ(Scalar("select iUserID from InventoryDB..tCustomerGroup where cGroupName = 'renamed'"), 2);
}

TEST_P(GroupStore, MaxIdAndFreeVpnIds) {
  EXPECT_EQ(TNCustomerMgr::GetMaxID("InventoryDB..tCustomerGroup", "iGroupID", nullptr), 1);
  int top = Add("top", -1);
  Add("x", top);
  // The answer is the greatest id itself, not the next free one: if top has id 1, x has 2 and the
  // answer is 2. Without a matching row, or with a column text that is refused, the answer is 1,
  // so 1 alone does not say that a row exists.
  EXPECT_EQ(TNCustomerMgr::GetMaxID("InventoryDB..tCustomerGroup", "iGroupID", nullptr), top + 1);
  EXPECT_EQ(TNCustomerMgr::GetMaxID("InventoryDB..tCustomerGroup", "iGroupID", "iParentId = 4242"), 1);
  EXPECT_EQ(TNCustomerMgr::GetMaxID("InventoryDB..tCustomerGroup", "iGroupID; drop table x", nullptr), 1);
  {
    // A look-up whose statement cannot be joined is traced by its name, with
    // or without a condition.
    const int level = ZetoHostLogGetLevel();
    // The look-ups are repeated at trace level because their traces are what is checked; the
    // earlier level is put back before the checks, so a failing one cannot leave the log at trace
    // level.
    ZetoHostLogSetLevel(ZETO_HLOG_TRACE);
    EXPECT_EQ(TNCustomerMgr::GetMaxID("InventoryDB..tCustomerGroup", "iGroupID; drop table y", "iParentId = 7"), 1);
    EXPECT_EQ(TNCustomerMgr::GetMaxID("InventoryDB..tCustomerGroup", "iGroupID; drop table y", nullptr), 1);
    ZetoHostLogSetLevel(level);
    EXPECT_FALSE(Traced("GlobalDAO::GetMaxID__ExecSql__branch_1").empty());
    EXPECT_FALSE(Traced("GlobalDAO::GetMaxID__ExecSql__branch_0").empty());
  }

  // The function looks for the lowest id not in use: 1 in an empty table, and 3 once 1, 2 and 4
  // are taken.
  int v = -1;
  EXPECT_EQ(TNCustomerMgr::GetAssignedOVpnId("iVpnID", "InventoryDB..tCustomer", v), 0);
  EXPECT_EQ(v, 1);
  AddCustomers({"a"}, 1);
  AddCustomers({"b"}, 2);
  AddCustomers({"d"}, 4);
  EXPECT_EQ(TNCustomerMgr::GetAssignedOVpnId("iVpnID", "InventoryDB..tCustomer", v), 0);
  EXPECT_EQ(v, 3);
  Sql("delete from InventoryDB..tCustomer");
  std::list<TNCustomerInfo> many;
  // Ids 1 to 61000 are filled without a gap, since a single missing one would be found as free.
  // The look-up then has nothing to offer: it answers the error and leaves v at the -1 set before
  // the call.
  for (int i = 1; i <= 61000; ++i) {
    TNCustomerInfo c;
    c.m_name = "v" + std::to_string(i);
    c.m_iVpnID = i;
    many.push_back(c);
  }
  ASSERT_EQ(m_db->BatchAddCustomer(many), 0u);
  v = -1;
  EXPECT_EQ(TNCustomerMgr::GetAssignedOVpnId("iVpnID", "InventoryDB..tCustomer", v),
            static_cast<int>(ORVANE_ERR_NO_FREE_VPN));
  EXPECT_EQ(v, -1);
}

// The GroupStore tests that come after this line run on both back ends too, since googletest joins
// parameters and test bodies when the program starts, not at this point.
ORVANE_BOTH_BACKENDS(GroupStore);

// The import forms: new names at the top, then parents by name.
TEST_P(GroupStore, ImportFormsCreateThenSetParents) {
  int old = Add("old", -1);
  std::vector<TNCustomerGroupInfo> in(2);
  in[0].m_strGroupName = "old";
  in[1].m_strGroupName = "new";
  in[1].m_iUserID = 3;
  // A name met twice: the second insert is refused by the database and
  // traced like any failed insert.
  in.push_back(in[1]);
  EXPECT_EQ(TNCustomerMgr::InsertCustomerGroup(in), 0);
  in.pop_back();
  EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomerGroup"), 2);
  // Two of the three elements are not stored, but only one insert fails: "old" exists before the
  // call and is passed over without a statement, while the second "new" goes to the database and
  // is refused there.
  EXPECT_EQ(1u, Traced("[TNCustomerMgr::InsertCustomerGroup]executeSql error").size());
  // The elements carry no group ids, so the update has to find the row of "new" by its name; only
  // the parent is given as an id.
  in[1].m_iParentID = old;
  EXPECT_EQ(TNCustomerMgr::UpdateCustomerGroup(in), 0);
  EXPECT_EQ(Scalar("select iParentId from InventoryDB..tCustomerGroup where cGroupName = 'new'"), old);
  // A parent the database refuses to set is answered, not passed over.
  const tolva_test::FailTriggerTarget triggers =
      tolva_test::DbTestTriggerTarget(GetParam(), m_dir.Path() + "/db", "InventoryDB");
  std::string e;
  // The trigger makes the database refuse matching statements: an empty condition matches every
  // row, true sets the trigger and false takes it away. It must be removed before later steps
  // write to the table again.
  ASSERT_TRUE(tolva_test::SetFailTrigger(triggers, "tCustomerGroup", "update", "", true, &e)) << e;
  in[1].m_iParentID = -1;
  EXPECT_NE(TNCustomerMgr::UpdateCustomerGroup(in), 0);
  ASSERT_TRUE(tolva_test::SetFailTrigger(triggers, "tCustomerGroup", "update", "", false, &e)) << e;
  EXPECT_EQ(Scalar("select iParentId from InventoryDB..tCustomerGroup where cGroupName = 'new'"), old);
  // A group the database refuses is answered, the others still stored; a
  // name given twice is stored once and is no refusal.
  std::vector<TNCustomerGroupInfo> more(4);
  more[0].m_strGroupName = "twice";
  more[1].m_strGroupName = "twice";
  more[2].m_strGroupName = "refused";
  more[3].m_strGroupName = "after";
  // Traces pile up during the test and the first part already left one, so the check below
  // compares with this count instead of expecting exactly one.
  const size_t failures = Traced("[TNCustomerMgr::InsertCustomerGroup]executeSql error(").size();
  EXPECT_EQ(TNCustomerMgr::InsertCustomerGroup({more[0], more[1]}), 0);
  // The second insert of the name is refused by the database: traced as
  // every failed insert.
  EXPECT_EQ(Traced("[TNCustomerMgr::InsertCustomerGroup]executeSql error(").size(), failures + 1);
  ASSERT_TRUE(tolva_test::SetFailTrigger(triggers, "tCustomerGroup", "insert", "new.cGroupName = 'refused'", true, &e))
      << e;
  // "twice" is stored by now, so both its elements are passed over; "refused" meets the trigger;
  // "after" stands last to show that the loop goes on past the refusal while the call still
  // answers non-zero.
  EXPECT_NE(TNCustomerMgr::InsertCustomerGroup(more), 0);
  ASSERT_TRUE(tolva_test::SetFailTrigger(triggers, "tCustomerGroup", "insert", "", false, &e)) << e;
  EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomerGroup where cGroupName = 'twice'"), 1);
  EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomerGroup where cGroupName = 'refused'"), 0);
  EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomerGroup where cGroupName = 'after'"), 1);
}

// The script import's indexes: the last element with a key wins.
TEST_P(GroupStore, NameIndexesKeepTheLastElement) {
  Add("g1", -1);
  Add("g2", -1);
  TNGroupNameIndex groups;
  std::list<TNCustomerGroupInfo> list;
  ASSERT_EQ(loadCustomData(groups, list), 0);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups["g2"]->m_strGroupName, "g2");
  std::list<TNCustomerGroupInfo> dup(2);
  dup.front().m_strGroupName = dup.back().m_strGroupName = "same";
  dup.back().m_iGroupID = 9;
  TNGroupNameIndex gi;
  IndexGroupsByName(gi, dup);
  EXPECT_EQ(gi["same"]->m_iGroupID, 9);

  std::list<TNCustomerInfo> cs(2);
  cs.front().m_name = cs.back().m_name = "c";
  cs.back().m_customerId = 4;
  TNCustomerNameIndex ci;
  IndexCustomersByName(ci, cs);
  EXPECT_EQ(ci["c"]->m_customerId, 4);

  // The key is customer name, three bars and user id. Rows one and two share abc|||7, and the
  // second, with customer id 2, wins; the third has user 8 and a key of its own. Three rows thus
  // leave two entries.
  std::list<strCustomAndUser> rows(3);
  for (strCustomAndUser& r : rows) {
    r.strCustomName = "abc";
    r.iuserID = 7;
  }
  rows.back().iuserID = 8;
  std::next(rows.begin())->iCustomID = 2;
  TNAuthorisationIndex ai;
  IndexAuthorisationsByKey(ai, rows);
  ASSERT_EQ(ai.size(), 2u);
  EXPECT_EQ(ai["abc|||7"]->iCustomID, 2);
  EXPECT_EQ(ai.count("abc|||8"), 1u);
}
