// Dumps of protocol data: masking, record splits, text dumps, the SMP frame
// trace, and no password in the process log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "LogProcess.h"
#include "LogTestSupport.h"
#include "TESensitiveCmdList.h"
#include "TestSupport.h"
#include "ZetoAdapter.h"
#include "lyrexadapter_module.h"
#include "lyrexadaptertrace.h"

namespace {

// The process log's folder in a throwaway root, searched for what must
// never be written (passwords, keys).
std::string& LogDir() {
  static std::string dir;
  return dir;
}

// Filled by Capture with one level and text pair per record. There is no lock, so traces under
// test must run on the test's own thread.
std::vector<std::pair<int, std::string>> g_records;
void Capture(int level, const std::string& text) { g_records.emplace_back(level, text); }

// gtest runs this once before the first test and owns the object handed to
// AddGlobalTestEnvironment, so nothing here deletes it. A fatal failure in SetUp keeps the tests
// from running.
class Env : public ::testing::Environment {
 public:
  void SetUp() override {
    // Static so that the folder object outlives SetUp: the last test still reads log files below
    // it.
    static tolva_test::TempDir root;
    LogDir() = tolva_test::StartProcessLog(root.Path(), "kestrelgate_trace_test");
    ASSERT_FALSE(LogDir().empty());
    TESensitiveCmdList::Instance()->InitDefaultList();
  }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new Env);

// Settings, sink and record list are shared by the whole process. Resetting them before each test
// of this fixture lets a test change a switch or limit without putting it back.
class Dump : public ::testing::Test {
 protected:
  void SetUp() override {
    LyrexAdapter::ResetSettings();
    g_records.clear();
    LyrexSetTraceSink(&Capture);
  }
  void TearDown() override { LyrexSetTraceSink(nullptr); }
};

// A Qx packet: 16-byte head (packet type at bytes 8-9), then data.
std::string Qx(size_t length, unsigned packetType = 0, int byte17 = 0x20) {
  // Bytes not set below keep the filler 0x33. The length checks allow short packets: Qx(15, 1)
  // still gets its type at bytes 8-9, while Qx(16) has no byte 17, so text appended to it supplies
  // that byte.
  std::string p(length, '\x33');
  if (length > 9) {
    p[8] = static_cast<char>(packetType >> 8);
    p[9] = static_cast<char>(packetType & 0xFF);
  }
  if (length > 17) p[17] = static_cast<char>(byte17);
  return p;
}

// The length 4 is needed because the literal holds zero bytes; without it the string would end
// after 0x03.
std::string Tl1(const std::string& text) { return std::string("\x03\x00\x00\x00", 4) + text; }

// Bytes a hex record shows: every "xx " group.
size_t HexBytes(const std::string& record) {
  size_t n = 0;
  std::istringstream in(record);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Thread:", 0) == 0 || line.rfind("Packet:", 0) == 0 || line.find("more") != std::string::npos)
      continue;
    // Three characters make a byte: a row of 16 bytes is 48 characters, 48 / 3 = 16. Heading lines
    // are skipped above because their text would be counted the same way.
    n += line.size() / 3;
  }
  return n;
}

TEST_F(Dump, Masking) {
  // The type argument decides which test applies: sm-edit-pass behind a Qx head is masked as type
  // 1 or 9, yet the bare command passes as type 13.
  struct Case {
    std::string data;
    int type;
    bool masked;
    const char* what;
  } cases[] = {
      {Qx(16, 1), 1, true, "packet type 1"},
      {Qx(16, 2), 2, true, "packet type 2"},
      {Qx(15, 1), 1, false, "shorter than a Qx head"},
      {Qx(20, 0, 5), 2, true, "byte 17 = 5"},
      {Qx(20, 0, 1), 1, true, "acknowledgement, no NE traced"},
      {Qx(20, 0, 0x20), 1, false, "ordinary data"},
      {Qx(16) + "@SBS" + std::string(20, 'a'), 2, false, "PLQP data"},
      {Qx(16) + ":sm-edit-pass", 1, true, "MML password change"},
      {Qx(16) + ":sm-edit-pass", 9, true, "MML command dump"},
      {Qx(16) + ":cfg-get-ne", 9, false, "ordinary MML command"},
      {Tl1(""), 4, true, "TL1 frame head only"},
      {Tl1("ACT-USER:NE1:root:7::Secr3t;"), 5, true, "TL1 log-in"},
      {Tl1("RTRV-ALM-ALL:NE1::8;"), 4, false, "TL1 alarm retrieval"},
      {std::string(":sm-edit-pass"), 13, false, "SMP data is not tested"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.masked, IsTraceMasked(c.data.data(), static_cast<long>(c.data.size()), c.type)) << c.what;
  // Null data counts as masked even for type 13, whose content is not tested, so the pointer must
  // be checked before the type.
  EXPECT_TRUE(IsTraceMasked(nullptr, 10, 13));
}

TEST_F(Dump, TracedAcknowledgementOfTheConfiguredNe) {
  std::string p = Qx(20, 0, 1);
  p[0] = 0, p[1] = 12, p[2] = 0, p[3] = 34;  // NE 12-34 at bytes 0-3 of a sent packet
  LyrexAdapter::g_ulPrintNEQxAck = LyrexAdapter::ParsePrintNEQxAck("12-34");
  EXPECT_FALSE(IsTraceMasked(p.data(), 20, 1));
  // For type 2 the NE is taken from bytes 4-7, which still hold the 0x33 filler, so there is no
  // match although bytes 0-3 fit.
  EXPECT_TRUE(IsTraceMasked(p.data(), 20, 2));  // received: NE at bytes 4-7
  LyrexAdapter::g_ulPrintNEQxAck = 0;
  EXPECT_TRUE(IsTraceMasked(p.data(), 20, 1));
}

TEST_F(Dump, HexRecordSplits) {
  // Records hold whole 16-byte rows. Limit 500 gives 512 + 3 x 496 = 2000; limit 4096 still splits
  // near 1024, 1040 + 960 = 2000. For the long input, 523 x 500 = 261500 rounds up to the row end
  // 261504, and 1040 + 254 x 1024 = 261136.
  struct Case {
    int maxLen;
    size_t length;
    std::vector<size_t> records;  // bytes per record; empty = only count checked
    size_t count;
    size_t total;
  } cases[] = {
      {500, 2000, {512, 496, 496, 496}, 4, 2000},
      {4096, 2000, {1040, 960}, 2, 2000},
      {500, 300000, {}, 523, 261504},
      {4096, 300000, {1040, 1024}, 255, 261136},
  };
  for (const Case& c : cases) {
    g_records.clear();
    LyrexAdapter::g_nTraceQxDataMaxLength = c.maxLen;
    const std::string data = Qx(c.length);
    LyrexAdapter::TraceHexData(data.data(), static_cast<int>(data.size()), 1, 0);
    ASSERT_EQ(c.count, g_records.size()) << c.maxLen << "/" << c.length;
    size_t total = 0;
    for (size_t i = 0; i < g_records.size(); ++i) {
      const size_t n = HexBytes(g_records[i].second);
      if (i < c.records.size()) {
        EXPECT_EQ(c.records[i], n) << "record " << i + 1;
      }
      EXPECT_EQ(1, g_records[i].first);
      EXPECT_LT(g_records[i].second.size(), 4096u);
      total += n;
      if (i + 1 < g_records.size()) {
        EXPECT_NE(std::string::npos,
                  g_records[i].second.find("Packet:" + std::to_string(i + 1) + ", more data print next."));
      }
    }
    EXPECT_EQ(c.total, total);
    EXPECT_EQ(0u, g_records.front().second.find("Thread:"));
    // 261120 is 255 x 1024. 2000 bytes stay below it and end without a cut notice; 300000 exceed
    // it, and the last record must say that data was left out.
    const bool cut = c.length > 261120;
    EXPECT_EQ(cut, g_records.back().second.find(" more data not print.") != std::string::npos);
  }
}

TEST_F(Dump, Tl1TextDumps) {
  const std::string shortFrame = Tl1(std::string(96, 'R'));
  LyrexAdapter::TraceHexData(shortFrame.data(), 100, 4, 0);
  ASSERT_EQ(1u, g_records.size());
  EXPECT_NE(std::string::npos, g_records[0].second.find(std::string(96, 'R') + "\n\n\n"));
  EXPECT_EQ(std::string::npos, g_records[0].second.find("more data not print"));

  g_records.clear();
  // 600 bytes go in and 496 characters come out, 500 less the 4-byte head. The searches for 496
  // and 497 characters together fix the cut to the exact character.
  const std::string longFrame = Tl1(std::string(596, 'L'));
  LyrexAdapter::TraceHexData(longFrame.data(), 600, 4, 0);
  ASSERT_EQ(1u, g_records.size());
  const std::string& r = g_records[0].second;
  EXPECT_NE(std::string::npos, r.find(std::string(496, 'L') + "\n\n more data not print \n"));
  EXPECT_EQ(std::string::npos, r.find(std::string(497, 'L')));

  g_records.clear();
  // A frame with just a head, then a log-in: masked data leaves no record at all, not even a
  // heading.
  LyrexAdapter::TraceHexData(Tl1("").data(), 4, 4, 0);
  const std::string login = Tl1("ACT-USER:NE1:root:7::Secr3t;");
  LyrexAdapter::TraceHexData(login.data(), static_cast<int>(login.size()), 5, 0);
  EXPECT_TRUE(g_records.empty());
}

TEST_F(Dump, SwitchesDecideWhatIsWritten) {
  const std::string data = Qx(40);
  // Print on with log off gives no hex record, and neither does both off: the dump follows the log
  // switch. The last dump of this test is written with print still off.
  LyrexAdapter::g_bEnableAdapterLog = false;
  LyrexAdapter::g_bEnableAdapterPrint = true;
  LyrexAdapter::TraceHexData(data.data(), 40, 2, 0);
  LyrexAdapter::g_bEnableAdapterPrint = false;
  LyrexAdapter::TraceHexData(data.data(), 40, 2, 0);
  EXPECT_TRUE(g_records.empty());
  LyrexAdapter::g_bEnableAdapterLog = true;
  LyrexAdapter::TraceHexData(data.data(), 0, 2, 0);
  LyrexAdapter::TraceHexData(nullptr, 40, 2, 0);
  EXPECT_TRUE(g_records.empty());
  LyrexAdapter::TraceHexData(data.data(), 40, 2, 7);
  ASSERT_EQ(1u, g_records.size());
  EXPECT_NE(std::string::npos, g_records[0].second.find("QX_RECV_DATA (from thread T7) <<<"));
}

// Builds a 24-byte head of six words, then the data. The first two words appear in the trace as
// NEID and GNEID, the last two as data length and serial number: 0x000C0022 is 12 x 65536 + 34 =
// 786466.
std::string SmpFrame(uint32_t proto, uint32_t cmd, const std::string& data) {
  uint32_t head[6] = {0x000C0022, 0x000C0001, proto, cmd, static_cast<uint32_t>(data.size()), 9};
  std::string f;
  // The shifts put the high byte first whatever the host's byte order: 0x000C0022 becomes 00 0C 00
  // 22.
  for (uint32_t w : head)
    for (int s = 24; s >= 0; s -= 8) f += static_cast<char>((w >> s) & 0xFF);
  return f + data;
}

TEST_F(Dump, SmpFrames) {
  std::string f = SmpFrame(11, 9, "a=1;");
  LyrexAdapter::SMPTraceHexData(f.data(), static_cast<int>(f.size()), 14, 0);
  ASSERT_EQ(1u, g_records.size());
  EXPECT_EQ("SMP_HEAD NEID=786466,GNEID=786433,DataLen=4,Searial=9,CMD=CMD_SMP_GET_CONNSTATE a=1;\n",
            g_records[0].second);

  g_records.clear();
  f = SmpFrame(11, 7, "user=root,pwd=Secr3t;");
  LyrexAdapter::SMPTraceHexData(f.data(), static_cast<int>(f.size()), 13, 0);
  ASSERT_EQ(1u, g_records.size());
  EXPECT_EQ(std::string::npos, g_records[0].second.find("Secr3t"));

  g_records.clear();
  f = SmpFrame(6, 4, Qx(40));
  LyrexAdapter::SMPTraceHexData(f.data(), static_cast<int>(f.size()), 14, 0);
  ASSERT_EQ(1u, g_records.size());  // protocol 6: the head line only

  g_records.clear();
  f = SmpFrame(10, 4, Tl1("ACT-USER:NE1:root:7::Secr3t;"));
  LyrexAdapter::SMPTraceHexData(f.data(), static_cast<int>(f.size()), 14, 0);
  ASSERT_EQ(1u, g_records.size());  // wrapped log-in is masked
  // The masking rule for TL1 log-ins applies to the wrapped frame too; the line end right after
  // the command name shows that none of the data was added.
  EXPECT_NE(std::string::npos, g_records[0].second.find("CMD=CMD_SMP_NE_DATA_RECEIVE \n"));

  g_records.clear();
  // The same packet that protocol 6 reduced to a head line gives two records under protocol 3: the
  // head line and the packet's dump.
  f = SmpFrame(3, 3, Qx(40));
  LyrexAdapter::SMPTraceHexData(f.data(), static_cast<int>(f.size()), 13, 0);
  EXPECT_EQ(2u, g_records.size());
}

TEST_F(Dump, TextTracesAndAssertions) {
  // Trace keeps the caller's level and text, Print uses level 3 and adds a line end, and a failed
  // assertion becomes a record instead of ending the process.
  LyrexAdapterTrace(2, "value %d", 5);
  LyrexAdapterPrint("printed %s", "x");
  LyrexAdapterAssert(1 == 2, "numbers differ");
  ASSERT_EQ(3u, g_records.size());
  EXPECT_EQ(std::make_pair(2, std::string("value 5")), g_records[0]);
  EXPECT_EQ(std::make_pair(3, std::string("printed x\n")), g_records[1]);
  EXPECT_EQ(0u, g_records[2].second.find("ASSERT: file trace_test, line "));  // its name without extension
  EXPECT_NE(std::string::npos, g_records[2].second.find("assertion failed for '1 == 2'.\n REASON: numbers differ .\n"));
  // A text beyond 2047 characters is a failed format: reported, and the
  // part that fitted written.
  for (bool print : {false, true}) {
    g_records.clear();
    if (print)
      LyrexAdapterPrint("%s", std::string(3000, 'y').c_str());
    else
      LyrexAdapterTrace(1, "%s", std::string(3000, 'y').c_str());
    ASSERT_EQ(2u, g_records.size()) << print;
    EXPECT_NE(std::string::npos,
              g_records[0].second.find(
                  "assertion failed for 'nBuf >= 0'.\n REASON: LyrexAdapterTrace, an output error occurs when call "
                  "vsnprintf_s .\n"))
        << g_records[0].second;
    // Whole pairs are compared, so Print's cut text must come without the line end that its short
    // text has.
    EXPECT_EQ(std::make_pair(print ? 3 : 1, std::string(2047, 'y')), g_records[1]);
  }
  // 2047 characters fit: no report.
  g_records.clear();
  LyrexAdapterTrace(1, "%s", std::string(2047, 'z').c_str());
  ASSERT_EQ(1u, g_records.size());
  EXPECT_EQ(2047u, g_records[0].second.size());
}

TEST_F(Dump, CompressedDataOnlyInTestMode) {
  const unsigned char bytes[17] = {1, 2, 3};
  TraceCompressData(bytes, 17, true);
  EXPECT_TRUE(g_records.empty());
  LyrexAdapter::g_bEnableLyrexadapterTest = true;
  TraceCompressData(bytes, 17, false);
  ASSERT_EQ(1u, g_records.size());
  // Nothing without data.
  TraceCompressData(nullptr, 17, false);
  TraceCompressData(bytes, 0, false);
  ASSERT_EQ(1u, g_records.size());
  EXPECT_EQ(3, g_records[0].first);
  EXPECT_EQ(0u, g_records[0].second.find("QX_RECV_COMPRESS_DATA <<<...\n01 02 03 "));
  // However long the message, one record holds all of it.
  const std::vector<unsigned char> big(5000, 0xAB);
  g_records.clear();
  TraceCompressData(big.data(), static_cast<int>(big.size()), true);
  ASSERT_EQ(1u, g_records.size());
  const std::string& text = g_records[0].second;
  const std::string head = "QX_SEND_COMPRESS_DATA >>>...\n";
  EXPECT_EQ(0u, text.find(head));
  // 5000 x 3 = 15000 characters plus 5000 / 16 = 312 line ends make 15312 after the heading; the
  // last 8 bytes fill no row and get no line end.
  EXPECT_EQ(head.size() + 5000 * 3 + 5000 / 16, text.size());
  std::string row;
  for (int i = 0; i < 16; ++i) row += "ab ";
  EXPECT_EQ(row + "\n", text.substr(head.size(), row.size() + 1));       // a line end after every 16th byte
  EXPECT_EQ("ab ab ab ab ab ab ab ab ", text.substr(text.size() - 24));  // 5000 = 312 x 16 + 8
}

// Runs last: the dumps go to the real process log, which is then searched.
TEST(ZLog, NoPasswordInTheLog) {
  LyrexAdapter::ResetSettings();
  LyrexSetTraceSink(nullptr);
  RegisterTraceHexDataCBFunc(&LyrexAdapter::TraceHexData);
  const std::string tl1 = Tl1("ACT-USER:NE1:root:7::Pw-7c1e9a;");
  const std::string tl1b = Tl1("ED-PID:NE1:root:8::OldPw,Pw-7c1e9a;");
  const std::string mml = Qx(16) + ":sm-edit-pass:user=root,pass=Pw-7c1e9a";
  const std::string plain = Tl1("RTRV-ALM-ALL:NE1::MARKER-4411;");
  const std::string smp = SmpFrame(11, 7, "user=root,pwd=Pw-7c1e9a;");
  TraceHexData(tl1.data(), static_cast<int>(tl1.size()), 5, 0);
  TraceHexData(tl1b.data(), static_cast<int>(tl1b.size()), 11, 0);
  TraceHexData(mml.data(), static_cast<int>(mml.size()), 9, 0);
  TraceHexData(mml.data(), static_cast<int>(mml.size()), 1, 0);
  LyrexAdapter::SMPTraceHexData(smp.data(), static_cast<int>(smp.size()), 13, 0);
  TraceHexData(plain.data(), static_cast<int>(plain.size()), 4, 0);
  LyrexAdapterTrace(3, "after the dumps");
  // The log is shut down before its files are read, so the search works on finished files.
  LogProcess::Destroy();
  const std::string all = tolva_test::ReadLogTree(LogDir());
  // The marker proves that dumps reach the log; without this check an empty log would pass the
  // password searches.
  EXPECT_NE(std::string::npos, all.find("MARKER-4411")) << "the log holds the ordinary dump";
  EXPECT_EQ(std::string::npos, all.find("Pw-7c1e9a"));
  // Nor in hex form.
  EXPECT_EQ(std::string::npos, all.find("50 77 2d 37 63 31 65 39 61"));
}

}  // namespace
