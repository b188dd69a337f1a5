/*
 * Checks with GoogleTest that C++ records can be described at run time and then used through their
 * descriptions alone. Each record supplies an init function that hands its name, size, create and
 * destroy functions and a registering function to the library; the tests ask for the description
 * and reach members by index or name, as values, containers or held objects. A description is
 * shared by the whole process, so the tests compare descriptions by address and a later test may
 * meet one that an earlier test caused to be built. The last test extends this to a library loaded
 * at run time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ReflClassInfor.h"
#include "ReflContainer.h"
#include "ReflPointer.h"
#include "ReflRefrence.h"
#include "ReflValue.h"

namespace E = refl::Enum;

namespace {

// A record like the ones the data-access layer binds by column name.
struct FiberRow {
  int cID = 0;
  std::string cName;
  double cLength = 0;
  float cWane = 0;
  long long cDelayTime = 0;
  refl::CDateTime cBuilt{1970, 1, 1, 0, 0, 0};

  static std::atomic<int> s_inits;
  // The slot is passed on by reference, so the library can keep the finished description there.
  // Register is given as a function pointer for the library to call when it needs the members.
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot) {
    ++s_inits;
    return refl::CClassInfor::InitClassInfor(slot, "FiberRow", sizeof(FiberRow), refl::ReflCreateOf<FiberRow>,
                                             refl::ReflDestroyOf<FiberRow>, &Register);
  }
  // The order of these lines sets the attribute indices the tests rely on: cWane, for example,
  // must stay at index 3.
  static void Register(refl::CClassInfor& ci, E::AccessSpecifierEnum a) {
    REFL_FIELD(ci, a, FiberRow, cID);
    REFL_FIELD(ci, a, FiberRow, cName);
    REFL_FIELD(ci, a, FiberRow, cLength);
    REFL_FIELD(ci, a, FiberRow, cWane);
    REFL_FIELD(ci, a, FiberRow, cDelayTime);
    // The member is registered under a name that differs from its C++ name, so lookups must use
    // "cBuildtime" while the offset is still that of cBuilt.
    REFL_FIELD_NAMED(ci, a, FiberRow, cBuilt, "cBuildtime");
  }
};
std::atomic<int> FiberRow::s_inits{0};

// A class that reaches itself through an optional member, and holds another
// described class by owning pointer.
struct Node {
  virtual ~Node() = default;
  int value = 0;
  refl::NonNullPointer<FiberRow> row;
  // This must be the pointer kind that starts out empty. The non-null kind creates its object by
  // default, so using it here would make each new Node create another without end.
  refl::MayNullPointer<Node> next;
  std::vector<int> ids;
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot) {
    return refl::CClassInfor::InitClassInfor(slot, "Node", sizeof(Node), refl::ReflCreateOf<Node>,
                                             refl::ReflDestroyOf<Node>, &Register);
  }
  static void Register(refl::CClassInfor& ci, E::AccessSpecifierEnum a) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    REFL_FIELD(ci, a, Node, value);
    REFL_FIELD(ci, a, Node, row);
    // Registered by hand with an explicit index of 0, which the pointer test reads back; members
    // added through the macro on FiberRow report -1 instead.
    ci.AddAttribInfor(a, offsetof(Node, next), "next", 0).CaptureTypeInfor<refl::MayNullPointer<Node>>();
    REFL_FIELD(ci, a, Node, ids);
#pragma GCC diagnostic pop
  }
};

}  // namespace

TEST(ReflClassInfor, PlainRecordIsDescribedOnceInDeclarationOrder) {
  std::vector<std::thread> threads;
  // Each thread writes only its own element, and the elements are read after all threads have
  // joined.
  std::atomic<const refl::CClassInfor*> seen[8];
  // The index is captured by value because the loop changes it while threads are running. The rest
  // can be captured by reference, since the joins below come before these locals go away.
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] { seen[i] = &refl::CClassInfor::GetClassInforImpl<FiberRow>(); });
  for (auto& t : threads) t.join();
  const refl::CClassInfor& ci = refl::CClassInfor::GetClassInforImpl<FiberRow>();
  for (auto& s : seen) EXPECT_EQ(s.load(), &ci);
  EXPECT_STREQ(ci.GetName(), "FiberRow");
  EXPECT_EQ(ci.GetSize(), sizeof(FiberRow));
  struct Want {
    const char* name;
    size_t offset;
    int code;
  };
  // Offsets come from offsetof rather than fixed numbers, so the table holds for whatever layout
  // the compiler chooses.
  const Want want[] = {{"cID", offsetof(FiberRow, cID), E::DT_Int},
                       {"cName", offsetof(FiberRow, cName), E::DT_StdString},
                       {"cLength", offsetof(FiberRow, cLength), E::DT_Double},
                       {"cWane", offsetof(FiberRow, cWane), E::DT_Float},
                       {"cDelayTime", offsetof(FiberRow, cDelayTime), E::DT_LongLong},
                       {"cBuildtime", offsetof(FiberRow, cBuilt), E::DT_DateTime}};
  // An ASSERT is used because the loop below would index past the end if attributes were missing.
  ASSERT_EQ(ci.GetAttribCount(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    const refl::CAttribInfor& a = ci.GetAttrib(i);
    EXPECT_STREQ(a.GetName(), want[i].name);
    EXPECT_EQ(a.GetOffset(), want[i].offset);
    EXPECT_EQ(a.GetIndex(), -1);
    EXPECT_EQ(a.GetType().GetKind(), refl::CGnlTypeInfor::Kind_Basic);
    EXPECT_EQ(a.GetType().GetDataType(), want[i].code);
    EXPECT_EQ(a.GetType().GetHolding(), refl::CGnlTypeInfor::Hold_Value);
  }
  // The result must be the same attribute object that the index gives, not just one with an equal
  // name.
  EXPECT_EQ(ci.FindAttrib("cWane"), &ci.GetAttrib(3));
  EXPECT_EQ(ci.FindAttrib("nope"), nullptr);
}

TEST(ReflClassInfor, ReadAndWriteMembersByName) {
  const refl::CClassInfor& ci = refl::CClassInfor::GetClassInforImpl<FiberRow>();
  FiberRow row;
  // The value's type need not match the member's: here text goes into an int, and further down
  // into a float and a date.
  EXPECT_TRUE(ci.SetValue(&row, "cID", refl::CValue(std::string("17"))));
  EXPECT_TRUE(ci.SetValue(&row, "cName", refl::CValue("fibre-1")));
  EXPECT_TRUE(ci.SetValue(&row, "cLength", refl::CValue(12.5)));
  EXPECT_TRUE(ci.SetValue(&row, "cWane", refl::CValue(std::string("0.25"))));
  // 8589934592 is 2 to the power 33, so a path that cut it to 32 bits would store 0 and fail the
  // check.
  EXPECT_TRUE(ci.SetValue(&row, "cDelayTime", refl::CValue(8589934592LL)));
  EXPECT_TRUE(ci.SetValue(&row, "cBuildtime", refl::CValue(std::string("2022-01-02 03:04:05"))));
  EXPECT_FALSE(ci.SetValue(&row, "missing", refl::CValue(1)));
  EXPECT_EQ(row.cID, 17);
  EXPECT_EQ(row.cName, "fibre-1");
  EXPECT_EQ(row.cLength, 12.5);
  // 0.25 is exact in binary, so parsing it and comparing with == involves no rounding.
  EXPECT_EQ(row.cWane, 0.25f);
  EXPECT_EQ(row.cDelayTime, 8589934592LL);
  EXPECT_EQ(row.cBuilt, refl::CDateTime(2022, 1, 2, 3, 4, 5));

  refl::CValue v;
  // The value takes on the member's type. The same v is reused for a text member below, which
  // shows that a read replaces the earlier type as well.
  ASSERT_TRUE(ci.GetValue(&row, "cDelayTime", v));
  EXPECT_EQ(v.GetDataType(), E::DT_LongLong);
  EXPECT_EQ(v.As_long_long(), 8589934592LL);
  ASSERT_TRUE(ci.GetValue(&row, "cName", v));
  EXPECT_EQ(v.As_std_string(), "fibre-1");

  // The object is known only as void*, so it has to be destroyed through the same description,
  // which holds the matching destroy function.
  void* made = ci.CreateObject();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(static_cast<FiberRow*>(made)->cID, 0);
  ci.DestroyObject(made);
  ci.DestroyObject(nullptr);

  refl::CRefrence ref;
  refl::helper::ChangeTypeTo_ClassType(ref, ci, &row);
  EXPECT_EQ(ref.GetClassInfor(), &ci);
  // The reference is bound to row itself and not to a copy, so the write must show up in row.cID.
  EXPECT_TRUE(ref.SetValue("cID", refl::CValue(99)));
  EXPECT_EQ(row.cID, 99);
}

TEST(ReflClassInfor, PointerHoldingAndSelfReference) {
  const refl::CClassInfor& ci = refl::CClassInfor::GetClassInforImpl<Node>();
  ASSERT_EQ(ci.GetAttribCount(), 4u);
  const refl::CGnlTypeInfor& row = ci.GetAttrib(1).GetType();
  EXPECT_EQ(row.GetKind(), refl::CGnlTypeInfor::Kind_Class);
  // The attribute describes the class pointed to and not the pointer class; the fact that a
  // pointer holds it is kept separately in the holding value.
  EXPECT_EQ(row.GetClassInfor(), &refl::CClassInfor::GetClassInforImpl<FiberRow>());
  EXPECT_EQ(row.GetHolding(), 0x12);
  const refl::CGnlTypeInfor& next = ci.GetAttrib(2).GetType();
  // The member that leads back to Node must use the description being tested, not a second one.
  EXPECT_EQ(next.GetClassInfor(), &ci);
  EXPECT_EQ(next.GetHolding(), 0x19);
  EXPECT_EQ(ci.GetAttrib(2).GetIndex(), 0);
  const refl::CGnlTypeInfor& ids = ci.GetAttrib(3).GetType();
  ASSERT_EQ(ids.GetKind(), refl::CGnlTypeInfor::Kind_Container);
  Node n;
  n.ids = {3, 4};
  refl::CValue v;
  // The container functions take the address of the vector member itself, not of the Node that
  // holds it.
  EXPECT_EQ(ids.GetContainer()->Size(&n.ids), 2u);
  ids.GetContainer()->Get(&n.ids, 1, v);
  EXPECT_EQ(v.As_int(), 4);
  // The pushed text is converted to the element type, so "5" is stored as the int 5.
  ids.GetContainer()->Push(&n.ids, refl::CValue(std::string("5")));
  EXPECT_EQ(n.ids.back(), 5);
}

// A record holding a vector of described records.
struct FiberRows {
  std::vector<FiberRow> rows;
  std::vector<int> ids;
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot) {
    return refl::CClassInfor::InitClassInfor(slot, "FiberRows", sizeof(FiberRows), refl::ReflCreateOf<FiberRows>,
                                             refl::ReflDestroyOf<FiberRows>, &Register);
  }
  static void Register(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
    REFL_FIELD(ci, a, FiberRows, rows);
    REFL_FIELD(ci, a, FiberRows, ids);
  }
};

TEST(ReflContainer, AVectorOfDescribedRecordsGivesItsElementsAsObjects) {
  const refl::CClassInfor& ci = refl::CClassInfor::GetClassInforImpl<FiberRows>();
  ASSERT_EQ(ci.GetAttribCount(), 2u);
  const refl::CGnlTypeInfor& rows = ci.GetAttrib(0).GetType();
  ASSERT_EQ(rows.GetKind(), refl::CGnlTypeInfor::Kind_Container);
  const refl::CContainerInfor* c = rows.GetContainer();
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->GetKind(), "std::vector");
  // A vector of records names an element class and has no value type. The vector of ints checked
  // below is the reverse: a value type and no class.
  EXPECT_EQ(c->GetElementClass(), &refl::CClassInfor::GetClassInforImpl<FiberRow>());
  EXPECT_EQ(c->GetElementType(), refl::Enum::DT_None);
  EXPECT_EQ(c, refl::CContainerInfor::RegisterClassVector<FiberRow>()) << "one descriptor per element class";
  // The value vector beside it keeps its value description.
  const refl::CContainerInfor* ids = ci.GetAttrib(1).GetType().GetContainer();
  ASSERT_NE(ids, nullptr);
  EXPECT_EQ(ids->GetElementClass(), nullptr);
  EXPECT_EQ(ids->GetElementType(), refl::Enum::DT_Int);
  // Elements of a value vector are not given out as objects, so At returns null, and here it must
  // do so even without a container.
  EXPECT_EQ(ids->At(nullptr, 0), nullptr);

  FiberRows r;
  // MemberOf gives a const address. Casting the const away for the calls that change the vector is
  // allowed because r itself is not const.
  const void* member = ci.GetAttrib(0).MemberOf(&r);
  EXPECT_EQ(c->Size(member), 0u);
  // Elements are appended and reached through the element class.
  void* added = c->Append(const_cast<void*>(member));
  ASSERT_NE(added, nullptr);
  const refl::CClassInfor& row = *c->GetElementClass();
  // The new element is filled before the next Append, because growing the vector may move its
  // elements and leave this pointer dangling.
  EXPECT_TRUE(row.SetValue(added, "cName", refl::CValue(std::string("fibre-7"))));
  EXPECT_TRUE(row.SetValue(c->Append(const_cast<void*>(member)), "cID", refl::CValue(8)));
  ASSERT_EQ(c->Size(member), 2u);
  EXPECT_EQ(r.rows[0].cName, "fibre-7");
  EXPECT_EQ(r.rows[1].cID, 8);
  refl::CValue v;
  ASSERT_TRUE(row.GetValue(c->At(member, 1), "cID", v));
  EXPECT_EQ(v.As_int(), 8);
  // At must give the address of the real element, so writes through it reach the vector.
  EXPECT_EQ(c->At(member, 0), &r.rows[0]);
  // Values neither come out of nor go into a vector of records.
  refl::CValue untouched(5);
  c->Get(member, 0, untouched);
  // The 5 stored beforehand shows that Get left its output alone and did not reset it.
  EXPECT_EQ(untouched.As_int(), 5);
  c->Push(const_cast<void*>(member), refl::CValue(1));
  // Still two elements: pushing a plain value into a vector of records adds nothing.
  EXPECT_EQ(c->Size(member), 2u);
  c->Clear(const_cast<void*>(member));
  EXPECT_TRUE(r.rows.empty());
}

TEST(ReflPointer, OwnershipAndWriteAccessor) {
  refl::MayNullPointer<FiberRow> p;
  EXPECT_TRUE(p.IsNull());
  // The const reference selects the const arrow operator, which only reports null. The non-const
  // one used next creates the object, so merely reading through a non-const pointer would make it
  // present too.
  const auto& cp = p;
  EXPECT_EQ(cp.operator->(), nullptr);
  p->cID = 3;  // writing makes it present
  EXPECT_FALSE(p.IsNull());
  EXPECT_EQ(p.get()->cID, 3);
  p.reset();
  EXPECT_TRUE(p.IsNull());
  refl::NonNullPointer<FiberRow> q;
  EXPECT_NE(q.get(), nullptr);
  // Resetting to null must still leave an object behind, so code holding this pointer kind needs
  // no null check.
  q.reset(nullptr);
  EXPECT_NE(q.get(), nullptr);
}

TEST(ReflTypeInfor, HoldingBitsKeepTheUpperTwo) {
  refl::CGnlTypeInfor d(E::DT_Int);
  // The argument is 0xD2, and both accessors give back 0x12: the upper two bits of what is passed
  // in are not taken over.
  d.SetHolding(0xC0 | 0x12);
  EXPECT_EQ(d.GetHolding(), 0x12);
  EXPECT_EQ(d.GetHoldingByte(), 0x12);
  static refl::CCustomBasicTypeInfor* cache = nullptr;  // descriptors live for the process
  refl::CGnlTypeInfor base(E::DT_Int);
  auto* bt = refl::CCustomBasicTypeInfor::InitCustomAnyBasicTypeInfor(cache, "Thing", 8, nullptr, nullptr, base, 2);
  EXPECT_EQ(cache, bt);
  // With the cache already filled, the new name, size and code are ignored and the first
  // descriptor comes back. The type code checked below is therefore 2 and not 9.
  EXPECT_EQ(refl::CCustomBasicTypeInfor::InitCustomAnyBasicTypeInfor(cache, "Other", 1, nullptr, nullptr, base, 9), bt);
  d.ChangeTypeTo_CustomBasicType(*bt);
  EXPECT_EQ(d.GetKind(), 0x70);
  EXPECT_EQ(d.GetTypeCode(), 2u);
  // Changing to the custom type keeps the basic type underneath, so the value can still be treated
  // as an int.
  EXPECT_EQ(d.GetDataType(), E::DT_Int);
  refl::CGnlTypeInfor l1, l2;
  l1.ChangeTypeTo_CustomType("ns::SomeList", 40, nullptr, nullptr, 41);
  l2.ChangeTypeTo_CustomType("ns::SomeList", 40, nullptr, nullptr, 41);
  // Two descriptions made separately with the same name and arguments must share one custom type
  // object.
  EXPECT_EQ(l1.GetCustomType(), l2.GetCustomType());
  EXPECT_STREQ(l1.GetTypeName(), "ns::SomeList");
  EXPECT_EQ(l1.GetTypeCode(), 41u);
}

#include <dlfcn.h>

#include "SharedRecord.h"
#include "TestSupport.h"

TEST(ReflClassInfor, OneDescriptionPerProcessAcrossModules) {
  std::string path = tolva_test::LibraryDir() + "/libxreflection_testmod.so";
  // RTLD_NOW makes an unresolved symbol fail at this call, where dlerror can explain it.
  // RTLD_LOCAL keeps the module's symbols from serving libraries loaded later.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  // dlsym returns an untyped address, so this cast must match the exported function's real
  // signature; the compiler cannot check it.
  auto fn = reinterpret_cast<const void* (*)()>(dlsym(h, "ReflModSharedRecordInfor"));
  ASSERT_NE(fn, nullptr);
  const void* theirs = fn();
  const void* ours = &refl::CClassInfor::GetClassInforImpl<SharedRecord>();
  // Both modules compile the description code from SharedRecord.h, yet the addresses must agree.
  // The comparison is made while the library is still loaded.
  EXPECT_EQ(theirs, ours);
  dlclose(h);
}
