// Rights to create and delete NEs against the security store on SQLite and
// PostgreSQL: users with and without the application, device and managed
// rights, commands of server processes, tokens that are not their client's,
// and an adapter that is missing, throws or answers nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "AccessChkAdp.h"
#include "CmdMSG.h"
#include "DbTestEnv.h"
#include "SysConfReader.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "WardenRights.h"
#include "ZetoKeyStore.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"

namespace {

CmdMSG* g_current = nullptr;
CmdMSG* Current() { return g_current; }

class ThrowingAdp : public AccessChkAdp {
 public:
  ZETOsm::BooleanSeq* checkAccess(const ZETOsm::SecurityToken&, const ZETOsm::AccessInfoSeq&) override {
    throw std::runtime_error("security service gone");
  }
};
class SilentAdp : public AccessChkAdp {
 public:
  ZETOsm::BooleanSeq* checkAccess(const ZETOsm::SecurityToken&, const ZETOsm::AccessInfoSeq&) override {
    return nullptr;
  }
};
class EmptyAdp : public AccessChkAdp {
 public:
  ZETOsm::BooleanSeq* checkAccess(const ZETOsm::SecurityToken&, const ZETOsm::AccessInfoSeq&) override {
    return new ZETOsm::BooleanSeq();
  }
};

class Rights : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    const std::string deploy = m_dir.File("deploy.json");
    const std::string why = tolva_test::WriteDbDeployFile(deploy, GetParam(), m_dir.Path() + "/db", "");
    if (tolva_test::ServiceMissing(why)) return;
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
    ZetoKeyStore::Instance().SetPath(m_dir.File("keys/tolva.key"));
    ZetoMsgSetCurrentMsgProvider(&Current);
  }
  void TearDown() override {
    delete g_current;
    g_current = nullptr;
    ZetoMsgSetCurrentMsgProvider(nullptr);
    AccessChkAdpMgr_Ston::instance()->setAccessChkAdp(nullptr);
    ZetoKeyStore::Instance().SetPath("");
    ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  }
  // A user with the rights and managed devices given; its token.
  std::string User(const std::string& name, std::initializer_list<ZetoRight> rights,
                   std::initializer_list<uint32_t> devices) {
    uint32_t id = 0;
    EXPECT_EQ(0, ZetoGetSecStore().AddUser(name + GetParam(), id));
    for (const ZetoRight& r : rights) EXPECT_EQ(0, ZetoGetSecStore().AddRight(id, r));
    for (uint32_t d : devices) EXPECT_EQ(0, ZetoGetSecStore().AddDevice(id, d));
    std::string t;
    EXPECT_EQ(0, ZETOsm::IssueToken(id, "10.9.8.7", 3600, t));
    return t;
  }
  // The current command carries `token` (a server process's command when
  // empty), from the client address the tokens were issued for, or from
  // `client`.
  void AsUser(const std::string& token, const uint8_t (&client)[4] = kClient) {
    delete g_current;
    g_current = ZetoMakeCmdMsg("x", 1);
    if (token.empty()) return;
    std::memcpy(&g_current->m_ulEventId, client, sizeof client);
    ZetoMsgSetToken(g_current, token);
  }
  static constexpr uint8_t kClient[4] = {10, 9, 8, 7};
  tolva_test::TempDir m_dir;
};

constexpr ZetoRight kAppCreate{31, 2, 0, 100};
constexpr ZetoRight kAppDelete{31, 2, 0, 103};

TEST_P(Rights, DeleteNeedsTheAppOrDeviceRightAndThenTheManagedRight) {
  struct Case {
    const char* user;
    std::initializer_list<ZetoRight> rights;
    std::initializer_list<uint32_t> devices;
    uint32_t dev;
    unsigned int want;
  };
  const Case cases[] = {
      // The adapter grants the application right, then the managed right.
      {"app-managed", {kAppDelete}, {7}, 7, 0},
      {"app-unmanaged", {kAppDelete}, {7}, 8, Warden::kRightRefused},
      // The adapter refuses the application right: the device management
      // right is asked, then the managed right.
      {"dev-managed", {{31, 2, 7, 103}}, {7}, 7, 0},
      {"dev-other", {{31, 2, 7, 103}}, {8}, 8, Warden::kRightRefused},
      {"dev-unmanaged", {{31, 2, 7, 103}}, {}, 7, Warden::kRightRefused},
      // Neither right: the device management right's refusal.
      {"neither", {}, {7}, 7, Warden::kRightRefused},
      // The rows of the device commands' table are no delete right here.
      {"row", {{201, 332, 0, 103}}, {7}, 7, Warden::kRightRefused},
  };
  for (const Case& c : cases) {
    AsUser(User(c.user, c.rights, c.devices));
    EXPECT_EQ(c.want, Warden::TopoDeleteNECheckRight(c.dev)) << c.user;
  }
  // The device right alone, without the app right, is asked for its device only.
  AsUser(User("dev-seven", {{31, 2, 7, 103}}, {7, 8}));
  EXPECT_EQ(Warden::kRightRefused, Warden::CheckRightByDev(std::string(), 7));
  std::string token;
  ASSERT_EQ(1, ZetoMsgGetToken(token, nullptr));
  EXPECT_EQ(0u, Warden::CheckRightByDev(token, 7));
  EXPECT_EQ(Warden::kRightRefused, Warden::CheckRightByDev(token, 8));
}

TEST_P(Rights, CreateNeedsTheAppRight) {
  AsUser(User("creator", {kAppCreate}, {}));
  EXPECT_EQ(0u, Warden::TopoCreatNECheckRight());
  AsUser(User("deleter", {kAppDelete}, {}));
  EXPECT_EQ(Warden::kRightRefused, Warden::TopoCreatNECheckRight());
  AsUser(User("row-creator", {{201, 332, 0, 100}, {201, 332, 0, 91}}, {}));
  EXPECT_EQ(Warden::kRightRefused, Warden::TopoCreatNECheckRight());
}

TEST_P(Rights, ServersPassWithoutAskingButNotWithoutAdapter) {
  AsUser("");
  SilentAdp silent;  // would give no verdict if it were asked
  AccessChkAdpMgr_Ston::instance()->setAccessChkAdp(&silent);
  EXPECT_EQ(0u, Warden::TopoCreatNECheckRight());
  EXPECT_EQ(0u, Warden::TopoDeleteNECheckRight(7));
  AccessChkAdpMgr_Ston::instance()->setAccessChkAdp(nullptr, true);
  EXPECT_EQ(Warden::kRightNoVerdict, Warden::TopoCreatNECheckRight());
  EXPECT_EQ(Warden::kRightNoVerdict, Warden::TopoDeleteNECheckRight(7));
}

TEST_P(Rights, NoVerdictAndUnreadableTokens) {
  // With the device right, a delete gets past the app check to the managed one.
  const std::string token = User("verdicts", {kAppCreate, kAppDelete, {31, 2, 7, 103}}, {7});
  ThrowingAdp throwing;
  SilentAdp silent;
  EmptyAdp empty;
  for (AccessChkAdp* adp : std::initializer_list<AccessChkAdp*>{&throwing, &silent, &empty}) {
    AccessChkAdpMgr_Ston::instance()->setAccessChkAdp(adp);
    AsUser(token);
    EXPECT_EQ(Warden::kRightNoVerdict, Warden::TopoCreatNECheckRight());
    EXPECT_EQ(Warden::kRightNoVerdict, Warden::TopoDeleteNECheckRight(7));
  }
  AccessChkAdpMgr_Ston::instance()->setAccessChkAdp(nullptr);
  // A token of another install, or used from another client address than
  // it was issued for: no verdict.
  AsUser(token.substr(0, token.size() - 4) + "AAAA");
  EXPECT_EQ(Warden::kRightNoVerdict, Warden::TopoCreatNECheckRight());
  EXPECT_EQ(Warden::kRightNoVerdict, Warden::TopoDeleteNECheckRight(7));
  AsUser(token, {10, 9, 8, 6});
  EXPECT_EQ(Warden::kRightNoVerdict, Warden::TopoCreatNECheckRight());
  EXPECT_EQ(Warden::kRightNoVerdict, Warden::TopoDeleteNECheckRight(7));
  // No current message: the token cannot be read.
  AsUser("");
  delete g_current;
  g_current = nullptr;
  EXPECT_EQ(Warden::kRightTokenReadFailed, Warden::TopoCreatNECheckRight());
  EXPECT_EQ(Warden::kRightTokenReadFailed, Warden::TopoDeleteNECheckRight(7));
}

INSTANTIATE_TEST_SUITE_P(Backends, Rights, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
