// The script manager's registry: registration by command name and data type,
// refusals, unregistration of exactly the registered pair.
#include <gtest/gtest.h>

#include "ScriptManagerIF.h"

namespace {

using VUDO_script::ScriptManagerIF;
using VUDO_script::ScriptRegeisterIF;
using VUDO_script::TScriptRegInfo;

// The manager is one object for the whole process and hands back the interface pointers it was
// given. Since a and b live on this test's stack, both pairs must be unregistered before the test
// returns. The count of 2 below also needs a registry that was empty at the start.
TEST(ScriptManager, RegistersAndUnregistersPairs) {
  ScriptManagerIF* mgr = ScriptManagerIF::Instance();
  ASSERT_EQ(mgr, ScriptManagerIF::Instance());
  ScriptRegeisterIF a, b;
  const TScriptRegInfo fiber{"cfg-fiber", 0x620001}, pipe{"cfg-fiberpipe", 0x620002};
  struct Case {
    TScriptRegInfo info;
    ScriptRegeisterIF* iface;
    int result;
  };
  // The rows run in order and lean on the first: its entry is what makes the later name and data
  // type clashes fail. Repeating the same pair answers 0 but adds nothing.
  for (const Case& c : std::vector<Case>{{fiber, &a, 0},
                                         {fiber, &a, 0},                     // same pair again
                                         {fiber, &b, -1},                    // name taken
                                         {{"cfg-other", 0x620001}, &b, -1},  // data type taken
                                         {{"", 0x1}, &b, -1},                // no name
                                         {{"cfg-x", 0x2}, nullptr, -1},      // no interface
                                         {pipe, &b, 0}})
    EXPECT_EQ(c.result, mgr->RegisterScriptIF(c.info, c.iface)) << c.info.m_strCmdName;
  EXPECT_EQ(&a, mgr->FindScriptIF("cfg-fiber"));
  EXPECT_EQ(2u, mgr->GetRegistrations().size());
  // Name and interface must both match. The refused call leaves the entry in place, so the next
  // one still succeeds.
  EXPECT_EQ(-1, mgr->UnRegisterScriptIF(fiber, &b));
  EXPECT_EQ(0, mgr->UnRegisterScriptIF(fiber, &a));
  EXPECT_EQ(-1, mgr->UnRegisterScriptIF(fiber, &a));
  EXPECT_EQ(nullptr, mgr->FindScriptIF("cfg-fiber"));
  EXPECT_EQ(0, mgr->UnRegisterScriptIF(pipe, &b));
  EXPECT_TRUE(mgr->GetRegistrations().empty());
}

}  // namespace
