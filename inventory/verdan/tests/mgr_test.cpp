// The NM manager against the IR stand-in over HTTPS, the table on SQLite or
// PostgreSQL, and this process as the client process (3003) that receives
// the broadcasts and as a subscriber of the NM-deleted event, over a private
// NATS server.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "DbTestEnv.h"
#include "ReliableEventHandler.h"
#include "ReliableEventParam.h"
#include "ReliableEventProxy.h"
#include "SysConfReader.h"
#include "TEVerdanMgr.h"
#include "TEVerdanProxy.h"
#include "VerdanDbEnv.h"
#include "VerdanRestEnv.h"
#include "ZetoAppMgr.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "asnverdan.h"
#include "qinventorynm.h"

namespace {

// Opens up members of RestTest through using-declarations, so that Mgr, which derives from DbTest
// instead, can call them with the StandIn:: qualifier.
struct StandIn : vtest::RestTest {
  using RestTest::LastRequest;
  using RestTest::Parse;
  using RestTest::Requests;
  using RestTest::SetUpTestSuite;
  using RestTest::Sim;
  using RestTest::TearDownTestSuite;
  // TestBody is pure virtual in gtest's Test; the empty override keeps this struct concrete
  // although no test runs through it.
  void TestBody() override {}
};

// Guards g_ntf and DelEvents::names. The callbacks fill both while the test thread polls them, so
// every access here takes this lock. It is not recursive: Ntfs must not be called with it held.
std::mutex g_mutex;
std::vector<std::pair<uint32_t, std::string>> g_ntf;  // code, body

// Message factories for RegisterCmd. The creation and the change broadcast are both registered
// with this first one, so they share a message type and differ only by command code.
AsnType* NewCreateNtf() { return new asnverdan::AsnCreateNMNtfToC(); }
AsnType* NewDelNtf() { return new asnverdan::AsnDelNMNtfToC(); }
// Records a received broadcast under the command code of the task's current request. The body is
// encoded before the lock is taken, which keeps the locked section short.
void OnNtf(AsnType* req, AsnType*, ZetoGnlTask* task) {
  std::string body;
  AsnEncode(*req, body);
  std::lock_guard<std::mutex> l(g_mutex);
  g_ntf.emplace_back(task->GetCurReqMsg()->m_ulCmdCode, body);
}

// Collects the NM name from each deletion event. A null parameter or an event that does not decode
// adds no name, and the handler still returns 0.
struct DelEvents : VUDO_util::ReliableEventHandler {
  int ProcessEvent(unsigned long, unsigned long, VUDO_util::ReliableEventParam* p) override {
    qinventorynm::QAsnDelNMRpt r;
    if (p != nullptr && p->GetAsnEvent(r) == 0) {
      std::lock_guard<std::mutex> l(g_mutex);
      names.push_back(r.nmInfo->name.c_str());
    }
    return 0;
  }
  std::vector<std::string> names;
};

// Polls about every 10 ms for at most 500 rounds, so roughly 5 seconds. The predicate is evaluated
// once more for the result, so it must be repeatable and its condition must still hold after first
// becoming true.
template <typename Pred>
bool WaitFor(Pred pred) {
  for (int i = 0; i < 500 && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return pred();
}

tolva_test::TempDir* g_dir = nullptr;
tolva_test::NatsServer* g_nats = nullptr;
DelEvents* g_events = nullptr;

class Mgr : public vtest::DbTest {
 protected:
  static void SetUpTestSuite() {
    StandIn::SetUpTestSuite();
    g_dir = new tolva_test::TempDir();
    // The server takes its directory from g_dir, so that comes first. It must also be started
    // before any SetUp, because Extra reads its URL.
    g_nats = new tolva_test::NatsServer(g_dir->Path(), true);
    ASSERT_TRUE(g_nats->Start());
  }
  static void TearDownTestSuite() {
    StandIn::TearDownTestSuite();
    delete g_nats;
  }
  // A JSON member without enclosing braces. It dereferences g_nats, so it works only after
  // SetUpTestSuite.
  std::string Extra() const override { return "\"nats\": {\"url\": \"" + g_nats->Url() + "\"}"; }
  void SetUp() override {
    vtest::DbTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    // Process-wide setup: the initializer of a function-local static runs once, however many tests
    // and backends use the fixture. EXPECT is used since ASSERT needs a void function and this
    // lambda returns bool.
    static bool once = [] {
      EXPECT_TRUE(InitProcessEnv(TEVerdanMgr::kClients, nullptr, false, 0, nullptr, true));
      auto* tm = new ZetoGnlTaskMgr(ZetoAppMgr::Instance(), ZetoGetThrMgr(), 1, 2);
      EXPECT_EQ(1, tm->InitEnv());
      EXPECT_EQ(0, ZetoAppMgr::Instance()->TMInsertTaskMgr(tm, false));
      for (uint32_t code : {TEVerdanMgr::kCreateNtf, TEVerdanMgr::kSetNtf})
        ZetoTaskCreator::Instance()->RegisterCmd({1, code, &CreateZetoGnlTask, &NewCreateNtf, nullptr, 0, &OnNtf});
      ZetoTaskCreator::Instance()->RegisterCmd(
          {1, TEVerdanMgr::kDelNtf, &CreateZetoGnlTask, &NewDelNtf, nullptr, 0, &OnNtf});
      VUDO_util::ReliableEventOption o;
      o.m_bSendOnly = false;
      o.m_bDurable = false;
      // The event proxy is initialized before subscribe is called on it.
      EXPECT_EQ(0, VUDO_util::ReliableEventProxy::Instance()->init("MCDB", o, nullptr, 1));
      g_events = new DelEvents();
      EXPECT_EQ(0, VUDO_util::ReliableEventProxy::Instance()->subscribe(g_events, TEVerdanMgr::kDelNMEvent, 1));
      return true;
    }();
    (void)once;
    StandIn::Sim("/sim/reset", "{}", HTTP_OPERATION_PUT);
    {
      std::lock_guard<std::mutex> l(g_mutex);
      // Counts such as "exactly one creation broadcast" are per test, so what earlier tests
      // recorded is dropped.
      g_ntf.clear();
      g_events->names.clear();
    }
    // The proxy is a singleton that outlives each test. Reloading brings its records in line with
    // the current test's table; its id counter is not restarted by this.
    TEVerdanProxyImpl::Instance()->Init("MCDB");
    TEVerdanProxyImpl::Instance()->ReloadAllNM();
  }
  // A trigger of the server that refuses deleting NM records.
  void RefuseRecordDeletes(bool on) {
    std::string e;
    // A failed ASSERT leaves only this helper, not the calling test.
    ASSERT_TRUE(tolva_test::SetFailTrigger(tolva_test::DbTestTriggerTarget(GetParam(), m_dir.File("db"), "MCDB"),
                                           "tbl_Verdan", "delete", "", on, &e))
        << e;
  }
  static size_t Ntfs(uint32_t code) {
    std::lock_guard<std::mutex> l(g_mutex);
    size_t n = 0;
    for (const auto& e : g_ntf) n += e.first == code ? 1 : 0;
    return n;
  }
  static Json::Value NeOf(const std::string& nativeId) {
    for (const auto& ne : StandIn::Sim("/sim/emf/nes", "", HTTP_OPERATION_GET))
      if (ne["nativeId"].asString() == nativeId) return ne;
    return Json::Value();
  }
  static Json::Value NodeOf(const std::string& nativeId) {
    for (const auto& n : StandIn::Sim("/sim/emf/nodes", "", HTTP_OPERATION_GET))
      if (n["nativeId"].asString() == nativeId) return n;
    return Json::Value();
  }
  // Submap "S102" is what shows up as parentId 102 in the created node.
  static NMCreatePara Para() {
    NMCreatePara p;
    p.ulUserID = 9;
    p.strParentSubmapID = "S102";
    p.sPosX = 10;
    p.sPosY = 20;
    return p;
  }
  static TEVerdanRecord Rec(const std::string& name, uint64_t ip) {
    TEVerdanRecord r;
    r.m_strName = name;
    r.m_ipAddress = ip;
    r.m_strMemo = "memo";
    return r;
  }
};

TEST(VerdanMgr, AddressTexts) {
  std::string t;
  // The most significant byte is the first octet: C0 is 192, A8 is 168, then 1 and 1.
  TEVerdanMgr::IPToString(0xC0A80101u, t);
  EXPECT_EQ("192.168.1.1", t);
  TEVerdanMgr::IPToString(0, t);
  EXPECT_EQ("0.0.0.0", t);
  NMTopoNodeState s;
  AsnTopoStatus list;
  // With a default state, a first argument of 1 appends nothing, while 2 appends one entry with
  // position 1.
  TEVerdanMgr::AddTopoNodeState(1, s, list);
  EXPECT_EQ(0u, list.Count());
  TEVerdanMgr::AddTopoNodeState(2, s, list);
  ASSERT_EQ(1u, list.Count());
  EXPECT_EQ(1, list.First()->iPos.Value());
  // Setting i2 moves the position of the newly appended entry from 1 to 3.
  s.i2 = 1;
  TEVerdanMgr::AddTopoNodeState(2, s, list);
  EXPECT_EQ(3, list.Last()->iPos.Value());
}

TEST_P(Mgr, CreateChangeDestroy) {
  TEVerdanRecord r = Rec("nm-a", 0);
  uint64_t id = 0;
  ZetoGnlTask creator(nullptr, "ZetoGnlTask");
  ASSERT_EQ(0u, TEVerdanMgr::CreateNM(&creator, r, Para(), id));
  EXPECT_GE(id, 0x3f8000u);  // the shared proxy's counter runs on from earlier tests
  // The native id carries the id in decimal: 0x3f8000 would give "OS=4161536".
  const std::string native = "OS=" + std::to_string(id);
  const Json::Value ne = NeOf(native);
  EXPECT_EQ("127.0.0.1", ne["ipAddress"].asString());  // address 0 goes as 127.0.0.1
  // 1873 sits above the low 16 bits, which are zero: 122748928.
  EXPECT_EQ(1873 * 65536, ne["typeId"].asInt());
  EXPECT_EQ("31_2", ne["secu_class"].asString());
  EXPECT_EQ("image/iconM/manager.gif", ne["paras"].asString());
  const Json::Value node = NodeOf(native);
  EXPECT_EQ(102, node["parentId"].asInt());
  // find returning 0 means the text starts with this prefix; whatever follows "ProcID " is left
  // open.
  EXPECT_EQ(0u, node["exInfo"].asString().find("RoleType 0 NodeType 1:1873:0:NMS ProcID "));
  EXPECT_EQ(10, node["posX"].asInt());
  EXPECT_EQ((std::vector<std::string>{"nm-a|memo"}), Rows("select strNMName, strMemo from MCDB..tbl_Verdan"));
  ASSERT_TRUE(WaitFor([] { return Ntfs(TEVerdanMgr::kCreateNtf) == 1; }));

  // Unchanged: nothing sent.
  const size_t before = StandIn::Requests().size();
  std::string oldName = "untouched";
  // oldName is preset so that the next check can tell "not written" from "written as empty".
  ASSERT_EQ(0u, TEVerdanMgr::SetNMAttrib(nullptr, 9, r, oldName));
  EXPECT_EQ("untouched", oldName);
  EXPECT_EQ(before, StandIn::Requests().size());

  // Only the memo: one attribute, the node comment.
  ZetoGnlTask task(nullptr, "ZetoGnlTask");
  TEVerdanRecord m = r;
  m.m_strMemo = "new memo";
  ASSERT_EQ(0u, TEVerdanMgr::SetNMAttrib(&task, 9, m, oldName));
  EXPECT_EQ("nm-a", oldName);
  // The request body is an array with one element per NE. Comparing the whole attribute list
  // proves that the unchanged name and address were not sent along.
  const Json::Value put = StandIn::Parse(StandIn::LastRequest()["body"].asString())[0];
  EXPECT_EQ(vtest::Arr({vtest::Obj({{"name", "remark"}, {"value", "new memo"}})}), put["attributes"]);
  EXPECT_EQ((std::vector<std::string>{"nm-a|new memo"}), Rows("select strNMName, strMemo from MCDB..tbl_Verdan"));
  ASSERT_TRUE(WaitFor([] { return Ntfs(TEVerdanMgr::kSetNtf) == 1; }));

  // A name in use: the conflict's code, nothing sent or stored.
  TEVerdanRecord b = Rec("nm-b", 0x0a000002);
  uint64_t idB = 0;
  ASSERT_EQ(0u, TEVerdanMgr::CreateNM(nullptr, b, Para(), idB));
  // A copy of nm-b's record after its creation, so the call addresses nm-b and only the name
  // collides with nm-a.
  TEVerdanRecord clash = b;
  clash.m_strName = "nm-a";
  const size_t sent = StandIn::Requests().size();
  EXPECT_EQ(VERDAN_ERR_NAME_IN_USE, TEVerdanMgr::SetNMAttrib(&task, 9, clash, oldName));
  EXPECT_EQ(sent, StandIn::Requests().size());

  // Deletion: topology, table, event and broadcast.
  ASSERT_EQ(0u, TEVerdanMgr::DestroyNM(&task, 9, id));
  EXPECT_TRUE(NeOf(native).isNull());
  EXPECT_EQ((std::vector<std::string>{"nm-b"}), Rows("select strNMName from MCDB..tbl_Verdan"));
  ASSERT_TRUE(WaitFor([] { return Ntfs(TEVerdanMgr::kDelNtf) == 1; }));
  // The event travels separately from the broadcast, so it gets its own wait. Comparing the whole
  // list also rejects a wrong or additional name.
  ASSERT_TRUE(WaitFor([] {
    std::lock_guard<std::mutex> l(g_mutex);
    return g_events->names == std::vector<std::string>{"nm-a"};
  }));

  // An id without a record: the topology deletion only.
  EXPECT_EQ(3u, TEVerdanMgr::DestroyNM(&task, 9, 0x3f8100));  // the stand-in knows no such NE
  EXPECT_EQ("/rest/resource/v2/nes/action/delete", StandIn::LastRequest()["path"].asString());
  // An absent broadcast cannot be polled for, so a stray one gets 100 ms to arrive. The count
  // stays at 1 from the deletion above.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(1u, Ntfs(TEVerdanMgr::kDelNtf));
}

TEST_P(Mgr, AFailedTopologyCreationLeavesNoRecord) {
  NMCreatePara p = Para();
  p.strParentSubmapID = "S999";  // no such submap
  TEVerdanRecord r = Rec("lost", 0x0a000003);
  uint64_t id = 0;
  // The failure value has all 64 bits set. The id is still written, as the next check shows.
  EXPECT_EQ(0xFFFFFFFFFFFFFFFFu, TEVerdanMgr::CreateNM(nullptr, r, p, id));
  EXPECT_GE(id, 0x3f8000u);
  EXPECT_TRUE(Rows("select iNMID from MCDB..tbl_Verdan").empty());
  std::vector<TEVerdanRecord> all;
  // The proxy's own list is checked as well as the table, since a leftover in either would count
  // as a record.
  TEVerdanProxyImpl::Instance()->GetAllNM(all);
  EXPECT_TRUE(all.empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(0u, Ntfs(TEVerdanMgr::kCreateNtf));
}

TEST_P(Mgr, IdsStayUniqueAcrossFailuresAndConcurrentCreations) {
  TEVerdanProxyImpl* proxy = TEVerdanProxyImpl::Instance();
  TEVerdanRecord first = Rec("first", 0x0a000002);
  uint64_t firstId = 0;
  ASSERT_EQ(0u, TEVerdanMgr::CreateNM(nullptr, first, Para(), firstId));
  // An id handed to a creation still in progress is not handed out again,
  // not even after another creation failed and gave its id back.
  uint64_t held = 0;
  // Taking an id straight from the proxy imitates a creation that has its id but has not stored
  // anything yet.
  ASSERT_EQ(0u, proxy->GetNewNMID(held));
  NMCreatePara bad = Para();
  bad.strParentSubmapID = "S999";  // no such submap
  TEVerdanRecord lost = Rec("lost", 0x0a000003);
  uint64_t lostId = 0;
  EXPECT_NE(0u, TEVerdanMgr::CreateNM(nullptr, lost, bad, lostId));
  TEVerdanRecord after = Rec("after", 0x0a000004);
  uint64_t afterId = 0;
  ASSERT_EQ(0u, TEVerdanMgr::CreateNM(nullptr, after, Para(), afterId));
  // Say first got N and held N+1: the failed creation must not push the counter back so far that
  // N+1 is issued twice.
  EXPECT_GT(afterId, held);

  // Creations on several threads at once: each its own id, all stored.
  constexpr int kThreads = 4;
  std::vector<uint64_t> ids(kThreads, 0);
  // Preset to 1, so a thread that never stored its result reads as a failure. Each thread writes
  // only its own elements, and the join comes before they are read, so no lock is needed.
  std::vector<uint64_t> codes(kThreads, 1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      TEVerdanRecord r = Rec("par-" + std::to_string(i), 0x0a000100 + static_cast<uint32_t>(i));
      codes[i] = TEVerdanMgr::CreateNM(nullptr, r, Para(), ids[i]);
    });
  for (std::thread& t : threads) t.join();
  std::set<uint64_t> distinct(ids.begin(), ids.end());
  EXPECT_EQ(static_cast<size_t>(kThreads), distinct.size());
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(0u, codes[i]) << i;
  // The four threads plus "first" and "after"; "lost" and the held id have no row.
  EXPECT_EQ(static_cast<size_t>(kThreads + 2), Rows("select iNMID from MCDB..tbl_Verdan").size());
}

// The command handlers check for a conflict before they create, without the
// lock of the write; a creation of the same name (address, second local NM)
// that got in between is found by the creation itself: nothing stored, no
// device, its id given back.
TEST_P(Mgr, ACreationThatLostTheRaceForANameIsRefused) {
  TEVerdanProxyImpl* proxy = TEVerdanProxyImpl::Instance();
  auto local = [](TEVerdanRecord r) {
    r.m_isVerdan = true;
    return r;
  };
  // Within a case the two records collide in one property only, so the expected code has a single
  // possible cause. The cases share one table, so names and addresses must not repeat between
  // cases.
  const struct {
    const char* what;
    TEVerdanRecord first, second;
    uint64_t code;
  } cases[] = {
      {"the same name", Rec("twin", 0x0a000010), Rec("twin", 0x0a000011), VERDAN_ERR_NAME_IN_USE},
      {"the same address", Rec("addr-a", 0x0a000012), Rec("addr-b", 0x0a000012), VERDAN_ERR_IP_IN_USE},
      {"a second local NM", local(Rec("loc-a", 0x0a000013)), local(Rec("loc-b", 0x0a000014)), VERDAN_ERR_SECOND_LOCAL},
  };
  size_t rows = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TEVerdanRecord first = c.first, second = c.second;
    // Both pass the check first, as two handlers running at once do.
    ASSERT_EQ(0u, proxy->CheckNMConflict(first));
    ASSERT_EQ(0u, proxy->CheckNMConflict(second));
    uint64_t firstId = 0, secondId = 0;
    ASSERT_EQ(0u, TEVerdanMgr::CreateNM(nullptr, first, Para(), firstId));
    ++rows;
    EXPECT_EQ(c.code, TEVerdanMgr::CreateNM(nullptr, second, Para(), secondId));
    EXPECT_EQ(rows, Rows("select iNMID from MCDB..tbl_Verdan").size());
    EXPECT_TRUE(NeOf("OS=" + std::to_string(secondId)).isNull());
    EXPECT_FALSE(NeOf("OS=" + std::to_string(firstId)).isNull());
    // The refused creation's id is the next one handed out.
    uint64_t next = 0;
    ASSERT_EQ(0u, proxy->GetNewNMID(next));
    EXPECT_EQ(secondId, next);
    // Gives the probed id back, so the probe does not use up an id.
    proxy->ResetNMID(next);
  }
  std::vector<TEVerdanRecord> all;
  proxy->GetAllNM(all);
  EXPECT_EQ(rows, all.size());

  // Creations of one name on several threads at once: one is stored, the
  // others are answered with the name's conflict.
  constexpr int kThreads = 6;
  std::vector<uint64_t> ids(kThreads, 0), codes(kThreads, 1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      TEVerdanRecord r = Rec("racer", 0x0a000200 + static_cast<uint32_t>(i));
      // A thread can lose here or inside CreateNM, depending on timing. Both ways yield the same
      // code, so the counts below do not depend on the interleaving.
      if (proxy->CheckNMConflict(r) != 0) {
        codes[i] = VERDAN_ERR_NAME_IN_USE;
        return;
      }
      codes[i] = TEVerdanMgr::CreateNM(nullptr, r, Para(), ids[i]);
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(1, std::count(codes.begin(), codes.end(), 0u));
  EXPECT_EQ(kThreads - 1, std::count(codes.begin(), codes.end(), static_cast<uint64_t>(VERDAN_ERR_NAME_IN_USE)));
  // Filtered by name because the three rows of the cases above are still in the table.
  EXPECT_EQ(1u, Rows("select iNMID from MCDB..tbl_Verdan where strNMName = 'racer'").size());
}

TEST_P(Mgr, ADestructionThatFailsKeepsBothRecordAndDevice) {
  ZetoGnlTask task(nullptr, "ZetoGnlTask");
  // The record's deletion refused by the server: the topology keeps the device.
  TEVerdanRecord r = Rec("kept", 0x0a000005);
  uint64_t id = 0;
  ASSERT_EQ(0u, TEVerdanMgr::CreateNM(nullptr, r, Para(), id));
  const std::string native = "OS=" + std::to_string(id);
  RefuseRecordDeletes(true);
  EXPECT_NE(0u, TEVerdanMgr::DestroyNM(&task, 9, id));
  // Lifted before the checks so that the refusal covers just the one DestroyNM call.
  RefuseRecordDeletes(false);
  EXPECT_EQ((std::vector<std::string>{"kept|memo"}), Rows("select strNMName, strMemo from MCDB..tbl_Verdan"));
  EXPECT_FALSE(NeOf(native).isNull());

  // The topology refuses (it no longer knows the device): the record stays.
  StandIn::Sim("/sim/emf/nes", "[]", HTTP_OPERATION_PUT);
  EXPECT_EQ(3u, TEVerdanMgr::DestroyNM(&task, 9, id));
  EXPECT_EQ((std::vector<std::string>{"kept|memo"}), Rows("select strNMName, strMemo from MCDB..tbl_Verdan"));
  TEVerdanRecord back;
  // The proxy must still find the record by id, not just the table.
  ASSERT_EQ(0u, TEVerdanProxyImpl::Instance()->GetNMByID(back, id));
  EXPECT_EQ("kept", back.m_strName);
}

// Instantiates the TEST_P tests for the backends; the plain AddressTexts test needs no database
// and runs once.
VERDAN_BOTH_BACKENDS(Mgr);

}  // namespace
