/*
 * Prepares a fresh centre for a database test and offers helpers to fill and inspect it. SetUp
 * writes two deployment files, loads the working one, opens the security store and empties the
 * tables; the helpers rely on that state, and TearDown undoes the process-wide settings. Grant and
 * Token work on the shared g_store, so they can only be used between the two.
 */
#include "HubkeepTestEnv.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "DbTestEnv.h"
#include "HubkeepClients.h"
#include "ModuleMgr.h"
#include "SysConfReader.h"
#include "TestServices.h"
#include "ZETOWebServer.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "udao.h"

namespace hktest {

namespace {
// Owned here, while ZetoSetSecStore is handed only the raw pointer.
std::unique_ptr<ZetoSecStore> g_store;
// The two deployments differ only in the REST port, so BreakRestAccess can switch between them by
// reloading without moving the database.
std::string g_deploy, g_broken;
}  // namespace

int HubkeepDbTest::WebPort() {
  static int port = tolva_test::FreePort();
  return port;
}

void HubkeepDbTest::SetUp() {
  const std::string web = R"("web": {"bind": "127.0.0.1", "port": )" + std::to_string(WebPort()) + "}";
  const std::string rest = R"("rest": {"url": "http://127.0.0.1:)" + std::to_string(WebPort()) + R"("})";
  const std::string dead = R"("rest": {"url": "http://127.0.0.1:)" + std::to_string(tolva_test::FreePort()) + R"("})";
  // The comma is added only when there is extra text, so the JSON stays valid without it.
  const std::string extra = Extra().empty() ? "" : ", " + Extra();
  g_deploy = m_dir.File("deploy.json");
  g_broken = m_dir.File("deploy-broken.json");
  std::string why =
      tolva_test::WriteDbDeployFile(g_deploy, GetParam(), m_dir.Path() + "/db", web + ", " + rest + extra);
  tolva_test::WriteDbDeployFile(g_broken, GetParam(), m_dir.Path() + "/db", web + ", " + dead + extra);
  // Ends the set-up before any store or table is touched when the back end's service is missing.
  if (tolva_test::ServiceMissing(why)) return;
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(g_deploy));
  // Set before the store is opened, so that the key file lies in the test's own folder.
  ZetoKeyStore::Instance().SetPath(m_dir.File("keys/tolva.key"));
  g_store = ZetoOpenMcdbSecStore();
  ASSERT_NE(nullptr, g_store);
  ZetoSetSecStore(g_store.get());

  ASSERT_EQ(0, Hubkeep::CreateTables());
  for (const char* t :
       {"tbl_NEPartitionRule", "tbl_NEMgrCapacity", "tbl_RegPublicEMProcTable", "tbl_RegMemberEMProcTable",
        "tbl_MoniNEMgrProc", "tbl_HubkeepClient", "NETypeEquNE", "tbl_DbBackupFlag"})
    Sql(std::string("delete from MCDB..") + t);
  ModuleObject* neamModule = ModuleMgr::Instance()->FindModule("neam");
  ASSERT_NE(nullptr, neamModule);
  ASSERT_EQ(0, neamModule->Init());
  ASSERT_EQ(0, neam::Clear());
  // Comes after the clearing, so a test starts counting from zero.
  neam::ResetRequestCounts();
}

void HubkeepDbTest::TearDown() {
  // The store is deregistered before it is destroyed, so the registered pointer never dangles.
  ZetoSetSecStore(nullptr);
  g_store.reset();
  ZetoKeyStore::Instance().SetPath("");
  // An identity the program had before the test is left as it was.
  if (m_ownIdentity) ZetoSetProcIdentity(0, 0, 0);
  ZETOcommon::SysConfReader::Instance()->LoadDefaults();
}

void HubkeepDbTest::ActAsCentre() {
  if (ZetoGetProcId() != 0) return;
  ZetoSetProcIdentity(3001, 1, 0);
  m_ownIdentity = true;
}

void HubkeepDbTest::BreakRestAccess(bool broken) {
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(broken ? g_broken : g_deploy));
}

// A failed ASSERT leaves only this helper; the calling test goes on, though it is marked as
// failed.
void HubkeepDbTest::Sql(const std::string& sql) { ASSERT_EQ("", tolva_test::ExecTestSql(sql)); }

// EXPECT is used because ASSERT cannot return from a function with a result; after an error the
// rows are still returned.
std::vector<std::string> HubkeepDbTest::Rows(const std::string& sql) {
  std::string error;
  std::vector<std::string> rows = tolva_test::TestSqlRows(sql, error);
  EXPECT_EQ("", error);
  return rows;
}

void HubkeepDbTest::Grant(uint32_t userId, int cmdCode, int objType, int objSubType) {
  ASSERT_EQ(0, g_store->AddRight(userId, ZetoRight{objType, objSubType, 0, cmdCode}));
}

std::string HubkeepDbTest::Token(uint32_t* userId) {
  static int serial = 0;
  uint32_t id = 0;
  // Process id and serial make the name unique across calls and concurrently running programs:
  // process 4711 creates hk-4711-1, then hk-4711-2.
  EXPECT_EQ(0, g_store->AddUser("hk-" + std::to_string(getpid()) + "-" + std::to_string(++serial), id));
  if (userId != nullptr) *userId = id;
  std::string token;
  EXPECT_EQ(0, ZETOsm::IssueToken(id, "10.1.2.3", 3600, token));
  return token;
}

bool ShipCommandTable() {
  if (std::getenv("APP_ROOT") == nullptr) {
    // Never deleted, so the folder is not removed by a destructor while the program still reads
    // from it.
    static tolva_test::TempDir* root = new tolva_test::TempDir();
    setenv("APP_ROOT", (root->Path() + "/").c_str(), 1);
  }
  // APP_ROOT is read only now, after the branch above may have set it.
  const std::string src = std::getenv("TOLVA_SOURCE_DIR"), to = std::getenv("APP_ROOT");
  for (const char* rel : {"rtsp/hubkeep/etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp",
                          "rtsp/hubkeep/etc/objecttype/en_US/MCDB..tbl_ObjectType.bcp"}) {
    std::filesystem::create_directories(std::filesystem::path(to + "/" + rel).parent_path());
    tolva_test::WriteFile(to + "/" + rel, tolva_test::ReadFile(src + "/package/" + rel));
  }
  return true;
}

// Stores one NE through neam and fails the test if that is refused; record fields not set here
// keep their defaults.
void PutNe(uint64_t id, uint64_t devType, uint16_t ownerType, uint16_t ownerHandle, double weight) {
  neam::NeRecord n;
  n.neID = id;
  n.devType = devType;
  n.ownerType = ownerType;
  n.ownerHandle = ownerHandle;
  n.equWeight = weight;
  ASSERT_EQ(0, neam::PutNe(n));
}

}  // namespace hktest
