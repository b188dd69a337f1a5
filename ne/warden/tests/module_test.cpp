// The module object, its start-up (task managers 1-4, refusal when they
// cannot be made) and the query splitting of SplitByChar.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "ModuleMgr.h"
#include "ZetoAppMgr.h"
#include "ZetoGnlTaskMgrDesc.h"
#include "ZetoTaskMgr.h"
#include "warden.h"

namespace {

TEST(SplitByChar, CutsPiecesAndKeepsTheirFirstWord) {
  struct Case {
    std::string text;
    char delim;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"a&&b", '&', {"a", "b"}},
      {"&", '&', {}},
      {"", '&', {}},
      {"  x y&z", '&', {"x", "z"}},
      {"  &q", '&', {"", "q"}},
      {"&lead&trail&", '&', {"lead", "trail"}},
      {"path=/a b&DevIP=1.2.3.4", '&', {"path=/a", "DevIP=1.2.3.4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> out;
    SplitByChar(c.text, out, c.delim);
    EXPECT_EQ(out, c.want);
  }
  std::vector<std::string> kept{"held"};
  SplitByChar("n&m", kept, '&');
  EXPECT_EQ(kept, (std::vector<std::string>{"held", "n", "m"}));
}

TEST(WardenModule, IsRegisteredAtLoadAndOffersNoInterface) {
  ModuleObject* m = ModuleMgr::Instance()->FindModule("warden");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetModuleName(), "warden");
  EXPECT_EQ(m->GetModuleID(), 1);
  uint64_t version = 1;
  EXPECT_EQ(m->QueryInterface("anything", version), nullptr);
  ModuleInterface other("x", 1);
  std::list<ModuleInterface*> list{&other};
  m->GetInterfaceList(list);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(m->Fini(), 0);
}

TEST(TaskMgrDesc, RefusesABadTableWholeAndCreatesNothing) {
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  const ZetoGnlTaskMgrDesc zeroThreads[] = {{90, 2}, {91, 0}, {0, 0}};
  EXPECT_EQ(ZetoCreateGnlTaskmgrFromDesc(zeroThreads), -1);
  const ZetoGnlTaskMgrDesc twice[] = {{90, 2}, {90, 2}, {0, 0}};
  EXPECT_EQ(ZetoCreateGnlTaskmgrFromDesc(twice), -1);
  const ZetoGnlTaskMgrDesc tooBig[] = {{256, 2}, {0, 0}};
  EXPECT_EQ(ZetoCreateGnlTaskmgrFromDesc(tooBig), -1);
  EXPECT_EQ(ZetoCreateGnlTaskmgrFromDesc(nullptr), -1);
  EXPECT_EQ(app->FindTaskMgrByID(90), nullptr);
  const ZetoGnlTaskMgrDesc good[] = {{90, 2}, {91, 3}, {0, 0}};
  ASSERT_EQ(ZetoCreateGnlTaskmgrFromDesc(good), 0);
  ASSERT_NE(app->FindTaskMgrByID(91), nullptr);
  EXPECT_EQ(app->FindTaskMgrByID(91)->GetThreadCount(), 3);
  // The same ids again: taken.
  EXPECT_EQ(ZetoCreateGnlTaskmgrFromDesc(good), -1);
}

// Runs last in this file: Init makes task managers 1-4 for good.
TEST(WardenModule, InitMakesTaskManagersOneToFourOnceAndRefusesASecondTime) {
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  ModuleObject* m = ModuleMgr::Instance()->FindModule("warden");
  ASSERT_NE(m, nullptr);
  // Task manager 3 held by someone else: Init fails and creates none.
  auto* taken = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 3, 1);
  ASSERT_EQ(app->TMInsertTaskMgr(taken, false), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(m->Init(), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "create gnltaskmgr failure. iRet = -1\n");
  EXPECT_EQ(app->FindTaskMgrByID(1), nullptr);
  EXPECT_TRUE(WardenRegisteredPaths().empty());
}

TEST(WardenModule, InitCreatesTheFourTaskManagers) {
  ZetoAppMgr::Destroy();
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  ModuleObject* m = ModuleMgr::Instance()->FindModule("warden");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->Init(), 0);
  const int threads[] = {20, 20, 50, 50};
  for (int id = 1; id <= 4; ++id) {
    ZetoTaskMgr* mgr = app->FindTaskMgrByID(static_cast<uint8_t>(id));
    ASSERT_NE(mgr, nullptr) << id;
    EXPECT_EQ(mgr->GetThreadCount(), threads[id - 1]);
  }
  EXPECT_EQ(
      WardenRegisteredPaths(),
      (std::vector<std::string>{"/rest/gatehouse/v1/deploy", "/rest/gatehouse/v1/fingerprint",
                                "/rest/gatehouse/v1/netrapserver/action/regist", "/rest/gatehouse/v1/netrapserver",
                                "/rest/gatehouse/v1/netrapserver/action/delete", "/rest/gatehouse/v1/ftpappaccount"}));
  ZetoAppMgr::Destroy();
}

}  // namespace
