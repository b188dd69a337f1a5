/*
 * Prepares the inventory database and the host modules before each test, and gives tests helpers
 * that load a network or make inserts fail. SetUp writes a deploy file, reads it into the
 * process-wide configuration, then loads the modules and creates the tables, in that order. The
 * modules stay loaded for the whole process, while the configuration is replaced for each test and
 * put back to its defaults in TearDown.
 */
#include "HostModsTestEnv.h"

#include "TestDatabase.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "DbTestEnv.h"
#include "HostInvStore.h"
#include "SysConfReader.h"
#include "TestServices.h"
#include "udao.h"

const char* const kHostModuleNames[] = {"tn_utilmib",     "tn_invtdatalayer",  "invcore",     "inventorycommon",
                                        "InventoryQuery", "FiberInventAccess", "linkmgr",     "te_nmscript",
                                        "projectalarm",   "tn_namingrule",     "kolnacommon", "ftpaccountmgr",
                                        "schedule_script"};
const size_t kHostModuleCount = sizeof(kHostModuleNames) / sizeof(kHostModuleNames[0]);

namespace {

// Loads and initialises every host module once per process.
void LoadModules() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (size_t i = 0; i < kHostModuleCount; ++i)
      ASSERT_NE(nullptr, ModuleMgr::Instance()->LoadModuleByName(kHostModuleNames[i], 0)) << kHostModuleNames[i];
  });
}

}  // namespace

void HostModsTest::SetUp() {
  const std::string why = tolva_test::WriteDbDeployFile(ConfFile(), Backend(), m_dir.Path() + "/db", "", "MCDB");
  if (tolva_test::ServiceMissing(why)) return;
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(ConfFile()));
  LoadModules();
  ASSERT_EQ(0, ns_hostinv::EnsureTables());
  // PostgreSQL tables keep the rows of earlier tests, unlike the SQLite files in this test's own
  // folder, so they are emptied here, once EnsureTables has made sure that they exist.
  if (Backend() == "postgresql") {
    dao::CSqlSession s("InventoryDB");
    dao::CExecResult r;
    std::string sql;
    // The first pass adds no separator, so the text begins "delete from InventoryDB..tbl_HostONE;
    // delete from InventoryDB..tbl_HostNE" and all deletes go out in one call.
    for (const char* t : {"tbl_HostONE", "tbl_HostNE", "tbl_HostBoard", "tbl_HostPort", "tbl_HostLink",
                          "tbl_HostTopoLink", "tbl_HostEdgePoint", "tbl_HostNEFiber", "tbl_HostAlarm", "tbl_HostTrail",
                          "tbl_HostFiberUUID", "tbl_HostFiberName"})
      sql += std::string(sql.empty() ? "" : "; ") + "delete from InventoryDB.." + t;
    sql += "; delete from MCDB..tbl_TopoSubmap; delete from MCDB..tbl_TopoNode";
    dao::CExecStatus st = s.ExecSql_OnlyForFrame("HostModsTest::Clear", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
    ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
  }
}

// The configuration reader is a singleton that outlives the fixture; without this it would go on
// describing this test's deploy file.
void HostModsTest::TearDown() { ZETOcommon::SysConfReader::Instance()->LoadDefaults(); }

void HostModsTest::LoadNetwork(const std::string& json) {
  long nes = 0;
  std::string error;
  ASSERT_EQ(0, ns_hostinv::LoadNetworkText(json, nes, error)) << error;
}

bool HostModsTest::RefuseInserts(const std::string& table, bool on, std::string& error) const {
  return tolva_test::SetFailTrigger(tolva_test::DbTestTriggerTarget(Backend(), m_dir.Path() + "/db", "InventoryDB"),
                                    table, "insert", "", on, &error);
}
