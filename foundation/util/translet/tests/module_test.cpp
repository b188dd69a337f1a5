// The module "translet", loaded by name.
#include <gtest/gtest.h>

#include "ModuleMgr.h"
#include "UtilTestLog.h"

TEST(TransletModule, LoadedByNameWithItsIdAndNoInterfaces) {
  ASSERT_NE(nullptr, ModuleMgr::Instance()->LoadModuleByName("translet", 0));
  ModuleObject* m = ModuleMgr::Instance()->FindModule("translet");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(1357, m->GetModuleID());
  EXPECT_EQ(0, m->Init());
  uint64_t version = 0;
  EXPECT_EQ(nullptr, m->QueryInterface("TNWicketIF", version));
  std::list<ModuleInterface*> list;
  m->GetInterfaceList(list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(0, m->Fini());
}
