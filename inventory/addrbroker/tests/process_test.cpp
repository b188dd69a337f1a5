// The module in a process 3022 of its own (tolva-launch with the test boot
// library, NATS, task managers 16 and 17 and the web server): start-up, the
// sixteen exported command markers, the pre-allocation resource by curl and an
// address command from another process; without task manager 16 the start-up
// fails. SQLite and PostgreSQL.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "AddrbrokerTestEnv.h"
#include "AsnCodec.h"
#include "CmdMSG.h"
#include "IpAllocNumbers.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "qconcordmgripalloc.h"

namespace {

struct Proc {
  tolva_test::ChildProcess child;
  std::string log;
  int handle = 0;
  bool Start(const tolva_test::TempDir& dir, const std::string& deploy, const std::string& tms) {
    const std::string ready = dir.File("3022-" + tms + ".ready");
    log = dir.File("3022-" + tms + ".log");
    if (!child.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "svc3022", "svctestboot"},
                     {"APP_CONF_FILE=" + deploy, "APP_ROOT=" + dir.Path(), "SVCBOOT_PROC=3022",
                      "SVCBOOT_MODULES=addrbroker", "SVCBOOT_TMS=" + tms, "SVCBOOT_WEB=1", "SVCBOOT_READY=" + ready,
                      "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                     log))
      return false;
    for (int i = 0; i < 800 && !tolva_test::FileExists(ready); ++i) {
      if (!child.Running()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (!tolva_test::FileExists(ready)) return false;
    handle = std::atoi(tolva_test::ReadFile(ready).c_str());
    return true;
  }
  ~Proc() {
    child.Signal(SIGTERM);
    if (child.Wait(10000) < 0) child.Kill();
  }
};

class Process : public abtest::DbTest {
 protected:
  std::string Extra() const override {
    return R"("defaultDatabase": "MCDB", "nats": {"url": ")" + Nats().Url() +
           R"("}, "web": {"bind": "127.0.0.1", "port": )" + std::to_string(Port()) + "}";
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
  ASSERT_TRUE(p.Start(m_dir, deploy, "16:4,17:2")) << tolva_test::ReadFile(p.log);
  EXPECT_EQ(405, Curl("GET", "", ""));
  EXPECT_EQ(401, Curl("POST", R"({"type": 2, "subnetFDN": "/"})", ""));
  EXPECT_EQ(401, Curl("POST", R"({"type": 2, "subnetFDN": "/"})", "x-user-token: x"));

  // A pushed-address command from another process.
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
  // Served under the pool lock; without an IP pool service the worker's
  // failure is the answer.
  EXPECT_NE(0x420050A1, static_cast<uint32_t>(rsp.result->result.Value())) << tolva_test::ReadFile(p.log);

  // A deletion of the second configuration form asks the security service
  // (process 52) first: refused, nothing is deleted; allowed, it is.
  tolva_test::WriteFile(m_dir.File("secmon.json"), R"({"results": {"11535411": 9}, "default": 0})");
  tolva_test::ChildProcess secmon;
  ASSERT_TRUE(secmon.Start(
      {tolva_test::BinaryPath("tolva-launch"), "--name", "secmon", "simsecmon"},
      {"APP_CONF_FILE=" + deploy, "APP_ROOT=" + m_dir.Path(), "SIMSECMON_TABLE=" + m_dir.File("secmon.json"),
       "SIMSECMON_READY=" + m_dir.File("secmon.ready"), "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
      m_dir.File("secmon.log")));
  for (int i = 0; i < 800 && !tolva_test::FileExists(m_dir.File("secmon.ready")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_TRUE(tolva_test::FileExists(m_dir.File("secmon.ready"))) << tolva_test::ReadFile(m_dir.File("secmon.log"));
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
  EXPECT_EQ(9, Delete()) << tolva_test::ReadFile(p.log);
  EXPECT_EQ(1u, Rows("select rangeID from MCDB..nw_IPRangeInfo").size());
  tolva_test::WriteFile(m_dir.File("secmon.json"), R"({"default": 0})");
  EXPECT_EQ(0, Delete()) << tolva_test::ReadFile(p.log);
  EXPECT_TRUE(Rows("select rangeID from MCDB..nw_IPRangeInfo").empty());
  secmon.Signal(SIGTERM);
  secmon.Wait(10000);

  Proc without;
  EXPECT_FALSE(without.Start(m_dir, deploy, "17:2"));
  without.child.Wait(10000);
  const std::string log = tolva_test::ReadFile(without.log);
  EXPECT_NE(std::string::npos, log.find("Modules Init failed")) << log;
}

ADDRBROKER_BOTH_BACKENDS(Process);

}  // namespace
