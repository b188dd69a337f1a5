// The management-centre process (modules neam, mcconf, hubkeep) with three
// NE-manager host processes, the security-monitor stand-in and this process
// as a client, over one NATS server, on each back end. The NE managers load
// their event subscriptions from mcconf's table through an HTTPS front of the
// centre's web server, announce their start (the client hears each once as
// state 2), answer the centre's probe, and a killed one is heard as stopped
// after the next probe. Command 1668 reaches the security monitor through the
// centre, and its absence answers 0x4101F003.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "CAsnCmd.h"
#include "CHttpClient.h"
#include "CHttpRequest.h"
#include "CHttpResponse.h"
#include "HubkeepFrame.h"
#include "McenterProcess.h"
#include "RestPeer.h"
#include "SatchelAuth.h"
#include "SysConfReader.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

using mcenter_test::Contents;
using mcenter_test::McenterProcess;
using mcenter_test::WaitFor;

namespace {

constexpr uint16_t kClient = 9401;
constexpr uint8_t kClientTm = 7;

std::mutex g_mutex;
std::condition_variable g_cv;
std::vector<std::string> g_heard;

std::string Describe(uint32_t code, const asn_frame::AsnDevIDListOfNEMgr& m) {
  std::string s = std::to_string(code) + " " + std::to_string(m.srcProcID->procType.Value()) + "/" +
                  std::to_string(m.srcProcID->procHandle.Value());
  if (m.procState.get() != nullptr) s += " state " + std::to_string(m.procState.get()->Value());
  return s;
}

template <uint32_t Code>
void OnHeard(AsnType* req, AsnType*, ZetoGnlTask*) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_heard.push_back(Describe(Code, *static_cast<asn_frame::AsnDevIDListOfNEMgr*>(req)));
  g_cv.notify_all();
}

// The client answers the probe, so it keeps hearing state changes.
void OnProbe(AsnType*, AsnType* rsp, ZetoGnlTask*) {
  static_cast<asn_frame::AsnGetHostInfoRsp*>(rsp)->hostName = "client";
}

AsnType* MakeList() { return new asn_frame::AsnDevIDListOfNEMgr(); }

size_t Count(const std::string& what) {
  std::lock_guard<std::mutex> l(g_mutex);
  size_t n = 0;
  for (const std::string& h : g_heard) n += h == what ? 1 : 0;
  return n;
}

bool WaitHeard(const std::string& what, int ms) {
  std::unique_lock<std::mutex> l(g_mutex);
  return g_cv.wait_for(l, std::chrono::milliseconds(ms), [&] {
    for (const std::string& h : g_heard)
      if (h == what) return true;
    return false;
  });
}

std::string Heard() {
  std::lock_guard<std::mutex> l(g_mutex);
  std::string s;
  for (const std::string& h : g_heard) s += h + "\n";
  return s;
}

long long AskSecondaryAuth(const std::string& access) {
  ns_satchel::AsnIsNeedSecondaryAuthReq req;
  req.token.Set("tok");
  req.access->objectClassName.Set("NE_1");
  req.access->accessName.Set(access);
  ns_satchel::AsnIsNeedSecondaryAuthRsp rsp;
  rsp.result = -1;
  if (CAsnPhyCmd::Exec(1668, req, rsp, CProcID(3001, 0), 90, 0, 0) != 0) return -2;
  return rsp.result.Value();
}

struct Launched {
  tolva_test::ChildProcess proc;
  std::string ready, out;
  int handle = 0;
  bool WaitReady(int ms) {
    if (!WaitFor([&] { return tolva_test::FileExists(ready) || !proc.Running(); }, ms)) return false;
    if (!tolva_test::FileExists(ready)) return false;
    handle = std::atoi(tolva_test::ReadFile(ready).c_str());
    return true;
  }
};

class McenterWithNemgrs : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    const std::string why = m.Prepare(GetParam());
    if (why.compare(0, 6, "skip: ") == 0) {
      if (const char* ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true") FAIL() << why;
      GTEST_SKIP() << why;
    }
    ASSERT_EQ("", why);
    std::lock_guard<std::mutex> l(g_mutex);
    g_heard.clear();
  }
  void TearDown() override {
    for (auto& n : nemgrs)
      if (n->proc.Running()) {
        n->proc.Signal(SIGTERM);
        n->proc.Wait(20000);
      }
    if (secmon.proc.Running()) {
      secmon.proc.Signal(SIGTERM);
      secmon.proc.Wait(20000);
    }
    if (m.proc.Running()) m.Stop();
    if (clientUp) ZetoAppMgr::Destroy();
  }

  // The centre's subscription resource behind HTTPS, as the event managers of
  // other processes fetch it.
  void StartFront() {
    front.reset(new tolva_sim::RestPeer(true, m.dir.Path()));
    ASSERT_NE(0, front->Port());
    const int web = m.webPort;
    front->SetHandler([web](const tolva_sim::RestPeer::Request& r) {
      CHttpClient c;
      c.setDomain("127.0.0.1");
      c.setPort(web);
      c.setScheme("http");
      CHttpRequest q;
      q.setUrlPath(r.uri);
      q.setVerb(r.method == "GET" ? HTTP_OPERATION_GET : HTTP_OPERATION_POST);
      CHttpResponse a;
      c.synSendRequest(q, a, true);
      return tolva_sim::RestPeer::Answer{a.getStatusCode() > 0 ? a.getStatusCode() : 502, a.getResponseBody()};
    });
  }

  void StartClient() {
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m.conf));
    ASSERT_TRUE(InitProcessEnv(kClient, nullptr, false, 0, nullptr, true));
    clientUp = true;
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), kClientTm, 4);
    ASSERT_NE(0, mgr->InitEnv());
    app->TMInsertTaskMgr(mgr, true);
    ZetoTaskCreator* c = ZetoTaskCreator::Instance();
    c->RegisterCmd({kClientTm, 0x227007, &CreateZetoGnlTask, &MakeList, nullptr, 0, &OnHeard<0x227007>});
    c->RegisterCmd({kClientTm, 0x227008, &CreateZetoGnlTask, &MakeList, nullptr, 0, &OnHeard<0x227008>});
    c->RegisterCmd({kClientTm, 0x217004, &CreateZetoGnlTask, &MakeList, nullptr, 0, &OnHeard<0x217004>});
    c->RegisterCmd({kClientTm, 0x100001, &CreateZetoGnlTask, &asn_frame::AsnNullReq::Create,
                    &asn_frame::AsnGetHostInfoRsp::Create, 0, &OnProbe});
    // A question makes this process a client of the centre.
    asn_frame::AsnGetDevOwnerReq req;
    *req.devIDList->Append() = 1;
    asn_frame::AsnGetDevOwnerRsp rsp;
    ASSERT_EQ(0, CAsnPhyCmd::Exec(1134592, req, rsp, CProcID(3001, 0), 30, 0, 0));
  }

  // The NE managers' deployment: the centre's databases and NATS, the
  // management address and the HTTPS front as their IR address.
  std::string NemgrDeploy() {
    const std::string path = m.dir.File("nemgr-deploy.json");
    const std::string why = tolva_test::WriteDbDeployFile(
        path, GetParam(), m.root + "var/db",
        R"("nats": {"url": ")" + m.nats->Url() + R"("}, "system": {"maintenanceIP": "127.0.0.1"}, )" +
            R"("processes": {"nemgr": {"IR": {"ip": "127.0.0.1", "port": )" + std::to_string(front->Port()) + "}}}");
    EXPECT_EQ("", why);
    return path;
  }

  bool StartNemgr(Launched& n, int proc, const std::string& deploy) {
    n.ready = m.dir.File("nemgr" + std::to_string(proc) + ".ready");
    n.out = m.dir.File("nemgr" + std::to_string(proc) + ".out");
    return n.proc.Start(
        {tolva_test::BinaryPath("tolva-launch"), "--name", "nemgr", "nemgrboot", "--proc", std::to_string(proc)},
        {"APP_CONF_FILE=" + deploy, "APP_ROOT=" + m.root, "_APP_LOG_DIR=" + m.root + "var/log",
         "NEMGR_READY=" + n.ready, "TOLVA_TRUSTED_CA=" + front->CertFile(),
         "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
        n.out);
  }

  void Probe() {
    AsnInt zero(0);
    auto* cmd = new CAsnPhyCmd(4193233, zero, CProcID(3001, 0), 10, 0, 0);
    EXPECT_EQ(0, cmd->Send(nullptr));
    cmd->Destroy();
  }

  McenterProcess m;
  std::unique_ptr<tolva_sim::RestPeer> front;
  std::vector<std::unique_ptr<Launched>> nemgrs;
  Launched secmon;
  bool clientUp = false;
};

TEST_P(McenterWithNemgrs, StartsAreHeardOnceAndAKilledNemgrAsStopped) {
  ASSERT_TRUE(m.Start({"MCENTER_MODULES=neam,mcconf,hubkeep"})) << Contents(m.out);
  StartFront();
  StartClient();
  const std::string deploy = NemgrDeploy();
  // One after the other: the first makes the NE tables the others share.
  for (int proc : {3010, 3011, 3012}) {
    nemgrs.emplace_back(new Launched());
    ASSERT_TRUE(StartNemgr(*nemgrs.back(), proc, deploy));
    ASSERT_TRUE(nemgrs.back()->WaitReady(60000)) << Contents(nemgrs.back()->out);
  }

  // Each start announcement reaches the centre and the client hears it.
  std::vector<std::string> started;
  for (size_t i = 0; i < nemgrs.size(); ++i)
    started.push_back("2191364 " + std::to_string(3010 + i) + "/" + std::to_string(nemgrs[i]->handle) + " state 2");
  for (const std::string& s : started)
    EXPECT_TRUE(WaitHeard(s, 60000)) << s << "\n" << Heard() << Contents(nemgrs[0]->out);

  // Probes answered by all: nobody is broadcast as running again. (Whether
  // this client is probed too depends on whether it asked the centre before
  // the centre's own first probe, so it is no sign of a finished probe.)
  Probe();
  Probe();
  std::this_thread::sleep_for(std::chrono::seconds(3));

  // A killed NE manager is stopped after the next probe.
  nemgrs[2]->proc.Kill();
  nemgrs[2]->proc.Wait(10000);
  Probe();
  const std::string stopped = "2191364 3012/" + std::to_string(nemgrs[2]->handle) + " state 3";
  EXPECT_TRUE(WaitHeard(stopped, 90000)) << Heard() << Contents(m.out);
  for (const std::string& s : started) EXPECT_EQ(1u, Count(s)) << s << "\n" << Heard();
  EXPECT_EQ(0u, Count("2191364 3010/" + std::to_string(nemgrs[0]->handle) + " state 3")) << Heard();
}

TEST_P(McenterWithNemgrs, SecondaryAuthQuestionsReachTheSecurityMonitor) {
  ASSERT_TRUE(m.Start({"MCENTER_MODULES=neam,mcconf,hubkeep"})) << Contents(m.out);
  StartClient();
  // No security monitor: the relay fails at once.
  EXPECT_EQ(0x4101F003, AskSecondaryAuth("4193200"));

  tolva_test::WriteFile(m.dir.File("secmon.json"), R"({"results": {"4193200": 1}, "default": 0})");
  secmon.ready = m.dir.File("secmon.ready");
  secmon.out = m.dir.File("secmon.out");
  ASSERT_TRUE(secmon.proc.Start(
      {tolva_test::BinaryPath("tolva-launch"), "--name", "secmon", "simsecmon"},
      m.Env({"SIMSECMON_TABLE=" + m.dir.File("secmon.json"), "SIMSECMON_READY=" + secmon.ready,
             "SIMSECMON_ASKED=" + m.dir.File("asked"), "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()}),
      secmon.out));
  ASSERT_TRUE(secmon.WaitReady(30000)) << Contents(secmon.out);
  EXPECT_EQ(1, AskSecondaryAuth("4193200"));
  EXPECT_EQ(0, AskSecondaryAuth("4193201"));
  EXPECT_EQ("NE_1 4193200\nNE_1 4193201\n", Contents(m.dir.File("asked")));
}

INSTANTIATE_TEST_SUITE_P(Backends, McenterWithNemgrs, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
