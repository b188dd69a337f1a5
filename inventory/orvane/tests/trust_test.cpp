// A user's roles over HTTPS as an installation runs it: the package tree
// installed, its trust root and certificates made by the install step
// (tolva-token init-tls), the centre's HTTPS server on the installed server
// certificate and the customer module's call through the HTTP client with
// the installed certificate directory (etc/ssl/internal). A server whose
// certificate another authority signed is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "DbTestEnv.h"
#include "HttpMsgTypes.h"
#include "OrvaneTestEnv.h"
#include "SysConfReader.h"
#include "UamService.h"

using orvanetest::OrvaneDbTest;

namespace {

class InstalledTrust : public OrvaneDbTest {
 protected:
  void SetUp() override {
    const char* root = std::getenv("APP_ROOT");
    ASSERT_NE(nullptr, root);
    m_root = root;
    ASSERT_EQ(0, std::system(("rm -rf '" + m_root + "'").c_str()));
    ASSERT_TRUE(tolva_test::InstallPackageTree(m_root));
    // The install step, as scripts/run runs it.
    const std::string conf = m_root + "/etc/conf/tolva-deploy.json";
    std::string out;
    ASSERT_EQ(0, tolva_test::RunToEnd(
                     tolva_test::TokenCommand(tolva_test::InstallKeyFile(), conf, {"init-tls", "mcenter"}),
                     {"APP_ROOT=" + m_root + "/"}, m_dir.File("init-tls.out"), 60000, out))
        << out;
    OrvaneDbTest::SetUp();
  }

  // The deployment file of the test with the platform's REST access point at
  // `base` (the stand-in serves the users' roles at its root).
  void RestAt(const std::string& base) {
    const std::string file = m_dir.File("deploy-rest.json");
    ASSERT_EQ("", tolva_test::WriteDbDeployFile(file, GetParam(), m_dir.Path() + "/db",
                                                "\"rest\": {\"url\": \"" + base + "\"}"));
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(file));
  }

  std::string m_root;
};

TEST_P(InstalledTrust, RolesOnlyFromAServerTheInstallTrusts) {
  const uint32_t member = AddUser("member", false);
  const std::string roles = m_dir.File("roles.json");
  tolva_test::WriteFile(roles, R"({"roles": [{"id": 7, "name": "ops", "users": [)" + std::to_string(member) + "]}]}");
  const std::string ssl = m_root + "/etc/ssl/";
  // The installed files: the keys and the client identity private.
  for (const char* f : {"ca/ca.key", "server/mcenter.key", "internal/server.p12", "internal/manifest.json"}) {
    struct stat st {};
    ASSERT_EQ(0, ::stat((ssl + f).c_str(), &st)) << f;
    EXPECT_EQ(0600u, st.st_mode & 0777u) << f;
  }

  struct Case {
    const char* what;
    std::string cert, key;  // empty: a certificate of an authority of its own
    int code;
    std::list<int> groups;
  };
  const Case cases[] = {
      {"the installed server certificate", ssl + "server/mcenter.crt", ssl + "server/mcenter.key", 0, {1, 7}},
      // (curl error 60: the peer's certificate is not trusted)
      {"a certificate of another authority", "", "", static_cast<int>(COURIER::HTTPMSG_TRANSFER), {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tolva_sim::UamService centre(roles, m_dir.Path(), true, c.cert, c.key);
    ASSERT_NE(0, centre.Port());
    ASSERT_NO_FATAL_FAILURE(RestAt(centre.BaseUrl()));
    std::list<int> groups = {1};
    EXPECT_EQ(c.code, TNCustomerMgr::GetAllUsergroupIdAndUserFromRest(static_cast<int>(member), groups));
    EXPECT_EQ(c.groups, groups);
    // Refused before anything was asked: the request never reached it.
    EXPECT_EQ(c.code == 0 ? 1u : 0u, centre.Requests().size());
  }
}

ORVANE_BOTH_BACKENDS(InstalledTrust);

}  // namespace
