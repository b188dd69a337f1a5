// The stack's own reading of the last line and of prompts.
#include <gtest/gtest.h>

#include "CliSession.h"

namespace {

TEST(CliLines, ScreenLineAndPromptCharacters) {
  const struct {
    std::string text, screen;
  } screens[] = {
      {"abc\r\nRouter>", "Router>"},
      {"\x1b[?2004hroot@vm:~# ", "root@vm:~#"},                    // bracketed-paste switches of a shell
      {"x\r\n\x1b[?2004l\r\x1b[?2004hroot@vm:~# ", "root@vm:~#"},  // a prompt redrawn after a CR
      {"progress 10%\rprogress 20%", "progress 20%"},              // what a CR sends back over
      {"Router> \r", "Router>"},                                   // a CR with nothing after it
      {"\x1b]0;title\aRouter#", "Router#"},                        // a window-title sequence
      {"\x1b[1;32mRouter\x1b[0m>", "Router>"},
      {"", ""},
  };
  for (const auto& c : screens) EXPECT_EQ(c.screen, ZetoCli::ScreenLine(c.text)) << c.text;

  for (const char* yes : {"Router>", "a#  ", "x$\x1b", "%", "[a]"})
    EXPECT_TRUE(ZetoCli::EndsWithPromptChar(yes)) << yes;
  for (const char* no : {"Password:", "", "a>b", "   "}) EXPECT_FALSE(ZetoCli::EndsWithPromptChar(no)) << no;

  EXPECT_EQ("\nb", ZetoCli::LastLine("a\nb"));
  EXPECT_EQ("ab", ZetoCli::LastLine("ab"));
  EXPECT_EQ("a b", ZetoCli::TrimLine("\x07 a b \r\n"));
}

}  // namespace
