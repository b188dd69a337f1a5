// libprompter through the access stack: owners from the management-centre
// stand-in, the dialogue from the test NE command line over telnet and SSH.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "CliSession.h"
#include "CliSessionTest.h"
#include "ModuleMgr.h"
#include "NEP.h"
#include "OwnerCentre.h"
#include "RouterProtocolCallback.h"

namespace {

// NE ids and their owner types.
constexpr uint64_t kRouterNes[] = {11, 12, 13, 14, 15};
constexpr uint16_t kRouterTypes[] = {126, 2074, 622, 2604, 2605};
constexpr uint64_t kKldNe = 20, kOtherNe = 30, kUnknownNe = 999;

clitest::OwnerCentre* g_centre = nullptr;

class PrompterEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    g_centre = new clitest::OwnerCentre();
    std::vector<std::pair<uint64_t, uint16_t>> owners = {{kKldNe, 30}, {kOtherNe, 3023}};
    for (int i = 0; i < 5; ++i) owners.push_back({kRouterNes[i], kRouterTypes[i]});
    ASSERT_TRUE(g_centre->Start(owners)) << g_centre->Log();
  }
  // Last: without the centre every owner question fails, and no callback is made.
  void TearDown() override;
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new PrompterEnv);

CreateProtocolCallbackFn Create() {
  void* lib = ModuleMgr::Instance()->LoadModuleByName("prompter", 0);
  return lib ? reinterpret_cast<CreateProtocolCallbackFn>(dlsym(lib, "CreateProtocolCallback")) : nullptr;
}

TEST(PrompterCreate, RouterOwnersOnly) {
  CreateProtocolCallbackFn create = Create();
  ASSERT_NE(nullptr, create) << "exported undecorated";
  for (uint64_t ne : kRouterNes) {
    CliSessionParam p;
    p.m_ullNeId = ne;
    std::unique_ptr<CProtocolCallback> cb(create(p));
    ASSERT_NE(nullptr, cb) << ne;
    auto* router = dynamic_cast<ROUTER::CProtocolCallbackImpl*>(cb.get());
    ASSERT_NE(nullptr, router);
    EXPECT_EQ(ZetoCli::HostKeyPolicy::SaveNew, router->Policy());
  }
  for (uint64_t ne : {kKldNe, kOtherNe, kUnknownNe}) {
    CliSessionParam p;
    p.m_ullNeId = ne;
    EXPECT_EQ(nullptr, create(p)) << ne;
  }
  // The session's host-key policy reaches the callback.
  CliSessionParam p;
  p.m_ullNeId = kRouterNes[0];
  p.m_strHostKeyPolicy = "accept-all";
  std::unique_ptr<CProtocolCallback> cb(create(p));
  EXPECT_EQ(ZetoCli::HostKeyPolicy::AcceptAll, dynamic_cast<ROUTER::CProtocolCallbackImpl&>(*cb).Policy());
  // Without one in the session, the setting decides.
  ASSERT_TRUE(g_centre->LoadSettings(R"({"zeto": {"cli": {"hostKeyPolicy": "refuse-new"}}})"));
  p.m_strHostKeyPolicy.clear();
  cb.reset(create(p));
  EXPECT_EQ(ZetoCli::HostKeyPolicy::RefuseNew, dynamic_cast<ROUTER::CProtocolCallbackImpl&>(*cb).Policy());
  std::string question = "\r\nSave the server's public key? [Y/N]:", reply;
  EXPECT_EQ(20, cb->CheckLogin(question, reply));
  EXPECT_EQ("N", reply);
  ASSERT_TRUE(g_centre->LoadSettings("{}"));
  cb.reset(create(p));
  EXPECT_EQ(ZetoCli::HostKeyPolicy::SaveNew, dynamic_cast<ROUTER::CProtocolCallbackImpl&>(*cb).Policy());
}

const char* const kRouterScript = R"({
  "user": "admin", "password": "secret", "echo": true,
  "login": [{"send": "\r\nUsername:"}, {"expect": "admin"}, {"send": "\r\nPassword:"}, {"expect": "secret"},
            {"include": "questions"}],
  "questions": [
     {"send": "\r\nWarning: Please change the original password."}, {"expect": ""},
     {"send": "\r\nThe server is not authenticated. Continue to access it? [Y/N]:"}, {"expect": "Y"},
     {"send": "\r\nSave the server's public key? [Y/N]:"}, {"expect": "Y"},
     {"send": "\r\nThe server's public key already exists. Update it? [Y/N]:"}, {"expect": "N"},
     {"send": "\r\nUpdate the server's public key now? [Y/N]:"}, {"expect": "N"},
     {"send": "\r\nSave with another name? [Y/N]:"}, {"expect": "N"},
     {"send": "\r\nEnter the new name:"}, {"expect": "Y"},
     {"send": "\r\nAre you sure to continue? [Y/N]"}, {"expect": "N"},
     {"send": "\r\nInfo: The max number of VTY users is 5.\r\n<Router>  "}],
  "sshLogin": [{"include": "questions"}],
  "prompt": "\r\n<Router>",
  "commands": {"display version": "VRP 8.1\r\n"}})";

const char* const kPlainScript = R"({
  "user": "admin", "password": "secret", "echo": true,
  "login": [{"send": "\r\nUsername:"}, {"expect": "admin"}, {"send": "\r\nPassword:"}, {"expect": "secret"},
            {"send": "\r\nNE>"}],
  "sshLogin": [{"send": "\r\nNE>"}],
  "prompt": "\r\nNE>", "commands": {"display version": "V1\r\n"}})";

class PrompterSession : public clitest::CliSessionTest {};

TEST_P(PrompterSession, RouterLogsInThroughItsQuestions) {
  ASSERT_TRUE(m_sim.Start(kRouterScript)) << m_sim.Log();
  ZetoCli::CliSession s(Param(kRouterNes[2]));
  ASSERT_EQ(CLI_OK, s.Open());
  EXPECT_EQ("prompter", s.CallbackPlugin());
  EXPECT_EQ("<Router>", s.Prompt());
  std::string out;
  ASSERT_EQ(CLI_OK, s.RunCommand("display version", out));
  EXPECT_NE(std::string::npos, out.find("VRP 8.1"));
  std::vector<std::string> answers = {"", "Y", "Y", "N", "N", "N", "Y", "N"};
  if (GetParam() == CliProtocol::Telnet) answers.insert(answers.begin(), {"admin", "secret"});
  EXPECT_EQ(answers, m_sim.Lines("recv"));
  EXPECT_TRUE(m_sim.Lines("mismatch").empty());
}

TEST_P(PrompterSession, NoCallbackForOtherOwnersOrAFailedOwnerQuestion) {
  ASSERT_TRUE(m_sim.Start(kPlainScript)) << m_sim.Log();
  for (uint64_t ne : {kOtherNe, kUnknownNe}) {
    ZetoCli::CliSession s(Param(ne));
    s.Open();
    ASSERT_TRUE(s.IsOpen()) << ne;
    EXPECT_EQ(nullptr, s.Callback()) << "the stack's own login, NE " << ne;
    EXPECT_EQ("NE>", s.Prompt());
  }
  // The router dialogue is not answered without the plug-in: its first
  // question runs into the login time limit.
  ASSERT_TRUE(m_sim.Start(kRouterScript, m_sim.HostKey(), m_sim.TelnetPort(), m_sim.SshPort()));
  CliSessionParam p = Param(kOtherNe);
  p.m_iLoginTimeoutMs = 800;
  ZetoCli::CliSession s(p);
  EXPECT_EQ(CLI_ERR_TIMEOUT, s.Open());
}

TEST_P(PrompterSession, QuestionsWithoutEndStopAtTheReplyLimit) {
  // Every "[Y/N]" gets an "N" from the plug-in, which never ends the login:
  // the stack stops it after its reply limit, long before the time limit.
  ASSERT_TRUE(m_sim.Start(R"({"user": "admin", "password": "secret",
    "login": [{"send": "\r\nUsername:"}, {"expect": "admin"}, {"send": "\r\nPassword:"}, {"expect": "secret"},
              {"include": "ask"}],
    "sshLogin": [{"include": "ask"}],
    "ask": [{"send": "\r\nAre you sure to continue? [Y/N]"}, {"expect": "N"}, {"include": "ask"}]})"))
      << m_sim.Log();
  CliSessionParam p = Param(kRouterNes[0]);
  p.m_iLoginTimeoutMs = 60000;
  p.m_iMaxLoginReplies = 6;
  ZetoCli::CliSession s(p);
  EXPECT_EQ(CLI_ERR_LOGIN_ROUNDS, s.Open());
  EXPECT_FALSE(s.IsOpen());
  std::vector<std::string> answers(6, "N");
  if (GetParam() == CliProtocol::Telnet) answers.insert(answers.begin(), {"admin", "secret"});
  EXPECT_EQ(answers, m_sim.Lines("recv"));
}

void PrompterEnv::TearDown() {
  g_centre->StopCentre();
  NEP::SetQueryTimeout(1);
  CliSessionParam p;
  p.m_ullNeId = kRouterNes[0];
  EXPECT_EQ(nullptr, Create()(p));
  // Its stand-in and NATS server end with it, not after the test run.
  delete g_centre;
  g_centre = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Cli, PrompterSession, ::testing::Values(CliProtocol::Telnet, CliProtocol::Ssh),
                         clitest::ProtocolName);

}  // namespace
