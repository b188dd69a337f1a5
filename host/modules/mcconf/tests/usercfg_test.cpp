// The user configuration served by the module over HTTPS on both back ends:
// the adapter's configuration client reads section "TRANS" from it (its
// defaults, then a changed value), filters and a body that is no JSON.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "CHttpClient.h"
#include "CHttpRequest.h"
#include "CHttpResponse.h"
#include "DbTestEnv.h"
#include "McconfService.h"
#include "ModuleMgr.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZETOWebServer.h"
#include "lyrexadapterpublic.h"

namespace {

class UserCfg : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    cert = dir.File("server.pem");
    key = dir.File("server.key");
    std::string out;
    ASSERT_EQ(0, tolva_test::RunToEnd(
                     {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                      "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert},
                     {}, dir.File("openssl.out"), 60000, out))
        << out;
    // One port for the whole run: the client keeps the first address it read.
    static const int kPort = tolva_test::FreePort();
    port = kPort;
    const std::string deploy = dir.File("deploy.json");
    const std::string why = tolva_test::WriteDbDeployFile(
        deploy, GetParam(), dir.Path() + "/db",
        R"("web": {"bind": "127.0.0.1", "port": )" + std::to_string(port) + R"(, "tls": {"certificate": ")" + cert +
            R"(", "privateKey": ")" + key + R"("}}, "processes": {"mcconf_test": {"IR": {"ip": "127.0.0.1", "port": )" +
            std::to_string(port) + "}}}");
    if (!why.empty()) {
      if (const char* ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true") FAIL() << why;
      GTEST_SKIP() << why;
    }
    setenv("PROCESS_NAME", "mcconf_test", 1);
    setenv("APP_CONF_FILE", deploy.c_str(), 1);
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
    CHttpClient::setTrustedCAFile(cert);
    ModuleObject* m = ModuleMgr::Instance()->FindModule("mcconf");
    ASSERT_NE(nullptr, m);
    ASSERT_EQ(0, m->Init());
  }
  void TearDown() override {
    ZETOWebServer::Destroy();
    ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  }
  int Post(const std::string& body, std::string& answer) {
    CHttpClient c;
    c.setDomain("127.0.0.1");
    c.setPort(port);
    c.setScheme("https");
    c.setSSLSupport();
    CHttpRequest q;
    q.setUrlPath("/rest/mc/v1/usercfg/quary_usercfg");
    q.setVerb(HTTP_OPERATION_POST);
    q.setContentType("application/json");
    q.setContent(body);
    CHttpResponse a;
    c.synSendRequest(q, a, true);
    answer = a.getResponseBody();
    return a.getStatusCode();
  }
  tolva_test::TempDir dir;
  std::string cert, key;
  int port = 0;
};

TEST_P(UserCfg, TransSectionReadOverHttps) {
  const std::list<std::string> names = {"MaxQxRspMsgSize", "nGNESocketDelayFlag", "nTraceQxDataMaxLength",
                                        "Qx5MsgRegMode"};
  std::map<std::string, std::string> values;
  ASSERT_EQ(0, LyrexAdapter::TransGetCfgParam("TRANS", names, values));
  EXPECT_EQ((std::map<std::string, std::string>{{"MaxQxRspMsgSize", "3000"},
                                                {"nGNESocketDelayFlag", "0"},
                                                {"nTraceQxDataMaxLength", "500"},
                                                {"Qx5MsgRegMode", ""}}),
            values);
  // A changed value is read as it stands; a second Init keeps it.
  ASSERT_EQ(0, mcconf::SetUserCfg("trans", "nGNESocketDelayFlag", "PUBLIC", "1"));
  ASSERT_EQ(0, mcconf::CreateUserCfg());
  ASSERT_EQ(0, LyrexAdapter::TransGetCfgParam("TRANS", names, values));
  EXPECT_EQ("1", values["nGNESocketDelayFlag"]);

  // Filters: the item name in any case; nothing found answers [null].
  std::string body;
  ASSERT_EQ(200, Post(R"({"strSubSystemName": "trans", "strItemName": "maxqx"})", body));
  EXPECT_NE(std::string::npos, body.find("\"strItemName\":\"MaxQxRspMsgSize\"")) << body;
  EXPECT_EQ(std::string::npos, body.find("nGNESocketDelayFlag"));
  ASSERT_EQ(200, Post(R"({"strItemName": "100%_none"})", body));
  EXPECT_EQ("{\"UserCfgInfoList\":[null]}", body);
  EXPECT_EQ(500, Post("{nope", body));
  EXPECT_NE(std::string::npos, body.find("detailMsg"));
}

INSTANTIATE_TEST_SUITE_P(Backends, UserCfg, ::testing::ValuesIn(tolva_test::DbBackends()));

}  // namespace
