// The management-centre process (modules neam, mcconf, hubkeep) with three
// NE-manager host processes, two client processes (this one and the
// stand-in sim/hubclient) and the security-monitor stand-in, over one
// NATS server, on each back end. The NE managers load their event
// subscriptions from mcconf's table through an HTTPS front of the centre's
// web server and announce their start (each client hears each once as state
// 2). An NE added to, deleted from or handed over by an NE manager with its
// commands (sent by this process, a server process of the install; an
// operator's tolva-call with a user token is refused) reaches both clients as
// 0x227007 and 0x227008 and changes the centre's owner cache. A killed NE manager
// is heard as stopped after the next probe, except by a client that missed
// that probe, which hears state changes again once it answers a probe.
// Command 1668 reaches the security monitor through the centre and its
// answer comes back; a monitor that answers nothing yields 0x4101F003 after
// the relay's fixed wait (a monitor that is absent: the module's own test).
//
// The centre's probe and relays wait their fixed 60 s, whatever the
// deployment file says. Its full owner copy, first loaded 300 s after
// start-up, is tested in the module's own tests.
#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>

#include "../../nemgr/tests/NemgrServerCall.h"
#include "AsnCodec.h"
#include "CAsnCmd.h"
#include "CHttpClient.h"
#include "CHttpRequest.h"
#include "CHttpResponse.h"
#include "CmdMSG.h"
#include "HubClientLines.h"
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
using mcenter_test::WaitFor;

namespace {

// Members an installation might write to shorten the centre's waits: they
// change nothing.
constexpr const char* kSettings =
    R"("hubkeep": {"relayTimeoutSeconds": 5, "probeTimeoutSeconds": 20})";
constexpr uint16_t kClient = 9401;
constexpr uint16_t kHubClient = 9402;
constexpr uint8_t kClientTm = 7;
// The NE-manager commands of the NE table and their refusals (a client
// token, a request out of range).
constexpr unsigned long kAddNe = 4025101, kDeleteNe = 4025102, kTransferNe = 4025103;
constexpr long long kNotFromServer = 0x45400003, kBadRequest = 0x45400004;

std::mutex g_mutex;
std::condition_variable g_cv;
std::vector<std::string> g_heard;

template <uint32_t Code>
void OnHeard(AsnType* req, AsnType*, ZetoGnlTask*) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_heard.push_back(tolva_sim::HeardLine(Code, *static_cast<asn_frame::AsnDevIDListOfNEMgr*>(req)));
  g_cv.notify_all();
}

// The client answers the probe, so it keeps hearing state changes.
void OnProbe(AsnType*, AsnType* rsp, ZetoGnlTask*) {
  static_cast<asn_frame::AsnGetHostInfoRsp*>(rsp)->hostName = "client";
}

AsnType* MakeList() { return new asn_frame::AsnDevIDListOfNEMgr(); }

size_t Count(const std::vector<std::string>& lines, const std::string& what) {
  size_t n = 0;
  for (const std::string& h : lines) n += h == what ? 1 : 0;
  return n;
}

std::vector<std::string> HeardHere() {
  std::lock_guard<std::mutex> l(g_mutex);
  return g_heard;
}

bool WaitHeard(const std::string& what, int ms) {
  std::unique_lock<std::mutex> l(g_mutex);
  return g_cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return Count(g_heard, what) > 0; });
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& h : lines) s += h + "\n";
  return s;
}

std::vector<std::string> FileLines(const std::string& file) {
  std::vector<std::string> lines;
  std::stringstream in(Contents(file));
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

long long AskSecondaryAuth(const std::string& access) {
  AsnIsNeedSecondaryAuthReq req;
  req.token.Set("tok");
  req.access->objectClassName.Set("NE_1");
  req.access->accessName.Set(access);
  AsnIsNeedSecondaryAuthRsp rsp;
  rsp.result = -1;
  if (CAsnPhyCmd::Exec(1668, req, rsp, CProcID(3001, 0), 90, 0, 0) != 0) return -2;
  return rsp.result.Value();
}

// The owner records of an answer: "type/handle:id,id, ".
std::string Owners(const asn_frame::AsnGetDevOwnerRsp& rsp) {
  std::string s;
  for (const asn_frame::AsnDevIDListOfNEMgr& r : rsp.devOwnerList) {
    s += tolva_sim::ProcText(*r.srcProcID) + ":";
    for (const AsnInt& id : r.devIDList) s += std::to_string(id.Value()) + ",";
    s += " ";
  }
  return s;
}

// The owner of one NE (1134592, from the owner cache or the IS service).
std::string OwnerOf(int ne) {
  asn_frame::AsnGetDevOwnerReq req;
  *req.devIDList->Append() = ne;
  asn_frame::AsnGetDevOwnerRsp rsp;
  if (CAsnPhyCmd::Exec(1134592, req, rsp, CProcID(3001, 0), 30, 0, 0) != 0) return "no answer";
  return Owners(rsp);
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
  std::string Id(int type) const { return std::to_string(type) + "/" + std::to_string(handle); }
};

class McenterWithNemgrs : public mcenter_test::McenterTest {
 protected:
  void SetUp() override {
    // The centre reaches the IS service (neam, in its own process) through
    // the REST access point: its web server on a port known beforehand.
    const std::string web = std::to_string(tolva_test::FreePort());
    PrepareInstall(std::string(kSettings) + R"(, "processes": {"mcenter": {"web": {"port": )" + web +
                   R"(}}}, "rest": {"url": "http://127.0.0.1:)" + web + R"("})");
    if (IsSkipped() || HasFatalFailure()) return;
    std::lock_guard<std::mutex> l(g_mutex);
    g_heard.clear();
  }
  void TearDown() override {
    if (hubclient.proc.Running()) hubclient.proc.Signal(SIGCONT);
    std::vector<Launched*> all = {&secmon, &hubclient};
    for (auto& n : nemgrs) all.push_back(n.get());
    for (Launched* l : all)
      if (l->proc.Running()) {
        l->proc.Signal(SIGTERM);
        l->proc.Wait(20000);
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

  // The second client, a process of its own; the centre is told it runs
  // (2191364 from a server), so that the centre probes it as well.
  void StartHubClient() {
    hubclient.ready = m.dir.File("hubclient.ready");
    hubclient.out = m.dir.File("hubclient.out");
    heardThere = m.dir.File("hubclient.heard");
    ASSERT_TRUE(hubclient.proc.Start(
        {tolva_test::BinaryPath("tolva-launch"), "--name", "hubclient", "simhubclient"},
        m.Env({"SIMHUBCLIENT_PROC=" + std::to_string(kHubClient), "SIMHUBCLIENT_READY=" + hubclient.ready,
               "SIMHUBCLIENT_HEARD=" + heardThere, "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()}),
        hubclient.out));
    ASSERT_TRUE(hubclient.WaitReady(60000)) << Contents(hubclient.out);
    asn_frame::AsnFrameProcID running;
    running.procType = kHubClient;
    running.procHandle = hubclient.handle;
    auto* cmd = new CAsnPhyCmd(2191364, running, CProcID(3001, 0), 10, 0, 0);
    EXPECT_EQ(0, cmd->Send(nullptr));
    cmd->Destroy();
  }

  // The security-monitor stand-in (process 52) answering from `table` (its
  // JSON table, read for every question); the questions it was asked go to
  // the file "asked" of the test folder.
  void StartSecMon(const std::string& table) {
    const std::string file = m.dir.File("secmon.json");
    tolva_test::WriteFile(file, table);
    secmon.ready = m.dir.File("secmon.ready");
    secmon.out = m.dir.File("secmon.out");
    ASSERT_TRUE(secmon.proc.Start(
        {tolva_test::BinaryPath("tolva-launch"), "--name", "secmon", "simsecmon"},
        m.Env({"SIMSECMON_TABLE=" + file, "SIMSECMON_READY=" + secmon.ready, "SIMSECMON_ASKED=" + m.dir.File("asked"),
               "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()}),
        secmon.out));
    ASSERT_TRUE(secmon.WaitReady(30000)) << Contents(secmon.out);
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

  // The answer's result in what tolva-call prints (or -1).
  static long long ResultOf(const std::string& out) {
    Json::Value v;
    std::istringstream in(out.substr(std::min(out.size(), out.find('{'))));
    Json::CharReaderBuilder b;
    std::string errs;
    if (!Json::parseFromStream(b, in, &v, &errs) || !v["answer"].isMember("result")) return -1;
    return v["answer"]["result"].asInt64();
  }

  // One command to an NE manager from this process, a server process of the
  // install (its NE table takes commands from those only); the answer's
  // result, or -1 with the answer in `out`.
  long long AskNemgr(int proc, unsigned long code, const std::string& cls, const std::string& json,
                     std::string& out) {
    out = nemgr_test::SendAsServer(static_cast<uint16_t>(proc), code, cls, json, "nemgr_admin::AsnNemgrResult", 30,
                                   "libasn_nemgradmin.so");
    return ResultOf(out);
  }

  // One command to an NE manager through tolva-call, as an operator sends
  // it with a user token of the install; the answer's result, or -1 with the
  // tool's output in `out`.
  long long CallNemgr(const std::string& deploy, int proc, unsigned long code, const std::string& cls,
                      const std::string& json, std::string& out) {
    static int runs = 0;
    const std::string token = m.UserToken("operator" + std::to_string(++runs));
    EXPECT_FALSE(token.empty());
    tolva_test::RunToEnd({tolva_test::BinaryPath("tolva-call"), "--timeout", "30", std::to_string(proc),
                          std::to_string(code), cls, json, "nemgr_admin::AsnNemgrResult"},
                         {"APP_CONF_FILE=" + deploy, "APP_ROOT=" + m.root, "_APP_LOG_DIR=" + m.root + "var/log",
                          "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir(), "TOLVA_TOKEN=" + token},
                         m.dir.File("call-" + std::to_string(runs) + ".out"), 60000, out);
    return ResultOf(out);
  }

  void Probe() {
    AsnInt zero(0);
    auto* cmd = new CAsnPhyCmd(4193233, zero, CProcID(3001, 0), 10, 0, 0);
    EXPECT_EQ(0, cmd->Send(nullptr));
    cmd->Destroy();
  }

  std::unique_ptr<tolva_sim::RestPeer> front;
  std::vector<std::unique_ptr<Launched>> nemgrs;
  Launched secmon, hubclient;
  std::string heardThere;
  bool clientUp = false;
};

TEST_P(McenterWithNemgrs, StartsNeChangesAndStatesReachBothClients) {
  ASSERT_TRUE(m.Start({"MCENTER_MODULES=neam,mcconf,hubkeep"})) << Contents(m.out);
  StartFront();
  StartClient();
  StartHubClient();
  const std::string there = "2191364 " + hubclient.Id(kHubClient) + " state ";
  EXPECT_TRUE(WaitHeard(there + "2 []", 30000)) << Lines(HeardHere());
  const std::string deploy = NemgrDeploy();
  // One after the other: the first makes the NE tables the others share.
  for (int proc : {3010, 3011, 3012}) {
    nemgrs.emplace_back(new Launched());
    ASSERT_TRUE(StartNemgr(*nemgrs.back(), proc, deploy));
    ASSERT_TRUE(nemgrs.back()->WaitReady(60000)) << Contents(nemgrs.back()->out);
  }
  const std::string nm1 = nemgrs[0]->Id(3010), nm3 = nemgrs[2]->Id(3012);

  // Each start announcement reaches the centre and both clients hear it.
  std::vector<std::string> started;
  for (size_t i = 0; i < nemgrs.size(); ++i)
    started.push_back("2191364 " + nemgrs[i]->Id(static_cast<int>(3010 + i)) + " state 2 []");
  for (const std::string& s : started) {
    EXPECT_TRUE(WaitHeard(s, 60000)) << s << "\n" << Lines(HeardHere()) << Contents(nemgrs[0]->out);
    EXPECT_TRUE(WaitFor([&] { return Count(FileLines(heardThere), s) > 0; }, 30000)) << s << "\n"
                                                                                     << Contents(heardThere);
  }

  // NE 41 is unknown (the miss is remembered).
  EXPECT_EQ("0/0:41, ", OwnerOf(41));

  // An operator's tolva-call carries a user token of the install: the NE
  // manager refuses it, nothing is added or heard.
  std::string out;
  const std::string ne42 = R"({"neID": 42, "tid": "NE-42", "devType": 7, "logicID": 0, "protocolType": 0, "gneID": 0})";
  EXPECT_EQ(kNotFromServer, CallNemgr(deploy, 3010, kAddNe, "nemgr_admin::AsnAddNeReq", ne42, out)) << out;
  EXPECT_EQ(kBadRequest,
            AskNemgr(3010, kAddNe, "nemgr_admin::AsnAddNeReq",
                     R"({"neID": 0, "tid": "", "devType": 7, "logicID": 0, "protocolType": 0, "gneID": 0})", out))
      << out;

  // The NE manager adds NE 41: both clients hear it created, the centre's
  // owner cache names the NE manager.
  const std::string ne41 = R"({"neID": 41, "tid": "NE-41", "devType": 7, "logicID": 0, "protocolType": 0, "gneID": 0})";
  ASSERT_EQ(0, AskNemgr(3010, kAddNe, "nemgr_admin::AsnAddNeReq", ne41, out)) << out;
  const std::string created = "2256903 " + nm1 + "->" + nm1 + " [41,]";
  EXPECT_TRUE(WaitHeard(created, 30000)) << Lines(HeardHere()) << Contents(nemgrs[0]->out);
  EXPECT_TRUE(WaitFor([&] { return Count(FileLines(heardThere), created) > 0; }, 30000)) << Contents(heardThere);
  EXPECT_EQ(nm1 + ":41, ", OwnerOf(41));

  // It deletes NE 41: both hear it, and the cache knows no owner.
  ASSERT_EQ(0, AskNemgr(3010, kDeleteNe, "nemgr_admin::AsnDeleteNeReq", R"({"neID": 41})", out)) << out;
  const std::string deleted = "2256904 " + nm1 + "->" + nm1 + " [41,]";
  EXPECT_TRUE(WaitHeard(deleted, 30000)) << Lines(HeardHere());
  EXPECT_TRUE(WaitFor([&] { return Count(FileLines(heardThere), deleted) > 0; }, 30000)) << Contents(heardThere);
  EXPECT_EQ("0/0:41, ", OwnerOf(41));
  // An NE the NE manager does not hold.
  EXPECT_EQ(0x45400002, AskNemgr(3010, kDeleteNe, "nemgr_admin::AsnDeleteNeReq", R"({"neID": 41})", out)) << out;

  // NE 43, added to the first NE manager and handed over to the second:
  // both clients hear the new owner, and the cache names it.
  const std::string nm2 = nemgrs[1]->Id(3011);
  const std::string ne43 = R"({"neID": 43, "tid": "NE-43", "devType": 7, "logicID": 0, "protocolType": 0, "gneID": 0})";
  ASSERT_EQ(0, AskNemgr(3010, kAddNe, "nemgr_admin::AsnAddNeReq", ne43, out)) << out;
  // Handed over once the centre has taken in its creation (its caches are
  // set before the clients hear of it).
  EXPECT_TRUE(WaitHeard("2256903 " + nm1 + "->" + nm1 + " [43,]", 30000)) << Lines(HeardHere());
  ASSERT_EQ(0, AskNemgr(3010, kTransferNe, "nemgr_admin::AsnTransferNeReq",
                        R"({"neIDList": [43], "dstProcType": 3011, "dstProcHandle": )" +
                            std::to_string(nemgrs[1]->handle) + "}",
                        out))
      << out;
  const std::string moved = "2256903 " + nm1 + "->" + nm2 + " [43,]";
  EXPECT_TRUE(WaitHeard(moved, 30000)) << Lines(HeardHere());
  EXPECT_TRUE(WaitFor([&] { return Count(FileLines(heardThere), moved) > 0; }, 30000)) << Contents(heardThere);
  EXPECT_EQ(nm2 + ":43, ", OwnerOf(43));

  // The second client stops answering, an NE manager is killed, the next
  // probe finds both gone: this client hears both stopped, the silent one
  // neither. The probe waits one 60 s for all the entries that do not
  // answer, not 60 s for each.
  hubclient.proc.Signal(SIGSTOP);
  nemgrs[2]->proc.Kill();
  nemgrs[2]->proc.Wait(10000);
  const auto probed = std::chrono::steady_clock::now();
  Probe();
  EXPECT_TRUE(WaitHeard("2191364 " + nm3 + " state 3 []", 300000)) << Lines(HeardHere()) << Contents(m.out);
  const auto probeSeconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - probed).count();
  EXPECT_LT(probeSeconds, 100) << "the probe took " << probeSeconds << " s";
  EXPECT_TRUE(WaitHeard(there + "3 []", 30000)) << Lines(HeardHere());

  // Once it answers a probe again it is running and hears state changes:
  // its own is the first.
  hubclient.proc.Signal(SIGCONT);
  Probe();
  EXPECT_TRUE(WaitFor([&] { return Count(FileLines(heardThere), there + "2 []") == 2; }, 300000))
      << Contents(heardThere) << Contents(m.out);
  EXPECT_TRUE(WaitHeard(there + "2 []", 30000));
  const std::vector<std::string> here = HeardHere(), away = FileLines(heardThere);
  EXPECT_EQ(0u, Count(away, "2191364 " + nm3 + " state 3 []")) << Lines(away);
  EXPECT_EQ(0u, Count(away, there + "3 []")) << Lines(away);

  // Nobody was broadcast as running twice but the client that came back; the
  // NE managers that answer were never stopped; NE 42 was never announced.
  for (const std::string& s : started) {
    EXPECT_EQ(1u, Count(here, s)) << s << "\n" << Lines(here);
    EXPECT_EQ(1u, Count(away, s)) << s << "\n" << Lines(away);
  }
  EXPECT_EQ(0u, Count(here, "2191364 " + nm1 + " state 3 []")) << Lines(here);
  for (const std::string& h : here) EXPECT_EQ(std::string::npos, h.find("[42,]")) << h;
  EXPECT_EQ("0/0:42, ", OwnerOf(42));
}

TEST_P(McenterWithNemgrs, SecondaryAuthQuestionsReachTheSecurityMonitor) {
  ASSERT_TRUE(m.Start({"MCENTER_MODULES=neam,mcconf,hubkeep"})) << Contents(m.out);
  StartClient();
  ASSERT_NO_FATAL_FAILURE(StartSecMon(R"({"results": {"4193200": 1}, "default": 0})"));
  EXPECT_EQ(1, AskSecondaryAuth("4193200"));
  EXPECT_EQ(0, AskSecondaryAuth("4193201"));
  EXPECT_EQ("NE_1 4193200\nNE_1 4193201\n", Contents(m.dir.File("asked")));
}

// The relay stores nothing: its fixed wait for a security monitor that
// answers nothing is shown on one back end.
class McenterRelayWait : public McenterWithNemgrs {};

TEST_P(McenterRelayWait, ASilentSecurityMonitorAnswersAfterTheRelaysWholeWait) {
  ASSERT_TRUE(m.Start({"MCENTER_MODULES=neam,mcconf,hubkeep"})) << Contents(m.out);
  StartClient();
  ASSERT_NO_FATAL_FAILURE(StartSecMon(R"({"silent": true})"));
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(0x4101F003, AskSecondaryAuth("4193202"));
  EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::seconds(59));
  EXPECT_EQ("NE_1 4193202\n", Contents(m.dir.File("asked")));
}

INSTANTIATE_TEST_SUITE_P(OneBackend, McenterRelayWait, ::testing::Values("sqlite"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

INSTANTIATE_TEST_SUITE_P(Backends, McenterWithNemgrs, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
