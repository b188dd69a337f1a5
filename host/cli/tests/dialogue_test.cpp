// The access stack's answers to an NE that pages its output, logs in with SSH
// keyboard-interactive, or asks login questions without end; the NE is the
// test command line (tolva-sim-cli).
#include <gtest/gtest.h>

#include <algorithm>

#include "CliSession.h"
#include "CliSimPeer.h"
#include "CliTestSession.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoHostLog.h"

namespace {

using clitest::Param;
using ZetoCli::CliSession;

// Runs whole CLI sessions against a simulated NE and compares three views of each: the result
// codes and output of CliSession, the NE's transcript read with sim.Lines, and the host log
// gathered here through Sink. Transcript and settings outlive a single case, so cases count
// transcript lines from a mark taken before they start, and tests that load settings put "{}" back
// at the end. g_hostLog is cleared and the sink installed just before a login whose messages
// matter.
std::string g_hostLog;
void Sink(int, const char* component, const char* text) { g_hostLog += std::string(component) + ": " + text + "\n"; }

// Loads a deployment file whose "settings" are `settingsJson` ("{}": none).
void LoadSettings(const tolva_test::TempDir& dir, const std::string& settingsJson) {
  const std::string conf = dir.File("deploy.json");
  // The JSON is inserted as it stands, so `settingsJson` must be a complete object.
  tolva_test::WriteFile(conf, "{\"settings\": " + settingsJson + "}");
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));
}

// Pages in three styles: a line of its own overwritten with backspaces,
// one erased with cursor moves, the KLD one; then a page of another NE's
// style and one that comes back for ever.
const char* const kPagingScript = R"js({
  "user": "admin", "password": "secret", "echo": true,
  "login": [{"send": "\r\nUsername:"}, {"expect": "admin"}, {"send": "\r\nPassword:"}, {"expect": "secret"},
            {"send": "\r\nNE1>"}],
  "sshLogin": [{"send": "\r\nNE1>"}],
  "prompt": "\r\nNE1>",
  "commands": {
    "display config": [{"send": "line 1\r\nline 2\r\n"}, {"pager": "--More--"}, {"send": "line 3\r\n"},
                       {"pager": "  ---- More ----", "erase": "\u001b[16D                \u001b[16D"},
                       {"send": "  indented 4\r\n"}, {"pager": "More ( Press 'Q' to break )", "erase": "\r\u001b[K"},
                       {"send": "line 5\r\n"}],
    "custom": [{"send": "one\r\n"}, {"pager": "[next page]"}, {"send": "two\r\n"}],
    "forever": [{"send": "start\r\n"}, {"pager": " --More-- ", "repeat": true}]}})js";

// The parameter is the protocol, so every paging test covers both the telnet and the SSH login.
class Paging : public ::testing::TestWithParam<CliProtocol> {};

// One simulated NE serves all cases, each with a new session. The three default-style pagers of
// "display config" must cost three spaces and leave no trace in the output, while "  indented 4"
// keeps its leading blanks although a pager was erased just before it.
TEST_P(Paging, PagesTurnedWithASpaceAndCutFromTheOutput) {
  tolva_test::CliSimPeer sim;
  ASSERT_TRUE(sim.Start(kPagingScript)) << sim.Log();
  tolva_test::TempDir dir;
  struct Case {
    const char* what;
    std::vector<std::string> prompts;  // the session's pager prompts
    const char* settings;              // the deployment settings
    const char* command;
    int rc;
    const char* want;  // the output between the echo and the prompt
    size_t pages;      // spaces the NE saw
  } cases[] = {
      {"default prompts",
       {},
       "{}",
       "display config",
       CLI_OK,
       "line 1\r\nline 2\r\nline 3\r\n  indented 4\r\nline 5\r\n",
       3},
      {"prompts of the session", {"[next page]"}, "{}", "custom", CLI_OK, "one\r\ntwo\r\n", 1},
      {"prompts of the setting",
       {},
       R"({"zeto": {"cli": {"pagerPrompts": "|[next page]"}}})",
       "custom",
       CLI_OK,
       "one\r\ntwo\r\n",
       1},
      {"paging turned off", {}, R"({"zeto": {"cli": {"pagerPrompts": ""}}})", "display config", CLI_ERR_TIMEOUT, "", 0},
      {"a page for ever", {}, "{}", "forever", CLI_ERR_TOO_LARGE, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadSettings(dir, c.settings);
    CliSessionParam p = Param(sim, GetParam(), dir);
    p.m_pagerPrompts = c.prompts;
    // Short, because the case with paging turned off has to run into this timeout: the NE waits at
    // its first pager and no key is sent.
    p.m_iCommandTimeoutMs = 1500;
    // Small enough for the endless pager to reach it soon, and far above what the other commands
    // send.
    p.m_uMaxReceiveBytes = 16 * 1024;
    CliSession s(p);
    ASSERT_EQ(CLI_OK, s.Open()) << sim.Log();
    EXPECT_EQ("NE1>", s.Prompt());
    // The NE's transcript grows over all cases, so only keys after this mark belong to the current
    // one.
    const size_t keysBefore = sim.Lines("key").size();
    std::string out;
    ASSERT_EQ(c.rc, s.RunCommand(c.command, out)) << out;
    const std::vector<std::string> keys = sim.Lines("key");
    // Nearly everything "forever" sends is pager text that is cut from the output, so the limit
    // can only be reached if it counts received bytes and not kept ones. Exceeding it also closes
    // the session.
    if (c.rc == CLI_ERR_TOO_LARGE) {
      EXPECT_GT(keys.size() - keysBefore, 100u) << "pages turned until the size limit";
      EXPECT_FALSE(s.IsOpen());
      EXPECT_EQ(std::string::npos, out.find("--More--"));
      continue;
    }
    EXPECT_EQ(c.pages, keys.size() - keysBefore);
    EXPECT_TRUE(std::all_of(keys.begin() + static_cast<long>(keysBefore), keys.end(),
                            [](const std::string& k) { return k == "space"; }));
    // After a timeout the NE still stands at its pager, so there is no complete output to compare.
    if (c.rc != CLI_OK) continue;
    const std::string head = std::string(c.command) + "\r\n";
    // The NE echoes the command, so the output begins with the command line; the rest is the text
    // without pagers, then the prompt.
    ASSERT_EQ(0u, out.find(head)) << out;
    EXPECT_EQ(std::string(c.want) + "\r\nNE1>", out.substr(head.size()));
    // A space too many or unread text from the first run would show up in this second answer. The
    // full comparison also shows that `out` is replaced, not appended to.
    ASSERT_EQ(CLI_OK, s.RunCommand(c.command, out)) << "the next command is in step";
    EXPECT_EQ(head + c.want + "\r\nNE1>", out);
  }
  // The settings reader is one instance for the whole process, so later tests would otherwise
  // inherit the last case's settings.
  LoadSettings(dir, "{}");
}

// The pager stands between the login and the first prompt. Open has to turn it to reach "NE1>", as
// the second notice and the prompt come only after the space.
TEST_P(Paging, PagedLoginTextTurnedBeforeTheLogin) {
  tolva_test::CliSimPeer sim;
  ASSERT_TRUE(sim.Start(R"js({
    "user": "admin", "password": "secret", "echo": true,
    "login": [{"send": "\r\nUsername:"}, {"expect": "admin"}, {"send": "\r\nPassword:"}, {"expect": "secret"},
              {"include": "motd"}],
    "sshLogin": [{"include": "motd"}],
    "motd": [{"send": "\r\nNotice 1\r\n"}, {"pager": "--More--"}, {"send": "Notice 2\r\nNE1>"}],
    "prompt": "\r\nNE1>", "commands": {"display short": "short answer\r\n"}})js"))
      << sim.Log();
  tolva_test::TempDir dir;
  CliSession s(Param(sim, GetParam(), dir));
  ASSERT_EQ(CLI_OK, s.Open()) << sim.Log();
  EXPECT_EQ("NE1>", s.Prompt());
  EXPECT_EQ((std::vector<std::string>{"space"}), sim.Lines("key"));
  std::string out;
  ASSERT_EQ(CLI_OK, s.RunCommand("display short", out));
  EXPECT_EQ("display short\r\nshort answer\r\n\r\nNE1>", out);
  // The NE must have seen only the real command: a space sent at the prompt rather than at the
  // pager could turn up here.
  EXPECT_EQ((std::vector<std::string>{"display short"}), sim.Lines("cmd"));
}

INSTANTIATE_TEST_SUITE_P(Cli, Paging, ::testing::Values(CliProtocol::Telnet, CliProtocol::Ssh),
                         [](const auto& info) { return info.param == CliProtocol::Ssh ? "Ssh" : "Telnet"; });

// Each entry of `answers` is the number of answers sent in one round: {"2", "2"} is two rounds of
// two prompts. An empty list means that the login was given up before anything was sent, as with a
// shown prompt or a token question. The endless case expects eight entries, the value of
// kKbdintRounds.
TEST(SshKeyboardInteractive, PasswordPromptsAnsweredOthersRefused) {
  struct Case {
    const char* what;
    const char* auth;  // script members of the SSH login
    const char* password;
    int rc;
    std::vector<std::string> answers;  // answer counts the NE got, one per round
    const char* logged;                // in the host log
  } cases[] = {
      {"keyboard-interactive only", R"("sshAuth": ["keyboard-interactive"])", "secret", CLI_OK, {"1"}, ""},
      {"password refused, keyboard-interactive offered",
       R"("sshAuth": ["password", "keyboard-interactive"], "refusePassword": true)",
       "secret",
       CLI_OK,
       {"1"},
       ""},
      {"two rounds, two hidden password prompts",
       R"("sshAuth": ["keyboard-interactive"], "kbdintRounds": 2,
          "kbdintPrompts": [{"prompt": "Password: "}, {"prompt": "Confirm password: "}])",
       "secret",
       CLI_OK,
       {"2", "2"},
       ""},
      {"a wrong password",
       R"("sshAuth": ["keyboard-interactive"])",
       "wrong-pw-7",
       CLI_ERR_AUTH,
       {"1"},
       "login of admin"},
      {"a shown prompt",
       R"("sshAuth": ["keyboard-interactive"], "kbdintPrompts": [{"prompt": "Password: ", "echo": true}])",
       "secret",
       CLI_ERR_AUTH,
       {},
       "no password question"},
      {"a question that is no password",
       R"("sshAuth": ["keyboard-interactive"], "kbdintPrompts": [{"prompt": "Token code: ", "answer": "123"}])",
       "secret",
       CLI_ERR_AUTH,
       {},
       "Token code"},
      {"rounds without end",
       R"("sshAuth": ["keyboard-interactive"], "kbdintRounds": 1000)",
       "secret",
       CLI_ERR_AUTH,
       {"1", "1", "1", "1", "1", "1", "1", "1"},
       "still asks after 8 rounds"},
      {"no method the stack has", R"("sshAuth": ["publickey"])", "secret", CLI_ERR_AUTH, {}, "neither password nor"},
  };
  tolva_test::CliSimPeer sim;
  tolva_test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The restarted NE gets the previous host key and ports back, so it still matches the entry
    // that the first login saved in the known-hosts file; the cases then differ only in their
    // login methods.
    ASSERT_TRUE(sim.Start(std::string(R"({"user": "admin", "password": "secret", )") + c.auth +
                              R"(, "sshLogin": [{"send": "\r\nNE1>"}], "prompt": "\r\nNE1>",
                                 "commands": {"display version": "Version 8.1\r\n"}})",
                          sim.HostKey(), sim.TelnetPort(), sim.SshPort()))
        << sim.Log();
    CliSessionParam p = Param(sim, CliProtocol::Ssh, dir);
    p.m_strPassword = c.password;
    // The transcript is kept over restarts: only this case's lines count.
    const size_t answersBefore = sim.Lines("kbdint-answers").size(), authBefore = sim.Lines("auth").size();
    // Returns the lines of one kind added after the mark `before`.
    auto since = [&sim](const char* kind, size_t before) {
      const std::vector<std::string> all = sim.Lines(kind);
      return std::vector<std::string>(all.begin() + static_cast<long>(before), all.end());
    };
    g_hostLog.clear();
    ZetoHostLogSetSink(Sink);
    CliSession s(p);
    const int rc = s.Open();
    // The sink is removed before the checks, so g_hostLog holds what was logged up to the end of
    // Open and nothing from the later command or the close.
    ZetoHostLogSetSink(nullptr);
    EXPECT_EQ(c.rc, rc) << g_hostLog;
    EXPECT_EQ(c.answers, since("kbdint-answers", answersBefore));
    EXPECT_NE(std::string::npos, g_hostLog.find(c.logged)) << g_hostLog;
    // Looks for the password this case used, so a refused one must stay out of the log as well.
    EXPECT_EQ(std::string::npos, g_hostLog.find(c.password)) << "no password in the log";
    if (c.rc != CLI_OK) {
      // The NE notes an "auth" line for a completed login only, so a failed case must add none.
      EXPECT_TRUE(since("auth", authBefore).empty());
      continue;
    }
    EXPECT_EQ((std::vector<std::string>{"admin"}), since("auth", authBefore));
    std::string out;
    ASSERT_EQ(CLI_OK, s.RunCommand("display version", out));
    EXPECT_NE(std::string::npos, out.find("Version 8.1")) << out;
  }
}

// The test plug-in answers "Proceed? [Y/N]" with "Y"; this NE asks it for ever.
TEST(PluginLogin, RepliesWithoutEndStopAtTheReplyLimit) {
  tolva_test::CliSimPeer sim;
  tolva_test::TempDir dir;
  // "ask" includes itself after each "Y", so the question never ends and only the session's own
  // limit can stop the login.
  ASSERT_TRUE(sim.Start(R"({"user": "admin", "password": "secret",
    "login": [{"send": "\r\nUsername:"}, {"expect": "admin"}, {"send": "\r\nPassword:"}, {"expect": "secret"},
              {"include": "ask"}],
    "sshLogin": [{"include": "ask"}],
    "ask": [{"send": "\r\nProceed? [Y/N]"}, {"expect": "Y"}, {"include": "ask"}]})"))
      << sim.Log();
  // A session limit above 0 is used as it is; 0 leaves it to the setting. "3" gives 3 replies,
  // while "many", which is no number, and a missing setting both give 32.
  struct Case {
    CliProtocol proto;
    int limit;             // of the session
    const char* settings;  // the deployment settings
    size_t replies;
  } cases[] = {
      {CliProtocol::Telnet, 5, "{}", 5},
      {CliProtocol::Ssh, 0, R"({"zeto": {"cli": {"maxLoginReplies": "3"}}})", 3},
      {CliProtocol::Ssh, 0, R"({"zeto": {"cli": {"maxLoginReplies": "many"}}})", 32},
      {CliProtocol::Telnet, 0, "{}", 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.limit) + " " + c.settings);
    LoadSettings(dir, c.settings);
    CliSessionParam p = Param(sim, c.proto, dir);
    p.m_ullNeId = 1500;  // the test plug-in's range
    p.m_iMaxLoginReplies = c.limit;
    // Generous, so that the reply limit and not the clock ends the login, even with 32 replies.
    p.m_iLoginTimeoutMs = 60000;
    const size_t before = sim.Lines("recv").size();
    g_hostLog.clear();
    ZetoHostLogSetSink(Sink);
    CliSession s(p);
    EXPECT_EQ(CLI_ERR_LOGIN_ROUNDS, s.Open());
    ZetoHostLogSetSink(nullptr);
    EXPECT_FALSE(s.IsOpen());
    EXPECT_NE(std::string::npos, g_hostLog.find("without ending the login")) << g_hostLog;
    const std::vector<std::string> recv = sim.Lines("recv");
    // Over telnet the user name and password are typed as lines and show up in "recv" too; over
    // SSH they are part of the protocol. With a limit of 5 over telnet the NE sees 5 + 2 = 7
    // lines, five of them "Y".
    const size_t logins = c.proto == CliProtocol::Telnet ? 2 : 0;
    EXPECT_EQ(c.replies + logins, recv.size() - before);
    EXPECT_EQ(static_cast<long>(c.replies), std::count(recv.begin() + static_cast<long>(before), recv.end(), "Y"));
  }
  // Removes the reply limit of the last case's file from the shared settings reader.
  LoadSettings(dir, "{}");
}

}  // namespace
