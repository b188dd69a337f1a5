// The router callback's text rules and login decisions, as tables.
#include <gtest/gtest.h>

#include "RouterProtocolCallback.h"

namespace {

using ROUTER::CProtocolCallbackImpl;
using ZetoCli::HostKeyPolicy;

std::string S(const char* text, size_t n) { return std::string(text, n); }

TEST(RouterRules, CheckPacket) {
  struct {
    std::string packet, prompt;
    int want;
  } cases[] = {
      {"Router>", ">", 0},
      {"Router>  \r\n\t", ">", 0},
      {"Router>\x1b\x07", ">", 0},  // control characters after the prompt
      {"Router>x", ">", -1},
      {"a>b>", ">", 0},  // the last occurrence counts
      {"a>b> x", ">", -1},
      {"no prompt", ">", -1},
      {"Router>\x7f", ">", -1},      // DEL is not a control character here
      {S("Router>\0", 8), ">", -1},  // nor is NUL
      {"", ">", -1},
      {"x:~#", ":~#", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, CProtocolCallbackImpl::CheckPacket(c.packet, c.prompt)) << c.packet;
}

TEST(RouterRules, IsLastMatchIsFirstCharMatchTrimRightAndCharacterClasses) {
  struct {
    std::string text, suffix;
    int want;
  } last[] = {{"root@h:~#  \r\n", ":~#", 0}, {"x:~#y", ":~#", -1},   {":~# :~", ":~#", -1}, {"", ":~#", -1},
              {":~#:~#", ":~#", 0},          {"a:~#\x1b", ":~#", -1}};
  for (const auto& c : last) EXPECT_EQ(c.want, CProtocolCallbackImpl::isLastMatch(c.text, c.suffix)) << c.text;

  struct {
    std::string text;
    char c;
    bool want;
    std::string after;
  } first[] = {{"\x1b\x07<R>", '<', true, "<R>"}, {"\r\n<R>", '<', true, "<R>"}, {" <R>", '<', false, " <R>"},
               {"\x01\x02", '<', false, ""},      {"R>", '<', false, "R>"},      {"", '<', false, ""}};
  for (const auto& c : first) {
    std::string t = c.text;
    EXPECT_EQ(c.want, CProtocolCallbackImpl::isFirstCharMatch(t, c.c)) << c.text;
    EXPECT_EQ(c.after, t) << "the leading control characters are removed in place";
  }

  struct {
    std::string text, want;
  } trims[] = {{"ab \t\r\n", "ab"}, {"ab\x1b", "ab\x1b"}, {"   ", ""}, {" a b ", " a b"}, {"", ""}};
  for (const auto& c : trims) {
    std::string t = c.text;
    CProtocolCallbackImpl::trimRight(t);
    EXPECT_EQ(c.want, t);
  }

  EXPECT_FALSE(CProtocolCallbackImpl::IsCtrlKey('\0'));
  EXPECT_TRUE(CProtocolCallbackImpl::IsCtrlKey('\x01'));
  EXPECT_TRUE(CProtocolCallbackImpl::IsCtrlKey('\x1f'));
  EXPECT_FALSE(CProtocolCallbackImpl::IsCtrlKey(' '));
  EXPECT_FALSE(CProtocolCallbackImpl::IsCtrlKey('\x7f'));
  for (char c : {' ', '\r', '\t', '\n'}) EXPECT_TRUE(CProtocolCallbackImpl::isSpace(c));
  for (char c : {'\v', '\f', 'a', '\0'}) EXPECT_FALSE(CProtocolCallbackImpl::isSpace(c));
}

struct LoginCase {
  const char* step;
  std::string received;
  int want;
  std::string reply;  // "keep" when the reply must stay untouched
};

TEST(RouterRules, CheckLoginSteps) {
  const LoginCase cases[] = {
      // 2: questions, on the last line only
      {"2 continue", "\r\nThe server is not authenticated. Continue to access it? [Y/N]:", 20, "Y"},
      {"2 first-seen key saved", "\r\nSave the server's public key? [Y/N]:", 20, "Y"},
      {"2 changed key refused", "\r\nThe server's public key already exists. Update it? [Y/N]:", 20, "N"},
      {"2 changed key refused", "\r\nUpdate the server's public key now? [Y/N]:", 20, "N"},
      {"2 changed key not saved aside", "\r\nSave with another name? [Y/N]:", 20, "N"},
      {"2 new name", "\r\nEnter the new name:", 20, "Y"},
      {"2 other yes/no on its own line", "\r\nAre you sure? [Y/N]", 20, "N"},
      {"2 password change skipped", "\r\nPlease change the original password.", 20, ""},
      {"2 question on an earlier line", "Are you sure? [Y/N]\r\nRouter>", 10, "keep"},
      {"2 question on an earlier line, nothing after", "Are you sure? [Y/N]\r\n", 5, "keep"},
      // 3, 4: prompts that end the exchange
      {"3 banner exec", "Welcome bannerexec\r\nRouter#", 10, "keep"},
      {"4 > after a line feed", "Info\r\nRouter>", 10, "keep"},
      {"4 > with blanks after it", "\r\nRouter>  ", 10, "keep"},
      {"4 > with control characters after it", "\r\nRouter>\x1b", 10, "keep"},
      {"4 < prompt after a line feed", "\r\n<Router>", 10, "keep"},
      // 5: other prompt characters
      {"5 #", "\r\nRouter#", 5, "keep"},
      {"5 :~# with trailing blanks", "\r\nroot@host:~#  ", 0, "keep"},
      {"5 $", "\r\nhost$ ", 5, "keep"},
      {"5 ]", "\r\n[root@host ~]", 5, "keep"},
      {"5 %", "x%", 5, "keep"},
      // 6: banners with a single-line > prompt
      {"6 VTY banner", "The max number of VTY users is 10 Router>", 10, "keep"},
      {"6 private system notice", "NOTICE:This is a private communication system Router>", 10, "keep"},
      // 7: no prompt at all
      {"7 user name question", "Username:", 0, "keep"},
      {"7 password question", "\r\nPassword:", 0, "keep"},
      {"7 prompt followed by text", "\r\nRouter> more", 0, "keep"},
      // 8: "<" first on a single line
      {"8 <", "<Router>", 0, "keep"},
      {"8 < after control characters", "\x1b[0m<Router>", 5, "keep"},
      {"8 < after bare control characters", "\x1b\x07<Router>", 0, "keep"},
      // 9
      {"9 :~>", "root@host:~>", 0, "keep"},
      {"9 other >", "Router>", 5, "keep"},
  };
  CProtocolCallbackImpl cb(HostKeyPolicy::SaveNew);
  for (const LoginCase& c : cases) {
    std::string received = c.received, reply = "keep";
    EXPECT_EQ(c.want, cb.CheckLogin(received, reply)) << c.step << ": " << c.received;
    EXPECT_EQ(c.reply, reply) << c.step;
    EXPECT_EQ(c.received, received) << "the received text is not changed";
  }
  std::string cmd = "display version", reply = "keep";
  EXPECT_EQ(0, cb.CheckSendCmd(cmd, reply));
  EXPECT_EQ("display version", cmd);
  EXPECT_EQ("keep", reply);
  std::string packet = "Router>";
  EXPECT_EQ(0, cb.CheckPacketByPrompt("x", packet, "Router>")) << "the base's answer";
}

TEST(RouterRules, KeyQuestionsFollowThePolicy) {
  const char* questions[] = {"Continue to access it? [Y/N]", "Save the server's public key? [Y/N]",
                             "already exists. Update it? [Y/N]", "Update the server's public key now? [Y/N]",
                             "Save with another name? [Y/N]"};
  const struct {
    HostKeyPolicy policy;
    const char* answers[5];
  } table[] = {{HostKeyPolicy::SaveNew, {"Y", "Y", "N", "N", "N"}},
               {HostKeyPolicy::RefuseNew, {"N", "N", "N", "N", "N"}},
               {HostKeyPolicy::AcceptAll, {"Y", "Y", "Y", "Y", "Y"}}};
  for (const auto& row : table) {
    CProtocolCallbackImpl cb(row.policy);
    for (int i = 0; i < 5; ++i) {
      std::string received = std::string("\r\n") + questions[i] + ":", reply;
      EXPECT_EQ(20, cb.CheckLogin(received, reply)) << questions[i];
      EXPECT_EQ(row.answers[i], reply) << questions[i] << " policy " << static_cast<int>(row.policy);
    }
  }
  CProtocolCallbackImpl byDefault;
  EXPECT_EQ(HostKeyPolicy::SaveNew, byDefault.Policy()) << "no setting: save-new";
}

TEST(RouterRules, OwnerTypes) {
  for (unsigned t : {126u, 2074u, 622u, 2604u, 2605u}) EXPECT_TRUE(ROUTER::IsRouterOwnerType(t)) << t;
  for (unsigned t : {0u, 30u, 125u, 2606u, 3023u}) EXPECT_FALSE(ROUTER::IsRouterOwnerType(t)) << t;
}

}  // namespace
