// libpager through the access stack: owners from the management-centre
// stand-in, a KLD dialogue from the test NE command line over telnet and SSH.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "CliSession.h"
#include "CliSessionTest.h"
#include "KldProtocolCallback.h"
#include "LogProcess.h"
#include "ModuleMgr.h"
#include "OwnerCentre.h"

namespace {

constexpr uint64_t kKldNe = 20, kRouterNe = 21, kOtherNe = 22, kUnknownNe = 999;

clitest::OwnerCentre* g_centre = nullptr;
tolva_test::TempDir* g_logDir = nullptr;

class PagerEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    g_logDir = new tolva_test::TempDir();
    setenv("_APP_LOG_DIR", g_logDir->Path().c_str(), 1);
    LogProcess::Init("pageraccess", 0);
    g_centre = new clitest::OwnerCentre();
    ASSERT_TRUE(g_centre->Start({{kKldNe, 30}, {kRouterNe, 126}, {kOtherNe, 3023}})) << g_centre->Log();
  }
  void TearDown() override {
    LogProcess::Destroy();
    std::string logged;
    for (const auto& e : std::filesystem::recursive_directory_iterator(g_logDir->Path()))
      if (e.is_regular_file() && e.path().extension() == ".log") logged += tolva_test::ReadFile(e.path().string());
    EXPECT_NE(std::string::npos, logged.find("Enter Access plugin!")) << logged;
    EXPECT_NE(std::string::npos, logged.find("find command and return RECEIVE_OVER ! "));
    // Its stand-in and NATS server end with it, not after the test run.
    delete g_centre;
    g_centre = nullptr;
  }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new PagerEnv);

TEST(PagerCreate, KldOwnerOnly) {
  void* lib = ModuleMgr::Instance()->LoadModuleByName("pager", 0);
  ASSERT_NE(nullptr, lib);
  auto create = reinterpret_cast<CreateProtocolCallbackFn>(dlsym(lib, "CreateProtocolCallback"));
  ASSERT_NE(nullptr, create) << "exported undecorated";
  CliSessionParam p;
  p.m_ullNeId = kKldNe;
  std::unique_ptr<CProtocolCallback> cb(create(p));
  ASSERT_NE(nullptr, dynamic_cast<KLD::CProtocolCallbackImpl*>(cb.get()));
  for (uint64_t ne : {kRouterNe, kOtherNe, kUnknownNe}) {
    p.m_ullNeId = ne;
    EXPECT_EQ(nullptr, create(p)) << ne;
  }
}

const char* const kKldScript = R"js({
  "user": "admin", "password": "secret", "echo": true,
  "login": [{"send": "\r\nUsername:"}, {"expect": "admin"}, {"send": "\r\nPassword:"}, {"expect": "secret"},
            {"include": "dialogue"}],
  "sshLogin": [{"include": "dialogue"}],
  "dialogue": [{"send": "\r\nUser last login information: 10.0.0.9 2026-12-01 10:00\r\n"}, {"expect": ""},
               {"send": "\r\nAccept the terms? (YES/NO):"}, {"expect": "YES"},
               {"send": "\r\nApply again? (YES/NO):\r\nKLD>"}],
  "prompt": "\r\nKLD>",
  "commands": {"display board": "Board 1 OK\r\n", "": [{"sleepMs": 300}]}})js";

const char* const kPagingScript = R"js({
  "user": "admin", "password": "secret", "echo": true,
  "login": [{"send": "\r\nUsername:"}, {"expect": "admin"}, {"send": "\r\nPassword:"}, {"expect": "secret"},
            {"include": "dialogue"}],
  "sshLogin": [{"include": "dialogue"}],
  "dialogue": [{"send": "\r\nNotice line 1\r\nNotice line 2\r\nMore ( Press 'Q' to break )"}, {"expect": "Q"},
               {"send": "\r\nKLD>"}],
  "prompt": "\r\nKLD>", "commands": {}})js";

class PagerSession : public clitest::CliSessionTest {};

TEST_P(PagerSession, KldAnswersOnceAcknowledgesTheBannerAndEndsCommandsAtTheirEcho) {
  ASSERT_TRUE(m_sim.Start(kKldScript)) << m_sim.Log();
  ZetoCli::CliSession s(Param(kKldNe));
  ASSERT_EQ(CLI_OK, s.Open());
  EXPECT_EQ("pager", s.CallbackPlugin());
  auto* kld = dynamic_cast<KLD::CProtocolCallbackImpl*>(s.Callback());
  ASSERT_NE(nullptr, kld);
  EXPECT_TRUE(kld->Answered());
  EXPECT_TRUE(kld->BannerAcknowledged());
  std::string out;
  ASSERT_EQ(CLI_OK, s.RunCommand("display board", out));
  EXPECT_NE(std::string::npos, out.find("display board")) << "complete once the echo is in";
  // An empty command is never "found": the stack waits for the prompt, which
  // comes well after the echo.
  ASSERT_EQ(CLI_OK, s.RunCommand("", out));
  EXPECT_EQ("KLD>", ZetoCli::TrimLine(ZetoCli::LastLine(out))) << out;
  ASSERT_EQ(CLI_OK, s.RunCommand("display board", out));

  std::vector<std::string> answers = {"", "YES"};  // the second question is not answered
  if (GetParam() == CliProtocol::Telnet) answers.insert(answers.begin(), {"admin", "secret"});
  EXPECT_EQ(answers, m_sim.Lines("recv"));
  // A command ends at its echo, so the empty command may end at the prompt
  // the first one left, and the last at the empty one's: the sim reads the
  // last line after that.
  EXPECT_EQ((std::vector<std::string>{"display board", "", "display board"}), m_sim.LinesOnceThere("cmd", 3));
}

TEST_P(PagerSession, PagingAnsweredWithQ) {
  ASSERT_TRUE(m_sim.Start(kPagingScript)) << m_sim.Log();
  ZetoCli::CliSession s(Param(kKldNe));
  ASSERT_EQ(CLI_OK, s.Open());
  std::vector<std::string> answers = {"Q"};
  if (GetParam() == CliProtocol::Telnet) answers.insert(answers.begin(), {"admin", "secret"});
  EXPECT_EQ(answers, m_sim.Lines("recv"));
  EXPECT_TRUE(m_sim.Lines("mismatch").empty());
}

INSTANTIATE_TEST_SUITE_P(Cli, PagerSession, ::testing::Values(CliProtocol::Telnet, CliProtocol::Ssh),
                         clitest::ProtocolName);

}  // namespace
