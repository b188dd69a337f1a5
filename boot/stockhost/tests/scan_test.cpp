// The module list and the plug-in scan against real module libraries: a
// description whose name merely contains ".ini", one without MODULELIST, a
// plug-in that does not load, a folder that cannot be entered, and the
// working directory set back.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "ModuleMgr.h"
#include "StockhostBoot.h"
#include "TestSupport.h"

namespace {

std::string Cwd() {
  char buf[PATH_MAX] = {0};
  return getcwd(buf, sizeof buf) != nullptr ? buf : "";
}

bool Loaded(const std::string& name) {
  for (const auto& n : ModuleMgr::Instance()->GetLoadedModuleNames())
    if (n == name) return true;
  return false;
}

TEST(StockhostBoot, TablesAsTheProcessUsesThem) {
  const auto& t = stockhost::TaskMgrTable();
  ASSERT_EQ(18u, t.size());
  std::string ids;
  for (const auto& r : t) ids += std::to_string(r.id) + ":" + std::to_string(r.threads) + " ";
  EXPECT_EQ("1:15 8:30 14:2 251:1 250:2 7:2 241:25 242:10 243:10 244:20 245:20 246:20 23:2 247:10 222:10 9:5 17:2 "
            "223:5 ",
            ids);
  EXPECT_EQ(0u, std::string(stockhost::ModuleList()).find("toolwell,tn_utilmib,translet,satchel,"));
}

TEST(StockhostBoot, PluginScan) {
  tolva_test::TempDir dir;
  const std::string root = dir.Path() + "/inst/";
  const std::string plugins = stockhost::PluginDir(root);
  // The probe's own folder, below the root's parent as MODULEPATH names it.
  const std::string probeDir = dir.Path() + "/plugins/probe";
  // The probe under a name that only its own folder holds: it is found there
  // because that folder is the working directory while it loads.
  ASSERT_EQ(0, std::system(("mkdir -p '" + plugins + "/sub.ini.d' '" + probeDir + "' && cp '" +
                            tolva_test::LibraryDir() + "/libstockhostprobe.so' '" + probeDir +
                            "/libstockhostprobecopy.so'")
                               .c_str()));
  tolva_test::WriteFile(plugins + "/a.ini",
                        "MODULEPATH = plugins/probe\nMODULELIST = stockhostprobecopy,nosuchplugin\n");
  tolva_test::WriteFile(plugins + "/b.ini.bak", "MODULEPATH = plugins\nMODULELIST = tn_clock\n");
  tolva_test::WriteFile(plugins + "/c.ini", "# no keys: the root's parent, nothing loaded\n");
  tolva_test::WriteFile(plugins + "/readme.txt", "MODULELIST = tn_commondb\n");
  const std::string before = Cwd();
  std::vector<std::string> loaded = stockhost::LoadPluginModules(root);
  EXPECT_EQ(before, Cwd());
  // a.ini: the probe from its folder, the missing one skipped; b.ini.bak read
  // like a description (its module found on the module path); c.ini loads
  // nothing; readme.txt and the folder are no descriptions.
  std::sort(loaded.begin(), loaded.end());  // the folder's own order
  EXPECT_EQ((std::vector<std::string>{"stockhostprobecopy", "tn_clock"}), loaded);
  EXPECT_TRUE(Loaded("stockhostprobecopy"));
  EXPECT_NE(nullptr, dlopen((probeDir + "/libstockhostprobecopy.so").c_str(), RTLD_NOW | RTLD_NOLOAD));
  EXPECT_FALSE(Loaded("tn_commondb"));
  EXPECT_FALSE(Loaded("nosuchplugin"));

  // No plug-in folder: nothing loaded, nothing fails.
  EXPECT_TRUE(stockhost::LoadPluginModules(dir.Path() + "/other/").empty());
  EXPECT_EQ(before, Cwd());
}

TEST(StockhostBoot, AFolderThatCannotBeEnteredEndsTheScan) {
  tolva_test::TempDir dir;
  const std::string root = dir.Path() + "/inst/";
  const std::string plugins = stockhost::PluginDir(root);
  ASSERT_EQ(0, std::system(("mkdir -p '" + plugins + "'").c_str()));
  tolva_test::WriteFile(plugins + "/a.ini", "MODULEPATH = nowhere\nMODULELIST = tn_invtdatalayer\n");
  const std::string before = Cwd();
  EXPECT_TRUE(stockhost::LoadPluginModules(root).empty());
  EXPECT_FALSE(Loaded("tn_invtdatalayer"));
  EXPECT_EQ(before, Cwd());
}

// The root the plug-in scan asks for, and whether it was asked.
std::string g_root;
bool g_rootAsked = false;
std::string TestRoot() {
  g_rootAsked = true;
  return g_root;
}

TEST(StockhostBoot, ListStopsAtTheFirstModuleThatDoesNotLoad) {
  tolva_test::TempDir dir;
  const std::string root = dir.Path() + "/";
  g_root = root;
  g_rootAsked = false;
  const std::string plugins = stockhost::PluginDir(root);
  ASSERT_EQ(0, std::system(("mkdir -p '" + plugins + "'").c_str()));
  tolva_test::WriteFile(plugins + "/p.ini", "MODULELIST = tn_namingrule\n");
  std::string failed;
  EXPECT_FALSE(stockhost::LoadModule("tn_utilmib,,nosuchmodule,te_nmscript", failed, &TestRoot));
  EXPECT_EQ("Module name is:nosuchmodule failed!", failed);
  EXPECT_TRUE(Loaded("tn_utilmib"));
  EXPECT_FALSE(Loaded("te_nmscript"));
  EXPECT_FALSE(Loaded("tn_namingrule"));  // no plug-ins after a failure
  EXPECT_FALSE(g_rootAsked);              // nor the root they lie under

  failed.clear();
  EXPECT_TRUE(stockhost::LoadModule("", failed, &TestRoot));  // empty list: straight to the plug-ins
  EXPECT_TRUE(g_rootAsked);
  EXPECT_TRUE(failed.empty());
  EXPECT_TRUE(Loaded("tn_namingrule"));
}

}  // namespace
