// The command table in a real device access process (3000): the management
// centre stand-in (3001) names the owners (or the centre process with the NE
// manager centre itself, ForwardingThroughTheCentre), two NE manager stand-ins (2301,
// 2302) answer and note what they receive; this process is the client
// (3003), sending with a user token or, as a server process, without one.
// SQLite and PostgreSQL.
#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "AsnCodec.h"
#include "CAsnCmd.h"
#include "CmdMSG.h"
#include "DbTestEnv.h"
#include "FTPAccountIF.h"
#include "HubkeepFrame.h"
#include "ModuleTestSupport.h"
#include "NeAcl.h"
#include "RelaywickCommon.h"
#include "RestPeer.h"
#include "SnmpdPeer.h"
#include "SshFingerprintStore.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "WardenDevice.h"
#include "WardenFtpAccount.h"
#include "WardenGatehouse.h"
#include "WardenLink.h"
#include "WardenSecurity.h"
#include "WardenTransport.h"
#include "ZETOAESCipher.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "ZetoRestCaller.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "asnemsif.h"
#include "asntopo.h"
#include "udao.h"

namespace {

using warden_test::TheTransport;

// Starts a device access process, a directory of owners and two NE managers as child processes,
// sends commands through the message transport and checks both the answers and what the NE
// managers wrote to their logs. SetUp brings the processes up first, because the handles in their
// ready files go into the routing data. Send waits for an answer and Notify does not, so tests of
// one-way commands poll with WaitNoted and WaitLogged. Tests change the NE managers' answers by
// rewriting a JSON file. The derived fixtures set flags in their constructors or override
// BeforeStart, which SetUp then acts on.
bool WaitFor(const std::string& file, int ms = 20000) {
  for (int i = 0; i < ms / 25 && !tolva_test::FileExists(file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  return tolva_test::FileExists(file);
}

// The add of a device of `type` at the SNMP v1 agent on 127.0.0.1:`port`.
AsnAddSnmpDevReq SnmpV1AddRequest(int type, int port, const char* community = "public") {
  AsnAddSnmpDevReq r;
  r.strDevIP.Set("127.0.0.1");
  r.oDevTypeSet.GetOrCreate()->Append()->iDevTypeID.Set(type);
  AsnSnmpPara* p = r.oSnmp.GetOrCreate();
  p->iVersion.Set(1);
  p->szGetCommunity.Set(community);
  p->iPort.Set(port);
  p->iTimeout.Set(30);
  return r;
}

// One object holds the whole installation of one test: its directory, its HTTP peers and its child
// processes. The test parameter is the back end's name, which chooses the database and is also
// added to user names.
class Forwarding : public ::testing::TestWithParam<std::string> {
 protected:
  // The order matters: the deployment file and key path come first, then the tables and files the
  // processes need, then the centre and the NE managers, then the process under test, and last the
  // owner table with the handles learned on the way.
  void SetUp() override {
    ASSERT_TRUE(TheTransport().ok);
    m_deploy = m_dir.File("deploy.json");
    tolva_test::LoadDbDeployFile(m_deploy, GetParam(), m_dir.Path() + "/db",
                                 R"("nats": {"url": ")" + TheTransport().nats.Url() + R"("}, "rest": {"url": ")" +
                                     m_rest.BaseUrl() + R"("}, "web": {"bind": "127.0.0.1", "port": )" +
                                     std::to_string(m_webPort) +
                                     R"(}, "processes": {"gatehouse": {"IR": {"ip": "127.0.0.1", "port": )" +
                                     std::to_string(m_ir.Port()) + "}}}");
    // A skip or a fatal failure inside the called helper only returns from that helper, so SetUp
    // has to ask for it here or it would start processes without a deployment.
    if (IsSkipped() || HasFatalFailure()) return;
    // The children get the same path in TOLVA_KEY_FILE, so the tokens and cipher texts made in
    // this process and in theirs rest on one key file.
    ZetoKeyStore::Instance().SetPath(m_dir.File("keys/tolva.key"));
    ASSERT_EQ(0, Warden::CreateSshFingerprintTable());
    const std::vector<std::string> common{"APP_CONF_FILE=" + m_deploy, "APP_ROOT=" + m_dir.Path(),
                                          "TOLVA_KEY_FILE=" + m_dir.File("keys/tolva.key"),
                                          "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir(),
                                          "TOLVA_TRUSTED_CA=" + m_ir.CertFile(), "FILE_PUB_ROOT=" + m_dir.File("pub")};
    // The table starts out empty since the handles that belong in it are known only after the NE
    // managers have written their ready files.
    WriteTables("{}");
    BeforeStart();
    // The module's shipped command table, which judges its users' rights.
    ASSERT_TRUE(tolva_test::InstallPackageFiles(m_dir.Path(), {"rtsp/warden/etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp"}));
    std::filesystem::create_directories(m_dir.File("log"));
    auto env = [&](std::vector<std::string> more) {
      // The shared settings are put behind the process's own. Since a later entry holds, a process
      // cannot replace a shared setting through this helper; StartCentre appends its own
      // deployment file afterwards for that reason.
      more.insert(more.end(), common.begin(), common.end());
      return more;
    };
    // The simulated centre and the centre process both run as m_mc and both report in mc.ready, so
    // the waiting below and TearDown need not tell them apart.
    if (!m_centre) {
      ASSERT_TRUE(m_mc.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "mc", "simmc"},
                             env({"SIMMC_TABLES=" + m_dir.File("mc.json"), "SIMMC_READY=" + m_dir.File("mc.ready")}),
                             m_dir.File("mc.out")));
    }
    // Each NE manager has a log and a ready file named by its process number, 2301 or 2302, but
    // both read their answers from nemgr.json, so one NemgrAnswers call changes both.
    for (int i = 0; i < 2; ++i) {
      const std::string n = std::to_string(2301 + i);
      ASSERT_TRUE(m_nemgr[i].Start({tolva_test::BinaryPath("tolva-launch"), "--name", "nemgr", "simnemgr"},
                                   env({"SIMNEMGR_PROC=" + n, "SIMNEMGR_LOG=" + m_dir.File(n + ".log"),
                                        "SIMNEMGR_TABLE=" + m_dir.File("nemgr.json"),
                                        "SIMNEMGR_READY=" + m_dir.File(n + ".ready")}),
                                   m_dir.File(n + ".out")));
    }
    if (m_centre) StartCentre(env(std::vector<std::string>{}));
    // StartCentre's assertions end only StartCentre; without this test SetUp would go on to start
    // the device access process with no centre.
    if (HasFatalFailure()) return;
    std::vector<std::string> boot{"SVCBOOT_PROC=3000", "SVCBOOT_MODULES=warden",
                                  "SVCBOOT_READY=" + m_dir.File("3000.ready"), "_APP_LOG_DIR=" + m_dir.File("log")};
    // The clock file does not exist yet at this point; ClockAt writes it when a test first moves
    // the time.
    if (m_manualClock) boot.push_back("SVCBOOT_CLOCK=" + m_dir.File("clock"));
    if (m_web) boot.push_back("SVCBOOT_WEB=1");
    ASSERT_TRUE(m_proc.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "gatehouse", "svctestboot"}, env(boot),
                             m_dir.File("3000.out")));
    // Every process must have reported before a handle is read below. On a time-out the message
    // carries the output of the device access process and of the centre, where the cause is most
    // likely to be found.
    for (const char* f : {"mc.ready", "2301.ready", "2302.ready", "3000.ready"})
      ASSERT_TRUE(WaitFor(m_dir.File(f), 60000)) << f << tolva_test::ReadFile(m_dir.File("3000.out"))
                                                  << tolva_test::ReadFile(m_dir.File("mc.out"));
    // The ready file holds the handle of the started process. Msg writes it into each command as
    // the destination next to process number 3000.
    m_handle = static_cast<uint16_t>(std::stoi(tolva_test::ReadFile(m_dir.File("3000.ready"))));
    for (int i = 0; i < 2; ++i)
      m_nemgrHandle[i] = std::stoi(tolva_test::ReadFile(m_dir.File(std::to_string(2301 + i) + ".ready")));
    // Devices 7 and 9 belong to 2301, 8 to 2302; 99 is unknown.
    std::ostringstream t;
    // Creating is routed by type: 30 and 45 go to 2301 and 31 goes to 2302. A test can therefore
    // tell from the log which type made the choice. With m_centre set the file is written as well,
    // but only the simulated centre was given its path.
    t << R"({"devices": [)"
      << R"({"devId": 7, "neType": 1, "managers": [{"procId": 2301, "handle": )" << m_nemgrHandle[0] << "}]},"
      << R"({"devId": 9, "neType": 1, "managers": [{"procId": 2301, "handle": )" << m_nemgrHandle[0] << "}]},"
      << R"({"devId": 8, "neType": 1, "managers": [{"procId": 2302, "handle": )" << m_nemgrHandle[1] << "}]}"
      << R"(], "createRoutes": {"30": [{"procId": 2301, "handle": )" << m_nemgrHandle[0] << R"(}], )"
      << R"("31": [{"procId": 2302, "handle": )" << m_nemgrHandle[1] << "}], "
      << R"("45": [{"procId": 2301, "handle": )" << m_nemgrHandle[0] << "}]}}";
    tolva_test::WriteFile(m_dir.File("mc.json"), t.str());
    // An empty object scripts no special answers; tests that need a code, a silence or an
    // undecodable body replace it and put it back when they go on.
    NemgrAnswers("{}");
  }
  void TearDown() override {
    // The device access process is stopped before the NE managers and the centre it talks to. A
    // child that was not started, as after a skipped SetUp, has no process id and is passed over.
    for (tolva_test::ChildProcess* p : {&m_proc, &m_nemgr[0], &m_nemgr[1], &m_mc})
      if (p->Pid() > 0) {
        p->Signal(SIGTERM);
        // Each child must end by itself with exit code 0 within ten seconds of SIGTERM, so a hang
        // or crash at shutdown fails the test too.
        EXPECT_EQ(0, p->Wait(10000));
      }
    // The key store is one instance for the whole test program, while the path set in SetUp lies
    // in this test's temporary directory, so it must not outlive the test.
    ZetoKeyStore::Instance().SetPath("");
  }
  // The centre process with the NE manager centre, the owners recorded in its
  // IS service's tables: 7 and 9 of 2301, 8 of 2302; types 30 and 31 created
  // by one each.
  void StartCentre(const std::vector<std::string>& env) {
    // The handles go into neam.json before the centre starts, so the NE managers are awaited here
    // already and not only in SetUp's loop.
    for (int i = 0; i < 2; ++i) {
      const std::string n = std::to_string(2301 + i);
      ASSERT_TRUE(WaitFor(m_dir.File(n + ".ready"))) << tolva_test::ReadFile(m_dir.File(n + ".out"));
      m_nemgrHandle[i] = std::stoi(tolva_test::ReadFile(m_dir.File(n + ".ready")));
    }
    std::string out;
    // The steps build on one another: tolva-dbinit creates the centre's tables, tolva-neamload
    // fills them with devices and managers, and only then is the centre started.
    tolva_test::WriteFile(m_dir.File("dbinit.list"), "MCDB HubkeepDAO::CreateTables__ExecSql\n");
    ASSERT_EQ(0, tolva_test::RunToEnd({tolva_test::BinaryPath("tolva-dbinit"), "--conf", m_deploy, "--list",
                                       m_dir.File("dbinit.list"), "--sql", tolva_test::LibraryDir() + "/sql"},
                                      env, m_dir.File("dbinit.out"), 60000, out))
        << out;
    // The same ownership as in the simulated centre's table: devices 7 and 9 of 2301, device 8 of
    // 2302. The devTypes lists take the place of createRoutes, with type 30 at 2301 and 31 at
    // 2302.
    const std::string a = std::to_string(m_nemgrHandle[0]), b = std::to_string(m_nemgrHandle[1]);
    tolva_test::WriteFile(m_dir.File("neam.json"),
                          R"({"nes": [{"neID": 7, "devType": 1, "ownerType": 2301, "ownerHandle": )" + a + "}, " +
                              R"({"neID": 9, "devType": 1, "ownerType": 2301, "ownerHandle": )" + a + "}, " +
                              R"({"neID": 8, "devType": 1, "ownerType": 2302, "ownerHandle": )" + b + "}], " +
                              R"("managers": [{"ownerType": 2301, "ownerHandle": )" + a + R"(, "devTypes": [1, 30]}, )" +
                              R"({"ownerType": 2302, "ownerHandle": )" + b + R"(, "devTypes": [1, 31]}]})");
    ASSERT_EQ(0, tolva_test::RunToEnd({tolva_test::BinaryPath("tolva-neamload"), "--conf", m_deploy,
                                       m_dir.File("neam.json")},
                                      env, m_dir.File("neamload.out"), 60000, out))
        << out;
    // The centre reaches its IS service on a web port of its own.
    const int web = tolva_test::FreePort();
    // The web port and the REST address of this second file name the same port, so the centre's
    // REST calls come back to its own web server. In m_deploy the REST address leads to the m_rest
    // peer instead.
    const std::string conf = m_dir.File("mc-deploy.json");
    ASSERT_EQ("", tolva_test::WriteDbDeployFile(conf, GetParam(), m_dir.Path() + "/db",
                                                R"("nats": {"url": ")" + TheTransport().nats.Url() +
                                                    R"("}, "web": {"bind": "127.0.0.1", "port": )" +
                                                    std::to_string(web) + R"(}, "rest": {"url": "http://127.0.0.1:)" +
                                                    std::to_string(web) + R"("})"));
    std::vector<std::string> mcEnv = env;
    mcEnv.push_back("APP_CONF_FILE=" + conf);  // the later one holds
    mcEnv.push_back("MCHUBKEEP_READY=" + m_dir.File("mc.ready"));
    ASSERT_TRUE(m_mc.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "mc", "mchubkeep"}, mcEnv,
                           m_dir.File("mc.out")));
  }
  void WriteTables(const std::string& json) { tolva_test::WriteFile(m_dir.File("mc.json"), json); }
  void NemgrAnswers(const std::string& json) { tolva_test::WriteFile(m_dir.File("nemgr.json"), json); }
  // A user (without rights unless given, each OTID OSTID OID CMD, and
  // managing `devices`): its token, of client terminal 10.1.2.3.
  std::string Token(const std::string& name, const std::vector<ZetoRight>& rights = {},
                    const std::vector<uint32_t>& devices = {}) {
    uint32_t id = 0;
    // The back end's name makes the user name differ between the runs, for example "nobodysqlite"
    // and "nobodypostgresql". A test must still choose a different name for each user it adds.
    EXPECT_EQ(0, ZetoGetSecStore().AddUser(name + GetParam(), id));
    for (const ZetoRight& r : rights) EXPECT_EQ(0, ZetoGetSecStore().AddRight(id, r));
    for (uint32_t d : devices) EXPECT_EQ(0, ZetoGetSecStore().AddDevice(id, d));
    std::string t;
    EXPECT_EQ(0, ZETOsm::IssueToken(id, "10.1.2.3", 3600, t));
    return t;
  }
  // Builds the command for both Send and Notify; the two differ only in the call that sends it,
  // not in the message kind.
  CmdMSG* Msg(uint32_t code, const AsnType& req, const std::string& token) {
    std::string enc;
    EXPECT_TRUE(AsnEncode(req, enc));
    CmdMSG* m = ZetoMakeCmdMsg(enc.data(), enc.size());
    // An empty token leaves both the token and the terminal unset, and the command then counts as
    // one of a server process.
    if (!token.empty()) {
      // From the client terminal the tokens are issued for.
      const uint8_t client[4] = {10, 1, 2, 3};
      // The four bytes are copied as they stand, so the address lies in memory in the order 10, 1,
      // 2, 3 whatever the byte order of the machine.
      std::memcpy(&m->m_ulEventId, client, sizeof client);
      ZetoMsgSetToken(m, token);
    }
    m->m_ulCmdCode = code;
    m->m_usDstProcId = 3000;
    m->m_usDstHandle = m_handle;
    m->m_ucDstTmId = 1;
    m->m_ucKind = ZETO_MSG_SYN_REQ;
    return m;
  }
  // A waiting command; false when no answer came.
  // The answer's error code is kept in m_lastError.
  bool Send(uint32_t code, const AsnType& req, AsnType& rsp, const std::string& token = "") {
    CmdMSG* answer = nullptr;
    const bool sent = ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(Msg(code, req, token), answer, 30);
    // Set before the early return so that a test can tell a refusal from silence: a refusal leaves
    // the answer's error code here, and no answer at all leaves 0xFFFFFFFF. The result alone
    // cannot, since false stands for a failed send, a missing answer and a body that does not
    // decode.
    m_lastError = answer != nullptr ? ZetoMsgGetErrorCode(answer) : 0xFFFFFFFFu;
    if (!sent || answer == nullptr) {
      // Deleting a null pointer does nothing, so this one line also frees an answer that came with
      // a failed send.
      delete answer;
      return false;
    }
    // The body belongs to the answer, so it is decoded before the answer is deleted. The result is
    // false when the body is not of the type asked for, as with a refused client's command.
    bool ok = AsnDecode(rsp, reinterpret_cast<const char*>(answer->Body()), static_cast<long>(answer->BodyLen()));
    delete answer;
    return ok;
  }
  uint32_t m_lastError = 0;
  // A notice: sent, no answer awaited.
  void Notify(uint32_t code, const AsnType& req, const std::string& token = "") {
    EXPECT_EQ(0, ZetoAppMgr::Instance()->ZetoSendAsynMsgToMDP(Msg(code, req, token)));
  }
  // The commands a stand-in noted.
  std::vector<Json::Value> Noted(int which, uint32_t code = 0) {
    // The log is read anew on each call, one JSON object a line. A log that is not there yet gives
    // an empty list.
    std::ifstream in(m_dir.File(std::to_string(2301 + which) + ".log"));
    std::vector<Json::Value> out;
    std::string line;
    while (std::getline(in, line)) {
      Json::Value v;
      std::istringstream s(line);
      // A line that does not parse, such as one still being written, is left out here and counted
      // by a later call once it is whole.
      if (!Json::parseFromStream(Json::CharReaderBuilder(), s, &v, nullptr)) continue;
      // Code 0 asks for the commands of every code.
      if (code == 0 || v["code"].asUInt() == code) out.push_back(v);
    }
    return out;
  }
  // Waits until the stand-in noted `count` commands of the code.
  bool WaitNoted(int which, uint32_t code, size_t count) {
    // 400 rounds of 25 ms wait about ten seconds of real time. More notes than asked for also
    // satisfy the wait, so tests that need an exact number compare the size afterwards.
    for (int i = 0; i < 400; ++i) {
      if (Noted(which, code).size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  // The process's output and its log files below the application root.
  std::string AllLogs() {
    // The captured output is added by itself because 3000.out lies directly in the test directory
    // and the path test below looks for "/log".
    std::string all = Out();
    for (const auto& e : std::filesystem::recursive_directory_iterator(m_dir.Path()))
      if (e.is_regular_file() && e.path().string().find("/log") != std::string::npos)
        all += tolva_test::ReadFile(e.path().string());
    return all;
  }
  // Waits until the process logged the text `count` times. The log worker
  // writes about once a second of the process's clock: a manual one is moved
  // on a second at a time while the test waits.
  bool WaitLogged(const std::string& text, size_t count = 1) {
    for (int i = 0; i < 400; ++i) {
      const std::string all = AllLogs();
      size_t n = 0;
      for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
      if (n >= count) return true;
      // Every twentieth round, after about half a second, the clock goes on by one second: 20
      // steps in 400 rounds. A test that depends on an exact time must therefore set the clock
      // itself after waiting here.
      if (m_manualClock && i % 20 == 19) ClockAt(m_clockAt + 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  std::string Out() { return tolva_test::ReadFile(m_dir.File("3000.out")); }
  // Moves the device access process's manual clock to `seconds` after its start.
  void ClockAt(int seconds) {
    // The position is remembered so that WaitLogged can move on from it instead of setting the
    // clock back.
    m_clockAt = seconds;
    tolva_test::WriteFile(m_dir.File("clock.tmp"), std::to_string(seconds) + "\n");
    // The value is written to another name and renamed into place, because a rename replaces the
    // file in one step and the process cannot read a half-written number.
    std::filesystem::rename(m_dir.File("clock.tmp"), m_dir.File("clock"));
  }

  // An announcement to the device access process's deploy resource: the HTTP status.
  // A pub-file announcement of the platform's publication service, a server
  // process: this one, with its service token.
  int Announce(const std::string& body) {
    // The request body goes through a file, and the output file takes curl's status text.
    const std::string in = m_dir.File("announce.json"), code = m_dir.File("announce.code");
    tolva_test::WriteFile(in, body);
    std::string out;
    // The signature covers the method, the path and the body, so all three must be the ones really
    // sent. That is why the path is spelled alike in both places and the file goes out with
    // --data-binary, which leaves line ends as they are.
    tolva_test::RunToEnd(
        {"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "-X", "PUT", "-H", "Content-Type: application/json",
         "-H",
         std::string(kZetoRestServiceTokenHeader) + ": " +
             ZetoRestSignature("PUT", "/rest/gatehouse/v1/deploy/pub-files", body),
         "--data-binary",
         "@" + in, "http://127.0.0.1:" + std::to_string(m_webPort) + "/rest/gatehouse/v1/deploy/pub-files"},
        {}, code, 30000, out);
    // curl prints only the status, since the body goes to /dev/null. Without a connection it
    // prints 000, which becomes 0 and so differs from each HTTP status.
    return std::atoi(out.c_str());
  }

  // What the installation holds before the processes start.
  virtual void BeforeStart() {}

  bool m_centre = false;       // the owners from the NE manager centre, not the stand-in
  bool m_manualClock = false;  // the device access process on a manual clock
  int m_clockAt = 0;           // where ClockAt last moved it
  bool m_web = false;          // and with its web server
  // The directory is declared before the peers because their initialisers use its path. Members
  // are destroyed in reverse order, so it also outlives the peers and the children that work in
  // it.
  tolva_test::TempDir m_dir;
  std::string m_deploy;
  uint16_t m_handle = 0;
  int m_nemgrHandle[2] = {0, 0};
  tolva_test::ChildProcess m_mc, m_nemgr[2], m_proc;
  tolva_sim::RestPeer m_rest{false, m_dir.Path()};
  tolva_sim::RestPeer m_ir{true, m_dir.Path()};  // the resource service
  // Chosen when the fixture is built, since SetUp writes the port into the deployment file and
  // Announce sends to it later.
  int m_webPort = tolva_test::FreePort();
};

// The owners named by the NE manager centre itself.
class ForwardingThroughTheCentre : public Forwarding {
 protected:
  // The flag must be set before SetUp runs, as SetUp decides by it which centre to start.
  ForwardingThroughTheCentre() { m_centre = true; }
};

// The device access process on a manual clock, with its web server.
class ForwardingUnderControl : public Forwarding {
 protected:
  ForwardingUnderControl() {
    // Both are read while SetUp puts together the environment of the device access process, so
    // setting them in a test body would come too late.
    m_manualClock = true;
    m_web = true;
  }
};

// The platform published a NeAccess file before the device access process
// started; no announcement follows.
class ForwardingWithPublishedFilter : public Forwarding {
 protected:
  void BeforeStart() override {
    // The directory lies below m_dir's "pub", which the processes get as FILE_PUB_ROOT.
    std::filesystem::create_directories(m_dir.File("pub/gatehouse/conf"));
    // Only 45 is an entry; the line with 46 is a comment, so the test can use 46 as a type outside
    // the filter.
    tolva_test::WriteFile(m_dir.File("pub/gatehouse/conf/NeAccess_1.cfg"), "45\n# 46\n");
  }
};

// Follows commands that wait for the owner: its answer comes back unchanged, a failed look-up or
// an undecodable answer becomes a code other than 0, and commands 52 and 96 have conditions of
// their own.
TEST_P(Forwarding, WaitingCommandsAnswerWithTheOwnersResponse) {
  AsnRefreshDevReq refresh;
  refresh.iDevID.Set(8);
  AsnTopoRespMsg r;
  ASSERT_TRUE(Send(104, refresh, r)) << Out();
  EXPECT_EQ(0, r.iReturnCode.Value());
  ASSERT_TRUE(r.strErrInfo.get() != nullptr);
  // The answer text holds the number and handle of the NE manager that wrote it, so it shows that
  // device 8 was routed to 2302 and not merely that somebody answered.
  EXPECT_EQ("nemgr 2302/" + std::to_string(m_nemgrHandle[1]), r.strErrInfo->str());
  // The owner's code comes back as it is.
  NemgrAnswers(R"({"returnCode": {"104": 77}})");
  AsnTopoRespMsg coded;
  ASSERT_TRUE(Send(104, refresh, coded));
  EXPECT_EQ(77, coded.iReturnCode.Value());
  // Unknown device, an answer that does not decode.
  for (int dev : {99}) {
    refresh.iDevID.Set(dev);
    AsnTopoRespMsg failed;
    ASSERT_TRUE(Send(104, refresh, failed));
    EXPECT_NE(0, failed.iReturnCode.Value()) << dev;
    // The missing text shows that no NE manager answered: the code comes from the failed look-up
    // of device 99.
    EXPECT_TRUE(failed.strErrInfo.get() == nullptr);
  }
  NemgrAnswers(R"({"garbage": [104]})");
  // Device 7 has an owner, so this failure comes from the body and not from the look-up.
  refresh.iDevID.Set(7);
  AsnTopoRespMsg garbled;
  ASSERT_TRUE(Send(104, refresh, garbled));
  EXPECT_NE(0, garbled.iReturnCode.Value());
  NemgrAnswers("{}");

  // 52: one device only.
  AsnQueryDevZoneInfoReq two;
  two.Append()->Set(7);
  two.Append()->Set(8);
  AsnQueryDevZoneInfoRsp refused;
  ASSERT_TRUE(Send(52, two, refused));
  EXPECT_EQ(0x3FFFFFB, refused.iResult.Value());
  AsnQueryDevZoneInfoReq one;
  one.Append()->Set(8);
  AsnQueryDevZoneInfoRsp zone;
  ASSERT_TRUE(Send(52, one, zone));
  EXPECT_EQ(0, zone.iResult.Value());
  ASSERT_EQ(1u, zone.oZonInfoLst.Count());
  EXPECT_EQ(8, zone.oZonInfoLst.At(0)->iDevID.Value());
  // Devices 7 and 8 have different owners, yet 2302 has one note and 2301 none, so the query for
  // both was forwarded to neither.
  EXPECT_EQ(1u, Noted(1, 52).size());
  EXPECT_TRUE(Noted(0, 52).empty());

  // 96: servers only; a client's command is answered untouched.
  AsnUpdateDevZoneInfoReq set;
  set.oDevZonInfo->iDevID.Set(9);
  NemgrAnswers(R"({"returnCode": {"96": 3}})");
  AsnResultRsp fromClient;
  // Send is false because the refusal carries no body of the response type; the code checked next
  // tells it from a time-out.
  EXPECT_FALSE(Send(96, set, fromClient, Token("zoner")));
  EXPECT_EQ(static_cast<uint32_t>(ZETO_ERR_CALLER_REFUSED), m_lastError) << "answered as a refusal";
  EXPECT_TRUE(WaitLogged("CMD:96 not from server,please Check !")) << AllLogs();
  EXPECT_TRUE(Noted(0, 96).empty());
  AsnResultRsp fromServer;
  ASSERT_TRUE(Send(96, set, fromServer));
  EXPECT_EQ(3, fromServer.result.Value());
  // One note from 2301, the owner of 9, belongs to the server's command; the client's had left
  // none.
  ASSERT_EQ(1u, Noted(0, 96).size());
}

// The first half ties the stored host keys to the outcome of a delete, the second the forwarding
// to the user's rights. Notes at 2301 are counted throughout, so a delete forwarded by mistake
// shows in the next check.
TEST_P(Forwarding, DeleteCarriesTheClientAndKeepsFingerprintsOfARefusedDelete) {
  dao::CSqlSession s;
  for (int dev : {7, 8}) {
    dao::CExecResult rows;
    ASSERT_TRUE(s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY,
                                       "insert into MCDB..tbl_SshFingerprint (DevID, DevIP, Fingerprint, NewFingerprint) "
                                       "values (" + std::to_string(dev) + ", '10.0.0." + std::to_string(dev) +
                                           "', 'SHA256:k', '--')",
                                       dao::no_param, rows)
                    .IsOK());
  }
  // Counts the stored rows of one device: 1 while its host key is kept, 0 once it is removed.
  auto fingerprints = [&](int dev) {
    std::vector<SshFingerprintRecord> rows;
    EXPECT_EQ(0, Warden::GetFingerprints({dev}, rows));
    return rows.size();
  };
  // 2302 refuses the delete of 8: the device stays, so do its host keys.
  NemgrAnswers(R"({"returnCode": {"103": 5}})");
  AsnDelDevReq del;
  del.iDevID.Set(8);
  del.strDevName.Set("ne8");
  AsnTopoRespMsg refused;
  ASSERT_TRUE(Send(103, del, refused)) << Out();
  EXPECT_EQ(5, refused.iReturnCode.Value());
  // The row goes only after the owner's success. If it were removed before the answer, a device
  // that stays would have lost its known key.
  EXPECT_EQ(1u, fingerprints(8));
  NemgrAnswers("{}");
  del.iDevID.Set(7);
  AsnTopoRespMsg done;
  ASSERT_TRUE(Send(103, del, done));
  EXPECT_EQ(0, done.iReturnCode.Value());
  EXPECT_EQ(0u, fingerprints(7));
  const std::vector<Json::Value> got = Noted(0, 103);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(7, got[0]["devId"].asInt());
  EXPECT_EQ("ne8", got[0]["devName"].asString());
  // The forwarded command names the sender it came from, this test program as process 3003 with
  // its handle, and not the device access process in between.
  EXPECT_EQ(3003, got[0]["client"]["iProcID"].asInt());
  EXPECT_EQ(ZetoGetProcHandle(), got[0]["client"]["iProcHandle"].asInt());
  EXPECT_EQ(0, got[0]["client"]["iIP"].asInt());  // no client token

  // A user without rights: refused before any look-up, nothing forwarded.
  del.iDevID.Set(9);
  AsnTopoRespMsg noRight;
  ASSERT_TRUE(Send(103, del, noRight, Token("nobody")));
  EXPECT_EQ(0x42005079, noRight.iReturnCode.Value());
  // No owner: the look-up's code.
  del.iDevID.Set(99);
  AsnTopoRespMsg noOwner;
  ASSERT_TRUE(Send(103, del, noOwner));
  EXPECT_NE(0, noOwner.iReturnCode.Value());
  // Still the one delete of device 7: neither the user without rights nor the device without owner
  // led to a forwarded command.
  EXPECT_EQ(1u, Noted(0, 103).size());
  // 161 without address.
  AsnTopoIfDelDevByIPAddrReq none;
  AsnTopoRespMsg noIp;
  ASSERT_TRUE(Send(161, none, noIp));
  EXPECT_EQ(0x45312D1A, noIp.iReturnCode.Value());

  // Users deleting device 9 (of 2301): the delete application right (or the
  // device management right on the device) and the device managed; a
  // refusal reaches no NE manager.
  struct Row {
    const char* who;
    std::string token;
    long long code;
    size_t noted;  // deletes 2301 has received then
  };
  // The counts are running totals. They begin at 1 from the delete of device 7, stay there for the
  // two refused users and reach 2 with the last row. The order of the rows is therefore part of
  // the expectation.
  const std::vector<Row> rows = {
      {"a user with the row of 103 only, managing 9", Token("del103", {{201, 332, 0, 103}}, {9}), 0x42005079, 1},
      {"a user with the right, managing 7 only", Token("del7", {{31, 2, 0, 103}}, {7}), 0x42005079, 1},
      {"a user with the right, managing 9", Token("del9", {{31, 2, 0, 103}}, {9}), 0, 2},
  };
  del.iDevID.Set(9);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.who);
    AsnTopoRespMsg answer;
    ASSERT_TRUE(Send(103, del, answer, r.token));
    EXPECT_EQ(r.code, answer.iReturnCode.Value());
    EXPECT_EQ(r.noted, Noted(0, 103).size());
  }
  // The served delete carries the user's client terminal.
  ASSERT_EQ(2u, Noted(0, 103).size());
  EXPECT_EQ(9, Noted(0, 103)[1]["devId"].asInt());
  EXPECT_EQ(0x0A010203, Noted(0, 103)[1]["client"]["iIP"].asInt64());
}

// Commands without an answer are seen only through the NE managers' logs and the process's own
// log, so each step waits for a note or a log text before it compares.
TEST_P(Forwarding, NoticesGoPerOwnerOneWay) {
  // 184: three notices of two owners, each owner's list in order.
  AsnResourceNotifyList notices;
  for (const char* dn : {"NE=7,PTP=1", "NE=8", "NE=9,PTP=2"}) notices.Append()->resDN.Set(dn);
  Notify(184, notices);
  ASSERT_TRUE(WaitNoted(0, 184, 1)) << Out();
  ASSERT_TRUE(WaitNoted(1, 184, 1));
  const Json::Value a = Noted(0, 184)[0]["resDNs"];
  // Devices 7 and 9 both belong to 2301, so their two notices arrive in one command, in the order
  // sent, with the notice for 8 taken out from between them.
  ASSERT_EQ(2u, a.size());
  EXPECT_EQ("NE=7,PTP=1", a[0].asString());
  EXPECT_EQ("NE=9,PTP=2", a[1].asString());
  EXPECT_EQ("NE=8", Noted(1, 184)[0]["resDNs"][0].asString());
  // A DN that does not parse cancels the whole command.
  AsnResourceNotifyList bad;
  bad.Append()->resDN.Set("NE=7");
  // The bad name comes second, after one that could be routed, so the test would catch a command
  // forwarded piece by piece while it is still being parsed.
  bad.Append()->resDN.Set("NE");
  Notify(184, bad);
  EXPECT_TRUE(WaitLogged("!oParser.Parse(oAsnResID)")) << Out();
  // From a client: refused.
  Notify(184, notices, Token("notifier"));
  EXPECT_TRUE(WaitLogged("CMD:184 not from server,please Check !"));

  // 93: an id without owner is left out, the others still go.
  AsnTopoIfRefreshDevSnmpParaReq snmp;
  // The unknown 99 stands between known ids, so the devices after it must survive the failed
  // look-up: 7 and 9 go to 2301 and 8 goes to 2302.
  for (int id : {7, 99, 8, 9}) snmp.Append()->Set(id);
  Notify(93, snmp);
  ASSERT_TRUE(WaitNoted(0, 93, 1));
  ASSERT_TRUE(WaitNoted(1, 93, 1));
  EXPECT_EQ(2u, Noted(0, 93)[0]["devIds"].size());
  EXPECT_EQ(8, Noted(1, 93)[0]["devIds"][0].asInt());

  // 92 to every NE manager; an empty link set to none.
  AsnEmsIfDelLinkReq links;
  Notify(92, links);
  // The log text is the only sign of the empty request; the count of 92 at the end shows that it
  // was not forwarded.
  EXPECT_TRUE(WaitLogged("Error: Gatehouse receive a delete link request, but link set is null."));
  links.oLinkSet.Append()->Set("L1");
  Notify(92, links);
  ASSERT_TRUE(WaitNoted(0, 92, 1));
  ASSERT_TRUE(WaitNoted(1, 92, 1));

  // 90 to the owner of the device in strObjID.
  AsnLinkPort port;
  port.strObjID.Set("8");
  Notify(90, port);
  ASSERT_TRUE(WaitNoted(1, 90, 1));
  EXPECT_EQ("8", Noted(1, 90)[0]["objId"].asString());

  // Everything went exactly once: the refused and cancelled 184s sent nothing.
  EXPECT_EQ(1u, Noted(0, 184).size());
  EXPECT_EQ(1u, Noted(1, 184).size());
  EXPECT_EQ(1u, Noted(0, 92).size());
  EXPECT_TRUE(Noted(0, 90).empty());
}

// The rules are changed by command in the device access process and read here by a direct call of
// get_ACL_ne_rules, so the check does not depend on the command's own answer.
TEST_P(Forwarding, PortTrunkRulesForServersOnly) {
  asn_security::AsnPortTrunkReq req;
  req.ip.Set("10.4.0.1");
  // Blanks after a comma are allowed and a range counts each port in it: 22, 830 and 1000-1002
  // make five ports.
  req.portList.Set("22, 830,1000-1002");
  asn_security::AsnPortTrunkRsp client;
  EXPECT_FALSE(Send(4193203, req, client, Token("trunker")));
  EXPECT_EQ(static_cast<uint32_t>(ZETO_ERR_CALLER_REFUSED), m_lastError) << "answered as a refusal";
  std::vector<int> ports;
  EXPECT_EQ(0, get_ACL_ne_rules("10.4.0.1", ports));
  // The refused client must have left no rule. The read still returns 0, so an address without
  // rules is not an error.
  EXPECT_TRUE(ports.empty());
  asn_security::AsnPortTrunkRsp added;
  ASSERT_TRUE(Send(4193203, req, added));
  EXPECT_EQ(0, added.result.Value());
  EXPECT_EQ(0, get_ACL_ne_rules("10.4.0.1", ports));
  EXPECT_EQ((std::vector<int>{22, 830, 1000, 1001, 1002}), ports);
  struct Case {
    uint32_t code;
    const char* ip;
    const char* ports;
    int want;
  };
  // The cases run in order on one set of rules: the first takes 830 away, so the same request
  // again finds nothing. The bad addresses, the list with a semicolon, the port above 65535 and
  // the backward range are refused.
  const Case cases[] = {
      {4193204, "10.4.0.1", "830", 0},
      {4193204, "10.4.0.1", "830", NEACL_ERR_NOT_FOUND},
      {4193203, "", "", NEACL_ERR_BAD_IP},
      {4193203, "10.4.0.1'; drop table x; --", "22", NEACL_ERR_BAD_IP},
      {4193203, "10.4.0.1", "22;1", NEACL_ERR_BAD_PORTS},
      {4193203, "10.4.0.1", "70000", NEACL_ERR_BAD_PORTS},
      {4193203, "10.4.0.1", "9-3", NEACL_ERR_BAD_PORTS},
      {4193203, "fe80::1", "443", 0},
  };
  for (const Case& c : cases) {
    asn_security::AsnPortTrunkReq r;
    r.ip.Set(c.ip);
    r.portList.Set(c.ports);
    asn_security::AsnPortTrunkRsp rsp;
    ASSERT_TRUE(Send(c.code, r, rsp));
    EXPECT_EQ(c.want, rsp.result.Value()) << c.code << " " << c.ip << " " << c.ports;
  }
  EXPECT_EQ(0, get_ACL_ne_rules("10.4.0.1", ports));
  // The five ports without 830. The refused requests that also named this address, among them one
  // starting with 22, changed nothing.
  EXPECT_EQ((std::vector<int>{22, 1000, 1001, 1002}), ports);
}

TEST_P(Forwarding, MarkersNameEveryRegisteredCode) {
  std::string out;
  // nm lists the symbols the library exports, so the test sees what a loader would see and not
  // what the source declares.
  ASSERT_EQ(0, tolva_test::RunToEnd({"nm", "-D", "--defined-only", tolva_test::LibraryDir() + "/libwarden.so"}, {},
                                    m_dir.File("nm.out"), 30000, out));
  std::set<std::string> markers;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find("cmdcode___");
    // A symbol line holds the address, the type letter and the name. Cutting at the prefix keeps
    // the name alone, and " T " admits only exported functions.
    if (at != std::string::npos && line.find(" T ") != std::string::npos) markers.insert(line.substr(at));
  }
  const std::set<std::string> want{
      "cmdcode___TOPO_CMD_ADD_SNMP_DEV", "cmdcode___11536753", "cmdcode___TOPO_CMD_CREATE_DEV",
      "cmdcode___TOPO_CMD_DEL_DEV", "cmdcode___TOPO_CMD_DELETE_DEV_BY_IPADDR", "cmdcode___TOPO_CMD_REFRESH_NODE_STATUS",
      "cmdcode___52", "cmdcode___TOPO_CMD_UPDATE_ZONEINFO_BY_EMS", "cmdcode___TOPO_CMD_NOTIFY_CREATED_LINK",
      "cmdcode___TOPO_CMD_NOTIFY_DELETED_LINK", "cmdcode___TOPO_CMD_UPDATEATTR_RES_SEND2NB",
      "cmdcode___TOPO_CMD_NOTIFY_DEV_SNMP_CHANGED", "cmdcode___4193210", "cmdcode___4193198", "cmdcode___4193199", "cmdcode___4193202", "cmdcode___11538236", "cmdcode___4193197", "cmdcode___4193203", "cmdcode___4193204",
      "cmdcode___4193227", "cmdcode___4193228"};
  // The sets are compared whole, so a command that is added, removed or renamed in the library
  // needs the same change in the list above.
  EXPECT_EQ(want, markers);
}

TEST_P(Forwarding, AddDeviceGoesToTheNeManagerOfItsDetailType) {
  snmptest::Snmpd snmpd;
  ASSERT_TRUE(snmpd.Start());
  int status = 200;
  // The handler holds a reference to the status variable, so a later assignment in the test
  // switches the service between working and failing without a new handler. The variable must live
  // as long as requests can come.
  m_rest.SetHandler([&status](const tolva_sim::RestPeer::Request& q) {
    tolva_sim::RestPeer::Answer a;
    a.status = status;
    // One peer plays two services, told apart by the path: the detail type as a number, and the
    // product list that translates the name T31 into the type 31.
    if (q.path.find("getdetaildevtype") != std::string::npos) {
      a.body = R"({"iRet": 0, "iDevType": 31})";
    } else {
      a.body = R"({"productNames": [{"feature": [{"featureName": "DevTypeName", "featureValue": "T31"},)"
               R"({"featureName": "DevTypeID", "featureValue": "31"}]}]})";
    }
    return a;
  });
  auto request = [&](const char* community, int type) {
    return SnmpV1AddRequest(type, snmpd.port, community);
  };
  // The detail type (31) picks the NE manager; the request keeps type 30.
  AsnTopoRespMsg made;
  ASSERT_TRUE(Send(100, request("public", 30), made)) << Out();
  EXPECT_EQ(0, made.iReturnCode.Value());
  ASSERT_TRUE(made.strReserveID.get() != nullptr);
  EXPECT_EQ(0u, made.strReserveID->str().find("1.3.6.1.4.1.")) << made.strReserveID->str();
  // Type 30 alone would have gone to 2301; the note at 2302 shows that the detail type 31 made the
  // choice.
  ASSERT_EQ(1u, Noted(1, 100).size());
  EXPECT_EQ(30, Noted(1, 100)[0]["devType"].asInt());
  EXPECT_EQ("", Noted(1, 100)[0]["devName"].asString());  // the forwarded name stays empty
  EXPECT_EQ(3003, Noted(1, 100)[0]["client"]["iProcID"].asInt());
  // A wrong community: the NE manager's failure as it is.
  AsnTopoRespMsg wrong;
  ASSERT_TRUE(Send(100, request("wrong-s3cret", 30), wrong));
  EXPECT_EQ(0x42000050, wrong.iReturnCode.Value());
  // Communities travel, they are never written to the logs.
  EXPECT_EQ(std::string::npos, AllLogs().find("wrong-s3cret"));
  // The type service down: the requested type chooses (30 -> 2301).
  status = 500;
  AsnTopoRespMsg down;
  ASSERT_TRUE(Send(100, request("public", 30), down));
  EXPECT_EQ(0, down.iReturnCode.Value());
  // The first add at 2301, reached by the requested type because the failing service gives no
  // detail type. The counts in the table below start from it.
  EXPECT_EQ(1u, Noted(0, 100).size());
  // No NE manager for the type.
  AsnTopoRespMsg none;
  ASSERT_TRUE(Send(100, request("public", 77), none));
  EXPECT_EQ(0x4200004F, none.iReturnCode.Value());
  // Users: the create application right or nothing forwarded.
  struct Row {
    const char* who;
    std::string token;
    long long code;
    size_t noted;  // adds 2301 has received then
  };
  // The service is still failing, so type 30 leads to 2301 here. The three refused users leave its
  // count at 1, and the one with the create right brings it to 2.
  const std::vector<Row> rows = {
      {"a user without a right", Token("adder"), 0x42005079, 1},
      {"a user with the row of 100", Token("rowadder", {{201, 332, 0, 100}}), 0x42005079, 1},
      {"a user with the delete application right", Token("deleter", {{31, 2, 0, 103}}), 0x42005079, 1},
      {"a user with the right", Token("snmpadder", {{31, 2, 0, 100}}), 0, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.who);
    AsnTopoRespMsg answer;
    ASSERT_TRUE(Send(100, request("public", 30), answer, r.token));
    EXPECT_EQ(r.code, answer.iReturnCode.Value());
    EXPECT_EQ(r.noted, Noted(0, 100).size());
  }
  // 91 goes one way, from a server process or a user with the create right; a
  // refused user's request is not forwarded.
  auto named = [&](const char* name) {
    AsnAddSnmpDevReq r = request("public", 30);
    r.strDevName.Set(name);
    return r;
  };
  Notify(91, named("by-server"));
  ASSERT_TRUE(WaitNoted(0, 91, 1));
  EXPECT_TRUE(Noted(0, 91)[0]["created"].asBool());
  Notify(91, named("by-refused"), Token("noncreator", {{201, 332, 0, 91}}));
  // Sent after the refused request, so that by the time this one is noted the other has had its
  // chance to arrive. The names then show which two came through.
  Notify(91, named("by-creator"), Token("creator91", {{31, 2, 0, 100}}));
  ASSERT_TRUE(WaitNoted(0, 91, 2));
  std::string names;
  for (const Json::Value& n : Noted(0, 91)) names += n["devName"].asString() + ";";
  EXPECT_EQ(std::string::npos, names.find("by-refused")) << names;
  EXPECT_NE(std::string::npos, names.find("by-creator")) << names;

  // 11536753: the NE manager of a script device by type name.
  status = 200;
  asn_gatehouse::QAsnGetProcIDReq q;
  for (const char* t : {"T31", "Unknown"}) {
    asn_gatehouse::QAsnDevTypePara* p = q.devTypeParas.Append();
    p->devType.Set(t);
    p->devIPAddress.Set("10.5.0.1");
  }
  asn_gatehouse::QAsnGetProcIDRsp owners;
  ASSERT_TRUE(Send(11536753, q, owners));
  // Two types were asked and one entry comes back: the type nobody knows is left out rather than
  // answered with an error.
  ASSERT_EQ(1u, owners.procIDParas.Count());
  EXPECT_EQ("T31", owners.procIDParas.At(0)->devType.str());
  // The name T31 gives the type 31 through the product list, and 31 is routed to 2302.
  EXPECT_EQ(2302, owners.procIDParas.At(0)->procID.Value());
  EXPECT_EQ(m_nemgrHandle[1], owners.procIDParas.At(0)->procHandleID.Value());
  asn_gatehouse::QAsnGetProcIDRsp client;
  EXPECT_FALSE(Send(11536753, q, client, Token("scripter")));
  EXPECT_EQ(static_cast<uint32_t>(ZETO_ERR_CALLER_REFUSED), m_lastError) << "answered as a refusal";
}

TEST_P(Forwarding, AddDeviceOverSnmpV3AuthPriv) {
  snmptest::Snmpd snmpd;
  // The agent's engine id is fixed because the request has to name the same one in szEngineID. The
  // user must be created with both passwords and may read only with privacy.
  snmpd.extraConf =
      "exactEngineID 0x80001f8880746f6c766174\ncreateUser wardenv3 SHA v3-auth-s3cret AES v3-priv-s3cret\n"
      "rouser wardenv3 priv\n";
  ASSERT_TRUE(snmpd.Start());
  // The type service fails on purpose: the requested type 30 then picks 2301, and the test
  // concerns the SNMP parameters alone.
  m_rest.SetHandler([](const tolva_sim::RestPeer::Request&) { return tolva_sim::RestPeer::Answer{500, "{}"}; });
  // Only the two passwords vary between the calls, so a different code can come only from them.
  auto add = [&](const char* auth, const char* priv) {
    AsnAddSnmpDevReq r;
    r.strDevIP.Set("127.0.0.1");
    r.oDevTypeSet.GetOrCreate()->Append()->iDevTypeID.Set(30);
    AsnSnmpPara* p = r.oSnmp.GetOrCreate();
    p->iVersion.Set(3);
    p->szDevstrUserName.Set("wardenv3");
    p->iAuthProto.Set(SNMP_AUTHPROTOCOL_HMACSHA);
    p->szAuthPwd.Set(auth);
    p->iPrivProto.Set(SNMP_PRIVPROTOCOL_AES128);
    p->szPrivPwd.Set(priv);
    p->szEngineID.GetOrCreate()->Set("80001f8880746f6c766174");
    p->iPort.Set(snmpd.port);
    p->iTimeout.Set(30);
    AsnTopoRespMsg made;
    EXPECT_TRUE(Send(100, r, made)) << Out();
    return made;
  };
  const AsnTopoRespMsg made = add("v3-auth-s3cret", "v3-priv-s3cret");
  EXPECT_EQ(0, made.iReturnCode.Value());
  ASSERT_TRUE(made.strReserveID.get() != nullptr);
  EXPECT_EQ(0u, made.strReserveID->str().find("1.3.6.1.4.1.")) << made.strReserveID->str();
  // A wrong privacy or authentication key: the NE manager's failure as it is.
  EXPECT_EQ(0x42000050, add("v3-auth-s3cret", "wrong-priv-key").iReturnCode.Value());
  EXPECT_EQ(0x42000050, add("wrong-auth-key", "v3-priv-s3cret").iReturnCode.Value());
  // All three adds were forwarded, so the wrong keys failed at the NE manager and not in the
  // device access process.
  EXPECT_EQ(3u, Noted(0, 100).size());
  // The wrong keys are looked for as well, since a failed attempt is a likely moment for a request
  // to be written to a log.
  for (const char* secret : {"v3-auth-s3cret", "v3-priv-s3cret", "wrong-priv-key", "wrong-auth-key"})
    EXPECT_EQ(std::string::npos, AllLogs().find(secret)) << secret;
}

// An application is registered and read back first by command and then by a direct call, the
// second time with a password. The whole answer is a flat list of names and values, so the checks
// work by position.
TEST_P(Forwarding, FtpApplicationsAndTheirAccounts) {
  qcommonftpaccount::QAsnFTPAppInfoReq reg;
  reg.strAppName.Set("backup");
  for (const char* a : {"acc1", "acc2", "acc3"}) reg.ftpAccountList.Append()->Set(a);
  reg.bAllowModify.Set(true);
  qcommonftpaccount::QAsnFTPAppInfoRsp fromClient;
  EXPECT_FALSE(Send(11538236, reg, fromClient, Token("ftpclient"))) << Out();
  EXPECT_EQ(static_cast<uint32_t>(ZETO_ERR_CALLER_REFUSED), m_lastError) << "answered as a refusal";
  // Returns the answer as pairs in the order received, because the positions are part of what is
  // checked.
  auto ask = [&](const std::string& app) {
    asn_frame::AsnNameList q;
    asn_frame::AsnNameValue* p = q.Append();
    p->name.Set("appname");
    p->value.Set(app);
    asn_frame::AsnNameList a;
    EXPECT_TRUE(Send(4193197, q, a));
    std::vector<std::pair<std::string, std::string>> out;
    for (unsigned long i = 0; i < a.Count(); ++i) out.push_back({a.At(i)->name.str(), a.At(i)->value.str()});
    return out;
  };
  // The client's registration did nothing.
  auto none = ask("backup");
  ASSERT_EQ(1u, none.size());
  EXPECT_EQ("result", none[0].first);
  EXPECT_EQ(std::to_string(FTPAPP_ERR_NOT_FOUND), none[0].second);

  qcommonftpaccount::QAsnFTPAppInfoRsp done;
  ASSERT_TRUE(Send(11538236, reg, done));
  EXPECT_EQ(0, done.retCode.Value());
  auto got = ask("backup");
  // Two leading pairs, the result and the number of accounts, and then 16 pairs for each of the
  // three accounts: 50 in all.
  ASSERT_EQ(2u + 3 * 16, got.size());
  EXPECT_EQ((std::pair<std::string, std::string>{"result", "0"}), got[0]);
  EXPECT_EQ((std::pair<std::string, std::string>{"ftpAccountLength", "3"}), got[1]);
  // Account i takes the positions 2 + 16 * i to 17 + 16 * i, so the third, with i = 2, runs from
  // 34 to 49 and ends the list.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ("accountName", got[2 + 16 * i].first);
    EXPECT_EQ("acc" + std::to_string(i + 1), got[2 + 16 * i].second);
    EXPECT_EQ("allowDelete", got[17 + 16 * i].first);
    // Accounts registered by name hold no passwords: each is answered as
    // the cipher text of the empty text, as every password is.
    for (int at : {6, 8, 10}) {
      SCOPED_TRACE(got[at + 16 * i].first);
      // Filled beforehand so that a call which reports success without writing the result does not
      // pass as the empty text.
      std::string plain = "not deciphered";
      EXPECT_EQ(0, ZETOAESCipher::decryptEx(got[at + 16 * i].second, plain, ZETOAESCipher::ALGID_AES256_GCM));
      EXPECT_EQ("", plain);
    }
  }

  // Passwords: stored and answered only as cipher text.
  FTPAppInfo app;
  app.appName = "withpw";
  FTPAccountInfo a;
  a.accountName = "one";
  a.ftpPassword = "ftp-s3cret";
  app.accounts.push_back(a);
  // Registered in this process while the reading below goes through the device access process, so
  // the password has to be readable with the key file both share.
  ASSERT_EQ(0, FTPAccountIF::Register(app));
  dao::CSqlSession s;
  dao::CExecResult rows;
  ASSERT_TRUE(s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY,
                                     "select password from MCDB..tbl_FtpAppAccountInfo where appName = 'withpw'",
                                     dao::no_param, rows)
                  .IsOK());
  ASSERT_TRUE(rows.FetchNextRow());
  std::string stored;
  rows >> stored;
  // The position 0 means the stored text begins with this mark, so the column does not hold the
  // password as it was given.
  EXPECT_EQ(0u, stored.find("Z19$"));
  auto pw = ask("withpw");
  ASSERT_GT(pw.size(), 6u);
  // With a single account the positions begin at 2, which puts the password at 6, as in the list
  // above.
  EXPECT_EQ("password", pw[6].first);
  std::string plain;
  ASSERT_EQ(0, ZETOAESCipher::decryptEx(pw[6].second, plain, 19));
  EXPECT_EQ("ftp-s3cret", plain);
  EXPECT_EQ(std::string::npos, AllLogs().find("ftp-s3cret"));
  // Without allowModify a second registration is refused.
  EXPECT_EQ(FTPAPP_ERR_EXISTS, FTPAccountIF::Register(app));
}

// The process's time is moved by hand, so three minutes pass at once. Only the child is on the
// manual clock; the 30 that Send waits is not moved by it.
TEST_P(ForwardingUnderControl, ASilentOwnerTimesOutAfterThreeMinutes) {
  NemgrAnswers(R"({"silent": [103]})");
  AsnDelDevReq del;
  del.iDevID.Set(7);
  AsnTopoRespMsg rsp;
  // Send blocks until the answer comes, so it runs in a thread of its own. The flag is atomic
  // because this thread reads it while the other may be setting it.
  std::atomic<bool> done{false};
  bool answered = false;
  std::thread sender([&] {
    answered = Send(103, del, rsp);
    done = true;
  });
  // The clock must not move before the command has reached the owner, or the waiting time would
  // start from the later reading and 180 would not end it.
  const bool noted = WaitNoted(0, 103, 1);
  ClockAt(179);
  // Real time in which a process that gave up too early could still deliver its answer.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const bool early = done.load();
  ClockAt(180);
  // The thread is joined before the first ASSERT. A failing ASSERT returns at once, and destroying
  // a thread that can still be joined ends the whole test program.
  sender.join();
  ASSERT_TRUE(noted) << Out();
  EXPECT_FALSE(early);  // a second before the time-out it still waits
  ASSERT_TRUE(answered);
  EXPECT_EQ(ZETO_ERR_TIMEOUT, rsp.iReturnCode.Value());
}

TEST_P(ForwardingUnderControl, AFilterExemptTypeIsAddedWithoutTheTypeService) {
  snmptest::Snmpd snmpd;
  ASSERT_TRUE(snmpd.Start());
  m_rest.SetHandler([](const tolva_sim::RestPeer::Request&) {
    return tolva_sim::RestPeer::Answer{200, R"({"iRet": 0, "iDevType": 45})"};
  });
  std::filesystem::create_directories(m_dir.File("pub/gatehouse/conf"));
  tolva_test::WriteFile(m_dir.File("pub/gatehouse/conf/NeAccess_1.cfg"), "45\n");
  // The status says only that the announcement was accepted. The files are handled after that, so
  // the test waits for the log text before it adds a device.
  ASSERT_EQ(200, Announce(R"({"appName": "gatehouse", "files": ["conf/NeAccess_1.cfg"]})"));
  ASSERT_TRUE(WaitLogged("end of handle pub!")) << AllLogs();
  auto add = [&](int type) {
    AsnTopoRespMsg made;
    EXPECT_TRUE(Send(100, SnmpV1AddRequest(type, snmpd.port), made)) << Out();
    return made.iReturnCode.Value();
  };
  EXPECT_EQ(0, add(45));
  // No request at all reached the type service, which shows that the filter was asked before it.
  EXPECT_TRUE(m_rest.Requests().empty());
  ASSERT_EQ(1u, Noted(0, 100).size());
  EXPECT_EQ(45, Noted(0, 100)[0]["devType"].asInt());
  // A type outside the file asks for its detail type (45 here: the same owner).
  EXPECT_EQ(0, add(46));
  // Type 46 has no route of its own. It reaches 2301 only because the service turned it into 45,
  // which is the second note there.
  EXPECT_FALSE(m_rest.Requests().empty());
  EXPECT_EQ(2u, Noted(0, 100).size());
}

// The same two types as after an announcement, but here the file was in place before the start and
// the process has no web server, so the filter must have read it by itself.
TEST_P(ForwardingWithPublishedFilter, TheFilterHoldsTheFilesPublishedBeforeTheStart) {
  snmptest::Snmpd snmpd;
  ASSERT_TRUE(snmpd.Start());
  m_rest.SetHandler([](const tolva_sim::RestPeer::Request&) {
    return tolva_sim::RestPeer::Answer{200, R"({"iRet": 0, "iDevType": 45})"};
  });
  auto add = [&](int type) {
    AsnTopoRespMsg made;
    EXPECT_TRUE(Send(100, SnmpV1AddRequest(type, snmpd.port), made)) << Out();
    return made.iReturnCode.Value();
  };
  EXPECT_EQ(0, add(45));
  EXPECT_TRUE(m_rest.Requests().empty()) << "the published type needs no lookup";
  EXPECT_EQ(0, add(46));
  EXPECT_FALSE(m_rest.Requests().empty()) << "a commented-out type is looked up";
  // Both adds end at 2301: 45 by its own route and 46 by the detail type 45 that the service
  // answers.
  ASSERT_EQ(2u, Noted(0, 100).size());
  EXPECT_EQ(45, Noted(0, 100)[0]["devType"].asInt());
}

TEST_P(ForwardingUnderControl, DeleteByAddressFindsTheDeviceAtTheResourceService) {
  // The resource service knows one address and names its device as "NE=8". Other addresses get an
  // empty list, which is a valid answer without a device.
  m_ir.SetHandler([](const tolva_sim::RestPeer::Request& q) {
    if (q.query.find("10.0.0.8") != std::string::npos)
      return tolva_sim::RestPeer::Answer{200, R"({"objList": [{"nativeId": "NE=8"}]})"};
    return tolva_sim::RestPeer::Answer{200, R"({"objList": []})"};
  });
  auto del = [&](const char* ip, const std::string& token = "") {
    AsnTopoIfDelDevByIPAddrReq r;
    r.Append()->Set(ip);
    AsnTopoRespMsg rsp;
    EXPECT_TRUE(Send(161, r, rsp, token)) << Out();
    return rsp.iReturnCode.Value();
  };
  EXPECT_EQ(0, del("10.0.0.8"));
  const std::vector<Json::Value> got = Noted(1, 161);
  // Device 8 belongs to 2302, and the command it receives still carries the address and not the id
  // found for it.
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ("10.0.0.8", got[0]["ips"][0].asString());
  // This answer stays in force for the rest of the test, so a delete that is served returns 6 from
  // here on, in the table below as well.
  NemgrAnswers(R"({"returnCode": {"161": 6}})");
  EXPECT_EQ(6, del("10.0.0.8"));  // the owner's code as it is
  EXPECT_NE(0, del("10.0.0.99"));  // no device at the address
  EXPECT_EQ(0x42005079, del("10.0.0.8", Token("nodelete")));
  // The first delete and the one answered with 6. The unknown address and the user without rights
  // added nothing.
  EXPECT_EQ(2u, Noted(1, 161).size());
  // Users: the delete application right or the device management right,
  // and the device the address names managed; a refusal reaches no NE
  // manager.
  struct Row {
    const char* who;
    std::string token;
    long long code;
    size_t noted;  // deletes 2302 has received then
  };
  // The first two rows leave the count at 2 and the last two raise it to 3 and 4. A served user is
  // recognised by the owner's code 6, so a refusal and a success cannot be mixed up.
  const std::vector<Row> rows = {
      {"a user with the row of 161 only, managing 8", Token("ip161", {{201, 332, 0, 161}}, {8}), 0x42005079, 2},
      {"a user with the right, managing 7 only", Token("ip7", {{31, 2, 0, 103}}, {7}), 0x42005079, 2},
      {"a user with the right, managing 8", Token("ip8", {{31, 2, 0, 103}}, {8}), 6, 3},
      {"a user with the management right on 8, managing 8", Token("dev8", {{31, 2, 8, 103}}, {8}), 6, 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.who);
    EXPECT_EQ(r.code, del("10.0.0.8", r.token));
    EXPECT_EQ(r.noted, Noted(1, 161).size());
  }
  EXPECT_TRUE(Noted(0, 161).empty());
}

// The look-up is asked without settings, with them for three service types, and by a client. All
// of it goes to one running process, whose deployment file is changed in between.
TEST_P(Forwarding, TheFtpServiceForAnNeAddress) {
  auto ask = [&](const char* type) {
    asn_frame::AsnNameList q;
    for (std::pair<const char*, const char*> nv : {std::make_pair("neip", "10.6.0.1"), std::make_pair("ftptype", type)}) {
      asn_frame::AsnNameValue* p = q.Append();
      p->name.Set(nv.first);
      p->value.Set(nv.second);
    }
    asn_frame::AsnNameList a;
    EXPECT_TRUE(Send(4193197, q, a)) << Out();
    std::vector<std::pair<std::string, std::string>> out;
    for (unsigned long i = 0; i < a.Count(); ++i) out.push_back({a.At(i)->name.str(), a.At(i)->value.str()});
    return out;
  };
  // No FTP settings in the deployment: the look-up's failure alone.
  const auto none = ask("1");
  ASSERT_EQ(1u, none.size());
  EXPECT_EQ("result", none[0].first);
  EXPECT_NE("0", none[0].second);

  // The settings are read per look-up, so the deployment file can gain them now.
  std::string cipher;
  // The deployment file is to hold the password as cipher text, made here with the key file the
  // device access process uses too.
  ASSERT_EQ(0, ZETOAESCipher::encryptEx("Ftp#S3cret", cipher, ZETOAESCipher::ALGID_AES256_GCM));
  Json::Value deploy;
  {
    // The block closes the input file before the same path is written again.
    std::ifstream in(m_deploy);
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &deploy, nullptr));
  }
  Json::Value& ftp = deploy["ftp"];
  ftp["user"] = "nemgr";
  ftp["password"] = cipher;
  ftp["root"] = m_dir.File("ftproot");
  ftp["ftpPort"] = 2121;
  ftp["sftpPort"] = 2222;
  // The whole file is written back with the ftp part added, so the database and transport settings
  // in it are kept.
  tolva_test::WriteFile(m_deploy, Json::writeString(Json::StreamWriterBuilder(), deploy));
  struct Case {
    const char* type;
    const char* port;
  } cases[] = {{"1", "2121"}, {"2", "2222"}, {"3", "2222"}};  // 3: no local SFTP account, the same settings
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const auto got = ask(c.type);
    // The names are compared in order, because the values below are picked by position, such as
    // the port at 6.
    const std::vector<std::string> names{"result", "strUser", "strPassword", "strPath",
                                         "strIPAddress", "iLocation", "iPort", "iState"};
    ASSERT_EQ(names.size(), got.size());
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], got[i].first);
    EXPECT_EQ("0", got[0].second);
    EXPECT_EQ("nemgr", got[1].second);
    std::string plain;
    // The answer carries the password as cipher text, and deciphering it must give back the text
    // that was put into the deployment.
    ASSERT_EQ(0, ZETOAESCipher::decryptEx(got[2].second, plain, ZETOAESCipher::ALGID_AES256_GCM));
    EXPECT_EQ("Ftp#S3cret", plain);
    EXPECT_EQ(m_dir.File("ftproot"), got[3].second);
    EXPECT_EQ("", got[4].second);  // a list look-up names no address
    EXPECT_EQ(c.port, got[6].second);
    EXPECT_EQ("0", got[7].second);
  }
  // From a client: refused, nothing answered.
  asn_frame::AsnNameList q;
  asn_frame::AsnNameValue* p = q.Append();
  p->name.Set("ftptype");
  p->value.Set("1");
  asn_frame::AsnNameList fromClient;
  EXPECT_FALSE(Send(4193197, q, fromClient, Token("ftpasker")));
  EXPECT_EQ(static_cast<uint32_t>(ZETO_ERR_CALLER_REFUSED), m_lastError) << "answered as a refusal";
  EXPECT_EQ(std::string::npos, AllLogs().find("Ftp#S3cret"));
}

// Repeats the main kinds of command against the real centre: to the owner of one device, split by
// owner, to every NE manager and by device type. The expected results follow from the tables
// StartCentre loaded.
TEST_P(ForwardingThroughTheCentre, CommandsReachTheOwnersItNames) {
  AsnRefreshDevReq refresh;
  for (int i : {0, 1}) {
    refresh.iDevID.Set(i == 0 ? 7 : 8);
    AsnTopoRespMsg r;
    ASSERT_TRUE(Send(104, refresh, r)) << Out();
    EXPECT_EQ(0, r.iReturnCode.Value());
    ASSERT_TRUE(r.strErrInfo.get() != nullptr);
    EXPECT_EQ("nemgr " + std::to_string(2301 + i) + "/" + std::to_string(m_nemgrHandle[i]), r.strErrInfo->str());
  }
  refresh.iDevID.Set(99);
  AsnTopoRespMsg unknown;
  ASSERT_TRUE(Send(104, refresh, unknown));
  EXPECT_NE(0, unknown.iReturnCode.Value());
  // 184 per owner; 92 to every NE manager the centre knows.
  AsnResourceNotifyList notices;
  for (const char* dn : {"NE=7,PTP=1", "NE=8", "NE=9"}) notices.Append()->resDN.Set(dn);
  Notify(184, notices);
  ASSERT_TRUE(WaitNoted(0, 184, 1));
  ASSERT_TRUE(WaitNoted(1, 184, 1));
  // The devices 7 and 9 of 2301; the notice for 8 went to 2302.
  EXPECT_EQ(2u, Noted(0, 184)[0]["resDNs"].size());
  AsnEmsIfDelLinkReq links;
  links.oLinkSet.Append()->Set("L1");
  Notify(92, links);
  ASSERT_TRUE(WaitNoted(0, 92, 1));
  ASSERT_TRUE(WaitNoted(1, 92, 1));
  // Adding: the type service down, the requested type picks its NE manager.
  snmptest::Snmpd snmpd;
  ASSERT_TRUE(snmpd.Start());
  m_rest.SetHandler([](const tolva_sim::RestPeer::Request&) { return tolva_sim::RestPeer::Answer{500, "{}"}; });
  for (int type : {31, 77}) {
    AsnTopoRespMsg made;
    ASSERT_TRUE(Send(100, SnmpV1AddRequest(type, snmpd.port), made)) << Out();
    // Type 31 is in the devTypes of 2302 and succeeds, while no manager lists 77, which gives the
    // same code as with the simulated centre.
    EXPECT_EQ(type == 31 ? 0 : 0x4200004F, made.iReturnCode.Value()) << type;
  }
  // Only the add of type 31 was forwarded, and only to its own manager.
  ASSERT_EQ(1u, Noted(1, 100).size());
  EXPECT_TRUE(Noted(0, 100).empty());
}

// The function names each run after its back end, so one can be chosen alone by a name such as
// Backends/ForwardingThroughTheCentre.CommandsReachTheOwnersItNames/sqlite.
INSTANTIATE_TEST_SUITE_P(Backends, ForwardingThroughTheCentre, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

INSTANTIATE_TEST_SUITE_P(Backends, ForwardingWithPublishedFilter, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });
INSTANTIATE_TEST_SUITE_P(Backends, ForwardingUnderControl, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

INSTANTIATE_TEST_SUITE_P(Backends, Forwarding, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
