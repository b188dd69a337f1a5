// The NE manager centre in its own management-centre process (tolva-launch
// with the boot library "mchubkeep": modules neam and hubkeep, process 3001)
// over a private NATS server, with this process as a server client (9201):
// a question makes it a client; transfers, deletions and NE-manager states
// then reach it as 0x227007, 0x227008 and 0x217004.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

#include "CAsnCmd.h"
#include "DbTestEnv.h"
#include "HubClientLines.h"
#include "HubkeepClients.h"
#include "HubkeepFrame.h"
#include "HubkeepPnp.h"
#include "NeamService.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "udao.h"

using namespace asn_frame;

namespace {

// Passed to InitProcessEnv as this process's own type. The second test joins it with the process
// handle into "9201/<handle>", the text under which this client's own state change is announced.
constexpr uint16_t kSelf = 9201;

// A received message reduced to its command code and a text. The handlers build the text while
// they still hold the request, so a wait compares strings and the request object need not outlive
// its handler.
struct Heard {
  uint32_t code;
  std::string text;
};
// Guards g_heard, which the command handlers append to while a test thread may be searching it in
// WaitHeard.
std::mutex g_mutex;
std::condition_variable g_cv;
// Grows for the whole run and is not cleared between waits or tests. An entry from an earlier step
// still matches, so a new expectation needs a code and text that no earlier step has produced.
std::vector<Heard> g_heard;

AsnType* MakeList() { return new AsnDevIDListOfNEMgr(); }
AsnType* MakePnp() { return new AsnMissPNPReq(); }

// This client answers the probe as an NE manager would, until a test stops.
void OnProbe(AsnType*, AsnType* rsp, ZetoGnlTask*) { static_cast<AsnGetHostInfoRsp*>(rsp)->hostName = "client"; }

// Keeps just the number of entries in resIDList, as text: a notice with two entries is recorded as
// "2". The cast relies on MakePnp being the request factory registered with this handler.
void OnPnp(AsnType* req, AsnType*, ZetoGnlTask*) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_heard.push_back({4193194, std::to_string(static_cast<AsnMissPNPReq*>(req)->resIDList.Count())});
  g_cv.notify_all();
}

// The handler signature carries no command code, so the code is a template argument and each
// registration gets its own instance. The cast holds because those registrations all use MakeList
// as the request factory.
template <uint32_t Code>
void OnHeard(AsnType* req, AsnType*, ZetoGnlTask*) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_heard.push_back({Code, tolva_sim::AnnouncementText(*static_cast<AsnDevIDListOfNEMgr*>(req))});
  g_cv.notify_all();
}

// Returns true as soon as a matching entry exists, including one that arrived before the call,
// because wait_for tests the predicate first. A wait that is expected to fail costs its full time
// limit, hence the shorter limits on the negative checks.
bool WaitHeard(uint32_t code, const std::string& text, int ms = 15000) {
  std::unique_lock<std::mutex> l(g_mutex);
  return g_cv.wait_for(l, std::chrono::milliseconds(ms), [&] {
    for (const auto& h : g_heard)
      if (h.code == code && h.text == text) return true;
    return false;
  });
}

class HubkeepProcesses : public ::testing::Test {
 protected:
  // The order matters: the NATS server starts first because its URL goes into the deployment file,
  // the file is loaded before the tables are created, and the handlers are registered before the
  // child process starts. Both tests share the result, so what the first test leaves behind is
  // there for the second.
  static void SetUpTestSuite() {
    s_dir = new tolva_test::TempDir();
    s_nats = new tolva_test::NatsServer(s_dir->Path());
    ASSERT_TRUE(s_nats->Start());
    // The same free port is written twice into the file, as the address the web server binds and
    // as the port in the REST URL.
    const int web = tolva_test::FreePort();
    const std::string deploy = s_dir->File("deploy.json");
    std::string why = tolva_test::WriteDbDeployFile(
        deploy, "sqlite", s_dir->Path() + "/db",
        R"("nats": {"url": ")" + s_nats->Url() + R"("}, "web": {"bind": "127.0.0.1", "port": )" + std::to_string(web) +
            R"(}, "rest": {"url": "http://127.0.0.1:)" + std::to_string(web) + R"("})");
    ASSERT_TRUE(why.empty()) << why;
    // The child gets the same file through APP_CONF_FILE, so both processes work on one database
    // and one NATS server. That is why an NE stored here with neam::PutNe can be asked for over
    // there.
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
    ASSERT_EQ(0, Hubkeep::CreateTables());
    ASSERT_EQ(0, neam::CreateTables());
    ASSERT_TRUE(InitProcessEnv(kSelf, nullptr, false, 0, nullptr, true));
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    // The 7 given to this task manager is repeated as the first field of the registrations below;
    // change them together.
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 7, 4);
    ASSERT_NE(0, mgr->InitEnv());
    app->TMInsertTaskMgr(mgr, true);
    ZetoTaskCreator::Instance()->RegisterCmd(
        {7, 0x227007, &CreateZetoGnlTask, &MakeList, nullptr, 0, &OnHeard<0x227007>});
    ZetoTaskCreator::Instance()->RegisterCmd(
        {7, 0x227008, &CreateZetoGnlTask, &MakeList, nullptr, 0, &OnHeard<0x227008>});
    ZetoTaskCreator::Instance()->RegisterCmd(
        {7, 0x217004, &CreateZetoGnlTask, &MakeList, nullptr, 0, &OnHeard<0x217004>});
    ZetoTaskCreator::Instance()->RegisterCmd({7, 4193194, &CreateZetoGnlTask, &MakePnp, nullptr, 0, &OnPnp});
    // The four registrations above pass nullptr as response factory because they take one-way
    // notices. The probe is a question, so it has a factory for the response that OnProbe fills
    // in.
    ZetoTaskCreator::Instance()->RegisterCmd(
        {7, 0x100001, &CreateZetoGnlTask, &AsnNullReq::Create, &AsnGetHostInfoRsp::Create, 0, &OnProbe});

    const std::string ready = s_dir->File("mc.ready");
    s_mc = new tolva_test::ChildProcess();
    ASSERT_TRUE(s_mc->Start({tolva_test::BinaryPath("tolva-launch"), "--name", "mc", "mchubkeep"},
                            {"APP_CONF_FILE=" + deploy, "APP_ROOT=" + s_dir->Path(), "MCHUBKEEP_READY=" + ready,
                             "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                            s_dir->File("mc.out")));
    // Polls for the ready file, whose path the child receives in MCHUBKEEP_READY, for up to 3000
    // rounds of 10 ms, about 30 s. Messages sent before that could find no receiver.
    for (int i = 0; i < 3000 && !tolva_test::FileExists(ready); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(tolva_test::FileExists(ready)) << tolva_test::ReadFile(s_dir->File("mc.out"));
  }
  // The child is stopped before the NATS server and the directory it uses go away. The null check
  // covers a set-up that failed an assertion before the child was created.
  static void TearDownTestSuite() {
    if (s_mc != nullptr) {
      s_mc->Signal(SIGTERM);
      s_mc->Wait(10000);
    }
    delete s_mc;
    ZetoAppMgr::Destroy();
    delete s_nats;
    delete s_dir;
  }
  static tolva_test::TempDir* s_dir;
  static tolva_test::NatsServer* s_nats;
  static tolva_test::ChildProcess* s_mc;
};
tolva_test::TempDir* HubkeepProcesses::s_dir = nullptr;
tolva_test::NatsServer* HubkeepProcesses::s_nats = nullptr;
tolva_test::ChildProcess* HubkeepProcesses::s_mc = nullptr;

// Builds a notice whose source is 3010/1. A sinkType of 0 leaves snkProcID untouched, which is the
// form used for a deletion; a transfer names the new owner there.
AsnDevIDListOfNEMgr Notice(std::vector<int> ids, int sinkType, int sinkHandle) {
  AsnDevIDListOfNEMgr m;
  m.srcProcID->procType = 3010;
  m.srcProcID->procHandle = 1;
  for (int id : ids) *m.devIDList.Append() = id;
  if (sinkType != 0) {
    m.snkProcID->procType = sinkType;
    m.snkProcID->procHandle = sinkHandle;
  }
  return m;
}

// Sends one message to the centre without waiting for an answer, so callers have to watch for the
// effect. A failed send is recorded but does not stop the test.
void Post(uint32_t code, const AsnType& msg, uint8_t tm = 0) {
  auto* cmd = new CAsnPhyCmd(code, msg, CProcID(3001, 0), 10, tm, 0);
  EXPECT_EQ(0, cmd->Send(nullptr));
  cmd->Destroy();
}

AsnFrameProcID Proc(int type, int handle) {
  AsnFrameProcID p;
  p.procType = type;
  p.procHandle = handle;
  return p;
}

}  // namespace

TEST_F(HubkeepProcesses, AClientHearsTransfersDeletionsAndStates) {
  neam::NeRecord ne;
  ne.neID = 41;
  ne.devType = 7;
  ne.ownerType = 3010;
  ne.ownerHandle = 1;
  ne.equWeight = 1;
  ASSERT_EQ(0, neam::PutNe(ne));

  // A question makes this process a client.
  AsnGetDevOwnerReq req;
  *req.devIDList->Append() = 41;
  AsnGetDevOwnerRsp rsp;
  ASSERT_EQ(0, CAsnPhyCmd::Exec(1134592, req, rsp, CProcID(3001, 0), 10, 0, 0));
  ASSERT_EQ(1u, rsp.devOwnerList.Count());
  EXPECT_EQ(3010, rsp.devOwnerList[0]->srcProcID->procType.Value());

  // A transfer (sent as a server: no client token) comes back as 0x227007.
  AsnDevIDListOfNEMgr moved = Notice({41}, 3010, 2);
  auto* cmd = new CAsnPhyCmd(1134594, moved, CProcID(3001, 0), 10, 0, 0);
  ASSERT_EQ(0, cmd->Send(nullptr));
  cmd->Destroy();
  EXPECT_TRUE(WaitHeard(0x227007, "3010/1->3010/2 [41,]"));

  // The same question again: handle 2 instead of 1 shows that the transfer changed the stored
  // owner and was not merely passed on to the clients.
  AsnGetDevOwnerRsp after;
  ASSERT_EQ(0, CAsnPhyCmd::Exec(1134592, req, after, CProcID(3001, 0), 10, 0, 0));
  ASSERT_EQ(1u, after.devOwnerList.Count());
  EXPECT_EQ(2, after.devOwnerList[0]->srcProcID->procHandle.Value());

  // The notice still names 3010/1 although the owner is now 3010/2. The text expected below
  // repeats the source of the notice and, without a sink, has no "->" part.
  AsnDevIDListOfNEMgr gone = Notice({41}, 0, 0);
  cmd = new CAsnPhyCmd(2256904, gone, CProcID(3001, 0), 10, 0, 0);
  ASSERT_EQ(0, cmd->Send(nullptr));
  cmd->Destroy();
  EXPECT_TRUE(WaitHeard(0x227008, "3010/1 [41,]"));

  // An NE manager marked running is broadcast once with state 2.
  AsnFrameProcID started;
  started.procType = 3777;
  started.procHandle = 1;
  cmd = new CAsnPhyCmd(2191364, started, CProcID(3001, 0), 10, 0, 0);
  ASSERT_EQ(0, cmd->Send(nullptr));
  cmd->Destroy();
  EXPECT_TRUE(WaitHeard(0x217004, "3777/1 state 2 []"));

  // A plug-and-play notice is relayed to the clients.
  AsnMissPNPReq pnp;
  pnp.resIDList.Append();
  pnp.resIDList.Append();
  cmd = new CAsnPhyCmd(4193194, pnp, CProcID(3001, 0), 10, 0, 0);
  ASSERT_EQ(0, cmd->Send(nullptr));
  cmd->Destroy();
  EXPECT_TRUE(WaitHeard(4193194, "2"));
}

// The probe waits for a process that is gone (3777/1, announced by the test
// before) its 60 s.
TEST_F(HubkeepProcesses, StatesFollowTheProbeAndSkipAClientThatMissedIt) {
  const std::string self = std::to_string(kSelf) + "/" + std::to_string(ZetoGetProcHandle());
  neam::NeRecord ne;
  ne.neID = 42;
  ne.devType = 7;
  ne.ownerType = 3777;
  ne.ownerHandle = 1;
  ne.equWeight = 1;
  ASSERT_EQ(0, neam::PutNe(ne));
  // Reads the state of 3777/1 through the owner of NE 42. A failed question, a count other than
  // one or an absent procState gives -1, which equals neither state 2 nor state 3, so the polling
  // below simply goes on.
  auto stateOf3777 = [] {
    AsnGetDevOwnerReq req;
    *req.devIDList->Append() = 42;
    AsnGetDevOwnerRsp rsp;
    if (CAsnPhyCmd::Exec(2256898, req, rsp, CProcID(3001, 0), 10, 0, 0) != 0 || rsp.devOwnerList.Count() != 1 ||
        rsp.devOwnerList[0]->procState.get() == nullptr)
      return -1LL;
    return rsp.devOwnerList[0]->procState.get()->Value();
  };

  // 3777/1 was announced running (the test before); this client is entered
  // as running too.
  Post(2191364, Proc(kSelf, static_cast<int>(ZetoGetProcHandle())));
  // Proves that this client does hear state changes before the probe; without it the silence
  // expected further down would show nothing.
  EXPECT_TRUE(WaitHeard(0x217004, self + " state 2 []"));
  EXPECT_EQ(2, stateOf3777());

  // The probe: 3777/1 is gone, this client no longer answers 0x100001. Both
  // are stopped, and this client hears neither change.
  ZetoTaskCreator::Instance()->UnregisterCmd(0x100001, &OnProbe);
  AsnInt zero(0);
  Post(4193233, zero);
  long long state = -1;
  // The limit of 90 rounds with 1 s pauses outlasts the 60 s the probe may wait. The assignment
  // sits in the condition, so after the loop state holds the last answer, whether 3 was reached or
  // not.
  for (int i = 0; i < 90 && (state = stateOf3777()) != 3; ++i) std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(3, state) << tolva_test::ReadFile(s_dir->File("mc.out"));
  EXPECT_FALSE(WaitHeard(0x217004, "3777/1 state 3 []", 500));
  // A fresh announcement after the probe: the client stays without messages for later changes too,
  // not just for those the probe itself caused.
  Post(2191364, Proc(3781, 1));
  EXPECT_FALSE(WaitHeard(0x217004, "3781/1 state 2 []", 2000));
}
