// The NE application proxy: registration by construction and the defaults of
// every operation a host does not override.
#include <gtest/gtest.h>

#include "AppProxyTestSupport.h"
#include "LyrexAppProxy4Zeto.h"
#include "ZetoAsn1Message.h"

namespace {

// Overrides nothing itself, so the tests see the inherited answers.
class HostProxy : public tolva_test::QuietAppProxy<LyrexAppProxy4Zeto> {
 public:
};

TEST(LyrexAppProxy, InstanceIsNullUntilConstructedThenTheLastOne) {
  // Two rounds show that the message is printed on each call, not just the first. This part needs
  // a process in which no proxy is registered yet.
  for (int i = 0; i < 2; ++i) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, LyrexAppProxy4Zeto::Instance());
    EXPECT_EQ("ASSERT: the LyrexAppProxy4Zeto Instance is nullptr!\n", testing::internal::GetCapturedStdout());
  }
  HostProxy first;
  EXPECT_EQ(&first, LyrexAppProxy4Zeto::Instance());
  // A second proxy is accepted while the first still exists and takes over as the instance.
  HostProxy second;
  EXPECT_EQ(&second, LyrexAppProxy4Zeto::Instance());
}

TEST(LyrexAppProxy, OperationsNotOverriddenAnswerUnknown) {
  HostProxy p;
  LyrexAppProxy4Zeto* px = LyrexAppProxy4Zeto::Instance();
  ASSERT_EQ(&p, px);
  // The start values differ from any likely default, so a failed GetNEType that still wrote to its
  // output would show: 77 has to survive.
  unsigned long type = 77, id = 0;
  int proto = 5;
  std::string name = "keep";
  CStdString cname;
  std::vector<unsigned long> ids;
  std::vector<CmdAndFdcNECp> cps;
  EXPECT_FALSE(px->IsTENEExist(1));
  EXPECT_FALSE(px->GetNEType(type, 1));
  EXPECT_EQ(77u, type);
  EXPECT_FALSE(px->GetNEName(1, name));
  EXPECT_FALSE(px->GetNENeid("ne", id));
  EXPECT_FALSE(px->GetNeProtocolType(1, proto));
  EXPECT_EQ(-1, px->GetNELogicSysIDs(1, ids));
  EXPECT_EQ(-1, px->GetNECPs(1, cps));
  EXPECT_EQ(-1, px->UnregisterNeDown(1));
  EXPECT_EQ(0u, px->GetDevIDByPhyID(9, false, nullptr));
  EXPECT_EQ(0u, px->GetPhyIDByDevID(9, false, nullptr));
  EXPECT_EQ(0u, px->GetNeIP(1, 0));
  EXPECT_TRUE(px->GetResourceStr(CStdString("key")).empty());
  // Unlike GetNEType, this call does write its outputs: both strings start filled and must come
  // back empty.
  std::string adapter = "a", version = "v";
  px->GetMsgAdapter(ZetoAsn1Message(), adapter, version);
  EXPECT_EQ("", adapter);
  EXPECT_EQ("", version);
}

}  // namespace
