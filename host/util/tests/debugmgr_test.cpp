// The module trace: observers see what passes the module's level.
#include <gtest/gtest.h>

#include "AsnInt.h"
#include "TELangResMgr.h"
#include "TestSupport.h"
#include "VUDODebugTask.h"
#include "ZetoDebugMgr.h"

TEST(ZetoDebugMgr, LinesPassTheModuleLevelAndReachTheObserver) {
  std::vector<std::string> seen;
  ZetoDebugMgr* d = ZetoDebugMgr::Instance();
  d->SetObserver([&](const std::string& m, int level, const std::string& text) {
    seen.push_back(m + "/" + std::to_string(level) + "/" + text);
  });
  d->Trace("Relayer", ZETO_LOG_DEBUG, "all levels by default\n", nullptr, false, true);
  d->SetModuleLevel("Relayer", ZETO_LOG_ERROR);
  d->Trace("Relayer", ZETO_LOG_INFO, "dropped", nullptr, false, true);
  d->Trace("Relayer", ZETO_LOG_ERROR, "kept", nullptr, false, false);
  d->Trace("Other", ZETO_LOG_INFO, "other module", nullptr, false, true);
  AsnInt v(5);
  d->Trace("Other", ZETO_LOG_INFO, "with value", &v, false, true);
  d->SetObserver(nullptr);
  d->Trace("Other", ZETO_LOG_INFO, "nobody sees this", nullptr, false, false);
  EXPECT_EQ((std::vector<std::string>{"Relayer/4/all levels by default\n", "Relayer/1/kept", "Other/3/other module",
                                      "Other/3/with value"}),
            seen);
  EXPECT_FALSE(d->IsEnabled("Relayer", ZETO_LOG_WARN));
  EXPECT_TRUE(d->IsEnabled("Unknown", ZETO_LOG_DEBUG));
}

// The debug task's level command and the language files of a boot library.
TEST(DebugTask, LevelRequestsSetModuleThresholds) {
  std::string answer;
  ASSERT_TRUE(VUDO_util::ApplyDebugLevel("dbgtask_a 1", answer));
  EXPECT_FALSE(ZetoDebugMgr::Instance()->IsEnabled("dbgtask_a", 3));
  EXPECT_TRUE(ZetoDebugMgr::Instance()->IsEnabled("dbgtask_a", 1));
  ASSERT_TRUE(VUDO_util::ApplyDebugLevel("dbgtask_b 4", answer));
  EXPECT_EQ("dbgtask_a 1\ndbgtask_b 4\n", answer);
  for (const char* bad : {"dbgtask_a", "dbgtask_a 5", "dbgtask_a -1", "dbgtask_a 1 2", "dbgtask_a x", " 3"}) {
    EXPECT_FALSE(VUDO_util::ApplyDebugLevel(bad, answer)) << bad;
  }
  ASSERT_TRUE(VUDO_util::ApplyDebugLevel("", answer));
  EXPECT_EQ("dbgtask_a 1\ndbgtask_b 4\n", answer);  // nothing changed by the refused ones
  // Without the task manager (here: without a process at all) there is no task.
  EXPECT_EQ(-1, VUDO_util::InitDebugTask(1));
  EXPECT_TRUE(ZETOUtilInit(false));
}

TEST(DebugTask, LanguageFilesOfAListAreAdded) {
  tolva_test::TempDir dir;
  tolva_test::WriteFile(dir.File("clock.txt"), "DBGTASK_CLOCK_KEY = clock text\n");
  const char* const files[] = {"clock.txt", "missing.txt", nullptr};
  EXPECT_EQ(1, VUDO_util::TELangResMgr::LoadLangFile(dir.Path(), files));
  EXPECT_EQ("clock text", VUDO_util::TELangResMgr::Instance()->GetResourceStr("DBGTASK_CLOCK_KEY"));
}
