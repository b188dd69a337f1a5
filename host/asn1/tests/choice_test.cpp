// CHOICE classes: selection, the description with its "NoChoice" entry,
// coding of universal and context-tagged alternatives (IMPLICIT and
// EXPLICIT), copies, and refused input.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "AsnCodec.h"
#include "AsnTestUtil.h"
#include "CSM_Exception.h"
#include "ReflClassInfor.h"
#include "asntest.h"

using namespace asntest;
using namespace asntest_util;

namespace {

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
  const short indices[] = {-1, 0, 1, 2, -1, -1};
  ASSERT_EQ(ci.GetAttribCount(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_STREQ(ci.GetAttrib(i).GetName(), names[i]);
    EXPECT_EQ(ci.GetAttrib(i).GetIndex(), indices[i]);
  }
  // All alternatives share the one pointer.
  EXPECT_EQ(ci.GetAttrib(0).GetOffset(), ci.GetAttrib(3).GetOffset());
  TPick probe;
  EXPECT_EQ(reinterpret_cast<const char*>(&probe) + ci.GetAttrib(5).GetOffset(),
            reinterpret_cast<const char*>(&probe.choiceId));
  EXPECT_STREQ(ci.GetAttrib(4).GetType().GetTypeName(), "asntest::TState");
  TPick p;
  EXPECT_EQ(p.AlternativeCount(), 5);
  EXPECT_EQ(p.ChoiceIdOf("ints"), TPick::intsCid);
  EXPECT_EQ(p.ChoiceIdOf("NoChoice"), -1);
}

TEST(AsnChoice, EachAlternativeCodesUnderItsTag) {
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
  EXPECT_NE(c->sub, p.sub);
  c->sub->b->Set("y");
  EXPECT_STREQ(p.sub->b->c_str(), "x");
  TPick q;
  q = p;
  EXPECT_TRUE(q.IsEqual(p));
  q = TPick();
  EXPECT_EQ(q.choiceId, -1);
  std::ostringstream os;
  p.Print(os);
  EXPECT_EQ(os.str().substr(0, 17), "{ -- TPick -- sub");
  // A list of CHOICEs, and tags that name no alternative.
  TPickList l;
  l.Append()->Select_num()->Set(1);
  l.Append()->Select_text()->Set("a");
  EXPECT_EQ(Hex(Enc(l)), "3006020101800161");
  for (const char* bad : {"0500", "8300", "3000", "0101ff", ""}) {
    TPick w;
    w.Select_num()->Set(5);
    EXPECT_NE(DecodeCode(w, Bytes(bad)), 0) << bad;
    EXPECT_EQ(w.choiceId, 0) << bad;  // a refused value leaves the choice alone
  }
  TPick u;
  EXPECT_EQ(DecodeCode(u, Bytes("0500")), -1);
  TPickList bl;
  EXPECT_EQ(DecodeCode(bl, Bytes("308005000000")), -1);
}
