// Value texts: integers and macros, lists, nested lists, text lists, NE
// versions and version ranges.
#include <gtest/gtest.h>

#include "SDXMLInterpreterMgr.h"

namespace {

SDXMLInterpreterMgr* Mgr() { return SDXMLInterpreterMgr::Instance(); }

uint64_t V(unsigned a, unsigned b, unsigned c, unsigned d) {
  return (uint64_t(a) << 24) + (uint64_t(b) << 16) + (uint64_t(c) << 8) + d;
}

uint64_t Ver(std::string text) { return Mgr()->ParseNEVer(&text[0]); }

TEST(LoomValues, Integers) {
  Mgr()->AddMacorValue("VAL_A", 9);
  Mgr()->AddMacorValue("42", 7);  // a macro name wins over the number it reads as
  struct {
    const char* text;
    int value;
  } cases[] = {{"0x10", 0},  {" 42abc", 42}, {"-17", -17}, {"+3", 3},        {"abc", 0},
               {"VAL_A", 9}, {"42", 7},      {"", 0},      {"4294967297", 1}};
  for (const auto& c : cases) EXPECT_EQ(Mgr()->ParseInt(c.text), c.value) << c.text;
  EXPECT_EQ(Mgr()->ParseInt(nullptr), 0);

  int out = -5;
  EXPECT_FALSE(Mgr()->ParseInt("", out));
  EXPECT_FALSE(Mgr()->ParseInt(nullptr, out));
  EXPECT_EQ(out, -5);
  EXPECT_TRUE(Mgr()->ParseInt("VAL_A", out));
  EXPECT_EQ(out, 9);
  EXPECT_FALSE(Mgr()->ParseInt("12", out));
  EXPECT_EQ(out, 12);
}

TEST(LoomValues, IntegerListsAndNestedLists) {
  Mgr()->AddMacorValue("A", 9);
  struct {
    const char* text;
    std::vector<int> values;
  } cases[] = {
      {"[1,3-5,A]", {1, 3, 4, 5, 9}},
      {" 1 , 2 ", {1, 2}},
      {"1,,2", {1, 1, 2}},
      {",1", {0, 1}},
      {"5-3", {}},
      {"1,", {1}},
      {"1 ", {1}},
      {"[1, 2 ]", {1, 2}},
      {"[7]", {7}},
      {"2-4", {2, 3, 4}},
      {"", {}},
  };
  for (const auto& c : cases) {
    std::vector<int> got{99};
    Mgr()->ParseIntList(c.text, got);
    EXPECT_EQ(got, c.values) << c.text;
  }
  std::list<int> asList;
  Mgr()->ParseIntList("1-3", asList);
  EXPECT_EQ(asList, (std::list<int>{1, 2, 3}));

  std::list<std::list<int>> nested{{42}};
  Mgr()->ParseNestingList("{1, 2} ; {3-5}", nested);
  EXPECT_EQ(nested, (std::list<std::list<int>>{{1, 2}, {3, 4, 5}}));
  Mgr()->ParseNestingList("{}{;}", nested);
  EXPECT_TRUE(nested.empty());
}

TEST(LoomValues, TextLists) {
  struct {
    const char* text;
    std::vector<std::string> items;
  } cases[] = {
      {"[a, b]", {"a", " b"}},     {"[]", {""}}, {"[", {}},    {"[a,,b]", {"a", "a", "b"}},
      {"[a,b,]", {"a", "b", "b"}}, {"a,b]", {}}, {"[a,b", {}}, {"", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got{"old"};
    Mgr()->ParseStrList(c.text, got);
    EXPECT_EQ(got, c.items) << c.text;
  }
  std::string longItem = "[" + std::string(999, 'x') + "]";
  std::vector<std::string> got;
  Mgr()->ParseStrList(longItem.c_str(), got);
  ASSERT_EQ(got.size(), 1u);
  longItem = "[" + std::string(1000, 'x') + "]";
  Mgr()->ParseStrList(longItem.c_str(), got);
  EXPECT_TRUE(got.empty());
}

TEST(LoomValues, Versions) {
  EXPECT_EQ(Ver("1.2.3.4"), V(1, 2, 3, 4));
  EXPECT_EQ(Ver("5.6"), V(5, 6, 0, 0));
  EXPECT_EQ(Ver("1.2.3.4.5"), V(6, 2, 3, 4));
  EXPECT_EQ(Ver("1.300"), V(2, 44, 0, 0));  // a part above 255 carries
  EXPECT_EQ(Ver("257.0"), V(1, 0, 0, 0));   // the top part loses its upper bits
  EXPECT_EQ(Ver(""), 0u);
  EXPECT_EQ(Ver("x.2"), V(0, 2, 0, 0));

  std::string list = "[1.2.3.4, 5.6]";
  std::vector<uint64_t> vs{1};
  Mgr()->ParseNEVerList(&list[0], vs);
  EXPECT_EQ(vs, (std::vector<uint64_t>{V(1, 2, 3, 4), V(5, 6, 0, 0)}));

  struct {
    const char* text;
    uint64_t low, high;
  } ranges[] = {
      {"[8.1.0.0, 8.9.0.0]", V(8, 1, 0, 0), V(8, 9, 0, 0)},
      {"(,8.2)", 0, V(8, 2, 0, 0)},
      {"8.3", V(8, 3, 0, 0), V(8, 3, 0, 0)},
      {",", 0, V(255, 255, 255, 255)},
      {"8.1-8.2", V(8, 1, 2, 0), V(8, 1, 2, 0)},  // only "," separates
      {"[9.0, 3.0]", V(9, 0, 0, 0), V(9, 0, 0, 0)},
  };
  for (const auto& r : ranges) {
    VerRange range;
    Mgr()->ParseNEVerPair(r.text, range);
    EXPECT_EQ(range.getVerLow(), r.low) << r.text;
    EXPECT_EQ(range.getVerHigh(), r.high) << r.text;
    EXPECT_EQ(range.m_nVerType, 2047u);
  }
}

TEST(LoomValues, VersionRanges) {
  VerRange single;
  single.Init(9, 3, 5);
  EXPECT_EQ(single.getVerLow(), 9u);
  EXPECT_EQ(single.getVerHigh(), 9u);

  VerRange r(10, 20, 5), below(1, 9, 5), overlap(15, 30, 5), otherCat(10, 20, 4), all(10, 20, 2047);
  EXPECT_TRUE(below < r);
  EXPECT_FALSE(r < below);
  EXPECT_TRUE(r == overlap);
  EXPECT_FALSE(r == below);
  EXPECT_TRUE(otherCat < r);
  EXPECT_TRUE(r != otherCat);
  EXPECT_TRUE(r.IsWithInRange(10, 5));
  EXPECT_TRUE(r.IsWithInRange(20, 2047));  // 2047 ignores the range's category
  EXPECT_FALSE(r.IsWithInRange(20, 4));
  EXPECT_FALSE(r.IsWithInRange(21, 5));
  EXPECT_TRUE(all.IsWithInRange(15, 4));
  VerRange copy;
  copy = r;
  EXPECT_TRUE(copy == r);
  EXPECT_EQ(copy.m_nVerType, 5u);
}

}  // namespace
