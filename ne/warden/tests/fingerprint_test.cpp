// The fingerprint commands and the fingerprint and deploy resources on both
// back ends: the save's transaction and alarms, the REST rules with their
// caller checks (reads for any known caller, writes for a user holding the
// fingerprint right who manages the device), the deploy announcements of the
// platform (a server process) feeding the device-type filter, and a real
// host key's fingerprint as ssh-keygen prints it.
#include <algorithm>
#include <json/json.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "AsnCodec.h"
#include "CLIFingerprintAlarm.h"
#include "CmdMSG.h"
#include "DevTypeFilter.h"
#include "FingerprintCmds.h"
#include "FingerprintTableTest.h"
#include "GatehouseRest.h"
#include "JsonUtils.h"
#include "ModuleTestSupport.h"
#include "SshFingerprintStore.h"
#include "WardenRestEnv.h"
#include "WardenSecurity.h"
#include "ZetoKeyStore.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"

using namespace wardentest;

namespace {

class Fingerprints : public FingerprintTableTest {
 protected:
  void SetUp() override {
    FingerprintTableTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    static bool registered = false;
    if (!registered) {
      ZETOWebServer::Instance()->regURI(GATEHOUSE_INIT::kDeployPath, new GATEHOUSE_INIT::GatehouseDelpoyPubHandlerFactory());
      ZETOWebServer::Instance()->regURI(GATEHOUSE_INIT::kFingerprintPath,
                                        new GATEHOUSE_INIT::GatehouseFingerPrintHandlerFactory());
      registered = true;
    }
  }
  // The header of a user with or without the fingerprint right, managing `nes`.
  std::string User(const std::string& user, bool withRight, const std::vector<uint32_t>& nes = {}) {
    return UserHeader(user, withRight ? std::vector<ZetoRight>{ZetoRight{201, 320, -1, -1}} : std::vector<ZetoRight>{},
                      nes);
  }
  std::vector<std::string> Stored() {
    return Rows("select DevID, DevIP, Fingerprint, NewFingerprint from MCDB..tbl_SshFingerprint order by DevID, DevIP");
  }
  static asn_security::AsnSaveSSHFingerReq SaveReq(int user, const std::vector<std::vector<std::string>>& items) {
    asn_security::AsnSaveSSHFingerReq r;
    r.userID.Set(user);
    for (const auto& i : items) {
      asn_security::AsnSSHFinger* f = r.fingerList.Append();
      f->neid.Set(std::stoll(i[0]));
      f->devip.Set(i[1]);
      f->knownFinger.Set(i[2]);
      f->unknownFinger.Set(i[3]);
    }
    return r;
  }
  static bool Raised(const std::string& ip) {
    auto a = CLI::RaisedFingerprintAlarms();
    return std::any_of(a.begin(), a.end(), [&](const CLI::FingerprintAlarm& x) { return x.devIp == ip; });
  }
};

}  // namespace

TEST_P(Fingerprints, SaveReplacesTheListedDevicesInOneTransaction) {
  Sql("insert into MCDB..tbl_SshFingerprint values (1, '10.0.0.1', 'OLD', 'NEWER'), (2, '10.0.0.2', 'K2', '--')");
  // Nothing listed: nothing happens.
  EXPECT_EQ(0, Warden::SaveFingerprints(SaveReq(5, {}), nullptr));
  // userID -1 stores nothing; the alarms stay raised.
  EXPECT_EQ(0, Warden::SaveFingerprints(SaveReq(-1, {{"1", "10.0.0.1", "A", "B"}}), nullptr));
  EXPECT_EQ((std::vector<std::string>{"1|10.0.0.1|OLD|NEWER", "2|10.0.0.2|K2|--"}), Stored());
  EXPECT_TRUE(Raised("10.0.0.1"));
  // A save: the unknown fingerprint wins, else the known one; "--" pending.
  EXPECT_EQ(0, Warden::SaveFingerprints(
                   SaveReq(5, {{"1", "10.0.0.1", "A", "B"}, {"3", "10.0.0.3", "C", ""}, {"3", "10.0.0.33", "", ""}}),
                   nullptr));
  EXPECT_EQ((std::vector<std::string>{"1|10.0.0.1|B|--", "2|10.0.0.2|K2|--", "3|10.0.0.3|C|--", "3|10.0.0.33||--"}),
            Stored());
  EXPECT_FALSE(Raised("10.0.0.1"));

  // A failure while copying rolls the whole save back; the alarms stay.
  Sql("drop table MCDB..tbl_SshFingerprint");
  Sql("create table MCDB..tbl_SshFingerprint (DevID int not null check (DevID <> 13), DevIP varchar(128) not null, "
      "Fingerprint varchar(1024) not null, NewFingerprint varchar(1024) not null)");
  Sql("insert into MCDB..tbl_SshFingerprint values (1, '10.0.0.1', 'B', '--')");
  EXPECT_NE(0, Warden::SaveFingerprints(
                   SaveReq(5, {{"1", "10.0.0.1", "", "Z"}, {"12", "10.0.0.12", "Y", ""}, {"13", "10.0.0.13", "X", ""}}),
                   nullptr));
  EXPECT_EQ((std::vector<std::string>{"1|10.0.0.1|B|--"}), Stored());
  EXPECT_TRUE(Raised("10.0.0.13"));
  EXPECT_TRUE(Raised("10.0.0.1"));
  Sql("drop table MCDB..tbl_SshFingerprint");
  ASSERT_EQ(0, Warden::CreateSshFingerprintTable());

  // A commit the server refuses (PostgreSQL: a constraint checked at commit;
  // SQLite checks every constraint at once) is a failure: nothing stored, the
  // alarms stay.
  if (GetParam() != "postgresql") return;
  Sql("drop table MCDB..tbl_SshFingerprint");
  Sql("create table MCDB..tbl_SshFingerprint (DevID int not null, DevIP varchar(128) not null, "
      "Fingerprint varchar(1024) not null, NewFingerprint varchar(1024) not null, "
      "constraint one_per_ne unique (DevID) deferrable initially deferred)");
  EXPECT_NE(0, Warden::SaveFingerprints(SaveReq(5, {{"21", "10.0.0.21", "P", ""}, {"21", "10.0.0.22", "Q", ""}}),
                                        nullptr));
  EXPECT_TRUE(Stored().empty());
  EXPECT_TRUE(Raised("10.0.0.21"));
  EXPECT_TRUE(Raised("10.0.0.22"));
  Sql("drop table MCDB..tbl_SshFingerprint");
  ASSERT_EQ(0, Warden::CreateSshFingerprintTable());
}

TEST_P(Fingerprints, GetCommandListsPendingOrTheNamedDevices) {
  Sql("insert into MCDB..tbl_SshFingerprint values (1, 'a', 'K', 'N'), (2, 'b', 'S', 'S'), (3, 'c', 'K', '--')");
  asn_security::AsnGetSSHFingerReq req;
  asn_security::AsnGetSSHFingerRsp rsp;
  Warden::OnAsnCmd_4193227(&req, &rsp, nullptr);
  EXPECT_EQ(0, rsp.result.Value());
  ASSERT_EQ(1u, rsp.fingerList.Count());
  EXPECT_EQ("N", rsp.fingerList.At(0)->unknownFinger.str());
  asn_security::AsnGetSSHFingerReq named;
  for (int id : {3, 2}) named.neidList.GetOrCreate()->Append()->Set(id);
  asn_security::AsnGetSSHFingerRsp rsp2;
  Warden::OnAsnCmd_4193227(&named, &rsp2, nullptr);
  ASSERT_EQ(2u, rsp2.fingerList.Count());
  for (unsigned long i = 0; i < 2; ++i)
    if (rsp2.fingerList.At(i)->neid.Value() == 3) {
      EXPECT_EQ("", rsp2.fingerList.At(i)->unknownFinger.str());
    }
}

TEST_P(Fingerprints, RestRegistersChangesAndReads) {
  const std::string path = GATEHOUSE_INIT::kFingerprintPath;
  const std::vector<std::string> auth{User("fpuser" + GetParam(), true, {7, 99})};
  // Who may: every caller reads; a user who holds 201/320 and manages the
  // device writes.
  EXPECT_EQ(404, CurlWithoutToken("GET", path + "?DevID=7", "").status);
  EXPECT_EQ(404, Curl("GET", path + "?DevID=7", "", {"x-user-token: forged"}).status);
  const std::vector<std::string> plain{User("plain" + GetParam(), false, {7})};
  EXPECT_EQ(404, Curl("GET", path + "?DevID=7", "", plain).status);
  EXPECT_EQ(
      401,
      CurlWithoutToken("POST", path, R"({"DevIP": "10.0.0.1", "Fingerprint": "F1", "NewFingerprint": "N1"})").status);
  EXPECT_EQ(403,
            Curl("POST", path, R"({"DevIP": "10.0.0.1", "Fingerprint": "F1", "NewFingerprint": "N1"})", plain).status);
  EXPECT_TRUE(Stored().empty());

  Answer a = Curl("POST", path, R"({"DevIP": "10.0.0.1", "Fingerprint": "F1", "NewFingerprint": "N1"})", auth);
  EXPECT_EQ(200, a.status);
  EXPECT_EQ("null\n", a.body);
  a = Curl("POST", path, R"({"DevIP": "10.0.0.1", "Fingerprint": "F2", "NewFingerprint": "N2"})", auth);
  EXPECT_EQ(200, a.status);  // exists: unchanged
  EXPECT_EQ((std::vector<std::string>{"0|10.0.0.1|F1|N1"}), Stored());
  EXPECT_EQ(400, Curl("POST", path, R"({"DevIP": "10.0.0.2", "Fingerprint": "F"})", auth).status);
  EXPECT_EQ(400, Curl("POST", path, R"({"DevIP": "10.0.0.2", "Fingerprint": "x", "NewFingerprint": "y"})", auth).status);
  a = Curl("POST", path, "{not json", auth);
  EXPECT_EQ(400, a.status);
  EXPECT_NE(std::string::npos, a.body.find("failed to parse req json data.")) << a.body;

  Sql("insert into MCDB..tbl_SshFingerprint values (7, '10.0.0.7', 'K7', 'P7'), (8, '10.0.0.8', 'K8', 'P8')");
  // Device 8 is not the user's: neither by id nor by its address.
  EXPECT_EQ(403, Curl("PUT", path, R"({"DevID": 8, "NewFingerprint": "Q8"})", auth).status);
  EXPECT_EQ(403, Curl("PUT", path, R"({"DevIP": "10.0.0.8", "NewFingerprint": "Q8"})", auth).status);
  EXPECT_EQ(403,
            Curl("POST", path, R"({"DevID": 8, "DevIP": "10.0.0.80", "Fingerprint": "F", "NewFingerprint": "N"})", auth)
                .status);
  Sql("delete from MCDB..tbl_SshFingerprint where DevID = 8");
  EXPECT_EQ(200, Curl("PUT", path, R"({"DevID": 7, "NewFingerprint": "Q7"})", auth).status);
  EXPECT_EQ(200, Curl("PUT", path, R"({"DevIP": "10.0.0.1", "Fingerprint": "G1"})", auth).status);
  EXPECT_EQ(200, Curl("PUT", path, R"({"DevID": 99, "Fingerprint": "none"})", auth).status);  // no row: no change
  EXPECT_EQ(400, Curl("PUT", path, R"({"Fingerprint": "G"})", auth).status);
  EXPECT_EQ((std::vector<std::string>{"0|10.0.0.1|G1|N1", "7|10.0.0.7|K7|Q7"}), Stored());

  a = Curl("GET", path + "?DevID=7", "", auth);
  EXPECT_EQ(200, a.status);
  Json::Value v;
  ASSERT_EQ(0, JsonUtils::ParseToJson(v, a.body)) << a.body;
  EXPECT_EQ(7u, v["DevID"].asUInt64());
  EXPECT_EQ("Q7", v["NewFingerprint"].asString());
  a = Curl("GET", path + "?DevIP='10.0.0.1'", "", auth);
  EXPECT_EQ(200, a.status) << a.body;
  EXPECT_NE(std::string::npos, a.body.find("G1"));
  EXPECT_EQ(200, Curl("GET", path + "?foo&DevIP=10.0.0.7", "", auth).status);
  EXPECT_EQ(404, Curl("GET", path + "?DevID=8", "", auth).status);
  EXPECT_EQ(400, Curl("GET", path + "?DevID=abc", "", auth).status);
  // A DevID that does not begin with a digit is none: no key.
  EXPECT_EQ(400, Curl("GET", path + "?DevID=-5", "", auth).status);
  EXPECT_EQ(400, Curl("GET", path + "?DevID=+7", "", auth).status);
  a = Curl("DELETE", path + "?DevID=7", "", auth);
  EXPECT_EQ(501, a.status);
  EXPECT_NE(std::string::npos, a.body.find("Fingerprint delete not impled"));
  // Client text reaches the table only as bound values.
  EXPECT_EQ(200, Curl("POST", path, R"({"DevIP": "x'); delete from tbl_SshFingerprint; --", "Fingerprint": "F",
                                       "NewFingerprint": "N"})",
                      auth)
                     .status);
  EXPECT_EQ(3u, Stored().size());
}

TEST_P(Fingerprints, ANegativeDevIdIsStoredAsTheSignedColumnHoldsIt) {
  // A server process registers a device whose id the body gives as -1: the
  // row holds -1 and a read by the id's unsigned form finds it.
  const std::string path = GATEHOUSE_INIT::kFingerprintPath;
  const std::vector<std::string> server{ServiceHeader()};
  Answer a = Curl("POST", path, R"({"DevID": -1, "DevIP": "10.0.0.9", "Fingerprint": "F9", "NewFingerprint": "N9"})",
                  server);
  EXPECT_EQ(200, a.status) << a.body;
  EXPECT_EQ((std::vector<std::string>{"-1|10.0.0.9|F9|N9"}), Stored());
  a = Curl("GET", path + "?DevID=18446744073709551615", "", server);
  ASSERT_EQ(200, a.status) << a.body;
  Json::Value v;
  ASSERT_EQ(0, JsonUtils::ParseToJson(v, a.body)) << a.body;
  EXPECT_EQ(18446744073709551615ull, v["DevID"].asUInt64());
  EXPECT_EQ("N9", v["NewFingerprint"].asString());
  EXPECT_EQ(200, Curl("PUT", path, R"({"DevID": -1, "Fingerprint": "G9"})", server).status);
  EXPECT_EQ((std::vector<std::string>{"-1|10.0.0.9|G9|N9"}), Stored());
}

TEST_P(Fingerprints, ARealHostKeyIsReportedAcceptedAndReadBack) {
  const std::string key = m_dir.File("ssh_host_ed25519_key");
  ASSERT_EQ(0, std::system(("ssh-keygen -q -t ed25519 -N '' -f '" + key + "' && ssh-keygen -lf '" + key +
                            ".pub' | awk '{print $2}' > '" + m_dir.File("fp.txt") + "'")
                               .c_str()));
  std::string fp = tolva_test::ReadFile(m_dir.File("fp.txt"));
  fp.erase(fp.find_last_not_of("\n") + 1);
  ASSERT_EQ(0u, fp.find("SHA256:"));
  const std::vector<std::string> auth{User("sshuser" + GetParam(), true, {21})};
  const std::string path = GATEHOUSE_INIT::kFingerprintPath;
  Sql("insert into MCDB..tbl_SshFingerprint values (21, '127.0.0.21', 'SHA256:old', '--')");
  ASSERT_EQ(200, Curl("PUT", path, R"({"DevID": 21, "NewFingerprint": ")" + fp + R"("})", auth).status);
  // Pending: listed by the get command without ids.
  asn_security::AsnGetSSHFingerReq req;
  asn_security::AsnGetSSHFingerRsp rsp;
  Warden::OnAsnCmd_4193227(&req, &rsp, nullptr);
  ASSERT_EQ(1u, rsp.fingerList.Count());
  EXPECT_EQ(fp, rsp.fingerList.At(0)->unknownFinger.str());
  // Accepted by the save; read back as the known fingerprint.
  EXPECT_EQ(0, Warden::SaveFingerprints(SaveReq(5, {{"21", "127.0.0.21", "SHA256:old", fp}}), nullptr));
  Answer a = Curl("GET", path + "?DevID=21", "", auth);
  ASSERT_EQ(200, a.status);
  Json::Value v;
  ASSERT_EQ(0, JsonUtils::ParseToJson(v, a.body));
  EXPECT_EQ(fp, v["Fingerprint"].asString());
  asn_security::AsnGetSSHFingerRsp none;
  Warden::OnAsnCmd_4193227(&req, &none, nullptr);
  EXPECT_EQ(0u, none.fingerList.Count());
}

TEST_P(Fingerprints, DeployAnnouncementsFeedTheDeviceTypeFilter) {
  const std::string path = GATEHOUSE_INIT::kDeployPath;
  // The platform's publication service announces (a server process).
  const std::vector<std::string> auth{ServiceHeader()};
  EXPECT_EQ(405, Curl("GET", path + "/pub-files", "", auth).status);
  EXPECT_EQ(501, Curl("PUT", path + "/other", "", auth).status);
  EXPECT_EQ(501, Curl("PUT", path + "/pub-filesx", "", auth).status);
  EXPECT_EQ(401, CurlWithoutToken("PUT", path + "/pub-files", R"({"appName": "gatehouse", "files": []})").status);
  EXPECT_EQ(403, Curl("PUT", path + "/pub-files", R"({"appName": "gatehouse", "files": []})",
                      {User("deployer" + GetParam(), true)})
                     .status);
  // A NeAccess file published once the filter is made (it holds what was
  // published before), below the publication root (types of their own per
  // back end: the filter lives as long as the process).
  const int b = GetParam() == "sqlite" ? 7000 : 8000;
  const std::string root = m_dir.Path() + "/pub";
  setenv("FILE_PUB_ROOT", root.c_str(), 1);
  DevTypeFilter* f = DevTypeFilter::Instance();
  ASSERT_NE(nullptr, f);
  std::filesystem::create_directories(root + "/gatehouse/conf");
  tolva_test::WriteFile(root + "/gatehouse/conf/NeAccess_1.cfg", " " + std::to_string(b + 100) + " \n# comment\n" +
                                                                     std::to_string(b + 200) + ":" +
                                                                     std::to_string(b + 300) + "\n");
  EXPECT_FALSE(f->isNeedFilter(b + 250));
  EXPECT_EQ(200, Curl("PUT", path + "/pub-files", R"({"appName": "gatehouse", "files": ["conf/NeAccess_1.cfg"]})", auth)
                     .status);
  // The answer goes out before the files are read.
  for (int i = 0; i < 100 && !f->isNeedFilter(b + 250); ++i) usleep(20000);
  EXPECT_TRUE(f->isNeedFilter(b + 250));
  EXPECT_TRUE(f->isNeedFilter(b + 100));
  EXPECT_FALSE(f->isNeedFilter(b + 101));
  // A path that leaves the publication root is not read.
  EXPECT_EQ(200, Curl("PUT", path + "/pub-files", R"({"appName": "gatehouse", "files": ["../../etc/passwd"]})", auth)
                     .status);
  unsetenv("FILE_PUB_ROOT");
}

namespace {

// The deployment as the package ships it: the default database is the
// management-centre database, where the operation log is written too, so the
// save's session and the log's share the thread's connection.
class FingerprintLog : public Fingerprints {
 protected:
  std::string DefaultDatabase() const override { return "MCDB"; }
  // The save command of a user holding its right and managing the devices.
  CmdMSG* SaveMsg(const asn_security::AsnSaveSSHFingerReq& req, const std::vector<uint32_t>& nes) {
    uint32_t id = 0;
    EXPECT_EQ(0, ZetoGetSecStore().AddUser("fplog" + GetParam() + std::to_string(++m_users), id));
    EXPECT_EQ(0, ZetoGetSecStore().AddRight(id, ZetoRight{201, 320, -1, -1}));
    for (uint32_t ne : nes) EXPECT_EQ(0, ZetoGetSecStore().AddDevice(id, ne));
    std::string token;
    EXPECT_EQ(0, ZETOsm::IssueToken(id, "10.1.2.3", 3600, token));
    std::string body;
    EXPECT_TRUE(AsnEncode(req, body));
    CmdMSG* m = tolva_test::NewRequestToSelf(4193228, body, 30);
    tolva_test::SetClientToken(m, token);
    return m;
  }
  std::vector<ZetoAuditRecord> Audit() {
    std::vector<ZetoAuditRecord> out;
    EXPECT_EQ(0, ZetoGetSecStore().ReadAudit(1000, out));
    return out;
  }
  static inline int m_users = 0;  // user names stay unique across the suite's tests
};

}  // namespace

// The save's operation-log record is written once the save is committed or
// rolled back, with its outcome: a success, a failed insert and (PostgreSQL)
// a refused commit each leave one record saying what happened.
TEST_P(FingerprintLog, SaveLeavesARecordOfItsOutcome) {
  struct Case {
    const char* what;
    const char* table;  // the table's definition, "" the module's own
    std::vector<std::vector<std::string>> items;
    bool saved;
  };
  const std::vector<Case> cases = {
      {"saved", "", {{"5", "10.0.0.5", "A", "B"}}, true},
      {"an insert refused",
       "create table MCDB..tbl_SshFingerprint (DevID int not null check (DevID <> 13), DevIP varchar(128) not null, "
       "Fingerprint varchar(1024) not null, NewFingerprint varchar(1024) not null)",
       {{"12", "10.0.0.12", "Y", ""}, {"13", "10.0.0.13", "X", ""}},
       false},
      {"the commit refused",
       "create table MCDB..tbl_SshFingerprint (DevID int not null, DevIP varchar(128) not null, "
       "Fingerprint varchar(1024) not null, NewFingerprint varchar(1024) not null, "
       "constraint one_per_ne unique (DevID) deferrable initially deferred)",
       {{"21", "10.0.0.21", "P", ""}, {"21", "10.0.0.22", "Q", ""}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SQLite checks every constraint at once: no commit refused there.
    if (std::string(c.what) == "the commit refused" && GetParam() != "postgresql") continue;
    if (*c.table != '\0') {
      Sql("drop table MCDB..tbl_SshFingerprint");
      Sql(c.table);
    }
    std::vector<uint32_t> nes;
    for (const auto& i : c.items) nes.push_back(static_cast<uint32_t>(std::stoul(i[0])));
    const size_t before = Audit().size();
    std::unique_ptr<CmdMSG> msg(SaveMsg(SaveReq(5, c.items), nes));
    const int rc = Warden::SaveFingerprints(SaveReq(5, c.items), msg.get());
    EXPECT_EQ(c.saved, rc == 0) << rc;
    EXPECT_EQ(c.saved, !Stored().empty());
    const std::vector<ZetoAuditRecord> audit = Audit();
    ASSERT_EQ(before + 1, audit.size()) << "one operation-log record of the save";
    const ZetoAuditRecord& r = audit.back();
    EXPECT_EQ("Save SSH fingerprints", r.cmdName);
    EXPECT_NE(std::string::npos, r.detail.find(c.items.back()[1])) << r.detail;
    EXPECT_EQ(c.saved, r.result == 0) << r.result;
    EXPECT_EQ(c.saved ? 0 : rc, r.errCode);
    if (*c.table != '\0') {
      Sql("drop table MCDB..tbl_SshFingerprint");
      ASSERT_EQ(0, Warden::CreateSshFingerprintTable());
    }
    Sql("delete from MCDB..tbl_SshFingerprint");
  }
}

// The record of a save whose row insert fails names the devices reached up
// to the failing row, not every listed one. Only PostgreSQL refuses such a
// row (an address longer than the table's 128 characters); SQLite keeps the
// text whole, so there the failure comes later, at the copy, once every row
// was inserted.
TEST_P(FingerprintLog, FailedInsertNamesTheDevicesReached) {
  const std::string longIp(129, '7');
  std::vector<std::vector<std::string>> items = {
      {"1", "10.0.0.1", "A", ""}, {"2", "10.0.0.2", "B", ""}, {"3", longIp, "C", ""}, {"4", "10.0.0.4", "D", ""}};
  if (GetParam() != "postgresql") {
    Sql("drop table MCDB..tbl_SshFingerprint");
    Sql("create table MCDB..tbl_SshFingerprint (DevID int not null check (DevID <> 3), DevIP varchar(128) not null, "
        "Fingerprint varchar(1024) not null, NewFingerprint varchar(1024) not null)");
  }
  const size_t before = Audit().size();
  std::unique_ptr<CmdMSG> msg(SaveMsg(SaveReq(5, items), {1, 2, 3, 4}));
  EXPECT_NE(0, Warden::SaveFingerprints(SaveReq(5, items), msg.get()));
  EXPECT_TRUE(Stored().empty());
  const std::vector<ZetoAuditRecord> audit = Audit();
  ASSERT_EQ(before + 1, audit.size());
  const std::string reached = "10.0.0.1,10.0.0.2," + longIp;
  EXPECT_NE(std::string::npos, audit.back().detail.find(reached)) << audit.back().detail;
  EXPECT_EQ(GetParam() != "postgresql", audit.back().detail.find("10.0.0.4") != std::string::npos)
      << audit.back().detail;
  for (const char* ip : {"10.0.0.1", "10.0.0.4"}) EXPECT_TRUE(Raised(ip)) << ip;
  if (GetParam() != "postgresql") {
    Sql("drop table MCDB..tbl_SshFingerprint");
    ASSERT_EQ(0, Warden::CreateSshFingerprintTable());
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, FingerprintLog, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

INSTANTIATE_TEST_SUITE_P(Backends, Fingerprints, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });
