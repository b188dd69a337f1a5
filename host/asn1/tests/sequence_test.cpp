// The generic message coder over generated classes: round trips, wire form,
// descriptions, copying and construction.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "AsnTestUtil.h"
#include "ReflClassInfor.h"
#include "ReflRefrence.h"
#include "asnother.h"
#include "asntest.h"

using namespace asntest;
using asntest_util::Bytes;
using asntest_util::Enc;
using asntest_util::Hex;
typedef refl::CGnlTypeInfor TI;

namespace {

// Gives a value to each member that can take one; nothing is an AsnNull and has none. The
// round-trip, decode and clone tests share this message, and some check the numbers set here, so a
// change has to be carried over to them.
void FillAll(TAddress& a) {
  a.id = -7;
  a.big = 0x123456789LL;
  a.flag = true;
  a.name = "fibre \"A\"";
  a.ratio = 2.5;
  a.state = TState::down;
  a.sub->a = 300;
  a.sub->b->Set("sub-b");
  // 127 is the last positive value that fits one content octet; 128 becomes 00 80 and -129 becomes
  // ff 7f.
  for (int i : {0, -1, 127, 128, -129}) a.ints.Append()->Set(i);
  a.tinies.Append()->Set(0x47FEE949);
  a.tinies.Append()->Set(-1);
  // The two elements differ in presence: the first has a set and b absent, the second has b set
  // and a left at 0.
  a.subs.Append()->a = 1;
  a.subs.Append()->b->Set("x");
  a.names.Append()->Set("n1");
  a.names.Append();
  // The value lies below the 32-bit range and needs five content octets, so a narrowing to int
  // anywhere on the way would show.
  a.poNum->Set(-3000000000LL);
  a.poText->Set("opt");
  a.poSub->a = 9;
  a.poList->Append()->a = 10;
  a.poFlag->Set(false);
  a.poReal->Set(-0.125);
  a.poState->Set(TState::unknown);
  a.kind->Set(5);
}

// Returns the multi-line form starting at indentation 0. The flat form comes from passing false as
// the last argument of Print.
template <class T>
std::string Printed(const T& v) {
  std::ostringstream os;
  v.Print(os, 0, true);
  return os.str();
}

// One row of the round-trip table. make returns a new object that the caller owns, and it is a
// function so that nothing is built until the row is run.
struct RoundTripCase {
  const char* name;
  std::function<AsnType*()> make;
  const char* expectHex;  // empty: not checked
};

// Builds a T, lets fill set it up and hands it over as a base pointer that the caller must delete.
// T has to be named at the call, as it cannot be deduced from a lambda.
template <class T>
AsnType* Made(std::function<void(T&)> fill) {
  T* t = new T();
  fill(*t);
  return t;
}

}  // namespace

// First in this file: TAddress and TSub are not described before.
TEST(AsnDescription, BuiltOnceOnFirstUseWithReachableClasses) {
  // Counts are compared relative to this value, so classes described earlier by other code do no
  // harm, provided TAddress and TSub are not among them.
  unsigned long before = refl::CClassInfor::GetBuiltCount();
  TAddress a;
  EXPECT_EQ(refl::CClassInfor::GetBuiltCount(), before);  // construction describes nothing
  refl::CRefrence ref;
  ASSERT_TRUE(a.MakeReflectRef(ref));
  EXPECT_EQ(ref.GetObject(), &a);
  EXPECT_EQ(refl::CClassInfor::GetBuiltCount(), before + 2);  // TAddress and, through sub, TSub
  // A description belongs to the class and not to the object: a thousand further objects must all
  // refer to the same one and leave the count unchanged.
  for (int i = 0; i < 1000; ++i) {
    TAddress other;
    other.MakeReflectRef(ref);
    EXPECT_EQ(ref.GetClassInfor(), &TAddress::ReflClassInfor());
  }
  EXPECT_EQ(refl::CClassInfor::GetBuiltCount(), before + 2);
  EXPECT_EQ(&TAddress::ReflClassInfor(), &refl::CClassInfor::GetClassInforImpl<TAddress>());
}

TEST(AsnDescription, AttributesInDeclarationOrderWithIndicesAndHolding) {
  const refl::CClassInfor& ci = TAddress::ReflClassInfor();
  EXPECT_STREQ(ci.GetName(), "TAddress");
  EXPECT_EQ(ci.GetSize(), sizeof(TAddress));
  struct Want {
    const char* name;
    short index;
    int kind;
    unsigned holding;
    const char* type;
    unsigned code;
  };
  // An index of 0 or more is the member's context tag number, while -1 keeps the type's own tag.
  // Holding is 0 for a member stored in place, 0x12 for a NonNullPointer and 0x19 for a
  // MayNullPointer. The row for kind combines index -1 with 0x19: it is held like an optional
  // member but carries a plain INTEGER tag.
  const Want want[] = {
      {"id", -1, TI::Kind_CustomBasic, 0, "AsnTinyInt", 40},
      {"big", -1, TI::Kind_CustomBasic, 0, "AsnInt", 2},
      {"flag", -1, TI::Kind_CustomBasic, 0, "AsnBool", 1},
      {"name", -1, TI::Kind_CustomBasic, 0, "AsnOcts", 4},
      {"ratio", -1, TI::Kind_CustomBasic, 0, "AsnReal", 9},
      {"state", -1, TI::Kind_CustomBasic, 0, "asntest::TState", 10},
      {"nothing", -1, TI::Kind_CustomBasic, 0, "AsnNull", 5},
      {"sub", -1, TI::Kind_Class, 0x12, "TSub", 0},
      {"ints", -1, TI::Kind_Custom, 0, "asntest::TIntList", 41},
      {"tinies", -1, TI::Kind_Custom, 0, "asntest::TTinyList", 41},
      {"subs", -1, TI::Kind_Custom, 0, "asntest::TSubList", 41},
      {"names", -1, TI::Kind_Custom, 0, "asntest::TStrList", 41},
      {"poNum", 0, TI::Kind_CustomBasic, 0x19, "AsnInt", 2},
      {"poText", 1, TI::Kind_CustomBasic, 0x19, "AsnOcts", 4},
      {"poSub", 2, TI::Kind_Class, 0x19, "TSub", 0},
      {"poList", 3, TI::Kind_Custom, 0x19, "asntest::TSubList", 41},
      {"poFlag", 4, TI::Kind_CustomBasic, 0x19, "AsnBool", 1},
      {"poReal", 5, TI::Kind_CustomBasic, 0x19, "AsnReal", 9},
      {"poState", 6, TI::Kind_CustomBasic, 0x19, "asntest::TState", 10},
      {"kind", -1, TI::Kind_CustomBasic, 0x19, "AsnInt", 2},
  };
  // This must be an ASSERT: the loop below indexes want with the class's own attribute count and
  // would run past the table if the class had more members.
  ASSERT_EQ(ci.GetAttribCount(), sizeof want / sizeof want[0]);
  for (size_t i = 0; i < ci.GetAttribCount(); ++i) {
    const refl::CAttribInfor& at = ci.GetAttrib(i);
    const Want& w = want[i];
    EXPECT_STREQ(at.GetName(), w.name);
    EXPECT_EQ(at.GetIndex(), w.index) << w.name;
    EXPECT_EQ(at.GetAccess(), refl::Enum::Access_Public);
    EXPECT_EQ(at.GetType().GetKind(), w.kind) << w.name;
    EXPECT_EQ(at.GetType().GetHolding(), w.holding) << w.name;
    EXPECT_STREQ(at.GetType().GetTypeName(), w.type) << w.name;
    EXPECT_EQ(at.GetType().GetTypeCode(), w.code) << w.name;
  }
  // Attribute 19 is kind and 12 is poNum. Both are AsnInt with holding 0x19, yet only kind is
  // required, so whether a member may be missing cannot be read from its holding.
  EXPECT_TRUE(ci.GetAttrib(19).GetType().IsRequired());
  EXPECT_FALSE(ci.GetAttrib(12).GetType().IsRequired());
  // The nested message points at its class description; the list type is
  // registered once under its qualified name with its size.
  EXPECT_EQ(ci.GetAttrib(7).GetType().GetClassInfor(), &TSub::ReflClassInfor());
  // subs and poList have the same list type, one stored in place and one behind a pointer, and
  // must share a single type entry.
  EXPECT_EQ(ci.GetAttrib(10).GetType().GetCustomType(), ci.GetAttrib(15).GetType().GetCustomType());
  EXPECT_EQ(ci.GetAttrib(10).GetType().GetCustomType()->GetSize(), sizeof(TSubList));
  // Base data-type codes of the basic types.
  const std::pair<size_t, int> base[] = {{0, 14}, {1, 14}, {2, 11}, {3, 45}, {4, 18}, {5, 14}};
  // AsnTinyInt, AsnInt and the enumerated TState all have data type 14 although their type codes
  // are 40, 2 and 10. Code that needs to tell them apart has to use the type code.
  for (auto& b : base) EXPECT_EQ(ci.GetAttrib(b.first).GetType().GetDataType(), b.second) << b.first;
}

TEST(AsnDescription, OneBasicTypeDescriptorPerModule) {
  const refl::CClassInfor& a = TAddress::ReflClassInfor();
  const refl::CClassInfor& s = TSub::ReflClassInfor();
  const refl::CClassInfor& o = ORecord::ReflClassInfor();
  // Within a module every AsnInt field shares one descriptor...
  EXPECT_EQ(a.GetAttrib(1).GetType().GetCustomBasicType(), s.GetAttrib(0).GetType().GetCustomBasicType());
  // big is stored in place and poNum behind a pointer, but both point to the same descriptor, so
  // how a member is held is not part of the basic type's descriptor.
  EXPECT_EQ(a.GetAttrib(1).GetType().GetCustomBasicType(), a.GetAttrib(12).GetType().GetCustomBasicType());
  // ...and another module has its own.
  EXPECT_NE(a.GetAttrib(1).GetType().GetCustomBasicType(), o.GetAttrib(1).GetType().GetCustomBasicType());
  EXPECT_STREQ(o.GetAttrib(1).GetType().GetTypeName(), "AsnInt");
  EXPECT_STREQ(o.GetAttrib(0).GetType().GetTypeName(), "AsnTinyInt");  // module default @integers tiny
  EXPECT_STREQ(o.GetAttrib(4).GetType().GetTypeName(), "asntest::TIntList");
  EXPECT_STREQ(o.GetAttrib(5).GetType().GetTypeName(), "ORecordList");  // a global list: plain name
  EXPECT_EQ(o.GetAttrib(5).GetType().GetHolding(), 0x19);
  // Class descriptions behave differently from the basic descriptors above: TSub has the same one
  // when it is reached from another module.
  EXPECT_EQ(o.GetAttrib(3).GetType().GetClassInfor(), &TSub::ReflClassInfor());
}

TEST(AsnSequenceDefaults, EveryMemberStartsAtItsInitialState) {
  TAddress a;
  EXPECT_EQ(a.id, 0);
  EXPECT_EQ(a.big, 0);
  EXPECT_FALSE(a.flag);
  EXPECT_TRUE(a.name.empty());
  EXPECT_EQ(a.ratio, 0.0);
  // sub is mandatory, so it exists from construction on and can be dereferenced without a null
  // check, unlike the optional members below.
  ASSERT_NE(a.sub.get(), nullptr);
  EXPECT_EQ(a.sub->a, 0);
  EXPECT_TRUE(a.sub->b.IsNull());
  EXPECT_EQ(a.ints.Count(), 0u);
  EXPECT_EQ(a.subs.FirstNode(), nullptr);
  EXPECT_EQ(a.subs.CurrNode(), nullptr);
  for (bool absent : {a.poNum.IsNull(), a.poText.IsNull(), a.poSub.IsNull(), a.poList.IsNull(), a.poFlag.IsNull(),
                      a.poReal.IsNull(), a.poState.IsNull(), a.kind.IsNull()})
    EXPECT_TRUE(absent);
  EXPECT_STREQ(a.typeName(), "TAddress");
  // The one mandatory member held as may-be-empty goes out as its default.
  EXPECT_EQ(Hex(Enc(a)), "3022020100020100010100040009000a0100050030030201003000300030003000020100");
  // Destroying a null pointer must be accepted. A non-null argument has to come from ReflCreate of
  // the same class, as the void pointer carries no type.
  TSub::ReflDestroy(nullptr);
  void* made = TSub::ReflCreate();
  TSub::ReflDestroy(made);
  AsnType* f = TAddress::Create();
  EXPECT_STREQ(f->typeName(), "TAddress");
  delete f;
}

// Each case goes through encode, decode into an emptied object and encode again. Byte equality
// alone would not show a value lost on both ways, so the printed text is compared with the
// original too, and for sequences also IsEqual.
TEST(AsnSequenceCoding, RoundTripsByteIdenticalAndEqual) {
  const RoundTripCase cases[] = {
      {"default TSub", [] { return new TSub(); }, "3003020100"},
      {"TSub with optional", [] { return Made<TSub>([](TSub& s) { s.a = -1, s.b->Set("hi"); }); },
       "30070201ff80026869"},
      {"TAddress all members", [] { return Made<TAddress>(FillAll); }, ""},
      {"TAddress empty optional list",
       [] {
         return Made<TAddress>([](TAddress& a) {
           a.poList.GetOrCreate();
           a.kind->Set(0);
         });
       },
       ""},
      {"TIrregular indices 0 1 2 3 5 4",
       [] {
         return Made<TIrregular>([](TIrregular& t) {
           t.key = "k";
           t.o0->Set(1);
           t.o1->Set("a");
           t.o2->Set(2);
           t.o3->Set(3);
           // strFdn has tag 5 and addiInfoList tag 4, yet 85 comes out before a4: members are
           // written in the order of declaration, not sorted by tag.
           t.strFdn->Set("f");
           t.addiInfoList->Append()->Set("x");
         });
       },
       "3017"
       "04016b"
       "800101"
       "810161"
       "820102"
       "830103"
       "850166"
       "a403040178"},
      {"TIrregular only [5] and [4]",
       [] {
         // key is mandatory and left unset, so it goes out as the empty string 04 00. The list is
         // present without elements and gives a4 00, where an absent one would give no bytes.
         return Made<TIrregular>([](TIrregular& t) {
           t.strFdn->Set("f");
           t.addiInfoList.GetOrCreate();
         });
       },
       "30070400850166a400"},
      {"TExplicit explicit tags",
       [] {
         // With explicit tags the inner header stays: retCodeEx 5 is a0 03 around the complete
         // INTEGER 02 01 05. In TIrregular the context tag takes the place of the INTEGER tag, as
         // in 80 01 01.
         return Made<TExplicit>([](TExplicit& t) {
           t.retCode = 0;
           t.retCodeEx->Set(5);
           t.ver->Set("v");
           t.tables->Append()->a = 7;
         });
       },
       "3016"
       "020100"
       "a003020105"
       "a103040176"
       "a2073005"
       "3003020107"},
      {"TRestart restarted numbering and untagged optional",
       [] {
         // Tag number 1 is used twice, as a1 for the list and as 81 for strParas. The mandatory
         // res between them marks where the numbering starts again, so the order of the members
         // matters for decoding.
         return Made<TRestart>([](TRestart& t) {
           t.lstSerialNo->Append()->Set(4);
           t.res = 1;
           t.strParas->Set("p");
           t.tail->Set(true);
         });
       },
       "300e"
       "a103020104"
       "020101"
       "810170"
       "0101ff"},
      {"TTree nested",
       [] {
         // The type contains a list of itself. The tree has three levels, with 2 and 4 below the
         // root and 3 below 2.
         return Made<TTree>([](TTree& t) {
           t.value = 1;
           TTree* c = t.children->Append();
           c->value = 2;
           c->children->Append()->value = 3;
           t.children->Append()->value = 4;
         });
       },
       ""},
      {"TEmpty", [] { return new TEmpty(); }, "3000"},
      {"ORecord across modules",
       [] {
         return Made<ORecord>([](ORecord& r) {
           r.code = 0x300000;
           r.wide = -2;
           r.label = "L";
           r.sub->a = 1;
           r.ints.Append()->Set(2);
           r.recs->Append()->code = 3;
           r.state->Set(1);
         });
       },
       ""},
      {"TIntList of values",
       [] {
         return Made<TIntList>([](TIntList& l) {
           // The last two values test the sign. 0xFFFFFFFC is positive and takes five octets with
           // a leading 00, while the smallest long long takes eight and must not get a ninth.
           for (long long v : {0LL, 127LL, 128LL, -128LL, -129LL, 0xFFFFFFFCLL, (long long)0x8000000000000000ULL})
             l.Append()->Set(v);
         });
       },
       "3022"
       "020100"
       "02017f"
       "02020080"
       "020180"
       "0202ff7f"
       "020500fffffffc"
       "02088000000000000000"},
      {"empty list", [] { return new TStrList(); }, "3000"},
  };
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<AsnType> v(c.make());
    std::string first = Enc(*v);
    if (*c.expectHex) {
      EXPECT_EQ(Hex(first), c.expectHex);
    }
    // Through the base pointer, Clone is the way to get another object of the same class. The
    // second clone is then cleared below, so nothing but the decoded bytes can fill it.
    std::unique_ptr<AsnType> back(v->Clone());
    // decode into a fresh object of the same class
    std::unique_ptr<AsnType> fresh(back->Clone());
    // The object is either a sequence or a list, so only one of these two casts succeeds and the
    // matching Clear runs.
    if (auto* s = dynamic_cast<AsnSequence*>(fresh.get())) s->Clear();
    if (auto* l = dynamic_cast<AsnListBase*>(fresh.get())) l->Clear();
    ASSERT_TRUE(AsnDecode(*fresh, first));
    EXPECT_EQ(Hex(Enc(*fresh)), Hex(first));
    std::ostringstream p1, p2;
    v->Print(p1, 0, true);
    fresh->Print(p2, 0, true);
    EXPECT_EQ(p1.str(), p2.str());
    if (auto* s = dynamic_cast<AsnSequence*>(fresh.get())) {
      EXPECT_TRUE(s->IsEqual(*dynamic_cast<AsnSequence*>(v.get())));
    }
  }
}

TEST(AsnSequenceCoding, DecodedValuesAndPresence) {
  TAddress src;
  FillAll(src);
  TAddress d;
  d.poText->Set("stale");  // decoding replaces what was there
  ASSERT_TRUE(AsnDecode(d, Enc(src)));
  EXPECT_EQ(d.id, -7);
  EXPECT_EQ(d.big, 0x123456789LL);
  EXPECT_TRUE(d.flag);
  EXPECT_EQ(d.name.str(), "fibre \"A\"");
  EXPECT_EQ(d.ratio, 2.5);
  EXPECT_EQ(d.state, TState::down);
  EXPECT_EQ(d.sub->a, 300);
  EXPECT_EQ(d.sub->b.get()->str(), "sub-b");
  // The count is asserted first because At(4) below relies on there being five elements.
  ASSERT_EQ(d.ints.Count(), 5u);
  EXPECT_EQ(*d.ints.At(4), -129);
  EXPECT_EQ(*d.tinies.First(), 0x47FEE949);
  EXPECT_EQ(*d.tinies.Last(), -1);
  EXPECT_EQ(d.subs.At(1)->b.get()->str(), "x");
  EXPECT_TRUE(d.names.At(1)->empty());
  EXPECT_EQ(*d.poNum.get(), -3000000000LL);
  EXPECT_EQ(d.poText.get()->str(), "opt");
  EXPECT_EQ(d.poList.get()->First()->a, 10);
  EXPECT_FALSE(*d.poFlag.get());
  EXPECT_EQ(*d.poReal.get(), -0.125);
  EXPECT_EQ(*d.poState.get(), TState::unknown);

  // Absent members come back absent, an empty present list stays present.
  TAddress sparse;
  sparse.poList.GetOrCreate();
  // d still holds the full message decoded above. Its five ints must be gone afterwards, which
  // shows that decoding replaces a list and does not append to it.
  ASSERT_TRUE(AsnDecode(d, Enc(sparse)));
  EXPECT_TRUE(d.poNum.IsNull());
  EXPECT_TRUE(d.poText.IsNull());
  ASSERT_FALSE(d.poList.IsNull());
  EXPECT_EQ(d.poList.get()->Count(), 0u);
  EXPECT_EQ(d.ints.Count(), 0u);
  EXPECT_TRUE(d.sub->b.IsNull());
  TAddress none;
  ASSERT_TRUE(AsnDecode(d, Enc(none)));
  EXPECT_TRUE(d.poList.IsNull());
}

TEST(AsnSequenceCoding, AcceptsIndefiniteLengthsAndNonMinimalForms) {
  // TSub {a 5, b "z"} with indefinite lengths and a long-form length.
  TSub s;
  // 30 80 opens a sequence of unknown length, and the closing 00 00 ends it. The string's length 1
  // is written as 81 01 where a plain 01 would do.
  ASSERT_TRUE(AsnDecode(s, Bytes("3080 020105 8081017a 0000")));
  EXPECT_EQ(s.a, 5);
  EXPECT_EQ(s.b.get()->str(), "z");
  TIntList l;
  // 82 00 01 gives the length 1 in two octets, the first of them a needless zero.
  ASSERT_TRUE(AsnDecode(l, Bytes("3080 02820001 09 0000")));
  EXPECT_EQ(*l.First(), 9);
  TTree t;
  // Two open lengths are nested here: the first 00 00 closes the children list (a0 80), the second
  // closes the outer sequence. The child between them has a definite length.
  ASSERT_TRUE(AsnDecode(t, Bytes("3080 020101 a080 3003020102 0000 0000")));
  EXPECT_EQ(t.children.get()->First()->value, 2);
}

TEST(AsnSequenceCopy, CloneIsDeep) {
  TAddress src;
  FillAll(src);
  // One optional member is removed first, so that the clone has to carry over an absence as well
  // as values.
  src.poNum.reset();
  std::unique_ptr<TAddress> c(src.Clone());
  EXPECT_EQ(Enc(*c), Enc(src));
  EXPECT_TRUE(c->poNum.IsNull());
  EXPECT_FALSE(c->poSub.IsNull());
  EXPECT_NE(c->poSub.get(), src.poSub.get());
  EXPECT_NE(c->sub.get(), src.sub.get());
  EXPECT_NE(c->subs.First(), src.subs.First());
  // The encoding serves as a snapshot of the source. Any change to the clone that reached shared
  // data would alter it.
  std::string before = Enc(src);
  c->poSub->a = 1000;
  c->sub->b->Set("changed");
  c->subs.First()->a = 77;
  c->names.Append()->Set("more");
  c->poList.reset();
  EXPECT_EQ(Enc(src), before);
  c.reset();
  EXPECT_EQ(Enc(src), before);  // destroying the clone leaves the source intact

  TAddress assigned;
  // The target starts with a member the source lacks. Assignment has to remove it, not merely copy
  // over what is present.
  assigned.poNum->Set(1);
  assigned = src;
  EXPECT_TRUE(assigned.poNum.IsNull());
  EXPECT_EQ(Enc(assigned), before);
  TAddress& self = assigned;
  // Assigning an object to itself must not clear it before it is read, which would lose the
  // contents.
  assigned = self;
  EXPECT_EQ(Enc(assigned), before);
  TAddress copied(src);
  EXPECT_TRUE(copied.IsEqual(src));
  // Clear brings back the constructed state, which includes an existing sub: a mandatory nested
  // message is reset and does not become null.
  copied.Clear();
  EXPECT_TRUE(copied.IsEqual(TAddress()));
  EXPECT_NE(copied.sub.get(), nullptr);
}

TEST(AsnSequenceCopy, WritingThroughAnAbsentMemberMakesItPresent) {
  TAddress a;
  // Each arrow creates what is missing: first the TSub, then the string b inside it, while a stays
  // at 0. Code that only wants to read must ask IsNull first, or the member becomes present and
  // goes into the next encoding.
  a.poSub->b->Set("deep");
  ASSERT_FALSE(a.poSub.IsNull());
  EXPECT_EQ(a.poSub.get()->a, 0);
  EXPECT_EQ(a.poSub.get()->b.get()->str(), "deep");
  TAddress d;
  ASSERT_TRUE(AsnDecode(d, Enc(a)));
  EXPECT_EQ(d.poSub.get()->b.get()->str(), "deep");
}

TEST(AsnLists, FullAndPlainVariants) {
  TIntList full;
  full.Append()->Set(1);
  full.Append()->Set(2);
  // A full list type clones to its own class and reports its own name.
  std::unique_ptr<AsnType> fc(full.Clone());
  EXPECT_STREQ(fc->typeName(), "TIntList");
  EXPECT_NE(dynamic_cast<TIntList*>(fc.get()), nullptr);
  EXPECT_EQ(Enc(*fc), Enc(full));

  TSubList plain;
  plain.Append()->a = 1;
  plain.Append()->a = 2;
  // The clone of a plain list is an AsnSeqOf<TSub> and no longer a TSubList, so a cast to TSubList
  // yields null. Code that clones such lists has to cast to the AsnSeqOf type, as done below.
  std::unique_ptr<AsnType> pc(plain.Clone());
  EXPECT_STREQ(pc->typeName(), "AsnSeqOf<T>");
  EXPECT_STREQ(plain.typeName(), "AsnSeqOf<T>");
  EXPECT_EQ(dynamic_cast<TSubList*>(pc.get()), nullptr);
  auto* seqof = dynamic_cast<AsnSeqOf<TSub>*>(pc.get());
  ASSERT_NE(seqof, nullptr);
  ASSERT_EQ(seqof->Count(), 2u);
  EXPECT_NE(seqof->First(), plain.First());
  EXPECT_EQ(seqof->Last()->a, 2);
  EXPECT_STREQ(ORecordList().typeName(), "AsnSeqOf<T>");  // module default @lists plain
  EXPECT_STREQ(OCodeList().typeName(), "OCodeList");      // @full on the type
}

TEST(AsnLists, CopyCursorAndClear) {
  TStrList a;
  TStrList empty;
  TStrList b(empty);
  EXPECT_EQ(b.Count(), 0u);
  for (const char* s : {"one", "two", "three"}) a.Append()->Set(s);
  EXPECT_EQ(a.Curr()->str(), "three");  // the appended element is current
  TStrList c;
  c.Append()->Set("old");
  // c already holds "old", which the assignment must drop: the count becomes three, not four.
  c = a;
  ASSERT_EQ(c.Count(), 3u);
  std::string joined;
  for (AsnOcts& o : c) joined += o.str() + ",";
  EXPECT_EQ(joined, "one,two,three,");
  EXPECT_NE(c.First(), a.First());
  TStrList& self = c;
  c = self;
  EXPECT_EQ(c.Count(), 3u);
  // Positions count from 0, so 1 selects "two".
  c.SetCurrElmt(1);
  EXPECT_EQ(c.Curr()->str(), "two");
  c.SetCurrElmt(99);  // past the end stops at the last
  EXPECT_EQ(c.Curr()->str(), "three");
  c.SetCurrToFirst();
  // Removing the current first element moves the cursor to its successor, so Curr is usable right
  // after the call.
  c.RemoveCurrFromList();
  EXPECT_EQ(c.Count(), 2u);
  EXPECT_EQ(c.Curr()->str(), "two");
  c.Clear();
  EXPECT_EQ(c.Count(), 0u);
  EXPECT_EQ(c.FirstNode(), nullptr);
  EXPECT_EQ(c.LastNode(), nullptr);
  EXPECT_EQ(c.CurrNode(), nullptr);
  EXPECT_EQ(a.Count(), 3u);
}

TEST(AsnPrint, IndentedTextWithMemberNames) {
  TAddress a;
  a.name = "ab";
  a.subs.Append()->a = 4;
  a.poSub->a = 1;
  std::string text = Printed(a);
  EXPECT_EQ(text.substr(0, text.find('\n')), "{ -- TAddress --");
  // Octet strings are printed as hex first and then as text: "ab" is 61 62.
  EXPECT_NE(text.find("\n  name '6162'H -- \"ab\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n  sub { -- TSub --\n    a 0\n  }\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n  subs { -- AsnSeqOf<T> --\n    - { -- TSub -- a 4 }\n  }"), std::string::npos) << text;
  EXPECT_NE(text.find("\n  poSub { -- TSub --"), std::string::npos);
  EXPECT_EQ(text.find("poNum"), std::string::npos);  // absent members are not printed
  EXPECT_EQ(text.back(), '}');
  std::ostringstream flat;
  // With false as the last argument the same message is put on one line, without line breaks or
  // indentation.
  a.sub->Print(flat, 0, false);
  EXPECT_EQ(flat.str(), "{ -- TSub -- a 0 }");
}

namespace {
// A message written by hand (a class that departs from the generated model),
// described with CaptureTypeInfor.
class HandMsg : public AsnSequence {
 public:
  // The call stands in the constructor's body, where the members b and sub already exist and
  // virtual calls reach HandMsg. In the constructor of the base class neither would hold yet.
  HandMsg() { AsnSequence::Constructor(*this); }
  // The body runs before the members are destroyed, so the helper still sees a complete HandMsg.
  ~HandMsg() override { AsnSequence::Destructor(*this); }
  // Copies into a newly constructed object through CopyConstructor and returns it to the caller,
  // who owns it. The narrower return type lets callers keep a HandMsg pointer without a cast.
  HandMsg* Clone() const override {
    HandMsg* c = new HandMsg();
    AsnSequence::CopyConstructor(*c, *this);
    return c;
  }
  // Ties this object to the description of HandMsg. Without the override, code that holds only a
  // base reference could not find the members a, b and sub.
  bool MakeReflectRef(refl::CRefrence& ref) const override {
    return refl::helper::ChangeTypeTo_ClassType(ref, refl::CClassInfor::GetClassInforImpl<HandMsg>(), this);
  }
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot) {
    return refl::CClassInfor::InitClassInfor(slot, "HandMsg", sizeof(HandMsg), refl::ReflCreateOf<HandMsg>,
                                             refl::ReflDestroyOf<HandMsg>, &Register);
  }
  // Lists the members in the order in which they are encoded. The last argument of AddAttribInfor
  // is the context tag number, or -1 to keep the type's own tag: b with 0 goes out as 80, a with
  // -1 as 02.
  static void Register(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum acc) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // Offset, name and captured type must all describe the same field, as the compiler does not
    // check them against each other. HandMsg has virtual functions and so is not a standard-layout
    // class, which is why GCC would warn about offsetof here.
    ci.AddAttribInfor(acc, offsetof(HandMsg, a), "a", -1).CaptureTypeInfor<AsnInt>();
    ci.AddAttribInfor(acc, offsetof(HandMsg, b), "b", 0).CaptureTypeInfor<refl::MayNullPointer<AsnOcts>>();
    ci.AddAttribInfor(acc, offsetof(HandMsg, sub), "sub", -1).CaptureTypeInfor<refl::NonNullPointer<TSub>>();
#pragma GCC diagnostic pop
  }
  AsnInt a;
  refl::MayNullPointer<AsnOcts> b;
  refl::NonNullPointer<TSub> sub;
};
}  // namespace

TEST(AsnHandWritten, DescribedWithCaptureTypeInfor) {
  const refl::CClassInfor& ci = refl::CClassInfor::GetClassInforImpl<HandMsg>();
  EXPECT_EQ(ci.GetAttrib(0).GetType().GetKind(), 0x70);
  EXPECT_STREQ(ci.GetAttrib(0).GetType().GetTypeName(), "AsnInt");
  EXPECT_EQ(ci.GetAttrib(1).GetType().GetHolding(), 0x19);
  EXPECT_EQ(ci.GetAttrib(2).GetType().GetHolding(), 0x12);
  // The program and the schema library share TSub's one description.
  EXPECT_EQ(ci.GetAttrib(2).GetType().GetClassInfor(), &TSub::ReflClassInfor());
  HandMsg m;
  m.a = 2;
  m.b->Set("z");
  m.sub->a = 3;
  EXPECT_EQ(Hex(Enc(m)),
            "300b020102"
            "80017a"
            "3003020103");
  // The clone is what gets encoded, so this one round trip covers both the copy and the
  // hand-written description.
  std::unique_ptr<HandMsg> c(m.Clone());
  HandMsg d;
  ASSERT_TRUE(AsnDecode(d, Enc(*c)));
  EXPECT_EQ(d.b.get()->str(), "z");
  EXPECT_EQ(d.sub->a, 3);
}

TEST(AsnSequenceCopy, GetOrCreateAndCreateInto) {
  TAddress a;
  TSub* s = TSub::GetOrCreate(&a.poSub);
  EXPECT_EQ(s, a.poSub.get());
  // The second call finds the object made by the first and returns it; it must not replace it, or
  // s would dangle.
  EXPECT_EQ(TSub::GetOrCreate(&a.poSub), s);
  a.sub->a = 5;
  // CreateInto, by contrast, leaves a default object in place of the old contents: a goes from 5
  // back to 0.
  TSub::CreateInto(&a.sub);
  EXPECT_EQ(a.sub->a, 0);
}

TEST(AsnDescription, NamedIntegerAndEnumeratedTypes) {
  const refl::CClassInfor& ci = TRestart::ReflClassInfor();
  // Attribute 1 is res. A named integer type reports its own name, TLevel, but has the type code
  // and data type of an AsnInt, so it is encoded as a plain INTEGER.
  const refl::CGnlTypeInfor& res = ci.GetAttrib(1).GetType();
  EXPECT_STREQ(res.GetTypeName(), "TLevel");
  EXPECT_EQ(res.GetTypeCode(), 2u);
  EXPECT_EQ(res.GetDataType(), 14);
  TRestart r;
  r.res = TLevel::high;
  // All other members of TRestart are optional and absent, so the message consists of res alone:
  // 02 01 02 for high.
  EXPECT_EQ(Hex(Enc(r)), "3003020102");
  std::unique_ptr<TLevel> c(TLevel(TLevel::low).Clone());
  EXPECT_EQ(c->Value(), 1);
  EXPECT_STREQ(c->typeName(), "TLevel");
}
