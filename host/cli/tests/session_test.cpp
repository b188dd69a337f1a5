// The access stack against the test NE command line (tolva-sim-cli) over
// telnet and SSH: default login, plug-in callbacks, limits, host keys.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "CliHostKeys.h"
#include "CliSession.h"
#include "CliSimPeer.h"
#include "CliTestSession.h"
#include "ModuleMgr.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoHostLog.h"

namespace {

using clitest::Param;
using ZetoCli::CliSession;

// "login" plays the telnet dialogue, where name and password are typed into the stream. "sshLogin"
// starts at the welcome text, since SSH has settled the login before the shell opens. "flood"
// sends 1 MiB and "silent" gives no answer, for the limit tests.
const char* const kScript = R"({
  "user": "admin", "password": "secret", "echo": true,
  "login": [{"send": "\r\nUsername:"}, {"expect": "admin"}, {"send": "\r\nPassword:"}, {"expect": "secret"},
            {"send": "\r\nInfo: welcome\r\nNE1>"}],
  "sshLogin": [{"send": "\r\nInfo: welcome\r\nNE1>"}],
  "prompt": "\r\nNE1>",
  "commands": {"display version": "Version 8.1\r\n",
               "display short": "short answer\r\n",
               "flood": [{"flood": 1048576}],
               "silent": [{"hang": true}]}})";

// A global because the sink is a plain function pointer and cannot carry state of its own.
std::string g_hostLog;
void Sink(int, const char* component, const char* text) { g_hostLog += std::string(component) + ": " + text + "\n"; }

bool Has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Loads the plug-in by name and looks up one of its extern "C" functions. The result is null when
// the library does not load or has no such name, so callers check it before use. T must match the
// function's real type, as the cast cannot check it.
template <class T>
T PluginFn(const char* name) {
  void* lib = ModuleMgr::Instance()->LoadModuleByName("clitestplugin", 0);
  return lib ? reinterpret_cast<T>(dlsym(lib, name)) : nullptr;
}

// Each TEST_P below runs once per protocol, through the instantiation further down.
class Session : public ::testing::TestWithParam<CliProtocol> {};

TEST_P(Session, DefaultLoginAndCommandsWithoutCallback) {
  tolva_test::CliSimPeer sim;
  ASSERT_TRUE(sim.Start(kScript)) << sim.Log();
  tolva_test::TempDir dir;
  CliSession s(Param(sim, GetParam(), dir));
  ASSERT_EQ(CLI_OK, s.Open()) << sim.Log();
  EXPECT_EQ(nullptr, s.Callback()) << "owner outside the plug-in's range";
  EXPECT_EQ("NE1>", s.Prompt());
  std::string out;
  ASSERT_EQ(CLI_OK, s.RunCommand("display version", out));
  EXPECT_NE(std::string::npos, out.find("Version 8.1")) << out;
  // The output runs up to and including the next prompt. LastLine keeps the line feed in front of
  // the last line, so it is trimmed before comparing.
  EXPECT_EQ("NE1>", ZetoCli::TrimLine(ZetoCli::LastLine(out)));
  ASSERT_EQ(CLI_OK, s.RunCommand("", out)) << "an empty command waits for the prompt";
  ASSERT_EQ(CLI_OK, s.RunCommand("display short", out));
  EXPECT_NE(std::string::npos, out.find("short answer"));
  s.Close();
  EXPECT_EQ(CLI_ERR_STATE, s.RunCommand("display version", out));

  const auto cmds = sim.Lines("cmd");
  EXPECT_TRUE(Has(cmds, "display version"));
  EXPECT_TRUE(Has(cmds, "display short"));
  // Over telnet the name and password arrive as typed lines. Over SSH they belong to the
  // protocol's own login, so the peer notes the user under "auth" instead.
  if (GetParam() == CliProtocol::Telnet) {
    EXPECT_EQ((std::vector<std::string>{"admin", "secret"}), sim.Lines("recv"));
    // The client took the NE's echo and go-ahead offers and refused terminal type.
    const auto opts = sim.Lines("telnet-option");
    // In telnet 253 is DO and 252 is WONT. Options 1, 3 and 24 are echo, suppress go-ahead and
    // terminal type, so "253 1" agrees to the NE's echo and "252 24" declines to give a terminal
    // type.
    EXPECT_TRUE(Has(opts, "253 1"));
    EXPECT_TRUE(Has(opts, "253 3"));
    EXPECT_TRUE(Has(opts, "252 24"));
  } else {
    EXPECT_EQ((std::vector<std::string>{"admin"}), sim.Lines("auth"));
  }
}

// Takes one peer through three scripts. Each restart passes the same host key and ports, so the
// parameters made after the first start stay valid and the stored key still matches.
TEST_P(Session, TimeLimitsAndSizeLimitsEndTheExchange) {
  tolva_test::CliSimPeer sim;
  tolva_test::TempDir dir;
  // An NE that never prompts: the login's time limit.
  ASSERT_TRUE(sim.Start(R"({"user": "admin", "password": "secret",
                            "login": [{"send": "Welcome\r\n"}, {"hang": true}]})"));
  CliSessionParam p = Param(sim, GetParam(), dir);
  p.m_iLoginTimeoutMs = 800;
  CliSession quiet(p);
  EXPECT_EQ(CLI_ERR_TIMEOUT, quiet.Open());
  EXPECT_FALSE(quiet.IsOpen());

  // 1 MiB at login without a prompt: the size limit.
  ASSERT_TRUE(sim.Start(R"({"user": "admin", "password": "secret", "login": [{"flood": 1048576}]})", sim.HostKey(),
                        sim.TelnetPort(), sim.SshPort()));
  // Raised from 800 ms so that the size limit, not the clock, ends the next login. 64 KiB is a
  // sixteenth of the 1 MiB the peer sends.
  p.m_iLoginTimeoutMs = 10000;
  p.m_uMaxReceiveBytes = 64 * 1024;
  CliSession noisy(p);
  EXPECT_EQ(CLI_ERR_TOO_LARGE, noisy.Open());

  // The same within a command; a silent command runs into its time limit.
  ASSERT_TRUE(sim.Start(kScript, sim.HostKey(), sim.TelnetPort(), sim.SshPort()));
  CliSession s(p);
  ASSERT_EQ(CLI_OK, s.Open());
  std::string out;
  EXPECT_EQ(CLI_ERR_TOO_LARGE, s.RunCommand("flood", out));
  // What was read before the limit is still handed back: more than 32768 and at most 65536 bytes
  // here.
  EXPECT_LE(out.size(), p.m_uMaxReceiveBytes);
  EXPECT_GT(out.size(), p.m_uMaxReceiveBytes / 2);
  EXPECT_FALSE(s.IsOpen()) << "a stream out of step is closed";
  EXPECT_EQ(CLI_ERR_STATE, s.RunCommand("display version", out));
  // The session above was closed by its failure, so a new one is opened, now with a short command
  // limit.
  p.m_iCommandTimeoutMs = 800;
  CliSession t(p);
  ASSERT_EQ(CLI_OK, t.Open());
  EXPECT_EQ(CLI_ERR_TIMEOUT, t.RunCommand("silent", out));
  EXPECT_FALSE(t.IsOpen());
}

TEST_P(Session, PluginCallbackAnswersLoginAndVetsCommands) {
  tolva_test::CliSimPeer sim;
  tolva_test::TempDir dir;
  ASSERT_TRUE(sim.Start(R"({"user": "admin", "password": "secret", "echo": true,
    "login": [{"send": "\r\nUsername:"}, {"expect": "admin"}, {"send": "\r\nPassword:"}, {"expect": "secret"},
              {"send": "\r\nProceed? [Y/N]"}, {"expect": "Y"}, {"send": "\r\nNE1#"}],
    "sshLogin": [{"send": "\r\nProceed? [Y/N]"}, {"expect": "Y"}, {"send": "\r\nNE1#"}],
    "prompt": "\r\nNE1#", "commands": {"display short": "short answer\r\n"}})"));
  CliSessionParam p = Param(sim, GetParam(), dir);
  // Inside the plug-in's range of 1000 to 1999, so it returns a callback instead of null.
  p.m_ullNeId = 1500;
  // The plug-in is named twice on purpose. A search that went on after the first callback would
  // raise the created count by two.
  p.m_plugins = {"clitestplugin", "clitestplugin"};
  auto created = PluginFn<int (*)()>("CliTestPluginCreated");
  auto live = PluginFn<int (*)()>("CliTestPluginLive");
  ASSERT_TRUE(created && live);
  // The count is kept for the life of the loaded library and also rises for NE ids the plug-in
  // turns down. The test runs once per protocol, so it compares with a starting value and not with
  // zero.
  const int before = created();
  {
    CliSession s(p);
    ASSERT_EQ(CLI_OK, s.Open()) << sim.Log();
    ASSERT_NE(nullptr, s.Callback());
    EXPECT_EQ("clitestplugin", s.CallbackPlugin());
    EXPECT_EQ(before + 1, created()) << "the first callback ends the search";
    EXPECT_EQ(1, live());
    EXPECT_EQ("NE1#", s.Prompt());
    std::string out;
    // The callback returns -1 for "reload", and the command is dropped before anything is sent.
    // The stream is still at the prompt, which is why the session stays open, unlike after a
    // timeout.
    EXPECT_EQ(CLI_ERR_REFUSED, s.RunCommand("reload now", out));
    EXPECT_TRUE(s.IsOpen());
    // The script knows no command "short". The answer comes because the callback replaces the text
    // with "display short" before it is sent.
    ASSERT_EQ(CLI_OK, s.RunCommand("short", out));
    EXPECT_NE(std::string::npos, out.find("short answer"));
  }
  EXPECT_EQ(0, live()) << "the stack deletes the callback";
  EXPECT_TRUE(Has(sim.Lines("recv"), "Y"));
  EXPECT_FALSE(Has(sim.Lines("cmd"), "reload now"));
  EXPECT_TRUE(Has(sim.Lines("cmd"), "display short"));
}

TEST_P(Session, RefusedLogin) {
  tolva_test::CliSimPeer sim;
  tolva_test::TempDir dir;
  // The telnet script takes any line as the password and asks again, without ever showing a
  // prompt. The stack has to take the repeated question as a refusal, not wait for its time limit.
  ASSERT_TRUE(sim.Start(R"({"user": "admin", "password": "secret",
    "login": [{"send": "\r\nPassword:"}, {"read": true}, {"send": "\r\nPassword:"}, {"read": true},
              {"send": "\r\nPassword:"}, {"read": true}, {"hang": true}],
    "sshLogin": [{"send": "\r\nNE1>"}]})"));
  CliSessionParam p = Param(sim, GetParam(), dir);
  p.m_strPassword = "wrong-pw-7";
  // Emptied first because the text is global and the test runs twice. The sink is set before Open
  // and removed before the checks, so the log covers this login alone.
  g_hostLog.clear();
  ZetoHostLogSetSink(Sink);
  CliSession s(p);
  EXPECT_EQ(CLI_ERR_AUTH, s.Open());
  ZetoHostLogSetSink(nullptr);
  EXPECT_NE(std::string::npos, g_hostLog.find("login was refused")) << g_hostLog;
  EXPECT_EQ(std::string::npos, g_hostLog.find("wrong-pw-7")) << "no password in the log";
  if (GetParam() == CliProtocol::Ssh) {
    EXPECT_TRUE(Has(sim.Lines("auth-refused"), "admin"));
  }
}

// The lambda names the runs after the protocol, as in Cli/Session.RefusedLogin/Ssh, so one
// protocol can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Cli, Session, ::testing::Values(CliProtocol::Telnet, CliProtocol::Ssh),
                         [](const auto& info) { return info.param == CliProtocol::Ssh ? "Ssh" : "Telnet"; });

std::string StoredKey(const std::string& keyPath) {
  std::istringstream in(tolva_test::ReadFile(keyPath + ".pub"));
  std::string type, b64;
  in >> type >> b64;
  return b64;
}

// Follows one store through the policies in order: saved on first sight, known, changed and
// refused, then replaced. Each step relies on what the one before left in the file.
TEST(SshHostKey, FirstSeenSavedChangedRefusedByPolicy) {
  tolva_test::CliSimPeer sim;
  tolva_test::TempDir dir;
  ASSERT_TRUE(sim.Start(kScript));
  CliSessionParam p = Param(sim, CliProtocol::Ssh, dir);
  const std::string host = ZetoCli::KnownHostsStore::HostName("127.0.0.1", sim.SshPort());
  {
    CliSession s(p);
    ASSERT_EQ(CLI_OK, s.Open());
  }
  const std::string first = StoredKey(sim.HostKey());
  EXPECT_NE(std::string::npos, tolva_test::ReadFile(p.m_strKnownHostsFile).find(host + " ssh-ed25519 " + first));
  {
    CliSession again(p);
    EXPECT_EQ(CLI_OK, again.Open()) << "a known key";
  }

  // The NE comes back with another key on the same port.
  const size_t logins = sim.Lines("auth").size();
  ASSERT_TRUE(
      sim.Start(kScript, tolva_test::MakeSshHostKey(sim.Dir().Path(), "other"), sim.TelnetPort(), sim.SshPort()));
  {
    CliSession changed(p);
    EXPECT_EQ(CLI_ERR_HOSTKEY, changed.Open());
    EXPECT_EQ(logins, sim.Lines("auth").size()) << "no password goes to a host with a changed key";
  }
  EXPECT_NE(std::string::npos, tolva_test::ReadFile(p.m_strKnownHostsFile).find(first)) << "the store is unchanged";
  // Does more than let the session in: the new key takes the place of the old one in the store, as
  // the two searches below show.
  p.m_strHostKeyPolicy = "accept-all";
  {
    CliSession accepted(p);
    EXPECT_EQ(CLI_OK, accepted.Open());
  }
  EXPECT_EQ(std::string::npos, tolva_test::ReadFile(p.m_strKnownHostsFile).find(first)) << "replaced";
  EXPECT_NE(std::string::npos, tolva_test::ReadFile(p.m_strKnownHostsFile).find(StoredKey(sim.HostKey())));
  p.m_strHostKeyPolicy = "whatever";
  CliSession bad(p);
  // A policy name that is not known ends Open with an error. It does not fall back to the default,
  // although the parser sets SaveNew for it.
  EXPECT_EQ(CLI_ERR_PARAM, bad.Open());

  // The policy and the store from the settings: "refuse-new" turns away a first-seen key.
  const std::string store = dir.File("from-setting/known_hosts");
  const std::string conf = dir.File("deploy.json");
  // The path is set between two raw strings: the first ends with its opening quote, the second
  // starts with the closing one.
  tolva_test::WriteFile(conf, R"({"settings": {"zeto": {"cli": {"hostKeyPolicy": "refuse-new", "knownHostsFile": ")" +
                                  store + R"("}}}})");
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));
  // Both fields must be empty for the settings to apply. A leftover "whatever" would give
  // CLI_ERR_PARAM instead.
  p.m_strHostKeyPolicy.clear();
  p.m_strKnownHostsFile.clear();
  CliSession strict(p);
  EXPECT_EQ(CLI_ERR_HOSTKEY, strict.Open());
  // A refused key leaves no trace: the store file is not even created.
  EXPECT_FALSE(tolva_test::FileExists(store));
  EXPECT_EQ(ZetoCli::HostKeyPolicy::RefuseNew, ZetoCli::ConfiguredHostKeyPolicy());
  // The reader is shared by the whole process, so loading an empty object takes "refuse-new" away
  // again. Tests that run later would otherwise refuse first-seen keys.
  tolva_test::WriteFile(conf, "{}");
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));
  EXPECT_EQ(ZetoCli::HostKeyPolicy::SaveNew, ZetoCli::ConfiguredHostKeyPolicy());
}

}  // namespace
