// The module object, its configuration file, the debug channel and the
// operation-log writer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ModuleMgr.h"
#include "TemporaModule.h"
#include "TemporaTestEnv.h"
#include "VUDODebugSwitch.h"
#include "VUDOPath.h"
#include "VUDOTrace.h"

namespace {

// Gives null both when no module of that name is found and when the one found has another type, so
// a test must check the result before using it.
tempora* Module() { return dynamic_cast<tempora*>(ModuleMgr::Instance()->FindModule("tempora")); }

// Init writes these process-wide settings from the configuration file. Setting them back first
// keeps one case's values from passing for the next one's defaults.
void ResetTargets() {
  NSTN_util::g_OverTime_low = 300;
  NSTN_util::g_OverTime_mid = 600;
  NSTN_util::g_OverTime_high = 1800;
  VUDO_util::g_bEnableLog = true;
}

TEST(TemporaModule, RegisteredAtLoadWithItsNameAndNumber) {
  tempora* m = Module();
  ASSERT_NE(nullptr, m);
  EXPECT_EQ("tempora", m->GetModuleName());
  EXPECT_EQ(85, m->GetModuleID());
  uint64_t version = 0;
  EXPECT_EQ(nullptr, m->QueryInterface("TEFiberIF", version));
  std::list<ModuleInterface*> list;
  m->GetInterfaceList(list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(0, m->Fini());
}

TEST(TemporaModule, RootOf245CharactersIsAcceptedAnd246Rejected) {
  ttest::AppRoot app;
  // The 11 is written only under the short root. If it turned up in g_OverTime_low, Init would
  // have read from a root other than the one set below.
  app.Write("etc/oss_cfg/dialpane.cfg", "overtime_low = 11\n");
  for (size_t len : {245u, 246u}) {
    ResetTargets();
    // A root text of exactly `len` characters (with its trailing '/').
    std::string root = app.Root();
    // One character is left for the '/' that GetZETORootPath adds: for 245 the variable holds 244.
    // The temporary root must be shorter than that, or the unsigned subtraction wraps round.
    root.append(len - 1 - root.size(), 'r');
    setenv("APP_ROOT", root.c_str(), 1);
    ASSERT_EQ(len, VUDO_util::GetZETORootPath().size());
    ttest::TraceTap tap;
    tempora m;
    EXPECT_EQ(len == 245 ? 0 : -1, m.Init()) << len;
    EXPECT_EQ(len == 245, m.IsInitialized());
    EXPECT_EQ(len == 245 ? 0u : 1u, tap.Matching("Can not find the Environment variant.").size());
    EXPECT_EQ(300, NSTN_util::g_OverTime_low);  // that root holds no file: nothing read either way
  }
  unsetenv("APP_ROOT");
  tempora m;
  // Without APP_ROOT there is no root to look in, and Init fails, unlike the case of a root that
  // holds no file.
  EXPECT_EQ(-1, m.Init());
}

TEST(TemporaModule, KeysOfTheConfigurationFile) {
  ttest::AppRoot app;
  struct Case {
    const char* content;
    bool log;
    int low, mid, high;
  };
  // Any number but 0 turns the log on, a negative limit is taken as it stands, and numbers may be
  // hexadecimal: 0x20 is read as 32.
  const Case cases[] = {
      {"bEnableLog = 5\novertime_mid = -1\n", true, 300, -1, 1800},
      {"bEnableLog = 0\novertime_low = 10\novertime_high = 0x20\n", false, 10, 600, 32},
      {"other = 1\n", true, 300, 600, 1800},  // absent keys leave the targets
  };
  for (const Case& c : cases) {
    ResetTargets();
    app.Write("etc/oss_cfg/dialpane.cfg", c.content);
    tempora m;
    EXPECT_EQ(0, m.Init());
    EXPECT_EQ(c.log, VUDO_util::g_bEnableLog.load()) << c.content;
    EXPECT_EQ(c.low, NSTN_util::g_OverTime_low) << c.content;
    EXPECT_EQ(c.mid, NSTN_util::g_OverTime_mid) << c.content;
    EXPECT_EQ(c.high, NSTN_util::g_OverTime_high) << c.content;
  }
  ResetTargets();
  ttest::AppRoot empty;  // no file: success, nothing changed
  tempora m;
  EXPECT_EQ(0, m.Init());
  EXPECT_TRUE(m.IsInitialized());
  EXPECT_EQ(600, NSTN_util::g_OverTime_mid);
  m.Stop();
  EXPECT_FALSE(m.IsInitialized());
}

TEST(TemporaModule, DebugChannelAndOperationLog) {
  VUDO_util::TEDebugInterface* dbg = GetClockDebugInterface();
  ASSERT_NE(nullptr, dbg);
  EXPECT_EQ("dialpane", dbg->GetName());
  // Repeated calls return the same object, so callers may compare or keep the pointer.
  EXPECT_EQ(dbg, GetClockDebugInterface());

  ttest::TraceTap tap;
  WriteOperationLog(1, 0x0A000001, 11534909, "fibre 7", "renamed", 0, 1, 2);
  EXPECT_TRUE(tap.Matching("sprintf_s failed").empty());
  // Both texts are too long for their buffers. Two separate messages show that the writer goes on
  // to the second text after the first has failed.
  WriteOperationLog(1, 0, 11534909, std::string(300, 'o'), std::string(5000, 'd'), 5, 1, 2);
  EXPECT_EQ(1u, tap.Matching("sprintf_s failed at line 27").size());
  EXPECT_EQ(1u, tap.Matching("sprintf_s failed at line 38").size());
}

}  // namespace
