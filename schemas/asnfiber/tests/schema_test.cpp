// Table tests over every message and list class of the fibre schema: initial
// state, get-or-create, deep copies, plain lists and round trips. The rows
// come from the schema files (fibertable.cpp); the members of each class are
// walked through its reflection description.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AsnBool.h"
#include "AsnCodec.h"
#include "AsnFiberCreate.h"
#include "AsnFiberNeSide.h"
#include "AsnFiberPower.h"
#include "AsnFiberQuery.h"
#include "AsnFiberRecord.h"
#include "AsnInt.h"
#include "AsnList.h"
#include "AsnOcts.h"
#include "AsnSequence.h"
#include "AsnTinyInt.h"
#include "FiberTable.h"
#include "ReflClassInfor.h"
#include "ReflRefrence.h"
#include "TestSupport.h"

namespace fibertable {

typedef refl::CGnlTypeInfor TI;

namespace {

// Read by FillMessage and set by Filled. It is a global because filling recurses through list
// fillers that take just a list and a seed, so the choice could not be handed down to messages
// inside lists.
bool g_fillOptionals = true;

// Reads a smart-pointer member as a raw pointer by copying its first bytes. This holds as long as
// the pointer classes keep their object pointer at the start.
void* LoadPtr(const void* member) {
  void* p;
  std::memcpy(&p, member, sizeof p);
  return p;
}

// Overwrites the pointer without freeing what it held, so use it on empty members, as both callers
// do.
void StorePtr(void* member, void* p) { std::memcpy(member, &p, sizeof p); }

// MemberOf has to be given the object address that the reflection reference reports, which is why
// the address of s is not used directly.
void* ObjectOf(const AsnSequence& s) {
  refl::CRefrence ref;
  s.MakeReflectRef(ref);
  return ref.GetObject();
}

// A void pointer has lost its type, so this is right only when p is the address of the object's
// AsnType base.
AsnType* AsType(void* p) { return static_cast<AsnType*>(p); }

// Declared ahead because FillObject and FillMessage call each other for nested messages.
void FillMessage(AsnSequence& s, int seed);

// Fills one member object (m points at the object itself).
void FillObject(void* m, const TI& t, int seed) {
  // Nested messages recurse, lists go to a generated filler, and what remains is a basic value.
  switch (t.GetKind()) {
    case TI::Kind_Class:
      FillMessage(*dynamic_cast<AsnSequence*>(AsType(m)), seed);
      return;
    case TI::Kind_Custom:
      // The element type cannot be told from a void pointer, so the filler is picked by the list's
      // reflection name.
      for (size_t i = 0; i < kListFillCount; ++i)
        if (std::strcmp(kListFills[i].reflName, t.GetCustomType()->GetName()) == 0) {
          kListFills[i].fill(m, seed);
          return;
        }
      // A list without a filler fails the test; left empty, it would weaken the copy and
      // round-trip checks unnoticed.
      ADD_FAILURE() << "no list filler for " << t.GetCustomType()->GetName();
      return;
    default:
      FillElement(*AsType(m), seed);
  }
}

void FillMessage(AsnSequence& s, int seed) {
  const refl::CClassInfor& ci = s.ClassInfor();
  void* base = ObjectOf(s);
  // Members are visited in description order, and a member's position goes into its seed.
  for (size_t i = 0; i < ci.GetAttribCount(); ++i) {
    const refl::CAttribInfor& a = ci.GetAttrib(i);
    const TI& t = a.GetType();
    void* m = a.MemberOf(base);
    void* obj = m;
    // For a pointer member, m is the address of the pointer and obj becomes the object it points
    // at; for a plain member the two are the same.
    if (t.IsPointer()) {
      obj = LoadPtr(m);
      if (!obj) {
        // Leaves out OPTIONAL members alone. A mandatory member held by a may-be-empty pointer is
        // marked required, so it is still created.
        if (t.MayBeNull() && !t.IsRequired() && !g_fillOptionals) continue;
        obj = t.CreateObject();
        StorePtr(m, obj);
      }
    }
    // Neighbouring members get different seeds, so two swapped members change the result: with
    // seed 1, member 0 gets 31 and member 2 gets 33.
    FillObject(obj, t, seed * 31 + static_cast<int>(i));
  }
}

// The encoding every member of a basic or list type has right after
// construction.
std::string InitialBytes(const TI& t) {
  // An empty list is a SEQUENCE of length 0. The explicit lengths here and below are needed
  // because the bytes contain zeros.
  if (t.GetKind() == TI::Kind_Custom) return std::string("\x30\x00", 2);
  // The bytes are BER tag, length and content: BOOLEAN false, INTEGER 0 for both codes 2 and 40,
  // and an empty OCTET STRING.
  switch (t.GetTypeCode()) {
    case 1:
      return std::string("\x01\x01\x00", 3);
    case 2:
    case 40:
      return std::string("\x02\x01\x00", 3);
    case 4:
      return std::string("\x04\x00", 2);
  }
  // This text matches no initial encoding, so CheckInitial reports the member.
  return "<unexpected type code>";
}

// Checks the initial state of s; appends what is wrong to errs and the names
// of the mandatory members held by a may-be-empty pointer to nullable.
void CheckInitial(const AsnSequence& s, const std::string& path, std::vector<std::string>& errs,
                  std::vector<std::string>* nullable) {
  const refl::CClassInfor& ci = s.ClassInfor();
  const void* base = ObjectOf(s);
  for (size_t i = 0; i < ci.GetAttribCount(); ++i) {
    const refl::CAttribInfor& a = ci.GetAttrib(i);
    const TI& t = a.GetType();
    const void* m = a.MemberOf(base);
    std::string where = path + "." + a.GetName();
    // Three kinds of member are told apart: may-be-empty pointers must be null, other pointers
    // must already hold a nested message, and plain values must encode as their initial bytes.
    if (t.MayBeNull()) {
      if (LoadPtr(m)) errs.push_back(where + " is present after construction");
      // A negative index marks a mandatory member, while OPTIONAL ones are numbered from 0. The
      // index and the required flag must therefore agree, and both branches check that.
      if (a.GetIndex() < 0) {
        if (!t.IsRequired()) errs.push_back(where + " may be empty without being marked mandatory");
        if (nullable) nullable->push_back(a.GetName());
      } else if (t.IsRequired()) {
        errs.push_back(where + " is OPTIONAL and marked mandatory");
      }
    } else if (t.IsPointer()) {
      // This kind of pointer must be filled by the constructor, and the nested message is then
      // checked by the same rules. It is passed no name list, so nullable collects top-level
      // members alone.
      const void* p = LoadPtr(m);
      if (!p)
        errs.push_back(where + " (nested mandatory message) is empty");
      else
        CheckInitial(*dynamic_cast<const AsnSequence*>(static_cast<const AsnType*>(p)), where, errs, nullptr);
    } else if (Encoded(*static_cast<const AsnType*>(m)) != InitialBytes(t)) {
      errs.push_back(where + " does not start at 0, false or empty");
    }
  }
}

// Checks that no object reachable from a is also reachable from b.
void CheckDistinct(const AsnType& a, const AsnType& b, const std::string& path, std::vector<std::string>& errs) {
  // Both trees are walked in step and the addresses at matching positions compared, so a and b
  // must be of the same class.
  if (&a == &b) {
    errs.push_back(path + " is shared");
    return;
  }
  if (const AsnListBase* la = dynamic_cast<const AsnListBase*>(&a)) {
    const AsnListBase* lb = dynamic_cast<const AsnListBase*>(&b);
    // Lists of unequal length cannot be paired element by element, so the walk stops here.
    if (!lb || la->Count() != lb->Count()) {
      errs.push_back(path + " differs in length");
      return;
    }
    int k = 0;
    for (AsnListNode *x = la->FirstNode(), *y = lb->FirstNode(); x && y; x = x->next, y = y->next, ++k)
      CheckDistinct(*x->data, *y->data, path + "[" + std::to_string(k) + "]", errs);
    return;
  }
  const AsnSequence* sa = dynamic_cast<const AsnSequence*>(&a);
  // A basic value has nothing beneath it, and its address was compared on entry.
  if (!sa) return;
  const AsnSequence* sb = dynamic_cast<const AsnSequence*>(&b);
  const refl::CClassInfor& ci = sa->ClassInfor();
  const void* ba = ObjectOf(*sa);
  const void* bb = ObjectOf(*sb);
  for (size_t i = 0; i < ci.GetAttribCount(); ++i) {
    const refl::CAttribInfor& at = ci.GetAttrib(i);
    const void* ma = at.MemberOf(ba);
    const void* mb = at.MemberOf(bb);
    if (at.GetType().IsPointer()) {
      ma = LoadPtr(ma);
      mb = LoadPtr(mb);
      // Two absent members agree; one absent and one present is reported. Either way there is
      // nothing to descend into.
      if (!ma || !mb) {
        if (ma != mb) errs.push_back(path + "." + at.GetName() + " present in one copy only");
        continue;
      }
    }
    CheckDistinct(*static_cast<const AsnType*>(ma), *static_cast<const AsnType*>(mb), path + "." + at.GetName(),
                  errs);
  }
}

// Number of OPTIONAL members present at the top level of s.
int PresentOptionals(const AsnSequence& s) {
  const refl::CClassInfor& ci = s.ClassInfor();
  const void* base = ObjectOf(s);
  int n = 0;
  for (size_t i = 0; i < ci.GetAttribCount(); ++i) {
    const refl::CAttribInfor& a = ci.GetAttrib(i);
    // The index test leaves out mandatory members held by a may-be-empty pointer, which would
    // otherwise add to the count.
    if (a.GetType().MayBeNull() && a.GetIndex() >= 0 && LoadPtr(a.MemberOf(base))) ++n;
  }
  return n;
}

std::unique_ptr<AsnSequence> Make(const MessageRow& row) {
  AsnType* t = row.create();
  AsnSequence* s = dynamic_cast<AsnSequence*>(t);
  // An object of another class is deleted here, so the null result lets the caller's assertion
  // fail without a leak.
  if (!s) delete t;
  return std::unique_ptr<AsnSequence>(s);
}

std::unique_ptr<AsnSequence> Filled(const MessageRow& row, bool optionals) {
  std::unique_ptr<AsnSequence> s = Make(row);
  // Set for this one fill and put back afterwards, because the list checks also fill elements and
  // expect optional members to be present.
  g_fillOptionals = optionals;
  FillMessage(*s, 1);
  g_fillOptionals = true;
  return s;
}

// Puts the collected errors one per line for a failure message.
std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "" : "\n") + s;
  return out;
}

}  // namespace

// Tries the known classes in turn by dynamic type. A value class added to the schema needs a
// branch here, or its tests fail at the last one.
void FillElement(AsnType& e, int seed) {
  if (AsnSequence* s = dynamic_cast<AsnSequence*>(&e)) {
    FillMessage(*s, seed);
  } else if (AsnInt* i = dynamic_cast<AsnInt*>(&e)) {
    // Seed 3 gives -3000009 and seed 2 gives 2147483648, one more than a signed 32-bit integer can
    // hold, so a narrowed value does not survive the round trip.
    i->Set(seed % 2 ? -1000003LL * seed : 0x7FFFFFFELL + seed);  // negative and above 32 bits alike
  } else if (AsnTinyInt* ti = dynamic_cast<AsnTinyInt*>(&e)) {
    ti->Set(seed);
  } else if (AsnBool* b = dynamic_cast<AsnBool*>(&e)) {
    // True, because false is the initial value and would not show whether the member was copied.
    b->Set(true);
  } else if (AsnOcts* o = dynamic_cast<AsnOcts*>(&e)) {
    o->Set("v" + std::to_string(seed));
  } else {
    ADD_FAILURE() << "cannot fill a " << e.typeName();
  }
}

std::string Encoded(const AsnType& v) {
  std::string s;
  // A failure turns into an empty text, and two failures would compare equal; the tests therefore
  // assert that the bytes are not empty first.
  if (!AsnEncode(v, s, 1 << 26)) return "";
  return s;
}

namespace {

// Each test below runs once for every message class in the generated table.
class Messages : public ::testing::TestWithParam<MessageRow> {};

std::string RowName(const ::testing::TestParamInfo<MessageRow>& p) { return p.param.name; }

TEST_P(Messages, DescriptionMatchesTheSchema) {
  const MessageRow& row = GetParam();
  std::unique_ptr<AsnSequence> s = Make(row);
  ASSERT_TRUE(s) << "the factory does not make a message";
  const refl::CClassInfor& ci = s->ClassInfor();
  EXPECT_STREQ(ci.GetName(), row.name);
  EXPECT_STREQ(s->typeName(), row.name);
  EXPECT_EQ(ci.GetAttribCount(), static_cast<size_t>(row.fieldCount));
  // OPTIONAL members must be numbered 0, 1, 2 and so on in description order. Mandatory ones are
  // skipped, so next ends as the number of OPTIONAL members.
  int next = 0;
  for (size_t i = 0; i < ci.GetAttribCount(); ++i) {
    const refl::CAttribInfor& a = ci.GetAttrib(i);
    if (a.GetIndex() < 0) continue;
    EXPECT_EQ(a.GetIndex(), next++) << a.GetName();
  }
  EXPECT_EQ(next, row.optionalCount);
  for (size_t i = 0; i < ci.GetAttribCount(); ++i) {
    const TI& t = ci.GetAttrib(i).GetType();
    if (t.GetKind() != TI::Kind_Custom) continue;
    // Lists: code 41, named by their qualified name (global lists by their own).
    EXPECT_EQ(t.GetTypeCode(), 41u) << ci.GetAttrib(i).GetName();
    std::string name = t.GetCustomType()->GetName();
    // The rfind call with position 0 is a prefix test.
    EXPECT_TRUE(name.rfind("asnfiber::", 0) == 0 || name.find("::") == std::string::npos) << name;
  }
}

TEST_P(Messages, StartsEmpty) {
  const MessageRow& row = GetParam();
  std::unique_ptr<AsnSequence> s = Make(row);
  ASSERT_TRUE(s);
  std::vector<std::string> errs, nullable;
  CheckInitial(*s, row.name, errs, &nullable);
  EXPECT_TRUE(errs.empty()) << Join(errs);
  std::string names;
  // Joined in description order with commas, the form the table row uses, so the order of the
  // names counts too.
  for (const std::string& n : nullable) names += (names.empty() ? "" : ",") + n;
  EXPECT_EQ(names, row.nullable) << "mandatory members held by a may-be-empty pointer";
}

TEST_P(Messages, GetOrCreateMakesOneObject) { EXPECT_TRUE(GetParam().getOrCreate()); }

TEST_P(Messages, CloneIsDeepAndIndependent) {
  const MessageRow& row = GetParam();
  std::unique_ptr<AsnSequence> src = Filled(row, true);
  std::string bytes = Encoded(*src);
  ASSERT_FALSE(bytes.empty());
  std::unique_ptr<AsnType> clone(src->Clone());
  EXPECT_STREQ(clone->typeName(), row.name);
  AsnSequence* c = dynamic_cast<AsnSequence*>(clone.get());
  ASSERT_TRUE(c);
  // Equality and separate objects are both needed: a shallow copy would be equal, and
  // CheckDistinct would find its shared members.
  EXPECT_TRUE(src->IsEqual(*c));
  std::vector<std::string> errs;
  CheckDistinct(*src, *c, row.name, errs);
  EXPECT_TRUE(errs.empty()) << Join(errs);
  c->Clear();  // changing the copy leaves the source alone
  EXPECT_EQ(Encoded(*src), bytes);
  // The first copy has been cleared, so a new one is made for the check that destroys the source.
  clone.reset(src->Clone());
  src.reset();  // and the copy outlives its source
  EXPECT_EQ(Encoded(*clone), bytes);
}

TEST_P(Messages, RoundTripWithEveryOptionalMember) {
  const MessageRow& row = GetParam();
  std::unique_ptr<AsnSequence> src = Filled(row, true);
  // Confirms that the filler really set every OPTIONAL member; otherwise the round trip would
  // prove less than the test's name says.
  EXPECT_EQ(PresentOptionals(*src), row.optionalCount);
  std::string bytes = Encoded(*src);
  ASSERT_FALSE(bytes.empty());
  std::unique_ptr<AsnSequence> back = Make(row);
  ASSERT_TRUE(AsnDecode(*back, bytes));
  EXPECT_TRUE(src->IsEqual(*back));
  // Encoding again catches a difference that IsEqual might not look at.
  EXPECT_EQ(Encoded(*back), bytes);
}

TEST_P(Messages, RoundTripWithoutOptionalMembers) {
  const MessageRow& row = GetParam();
  std::unique_ptr<AsnSequence> src = Filled(row, false);
  // Shows that the message really went out without them, before line by line equality is trusted.
  EXPECT_EQ(PresentOptionals(*src), 0);
  std::string bytes = Encoded(*src);
  ASSERT_FALSE(bytes.empty());
  std::unique_ptr<AsnSequence> back = Make(row);
  ASSERT_TRUE(AsnDecode(*back, bytes));
  EXPECT_EQ(PresentOptionals(*back), 0);
  EXPECT_TRUE(src->IsEqual(*back));
  EXPECT_EQ(Encoded(*back), bytes);
}

INSTANTIATE_TEST_SUITE_P(AsnFiber, Messages, ::testing::ValuesIn(kMessages, kMessages + kMessageCount), RowName);

// A mandatory member that is still empty goes out as its default value; it is
// present after decoding.
TEST(AsnFiberSchema, EmptyMandatoryPointerEncodesAsItsDefault) {
  // Counted so that the test cannot pass by skipping every row.
  int classes = 0;
  for (size_t r = 0; r < kMessageCount; ++r) {
    const MessageRow& row = kMessages[r];
    // An empty list of names means the class has no such member.
    if (!*row.nullable) continue;
    ++classes;
    SCOPED_TRACE(row.name);
    std::unique_ptr<AsnSequence> empty = Make(row), filled = Make(row);
    const refl::CClassInfor& ci = filled->ClassInfor();
    void* base = ObjectOf(*filled);
    for (size_t i = 0; i < ci.GetAttribCount(); ++i) {
      const refl::CAttribInfor& a = ci.GetAttrib(i);
      // Puts a newly created, unfilled object in each of these members. The message is new, so the
      // pointers overwritten here are null.
      if (a.GetType().MayBeNull() && a.GetIndex() < 0) StorePtr(a.MemberOf(base), a.GetType().CreateObject());
    }
    std::string bytes = Encoded(*empty);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, Encoded(*filled));
    std::unique_ptr<AsnSequence> back = Make(row);
    ASSERT_TRUE(AsnDecode(*back, bytes));
    // Compared with the filled message, because decoding makes the members present and the empty
    // one does not have them.
    EXPECT_TRUE(back->IsEqual(*filled));
  }
  EXPECT_EQ(classes, 5);
}


// Runs once per list class; the work is done by the check function each row points at.
class Lists : public ::testing::TestWithParam<ListRow> {};

std::string ListName(const ::testing::TestParamInfo<ListRow>& p) { return p.param.name; }

TEST_P(Lists, ArePlainAndCloneToTheBareTemplate) {
  ListCheck r = GetParam().check();
  EXPECT_EQ(r.listTypeName, "AsnSeqOf<T>");
  EXPECT_EQ(r.cloneTypeName, "AsnSeqOf<T>");
  EXPECT_TRUE(r.cloneIsBareBase) << "the clone should be a plain AsnSeqOf<T>";
  // The filler appends two elements to every list.
  EXPECT_EQ(r.count, 2u);
  EXPECT_EQ(r.cloneCount, 2u);
  EXPECT_TRUE(r.elementsDistinct);
  EXPECT_FALSE(r.sourceBytes.empty());
  EXPECT_EQ(r.cloneBytes, r.sourceBytes);
  // Encoding the clone after its source is destroyed shows that it owns its elements.
  EXPECT_EQ(r.cloneBytesAfterSourceGone, r.sourceBytes);
}

INSTANTIATE_TEST_SUITE_P(AsnFiber, Lists, ::testing::ValuesIn(kLists, kLists + kListCount), ListName);

TEST(AsnFiberSchema, HasTheNamedListsAndFiveMandatoryMembersThatStartEmpty) {
  EXPECT_EQ(kListCount, 42u);
  std::set<std::string> nullable;
  for (size_t i = 0; i < kMessageCount; ++i) {
    std::stringstream names(kMessages[i].nullable);
    std::string n;
    // An empty text yields no names, so classes without such members add nothing to the set.
    while (std::getline(names, n, ','))
      if (!n.empty()) nullable.insert(std::string(kMessages[i].name) + "." + n);
  }
  EXPECT_EQ(nullable, (std::set<std::string>{"AsnFiberInitReq.orderByStruct", "AsnGetBoardFromNeListReq.tLinkType",
                                             "AsnGetFiberPortFromNeRsp.tLinkType",
                                             "AsnONEAndShelfInfo.shelfInfoList", "AsnONEShelfInfo.neType"}));
}

// The encodings of every class, all members set, parsed by an independent
// BER reader.
TEST(AsnFiberSchema, EncodingsParseWithOpenssl) {
  std::string all;
  for (size_t i = 0; i < kMessageCount; ++i) all += Encoded(*Filled(kMessages[i], true));
  // One outer SEQUENCE around them all, long-form length.
  std::string outer = "\x30\x84";
  // 0x84 announces four length bytes, written most significant first: a total of 70000 gives 00 01
  // 11 70.
  for (int sh = 24; sh >= 0; sh -= 8) outer += static_cast<char>((all.size() >> sh) & 0xFF);
  outer += all;
  tolva_test::TempDir dir;
  std::string in = dir.File("all.ber"), out = dir.File("parsed.txt");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // openssl opens it.
  std::ofstream(in, std::ios::binary) << outer;
  tolva_test::ChildProcess p;
  ASSERT_TRUE(p.Start({"openssl", "asn1parse", "-inform", "DER", "-in", in}, {}, out));
  EXPECT_EQ(p.Wait(60000), 0);
  std::ifstream parsed(out);
  std::string text((std::istreambuf_iterator<char>(parsed)), std::istreambuf_iterator<char>());
  // The output is searched as well as the exit status checked, and its start is shown on failure.
  EXPECT_EQ(text.find("error"), std::string::npos) << text.substr(0, 2000);
  EXPECT_NE(text.find("cont [ 18 ]"), std::string::npos);  // the last OPTIONAL member of the fibre filter
}

// The elements directly inside an encoded SEQUENCE (definite lengths).
int ElementsInside(const std::string& bytes) {
  // Position 0 is the tag of the outer SEQUENCE, so reading starts at its length.
  size_t pos = 1, n = 0;
  // Reads one length and moves p past it. A byte below 0x80 is the length itself; otherwise its
  // low seven bits count the bytes that follow, so 82 01 2C is 300.
  auto len = [&](size_t& p) {
    unsigned char c = static_cast<unsigned char>(bytes[p++]);
    if (c < 0x80) return static_cast<size_t>(c);
    size_t l = 0;
    for (int k = c & 0x7F; k > 0; --k) l = (l << 8) | static_cast<unsigned char>(bytes[p++]);
    return l;
  };
  size_t end = len(pos);
  // Added in a separate step because len has moved pos to the start of the content, and the end is
  // counted from there.
  end += pos;
  while (pos < end) {
    ++pos;  // one-byte tags only in this schema
    size_t l = len(pos);
    pos += l;
    ++n;
  }
  // An element that runs past the end of the SEQUENCE gives -1, which no expected count matches.
  return pos == end ? static_cast<int>(n) : -1;
}

TEST(AsnFiberSchema, FibreRecordWithoutOptionalsCarriesItsMandatoryFieldsOnly) {
  asnfiber::AsnFiber f;
  EXPECT_EQ(ElementsInside(Encoded(f)), 18);
  EXPECT_EQ(ElementsInside(Encoded(*f.src)), 11);
  // The arrow creates the empty OPTIONAL member, so one more element is encoded: 18 becomes 19, as
  // 11 becomes 12 for the fibre end below.
  f.cUniqueID->Set("u");
  EXPECT_EQ(ElementsInside(Encoded(f)), 19);
  asnfiber::FAsnFiberAZInfo end;
  end.shelfID->Set(-1);
  EXPECT_EQ(ElementsInside(Encoded(end)), 12);
}

TEST(AsnFiberSchema, AbsentFlagDiffersFromFalse) {
  asnfiber::AsnCreateFiberReq absent, no;
  no.isIPDistribute->Set(false);
  EXPECT_NE(Encoded(absent), Encoded(no));
  asnfiber::AsnCreateFiberReq back;
  ASSERT_TRUE(AsnDecode(back, Encoded(no)));
  ASSERT_TRUE(back.isIPDistribute.get());
  EXPECT_FALSE(back.isIPDistribute.get()->Value());
  // Decodes into the object that still holds the flag from before, so decoding has to remove
  // members that the new bytes do not carry.
  ASSERT_TRUE(AsnDecode(back, Encoded(absent)));
  EXPECT_TRUE(back.isIPDistribute.IsNull());
}

// The members the fibre code fills through GetOrCreate.
TEST(AsnFiberSchema, GetOrCreateOnOptionalPortMembers) {
  asnfiber::AsnPowerPortIndexNew idx;
  EXPECT_TRUE(idx.outPortInfo.IsNull());
  asnfiber::AsnPowerPortInfoNew* p = asnfiber::AsnPowerPortInfoNew::GetOrCreate(&idx.outPortInfo);
  ASSERT_TRUE(p);
  // A second call must return the same object; a replacement would lose values already set and
  // leave p dangling.
  EXPECT_EQ(asnfiber::AsnPowerPortInfoNew::GetOrCreate(&idx.outPortInfo), p);
  EXPECT_EQ(p->neID.Value(), 0);
  EXPECT_TRUE(p->shelfID.IsNull());

  asnfiber::AsnStdPowNew pow;
  EXPECT_TRUE(pow.outPortInfo.IsNull());
  // The assignment goes through the returned pointer, and the next line reads it from the record,
  // which shows that the member holds that very object.
  asnfiber::AsnPowerPortInfoNew::GetOrCreate(&pow.outPortInfo)->portID = 7;
  EXPECT_EQ(pow.outPortInfo.get()->portID.Value(), 7);

  asnfiber::AsnGetBoardFromNeListReq req;
  asnfiber::AsnFiberPortInfo::GetOrCreate(&req.src)->neId = 0x300001;
  EXPECT_EQ(req.src.get()->neId.Value(), 0x300001);
}

// The standard-power record owns its nested records from construction on.
TEST(AsnFiberSchema, StdPowNewOwnsItsTwentyFiveReturns) {
  asnfiber::AsnStdPowNew pow;
  const refl::CClassInfor& ci = pow.ClassInfor();
  void* base = ObjectOf(pow);
  // A set of addresses, so a return record shared by two members would be counted once and the
  // total would fall short of 25.
  std::set<const void*> returns;
  int dates = 0;
  for (size_t i = 0; i < ci.GetAttribCount(); ++i) {
    const refl::CAttribInfor& a = ci.GetAttrib(i);
    const TI& t = a.GetType();
    // Skips plain members and may-be-empty pointers, leaving the nested messages that exist from
    // construction on.
    if (t.GetHolding() != TI::Hold_NonNullPointer) continue;
    std::string type = t.GetClassInfor()->GetName();
    if (type == "AsnSingleReturn") returns.insert(LoadPtr(a.MemberOf(base)));
    if (type == "AsnDateTimeType") ++dates;
  }
  EXPECT_EQ(returns.size(), 25u);
  // A null pointer would be one of the 25 entries, so it is ruled out separately.
  EXPECT_EQ(returns.count(nullptr), 0u);
  EXPECT_EQ(dates, 2);
  EXPECT_TRUE(pow.inPortInfo.get());
  EXPECT_EQ(pow.totalErrCode->isSuccess.Value(), false);
}

}  // namespace
}  // namespace fibertable
