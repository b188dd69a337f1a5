// CHOICE classes: selection, the description with its "NoChoice" entry,
// coding of universal and context-tagged alternatives (IMPLICIT and
// EXPLICIT), copies, and refused input; CHOICEs as members of a SEQUENCE and
// as alternatives of a CHOICE.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "AsnCodec.h"
#include "AsnTestUtil.h"
#include "CSM_Exception.h"
#include "ReflClassInfor.h"
#include "asnchoice.h"
#include "asntest.h"

using namespace asntest;
using namespace asntest_util;

namespace {

// Returns 0 for success, which works because the codes expected in these tests are negative. The
// code is copied out before the exception is deleted. Bytes left over after the value go unnoticed
// here, as BDec alone is called.
long DecodeCode(AsnType& v, const std::string& bytes) {
  AsnBuf b(bytes.data(), bytes.size());
  try {
    v.BDec(b);
  } catch (CSM_Exception* e) {
    long c = e->GetCode();
    delete e;
    return c;
  }
  return 0;
}

}  // namespace

TEST(AsnChoice, DescriptionListsTheAlternativesThenNoChoice) {
  const refl::CClassInfor& ci = TPick::ReflClassInfor();
  EXPECT_STREQ(ci.GetName(), "TPick");
  const char* names[] = {"num", "text", "sub", "ints", "state", "NoChoice"};
  // The index is the context tag number, or -1 for an alternative coded under its universal tag.
  // The "NoChoice" entry has -1 as well, so the index alone does not tell it from num or state.
  const short indices[] = {-1, 0, 1, 2, -1, -1};
  ASSERT_EQ(ci.GetAttribCount(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_STREQ(ci.GetAttrib(i).GetName(), names[i]);
    EXPECT_EQ(ci.GetAttrib(i).GetIndex(), indices[i]);
  }
  // All alternatives share the one pointer.
  EXPECT_EQ(ci.GetAttrib(0).GetOffset(), ci.GetAttrib(3).GetOffset());
  // An object is needed to compare addresses: the "NoChoice" entry describes the choiceId field
  // itself, not the shared pointer.
  TPick probe;
  EXPECT_EQ(reinterpret_cast<const char*>(&probe) + ci.GetAttrib(5).GetOffset(),
            reinterpret_cast<const char*>(&probe.choiceId));
  EXPECT_STREQ(ci.GetAttrib(4).GetType().GetTypeName(), "asntest::TState");
  TPick p;
  // The description has six entries but only five alternatives. "NoChoice" can't be looked up as
  // one and gives -1, the same value choiceId has when nothing is chosen.
  EXPECT_EQ(p.AlternativeCount(), 5);
  EXPECT_EQ(p.ChoiceIdOf("ints"), TPick::intsCid);
  EXPECT_EQ(p.ChoiceIdOf("NoChoice"), -1);
}

TEST(AsnChoice, EachAlternativeCodesUnderItsTag) {
  // hex is the whole encoding. An IMPLICIT tag replaces the universal one and keeps its primitive
  // or constructed form: text becomes 80, while sub and ints, being constructed, become a1 and a2.
  struct Row {
    const char* name;
    void (*set)(TPick&);
    const char* hex;
  } rows[] = {
      {"universal INTEGER", [](TPick& p) { p.Select_num()->Set(300); }, "0202012c"},
      {"implicit [0] OCTET STRING", [](TPick& p) { p.Select_text()->Set("hi"); }, "80026869"},
      {"implicit [1] message", [](TPick& p) { p.Select_sub()->a = 1; }, "a103020101"},
      {"implicit [2] list", [](TPick& p) { p.Select_ints()->Append()->Set(7); }, "a203020107"},
      {"universal ENUMERATED", [](TPick& p) { p.Select_state()->Set(TState::down); }, "0a0101"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TPick p;
    r.set(p);
    std::string e = Enc(p);
    EXPECT_EQ(Hex(e), r.hex);
    TPick back;
    back.Select_num();  // replaced by the decoded alternative
    ASSERT_EQ(DecodeCode(back, e), 0);
    EXPECT_EQ(back.choiceId, p.choiceId);
    EXPECT_TRUE(back.IsEqual(p));
    EXPECT_EQ(Hex(Enc(back)), r.hex);
  }
  // With EXPLICIT tags the universal header stays inside a wrapper: a0 04 encloses 04 02 68 69.
  // Reusing x also shows that a new selection drops the former alternative, and that num, which
  // has no context tag, gets no wrapper.
  TPickX x;
  x.Select_text()->Set("hi");
  EXPECT_EQ(Hex(Enc(x)), "a00404026869");
  x.Select_sub()->a = 1;
  EXPECT_EQ(Hex(Enc(x)), "a1053003020101");
  x.Select_num()->Set(1);
  EXPECT_EQ(Hex(Enc(x)), "020101");
  TPickX xb;
  ASSERT_EQ(DecodeCode(xb, Bytes("a00404026869")), 0);
  EXPECT_EQ(xb.choiceId, TPickX::textCid);
  EXPECT_STREQ(xb.text->c_str(), "hi");
}

TEST(AsnChoice, SelectionCopiesAndRefusals) {
  TPick p;
  EXPECT_EQ(p.choiceId, -1);
  EXPECT_EQ(p.Chosen(), nullptr);
  std::string out;
  EXPECT_FALSE(AsnEncode(p, out));  // nothing chosen: nothing to encode
  TSub* s = p.Select_sub();
  s->b->Set("x");
  std::unique_ptr<TPick> c(p.Clone());
  // Clone copies the chosen object too. With a shared pointer, setting "y" in the clone would
  // change p.
  EXPECT_NE(c->sub, p.sub);
  c->sub->b->Set("y");
  EXPECT_STREQ(p.sub->b->c_str(), "x");
  TPick q;
  q = p;
  EXPECT_TRUE(q.IsEqual(p));
  // Assigning an object with nothing chosen clears the target's choice.
  q = TPick();
  EXPECT_EQ(q.choiceId, -1);
  std::ostringstream os;
  p.Print(os);
  EXPECT_EQ(os.str().substr(0, 17), "{ -- TPick -- sub");
  // A list of CHOICEs, and tags that name no alternative.
  TPickList l;
  l.Append()->Select_num()->Set(1);
  l.Append()->Select_text()->Set("a");
  // A CHOICE adds no header of its own, so the list holds the alternatives' encodings directly:
  // 020101 and 800161.
  EXPECT_EQ(Hex(Enc(l)), "3006020101800161");
  // The inputs are a NULL, an unused context tag [3], a SEQUENCE, a BOOLEAN and no data. 3000 is
  // refused although sub is a SEQUENCE, because in TPick it is known only by its tag [1].
  for (const char* bad : {"0500", "8300", "3000", "0101ff", ""}) {
    TPick w;
    w.Select_num()->Set(5);
    EXPECT_NE(DecodeCode(w, Bytes(bad)), 0) << bad;
    // 0 is num, selected before the decode, so the tag has to be matched before the old
    // alternative is given up.
    EXPECT_EQ(w.choiceId, 0) << bad;  // a refused value leaves the choice alone
  }
  TPick u;
  EXPECT_EQ(DecodeCode(u, Bytes("0500")), -1);
  TPickList bl;
  EXPECT_EQ(DecodeCode(bl, Bytes("308005000000")), -1);
}

// CHOICEs as members of a SEQUENCE and as alternatives of a CHOICE.
namespace {

// Fills id and the two mandatory CHOICE members, and leaves the OPTIONAL pick and nested absent.
// Tests add those as needed.
asnchoice::CHolder BaseHolder() {
  asnchoice::CHolder h;
  h.id = 1;
  h.value->Select_num()->Set(5);
  h.x->Select_text()->Set("hi");
  return h;
}

}  // namespace

TEST(AsnChoiceMember, EachFormCodesUnderItsTagAndDecodesBack) {
  using asnchoice::CHolder;
  // The base holder: id, value 5 (untagged: the INTEGER itself), x [4]
  // EXPLICIT around TPickX's own [0] EXPLICIT text.
  const std::string head = "020101", x = "a406a00404026869";
  // The tag of a CHOICE member has to be EXPLICIT, since a CHOICE has no single tag that could be
  // replaced. So pick with num 7 gives a3 03 around 02 01 07, and with text "z" it gives a3 03
  // around 80 01 7a.
  struct Row {
    const char* name;
    void (*set)(CHolder&);
    std::string content;  // between the SEQUENCE header and nothing
  } rows[] = {
      {"untagged member, universal alternative", [](CHolder&) {}, head + "020105" + x},
      {"untagged member, OCTET STRING", [](CHolder& h) { h.value->Select_text()->Set("ab"); }, head + "04026162" + x},
      {"untagged member, implicit [0] alternative", [](CHolder& h) { h.value->Select_flag()->Set(true); },
       head + "8001ff" + x},
      {"untagged member, implicit [1] message", [](CHolder& h) { h.value->Select_sub()->a = 1; },
       head + "a103020101" + x},
      {"tagged OPTIONAL member: [3] EXPLICIT", [](CHolder& h) { h.pick->Select_num()->Set(7); },
       head + "020105" + "a303020107" + x},
      {"tagged member around a tagged alternative", [](CHolder& h) { h.pick->Select_text()->Set("z"); },
       head + "020105" + "a30380017a" + x},
      {"untagged OPTIONAL CHOICE of CHOICE", [](CHolder& h) { h.nested->Select_value()->Select_num()->Set(9); },
       head + "020105" + "020109" + x},
      {"inner CHOICE's tagged alternative", [](CHolder& h) { h.nested->Select_value()->Select_flag()->Set(false); },
       head + "020105" + "800100" + x},
      {"tagged alternative CHOICE: [2] EXPLICIT", [](CHolder& h) { h.nested->Select_pick()->Select_sub()->a = 2; },
       head + "020105" + "a205a103020102" + x},
      {"ENUMERATED alternative", [](CHolder& h) { h.nested->Select_state()->Set(asntest::TState::down); },
       head + "020105" + "0a0101" + x},
      {"NULL alternative", [](CHolder& h) { h.nested->Select_none(); }, head + "020105" + "0500" + x},
      {"extag CHOICE member chosen universal", [](CHolder& h) { h.x->Select_num()->Set(3); },
       head + "020105" + "a403020103"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CHolder h = BaseHolder();
    // An absent OPTIONAL member needs no separate creation: selecting through h.pick-> or
    // h.nested-> is enough to have it encoded. With nested set to num 9, two INTEGERs follow id,
    // 020105 and 020109, and only member order tells value from nested.
    r.set(h);
    const std::string e = Enc(h);
    // Skips four hex digits, the tag and a one-octet length. This holds while the content stays
    // below 128 octets.
    ASSERT_EQ(Hex(e).substr(4), r.content);
    CHolder back;
    ASSERT_EQ(DecodeCode(back, e), 0);
    EXPECT_TRUE(back.IsEqual(h));
    EXPECT_EQ(back.value->choiceId, h.value->choiceId);
    // Checks that an OPTIONAL member that was not sent stays null after decoding.
    EXPECT_EQ(back.nested.IsNull(), h.nested.IsNull());
    EXPECT_EQ(Hex(Enc(back)), Hex(e));
  }

  // In an EXPLICIT SEQUENCE: [0] around the CHOICE, an untagged OPTIONAL one,
  // a tagged list of CHOICEs.
  asnchoice::CHolderX hx;
  hx.value->Select_flag()->Set(true);
  // The members opt and list are unset and leave no trace; a0 03 is the member's wrapper, 80 the
  // flag's own tag.
  EXPECT_EQ(Hex(Enc(hx)), "3005a0038001ff");
  hx.opt->Select_sub()->a = 3;
  hx.list->Append()->Select_num()->Set(1);
  hx.list->Append()->Select_flag()->Set(true);
  const std::string ex = Enc(hx);
  // The 20 octets (14) are 5 for value, 5 for opt and 10 for list. opt has no wrapper, so its a1
  // is the tag of the sub alternative itself, while a5 wraps the complete list with its 30 header.
  EXPECT_EQ(Hex(ex), "3014a0038001ffa103020103a50830060201018001ff");
  asnchoice::CHolderX hxb;
  ASSERT_EQ(DecodeCode(hxb, ex), 0);
  EXPECT_EQ(hxb.opt->choiceId, asnchoice::CValue::subCid);
  EXPECT_EQ(hxb.list->Last()->choiceId, asnchoice::CValue::flagCid);
  EXPECT_TRUE(hxb.IsEqual(hx));

  // Numbered OPTIONAL CHOICE members: [0] and [1] EXPLICIT.
  asnchoice::CNumbered n;
  n.a = 1;
  n.w->Select_flag()->Set(true);
  EXPECT_EQ(Hex(Enc(n)), "3008020101a1038001ff");
  // v is set after w but is encoded before it: the output follows member order, not the order of
  // assignment.
  n.v->Select_num()->Set(2);
  const std::string ne = Enc(n);
  EXPECT_EQ(Hex(ne), "300d020101a003020102a1038001ff");
  asnchoice::CNumbered nb;
  ASSERT_EQ(DecodeCode(nb, ne), 0);
  EXPECT_TRUE(nb.IsEqual(n));
}

TEST(AsnChoiceMember, CopiesClearAndPrint) {
  asnchoice::CHolder h = BaseHolder();
  h.nested->Select_pick()->Select_text()->Set("deep");
  h.pick->Select_state()->Set(asntest::TState::up);
  asnchoice::CHolder c(h);
  EXPECT_TRUE(c.IsEqual(h));
  // Equal content in distinct objects; the change to c.nested below checks the same three levels
  // down.
  EXPECT_NE(c.value.get(), h.value.get());
  c.nested->pick->text->Set("other");
  EXPECT_STREQ(h.nested->pick->text->c_str(), "deep");
  std::unique_ptr<asnchoice::CHolder> clone(h.Clone());
  EXPECT_TRUE(clone->IsEqual(h));
  asnchoice::CHolder a;
  a = h;
  EXPECT_TRUE(a.IsEqual(h));
  // Assigning a holder whose member has nothing chosen clears that member.
  asnchoice::CHolder blank;
  blank.id = 2;
  a = blank;
  // The mandatory member remains as an object with nothing chosen, whereas the OPTIONAL one
  // becomes null. Clear() below makes the same distinction.
  EXPECT_EQ(a.value->choiceId, -1);
  EXPECT_TRUE(a.nested.IsNull());
  h.Clear();
  EXPECT_EQ(h.value->choiceId, -1);
  EXPECT_EQ(h.x->choiceId, -1);
  EXPECT_TRUE(h.pick.IsNull());
  std::ostringstream os;
  BaseHolder().Print(os);
  // The absent members pick and nested are left out of the text.
  EXPECT_EQ(os.str(), "{ -- CHolder -- id 1, value { -- CValue -- num 5 }, x { -- TPickX -- text '6869'H -- \"hi\" } }")
      << os.str();
  // A mandatory CHOICE member without a chosen alternative does not encode.
  std::string out;
  EXPECT_FALSE(AsnEncode(blank, out));
}

TEST(AsnChoiceMember, BadInputIsRefusedWithItsReason) {
  const std::string good = "300e 020101 020105 a406a00404026869";
  asnchoice::CHolder probe;
  // Makes sure the base encoding is accepted, so that a refusal below comes from what a row
  // changes in it.
  ASSERT_EQ(DecodeCode(probe, Bytes(good)), 0);
  // In the row with a408, the CHOICE uses six of the wrapper's eight octets and the remaining 0500
  // gives -3. In the last row the header promises 14 octets and 13 follow, which also gives -3.
  struct Row {
    const char* name;
    const char* hex;
    long code;
  } rows[] = {
      {"mandatory member: a tag no alternative has", "300e 020101 0101ff a406a00404026869", -1},
      {"OPTIONAL member: a tag nothing has", "3011 020101 020105 0101ff a406a00404026869", -1},
      {"wrapper around a tag no alternative has", "3012 020101 020105 a3020500 a406a00404026869", -1},
      {"empty wrapper", "3008 020101 020105 a400", -2},
      {"wrapper with bytes after the CHOICE", "3010 020101 020105 a408a004040268690500", -3},
      {"mandatory CHOICE missing", "3006 020101 020105", -6},
      {"inner CHOICE: tag its alternatives lack", "3011 020101 020105 a2020500 a406a00404026869", -1},
      {"data ends inside the alternative", "300e 020101 020105 a406a004040268", -3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    asnchoice::CHolder h;
    std::unique_ptr<CSM_Exception> e = DecodeError(h, Bytes(r.hex));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetCode(), r.code) << e->GetText();
    // A fresh holder, so the result does not depend on what the failed decode left in h.
    asnchoice::CHolder via;
    EXPECT_FALSE(AsnDecode(via, Bytes(r.hex)));
  }
  // Every proper prefix of a good encoding is refused.
  const std::string bytes = Bytes(good);
  for (size_t n = 0; n < bytes.size(); ++n) {
    asnchoice::CHolder h;
    EXPECT_FALSE(AsnDecode(h, bytes.substr(0, n))) << n;
  }
}

TEST(AsnChoiceMember, ChoicesHoldingEachOtherNestAndStopAtTheDepthLimit) {
  asnchoice::CExprA e;
  // The tags alternate with the types: CExprA codes b under [0], and the type of b codes a under
  // [1]. That gives a0 07, a1 05, a0 03 around the final 04 01 7a.
  e.Select_b()->Select_a()->Select_b()->Select_text()->Set("z");
  const std::string enc = Enc(e);
  EXPECT_EQ(Hex(enc), "a007a105a00304017a");
  asnchoice::CExprA back;
  ASSERT_EQ(DecodeCode(back, enc), 0);
  EXPECT_TRUE(back.IsEqual(e));
  EXPECT_STREQ(back.b->a->b->text->c_str(), "z");
  // Nesting beyond the decoder's depth is refused, not followed.
  std::string deep = Bytes("020101");
  // Builds from the inside out, so the last pass writes the outermost tag. The count is even,
  // which makes that tag a0, the one CExprA codes b under; an odd count would start with a1.
  for (int i = 0; i < 2000; ++i) {
    const std::string tag = (i % 2 == 0) ? "a1" : "a0";
    std::string len;
    // Below 128 the length fits in one octet; from there on 82 and two octets are used. A size of
    // 129 becomes 82 00 81, whose leading zero BER allows. A level adds at most four octets, so
    // 2000 levels stay near 8000 and two octets are enough.
    if (deep.size() < 128) {
      len = std::string(1, static_cast<char>(deep.size()));
    } else {
      len = Bytes("82") + std::string(1, static_cast<char>(deep.size() >> 8)) +
            std::string(1, static_cast<char>(deep.size() & 0xFF));
    }
    deep = Bytes(tag) + len + deep;
  }
  asnchoice::CExprA d;
  // The lengths agree with the data at each level, so it is the nesting that is refused.
  EXPECT_EQ(DecodeCode(d, deep), -4);
}
