// With the named statements switched off ("IsEnableXDAOCode" 0) no item can
// be changed: an update answers 500 naming every element instead of a
// success that changed nothing; the query still finds the items.
#include <json/json.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "Dromin.h"
#include "McModuleTestEnv.h"
#include "ModuleMgr.h"
#include "PlinthLog.h"
#include "quillet.h"
#include "udao.h"

using mctest::McModuleTest;

namespace {

// The shipped command table that names the right of the update.
const bool g_tables = [] {
  const std::string src = std::getenv("TOLVA_SOURCE_DIR"), root = std::getenv("APP_ROOT");
  const std::string rel = "rtsp/netwright/etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp";
  std::filesystem::create_directories(std::filesystem::path(root + rel).parent_path());
  tolva_test::WriteFile(root + rel, tolva_test::ReadFile(src + "/package/" + rel));
  return true;
}();

class DrominSwitchedOff : public McModuleTest {
 protected:
  std::string Extra() const override { return R"("udao": {"IsEnableXDAOCode": "0"})"; }
};

TEST_P(DrominSwitchedOff, UpdatesFailAndQueriesStillFindTheItems) {
  ASSERT_FALSE(IsEnableXDAOCode());
  if (ModuleMgr::Instance()->FindModule("dromin") == nullptr) ModuleMgr::Instance()->LoadModuleByName("dromin", 0);
  ModuleObject* m = ModuleMgr::Instance()->FindModule("dromin");
  ASSERT_NE(nullptr, m);
  ASSERT_EQ(0, m->Init());
  Sql("drop table if exists MCDB..tbl_usercfg_param");
  Sql("create table MCDB..tbl_usercfg_param (strSubSystemName varchar(64), strItemName varchar(64), "
      "strItemValue varchar(64), strDefaultValue varchar(64), strDescription varchar(64), "
      "strRestartupProcessList varchar(64), iUpdatePolicy int, iEditType int, strFileName varchar(64))");
  Sql("insert into MCDB..tbl_usercfg_param values ('NEMGR', 'a', '1', '', '', '', 0, 0, 'f')");
  uint32_t user = 0;
  const std::string token = Token(&user);
  Grant(user, 4193248, 201, 320);
  std::string body;
  ASSERT_EQ(
      500,
      Http(
          "POST", "/rest/mc/v1/usercfg/update_usercfg",
          R"({"UserCfgInfoList": [{"strSubSystemName": "NEMGR", "strItemName": "a", "strItemValue": "2", "strfileName": "f"}]})",
          body, {"x-user-token: " + token}));
  Json::Value v;
  std::istringstream(body) >> v;
  EXPECT_EQ(1u, v["failednum"].asUInt()) << body;
  EXPECT_EQ("a,", v["failedItem"].asString());
  EXPECT_EQ((std::vector<std::string>{"1"}), Rows("select strItemValue from MCDB..tbl_usercfg_param"));
  // The query runs its statement whatever the switch says: it finds the item
  // with its value unchanged.
  ASSERT_EQ(200, Http("POST", "/rest/mc/v1/usercfg/quary_usercfg", "", body, {"x-user-token: " + token}));
  std::istringstream(body) >> v;
  ASSERT_EQ(1u, v["UserCfgInfoList"][0]["UserCfgInfo"].size()) << body;
  EXPECT_EQ("a", v["UserCfgInfoList"][0]["UserCfgInfo"][0]["strItemName"].asString()) << body;
  EXPECT_EQ("1", v["UserCfgInfoList"][0]["UserCfgInfo"][0]["strItemValue"].asString()) << body;

  // The count is not run: its cursor has no row.
  tolva_test::CaughtLines lines;
  Plinth::SetLogTap([&](int, unsigned int, const std::string& text) { lines.Add(text); });
  const int rc = ::Dromin::CFrameStoreProc::ModifyUserCfg("NEMGR", "a", "f", "3");
  Plinth::SetLogTap(nullptr);
  EXPECT_EQ(static_cast<int>(::Dromin::kErrBadResult), rc);
  EXPECT_TRUE(lines.Has("[CFrameStoreProc::ModifyUserCfg] reader is invalid(). sql=select count(strItemName) from "));
}

MC_BOTH_BACKENDS(DrominSwitchedOff);

}  // namespace
