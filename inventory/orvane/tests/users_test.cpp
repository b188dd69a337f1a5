// The roles of a user from the user-access management service (a REST
// server of the test), and what a user sees through its groups.
#include <gtest/gtest.h>

#include "OrvaneTestEnv.h"
#include "RestPeer.h"
#include "asncustomer.h"
#include "qcustomer.h"

using orvanetest::OrvaneDbTest;

namespace {

class UserGroups : public OrvaneDbTest {
 protected:
  void SetUp() override {
    // The peer has to run before the base SetUp, since Extra() reads its address.
    m_peer = std::make_unique<tolva_sim::RestPeer>(false, m_dir.Path());
    ASSERT_GT(m_peer->Port(), 0);
    // Looks up the request path among the prepared answers; a path without one gets 404 with an
    // empty object. The mutex guards the map against Answer(), which the test calls while the peer
    // is serving.
    m_peer->SetHandler([this](const tolva_sim::RestPeer::Request& r) {
      std::lock_guard<std::mutex> lock(m_mutex);
      auto f = m_answers.find(r.path);
      return f != m_answers.end() ? f->second : tolva_sim::RestPeer::Answer{404, "{}"};
    });
    OrvaneDbTest::SetUp();
  }
  std::string Extra() const override { return "\"rest\": {\"url\": \"" + m_peer->BaseUrl() + "\"}"; }
  // Sets the reply for one user's roles path, replacing an earlier one, so each case below can
  // reuse user 5.
  void Answer(int user, int status, const std::string& body) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers["/plat/uam/v1/users/" + std::to_string(user) + "/roles"] = {status, body};
  }
  std::unique_ptr<tolva_sim::RestPeer> m_peer;
  std::mutex m_mutex;
  std::map<std::string, tolva_sim::RestPeer::Answer> m_answers;
};

}  // namespace

TEST_P(UserGroups, RolesOfAUser) {
  struct Case {
    const char* what;
    int status;
    std::string body;
    int code;
    std::list<int> after;  // the list held 9 before
  };
  // The initial 9 shows that ids are appended to the caller's list. An element without an id adds
  // 0, and an object is walked by its members, so two members add two zeros. A 404 counts as
  // success with nothing added, while a body that is not JSON gives an error and leaves the list
  // alone.
  const std::vector<Case> cases = {
      {"array", 200, R"([{"id": 3, "name": "ops"}, {"id": 4}])", 0, {9, 3, 4}},
      {"element without id", 200, R"([{"name": "x"}, 5, {"id": 6}])", 0, {9, 0, 0, 6}},
      {"object instead of array", 200, R"({"a": 1, "b": 2})", 0, {9, 0, 0}},
      {"empty array", 200, "[]", 0, {9}},
      {"not found", 404, "{}", 0, {9}},
      {"no JSON", 200, "<html>", 0x4101F011, {9}},
  };
  for (const Case& c : cases) {
    Answer(5, c.status, c.body);
    std::list<int> groups = {9};
    EXPECT_EQ(TNCustomerMgr::GetAllUsergroupIdAndUserFromRest(5, groups), c.code) << c.what;
    EXPECT_EQ(groups, c.after) << c.what;
  }
  // No service at all: the transfer failure is answered.
  m_peer.reset();
  std::list<int> groups;
  EXPECT_NE(TNCustomerMgr::GetAllUsergroupIdAndUserFromRest(5, groups), 0);
  EXPECT_TRUE(groups.empty());
}

TEST_P(UserGroups, AUserSeesDirectAndGroupCustomers) {
  // The first customer is linked to the user directly, the second to group 40, which the service
  // reports as the user's role; the third gets no link and must not appear.
  std::vector<int> ids = AddCustomers({"direct", "via group", "hidden"});
  uint32_t user = AddUser("member", false);
  Answer(static_cast<int>(user), 200, R"([{"id": 40}])");
  ASSERT_EQ(TNCustomerMgr::InsertUserInfo(ids[0], static_cast<int>(user)), 0);
  asncustomer::AsnCustomerAuthorizeReq req;
  req.customerList.Append()->Set(ids[1]);
  // The group's id travels in the field called customerId.
  req.userGroupList->Append()->customerId = 40;
  qcustomer::QAsnCustomerAuthorizeRpt rpt;
  ASSERT_EQ(TNCustomerMgr::InsertCustomerAndUserGroup(req, rpt), 0);
  std::list<TNCustomerInfo> out;
  EXPECT_EQ(TNCustomerMgr::GetAllCustomer(out, static_cast<int>(user)), 0);
  std::vector<std::string> names;
  for (const TNCustomerInfo& c : out) names.push_back(c.m_name);
  // The comparison also fixes the order of the returned list.
  EXPECT_EQ(names, (std::vector<std::string>{"direct", "via group"}));
}

ORVANE_BOTH_BACKENDS(UserGroups);
