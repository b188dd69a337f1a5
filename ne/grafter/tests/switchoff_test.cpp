// With the statement switch off (read once per process, hence a program of
// its own): a compatibility POST writes nothing and answers 590 with a code
// instead of 200; the unsupported pairs are written through the SQL text,
// their quotes staying data.
#include "GrafterRestEnv.h"

using namespace graftertest;

namespace {

class SwitchedOffRest : public GrafterRestTest {
 protected:
  bool SwitchedOff() const override { return true; }
};

TEST_P(SwitchedOffRest, ACompatibilityPostFailsWithACode) {
  const Answer a = Curl("POST", kCompat, "[" + Record("1", "a") + "]");
  EXPECT_EQ(590, a.status);
  EXPECT_EQ(184549395u, a.Doc()["errorcode"].asUInt()) << a.body;
  EXPECT_EQ("NE Compatible Information Regist failed", a.Doc()["message"].asString());
  EXPECT_TRUE(Compat().empty());
  EXPECT_EQ(200, Curl("POST", kCompat, "[]").status);  // nothing to write
}

TEST_P(SwitchedOffRest, UnsupportedPairsGoThroughEscapedSqlText) {
  FramePNP::ResourceID q = Res("it's");
  q.strReserve = "r'); delete from MCDB..tbl_PnpUnSupport; --";
  FramePNP::RecordUnSupportID(Res("A"), "V1");
  FramePNP::RecordUnSupportID(q, "v'1");
  EXPECT_EQ(0x42000047, FramePNP::VerifyResIdAndVersion(q, "v'1"));
  EXPECT_EQ(0x42000047, FramePNP::VerifyResIdAndVersion(Res("A"), "V1"));
  EXPECT_EQ((std::vector<std::string>{"A|V1", "it's|v'1"}),
            Rows("select resName, devVersion from MCDB..tbl_PnpUnSupport order by resName"));
}

INSTANTIATE_TEST_SUITE_P(Backends, SwitchedOffRest, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
