// The customer module in the installed inventory process (3023), on both
// databases: users made with tolva-token, commands sent with tolva-call, the
// security manager's events pushed by its stand-in (sim/secmon). A
// replacing authorisation logs what it added and what it withdrew; the
// security manager's deletions of users and user groups remove their
// authorisations.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "DbTestEnv.h"
#include "StockhostInstall.h"
#include "SysConfReader.h"
#include "ZetoSecStore.h"

namespace {

// The first integer after `"key" : ` in tolva-call's output; -1 when none.
long Field(const std::string& out, const std::string& key) {
  // The pattern wants the key in quotes, then one space, a colon and one space, so a change in how
  // tolva-call spaces its output would look like a missing field. The key goes into the expression
  // unescaped and must hold plain letters only.
  std::smatch m;
  if (!std::regex_search(out, m, std::regex("\"" + key + "\" : (-?[0-9]+)"))) return -1;
  // A printed -1 and a missing key give the same result, so a test can't tell them apart from this
  // value alone.
  return std::stol(m[1]);
}

// The integers of the array `key` in tolva-call's output.
std::vector<long> Array(const std::string& out, const std::string& key) {
  // A missing key and an empty array both give an empty vector; tests that expect entries
  // therefore compare sizes or whole vectors.
  std::vector<long> v;
  std::smatch m;
  // The capture runs to the first closing bracket, so only a flat array is read correctly. The \s*
  // lets the array start on a later line than its key.
  if (!std::regex_search(out, m, std::regex("\"" + key + "\" :\\s*\\[([^\\]]*)\\]"))) return v;
  // The capture is copied into a named string because the iterator below keeps pointers into the
  // text, and to the regex as well; both must outlive the loop.
  const std::string inner = m[1];
  const std::regex num("-?[0-9]+");
  for (auto it = std::sregex_iterator(inner.begin(), inner.end(), num); it != std::sregex_iterator(); ++it)
    v.push_back(std::stol(it->str()));
  return v;
}

// Each test calls Start first, then makes its users with MakeUser and sends every command through
// Customer, which the other helpers wrap. The peers started on the way are kept by the base class
// until TearDown stops them.
class CustomerProcess : public stockhost_test::StockhostInstall {
 protected:
  void TearDown() override { StopPeers(); }

  // The tables, the centre stand-in, the security manager's stand-in and the
  // inventory process.
  void Start() {
    MakeTables(false);
    // A fatal assertion inside MakeTables only leaves MakeTables, so the failure has to be looked
    // up here before anything is started on missing tables.
    if (HasFatalFailure()) return;
    const std::string lib = "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir();
    tolva_test::WriteFile(
        m_dir.File("mc-tables.json"),
        R"({"locateError": 0, "excludeProcs": [], "locateNames": [], "devices": [], "cmdRoutes": {}})");
    ASSERT_TRUE(StartPeer({tolva_test::BinaryPath("tolva-launch"), "--name", "mc", "simmc"},
                          {"APP_CONF_FILE=" + m_conf, "APP_ROOT=" + m_root,
                           "SIMMC_TABLES=" + m_dir.File("mc-tables.json"), "SIMMC_READY=" + m_dir.File("mc.ready"), lib},
                          "mc.out"));
    ASSERT_TRUE(stockhost_test::WaitFor([&] { return tolva_test::FileExists(m_dir.File("mc.ready")); }, 20000))
        << stockhost_test::Contents(m_dir.File("mc.out"));
    tolva_test::WriteFile(m_dir.File("secmon.json"), R"({"default": 0})");
    ASSERT_TRUE(StartPeer({tolva_test::BinaryPath("tolva-launch"), "--name", "secmon", "simsecmon"},
                          {"APP_CONF_FILE=" + m_conf, "APP_ROOT=" + m_root, "SIMSECMON_TABLE=" + m_dir.File("secmon.json"),
                           "SIMSECMON_EVENTS=" + m_dir.File("events.jsonl"),
                           "SIMSECMON_PUSHED=" + m_dir.File("pushed.txt"), "SIMSECMON_READY=" + m_dir.File("secmon.ready"),
                           lib},
                          "secmon.out"));
    ASSERT_TRUE(stockhost_test::WaitFor([&] { return tolva_test::FileExists(m_dir.File("secmon.ready")); }, 20000))
        << stockhost_test::Contents(m_dir.File("secmon.out"));
    // The entry is placed in m_peers before the start is tried, so the process object is already
    // owned by the list if the assertion below leaves the function.
    m_peers.emplace_back(new tolva_test::ChildProcess());
    ASSERT_TRUE(StartStockhost(*m_peers.back(), Out())) << stockhost_test::Contents(Out());
  }
  std::string Out() const { return m_dir.File("stockhost.out"); }

  struct User {
    // Stays 0 when add-user prints no id, which MakeUser reports as a failure.
    long id = 0;
    std::string name;
    // The path of the file with the user's token, which Call is given to act as this user.
    std::string file;
  };
  // A user of this test (a name of its own per process and back end: on
  // PostgreSQL the tests share one database) with the rights given.
  User MakeUser(const std::string& base, const std::vector<std::vector<std::string>>& rights) {
    User u;
    // For example, base "rboss" in process 4711 on SQLite gives "rboss-4711-sqlite". The audit
    // check relies on this being unique when it searches the log by name.
    u.name = base + "-" + std::to_string(getpid()) + "-" + GetParam();
    std::string o;
    EXPECT_EQ(0, Token({"add-user", u.name}, o)) << o;
    std::smatch m;
    if (std::regex_search(o, m, std::regex("has id ([0-9]+)"))) u.id = std::stol(m[1]);
    // Each inner vector is one grant command: its strings follow the user name as further
    // arguments. An empty list leaves the user without any grant.
    for (const auto& r : rights) {
      std::vector<std::string> g = {"grant", u.name};
      g.insert(g.end(), r.begin(), r.end());
      EXPECT_EQ(0, Token(g, o)) << o;
    }
    EXPECT_EQ(0, Token({"issue", u.name, "--ip", "127.0.0.1"}, o)) << o;
    u.file = m_dir.File("token-of-" + u.name);
    // Only the first line of the output is kept as the token; without a line break find gives npos
    // and the whole output is written.
    tolva_test::WriteFile(u.file, o.substr(0, o.find('\n')));
    // The checks in here are EXPECT because a function that returns a value can't use ASSERT. A
    // failed user is thus still returned, and the test goes on with it.
    EXPECT_NE(0, u.id) << o;
    return u;
  }
  std::string Customer(const User& u, uint32_t cmd, const std::string& req, const std::string& json,
                       const std::string& rsp) {
    std::string o;
    // The result of Call is not looked at. A failed call shows up in the callers instead, as a
    // field or an array that the output lacks.
    Call(u.file, {"--tm", "14", "3023", std::to_string(cmd), req, json, rsp}, o);
    return o;
  }
  // A new customer of `u`: its id, -1 when it was not added.
  long AddCustomer(const User& u, const std::string& name) {
    const std::string o = Customer(u, 11535168, "asncustomer::AsnAddCustomerReq",
                                   R"({"userId": 0, "customerList": [{"customerId": 0, "name": ")" + name +
                                       R"(", "abbreviation": "", "linkman": "", "phone": "", "email": "", "address": "",
                                       "zipcode": "", "memo": "", "linkManJob": "", "vcnStatus": 0}]})",
                                   "asncustomer::AsnAddCustomerRsp");
    // One customer is sent, so exactly one id must come back. If there are none, the -1 returned
    // here fails the caller's check that the id is above 0.
    const std::vector<long> ids = Array(o, "customerIdList");
    EXPECT_EQ(1u, ids.size()) << o << stockhost_test::Contents(Out());
    return ids.empty() ? -1 : ids[0];
  }
  // Authorises `customers` to `users` (or, with `group`, to that user group)
  // as `admin`: the answer's code.
  long Authorise(const User& admin, const std::vector<long>& users, const std::vector<long>& customers, int replace,
                 const std::string& extra = "") {
    // Builds a JSON array from the ids: {12, 15} becomes "[12, 15]" and an empty vector "[]",
    // which is how a request for user groups alone leaves out the users.
    auto list = [](const std::vector<long>& v) {
      std::string s;
      for (long x : v) s += (s.empty() ? "" : ", ") + std::to_string(x);
      return "[" + s + "]";
    };
    // The extra text is put directly before the closing brace, so it must begin with a comma and
    // hold complete members, such as the autoAuthorize or userGroupList parts the tests pass.
    const std::string o = Customer(admin, 11534725, "asncustomer::AsnCustomerAuthorizeReq",
                                   R"({"userId": 0, "isCancelExistedCustomer": )" + std::to_string(replace) +
                                       R"(, "userList": )" + list(users) + R"(, "customerList": )" + list(customers) +
                                       extra + "}",
                                   "asncustomer::AsnCustomerAuthorizeRsp");
    // Gives -1 when the answer has no retCode, so a call without a proper answer also fails a
    // comparison with 0.
    return Field(o, "retCode");
  }
  // What the administrator reads of a user's customers (11534727).
  std::string CustomersOf(const User& admin, long user) {
    // Returns the raw text, because the tests look in it both for customer names and, through
    // Field, for autoAuthorize.
    return Customer(admin, 11534727, "asncustomer::AsnCustomersForUsersQueryReq",
                    R"({"userId": 0, "userIDList": [)" + std::to_string(user) + "]}",
                    "asncustomer::AsnCustomersForUsersQueryRsp");
  }
  // The user groups a customer is authorised to (11535499).
  std::vector<long> GroupsOf(const User& admin, long customer) {
    // The group ids come back in the answer's userIDList, despite that name.
    return Array(Customer(admin, 11535499, "asncustomer::AsnUsersForCustomerQueryReq",
                          R"({"userId": 0, "customerId": )" + std::to_string(customer) + "}",
                          "asncustomer::AsnUsersForCustomerQueryRsp"),
                 "userIDList");
  }
  // Appends one event for the security manager's stand-in to push; true
  // once it was pushed.
  bool PushSecurityEvent(const std::string& json) {
    // The temporary stream is closed at the end of this statement, so the complete line is in the
    // file before the wait begins.
    std::ofstream(m_dir.File("events.jsonl"), std::ios::app) << json << '\n';
    // The first event waits for "1 0", the second for "2 0". The count must stay in step with the
    // lines of events.jsonl, so events may be appended only through this method.
    const std::string want = std::to_string(++m_events) + " 0";
    return stockhost_test::WaitFor(
        [&] { return stockhost_test::Contents(m_dir.File("pushed.txt")).find(want) != std::string::npos; }, 20000);
  }

  // GoogleTest builds a new fixture object for each test, so the numbering starts again at 1 in
  // each.
  int m_events = 0;
};

TEST_P(CustomerProcess, AReplacementLogsTheAddedAndTheWithdrawnCustomers) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // The boss gets one grant and sends all the requests; the target gets none and is only the
  // object of them.
  const User boss = MakeUser("rboss", {{"-1", "-1", "-1", "-1"}});
  const User target = MakeUser("rtarget", {});
  const std::string tag = std::to_string(getpid()) + "-" + GetParam();
  const long a = AddCustomer(boss, "RA-" + tag), b = AddCustomer(boss, "RB-" + tag), c = AddCustomer(boss, "RC-" + tag);
  ASSERT_TRUE(a > 0 && b > 0 && c > 0);
  ASSERT_EQ(0, Authorise(boss, {target.id}, {a, b}, 0));
  // The target holds RA and RB, and the replacement names RB and RC: RA must go, RC must come and
  // RB must stay. RB matters for the log too, as it is neither added nor withdrawn.
  ASSERT_EQ(0, Authorise(boss, {target.id}, {b, c}, 1));
  const std::string now = CustomersOf(boss, target.id);
  EXPECT_EQ(std::string::npos, now.find("RA-" + tag)) << now;
  EXPECT_NE(std::string::npos, now.find("RB-" + tag)) << now;
  EXPECT_NE(std::string::npos, now.find("RC-" + tag)) << now;

  // The same for a user group, named as the request names it.
  const long group = 200000 + (getpid() % 40000) * 2 + (GetParam() == "sqlite" ? 0 : 1);
  const std::string groupName = "rgroup-" + tag;
  const std::string groups = R"(, "userGroupList": [{"customerId": )" + std::to_string(group) + R"(, "name": ")" +
                             groupName + R"("}])";
  // The user list is empty here, so the request works on the group alone; the second call swaps RA
  // for RC.
  ASSERT_EQ(0, Authorise(boss, {}, {a}, 0, groups));
  ASSERT_EQ(0, Authorise(boss, {}, {c}, 1, groups));
  EXPECT_EQ(std::vector<long>{group}, GroupsOf(boss, c));
  EXPECT_TRUE(GroupsOf(boss, a).empty());

  // The operation log, as the security store holds it.
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_conf));
  // The store is opened in the test process itself, which is why the installation's configuration
  // is loaded just before.
  std::unique_ptr<ZetoSecStore> store = ZetoOpenMcdbSecStore();
  ASSERT_NE(nullptr, store);
  std::vector<ZetoAuditRecord> log;
  ASSERT_EQ(0, store->ReadAudit(200, log));
  std::vector<std::string> details;
  // The target's name is unique to this run, so records of other tests in a shared database drop
  // out. The group's records don't contain it either and are counted separately below.
  for (const ZetoAuditRecord& r : log)
    if (r.detail.find(target.name) != std::string::npos) details.push_back(r.detail);
  ASSERT_EQ(2u, details.size()) << "the addition and the replacement";
  const std::string add = "Authorise customer RA-" + tag + " to " + target.name + "\nAuthorise customer RB-" + tag +
                          " to " + target.name + "\n";
  // Additions stand before withdrawals in one record, and RB is absent because the replacement did
  // not change it.
  const std::string replace = "Authorise customer RC-" + tag + " to " + target.name + "\nWithdraw customer RA-" + tag +
                              " from " + target.name + "\n";
  // The texts must match exactly, but the two records may come in either order.
  EXPECT_TRUE((details[0] == add && details[1] == replace) || (details[0] == replace && details[1] == add))
      << details[0] << "--\n"
      << details[1];
  size_t groupReplaced = 0;
  const std::string groupReplace = "Authorise customer RC-" + tag + " to " + groupName + "\nWithdraw customer RA-" +
                                   tag + " from " + groupName + "\n";
  for (const ZetoAuditRecord& r : log) groupReplaced += r.detail == groupReplace ? 1 : 0;
  EXPECT_EQ(1u, groupReplaced);
}

TEST_P(CustomerProcess, SecurityEventsRemoveTheAuthorisationsOfDeletedUsersAndGroups) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const User boss = MakeUser("sboss", {{"-1", "-1", "-1", "-1"}});
  const User five = MakeUser("sfive", {});
  const User six = MakeUser("ssix", {});
  const std::string tag = std::to_string(getpid()) + "-" + GetParam();
  // Process 41234 gives 100000 + 1234 * 2, so 102468 on SQLite and 102469 on PostgreSQL. The
  // largest value is 179999, below the 200000 where the other test's group ids begin.
  const long group = 100000 + (getpid() % 40000) * 2 + (GetParam() == "sqlite" ? 0 : 1);
  const long x = AddCustomer(boss, "SX-" + tag);
  ASSERT_GT(x, 0);
  ASSERT_EQ(0, Authorise(boss, {five.id, six.id}, {x}, 0, R"(, "autoAuthorize": 1)"));
  ASSERT_EQ(0, Authorise(boss, {}, {x}, 0,
                         R"(, "userGroupList": [{"customerId": )" + std::to_string(group) + R"(, "name": "g"}])"));
  // Asks the inventory process anew on each call, so it can be polled while an event is still
  // being handled.
  auto sees = [&](const User& u) { return CustomersOf(boss, u.id).find("SX-" + tag) != std::string::npos; };
  ASSERT_TRUE(sees(five) && sees(six));
  EXPECT_EQ(1, Field(CustomersOf(boss, five.id), "autoAuthorize"));
  ASSERT_EQ(std::vector<long>{group}, GroupsOf(boss, x));

  // Another main type changes nothing; the events are handled in order, so
  // once the group's event took effect the earlier one was seen.
  const std::string users = R"("users": [{"id": )" + std::to_string(five.id) + R"(, "name": "a"}, {"id": )" +
                            std::to_string(six.id) + R"(, "name": "b"}])";
  // Same users and subType as the event that later deletes them; only mainType differs, so this
  // shows that mainType is checked.
  ASSERT_TRUE(PushSecurityEvent(R"({"mainType": 2, "subType": 7, )" + users + "}"));
  ASSERT_TRUE(PushSecurityEvent(R"({"mainType": 1, "subType": 7, "userGroups": [{"id": 1, "name": "g"}]})"));
  ASSERT_TRUE(PushSecurityEvent(R"({"mainType": 1, "subType": 26, "userGroups": [{"id": )" + std::to_string(group) +
                                R"(, "name": "g"}]})"));
  // A pushed event is not yet a handled one, so the effect is polled for rather than checked at
  // once.
  EXPECT_TRUE(stockhost_test::WaitFor([&] { return GroupsOf(boss, x).empty(); }, 20000))
      << stockhost_test::Contents(Out());
  EXPECT_TRUE(sees(five) && sees(six)) << "main type 2 and a sequence of the other kind are ignored";
  EXPECT_EQ(1, Field(CustomersOf(boss, five.id), "autoAuthorize"));

  ASSERT_TRUE(PushSecurityEvent(R"({"mainType": 1, "subType": 7, )" + users + "}"));
  EXPECT_TRUE(stockhost_test::WaitFor([&] { return !sees(five) && !sees(six); }, 20000))
      << stockhost_test::Contents(Out());
  // Field finds no autoAuthorize number in the answer any more and gives -1.
  for (const User* u : {&five, &six})
    EXPECT_EQ(-1, Field(CustomersOf(boss, u->id), "autoAuthorize")) << "the automatic authorisation goes too";
  // The boss was never named in an authorisation or an event, so the removals must not reach it.
  EXPECT_TRUE(sees(boss)) << "the creator keeps the customer";
}

// The two removals for a deleted user run one after the other, each on its
// own: when the user's customer authorisations cannot be removed, the
// automatic authorisation still goes.
TEST_P(CustomerProcess, ADeletedUsersAutomaticAuthorisationGoesWhenItsCustomersCannot) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const User boss = MakeUser("fboss", {{"-1", "-1", "-1", "-1"}});
  const User five = MakeUser("ffive", {});
  const std::string tag = std::to_string(getpid()) + "-" + GetParam();
  const long x = AddCustomer(boss, "FX-" + tag);
  ASSERT_GT(x, 0);
  ASSERT_EQ(0, Authorise(boss, {five.id}, {x}, 0, R"(, "autoAuthorize": 1)"));
  ASSERT_EQ(1, Field(CustomersOf(boss, five.id), "autoAuthorize"));
  const tolva_test::FailTriggerTarget target =
      tolva_test::DbTestTriggerTarget(GetParam(), m_root + "var/db", "InventoryDB");
  std::string err;
  // Limits the trigger to this user's rows, so deletions for other users still work while it is
  // set.
  const std::string when = "old.iuserid = " + std::to_string(five.id);
  ASSERT_TRUE(tolva_test::SetFailTrigger(target, "tcustomerandnmsuser", "delete", when, true, &err)) << err;
  // The result is kept rather than asserted, because an ASSERT here would leave the test with the
  // trigger still in the database. The assertion follows once the trigger is off.
  const bool pushed = PushSecurityEvent(R"({"mainType": 1, "subType": 7, "users": [{"id": )" +
                                        std::to_string(five.id) + R"(, "name": "a"}]})");
  const bool gone =
      pushed && stockhost_test::WaitFor([&] { return Field(CustomersOf(boss, five.id), "autoAuthorize") == -1; }, 20000);
  // Read while the trigger is still set, so the text shows the state that the refused deletion
  // left behind.
  const std::string seen = CustomersOf(boss, five.id);
  EXPECT_TRUE(tolva_test::SetFailTrigger(target, "tcustomerandnmsuser", "delete", "", false, &err)) << err;
  ASSERT_TRUE(pushed);
  EXPECT_TRUE(gone) << stockhost_test::Contents(Out());
  EXPECT_NE(std::string::npos, seen.find("FX-" + tag)) << "the refused removal keeps the customer";
}

// The parameter also names the test instance, and GetParam is compared with "sqlite" in the group
// ids, so a renamed back end must be changed there too.
INSTANTIATE_TEST_SUITE_P(Backends, CustomerProcess, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
