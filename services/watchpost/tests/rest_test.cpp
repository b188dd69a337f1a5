// The deployment query and publication-change resources by curl, the shared
// request checks and the error texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <shared_mutex>

#include "DeploymentFactory.h"
#include "MonitorErrorManage.h"
#include "MonitorRest.h"
#include "WatchpostTestEnv.h"
#include "ZetoRes.h"

using namespace wptest;

namespace {

class RestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string why;
    ASSERT_TRUE(UseBackend("sqlite", why)) << why;
    ZetoInitResMgr();
    ASSERT_TRUE(ErrorManage::Instance()->InitResFile(tolva_test::SourceDir() +
                                                     "/package/res/en_US/monitor_errorcode.properties"));
  }
  void SetUp() override {
    setenv("FILE_PUB_ROOT", m_dir.Path().c_str(), 1);
    DeploymentFactory::Instance()->ClearApps();
  }
  void TearDown() override {
    unsetenv("FILE_PUB_ROOT");
    DeploymentFactory::Instance()->ClearApps();
  }
  void Publish(const std::vector<std::pair<std::string, std::string>>& files) {
    WriteFiles(m_dir.Path() + "/WardtowerService", files);
  }
  static bool HasErrorArrays(const Json::Value& j) {
    for (const char* a : {"descArgs", "detailArgs", "reasonArgs", "adviceArgs"})
      if (!j[a].isArray() || j[a].size() != 1) return false;
    return true;
  }
  tolva_test::TempDir m_dir;
};

TEST_F(RestTest, ServicesQuery) {
  // ALL on an empty store.
  auto a = Curl("GET", "/rest/monitor/v1/services", R"({"appName": "ALL"})");
  ASSERT_EQ(200, a.status) << a.body;
  EXPECT_EQ(0, a.json["iResult"].asInt());
  EXPECT_EQ(0, a.json["AppNum"].asInt());
  EXPECT_FALSE(a.json.isMember("AppInfos"));
  EXPECT_NE(std::string::npos, a.headers.find("application/json"));

  Publish({{"Wardtower/Mon-1/app_info.json", R"({"AppName": "Mon", "SubSystem": "core", "ProcessInfo":
            [{"ProcessType": "monitor", "ProcessID": "3006", "ProcessHandle": "1"}]})"},
           {"Wardtower/Bare-1/app_info.json", R"({"AppName": "Bare"})"}});
  DeploymentFactory::Instance()->ReloadJsonFiles();

  a = Curl("GET", "/rest/monitor/v1/services", R"({"appName": "ALL"})");
  ASSERT_EQ(200, a.status);
  EXPECT_EQ(2, a.json["AppNum"].asInt());
  ASSERT_EQ(2u, a.json["AppInfos"].size());
  EXPECT_EQ("Bare", a.json["AppInfos"][0]["AppName"].asString());
  EXPECT_FALSE(a.json["AppInfos"][0].isMember("ProcessInfo"));
  EXPECT_EQ("Mon", a.json["AppInfos"][1]["AppName"].asString());

  a = Curl("GET", "/rest/monitor/v1/services", R"({"appName": "Mon"})");
  ASSERT_EQ(200, a.status);
  EXPECT_EQ("core", a.json["SubSystem"].asString());
  ASSERT_EQ(1u, a.json["ProcessInfo"].size());
  const Json::Value& p = a.json["ProcessInfo"][0];
  EXPECT_EQ("monitor", p["ProcessType"].asString());
  EXPECT_EQ("3006", p["ProcessID"].asString());
  EXPECT_EQ("1", p["ProcessHandle"].asString());
  EXPECT_EQ("1", p["Status"].asString());

  // Unknown (also "all" in lower case): 404 with the query's members and the error members.
  for (const char* name : {"all", "Nobody"}) {
    a = Curl("GET", "/rest/monitor/v1/services", std::string(R"({"appName": ")") + name + "\"}");
    EXPECT_EQ(404, a.status) << name;
    EXPECT_EQ(-1, a.json["iResult"].asInt());
    EXPECT_EQ(name, a.json["AppName"].asString());
    EXPECT_EQ("WardtowerService.QueryServices.QueryServices_failed", a.json["exceptionId"].asString());
    EXPECT_EQ("ERROR", a.json["exceptionType"].asString());
    ASSERT_TRUE(HasErrorArrays(a.json)) << a.body;
    EXPECT_NE(std::string::npos, a.json["detailArgs"][0].asString().find(name)) << a.body;
  }
}

TEST_F(RestTest, RequestChecks) {
  std::string ok256(256, 'a'), bad257(257, 'a');
  struct Case {
    std::string method, body;
    bool withBody;
    int status;
    std::string suffixWord;  // part of the detail text, when checked
  } cases[] = {
      {"GET", "", false, 400, ""},                             // no body: no JSON
      {"GET", "[1, 2]", true, 500, "appName"},                 // an array: the member is missing
      {"GET", R"({"appName": ""})", true, 500, "appName"},     // empty
      {"GET", R"({"appName": "a.b"})", true, 400, "appName"},  // a character outside the set
      {"GET", R"({"appName": ")" + bad257 + "\"}", true, 400, "appName"},
      {"GET", R"({"appName": ")" + ok256 + "\"}", true, 404, ok256},  // passes the check; unknown
      {"GET", R"({"appName": "node_1-x"})", true, 404, "node_1-x"},
      {"POST", R"({"appName": "ALL"})", true, 405, "POST"},
      {"GET", R"({"appName": "ALL" /* comment */})", true, 200, ""},
  };
  for (const auto& c : cases) {
    auto a = Curl(c.method, "/rest/monitor/v1/services", c.body, c.withBody);
    EXPECT_EQ(c.status, a.status) << c.method << " " << c.body.substr(0, 40);
    if (c.status == 200) continue;
    EXPECT_EQ("WardtowerService.QueryServices.QueryServices_failed", a.json["exceptionId"].asString());
    ASSERT_TRUE(HasErrorArrays(a.json)) << a.body;
    EXPECT_FALSE(a.json["descArgs"][0].asString().empty());
    if (!c.suffixWord.empty()) {
      EXPECT_NE(std::string::npos, a.json["detailArgs"][0].asString().find(c.suffixWord)) << a.body;
    }
  }
  // The advice of a wrong method names the expected one.
  auto a = Curl("DELETE", "/rest/monitor/v1/services", "{}");
  EXPECT_NE(std::string::npos, a.json["adviceArgs"][0].asString().find("GET")) << a.body;
}

TEST_F(RestTest, JoinAndErrorStore) {
  EXPECT_EQ("1,2,3", JoinStringList({"1", "2", "3"}, ","));
  EXPECT_EQ("", JoinStringList({}, ","));
  EXPECT_EQ("a", JoinStringList({"a"}, ", "));

  ErrorManage* em = ErrorManage::Instance();
  Json::Value j;
  em->AppendError("", j);
  EXPECT_TRUE(j.isNull());  // an empty id adds nothing
  em->AppendError("WardtowerService.Nothing.NotFound_failed", j);
  ASSERT_TRUE(HasErrorArrays(j));
  EXPECT_EQ("", j["descArgs"][0].asString());
  const std::string id = "WardtowerService.QueryServices.NotFound_failed";
  EXPECT_EQ(WP_ERR_RES_NOT_FOUND, em->FormatAttr(id, 4, "x"));
  EXPECT_EQ(WP_ERR_RES_NOT_FOUND, em->FormatAttr("WardtowerService.Nothing.NotFound_failed", 1, "x"));
  EXPECT_EQ(0u, em->FormatAttr(id, 1, "first"));
  EXPECT_EQ(0u, em->FormatAttr(id, 1, "second"));  // formats the file's text again
  // A text that would not fit in 4999 characters fails and keeps the stored one.
  EXPECT_EQ(WP_ERR_FORMAT, em->FormatAttr(id, 1, std::string(5000, 'z').c_str()));
  Json::Value k;
  em->AppendError(id, k);
  EXPECT_NE(std::string::npos, k["detailArgs"][0].asString().find("second"));
  EXPECT_EQ(std::string::npos, k["detailArgs"][0].asString().find("first"));
}

TEST_F(RestTest, PublicationChanges) {
  Publish({{"Wardtower/Old-1/app_info.json", R"({"AppName": "Old", "ProcessInfo": [{"ProcessID": "4000",
            "ProcessHandle": "1"}]})"}});
  DeploymentFactory::Instance()->ReloadJsonFiles();

  // Another method: 405, nothing else.
  auto a = Curl("GET", "/rest/monitor/v1/deploy/pub-files", R"({"files": {}})");
  EXPECT_EQ(405, a.status);
  EXPECT_EQ("", a.body);

  // A body that is not JSON, or whose files are no object of texts, is
  // acknowledged and changes nothing.
  Publish({{"Wardtower/New-1/app_info.json", R"({"AppName": "New"})"}});
  for (const char* bad : {"not json", "[1]", R"({"files": [1]})", R"({"files": {"A-1": [1]}})"}) {
    a = Curl("PUT", "/rest/monitor/v1/deploy/pub-files", bad);
    EXPECT_EQ(200, a.status) << bad;
  }
  {
    DeploymentFactory* s = DeploymentFactory::Instance();
    std::shared_lock<std::shared_mutex> lock(s->AppLock());
    EXPECT_FALSE(s->HasApp("New"));
  }
  // Empty "files": 200 and a reload.
  a = Curl("PUT", "/rest/monitor/v1/deploy/pub-files", R"({"files": {}, "basePath": "/x"})");
  EXPECT_EQ(200, a.status);
  {
    DeploymentFactory* s = DeploymentFactory::Instance();
    std::shared_lock<std::shared_mutex> lock(s->AppLock());
    EXPECT_TRUE(s->HasApp("New"));
  }
  // A file name only names its application (the text before its first '-'):
  // one that looks like a path is an application like any other, and the
  // store is reloaded from the publication folder as ever.
  Publish({{"Wardtower/Newer-1/app_info.json", R"({"AppName": "Newer"})"}});
  a = Curl("PUT", "/rest/monitor/v1/deploy/pub-files", R"({"files": {"../Newer-1": "s"}})");
  EXPECT_EQ(200, a.status);
  {
    DeploymentFactory* s = DeploymentFactory::Instance();
    std::shared_lock<std::shared_mutex> lock(s->AppLock());
    EXPECT_TRUE(s->HasApp("Newer"));
  }
}

TEST_F(RestTest, ChangeDetection) {
  Publish({{"Wardtower/Known-1/app_info.json", R"({"AppName": "Known"})"},
           {"Wardtower/AppB-1/app_info.json", R"({"AppName": "Mon"})"}});
  DeploymentFactory::Instance()->ReloadJsonFiles();
  struct Case {
    std::string files;
    std::list<std::string> deployed, undeployed;
  } cases[] = {
      {R"({"AppA-1.0": "x", "AppA-2.0": ""})", {"AppA"}, {}},
      {R"({"AppA-2.0": "x", "AppA-1.0": ""})", {"AppA"}, {}},
      {R"({"AppA-1.0": "", "AppA-2.0": ""})", {}, {"AppA"}},
      {R"({"Known-1": "y", "Gone": ""})", {}, {"Gone"}},
      // AppB has a file among the service monitor's own publication files.
      {R"({"AppB-1.0": "", "AppC-1": 7})", {"AppC"}, {}},
  };
  for (const auto& c : cases) {
    std::list<std::string> dep, undep;
    ASSERT_EQ(0, GetChangedProcesses(R"({"files": )" + c.files + "}", dep, undep)) << c.files;
    EXPECT_EQ(c.deployed, dep) << c.files;
    EXPECT_EQ(c.undeployed, undep) << c.files;
  }
  std::list<std::string> dep, undep;
  EXPECT_EQ(0x42000042, GetChangedProcesses("{", dep, undep));
}

}  // namespace
