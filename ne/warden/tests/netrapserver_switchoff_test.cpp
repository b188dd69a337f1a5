// With the statement switch off (read once per process, hence a program of
// its own) a trap-server registration writes nothing and answers 590 with a
// code instead of 200.
#include "WardenRestEnv.h"

using namespace wardentest;

namespace {

class NeTrapServerSwitchOff : public NeTrapServerRest {
 protected:
  std::string Extra() const override { return R"("udao": {"IsEnableXDAOCode": "0"})"; }
};

TEST_P(NeTrapServerSwitchOff, RegisterFailsWithACode) {
  const Answer a = Curl("POST", kRegist, R"([{"neIP": "10.0.0.1", "trapServerID": 5}])");
  EXPECT_EQ(a.status, 590);
  EXPECT_NE(a.body.find("\"errorcode\" : 184549396"), std::string::npos) << a.body;
  EXPECT_TRUE(Table().empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, NeTrapServerSwitchOff, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
