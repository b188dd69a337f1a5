// Rights to create and delete NEs, judged by the one caller check against
// the module's shipped command table and the security store on SQLite and
// PostgreSQL: for the add-device commands (100, 91) and the delete commands
// (103, 161), a server process, a user without a right, a user with another
// right, a user with the command's right who does not manage the device and
// one who does; and a check without a current command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CmdMSG.h"
#include "DbTestEnv.h"
#include "MantlePaths.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "WardenRights.h"
#include "ZetoKeyStore.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"

namespace {

CmdMSG* g_current = nullptr;
CmdMSG* Current() { return g_current; }

// The install of this program, made before anything reads the command
// table: the module's shipped table.
const bool g_installed = [] {
  static tolva_test::TempDir dir;
  const std::string root = dir.Path() + "/inst";
  const bool ok = tolva_test::InstallPackageFiles(root, {"rtsp/warden/etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp"});
  setenv("APP_ROOT", root.c_str(), 1);
  ns_mantlekit::GetEnvValue("APP_ROOT", true, false);  // refreshes the cached value
  return ok;
}();

constexpr int kDevices = 332;  // the object subtype of the device commands' rows

class Rights : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_installed);
    const std::string deploy = m_dir.File("deploy.json");
    const std::string why = tolva_test::WriteDbDeployFile(deploy, GetParam(), m_dir.Path() + "/db", "");
    if (!why.empty()) {
      if (const char* ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true") FAIL() << why;
      GTEST_SKIP() << why;
    }
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
    ZetoKeyStore::Instance().SetPath(m_dir.File("keys/tolva.key"));
    ZetoMsgSetCurrentMsgProvider(&Current);
  }
  void TearDown() override {
    delete g_current;
    g_current = nullptr;
    ZetoMsgSetCurrentMsgProvider(nullptr);
    ZetoKeyStore::Instance().SetPath("");
    ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  }
  // A user with the rights and managed devices given; its token.
  std::string User(const std::string& name, const std::vector<ZetoRight>& rights,
                   const std::vector<uint32_t>& devices) {
    uint32_t id = 0;
    EXPECT_EQ(0, ZetoGetSecStore().AddUser(name + GetParam(), id));
    for (const ZetoRight& r : rights) EXPECT_EQ(0, ZetoGetSecStore().AddRight(id, r));
    for (uint32_t d : devices) EXPECT_EQ(0, ZetoGetSecStore().AddDevice(id, d));
    std::string t;
    EXPECT_EQ(0, ZETOsm::IssueToken(id, "10.9.8.7", 3600, t));
    return t;
  }
  // The current command is `code` with `token` (a server process's when
  // empty), from the client address the tokens were issued for.
  void Command(uint32_t code, const std::string& token) {
    delete g_current;
    g_current = ZetoMakeCmdMsg("x", 1);
    g_current->m_ulCmdCode = code;
    if (token.empty()) return;
    const uint8_t client[4] = {10, 9, 8, 7};
    std::memcpy(&g_current->m_ulEventId, client, sizeof client);
    ZetoMsgSetToken(g_current, token);
  }
  tolva_test::TempDir m_dir;
};

TEST_P(Rights, DeviceCommandsNeedTheirRightAndToDeleteTheDevice) {
  const std::vector<ZetoRight> all{
      {201, kDevices, 0, 100}, {201, kDevices, 0, 91}, {201, kDevices, 0, 103}, {201, kDevices, 0, 161}};
  struct Caller {
    const char* who;
    std::string token;
    unsigned int create, deleteSeven;  // the answers of 100/91 and of 103/161 for device 7
  };
  const std::vector<Caller> callers = {
      {"a server process", "", 0, 0},
      {"a user without a right", User("plain", {}, {7}), Warden::kRightRefused, Warden::kRightRefused},
      // The application rights of the security store no longer count.
      {"a user with other rights", User("other", {{31, 2, 0, 100}, {31, 2, 0, 103}, {201, 320, 0, 4193228}}, {7}),
       Warden::kRightRefused, Warden::kRightRefused},
      {"a user with the rights, managing no device", User("stranger", all, {}), 0, Warden::kRightRefused},
      {"a user with the rights, managing device 7", User("owner", all, {7}), 0, 0},
  };
  for (const Caller& c : callers) {
    SCOPED_TRACE(c.who);
    for (uint32_t code : {100u, 91u}) {
      Command(code, c.token);
      EXPECT_EQ(c.create, Warden::TopoCreatNECheckRight(nullptr)) << code;
    }
    for (uint32_t code : {103u, 161u}) {
      Command(code, c.token);
      EXPECT_EQ(c.deleteSeven, Warden::TopoDeleteNECheckRight(nullptr, 7)) << code;
      // No user manages device 8.
      EXPECT_EQ(c.token.empty() ? 0u : Warden::kRightRefused, Warden::TopoDeleteNECheckRight(nullptr, 8)) << code;
    }
  }
  // The right of one command is not that of another.
  const std::string deleter = User("deleter", {{201, kDevices, 0, 103}}, {7});
  Command(103, deleter);
  EXPECT_EQ(0u, Warden::TopoDeleteNECheckRight(nullptr, 7));
  Command(161, deleter);
  EXPECT_EQ(Warden::kRightRefused, Warden::TopoDeleteNECheckRight(nullptr, 7));
  Command(100, deleter);
  EXPECT_EQ(Warden::kRightRefused, Warden::TopoCreatNECheckRight(nullptr));
  // A forged token (another signature) and no current command are refused.
  Command(103, deleter.substr(0, deleter.size() - 4) + "AAAA");
  EXPECT_EQ(Warden::kRightRefused, Warden::TopoDeleteNECheckRight(nullptr, 7));
  delete g_current;
  g_current = nullptr;
  EXPECT_EQ(Warden::kRightRefused, Warden::TopoCreatNECheckRight(nullptr));
  EXPECT_EQ(Warden::kRightRefused, Warden::TopoDeleteNECheckRight(nullptr, 7));
}

INSTANTIATE_TEST_SUITE_P(Backends, Rights, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
