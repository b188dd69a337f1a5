#include <gtest/gtest.h>

#include <string>

#include "SysConfReader.h"
#include "TestSupport.h"
#include "WebTestServer.h"
#include "ZETOHttpUtils.h"
#include "ZETOWebServer.h"

// Runs in a process of its own: after the fini the process has no web server.
TEST(WebServiceFini, EndsTheServerAndLeavesNoInstance) {
  tolva_test::TempDir dir;
  tolva_test::WriteFile(dir.File("deploy.json"), R"({"web": {"bind": "127.0.0.1", "port": 0}})");
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(dir.File("deploy.json")));
  ZETOWebServer* server = ZETOWebServer::Instance();
  ASSERT_NE(nullptr, server);
  ASSERT_EQ(0, server->regURI("/rest/a", new web_test::EchoFactory("a")));
  ASSERT_EQ(0, server->start());
  int port = server->GetPort();
  ASSERT_TRUE(tolva_test::WaitForPort(port, 2000));

  ZETOHttpUtils::GlobalWebServiceFini();
  EXPECT_EQ(nullptr, ZETOWebServer::Instance());
  EXPECT_FALSE(tolva_test::WaitForPort(port, 100));
  ZETOWebServer::Destroy();  // harmless afterwards
  ZETOHttpUtils::GlobalWebServiceFini();
  EXPECT_EQ(nullptr, ZETOWebServer::Instance());
}
