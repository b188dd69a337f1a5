// Text helpers: replacements that never rescan inserted text, trimming of the
// four white-space characters only, predicates on empty texts, formatting.
#include <gtest/gtest.h>

#include "cstr_util.h"

using namespace cstr_util;

TEST(CstrUtil, Replacements) {
  std::string t = "abcab";
  ReplaceAll(t, "a", "aa");
  EXPECT_EQ("aabcaab", t);
  t = "x-y-z";
  EXPECT_TRUE(ReplaceFirst(t, "-", "+"));
  EXPECT_EQ("x+y-z", t);
  EXPECT_FALSE(ReplaceFirst(t, "#", "+"));
  EXPECT_TRUE(ReplaceFirst(t, "", ">"));  // an empty pattern occurs at the start
  EXPECT_EQ(">x+y-z", t);
  t = "pre<!-- a -->mid<!-- b -->";
  EXPECT_TRUE(ReplaceBetween(t, "<!--", "-->", ""));
  EXPECT_EQ("premid<!-- b -->", t);
  EXPECT_FALSE(ReplaceBetween(t, "<?", "?>", ""));
  EXPECT_EQ("premid<!-- b -->", t);
  t = "a<b>c";
  EXPECT_TRUE(ReplaceAllPair(t, "<", "&lt;", ">", "&gt;"));
  EXPECT_EQ("a&lt;b&gt;c", t);
  t = "abab";
  EXPECT_FALSE(ReplaceAllPair(t, "ab", "x", "b", "y"));
  EXPECT_EQ("abab", t);
  t = "a,b";
  InsertBeforeAll(t, ",", ",");
  EXPECT_EQ("a,,b", t);
  t = "a,b";
  InsertAfterAll(t, ",", ",");
  EXPECT_EQ("a,,b", t);
  t = "x y x";
  WrapAll(t, "x", "[", "]");
  EXPECT_EQ("[x] y [x]", t);

  t = "no match";
  EXPECT_EQ(-1, ReplaceAllFirstPos(t, "<", "&lt;"));
  EXPECT_EQ("no match", t);
  t = "A<B>";
  EXPECT_EQ(1, ReplaceAllFirstPos(t, "<", "&lt;"));
  EXPECT_EQ(6, ReplaceAllFirstPos(t, ">", "&gt;"));
  EXPECT_EQ("A&lt;B&gt;", t);
}

TEST(CstrUtil, TrimAndPredicates) {
  std::string t = " \t\r\n ";
  Trim(t);
  EXPECT_EQ("", t);
  t = "\v x \v";
  Trim(t);
  EXPECT_EQ("\v x \v", t);
  t = "  a b \n";
  TrimLeft(t);
  EXPECT_EQ("a b \n", t);
  TrimRight(t);
  EXPECT_EQ("a b", t);
  for (auto pred : {IsAlnum, IsAlpha, IsDigit, IsLower, IsUpper}) EXPECT_TRUE(pred(""));
  EXPECT_TRUE(IsAlnum("a1Z"));
  EXPECT_FALSE(IsAlnum("a-1"));
  EXPECT_FALSE(IsDigit("12a"));
  EXPECT_TRUE(IsUpper("AB"));
  EXPECT_FALSE(IsLower("aB"));
  EXPECT_TRUE(StartsWith("abc", ""));
  EXPECT_FALSE(StartsWith("ab", "abc"));
  EXPECT_TRUE(EndsWith("abc", "bc"));
  EXPECT_FALSE(EndsWith("c", "bc"));
  t = "hello World";
  EXPECT_EQ("Hello World", CapitalizeFirst(t));
  EXPECT_EQ("hELLO wORLD", SwapCase(t));
  EXPECT_EQ("HELLO WORLD", ToUpper(t));
  EXPECT_EQ("hello world", ToLower(t));
}

TEST(CstrUtil, FormatIsNeverCut) {
  std::string t = "old";
  Format(t, nullptr);
  EXPECT_EQ("old", t);
  std::string longArg(5000, 'x');
  Format(t, "%s|%5d|%.2f|%c", longArg.c_str(), 42, 3.14159, 'z');
  EXPECT_EQ(longArg + "|   42|3.14|z", t);
}
