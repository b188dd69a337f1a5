#pragma once
// The REST resource tests: a deployment on one back end (SQLite or the test
// cluster's PostgreSQL), the module's tables emptied per test, the trap-server
// and FTP application account resources on the web server of the process,
// and curl as the client. The program is an install of its own: the module's
// command table as the package ships it (its rows judge the rights of the
// REST writes) and one key file; callers are an NE manager (this process,
// with its service token) or users made in the install's security store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CHttpClient.h"
#include "DbTestEnv.h"
#include "FtpAppAccount.h"
#include "JsonTestSupport.h"
#include "MantlePaths.h"
#include "ModuleTestSupport.h"
#include "NeTrapServer.h"
#include "RestPeer.h"
#include "SysConfReader.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "ZETOWebServer.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "ZetoRestCaller.h"
#include "ZetoRight.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "udao.h"

namespace trap = GATEHOUSE_NETRAPSERVER_MANAGER;

namespace wardentest {

using Answer = tolva_test::HttpAnswer;

int WebPort() {
  static int port = tolva_test::FreePort();
  return port;
}

// The install of this program, made once before anything reads the command
// table or the root: the module's command table, the object types its
// operation-log records name (the management centre's 201/320 ships with
// netwright) and the key file.
inline const std::string& InstallRoot() {
  static const std::string root = [] {
    static tolva_test::TempDir dir;
    const std::string r = dir.Path() + "/inst";
    EXPECT_TRUE(tolva_test::InstallPackageFiles(r, {"rtsp/warden/etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp",
                                                    "rtsp/warden/etc/objecttype/en_US/MCDB..tbl_ObjectType.bcp",
                                                    "rtsp/netwright/etc/objecttype/en_US/MCDB..tbl_ObjectType.bcp"}));
    setenv("APP_ROOT", r.c_str(), 1);
    ns_mantlekit::GetEnvValue("APP_ROOT", true, false);  // refreshes the cached value
    ZetoKeyStore::Instance().SetPath(dir.Path() + "/keys/tolva.key");
    // This program plays an NE manager of the install where a server calls.
    ZetoSetProcIdentity(2301, 1, 0);
    return r;
  }();
  return root;
}

// The resource service of the install: the topology's NEs by address, NE n
// at "10.0.0.<n>"; no other address names an NE.
inline tolva_sim::RestPeer& TheIr() {
  static tolva_test::TempDir dir;
  static tolva_sim::RestPeer peer(true, dir.Path());
  static const bool answering = [] {
    CHttpClient::setTrustedCAFile(peer.CertFile());
    peer.SetHandler([](const tolva_sim::RestPeer::Request& r) {
      if (r.path != "/rest/resource/v1/networkelements/instances") return tolva_sim::RestPeer::Answer{404, "{}"};
      const Json::Value cond = tolva_test::ParseJson(tolva_sim::QueryParam(r.query, "conditions"));
      const std::string ip = cond[0]["simple"]["value"].asString();
      const std::string prefix = "10.0.0.";
      if (ip.compare(0, prefix.size(), prefix) != 0) return tolva_sim::RestPeer::Answer{200, R"({"objList": []})"};
      return tolva_sim::RestPeer::Answer{200, R"({"objList": [{"nativeId": "NE=)" + ip.substr(prefix.size()) + R"("}]})"};
    });
    return true;
  }();
  (void)answering;
  return peer;
}

// The header of an NE manager's request: its signature, made per request.
inline std::string ServiceHeader() { return tolva_test::kServerHeader; }

// A user of the install's security store with these rights (OTID, OSTID,
// OID, CMD) and managed NEs: the header of its requests.
inline std::string UserHeader(const std::string& name, const std::vector<ZetoRight>& rights,
                              const std::vector<uint32_t>& nes = {}) {
  uint32_t id = 0;
  EXPECT_EQ(0, ZetoGetSecStore().AddUser(name, id)) << name;
  for (const ZetoRight& r : rights) EXPECT_EQ(0, ZetoGetSecStore().AddRight(id, r));
  for (uint32_t ne : nes) EXPECT_EQ(0, ZetoGetSecStore().AddDevice(id, ne));
  std::string token;
  EXPECT_EQ(0, ZETOsm::IssueToken(id, "127.0.0.1", 3600, token));
  return std::string(kZetoRestUserTokenHeader) + ": " + token;
}

class NeTrapServerRest : public ::testing::TestWithParam<std::string> {
 protected:
  virtual std::string Extra() const { return ""; }
  // The database of sessions made without a name.
  virtual std::string DefaultDatabase() const { return "tolva"; }
  void SetUp() override {
    InstallRoot();
    m_caller = {ServiceHeader()};
    const std::string web = R"("web": {"bind": "127.0.0.1", "port": )" + std::to_string(WebPort()) +
                            R"(}, "processes": {"wardenrest": {"IR": {"ip": "127.0.0.1", "port": )" +
                            std::to_string(TheIr().Port()) + "}}}";
    const std::string extra = Extra().empty() ? "" : ", " + Extra();
    const std::string deploy = m_dir.File("deploy.json");
    const std::string why = tolva_test::WriteDbDeployFile(deploy, GetParam(), m_dir.Path() + "/db", web + extra,
                                                           DefaultDatabase());
    if (tolva_test::ServiceMissing(why)) return;
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
    setenv("APP_CONF_FILE", deploy.c_str(), 1);
    setenv("PROCESS_NAME", "wardenrest", 1);
    ASSERT_EQ(0, trap::CreateNeTrapServerTable());
    Sql("delete from MCDB..tbl_ne2trapserver");
    ASSERT_EQ(0, GATEHOUSE_FTPAPP_MANAGER::CreateFtpAppTable());
    Sql("delete from MCDB..tbl_FtpAppAccount");
    static bool registered = false;
    if (!registered) {
      for (const std::string* p : {&trap::kRegistPath, &trap::kQueryPath, &trap::kDeletePath})
        ZETOWebServer::Instance()->regURI(*p, new trap::NeTrapServerFactory());
      ZETOWebServer::Instance()->regURI(GATEHOUSE_FTPAPP_MANAGER::kFtpAppPath,
                                        new GATEHOUSE_FTPAPP_MANAGER::FtpAppFactory());
      ASSERT_EQ(0, ZETOWebServer::Instance()->start());
      registered = true;
    }
  }
  void TearDown() override { ZETOcommon::SysConfReader::Instance()->LoadDefaults(); }

  void Sql(const std::string& sql) { ASSERT_EQ("", tolva_test::ExecTestSql(sql)); }
  // Rows of a query as "a|b|c".
  std::vector<std::string> Rows(const std::string& sql) {
    std::string error;
    return tolva_test::TestSqlRows(sql, error);
  }
  std::vector<std::string> Table() {
    return Rows("select strNeIP, iServerId from MCDB..tbl_ne2trapserver order by strNeIP, iServerId");
  }
  // A request of `headers`' caller; without headers of the fixture's caller
  // (m_caller).
  Answer Curl(const std::string& method, const std::string& path, const std::string& body,
              std::vector<std::string> headers = {}) {
    if (headers.empty()) headers = m_caller;
    return tolva_test::CurlJson(m_dir, WebPort(), method, path, body, headers);
  }
  // The same request with no header at all.
  Answer CurlWithoutToken(const std::string& method, const std::string& path, const std::string& body) {
    return Curl(method, path, body, {"x-none: 1"});
  }
  static std::string Detail(const std::string& msg) { return "{\n\t\"detailMsg\" : \"" + msg + "\"\n}\n"; }
  tolva_test::TempDir m_dir;
  // The caller of requests that name none: an NE manager by default.
  std::vector<std::string> m_caller;
};

const std::string kRegist = "/rest/gatehouse/v1/netrapserver/action/regist";
const std::string kQuery = "/rest/gatehouse/v1/netrapserver";
const std::string kDelete = "/rest/gatehouse/v1/netrapserver/action/delete";

}  // namespace wardentest
