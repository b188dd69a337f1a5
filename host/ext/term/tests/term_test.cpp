// The telnet and secure-telnet clients against the NE stand-in (telnet NEs
// on 127.0.0.x) and a private sshd whose ForceCommand runs the stand-in's CLI.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <sstream>

#include "CSSHWrapper.h"
#include "Telnet.h"
#include "BootTestSupport.h"
#include "TestSupport.h"

namespace {

// The second text is a prefix of the first, so the rows using it also show that the dialogue is
// chosen by the whole version text and not by its beginning.
const char kD018[] = "DLXV3R001M06B01D018";
const char kBase[] = "DLXV3R001M06B01";

struct Nes {
  tolva_test::TempDir dir;
  tolva_test::ChildProcess proc;
  int port = 0;
  bool ok = false;
  std::string config;
  Nes() {
    port = tolva_test::FreePort();
    config = dir.File("nes.json");
    // The configuration has to exist before the process is started with its path.
    Write("");
    const std::string ready = dir.File("ready");
    if (!proc.Start({tolva_test::BinaryPath("tolva-sim-ne-telnet"), "--config", config, "--ready", ready}, {},
                    dir.File("nesim.out")))
      return;
    // Waits up to 500 times 10 ms, about 5 s, for the ready file.
    for (int i = 0; i < 500 && !tolva_test::FileExists(ready); ++i) usleep(10000);
    ok = tolva_test::FileExists(ready);
  }
  // NE1 (D018 dialogue), NE2 (older dialogue), NE3 password only, NE4 no
  // login; `fault` applies to NE1.
  void Write(const std::string& fault) {
    auto ne = [&](int n, const char* dialogue, const char* auth, const std::string& f) {
      return R"({"name": "NE)" + std::to_string(n) + R"(", "address": "127.0.0.)" + std::to_string(n + 1) +
             R"(", "port": )" + std::to_string(port) + R"(, "dialogue": ")" + dialogue + R"(", "auth": ")" + auth +
             R"(", "user": "root", "password": "Pw-1", "enablePassword": "En-2", "fault": ")" + f + R"("})";
    };
    tolva_test::WriteFile(config, R"({"nes": [)" + ne(1, kD018, "user-password", fault) + "," +
                                      ne(2, kBase, "user-password", "") + "," + ne(3, kBase, "password", "") + "," +
                                      ne(4, kBase, "none", "") + "]}");
  }
  ~Nes() {
    proc.Signal(SIGTERM);
    proc.Wait(5000);
  }
};

// Started on first use and kept until the test program exits, so callers share one process and one
// port.
Nes& TheNes() {
  static Nes n;
  return n;
}

CParameter Para(int ne, const char* version, const std::string& user, const std::string& password) {
  CParameter p;
  p.m_strHost = "127.0.0." + std::to_string(ne + 1);
  p.m_iPort = TheNes().port;
  p.m_strNeVersion = version;
  p.m_strUser = user;
  p.m_strPassword = password;
  // A short wait keeps the rows that must time out to about 2 s each.
  p.m_iWaitSeconds = 2;
  return p;
}

// Login, then the enable step as the login test runs it.
struct Outcome {
  // 99 is no result code of the client; it marks a step that was not reached.
  int login = 99, judge = 99, enable = 99;
  std::string prompt;
};
Outcome LoginAndEnable(TermClient& c, const CParameter& p, const std::string& level, const std::string& enablePwd) {
  Outcome o;
  o.login = c.Login(p);
  if (o.login != 0) return o;
  c.GetText(o.prompt);
  // JudgeEnable replaces the text with the command, so it works on a copy and o.prompt keeps the
  // login prompt.
  std::string text = o.prompt;
  int mode = -1;
  o.judge = c.JudgeEnable(level, text, mode);
  if (o.judge == 0) o.enable = c.EnterEnableMod(text, enablePwd, mode);
  std::string after;
  c.GetText(after);
  // The prompt is replaced only after a successful enable; otherwise the one from the login stays.
  if (o.enable == 0) o.prompt = after;
  c.Close();
  return o;
}

}  // namespace

TEST(TelnetClient, DialoguesByVersionAndFaults) {
  Nes& n = TheNes();
  ASSERT_TRUE(n.ok) << tolva_test::ReadFile(n.dir.File("nesim.out"));
  // Each row gives the NE, what the client is told, and the expected result of the three steps,
  // with 99 after the first failure. In "dialogue of another version" the client waits for
  // "login:" while NE1 asks "Username:"; that line is never recognised, so the result is a
  // time-out and not a refusal. An empty level sends plain "enable", and level 16 fails in
  // JudgeEnable before anything is sent.
  struct Case {
    const char* what;
    int ne;
    const char* version;
    const char* user;
    const char* password;
    const char* fault;
    const char* level;
    const char* enablePwd;
    int login, judge, enable;
  } cases[] = {
      {"D018 dialogue, enable", 1, kD018, "root", "Pw-1", "", "15", "En-2", 0, 0, 0},
      {"older dialogue", 2, kBase, "root", "Pw-1", "", "", "En-2", 0, 0, 0},
      {"password only", 3, kBase, "", "Pw-1", "", "3", "En-2", 0, 0, 0},
      {"no login", 4, kBase, "", "", "", "1", "En-2", 0, 0, 0},
      {"wrong password", 2, kBase, "root", "nope", "", "", "", TERM_ERR_AUTH, 99, 99},
      {"wrong user", 2, kBase, "admin", "Pw-1", "", "", "", TERM_ERR_AUTH, 99, 99},
      {"refused by the NE", 1, kD018, "root", "Pw-1", "wrong-password", "", "", TERM_ERR_AUTH, 99, 99},
      {"no user to give", 2, kBase, "", "Pw-1", "", "", "", TERM_ERR_PARAM, 99, 99},
      {"dialogue of another version", 1, kBase, "root", "Pw-1", "", "", "", TERM_ERR_TIMEOUT, 99, 99},
      {"silence", 1, kD018, "root", "Pw-1", "silence", "", "", TERM_ERR_TIMEOUT, 99, 99},
      {"garbage", 1, kD018, "root", "Pw-1", "garbage", "", "", TERM_ERR_PROTOCOL, 99, 99},
      {"closed at once", 1, kD018, "root", "Pw-1", "close", "", "", TERM_ERR_CLOSED, 99, 99},
      {"wrong enable password", 2, kBase, "root", "Pw-1", "", "15", "bad", 0, 0, TERM_ERR_ENABLE},
      {"bad level", 2, kBase, "root", "Pw-1", "", "16", "En-2", 0, TERM_ERR_ENABLE, 99},
  };
  for (const Case& c : cases) {
    n.Write(c.fault);
    // The constructor gets the same parameters that Login copies in again, so both places must
    // agree on the NE of the row.
    Telnet t(Para(c.ne, c.version, c.user, c.password));
    const auto start = std::chrono::steady_clock::now();
    const Outcome o = LoginAndEnable(t, Para(c.ne, c.version, c.user, c.password), c.level, c.enablePwd);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(c.login, o.login) << c.what;
    EXPECT_EQ(c.judge, o.judge) << c.what;
    EXPECT_EQ(c.enable, o.enable) << c.what;
    // Only rows that end in privileged mode have a known final prompt, such as "NE1#".
    if (c.enable == 0) {
      EXPECT_EQ("NE" + std::to_string(c.ne) + "#", o.prompt) << c.what;
    }
    // A silent NE ends within the wait of the parameters (2 s) and a margin.
    EXPECT_LT(took, std::chrono::seconds(10)) << c.what;
  }
  // Clears the last fault, since the process and its file are shared beyond this loop.
  n.Write("");
  // Parameters that make no session, and a port where nothing listens.
  CParameter bad = Para(1, kD018, "root", "Pw-1");
  // An empty address fails the parameter check in Login, before a socket is opened.
  bad.m_strHost = "";
  Telnet t1(bad);
  EXPECT_EQ(TERM_ERR_PARAM, t1.Login(bad));
  bad = Para(1, kD018, "root", "Pw-1");
  // The address stays valid and only the port changes, so the failure has to come from the connect
  // itself.
  bad.m_iPort = tolva_test::FreePort();
  Telnet t2(bad);
  EXPECT_EQ(TERM_ERR_CONNECT, t2.Login(bad));
}

// Already privileged: JudgeEnable answers mode 0 and EnterEnableMod sends
// nothing.
TEST(TelnetClient, JudgeEnableOnPrompts) {
  // Default parameters are enough, as JudgeEnable looks only at its arguments and needs no
  // connection.
  CParameter p;
  Telnet t(p);
  // The failing rows expect mode -1 and the unchanged prompt, which pins down that JudgeEnable
  // writes neither output on an error. The "NE1#" row shows that the command is built even when
  // mode 0 makes it unnecessary.
  struct Case {
    std::string prompt, level;
    int rc, mode;
    std::string command;
  } cases[] = {{"NE1>", "15", 0, 1, "enable 15"},
               {"NE1#", "", 0, 0, "enable"},
               {"NE1$", "1", TERM_ERR_ENABLE, -1, "NE1$"},
               {"NE1>", "x", TERM_ERR_ENABLE, -1, "NE1>"},
               {"", "1", TERM_ERR_ENABLE, -1, ""}};
  for (const Case& c : cases) {
    // The text is both input and output, so every row starts from a fresh copy of its prompt.
    std::string text = c.prompt;
    int mode = -1;
    EXPECT_EQ(c.rc, t.JudgeEnable(c.level, text, mode)) << c.prompt;
    EXPECT_EQ(c.mode, mode) << c.prompt;
    EXPECT_EQ(c.command, text) << c.prompt;
  }
  EXPECT_EQ(0, t.EnterEnableMod("enable", "x", 0)) << "nothing to do in mode 0, even without a connection";
}

// A private sshd with its own host key and two client keys, all in a temporary directory. `ok`
// becomes true only at the end of the constructor, so an early return leaves it false.
struct Sshd {
  tolva_test::TempDir dir;
  tolva_test::ChildProcess proc;
  int port = 0;
  std::string clientKey, hostLine, user, nesConfig;
  bool ok = false;
  // Logins get the telnet NE stand-in's command line of NE "SNE".
  Sshd() {
    const std::string d = dir.Path();
    // client_key has no password and locked_key has one, for the two ways Connect can import a
    // private key.
    if (!tolva_test::MakeSshKey(d + "/host_key") || !tolva_test::MakeSshKey(d + "/client_key") ||
        !tolva_test::MakeSshKey(d + "/locked_key", "Key-Pass"))
      return;
    // Both public keys are authorised, so a login with locked_key can fail only on the client's
    // side, when its password is wrong.
    tolva_test::WriteFile(d + "/authorized_keys",
                          tolva_test::ReadFile(d + "/client_key.pub") + tolva_test::ReadFile(d + "/locked_key.pub"));
    nesConfig = d + "/nes.json";
    // This NE is reached through sshd and not over telnet, so the entry has no address, port or
    // login, only the name and the enable password.
    tolva_test::WriteFile(nesConfig, R"({"nes": [{"name": "SNE", "enablePassword": "En-2"}]})");
    port = tolva_test::FreePort();
    if (!tolva_test::StartSshd(proc, d, port,
                               "ForceCommand " + tolva_test::BinaryPath("tolva-sim-ne-telnet") + " --config " +
                                   nesConfig + " --cli SNE\n"))
      return;
    clientKey = tolva_test::ReadFile(d + "/client_key");
    hostLine = tolva_test::ReadFile(d + "/host_key.pub");
    // The login name is that of the account running the tests.
    user = tolva_test::UserName();
    ok = true;
  }
  ~Sshd() {
    // Without a started process there is nothing to signal.
    if (proc.Pid() > 0) {
      proc.Signal(SIGTERM);
      proc.Wait(5000);
    }
  }
};

TEST(SecureTelnetClient, AgainstSshd) {
  Sshd d;
  ASSERT_TRUE(d.ok) << tolva_test::ReadFile(d.dir.File("sshd.log"));
  // Has to be set before the first login, so that the host-key store is created in the temporary
  // directory and not in a real installation.
  setenv("APP_ROOT", d.dir.File("root").c_str(), 1);  // the NE host-key store lives under it
  const std::string knownHosts = d.dir.File("root/var/cli/known_hosts");
  // Parameters of a login that works; the cases below each change what they need from a fresh
  // copy.
  auto para = [&] {
    CParameter p;
    p.m_strHost = "127.0.0.1";
    p.m_iPort = d.port;
    p.m_strUser = d.user;
    p.m_strPrivateKey = d.clientKey;
    p.m_iSecure = 1;
    p.m_iWaitSeconds = 5;
    return p;
  };
  {
    // The store is still empty here, so this login also covers the first-seen key, and the checks
    // after it need the entry it saves.
    CSSHWrapper c(para());
    const Outcome o = LoginAndEnable(c, para(), "15", "En-2");
    EXPECT_EQ(0, o.login);
    EXPECT_EQ(0, o.judge);
    EXPECT_EQ(0, o.enable);
    EXPECT_EQ("SNE#", o.prompt);
  }
  // The first-seen key was saved; a store naming another key for the host
  // refuses the server.
  const std::string saved = tolva_test::ReadFile(knownHosts);
  // The public key line is "<type> <base64> <comment>"; the stream takes the first two words and
  // leaves the comment.
  std::istringstream hostLine(d.hostLine);
  std::string hostType, hostBody;
  hostLine >> hostType >> hostBody;
  EXPECT_NE(std::string::npos, saved.find(hostBody)) << saved;
  {
    // With an expected key the store is not consulted, so this login succeeds on the comparison
    // alone.
    CParameter p = para();
    p.m_strExpectedHostKey = d.hostLine;
    CSSHWrapper c(p);
    EXPECT_EQ(0, c.Login(p)) << "the expected server key";
  }
  std::string other;
  // This key pair is unknown to both sides. It serves as a wrong server key, as a client key that
  // is not authorised, and below as the changed key in the store.
  ASSERT_EQ(0, tolva_test::RunToEnd({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", d.dir.File("other")}, {},
                                    "/dev/null", 30000, other));
  // The server key is already in the store at this point, so rows without an expected key pass the
  // host-key check and reach the step they are about. The wrong key password fails while the key
  // is imported, before authentication starts; the missing user fails before a session is created.
  struct Case {
    const char* what;
    std::function<void(CParameter&)> change;
    int rc;
  } cases[] = {
      {"another server key",
       [&](CParameter& p) { p.m_strExpectedHostKey = tolva_test::ReadFile(d.dir.File("other.pub")); }, TERM_ERR_AUTH},
      {"key with its password",
       [&](CParameter& p) {
         p.m_strPrivateKey = tolva_test::ReadFile(d.dir.File("locked_key"));
         p.m_strPrivateKeyPwd = "Key-Pass";
       },
       0},
      {"key with a wrong password",
       [&](CParameter& p) {
         p.m_strPrivateKey = tolva_test::ReadFile(d.dir.File("locked_key"));
         p.m_strPrivateKeyPwd = "wrong";
       },
       TERM_ERR_AUTH},
      {"wrong password, no key",
       [](CParameter& p) {
         // With the key removed, Connect goes straight to the password; with it left in place the
         // login would succeed without trying the password.
         p.m_strPrivateKey.clear();
         p.m_strPassword = "not-the-password";
       },
       TERM_ERR_AUTH},
      {"a key sshd does not know",
       [&](CParameter& p) { p.m_strPrivateKey = tolva_test::ReadFile(d.dir.File("other")); }, TERM_ERR_AUTH},
      {"closed port", [](CParameter& p) { p.m_iPort = tolva_test::FreePort(); }, TERM_ERR_CONNECT},
      {"no user", [](CParameter& p) { p.m_strUser.clear(); }, TERM_ERR_PARAM},
  };
  // Each row gets its own client and parameters, so no change carries over to the next.
  for (const Case& c : cases) {
    CParameter p = para();
    c.change(p);
    CSSHWrapper w(p);
    EXPECT_EQ(c.rc, w.Login(p)) << c.what;
    w.Close();
  }
  // A store that names another key for this server refuses it.
  std::istringstream otherLine(tolva_test::ReadFile(d.dir.File("other.pub")));
  std::string otherType, otherBody;
  otherLine >> otherType >> otherBody;
  // Replaces the whole store with one line for this address and port, in the "[address]:port" form
  // used for ports other than 22. The saved good key is gone, so the server's real key no longer
  // matches and must be refused.
  tolva_test::WriteFile(knownHosts, "[127.0.0.1]:" + std::to_string(d.port) + " " + otherType + " " + otherBody + "\n");
  {
    CSSHWrapper w(para());
    EXPECT_EQ(TERM_ERR_AUTH, w.Login(para())) << "a changed server key";
  }
  // The factory only builds the object and does not connect, so checking the type needs no server.
  auto made = NewTermClient(para());
  EXPECT_NE(nullptr, dynamic_cast<CSSHWrapper*>(made.get()));
  CParameter plain = para();
  plain.m_iSecure = 0;
  EXPECT_NE(nullptr, dynamic_cast<Telnet*>(NewTermClient(plain).get()));
}
