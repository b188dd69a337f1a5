// The module object and its interface: lookup by name and version, the
// integer texts, the interface list and the release of the interfaces (last:
// it ends the interface for the rest of the process).
#include <gtest/gtest.h>

#include "PatronTestEnv.h"
#include "ReflClassInfor.h"

TEST(PatronInterface, FoundByExactNameAndVersionOnly) {
  NMLDataBaseAccessIF* db = patrontest::Interface();
  ASSERT_NE(nullptr, db);
  EXPECT_EQ("NMLDataBaseAccessIF", db->GetInterfaceName());
  EXPECT_EQ(0x2010101u, db->GetInterfaceVersion());
  uint64_t v = 0x2010101, other = 0x2010102;
  EXPECT_TRUE(db->IsMatch("NMLDataBaseAccessIF", v));
  EXPECT_FALSE(db->IsMatch("NMLDataBaseAccessIF", other));
  EXPECT_FALSE(db->IsMatch("nmldatabaseaccessif", v));
  EXPECT_EQ(nullptr, ModuleMgr::Instance()->GetModuleInterface("patron", "NMLDataBaseAccessIF", &other));
  ModuleObject* m = ModuleMgr::Instance()->FindModule("patron");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(900, m->GetModuleID());
  EXPECT_EQ(0, m->Init());
  EXPECT_EQ(0, m->Fini());
  EXPECT_EQ(0u, db->ReservedOp1());
  EXPECT_EQ(0u, db->ReservedOp2());
}

// The customer record is described to the reflection library by its class
// name, size and fourteen fields in declaration order.
TEST(PatronInterface, CustomerRecordDescription) {
  const refl::CClassInfor& ci = refl::CClassInfor::GetClassInforImpl<TNCustomerInfo>();
  EXPECT_STREQ("TNCustomerInfo", ci.GetName());
  EXPECT_EQ(sizeof(TNCustomerInfo), ci.GetSize());
  const char* const names[] = {"m_customerId", "m_name",    "m_abbreviation", "m_linkman",    "m_phone",
                               "m_email",      "m_address", "m_memo",         "m_zipcode",    "m_linkManJob",
                               "m_iVpnID",     "m_iGroupID", "m_groupName",   "m_vcn"};
  ASSERT_EQ(14u, ci.GetAttribCount());
  for (size_t i = 0; i < 14; ++i) {
    EXPECT_STREQ(names[i], ci.GetAttrib(i).GetName()) << i;
    EXPECT_EQ(-1, ci.GetAttrib(i).GetIndex()) << i;
  }
  auto* fresh = static_cast<TNCustomerInfo*>(ci.CreateObject());
  ASSERT_NE(nullptr, fresh);
  EXPECT_EQ(-1, fresh->m_vcn);
  ci.DestroyObject(fresh);
}

TEST(PatronInterface, IntToString) {
  NMLDataBaseAccessIF* db = patrontest::Interface();
  ASSERT_NE(nullptr, db);
  const struct {
    int32_t value;
    uint8_t base;
    const char* text;
  } cases[] = {{255, 16, "ff"},  {8, 8, "10"},           {-1, 16, "ffffffff"}, {42, 2, ""},
               {-42, 10, "-42"}, {-1, 8, "37777777777"}, {0, 10, "0"},         {7, 0, ""}};
  for (const auto& c : cases) EXPECT_EQ(c.text, db->IntToString(c.value, c.base)) << c.value << " " << int(c.base);
}

TEST(PatronInterface, ListThenRelease) {
  ASSERT_NE(nullptr, patrontest::Interface());
  ModuleObject* m = ModuleMgr::Instance()->FindModule("patron");
  std::list<ModuleInterface*> list{nullptr, nullptr};
  m->GetInterfaceList(list);
  ASSERT_EQ(3u, list.size());
  EXPECT_EQ("NMLDataBaseAccessIF", list.back()->GetInterfaceName());
  m->ReleaseInterfaces();
  uint64_t v = 0x2010101;
  EXPECT_EQ(nullptr, m->QueryInterface("NMLDataBaseAccessIF", v));
  std::list<ModuleInterface*> after;
  m->GetInterfaceList(after);
  EXPECT_TRUE(after.empty());
  m->ReleaseInterfaces();  // again: nothing left
}
