// The module trace: observers see what passes the module's level.
#include <gtest/gtest.h>

#include "AsnInt.h"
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
