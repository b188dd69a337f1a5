// Every host module of the boot lists loads by name and initialises; the
// interfaces are found by module name, interface name and version, and only so.
#include <list>

#include "AlarmCommonIF.h"
#include "FiberInventAccessIF.h"
#include "HostModsTestEnv.h"
#include "HostModule.h"
#include "LinkInventAccessIF.h"
#include "TNInvtDataLayerIF.h"
#include "ZetoAppMgr.h"

namespace {

using ModulesTest = HostModsTest;

// Uses the plain fixture, so it runs on its default SQLite back end alone. SetUp has already
// loaded the modules by name when the body starts.
TEST_F(ModulesTest, EveryBootListModuleLoadsByNameAndInitialises) {
  ASSERT_EQ(0, ModuleMgr::Instance()->InitAllModules());
  for (size_t i = 0; i < kHostModuleCount; ++i) {
    const std::string name = kHostModuleNames[i];
    ModuleObject* m = ModuleMgr::Instance()->FindModule(name);
    ASSERT_NE(nullptr, m) << name;
    EXPECT_EQ(name, m->GetModuleName());
    auto* host = dynamic_cast<ns_hostinv::HostModuleObject*>(m);
    ASSERT_NE(nullptr, host) << name;
    // The state belongs to HostModuleObject, hence the cast, and is read after InitAllModules has
    // answered 0.
    EXPECT_EQ(1, host->GetState()) << name;
  }
  // InventoryQuery hosts the query engine: its task manager 231 runs.
  EXPECT_NE(nullptr, ZetoAppMgr::Instance()->FindTaskMgrByID(231));
  // Loading a loaded module again gives the same library.
  void* h = ModuleMgr::Instance()->LoadModuleByName("FiberInventAccess", 0);
  // The handles are compared as pointers: a second copy of the library would give a different one.
  EXPECT_EQ(h, ModuleMgr::Instance()->LoadModuleByName("FiberInventAccess", 0));
}

TEST_F(ModulesTest, InterfacesFoundByNameAndVersionOnly) {
  struct Case {
    const char* module;
    const char* name;
    uint64_t version;
  } cases[] = {
      {"FiberInventAccess", "FiberInventAccessIF", 0x2010108},
      {"linkmgr", "LinkInventAccessIF", 0x8010188},
      {"invcore", "AlarmCommonIF", 0x02010108},
      {"tn_invtdatalayer", "TNInvtDataLayerIF", 0x02010108},
  };
  for (const auto& c : cases) {
    // The lookup takes the version through a non-const pointer, so each call gets a local copy and
    // not the const table entry.
    uint64_t v = c.version;
    ModuleInterface* itf = ModuleMgr::Instance()->GetModuleInterface(c.module, c.name, &v);
    ASSERT_NE(nullptr, itf) << c.module;
    EXPECT_EQ(c.name, itf->GetInterfaceName());
    EXPECT_EQ(c.version, itf->GetInterfaceVersion());
    // The neighbours on both sides show that the version must match exactly, with no newer or
    // older one accepted, and that zero is not a wildcard.
    for (uint64_t wrong : {c.version + 1, c.version - 1, uint64_t{0}}) {
      uint64_t w = wrong;
      EXPECT_EQ(nullptr, ModuleMgr::Instance()->GetModuleInterface(c.module, c.name, &w)) << c.module;
    }
    EXPECT_EQ(nullptr, ModuleMgr::Instance()->GetModuleInterface(c.module, std::string(c.name) + "X", &v));
    // The right name and version asked of another module find nothing, so an interface belongs to
    // its own module.
    EXPECT_EQ(nullptr, ModuleMgr::Instance()->GetModuleInterface("tn_utilmib", c.name, &v)) << c.name;
    std::list<ModuleInterface*> all;
    ModuleMgr::Instance()->FindModule(c.module)->GetInterfaceList(all);
    // The module lists exactly one interface, and it is the same object that the lookup gave.
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ(itf, all.front());
  }
  // The versions are the same as in the table, in decimal: 33620232 is 0x2010108 and 134283656 is
  // 0x8010188. Interface casts the result to the concrete type, so a non-null answer proves the
  // type as well as the name.
  EXPECT_NE(nullptr, (Interface<FiberInventAccessIF>("FiberInventAccess", "FiberInventAccessIF", 33620232)));
  EXPECT_NE(nullptr, (Interface<LinkInventAccessIF>("linkmgr", "LinkInventAccessIF", 134283656)));
  EXPECT_NE(nullptr, (Interface<AlarmCommonIF>("invcore", "AlarmCommonIF", 33620232)));
  EXPECT_NE(nullptr, (Interface<TNInvtDataLayerIF>("tn_invtdatalayer", "TNInvtDataLayerIF", 33620232)));
  // Modules that are only loaded offer nothing.
  for (const char* name : {"tn_utilmib", "te_nmscript", "projectalarm", "InventoryQuery", "schedule_script"}) {
    std::list<ModuleInterface*> none;
    ModuleMgr::Instance()->FindModule(name)->GetInterfaceList(none);
    EXPECT_TRUE(none.empty()) << name;
  }
}

}  // namespace
