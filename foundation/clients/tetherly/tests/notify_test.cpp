// NE lifecycle notices, received by handlers of this process: the ASN.1
// event manager takes its subscriptions from a stand-in management centre
// over HTTPS, reliable events go through a private NATS JetStream server.
// The process runs with handle 10001.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>

#include "CHttpClient.h"
#include "NENotify.h"
#include "ReliableEventHandler.h"
#include "ReliableEventParam.h"
#include "ReliableEventProxy.h"
#include "RestPeer.h"
#include "TEAsnEventParam.h"
#include "TEEventHandlerEx.h"
#include "TEEventMgr.h"
#include "TEEventMgrEx.h"
#include "TetherlyFrame.h"
#include "TetherlyTestEnv.h"
#include "ZetoClock.h"

using tolva_sim::RestPeer;

namespace {

constexpr uint16_t kProc = 4711;
constexpr uint16_t kHandle = 10001;

struct Received {
  unsigned long eventId;
  std::string bytes;  // encoded message; empty for the plain event
  bool plain;
  bool reliable;
};

std::mutex g_mutex;
std::condition_variable g_cv;
std::vector<Received> g_events;

void Store(const Received& r) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_events.push_back(r);
  g_cv.notify_all();
}

class AsnHandler : public TEEventHandlerEx {
 public:
  AsnHandler(unsigned int id, unsigned long eventId) : TEEventHandlerEx(id), m_eventId(eventId) {}
  int ReceiveEvent(unsigned int, unsigned long, TEAsnEventParam* p) override {
    char* buf = nullptr;
    long len = 0;
    std::string bytes;
    if (p != nullptr && p->GetBinStream(&buf, len) == 0) bytes.assign(buf, static_cast<size_t>(len));
    Store({m_eventId, bytes, false, false});
    return 0;
  }

 private:
  unsigned long m_eventId;
};

class PlainHandler : public TEEventHandler {
 public:
  int ReceiveEvent(unsigned long eventId, unsigned long, TEEventParam*) override {
    Store({eventId, "", true, false});
    return 0;
  }
};

class ReliableHandler : public VUDO_util::ReliableEventHandler {
 public:
  int ProcessEvent(unsigned long eventId, unsigned long, VUDO_util::ReliableEventParam* p) override {
    Store({eventId, p->GetEventBody(), false, true});
    return 0;
  }
};

tolva_test::TempDir* g_dir = nullptr;
RestPeer* g_mc = nullptr;
tolva_test::NatsServer* g_nats = nullptr;
PlainHandler g_plain;
ReliableHandler g_reliable;

std::string Rec(unsigned long ev, int handler) {
  return R"({"iEventID": )" + std::to_string(ev) + R"(, "iHandlerID": )" + std::to_string(handler) +
         R"(, "iProcID": )" + std::to_string(kProc) + R"(, "iProcHandle": -1, "iModule": 8, "iPriority": 0})";
}

class NotifyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_dir = new tolva_test::TempDir();
    g_mc = new RestPeer(true, g_dir->Path());
    ASSERT_NE(0, g_mc->Port());
    CHttpClient::setTrustedCAFile(g_mc->CertFile());
    g_mc->SetHandler([](const RestPeer::Request& r) {
      if (r.path != "/rest/mc/v1/subscibeevent/query") return RestPeer::Answer{404, "{}"};
      return RestPeer::Answer{200, R"({"ProcessEvent": [)" + Rec(NEC::EVENT_NEMGR_STARTUP, 1) + "," +
                                       Rec(NEC::EVENT_NE_CREATED, 2) + "," + Rec(NEC::EVENT_NE_TRANSFERRED, 3) + "," +
                                       Rec(NEC::EVENT_NE_DELETED, 4) + "]}"};
    });
    g_nats = new tolva_test::NatsServer(g_dir->Path(), true);
    ASSERT_TRUE(g_nats->Start());
    setenv("APP_CONF_FILE", g_dir->File("deploy.json").c_str(), 1);
    setenv("PROCESS_NAME", "notify_test", 1);
    tetherly_test::LoadDeploy(g_dir->File("deploy.json"),
                              R"({"system": {"maintenanceIP": "127.0.0.1"}, "nats": {"url": ")" + g_nats->Url() +
                                  R"("}, "processes": {"notify_test": {"IR": )" + R"({"ip": "127.0.0.1", "port": )" +
                                  std::to_string(g_mc->Port()) + "}}}}");
    ASSERT_TRUE(tetherly_test::StartProcess(kProc, kHandle));
    ASSERT_EQ(kHandle, ZetoGetProcHandle());
    TEEventMgr::Instance()->SubscibeEvent(&g_plain, NEC::EVENT_NEMGR_STARTUP, 8, 0);
    TEEventMgrEx* ex = TEEventMgrEx::Instance();
    ASSERT_NE(nullptr, ex);
    ASSERT_EQ(0, ex->Reload());
    ASSERT_EQ(4u, ex->GetSubscriptions().size());
    int id = 1;
    for (unsigned long ev :
         {NEC::EVENT_NEMGR_STARTUP, NEC::EVENT_NE_CREATED, NEC::EVENT_NE_TRANSFERRED, NEC::EVENT_NE_DELETED})
      ASSERT_EQ(0, ex->RegEventHandler(new AsnHandler(static_cast<unsigned int>(id++), ev)));
    VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();
    ASSERT_NE(nullptr, proxy);
    ASSERT_EQ(0, proxy->init("MCDB", {false, false}, nullptr, 8));
    ASSERT_EQ(0, proxy->subscribe(&g_reliable, NEC::RELIABLE_EVENT_NE_TRANSFERRED, 8));
  }
  static void TearDownTestSuite() {
    VUDO_util::ReliableEventProxy::Instance()->stop();
    TEEventMgr::Instance()->UnSubscibeEvent(&g_plain, 0);
    TEEventMgrEx::Destroy();
    tetherly_test::StopProcess();
    delete g_nats;
    delete g_mc;
    delete g_dir;
  }
  void SetUp() override {
    std::lock_guard<std::mutex> l(g_mutex);
    g_events.clear();
  }
  // Waits until n events came, then a little longer for any that should not.
  static std::vector<Received> Collect(size_t n) {
    std::unique_lock<std::mutex> l(g_mutex);
    g_cv.wait_for(l, std::chrono::seconds(20), [&] { return g_events.size() >= n; });
    l.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    l.lock();
    return g_events;
  }
  // What came within a short while (for checks that nothing more comes).
  static std::vector<Received> Quiet() {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::lock_guard<std::mutex> l(g_mutex);
    return g_events;
  }
  static asn_frame::AsnDevIDListOfNEMgr Decode(const Received& r) {
    asn_frame::AsnDevIDListOfNEMgr msg;
    TEAsnEventParam p(r.bytes.data(), static_cast<long>(r.bytes.size()));
    EXPECT_EQ(0, p.Decode(msg)) << "event " << r.eventId;
    return msg;
  }
  static std::vector<long long> Ids(const asn_frame::AsnDevIDListOfNEMgr& m) {
    std::vector<long long> out;
    for (const AsnInt& i : m.devIDList) out.push_back(i);
    return out;
  }
  static void ExpectProc(const asn_frame::AsnFrameProcID* p, long long type, long long handle) {
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(type, static_cast<long long>(p->procType));
    EXPECT_EQ(handle, static_cast<long long>(p->procHandle));
  }
};

TEST_F(NotifyTest, CreatedNoticesCarryHandlesAbove10000AsZero) {
  ASSERT_TRUE(tetherly_test::RunOnTask([] {
    NEC::NotifyNECreated(7);
    NEC::NotifyNECreated(8, CProcID(5, 10000));
    NEC::NotifyNECreated(9, CProcID(5, 10001));
  }));
  std::vector<Received> got = Collect(3);
  ASSERT_EQ(3u, got.size());
  std::map<long long, asn_frame::AsnDevIDListOfNEMgr> byId;
  for (const Received& r : got) {
    EXPECT_EQ(NEC::EVENT_NE_CREATED, r.eventId);
    asn_frame::AsnDevIDListOfNEMgr m = Decode(r);
    ASSERT_EQ(1u, m.devIDList.size());
    byId.emplace(*m.devIDList.First(), m);
  }
  ExpectProc(byId[7].srcProcID.get(), kProc, 0);
  ExpectProc(byId[7].snkProcID.get(), kProc, 0);
  ExpectProc(byId[8].srcProcID.get(), 5, 10000);
  ExpectProc(byId[8].snkProcID.get(), 5, 10000);
  ExpectProc(byId[9].srcProcID.get(), 5, 0);
  ExpectProc(byId[9].snkProcID.get(), 5, 0);
  EXPECT_EQ(0, byId[7].ownerType);
  EXPECT_FALSE(byId[7].procState);
  EXPECT_FALSE(byId[7].server);
}

TEST_F(NotifyTest, TransferBetweenTwoProcessesIsACreationNotice) {
  ASSERT_TRUE(tetherly_test::RunOnTask([] {
    NEC::NotifyNETransfer({4294967296ul + 5, 4294967295ul, 12}, CProcID(6, 10001), CProcID(7, 2));
    NEC::NotifyNETransfer(std::vector<unsigned long>{}, CProcID(6, 1), CProcID(7, 2));
    NEC::NotifyNETransfer(std::vector<unsigned long>{}, CProcID(7, 2));
  }));
  std::vector<Received> got = Collect(1);
  ASSERT_EQ(1u, got.size()) << "empty lists post nothing; no reliable event";
  EXPECT_EQ(NEC::EVENT_NE_CREATED, got[0].eventId);
  asn_frame::AsnDevIDListOfNEMgr m = Decode(got[0]);
  EXPECT_EQ((std::vector<long long>{5, -1, 12}), Ids(m));
  ExpectProc(m.srcProcID.get(), 6, 10001);  // transfers keep the numbers
  ExpectProc(m.snkProcID.get(), 7, 2);
}

TEST_F(NotifyTest, HandOverIsAlsoAReliableEvent) {
  ASSERT_TRUE(tetherly_test::RunOnTask([] { NEC::NotifyNETransfer({21ul, 22ul}, CProcID(9, 3)); }));
  std::vector<Received> got = Collect(2);
  ASSERT_EQ(2u, got.size());
  const Received* asn = nullptr;
  const Received* reliable = nullptr;
  for (const Received& r : got) (r.reliable ? reliable : asn) = &r;
  ASSERT_NE(nullptr, asn);
  ASSERT_NE(nullptr, reliable);
  EXPECT_EQ(NEC::EVENT_NE_TRANSFERRED, asn->eventId);
  EXPECT_EQ(NEC::RELIABLE_EVENT_NE_TRANSFERRED, reliable->eventId);
  EXPECT_EQ(asn->bytes, reliable->bytes) << "the same message";
  asn_frame::AsnDevIDListOfNEMgr m = Decode(*asn);
  EXPECT_EQ((std::vector<long long>{21, 22}), Ids(m));
  ExpectProc(m.srcProcID.get(), kProc, kHandle);
  ExpectProc(m.snkProcID.get(), 9, 3);

  SetUp();
  ASSERT_TRUE(tetherly_test::RunOnTask([] {
    NEC::NotifyNETransfer(30ul, CProcID(9, 4));
    NEC::NotifyNEDelete(31ul);
  }));
  got = Collect(3);
  ASSERT_EQ(3u, got.size());
  int deletes = 0;
  for (const Received& r : got) {
    if (r.eventId != NEC::EVENT_NE_DELETED) continue;
    ++deletes;
    asn_frame::AsnDevIDListOfNEMgr d = Decode(r);
    EXPECT_EQ((std::vector<long long>{31}), Ids(d));
    ExpectProc(d.srcProcID.get(), kProc, kHandle);
    ExpectProc(d.snkProcID.get(), kProc, kHandle);
  }
  EXPECT_EQ(1, deletes);
}

TEST_F(NotifyTest, StartupNoticeFromATaskAtOnce) {
  ASSERT_TRUE(tetherly_test::RunOnTask([] { NEC::NotifyNEMgrSvrStartup(); }));
  std::vector<Received> got = Collect(2);
  ASSERT_EQ(2u, got.size());
  int plain = 0;
  for (const Received& r : got) {
    EXPECT_EQ(NEC::EVENT_NEMGR_STARTUP, r.eventId);
    if (r.plain) {
      ++plain;
      continue;
    }
    asn_frame::AsnFrameProcID p;
    TEAsnEventParam param(r.bytes.data(), static_cast<long>(r.bytes.size()));
    ASSERT_EQ(0, param.Decode(p));
    EXPECT_EQ(kProc, p.procType);
    EXPECT_EQ(kHandle, p.procHandle) << "the start-up notice keeps the handle";
  }
  EXPECT_EQ(1, plain);
}

TEST_F(NotifyTest, StartupNoticeFromAPlainThreadAboutOneSecondLater) {
  zeto::ManualClock clock;
  zeto::SetClock(&clock);
  NEC::NotifyNEMgrSvrStartup();
  EXPECT_TRUE(Quiet().empty()) << "nothing before the second has passed";
  clock.Advance(std::chrono::milliseconds(900));
  EXPECT_TRUE(Quiet().empty());
  clock.Advance(std::chrono::milliseconds(100));
  std::vector<Received> got = Collect(2);
  EXPECT_EQ(2u, got.size());
  clock.Advance(std::chrono::seconds(5));
  EXPECT_EQ(2u, Quiet().size()) << "sent exactly once";
  zeto::SetClock(nullptr);
}

}  // namespace
