// The module's small functions as tables: unique ids, topology-link fibres,
// level names, rename serial numbers, power texts, JSON members, log texts.
#include <gtest/gtest.h>

#include <vector>

#include "FiberDebug.h"
#include "FiberUtil.h"
#include "UtilTestLog.h"
#include "VUDOTrace.h"
#include "ZetoLogInfo.h"

namespace {

TEST(FiberUtil, UniqueIds) {
  struct Case {
    std::string id;
    bool valid;
  };
  for (const Case& c : std::vector<Case>{{"", false},
                                         {"--", false},
                                         {"1234567890-a-b-c", true},
                                         {"1234567890---", true},  // empty pieces count
                                         {" 1234567890-a-b-c ", true},
                                         {"1234567890-a:b-c", false},
                                         {"123456789-a-b-c", false},
                                         {"1234567890-a-b", false},
                                         {"1234567890-a-b-c-d", false}})
    EXPECT_EQ(c.valid, IsValidUniqueID(c.id)) << "'" << c.id << "'";
}

TEST(FiberUtil, TopologyLinkFibres) {
  struct Case {
    long srcOne, snkOne, srcNe, snkNe;
    unsigned short type;
    bool link;
  };
  std::list<ns_utilmib::TELinkweave> fibers, out;
  std::vector<bool> expected;
  for (const Case& c : std::vector<Case>{{0, 0, 1, 2, 310, true},
                                         {0, 0, 1, 1, 310, false},
                                         {5, 6, 1, 1, 312, true},
                                         {5, 5, 1, 2, 310, false},
                                         {5, 6, 1, 2, 311, false},
                                         {0, 0, 1, 2, 311, false}}) {
    ns_utilmib::TELinkweave f;
    f.m_iFiberID = static_cast<int>(fibers.size()) + 1;
    f.m_llSrcOneID = c.srcOne;
    f.m_llSnkOneID = c.snkOne;
    f.m_llSrcNeID = c.srcNe;
    f.m_llSnkNeID = c.snkNe;
    f.m_usType = c.type;
    fibers.push_back(f);
    expected.push_back(c.link);
  }
  const size_t mark = utiltest::Mark();
  for (auto it = fibers.cbegin(); it != fibers.cend(); ++it) CollectTopoLinkFiber(it, out);
  std::vector<int> ids;
  for (const auto& f : out) ids.push_back(f.m_iFiberID);
  EXPECT_EQ((std::vector<int>{1, 3}), ids);
  EXPECT_EQ(4, utiltest::Count(utiltest::Since(mark), "[ChangeFiberAndNotif]fiber no topo link,name="));
}

TEST(FiberUtil, LevelNames) {
  struct Case {
    int level;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{{1, "1) 4E1,7MHZ,QPSK"},
                                         {15, "15) 32E1,14MHZ,128QAM"},
                                         {16, "16) 5E1,7MHz,QPSK"},
                                         {18, "18) 2E1,3.5MHz,QPSK"},
                                         {19, ""},
                                         {0, ""},
                                         {6401, "STM-1"},
                                         {12289, "WDM"},
                                         {16395, "2.5GE"},
                                         {20483, "ATM STM-3"},
                                         {61439, ""},
                                         {61440, "Hybrid"},
                                         {61441, "Hybrid(1 Mbps)"},
                                         {62440, "Hybrid(1000 Mbps)"},
                                         {65535100, "FlexE-200GE"},
                                         {65535101, "FlexE-100GE"},
                                         {65535102, "FlexE-50GE"},
                                         {65535103, "Hybrid(65473663 Mbps)"}}) {
    ns_utilmib::TELinkweave f;
    f.m_iLevel = c.level;
    std::string text = "old";
    EXPECT_EQ(0, GetFiberLevelName(f, text));
    EXPECT_EQ(c.text, text) << c.level;
  }
}

TEST(FiberUtil, SerialNumbersAndPowerTexts) {
  struct Serial {
    int number, maximum, width;
    std::string appended;
  };
  for (const Serial& c : std::vector<Serial>{
           {7, 99, 3, "007"}, {12345, 99999, 3, "123"}, {500, 99, 3, "099"}, {5, 9, 1, "5"}, {42, 99, 0, ""}}) {
    std::string text = "R";
    FormatRuleSerialNo(text, c.number, c.maximum, c.width);
    EXPECT_EQ("R" + c.appended, text) << c.number;
  }
  struct Power {
    int value, divisor;
    std::string text;
  };
  for (const Power& c : std::vector<Power>{{65535, 10, "P"},
                                           {-355, 10, "P, -35.50dBm"},
                                           {-355, 0, "P, -35.50dBm"},
                                           {1234, 100, "P, 12.34dBm"},
                                           {0x7FFFFFFE, 10, "P, /dBm"}}) {
    std::string text = "P";
    AppendPowerText(text, c.value, ",", "dBm", " ", c.divisor);
    EXPECT_EQ(c.text, text) << c.value;
  }
}

TEST(FiberUtil, JsonMembersLogTextsAndTheChannel) {
  Json::Value obj(Json::objectValue), out("kept");
  obj["name"] = "f1";
  EXPECT_EQ(0, InvGetJsonValue(out, obj, "name"));
  EXPECT_EQ("f1", out.asString());
  out = "kept";
  const size_t mark = utiltest::Mark();
  EXPECT_EQ(3, InvGetJsonValue(out, obj, "other"));
  EXPECT_EQ(3, InvGetJsonValue(out, Json::Value(5), "name"));
  EXPECT_EQ("kept", out.asString());
  EXPECT_EQ(2, utiltest::Count(utiltest::Since(mark), "[InvGetJsonValue]Json is not object or has no member"));

  ZetoLogInfo log;
  log.SetOperateDesc("rest");
  PrependText(log, "head ");
  EXPECT_STREQ("head rest", log.OperateDesc);

  ASSERT_NE(nullptr, GetFiberDebugInterface());
  EXPECT_EQ(GetFiberDebugInterface(), VUDO_util::GetDebugInterface("linkweave"));
  const size_t mark2 = utiltest::Mark();
  FiberTraceStep("step failed", 0x42008125);
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark2), "FIBER_TRACE: 'step failed', errCode(1107329317)."));
}

}  // namespace
