// Cross-check with an independent BER implementation (pyasn1 under
// /usr/bin/python3): our encodings parse into the expected structure, and
// values pyasn1 encodes decode with our runtime.
#include <gtest/gtest.h>

#include "AsnTestUtil.h"
#include "TestSupport.h"
#include "asnchoice.h"
#include "asntest.h"

using namespace asntest;
using asntest_util::Bytes;
using asntest_util::Enc;
using asntest_util::Hex;

namespace {

// Runs the peer; returns its output lines.
std::vector<std::string> Peer(const std::vector<std::string>& args) {
  // The child's output goes to a file that is read only after Wait, so the text is complete. The
  // checks here are EXPECT, since ASSERT macros cannot be used in a function that returns a value.
  // After a failed run the caller therefore still gets whatever lines there are, possibly none,
  // and has to check the count before it indexes the result.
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

// For "decode" the peer answers with two lines: the parsed value as JSON in out[0] and its own
// re-encoding as hex in out[1]. For TAddress only the JSON is compared, because the message holds
// a TRUE and a REAL, which pyasn1 writes in other bytes than our coder.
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
  // Append without Set leaves a default element in the list, so the peer has to report it as ""
  // and not drop it.
  a.names.Append();
  a.poText->Set("t");
  // GetOrCreate makes the optional list present with no elements. It must show up as "poList": [],
  // while members left untouched, such as poNum, must be missing from the JSON.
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
  // 128 does not fit one signed octet: 80 alone would read as -128, so the content has to be 00
  // 80.
  ex.retCode = 128;
  ex.retCodeEx->Set(-1);
  ex.tables->Append()->a = 2;
  TIntList il;
  // The values sit at the edges of the integer coding. 0xFFFFFFFC must stay the positive
  // 4294967292, which takes a leading 00 octet, and 0x7FFFFFFFFFFFFFFF is the largest value a long
  // long holds.
  for (long long v : {0LL, -1LL, 0x7FFFFFFFFFFFFFFFLL, 0xFFFFFFFCLL}) il.Append()->Set(v);
  const Case cases[] = {
      {"TIrregular", Enc(ir), "{\"key\": \"k\", \"o3\": -3, \"strFdn\": \"f\", \"addiInfoList\": [\"x\"]}"},
      {"TExplicit", Enc(ex), "{\"retCode\": 128, \"retCodeEx\": -1, \"tables\": [{\"a\": 2}]}"},
      {"TIntList", Enc(il), "[0, -1, 9223372036854775807, 4294967292]"},
      {"TSub", Enc(TSub()), "{\"a\": 0}"},
  };
  // None of these messages carries a BOOLEAN or a REAL, so here the peer's re-encoding can be
  // compared byte for byte as well. A new case with such a member could match in JSON and still
  // fail the second check.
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
  // -(2^40) needs six content octets, since five reach down only to -(2^39). A decoder that cut
  // values to 32 bits would fail here.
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
  // The peer leaves poNum out, so it must decode as absent and not as 0.
  EXPECT_TRUE(a.poNum.IsNull());
  EXPECT_EQ(a.poText.get()->str(), "opt");
  EXPECT_EQ(a.poSub.get()->a, 77);
  EXPECT_EQ(a.poList.get()->First()->a, 8);
  EXPECT_EQ(*a.poReal.get(), 1e-3);
  // kind has to be read through get() although it is mandatory, because it is held in the same
  // kind of pointer as the optional members.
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
  // With no REAL or BOOLEAN in the message, the strict check applies: decoding and encoding again
  // must give back the peer's own bytes.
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

TEST(AsnPyasn1, ChoiceMembersMeanTheSameToPyasn1) {
  struct Case {
    const char* type;
    std::string bytes;
    const char* json;
    bool sameBytes;  // false where pyasn1 writes TRUE as 01 (we write ff)
  };
  asnchoice::CHolder a;
  a.id = 1;
  a.value->Select_text()->Set("t");
  // Only b is set in the chosen sub, so its a keeps the default and the expected JSON shows "a":
  // 0.
  a.pick->Select_sub()->b->Set("b");
  a.nested->Select_value()->Select_flag()->Set(true);
  a.x->Select_text()->Set("x");
  asnchoice::CHolder b;
  b.id = -1;
  b.value->Select_flag()->Set(false);
  // Two CHOICEs lie inside each other here: nested selects pick, and pick in turn selects ints.
  // The JSON shows one object level for each selection. The optional member pick of the holder
  // itself stays unset and is missing from the output.
  b.nested->Select_pick()->Select_ints()->Append()->Set(-3);
  b.x->Select_sub()->a = 9;
  asnchoice::CHolder c;
  c.value->Select_num()->Set(1LL << 40);
  // This alternative has no value to set; selecting it is enough, and it reads back as null.
  c.nested->Select_none();
  c.x->Select_num()->Set(0);
  asnchoice::CHolderX d;
  d.value->Select_sub()->a = 2;
  d.opt->Select_num()->Set(-129);
  d.list.GetOrCreate();
  const Case cases[] = {
      {"CHolder", Enc(a),
       "{\"id\": 1, \"value\": {\"text\": \"t\"}, \"pick\": {\"sub\": {\"a\": 0, \"b\": \"b\"}}, "
       "\"nested\": {\"value\": {\"flag\": true}}, \"x\": {\"text\": \"x\"}}",
       false},
      {"CHolder", Enc(b),
       "{\"id\": -1, \"value\": {\"flag\": false}, \"nested\": {\"pick\": {\"ints\": [-3]}}, "
       "\"x\": {\"sub\": {\"a\": 9}}}",
       true},
      {"CHolder", Enc(c),
       "{\"id\": 0, \"value\": {\"num\": 1099511627776}, \"nested\": {\"none\": null}, \"x\": {\"num\": 0}}", true},
      {"CHolderX", Enc(d), "{\"value\": {\"sub\": {\"a\": 2}}, \"opt\": {\"num\": -129}, \"list\": []}", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.json);
    std::vector<std::string> out = Peer({"decode", k.type, Hex(k.bytes)});
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0], k.json);
    // The byte comparison is skipped for the first case alone, whose nested flag is TRUE. The
    // second case also selects a flag, but FALSE is 00 on both sides.
    if (k.sameBytes) {
      EXPECT_EQ(out[1], Hex(k.bytes));  // pyasn1 writes the very same bytes
    }
  }
}

TEST(AsnPyasn1, ChoiceMembersEncodedByPyasn1DecodeWithOurRuntime) {
  std::vector<std::string> out = Peer({"encode", "holder"});
  ASSERT_FALSE(out.empty());
  asnchoice::CHolder h;
  ASSERT_TRUE(AsnDecode(h, Bytes(out[0])));
  EXPECT_EQ(h.id, -70000);
  // The selection is asserted before the alternative is dereferenced, because only the selected
  // one can be expected to hold a value. The checks on pick, nested and x below keep the same
  // order.
  ASSERT_EQ(h.value->choiceId, asnchoice::CValue::subCid);
  EXPECT_EQ(h.value->sub->a, 4);
  EXPECT_STREQ(h.value->sub->b->c_str(), "in");
  ASSERT_FALSE(h.pick.IsNull());
  ASSERT_EQ(h.pick->choiceId, asntest::TPick::intsCid);
  EXPECT_EQ(*h.pick->ints->Last(), 2);
  ASSERT_EQ(h.nested->choiceId, asnchoice::CNested::pickCid);
  ASSERT_EQ(h.nested->pick->choiceId, asntest::TPick::stateCid);
  EXPECT_EQ(*h.nested->pick->state, asntest::TState::unknown);
  ASSERT_EQ(h.x->choiceId, asntest::TPickX::subCid);
  EXPECT_EQ(h.x->sub->a, 6);
  EXPECT_EQ(*h.tail.get(), 0.5);
  // REAL goes out in another form: compare what both encodings mean.
  std::vector<std::string> ours = Peer({"decode", "CHolder", Hex(Enc(h))});
  std::vector<std::string> theirs = Peer({"decode", "CHolder", out[0]});
  ASSERT_FALSE(ours.empty());
  ASSERT_FALSE(theirs.empty());
  EXPECT_EQ(ours[0], theirs[0]);
  // Every proper prefix of pyasn1's encoding is refused.
  const std::string whole = Bytes(out[0]);
  // The outer header announces the full length, so a cut at any point leaves the message short.
  // Length 0 is covered too: empty input is an error, not an empty message. Each prefix gets a new
  // object so that no state is carried over from the one before.
  for (size_t n = 0; n < whole.size(); ++n) {
    asnchoice::CHolder p;
    EXPECT_FALSE(AsnDecode(p, whole.substr(0, n))) << n;
  }

  out = Peer({"encode", "holderx"});
  ASSERT_FALSE(out.empty());
  asnchoice::CHolderX x;
  ASSERT_TRUE(AsnDecode(x, Bytes(out[0])));
  EXPECT_STREQ(x.value->text->c_str(), "v");
  EXPECT_EQ(x.opt->choiceId, asnchoice::CValue::flagCid);
  // The three elements use three different alternatives (num, text, sub), so the selection has to
  // be decoded for each element and not once for the list.
  ASSERT_EQ(x.list->Count(), 3u);
  EXPECT_EQ(*x.list->First()->num, 300);
  EXPECT_EQ(x.list->At(1)->choiceId, asnchoice::CValue::textCid);
  EXPECT_EQ(x.list->Last()->sub->a, -1);
  // pyasn1 writes TRUE as 01, we as ff: the same meaning.
  ours = Peer({"decode", "CHolderX", Hex(Enc(x))});
  theirs = Peer({"decode", "CHolderX", out[0]});
  ASSERT_FALSE(ours.empty());
  ASSERT_FALSE(theirs.empty());
  EXPECT_EQ(ours[0], theirs[0]);
  x.opt->Select_flag()->Set(false);
  // 80 01 01 is the flag's tag, length and TRUE value. Once both sides are switched to FALSE, no
  // octet may differ, so the exact bytes can be compared. If the pattern were not found, replace
  // would throw std::out_of_range and the test would fail.
  out[0].replace(out[0].find("800101"), 6, "800100");
  EXPECT_EQ(Hex(Enc(x)), out[0]);

  // A BOOLEAN where the CHOICE member stands: no alternative carries its tag.
  out = Peer({"encode", "badalt"});
  ASSERT_FALSE(out.empty());
  asnchoice::CHolder bad;
  std::unique_ptr<CSM_Exception> e = asntest_util::DecodeError(bad, Bytes(out[0]));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetCode(), -1);
  EXPECT_STREQ(e->GetText(), "Unexpected Tag");
}
