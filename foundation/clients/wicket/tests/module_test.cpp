// The module "wicket": found by name, its interface TNWicketIF by name and
// version, the device-owner guard and the URL helper.
#include <gtest/gtest.h>

#include "ModuleMgr.h"
#include "TNWicketIF.h"
#include "UtilTestLog.h"

using namespace ns_wicket;

namespace {

// Loads the module on each call, so a test that uses it does not depend on another having run
// first. A failed load is recorded but does not stop the test, so the caller must still check the
// pointer.
ModuleObject* Wicket() {
  EXPECT_NE(nullptr, ModuleMgr::Instance()->LoadModuleByName("wicket", 0));
  return ModuleMgr::Instance()->FindModule("wicket");
}

}  // namespace

TEST(WicketModule, InterfaceFoundByNameAndVersionOnly) {
  ModuleObject* m = Wicket();
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(1366, m->GetModuleID());
  // The mark comes before Init, so the search below sees log lines written from here on and not
  // those of an earlier load.
  const size_t mark = utiltest::Mark();
  EXPECT_EQ(0, m->Init());
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "Init wicket"));
  uint64_t version = 0x2010108;
  ModuleInterface* itf = ModuleMgr::Instance()->GetModuleInterface("wicket", "TNWicketIF", &version);
  ASSERT_NE(nullptr, itf);
  EXPECT_EQ("TNWicketIF", itf->GetInterfaceName());
  EXPECT_EQ(0x2010108u, itf->GetInterfaceVersion());
  EXPECT_EQ(itf, m->QueryInterface("TNWicketIF", version));
  // One above the version the interface reports: a request for a newer version is not served by
  // the older interface.
  uint64_t other = 0x2010109;
  EXPECT_EQ(nullptr, ModuleMgr::Instance()->GetModuleInterface("wicket", "TNWicketIF", &other));
  EXPECT_EQ(nullptr, ModuleMgr::Instance()->GetModuleInterface("wicket", "TNWicket", &version));
  std::list<ModuleInterface*> list;
  m->GetInterfaceList(list);
  EXPECT_EQ(std::list<ModuleInterface*>{itf}, list);

  auto* wicket = dynamic_cast<TNWicketIF*>(itf);
  ASSERT_NE(nullptr, wicket);
  const CProcID none = wicket->GetDevOwner(5);  // no NE id: the NE proxy is not asked
  EXPECT_EQ(0, none.GetProcType());
  EXPECT_EQ(0, none.GetHandle());
  EXPECT_EQ(0, m->Stop());
  EXPECT_EQ(0, m->Fini());
}

TEST(WicketModule, GuardsShareTheCacheUntilTheLastEnds) {
  // Seeds one entry, so the cache size shows whether a guard's end has cleared the cache. It is
  // still 1 after the empty guard has gone.
  DevOwnerCacheMerge({{0x300001, CProcID(3010, 1)}}, true);
  {
    AsnLayerDevOwnerCacheGuard empty({});
    EXPECT_EQ(0, DevOwnerCacheRefCount()) << "an empty list takes no reference";
  }
  EXPECT_EQ(1u, DevOwnerCacheSize());
  const size_t mark = utiltest::Mark();
  // Held by pointer, so that the older guard can end before the younger one; scoped objects would
  // end in the reverse order.
  auto* first = new AsnLayerDevOwnerCacheGuard({7, 9});  // this process is not on the transport: both fail
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "wicket GetDevOwnerListByCache failed for qneidlit 2(7, 9)"));
  auto* second = new AsnLayerDevOwnerCacheGuard({7});
  EXPECT_EQ(2, DevOwnerCacheRefCount());
  delete first;
  EXPECT_EQ(1u, DevOwnerCacheSize()) << "still held by the second guard";
  delete second;
  EXPECT_EQ(0, DevOwnerCacheRefCount());
  EXPECT_EQ(0u, DevOwnerCacheSize());
}

TEST(WicketHelpers, ReplaceHttpToHttps) {
  // Input and expected text. The "http" in the first path stays, a text that already holds "https"
  // comes back unchanged, and the match is case-sensitive.
  const std::pair<const char*, const char*> cases[] = {
      {"http://a/http", "https://a/http"},
      {"x http://a", "x https://a"},
      {"http://a/https", "http://a/https"},
      {"HTTP://a", "HTTP://a"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.second, ReplaceHttpToHttps(c.first)) << c.first;
}
