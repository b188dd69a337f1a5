// The SNMP local-port pool of another process takes its port group from the
// management-centre process (command 4193219 of netwright): a restarted
// process with the same number and handle gets the same group, another
// process the next one, and none is given once the range is used up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "McenterProcess.h"
#include "SnmpPortPool.h"
#include "SysConfReader.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"

using mcenter_test::Contents;

namespace {

// Client mode: PORTPOOL_CLIENT=<number>:<handle>; prints "port=<n>".
int Client(const char* who) {
  const int proc = std::atoi(who);
  const char* colon = std::strchr(who, ':');
  const int handle = colon != nullptr ? std::atoi(colon + 1) : 0;
  if (!InitProcessEnv(static_cast<uint16_t>(proc), nullptr, handle != 0, static_cast<uint16_t>(handle), nullptr, true))
    return 2;
  unsigned short port = 0;
  Plinth::GetSnmpPort(port);
  std::printf("port=%u\n", static_cast<unsigned>(port));
  std::fflush(stdout);
  _exit(0);
}

class PortPool : public mcenter_test::McenterTest {
 protected:
  void SetUp() override {
    PrepareInstall();
    if (IsSkipped() || HasFatalFailure()) return;
    // Both sides read the range from the install: 7100..7119, two groups.
    std::filesystem::create_directories(m.root + "rtsp/DIVUdavu/zod/frame/conf");
    tolva_test::WriteFile(m.root + "rtsp/DIVUdavu/zod/frame/conf/frame.cfg",
                          "SNMP_PORT_BEGIN = 7100\nSNMP_PORT_END = 7119\n");
  }
  int Port(const std::string& who) {
    static int runs = 0;
    char self[4096] = {0};
    if (readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0) return -1;
    std::string out;
    if (tolva_test::RunToEnd({self}, m.Env({"PORTPOOL_CLIENT=" + who}), m.dir.File("client" + std::to_string(++runs)),
                             60000, out) != 0)
      return -1;
    const size_t at = out.find("port=");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 5);
  }
};

TEST_P(PortPool, GroupsComeFromTheCentreAndStayWithTheirProcess) {
  ASSERT_TRUE(m.Start()) << Contents(m.out);
  const int first = Port("3010:7");
  EXPECT_GE(first, 7100);
  EXPECT_LE(first, 7109);
  EXPECT_EQ(first, Port("3010:7"));  // restarted: the same group
  const int second = Port("3011:7");
  EXPECT_GE(second, 7110);
  EXPECT_LE(second, 7119);
  // The range is used up: the pool falls back to its own next group, not one
  // given to another process by the centre.
  const int third = Port("3012:7");
  EXPECT_TRUE(third < 7100 || third > 7119 || third == 0) << third;
  EXPECT_EQ(0, m.Stop()) << Contents(m.out);
}

INSTANTIATE_TEST_SUITE_P(Backends, PortPool, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace

int main(int argc, char** argv) {
  if (const char* who = std::getenv("PORTPOOL_CLIENT")) return Client(who);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
