// Cross-check with an independent BER implementation (pyasn1 under
// /usr/bin/python3): our encodings parse into the expected structure, and
// values pyasn1 encodes decode with our runtime.
#include <gtest/gtest.h>

#include "AsnTestUtil.h"
#include "TestSupport.h"
#include "asntest.h"

using namespace asntest;
using asntest_util::Bytes;
using asntest_util::Enc;
using asntest_util::Hex;

namespace {

// Runs the peer; returns its output lines.
std::vector<std::string> Peer(const std::vector<std::string>& args) {
  tolva_test::TempDir dir;
  std::vector<std::string> argv = {"/usr/bin/python3", tolva_test::SourceDir() + "/host/asn1/tests/pyasn1_peer.py"};
  argv.insert(argv.end(), args.begin(), args.end());
  tolva_test::ChildProcess p;
  std::string out = dir.File("out.txt");
  EXPECT_TRUE(p.Start(argv, {}, out));
  EXPECT_EQ(p.Wait(60000), 0) << tolva_test::ReadFile(out);
  std::string text = tolva_test::ReadFile(out);
  std::vector<std::string> lines = tolva_test::SplitLines(text);
  return lines;
}

}  // namespace

TEST(AsnPyasn1, OurEncodingsParseIntoTheExpectedStructure) {
  TAddress a;
  a.id = 1;
  a.big = -2;
  a.flag = true;
  a.name = "n";
  a.ratio = 2.5;
  a.state = TState::down;
  a.sub->a = 3;
  a.ints.Append()->Set(4);
  a.ints.Append()->Set(5);
  TSub* s = a.subs.Append();
  s->a = 6;
  s->b->Set("s");
  a.names.Append()->Set("x");
  a.names.Append();
  a.poText->Set("t");
  a.poList.GetOrCreate();
  a.poState->Set(7);
  a.kind->Set(8);
  std::vector<std::string> out = Peer({"decode", "TAddress", Hex(Enc(a))});
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(
      out[0],
      "{\"id\": 1, \"big\": -2, \"flag\": true, \"name\": \"n\", \"ratio\": 2.5, \"state\": 1, \"nothing\": null, "
      "\"sub\": {\"a\": 3}, \"ints\": [4, 5], \"tinies\": [], \"subs\": [{\"a\": 6, \"b\": \"s\"}], "
      "\"names\": [\"x\", \"\"], \"poText\": \"t\", \"poList\": [], \"poState\": 7, \"kind\": 8}");

  struct Case {
    const char* type;
    std::string bytes;
    const char* json;
  };
  TIrregular ir;
  ir.key = "k";
  ir.o3->Set(-3);
  ir.strFdn->Set("f");
  ir.addiInfoList->Append()->Set("x");
  TExplicit ex;
  ex.retCode = 128;
  ex.retCodeEx->Set(-1);
  ex.tables->Append()->a = 2;
  TIntList il;
  for (long long v : {0LL, -1LL, 0x7FFFFFFFFFFFFFFFLL, 0xFFFFFFFCLL}) il.Append()->Set(v);
  const Case cases[] = {
      {"TIrregular", Enc(ir), "{\"key\": \"k\", \"o3\": -3, \"strFdn\": \"f\", \"addiInfoList\": [\"x\"]}"},
      {"TExplicit", Enc(ex), "{\"retCode\": 128, \"retCodeEx\": -1, \"tables\": [{\"a\": 2}]}"},
      {"TIntList", Enc(il), "[0, -1, 9223372036854775807, 4294967292]"},
      {"TSub", Enc(TSub()), "{\"a\": 0}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    out = Peer({"decode", c.type, Hex(c.bytes)});
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0], c.json);
    EXPECT_EQ(out[1], Hex(c.bytes));  // pyasn1 writes the very same bytes
  }
}

TEST(AsnPyasn1, ValuesEncodedByPyasn1DecodeWithOurRuntime) {
  std::vector<std::string> out = Peer({"encode", "address"});
  ASSERT_FALSE(out.empty());
  TAddress a;
  ASSERT_TRUE(AsnDecode(a, Bytes(out[0])));
  EXPECT_EQ(a.id, 0x300000);
  EXPECT_EQ(a.big, -(1LL << 40));
  EXPECT_TRUE(a.flag);
  EXPECT_EQ(a.name.str(), "from pyasn1");
  EXPECT_EQ(a.ratio, 0.75);  // pyasn1 writes REAL in decimal form
  EXPECT_EQ(a.state, TState::unknown);
  EXPECT_EQ(a.sub->b.get()->str(), "bee");
  ASSERT_EQ(a.ints.Count(), 3u);
  EXPECT_EQ(*a.ints.Last(), 300);
  EXPECT_EQ(*a.tinies.First(), -1);
  EXPECT_EQ(a.subs.First()->a, 5);
  EXPECT_TRUE(a.poNum.IsNull());
  EXPECT_EQ(a.poText.get()->str(), "opt");
  EXPECT_EQ(a.poSub.get()->a, 77);
  EXPECT_EQ(a.poList.get()->First()->a, 8);
  EXPECT_EQ(*a.poReal.get(), 1e-3);
  EXPECT_EQ(*a.kind.get(), 9);
  // Our re-encoding means the same to pyasn1 as its own.
  std::vector<std::string> theirs = Peer({"decode", "TAddress", out[0]});
  std::vector<std::string> ours = Peer({"decode", "TAddress", Hex(Enc(a))});
  ASSERT_FALSE(theirs.empty());
  ASSERT_FALSE(ours.empty());
  EXPECT_EQ(ours[0], theirs[0]);

  out = Peer({"encode", "irregular"});
  ASSERT_FALSE(out.empty());
  TIrregular ir;
  ASSERT_TRUE(AsnDecode(ir, Bytes(out[0])));
  EXPECT_EQ(ir.key.str(), "K");
  EXPECT_EQ(*ir.o2.get(), 22);
  EXPECT_TRUE(ir.o0.IsNull());
  EXPECT_EQ(ir.strFdn.get()->str(), "FDN");
  EXPECT_EQ(ir.addiInfoList.get()->Last()->str(), "i2");
  EXPECT_EQ(Hex(Enc(ir)), out[0]);

  out = Peer({"encode", "explicit"});
  ASSERT_FALSE(out.empty());
  TExplicit ex;
  ASSERT_TRUE(AsnDecode(ex, Bytes(out[0])));
  EXPECT_EQ(ex.retCode, -5);
  EXPECT_TRUE(ex.retCodeEx.IsNull());
  EXPECT_EQ(ex.ver.get()->str(), "1.0");
  EXPECT_EQ(ex.tables.get()->First()->a, 3);
  EXPECT_EQ(Hex(Enc(ex)), out[0]);
}
