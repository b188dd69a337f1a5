// The module list of the profile process read from its load-module folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "QuorranBoot.h"
#include "TestSupport.h"

namespace {

TEST(QuorranModules, OneModulePerLoadFileOfTheFolder) {
  tolva_test::TempDir dir;
  const std::string mods = quorran::LoadModuleDir(dir.Path() + "/");
  EXPECT_EQ(dir.Path() + "//common/frame/profile/loadmodule", mods);
  ASSERT_EQ(0, std::system(("mkdir -p '" + mods + "/loadsub.cfg'").c_str()));
  for (const char* f : {"loada.cfg", "load.cfg.bak", "xloadb.cfg", "loadc.cfg.cfg", "load.cfg", "loadd.CFG"})
    tolva_test::WriteFile(mods + "/" + f, "");
  char before[PATH_MAX] = {0};
  ASSERT_NE(nullptr, getcwd(before, sizeof before));
  std::vector<std::string> names;
  ASSERT_TRUE(quorran::ModuleList(mods, names));
  std::sort(names.begin(), names.end());
  // "loadc.cfg.cfg": its first ".cfg" is not at the end; a folder is no module.
  EXPECT_EQ((std::vector<std::string>{"", "a"}), names);
  char after[PATH_MAX] = {0};
  ASSERT_NE(nullptr, getcwd(after, sizeof after));
  EXPECT_STREQ(before, after);

  tolva_test::TempDir empty;
  names.clear();
  EXPECT_TRUE(quorran::ModuleList(empty.Path(), names));
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(quorran::ModuleList(empty.Path() + "/missing", names));
}

}  // namespace
