// The four TL1 parsers through the parse entry, the input writer and its
// round trip, the exported escaping and compound-parameter functions, the
// NE-message base, and no password of a refused command in the process log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "LogProcess.h"
#include "LogTestSupport.h"
#include "TESensitiveCmdList.h"
#include "TestSupport.h"
#include "lyrexadaptertrace.h"
#include "support/TraceCapture.h"
#include "tl1data.h"
#include "tl1globalfun.h"
#include "tl1inputmsgparser.h"
#include "tl1nameparamblock.h"
#include "tl1nemsg.h"
#include "tl1paramlineimpl.h"
#include "tl1parserbase.h"
#include "tl1responsemsg.h"

namespace {

// The process log's folder in a throwaway root, searched for what must
// never be written (passwords, keys).
std::string& LogDir() {
  // A function-local static exists from its first use, whatever the order of the other globals;
  // Env::SetUp fills it and the ZLog test reads it.
  static std::string dir;
  return dir;
}

class Env : public ::testing::Environment {
 public:
  void SetUp() override {
    static tolva_test::TempDir root;
    LogDir() = tolva_test::StartProcessLog(root.Path(), "kestrelgate_tl1parse_test");
    ASSERT_FALSE(LogDir().empty());
    TESensitiveCmdList::Instance()->InitDefaultList();
  }
  void TearDown() override { ZetoTL1Parser::Destroy(); }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new Env);

class Parse : public kgtest::TracedTest {};

// Parses a copy of the text (the parsers write into it).
bool ParseText(const std::string& text, ZetoTL1Data& d, int type = -1) {
  // The explicit NUL is needed because the parser gets a bare char pointer without a length. With
  // type -1 the parser picks the message type from the text; otherwise the caller's type is
  // forced, as InputTable needs for commands, which the untyped entry refuses.
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  if (type < 0) return ZetoTL1Parser::Instance()->parse(buf.data(), d);
  return ZetoTL1Parser::Instance()->parse(buf.data(), d, static_cast<ZetoTL1MSGTYPE>(type));
}

std::string Get(const ZetoTL1Data& d, unsigned short key) {
  auto it = d.dataMap().find(key);
  return it == d.dataMap().end() ? "<none>" : it->second;
}

// The blocks of one parameter line as text, each ended by "|", name blocks
// marked N and position blocks P.
std::string LineText(const ZetoTL1ParamBlockVct* v) {
  std::string out;
  for (const ZetoTL1ParamBlock* b : *v) {
    out += b->type() == ZetoTL1_NAME_PARAM ? "N:" : "P:";
    b->toString(out);
    out += "|";
  }
  return out;
}

// Each line stands in brackets: no line at all gives an empty text, one line with a single empty
// position block gives [P:|].
std::string Lines(const ZetoTL1Data& d) {
  std::string out;
  for (const ZetoTL1ParamBlockVct* v : d.paramLines()) out += "[" + LineText(v) + "]";
  return out;
}

// A header the parser accepts: CR LF LF, three blanks, then sid, date and time parted by single
// blanks, then CR LF. HeaderAndTerminator breaks these rules one by one.
const char kHead[] = "\r\n\n   NE1 19-05-12 10:20:30\r\n";

// Input commands, read, written and read back.
struct InputCase {
  const char* text;
  bool ok;
  const char* message;  // part of the refusal
  const char* lines;
};
// Shared by InputTable and WriterRoundTrip, so a new accepted row must also survive being written.
// The length refusals come from a TID of 21 characters, a CTAG of 7 digits and a code of 32
// characters. A CTAG only has to start with digits, so 12a is accepted. An empty field after the
// double colon gives an empty position block, but a command that ends one colon earlier has no
// parameter line.
const InputCase kInputs[] = {
    {"RTRV-ALM-EQPT:NE1:1-1-1:123::TYPE=ALL;", true, "", "[N:TYPE=ALL|]"},
    {"RTRV-ALM:NE1:1-1-1:123456;", true, "", ""},
    {"RTRV-ALM:NE1::1:;", true, "", ""},
    {"ENT-CRS:NE1:1-1:5::a,b:X=1,Y=\"q:r\";", true, "", "[P:a,b|N:X=1,Y=\"q:r\"|]"},
    {"RTRV-HDR:NE1::12a::;", true, "", "[P:|]"},
    {"ACT-USER:NE1:admin:100::\\\"pw\\\";", true, "", "[P:\\\"pw\\\"|]"},
    {"RTRV-ALM-EQPT:NE1:1-1-1:123::TYPE=ALL", false, "The input msg is invalid", ""},
    {"RTRV-ALM:NE1:1;", false, "The input msg is invalid", ""},
    {"A-B-C-D:NE1:1:1;", false, "The cmdcode of input msg is invalid", ""},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZ-ABCDE:NE1:1:1;", false, "The cmdcode of input msg is too long", ""},
    {"RTRV:NE1NE1NE1NE1NE1NE1NE1:1:1;", false, "The tid of input msg is too long", ""},
    {"RTRV:NE1:1:1234567;", false, "The ctag of input msg is too long", ""},
    {"RTRV:NE1:1:abc;", false, "The ctag of input msg is invalid", ""},
    {"RTRV:NE1:1:;", false, "The ctag of input msg is invalid", ""},
    {"", false, "The input msg is invalid", ""},
};

// The setters of a line without a current block report it with the
// setter's own reason and change nothing; a null block or block vector
// handed to the line is reported too.
TEST_F(Parse, SettersWithoutABlock) {
  ZetoTL1ParamLineImpl line;
  struct Case {
    // True would mean the setter took the value. The addParamBlock and setParamBlockVct cases
    // judge by the trace alone and return false by hand.
    std::function<bool()> set;
    const char* report;
  } cases[] = {
      {[&] { return line.setIntValue("A", 1); },
       "assertion failed for 'm_pCurrParamBlock'.\n REASON: 设置名字参数的整型值时，当前参数块的指针为空 ."},
      {[&] { return line.setUNIT64Value("A", 1); },
       "assertion failed for 'm_pCurrParamBlock'.\n REASON: 当前的参数块为空 ."},
      {[&] { return line.setFloatValue("A", 1.5f); }, "assertion failed for 'm_pCurrParamBlock'.\n REASON:  ."},
      {[&] {
         line.addParamBlock(nullptr);
         return false;
       },
       "assertion failed for 'pBlock'.\n REASON: 往参数行中增加参数块时传入了空指针 ."},
      {[&] {
         line.setParamBlockVct(nullptr);
         return false;
       },
       "assertion failed for 'pVct'.\n REASON: 设置参数行的参数块表时，传入的指针为空 ."},
  };
  for (const Case& c : cases) {
    kgtest::TraceCapture::Clear();
    EXPECT_FALSE(c.set());
    EXPECT_TRUE(kgtest::TraceCapture::Has(c.report)) << c.report;
  }
  // The null block vector left the line without one: no text, and a block
  // added afterwards gets a new vector.
  std::string text;
  EXPECT_FALSE(line.toString(text));
  // add makes the missing vector and a current block in it, so the setter that follows has
  // something to write to. The colon in "X:" is written after the block.
  line.add(ZetoTL1_POS_PARAM, 1);
  line.setStrValue(0u, "X");
  EXPECT_TRUE(line.toString(text));
  EXPECT_EQ("X:", text);
}

TEST_F(Parse, InputTable) {
  for (const InputCase& c : kInputs) {
    kgtest::TraceCapture::Clear();
    ZetoTL1Data d;
    EXPECT_EQ(c.ok, ParseText(c.text, d, ZetoTL1_INPUT)) << c.text;
    if (!c.ok) {
      EXPECT_TRUE(Logged(c.message)) << c.text;
      // What was read before the failure stays, with the type and the text.
      ASSERT_NE(nullptr, d.m_pRawText) << c.text;
      EXPECT_EQ(c.text, *d.m_pRawText);
      EXPECT_EQ(ZetoTL1_INPUT, d.m_msgType);
      continue;
    }
    EXPECT_EQ(c.lines, Lines(d)) << c.text;
    EXPECT_EQ(c.text, *d.m_pRawText);
    EXPECT_EQ(ZetoTL1_INPUT, d.m_msgType);
  }
  ZetoTL1Data d;
  ASSERT_TRUE(ParseText("RTRV-ALM-EQPT:NE1:1-1-1:123::TYPE=ALL;", d, ZetoTL1_INPUT));
  EXPECT_EQ("RTRV", Get(d, 100));
  EXPECT_EQ("ALM", Get(d, 201));
  EXPECT_EQ("EQPT", Get(d, 202));
  // Key 109 holds an input command's code joined with dashes, while autonomous messages keep
  // theirs joined with underscores, as in REPT_ALM_EQPT. Keys 100, 201 and 202 hold the single
  // words.
  EXPECT_EQ("RTRV-ALM-EQPT", Get(d, 109));
  EXPECT_EQ("NE1", Get(d, 101));
  EXPECT_EQ("1-1-1", Get(d, 102));
  EXPECT_EQ("123", Get(d, 103));
  EXPECT_EQ(2, d.getModifierCount());
  EXPECT_EQ(123u, d.m_ctag);
  ZetoTL1Data e;
  ASSERT_TRUE(ParseText("RTRV-HDR:NE1::12a::;", e, ZetoTL1_INPUT));
  EXPECT_EQ(12u, e.m_ctag);
}

TEST_F(Parse, WriterRoundTrip) {
  for (const InputCase& c : kInputs) {
    if (!c.ok) continue;
    ZetoTL1Data d;
    ASSERT_TRUE(ParseText(c.text, d, ZetoTL1_INPUT)) << c.text;
    std::string written;
    ASSERT_TRUE(ZetoTL1Parser::Instance()->toString(d, written, false)) << c.text;
    ZetoTL1Data back;
    ASSERT_TRUE(ParseText(written, back, ZetoTL1_INPUT)) << written;
    // Records are compared, not texts, so the writer may spell a command otherwise, for instance
    // without empty trailing fields, as long as it reads back equal.
    std::map<unsigned short, std::string> a = d.dataMap(), b = back.dataMap();
    // The command code is rewritten from verb and modifiers; everything else
    // must come back as it was.
    EXPECT_EQ(a, b) << c.text << " -> " << written;
    EXPECT_EQ(d.m_ctag, back.m_ctag) << written;
    EXPECT_EQ(d.getModifierCount(), back.getModifierCount()) << written;
    EXPECT_EQ(Lines(d), Lines(back)) << written;
  }
}

TEST_F(Parse, Writer) {
  // Builds ENT-CRS:NE1:1-1:5 by its map keys. The modifier count is set by hand to match the one
  // modifier under key 201; a null line leaves the record without parameters.
  auto record = [](ZetoTL1ParamBlockVct* line) {
    auto* d = new ZetoTL1Data();
    d->m_msgType = ZetoTL1_INPUT;
    d->addData(100, "ENT");
    d->addData(201, "CRS");
    d->setModifierCount(1);
    d->addData(101, "NE1");
    d->addData(102, "1-1");
    d->addData(103, "5");
    if (line) d->addParamBlockVct(line);
    return d;
  };
  auto* pos = new ZetoTL1PosParamBlock();
  pos->setStrParam("a,b");
  std::unique_ptr<ZetoTL1Data> d(record(new ZetoTL1ParamBlockVct{pos}));
  std::string out;
  ASSERT_TRUE(ZetoTL1Parser::Instance()->toString(*d, out, true));
  EXPECT_EQ("ENT-CRS:NE1:1-1:5::a,b;", out);
  // A raw parameter text wins over the parameter blocks: a,b is still in the record but is not
  // written, and the raw text goes out as it stands, colon included. out needs no clearing between
  // calls because toString replaces its content.
  d->m_strRawParam = "RAW=1:x";
  ASSERT_TRUE(ZetoTL1Parser::Instance()->toString(*d, out, true));
  EXPECT_EQ("ENT-CRS:NE1:1-1:5::RAW=1:x;", out);

  std::unique_ptr<ZetoTL1Data> empty(record(new ZetoTL1ParamBlockVct()));
  ASSERT_TRUE(ZetoTL1Parser::Instance()->toString(*empty, out, false));
  EXPECT_EQ("ENT-CRS:NE1:1-1:5;", out);

  std::unique_ptr<ZetoTL1Data> tooLong(record(nullptr));
  // addData on a key already present replaces its value, so each limit is tried alone: the TID is
  // put right again before the code is made too long.
  tooLong->addData(101, std::string(21, 'T'));
  EXPECT_FALSE(ZetoTL1Parser::Instance()->toString(*tooLong, out, false));
  EXPECT_TRUE(Logged("The tid is too long"));
  tooLong->addData(101, "NE1");
  tooLong->addData(100, std::string(28, 'V'));
  EXPECT_FALSE(ZetoTL1Parser::Instance()->toString(*tooLong, out, false));
  EXPECT_TRUE(Logged("The Command Code is too long"));
  tooLong->addData(100, "ENT");
  tooLong->m_strRawParam = std::string(10300, 'p');
  EXPECT_FALSE(ZetoTL1Parser::Instance()->toString(*tooLong, out, false));
  EXPECT_TRUE(Logged("The length of input message is too long"));

  // Only input records are written.
  ZetoTL1Data rsp;
  rsp.m_msgType = ZetoTL1_RESPONSE;
  EXPECT_FALSE(ZetoTL1Parser::Instance()->toString(rsp, out, false));
  rsp.m_msgType = ZetoTL1_NONE;
  EXPECT_FALSE(ZetoTL1Parser::Instance()->toString(rsp, out, false));
}

TEST_F(Parse, Dispatch) {
  struct Case {
    std::string text;
    ZetoTL1MSGTYPE type;
  } cases[] = {
      {"IP 12\r\n<", ZetoTL1_ACK},
      {std::string(kHead) + "M  1 COMPLD\r\n;", ZetoTL1_RESPONSE},
      {std::string(kHead) + "A  1 REPT EVT\r\n;", ZetoTL1_AUTO},
      {"RTRV-ALM:NE1::1;", ZetoTL1_AUTO},
  };
  for (const Case& c : cases) {
    ZetoTL1Data d;
    ParseText(c.text, d);
    if (c.text[0] != 'R') {
      EXPECT_EQ(c.type, d.m_msgType) << c.text;
    }
  }
  ZetoTL1Data d;
  EXPECT_FALSE(ParseText("RTRV-ALM:NE1::1;", d));  // not an autonomous message
  EXPECT_FALSE(ZetoTL1Parser::Instance()->parse(nullptr, d));
  // A marker entry: an unusable type must be turned down before the record is touched, so the
  // entry has to outlive both refused calls.
  d.addData(100, "kept");
  char text[] = "IP 1\r\n<";
  EXPECT_FALSE(ZetoTL1Parser::Instance()->parse(text, d, ZetoTL1_NONE));
  EXPECT_FALSE(ZetoTL1Parser::Instance()->parse(text, d, static_cast<ZetoTL1MSGTYPE>(7)));
  EXPECT_EQ("kept", Get(d, 100));
  ZetoTL1Parser::Destroy();
  EXPECT_TRUE(ParseText("IP 1\r\n<", d));
}

TEST_F(Parse, HeaderAndTerminator) {
  struct Case {
    std::string head;  // up to and including the CR of the header line
    bool ok;
    int year;
    const char* message;
  } cases[] = {
      {"\r\n\n   NE1 19-05-12 10:20:30\r", true, 2019, ""},
      {"\r\n\n   NE1 95-05-12 10:20:30\r", true, 1995, ""},
      {"\r\n\n   NE1 87-05-12 10:20:30\r", true, 2087, ""},
      {"\r\n\n   NE1 88-05-12 10:20:30\r", true, 88, ""},
      {"\r\n\n   NE1 89-05-12 10:20:30\r", true, 89, ""},
      {"\r\n\n   NE1 2019-05-12 10:20:30\r", true, 2019, ""},
      {"\r\n\n   NE1 -5-05-12 10:20:30\r", true, 1995, ""},  // up to 87: + 2000
      {"\r\n\n   NE1 xx-05-12 10:20:30\r", true, 2000, ""},  // unread fields stay 0
      {"\r\n\n   " + std::string(20, 'S') + " 19-05-12 10:20:30\r", true, 2019, ""},
      {"\r\n\n   " + std::string(21, 'S') + " 19-05-12 10:20:30\r", false, 0, "The sid is too long"},
      {"\r\n\n   NE1  19-05-12 10:20:30\r", false, 0, "The sid ,date,time in TL1 msg is not correct"},
      {"\n\n\n   NE1 19-05-12 10:20:30\r", false, 0, "The first \"\r\" of TL1 msg head not exist"},
      {"\r\n \n  NE1 19-05-12 10:20:30\r", false, 0, "The first \"\n\" of TL1 msg head not exist"},
      {"\r\n\n  xNE1 19-05-12 10:20:30\r", false, 0, "The number 3 blank of TL1 msg head not exist"},
  };
  for (const Case& c : cases) {
    kgtest::TraceCapture::Clear();
    ZetoTL1Data d;
    EXPECT_EQ(c.ok, ParseText(c.head + "\nM  1 COMPLD\r\n;", d)) << c.head;
    if (!c.ok) {
      EXPECT_TRUE(Logged(c.message)) << c.head << " "
                                     << (kgtest::TraceCapture::Lines().empty() ? ""
                                                                               : kgtest::TraceCapture::Lines().back());
      continue;
    }
    // m_dateTime does not follow the C library's tm rules: the year is the full one (19 gives
    // 2019, 95 gives 1995) and May is 5, not 4. Code that hands it to mktime has to convert it
    // first.
    EXPECT_EQ(c.year, d.m_dateTime.tm_year) << c.head;
    // In the xx row reading stops at the year, so the fields after it were not read and have no
    // value to compare.
    if (c.year == 2000) continue;
    EXPECT_EQ(5, d.m_dateTime.tm_mon);
    EXPECT_EQ(12, d.m_dateTime.tm_mday);
    EXPECT_EQ(10, d.m_dateTime.tm_hour);
    EXPECT_EQ(20, d.m_dateTime.tm_min);
    EXPECT_EQ(30, d.m_dateTime.tm_sec);
  }
  {
    // Called directly, because the cursor cannot be seen through parse. After a refusal it must
    // still point at the start of the text.
    ZetoTL1RspParserImpl parser;
    char shortHead[] = "\r\n\n   N 1-1 1\r";
    char* cursor = shortHead;
    ZetoTL1Data r;
    EXPECT_FALSE(parser.parseHeader(&cursor, r));
    EXPECT_TRUE(Logged("The length of TL1 msg head is too short"));
    EXPECT_EQ(shortHead, cursor);
  }
  ZetoTL1Data d;
  ASSERT_TRUE(ParseText(std::string(kHead) + "M  1 COMPLD\r\n;", d));
  EXPECT_EQ("NE1", Get(d, 101));
  // A semicolon ends a message and a > says that more parts follow; both parse, and m_bComplete
  // tells them apart.
  EXPECT_TRUE(d.m_bComplete);
  ZetoTL1Data more;
  ASSERT_TRUE(ParseText(std::string(kHead) + "M  1 COMPLD\r\n>", more));
  EXPECT_FALSE(more.m_bComplete);
  // The end must be CR, LF and then ; or >. The three texts lack the CR, end in a wrong character,
  // and lack both CR and LF.
  for (const char* end : {"\n;", "\r\n:", ";"}) {
    ZetoTL1Data bad;
    EXPECT_FALSE(ParseText(std::string(kHead) + "M  1 COMPLD" + end, bad)) << end;
  }
}

TEST_F(Parse, ResponseTable) {
  struct Case {
    std::string ident;  // the identification line after its LF, and a body
    bool ok;
    uint64_t ctag;
    ZetoTL1COMPLETECODE code;
    const char* message;
  } cases[] = {
      {"M  123 COMPLD", true, 123, ZetoTL1_COMPLD, ""},
      {"M  1 DENY\r\n   IIAC", true, 1, ZetoTL1_DENY, ""},
      {"M  1 PRTL", true, 1, ZetoTL1_PRTL, ""},
      {"M  1 DELAY", true, 1, ZetoTL1_DELAY, ""},
      {"M  1 RTRV", true, 1, ZetoTL1_RTRV, ""},
      {"M  12a COMPLD", true, 12, ZetoTL1_COMPLD, ""},
      {"M  1234567 COMPLD", false, 0, ZetoTL1_COMPLETE_NONE,
       "The length of ctag in Response Identificationis too long"},
      {"M  abc COMPLD", false, 0, ZetoTL1_COMPLETE_NONE, "The ctag is invalid in Response Identification"},
      {"M  1 compld", false, 0, ZetoTL1_COMPLETE_NONE, "The complete code is invalid"},
      {"M  1 COMPLD ", false, 0, ZetoTL1_COMPLETE_NONE, "The complete code is invalid"},
      {"M  1 ", false, 0, ZetoTL1_COMPLETE_NONE, "The Response Identification is invalid"},
      {"M  1", false, 0, ZetoTL1_COMPLETE_NONE, "The Response Identification is invalid"},
      {"M 1 COMPLD", false, 0, ZetoTL1_COMPLETE_NONE, "The Response Identification is invalid"},
      {"M  1 COMPLD\r\n   ABC", false, 0, ZetoTL1_COMPLETE_NONE, "The error code is too long,code=ABC"},
      {"M  1 COMPLD\r\n   ABCDE", false, 0, ZetoTL1_COMPLETE_NONE, "The error code is too long"},
      {"M  1 COMPLD\r\n   \"A:B=1", false, 0, ZetoTL1_COMPLETE_NONE, "lack double-quote"},
      {"M  1 COMPLD\r\n   /* x", false, 0, ZetoTL1_COMPLETE_NONE, "The format of comment isn't correct"},
      {"M  1 COMPLD\r\nX", false, 0, ZetoTL1_COMPLETE_NONE, "The textblock is invalid"},
  };
  // Completion codes are matched with their case and up to the line's end, so compld, and COMPLD
  // with a blank behind it, are refused. A CTAG of seven digits is refused, and so is an error
  // code of three or five characters.
  for (const Case& c : cases) {
    kgtest::TraceCapture::Clear();
    ZetoTL1Data d;
    EXPECT_EQ(c.ok, ParseText(std::string(kHead) + c.ident + "\r\n;", d, ZetoTL1_RESPONSE)) << c.ident;
    if (!c.ok) {
      EXPECT_TRUE(Logged(c.message)) << c.ident;
      EXPECT_EQ(ZetoTL1_RESPONSE, d.m_msgType);
      continue;
    }
    EXPECT_EQ(c.ctag, d.m_ctag) << c.ident;
    EXPECT_EQ(c.code, d.m_completeCode) << c.ident;
  }
}

TEST_F(Parse, TextBlocks) {
  ZetoTL1Data d;
  ASSERT_TRUE(ParseText(std::string(kHead) + "M  7 COMPLD\r\n   \"A:B=1\"\r\n   IIAC\r\n   /* note */\r\n;", d));
  EXPECT_EQ("[P:A|N:B=1|]", Lines(d));
  ASSERT_EQ(1u, d.errVct().size());
  EXPECT_STREQ("IIAC", d.errVct()[0]);
  ASSERT_EQ(1u, d.commentVct().size());
  EXPECT_STREQ(" note ", d.commentVct()[0]);

  struct Case {
    std::string body;
    const char* lines;
  } cases[] = {
      // A quoted line closed on the next line.
      {"\r\n   \"A=1,\r\n   B=2\"", "[N:A=1,B=2|]"},
      // Separators inside quotes, escaped quotes and comments do not split.
      {"\r\n   \"A:\"x:y\":\\\"p:q\\\"\"", "[P:A|P:\"x:y\"|P:\\\"p:q\\\"|]"},
      {"\r\n   \"\\\"K=V\\\",w\"", "[P:\\\"K=V\\\",w|]"},  // escaped: not a name block
      {"\r\n   \"\"K=V\"\"", "[N:\"K=V\"|]"},              // plain quotes: a name block
      {"\r\n   \"L1\"\r\n   \"L2=2\"", "[P:L1|][N:L2=2|]"},
      {"\r\n   \"\\\"one value\\\"\"", "[P:\\\"one value\\\"|]"},
  };
  for (const Case& c : cases) {
    ZetoTL1Data r;
    ASSERT_TRUE(ParseText(std::string(kHead) + "M  7 COMPLD" + c.body + "\r\n;", r)) << c.body;
    EXPECT_EQ(c.lines, Lines(r)) << c.body;
  }

  // A block that fails keeps what it read before the failure.
  ZetoTL1Data failed;
  EXPECT_FALSE(ParseText(std::string(kHead) + "M  7 COMPLD\r\n   \"A=1\"\r\n   IIAC\r\n   ABCDE\r\n;", failed));
  EXPECT_EQ("[N:A=1|]", Lines(failed));
  ASSERT_EQ(1u, failed.errVct().size());
  EXPECT_STREQ("IIAC", failed.errVct()[0]);
  EXPECT_EQ(7u, failed.m_ctag);

  ZetoTL1RspParserImpl parser;
  // Makes a block of exactly length bytes: 6 of opening, the v's and the closing quote, so 8192
  // takes 8185 v's. The NUL is not counted.
  auto block = [&](size_t length) {
    std::string t = "\r\n   \"";
    t += std::string(length - t.size() - 1, 'v');
    t += "\"";
    ZetoTL1Data r;
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back('\0');
    return parser.parseTextBlock(buf.data(), r);
  };
  EXPECT_TRUE(block(8192));
  EXPECT_FALSE(block(8193));
  ZetoTL1Data r;
  char empty[] = "";
  // A message may come without a body, so an empty text and a null pointer both succeed.
  EXPECT_TRUE(parser.parseTextBlock(empty, r));
  EXPECT_TRUE(parser.parseTextBlock(nullptr, r));
}

TEST_F(Parse, CommentBlocks) {
  ZetoTL1Data d;
  ASSERT_TRUE(ParseText(std::string(kHead) + "M  7 COMPLD\r\n/*\r\n\r\nline one\r\n\r\nline two\r\n*/\r\n;", d));
  // Inside the comment marks a blank line opens each stored comment, and the CR LF before its
  // first word stays in the text. Without blank lines, as in flat below, the parse succeeds but
  // stores nothing.
  ASSERT_EQ(2u, d.commentVct().size());
  EXPECT_STREQ("\r\nline one", d.commentVct()[0]);
  EXPECT_STREQ("\r\nline two", d.commentVct()[1]);
  ZetoTL1Data flat;
  ASSERT_TRUE(ParseText(std::string(kHead) + "M  7 COMPLD\r\n/*\r\nline one\r\nline two\r\n*/\r\n;", flat));
  EXPECT_TRUE(flat.commentVct().empty());
  ZetoTL1Data open;
  EXPECT_FALSE(ParseText(std::string(kHead) + "M  7 COMPLD\r\n/* never closed\r\n;", open));

  ZetoTL1RspParserImpl parser;
  // Exactly length bytes again: 4 of opening and 4 of closing around the c's, so 5120 takes 5112
  // of them.
  auto body = [&](size_t length) {
    std::string t = "\r\n/*";
    t += std::string(length - t.size() - 4, 'c');
    t += "\r\n*/";
    ZetoTL1Data r;
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back('\0');
    return parser.parseCommentBlock(buf.data(), r);
  };
  // parseCommentBlock answers 1 or -1 and not a bool; in a plain condition the -1 of a refusal
  // would pass as true.
  EXPECT_EQ(1, body(5120));
  EXPECT_EQ(-1, body(5121));
  ZetoTL1Data big;
  // In a whole message the tighter bound counts: a quoted line of 5200 v's is refused, though
  // parseTextBlock alone takes up to 8192 bytes.
  EXPECT_FALSE(ParseText(std::string(kHead) + "M  7 COMPLD\r\n   \"" + std::string(5200, 'v') + "\"\r\n;", big));
}

TEST_F(Parse, Acks) {
  struct Case {
    const char* text;
    bool ok;
    ZetoTL1ENACKCODE code;
    uint64_t ctag;
    const char* message;
  } cases[] = {
      {"IP 123\r\n<", true, ZetoTL1_ACK_IP, 123, ""},
      {"ip 123\r\n<", true, ZetoTL1_ACK_IP, 123, ""},
      {"PF 1\r\n<", true, ZetoTL1_ACK_IP, 1, ""},
      {"OK 5\r\n<", true, ZetoTL1_ACK_OK, 5, ""},
      {"NA 5\r\n<", true, ZetoTL1_ACK_NA, 5, ""},
      {"ng 5\r\n<", true, ZetoTL1_ACK_NG, 5, ""},
      {"RL 5\r\n<", true, ZetoTL1_ACK_RL, 5, ""},
      {"XX 5\r\n<", false, ZetoTL1_ACK_NONE, 5, "The ack code is invalid"},  // the ctag stays
      {"IP  123\r\n<", false, ZetoTL1_ACK_NONE, 0, "The ack msg is invalid"},
      {"IP abc\r\n<", false, ZetoTL1_ACK_NONE, 0, "The ctag in ack message is invalid"},
      {"IP \r\n<", false, ZetoTL1_ACK_NONE, 0, "The ctag in ack message is invalid"},
      {"IP 123\n<", false, ZetoTL1_ACK_NONE, 0, "The ack msg is invalid"},
  };
  // Ack codes are read in either case, and PF gives the same code as IP. The CTAG is stored before
  // the code is judged, so XX 5 leaves 5 in the record, while a bad CTAG leaves 0.
  for (const Case& c : cases) {
    kgtest::TraceCapture::Clear();
    ZetoTL1Data d;
    EXPECT_EQ(c.ok, ParseText(c.text, d, ZetoTL1_ACK)) << c.text;
    EXPECT_EQ(c.code, d.m_ackCode) << c.text;
    EXPECT_EQ(c.ctag, d.m_ctag) << c.text;
    if (!c.ok) {
      EXPECT_TRUE(Logged(c.message)) << c.text;
    }
  }
  // ParseText would hide a change, as it hands over a copy. Here the parser works on the test's
  // own array and must put back any character it overwrote.
  ZetoTL1AckParserImpl ack;
  char text[] = "IP 9\r\n<";
  ZetoTL1Data d;
  ASSERT_TRUE(ack.parse(text, d));
  EXPECT_STREQ("IP 9\r\n<", text);  // the text ends as it did
}

TEST_F(Parse, Autonomous) {
  struct Case {
    std::string ident;
    bool ok;
    ZetoTL1ALARMCODE code;
    int modifiers;
    const char* key109;
    const char* message;
  } cases[] = {
      {"*C 12 REPT ALM EQPT", true, ZetoTL1_CRITICAL, 2, "REPT_ALM_EQPT", ""},
      {"** 12 REPT ALM", true, ZetoTL1_MAJOR, 1, "REPT_ALM", ""},
      {"*  12 REPT ALM", true, ZetoTL1_MINOR, 1, "REPT_ALM", ""},
      {"A  12 REPT", true, ZetoTL1_NOALARM, 0, "REPT", ""},
      {"*c 12 REPT X Y Z", true, ZetoTL1_CRITICAL, 3, "REPT_X_Y_Z", ""},
      {"*C 12 " + std::string(31, 'V') + " M", true, ZetoTL1_CRITICAL, 1, "", ""},
      {"*C 12 REPT", false, ZetoTL1_NOALARM, 0, "", "The auto msg is invalid"},
      {"*C 12 REPT A B C D", false, ZetoTL1_NOALARM, 0, "", "The auto msg is invalid"},
      {"XX 12 REPT ALM", false, ZetoTL1_NOALARM, 0, "", "The alarm code is invalid"},
      {"*C 1234567 REPT ALM", false, ZetoTL1_NOALARM, 0, "", "The length of atag is too long"},
      {"*C abc REPT ALM", false, ZetoTL1_NOALARM, 0, "", "The atag is  invalid"},
      {"*C -1 REPT ALM", false, ZetoTL1_NOALARM, 0, "", "The atag is  invalid"},
      {"*C 12 " + std::string(32, 'V') + " M", false, ZetoTL1_NOALARM, 0, "", "The length of verb is too long"},
      {"*C 12 REPT " + std::string(32, 'M'), false, ZetoTL1_NOALARM, 0, "", "The length of modifier is too long"},
  };
  // *C, ** and a * with a blank give critical, major and minor, and A gives no alarm. The bare
  // verb REPT is taken with A but refused with *C, and four modifiers are too many. A verb of 31
  // characters passes, one of 32 does not. An empty key109 means that the joined code is not
  // compared.
  for (const Case& c : cases) {
    kgtest::TraceCapture::Clear();
    ZetoTL1Data d;
    EXPECT_EQ(c.ok, ParseText(std::string(kHead) + c.ident + "\r\n;", d)) << c.ident;
    if (!c.ok) {
      EXPECT_TRUE(Logged(c.message)) << c.ident;
      continue;
    }
    EXPECT_EQ(ZetoTL1_AUTO, d.m_msgType);
    EXPECT_EQ(c.code, d.m_almCode) << c.ident;
    EXPECT_EQ(c.modifiers, d.getModifierCount()) << c.ident;
    ASSERT_EQ(1u, d.ATAGVct().size());
    EXPECT_STREQ("12", d.ATAGVct()[0]);
    if (*c.key109) {
      EXPECT_EQ(c.key109, Get(d, 109)) << c.ident;
    }
  }
  // What a refused message stored before the refusal stays.
  ZetoTL1Data refused;
  // The second modifier is the one too long, and the record is filled from left to right, so what
  // comes before it is there: alarm code, ATAG, verb and first modifier.
  EXPECT_FALSE(ParseText(std::string(kHead) + "** 12 REPT ALM " + std::string(32, 'M') + "\r\n;", refused));
  EXPECT_EQ(ZetoTL1_MAJOR, refused.m_almCode);
  ASSERT_EQ(1u, refused.ATAGVct().size());
  EXPECT_EQ("REPT", Get(refused, 100));
  EXPECT_EQ("ALM", Get(refused, 201));
  EXPECT_EQ("NE1", Get(refused, 101));
  ZetoTL1Data d;
  ASSERT_TRUE(ParseText(std::string(kHead) + "*C 12 REPT ALM EQPT\r\n   \"1-1-1:CR,LOS\"\r\n>", d));
  EXPECT_EQ("REPT", Get(d, 100));
  EXPECT_EQ("ALM", Get(d, 201));
  EXPECT_EQ("EQPT", Get(d, 202));
  EXPECT_EQ("[P:1-1-1|P:CR,LOS|]", Lines(d));
  EXPECT_FALSE(d.m_bComplete);
}

TEST_F(Parse, TranslateStr) {
  struct Case {
    std::string plain, escaped;
  } cases[] = {
      {"a\"b\\c", "a\\\"b\\\\c"},
      {"", ""},
      {"\\\"", "\\\\\\\""},
      {"plain", "plain"},
  };
  // With true a backslash goes before each quote and backslash, with false it comes out again,
  // both in place. A backslash followed by a quote, 2 characters, becomes 4. The two runs must
  // undo each other, or a value would change on its way through a command.
  for (const Case& c : cases) {
    std::string s = c.plain;
    ZetoTL1TranslateStr(s, true);
    EXPECT_EQ(c.escaped, s) << c.plain;
    ZetoTL1TranslateStr(s, false);
    EXPECT_EQ(c.plain, s) << c.plain;
  }
}

TEST_F(Parse, ComplexParam) {
  struct Case {
    const char* param;
    const char* kept;
    bool ok;
    std::list<std::string> values;
  } cases[] = {
      {"1-1-1&&3", "", true, {"1-1-1", "1-1-2", "1-1-3"}},
      {"2&&6.++.2", "", true, {"2", "4", "6"}},
      {"1-01&&03", "", true, {"1-1", "1-2", "1-3"}},
      {"1&&9.++.2", "", false, {}},
      {"2&&9.++.2", "", false, {}},
      {"5&&3", "", false, {}},
      {"1&&1", "", false, {}},
      {"0&&3", "", false, {}},
      {"1&&3.++.", "", false, {}},
      {"1&&3.++.0", "", false, {}},
      {"x&&3", "", false, {}},
      {"1&&y", "", false, {}},
      {"1&&2-3", "", false, {}},
      {"1&&2000000000", "", false, {}},
      {"7", "", false, {}},
      {"a&b.++.2", "", false, {}},
      {"a&b", "", true, {"a", "b"}},
      {"a&b", "&", true, {"a&b"}},
      {"a&&", "", false, {}},
      {"1-2-3", "", true, {"1", "2", "3"}},
      {"1-2-3", "-", true, {"1-2-3"}},
      {"", "", true, {}},
  };
  // A && range counts up the last number and repeats what precedes it: 1-1-1&&3 gives 1-1-1 to
  // 1-1-3, and leading zeros go, 01 giving 1. The .++. suffix sets the step, so 2&&6.++.2 gives 2,
  // 4 and 6. The end must lie above the start, a start of 0 is refused, and so is a huge range
  // such as 1&&2000000000. Without a range, & and the dash split plain values unless the kept text
  // names them.
  for (const Case& c : cases) {
    // The stale value must go in each case, refusals included: the list then comes back empty, not
    // half filled.
    std::list<std::string> out{"stale"};
    EXPECT_EQ(c.ok, ZetoTL1GetComplexParam(c.param, out, c.kept)) << c.param;
    EXPECT_EQ(c.values, out) << c.param;
  }
}

TEST_F(Parse, NeMessage) {
  ZetoTL1NeMsg m;
  m.setMsgContent(new std::string("abc"));
  // Overwrites each character with the digit 0 and keeps the length, so abc becomes 000 and the
  // message text is no longer in the string.
  m.ClearStrTL1();
  std::string out;
  m.getMsgContent(out);
  EXPECT_EQ("000", out);
  m.setCmdCode("RTRV");
  m.appendModifier("ALM");
  // An empty modifier is passed over and takes no place, so EQPT lands at index 1, and X, the
  // third real one, is turned away with a trace line.
  m.appendModifier("");
  m.appendModifier("EQPT");
  m.appendModifier("X");
  EXPECT_TRUE(Logged("There have been 2 modifiers,can't append!"));
  EXPECT_EQ("RTRV_ALM_EQPT", m.getCommand());
  EXPECT_EQ("EQPT", m.getModifier(1));
  EXPECT_EQ("", m.getModifier(2));
  EXPECT_TRUE(Logged("Invalid index of modifier when getModifier,The index=2,size=2"));
  ZetoTL1NeMsg copy(m);
  // The copy must hold its own text: taking the first message's text away leaves 000 in the copy.
  m.setMsgContent(nullptr);
  std::string c;
  copy.getMsgContent(c);
  EXPECT_EQ("000", c);
  EXPECT_EQ("RTRV_ALM_EQPT", copy.getCommand());
}

// A record merged from a parsed first part keeps its own identification and
// gains the further part's lines.
TEST_F(Parse, MergeParsedParts) {
  ZetoTL1Data first;
  ASSERT_TRUE(ParseText(std::string(kHead) + "M  7 COMPLD\r\n   \"A=1\"\r\n>", first));
  auto* second = new ZetoTL1Data();
  ASSERT_TRUE(ParseText(std::string(kHead) + "M  7 PRTL\r\n   \"B=2\"\r\n;", *second));
  // Not a plain copy: assigning to a record that already has content adds the other's lines behind
  // its own and takes over its completion code, PRTL here. m_bComplete is not taken over, so first
  // stays incomplete although second ended with a semicolon.
  first = *second;
  // The blocks now hang in first as well, so second gives up owning them; otherwise its delete
  // would free them and leave first's lines pointing at freed memory.
  second->m_bOwnParams = false;
  delete second->m_pRawText;
  delete second;
  EXPECT_EQ("[N:A=1|][N:B=2|]", Lines(first));
  EXPECT_EQ(ZetoTL1_PRTL, first.m_completeCode);
  EXPECT_FALSE(first.m_bComplete);
  EXPECT_NE(std::string::npos, first.m_pRawText->find("PRTL"));
}

// Runs last: refused log-in and password commands go to the real process
// log, which is then searched for the password.
TEST(ZLog, RefusedCommandsShowNoPassword) {
  // This is a plain TEST, since the SetUp of Parse would turn the capture on again and keep the
  // lines from the process log.
  kgtest::TraceCapture::Off();
  // The rows are refused at different points of the parse, so that the trace line of each such
  // refusal is tried with a password in the command.
  const char* const refused[] = {
      "ACT-USER:NE1:root:7::Pw-7c1e9a",                   // no semicolon
      "ACT-USER:Pw-7c1e9a;",                              // too few fields
      "ACT-USER-A-B:NE1:root:7::Pw-7c1e9a;",              // four-part code
      "ED-PID:NE1NE1NE1NE1NE1NE1NE1:root:7::Pw-7c1e9a;",  // TID too long
      "ED-PID:NE1:root:1234567::Pw-7c1e9a;",              // CTAG too long
      "ED-PID:NE1:root:x::OldPw,Pw-7c1e9a;",              // CTAG invalid
  };
  for (const char* t : refused) {
    ZetoTL1Data d;
    EXPECT_FALSE(ParseText(t, d, ZetoTL1_INPUT)) << t;
  }
  ZetoTL1Data d;
  EXPECT_FALSE(
      ParseText(std::string("ACT-USER:NE1:root:7::Pw-7c1e9a") + std::string(10300, ' ') + ";", d, ZetoTL1_INPUT));
  ZetoTL1Data w;
  w.m_msgType = ZetoTL1_INPUT;
  w.addData(100, "ACT");
  w.addData(201, "USER");
  w.setModifierCount(1);
  w.addData(101, "NE1");
  w.addData(103, "7");
  // The same on the writing side, where the password comes in through the raw parameter text and
  // not through a parsed command.
  w.m_strRawParam = "Pw-7c1e9a" + std::string(10300, ' ');
  std::string out;
  EXPECT_FALSE(ZetoTL1Parser::Instance()->toString(w, out, false));
  {
    // A counter-check: an ordinary refused command must show up in the log, or an empty log would
    // pass the password search too.
    ZetoTL1Data plain;
    EXPECT_FALSE(ParseText("RTRV-ALM:NE1:MARKER-5522:7", plain, ZetoTL1_INPUT));
  }
  LyrexAdapterTrace(3, "after the refusals");
  // The log is closed before its files are read, so that the search does not miss lines still held
  // in memory.
  LogProcess::Destroy();
  const std::string all = tolva_test::ReadLogTree(LogDir());
  EXPECT_NE(std::string::npos, all.find("MARKER-5522")) << "ordinary refusals show the command";
  EXPECT_NE(std::string::npos, all.find("The input msg is invalid"));
  EXPECT_EQ(std::string::npos, all.find("Pw-7c1e9a"));
}

}  // namespace
