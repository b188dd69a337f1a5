// The event managers in a test process with two task managers (8 and 14),
// and the subscription list from a stand-in management centre over HTTPS.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "AsnCodec.h"
#include "AsnInt.h"
#include "CHttpClient.h"
#include "CmdMSG.h"
#include "DrivenClock.h"
#include "MantlePaths.h"
#include "MantleTestEnv.h"
#include "McServer.h"
#include "SysConfReader.h"
#include "TEAsnEventParam.h"
#include "TEEventHandlerEx.h"
#include "TEEventMgr.h"
#include "TEEventMgrEx.h"
#include "ZetoAnswerSlot.h"
#include "ZetoAppMgr.h"
#include "ZetoClock.h"
#include "ZetoIDMgr.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

namespace {

constexpr uint16_t kProc = 4711;
constexpr uint32_t kRunCmd = 0x7101;

std::mutex g_jobMutex;
std::function<void()> g_job;

int RunJob(CmdMSG*, std::string&, ZetoGnlTask*) {
  std::function<void()> job;
  {
    std::lock_guard<std::mutex> l(g_jobMutex);
    job = g_job;
  }
  if (job) job();
  return 0;
}

// Runs fn on a task of task manager 8 and waits for it.
bool RunOnTask(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> l(g_jobMutex);
    g_job = std::move(fn);
  }
  CmdMSG* m = ZetoAllocCmdMsg(0);
  m->m_ulCmdCode = kRunCmd;
  m->m_usDstProcId = kProc;
  m->m_ucDstTmId = 8;
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  CmdMSG* answer = nullptr;
  bool ok = ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, answer, 60);
  delete answer;
  return ok;
}

// A gate handlers can wait at (bounded).
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  int stage = 0;
  void Open() {
    std::lock_guard<std::mutex> l(m);
    open = true;
    cv.notify_all();
  }
  bool WaitOpen() {
    std::unique_lock<std::mutex> l(m);
    return cv.wait_for(l, std::chrono::seconds(20), [&] { return open; });
  }
  void Next() {
    std::lock_guard<std::mutex> l(m);
    ++stage;
    cv.notify_all();
  }
  bool WaitStage(int s) {
    std::unique_lock<std::mutex> l(m);
    return cv.wait_for(l, std::chrono::seconds(20), [&] { return stage >= s; });
  }
};

struct Seen {
  int tm = -1;
  int taskId = -1;
  std::thread::id thread;
  std::vector<uint8_t> msg;
};

class Handler : public TEEventHandler {
 public:
  Handler(int ret, int order = -1, Gate* gate = nullptr) : m_ret(ret), m_order(order), m_gate(gate) {}
  int ReceiveEvent(unsigned long, unsigned long subId, TEEventParam*) override {
    Seen s;
    ZetoTaskMgr* tm = ZetoGetCurrentTaskMgr();
    s.tm = tm != nullptr ? tm->TaskMgrID() : -1;
    ZetoTask* t = ZetoGetCurrentTask();
    s.taskId = t != nullptr ? t->GetTaskID() : -1;
    s.thread = std::this_thread::get_id();
    if (CmdMSG* m = ZetoMsgCurrent()) s.msg.assign(m->Bytes(), m->Bytes() + m->WireLen());
    {
      std::lock_guard<std::mutex> l(m_mutex);
      m_seen.push_back(s);
      m_lastSub = subId;
    }
    if (m_gate != nullptr) {
      if (m_order >= 0) {
        m_gate->WaitStage(m_order);
        if (m_order > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        m_gate->Next();
      } else {
        m_gate->Next();
        m_gate->WaitOpen();
      }
    }
    ++m_calls;
    return m_ret;
  }
  std::vector<Seen> SeenAll() {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_seen;
  }
  std::atomic<int> m_calls{0};
  unsigned long m_lastSub = 0;

 private:
  int m_ret, m_order;
  Gate* m_gate;
  std::mutex m_mutex;
  std::vector<Seen> m_seen;
};

struct Param : TEEventParam {
  explicit Param(std::atomic<bool>* gone) : m_gone(gone) {}
  ~Param() override { m_gone->store(true); }
  std::atomic<bool>* m_gone;
};

bool WaitFor(const std::function<bool()>& cond) {
  for (int i = 0; i < 400; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return cond();
}

uint16_t U16(const std::vector<uint8_t>& m, size_t off) { return static_cast<uint16_t>(m[off] | (m[off + 1] << 8)); }
uint32_t U32(const std::vector<uint8_t>& m, size_t off) {
  return static_cast<uint32_t>(m[off] | (m[off + 1] << 8) | (m[off + 2] << 16)) |
         (static_cast<uint32_t>(m[off + 3]) << 24);
}

mtest::McServer* g_mc = nullptr;
tolva_test::TempDir* g_dir = nullptr;

class EventsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_dir = new tolva_test::TempDir;
    g_mc = new mtest::McServer(*g_dir);
    ASSERT_NE(0, g_mc->Port());
    CHttpClient::setTrustedCAFile(g_mc->CertFile());
    std::string conf = g_dir->File("deploy.json");
    // "evt" has no IR: the first entry in name order that begins with the
    // process name and has one is taken.
    tolva_test::WriteFile(conf, R"({"system": {"maintenanceIP": "127.0.0.1"},
      "processes": {"evt": {"web": {"port": 1}}, "evt_1": {"IR": {"ip": "127.0.0.1", "port": )" +
                                    std::to_string(g_mc->Port()) + "}}}}");
    setenv("APP_CONF_FILE", conf.c_str(), 1);
    setenv("PROCESS_NAME", "evt", 1);
    setenv("PROCESS_INSTANCE_ID", "inst9", 1);
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));
    ASSERT_TRUE(InitProcessEnv(kProc, nullptr, false, 0, nullptr, true));
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    for (auto [id, threads] : std::vector<std::pair<int, int>>{{8, 3}, {14, 3}}) {
      auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), static_cast<uint8_t>(id), threads);
      ASSERT_EQ(1, mgr->InitEnv());
      ASSERT_EQ(0, app->TMInsertTaskMgr(mgr, false));
    }
    ZetoTaskCreator::Instance()->RegisterRawCmd(kRunCmd, 8, nullptr, &RunJob);
    TEEventMgr::Instance();
    TEEventMgrEx::Instance();
  }
  static void TearDownTestSuite() {
    TEEventMgrEx::Destroy();
    ZetoSetExitFlag();
    ZetoAppMgr::Instance()->ExitThreads();
    delete g_mc;
    delete g_dir;
  }
  TEEventMgr* mgr = TEEventMgr::Instance();
};

TEST_F(EventsTest, SendEventWaitsForEveryHandlerOnItsModulesThreads) {
  Gate gate;
  Handler h0(0, 0, &gate), h5(5, 1, &gate), h7(7, 2, &gate);
  const unsigned long ev = 1001;
  mgr->SubscibeEvent(&h0, ev, 8, 0);
  mgr->SubscibeEvent(&h5, ev, 14, 1);
  mgr->SubscibeEvent(&h7, ev, 14, 0);
  int result = -99;
  std::thread::id sender;
  ASSERT_TRUE(RunOnTask([&] {
    sender = std::this_thread::get_id();
    result = mgr->SendEvent(ev, 42, nullptr);
  }));
  EXPECT_EQ(7, result);
  for (auto [h, tm, task] : std::vector<std::tuple<Handler*, int, int>>{{&h0, 8, -1}, {&h5, 14, 30}, {&h7, 14, -1}}) {
    std::vector<Seen> s = h->SeenAll();
    ASSERT_EQ(1u, s.size());
    EXPECT_EQ(tm, s[0].tm);
    EXPECT_NE(sender, s[0].thread);
    if (task >= 0) {
      EXPECT_EQ(task, s[0].taskId);
    }
    EXPECT_EQ(42u, h->m_lastSub);
  }
  // All zero: 0.
  Handler z1(0), z2(0);
  mgr->SubscibeEvent(&z1, 1002, 8, 0);
  mgr->SubscibeEvent(&z2, 1002, 14, 1);
  ASSERT_TRUE(RunOnTask([&] { result = mgr->SendEvent(1002, 0, nullptr); }));
  EXPECT_EQ(0, result);
  // Fast handlers answer while the sender is still sending: nothing is lost.
  Handler z3(4);
  mgr->SubscibeEvent(&z3, 1002, 14, 0);
  ASSERT_TRUE(RunOnTask([&] {
    for (int i = 0; i < 20; ++i) {
      int r = mgr->SendEvent(1002, 0, nullptr);
      if (r != 4) result = r;
    }
    if (result == 0) result = 4;
  }));
  EXPECT_EQ(4, result);
  EXPECT_EQ(20, z3.m_calls.load());
  mgr->UnSubscibeEvent(&z3, 0);
  ASSERT_TRUE(RunOnTask([&] { result = mgr->SendEvent(1003, 0, nullptr); }));
  EXPECT_EQ(0, result) << "nobody subscribed";
  mgr->UnSubscibeEvent(&h0, 0);
  mgr->UnSubscibeEvent(&h5, 0);
  mgr->UnSubscibeEvent(&h7, 0);
  mgr->UnSubscibeEvent(&z1, 0);
  mgr->UnSubscibeEvent(&z2, 0);
}

// A handler may be deleted once its unsubscription returns: a delivery
// running on another thread ends first (the handler's reference is given
// back before), so deleting it right after is safe.
TEST_F(EventsTest, UnsubscribingWaitsForTheRunningDelivery) {
  Gate gate;
  auto* h = new Handler(0, -1, &gate);
  mgr->SubscibeEvent(h, 1104, 14, 0);
  EXPECT_EQ(1, mgr->PostEvent(1104, 0, nullptr));
  ASSERT_TRUE(gate.WaitStage(1)) << "the delivery runs";
  std::atomic<int> callsWhenUnsubscribed{-1};
  std::thread u([&] {
    mgr->UnSubscibeEvent(h, 0);
    callsWhenUnsubscribed = h->m_calls.load();
    delete h;
  });
  // Let the unsubscription begin while the handler is still held at the gate.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  gate.Open();
  u.join();
  EXPECT_EQ(1, callsWhenUnsubscribed.load()) << "the unsubscription returned before the delivery ended";
}

TEST_F(EventsTest, SendEventBlocksUntilTheAnswerPostEventDoesNot) {
  Gate gate;
  Handler blocked(3, -1, &gate);
  mgr->SubscibeEvent(&blocked, 1101, 14, 0);
  std::atomic<bool> returned{false};
  std::atomic<int> result{-99};
  std::thread t([&] {
    RunOnTask([&] { result = mgr->SendEvent(1101, 0, nullptr); });
    returned = true;
  });
  ASSERT_TRUE(gate.WaitStage(1)) << "the handler runs";
  EXPECT_FALSE(returned.load()) << "the handler has not answered yet";
  gate.Open();
  t.join();
  EXPECT_EQ(3, result.load());

  // Posting returns while the handlers are still blocked; the parameter goes
  // after the last handler.
  Gate g2;
  Handler p1(0, -1, &g2), p2(0, -1, &g2), p3(0, -1, &g2);
  mgr->SubscibeEvent(&p1, 1102, 8, 0);
  mgr->SubscibeEvent(&p2, 1102, 14, 1);
  mgr->SubscibeEvent(&p3, 1102, 14, 0);
  std::atomic<bool> gone{false};
  EXPECT_EQ(3, mgr->PostEvent(1102, 0, new Param(&gone)));
  ASSERT_TRUE(g2.WaitStage(3));
  EXPECT_FALSE(gone.load()) << "handlers still hold it";
  EXPECT_EQ(0, p1.m_calls + p2.m_calls + p3.m_calls);
  g2.Open();
  EXPECT_TRUE(WaitFor([&] { return gone.load(); }));
  EXPECT_EQ(3, p1.m_calls + p2.m_calls + p3.m_calls);

  std::atomic<bool> gone2{false};
  EXPECT_EQ(0, mgr->PostEvent(1199, 0, new Param(&gone2)));
  EXPECT_TRUE(gone2.load()) << "no subscriber: deleted before returning";

  // Outside a host task a send delivers nothing.
  EXPECT_EQ(-1, mgr->SendEvent(1101, 0, nullptr));
  EXPECT_EQ(1u, blocked.SeenAll().size());
  for (Handler* h : {&blocked, &p1, &p2, &p3}) mgr->UnSubscibeEvent(h, 0);
}

// A subscriber that never answers (its module has no task manager, so its
// block is never sent) is waited for 300 s of the host clock, then the send
// returns -1; the handlers that answered are still counted.
TEST_F(EventsTest, ASubscriberThatNeverAnswersIsWaitedForThreeHundredSeconds) {
  Handler answers(4), silent(6);
  mgr->SubscibeEvent(&answers, 1103, 14, 0);
  mgr->SubscibeEvent(&silent, 1103, 77, 1);
  zeto::ManualClock clock;
  zeto::SetClock(&clock);
  ZetoAnswerSlot::SetTimeoutsOnHostClock(true);
  std::promise<int> sent;
  std::future<int> result = sent.get_future();
  // The job's own synchronous wait follows the host clock too: the result
  // comes through the promise.
  std::thread t([&] { RunOnTask([&] { sent.set_value(mgr->SendEvent(1103, 0, nullptr)); }); });
  ASSERT_TRUE(WaitFor([&] { return answers.m_calls.load() == 1; }));
  // The clock is moved on ten seconds at a time, each step given time to be
  // seen, until the send returns: not before its window has passed, and
  // within a receive slice (10 s) after.
  int advanced = 0;
  while (result.wait_for(std::chrono::milliseconds(300)) != std::future_status::ready && advanced < 400) {
    clock.Advance(std::chrono::seconds(10));
    advanced += 10;
  }
  EXPECT_GE(advanced, 300) << "returned before its window had passed";
  EXPECT_LE(advanced, 320) << "still waiting well after its window";
  ASSERT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(20)));
  EXPECT_EQ(-1, result.get());
  t.join();
  ZetoAnswerSlot::SetTimeoutsOnHostClock(false);
  zeto::SetClock(nullptr);
  EXPECT_EQ(0, silent.m_calls.load());
  for (Handler* h : {&answers, &silent}) mgr->UnSubscibeEvent(h, 0);
}

TEST_F(EventsTest, EventMessagesCarryTheTabledHeaderAndBlock) {
  Handler any(9), prio(9);
  mgr->SubscibeEvent(&any, 0x123456789ULL, 8, 0);
  mgr->SubscibeEvent(&prio, 0x123456789ULL, 14, 1);
  std::atomic<bool> gone{false};
  Param* p = new Param(&gone);
  uint16_t senderTask = 0;
  int result = 0;
  ASSERT_TRUE(RunOnTask([&] {
    senderTask = ZetoGetCurrentTask()->GetTaskID();
    result = mgr->SendEvent(0x123456789ULL, 77, p);
  }));
  EXPECT_EQ(9, result);
  EXPECT_TRUE(gone.load()) << "auto-delete after the sender's release";
  for (auto [h, tm, dstTask] : std::vector<std::tuple<Handler*, int, int>>{{&any, 8, 999}, {&prio, 14, 30}}) {
    std::vector<Seen> s = h->SeenAll();
    ASSERT_EQ(1u, s.size());
    const std::vector<uint8_t>& m = s[0].msg;
    ASSERT_EQ(106u, m.size());
    EXPECT_EQ(10, m[0]);
    EXPECT_EQ(0x23456789u, U32(m, 4));
    EXPECT_EQ(ZetoGetDeskId(), U16(m, 8));
    EXPECT_EQ(ZetoGetDeskId(), U16(m, 10));
    EXPECT_EQ(ZetoGetProcHandle(), U16(m, 12));
    EXPECT_EQ(ZetoGetProcHandle(), U16(m, 14));
    EXPECT_EQ(kProc, U16(m, 16));
    EXPECT_EQ(kProc, U16(m, 18));
    EXPECT_EQ(0xC001u, U32(m, 20));
    EXPECT_EQ(6, m[24]);
    // A request id of the sender's task manager, not the task's own id.
    EXPECT_GE(U16(m, 38), 1000);
    EXPECT_NE(senderTask, U16(m, 38));
    EXPECT_EQ(dstTask, U16(m, 40));
    EXPECT_EQ(58u, U32(m, 44));
    EXPECT_EQ(8, m[48]);
    EXPECT_EQ(tm, m[49]);
    TEEventBlock b;
    std::memcpy(&b, m.data() + 50, sizeof b);
    TEEventHandler* hp;
    std::memcpy(&hp, &b.pHandler, sizeof hp);
    EXPECT_EQ(h, hp);
    EXPECT_EQ(static_cast<uint32_t>(tm), b.iModule);
    EXPECT_EQ(dstTask == 30 ? 1u : 0u, b.iPriority);
    EXPECT_EQ(0x123456789ULL, b.ulEventID);
    EXPECT_EQ(77u, b.ulSubID);
    EXPECT_EQ(1u, b.iWait);
    EXPECT_NE(0, b.usSn);
  }
  // Answers: the block for a send, the header alone for a post.
  std::vector<uint8_t> req = any.SeenAll()[0].msg;
  CmdMSG* request = ZetoParseCmdMsg(req.data(), req.size());
  ASSERT_NE(nullptr, request);
  TEEventBlock b;
  std::memcpy(&b, request->Body(), sizeof b);
  b.iResult = -6;
  for (uint32_t wait : {1u, 0u}) {
    b.iWait = wait;
    CmdMSG* a = TEBuildEventAnswer(request, b);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(10, a->m_ucMsgClass);
    EXPECT_EQ(7, a->m_ucKind);
    EXPECT_EQ(wait ? 0xC001u : 0u, a->m_ulCmdCode);
    EXPECT_EQ(wait ? 58u : 2u, a->m_ulDataLen);
    EXPECT_EQ(request->m_usSrcDeskId, a->m_usDstDeskId);
    EXPECT_EQ(request->m_usSrcHandle, a->m_usDstHandle);
    EXPECT_EQ(request->m_usSrcProcId, a->m_usDstProcId);
    EXPECT_EQ(request->m_usSrcTaskId, a->m_usDstTaskId);
    EXPECT_EQ(0, a->m_usSrcTaskId);
    EXPECT_EQ(8, a->m_ucSrcTmId);
    EXPECT_EQ(request->m_ucSrcTmId, a->m_ucDstTmId);
    EXPECT_EQ(0u, a->m_ulEventId) << "bytes 4-7 as the host's allocator leaves them";
    if (wait) {
      TEEventBlock ab;
      std::memcpy(&ab, a->Body(), sizeof ab);
      EXPECT_EQ(-6, ab.iResult);
    }
    delete a;
  }
  delete request;
  mgr->UnSubscibeEvent(&any, 0);
  mgr->UnSubscibeEvent(&prio, 0);
}

// Event messages that this process did not send are dropped without touching
// the pointers they name, even when they name a live handler and claim to
// come from this process; real events keep flowing.
TEST_F(EventsTest, ForgedEventMessagesAreDropped) {
  Handler h(5);
  mgr->SubscibeEvent(&h, 3001, 14, 0);
  // A real delivery first: its block is the template of the forgeries.
  int result = 0;
  ASSERT_TRUE(RunOnTask([&] { result = mgr->PostEvent(3001, 1, nullptr); }));
  ASSERT_TRUE(WaitFor([&] { return h.m_calls.load() == 1; }));
  std::vector<uint8_t> real = h.SeenAll()[0].msg;
  TEEventBlock genuine;
  std::memcpy(&genuine, real.data() + 50, sizeof genuine);

  struct Case {
    const char* name;
    std::function<void(CmdMSG*, TEEventBlock&)> change;
  };
  const uint64_t junk = 0x4141414141414141ULL;
  const std::vector<Case> cases = {
      {"replay of a delivered block", [](CmdMSG*, TEEventBlock&) {}},
      {"handler pointer of nothing", [&](CmdMSG*, TEEventBlock& b) { b.pHandler = junk; }},
      {"parameter pointer of nothing", [&](CmdMSG*, TEEventBlock& b) { b.pParam = junk; }},
      {"other event id", [](CmdMSG*, TEEventBlock& b) { b.ulEventID = 3002; }},
      {"another process", [](CmdMSG* m, TEEventBlock&) { m->m_usSrcProcId = static_cast<uint16_t>(kProc + 1); }},
      {"another handle", [](CmdMSG* m, TEEventBlock&) { m->m_usSrcHandle ^= 0x00FF; }},
  };
  for (const Case& c : cases) {
    CmdMSG* m = ZetoParseCmdMsg(real.data(), real.size());
    ASSERT_NE(nullptr, m);
    // As from a server process whose service token verified: the event
    // manager's own checks are what stops it.
    ZetoMsgOrigin server;
    server.kind = ZETO_ORIGIN_SERVER;
    server.procId = static_cast<uint16_t>(kProc + 1);
    server.handle = 1;
    ZetoMsgSetOrigin(m, server);
    TEEventBlock b = genuine;
    c.change(m, b);
    std::memcpy(m->Body(), &b, sizeof b);
    m->m_usDstTaskId = TE_EVENT_ANY_TASK;
    mtest::ClearLog();
    ZetoAppMgr::Instance()->SendMSG(m);
    EXPECT_TRUE(WaitFor([] { return mtest::Logged("dropped an event message that this process did not send"); }))
        << c.name;
    EXPECT_EQ(1, h.m_calls.load()) << c.name;
  }
  // One nobody vouched for, or one carrying a client's token (even from a
  // vouched server process), is dropped before its block is read.
  for (const bool withToken : {false, true}) {
    CmdMSG* m = ZetoParseCmdMsg(real.data(), real.size());
    ASSERT_NE(nullptr, m);
    if (withToken) {
      ZetoMsgOrigin server;
      server.kind = ZETO_ORIGIN_SERVER;
      server.procId = static_cast<uint16_t>(kProc);
      server.handle = ZetoGetProcHandle();
      ZetoMsgSetOrigin(m, server);
      ASSERT_EQ(0, ZetoMsgSetToken(m, "client-token"));
    }
    m->m_usDstTaskId = TE_EVENT_ANY_TASK;
    mtest::ClearLog();
    ZetoAppMgr::Instance()->SendMSG(m);
    EXPECT_TRUE(WaitFor([] { return mtest::Logged("TEEventMgr::ProcessEventMsg_i discard msg"); })) << withToken;
    EXPECT_EQ(1, h.m_calls.load()) << withToken;
  }
  ASSERT_TRUE(RunOnTask([&] { result = mgr->SendEvent(3001, 2, nullptr); }));
  EXPECT_EQ(5, result);
  EXPECT_EQ(2, h.m_calls.load());
  mgr->UnSubscibeEvent(&h, 0);
}

// The whole module is compared with the task manager that runs the delivery
// (only its low byte routes): a module of 0x10E reaches task manager 14 and
// is traced as differing from it; 14 itself is not.
TEST_F(EventsTest, AModuleBeyondItsLowByteIsTracedAtDelivery) {
  const char* const kDiffers = "eb.iModule != pTask->m_pTaskMgrInst->TaskMgrID!";
  for (const unsigned int module : {0x10Eu, 14u}) {
    Handler h(3);
    mgr->SubscibeEvent(&h, 3201, module, 0);
    mtest::ClearLog();
    // The trace comes before the answer that ends the send.
    int result = 0;
    ASSERT_TRUE(RunOnTask([&] { result = mgr->SendEvent(3201, 0, nullptr); }));
    EXPECT_EQ(3, result) << module;
    ASSERT_EQ(1, h.m_calls.load()) << module;
    EXPECT_EQ(14, h.SeenAll()[0].tm) << module;
    EXPECT_EQ(module != 14u, mtest::Logged(kDiffers)) << module;
    mgr->UnSubscibeEvent(&h, 0);
  }
}

TEST_F(EventsTest, SubscriptionsAndDirectDispatch) {
  Handler a(4), b(0);
  int id = mgr->SubscibeEvent(&a, 2001, 8, 0);
  EXPECT_NE(0, id);
  EXPECT_EQ(id, mgr->SubscibeEvent(&a, 2001, 14, 1)) << "second subscription keeps the first record";
  mtest::ClearLog();
  EXPECT_NE(id, mgr->SubscibeEvent(&b, 2001, 8, 2));
  EXPECT_TRUE(mtest::Logged("priority illegitimate!"));
  mgr->SubscibeEvent(&a, 2002, 8, 0);
  EXPECT_EQ(4, mgr->DispatchEvent(2001, 0, nullptr));
  EXPECT_EQ(1, a.m_calls.load()) << "one record for the handler";
  EXPECT_EQ(std::this_thread::get_id(), a.SeenAll()[0].thread);
  mgr->UnSubscibeEvent(&a, 2001);
  EXPECT_EQ(0, mgr->DispatchEvent(2001, 0, nullptr));
  EXPECT_EQ(4, mgr->DispatchEvent(2002, 0, nullptr)) << "still subscribed to the other event";
  mgr->UnSubscibeEvent(&a, 0);
  EXPECT_EQ(0, mgr->DispatchEvent(2002, 0, nullptr));
  {
    Handler c(8);
    mgr->SubscibeEvent(&c, 2003, 8, 0);
    EXPECT_EQ(8, mgr->DispatchEvent(2003, 0, nullptr));
  }
  EXPECT_EQ(0, mgr->DispatchEvent(2003, 0, nullptr)) << "a destroyed handler is unsubscribed";
  mgr->UnSubscibeEvent(&b, 0);
}

TEST(IdMgr, NumbersAreNeverZeroAndRunOut) {
  ZetoIDMgr ids;
  std::set<uint16_t> got;
  for (int i = 0; i < 65535; ++i) got.insert(ids.Allocate());
  EXPECT_EQ(65535u, got.size());
  EXPECT_EQ(0u, got.count(0));
  mtest::ClearLog();
  EXPECT_EQ(0, ids.Allocate());
  EXPECT_TRUE(mtest::Logged("id has been using out!"));
  ids.Release(500);
  EXPECT_EQ(500, ids.Allocate());
}

// ---------------------------------------------------------------------------
// Cross-process manager

class HandlerEx : public TEEventHandlerEx {
 public:
  HandlerEx(unsigned int id, int ret, std::atomic<int>* calls, std::atomic<long long>* value)
      : TEEventHandlerEx(id), m_ret(ret), m_calls(calls), m_value(value) {}
  int ReceiveEvent(unsigned int, unsigned long, TEAsnEventParam* p) override {
    AsnInt v;
    if (p->Decode(v) == 0) m_value->store(v.Value());
    ZetoTaskMgr* tm = ZetoGetCurrentTaskMgr();
    m_tm = tm != nullptr ? tm->TaskMgrID() : -1;
    if (CmdMSG* m = ZetoMsgCurrent()) {
      std::lock_guard<std::mutex> l(s_msgMutex);
      s_msgs[GetHandlerID()].assign(m->Bytes(), m->Bytes() + m->WireLen());
    }
    ++*m_calls;
    return m_ret;
  }
  static std::atomic<int> m_tm;
  static std::mutex s_msgMutex;
  static std::map<unsigned int, std::vector<uint8_t>> s_msgs;

 private:
  int m_ret;
  std::atomic<int>* m_calls;
  std::atomic<long long>* m_value;
};
std::atomic<int> HandlerEx::m_tm{-1};
std::mutex HandlerEx::s_msgMutex;
std::map<unsigned int, std::vector<uint8_t>> HandlerEx::s_msgs;

uint32_t BE32(const std::vector<uint8_t>& m, size_t off) {
  return (static_cast<uint32_t>(m[off]) << 24) | (static_cast<uint32_t>(m[off + 1]) << 16) |
         (static_cast<uint32_t>(m[off + 2]) << 8) | m[off + 3];
}

std::string Rec(int ev, int handler, int proc, int handle, int module, int prio) {
  return R"({"iEventID": )" + std::to_string(ev) + R"(, "iHandlerID": )" + std::to_string(handler) +
         R"(, "iProcID": )" + std::to_string(proc) + R"(, "iProcHandle": )" + std::to_string(handle) +
         R"(, "iModule": )" + std::to_string(module) + R"(, "iPriority": )" + std::to_string(prio) + "}";
}

TEST_F(EventsTest, SubscriptionListFromTheManagementCentre) {
  TEEventMgrEx* ex = TEEventMgrEx::Instance();
  // The pauses between attempts pass on a host clock moved on by the test.
  tolva_test::DrivenClock clock;
  const std::string body =
      R"({"ProcessEvent": [)" + Rec(77, 5, kProc, -1, 14, 0) + "," + Rec(78, 6, kProc, 65536, 14, 0) +
      "," +                                                                                    // handle out of range
      R"({"iEventID": 79, "iHandlerID": 7, "iProcID": 1, "iProcHandle": 1, "iModule": 1},)" +  // no priority
      R"({"iHandlerID": 8, "iProcID": 1, "iProcHandle": 1, "iModule": 1, "iPriority": 1},)" +  // no event id
      Rec(0, 9, kProc, -1, 14, 0) + "," + Rec(80, 0, kProc, -1, 14, 0) + "," +
      R"({"iEventID": "text", "iHandlerID": 10, "iProcID": 1, "iProcHandle": 1, "iModule": 1, "iPriority": 0}]})";
  g_mc->Queue({503, "busy"});
  g_mc->Queue({200, body});
  const auto start = clock.Now();
  ASSERT_EQ(0, ex->Init());
  EXPECT_GE(clock.Now() - start, std::chrono::seconds(10)) << "a refusal is followed by a pause of 10 s";
  std::vector<EventSubscibe> subs = ex->GetSubscriptions();
  ASSERT_EQ(3u, subs.size());
  EXPECT_EQ(77u, subs[0].uiEventID);
  EXPECT_EQ(-1, subs[0].iProcHandle);
  EXPECT_EQ(4294967295u, subs[1].uiEventID) << "missing event id keeps its default";
  EXPECT_EQ(4294967295u, subs[2].uiEventID) << "unconvertible event id keeps its default";
  EXPECT_EQ(0, ex->Init()) << "loaded once";

  std::vector<mtest::McServer::Seen> seen = g_mc->Requests();
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ("GET", seen[0].method);
  EXPECT_EQ("/rest/mc/v1/subscibeevent/query", seen[0].path);
  EXPECT_EQ("application/json", seen[0].contentType);
  EXPECT_EQ(0u, seen[0].requestId.rfind("RouteID-inst9-", 0)) << seen[0].requestId;

  // A 200 answer that is not a subscription list gives an empty list.
  for (const char* bad : {"not json at all", "[1,2]", R"({"other": 1})"}) {
    g_mc->Queue({200, body});
    ASSERT_EQ(0, ex->Reload());
    ASSERT_EQ(3u, ex->GetSubscriptions().size());
    g_mc->Queue({200, bad});
    EXPECT_EQ(0, ex->Reload()) << bad;
    EXPECT_TRUE(ex->GetSubscriptions().empty()) << bad;
  }
  g_mc->Queue({200, body});
  ASSERT_EQ(0, ex->Reload());
  // Ten refusals, each with its pause, keep the current list too.
  size_t before = g_mc->Requests().size();
  for (int i = 0; i < 10; ++i) g_mc->Queue({503, "busy"});
  const auto tenStart = clock.Now();
  EXPECT_EQ(-1, ex->Reload());
  EXPECT_GE(clock.Now() - tenStart, std::chrono::seconds(100)) << "ten pauses of 10 s, the last included";
  EXPECT_EQ(3u, ex->GetSubscriptions().size());
  seen = g_mc->Requests();
  EXPECT_EQ(before + 10, seen.size());
  EXPECT_NE(seen[0].requestId, seen.back().requestId);
  g_mc->Queue({200, R"({"ProcessEvent": []})"});
  EXPECT_EQ(0, ex->Reload());
  EXPECT_TRUE(ex->GetSubscriptions().empty()) << "an empty list is a valid answer";
}

// A subscription load holds the manager through its retries: the
// subscriptions are read and a handler registered only once the load has
// ended.
TEST_F(EventsTest, LoadingSubscriptionsHoldsTheManagerUntilTheLoadEnds) {
  TEEventMgrEx* ex = TEEventMgrEx::Instance();
  // Slow enough that the reader and the registration below start within the
  // load's pauses.
  tolva_test::DrivenClock clock(std::chrono::milliseconds(100), 2);
  size_t before = g_mc->Requests().size();
  for (int i = 0; i < 10; ++i) g_mc->Queue({503, "busy"});
  std::future<int> reload = std::async(std::launch::async, [ex] { return ex->Reload(); });
  ASSERT_TRUE(WaitFor([&] { return g_mc->Requests().size() > before; }));
  // All ten attempts are made before the load lets the manager go.
  auto bothAsked = [&] { return g_mc->Requests().size() >= before + 10; };
  std::atomic<int> calls{0};
  std::atomic<long long> v{0};
  std::future<bool> read = std::async(std::launch::async, [&] {
    ex->GetSubscriptions();
    return bothAsked();
  });
  std::future<bool> reg = std::async(std::launch::async, [&] {
    ex->RegEventHandler(new HandlerEx(41, 0, &calls, &v));
    return bothAsked();
  });
  EXPECT_EQ(-1, reload.get());
  EXPECT_TRUE(read.get()) << "the subscriptions were read while the load still held the manager";
  EXPECT_TRUE(reg.get()) << "the handler was registered while the load still held the manager";
}

// A stop ends the pauses of a load that is running: on a host clock that
// never moves, the load still ends, its ten attempts made.
TEST_F(EventsTest, ALoadsPausesEndAtTheProcessStop) {
  TEEventMgrEx* ex = TEEventMgrEx::Instance();
  zeto::ManualClock still;
  zeto::SetClock(&still);
  size_t before = g_mc->Requests().size();
  for (int i = 0; i < 10; ++i) g_mc->Queue({503, "busy"});
  std::future<int> reload = std::async(std::launch::async, [ex] { return ex->Reload(); });
  ASSERT_TRUE(WaitFor([&] { return g_mc->Requests().size() > before; }));
  EXPECT_EQ(std::future_status::timeout, reload.wait_for(std::chrono::milliseconds(500))) << "the pause lasts";
  ZetoSetExitFlag();
  const bool ended = reload.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  ZetoResetExitFlag();
  // Otherwise the clock is moved on until the load has ended.
  while (!ended && reload.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
    still.Advance(std::chrono::seconds(10));
  zeto::SetClock(nullptr);
  EXPECT_TRUE(ended) << "the stop did not end the pauses";
  EXPECT_EQ(-1, reload.get());
  EXPECT_EQ(before + 10, g_mc->Requests().size());
}

// A cross-process event request (0xC002) for the handler registered under
// `handlerId`: event id, handler id, subscription id 0 and no wait, then the
// value as the event's parameter stream. Null when the value cannot be
// encoded.
CmdMSG* CrossProcessEventMsg(uint32_t eventId, uint32_t handlerId, int value) {
  AsnInt v(value);
  TEAsnEventParam param(v);
  char* bytes = nullptr;
  long n = 0;
  if (param.GetBinStream(&bytes, n) != 0) return nullptr;
  CmdMSG* m = ZetoAllocCmdMsg(18 + static_cast<size_t>(n));
  m->m_ulCmdCode = 0xC002;
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  uint8_t* b = m->Body();
  const uint32_t head[4] = {eventId, handlerId, 0, 0};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) b[i * 4 + k] = static_cast<uint8_t>(head[i] >> (24 - 8 * k));
  std::memcpy(b + 18, bytes, static_cast<size_t>(n));
  return m;
}

// An event message that carries a client token is dropped; the same message
// without one is processed.
TEST_F(EventsTest, EventMessagesWithAClientTokenAreDropped) {
  TEEventMgrEx* ex = TEEventMgrEx::Instance();
  std::atomic<int> calls{0};
  std::atomic<long long> v{0};
  ASSERT_EQ(0, ex->RegEventHandler(new HandlerEx(42, 0, &calls, &v)));
  CmdMSG* m = CrossProcessEventMsg(5001, 42, 777);
  ASSERT_NE(nullptr, m);
  m->m_usDstProcId = kProc;
  m->m_usDstHandle = ZetoGetProcHandle();
  m->m_ucDstTmId = 14;
  CmdMSG* plain = ZetoCloneCmdMsg(m);
  ASSERT_NE(nullptr, plain);
  ASSERT_EQ(0, ZetoMsgSetToken(m, "client-token"));
  std::string token;
  ASSERT_EQ(1, ZetoMsgGetToken(token, m));
  mtest::ClearLog();
  ZetoAppMgr::Instance()->SendMSG(m);
  EXPECT_TRUE(WaitFor([] { return mtest::Logged("TEEventMgrEx::ProcessEventMsg_i discard msg"); }));
  EXPECT_EQ(0, calls.load());
  ZetoAppMgr::Instance()->SendMSG(plain);
  EXPECT_TRUE(WaitFor([&] { return calls.load() == 1; }));
  EXPECT_EQ(777, v.load());
}

// Both event entries check the token of the message being processed, not of
// the message they are handed: called where no message is being processed,
// they discard even a server process's message without a token.
TEST_F(EventsTest, EventEntriesCheckTheMessageBeingProcessed) {
  TEEventMgrEx* ex = TEEventMgrEx::Instance();
  std::atomic<int> calls{0};
  std::atomic<long long> v{0};
  ASSERT_EQ(0, ex->RegEventHandler(new HandlerEx(43, 0, &calls, &v)));
  Handler h(0);
  mgr->SubscibeEvent(&h, 3101, 14, 0);
  ZetoMsgOrigin server;
  server.kind = ZETO_ORIGIN_SERVER;
  server.procId = kProc;
  server.handle = ZetoGetProcHandle();

  CmdMSG* exMsg = CrossProcessEventMsg(5002, 43, 778);
  ASSERT_NE(nullptr, exMsg);
  ZetoMsgSetOrigin(exMsg, server);

  TEEventBlock blk;
  std::memset(&blk, 0, sizeof blk);
  TEEventHandler* hp = &h;
  std::memcpy(&blk.pHandler, &hp, sizeof hp);
  blk.iModule = 14;
  blk.ulEventID = 3101;
  CmdMSG* inMsg = ZetoAllocCmdMsg(sizeof blk, nullptr);
  std::memcpy(inMsg->Body(), &blk, sizeof blk);
  inMsg->m_ulCmdCode = TE_EVENT_CMD;
  inMsg->m_ucKind = ZETO_MSG_SYN_REQ;
  ZetoMsgSetOrigin(inMsg, server);
  std::string token;
  ASSERT_EQ(0, ZetoMsgGetToken(token, exMsg)) << "the message itself would pass";
  ASSERT_EQ(0, ZetoMsgGetToken(token, inMsg)) << "the message itself would pass";
  ASSERT_EQ(nullptr, ZetoMsgCurrent());

  struct Case {
    const char* entry;
    std::function<int()> call;
  };
  const std::vector<Case> cases = {
      {"TEEventMgrEx::ProcessEventMsg_i discard msg", [&] { return TEEventMgrEx::ProcessEventMsg_i(exMsg); }},
      {"TEEventMgr::ProcessEventMsg_i discard msg", [&] { return TEEventMgr::ProcessEventMsg_i(inMsg); }},
  };
  for (const Case& c : cases) {
    mtest::ClearLog();
    EXPECT_EQ(-1, c.call()) << c.entry;
    EXPECT_TRUE(mtest::Logged(c.entry)) << c.entry;
  }
  EXPECT_EQ(0, calls.load());
  EXPECT_EQ(0, h.m_calls.load());
  delete exMsg;
  delete inMsg;
  mgr->UnSubscibeEvent(&h, 0);
}

// A send whose message reaches no handler (its process is gone: no receipt
// within the 30 s window) is not reported as a success; the handler that
// did answer still ran.
TEST_F(EventsTest, ASendThatReachesNoHandlerFails) {
  TEEventMgrEx* ex = TEEventMgrEx::Instance();
  g_mc->Queue({200, R"({"ProcessEvent": [)" + Rec(91, 44, kProc, -1, 14, 0) + "," +
                        Rec(91, 44, static_cast<uint16_t>(kProc + 3), 1, 14, 0) + "]}"});
  ASSERT_EQ(0, ex->Reload());
  std::atomic<int> calls{0};
  std::atomic<long long> v{0};
  ASSERT_EQ(0, ex->RegEventHandler(new HandlerEx(44, 0, &calls, &v)));
  AsnInt value(91);
  TEAsnEventParam* p = new TEAsnEventParam(value);
  p->m_bAutoDelete = false;
  int result = 0;
  mtest::ClearLog();
  ASSERT_TRUE(RunOnTask([&] { result = ex->SendEvent(91, 0, p); }));
  EXPECT_EQ(-1, result);
  EXPECT_EQ(1, calls.load());
  EXPECT_TRUE(mtest::Logged("TEEventMgrExImpl::SendEvent send success 1 msg."));
  g_mc->Queue({200, R"({"ProcessEvent": []})"});
  ASSERT_EQ(0, ex->Reload());
  delete p;
}

TEST_F(EventsTest, AsnEventsReachTheHandlerById) {
  TEEventMgrEx* ex = TEEventMgrEx::Instance();
  g_mc->Queue({200, R"({"ProcessEvent": [)" + Rec(88, 5, kProc, -1, 14, 0) + "," + Rec(88, 6, kProc, -1, 8, 1) + "]}"});
  ASSERT_EQ(0, ex->Reload());
  std::atomic<int> calls5{0}, calls6{0};
  std::atomic<long long> v5{0}, v6{0};
  EXPECT_EQ(0, ex->RegEventHandler(new HandlerEx(5, 11, &calls5, &v5)));
  EXPECT_EQ(0, ex->RegEventHandler(new HandlerEx(6, 12, &calls6, &v6)));
  std::atomic<int> dupCalls{0};
  EXPECT_EQ(-1, ex->RegEventHandler(new HandlerEx(5, 0, &dupCalls, &v5))) << "repeated id";
  EXPECT_EQ(-1, ex->RegEventHandler(nullptr));

  AsnInt value(123456);
  TEAsnEventParam* p = new TEAsnEventParam(value);
  p->m_bAutoDelete = false;
  int result = -9;
  ASSERT_TRUE(RunOnTask([&] { result = ex->SendEvent(88, 3, p); }));
  EXPECT_EQ(0, result);
  EXPECT_EQ(1, calls5.load());
  EXPECT_EQ(1, calls6.load());
  EXPECT_EQ(123456, v5.load());
  EXPECT_EQ(123456, v6.load());
  {
    std::lock_guard<std::mutex> l(HandlerEx::s_msgMutex);
    char* enc = nullptr;
    long encLen = 0;
    ASSERT_EQ(0, p->GetBinStream(&enc, encLen));
    for (auto [id, tm, task] : std::vector<std::tuple<unsigned, int, int>>{{5u, 14, 0}, {6u, 8, 30}}) {
      const std::vector<uint8_t>& m = HandlerEx::s_msgs[id];
      ASSERT_EQ(50u + 18u + static_cast<size_t>(encLen), m.size()) << id;
      EXPECT_EQ(0xC002u, U32(m, 20));
      EXPECT_EQ(6, m[24]);
      EXPECT_EQ(8, m[48]) << "sender's task manager";
      EXPECT_EQ(tm, m[49]);
      EXPECT_EQ(kProc, U16(m, 18));
      EXPECT_EQ(ZetoGetProcHandle(), U16(m, 14)) << "handle -1 means this process";
      EXPECT_EQ(task, U16(m, 40));
      EXPECT_EQ(18u + static_cast<uint32_t>(encLen) + 2u, U32(m, 44));
      EXPECT_NE(0, U16(m, 2)) << "receipt number";
      EXPECT_EQ(88u, BE32(m, 50));
      EXPECT_EQ(id, BE32(m, 54));
      EXPECT_EQ(3u, BE32(m, 58));
      EXPECT_EQ(1u, BE32(m, 62));
      EXPECT_NE(0, (m[66] << 8) | m[67]) << "result number";
      EXPECT_EQ(0, std::memcmp(enc, m.data() + 68, static_cast<size_t>(encLen)));
    }
  }

  EXPECT_EQ(-1, ex->SendEvent(88, 0, nullptr));
  EXPECT_EQ(-1, ex->PostEvent(88, 0, nullptr));
  EXPECT_EQ(-1, ex->SendEvent(88, 0, p)) << "outside a task";
  ASSERT_TRUE(RunOnTask([&] { result = ex->PostEvent(99, 0, p); }));
  EXPECT_EQ(0, result) << "nobody subscribed to 99";
  ASSERT_TRUE(RunOnTask([&] { result = ex->PostEvent(88, 0, p); }));
  EXPECT_EQ(0, result);
  EXPECT_TRUE(WaitFor([&] { return calls5.load() == 2 && calls6.load() == 2; }));
  EXPECT_EQ(0, dupCalls.load());

  // A record naming a handler nobody registered still gets its receipt and a result of 0.
  g_mc->Queue({200, R"({"ProcessEvent": [)" + Rec(89, 99, kProc, -1, 14, 0) + "]}"});
  ASSERT_EQ(0, ex->Reload());
  mtest::ClearLog();
  ASSERT_TRUE(RunOnTask([&] { result = ex->SendEvent(89, 0, p); }));
  EXPECT_EQ(0, result);
  EXPECT_TRUE(mtest::Logged("not find Hander[ID=99]"));
  EXPECT_TRUE(mtest::Logged("TEEventMgrExImpl::SendEvent one event result is 0."));
  // Back to an empty list for the other tests.
  g_mc->Queue({200, R"({"ProcessEvent": []})"});
  ASSERT_EQ(0, ex->Reload());
  delete p;

  char* buf = nullptr;
  long len = 0;
  TEAsnEventParam empty(nullptr, 0);
  EXPECT_EQ(-1, empty.GetBinStream(&buf, len));
  AsnInt out;
  EXPECT_EQ(-1, empty.Decode(out));
  const char junk[] = {0x30, 0x05, 0x01};
  TEAsnEventParam broken(junk, sizeof junk);
  EXPECT_EQ(-1, broken.Decode(out));
  EXPECT_EQ(0, broken.GetBinStream(&buf, len));
  EXPECT_EQ(3, len);
}

}  // namespace
