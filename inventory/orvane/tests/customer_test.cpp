// The customer store through the database module, on both back ends.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "DbTestEnv.h"
#include "OrvaneTestEnv.h"
#include "asncustomer.h"
#include "qcustomer.h"

using orvanetest::OrvaneDbTest;

namespace {

// Fixture for the tests that need a real table. GetParam() names the back end of the current run,
// so each TEST_P body below has to hold on both of them.
class CustomerStore : public OrvaneDbTest {
 protected:
  // The database refuses the operation on tCustomer (for the rows meeting
  // the condition when one is given).
  void Refuse(const std::string& op, const std::string& when) {
    // Receives the reason when the trigger cannot be set. ASSERT_TRUE leaves only this helper, not
    // the test that called it, so such a test runs on with its failure already recorded.
    std::string e;
    ASSERT_TRUE(
        tolva_test::SetFailTrigger(tolva_test::DbTestTriggerTarget(GetParam(), m_dir.Path() + "/db", "InventoryDB"),
                                   "tCustomer", op, when, true, &e))
        << e;
  }
};

// Turns a result list into a vector, so that one EXPECT_EQ compares the number, the order and the
// value of the answers at once and prints them in full on a mismatch.
std::vector<unsigned long> V(const std::list<unsigned long>& l) { return {l.begin(), l.end()}; }

}  // namespace

TEST(CustomerRules, ValidationOrderAndLimits) {
  // The one-byte name makes the record valid by itself. Without it a case that edits another field
  // would be answered with ORVANE_ERR_NAME_EMPTY, because the name is checked first.
  auto base = [] {
    TNCustomerInfo c;
    c.m_name = "n";
    return c;
  };
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*edit)(TNCustomerInfo&);
    uint32_t code;
  };
  // Lengths are tried at the edge: 192 bytes of name pass and 193 do not, 150 bytes of address
  // pass and 151 do not. Cases with two faults pin the order of the checks, since only the first
  // fault is answered: name before phone, linkman before job, job before phone. The phone of 97
  // letters breaks both the length and the alphabet rule, and the length is reported.
  const std::vector<Case> cases = {
      {"valid", [](TNCustomerInfo&) {}, 0},
      {"name of 192 bytes", [](TNCustomerInfo& c) { c.m_name.assign(192, 'x'); }, 0},
      {"name of 193 bytes", [](TNCustomerInfo& c) { c.m_name.assign(193, 'x'); }, ORVANE_ERR_NAME_LONG},
      {"empty name and bad phone: the name wins",
       [](TNCustomerInfo& c) {
         c.m_name.clear();
         c.m_phone = "abc";
       },
       ORVANE_ERR_NAME_EMPTY},
      {"phone alphabet", [](TNCustomerInfo& c) { c.m_phone = "0123456789 ()#*-+"; }, 0},
      {"phone letter", [](TNCustomerInfo& c) { c.m_phone = "12a"; }, ORVANE_ERR_PHONE_CHAR},
      {"phone too long before its letters", [](TNCustomerInfo& c) { c.m_phone.assign(97, 'a'); },
       ORVANE_ERR_PHONE_LONG},
      {"abbreviation 97", [](TNCustomerInfo& c) { c.m_abbreviation.assign(97, 'a'); }, ORVANE_ERR_ABBREVIATION_LONG},
      {"linkman 49 before job 49",
       [](TNCustomerInfo& c) {
         c.m_linkman.assign(49, 'a');
         c.m_linkManJob.assign(49, 'a');
       },
       ORVANE_ERR_LINKMAN_LONG},
      {"job 49 before phone",
       [](TNCustomerInfo& c) {
         c.m_linkManJob.assign(49, 'a');
         c.m_phone = "x";
       },
       ORVANE_ERR_LINKMANJOB_LONG},
      {"email 49", [](TNCustomerInfo& c) { c.m_email.assign(49, 'a'); }, ORVANE_ERR_EMAIL_LONG},
      {"address 151", [](TNCustomerInfo& c) { c.m_address.assign(151, 'a'); }, ORVANE_ERR_ADDRESS_LONG},
      {"address 150", [](TNCustomerInfo& c) { c.m_address.assign(150, 'a'); }, 0},
      {"memo 256", [](TNCustomerInfo& c) { c.m_memo.assign(256, 'a'); }, ORVANE_ERR_MEMO_LONG},
      {"zipcode 97", [](TNCustomerInfo& c) { c.m_zipcode.assign(97, 'a'); }, ORVANE_ERR_ZIPCODE_LONG},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh record, so an edit cannot leak into the next case.
    TNCustomerInfo info = base();
    c.edit(info);
    EXPECT_EQ(TNCustomerMgr::VerifyCustomer(info), c.code) << c.what;
  }
}

TEST(CustomerRules, RecordsAreOrderedByIdAlone) {
  TNCustomerInfo a, b, c;
  a.m_customerId = 7;
  a.m_name = "a";
  b.m_customerId = 7;
  b.m_name = "b";
  b.m_iVpnID = 3;
  c.m_customerId = 2;
  c.m_name = "z";
  // The map uses the record's own ordering, so two records count as one key when neither sorts
  // before the other. With ids 7, 7 and 2 that leaves two entries, id 2 first.
  std::map<TNCustomerInfo, int> byRecord;
  byRecord[a] = 1;
  byRecord[b] = 2;  // the same id: the same key, whatever else differs
  byRecord[c] = 3;
  ASSERT_EQ(byRecord.size(), 2u);
  EXPECT_EQ(byRecord.begin()->first.m_customerId, 2);
  EXPECT_EQ(byRecord[a], 2);
  // operator[] on a key that is present replaces the value only. The entry for id 7 therefore
  // holds the 2 written through b, while its key is still the copy of a.
  EXPECT_EQ(byRecord.rbegin()->first.m_name, "a");  // the first record stays the key
}

TEST(CustomerRules, WildcardsAndConditions) {
  struct Case {
    const char *text, *pattern;
    bool match;
  };
  // A question mark stands for exactly one character, so a?e fails on abcde, where three would
  // have to be covered. A star may cover nothing, as the last one in a*b* does on ab. In
  // mississippi the first "si" is followed by another s, so *sip* matches only if the matcher goes
  // back and tries a later start.
  const std::vector<Case> cases = {{"abcde", "a*e", true},        {"abcde", "a?e", false}, {"", "*", true},
                                   {"anything", "", true},        {"abc", "a?c", true},    {"abc", "ABC", false},
                                   {"aXbYb", "a*b", true},        {"ab", "a*b*", true},    {"ab", "a*c", false},
                                   {"mississippi", "*sip*", true}};
  for (const Case& c : cases) EXPECT_EQ(TNCustomerMgr::IsNameMeetingRequire(c.text, c.pattern), c.match) << c.pattern;
  // Text without a wildcard becomes a search for that text anywhere in the name, ab turning into
  // *ab*. A pattern that has a star already, such as a*b, is left as it was typed.
  std::string a = "ab", b = "a*b", e;
  TNCustomerMgr::initialReqString(a);
  TNCustomerMgr::initialReqString(b);
  TNCustomerMgr::initialReqString(e);
  EXPECT_EQ(a, "*ab*");
  EXPECT_EQ(b, "a*b");
  EXPECT_EQ(e, "");

  asncustomer::AsnGetAllCustomerReq req;
  req.customerInfo->name = "n*";
  req.customerInfo->vcnStatus = 3;
  TEWaveQryCondition cond;
  TNCustomerMgr::Asn2EmsQryCondition(&req, cond);
  EXPECT_EQ(cond.name, "n*");
  EXPECT_EQ(cond.vcn, -1);  // 3 sets no condition: any
  // The same condition object is filled a second time, so the conversion has to overwrite the -1
  // left by the first call.
  req.customerInfo->vcnStatus = 1;
  TNCustomerMgr::Asn2EmsQryCondition(&req, cond);
  EXPECT_EQ(cond.vcn, 1);
}

TEST_P(CustomerStore, AddChecksNamesAndVpnIds) {
  // The 7 is the VPN id that the row "vpn taken" asks for below.
  AddCustomers({"existing"}, 7);
  std::list<TNCustomerInfo> in = {Customer("new"), Customer("new"),       Customer("existing"), Customer(""),
                                  Customer(""),    Customer("vpn taken"), Customer("vpn none")};
  // Five steps from the first row lead to "vpn taken"; the increment after it moves on to "vpn
  // none". Adding a row to the list above means adjusting this distance.
  auto it = in.begin();
  std::advance(it, 5);
  it->m_iVpnID = 7;
  it->m_customerId = 99;  // a VPN refusal leaves the client's id
  (++it)->m_iVpnID = 0;
  std::list<TNCustomerInfo> stored;
  std::list<unsigned long> results;
  TNCustomerMgr::AddCustomer(in, stored, results);
  // One answer per input row, in input order. A name repeated within the list is refused like one
  // already in the table. The second empty name is answered as existing rather than empty, so the
  // repetition is noticed before the empty-name rule, and a refused name counts as seen too.
  EXPECT_EQ(V(results),
            (std::vector<unsigned long>{0, ORVANE_ERR_NAME_EXISTS, ORVANE_ERR_NAME_EXISTS, ORVANE_ERR_NAME_EMPTY,
                                        ORVANE_ERR_NAME_EXISTS, ORVANE_ERR_VPN_USED, 0}));
  // AddCustomer writes the new ids back into the input list. The rows refused for their name end
  // with 0, even "existing", whose real id is given only in the stored list.
  std::vector<int> ids;
  for (const TNCustomerInfo& c : in) ids.push_back(c.m_customerId);
  EXPECT_NE(ids[0], 0);
  EXPECT_EQ(ids[1], 0);
  EXPECT_EQ(ids[2], 0);
  EXPECT_EQ(ids[5], 99);
  EXPECT_NE(ids[6], 0);
  // The stored list: the new one, the existing one (with its id), the last one.
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored.front().m_name, "new");
  EXPECT_EQ(std::next(stored.begin())->m_name, "existing");
  EXPECT_NE(std::next(stored.begin())->m_customerId, 0);
  // Reading the table back shows that the refused rows left nothing behind: "existing", "new" and
  // "vpn none" are the three.
  std::list<TNCustomerInfo> all;
  EXPECT_EQ(TNCustomerMgr::GetAllDBCustomer(all), 0);
  EXPECT_EQ(all.size(), 3u);
}

TEST_P(CustomerStore, ImportKeepsTheCustomersOwnIds) {
  // The apostrophe checks that a name with a quote character reaches the table and comes back
  // unchanged.
  std::list<TNCustomerInfo> in = {Customer("imported 1"), Customer("it's imported")};
  in.front().m_customerId = 42;
  in.back().m_customerId = 57;
  in.back().m_iVpnID = 12;
  std::list<TNCustomerInfo> stored;
  std::list<unsigned long> results;
  ASSERT_EQ(0, TNCustomerMgr::ImportCustomer(in, stored, results));
  TNCustomerInfo back;
  ASSERT_EQ(0, TNCustomerMgr::GetCustomerById(57, back));
  EXPECT_EQ("it's imported", back.m_name);
  EXPECT_EQ(12, back.m_iVpnID);
  ASSERT_EQ(0, TNCustomerMgr::GetCustomerById(42, back));
  EXPECT_EQ("imported 1", back.m_name);
  // A later addition gets an id after the imported ones.
  std::list<TNCustomerInfo> more = {Customer("added")};
  TNCustomerMgr::AddCustomer(more, stored, results);
  // Compared with 57, the highest imported id, so the next id has to be beyond every imported one
  // and not just beyond the first.
  EXPECT_GT(more.front().m_customerId, 57);
  // An id taken already: the database's refusal is answered and the import
  // stores nothing, the other row neither.
  std::list<TNCustomerInfo> again = {Customer("clash"), Customer("fresh")};
  again.front().m_customerId = 42;
  again.back().m_customerId = 70;
  EXPECT_NE(0, TNCustomerMgr::ImportCustomer(again, stored, results));
  EXPECT_NE(0, TNCustomerMgr::GetCustomerById(70, back));
  // Customer 42 must still carry its first name: the clashing row may not overwrite it.
  ASSERT_EQ(0, TNCustomerMgr::GetCustomerById(42, back));
  EXPECT_EQ("imported 1", back.m_name);
}

TEST_P(CustomerStore, ModifyAndUpdate) {
  std::vector<int> ids = AddCustomers({"a", "b"});
  std::list<TNCustomerInfo> in = {Customer("a"), Customer("b")};
  // Both rows address customer a. The first keeps the name a, which must not be refused as taken
  // by the very row being modified. The second asks for the name of the other customer and is
  // refused.
  in.front().m_customerId = ids[0];
  in.front().m_memo = "changed";
  in.back().m_customerId = ids[0];  // renaming a to b's name
  std::list<unsigned long> results;
  TNCustomerMgr::ModifyCustomer(in, results);
  EXPECT_EQ(V(results), (std::vector<unsigned long>{0, ORVANE_ERR_NAME_EXISTS}));
  TNCustomerInfo a;
  ASSERT_EQ(TNCustomerMgr::GetCustomerById(ids[0], a), 0);
  EXPECT_EQ(a.m_memo, "changed");
  // An id without a row is answered with an error code. The cast is there because the function
  // returns int while the code constant is unsigned.
  EXPECT_EQ(TNCustomerMgr::GetCustomerById(424242, a), static_cast<int>(ORVANE_ERR_READ_ONE));

  // Update by name for user 0: b is updated, c added.
  std::list<TNCustomerInfo> up = {Customer("b"), Customer("c"), Customer("c")};
  // No id is set on these rows, so the update has to find b by its name.
  up.front().m_address = "new address";
  std::list<unsigned long> r2;
  std::list<TNCustomerIDAndName> names;
  EXPECT_EQ(TNCustomerMgr::UpdateCustomer(up, r2, names, 0, nullptr), 0);
  // The second "c" repeats a name of the same call and is refused, although the first "c" was
  // accepted.
  EXPECT_EQ(V(r2), (std::vector<unsigned long>{0, 0, ORVANE_ERR_NAME_EXISTS}));
  // Only the accepted rows are listed here, b and the first c. The entry for b carries the id it
  // had before, which shows that the row was updated and not added anew.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names.front().m_customerId, ids[1]);
  TNCustomerInfo b;
  ASSERT_EQ(TNCustomerMgr::GetCustomerById(ids[1], b), 0);
  EXPECT_EQ(b.m_address, "new address");
}

TEST_P(CustomerStore, UpdateReportsTheDatabaseRefusal) {
  AddCustomers({"a"});
  // The database refuses every update of the table.
  std::list<TNCustomerInfo> up = {Customer("a")};
  std::list<unsigned long> results;
  std::list<TNCustomerIDAndName> names;
  Refuse("update", "");
  // The call as a whole still returns 0. The refusal is found in the answer of the row, and the
  // refused row is missing from the names, so a caller has to look at the results as well as the
  // return value.
  EXPECT_EQ(TNCustomerMgr::UpdateCustomer(up, results, names, 0, nullptr), 0);
  EXPECT_EQ(V(results), (std::vector<unsigned long>{ORVANE_ERR_UPDATE_REFUSED}));
  EXPECT_TRUE(names.empty());
}

TEST_P(CustomerStore, DeleteWithARefusalStillClearsAuthorisations) {
  std::vector<int> ids = AddCustomers({"a", "b"});
  // Both customers are authorised for user 5, so the count at the end has two rows to lose.
  for (int id : ids) ASSERT_EQ(TNCustomerMgr::InsertUserInfo(id, 5), 0);
  // The condition looks at the row as it was before the delete, so only b is refused and a can go.
  Refuse("delete", "old.cName = 'b'");
  std::list<int> del(ids.begin(), ids.end());
  std::list<unsigned long> results;
  TNCustomerMgr::DeleteCustomerList(del, results);
  EXPECT_EQ(V(results), (std::vector<unsigned long>{0, ORVANE_ERR_DELETE_REFUSED}));
  // The refusal for b does not hold back the clearing: its authorisation is gone as well as that
  // of a.
  EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomerAndNmsUser"), 0);
}

TEST_P(CustomerStore, ReadsPerUser) {
  std::vector<std::string> names;
  // 2500 is more than two full batches of 1000 ids, so the batched read at the end has to make
  // three rounds, the last with 500.
  for (int i = 0; i < 2500; ++i) names.push_back("c" + std::to_string(i));
  std::list<TNCustomerInfo> batch;
  for (const std::string& n : names) batch.push_back(Customer(n));
  // Goes to the database module directly, with all the rows in one call.
  ASSERT_EQ(m_db->BatchAddCustomer(batch), 0u);
  std::list<TNCustomerInfo> all;
  ASSERT_EQ(TNCustomerMgr::GetAllDBCustomer(all), 0);
  ASSERT_EQ(all.size(), 2500u);
  std::vector<int> ids;
  for (const TNCustomerInfo& c : all) ids.push_back(c.m_customerId);

  // Four kinds of reader: an administrator who sees everything without any authorisation, a user
  // authorised for all customers, one authorised for none and one for two of them.
  uint32_t admin = AddUser("boss", true);
  uint32_t plain = AddUser("plain", false);
  uint32_t none = AddUser("none", false);
  uint32_t few = AddUser("few", false);
  // One request pairs a single user with all 2500 customers, so the authorisation is also tried on
  // a long list.
  asncustomer::AsnCustomerAuthorizeReq req;
  req.userList.Append()->Set(plain);
  for (int id : ids) req.customerList.Append()->Set(id);
  qcustomer::QAsnCustomerAuthorizeRpt rpt;
  ASSERT_EQ(TNCustomerMgr::InsertCustomerAndUser(req, rpt), 0);
  // The customer comes first and the user second; both are integers, so the compiler does not
  // notice a swap. The later customer is authorised first on purpose: the answer below must start
  // with ids[1], so it does not follow the order of authorisation.
  ASSERT_EQ(TNCustomerMgr::InsertUserInfo(ids[3], few), 0);
  ASSERT_EQ(TNCustomerMgr::InsertUserInfo(ids[1], few), 0);

  // The same list is used for every read. A call that appended instead of replacing would show
  // 5000 rows at the second check.
  std::list<TNCustomerInfo> out;
  EXPECT_EQ(TNCustomerMgr::GetAllCustomer(out, 0), 0);
  EXPECT_EQ(out.size(), 2500u);
  EXPECT_EQ(TNCustomerMgr::GetAllCustomer(out, static_cast<int>(admin)), 0);
  EXPECT_EQ(out.size(), 2500u);
  EXPECT_EQ(TNCustomerMgr::GetAllCustomer(out, static_cast<int>(plain)), 0);
  EXPECT_EQ(out.size(), 2500u);
  EXPECT_EQ(TNCustomerMgr::GetAllCustomer(out, static_cast<int>(few)), 0);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out.front().m_customerId, ids[1]);
  EXPECT_EQ(TNCustomerMgr::GetAllCustomer(out, static_cast<int>(none)), 0);
  EXPECT_TRUE(out.empty());
  // The visible set goes out in batches of at most 1000 ids.
  std::set<int> set(ids.begin(), ids.end());
  std::list<TNCustomerInfo> got;
  EXPECT_EQ(TNCustomerMgr::GetCustomerInfoByIDBatch(set, got), 0);
  EXPECT_EQ(got.size(), 2500u);
}

TEST_P(CustomerStore, VcnStatusAndGroupsOfCustomers) {
  std::vector<int> ids = AddCustomers({"a", "b"});
  std::list<TNCustomerInfo> l;
  // Only the id and the state are filled in. The name is still "b" when read further down, so
  // setting the state leaves the name alone.
  TNCustomerInfo c;
  c.m_customerId = ids[1];
  c.m_vcn = 1;
  l.push_back(c);
  EXPECT_EQ(TNCustomerMgr::SetVcnStatus(l), 0);
  TNCustomerInfo b;
  ASSERT_EQ(TNCustomerMgr::GetCustomerById(ids[1], b), 0);
  EXPECT_EQ(b.m_vcn, 1);
  // Links b to user group 30 directly in the table. Group 31 gets no link, so its read must also
  // empty the list left by the read before.
  Sql("insert into InventoryDB..tCustomerAndNmsUserGroup (cCustomerID, iUserGroupID) values (" +
      std::to_string(ids[1]) + ", 30)");
  std::list<TNCustomerInfo> out;
  EXPECT_EQ(TNCustomerMgr::GetAllCustomerEx(out, 30), 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out.front().m_name, "b");
  EXPECT_EQ(TNCustomerMgr::GetAllCustomerEx(out, 31), 0);
  EXPECT_TRUE(out.empty());
}

// The states of several customers are set in one transaction: when the
// database refuses the update of one, no customer's state changes and the
// refusal is answered.
TEST_P(CustomerStore, VcnStatusOfSeveralCustomersIsSetTogetherOrNotAtAll) {
  std::vector<int> ids = AddCustomers({"a", "b"});
  TNCustomerInfo before;
  ASSERT_EQ(TNCustomerMgr::GetCustomerById(ids[0], before), 0);
  std::list<TNCustomerInfo> l;
  for (int id : ids) {
    TNCustomerInfo c;
    c.m_customerId = id;
    // One more than the present state, so a change that slipped through would be visible whatever
    // state new customers start with.
    c.m_vcn = before.m_vcn + 1;
    l.push_back(c);
  }
  // Customer a stands first in the list and only b is refused, so an update of a that was already
  // made has to be taken back.
  Refuse("update", "old.cName = 'b'");
  EXPECT_NE(TNCustomerMgr::SetVcnStatus(l), 0);
  TNCustomerInfo a;
  ASSERT_EQ(TNCustomerMgr::GetCustomerById(ids[0], a), 0);
  EXPECT_EQ(a.m_vcn, before.m_vcn);
}

// Two threads of one process adding customers at once, as the two workers
// of the customer commands do: one add choosing a new VPN id beside plain
// adds, or two choosing one each. Every add is answered 0, each customer is
// stored once and the chosen VPN ids are distinct. The writers wait for each
// other only as long as one write lasts: a pair of them making no progress
// for a long while is waiting on each other (reported, not timed).
TEST_P(CustomerStore, ConcurrentAddsOfOneProcessNeverWaitOnEachOther) {
  constexpr int kEach = 300;
  constexpr auto kNoProgress = std::chrono::seconds(15);
  struct Case {
    const char* what;
    // Indexed by thread number: true makes that thread choose a new VPN id before each add.
    bool newVpn[2];
  };
  const std::vector<Case> cases = {{"a new VPN id beside plain adds", {true, false}},
                                   {"a new VPN id in both", {true, true}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Both cases use one table and the same customer names, and the counts at the end assume that
    // it started empty.
    Sql("delete from InventoryDB..tCustomer");
    // Counts the finished adds of both threads and is the only sign of progress the main thread
    // watches. The stop flag lets any of the three threads end the run; the workers read it
    // between two adds.
    std::atomic<int> done{0};
    std::atomic<bool> stop{false};
    // Each worker writes only its own text, and the main thread reads both after the joins, so no
    // lock is needed.
    std::string failure[2];
    auto run = [&](int t) {
      for (int i = 0; i < kEach && !stop; ++i) {
        TNCustomerInfo c = Customer("t" + std::to_string(t) + "-" + std::to_string(i));
        if (k.newVpn[t]) {
          asncustomer::AsnCustomer asn;
          *asn.ovpnID = -1;
          // Puts the chosen VPN id into the record, which AddCustomer then stores. The two calls
          // belong together, in this order and on one thread.
          if (uint32_t rc = TNCustomerMgr::SetVpnAndGroupFromAsn(asn, c)) {
            failure[t] = c.m_name + ": no VPN id, " + std::to_string(rc);
            stop = true;
            return;
          }
        }
        std::list<TNCustomerInfo> in = {c}, stored;
        std::list<unsigned long> results;
        TNCustomerMgr::AddCustomer(in, stored, results);
        // The size is tested first because front() must not be called on an empty list.
        if (results.size() != 1 || results.front() != 0) {
          failure[t] = c.m_name + ": answered " + (results.empty() ? "nothing" : std::to_string(results.front()));
          stop = true;
          return;
        }
        ++done;
      }
    };
    std::thread a(run, 0), b(run, 1);
    // No count equals -1, so the first poll registers as progress and starts the clock.
    int seen = -1;
    auto since = std::chrono::steady_clock::now();
    while (done < 2 * kEach && !stop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      // The limit applies to the time since the last finished add, not to the whole run, so a slow
      // machine passes as long as the count keeps moving.
      if (done != seen) {
        seen = done;
        since = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - since > kNoProgress) {
        ADD_FAILURE() << "deadlock: no add finished for " << kNoProgress.count() << " s after " << seen;
        stop = true;
      }
    }
    a.join();
    b.join();
    EXPECT_EQ(failure[0], "");
    EXPECT_EQ(failure[1], "");
    // After a failure the counts below would only repeat it, and the second case is skipped too.
    if (HasFailure()) return;
    // The flags add up as 0 or 1: one choosing thread gives 300 VPN ids, two give 600.
    const int vpnAdds = kEach * (k.newVpn[0] + k.newVpn[1]);
    EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomer"), 2 * kEach);
    EXPECT_EQ(Scalar("select count(distinct cName) from InventoryDB..tCustomer"), 2 * kEach);
    EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomer where iVpnID > 0"), vpnAdds);
    // Equal to the plain count above, so no VPN id was given out twice.
    EXPECT_EQ(Scalar("select count(distinct iVpnID) from InventoryDB..tCustomer where iVpnID > 0"), vpnAdds);
  }
}

// googletest joins tests and parameters when the program starts, so the TEST_P tests further down
// belong to this instantiation too.
ORVANE_BOTH_BACKENDS(CustomerStore);

// Two processes adding customers that ask for a new VPN id each get
// distinct values: the choice and the insert share one database lock.
TEST_P(CustomerStore, ConcurrentProcessesGetDistinctVpnIds) {
  constexpr int kEach = 500;
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A failed expectation in the child would not reach the parent's test result, so the child
      // counts its failures and passes them on through its exit status.
      int failures = 0;
      // A thread of its own: a fresh database connection for this process.
      std::thread t([&] {
        for (int i = 0; i < kEach; ++i) {
          asncustomer::AsnCustomer asn;
          *asn.ovpnID = -1;
          TNCustomerInfo c = Customer("p" + std::to_string(p) + "-" + std::to_string(i));
          if (TNCustomerMgr::SetVpnAndGroupFromAsn(asn, c) != 0) ++failures;
          std::list<TNCustomerInfo> in = {c}, stored;
          std::list<unsigned long> results;
          TNCustomerMgr::AddCustomer(in, stored, results);
          if (results.size() != 1 || results.front() != 0) ++failures;
        }
      });
      t.join();
      // _exit ends the child at once. Returning from here would let the child carry on with the
      // fixture's teardown and the remaining tests beside the parent, and exit would run handlers
      // inherited from it.
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // WIFEXITED comes first because the exit status means something only for a child that ended by
    // itself; one killed by a signal fails here as well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomer"), 2 * kEach);
  EXPECT_EQ(Scalar("select count(distinct iVpnID) from InventoryDB..tCustomer where iVpnID > 0"), 2 * kEach);
  // 1000 distinct values above 0 with a maximum of 1000 must be exactly 1 to 1000, so no number is
  // skipped either.
  EXPECT_EQ(Scalar("select max(iVpnID) from InventoryDB..tCustomer"), 2 * kEach);
}

// Processes modifying customers to ask for a new VPN id, beside each other
// or beside a process adding customers that ask for one, each get distinct
// values: a modify's choice and update share the add's database lock.
TEST_P(CustomerStore, ConcurrentModifiesGetDistinctVpnIds) {
  constexpr int kEach = 300;
  struct Case {
    const char* what;
    bool modify[2];  // else the process adds new customers
  };
  const std::vector<Case> cases = {{"modifies in both processes", {true, true}},
                                   {"a modifying process beside an adding one", {false, true}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Sql("delete from InventoryDB..tCustomer");
    // Filled before the fork, so each child has its own copy of the ids it is to modify. It stays
    // empty for a process that adds.
    std::vector<int> ids[2];
    for (int p = 0; p < 2; ++p) {
      if (!k.modify[p]) continue;
      std::vector<std::string> names;
      for (int i = 0; i < kEach; ++i) names.push_back("p" + std::to_string(p) + "-" + std::to_string(i));
      ids[p] = AddCustomers(names);
    }
    // A failed assertion inside a helper does not end this test, and the children would index ids
    // that are not there.
    if (HasFailure()) return;
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        int failures = 0;
        // A thread of its own: a fresh database connection for this process.
        std::thread t([&] {
          for (int i = 0; i < kEach; ++i) {
            asncustomer::AsnCustomer asn;
            *asn.ovpnID = -1;
            TNCustomerInfo c = Customer("p" + std::to_string(p) + "-" + std::to_string(i));
            if (TNCustomerMgr::SetVpnAndGroupFromAsn(asn, c) != 0) ++failures;
            std::list<TNCustomerInfo> in = {c}, stored;
            std::list<unsigned long> results;
            if (k.modify[p]) {
              // Row i was created under this same name, so the modify keeps the name and brings in
              // the newly chosen VPN id.
              in.front().m_customerId = ids[p][i];
              TNCustomerMgr::ModifyCustomer(in, results);
            } else {
              TNCustomerMgr::AddCustomer(in, stored, results);
            }
            if (results.size() != 1 || results.front() != 0) ++failures;
          }
        });
        t.join();
        _exit(failures == 0 ? 0 : 1);
      }
      children.push_back(pid);
    }
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // 600 rows in both cases: either all were created beforehand and modified, or 300 were created
    // beforehand and 300 added by the other process.
    EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomer"), 2 * kEach);
    EXPECT_EQ(Scalar("select count(distinct iVpnID) from InventoryDB..tCustomer where iVpnID > 0"), 2 * kEach);
    // The highest value equals the number of rows, so the numbering starts at 1 again once the
    // table has been emptied, and adds and modifies draw from one sequence without gaps.
    EXPECT_EQ(Scalar("select max(iVpnID) from InventoryDB..tCustomer"), 2 * kEach);
  }
}
