// The user configuration served by the module over HTTPS on both back ends:
// the adapter's configuration client of a server process reads section
// "TRANS" from it (its defaults, then a changed value), filters and a body
// that is no JSON; the module's reads refuse callers without a valid token.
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
#include "ServerSignature.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "ZETOWebServer.h"
#include "ZetoProcess.h"
#include "ZetoRestCaller.h"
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
    if (tolva_test::ServiceMissing(why)) return;
    // This program as a server process of the install: its HTTP clients
    // send its service token to the module's web server.
    tolva_test::InstallKeyFile();
    ZetoSetProcIdentity(9311, 1, 0);
    setenv("PROCESS_NAME", "mcconf_test", 1);
    setenv("APP_CONF_FILE", deploy.c_str(), 1);
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
    CHttpClient::setTrustedCAFile(cert);
    ModuleObject* m = ModuleMgr::Instance()->FindModule("mcconf");
    ASSERT_NE(nullptr, m);
    ASSERT_EQ(0, m->Init());
  }
  void TearDown() override {
    ZetoSetProcIdentity(0, 0, 0);
    ZETOWebServer::Destroy();
    ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  }
  // One request with the headers given; the status and the body.
  int Ask(const std::string& path, HTTPOPERATIONTYPE verb, const std::string& body,
          const std::map<std::string, std::string>& headers, std::string& answer) {
    CHttpClient c;
    c.setDomain("127.0.0.1");
    c.setPort(port);
    c.setScheme("https");
    c.setSSLSupport();
    CHttpRequest q;
    q.setUrlPath(path);
    q.setVerb(verb);
    q.setContentType("application/json");
    const char* method = verb == HTTP_OPERATION_GET ? "GET" : verb == HTTP_OPERATION_PUT ? "PUT" : "POST";
    for (const auto& h : headers)
      q.addRequestHeadEntry(h.first, h.first == kZetoRestServiceTokenHeader
                                         ? tolva_test::SignedValue(h.second, method, path, body)
                                         : h.second);
    q.setContent(body);
    CHttpResponse a;
    // Without a service token of its own the request is sent as a program
    // that is no server process (the client adds this program's otherwise).
    const bool asServer = headers.count(kZetoRestServiceTokenHeader) != 0;
    if (!asServer) ZetoSetProcIdentity(0, 0, 0);
    c.synSendRequest(q, a, true);
    if (!asServer) ZetoSetProcIdentity(9311, 1, 0);
    answer = a.getResponseBody();
    return a.getStatusCode();
  }
  // A query of this program, signed.
  int Post(const std::string& body, std::string& answer) {
    return Ask("/rest/mc/v1/usercfg/quary_usercfg", HTTP_OPERATION_POST, body,
               {{kZetoRestServiceTokenHeader, "@server"}}, answer);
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

// The user-configuration query is a read of known callers: nobody and a
// forged token are answered 401 with nothing of the table, a server process
// is served.
TEST_P(UserCfg, ReadsNeedAKnownCaller) {
  const struct {
    const char* path;
    HTTPOPERATIONTYPE verb;
    const char* body;
    const char* served;  // a text of the served answer
  } resources[] = {
      {"/rest/mc/v1/usercfg/quary_usercfg", HTTP_OPERATION_POST, R"({"strSubSystemName": "TRANS"})", "MaxQxRspMsgSize"},
  };
  const struct {
    const char* who;
    std::map<std::string, std::string> headers;
    int status;
  } callers[] = {
      {"nobody", {}, 401},
      {"a forged user token", {{"x-user-token", "ZT1:forged"}}, 401},
      {"a forged service token", {{"x-service-token", "ZS1:forged"}}, 401},
      {"a server process", {{kZetoRestServiceTokenHeader, "@server"}}, 200},
  };
  for (const auto& r : resources)
    for (const auto& c : callers) {
      SCOPED_TRACE(std::string(r.path) + " by " + c.who);
      std::string body;
      EXPECT_EQ(c.status, Ask(r.path, r.verb, r.body, c.headers, body)) << body;
      EXPECT_EQ(c.status == 200, body.find(r.served) != std::string::npos) << body;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, UserCfg, ::testing::ValuesIn(tolva_test::DbBackends()));

}  // namespace
