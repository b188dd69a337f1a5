// Table tests over every message and list class of the schemas: the table
// is written from the schema files at build time, and each check runs for
// every row.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>

#include "AsnBuf.h"
#include "AsnChoice.h"
#include "AsnCodec.h"
#include "CSM_Exception.h"
#include "ReflRefrence.h"
#include "SchemaTable.h"
#include "SchemaWalk.h"

using schematable::ClassRow;
using schematable::ListRow;
using schemawalk::TI;

namespace {

std::vector<const ClassRow*> AllClasses() {
  std::vector<const ClassRow*> v;
  for (size_t i = 0; i < schematable::kClassCount; ++i) v.push_back(&schematable::kClasses[i]);
  return v;
}
std::vector<const ListRow*> AllLists() {
  std::vector<const ListRow*> v;
  for (size_t i = 0; i < schematable::kListCount; ++i) v.push_back(&schematable::kLists[i]);
  return v;
}

std::unique_ptr<AsnSequence> Make(const ClassRow& row) {
  return std::unique_ptr<AsnSequence>(static_cast<AsnSequence*>(row.create()));
}

std::string Enc(const AsnType& v) {
  std::string s;
  if (!AsnEncode(v, s, 1 << 26)) return "<encode failed>";
  return s;
}

// Decodes bytes into a new message of the row; null on failure.
std::unique_ptr<AsnSequence> Dec(const ClassRow& row, const std::string& bytes) {
  std::unique_ptr<AsnSequence> m = Make(row);
  if (!AsnDecode(*m, bytes)) return nullptr;
  return m;
}

std::unique_ptr<AsnSequence> Filled(const ClassRow& row, bool optionals, long long seed = 0) {
  std::unique_ptr<AsnSequence> m = Make(row);
  schemawalk::Filler f;
  f.counter = seed;
  f.optionals = optionals;
  f.Fill(*m);
  return m;
}

std::string RowName(const std::string& qname) {
  std::string s;
  for (char c : qname) s += (c == ':') ? '_' : c;
  return s;
}

class EveryClass : public ::testing::TestWithParam<const ClassRow*> {};
class EveryList : public ::testing::TestWithParam<const ListRow*> {};

}  // namespace

TEST(SchemaTable, CoversEverySchema) {
  std::set<std::string> files;
  for (const ClassRow* r : AllClasses()) files.insert(r->file);
  EXPECT_EQ(files.size(), 38u);  // and qinvipcommonop, which holds a list only
  EXPECT_GE(schematable::kClassCount, 340u);
  EXPECT_GE(schematable::kListCount, 115u);
}

// The description: short name, fields in declaration order with their
// registered names, optional indices, holding bits and types.
TEST_P(EveryClass, DescriptionMatchesTheSchema) {
  const ClassRow& row = *GetParam();
  std::unique_ptr<AsnSequence> m = Make(row);
  const refl::CClassInfor& ci = m->ClassInfor();
  EXPECT_STREQ(ci.GetName(), row.name);
  EXPECT_STREQ(m->typeName(), row.name);
  EXPECT_EQ(ci.GetSize(), row.size);
  ASSERT_EQ(ci.GetAttribCount(), row.fieldCount);
  for (size_t i = 0; i < row.fieldCount; ++i) {
    const schematable::FieldRow& f = row.fields[i];
    const refl::CAttribInfor& a = ci.GetAttrib(i);
    SCOPED_TRACE(f.name);
    EXPECT_STREQ(a.GetName(), f.name);
    EXPECT_EQ(a.GetIndex(), f.index);
    EXPECT_EQ(a.GetType().GetHolding(), f.holding);
    EXPECT_EQ(a.GetType().IsRequired(), f.required);
    EXPECT_EQ(a.GetType().IsSecret(), f.secret);
    switch (f.kind) {
      case 'b':
        ASSERT_EQ(a.GetType().GetKind(), TI::Kind_CustomBasic);
        EXPECT_EQ(a.GetType().GetCustomBasicType()->GetTypeCode(), f.code);
        break;
      case 's':
        ASSERT_EQ(a.GetType().GetKind(), TI::Kind_Class);
        EXPECT_STREQ(a.GetType().GetClassInfor()->GetName(), f.typeName);
        break;
      case 'l':
        ASSERT_EQ(a.GetType().GetKind(), TI::Kind_Custom);
        EXPECT_STREQ(a.GetType().GetCustomType()->GetName(), f.typeName);
        EXPECT_EQ(a.GetType().GetCustomType()->GetCode(), 41u);
        break;
    }
  }
}

// Built once: many objects and references later the same description, and
// no further description is built.
TEST_P(EveryClass, DescriptionIsBuiltOnce) {
  const ClassRow& row = *GetParam();
  std::unique_ptr<AsnSequence> first = Make(row);
  const refl::CClassInfor* ci = &first->ClassInfor();
  unsigned long built = refl::CClassInfor::GetBuiltCount();
  for (int i = 0; i < 20; ++i) {
    std::unique_ptr<AsnSequence> m = Filled(row, i % 2 == 0);
    refl::CRefrence ref;
    EXPECT_TRUE(m->MakeReflectRef(ref));
    EXPECT_EQ(ref.GetObject(), static_cast<void*>(m.get()));
    EXPECT_EQ(ref.GetType().GetClassInfor(), ci);
    EXPECT_EQ(&m->ClassInfor(), ci);
  }
  EXPECT_EQ(refl::CClassInfor::GetBuiltCount(), built);
}

TEST_P(EveryClass, DefaultsAreZeroEmptyAbsentAndNestedDefaults) {
  const ClassRow& row = *GetParam();
  std::unique_ptr<AsnSequence> m = Make(row);
  EXPECT_EQ(schemawalk::NotDefault(*m), "");
  // Clear brings a filled message back to the same state.
  std::unique_ptr<AsnSequence> f = Filled(row, true);
  f->Clear();
  EXPECT_EQ(schemawalk::NotDefault(*f), "");
  EXPECT_EQ(Enc(*f), Enc(*m));
}

TEST_P(EveryClass, CloneIsDeepAndIndependent) {
  const ClassRow& row = *GetParam();
  for (bool optionals : {true, false}) {
    SCOPED_TRACE(optionals ? "all OPTIONAL present" : "no OPTIONAL present");
    std::unique_ptr<AsnSequence> src = Filled(row, optionals);
    std::string before = Enc(*src);
    std::unique_ptr<AsnSequence> copy(static_cast<AsnSequence*>(src->Clone()));
    EXPECT_EQ(typeid(*copy), typeid(*src));
    EXPECT_TRUE(copy->IsEqual(*src));
    EXPECT_EQ(Enc(*copy), before);
    EXPECT_EQ(schemawalk::Shared(*src, *copy), "");
    // Changing and then destroying the copy leaves the source alone.
    schemawalk::Filler other;
    other.counter = 1000;
    other.Fill(*copy);
    if (row.fieldCount) {
      EXPECT_NE(Enc(*copy), before);
    }
    copy.reset();
    EXPECT_EQ(Enc(*src), before);
    // Self-assignment changes nothing; ReflDestroy of null does nothing.
    row.selfAssign(src.get());
    EXPECT_EQ(Enc(*src), before);
    row.reflDestroy(nullptr);
  }
}

// Encode, decode, encode: byte-identical, with every OPTIONAL member present
// and with none, and for the default message.
TEST_P(EveryClass, RoundTripIsByteIdentical) {
  const ClassRow& row = *GetParam();
  std::vector<std::unique_ptr<AsnSequence>> samples;
  samples.push_back(Filled(row, true));
  samples.push_back(Filled(row, false));
  samples.push_back(Make(row));
  for (auto& s : samples) {
    std::string once = Enc(*s);
    ASSERT_NE(once, "<encode failed>");
    std::unique_ptr<AsnSequence> back = Dec(row, once);
    ASSERT_TRUE(back) << "decoding failed";
    EXPECT_TRUE(back->IsEqual(*s));
    EXPECT_EQ(Enc(*back), once);
  }
  // Without OPTIONAL members the encoding carries the mandatory fields only
  // (a mandatory member held may-be-empty goes out, and comes back, as its
  // type's default).
  std::unique_ptr<AsnSequence> none = Dec(row, Enc(*samples[1]));
  ASSERT_TRUE(none);
  const refl::CClassInfor& ci = none->ClassInfor();
  for (size_t i = 0; i < ci.GetAttribCount(); ++i) {
    if (ci.GetAttrib(i).GetType().MayBeNull() && !ci.GetAttrib(i).GetType().IsRequired()) {
      EXPECT_EQ(schemawalk::ValueOf(*none, ci.GetAttrib(i)), nullptr) << ci.GetAttrib(i).GetName();
    }
  }
}

// An OPTIONAL list that is present and empty stays so through coding and
// copying, and stays distinct from an absent one.
TEST_P(EveryClass, AbsentAndEmptyListsStayDistinct) {
  const ClassRow& row = *GetParam();
  for (size_t i = 0; i < row.fieldCount; ++i) {
    const schematable::FieldRow& f = row.fields[i];
    if (f.kind != 'l' || f.holding != schematable::kHoldMayNull) continue;
    SCOPED_TRACE(f.name);
    std::unique_ptr<AsnSequence> m = Filled(row, false);
    const refl::CAttribInfor& a = m->ClassInfor().GetAttrib(i);
    std::string absent = Enc(*m);
    schemawalk::SetHeld(a.MemberOf(static_cast<void*>(m.get())), a.GetType().CreateObject());
    std::string empty = Enc(*m);
    EXPECT_NE(absent, empty);
    std::unique_ptr<AsnSequence> back = Dec(row, empty);
    ASSERT_TRUE(back);
    AsnType* l = schemawalk::ValueOf(*back, a);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(static_cast<AsnListBase*>(l)->Count(), 0u);
    std::unique_ptr<AsnSequence> copy(static_cast<AsnSequence*>(back->Clone()));
    ASSERT_NE(schemawalk::ValueOf(*copy, a), nullptr);
    std::unique_ptr<AsnSequence> gone = Dec(row, absent);
    ASSERT_TRUE(gone);
    EXPECT_EQ(schemawalk::ValueOf(*gone, a), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Schemas, EveryClass, ::testing::ValuesIn(AllClasses()),
                         [](const ::testing::TestParamInfo<const ClassRow*>& i) { return RowName(i.param->qname); });

// Each basic type is described once per generated schema source: every field
// of that type there points at the one descriptor.
TEST(SchemaTable, BasicTypeDescriptorsAreSharedPerSchemaFile) {
  std::map<std::pair<std::string, std::string>, const refl::CCustomBasicTypeInfor*> seen;
  static const std::map<unsigned, std::pair<const char*, int>> kNames = {
      {2, {"AsnInt", refl::Enum::DT_Int}},
      {40, {"AsnTinyInt", refl::Enum::DT_Int}},
      {1, {"AsnBool", refl::Enum::DT_Bool}},
      {4, {"AsnOcts", refl::Enum::DT_Binary}},
      {9, {"AsnReal", refl::Enum::DT_Double}}};
  for (const ClassRow* row : AllClasses()) {
    std::unique_ptr<AsnSequence> m = Make(*row);
    const refl::CClassInfor& ci = m->ClassInfor();
    for (size_t i = 0; i < ci.GetAttribCount(); ++i) {
      const TI& t = ci.GetAttrib(i).GetType();
      if (t.GetKind() != TI::Kind_CustomBasic) continue;
      const refl::CCustomBasicTypeInfor* bt = t.GetCustomBasicType();
      auto key = std::make_pair(std::string(row->file), std::string(bt->GetName()));
      auto it = seen.emplace(key, bt).first;
      EXPECT_EQ(it->second, bt) << row->qname << "." << ci.GetAttrib(i).GetName();
      if (row->fields[i].typeName) {
        // An enumeration (under its qualified name) or an INTEGER or
        // ENUMERATED subtype (under its own).
        EXPECT_STREQ(bt->GetName(), row->fields[i].typeName);
        EXPECT_EQ(bt->GetBaseDataType(), refl::Enum::DT_Int);
        continue;
      }
      EXPECT_STREQ(bt->GetName(), kNames.at(bt->GetTypeCode()).first);
      EXPECT_EQ(bt->GetBaseDataType(), kNames.at(bt->GetTypeCode()).second);
    }
  }
  EXPECT_GT(seen.size(), 13u);
}

// Lists: the class that Clone makes and the name typeName gives, copies of
// every element in order, and a refused element tag.
TEST_P(EveryList, CloneTypeNameAndCopies) {
  const ListRow& row = *GetParam();
  std::unique_ptr<AsnType> l(row.create());
  auto* base = static_cast<AsnListBase*>(l.get());
  if (row.full)
    EXPECT_STREQ(l->typeName(), row.name);
  else
    EXPECT_STREQ(l->typeName(), "AsnSeqOf<T>");
  std::unique_ptr<AsnType> emptyCopy(l->Clone());
  EXPECT_EQ(static_cast<AsnListBase*>(emptyCopy.get())->Count(), 0u);

  schemawalk::Filler f;
  f.FillList(l.get(), row, 0);
  // A default element as well (a CHOICE with its first alternative).
  AsnType* last = row.append(l.get());
  if (row.elemKind == 'c') static_cast<AsnChoice*>(last)->Select(0);
  ASSERT_EQ(base->Count(), 3u);
  std::unique_ptr<AsnType> copy(l->Clone());
  if (row.full) {
    EXPECT_EQ(typeid(*copy), typeid(*l));
    EXPECT_STREQ(copy->typeName(), row.name);
  } else {
    EXPECT_NE(typeid(*copy), typeid(*l));
    EXPECT_STREQ(copy->typeName(), "AsnSeqOf<T>");
  }
  auto* cb = static_cast<AsnListBase*>(copy.get());
  ASSERT_EQ(cb->Count(), 3u);
  for (AsnListNode *a = base->FirstNode(), *b = cb->FirstNode(); a && b; a = a->next, b = b->next)
    EXPECT_NE(a->data, b->data);
  std::string bytes = Enc(*l);
  EXPECT_EQ(Enc(*copy), bytes);

  std::unique_ptr<AsnType> back(row.create());
  ASSERT_TRUE(AsnDecode(*back, bytes));
  EXPECT_EQ(Enc(*back), bytes);

  // The first element's tag replaced by NULL's.
  std::unique_ptr<AsnType> one(row.create());
  schemawalk::Filler g;
  g.FillList(one.get(), row, 0);
  std::string bad = Enc(*one);
  size_t hdr = (static_cast<unsigned char>(bad[1]) & 0x80) ? 2 + (bad[1] & 0x7f) : 2;
  ASSERT_LT(hdr, bad.size());
  bad[hdr] = 0x05;
  std::unique_ptr<AsnType> target(row.create());
  AsnBuf b(bad.data(), bad.size());
  bool thrown = false;
  try {
    target->BDec(b);
  } catch (CSM_Exception* e) {
    thrown = true;
    delete e;
  }
  EXPECT_TRUE(thrown);

  // Another outer tag is refused with -54; so is no data at all.
  for (std::string wrong : {std::string("\x31") + bytes.substr(1), std::string()}) {
    std::unique_ptr<AsnType> t(row.create());
    AsnBuf wb(wrong.data(), wrong.size());
    long code = 0;
    std::string text;
    try {
      t->BDec(wb);
    } catch (CSM_Exception* e) {
      code = e->GetCode();
      text = e->GetText();
      delete e;
    }
    EXPECT_EQ(code, -54);
    EXPECT_EQ(text, "AsnList::BDec: ERROR tag on SEQUENCE OF is wrong.");
  }
  // Indefinite length with an element under a wrong tag: -1 "Unexpected Tag".
  {
    std::string indef("\x30\x80\x05\x00\x00\x00", 6);
    std::unique_ptr<AsnType> t(row.create());
    AsnBuf ib(indef.data(), indef.size());
    long code = 0;
    std::string text;
    try {
      t->BDec(ib);
    } catch (CSM_Exception* e) {
      code = e->GetCode();
      text = e->GetText();
      delete e;
    }
    EXPECT_EQ(code, -1);
    EXPECT_EQ(text, "Unexpected Tag");
  }
}

// A list that is only ever a whole message has no reflection create and
// destroy callbacks; every list that is a field type has them.
TEST_P(EveryList, ReflectionCallbacksUnlessWholeMessage) {
  const ListRow& row = *GetParam();
  EXPECT_EQ(row.reflCallbacks, !row.message) << row.qname;
}

TEST(WholeMessageLists, AreMarked) {
  for (const char* name : {"qcommon::QAsnFBDataList", "AsnTopoStatusInfoReq"}) {
    const ListRow* found = nullptr;
    for (const ListRow* r : AllLists())
      if (std::string(r->qname) == name) found = r;
    ASSERT_NE(found, nullptr) << name;
    EXPECT_TRUE(found->message) << name;
    EXPECT_FALSE(found->reflCallbacks) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Schemas, EveryList, ::testing::ValuesIn(AllLists()),
                         [](const ::testing::TestParamInfo<const ListRow*>& i) { return RowName(i.param->qname); });

// Attribute templates: every member an optional marker, none present at
// first, so a default template selects nothing.
TEST(SchemaTable, TemplatesSelectNothingByDefault) {
  int templates = 0;
  for (const ClassRow* row : AllClasses()) {
    std::string name = row->name;
    if (name.size() < 8 || name.compare(name.size() - 8, 8, "Template") != 0) continue;
    ++templates;
    SCOPED_TRACE(row->qname);
    for (size_t i = 0; i < row->fieldCount; ++i) EXPECT_EQ(row->fields[i].holding, schematable::kHoldMayNull);
    EXPECT_EQ(Enc(*Make(*row)), std::string("\x30\x00", 2));
  }
  EXPECT_GE(templates, 6);
}

// The short names that descriptions carry are distinct across all schemas.
TEST(SchemaTable, ShortClassNamesAreDistinct) {
  std::map<std::string, std::string> seen;
  for (const ClassRow* row : AllClasses()) {
    auto r = seen.emplace(row->name, row->qname);
    EXPECT_TRUE(r.second) << row->qname << " and " << r.first->second;
  }
}
