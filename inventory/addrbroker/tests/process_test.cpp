// The module in a process 3022 of its own (tolva-launch with the test boot
// library, NATS, task managers 16 and 17 and the web server): start-up, the
// sixteen exported command markers, the pre-allocation resource by curl and an
// address command from another process; without task manager 16 the start-up
// fails. tolva-sim-ir is its IP pool service. SQLite and PostgreSQL.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <thread>

#include "AddrbrokerTestEnv.h"
#include "AsnCodec.h"
#include "CmdMSG.h"
#include "IpAllocNumbers.h"
#include "IrStandIn.h"
#include "NoTokenCall.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "qconcordmgripalloc.h"

namespace {

// tolva-sim-ir as the IP pool service of the process (the pools of the
// ranges it configures), for the whole test program; its certificate is the
// process's trust.
// It ends, with its folder, when the program ends.
addrbroker_test::Ir& TheIr() {
  static addrbroker_test::Ir ir("abproc");
  // Those of the test program, not of the processes it starts.
  static const bool unset = [] {
    unsetenv("APP_CONF_FILE");
    unsetenv("PROCESS_NAME");
    return true;
  }();
  (void)unset;
  return ir;
}

struct Proc : tolva_test::SvcBootProcess {
  // `env` adds to (or, named first, replaces) the process environment.
  bool Start(const tolva_test::TempDir& dir, const std::string& deploy, const std::string& tms,
             const std::vector<std::string>& env = {}) {
    std::vector<std::string> all = env;
    for (const std::string& e :
         {"APP_CONF_FILE=" + deploy, "APP_ROOT=" + dir.Path(), std::string("SVCBOOT_MODULES=addrbroker"),
          "SVCBOOT_TMS=" + tms, std::string("SVCBOOT_WEB=1"), "TOLVA_TRUSTED_CA=" + TheIr().cert})
      all.push_back(e);
    return SvcBootProcess::Start(3022, dir, "3022-" + tms, all, 20000);
  }
};

class Process : public abtest::DbTest {
 protected:
  std::string Extra() const override {
    return R"("defaultDatabase": "MCDB", "nats": {"url": ")" + Nats().Url() +
           R"("}, "web": {"bind": "127.0.0.1", "port": )" + std::to_string(Port()) +
           R"(}, "processes": {"svc3022": {"IR": {"ip": "127.0.0.1", "port": )" + std::to_string(TheIr().port) + "}}}";
  }
  // One NATS server for every test of the binary, stopped when it exits.
  static tolva_test::NatsServer& Nats() {
    static tolva_test::TempDir dir;
    static tolva_test::NatsServer nats(dir.Path(), true);
    static const bool started = nats.Start();
    (void)started;
    return nats;
  }
  static int Port() {
    static int port = tolva_test::FreePort();
    return port;
  }
  int m_runs = 0;
  // Runs a tool to its end; its status, its output in `out`.
  int Tool(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string& out) {
    return tolva_test::RunToEnd(argv, env, m_dir.File("tool-" + std::to_string(++m_runs) + ".out"), 60000, out);
  }
  int Curl(const std::string& method, const std::string& body, const std::string& header) {
    std::vector<std::string> argv = {"curl", "-s", "-X", method, "-o", "/dev/null", "-w", "%{http_code}"};
    if (!header.empty()) argv.insert(argv.end(), {"-H", header});
    if (!body.empty()) argv.insert(argv.end(), {"--data-binary", body});
    argv.push_back("http://127.0.0.1:" + std::to_string(Port()) + "/rest/stockhost/v2/ippool/actions/preallocate");
    std::string code;
    if (tolva_test::RunToEnd(argv, {}, m_dir.File("curl-" + std::to_string(++m_runs) + ".log"), 60000, code) != 0)
      return -1;
    return std::atoi(code.c_str());
  }
};

TEST(AddrbrokerLibrary, ExportsTheSixteenCommandMarkers) {
  tolva_test::TempDir m_dir;
  std::string out;
  const std::string lib = tolva_test::LibraryDir() + "/libaddrbroker.so";
  ASSERT_TRUE(tolva_test::FileExists(lib)) << lib;
  ASSERT_EQ(
      0, tolva_test::RunToEnd({"/bin/sh", "-c", "nm -D --defined-only '" + lib + "' > '" + m_dir.File("nm.txt") + "'"},
                              {}, m_dir.File("nm.log"), 60000, out));
  out = tolva_test::ReadFile(m_dir.File("nm.txt"));
  for (const char* code :
       {"11536368", "11545840", "11536371", "11537212", "11537564", "11537933", "11537907", "11535569", "11535570",
        "11535062", "11545934", "11535411", "11535412", "11535432", "11545996", "11545997"})
    EXPECT_NE(std::string::npos, out.find(std::string(" T cmdcode___") + code)) << code << "\n" << out;
}

TEST_P(Process, StartsServesAndRefusesToStartWithoutTaskManager16) {
  const std::string deploy = m_dir.File("deploy.json");
  Proc p;
  // At debug level the process log shows what reaches the call-chain trace.
  ASSERT_TRUE(p.Start(m_dir, deploy, "16:4,17:2", {"TOLVA_HOST_LOG_LEVEL=2"})) << tolva_test::ReadFile(p.log);
  EXPECT_EQ(405, Curl("GET", "", ""));
  EXPECT_EQ(401, Curl("POST", R"({"type": 2, "subnetFDN": "/"})", ""));
  EXPECT_EQ(401, Curl("POST", R"({"type": 2, "subnetFDN": "/"})", "x-user-token: x"));

  // A pushed-address command from another process, while the IP pool
  // service does not answer.
  TheIr().Call("/sim/ippool/fault", R"({"mode": "down"})", HTTP_OPERATION_PUT);
  ASSERT_TRUE(ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy) == 0);
  static bool registered = InitProcessEnv(3023, nullptr, false, 0, nullptr, true);
  ASSERT_TRUE(registered);
  qconcordmgripalloc::QAsnPushUsedIPReq req;
  qconcordmgripalloc::QAsnUsedIpInfo* ne = req.olstUsedIp.Append();
  ne->neID.Set(4);
  qconcordmgripalloc::QAsnNeUsedIpInfo* port = ne->olstUsedIp.Append();
  port->portIndex->strFDN = "NE=4,SH=1,SL=1,PP=1";
  port->portIndex->neID.Set(4);
  qconcordmgripalloc::SetIpv4(port->portIp, 0x0A090001);
  std::string enc;
  ASSERT_TRUE(AsnEncode(req, enc));
  CmdMSG* m = ZetoMakeCmdMsg(enc.data(), enc.size());
  m->m_ulCmdCode = 11537907;
  m->m_usDstProcId = 3022;
  m->m_usDstHandle = static_cast<uint16_t>(p.handle);
  m->m_ucDstTmId = 17;
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  CmdMSG* answer = nullptr;
  ASSERT_TRUE(ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, answer, 30)) << tolva_test::ReadFile(p.log);
  ASSERT_NE(nullptr, answer);
  qconcordmgripalloc::QAsnPushUsedIPRsp rsp;
  EXPECT_TRUE(AsnDecode(rsp, reinterpret_cast<const char*>(answer->Body()), static_cast<long>(answer->BodyLen())));
  delete answer;
  TheIr().Call("/sim/ippool/fault", R"({"mode": ""})", HTTP_OPERATION_PUT);
  // Served under the pool lock; without the IP pool service the worker's
  // failure is the answer.
  EXPECT_NE(0x420050A1, static_cast<uint32_t>(rsp.result->result.Value())) << tolva_test::ReadFile(p.log);
  // The failure went to the call chain with the handler's text and code.
  {
    const std::string code = R"({"annotationType":"STRING","key":"errCode","value":")" +
                             std::to_string(static_cast<int32_t>(rsp.result->result.Value())) + "\"}";
    const std::string plog = tolva_test::ReadFile(p.log);
    size_t at = plog.find("MRB annotations: ");
    bool found = false;
    for (; at != std::string::npos && !found; at = plog.find("MRB annotations: ", at + 1)) {
      const std::string line = plog.substr(at, plog.find('\n', at) - at);
      found = line.find(R"("value":"OnAsnCmd_QCMD_SET_USEDIP_INFO")") != std::string::npos &&
              line.find(R"("value":"Oper failed")") != std::string::npos && line.find(code) != std::string::npos;
    }
    EXPECT_TRUE(found) << plog;
  }

  // A deletion of the second configuration form goes on without asking the
  // security service (none runs here): the range is gone.
  Sql("insert into MCDB..nw_IPRangeInfo (ipRangeName, startIP, endIP, IsAutoAlloc) values ('gone', 1000, 2000, 2)");
  auto Delete = [&]() {
    qconcordmgripalloc::QAsnCfgIPRangeReq del;
    del.cfgType.Set(2);
    qconcordmgripalloc::QAsnIPRangeDtlInfo* r = del.ipranges.Append();
    r->rangeName.Set("gone");
    r->ipRangeInfo->startIP.Set(1000);
    r->ipRangeInfo->endIP.Set(2000);
    std::string bytes;
    EXPECT_TRUE(AsnEncode(del, bytes));
    CmdMSG* msg = ZetoMakeCmdMsg(bytes.data(), bytes.size());
    msg->m_ulCmdCode = 11545996;
    msg->m_usDstProcId = 3022;
    msg->m_usDstHandle = static_cast<uint16_t>(p.handle);
    msg->m_ucDstTmId = 16;
    msg->m_ucKind = ZETO_MSG_SYN_REQ;
    CmdMSG* a = nullptr;
    qconcordmgripalloc::QAsnCfgIPRangeRsp out;
    if (ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(msg, a, 90) && a != nullptr)
      AsnDecode(out, reinterpret_cast<const char*>(a->Body()), static_cast<long>(a->BodyLen()));
    delete a;
    return static_cast<int>(out.error->result.Value());
  };
  EXPECT_EQ(1u, Rows("select rangeID from MCDB..nw_IPRangeInfo").size());
  EXPECT_EQ(0, Delete()) << tolva_test::ReadFile(p.log);
  EXPECT_TRUE(Rows("select rangeID from MCDB..nw_IPRangeInfo").empty());

  Proc without;
  EXPECT_FALSE(without.Start(m_dir, deploy, "17:2"));
  without.child.Wait(10000);
  const std::string log = tolva_test::ReadFile(without.log);
  EXPECT_NE(std::string::npos, log.find("Modules Init failed")) << log;
}

// The writes of the module against the installed package: nobody, a user
// without the command's right, a user with the right who does not manage
// the NE the request touches, and a user with both. Only the last is
// served; a refused write leaves the stored ranges and used addresses as
// they were.
TEST_P(Process, WritesAreServedOnlyToUsersWithTheRightAndTheNEs) {
  const std::string deploy = m_dir.File("deploy.json");
  const std::string root = m_dir.Path() + "/inst/";
  ASSERT_TRUE(tolva_test::InstallPackageTree(root));
  const std::string keys = m_dir.File("keys/tolva.key");
  const std::vector<std::string> env = {"APP_ROOT=" + root, "APP_CONF_FILE=" + deploy, "TOLVA_KEY_FILE=" + keys};
  std::string o;
  const std::string tokenTool = tolva_test::BinaryPath("tolva-token");
  ASSERT_EQ(0, Tool({tokenTool, "--key-file", keys, "init-keys"}, {}, o)) << o;
  const char* writes[] = {"11545996", "11535411", "11536368", "11536371", "11537564", "11537907"};
  std::vector<std::vector<std::string>> steps = {{"add-user", "plain"},   {"add-device", "plain", "4"},
                                                 {"add-user", "farhand"}, {"add-device", "farhand", "5"},
                                                 {"add-user", "ranger"},  {"add-device", "ranger", "4"}};
  for (const char* cmd : writes)
    for (const char* user : {"farhand", "ranger"}) steps.push_back({"grant", user, "201", "100", "-1", cmd});
  for (const auto& step : steps) {
    std::vector<std::string> argv = {tokenTool, "--key-file", keys, "--conf", deploy};
    argv.insert(argv.end(), step.begin(), step.end());
    ASSERT_EQ(0, Tool(argv, {}, o)) << o;
  }
  std::map<std::string, std::string> tokenFile;
  for (const char* user : {"plain", "farhand", "ranger"}) {
    ASSERT_EQ(0, Tool({tokenTool, "--key-file", keys, "--conf", deploy, "issue", user, "--ip", "127.0.0.1"}, {}, o))
        << o;
    tokenFile[user] = m_dir.File(std::string("token-") + user);
    tolva_test::WriteFile(tokenFile[user], o.substr(0, o.find('\n')));
  }

  // The security service answers that a deletion needs no second check.
  tolva_test::WriteFile(m_dir.File("secmon.json"), R"({"default": 0})");
  tolva_test::ChildProcess secmon;
  std::vector<std::string> secEnv = env;
  secEnv.insert(secEnv.end(),
                {"SIMSECMON_TABLE=" + m_dir.File("secmon.json"), "SIMSECMON_READY=" + m_dir.File("secmon.ready"),
                 "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()});
  ASSERT_TRUE(secmon.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "secmon", "simsecmon"}, secEnv,
                           m_dir.File("secmon.log")));
  for (int i = 0; i < 800 && !tolva_test::FileExists(m_dir.File("secmon.ready")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_TRUE(tolva_test::FileExists(m_dir.File("secmon.ready"))) << tolva_test::ReadFile(m_dir.File("secmon.log"));
  Proc p;
  ASSERT_TRUE(p.Start(m_dir, deploy, "16:4,17:2", env)) << tolva_test::ReadFile(p.log);
  Sql("insert into MCDB..nw_IPRangeInfo (ipRangeName, startIP, endIP, IsAutoAlloc) values ('gone', 1000, 2000, 2)");

  const std::string port4 = R"({"strFDN": "NE=4,SH=1,SL=1,PP=1", "strMOC": "PP", "neID": 4})";
  const std::string port4b = R"({"strFDN": "NE=4,SH=1,SL=1,PP=2", "strMOC": "PP", "neID": 4})";
  const std::string item4 = R"({"portIndex": )" + port4 + R"(, "portIp": 167837697, "ipMask": 0, "allocErrCode": 0})";
  const std::string range = R"({"rangeName": "gone", "ipRangeInfo": {"startIP": 1000, "endIP": 2000, "netmask": 0},
                               "isAutoAlloc": 2, "isOnlyCrossSubnet": 0})";
  struct Write {
    const char* cmd;
    int tm;
    std::string req, rsp, json;
    bool touchesNe;  // with an NE: the user with the right alone is refused
    bool served;     // whether the user with both is served (false: not tried here)
  } table[] = {
      {"11545996", 16, "qconcordmgripalloc::QAsnCfgIPRangeReq", "qconcordmgripalloc::QAsnCfgIPRangeRsp",
       R"({"cfgType": 2, "ipranges": [)" + range + "]}", false, true},
      {"11535411", 16, "asnkolnacommon::AsnCfgIPRangeReq", "asnkolnacommon::AsnCfgIPRangeRsp",
       R"({"cfgType": 2, "userID": 1, "iMissionId": 1, "ipranges": []})", false, false},
      {"11536368", 16, "qconcordmgripalloc::QAsnGetPortIpReq", "qconcordmgripalloc::QAsnGetPortIpRsp",
       R"({"userID": 0, "olstPortIp": [{"srcPortIndex": )" + port4 + R"(, "dstPortIndex": )" + port4b +
           R"(, "linkID": 1}]})",
       true, true},
      {"11536371", 16, "qconcordmgripalloc::QAsnReleasePortIpReq", "qcommon::QAsnErrInfoReturn",
       R"({"userID": 0, "olstPortIp": [)" + item4 + "]}", true, true},
      {"11537564", 16, "qconcordmgripalloc::QAsnOccupyIPReq", "qconcordmgripalloc::QAsnOccupyIPRsp",
       R"({"olstOccuIP": [)" + item4 + "]}", true, true},
      // Pushed addresses come from the NE managers: no user is served.
      {"11537907", 17, "qconcordmgripalloc::QAsnPushUsedIPReq", "qconcordmgripalloc::QAsnPushUsedIPRsp",
       R"({"olstUsedIp": [{"neID": 4, "olstUsedIp": [{"portIndex": )" + port4 + R"(, "portIp": 167837697,
                                                      "ipMask": 0}]}]})",
       false, false},
  };
  auto stored = [&] {
    return std::make_pair(Rows("select rangeID from MCDB..nw_IPRangeInfo").size(),
                          Rows("select * from MCDB..nw_usedIPInfo").size());
  };
  const auto before = stored();
  ASSERT_EQ(1u, before.first);
  const std::string refusal = std::to_string(0x42005079u);
  auto call = [&](const std::string& user, const Write& w) {
    Tool({tolva_test::BinaryPath("tolva-call"), "--token-file", tokenFile[user], "--tm", std::to_string(w.tm), "3022",
          w.cmd, w.req, w.json, w.rsp},
         env, o);
    return o;
  };
  for (const Write& w : table) {
    SCOPED_TRACE(w.cmd);
    EXPECT_EQ(0x42005079, tolva_test::CallWithoutToken(Nats().Url(), 3022, static_cast<uint32_t>(std::stoul(w.cmd)),
                                                       std::string(), w.tm));
    std::string out = call("plain", w);
    EXPECT_NE(std::string::npos, out.find(refusal)) << out << tolva_test::ReadFile(p.log);
    if (w.touchesNe) {
      out = call("farhand", w);
      EXPECT_NE(std::string::npos, out.find(refusal)) << out;
    }
    if (std::string(w.cmd) == "11537907") {
      out = call("ranger", w);
      EXPECT_NE(std::string::npos, out.find(refusal)) << out;
    }
    EXPECT_EQ(before, stored());
  }
  // The user with the right and the NE: served (no refusal; the pool
  // service's own answer where there is one), and the deletion done.
  for (const Write& w : table) {
    if (!w.served) continue;
    SCOPED_TRACE(w.cmd);
    const std::string out = call("ranger", w);
    EXPECT_NE(std::string::npos, out.find("\"errorCode\" : 0")) << out << tolva_test::ReadFile(p.log);
    EXPECT_EQ(std::string::npos, out.find(refusal)) << out;
  }
  EXPECT_EQ(0u, stored().first);

  // The pre-allocation resource: 401 for nobody, 403 for a user without the
  // right, served for the user with it.
  auto curlAs = [&](const std::string& user) {
    return Curl("POST", R"({"type": 2, "subnetFDN": "/"})",
                user.empty() ? "" : "x-user-token: " + tolva_test::ReadFile(tokenFile[user]));
  };
  EXPECT_EQ(401, curlAs(""));
  EXPECT_EQ(403, curlAs("plain"));
  const int served = curlAs("ranger");
  EXPECT_NE(401, served);
  EXPECT_NE(403, served);
  secmon.Signal(SIGTERM);
  secmon.Wait(10000);
}

ADDRBROKER_BOTH_BACKENDS(Process);

}  // namespace
