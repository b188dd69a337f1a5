// The KLD callback's login answers and command end, as tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "KldProtocolCallback.h"
#include "LogProcess.h"
#include "TestSupport.h"

namespace {

using KLD::CProtocolCallbackImpl;

// One CheckLogin call. As the cases trace through the code, want 20 is SEND_REPLY, 10 is
// RECEIVE_OVER and 0 is KEEP_READING.
struct Step {
  std::string received;
  int want;
  std::string reply;  // "keep": untouched
};

// Each case is a dialogue: its steps run in order on one callback, because an answer depends on
// what was answered before.
TEST(KldRules, CheckLoginSequences) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    bool answered, banner;
  } cases[] = {
      {"a confirmation, then everything is over",
       {{"Really? (YES/NO):", 20, "YES"}, {"Really? (YES/NO):", 10, "keep"}, {"KLD>", 10, "keep"}},
       true,
       false},
      {"paging",
       {{"line\r\nMore ( Press 'Q' to break )", 20, "Q"}, {"More ( Press 'Q' to break )", 10, "keep"}},
       true,
       false},
      {"the banner once, then a question",
       {{"User last login information: 10.0.0.1", 20, "\r\n"},
        {"User last login information: 10.0.0.1", 0, "keep"},
        {"Continue? (YES/NO):", 20, "YES"}},
       true,
       true},
      {"a banner after an answered question is not acknowledged",
       {{"(YES/NO):", 20, "YES"}, {"User last login information", 10, "keep"}},
       true,
       false},
      {"the question before the banner in one text",
       {{"User last login information\r\n(YES/NO):", 20, "YES"}},
       true,
       false},
      {"anything else", {{"Username:", 0, "keep"}, {"KLD>", 0, "keep"}}, false, false},
  };
  for (const auto& c : cases) {
    // A new callback for each case, so flags set by one dialogue cannot change the next.
    CProtocolCallbackImpl cb;
    for (const Step& s : c.steps) {
      // The preset "keep" shows up a reply written by a call that should not send one. The copy is
      // needed because CheckLogin takes a non-const reference.
      std::string received = s.received, reply = "keep";
      EXPECT_EQ(s.want, cb.CheckLogin(received, reply)) << c.name << ": " << s.received;
      EXPECT_EQ(s.reply, reply) << c.name << ": " << s.received;
    }
    // Checked after the last step. A banner and a question in one text leave banner false, since
    // the question is matched first.
    EXPECT_EQ(c.answered, cb.Answered()) << c.name;
    EXPECT_EQ(c.banner, cb.BannerAcknowledged()) << c.name;
  }
  CProtocolCallbackImpl cb;
  std::string cmd = "show", reply = "keep";
  EXPECT_EQ(0, cb.CheckSendCmd(cmd, reply));
  EXPECT_EQ("show", cmd);
  EXPECT_EQ("keep", reply);
}

TEST(KldRules, CommandEndsWhenItsLineArrives) {
  tolva_test::TempDir dir;
  setenv("_APP_LOG_DIR", dir.Path().c_str(), 1);
  LogProcess::Init("pagerrules", 0);
  // The command "y\nz\rx" is cut to "y\nz", which "y\nz!" holds and "y" does not; a cut at the LF
  // would accept both. "\rdisplay" is cut at position 0, which leaves an empty line and so 0.
  const struct {
    const char* command;
    const char* packet;
    int want;
  } cases[] = {
      {"display version", "display version\r\nV1\r\n", 10},
      {"display version", "KLD>display ver", 0},
      {"display version\r\n", "display version", 10},  // cut at CR
      {"a\nb", "xa", 10},                              // cut at LF when there is no CR
      {"x\ry\nz", "x", 10},                            // CR first
      {"y\nz\rx", "y\nz!", 10},                        // a CR wins over an earlier LF
      {"y\nz\rx", "y", 0},
      {"", "any packet", 0},  // an empty command line is never found
      {"\rdisplay", "display", 0},
      {"\ndisplay", "display", 0},
      {"display", "", 0},
  };
  // One callback can serve all rows, because CheckPacketByPrompt neither reads nor sets a member.
  CProtocolCallbackImpl cb;
  for (const auto& c : cases) {
    std::string packet = c.packet;
    EXPECT_EQ(c.want, cb.CheckPacketByPrompt(c.command, packet, "KLD>")) << c.command;
    EXPECT_EQ(c.packet, packet);
  }
  // The log is shut down before its files are read, so the search below does not run against an
  // open log.
  LogProcess::Destroy();
  std::string logged;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path()))
    if (e.is_regular_file() && e.path().extension() == ".log") logged += tolva_test::ReadFile(e.path().string());
  // Only the rows that want 10 reach the logging call, so finding its text also proves that path
  // ran.
  EXPECT_NE(std::string::npos, logged.find("find command and return RECEIVE_OVER ! ")) << logged;
  EXPECT_NE(std::string::npos, logged.find("kld_protocol_callbak")) << logged;
}

}  // namespace
