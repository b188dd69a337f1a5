// The TL1 text layer below the parsers: frame head, tool functions, the
// tokenizers, the data record, parameter blocks and lines.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lyrexadaptertrace.h"
#include "support/TraceCapture.h"
#include "tl1data.h"
#include "tl1nameparamblock.h"
#include "tl1paramlineimpl.h"
#include "tl1protocolimpl.h"
#include "tl1stringvector.h"
#include "tl1tool.h"

namespace {

class Tl1 : public kgtest::TracedTest {};

std::vector<unsigned char> Bytes(std::initializer_list<int> head, size_t total = 0) {
  std::vector<unsigned char> v;
  for (int b : head) v.push_back(static_cast<unsigned char>(b));
  if (total > v.size()) v.resize(total, 'x');
  return v;
}

TEST_F(Tl1, FrameHead) {
  struct Case {
    std::vector<unsigned char> data;
    int result;
    unsigned char priority;
    unsigned short length;
  } cases[] = {
      {Bytes({3, 0, 0, 4}), 2, 0, 4},
      {Bytes({3, 5, 0, 16}, 12), 0, 5, 16},
      {Bytes({3, 5, 0, 16}, 16), 16, 5, 16},
      {Bytes({3, 1, 0x40, 0x00}, 16384), 16384, 1, 16384},
      {Bytes({3, 1, 0x40, 0x01}, 16385), -4, 1, 16385},
      {Bytes({3, 7, 0, 3}), -1, 7, 3},
      {Bytes({3, 0, 0}), -2, 0, 0},
      {Bytes({2, 9, 0, 9}, 9), -1, 0, 0},  // fields untouched
  };
  for (const Case& c : cases) {
    ZetoTL1FrameHead h;
    EXPECT_EQ(c.result, h.readFromStream(c.data)) << c.data.size();
    EXPECT_EQ(c.priority, h.GetPakcetPri());
    EXPECT_EQ(c.length, h.getLength());
    EXPECT_EQ(3, h.getVersion());
  }
  ZetoTL1FrameHead h;
  h.SetPakcetPri(6);
  h.setLength(300);
  unsigned char* net = h.getNetData();
  EXPECT_EQ(std::vector<unsigned char>({3, 6, 0x01, 0x2C}), std::vector<unsigned char>(net, net + 4));
  delete[] net;
}

TEST_F(Tl1, PrintCutsAndSkipsEmpty) {
  ZetoTool::ZetoTl1Print("%s", std::string(3000, 'q').c_str());
  ZetoTool::ZetoTl1Print("%s", "");
  ASSERT_EQ(1u, kgtest::TraceCapture::Lines().size());
  EXPECT_EQ(std::string(2047, 'q'), kgtest::TraceCapture::Lines()[0]);
}

TEST_F(Tl1, TrimAndExcludeTransfer) {
  char a[] = "ab \t";
  ZetoTool::ZetoTL1Trim(a);
  EXPECT_STREQ("ab", a);
  char b[] = "ab";
  ZetoTool::ZetoTL1Trim(b);
  EXPECT_STREQ("ab", b);
  char c[] = " \t ";
  ZetoTool::ZetoTL1Trim(c);
  EXPECT_STREQ("", c);

  struct Case {
    std::string in, out;
  } cases[] = {
      {"\\\"a\\\"b\\\"", "a\"b"}, {"plain", "plain"}, {"\\\\\"", "\""}, {"\\\"\\\"", ""}, {"x\\\"y", "x\"y"},
  };
  for (const Case& k : cases) {
    std::string s = k.in;
    ZetoTool::ZetoTL1ExcludeTransfer(s);
    EXPECT_EQ(k.out, s) << k.in;
  }
}

TEST_F(Tl1, Conversions) {
  struct Case {
    std::string text;
    bool ok;
    int value;
  } ints[] = {{"12abc", true, 12}, {" 7", true, 7},  {"abc", false, -1},
              {"", false, -1},     {"-3", true, -3}, {"99999999999", false, -1}};
  for (const Case& c : ints) {
    int v = -1;
    EXPECT_EQ(c.ok, ZetoTool::stringToType(c.text, v)) << c.text;
    EXPECT_EQ(c.value, v) << c.text;
  }
  unsigned long u = 0;
  EXPECT_TRUE(ZetoTool::stringToType(std::string("18446744073709551615"), u));
  EXPECT_EQ(18446744073709551615ul, u);
  EXPECT_FALSE(ZetoTool::stringToType(std::string("18446744073709551616"), u));
  EXPECT_FALSE(ZetoTool::stringToType(std::string("-5"), u));
  std::string t;
  EXPECT_TRUE(ZetoTool::typeToString(2.5f, t));
  EXPECT_EQ("2.500000", t);
  EXPECT_TRUE(ZetoTool::typeToString(-42, t));
  EXPECT_EQ("-42", t);
  EXPECT_TRUE(ZetoTool::typeToString(18446744073709551615ul, t));
  EXPECT_EQ("18446744073709551615", t);
}

std::vector<std::string> Pieces(const TL1StringVector& v) { return std::vector<std::string>(v.begin(), v.end()); }

TEST_F(Tl1, Split) {
  struct Case {
    const char* text;
    const char* sep;
    std::vector<std::string> exact;
    std::vector<std::string> unprotected;
  } cases[] = {
      {"a,,b", ",", {"a", "", "b"}, {"a", "", "b"}},
      {"", ",", {""}, {""}},
      {"a,", ",", {"a", ""}, {"a", ""}},
      {"ab", ",", {"ab"}, {"ab"}},
      {"A:\"x:y\":B", ":", {"A", "\"x", "y\"", "B"}, {"A", "\"x:y\"", "B"}},
      {"A:\\\"x:y\\\":B", ":", {"A", "\\\"x", "y\\\"", "B"}, {"A", "\\\"x:y\\\"", "B"}},
      {"A:/*x:y*/:B", ":", {"A", "/*x", "y*/", "B"}, {"A", "/*x:y*/", "B"}},
      {"a\r\n   b", "\r\n   ", {"a", "b"}, {"a", "b"}},
  };
  for (const Case& c : cases) {
    TL1StringVector v;
    TL1StringVector::split(v, c.text, c.sep);
    EXPECT_EQ(c.exact, Pieces(v)) << c.text;
    TL1StringVector u;
    EXPECT_TRUE(TL1StringVector::splitUnprotected(u, c.text, c.sep));
    EXPECT_EQ(c.unprotected, Pieces(u)) << c.text;
  }
  TL1StringVector v;
  v.add("keep", 4);
  TL1StringVector::split(v, nullptr, ",");
  EXPECT_EQ(1u, v.size());
  EXPECT_FALSE(TL1StringVector::splitUnprotected(v, nullptr, ","));
}

// The split works on one copy of the whole text: when that copy cannot be
// made, the vector stays empty and the failure is written, even where each
// piece alone would still fit. The address space is capped in a child so
// that a second copy of the long text cannot be allocated.
TEST_F(Tl1, SplitWithoutWorkCopyAddsNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator does not answer a failed allocation with null";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const size_t big = size_t(256) << 20;
  EXPECT_EXIT(
      {
        std::string text = "a,b,";
        text.append(big, 'x');
        text.append(",c");
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
          if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
          std::fclose(f);
        }
        struct rlimit lim;
        lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (big / 2);
        if (pages == 0 || setrlimit(RLIMIT_AS, &lim) != 0) std::_Exit(3);
        TL1StringVector v;
        v.add("old", 3);
        TL1StringVector::split(v, text.c_str(), ",");
        const bool traced = kgtest::TraceCapture::Has("new mem error , size = 0x");
        std::_Exit(v.empty() && traced ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
#endif
}

TEST_F(Tl1, FindUnprotected) {
  struct Case {
    const char* text;
    std::vector<size_t> positions;
    size_t all;
  } cases[] = {
      {"A=1", {1}, 1},         {"\\\"A=1\\\"", {}, 1},  // inside an escaped quote
      {"\"A=1\"", {2}, 1},                              // plain quotes do not protect here
      {"/*A=1*/B=2", {8}, 2},                           // the comment's one is passed over
      {"\\\"x\\\"=y", {5}, 1},                          // behind the region
      {"none", {}, 0},
  };
  for (const Case& c : cases) {
    std::vector<size_t> pos{99}, scratch{7};
    EXPECT_EQ(!c.positions.empty(), TL1StringVector::findUnprotected(pos, c.text, "=", scratch, true)) << c.text;
    EXPECT_EQ(c.positions, pos) << c.text;
    EXPECT_EQ(c.all, scratch.size()) << c.text;
  }
  std::vector<size_t> pos{99}, scratch;
  TL1StringVector::findUnprotected(pos, "a=b", "=", scratch, false);
  EXPECT_EQ(std::vector<size_t>({99, 1}), pos);
}

TEST_F(Tl1, RecordFreshKeepTimeAndData) {
  ZetoTL1Data d;
  EXPECT_EQ(1800, d.keepTime());
  EXPECT_EQ(ZetoTL1_ACK_NONE, d.m_ackCode);
  EXPECT_EQ(ZetoTL1_COMPLETE_NONE, d.m_completeCode);
  EXPECT_EQ(ZetoTL1_NOALARM, d.m_almCode);
  EXPECT_EQ(ZetoTL1_NONE, d.m_msgType);
  EXPECT_TRUE(d.dataMap().empty());
  EXPECT_EQ(nullptr, d.m_pRawText);
  EXPECT_EQ(900, d.decKeepTime());
  EXPECT_EQ(0, d.decKeepTime());
  d.resetKeepTime();
  EXPECT_EQ(900, d.decKeepTime());
  d.resetKeepTime();
  EXPECT_EQ(1800, d.keepTime());

  std::string out = "unchanged";
  EXPECT_FALSE(d.getData(100, out));
  EXPECT_EQ("unchanged", out);
  EXPECT_TRUE(Logged("Can't get tl1 data by the key 100"));
  d.addData(100, "A");
  d.addData(100, "B");
  EXPECT_TRUE(d.getData(100, out));
  EXPECT_EQ("B", out);
}

TEST_F(Tl1, RecordMerge) {
  ZetoTL1Data first;
  first.addErr(strdup("E1"));
  first.addData(101, "NE1");
  first.m_pRawText = new std::string("part1;");
  first.m_ctag = 5;
  auto* other = new ZetoTL1Data();
  other->addErr(strdup("E2"));
  other->addErr(strdup("E3"));
  other->addComment(strdup("c"));
  other->addATAG(strdup("12"));
  other->m_pRawText = new std::string("part2;");
  other->m_completeCode = ZetoTL1_PRTL;
  other->m_ctag = 9;
  other->decKeepTime();
  auto* blocks = new ZetoTL1ParamBlockVct();
  auto* name = new ZetoTL1NameParamBlock();
  name->setStrParam("A=1");
  blocks->push_back(name);
  other->addParamBlockVct(blocks);

  first = *other;
  first = first;  // itself: no change
  ASSERT_EQ(3u, first.errVct().size());
  EXPECT_STREQ("E1", first.errVct()[0]);
  EXPECT_STREQ("E3", first.errVct()[2]);
  EXPECT_EQ(1u, first.commentVct().size());
  EXPECT_EQ(1u, first.ATAGVct().size());
  EXPECT_EQ("part1;part2;", *first.m_pRawText);
  EXPECT_EQ(ZetoTL1_PRTL, first.m_completeCode);
  EXPECT_EQ(900, first.keepTime());  // the part's: a message ages from its last part
  EXPECT_EQ(5u, first.m_ctag);
  EXPECT_EQ(1u, first.dataMap().size());
  other->m_bOwnParams = false;
  delete other->m_pRawText;  // the raw text is the other's own
  other->m_pRawText = nullptr;
  delete other;
  ASSERT_EQ(1u, first.paramLines().size());
  EXPECT_EQ("1", (*first.paramLines()[0])[0]->getStrValue(std::string("A"), std::string()));
}

TEST_F(Tl1, NameBlock) {
  ZetoTL1NameParamBlock b;
  EXPECT_TRUE(b.setStrParam("A=1,B=2,A=3"));
  EXPECT_TRUE(Logged("The parameter whose name is A repeat!"));
  std::string text;
  EXPECT_TRUE(b.toString(text));
  EXPECT_EQ("A=1,B=2", text);
  ZetoTL1NameParamBlock c;
  c.setStrParam("B=2,A=1");
  text = "x:";
  c.toString(text);
  EXPECT_EQ("x:A=1,B=2", text);

  kgtest::TraceCapture::Clear();
  ZetoTL1NameParamBlock d;
  EXPECT_TRUE(d.setStrParam(std::string(31, 'n') + "=1," + std::string(32, 'm') + "=2,novalue,=e,Q=a=b,S=\"x,y\""));
  EXPECT_TRUE(Logged("The length of parameter name is too long"));
  EXPECT_TRUE(Logged("The name of parameter can't be null,the str is novalue"));
  EXPECT_EQ(4u, d.count());
  const std::string def = "dflt";
  EXPECT_EQ("1", d.getStrValue(std::string(31, 'n'), def));
  EXPECT_EQ("e", d.getStrValue(std::string(""), def) == def ? d.params().at("") : std::string());
  EXPECT_EQ("a=b", d.getStrValue(std::string("Q"), def));
  EXPECT_EQ("\"x,y\"", d.getStrValue(std::string("S"), def));
  EXPECT_EQ(&def, &d.getStrValue(std::string("missing"), def));
  EXPECT_EQ(&def, &d.getStrValue(9u, def));
  EXPECT_FALSE(d.setStrValue(0u, "x"));
  EXPECT_FALSE(d.setNull(0));
  EXPECT_FALSE(d.deleteParam("missing"));
  EXPECT_TRUE(d.deleteParam("Q"));
  EXPECT_TRUE(d.hasName("S"));
  EXPECT_FALSE(d.hasName("Q"));
  ZetoTL1NameParamBlock copy(d);
  EXPECT_EQ(3u, copy.count());
  EXPECT_EQ(ZetoTL1_NAME_PARAM, copy.type());
}

TEST_F(Tl1, PosBlock) {
  ZetoTL1PosParamBlock b;
  EXPECT_TRUE(b.setStrParam("a,,b"));
  EXPECT_EQ(std::vector<std::string>({"a", "", "b"}), b.values());
  EXPECT_TRUE(b.setStrParam("c"));
  EXPECT_EQ(4u, b.count());
  std::string text;
  b.toString(text);
  EXPECT_EQ("a,,b,c", text);
  const std::string def = "d";
  EXPECT_EQ(&def, &b.getStrValue(std::string("a"), def));
  EXPECT_EQ(&def, &b.getStrValue(4u, def));
  EXPECT_TRUE(b.setStrValue(1u, "x"));
  EXPECT_FALSE(b.setStrValue(4u, "x"));
  EXPECT_TRUE(b.setNull(0));
  EXPECT_FALSE(b.setNull(4));
  EXPECT_TRUE(Logged("Invalid index of parameter when setNull in ZetoTL1PosParamBlockindex=4,vector size=4"));
  EXPECT_EQ("", b.getStrValue(0u, def));
  EXPECT_FALSE(b.deleteParam("a"));
  ZetoTL1PosParamBlock n(2);
  EXPECT_EQ(2u, n.count());
  text.clear();
  n.toString(text);
  EXPECT_EQ(",", text);
  ZetoTL1PosParamBlock empty;
  text = "keep";
  EXPECT_TRUE(empty.toString(text));
  EXPECT_EQ("keep", text);
}

// A line holding blocks parsed from the text of one quoted line.
ZetoTL1ParamBlockVct* Blocks(std::initializer_list<std::pair<bool, const char*>> blocks) {
  auto* v = new ZetoTL1ParamBlockVct();
  for (const auto& b : blocks) {
    ZetoTL1ParamBlock* p = b.first ? static_cast<ZetoTL1ParamBlock*>(new ZetoTL1NameParamBlock())
                                   : static_cast<ZetoTL1ParamBlock*>(new ZetoTL1PosParamBlock());
    p->setStrParam(b.second);
    v->push_back(p);
  }
  return v;
}

TEST_F(Tl1, LineIndexing) {
  const std::string def = "def";
  {
    ZetoTL1ParamLineImpl line;
    line.setParamBlockVct(Blocks({{true, "B=2,A=1"}}));
    EXPECT_EQ(2u, line.count());
    EXPECT_EQ("1", line.getStrValue(0u, def));
    EXPECT_EQ("2", line.getStrValue(1u, def));
    EXPECT_EQ("2", line.getStrValue(std::string("B"), def));
    EXPECT_EQ(2u, line.getAllParams().size());
  }
  {
    // No position-name list: position blocks are indexed nowhere.
    ZetoTL1ParamLineImpl line;
    line.setParamBlockVct(Blocks({{false, "a,b"}, {false, "c"}}));
    EXPECT_EQ(0u, line.count());
    EXPECT_EQ(2u, line.paramBlkCount());
    EXPECT_EQ(&def, &line.getStrValue(0u, def));
  }
  {
    const std::vector<std::string> names = {"X,Y,Z"};
    ZetoTL1ParamLineImpl line;
    line.setPosParamNameVector(&names);
    line.setParamBlockVct(Blocks({{false, "1,2"}}));
    EXPECT_EQ(3u, line.count());
    EXPECT_EQ("1", line.getStrValue(std::string("X"), def));
    EXPECT_EQ("2", line.getStrValue(std::string("Y"), def));
    EXPECT_EQ("", line.getStrValue(std::string("Z"), def));
    EXPECT_TRUE(Logged("register value more than message from device, name is Z"));
  }
  {
    const std::vector<std::string> names = {"X"};
    ZetoTL1ParamLineImpl line;
    line.setPosParamNameVector(&names);
    line.setParamBlockVct(Blocks({{false, "1,2"}, {false, "3"}}));
    EXPECT_EQ(1u, line.count());
    EXPECT_EQ("1", line.getStrValue(std::string("X"), def));
    EXPECT_TRUE(Logged("The name of parameter block of position from app isn't enough,X"));
    EXPECT_TRUE(Logged("There is a posparamblock not registered name of the value."));
  }
  {
    // A name block passes over a TL1_EMPTY_NAME entry; values are unescaped.
    const std::vector<std::string> names = {"TL1_EMPTY_NAME", "P"};
    ZetoTL1ParamLineImpl line;
    line.setPosParamNameVector(&names);
    line.setParamBlockVct(Blocks({{true, "N=\\\"q\\\"r\\\""}, {false, "v"}}));
    EXPECT_EQ("q\"r", line.getStrValue(std::string("N"), def));
    EXPECT_EQ("v", line.getStrValue(std::string("P"), def));
  }
}

TEST_F(Tl1, LineTypedGetters) {
  const std::vector<std::string> names = {"I,F,E,U,W"};
  ZetoTL1ParamLineImpl line;
  line.setPosParamNameVector(&names);
  line.setParamBlockVct(Blocks({{false, "12abc,2.5,,18446744073709551615,abc"}}));
  EXPECT_EQ(12, line.getIntValue(0u, -1));
  EXPECT_EQ(12, line.getIntValue(std::string("I"), -1));
  EXPECT_FLOAT_EQ(2.5f, line.getFloatValue(1u, -1.f));
  EXPECT_FLOAT_EQ(2.5f, line.getFloatValue(std::string("F"), -1.f));
  EXPECT_EQ(18446744073709551615ul, line.getUNIT64Value(3u, 0));
  EXPECT_EQ(18446744073709551615ul, line.getUNIT64Value(std::string("U"), 0));
  struct Case {
    int got;
    const char* message;
  } cases[] = {
      {line.getIntValue(2u, -7), "get null value when use index 2,return defaultvalue"},
      {line.getIntValue(std::string("E"), -7), "E's value is null,return defaultvalue"},
      {line.getIntValue(4u, -7), "Can't convert string to integer,Parameter index=4 , value=abc"},
      {line.getIntValue(std::string("W"), -7), "Can't convert string to integer,Parametername=W , value=abc"},
      {line.getIntValue(9u, -7), "Invalid index when getIntValue in ZetoTL1ParamLineImpl index=9"},
      {line.getIntValue(std::string("nope"), -7), "Can't get parameter by name nope when getIntValue"},
      {line.getIntValue(std::string(""), -7), "he name of parameter is empty when getIntValue"},
      {static_cast<int>(line.getFloatValue(4u, -7.f)), "Can't convert string to float,Parameterindex=4 , value=abc"},
      {static_cast<int>(line.getUNIT64Value(4u, 7)), "Can't convert string to other type,Parameter index=4,value=abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::abs(c.got), 7) << c.message;
    EXPECT_TRUE(Logged(c.message)) << c.message;
  }
}

TEST_F(Tl1, LineSettersAndClear) {
  ZetoTL1ParamLineImpl line;
  line.add(ZetoTL1_NAME_PARAM, 0);
  EXPECT_TRUE(line.setFloatValue(std::string("F"), 2.5f));
  EXPECT_TRUE(line.setIntValue(std::string("I"), -4));
  EXPECT_TRUE(line.setUNIT64Value(std::string("U"), 18446744073709551615ul));
  EXPECT_FALSE(line.setIntValue(std::string(""), 1));
  line.add(ZetoTL1_POS_PARAM, 2);
  line.setIntValue(1u, 9);
  line.setIntValue(2u, 9);
  EXPECT_TRUE(Logged("Invalid index when setIntValue in ZetoTL1ParamLineImplindex=2"));
  line.add(ZetoTL1_EMPTY_POS, 0);
  std::string text;
  EXPECT_TRUE(line.toString(text));
  EXPECT_EQ("F=2.500000,I=-4,U=18446744073709551615:,9::", text);
  EXPECT_EQ(3u, line.paramBlkCount());
  EXPECT_EQ(0u, line.count());  // added blocks are not indexed

  line.add(ZetoTL1_PARAM_LINE, 0);
  EXPECT_TRUE(Logged("Invalid parameter type 2 when user add in ZetoTL1ParamLineImpl"));
  EXPECT_EQ(3u, line.paramBlkCount());
  kgtest::TraceCapture::Clear();
  EXPECT_FALSE(line.setStrValue(std::string("A"), "1"));
  EXPECT_TRUE(Logged("assertion failed for 'm_pCurrParamBlock'"));

  line.clear();
  EXPECT_EQ(0u, line.paramBlkCount());
  kgtest::TraceCapture::Clear();
  EXPECT_FALSE(line.setIntValue(std::string("I"), 1));
  EXPECT_TRUE(Logged("assertion failed for 'm_pCurrParamBlock'"));
  text = "x";
  line.toString(text);
  EXPECT_EQ("", text);

  ZetoTL1ParamLineImpl copy(line);
  EXPECT_EQ(0u, copy.paramBlkCount());
  EXPECT_TRUE(line.setStrParam("raw:text"));
  EXPECT_EQ("raw:text", line.getStrParam());
}

}  // namespace
