#pragma once
// The REST tests: the module's resources on the web server of this process,
// the database on one back end, and curl as the client. The program is an
// install of its own: the module's command table as the package ships it
// (its rows judge the rights of the writes), one key file, and plug-and-play
// folders below its root; callers are users made in the install's security
// store.
#include <json/json.h>

#include <cstdlib>

#include "GrafterDbEnv.h"
#include "GrafterRest.h"
#include "MantlePaths.h"
#include "ModuleTestSupport.h"
#include "ZetoKeyStore.h"
#include "ZetoRestCaller.h"
#include "ZetoRight.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"

namespace graftertest {

// The install of this program (no trailing slash), made once before anything
// reads the command table or the root.
inline const std::string& InstallRoot() {
  static const std::string root = [] {
    static tolva_test::TempDir dir;
    const std::string r = dir.Path() + "/inst";
    EXPECT_TRUE(tolva_test::InstallPackageFiles(r, {"rtsp/grafter/etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp"}));
    setenv("APP_ROOT", r.c_str(), 1);
    ns_mantlekit::GetEnvValue("APP_ROOT", true, false);  // refreshes the cached value
    ZetoKeyStore::Instance().SetPath(dir.Path() + "/keys/tolva.key");
    return r;
  }();
  return root;
}

// A plug-and-play folder of the install, with a trailing slash.
inline std::string PnpDir() { return InstallRoot() + "/x/pnp/"; }

// The right of the plug-and-play data's row of the command table.
inline ZetoRight PnpDataRight() { return ZetoRight{201, 331, -1, 4193186}; }

// A user of the install's security store with these rights: the header of
// its requests.
inline std::string UserHeader(const std::string& name, const std::vector<ZetoRight>& rights) {
  uint32_t id = 0;
  EXPECT_EQ(0, ZetoGetSecStore().AddUser(name, id)) << name;
  for (const ZetoRight& r : rights) EXPECT_EQ(0, ZetoGetSecStore().AddRight(id, r));
  std::string token;
  EXPECT_EQ(0, ZETOsm::IssueToken(id, "127.0.0.1", 3600, token));
  return std::string(kZetoRestUserTokenHeader) + ": " + token;
}

struct Answer {
  int status = 0;
  std::string body;
  Json::Value Doc() const {
    Json::Value v;
    Json::Reader().parse(body, v);
    return v;
  }
};

inline int WebPort() {
  static int port = tolva_test::FreePort();
  return port;
}

class GrafterRestTest : public GrafterDb {
 protected:
  std::string Extra() const override {
    const std::string more = SwitchedOff() ? R"(, "udao": {"IsEnableXDAOCode": "0"})" : "";
    return R"("web": {"bind": "127.0.0.1", "port": )" + std::to_string(WebPort()) + "}" + more;
  }
  virtual bool SwitchedOff() const { return false; }
  void SetUp() override {
    InstallRoot();
    GrafterDb::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // A user who keeps the plug-and-play data calls unless a test names another.
    m_caller = {UserHeader(Unique("keeper"), {PnpDataRight()})};
    static bool registered = false;
    if (!registered) {
      RegInvQueryRest();  // starts the server
      RegPnpFileRest();
      registered = true;
    }
  }
  std::string Unique(const std::string& name) {
    return name + GetParam() + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  // A request of `headers`' caller; without headers of m_caller.
  Answer Curl(const std::string& method, const std::string& path, const std::string& body = "",
              std::vector<std::string> headers = {}) {
    if (headers.empty()) headers = m_caller;
    const tolva_test::HttpAnswer a = tolva_test::CurlJson(m_dir, WebPort(), method, path, body, headers);
    return Answer{a.status, a.body};
  }
  std::vector<std::string> m_caller;
  std::vector<std::string> Compat() {
    return Rows(
        "select zrSysOid, zrVersion, zrCompatibleSysOid, zrCompatibleVersion, zrCompatibleVRCB, zrProductName "
        "from MCDB..tbl_devcompatibleinfo order by zrSysOid, zrVersion");
  }
};

const std::string kCompat = "/rest/gatehouse/v1/devcompatibleinfo";
const std::string kPnp = "/rest/gatehouse/v1/pnpfile";
const std::string kRegist = "/rest/gatehouse/v1/pnpfile/action/registpnpfile";
const std::string kDelete = "/rest/gatehouse/v1/pnpfile/action/deletepnpfile";

inline std::string Record(const std::string& oid, const std::string& version) {
  return R"({"zrSysOid": ")" + oid + R"(", "zrVersion": ")" + version +
         R"(", "zrCompatibleSysOid": "c", "zrCompatibleVersion": "cv", "zrCompatibleVRCB": "vrcb", "zrProductName": "p"})";
}

}  // namespace graftertest
