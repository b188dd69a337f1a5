// The user directory against the user-access management stand-ins: the
// paged role directory and a user's roles over REST (sim/uam's
// service), and a user's groups from the security process (process 52,
// command 1166) over a private NATS server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "CHttpClient.h"
#include "OrvaneTestEnv.h"
#include "SysConfReader.h"
#include "UamService.h"
#include "ZetoAppMgr.h"
#include "asnsecmgr.h"

using orvanetest::OrvaneDbTest;

namespace {

// One set of stand-ins per test process: the platform base URL is read once.
struct Services {
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats{dir.Path()};
  std::unique_ptr<tolva_sim::UamService> uam;
  bool ok = false;
  Services() {
    uam = std::make_unique<tolva_sim::UamService>(dir.File("roles.json"), dir.Path());
    if (uam->Port() == 0 || !nats.Start()) return;
    CHttpClient::setTrustedCAFile(uam->CertFile());
    // The key "orvtest" in this text must equal the PROCESS_NAME set below. The port is known only
    // once the service is up, so the file cannot be written earlier.
    tolva_test::WriteFile(dir.File("ir.json"), R"({"processes": {"orvtest": {"IR": {"ip": "127.0.0.1", "port": )" +
                                                   std::to_string(uam->Port()) + "}}}}");
    setenv("APP_CONF_FILE", dir.File("ir.json").c_str(), 1);
    setenv("PROCESS_NAME", "orvtest", 1);
    // The two calls report success differently: LoadFromFile answers 0, InitProcessEnv answers
    // true. On each early return ok stays false, and Directory::SetUp turns that into a failed
    // test.
    if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(nats.WriteDeployFile()) != 0) return;
    if (!InitProcessEnv(3023, nullptr, false, 0, nullptr, true)) return;
    ok = true;
  }
  void Roles(const std::string& json) { tolva_test::WriteFile(dir.File("roles.json"), json); }
};

Services& TheServices() {
  // Built at the first call and then shared by the tests on both back ends. What one test leaves
  // in the roles file or the request log is therefore still there for the next.
  static Services s;
  return s;
}

class Directory : public OrvaneDbTest {
 protected:
  void SetUp() override {
    // A fatal failure here leaves SetUp at once, before the base class prepares anything with the
    // addresses that Extra() takes from the same object.
    ASSERT_TRUE(TheServices().ok);
    OrvaneDbTest::SetUp();
  }
  std::string Extra() const override {
    return "\"rest\": {\"url\": \"" + TheServices().uam->BaseUrl() + "\"}, \"nats\": {\"url\": \"" +
           TheServices().nats.Url() + "\"}";
  }
  // Counts over the whole life of the shared service, so a single number says little; callers take
  // the difference before and after a call.
  size_t RolePageRequests() {
    size_t n = 0;
    for (const auto& r : TheServices().uam->Requests())
      if (r.path == "/rest/plat/uam/v1/roles/page/page") ++n;
    return n;
  }
};

// The elements without the enclosing brackets: RoleList(2, 5) gives {"id": 5, "name": "r5"},{"id":
// 6, "name": "r6"}, and a count of 0 gives an empty text.
std::string RoleList(int count, int firstId) {
  std::string s;
  for (int i = 0; i < count; ++i)
    s += std::string(i ? "," : "") + R"({"id": )" + std::to_string(firstId + i) + R"(, "name": "r)" +
         std::to_string(firstId + i) + "\"}";
  return s;
}

TEST_P(Directory, RolePagesAsPageOneCounts) {
  struct Case {
    const char* what;
    std::string roles;
    size_t requests;
    size_t entries;
  };
  const std::vector<Case> cases = {
      {"one page", R"({"roles": [)" + RoleList(3, 1) + "]}", 1, 3},
      {"no roles", R"({"roles": []})", 1, 0},
      {"three pages", R"({"roles": [)" + RoleList(250, 1) + "]}", 3, 250},
      // Page 2 claims nine pages: page 1's total governs.
      {"a later total ignored", R"({"pageTotals": {"2": 9}, "roles": [)" + RoleList(150, 1) + "]}", 2, 150},
      {"roles without name or id skipped",
       R"({"roles": [{"id": 1, "name": "a"}, {"id": 2}, {"name": "c"}, {"id": 4, "name": "d"}]})", 1, 2},
      // A name given as a number is its text; an id that is no unsigned
      // number, or a name that is a list, cannot be read and is passed over.
      {"values of other kinds",
       R"({"roles": [{"id": 1, "name": 5}, {"id": [2], "name": "b"}, {"id": "3", "name": "c"},
                     {"id": -4, "name": "d"}, {"id": 6, "name": ["f"]}]})",
       1, 1},
  };
  for (const Case& c : cases) {
    // The service is not restarted between cases, so a case counts on the rewritten file being
    // used for the next request.
    TheServices().Roles(c.roles);
    size_t before = RolePageRequests();
    std::map<int, std::string> idToName;
    std::map<std::string, int> nameToId;
    EXPECT_EQ(0, TNCustomerMgr::GetAllUserGroupIdAndName(idToName, nameToId)) << c.what;
    EXPECT_EQ(c.requests, RolePageRequests() - before) << c.what;
    EXPECT_EQ(c.entries, idToName.size()) << c.what;
    EXPECT_EQ(c.entries, nameToId.size()) << c.what;
  }
  std::map<int, std::string> idToName;
  std::map<std::string, int> nameToId;
  TheServices().Roles(R"({"roles": [{"id": 1, "name": "a"}, {"id": 4, "name": "d"}]})");
  ASSERT_EQ(0, TNCustomerMgr::GetAllUserGroupIdAndName(idToName, nameToId));
  EXPECT_EQ("d", idToName[4]);
  EXPECT_EQ(1, nameToId["a"]);
  // No table: the service answers 500 and the read reports it.
  TheServices().Roles("not json");
  EXPECT_EQ(static_cast<int>(ORVANE_ERR_NO_MESSAGE), TNCustomerMgr::GetAllUserGroupIdAndName(idToName, nameToId));
}

TEST_P(Directory, RolesOfSecurityStoreUsers) {
  uint32_t member = AddUser("member", false);
  uint32_t other = AddUser("other", false);
  TheServices().Roles(R"({"roles": [{"id": 7, "name": "ops", "users": [)" + std::to_string(member) +
                      R"(]}, {"id": 8, "name": "noc", "users": [)" + std::to_string(member) + ", " +
                      std::to_string(other) + "]}]}");
  // The list starts with an element of its own, so that appending ({1, 7, 8}) can be told from
  // replacing ({7, 8}).
  std::list<int> groups = {1};
  EXPECT_EQ(0, TNCustomerMgr::GetAllUsergroupIdAndUserFromRest(static_cast<int>(member), groups));
  EXPECT_EQ((std::list<int>{1, 7, 8}), groups) << "the REST form appends";
  groups.clear();
  EXPECT_EQ(0, TNCustomerMgr::GetAllUsergroupIdAndUser(static_cast<int>(other), groups));
  EXPECT_EQ((std::list<int>{8}), groups);
  // A user the security store lacks: 404, answered 0 with the list unchanged.
  groups = {3};
  EXPECT_EQ(0, TNCustomerMgr::GetAllUsergroupIdAndUserFromRest(999, groups));
  EXPECT_EQ((std::list<int>{3}), groups);
}

// The security process, started per test on the test's databases.
class SecurityProcess : public Directory {
 protected:
  void SetUp() override {
    Directory::SetUp();
    // An ASSERT or a skip in the base SetUp leaves only that function, so it has to be asked for
    // here; otherwise the process would be started on databases that were not set up.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(m_proc.Start(
        {tolva_test::BinaryPath("tolva-launch"), "--name", "secmgr", "simsecmgr"},
        {"APP_CONF_FILE=" + m_dir.File("deploy.json"), "SIMSECMGR_ROLES=" + TheServices().dir.File("roles.json"),
         "SIMSECMGR_READY=" + m_dir.File("sec.ready"), "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
        m_dir.File("sec.out")));
    // Waits at most 500 times 20 ms, about 10 seconds, and ends as soon as the ready file appears.
    // When it never does, the assertion below prints the process's own output.
    for (int i = 0; i < 500 && !tolva_test::FileExists(m_dir.File("sec.ready")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(tolva_test::FileExists(m_dir.File("sec.ready"))) << tolva_test::ReadFile(m_dir.File("sec.out"));
  }
  void TearDown() override {
    // googletest calls TearDown after a failed SetUp too, so this also runs when no process was
    // started. The process goes first because it works on the databases the base class then tears
    // down.
    m_proc.Kill();
    Directory::TearDown();
  }
  tolva_test::ChildProcess m_proc;
};

TEST_P(SecurityProcess, GroupsOfAUserByCommand1166) {
  uint32_t member = AddUser("member", false);
  uint32_t alone = AddUser("alone", false);
  TheServices().Roles(R"({"roles": [{"id": 7, "name": "ops", "users": [)" + std::to_string(member) +
                      R"(]}, {"id": 9, "name": "noc", "users": [)" + std::to_string(member) + "]}]}");
  // 42 belongs to no role of this test; if it is still in the list after the call, the list was
  // not emptied.
  std::list<int> groups = {42};
  EXPECT_EQ(0, TNCustomerMgr::GetAllUsergroupIdAndUserFromSM(static_cast<int>(member), groups));
  EXPECT_EQ((std::list<int>{7, 9}), groups) << "the list is emptied first";
  groups = {42};
  EXPECT_EQ(0, TNCustomerMgr::GetAllUsergroupIdAndUserFromSM(static_cast<int>(alone), groups));
  EXPECT_TRUE(groups.empty());
  // The process refuses a user it does not know: no groups, the transfer
  // itself went well.
  groups = {42};
  EXPECT_EQ(0, TNCustomerMgr::GetAllUsergroupIdAndUserFromSM(9999, groups));
  EXPECT_TRUE(groups.empty());
}

TEST(SecurityMessages, CopySMUserListReplacesTheTarget) {
  // The target begins with one element and the source with two, so a count of 2 shows replacement,
  // where appending would give 3. The later change of the source to 6 must not reach the target's
  // 5.
  AsnSMUserList source, target;
  source.Append()->userID = 5;
  source.Append()->strUserName = "b";
  target.Append()->userID = 1;
  CopySMUserList(target, source);
  ASSERT_EQ(2u, target.Count());
  EXPECT_EQ(5, static_cast<long long>(target.First()->userID));
  EXPECT_EQ("b", target.Last()->strUserName.str());
  source.First()->userID = 6;
  EXPECT_EQ(5, static_cast<long long>(target.First()->userID)) << "copies, not shared elements";
}

ORVANE_BOTH_BACKENDS(Directory);
ORVANE_BOTH_BACKENDS(SecurityProcess);

}  // namespace
