#pragma once
// A web server of this process for the client tests: "/rest/echo" answers
// with what it received (see WebTestServer.h).

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <string>

#include "JsonUtils.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "WebTestServer.h"
#include "ZETOWebServer.h"

class EchoServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("PROCESS_NAME");
    // Port 0 lets the system pick a free port; the number is known only after start().
    Configure(R"({"web": {"bind": "127.0.0.1", "port": 0}})");
    ZETOWebServer* server = ZETOWebServer::Instance();
    ASSERT_NE(nullptr, server);
    ASSERT_EQ(0, server->regURI("/rest/echo", new web_test::EchoFactory("echo")));
    ASSERT_EQ(0, server->start());
    m_port = server->GetPort();
  }
  void TearDown() override {
    ZETOWebServer::Destroy();
    ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  }
  // Returns void because ASSERT_EQ needs that.
  void Configure(const std::string& json) {
    std::string file = m_dir.File("deploy.json");
    tolva_test::WriteFile(file, json);
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(file));
  }
  static Json::Value Parse(const std::string& text) {
    Json::Value v;
    JsonUtils::ParseToJson(v, text);
    return v;
  }

  tolva_test::TempDir m_dir;
  int m_port = 0;
};
