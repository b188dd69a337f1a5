// The NE-manager module's proxies answer from its tables, on both back ends.
#include <gtest/gtest.h>

#include "LyrexAppProxy4Zeto.h"
#include "ModuleMgr.h"
#include "NemgrModule.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "lyrexadapterpublic.h"

namespace {

class Nemgr : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    auto& b = tolva_test::DbBackend::Get(GetParam());
    if (!b.SkipReason().empty()) {
      if (tolva_test::DbBackend::MustRun()) FAIL() << b.SkipReason();
      GTEST_SKIP() << b.SkipReason();
    }
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(b.DeployFile()));
  }
};

TEST_P(Nemgr, ProxiesAnswerFromTheTables) {
  ModuleObject* m = ModuleMgr::Instance()->FindModule("nemgr");
  ASSERT_NE(nullptr, m);
  ASSERT_EQ(0, nemgr::Load());
  NemgrNe a;
  a.neId = 0x000C0022;
  a.tid = "NE-" + GetParam();
  a.logicId = 7;
  a.devType = 61;
  a.protocolType = 3;
  a.version = (5ull << 24) + (36ull << 16) + (1ull << 8) + 10;
  a.gneId = 0x000C0001;
  a.login = true;
  a.compress = true;
  ASSERT_EQ(0, nemgr::AddNe(a));
  NemgrNe b;
  b.neId = 0x000C0023;
  b.tid = "NE-pre";
  b.preconfig = true;
  ASSERT_EQ(0, nemgr::AddNe(b));
  EXPECT_NE(0, nemgr::AddNe(b));  // the same NE twice
  NemgrGne g;
  g.groupId = 1;
  g.gneId = 0x000C0001;
  g.address = "127.0.0.1";
  g.port = 1400;
  g.commuProtType = 3;
  g.linkTest = true;
  ASSERT_EQ(0, nemgr::AddGne(g));
  ASSERT_EQ(0, m->Init());

  LyrexAppProxy4Zeto* app = LyrexAppProxy4Zeto::Instance();
  ASSERT_NE(nullptr, app);
  unsigned long v = 0, type = 0, id = 0;
  int proto = 0;
  std::string name;
  EXPECT_TRUE(app->IsTENEExist(a.neId));
  EXPECT_FALSE(app->IsTENEExist(0x000C0099));
  EXPECT_TRUE(app->GetNEVersion(v, a.neId));
  EXPECT_EQ(a.version, v);
  EXPECT_TRUE(app->GetLogicNEVersion(v, 7));
  EXPECT_TRUE(app->GetNEType(type, a.neId));
  EXPECT_EQ(61u, type);
  EXPECT_TRUE(app->GetNeProtocolType(a.neId, proto));
  EXPECT_EQ(3, proto);
  EXPECT_TRUE(app->GetNEName(a.neId, name));
  EXPECT_EQ(a.tid, name);
  EXPECT_TRUE(app->GetNENeid(a.tid.c_str(), id));
  EXPECT_EQ(a.neId, id);
  EXPECT_TRUE(app->IsPreconfigNE(b.neId));
  EXPECT_FALSE(app->IsPreconfigNE(a.neId));

  TELyrexCommuMgrProxy* commu = TELyrexCommuMgrProxy::Instance();
  ASSERT_NE(nullptr, commu);
  EXPECT_TRUE(commu->IsNeLogin(a.neId));
  EXPECT_TRUE(commu->IsNeSupportCompress(a.neId));
  EXPECT_FALSE(commu->IsNeLogin(b.neId));
  commu->NotifyNeNotLogin(a.neId);
  EXPECT_FALSE(commu->IsNeLogin(a.neId));
  app->SetNEVersion(a.neId, 0x05250000);

  // Both changes were stored: a fresh read keeps them.
  ASSERT_EQ(0, nemgr::Load());
  EXPECT_FALSE(commu->IsNeLogin(a.neId));
  EXPECT_TRUE(app->GetNEVersion(v, a.neId));
  EXPECT_EQ(0x05250000u, v);
  const auto gnes = nemgr::GetGneList();
  ASSERT_EQ(1u, gnes.size());
  EXPECT_EQ("127.0.0.1", gnes[0].address);
  EXPECT_EQ(1400, gnes[0].port);
  EXPECT_EQ(2ul, gnes[0].ControlPara());
}

// Deletion and hand-over remove NEs from the tables, a hand-over all of them
// or none.
TEST_P(Nemgr, DeletionAndHandOverLeaveTheTables) {
  ASSERT_EQ(0, nemgr::Load());
  LyrexAppProxy4Zeto* app = nullptr;
  for (uint32_t id : {0x000D0001u, 0x000D0002u, 0x000D0003u}) {
    NemgrNe ne;
    ne.neId = id;
    ne.tid = "NE-" + std::to_string(id);
    ASSERT_EQ(0, nemgr::AddNe(ne));
  }
  ModuleObject* m = ModuleMgr::Instance()->FindModule("nemgr");
  ASSERT_NE(nullptr, m);
  ASSERT_EQ(0, m->Init());
  app = LyrexAppProxy4Zeto::Instance();
  ASSERT_NE(nullptr, app);
  ASSERT_TRUE(app->IsTENEExist(0x000D0002));

  // One NE of the hand-over is not here: nothing changes.
  EXPECT_EQ(nemgr::ERR_NO_SUCH_NE, nemgr::TransferNe({0x000D0002u, 0x000D0099u}, 3011, 1));
  ASSERT_EQ(0, nemgr::Load());
  EXPECT_TRUE(app->IsTENEExist(0x000D0002));

  EXPECT_EQ(0, nemgr::TransferNe({0x000D0002u, 0x000D0003u}, 3011, 1));
  EXPECT_FALSE(app->IsTENEExist(0x000D0002));
  EXPECT_EQ(0, nemgr::DeleteNe(0x000D0001));
  EXPECT_EQ(nemgr::ERR_NO_SUCH_NE, nemgr::DeleteNe(0x000D0001));
  ASSERT_EQ(0, nemgr::Load());
  for (uint32_t id : {0x000D0001u, 0x000D0002u, 0x000D0003u}) EXPECT_FALSE(app->IsTENEExist(id)) << id;
}

INSTANTIATE_TEST_SUITE_P(Backends, Nemgr, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
