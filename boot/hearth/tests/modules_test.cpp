// The task managers and the module list of the kolna-manager process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HearthBoot.h"
#include "TestSupport.h"

namespace {

// Flattens the table to "id:threads " pairs in table order, so one string comparison covers ids,
// thread counts and order. Each pair ends in a space, hence the trailing space in the expected
// strings.
std::string Rows(unsigned int scale) {
  std::string s;
  for (const hearth::TaskMgrRow& r : hearth::TaskMgrTable(scale)) s += std::to_string(r.id) + ":" + std::to_string(r.threads) + " ";
  return s;
}

TEST(HearthBoot, TaskManagersFollowTheNetworkScale) {
  // The two scales sit on either side of the step: row 1 goes from 77 to 100 threads, while rows
  // 22 and 17 stay the same.
  EXPECT_EQ("22:8 1:77 8:5 250:2 14:2 10:20 11:20 16:5 17:50 20:6 31:5 ", Rows(149999));
  EXPECT_EQ("22:8 1:100 8:10 250:4 14:4 10:40 11:40 16:10 17:50 20:20 31:10 ", Rows(150000));
}

TEST(HearthBoot, ModulesComeFromTheModulesSectionElseTheBuiltInList) {
  tolva_test::TempDir dir;
  const std::string file = dir.File("tolva_modules.cfg");
  const std::vector<std::string>& builtIn = hearth::BuiltInModules();
  ASSERT_EQ(15u, builtIn.size());
  EXPECT_EQ("toolwell", builtIn.front());
  EXPECT_EQ("te_nmscript", builtIn.back());
  EXPECT_EQ(builtIn, hearth::ModuleList(file));  // no file
  tolva_test::WriteFile(file, "[other]\nverdan\n");
  EXPECT_EQ(builtIn, hearth::ModuleList(file));
  // A section holding only a comment counts as empty, and the entry under [other] must not leak
  // in.
  tolva_test::WriteFile(file, "[modules]\n# none yet\n[other]\nverdan\n");
  EXPECT_EQ(builtIn, hearth::ModuleList(file));
  tolva_test::WriteFile(file, "[modules]\nverdan\n  toolwell  # first the NM records\nscoutry\n");
  EXPECT_EQ((std::vector<std::string>{"verdan", "toolwell", "scoutry"}), hearth::ModuleList(file));
}

}  // namespace
