// The start-up load of the fibres' resource ids against tolva-sim-ir's
// resource objects, into the host inventory core on both back ends: only
// the fibres the service knows get an id, asked 50 native ids at a time.
#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>

#include "FiberStartupFuncs.h"
#include "HostInvStore.h"
#include "JsonUtils.h"
#include "LinkweaveDbEnv.h"
#include "NSUN_INVCOREMgr.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "restconf_curl.h"

namespace {

using ns_utilmib::TELinkweave;

class UuidLoad : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    s_dir.reset(new tolva_test::TempDir());
    tolva_test::WriteFile(s_dir->File("network.json"), R"({"neTypes": {}, "nes": []})");
    s_port = tolva_test::FreePort();
    s_ir.reset(new tolva_test::ChildProcess());
    ASSERT_TRUE(s_ir->Start({tolva_test::BinaryPath("tolva-sim-ir"), "--port", std::to_string(s_port), "--network",
                             s_dir->File("network.json")}));
    ASSERT_TRUE(tolva_test::WaitForPort(s_port, 10000));
  }
  static void TearDownTestSuite() {
    s_ir->Signal(SIGTERM);
    s_ir->Wait(10000);
    s_ir.reset();
    s_dir.reset();
  }
  void SetUp() override {
    auto* b = lwtest::UseBackend(GetParam());
    if (b == nullptr) return;
    std::string deploy = tolva_test::ReadFile(b->DeployFile());
    deploy.replace(deploy.find('{'), 1, "{ \"rest\": {\"url\": \"http://127.0.0.1:" + std::to_string(s_port) + "\"}, ");
    const std::string path = s_dir->File("deploy-" + GetParam() + ".json");
    tolva_test::WriteFile(path, deploy);
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(path));
    ASSERT_EQ(0, ns_hostinv::EnsureTables());
    restconftest::Curl(*s_dir, s_port, "PUT", "/sim/reset", "{}");
  }
  void TearDown() override { SDHDataManager::Instance()->LoadRecords({}, {}); }

  static std::unique_ptr<tolva_test::TempDir> s_dir;
  static std::unique_ptr<tolva_test::ChildProcess> s_ir;
  static int s_port;
};

std::unique_ptr<tolva_test::TempDir> UuidLoad::s_dir;
std::unique_ptr<tolva_test::ChildProcess> UuidLoad::s_ir;
int UuidLoad::s_port = 0;

TEST_P(UuidLoad, OnlyMappedFibresGetTheirResourceId) {
  // 120 cached fibres; the service knows the links of the even ones.
  const int base = GetParam() == "sqlite" ? 1000 : 2000;
  std::vector<TELinkweave> fibers;
  Json::Value links(Json::arrayValue);
  for (int i = 1; i <= 120; ++i) {
    TELinkweave f;
    f.m_iFiberID = base + i;
    f.m_strDN = "dn-" + std::to_string(base + i);
    fibers.push_back(f);
    if (i % 2 != 0) continue;
    Json::Value link(Json::objectValue);
    link["resId"] = "res-" + std::to_string(base + i);
    link["nativeId"] = f.m_strDN;
    links.append(link);
  }
  ASSERT_EQ(0u, SDHDataManager::Instance()->LoadRecords(fibers, {}));
  std::string body;
  JsonUtils::ToString(body, links);
  ASSERT_EQ(200, restconftest::Curl(*s_dir, s_port, "PUT", "/sim/resources/FixedNetworkLink", body).status);

  EXPECT_EQ(0, LoadMapFiberID2FiberUUID());
  std::string uuid;
  EXPECT_EQ(0, NSUN_INVCOREMgr::GetFiberUUIDByFiberId(base + 2, uuid));
  EXPECT_EQ("res-" + std::to_string(base + 2), uuid);
  EXPECT_EQ(0, NSUN_INVCOREMgr::GetFiberUUIDByFiberId(base + 120, uuid));
  EXPECT_EQ("res-" + std::to_string(base + 120), uuid);
  EXPECT_NE(0, NSUN_INVCOREMgr::GetFiberUUIDByFiberId(base + 1, uuid));
  // 120 native ids: three queries of at most 50.
  Json::Value counts;
  ASSERT_EQ(0, JsonUtils::ParseToJson(counts, restconftest::Curl(*s_dir, s_port, "GET", "/sim/requests", "").body));
  EXPECT_EQ(3, counts["FixedNetworkLink"].asInt()) << JsonUtils::ParseToJson(counts, "{}");

  // The service knows none of them: logged, nothing recorded.
  restconftest::Curl(*s_dir, s_port, "PUT", "/sim/resources/FixedNetworkLink", "[]");
  std::vector<TELinkweave> others;
  TELinkweave f;
  f.m_iFiberID = base + 500;
  f.m_strDN = "dn-none";
  others.push_back(f);
  ASSERT_EQ(0u, SDHDataManager::Instance()->LoadRecords(others, {}));
  EXPECT_NE(0, LoadMapFiberID2FiberUUID());
  EXPECT_NE(0, NSUN_INVCOREMgr::GetFiberUUIDByFiberId(base + 500, uuid));
}

INSTANTIATE_TEST_SUITE_P(Backends, UuidLoad, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
