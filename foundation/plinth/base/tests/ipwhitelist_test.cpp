// The system IP white-list path of the token check against a fake integration
// service: nginx on a free loopback port with a test certificate, named as
// this process's IR service, answering the white-list resource.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CHttpClient.h"
#include "CmdMSG.h"
#include "PlinthProcess.h"
#include "PlinthSecurity.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoKeyStore.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"

namespace {

CmdMSG* g_current = nullptr;
CmdMSG* CurrentMsg() { return g_current; }

bool RunTool(const std::vector<std::string>& argv) {
  tolva_test::ChildProcess p;
  if (!p.Start(argv)) return false;
  return p.Wait(60000) == 0;
}

class IpWhiteListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string root = m_dir.Path();
    const std::string pki = root + "/pki";
    ASSERT_TRUE(RunTool({"mkdir", "-p", pki, root + "/nginx/logs", root + "/www"}));
    tolva_test::WriteFile(pki + "/server.ext", "basicConstraints=CA:FALSE\nsubjectAltName=DNS:localhost,IP:127.0.0.1\n");
    ASSERT_TRUE(RunTool({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                     "-keyout", pki + "/ca.key", "-out", pki + "/ca.pem", "-days", "2", "-subj", "/CN=Plinth Test CA"}));
    ASSERT_TRUE(RunTool({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                     "-keyout", pki + "/server.key", "-out", pki + "/server.csr", "-subj", "/CN=localhost"}));
    ASSERT_TRUE(RunTool({"openssl", "x509", "-req", "-in", pki + "/server.csr", "-CA", pki + "/ca.pem", "-CAkey",
                     pki + "/ca.key", "-CAcreateserial", "-out", pki + "/server.pem", "-days", "2", "-extfile",
                     pki + "/server.ext"}));
    m_port = tolva_test::FreePort();
    const std::string ngx = root + "/nginx";
    std::string conf = std::string(geteuid() == 0 ? "user root;\n" : "") + "worker_processes 1;\nerror_log " + ngx +
                       "/logs/error.log;\npid " + ngx + "/nginx.pid;\nevents { worker_connections 32; }\n" +
                       "http {\n  access_log off;\n  client_body_temp_path " + ngx + "/body;\n  proxy_temp_path " +
                       ngx + "/proxy;\n  fastcgi_temp_path " + ngx + "/fastcgi;\n  uwsgi_temp_path " + ngx +
                       "/uwsgi;\n  scgi_temp_path " + ngx + "/scgi;\n  server {\n    listen 127.0.0.1:" +
                       std::to_string(m_port) + " ssl;\n    ssl_certificate " + pki +
                       "/server.pem;\n    ssl_certificate_key " + pki +
                       "/server.key;\n    location = /rest/svc/is/v2/abs/systems/local/ip_whitelist {\n"
                       "      return 200 '[\"10.20.30.40\", \" 10.20.30.41 \"]';\n    }\n"
                       "    location / { return 404 'none'; }\n  }\n}\n";
    tolva_test::WriteFile(ngx + "/nginx.conf", conf);
    ASSERT_TRUE(m_nginx.Start({"nginx", "-p", ngx, "-e", ngx + "/logs/error.log", "-c", ngx + "/nginx.conf", "-g",
                               "daemon off;"},
                              {}, ngx + "/logs/stdout.log"));
    ASSERT_TRUE(tolva_test::WaitForPort(m_port, 10000)) << tolva_test::ReadFile(ngx + "/logs/error.log");
    CHttpClient::setTrustedCAFile(pki + "/ca.pem");
    tolva_test::WriteFile(root + "/app.json", R"({"processes": {"plinth_test": {"IR": {"ip": "127.0.0.1", "port": )" +
                                                  std::to_string(m_port) + "}}}}");
    setenv("APP_CONF_FILE", (root + "/app.json").c_str(), 1);
    setenv("PROCESS_NAME", "plinth_test", 1);
    setenv("OSS_ROOT", (root + "/oss").c_str(), 1);

    tolva_test::WriteFile(root + "/deploy.json", R"({ "dataDir": ")" + root + R"(/db", "defaultDatabase": "MCDB",
      "databases": { "*": [ { "type": "sqlite", "user": "", "password": "" } ] } })");
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(root + "/deploy.json"));
    ZetoKeyStore::Instance().SetPath(root + "/keys/tolva.key");
    uint32_t id = 11;
    ASSERT_EQ(0, ZetoGetSecStore().AddUser("user11", id));
    ASSERT_EQ(0, ZETOsm::IssueToken(11, "10.1.1.1", 3600, m_token));
    ZetoMsgSetCurrentMsgProvider(&CurrentMsg);
  }
  void TearDown() override {
    ZetoMsgSetCurrentMsgProvider(nullptr);
    delete g_current;
    g_current = nullptr;
    m_nginx.Signal(SIGQUIT);
    if (m_nginx.Wait(5000) < 0) m_nginx.Kill();
    ZetoKeyStore::Instance().SetPath("");
    ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  }
  void From(const char* ip, const std::string& token) {
    delete g_current;
    g_current = ZetoAllocCmdMsg(0);
    unsigned a, b, c, d;
    ASSERT_EQ(std::sscanf(ip, "%u.%u.%u.%u", &a, &b, &c, &d), 4);
    uint8_t* x = g_current->Bytes();
    x[4] = static_cast<uint8_t>(a);
    x[5] = static_cast<uint8_t>(b);
    x[6] = static_cast<uint8_t>(c);
    x[7] = static_cast<uint8_t>(d);
    ASSERT_EQ(ZetoMsgSetToken(g_current, token), 0);
  }

  tolva_test::TempDir m_dir;
  tolva_test::ChildProcess m_nginx;
  int m_port = 0;
  std::string m_token;
};

TEST_F(IpWhiteListTest, ClientsOnTheSystemWhiteListPassWithAValidToken) {
  ASSERT_EQ(Plinth::GetHttpReqHeadByIsInfoCfg(), "https://127.0.0.1:" + std::to_string(m_port) + "/rest");
  std::string token;
  // Not the token's terminal, but on the white list (also with blanks around).
  for (const char* ip : {"10.20.30.40", "10.20.30.41"}) {
    From(ip, m_token);
    EXPECT_EQ(Plinth::CheckTokenValid(nullptr, token), 0u) << ip;
  }
  // Not on the list: refused.
  From("10.20.30.42", m_token);
  EXPECT_EQ(Plinth::CheckTokenValid(nullptr, token), 0x42000030u);
  // On the list with a token that is not valid: refused.
  From("10.20.30.40", "ZT1:forged");
  EXPECT_EQ(Plinth::CheckTokenValid(nullptr, token), 0x42000030u);
}

}  // namespace
