// Bulk creation for northbound callers and the posts to the NE manager, in
// this process against the host inventory module on both back ends, with
// stand-in processes over a private NATS server (JetStream): the management
// centre, the NEs' manager (boards, port capability, address setting), the
// IP allocation module (3022), the NE manager of virtual NEs (178) and a
// client process, which logs the notices of created fibres.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "AsnCodec.h"
#include "AdapterTestEnv.h"
#include "AsnFiberCreate.h"
#include "CreatedEvents.h"
#include "DaoSession.h"
#include "FiberCreate.h"
#include "FiberDBAccess.h"
#include "FiberNbiCreate.h"
#include "FiberToClient.h"
#include "FiberToNEMGR.h"
#include "Fiber_TypeMapping.h"
#include "HostInvStore.h"
#include "LinkweaveDbEnv.h"
#include "LinkweavePeers.h"
#include "LinkweaveTestEnv.h"
#include "MantlePaths.h"
#include "ModuleMgr.h"
#include "ReliableEventHandler.h"
#include "ReliableEventParam.h"
#include "ReliableEventProxy.h"
#include "SDHDataManager.h"
#include "ScriptPortStateCache.h"
#include "StandInSuite.h"
#include "SysConfReader.h"
#include "TNFiberAdapter.h"
#include "TNSDHDataMgrIF.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "VirtualFiberConf.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"
#include "qinventoryfiber.h"

using namespace std::chrono_literals;

namespace {

using lwtest::Exec;

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

constexpr uint16_t kSelf = 9487;
constexpr unsigned long kNeA = 3145729;
constexpr unsigned long kNeB = 3145730;
constexpr unsigned long kNeV = 3145731;  // a virtual device
constexpr unsigned long kNeC = 3145732;  // C and D keep their fibres (fibre sync)
constexpr unsigned long kNeD = 3145733;
constexpr int kVirtualType = 77;

const char* const kNetwork = R"({
  "neTypes": {
    "adm": { "neType": 21, "typeName": "ADM", "domains": [1], "fiberSync": false,
      "boards": [ { "slot": 1, "name": "SL", "boardType": 101, "domains": [1],
                    "ports": { "count": 460, "kind": 0, "portType": 1, "level": 16, "signalKind": 1, "prefix": "P" } } ] },
    "sync": { "neType": 22, "typeName": "ADM-S", "domains": [1], "fiberSync": true, "csFiber": true,
      "boards": [ { "slot": 1, "name": "SL", "boardType": 101, "domains": [1],
                    "ports": { "count": 460, "kind": 0, "portType": 1, "level": 16, "signalKind": 1, "prefix": "P" } } ] },
    "virt": { "neType": 77, "typeName": "VIRTUAL", "domains": [1],
      "boards": [ { "slot": 1, "name": "VB", "boardType": 102, "domains": [1],
                    "ports": { "count": 4, "kind": 0, "portType": 1, "level": 16, "signalKind": 1, "prefix": "V" } } ] }
  },
  "nes": [ { "neID": 3145729, "name": "A", "type": "adm" }, { "neID": 3145730, "name": "B", "type": "adm" },
           { "neID": 3145731, "name": "V", "type": "virt" }, { "neID": 3145732, "name": "C", "type": "sync" },
           { "neID": 3145733, "name": "D", "type": "sync" } ]
})";

bool WaitFor(const std::function<bool()>& done, int ms = 20000) { return lwtest::WaitFor(done, ms); }

using lwtest::CreatedEvents;

std::string Fdn(unsigned long ne, unsigned long port) {
  return "NE=" + std::to_string(ne) + ",SL=1,PP=" + std::to_string(port);
}

FiberCreateItem Item(unsigned long srcNe, unsigned long snkNe, unsigned long port, uint32_t operateOn = 1) {
  FiberCreateItem item;
  TELinkweave& f = item.m_fiber;
  f.m_iFiberID = 5000 + static_cast<int>(port);  // the caller's id
  f.m_strName = "B" + std::to_string(port);
  f.m_usType = 310;
  f.SetSrcPort(TNCPPortIndex(0, srcNe, -1, 1, -1, port, (srcNe == kNeV ? "V" : "P") + std::to_string(port)));
  f.SetSnkPort(TNCPPortIndex(0, snkNe, -1, 1, -1, port, "P" + std::to_string(port)));
  item.m_uiOperateOn = operateOn;
  return item;
}

long long Count(const std::string& sql) { return lwtest::CountOf(sql); }

class BulkCreate : public lwtest::StandInSuite<> {
 protected:
  static void SetUpTestSuite() {
    // This process's root: the shipped fibre configuration goes there.
    ASSERT_NO_FATAL_FAILURE(StartNats());
    Script("");
    ASSERT_NO_FATAL_FAILURE(StartNemgrPeers({{"nemgr", 2301}, {"ipalloc", 3022}, {"vnemgr", 178}}));
    std::vector<Device> devices;
    for (unsigned long ne : {kNeA, kNeB, kNeV, kNeC, kNeD}) devices.push_back({ne, 2301, s_handles[0]});
    ASSERT_NO_FATAL_FAILURE(StartMc(devices));
    ASSERT_NO_FATAL_FAILURE(JoinAs(kSelf, {{8, 2}}));
    VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();
    ASSERT_EQ(0, proxy->init("InventoryDB", {false, false}, nullptr, 8));
    ASSERT_EQ(0, proxy->subscribe(&s_events, 0x340007, 8));
    // The host module behind a wrapper that counts the adapter's questions.
    adaptertest::Counter();
    s_client.reset(new tolva_test::ChildProcess());
    ASSERT_TRUE(lwtest::StartClientPeer(*s_client, *s_dir, s_conf, FIBER_CLIENT_PROC_TYPE))
        << tolva_test::ReadFile(s_dir->File("client.out"));
  }
  static void TearDownTestSuite() {
    lwtest::StopAll({&s_client});
    VUDO_util::ReliableEventProxy::Instance()->unsubscribe(&s_events, 0x340007);
    StandInSuite::TearDownTestSuite();
  }

  void SetUp() override {
    if (!lwtest::LoadBackendWithNats(GetParam(), s_nats->Url(), *s_dir)) return;
    ASSERT_NO_FATAL_FAILURE(lwtest::EmptyInventory({"tbl_Reg_TypeInfo", "tbl_FiberID2Names"}));
    Exec("insert into InventoryDB..tbl_Reg_TypeInfo (id, type) values (3, " + std::to_string(kVirtualType) + ")");
    ASSERT_NO_FATAL_FAILURE(lwtest::LoadNetwork(kNetwork));
    ASSERT_NO_FATAL_FAILURE(StartFibreCache(1));
    ScriptPortStateCache::Instance()->Clear();
    TNFiberAdapter::Init();
    TNFiberAdapter::Release();
    tolva_test::WriteFile(s_dir->File("peers.log"), "");
    s_events.Clear();
  }

  static int TimesLogged(const std::string& line) {
    int n = 0;
    for (const std::string& l : tolva_test::SplitLines(tolva_test::ReadFile(s_dir->File("peers.log"))))
      if (l == line) ++n;
    return n;
  }
  static bool Logged(const std::string& line) { return TimesLogged(line) > 0; }
  // The stand-ins' script: the boards of the three NEs and what is to fail;
  // the boards of C and D are of the domains given.
  static void Script(const std::string& extra, const std::string& boardOfB = "SL",
                     const std::string& domainsOfCD = "1") {
    const std::string boards = R"("boards": [
        {"neID": 3145729, "slot": 1, "type": 101, "name": "SL", "domains": [1]},
        {"neID": 3145730, "slot": 1, "type": 101, "name": ")" +
                               boardOfB + R"(", "domains": [1]},
        {"neID": 3145731, "slot": 1, "type": 102, "name": "VB", "domains": [1]},
        {"neID": 3145732, "slot": 1, "type": 101, "name": "SL", "domains": [)" +
                               domainsOfCD + R"(]},
        {"neID": 3145733, "slot": 1, "type": 101, "name": "SL", "domains": [)" +
                               domainsOfCD + R"(]}])";
    tolva_test::WriteFile(s_dir->File("script.json"), "{" + extra + (extra.empty() ? "" : ", ") + boards + "}");
  }

  // The notices of created fibres the client has received so far, each as
  // the names of its fibres.
  static std::vector<std::vector<std::string>> CreateNotices() {
    std::vector<std::vector<std::string>> out;
    for (const std::string& body : lwtest::ClientPeerReceived(*s_dir, FIBER_CMD_CREATE_NOTIFY)) {
      asnfiber::AsnCreateFiberNty nty;
      out.emplace_back();
      if (AsnDecode(nty, body) == 0) continue;
      for (const asnfiber::AsnFiber& f : nty.fiberList) out.back().push_back(f.name.str());
    }
    return out;
  }

  static CreatedEvents s_events;
  static inline std::unique_ptr<tolva_test::ChildProcess> s_client;
};

CreatedEvents BulkCreate::s_events;

TEST_P(BulkCreate, EventsInBatchesOf201AndAddressesWithRollback) {
  std::list<FiberCreateItem> items;
  for (unsigned long p = 1; p <= 450; ++p) items.push_back(Item(kNeA, kNeB, p));
  // Two fibres ask for addresses; the sink NE refuses the second one's.
  // A pool of its own per back end: the allocation stand-in keeps what it gave.
  const std::string net = GetParam() == "sqlite" ? "10.70.0." : "10.71.0.";
  Script(R"("pool": ")" + net + R"(0", "rejectSet": {")" + Fdn(kNeB, 2) + R"(": 1107296338})");
  std::list<BulkFiberResult> results;
  std::list<int> ids;
  const uint64_t rc = CreateBulkFiber(items, {{5001, 1}, {5002, 1}}, results, ids, "");
  EXPECT_EQ(FIBER_ERR_IP_ALLOC, rc);
  EXPECT_EQ(450u, ids.size());
  EXPECT_EQ(450, Count("select count(*) from tFiber"));
  ASSERT_TRUE(WaitFor([] { return s_events.Sizes().size() >= 3; }, 30000));
  EXPECT_EQ((std::vector<int>{201, 201, 48}), s_events.Sizes());
  // The first fibre has both addresses; the second's source address was
  // taken back and its pair released.
  EXPECT_TRUE(Logged("set " + Fdn(kNeA, 1) + " " + net + "1 flag=0")) << tolva_test::ReadFile(s_dir->File("peers.log"));
  EXPECT_TRUE(Logged("set " + Fdn(kNeB, 1) + " " + net + "2 flag=0"));
  EXPECT_TRUE(Logged("set " + Fdn(kNeA, 2) + " " + net + "5 flag=1"));
  EXPECT_TRUE(Logged("release " + net + "5"));
  EXPECT_TRUE(Logged("release " + net + "6"));
  ASSERT_EQ(1u, results.size());
  EXPECT_EQ("fibermgr-ip-alloc-dst", results.front().m_strTag);
  EXPECT_EQ(1107296338, results.front().m_iResult);
  EXPECT_EQ(5002, results.front().m_iFiberID);

  // Failed fibres are reported and the others go on: a port that does not
  // exist, and a port already in use.
  Script("");
  std::list<FiberCreateItem> more{Item(kNeA, kNeB, 999), Item(kNeA, kNeB, 451), Item(kNeA, kNeB, 1)};
  results.clear();
  ids.clear();
  EXPECT_EQ(0u, CreateBulkFiber(more, {}, results, ids, ""));
  ASSERT_EQ(2u, results.size());
  EXPECT_EQ(5999, results.front().m_iFiberID);
  EXPECT_EQ(static_cast<int>(FIBER_ERR_PORT_NOT_FOUND), results.front().m_iResult);
  EXPECT_EQ(5001, results.back().m_iFiberID);
  EXPECT_EQ(static_cast<int>(FIBER_ERR_SAME_PORT), results.back().m_iResult);
  EXPECT_EQ((std::list<int>{451}), ids);
  EXPECT_EQ(451, Count("select count(*) from tFiber"));
}

TEST_P(BulkCreate, EachEndAsksItsNeManagerForItsBoardAndTheInventoryForItsPort) {
  Script("");
  adaptertest::CountingInventAccess& inventory = adaptertest::Counter();
  inventory.Reset();
  constexpr unsigned long kFibres = 12;
  std::list<FiberCreateItem> items;
  for (unsigned long p = 1; p <= kFibres; ++p) items.push_back(Item(kNeA, kNeB, p));
  std::list<BulkFiberResult> results;
  std::list<int> ids;
  ASSERT_EQ(0u, CreateBulkFiber(items, {}, results, ids, ""));
  EXPECT_EQ(static_cast<long long>(kFibres), Count("select count(*) from tFiber"));
  // Both ends lie on board 1 of their NE: every end asks for its board, and
  // every port not yet cached is read with its board.
  EXPECT_EQ(static_cast<int>(kFibres), TimesLogged("board ne=3145729 slot=1"));
  EXPECT_EQ(static_cast<int>(kFibres), TimesLogged("board ne=3145730 slot=1"));
  EXPECT_EQ(static_cast<int>(2 * kFibres), inventory.Calls("GetPortList"));
  inventory.Reset();
}

TEST_P(BulkCreate, FibresOfVirtualNesArePostedAndTakenBackWhenThePostFails) {
  Script("");
  FiberCreateItem item = Item(kNeV, kNeA, 1);
  TNNEInfo vne;
  ASSERT_EQ(0u, TNFiberAdapter::GetNE(kNeV, vne));
  ASSERT_TRUE(isVirtualNe(kNeV, vne.m_usNeType));
  ASSERT_EQ(0u, CreateFiberOnOSS(item, ""));
  EXPECT_TRUE(Logged("post create fibre=" + std::to_string(item.m_fiber.m_iFiberID) + " name=B1"));
  EXPECT_EQ(1, Count("select count(*) from tFiber"));
  // A real NE's fibre is never posted.
  FiberCreateItem real = Item(kNeA, kNeB, 3);
  ASSERT_EQ(0u, CreateFiberOnOSS(real, ""));
  EXPECT_FALSE(Logged("post create fibre=" + std::to_string(real.m_fiber.m_iFiberID) + " name=B3"));
  // The NE manager cannot take the post: the fibre leaves the NM again.
  Script(R"("postError": 1107296341)");
  FiberCreateItem failed = Item(kNeV, kNeA, 2);
  EXPECT_EQ(1107296341u, CreateFiberOnOSS(failed, ""));
  EXPECT_EQ(2, Count("select count(*) from tFiber"));
  TELinkweave cached;
  EXPECT_NE(0u, TNSDHDataMgrIF::GetFiberbyID(failed.m_fiber.m_iFiberID, cached));
  // An answer with result 0 and an error list still counts as delivered.
  Script(R"("postErrList": true)");
  FiberCreateItem listed = Item(kNeV, kNeA, 4);
  EXPECT_EQ(0u, CreateFiberOnOSS(listed, ""));
  EXPECT_EQ(3, Count("select count(*) from tFiber"));
}

TEST_P(BulkCreate, BatchCreationStoresOnceAndDeletionKeepsTheVirtualFibreRule) {
  Script("");
  // Three fibres in one store, one of them on a port that does not exist.
  std::list<FiberCreateItem> items{Item(kNeA, kNeB, 10), Item(kNeA, kNeB, 999), Item(kNeA, kNeB, 11)};
  const size_t noticesBefore = CreateNotices().size();
  EXPECT_EQ(0u, BatchCreateFiberAndNotif(items, nullptr, 90));
  // The clients hear of the stored fibres once, in one notice.
  ASSERT_TRUE(WaitFor([&] { return CreateNotices().size() > noticesBefore; }));
  EXPECT_EQ((std::vector<std::string>{"B10", "B11"}), CreateNotices().back());
  std::vector<uint64_t> results;
  for (const FiberCreateItem& i : items) results.push_back(i.m_ullResult);
  EXPECT_EQ((std::vector<uint64_t>{0, FIBER_ERR_PORT_NOT_FOUND, 0}), results);
  EXPECT_FALSE(items.begin()->m_strErrText.empty() && std::next(items.begin())->m_strErrText.empty());
  EXPECT_EQ(2, Count("select count(*) from tFiber"));
  EXPECT_GT(items.front().m_fiber.m_iFiberID, 0);
  // Each stored fibre's DN is its unique id (the key of its topology link).
  EXPECT_EQ(2, Count("select count(*) from tFiber where cDN = cUniqueID and cDN <> ''"));
  EXPECT_EQ(items.front().m_fiber.m_strUniqueID, items.front().m_fiber.m_strDN);
  ASSERT_TRUE(WaitFor([] { return !s_events.Sizes().empty(); }, 30000));
  EXPECT_EQ((std::vector<int>{2}), s_events.Sizes());
  // The same fibres again: the cache's records come back, nothing is stored.
  TELinkweave again = items.front().m_fiber;
  again.m_iFiberID = 0;
  std::list<TELinkweave*> store{&again};
  EXPECT_EQ(0u, TNSDHDataMgrIF::CreateBatchTEFiber(store));
  EXPECT_EQ(items.front().m_fiber.m_iFiberID, again.m_iFiberID);
  EXPECT_EQ(2, Count("select count(*) from tFiber"));

  // A virtual fibre on the ports of a fibre: its deletion must be allowed.
  TELinkweave vf = items.front().m_fiber;
  vf.m_iFiberID = 0;
  vf.m_strUniqueID.clear();
  vf.m_usType = ns_utilmib::FIBER_TYPE_VIRTUAL;
  ASSERT_EQ(0u, TNSDHDataMgrIF::CreateTEFiber(vf));
  EXPECT_EQ(3, Count("select count(*) from tFiber"));
  const TELinkweave fibre = items.front().m_fiber;
  EXPECT_EQ(FIBER_ERR_VF_ON_PORT, DeleteFiberOnNM(fibre, 1, false, ""));
  EXPECT_EQ(3, Count("select count(*) from tFiber"));
  EXPECT_EQ(0u, DeleteFiberAndNotif(fibre, true, 1, ""));
  EXPECT_EQ(1, Count("select count(*) from tFiber"));
  TELinkweave gone;
  EXPECT_NE(0u, TNSDHDataMgrIF::GetFiberbyID(vf.m_iFiberID, gone));
  EXPECT_NE(0u, TNSDHDataMgrIF::GetFiberbyID(fibre.m_iFiberID, gone));
  // Mode 2 deletes nothing.
  EXPECT_EQ(0u, DeleteFiberAndNotif(items.back().m_fiber, true, 2, ""));
  EXPECT_EQ(1, Count("select count(*) from tFiber"));
}

TEST_P(BulkCreate, FibresStayWhileTheEventServerIsAwayAndTheirEventFollows) {
  Script("");
  // The reliable events on a server of their own, so that the board
  // questions are still answered while it is away.
  tolva_test::TempDir dir;
  tolva_test::NatsServer events(dir.Path(), true);
  ASSERT_TRUE(events.Start());
  const std::string backend = s_dir->File("deploy-" + GetParam() + ".json");
  std::string text = tolva_test::ReadFile(backend);
  const std::string url = s_nats->Url();
  text.replace(text.find(url), url.size(), events.Url());
  const std::string own = s_dir->File("deploy-events-" + GetParam() + ".json");
  tolva_test::WriteFile(own, text);
  VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();
  struct Back {  // the suite's server again, whatever happens
    std::string conf;
    ~Back() {
      VUDO_util::ReliableEventProxy::Instance()->stop();
      ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf);
      VUDO_util::ReliableEventProxy::Instance()->init("InventoryDB", {false, false}, nullptr, 8);
    }
  } back{backend};
  ASSERT_EQ(0, proxy->stop());
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(own));
  ASSERT_EQ(0, proxy->init("InventoryDB", {false, false}, nullptr, 8));

  events.Kill();
  std::list<FiberCreateItem> items{Item(kNeA, kNeB, 30), Item(kNeA, kNeB, 31)};
  EXPECT_EQ(0u, BatchCreateFiberAndNotif(items, nullptr, 90));
  for (const FiberCreateItem& i : items) {
    EXPECT_EQ(0u, i.m_ullResult);
    TELinkweave cached;
    EXPECT_EQ(0u, TNSDHDataMgrIF::GetFiberbyID(i.m_fiber.m_iFiberID, cached));
  }
  EXPECT_EQ(2, Count("select count(*) from tFiber"));
  EXPECT_TRUE(s_events.Sizes().empty());
  // The queued event is stored and delivered once the server is back.
  ASSERT_TRUE(events.Start());
  ASSERT_TRUE(WaitFor([] { return !s_events.Sizes().empty(); }, 30000));
  EXPECT_EQ((std::vector<int>{2}), s_events.Sizes());
  EXPECT_EQ(2, Count("select count(*) from tFiber"));
}

TEST_P(BulkCreate, ARefusedCreatedEventTakesTheFibresOutOfTheStoreAndTheCache) {
  Script("");
  VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();
  struct Back {
    ~Back() { VUDO_util::ReliableEventProxy::Instance()->init("InventoryDB", {false, false}, nullptr, 8); }
  } back;
  // A stopped proxy refuses the event at once.
  ASSERT_EQ(0, proxy->stop());
  std::list<FiberCreateItem> items{Item(kNeA, kNeB, 40), Item(kNeA, kNeB, 41)};
  const size_t noticesBefore = CreateNotices().size();
  BatchCreateFiberAndNotif(items, nullptr, 90);
  SDHDataManager* cache = SDHDataManager::Instance();
  for (const FiberCreateItem& i : items) {
    EXPECT_NE(0u, i.m_ullResult);
    TELinkweave cached, same;
    EXPECT_NE(0u, TNSDHDataMgrIF::GetFiberbyID(i.m_fiber.m_iFiberID, cached)) << i.m_fiber.m_iFiberID;
    EXPECT_FALSE(cache->GetSameFiber(i.m_fiber, same)) << i.m_fiber.m_iFiberID;
    int out = 0, in = 0;
    cache->GetFiberIDByPortIndex(i.m_fiber.GetSrcPort(), out, in);
    EXPECT_EQ(-1, out);
  }
  EXPECT_EQ(0u, cache->GetFiberCount());
  std::vector<int> ofNe;
  cache->GetFiberIDByNE(kNeA, ofNe);
  EXPECT_TRUE(ofNe.empty());
  EXPECT_EQ(0, Count("select count(*) from tFiber"));
  EXPECT_EQ(0, Count("select count(*) from tbl_HostTopoLink")) << "the links written with the rows stay";

  // Once the proxy is back the same fibres are stored anew.
  ASSERT_EQ(0, proxy->init("InventoryDB", {false, false}, nullptr, 8));
  std::list<FiberCreateItem> again{Item(kNeA, kNeB, 40), Item(kNeA, kNeB, 41)};
  EXPECT_EQ(0u, BatchCreateFiberAndNotif(again, nullptr, 90));
  for (const FiberCreateItem& i : again) EXPECT_EQ(0u, i.m_ullResult);
  EXPECT_EQ(2, Count("select count(*) from tFiber"));
  // The clients never heard of the fibres taken back: the one notice since
  // is of those stored anew (a notice of the first would have come first).
  ASSERT_TRUE(WaitFor([&] { return CreateNotices().size() > noticesBefore; }));
  const auto notices = CreateNotices();
  ASSERT_EQ(noticesBefore + 1, notices.size());
  EXPECT_EQ((std::vector<std::string>{"B40", "B41"}), notices.back());
}

// During a script import, fibres whose created event is refused are taken
// back: the import holds no state of their ports.
TEST_P(BulkCreate, ARefusedCreatedEventDuringAnImportLeavesTheImportsPortsFree) {
  Script("");
  VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();
  ScriptPortStateCache* imports = ScriptPortStateCache::Instance();
  struct Back {
    ~Back() {
      ScriptPortStateCache::Instance()->Clear();
      VUDO_util::ReliableEventProxy::Instance()->init("InventoryDB", {false, false}, nullptr, 8);
    }
  } back;
  imports->SetImportRunning(true);
  ASSERT_EQ(0, proxy->stop());
  std::list<FiberCreateItem> items{Item(kNeA, kNeB, 44), Item(kNeA, kNeB, 45)};
  BatchCreateFiberAndNotif(items, nullptr, 1800);
  for (const FiberCreateItem& i : items) {
    EXPECT_NE(0u, i.m_ullResult);
    EXPECT_EQ(0u, imports->GetState(i.m_fiber.GetSrcPort())) << i.m_fiber.m_strName;
    EXPECT_EQ(0u, imports->GetState(i.m_fiber.GetSnkPort())) << i.m_fiber.m_strName;
  }
  EXPECT_EQ(0, Count("select count(*) from tFiber"));

  // With the event through, the import holds the ports of the fibres made.
  ASSERT_EQ(0, proxy->init("InventoryDB", {false, false}, nullptr, 8));
  std::list<FiberCreateItem> again{Item(kNeA, kNeB, 44)};
  EXPECT_EQ(0u, BatchCreateFiberAndNotif(again, nullptr, 1800));
  EXPECT_NE(0u, imports->GetState(again.front().m_fiber.GetSrcPort()));
  EXPECT_NE(0u, imports->GetState(again.front().m_fiber.GetSnkPort()));
}

// A topology refusal comes after the store and the created event: every
// fibre of the batch is deleted again and marked with the refusal's code,
// and neither the clients nor the listeners hear of them.
TEST_P(BulkCreate, ATopologyRefusalDeletesEveryFibreOfTheBatchAgain) {
  Script("");
  adaptertest::CountingInventAccess& topo = adaptertest::Counter();
  struct Back {
    adaptertest::CountingInventAccess& c;
    ~Back() { c.Reset(); }
  } back{topo};
  topo.Reset();  // calls counted by the cases before this one
  constexpr unsigned long kRefused = 0x61;
  topo.Fail("SendCreateFiberToTopo", kRefused);
  const size_t noticesBefore = CreateNotices().size();
  std::list<FiberCreateItem> items{Item(kNeA, kNeB, 50), Item(kNeA, kNeB, 51)};
  EXPECT_EQ(kRefused, BatchCreateFiberAndNotif(items, nullptr, 90));
  EXPECT_EQ(1, topo.Calls("SendCreateFiberToTopo"));
  SDHDataManager* cache = SDHDataManager::Instance();
  for (const FiberCreateItem& i : items) {
    EXPECT_EQ(kRefused, i.m_ullResult);
    TELinkweave same;
    EXPECT_FALSE(cache->GetSameFiber(i.m_fiber, same)) << i.m_fiber.m_iFiberID;
  }
  EXPECT_EQ(0u, cache->GetFiberCount());
  EXPECT_EQ(0, Count("select count(*) from tFiber"));
  EXPECT_EQ(0, Count("select count(*) from tbl_HostTopoLink"));

  // Without the refusal the same fibres stay, with their names and links;
  // the clients hear only of these.
  topo.Reset();
  std::list<FiberCreateItem> again{Item(kNeA, kNeB, 50), Item(kNeA, kNeB, 51)};
  EXPECT_EQ(0u, BatchCreateFiberAndNotif(again, nullptr, 90));
  for (const FiberCreateItem& i : again) EXPECT_EQ(0u, i.m_ullResult);
  EXPECT_EQ(2, Count("select count(*) from tFiber"));
  EXPECT_LT(0, Count("select count(*) from tbl_FiberID2Names"));
  EXPECT_EQ(2, Count("select count(*) from tbl_HostTopoLink"));
  // Both batches were stored and their created events sent before the
  // topology was told.
  ASSERT_TRUE(WaitFor([] { return s_events.Sizes().size() >= 2; }, 30000));
  EXPECT_EQ((std::vector<int>{2, 2}), s_events.Sizes());
  ASSERT_TRUE(WaitFor([&] { return CreateNotices().size() > noticesBefore; }));
  const auto notices = CreateNotices();
  ASSERT_EQ(noticesBefore + 1, notices.size());
  EXPECT_EQ((std::vector<std::string>{"B50", "B51"}), notices.back());
}

// The topology hears of a batch once its fibres are stored and their
// created event is through.
TEST_P(BulkCreate, TheTopologyIsToldAfterTheCreatedEvent) {
  Script("");
  adaptertest::CountingInventAccess& topo = adaptertest::Counter();
  struct Back {
    adaptertest::CountingInventAccess& c;
    ~Back() { c.Reset(); }
  } back{topo};
  topo.Reset();
  std::atomic<bool> eventFirst{false};
  topo.BeforeCall("SendCreateFiberToTopo",
                  [&eventFirst] { eventFirst = WaitFor([] { return !s_events.Sizes().empty(); }, 10000); });
  std::list<FiberCreateItem> items{Item(kNeA, kNeB, 52), Item(kNeA, kNeB, 53)};
  EXPECT_EQ(0u, BatchCreateFiberAndNotif(items, nullptr, 90));
  EXPECT_EQ(1, topo.Calls("SendCreateFiberToTopo"));
  EXPECT_TRUE(eventFirst.load()) << "the topology was told before the created event was sent";
  EXPECT_EQ((std::vector<int>{2}), s_events.Sizes());
}

// A batch whose fibre the cache already holds, beside a new one: both are
// created items, and both go to the topology in one call.
TEST_P(BulkCreate, AFibreFoundInTheCacheGoesToTheTopologyWithTheNewOnes) {
  Script("");
  // A and B count as virtual devices: their ports are not checked, so the
  // same fibre reaches the store again.
  Exec("update InventoryDB..tbl_Reg_TypeInfo set type = 21 where id = 3");
  std::list<FiberCreateItem> first{Item(kNeA, kNeB, 54)};
  ASSERT_EQ(0u, BatchCreateFiberAndNotif(first, nullptr, 90));
  ASSERT_EQ(0u, first.front().m_ullResult);
  adaptertest::CountingInventAccess& topo = adaptertest::Counter();
  struct Back {
    adaptertest::CountingInventAccess& c;
    ~Back() { c.Reset(); }
  } back{topo};
  topo.Reset();
  std::list<FiberCreateItem> items{Item(kNeA, kNeB, 54), Item(kNeA, kNeB, 55)};
  EXPECT_EQ(0u, BatchCreateFiberAndNotif(items, nullptr, 90));
  for (const FiberCreateItem& i : items) EXPECT_EQ(0u, i.m_ullResult) << i.m_fiber.m_strName;
  EXPECT_EQ(first.front().m_fiber.m_iFiberID, items.front().m_fiber.m_iFiberID) << "the cached fibre's record";
  EXPECT_EQ(2, Count("select count(*) from tFiber"));
  ASSERT_EQ(1u, topo.topoLinks.size());
  std::vector<std::string> told;
  for (const LinkStruct& l : topo.topoLinks.front()) told.push_back(l.m_strLinkName);
  EXPECT_EQ((std::vector<std::string>{"B54", "B55"}), told);
}

// A batch taken back (the topology refuses it, or its created event is
// refused) deletes only the fibres it stored: a fibre the cache held before
// stays, as it was.
TEST_P(BulkCreate, ABatchTakenBackKeepsTheFibreItFoundInTheCache) {
  Script("");
  // A and B count as virtual devices: their ports are not checked, so the
  // same fibre reaches the store again.
  Exec("update InventoryDB..tbl_Reg_TypeInfo set type = 21 where id = 3");
  adaptertest::CountingInventAccess& topo = adaptertest::Counter();
  VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();
  struct Back {
    adaptertest::CountingInventAccess& c;
    ~Back() {
      c.Reset();
      VUDO_util::ReliableEventProxy::Instance()->init("InventoryDB", {false, false}, nullptr, 8);
    }
  } back{topo};
  constexpr unsigned long kRefused = 0x61;
  struct Case {
    const char* what;
    bool topologyRefuses;
    unsigned long port;
  };
  for (const Case& c : std::vector<Case>{{"topology refusal", true, 80}, {"refused created event", false, 82}}) {
    SCOPED_TRACE(c.what);
    topo.Reset();
    ASSERT_EQ(0, proxy->init("InventoryDB", {false, false}, nullptr, 8));
    std::list<FiberCreateItem> first{Item(kNeA, kNeB, c.port)};
    ASSERT_EQ(0u, BatchCreateFiberAndNotif(first, nullptr, 90));
    ASSERT_EQ(0u, first.front().m_ullResult);
    const int kept = first.front().m_fiber.m_iFiberID;
    const long long before = Count("select count(*) from tFiber");
    if (c.topologyRefuses)
      topo.Fail("SendCreateFiberToTopo", kRefused);
    else
      ASSERT_EQ(0, proxy->stop());
    std::list<FiberCreateItem> items{Item(kNeA, kNeB, c.port), Item(kNeA, kNeB, c.port + 1)};
    BatchCreateFiberAndNotif(items, nullptr, 90);
    for (const FiberCreateItem& i : items) EXPECT_NE(0u, i.m_ullResult) << i.m_fiber.m_strName;
    EXPECT_EQ(kept, items.front().m_fiber.m_iFiberID);
    TELinkweave cached, same;
    EXPECT_EQ(0u, TNSDHDataMgrIF::GetFiberbyID(kept, cached)) << "the fibre that was there is gone from the cache";
    EXPECT_EQ(1, Count("select count(*) from tFiber where cID = " + std::to_string(kept)));
    EXPECT_FALSE(SDHDataManager::Instance()->GetSameFiber(items.back().m_fiber, same));
    EXPECT_EQ(before, Count("select count(*) from tFiber"));
  }
}

// The store and the created event of a list of verified fibres.
TEST_P(BulkCreate, TheBatchStoreSendsTheCreatedEventOfItsFibres) {
  Script("");
  std::list<FiberCreateItem> items{Item(kNeA, kNeB, 56), Item(kNeA, kNeB, 57)};
  std::list<TELinkweave*> store;
  for (FiberCreateItem& i : items) {
    SrcSnkResource res;
    ASSERT_EQ(0u, FillFiberInfo(i, res)) << i.m_fiber.m_strName;
    store.push_back(&i.m_fiber);
  }
  std::list<TELinkweave> created;
  EXPECT_EQ(0u, CreateBatchFiberAndRelEvent(store, created));
  ASSERT_EQ(2u, created.size());
  EXPECT_EQ("B56", created.front().m_strName);
  EXPECT_GT(created.front().m_iFiberID, 0);
  EXPECT_EQ(items.back().m_fiber.m_iFiberID, created.back().m_iFiberID);
  EXPECT_EQ(2, Count("select count(*) from tFiber"));
  ASSERT_TRUE(WaitFor([] { return !s_events.Sizes().empty(); }, 30000));
  EXPECT_EQ((std::vector<int>{2}), s_events.Sizes());
}

// The id-to-name rows of a batch cannot be written (their table is gone):
// the failure is traced, and the fibres, their rows and their topology links
// stay, on either back end (on PostgreSQL the failed statement would
// otherwise refuse the rest of the batch's transaction).
TEST_P(BulkCreate, AFailedIdToNameWriteLeavesTheBatchCreated) {
  Script("");
  adaptertest::Counter().Reset();
  struct Restore {
    ~Restore() { TNFiberDBAccess::EnsureTables(); }
  } restore;
  Exec("drop table InventoryDB..tbl_FiberID2Names");
  std::list<FiberCreateItem> items{Item(kNeA, kNeB, 56), Item(kNeA, kNeB, 57)};
  EXPECT_EQ(0u, BatchCreateFiberAndNotif(items, nullptr, 90));
  SDHDataManager* cache = SDHDataManager::Instance();
  for (const FiberCreateItem& i : items) {
    EXPECT_EQ(0u, i.m_ullResult);
    TELinkweave same;
    EXPECT_TRUE(cache->GetSameFiber(i.m_fiber, same)) << i.m_fiber.m_strName;
  }
  EXPECT_EQ(2, Count("select count(*) from tFiber"));
  EXPECT_EQ(2, Count("select count(*) from tbl_HostTopoLink"));
  ASSERT_TRUE(WaitFor([] { return !s_events.Sizes().empty(); }, 30000));
  EXPECT_EQ((std::vector<int>{2}), s_events.Sizes());
  ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
  EXPECT_EQ(0, Count("select count(*) from tbl_FiberID2Names"));
}

// The id-to-name rows of one fibre of a batch are refused (its ports' rows
// break a rule of the table): only that fibre's names are left out, the
// others' are written, and every fibre is created.
TEST_P(BulkCreate, AFailedIdToNameWriteOfOneFibreLeavesTheOthersNamed) {
  Script("");
  struct Restore {
    ~Restore() {
      Exec("drop table InventoryDB..tbl_FiberID2Names");
      TNFiberDBAccess::EnsureTables();
    }
  } restore;
  Exec("drop table InventoryDB..tbl_FiberID2Names");
  Exec("create table InventoryDB..tbl_FiberID2Names (oneID bigint not null default -1, neID bigint not null default "
       "-1, shelfID bigint not null default -1, slotID bigint not null default -1, subSlotID bigint not null default "
       "-1, portID bigint not null default -1, cliName varchar(255) default '', cName varchar(255), "
       "check (portID <> 58))");
  std::list<FiberCreateItem> items{Item(kNeA, kNeB, 58), Item(kNeA, kNeB, 59)};
  EXPECT_EQ(0u, BatchCreateFiberAndNotif(items, nullptr, 90));
  for (const FiberCreateItem& i : items) EXPECT_EQ(0u, i.m_ullResult) << i.m_fiber.m_strName;
  EXPECT_EQ(2, Count("select count(*) from tFiber"));
  EXPECT_EQ(0, Count("select count(*) from tbl_FiberID2Names where portID = 58"));
  EXPECT_EQ(2, Count("select count(*) from tbl_FiberID2Names where portID = 59"));
  EXPECT_EQ(2, Count("select count(*) from tbl_FiberID2Names where slotID = -1 and neID <> -1"));
  // A fibre whose source port's row is refused and whose sink port's row is
  // written: the refusal is the answer.
  TELinkweave f = items.front().m_fiber;
  f.m_llSnkPortID = 60;
  f.m_strSnkCliName = "P60";
  f.m_strSnkPortName = "P60";
  EXPECT_NE(0u, CreateFiberIDNames(f));
  EXPECT_EQ(1, Count("select count(*) from tbl_FiberID2Names where portID = 60"));
}

// A topology refusal that keeps the fibres: they stay stored and cached,
// every item created, and nobody is told of them; the next batch's notice
// names only its own fibres.
TEST_P(BulkCreate, ATopologyRefusalThatKeepsTheFibresAnnouncesNone) {
  Script("");
  adaptertest::CountingInventAccess& topo = adaptertest::Counter();
  struct Back {
    adaptertest::CountingInventAccess& c;
    ~Back() { c.Reset(); }
  } back{topo};
  topo.Reset();
  topo.Fail("SendCreateFiberToTopo", FIBER_ERR_TOPO_KEEP, true);
  const size_t noticesBefore = CreateNotices().size();
  std::list<FiberCreateItem> kept{Item(kNeA, kNeB, 60), Item(kNeA, kNeB, 61)};
  EXPECT_EQ(FIBER_ERR_TOPO_KEEP, BatchCreateFiberAndNotif(kept, nullptr, 90));
  SDHDataManager* cache = SDHDataManager::Instance();
  for (const FiberCreateItem& i : kept) {
    EXPECT_EQ(0u, i.m_ullResult);
    TELinkweave same;
    EXPECT_TRUE(cache->GetSameFiber(i.m_fiber, same)) << i.m_fiber.m_strName;
  }
  EXPECT_EQ(2, Count("select count(*) from tFiber"));

  topo.Reset();
  std::list<FiberCreateItem> next{Item(kNeA, kNeB, 62)};
  EXPECT_EQ(0u, BatchCreateFiberAndNotif(next, nullptr, 90));
  ASSERT_TRUE(WaitFor([&] { return CreateNotices().size() > noticesBefore; }));
  const auto notices = CreateNotices();
  ASSERT_EQ(noticesBefore + 1, notices.size());
  EXPECT_EQ((std::vector<std::string>{"B62"}), notices.back());
}

// Before the topology has started, the links of created fibres wait for
// its start-up synchronisation: only those of fibres that stay, never those
// of a batch taken back, and nothing is written to the topology meanwhile.
TEST_P(BulkCreate, BeforeTheTopologyStartsOnlyFibresThatStayWaitForItsSync) {
  Script("");
  TNFiberAdapter::TakeDeferredTopoFibers();  // kept by the cases before this one
  struct Back {
    ~Back() {
      VUDO_util::ReliableEventProxy::Instance()->init("InventoryDB", {false, false}, nullptr, 8);
      Fiber_TypeMapping::Instance()->Init();
      TNFiberAdapter::SetTopoStarted(true);
      TNFiberAdapter::TakeDeferredTopoFibers();
    }
  } back;
  TNFiberAdapter::SetTopoStarted(false);
  // A stopped proxy refuses the created event: the batch is taken back.
  VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();
  ASSERT_EQ(0, proxy->stop());
  std::list<FiberCreateItem> refused{Item(kNeA, kNeB, 60), Item(kNeA, kNeB, 61)};
  BatchCreateFiberAndNotif(refused, nullptr, 90);  // the items carry the results
  for (const FiberCreateItem& i : refused) EXPECT_NE(0u, i.m_ullResult);
  EXPECT_EQ(0, Count("select count(*) from tFiber"));
  EXPECT_EQ((std::map<int, int>{}), TNFiberAdapter::TakeDeferredTopoFibers())
      << "fibres taken back wait for the topology";

  ASSERT_EQ(0, proxy->init("InventoryDB", {false, false}, nullptr, 8));
  std::list<FiberCreateItem> stay{Item(kNeA, kNeB, 60), Item(kNeA, kNeB, 61)};
  EXPECT_EQ(0u, BatchCreateFiberAndNotif(stay, nullptr, 90));
  std::map<int, int> waiting;
  for (const FiberCreateItem& i : stay) {
    EXPECT_EQ(0u, i.m_ullResult);
    waiting[i.m_fiber.m_iFiberID] = 90;
  }
  EXPECT_EQ(2, Count("select count(*) from tFiber"));
  EXPECT_EQ(0, Count("select count(*) from tbl_HostTopoLink"));
  EXPECT_EQ(waiting, TNFiberAdapter::TakeDeferredTopoFibers());
}

// Every creation's NM part runs under the one creation mutex, single fibres
// and batches alike: while a creation making its default edge points waits
// for a row that another session holds, a creation on other NEs waits for it
// and looks its ends up only once those edge points are made.
TEST_P(BulkCreate, ACreationOnOtherNesWaitsForTheOneMakingItsEdgePoints) {
  constexpr int kWdm = 3;
  Script("", "SL", std::to_string(kWdm));
  struct Case {
    const char* what;
    bool batch;
    unsigned long edgedPort, otherPort;
  };
  for (const Case& c : std::vector<Case>{{"batches", true, 70, 71}, {"single fibres", false, 72, 73}}) {
    SCOPED_TRACE(c.what);
    const std::string otherCli = "P" + std::to_string(c.otherPort);
    auto edgePoints = [&c] {
      return Count("select count(*) from tbl_HostEdgePoint where neID in (" + std::to_string(kNeC) + ", " +
                   std::to_string(kNeD) + ") and portID = " + std::to_string(c.edgedPort));
    };
    std::list<FiberCreateItem> edged{Item(kNeC, kNeD, c.edgedPort)}, other{Item(kNeA, kNeB, c.otherPort)};
    auto create = [&c](std::list<FiberCreateItem>& items) -> uint64_t {
      return c.batch ? BatchCreateFiberAndNotif(items, nullptr, 90) : CreateFiberOnOSS(items.front(), "");
    };
    const long long fibres = Count("select count(*) from tFiber");
    if (GetParam() != "postgresql") {
      // One writer at a time on this back end: the two in turn.
      EXPECT_EQ(0u, create(edged));
      EXPECT_EQ(0u, create(other));
      EXPECT_EQ(2, edgePoints());
      EXPECT_EQ(fibres + 2, Count("select count(*) from tFiber"));
      continue;
    }
    // The edge points the other creation finds made when it first reads one
    // of its end ports.
    adaptertest::CountingInventAccess& inventory = adaptertest::Counter();
    inventory.Reset();
    std::atomic<long long> madeAtLookUp{-1};
    inventory.BeforeCall("GetPortList", [&] {
      if (!inventory.portListClis.empty() && inventory.portListClis.back() == otherCli && madeAtLookUp < 0)
        madeAtLookUp = edgePoints();
    });
    struct Back {
      adaptertest::CountingInventAccess& c;
      ~Back() { c.Reset(); }
    } back{inventory};
    dao::CSqlSession holder("InventoryDB");
    ASSERT_TRUE(lwtest::HoldRows(holder, "insert into InventoryDB..tbl_HostEdgePoint (neID, slotID, portID) values (" +
                                             std::to_string(kNeC) + ", 1, " + std::to_string(c.edgedPort) + ")"));
    auto held = std::async(std::launch::async, [&] { return create(edged); });
    ASSERT_TRUE(lwtest::WaitForLockWaiters(holder, 1));
    auto waiting = std::async(std::launch::async, [&] { return create(other); });
    EXPECT_EQ(std::future_status::timeout, waiting.wait_for(std::chrono::milliseconds(300)))
        << "the creation on A and B went past the one holding the creation mutex";
    EXPECT_TRUE(holder.Rollback().IsOK());
    EXPECT_EQ(0u, held.get());
    EXPECT_EQ(0u, waiting.get());
    EXPECT_EQ(2, madeAtLookUp.load()) << "the ends on A and B were looked up before the edge points were made";
    EXPECT_EQ(0u, edged.front().m_ullResult);
    EXPECT_EQ(0u, other.front().m_ullResult);
    EXPECT_EQ(2, edgePoints());
    EXPECT_EQ(fibres + 2, Count("select count(*) from tFiber"));
  }
}

// Two creations of the same fibre at once: the second one's ends are looked
// up and verified after the first has stored it, so one fibre is made and
// the other creation finds its ports in use.
TEST_P(BulkCreate, TwoCreationsOfTheSameEndsAtOnceMakeOneFibreAndOneConflict) {
  Script("");
  constexpr unsigned long kFirst = 40, kRounds = 4;
  for (unsigned long p = kFirst; p < kFirst + kRounds; ++p) {
    FiberCreateItem a = Item(kNeA, kNeB, p), b = Item(kNeA, kNeB, p);
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    auto one = std::async(std::launch::async, [&] {
      start.wait();
      return CreateFiberOnOSS(a, "");
    });
    auto two = std::async(std::launch::async, [&] {
      start.wait();
      return CreateFiberOnOSS(b, "");
    });
    go.set_value();
    const uint64_t ra = one.get(), rb = two.get();
    EXPECT_EQ(1, (ra == 0 ? 1 : 0) + (rb == 0 ? 1 : 0)) << "port " << p << ": " << ra << ", " << rb;
    EXPECT_EQ(ra, a.m_ullResult);
    EXPECT_EQ(rb, b.m_ullResult);
  }
  EXPECT_EQ(static_cast<long long>(kRounds), Count("select count(*) from tFiber"));
}

TEST_P(BulkCreate, ConcurrentBatchesStoreEachFibreOnceWithTheBoardsOfItsOwnEnds) {
  // The NE manager names the boards of A and B apart, so an end that got
  // another NE's board answer shows it.
  Script("", "SL-B");
  constexpr int kBatches = 4;
  constexpr unsigned long kFirst = 20, kCount = 12;
  // Each batch holds the same fibres, A to B and B to A by turns.
  std::vector<std::list<FiberCreateItem>> batches(kBatches);
  for (auto& b : batches)
    for (unsigned long p = kFirst; p < kFirst + kCount; ++p)
      b.push_back(p % 2 != 0 ? Item(kNeB, kNeA, p) : Item(kNeA, kNeB, p));
  std::vector<std::thread> threads;
  for (int i = 0; i < kBatches; ++i)
    threads.emplace_back([&batches, i] { BatchCreateFiberAndNotif(batches[i], nullptr, 90); });
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(static_cast<long long>(kCount), Count("select count(*) from tFiber"));
  // Every fibre was created by exactly one batch; the others found its ports
  // taken, as they would one after the other.
  std::vector<std::list<FiberCreateItem>::const_iterator> at;
  for (const auto& b : batches) at.push_back(b.begin());
  std::set<int> ids;
  for (unsigned long p = kFirst; p < kFirst + kCount; ++p) {
    int created = 0;
    for (auto& it : at) {
      const FiberCreateItem& item = *it++;
      if (item.m_ullResult != 0) {
        EXPECT_EQ(static_cast<uint64_t>(FIBER_ERR_SAME_PORT), item.m_ullResult) << "port " << p;
        continue;
      }
      ++created;
      const TELinkweave& f = item.m_fiber;
      ids.insert(f.m_iFiberID);
      EXPECT_EQ(static_cast<unsigned long>(f.m_llSrcNeID) == kNeA ? "SL" : "SL-B", f.m_strSrcSlotName) << "port " << p;
      EXPECT_EQ(static_cast<unsigned long>(f.m_llSnkNeID) == kNeA ? "SL" : "SL-B", f.m_strSnkSlotName) << "port " << p;
      EXPECT_EQ(static_cast<unsigned long>(f.m_llSrcNeID) == kNeA ? "A" : "B", f.m_strSrcNeName) << "port " << p;
    }
    EXPECT_EQ(1, created) << "port " << p;
  }
  EXPECT_EQ(kCount, ids.size());
}

TEST_P(BulkCreate, ConcurrentBatchesSharingOneNeTakeEachOfItsPortsOnce) {
  Script("");
  constexpr unsigned long kFirst = 70, kCount = 10;
  // From three NEs to the same ports of B: only B is shared.
  const unsigned long from[] = {kNeA, kNeC, kNeD};
  std::vector<std::list<FiberCreateItem>> batches(3);
  for (int b = 0; b < 3; ++b)
    for (unsigned long p = kFirst; p < kFirst + kCount; ++p) batches[b].push_back(Item(from[b], kNeB, p));
  std::vector<std::thread> threads;
  for (auto& b : batches) threads.emplace_back([&b] { BatchCreateFiberAndNotif(b, nullptr, 90); });
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(static_cast<long long>(kCount), Count("select count(*) from tFiber"));
  for (unsigned long k = 0; k < kCount; ++k) {
    int created = 0;
    for (const auto& b : batches) created += std::next(b.begin(), static_cast<long>(k))->m_ullResult == 0 ? 1 : 0;
    EXPECT_EQ(1, created) << "port " << kFirst + k;
  }
}

TEST_P(BulkCreate, ConcurrentBatchesAreAnnouncedInStoreOrderAndNameEachObjectOnce) {
  Script("");
  Exec("delete from InventoryDB..tbl_FiberID2Names");
  constexpr int kBatches = 4, kPerBatch = 8;
  std::vector<std::list<FiberCreateItem>> batches(kBatches);
  for (int b = 0; b < kBatches; ++b)
    for (int k = 0; k < kPerBatch; ++k)
      batches[b].push_back(Item(kNeA, kNeB, static_cast<unsigned long>(100 + b * kPerBatch + k)));
  std::vector<std::thread> threads;
  for (int i = 0; i < kBatches; ++i)
    threads.emplace_back([&batches, i] { EXPECT_EQ(0u, BatchCreateFiberAndNotif(batches[i], nullptr, 90)); });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(kBatches * kPerBatch, Count("select count(*) from tFiber"));
  // One event per batch, in the order the batches were stored (their ids were
  // given in that order), each with the fibres of one batch.
  ASSERT_TRUE(WaitFor([] { return s_events.Ids().size() >= static_cast<size_t>(kBatches); }, 30000));
  const std::vector<std::vector<int>> events = s_events.Ids();
  ASSERT_EQ(static_cast<size_t>(kBatches), events.size());
  int last = 0;
  for (const std::vector<int>& ids : events) {
    ASSERT_EQ(static_cast<size_t>(kPerBatch), ids.size());
    EXPECT_GT(*std::min_element(ids.begin(), ids.end()), last);
    last = *std::max_element(ids.begin(), ids.end());
  }
  // The id-to-name rows are written once each: the two NEs, their boards and
  // every end port.
  EXPECT_EQ(0, Count("select count(*) from (select count(*) as n from tbl_FiberID2Names group by oneID, neID, "
                     "shelfID, slotID, subSlotID, portID, cliName) d where n > 1"));
  EXPECT_EQ(2, Count("select count(*) from tbl_FiberID2Names where slotID = -1 and neID <> -1"));
  EXPECT_EQ(2 * kBatches * kPerBatch, Count("select count(*) from tbl_FiberID2Names where portID <> -1"));
}

TEST_P(BulkCreate, OnlyFibresBetweenNesThatKeepFibresAreMadeOnTheNes) {
  Script("");
  constexpr uint32_t kOnNmAndNe = 3;
  std::list<FiberCreateItem> items{Item(kNeC, kNeD, 60, kOnNmAndNe), Item(kNeA, kNeB, 61, kOnNmAndNe),
                                   Item(kNeC, kNeA, 62, kOnNmAndNe), Item(kNeD, kNeC, 63, 1)};
  EXPECT_EQ(0u, BatchCreateFiberAndNotif(items, nullptr, 90));
  for (const FiberCreateItem& i : items) EXPECT_EQ(0u, i.m_ullResult) << i.m_fiber.m_strName;
  EXPECT_EQ(4, Count("select count(*) from tFiber"));
  // C to D only: A does not keep fibres, and the last one is for the NM alone.
  EXPECT_EQ(1, Count("select count(*) from tbl_HostNEFiber"));
}

// A topology refusal takes a fibre made on its NEs off those NEs too: the
// NM no longer has it, so the NEs keep nothing of the batch.
TEST_P(BulkCreate, ATopologyRefusalTakesTheFibresOffTheNesTheyWereMadeOn) {
  Script("");
  adaptertest::CountingInventAccess& topo = adaptertest::Counter();
  struct Back {
    adaptertest::CountingInventAccess& c;
    ~Back() { c.Reset(); }
  } back{topo};
  topo.Reset();
  constexpr unsigned long kRefused = 0x61;
  constexpr uint32_t kOnNmAndNe = 3;
  topo.Fail("SendCreateFiberToTopo", kRefused, true);
  std::list<FiberCreateItem> items{Item(kNeC, kNeD, 64, kOnNmAndNe)};
  EXPECT_EQ(kRefused, BatchCreateFiberAndNotif(items, nullptr, 90));
  EXPECT_EQ(kRefused, items.front().m_ullResult);
  EXPECT_EQ(0, Count("select count(*) from tFiber"));
  EXPECT_EQ(0, Count("select count(*) from tbl_HostNEFiber"));
}

// A fibre its NEs refuse is marked with their code and an account of the
// fibre, and stored nowhere; the other fibres of the batch are created.
TEST_P(BulkCreate, AFibreItsNesRefuseIsMarkedAndTheOthersAreCreated) {
  Script("");
  adaptertest::CountingInventAccess& inv = adaptertest::Counter();
  struct Back {
    adaptertest::CountingInventAccess& c;
    ~Back() { c.Reset(); }
  } back{inv};
  inv.Reset();
  constexpr unsigned long kRefused = 0x62;
  constexpr uint32_t kOnNmAndNe = 3;
  inv.Fail("CreateFiberFromNE", kRefused);
  std::list<FiberCreateItem> items{Item(kNeC, kNeD, 68, kOnNmAndNe), Item(kNeC, kNeD, 69)};
  const size_t noticesBefore = CreateNotices().size();
  EXPECT_EQ(0u, BatchCreateFiberAndNotif(items, nullptr, 90));
  EXPECT_EQ(1, inv.Calls("CreateFiberFromNE"));
  const FiberCreateItem& refused = items.front();
  const FiberCreateItem& made = items.back();
  EXPECT_EQ(kRefused, refused.m_ullResult);
  EXPECT_FALSE(refused.m_strErrText.empty());
  EXPECT_EQ(0u, made.m_ullResult);
  EXPECT_TRUE(made.m_strErrText.empty());
  EXPECT_EQ(1, Count("select count(*) from tFiber"));
  EXPECT_EQ(1, Count("select count(*) from tFiber where cID = " + std::to_string(made.m_fiber.m_iFiberID)));
  EXPECT_EQ(0, Count("select count(*) from tbl_HostNEFiber"));
  ASSERT_TRUE(WaitFor([&] { return CreateNotices().size() > noticesBefore; }));
  EXPECT_EQ((std::vector<std::string>{"B69"}), CreateNotices().back());
}

// While a script import runs no fibre is made on its NEs, whatever its
// operate-on asks; the NM stores it and the import holds its ports.
TEST_P(BulkCreate, DuringAnImportNoFibreIsMadeOnItsNes) {
  Script("");
  ScriptPortStateCache* imports = ScriptPortStateCache::Instance();
  struct Back {
    ~Back() { ScriptPortStateCache::Instance()->Clear(); }
  } back;
  imports->SetImportRunning(true);
  constexpr uint32_t kOnNmAndNe = 3;
  std::list<FiberCreateItem> items{Item(kNeC, kNeD, 65, kOnNmAndNe), Item(kNeD, kNeC, 66, kOnNmAndNe)};
  EXPECT_EQ(0u, BatchCreateFiberAndNotif(items, nullptr, 1800));
  for (const FiberCreateItem& i : items) {
    EXPECT_EQ(0u, i.m_ullResult) << i.m_fiber.m_strName;
    EXPECT_NE(0u, imports->GetState(i.m_fiber.GetSrcPort())) << i.m_fiber.m_strName;
  }
  EXPECT_EQ(2, Count("select count(*) from tFiber"));
  EXPECT_EQ(0, Count("select count(*) from tbl_HostNEFiber"));
}

// The undo of a topology refusal takes a fibre off the NEs it was made on,
// and only such a fibre, even when an import starts or ends in between.
TEST_P(BulkCreate, TheUndoTakesOffTheNesTheFibresMadeThereWhateverTheImportDoesMeanwhile) {
  constexpr unsigned long kRefused = 0x61;
  constexpr uint32_t kOnNmAndNe = 3;
  struct Case {
    const char* name;
    bool importAtCreation;  // import running while the NEs are asked
    bool importAtUndo;      // import running when the topology refuses
    int madeOnNes;          // NE fibres the batch made before the undo
  };
  unsigned long port = 67;
  for (const Case& c : {Case{"import starts before the undo", false, true, 1}, Case{"no import", false, false, 1},
                        Case{"import ends before the undo", true, false, 0},
                        Case{"import throughout", true, true, 0}}) {
    SCOPED_TRACE(c.name);
    Script("");
    adaptertest::CountingInventAccess& topo = adaptertest::Counter();
    struct Back {
      adaptertest::CountingInventAccess& c;
      ~Back() {
        c.Reset();
        ScriptPortStateCache::Instance()->Clear();
      }
    } back{topo};
    topo.Reset();
    ScriptPortStateCache::Instance()->SetImportRunning(c.importAtCreation);
    const long long before = Count("select count(*) from tbl_HostNEFiber");
    long long atUndo = -1;
    topo.BeforeCall("SendCreateFiberToTopo", [&] {
      atUndo = Count("select count(*) from tbl_HostNEFiber");
      ScriptPortStateCache::Instance()->SetImportRunning(c.importAtUndo);
    });
    topo.Fail("SendCreateFiberToTopo", kRefused, true);
    std::list<FiberCreateItem> items{Item(kNeC, kNeD, port++, kOnNmAndNe)};
    EXPECT_EQ(kRefused, BatchCreateFiberAndNotif(items, nullptr, 90));
    EXPECT_EQ(kRefused, items.front().m_ullResult);
    EXPECT_EQ(before + c.madeOnNes, atUndo);
    EXPECT_EQ(0, Count("select count(*) from tFiber"));
    EXPECT_EQ(before, Count("select count(*) from tbl_HostNEFiber"));
  }
}

TEST_P(BulkCreate, EachFibreMadeOnItsNesAsksWhetherTheyKeepFibresWhenItsTurnComes) {
  Script("");
  constexpr uint32_t kOnNmAndNe = 3;
  constexpr unsigned long kRefused = 0x13;
  adaptertest::CountingInventAccess& inventory = adaptertest::Counter();
  inventory.Reset();
  // The inventory answers the first question and fails every later one: the
  // second fibre of the same batch hears the failure.
  inventory.BeforeCall("IsNeSupportFiberSync", [&inventory] { inventory.Fail("IsNeSupportFiberSync", kRefused); });
  std::list<FiberCreateItem> items{Item(kNeC, kNeD, 70, kOnNmAndNe), Item(kNeC, kNeD, 71, kOnNmAndNe)};
  BatchCreateFiberAndNotif(items, nullptr, 90);
  EXPECT_EQ(2, inventory.Calls("IsNeSupportFiberSync"));
  EXPECT_EQ(0u, items.front().m_ullResult);
  EXPECT_EQ(kRefused, items.back().m_ullResult);
  EXPECT_EQ(1, Count("select count(*) from tFiber"));
  EXPECT_EQ(1, Count("select count(*) from tbl_HostNEFiber"));
  // A later batch asks again: the failure is its answer, nothing is kept.
  std::list<FiberCreateItem> again{Item(kNeC, kNeD, 72, kOnNmAndNe)};
  BatchCreateFiberAndNotif(again, nullptr, 90);
  EXPECT_EQ(kRefused, again.front().m_ullResult);
  EXPECT_EQ(1, Count("select count(*) from tFiber"));
  inventory.Reset();
}

TEST_P(BulkCreate, EachFibreIsVerifiedWithTheVirtualNeTypesAsTheyAreWhenItIsVerified) {
  Script("");
  std::list<FiberCreateItem> first{Item(kNeA, kNeB, 90)};
  ASSERT_EQ(0u, BatchCreateFiberAndNotif(first, nullptr, 90));
  ASSERT_EQ(0u, first.front().m_ullResult);
  // Both later fibres end on the port the first one uses. Once the second
  // of them is being looked up, the NEs' type is registered as virtual: its
  // verification reads the types then, and its ends are not checked.
  adaptertest::CountingInventAccess& inventory = adaptertest::Counter();
  inventory.Reset();
  inventory.BeforeCall("GetPortList", [&inventory] {
    if (!inventory.portListClis.empty() && inventory.portListClis.back() == "P92")
      Exec("update InventoryDB..tbl_Reg_TypeInfo set type = 21 where id = 3");
  });
  FiberCreateItem second = Item(kNeA, kNeB, 91), third = Item(kNeA, kNeB, 92);
  second.m_fiber.SetSnkPort(first.front().m_fiber.GetSnkPort());
  third.m_fiber.SetSnkPort(first.front().m_fiber.GetSnkPort());
  std::list<FiberCreateItem> items{second, third};
  BatchCreateFiberAndNotif(items, nullptr, 90);
  inventory.Reset();
  EXPECT_NE(0u, items.front().m_ullResult) << "the port is in use";
  EXPECT_EQ(0u, items.back().m_ullResult) << "an end on a virtual NE is not checked";
  EXPECT_EQ(2, Count("select count(*) from tFiber"));
}

// Fibres between WDM boards of two NEs get their default edge points one by
// one; a fibre whose edge points fail is marked with the code, deleted
// again and left out of the notices and the topology; the others stay.
// Every such fibre failing gives 0x42008120, some of them 0x42008121.
TEST_P(BulkCreate, FibresWhoseEdgePointsFailAreMarkedAndDeletedAgain) {
  constexpr int kWdm = 3;
  Script("", "SL", std::to_string(kWdm));
  constexpr unsigned long kRefused = 0x63;
  struct Case {
    const char* what;
    bool firstFails;  // the second always fails
    unsigned long port;  // the first of three
    uint32_t result;
    std::vector<uint64_t> items;
    std::vector<std::string> stay;
  };
  const std::vector<Case> cases{
      {"every edge-point fibre fails", true, 100, FIBER_ERR_ALL_FAILED, {kRefused, kRefused, 0}, {"B102"}},
      {"one of them fails", false, 105, FIBER_ERR_SOME_FAILED, {0, kRefused, 0}, {"B105", "B107"}}};
  adaptertest::CountingInventAccess& inventory = adaptertest::Counter();
  struct Back {
    adaptertest::CountingInventAccess& c;
    ~Back() { c.Reset(); }
  } back{inventory};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const long long fibres = Count("select count(*) from tFiber");
    inventory.Reset();
    if (c.firstFails)
      inventory.Fail("CreateEdgePoint", kRefused);
    else  // the first call goes through, the later ones fail
      inventory.BeforeCall("CreateEdgePoint", [&inventory] { inventory.Fail("CreateEdgePoint", kRefused); });
    // Two fibres between the WDM boards of C and D, one between A and B.
    std::list<FiberCreateItem> items{Item(kNeC, kNeD, c.port), Item(kNeC, kNeD, c.port + 1),
                                     Item(kNeA, kNeB, c.port + 2)};
    EXPECT_EQ(c.result, BatchCreateFiber(items).m_ulResult);
    EXPECT_EQ(2, inventory.Calls("CreateEdgePoint")) << "one call per fibre between WDM boards";
    std::vector<uint64_t> results;
    std::vector<std::string> stored;
    for (const FiberCreateItem& i : items) results.push_back(i.m_ullResult);
    EXPECT_EQ(c.items, results);
    for (const FiberCreateItem& i : items) {
      TELinkweave cached;
      const bool inCache = TNSDHDataMgrIF::GetFiberbyID(i.m_fiber.m_iFiberID, cached) == 0;
      const long long rows = Count("select count(*) from tFiber where cID = " + std::to_string(i.m_fiber.m_iFiberID));
      EXPECT_EQ(inCache, rows == 1) << i.m_fiber.m_strName;
      if (inCache) stored.push_back(i.m_fiber.m_strName);
    }
    EXPECT_EQ(c.stay, stored);
    EXPECT_EQ(fibres + static_cast<long long>(c.stay.size()), Count("select count(*) from tFiber"));
  }

  // Through the whole creation: the fibres that stay are announced to the
  // topology and the clients, the marked one is not.
  inventory.Reset();
  inventory.BeforeCall("CreateEdgePoint", [&inventory] { inventory.Fail("CreateEdgePoint", kRefused); });
  const size_t noticesBefore = CreateNotices().size();
  std::list<FiberCreateItem> items{Item(kNeC, kNeD, 103), Item(kNeC, kNeD, 104)};
  EXPECT_EQ(0u, BatchCreateFiberAndNotif(items, nullptr, 90));
  EXPECT_EQ(0u, items.front().m_ullResult);
  EXPECT_EQ(kRefused, items.back().m_ullResult);
  ASSERT_EQ(1u, inventory.topoLinks.size());
  std::vector<std::string> told;
  for (const LinkStruct& l : inventory.topoLinks.front()) told.push_back(l.m_strLinkName);
  EXPECT_EQ((std::vector<std::string>{"B103"}), told);
  ASSERT_TRUE(WaitFor([&] { return CreateNotices().size() > noticesBefore; }));
  EXPECT_EQ((std::vector<std::string>{"B103"}), CreateNotices().back());
}

// Virtual (311) and static (314) fibres are created and notified to the
// clients, but the topology draws no link for them: the topology call has
// only the others.
TEST_P(BulkCreate, VirtualAndStaticFibresAreNotifiedButNotSentToTheTopology) {
  Script("");
  adaptertest::CountingInventAccess& topo = adaptertest::Counter();
  struct Back {
    adaptertest::CountingInventAccess& c;
    ~Back() { c.Reset(); }
  } back{topo};
  topo.Reset();
  const size_t noticesBefore = CreateNotices().size();
  FiberCreateItem stat = Item(kNeA, kNeB, 110), plain = Item(kNeA, kNeB, 111);
  stat.m_fiber.m_usType = ns_utilmib::FIBER_TYPE_STATIC;
  std::list<FiberCreateItem> items{stat, plain};
  EXPECT_EQ(0u, BatchCreateFiberAndNotif(items, nullptr, 90));
  for (const FiberCreateItem& i : items) EXPECT_EQ(0u, i.m_ullResult) << i.m_fiber.m_strName;
  EXPECT_EQ(ns_utilmib::FIBER_TYPE_STATIC, items.front().m_fiber.m_usType);
  ASSERT_EQ(1, topo.Calls("SendCreateFiberToTopo"));
  std::vector<std::string> told;
  for (const LinkStruct& l : topo.topoLinks.front()) told.push_back(l.m_strLinkName);
  EXPECT_EQ((std::vector<std::string>{"B111"}), told);
  ASSERT_TRUE(WaitFor([&] { return CreateNotices().size() > noticesBefore; }));
  EXPECT_EQ((std::vector<std::string>{"B110", "B111"}), CreateNotices().back());
}

// Deleting a fibre on the NM removes its default edge points when both ends
// sit on WDM boards of two NEs, unless an NE move caused the deletion
// ("nemove" in the operator text); a WDM fibre within one NE and a fibre
// between other boards keep theirs.
TEST_P(BulkCreate, TheNmDeletionRemovesEdgePointsOfWdmFibresBetweenTwoNesUnlessAnNeMoved) {
  constexpr int kWdm = 3;
  Script("", "SL", std::to_string(kWdm));
  // The inventory's boards of C and D are WDM boards too: the deletion asks
  // the inventory.
  std::string network = kNetwork;
  const size_t sync = network.find("\"csFiber\": true");
  const size_t domains = network.find("\"domains\": [1]", network.find("\"boards\"", sync));
  ASSERT_NE(std::string::npos, domains);
  network.replace(domains, std::string("\"domains\": [1]").size(), "\"domains\": [" + std::to_string(kWdm) + "]");
  ASSERT_NO_FATAL_FAILURE(lwtest::EmptyInventory({"tbl_Reg_TypeInfo", "tbl_FiberID2Names"}));
  Exec("insert into InventoryDB..tbl_Reg_TypeInfo (id, type) values (3, " + std::to_string(kVirtualType) + ")");
  ASSERT_NO_FATAL_FAILURE(lwtest::LoadNetwork(network));
  ASSERT_NO_FATAL_FAILURE(StartFibreCache(1));
  TNFiberAdapter::Init();
  TNFiberAdapter::Release();
  struct Case {
    const char* what;
    unsigned long srcNe, snkNe, port;
    std::string text;
    int removals;
  };
  const std::vector<Case> cases{{"WDM boards of two NEs", kNeC, kNeD, 120, "", 1},
                                {"an NE move", kNeC, kNeD, 121, "by nemove", 0},
                                {"WDM boards of one NE", kNeC, kNeC, 122, "", 0},
                                {"other boards", kNeA, kNeB, 124, "", 0}};
  adaptertest::CountingInventAccess& inventory = adaptertest::Counter();
  struct Back {
    adaptertest::CountingInventAccess& c;
    ~Back() { c.Reset(); }
  } back{inventory};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FiberCreateItem item = Item(c.srcNe, c.snkNe, c.port);
    if (c.srcNe == c.snkNe)
      item.m_fiber.SetSnkPort(TNCPPortIndex(0, c.snkNe, -1, 1, -1, c.port + 1, "P" + std::to_string(c.port + 1)));
    std::list<FiberCreateItem> items{item};
    ASSERT_EQ(0u, BatchCreateFiber(items).m_ulResult);
    ASSERT_EQ(0u, items.front().m_ullResult);
    const TELinkweave fibre = items.front().m_fiber;
    inventory.Reset();
    EXPECT_EQ(0u, DeleteFiberOnNM(fibre, 1, false, c.text));
    EXPECT_EQ(c.removals, inventory.Calls("DelEdgePoint"));
    EXPECT_EQ(0, Count("select count(*) from tFiber where cID = " + std::to_string(fibre.m_iFiberID)));
    TELinkweave gone;
    EXPECT_NE(0u, TNSDHDataMgrIF::GetFiberbyID(fibre.m_iFiberID, gone));
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, BulkCreate, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
