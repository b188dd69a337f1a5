// Who the installed device-access process (tolva-launch gatehouse, both back
// ends) serves: each REST resource and command that writes, sends out files
// or keys, or reads, against nobody, a user without the right, a user with
// the right who does not manage the NE (where NEs are involved) and a user
// with both (or, for server-to-server writes, a server process with its
// service token); a refused write leaves what a read shows unchanged. The
// plug-and-play file resource records and the check of plug-and-play data
// reads only files of the plug-and-play folders of the install.
#include <json/json.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "CAsnCmd.h"
#include "GatehouseInstall.h"
#include "GrafterPnp.h"
#include "NoTokenCall.h"

namespace {

using gatehouse_test::Contents;
using gatehouse_test::Reply;
using gatehouse_test::WaitFor;

// Refusal code the checks below expect. It shows up in two places: in the typed answer (result,
// iReturnCode or iResult) while errorCode is 0, or, for server-only commands, in errorCode itself.
// It is positive and fits 31 bits, so asInt64 and asUInt both yield it unchanged.
constexpr long kRefused = 0x42005079;

// The answers tolva-call printed, one JSON object each.
std::vector<Json::Value> Answers(const std::string& output) {
  // Works line by line on indented JSON: an object opens at a line that is exactly "{" and closes
  // at one that is exactly "}". Inner braces are indented or follow a key, so they do not match.
  // An object printed on a single line would be passed over.
  std::vector<Json::Value> out;
  std::istringstream in(output);
  std::string line, text;
  while (std::getline(in, line)) {
    // Drops what the tool prints between objects, such as messages. Once an object is open, text
    // is not empty and each line is kept.
    if (text.empty() && line != "{") continue;
    text += line + "\n";
    if (line == "}") {
      Json::Value v;
      // Text that does not parse is dropped without a failure here, so callers notice it as a
      // missing answer. The text is cleared either way, or the next object would be glued to this
      // one.
      if (Json::Reader().parse(text, v)) out.push_back(v);
      text.clear();
    }
  }
  return out;
}

// Runs each test against a freshly started process 3000 and adds two ways to send a command: with
// a user's token through tolva-call, or with no token at all.
class GatehouseTrust : public gatehouse_test::GatehouseInstall {
 protected:
  void SetUp() override {
    GatehouseInstall::SetUp();
    // An ASSERT that fails in the base SetUp returns from that function alone, so without this
    // check the process would be started on a half-made install, or on a back end that was
    // skipped.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(StartGatehouse()) << Contents(m_dir.File("gatehouse.out"));
  }
  // The first answer of a command sent with a user's token.
  Json::Value Ask(const std::string& tokenFile, const std::vector<std::string>& args) {
    // The exit status of the tool is not looked at, since the verdict is read from the answer.
    // With no answer a null value is returned, whose fields read as 0 and would pass for success.
    // The EXPECT_FALSE below is what makes that case fail.
    std::string out;
    Call(tokenFile, args, out);
    const std::vector<Json::Value> a = Answers(out);
    EXPECT_FALSE(a.empty()) << out;
    return a.empty() ? Json::Value() : a[0];
  }
  // Sends straight over the NATS connection, because Call passes a token file with every command.
  // Returns the result code, kRefused where the command turns the caller away.
  long Nobody(uint16_t proc, uint32_t code) { return tolva_test::CallWithoutToken(NatsUrl(), proc, code, ""); }
};

// --- REST ---------------------------------------------------------------------

struct Request {
  std::string method, path, body;
};

// Walks a table of resources. For each one it seeds a record, lets every caller try the same
// writes, and after each caller reads the resource back, so that both the status and the stored
// data are checked.
TEST_P(GatehouseTrust, EveryRestResourceServesOnlyItsCallers) {
  // A header that identifies nobody, so that an anonymous request takes the same path through Curl
  // as the others. Writes with it get 401, while a known user without the right gets 403.
  const std::string none = "x-none: 1";
  const std::string plain = UserHeader(UserTokenFile("plain", {}));
  const std::string ftpKeeper = UserHeader(UserTokenFile("ftpkeeper", {{"201", "320", "-1", "11538236"}}));
  const std::string trapKeeper = UserHeader(UserTokenFile("trapkeeper", {{"201", "320", "-1", "4193260"}}));
  // Has the same right as fpOwner on the next line but no NE. The two differ in nothing else, so
  // their different statuses come from the check that the user manages NE 7707.
  const std::string fpStranger = UserHeader(UserTokenFile("fpstranger", {{"201", "320", "-1", "4193228"}}));
  const std::string fpOwner = UserHeader(UserTokenFile("fpowner", {{"201", "320", "-1", "4193228"}}, {"7707"}));
  const std::string pnpReader = UserHeader(UserTokenFile("pnpreader", {{"201", "331", "-1", "4193192"}}));
  const std::string pnpKeeper = UserHeader(UserTokenFile("pnpkeeper", {{"201", "331", "-1", "4193186"}}));
  // Any right on any object, plus an NE. Used for the deploy announcements at the end, where even
  // this user must get 403.
  const std::string everything = UserHeader(UserTokenFile("everything", {{"-1", "-1", "-1", "-1"}}, {"7707"}));
  const std::string server = ServiceHeader();
  // The argument serves as both the reserve text and the file name: pnp("victim") gives reserve
  // "victim" and the file var/pnp/ne/victim.bin under the install. Domain, serials and resource
  // name stay the same, so both registrations concern one resource.
  auto pnp = [&](const std::string& reserve) {
    return R"({"domain": "d", "devSerials": "s", "resName": "GatehouseTrustR", "reserve": ")" + reserve +
           R"(", "pnpfile": ")" + m_root + "var/pnp/ne/" + reserve + R"(.bin"})";
  };

  // One resource: what its served caller records first (`seed`, shown by
  // the read as `kept`), the writes every caller tries (once served, the
  // read shows `made` and no longer `kept`), and the callers with the
  // statuses they get: the read's, then each write's. The last caller is
  // the one served.
  struct Caller {
    const char* who;
    std::string header;
    std::vector<int> statuses;
  };
  // The callers' order matters: the served one must stand last, because its writes replace what
  // the refused callers are checked against.
  struct Resource {
    const char* name;
    Request read;
    std::vector<Request> seed, writes;
    std::string kept, made;
    std::vector<Caller> callers;
  } resources[] = {
      {"NE trap-server bindings (written by NE managers and holders of the registry's right for the NEs they "
       "manage)",
       {"GET", "/rest/gatehouse/v1/netrapserver", ""},
       {{"POST", "/rest/gatehouse/v1/netrapserver/action/regist", R"([{"neIP": "10.77.0.9", "trapServerID": 9}])"}},
       {{"POST", "/rest/gatehouse/v1/netrapserver/action/regist", R"([{"neIP": "10.77.0.1", "trapServerID": 1}])"},
        {"POST", "/rest/gatehouse/v1/netrapserver/action/delete", R"({"neIP": ["10.77.0.9"]})"}},
       "10.77.0.9",
       "10.77.0.1",
       {{"nobody", none, {200, 401, 401}},
        {"a user without a right", plain, {200, 403, 403}},
        {"a user with another right of the module", ftpKeeper, {200, 403, 403}},
        {"a user with the registry's right who manages no NE", trapKeeper, {200, 403, 403}},
        {"an NE manager", server, {200, 200, 200}}}},
      {"FTP application accounts",
       {"GET", "/rest/gatehouse/v1/ftpappaccount/", ""},
       {{"POST", "/rest/gatehouse/v1/ftpappaccount",
         R"({"appName": "gatehouse-trust-victim", "appDesc": "d", "ftpAccount": "victimaccount", "allowModify": 1})"}},
       {{"POST", "/rest/gatehouse/v1/ftpappaccount",
         R"({"appName": "gatehouse-trust-backup", "appDesc": "d", "ftpAccount": "newaccount", "allowModify": 1})"},
        {"PUT", "/rest/gatehouse/v1/ftpappaccount",
         R"({"appName": "gatehouse-trust-backup", "ftpAccount": "changedaccount"})"},
        {"DELETE", "/rest/gatehouse/v1/ftpappaccount/gatehouse-trust-victim", ""}},
       "victimaccount",
       "changedaccount",
       {{"nobody", none, {200, 401, 401, 401}},
        {"a user without a right", plain, {200, 403, 403, 403}},
        {"a user with another right", fpOwner, {200, 403, 403, 403}},
        {"a user with the right", ftpKeeper, {200, 200, 200, 200}}}},
      {"SSH fingerprints of NE 7707",
       {"GET", "/rest/gatehouse/v1/fingerprint?DevID=7707", ""},
       {{"POST", "/rest/gatehouse/v1/fingerprint",
         R"({"DevID": 7707, "DevIP": "10.77.0.7", "Fingerprint": "SHA256:victim", "NewFingerprint": "SHA256:new"})"}},
       {{"PUT", "/rest/gatehouse/v1/fingerprint", R"({"DevID": 7707, "Fingerprint": "SHA256:gatehouse-trust"})"},
        {"PUT", "/rest/gatehouse/v1/fingerprint", R"({"DevIP": "10.77.0.7", "NewFingerprint": "SHA256:by-address"})"}},
       "SHA256:victim",
       "SHA256:gatehouse-trust",
       {{"nobody", none, {200, 401, 401}},
        {"a user without a right", plain, {200, 403, 403}},
        {"a user with the right, not managing NE 7707", fpStranger, {200, 403, 403}},
        {"a user with the right managing NE 7707", fpOwner, {200, 200, 200}}}},
      {"plug-and-play files",
       {"GET", "/rest/gatehouse/v1/pnpfile/GatehouseTrustR", ""},
       {{"PUT", "/rest/gatehouse/v1/pnpfile/action/registpnpfile", pnp("victim")}},
       {{"POST", "/rest/gatehouse/v1/pnpfile/action/deletepnpfile",
         R"({"domain": "d", "devSerials": "s", "resName": "GatehouseTrustR", "resType": 0})"},
        {"PUT", "/rest/gatehouse/v1/pnpfile/action/registpnpfile", pnp("made")}},
       "victim",
       "made",
       {{"nobody", none, {200, 401, 401}},
        {"a user without a right", plain, {200, 403, 403}},
        {"a user with another right of the module", pnpReader, {200, 403, 403}},
        {"a user with the right", pnpKeeper, {200, 200, 200}}}},
      {"device compatibility records",
       {"GET", "/rest/gatehouse/v1/devcompatibleinfo/1.3.6.1.4.1.7707", ""},
       {},
       {{"POST", "/rest/gatehouse/v1/devcompatibleinfo",
         R"([{"zrSysOid": "1.3.6.1.4.1.7707", "zrVersion": "V1", "zrCompatibleSysOid": "1.3.6.1.4.1.7708",
              "zrCompatibleVersion": "V2", "zrCompatibleVRCB": "B", "zrProductName": "P"}])"}},
       "",
       "1.3.6.1.4.1.7708",
       {{"nobody", none, {200, 401}},
        {"a user without a right", plain, {200, 403}},
        {"a user with another right of the module", pnpReader, {200, 403}},
        {"a user with the right", pnpKeeper, {200, 200}}}},
  };
  for (const Resource& t : resources) {
    SCOPED_TRACE(t.name);
    // Seeded as the last caller, who has the right. A failure here ends the whole test, since
    // without the seed the checks for `kept` would mean nothing. The compatibility records have no
    // seed and skip this loop.
    for (const Request& w : t.seed)
      ASSERT_EQ(200, Curl(w.method, w.path, w.body, {t.callers.back().header}).status) << w.body;
    for (const Caller& c : t.callers) {
      SCOPED_TRACE(c.who);
      // One status for the read and one per write: the FTP accounts have three writes, so each
      // caller lists four. A short row would otherwise be read past its end below.
      ASSERT_EQ(t.writes.size() + 1, c.statuses.size());
      const Reply r = Curl(t.read.method, t.read.path, "", {c.header});
      EXPECT_EQ(c.statuses[0], r.status) << r.body;
      // The writes run in table order and later ones build on earlier ones. For the FTP accounts
      // the POST adds "newaccount", the PUT turns it into "changedaccount", and the DELETE then
      // removes the seeded account.
      for (size_t i = 0; i < t.writes.size(); ++i) {
        const Request& w = t.writes[i];
        const Reply a = Curl(w.method, w.path, w.body, {c.header});
        EXPECT_EQ(c.statuses[i + 1], a.status) << w.method << " " << w.path << ": " << a.body;
      }
      // What the resource holds, as any user reads it.
      const Reply now = Curl(t.read.method, t.read.path, "", {plain});
      EXPECT_EQ(200, now.status) << now.body;
      // Compares addresses, which works because c is a reference into t.callers. With a copy it
      // would be false for every caller.
      const bool served = &c == &t.callers.back();
      EXPECT_EQ(served, now.body.find(t.made) != std::string::npos) << now.body;
      // Searching for an empty string succeeds at position 0 in any body, so a resource without a
      // seed would fail the next check for its served caller.
      if (!t.kept.empty()) {
        EXPECT_EQ(!served, now.body.find(t.kept) != std::string::npos) << now.body;
      }
    }
  }
  // The deploy announcements come from the platform's publication service.
  const std::string announce = R"({"appName": "gatehouse", "files": []})";
  // Three answers tell the cases apart: 401 for no identity, 403 for a known user whatever the
  // rights, 200 for a server process.
  EXPECT_EQ(401, Curl("PUT", "/rest/gatehouse/v1/deploy/pub-files", announce, {none}).status);
  EXPECT_EQ(403, Curl("PUT", "/rest/gatehouse/v1/deploy/pub-files", announce, {everything}).status);
  EXPECT_EQ(200, Curl("PUT", "/rest/gatehouse/v1/deploy/pub-files", announce, {server}).status);
}

// The caller holds the right throughout, so the refusals below can come from the path alone.
TEST_P(GatehouseTrust, APnpFileOutsideThePnpFoldersIsNotRecorded) {
  const std::string keeper = UserHeader(UserTokenFile("pnpkeeper", {{"201", "331", "-1", "4193186"}}));
  const std::string path = "/rest/gatehouse/v1/pnpfile/action/registpnpfile";
  auto body = [](const std::string& file) {
    return R"({"domain": "d", "devSerials": "s", "resName": "GatehouseTrustOut", "reserve": "r", "pnpfile": ")" + file +
           R"("})";
  };
  // The folder must exist before the link can be made in it.
  std::filesystem::create_directories(m_root + "var/pnp/ne");
  // The link's own path lies inside the permitted folder but leads to the key file, so comparing
  // path text would accept it. Refusing it takes resolving the link.
  ASSERT_EQ(0, ::symlink(KeyFile().c_str(), (m_root + "var/pnp/ne/key.bin").c_str()));
  // Five refused forms: the key file itself, a system file, a path that climbs out, the link, and
  // a relative path. In the third, var/pnp/../../etc/keys/tolva.key steps back from pnp and from
  // var and so ends at etc/keys/tolva.key under the root.
  for (const std::string& file : {KeyFile(), std::string("/etc/passwd"), m_root + "var/pnp/../../etc/keys/tolva.key",
                                  m_root + "var/pnp/ne/key.bin", std::string("var/pnp/ne/a.bin")}) {
    SCOPED_TRACE(file);
    const Reply r = Curl("PUT", path, body(file), {keeper});
    // 400 rather than 403: the caller is allowed to register, the content of the request is what
    // is turned down.
    EXPECT_EQ(400, r.status) << r.body;
    EXPECT_NE(std::string::npos, r.body.find("pnpfile is not a file of a plug-and-play folder.")) << r.body;
    // Nothing recorded.
    const Reply q = Curl("GET", "/rest/gatehouse/v1/pnpfile/GatehouseTrustOut", "", {keeper});
    EXPECT_EQ(200, q.status);
    // The read answers 200 even when there is no record, so the field name in the body, not the
    // status, tells whether something was stored.
    EXPECT_EQ(std::string::npos, q.body.find("devSerials")) << q.body;
  }
  // The counter-check: same caller and same body apart from the path. This test does not write
  // a.bin, so recording a path does not depend on the file being there.
  EXPECT_EQ(200, Curl("PUT", path, body(m_root + "var/pnp/ne/a.bin"), {keeper}).status);
  EXPECT_NE(std::string::npos,
            Curl("GET", "/rest/gatehouse/v1/pnpfile/GatehouseTrustOut", "", {keeper}).body.find("devSerials"));
}

// --- commands -------------------------------------------------------------------

TEST_P(GatehouseTrust, FingerprintSavesNeedTheRightAndTheNe) {
  // plain has no rights but is a known user. That is enough for reading fingerprints back, so it
  // also serves as the reader in the loop.
  const std::string plain = UserTokenFile("plain", {});
  const std::string stranger = UserTokenFile("stranger", {{"201", "320", "-1", "4193228"}});
  const std::string owner = UserTokenFile("owner", {{"201", "320", "-1", "4193228"}}, {"7709"});
  // Positional arguments of tolva-call: process number, command code, request type, request as
  // JSON, and reply type. The save uses NE 7709, while the REST test uses 7707; a shared number
  // could turn up a fingerprint left on the shared PostgreSQL back end.
  const std::vector<std::string> save = {
      "3000", "4193228", "asn_security::AsnSaveSSHFingerReq",
      R"({"userID": 1, "fingerList": [{"neid": 7709, "devip": "10.77.0.70", "knownFinger": "", "unknownFinger": "SHA256:k7"}]})",
      "asn_security::AsnTestFtpRsp"};
  const std::vector<std::string> get = {"3000", "4193227", "asn_security::AsnGetSSHFingerReq",
                                        R"({"userID": 1, "neidList": [7709]})", "asn_security::AsnGetSSHFingerRsp"};
  // Without a token even the reading command is refused, unlike the REST read of fingerprints,
  // which answers 200 to nobody.
  EXPECT_EQ(kRefused, Nobody(3000, 4193228));
  EXPECT_EQ(kRefused, Nobody(3000, 4193227));
  struct Case {
    const char* who;
    std::string token;
    long result;
  } cases[] = {
      {"a user without a right", plain, kRefused},
      {"a user with the right, not managing NE 7709", stranger, kRefused},
      {"a user with the right managing NE 7709", owner, 0},
  };
  // The served owner must come last: its fingerprint stays stored, and each refused caller is
  // expected to leave none behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    const Json::Value a = Ask(c.token, save);
    // The refusal travels inside the typed answer, so errorCode stays 0 for refused and served
    // callers alike.
    EXPECT_EQ(0u, a["errorCode"].asUInt()) << a;
    EXPECT_EQ(c.result, a["answer"]["result"].asInt64()) << a;
    // Read back by any known caller.
    const Json::Value r = Ask(plain, get);
    EXPECT_EQ(0, r["answer"]["result"].asInt64()) << r;
    // Ties the stored state to the verdict: "SHA256:k7" must be found exactly when the expected
    // result is 0.
    EXPECT_EQ(c.result == 0, r.toStyledString().find("SHA256:k7") != std::string::npos) << r;
  }
}

// Adding and deleting devices: the access-check adapter's rights (the
// application rights 31/2 of the security store: create 100, delete 103)
// and, to delete, the device managed; the rows of the shipped command table
// (object 201/332) do not count. Served here means past the check: no NE
// manager owns the device, so the answer is the owner look-up's failure, not
// the refusal.
TEST_P(GatehouseTrust, DeviceCommandsNeedTheirRightAndTheNe) {
  const std::string plain = UserTokenFile("plain", {});
  // Manages NE 7711 and has rows for both commands, so the application right 31/2 is all this user
  // lacks.
  const std::string rows = UserTokenFile("rows", {{"201", "332", "-1", "103"}, {"201", "332", "-1", "100"}}, {"7711"});
  const std::string deleter = UserTokenFile("deleter", {{"31", "2", "-1", "103"}});
  const std::string owner = UserTokenFile("owner", {{"31", "2", "-1", "103"}}, {"7711"});
  // Has no NE and is still served: the add request carries an address and a type but no existing
  // device whose management could be checked.
  const std::string adder = UserTokenFile("adder", {{"31", "2", "-1", "100"}});
  // The 90 seconds given to the tool stay below the 150 seconds Call allows for the whole run, so
  // the tool can report its own timeout before it is cut off.
  const std::vector<std::string> del = {"--timeout",     "90",
                                        "3000",          "103",
                                        "AsnDelDevReq",  R"({"iUserID": 1, "iDevID": 7711, "strDevName": "ne-7711"})",
                                        "AsnTopoRespMsg"};
  const std::vector<std::string> add = {
      "--timeout",
      "90",
      "3000",
      "100",
      "AsnAddSnmpDevReq",
      R"({"iUserID": 1, "strDevIP": "10.77.1.1", "strDevIPMask": "255.255.255.0", "strDevName": "ne", "strPhyPath": "",
          "strComment": "", "iPosX": 0, "iPosY": 0, "oDevTypeSet": [{"iDevTypeID": 1, "iDevVersionID": 0}]})",
      "AsnTopoRespMsg"};
  // Codes 91 and 161 are tried here without a token and are not part of the cases below, which
  // cover 100 (add) and 103 (delete).
  for (uint32_t code : {100u, 91u, 103u, 161u}) EXPECT_EQ(kRefused, Nobody(3000, code)) << code;
  struct Case {
    const char* what;
    std::string token;
    const std::vector<std::string>* args;
    bool refused;
  } cases[] = {
      {"delete: a user without a right", plain, &del, true},
      {"delete: a user with the command rows, managing the NE", rows, &del, true},
      {"delete: a user with the right, not managing the NE", deleter, &del, true},
      {"delete: a user with the right managing the NE", owner, &del, false},
      {"add: a user without a right", plain, &add, true},
      {"add: a user with the command rows", rows, &add, true},
      {"add: a user with the right of another command", owner, &add, true},
      {"add: a user with the right", adder, &add, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Json::Value a = Ask(c.token, *c.args);
    EXPECT_EQ(0u, a["errorCode"].asUInt()) << a;
    // A served request still fails, with another code, as no NE manager owns the device. The check
    // is therefore for equality with the refusal, not for success.
    EXPECT_EQ(c.refused, a["answer"]["iReturnCode"].asInt64() == kRefused) << a;
    // A missing iReturnCode would read as 0 and so count as not refused above. This makes sure a
    // code was really sent.
    EXPECT_TRUE(a["answer"].isMember("iReturnCode")) << a;
  }
}

TEST_P(GatehouseTrust, TheFtpServerTestNeedsItsRight) {
  const std::string plain = UserTokenFile("plain", {});
  const std::string tester = UserTokenFile("tester", {{"201", "320", "-1", "4193210"}});
  // A user name the test refuses before it connects anywhere (0x42000042).
  const std::vector<std::string> test = {
      "3000", "4193210", "asn_security::AsnTestFtpReq",
      R"({"userID": 1, "ftpInfo": {"ossType": "", "ossDesc": "", "ip": "127.0.0.1", "port": 21, "name": "a:b",
          "password": "", "protocal": 0, "path": "/", "desc": ""}})",
      "asn_security::AsnTestFtpRsp"};
  EXPECT_EQ(kRefused, Nobody(3000, 4193210));
  // Uses the default timeout, unlike the served call below, because the refusal comes before the
  // wait for the system key.
  EXPECT_EQ(kRefused, Ask(plain, test)["answer"]["result"].asInt64());
  // Served: the test decrypts the password with the system key first, which
  // it asks of the management centre (not running here: a minute's wait).
  std::vector<std::string> slow = {"--timeout", "90"};
  // The option has to precede the positional arguments, so the list starts with it and the request
  // is appended.
  slow.insert(slow.end(), test.begin(), test.end());
  // An error from the FTP test itself, different from kRefused, proves that the request got past
  // the rights check.
  EXPECT_EQ(0x42000042, Ask(tester, slow)["answer"]["result"].asInt64());
}

// Asks with a user who holds every right, so a refusal cannot be put down to a missing one: these
// commands depend on the kind of caller.
TEST_P(GatehouseTrust, ServerOnlyCommandsRefuseEveryUser) {
  const std::string everything = UserTokenFile("everything", {{"-1", "-1", "-1", "-1"}}, {"7707"});
  struct Case {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"the private RSA key",
       {"3000", "4193199", "asn_security::AsnGetRsaKeyReq", R"({"userID": 1})", "asn_security::AsnGetRsaKeyRsp"}},
      {"FTP account names",
       {"3000", "4193197", "asn_frame::AsnNameList", R"([{"name": "appname", "value": "gatehouse-trust-backup"}])",
        "asn_frame::AsnNameList"}},
      {"an FTP application registration",
       {"--tm", "2", "3000", "11538236", "qcommonftpaccount::QAsnFTPAppInfoReq",
        R"({"strAppName": "gatehouse-trust-backup", "ftpAccountList": ["a"], "bAllowModify": true, "bAllowMulti": false})",
        "qcommonftpaccount::QAsnFTPAppInfoRsp"}},
      {"an NE ACL rule",
       {"3000", "4193203", "asn_security::AsnPortTrunkReq", R"({"ip": "10.77.0.7", "portList": "22"})",
        "asn_security::AsnPortTrunkRsp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Json::Value a = Ask(everything, c.args);
    // Here the refusal is in errorCode, not in a result field of the typed reply. The cast gives
    // both sides the same unsigned type for the comparison.
    EXPECT_EQ(static_cast<Json::UInt>(kRefused), a["errorCode"].asUInt()) << a;
    // No key part or account leaves with a refusal.
    EXPECT_EQ(std::string::npos, a.toStyledString().find("modulus")) << a;
  }
  // Plug-and-play data of an NE manager asked with a user's token: dropped,
  // nothing is answered.
  std::string out;
  // The expected outcome is silence, so the call runs into its timeout. Five seconds keep that
  // wait short.
  Call(everything,
       {"--timeout", "5", "3000", "4193186", "AsnGetPnpComReq",
        R"({"neID": 7, "resID": {"domain": "d", "devSerials": "s", "resType": 0, "resName": "GatehouseTrustR"}, "devVersion": "V"})",
        "AsnGetPnpComRsp"},
       out);
  // Looks for JSON answers rather than empty output, since the tool may still print a message
  // about the timeout.
  EXPECT_TRUE(Answers(out).empty()) << out;
  // Without a token, 4193186 does return the refusal code, whereas the same command with a user's
  // token gets no answer.
  for (uint32_t code : {4193199u, 4193197u, 4193203u, 4193186u}) EXPECT_EQ(kRefused, Nobody(3000, code)) << code;
}

// A file reported by an NE manager is recorded as reported, but the check of
// plug-and-play data hands out only files of the plug-and-play folders: not
// the install's key file, neither by its path nor through "..".
TEST_P(GatehouseTrust, TheCheckOfPnpDataReadsOnlyFilesOfThePnpFolders) {
  const std::string inside = m_root + "var/pnp/ne/in.bin";
  std::filesystem::create_directories(m_root + "var/pnp/ne");
  tolva_test::WriteFile(inside, "plug-and-play bytes");
  // Kept for the last check, which searches the raw output for its first line. One line is enough
  // and necessary, as JSON output writes line breaks as escapes and a text of several lines would
  // not match.
  const std::string key = Contents(KeyFile());
  ASSERT_FALSE(key.empty());
  Json::Value table;
  table["pnp"]["progress"].append(100);
  // One permitted file and two routes to the same key file. All three are reported together, so
  // the answer must filter within one list rather than accept or refuse it whole.
  for (const std::string& f : {inside, KeyFile(), m_root + "var/pnp/../../etc/keys/tolva.key"})
    table["pnp"]["files"].append(f);
  ASSERT_TRUE(StartNeManager(table.toStyledString())) << Contents(m_dir.File("nemgr.out"));

  const std::string plain = UserTokenFile("plain", {});
  const std::string reader = UserTokenFile("pnpreader", {{"201", "331", "-1", "4193192"}});
  // The NE manager's request, which the stand-in relays to 3000 as its own;
  // asked by this (server) process.
  AsnGetPnpComReq req;
  req.neID.Set(41);
  req.resID->domain.Set("d");
  req.resID->devSerials.Set("s");
  req.resID->resType.Set(9);
  req.resID->resName.Set("GatehouseTrustPnp");
  // The reserve field is created before it is set, unlike the fields above, which are set
  // directly.
  req.resID->reserve.GetOrCreate()->Set("r");
  req.devVersion.Set("V1");
  AsnGetPnpComRsp rsp;
  // A value the success check does not accept, so the 0 expected below must come from the reply
  // and not from an untouched field.
  rsp.iResult.Set(-7);
  // Success takes two checks: the return value tells that the exchange worked, iResult what the
  // other side decided.
  ASSERT_EQ(0, CAsnPhyCmd::Exec(4193186, req, rsp, CProcID(2301, m_nemgrHandle), 30))
      << Contents(m_dir.File("nemgr.log"));
  ASSERT_EQ(0, rsp.iResult.Value());
  std::string out;
  // The log entry can come after Exec has returned, so it is waited for. Asking for the check
  // earlier could find the files not yet processed.
  ASSERT_TRUE(
      WaitFor([&] { return Contents(m_dir.File("nemgr.log")).find("\"code\":4193190") != std::string::npos; }, 60000))
      << Contents(m_dir.File("nemgr.log"));
  EXPECT_NE(std::string::npos, Contents(m_dir.File("nemgr.log")).find("\"iResult\":0"));

  // The request's own pnpFileList is empty, so the files in the answer come from what process 3000
  // holds, not from paths the user supplied.
  const std::vector<std::string> check = {
      "--answers",         "1", "3000", "4193192", "AsnClientGetPnpReq", R"({"userID": 1, "pnpFileList": []})",
      "AsnClientGetPnpRsp"};
  EXPECT_EQ(kRefused, Nobody(3000, 4193192));
  Json::Value refused = Ask(plain, check);
  EXPECT_EQ(kRefused, refused["answer"]["iResult"].asInt64()) << refused;
  // A refusal must not only carry the code but also leave the file list empty.
  EXPECT_EQ(0u, refused["answer"]["pnpFileList"].size()) << refused;

  // Uses Call instead of Ask because the number of packets and the raw output are both checked
  // below.
  ASSERT_EQ(0, Call(reader, check, out)) << out;
  const std::vector<Json::Value> packets = Answers(out);
  ASSERT_EQ(1u, packets.size()) << out;
  const Json::Value& p = packets[0]["answer"];
  EXPECT_EQ(0, p["iResult"].asInt64()) << out;
  // One of the three reported files is left; both routes to the key file are gone.
  ASSERT_EQ(1u, p["pnpFileList"].size()) << out;
  // The name is given relative to the install's var folder: var/pnp/ne/in.bin under the root
  // becomes pnp/ne/in.bin.
  EXPECT_EQ("pnp/ne/in.bin", p["pnpFileList"][0]["fileName"].asString());
  EXPECT_EQ("plug-and-play bytes", p["pnpFileList"][0]["fileContent"].asString());
  // The key file's bytes are nowhere in the answer.
  EXPECT_EQ(std::string::npos, out.find(key.substr(0, key.find('\n')))) << out;
}

// Each test runs once per back end, with the parameter as the end of its name, as in
// Backends/GatehouseTrust.TheFtpServerTestNeedsItsRight/sqlite. GoogleTest accepts letters, digits
// and underscores there, so a new parameter has to keep to these or be converted.
INSTANTIATE_TEST_SUITE_P(Backends, GatehouseTrust, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
