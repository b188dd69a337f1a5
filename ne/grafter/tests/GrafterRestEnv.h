#pragma once
// The REST tests: the module's resources on the web server of this process,
// the database on one back end, and curl as the client.
#include <json/json.h>

#include "GrafterDbEnv.h"
#include "GrafterRest.h"

namespace graftertest {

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
    GrafterDb::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    static bool registered = false;
    if (!registered) {
      RegInvQueryRest();  // starts the server
      RegPnpFileRest();
      registered = true;
    }
  }
  Answer Curl(const std::string& method, const std::string& path, const std::string& body = "") {
    const std::string in = m_dir.File("in.json"), out = m_dir.File("out.txt"), code = m_dir.File("code.txt");
    tolva_test::WriteFile(in, body);
    std::vector<std::string> argv{
        "curl", "-s",           "-g", "-o",   out,
        "-w",   "%{http_code}", "-X", method, "http://127.0.0.1:" + std::to_string(WebPort()) + path};
    if (!body.empty()) argv.insert(argv.end(), {"-H", "Content-Type: application/json", "--data-binary", "@" + in});
    std::remove(code.c_str());
    std::remove(out.c_str());
    tolva_test::ChildProcess p;
    EXPECT_TRUE(p.Start(argv, {}, code));
    EXPECT_EQ(0, p.Wait(30000));
    Answer a;
    a.status = std::atoi(tolva_test::ReadFile(code).c_str());
    a.body = tolva_test::FileExists(out) ? tolva_test::ReadFile(out) : "";
    return a;
  }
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
