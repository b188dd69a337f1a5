// Node ids, submap ids, UUIDs, and the feature switches read from a
// stand-in management centre (HTTPS on loopback) with the host clock moved
// by the test through the retry waits.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <regex>
#include <thread>

#include "CHttpClient.h"
#include "McServer.h"
#include "NstnNodeID.h"
#include "TestSupport.h"
#include "ZetoClock.h"

using namespace NSTN_util;

namespace {

TEST(NodeID, NodeIdTexts) {
  struct Case {
    int neId;
    std::string text;
  };
  const Case cases[] = {
      {30005, "NE=3,VNO=5"},    {1048575, "NE=104,VNO=8575"}, {1048576, "NE=1048576"},
      {4063232, "ONE=4063232"}, {0xE000000, "ONE=234881024"}, {-1, "NE=0,VNO=-1"},
      {0, "NE=0,VNO=0"},        {4161536, "NE=4161536"},  // 0x3F8000: above the lower optical range
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, GetVirtaulNodeIDByNeID(c.neId)) << c.neId;
    if (c.neId >= 0) {
      EXPECT_EQ(c.neId, GetNeIDByVirtaulNodeID(c.text)) << c.text;
    }
  }
  struct Back {
    std::string text;
    int neId;
  };
  const Back back[] = {
      {"ONE=4063232", 4063232}, {"NE=17", 17}, {"no id", 0}, {"NE=3VNO=5", 0}, {"NE=x", 0}, {"NE=2,VNO=x", 20000},
  };
  for (const Back& b : back) EXPECT_EQ(b.neId, GetNeIDByVirtaulNodeID(b.text)) << b.text;
  EXPECT_TRUE(IsVirtualNodeID("NE=3,VNO=5"));
  EXPECT_FALSE(IsVirtualNodeID("NE=3"));
}

TEST(NodeID, SubmapIdsAndUuids) {
  struct Case {
    std::string text;
    int id;
  };
  const Case cases[] = {{"S12", 12}, {"12", 12}, {"xS12", -1}, {"S", -1}, {"Sab", -1}, {"S1S", -1}, {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(c.id, ConvertSubmapIDToObjID(c.text)) << c.text;

  const std::string a = GenerateUUID(), b = GenerateUUID();
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << a;
  EXPECT_NE(a, b);
}

std::string Answer(const std::string& item, const std::string& value) {
  return R"({"UserCfgInfoList": [{"UserCfgInfo": [{"strItemName": ")" + item + R"(", "strItemValue": ")" + value +
         R"(", "strfileName": "PUBLIC"}]}]})";
}

class CentreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new tolva_test::TempDir();
    mc = new mtest::McServer(*dir);
    ASSERT_NE(0, mc->Port());
    CHttpClient::setTrustedCAFile(mc->CertFile());
    std::ofstream(dir->File("app.json")) << R"({"processes": {"tempora_test": {"IR": {"ip": "127.0.0.1", "port": )"
                                         << mc->Port() << "}}}}";
    setenv("PROCESS_NAME", "tempora_test", 1);
    setenv("APP_CONF_FILE", dir->File("app.json").c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete mc;
    delete dir;
  }
  void SetUp() override { zeto::SetClock(&clock); }
  void TearDown() override { zeto::SetClock(nullptr); }

  static size_t Asked() { return mc->Requests().size(); }
  // Runs a call while the host clock moves on; the number of reads it made
  // (which does not depend on how fast the clock moves).
  template <typename F>
  size_t ReadsOf(F call, bool& result) {
    const size_t before = Asked();
    auto done = std::async(std::launch::async, call);
    while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
      clock.Advance(std::chrono::seconds(1));
    result = done.get();
    return Asked() - before;
  }

  static tolva_test::TempDir* dir;
  static mtest::McServer* mc;
  zeto::ManualClock clock;
};
tolva_test::TempDir* CentreTest::dir = nullptr;
mtest::McServer* CentreTest::mc = nullptr;

TEST_F(CentreTest, OnlyPlainDecimalValuesAreRead) {
  struct Case {
    std::string value;
    bool ok;
    int result;
  };
  const Case cases[] = {{"1", true, 1},    {"01", true, 1},    {"2", true, 2},   {"0", true, 0}, {"-1", false, -1},
                        {"+1", false, -1}, {"1 2", false, -1}, {" ", false, -1}, {"", false, -1}};
  for (const Case& c : cases) {
    mc->Queue({200, Answer("flag", c.value)});
    bool ok = !c.ok;
    const size_t before = Asked();
    EXPECT_EQ(c.result, GetBoolIntEnvVarFromMC("Nml_common", "flag", false, ok)) << "'" << c.value << "'";
    EXPECT_EQ(c.ok, ok) << "'" << c.value << "'";
    EXPECT_EQ(before + 1, Asked());  // a read that answered is not repeated
  }
}

TEST_F(CentreTest, SwitchesRetryAndKeepTheirAnswer) {
  mc->SetDefault({500, "{}"});
  bool on = true;
  // First fetch: four reads with three waits of 3 s.
  EXPECT_EQ(4u, ReadsOf([] { return IsSupportCopyNE(); }, on));
  EXPECT_FALSE(on);
  // Every later fetch after a failure: two reads, one wait.
  EXPECT_EQ(2u, ReadsOf([] { return IsSupportCopyNE(); }, on));
  EXPECT_FALSE(on);
  mc->SetDefault({200, Answer("DialpaneSupportCopyNE", "1")});
  EXPECT_EQ(1u, ReadsOf([] { return IsSupportCopyNE(); }, on));
  EXPECT_TRUE(on);
  mc->SetDefault({200, Answer("DialpaneSupportCopyNE", "0")});
  const size_t before = Asked();
  EXPECT_TRUE(IsSupportCopyNE());  // from memory
  EXPECT_EQ(before, Asked());
  mc->SetDefault({200, R"({"ProcessEvent": []})"});
}

TEST_F(CentreTest, ASecondCallerWaitsForTheRunningFetch) {
  mc->SetDefault({200, Answer("bSupportIPL2LinkTrail", "2")});
  mc->Queue({500, "{}"});  // the first read fails, so the first caller waits 3 s to retry
  const size_t before = Asked();
  auto first = std::async(std::launch::async, [] { return IsSupportIPL2LinkTrail(); });
  while (Asked() == before) std::this_thread::yield();
  // The clock stands still: the first caller stays in its wait, holding the
  // switch, and the second one waits for it.
  auto second = std::async(std::launch::async, [] { return IsSupportIPL2LinkTrail(); });
  EXPECT_EQ(std::future_status::timeout, second.wait_for(std::chrono::milliseconds(300)))
      << "the second caller fetched while the first one's fetch ran";
  EXPECT_EQ(before + 1, Asked());
  while (first.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
    clock.Advance(std::chrono::seconds(1));
  EXPECT_FALSE(first.get());
  EXPECT_FALSE(second.get());  // known once the first fetch ended: 2, not 1
  EXPECT_EQ(before + 2, Asked());
  EXPECT_FALSE(IsSupportIPL2LinkTrail());  // from memory
  EXPECT_EQ(before + 2, Asked());
  mc->SetDefault({200, R"({"ProcessEvent": []})"});
}

}  // namespace
