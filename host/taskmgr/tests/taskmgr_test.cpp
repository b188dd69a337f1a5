// The task framework inside one process (transport local to the process):
// command routing to task managers, task inboxes and synchronous receive,
// timers on the process clock, the main loop and the stop.
#include "CProcID.h"
#include "CmdMSG.h"
#include "ThreadCpuTime.h"
#include "ZetoAnswerSlot.h"
#include "ZetoAppMgr.h"
#include "ZetoClock.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

#include <ace/Thread_Manager.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr uint16_t kProc = 4711;

bool WaitFor(const std::function<bool()>& cond, int ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return cond();
}

CmdMSG* Request(uint32_t code, const std::string& body, uint8_t dstTm = 0) {
  CmdMSG* m = ZetoMakeCmdMsg(body.data(), body.size());
  m->m_ulCmdCode = code;
  m->m_usDstProcId = kProc;
  m->m_ucDstTmId = dstTm;
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  return m;
}

std::string BodyOf(const CmdMSG* m) { return std::string(reinterpret_cast<const char*>(m->Body()), m->BodyLen()); }

// Echo: answers "<tm>:<body>", with the id of the task manager whose worker ran it.
int EchoHandler(CmdMSG* req, std::string& answer, ZetoGnlTask* task) {
  ZetoTaskMgr* mgr = ZetoGetCurrentTaskMgr();
  if (mgr == nullptr || task == nullptr || task->GetCurReqMsg() != req || ZetoGetCurrentTask() != task) return 99;
  answer = std::to_string(mgr->TaskMgrID()) + ":" + BodyOf(req);
  return 0;
}

// Three packages: two sent during the handler, the last by the framework.
int MultiHandler(CmdMSG*, std::string& answer, ZetoGnlTask*) {
  ZetoSendAnswerPackage("p1", 2);
  ZetoSendAnswerPackage("p2", 2);
  answer = "p3";
  return 0;
}

class FrameworkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(InitProcessEnv(kProc, nullptr, false, 0, nullptr, true));
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    ASSERT_TRUE(app->IsInit());
    for (auto [id, threads] : std::vector<std::pair<int, int>>{{8, 3}, {14, 2}}) {
      auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), static_cast<uint8_t>(id), threads);
      ASSERT_EQ(1, mgr->InitEnv());
      ASSERT_EQ(0, app->TMInsertTaskMgr(mgr, false));
    }
    ZetoTaskCreator::Instance()->RegisterRawCmd(0x7001, 8, nullptr, &EchoHandler);
    ZetoTaskCreator::Instance()->RegisterRawCmd(0x7002, 14, nullptr, &EchoHandler);
    ZetoTaskCreator::Instance()->RegisterRawCmd(0x7003, 14, nullptr, &MultiHandler);
    ZetoTaskCreator::Instance()->RegisterRawCmd(0x7004, 99, nullptr, &EchoHandler);  // no such task manager
  }
};

TEST_F(FrameworkTest, CommandsRunOnAWorkerOfTheirTaskManager) {
  struct Case {
    uint32_t code;
    uint32_t err;
    std::string answer;
  };
  for (const Case& c : std::vector<Case>{{0x7001, 0, "8:hello"},
                                         {0x7002, 0, "14:hello"},
                                         {0x7777, ZETO_ERR_UNKNOWN_CMD, ""},
                                         {0x7004, ZETO_ERR_NO_ROUTE, ""}}) {
    CmdMSG* answer = nullptr;
    bool ok = ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(Request(c.code, "hello"), answer, 5);
    ASSERT_NE(nullptr, answer) << std::hex << c.code;
    EXPECT_EQ(c.err == 0, ok) << std::hex << c.code;
    EXPECT_EQ(c.err, ZetoMsgGetErrorCode(answer)) << std::hex << c.code;
    EXPECT_EQ(c.answer, BodyOf(answer)) << std::hex << c.code;
    EXPECT_EQ(c.code, answer->m_ulCmdCode);
    EXPECT_EQ(ZETO_MSG_SYN_RSP, answer->m_ucKind);
    delete answer;
  }
}

TEST_F(FrameworkTest, MultiPackageAnswersArriveInOrderAndTheLastIsMarked) {
  CmdMSG* req = Request(0x7003, "");
  uint16_t sn = ZetoAllocSn();
  req->m_usSn = sn;
  std::vector<std::string> bodies;
  std::vector<uint16_t> nums;
  std::vector<bool> more;
  {
    // Answers with this serial number come to the slot, in order.
    ZetoAnswerSlot slot(sn, 0x7003);
    ASSERT_EQ(0, ZetoAppMgr::Instance()->SendMSG(req));
    for (int i = 0; i < 3; ++i) {
      CmdMSG* m = slot.Wait(5000);
      ASSERT_NE(nullptr, m);
      bodies.push_back(BodyOf(m));
      nums.push_back(m->m_usRspNum);
      more.push_back((m->m_ucFlags & ZETO_MSGFLAG_MORE) != 0);
      delete m;
    }
    EXPECT_EQ(nullptr, slot.Wait(100));
  }
  EXPECT_EQ((std::vector<std::string>{"p1", "p2", "p3"}), bodies);
  EXPECT_EQ((std::vector<uint16_t>{1, 2, 3}), nums);
  EXPECT_EQ((std::vector<bool>{true, true, false}), more);
}

// A static task that collects what reaches it.
class Collector : public ZetoGnlTask {
 public:
  explicit Collector(ZetoTaskMgr* mgr) : ZetoGnlTask(mgr, "Collector") {}
  int ZetoTaskCmdRecv(CmdMSG* msg) override {
    std::lock_guard<std::mutex> lock(mutex);
    received.push_back(BodyOf(msg));
    recvTm.insert(ZetoGetCurrentTaskMgr() != nullptr ? ZetoGetCurrentTaskMgr()->TaskMgrID() : 0);
    return 0;
  }
  int ZetoTaskTimeInterval(long id) override {
    std::lock_guard<std::mutex> lock(mutex);
    fired.push_back(id);
    timerTm.insert(ZetoGetCurrentTaskMgr() != nullptr ? ZetoGetCurrentTaskMgr()->TaskMgrID() : 0);
    timerTask.insert(ZetoGetCurrentTask() == this);
    return 0;
  }
  size_t Fired() {
    std::lock_guard<std::mutex> lock(mutex);
    return fired.size();
  }
  std::mutex mutex;
  std::vector<std::string> received;
  std::vector<long> fired;
  std::set<int> recvTm, timerTm;
  std::set<bool> timerTask;
};

TEST_F(FrameworkTest, MessagesForAStaticTaskReachItAndItsSynchronousReceive) {
  ZetoTaskMgr* mgr = ZetoAppMgr::Instance()->FindTaskMgrByID(8);
  auto* task = new Collector(mgr);
  ASSERT_TRUE(mgr->TMInsertStaticTask(task, 30));
  EXPECT_EQ(30, task->GetTaskID());
  EXPECT_EQ(task, mgr->FindTaskByID(30));
  auto* other = new Collector(mgr);
  EXPECT_FALSE(mgr->TMInsertStaticTask(other, 30));
  delete other;

  for (const char* b : {"a", "b"}) {
    CmdMSG* m = Request(0x7100, b, 8);
    m->m_usDstTaskId = 30;
    m->m_ucKind = ZETO_MSG_ASYN_REQ;
    ASSERT_EQ(0, ZetoAppMgr::Instance()->SendMSG(m));
  }
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lock(task->mutex);
    return task->received.size() == 2;
  }));
  EXPECT_EQ(std::set<int>{8}, task->recvTm);

  // A task waiting synchronously takes its messages out of turn; what it
  // does not ask for reaches ZetoTaskCmdRecv afterwards.
  std::thread sender([task] {
    EXPECT_TRUE(WaitFor([task] { return task->IsHeldForWait(); }));
    for (auto [code, body] : std::vector<std::pair<uint32_t, const char*>>{{0x7101, "x"}, {0x7102, "y"}}) {
      CmdMSG* m = Request(code, body, 8);
      m->m_usDstTaskId = 30;
      m->m_ucKind = ZETO_MSG_ASYN_REQ;
      ZetoAppMgr::Instance()->SendMSG(m);
    }
  });
  CmdMSG* got = task->ZetoSynRecvBySn(0x7102, 0, 5);
  sender.join();
  ASSERT_NE(nullptr, got);
  EXPECT_EQ("y", BodyOf(got));
  delete got;
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lock(task->mutex);
    return task->received.size() == 3;
  }));
  EXPECT_EQ("x", task->received[2]);

  // Nothing comes: the wait ends with a message carrying the time-out code.
  CmdMSG* none = nullptr;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(task->ZetoSynRecvEx(none, 1));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
  ASSERT_NE(nullptr, none);
  EXPECT_EQ(ZETO_ERR_TIMEOUT, ZetoMsgGetErrorCode(none));
  delete none;
}

// A task destroyed while a framework thread works on it is deleted once that
// work ends; the destroying thread waits without spinning meanwhile.
TEST_F(FrameworkTest, DestroyingATaskInUseWaitsForItsWorkWithoutSpinning) {
  struct Held : ZetoGnlTask {
    Held(ZetoTaskMgr* mgr, std::atomic<bool>* gone) : ZetoGnlTask(mgr, "Held"), gone(gone) {}
    ~Held() override { gone->store(true); }
    std::atomic<bool>* gone;
  };
  ZetoTaskMgr* mgr = ZetoAppMgr::Instance()->FindTaskMgrByID(8);
  std::atomic<bool> gone{false};
  auto* task = new Held(mgr, &gone);
  const uint16_t id = task->GetTaskID();

  std::mutex m;
  std::condition_variable cv;
  bool working = false, go = false, destroying = false;
  std::thread worker([&] {
    EXPECT_TRUE(mgr->WithTask(id, [&](ZetoTask*) {
      std::unique_lock<std::mutex> l(m);
      working = true;
      cv.notify_all();
      cv.wait(l, [&] { return go; });
    }));
  });
  {
    std::unique_lock<std::mutex> l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(5), [&] { return working; }));
  }
  std::thread destroyer([&] {
    {
      std::lock_guard<std::mutex> l(m);
      destroying = true;
    }
    cv.notify_all();
    mgr->DestroyTask(task);
  });
  {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return destroying; });
  }
  // The work goes on for 300 ms of steady time.
  const double spent = tolva_test::ThreadCpuMsOver(destroyer.native_handle(), 300);
  EXPECT_FALSE(gone.load()) << "the task was deleted while in use";
  {
    std::lock_guard<std::mutex> l(m);
    go = true;
  }
  cv.notify_all();
  worker.join();
  destroyer.join();
  EXPECT_TRUE(gone.load());
  EXPECT_EQ(nullptr, mgr->FindTaskByID(id));
  ASSERT_GE(spent, 0);
  EXPECT_LT(spent, 30.0) << "the destroying thread spent " << spent << " ms of processor time in 300 ms";
}

TEST_F(FrameworkTest, ATimerSetBeforeTheTaskBecomesStaticStillFires) {
  zeto::ManualClock clock;
  zeto::SetClock(&clock);
  ZetoTaskMgr* mgr = ZetoAppMgr::Instance()->FindTaskMgrByID(14);
  auto* task = new Collector(mgr);
  long id = task->SetTaskTimeInterval(10);
  ASSERT_GT(id, 0);
  ASSERT_TRUE(mgr->TMInsertStaticTask(task, 32));
  clock.Advance(std::chrono::seconds(10));
  ASSERT_TRUE(WaitFor([&] { return task->Fired() == 1u; }));
  EXPECT_EQ(0, task->DelTaskTimeInterval(id));
  zeto::SetClock(nullptr);
}

TEST_F(FrameworkTest, TimersFireOnTheOwningManagerAndStopWhenDeleted) {
  zeto::ManualClock clock;
  zeto::SetClock(&clock);
  ZetoTaskMgr* mgr = ZetoAppMgr::Instance()->FindTaskMgrByID(14);
  auto* task = new Collector(mgr);
  ASSERT_TRUE(mgr->TMInsertStaticTask(task, 31));
  EXPECT_EQ(-1, task->SetTaskTimeInterval(0));
  long twelveHours = task->SetTaskTimeInterval(43200);
  long twoSeconds = task->SetTaskTimeInterval(2);
  ASSERT_GT(twelveHours, 0);
  ASSERT_GT(twoSeconds, 0);
  ASSERT_NE(twelveHours, twoSeconds);

  clock.Advance(std::chrono::seconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(0u, task->Fired());
  for (int i = 1; i <= 3; ++i) {
    clock.Advance(std::chrono::seconds(2));
    ASSERT_TRUE(WaitFor([&] { return task->Fired() == static_cast<size_t>(i); })) << i;
  }
  EXPECT_EQ(0, task->DelTaskTimeInterval(twoSeconds));
  EXPECT_EQ(-1, task->DelTaskTimeInterval(twoSeconds));
  clock.Advance(std::chrono::seconds(43200));
  ASSERT_TRUE(WaitFor([&] { return task->Fired() == 4; }));
  clock.Advance(std::chrono::seconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  {
    std::lock_guard<std::mutex> lock(task->mutex);
    EXPECT_EQ(4u, task->fired.size());
    EXPECT_EQ(twelveHours, task->fired.back());
    EXPECT_EQ(std::set<int>{14}, task->timerTm);
    EXPECT_EQ(std::set<bool>{true}, task->timerTask);
  }
  EXPECT_EQ(0, task->DelTaskTimeInterval(twelveHours));
  zeto::SetClock(nullptr);
}

TEST_F(FrameworkTest, TimersRunOnTheSystemClockToo) {
  ZetoTaskMgr* mgr = ZetoAppMgr::Instance()->FindTaskMgrByID(8);
  auto* task = new Collector(mgr);
  ASSERT_TRUE(mgr->TMInsertStaticTask(task, 32));
  long id = task->SetTaskTimeInterval(1);
  ASSERT_TRUE(WaitFor([&] { return task->Fired() >= 2; }, 5000));
  task->DelTaskTimeInterval(id);
}

TEST_F(FrameworkTest, SerialNumbersAndHeaderLayout) {
  CmdMSG* m = ZetoAllocCmdMsg(4);
  const uint8_t* b = m->Bytes();
  EXPECT_EQ(10, b[0]);
  EXPECT_EQ(6u, m->m_ulDataLen);
  m->m_ulCmdCode = 0x11223344;
  m->SetTimeoutBE(0x0102);
  m->SetFinalProcBE(0x0BCF);
  m->m_ucDstTmId = 0xAB;
  EXPECT_EQ(0x44, b[20]);
  EXPECT_EQ(0x11, b[23]);
  EXPECT_EQ(0x01, b[29]);
  EXPECT_EQ(0x02, b[30]);
  EXPECT_EQ(0x0B, b[33]);
  EXPECT_EQ(0xCF, b[34]);
  EXPECT_EQ(0xAB, b[49]);
  ZetoMsgSetSn(m, 77);
  EXPECT_EQ(77, ZetoMsgGetSn(m));
  delete m;
}

// The hook sees every command before its handler, with the message readable
// as the current one; 0 drops it.
std::atomic<int> g_hookCalls{0};
int PreWork(CmdMSG* msg) {
  ++g_hookCalls;
  std::string token;
  int r = ZetoMsgGetToken(token, nullptr);
  if (ZetoMsgCurrent() != msg) return 0;
  return r == 1 && token == "bad-token" ? 0 : 1;
}

TEST_F(FrameworkTest, PreWorkHookRunsBeforeDispatchAndCanDrop) {
  ASSERT_EQ(0, SetPreWorkTaskMsgFunc(&PreWork));
  CmdMSG* answer = nullptr;
  EXPECT_TRUE(ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(Request(0x7001, "ok"), answer, 5));
  delete answer;
  EXPECT_EQ(1, g_hookCalls.load());

  CmdMSG* refused = Request(0x7001, "no");
  ASSERT_EQ(0, ZetoMsgSetToken(refused, "bad-token"));
  std::string token;
  EXPECT_EQ(1, ZetoMsgGetToken(token, refused));
  EXPECT_EQ("bad-token", token);
  EXPECT_EQ("no", BodyOf(refused));
  EXPECT_FALSE(ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(refused, answer, 1));
  EXPECT_EQ(ZETO_ERR_TIMEOUT, ZetoMsgGetErrorCode(answer));
  delete answer;
  EXPECT_EQ(2, g_hookCalls.load());
  SetPreWorkTaskMsgFunc(nullptr);
}

std::atomic<int> g_events{0};
std::atomic<bool> g_eventOnTask{false};
int OnEvent(CmdMSG* msg) {
  g_eventOnTask = ZetoGetCurrentTask() != nullptr && ZetoMsgCurrent() == msg &&
                  ZetoGetCurrentTask()->GetTaskName() == "EventTask";
  ++g_events;
  return 0;
}
ZetoGnlTask* EventTaskFactory(ZetoTaskMgr* mgr) { return new ZetoGnlTask(mgr, "EventTask"); }

TEST_F(FrameworkTest, EventMessagesReachTheirHandlerOnATaskOfTheFactory) {
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  EXPECT_EQ(-1, app->RegEventMsgHandler(&OnEvent, ZETO_EVENT_SLOTS));
  ASSERT_EQ(0, app->RegEventMsgHandler(&OnEvent, 1));
  ASSERT_EQ(0, app->RegTaskFactory(&EventTaskFactory, 1));
  // The task-creation operation uses the same factory.
  CmdMSG* probe = ZetoAllocCmdMsg(0);
  probe->m_ulCmdCode = ZETO_EVENT_CMD_BASE + 1;
  ZetoTaskMgr* mgr = app->FindTaskMgrByID(14);
  ZetoGnlTask* made = mgr->CreateTask(probe);
  ASSERT_NE(nullptr, made);
  EXPECT_EQ("EventTask", made->GetTaskName());
  delete made;
  probe->m_ulCmdCode = 0x7655;
  EXPECT_EQ(nullptr, mgr->CreateTask(probe));
  delete probe;

  CmdMSG* m = Request(ZETO_EVENT_CMD_BASE + 1, "event", 14);
  m->m_ucKind = ZETO_MSG_ASYN_REQ;
  EXPECT_EQ(1, app->ZetoOutSendMsg(m, 14));
  ASSERT_TRUE(WaitFor([] { return g_events.load() == 1; }));
  EXPECT_TRUE(g_eventOnTask.load());
}

TEST(MessageTest, ProcessAddressesCompareWithWildcardHandles) {
  struct Case {
    CProcID a, b;
    bool equal, less;
  };
  for (const Case& c : std::vector<Case>{{{3001, 1}, {3001, 1}, true, false},
                                         {{3001, 1}, {3001, 2}, false, true},
                                         {{3001, 0}, {3001, 2}, true, false},
                                         {{3001, 2}, {3001, 10001}, true, false},
                                         {{3001, 5}, {3002, 1}, false, true},
                                         {{3002, 0}, {3001, 0}, false, false}}) {
    EXPECT_EQ(c.equal, c.a == c.b) << c.a.m_usProcType << "/" << c.a.m_usHandle << " " << c.b.m_usHandle;
    EXPECT_EQ(c.less, c.a < c.b) << c.a.m_usProcType << "/" << c.a.m_usHandle << " " << c.b.m_usHandle;
  }
}

TEST(MessageTest, MalformedMessagesAreRefused) {
  // Received bytes whose lengths disagree with their size.
  std::string ok(50, '\0');
  uint32_t len = 2 + 3;
  std::memcpy(&ok[44], &len, 4);
  ok += "abc";
  CmdMSG* parsed = ZetoParseCmdMsg(ok.data(), ok.size());
  ASSERT_NE(nullptr, parsed);
  EXPECT_EQ("abc", BodyOf(parsed));
  delete parsed;
  EXPECT_EQ(nullptr, ZetoParseCmdMsg(ok.data(), ok.size() - 1));
  EXPECT_EQ(nullptr, ZetoParseCmdMsg(ok.data(), 49));
  std::string longer = ok + "d";
  EXPECT_EQ(nullptr, ZetoParseCmdMsg(longer.data(), longer.size()));
  len = 0xFFFFFFFF;
  std::memcpy(&ok[44], &len, 4);
  EXPECT_EQ(nullptr, ZetoParseCmdMsg(ok.data(), ok.size()));

  // A message whose length field claims more than it holds is not sent.
  CmdMSG* m = Request(0x7001, "abc");
  m->m_ulDataLen = 1000;
  EXPECT_FALSE(m->LengthsValid());
  EXPECT_EQ(static_cast<int>(ZETO_ERR_BAD_MSG), ZetoAppMgr::Instance()->SendMSG(m));
  EXPECT_EQ(ZETO_ERR_NULL_MSG, ZetoMsgGetErrorCode(nullptr));
  std::string token;
  EXPECT_EQ(-1, ZetoMsgGetToken(token, nullptr));
}

// Received bytes as ZetoAdoptCmdMsg takes them: a whole message with `body`,
// then `tail` bytes of 0xA5 and a guard the message never writes.
struct Received {
  std::vector<uint8_t> bytes;
  size_t own = 0;
  Received(const std::string& body, size_t tail) : bytes(50 + body.size() + tail + 16, 0xA5), own(50 + body.size()) {
    std::fill_n(bytes.begin(), 50, 0);
    bytes[0] = ZETO_MSG_CLASS;
    const uint32_t len = static_cast<uint32_t>(body.size() + 2);
    std::memcpy(&bytes[44], &len, 4);
    std::memcpy(&bytes[50], body.data(), body.size());
  }
  bool GuardIntact(size_t tail) const {
    return std::all_of(bytes.begin() + static_cast<long>(own + tail), bytes.end(), [](uint8_t b) { return b == 0xA5; });
  }
};
std::vector<void*> g_released;
void NoteRelease(void* owner) { g_released.push_back(owner); }

TEST(MessageTest, AMessageReadInPlaceUsesItsBytesAndFreesThemOnce) {
  g_released.clear();
  Received r("hello", 60);
  int owner = 0;
  CmdMSG* m = ZetoAdoptCmdMsg(r.bytes.data(), r.own, 60, &NoteRelease, &owner);
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(static_cast<void*>(r.bytes.data()), static_cast<void*>(m));  // no copy
  EXPECT_EQ("hello", BodyOf(m));
  EXPECT_EQ(r.own, m->Capacity());
  EXPECT_EQ(60u, ZetoMsgTailRoom(m));
  EXPECT_TRUE(m->LengthsValid());
  EXPECT_FALSE(ZetoMsgFromServer(m));  // REMOTE, as a parsed one
  // Its origin is its own: messages made meanwhile keep theirs.
  CmdMSG* local = ZetoMakeCmdMsg("x", 1);
  ZetoMsgOrigin o;
  o.kind = ZETO_ORIGIN_SERVER;
  o.procId = 77;
  ZetoMsgSetOrigin(m, o);
  EXPECT_EQ(77, ZetoMsgGetOrigin(m).procId);
  EXPECT_EQ(ZETO_ORIGIN_LOCAL, ZetoMsgGetOrigin(local).kind);
  EXPECT_EQ(52u, local->Capacity());
  EXPECT_EQ(ZETO_MSG_TAIL_ROOM, ZetoMsgTailRoom(local));
  // A copy is a message of its own, with the origin.
  CmdMSG* clone = ZetoCloneCmdMsg(m);
  ASSERT_NE(nullptr, clone);
  EXPECT_NE(static_cast<void*>(clone), static_cast<void*>(m));
  EXPECT_EQ(77, ZetoMsgGetOrigin(clone).procId);
  delete clone;
  delete local;
  EXPECT_TRUE(g_released.empty());
  // Growing it (a token beyond its bytes) moves it to an allocation of its
  // own and frees the received bytes, once.
  ASSERT_EQ(0, ZetoMsgSetToken(m, std::string(100, 't')));
  EXPECT_NE(static_cast<void*>(r.bytes.data()), static_cast<void*>(m));
  EXPECT_EQ((std::vector<void*>{&owner}), g_released);
  EXPECT_EQ(77, ZetoMsgGetOrigin(m).procId);
  EXPECT_EQ("hello", BodyOf(m));
  EXPECT_EQ(ZETO_MSG_TAIL_ROOM, ZetoMsgTailRoom(m));
  delete m;
  EXPECT_EQ(1u, g_released.size());
  EXPECT_TRUE(r.GuardIntact(60));

  // Bytes that are not one whole message are not taken.
  EXPECT_EQ(nullptr, ZetoAdoptCmdMsg(r.bytes.data(), r.own - 1, 61, &NoteRelease, &owner));
  EXPECT_EQ(nullptr, ZetoAdoptCmdMsg(r.bytes.data(), r.own, 0, nullptr, &owner));
  EXPECT_EQ(1u, g_released.size());
}

TEST(MessageTest, MessagesReadInPlaceBeyondTheTableAreRefusedAndTheRestFreedOnce) {
  g_released.clear();
  std::vector<std::unique_ptr<Received>> bufs;
  std::vector<CmdMSG*> adopted;
  std::vector<void*> owners;
  for (int i = 0; i < 3000; ++i) {
    bufs.push_back(std::make_unique<Received>("m" + std::to_string(i), 0));
    CmdMSG* m = ZetoAdoptCmdMsg(bufs.back()->bytes.data(), bufs.back()->own, 0, &NoteRelease, bufs.back().get());
    if (m == nullptr) continue;
    adopted.push_back(m);
    owners.push_back(bufs.back().get());
  }
  EXPECT_GE(adopted.size(), 256u);
  EXPECT_LT(adopted.size(), 3000u);  // the table is bounded: the rest are copied by their receiver
  // Messages made meanwhile are their own.
  CmdMSG* local = ZetoMakeCmdMsg("abc", 3);
  EXPECT_EQ(53u, local->Capacity());
  delete local;
  for (size_t i = 0; i < adopted.size(); ++i) {
    EXPECT_EQ("m", BodyOf(adopted[i]).substr(0, 1));
    EXPECT_EQ(0u, ZetoMsgTailRoom(adopted[i]));
    delete adopted[i];
  }
  EXPECT_EQ(owners, g_released);
  g_released.clear();
}

TEST(MessageTest, LargeMessagesNeverStartRightAroundAPageBoundary) {
  // A publish copies a message's bytes to just after the start of a page (the
  // write buffer's, after its protocol line); a source a few bytes before
  // that, modulo the page, makes the copy many times slower. Sizes from
  // the heap and from blocks mapped on their own (the largest), many alive
  // at once so that they land at many places.
  for (size_t body : {size_t(2048), size_t(4096), size_t(16384), size_t(16384 + 200), size_t(300000)}) {
    std::vector<std::unique_ptr<CmdMSG>> alive;
    for (int i = 0; i < 64; ++i) {
      CmdMSG* m = ZetoAllocCmdMsg(body);
      ASSERT_NE(nullptr, m);
      const uintptr_t at = reinterpret_cast<uintptr_t>(m->Bytes()) % 4096;
      EXPECT_TRUE(at >= 64 && at < 4096 - 64) << "a " << body << "-byte body starts at " << at << " in its page";
      // Every byte of its capacity and tail room is its own.
      std::memset(m->Bytes(), 0x5a, m->Capacity() + ZetoMsgTailRoom(m));
      alive.emplace_back(m);
    }
  }
}

// Where a copy into a message of 2 KiB and more lands 1 to 63 bytes after its
// source, modulo 4096, the copy runs many times slower: "" when `dst` does
// not, else what went wrong.
std::string SlowCopy(const void* dst, const void* src) {
  const uintptr_t d = (reinterpret_cast<uintptr_t>(dst) - reinterpret_cast<uintptr_t>(src)) % 4096;
  return d >= 1 && d < 64 ? "lies " + std::to_string(d) + " bytes after its source" : "";
}

TEST(MessageTest, LargeMessagesLieWhereTheCopyOfWhatTheyHoldRunsAtFullSpeed) {
  // Sources at every offset in a page, copied by each maker of a message
  // from bytes: the body, a received message, a whole message.
  const size_t body = 16384;
  std::vector<char> room(body + ZETO_MSG_HEAD_LEN + 2 * 4096);
  for (size_t i = 0; i < room.size(); ++i) room[i] = static_cast<char>(i * 7);
  const uintptr_t base = reinterpret_cast<uintptr_t>(room.data());
  const size_t first = (4096 - base % 4096) % 4096;
  for (size_t off = 0; off < 4096; off += 3) {
    const char* src = room.data() + first + off;
    std::unique_ptr<CmdMSG> made(ZetoMakeCmdMsg(src, body));
    ASSERT_NE(nullptr, made);
    EXPECT_EQ("", SlowCopy(made->Body(), src)) << "a body copied from offset " << off;
    EXPECT_EQ(0, std::memcmp(made->Body(), src, body));
    std::vector<char> wire(made->Bytes(), made->Bytes() + made->WireLen());
    std::memcpy(room.data() + first + off, wire.data(), wire.size());
    std::unique_ptr<CmdMSG> parsed(ZetoParseCmdMsg(src, wire.size()));
    ASSERT_NE(nullptr, parsed);
    EXPECT_EQ("", SlowCopy(parsed->Bytes(), src)) << "received bytes at offset " << off;
    std::unique_ptr<CmdMSG> clone(ZetoCloneCmdMsg(parsed.get()));
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ("", SlowCopy(clone->Bytes(), parsed->Bytes())) << "a clone of a message at offset " << off;
    EXPECT_EQ(0, std::memcmp(clone->Bytes(), wire.data(), wire.size()));
    const uintptr_t at = reinterpret_cast<uintptr_t>(clone->Bytes()) % 4096;
    EXPECT_TRUE(at >= 64 && at < 4096 - 64) << "a clone starts at " << at << " in its page";
  }
}

TEST(MessageTest, SourceIpTextAndClone) {
  CmdMSG* m = ZetoMakeCmdMsg("xy", 2);
  EXPECT_EQ("", ZetoMsgGetSIP(m));
  const uint8_t ip[4] = {10, 0, 0, 1};
  std::memcpy(&m->m_ulEventId, ip, 4);
  EXPECT_EQ("10.0.0.1", ZetoMsgGetSIP(m));
  ZetoMsgSetToken(m, "tok");
  CmdMSG* c = ZetoCloneCmdMsg(m);
  std::string token;
  EXPECT_EQ(1, ZetoMsgGetToken(token, c));
  EXPECT_EQ("tok", token);
  EXPECT_EQ("xy", BodyOf(c));
  delete c;
  delete m;
}

std::atomic<int> g_tableRuns{0};
std::atomic<int> g_tableTm{0};
void OnTableCmd(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  if (req == nullptr && rsp == nullptr && task != nullptr && task->GetTaskName() == "TETask")
    g_tableTm = ZetoGetCurrentTaskMgr() != nullptr ? ZetoGetCurrentTaskMgr()->TaskMgrID() : -1;
  ++g_tableRuns;
}

TEST_F(FrameworkTest, RegistrationTablesRouteEachCodeToItsTaskManager) {
  static const TETaskHandlerStru table[] = {
      {14, 0x7301, &CreateTETask, nullptr, nullptr, 0, &OnTableCmd},
      {8, 0x7302, &CreateTETask, nullptr, nullptr, 0, &OnTableCmd},
      {0, 0, nullptr, nullptr, nullptr, 0, nullptr},
  };
  {
    TEAutoRegisterTask reg(table);
    ZetoTaskCreator::Record rec;
    ASSERT_TRUE(ZetoTaskCreator::Instance()->Find(0x7301, rec));
    EXPECT_EQ(14u, rec.entry.m_ulTaskMgrId);
    for (auto [code, tm] : std::vector<std::pair<uint32_t, int>>{{0x7301, 14}, {0x7302, 8}}) {
      int before = g_tableRuns.load();
      CmdMSG* m = Request(code, "");
      m->m_ucKind = ZETO_MSG_ASYN_REQ;
      ASSERT_EQ(0, ZetoAppMgr::Instance()->SendMSG(m));
      ASSERT_TRUE(WaitFor([&] { return g_tableRuns.load() == before + 1; }));
      EXPECT_EQ(tm, g_tableTm.load());
    }
  }
  ZetoTaskCreator::Record rec;
  EXPECT_FALSE(ZetoTaskCreator::Instance()->Find(0x7301, rec));
  {
    CRegisterAsnCmd_WhenLoadModule one(0x7303, nullptr, nullptr, 8, nullptr, &OnTableCmd, false);
    EXPECT_TRUE(ZetoTaskCreator::Instance()->Find(0x7303, rec));
    // A command without response factory is not answered.
    CmdMSG* answer = nullptr;
    int before = g_tableRuns.load();
    EXPECT_FALSE(ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(Request(0x7303, ""), answer, 1));
    EXPECT_EQ(ZETO_ERR_TIMEOUT, ZetoMsgGetErrorCode(answer));
    EXPECT_EQ(before + 1, g_tableRuns.load());
    delete answer;
  }
  EXPECT_FALSE(ZetoTaskCreator::Instance()->Find(0x7303, rec));
}

}  // namespace

TEST_F(FrameworkTest, AnAnswerThatComesBeforeTheWaitIsKeptForIt) {
  ZetoTaskMgr* mgr = ZetoAppMgr::Instance()->FindTaskMgrByID(8);
  auto* task = new Collector(mgr);
  ASSERT_TRUE(mgr->TMInsertStaticTask(task, 33));
  // The task has sent its request; the answer arrives before it starts waiting.
  task->HoldForWait();
  task->Deliver(Request(0x7001, "early answer"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // room for a worker to take it wrongly
  CmdMSG* got = task->ZetoSynRecv(5, 0x7001);
  task->ReleaseWait();
  ASSERT_NE(nullptr, got);
  EXPECT_EQ("early answer", BodyOf(got));
  delete got;
  // Held messages nobody waited for go to the task's ordinary processing afterwards.
  task->HoldForWait();
  task->Deliver(Request(0x7002, "unasked"));
  task->ReleaseWait();
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lock(task->mutex);
    return task->received.size() == 1;
  }));
  std::lock_guard<std::mutex> lock(task->mutex);
  EXPECT_EQ(std::vector<std::string>{"unasked"}, task->received);
}

namespace {

// A handler that ends its command with an error code.
int g_errorHandlerRuns = 0;
void ErrorHandler(AsnType*, AsnType*, ZetoGnlTask*) {
  ++g_errorHandlerRuns;
  ZetoSetCmdErrorCode(ZETO_ERR_NOT_SUPPORTED);
}

TEST_F(FrameworkTest, AHandlerCanEndItsCommandWithAnErrorCode) {
  EXPECT_EQ(ZETO_ERR_NULL_MSG, ZetoSetCmdErrorCode(ZETO_ERR_NOT_SUPPORTED));  // outside a command
  CmdTableEntry e{};
  e.m_ulTaskMgrId = 14;
  e.m_ulCmdCode = 0x7A01;
  e.m_pfnHandler = &ErrorHandler;
  ASSERT_EQ(0, ZetoTaskCreator::Instance()->RegisterCmd(e));
  CmdMSG* answer = nullptr;
  ASSERT_FALSE(ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(Request(0x7A01, ""), answer, 5));
  ASSERT_NE(nullptr, answer);
  EXPECT_EQ(ZETO_ERR_NOT_SUPPORTED, ZetoMsgGetErrorCode(answer));
  EXPECT_EQ(1, g_errorHandlerRuns);
  delete answer;
  ZetoTaskCreator::Instance()->UnregisterCmd(0x7A01);
}

// Answers written in their message (ZetoAnswerBody), by the body's first
// byte: 'a' the body reversed with error 7, 'b' a room replaced by a second
// one ("second"), 'c' a room reserved and no answer (-1), 'd' a room and an
// answer string (the room wins); a large body is answered unchanged.
int InPlaceHandler(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  const std::string body = BodyOf(req);
  const char what = body.empty() ? '?' : body[0];
  if (what == 'b') {
    std::memcpy(ZetoAnswerBody(5), "first", 5);
    std::memcpy(ZetoAnswerBody(6), "second", 6);
    return 0;
  }
  uint8_t* out = ZetoAnswerBody(body.size());
  if (out == nullptr) return 98;
  std::copy(body.begin(), body.end(), out);
  if (what == 'a') {
    std::reverse(out, out + body.size());
    return 7;
  }
  if (what == 'c') return -1;
  if (what == 'd') answer = "string";
  return 0;
}

// A large answer written in its message: where its room lies from the
// request's body, for each request.
std::mutex g_roomMutex;
std::vector<std::string> g_roomSlow;
int RoomHandler(CmdMSG* req, std::string&, ZetoGnlTask*) {
  uint8_t* out = ZetoAnswerBody(req->BodyLen());
  if (out == nullptr) return 98;
  std::memcpy(out, req->Body(), req->BodyLen());
  const std::string slow = SlowCopy(out, req->Body());
  std::lock_guard<std::mutex> lock(g_roomMutex);
  g_roomSlow.push_back(slow);
  return 0;
}

TEST_F(FrameworkTest, ALargeAnswerLiesWhereACopyOfItsRequestsBodyRunsAtFullSpeed) {
  ZetoTaskCreator::Instance()->RegisterRawCmd(0x7A03, 8, nullptr, &RoomHandler);
  // Requests whose bodies lie at many offsets in their pages.
  const std::string body(16384, 'r');
  std::vector<char> room(body.size() + 4096);
  std::vector<std::unique_ptr<CmdMSG>> alive;
  for (size_t off = 0; off < 4096; off += 13) {
    std::memcpy(room.data() + off, body.data(), body.size());
    CmdMSG* req = Request(0x7A03, std::string(room.data() + off, body.size()));
    CmdMSG* answer = nullptr;
    ASSERT_TRUE(ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(req, answer, 5));
    ASSERT_NE(nullptr, answer);
    EXPECT_TRUE(body == BodyOf(answer));
    alive.emplace_back(answer);  // kept, so that the next ones land elsewhere
  }
  std::lock_guard<std::mutex> lock(g_roomMutex);
  EXPECT_EQ(alive.size(), g_roomSlow.size());
  for (size_t i = 0; i < g_roomSlow.size(); ++i) EXPECT_EQ("", g_roomSlow[i]) << "request " << i;
  ZetoTaskCreator::Instance()->UnregisterCmd(0x7A03);
}

TEST_F(FrameworkTest, AnswersWrittenInTheirMessageTravelAsWritten) {
  EXPECT_EQ(nullptr, ZetoAnswerBody(4));  // outside a handler
  ZetoTaskCreator::Instance()->RegisterRawCmd(0x7A02, 8, nullptr, &InPlaceHandler);
  struct Case {
    std::string body;
    bool answered;
    uint32_t err;
    std::string answer;
  };
  const std::string large = "L" + std::string(200000, 'x') + "end";
  for (const Case& c : std::vector<Case>{{"abc", true, 7, "cba"},
                                         {"b", true, 0, "second"},
                                         {"c", false, 0, ""},
                                         {"dd", true, 0, "dd"},
                                         {large, true, 0, large}}) {
    CmdMSG* req = Request(0x7A02, c.body);
    req->m_usSrcTaskId = 321;
    req->m_ucSrcTmId = 5;
    CmdMSG* answer = nullptr;
    ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(req, answer, c.answered ? 5 : 1);
    ASSERT_NE(nullptr, answer) << c.body.substr(0, 8);
    if (!c.answered) {
      EXPECT_EQ(ZETO_ERR_TIMEOUT, ZetoMsgGetErrorCode(answer));
      delete answer;
      continue;
    }
    EXPECT_EQ(c.err, ZetoMsgGetErrorCode(answer)) << c.body.substr(0, 8);
    EXPECT_TRUE(c.answer == BodyOf(answer)) << c.body.substr(0, 8);
    EXPECT_EQ(0x7A02u, answer->m_ulCmdCode);
    EXPECT_EQ(ZETO_MSG_SYN_RSP, answer->m_ucKind);
    EXPECT_EQ(321, answer->m_usDstTaskId);
    EXPECT_EQ(5, answer->m_ucDstTmId);
    EXPECT_EQ(8, answer->m_ucSrcTmId);
    EXPECT_EQ(kProc, answer->m_usSrcProcId);
    delete answer;
  }
  ZetoTaskCreator::Instance()->UnregisterCmd(0x7A02);
}

}  // namespace

namespace {

// A manager that makes its own task for code 0x7010 and refuses the rest.
struct OwnTaskLog {
  std::mutex mutex;
  std::vector<std::string> steps;
  std::atomic<int> destroyed{0};
};
OwnTaskLog g_ownLog;

class OwnTask : public ZetoTask {
 public:
  explicit OwnTask(ZetoTaskMgr* mgr) : ZetoTask(mgr, "OwnTask") {}
  ~OwnTask() override { ++g_ownLog.destroyed; }
  int InitTaskCmdReqProcess(CmdMSG* msg) override { return Note("init", msg); }
  int ZetoTaskCmdRecv(CmdMSG* msg) override { return Note("recv", msg); }

 private:
  int Note(const char* step, CmdMSG* msg) {
    std::lock_guard<std::mutex> lock(g_ownLog.mutex);
    g_ownLog.steps.push_back(std::string(step) + ":" + BodyOf(msg) + (ZetoGetCurrentTask() == this ? "" : "!"));
    return 0;
  }
};

class OwnTaskMgr : public ZetoTaskMgr {
 public:
  OwnTaskMgr(ZetoAppMgr* app, uint8_t id) : ZetoTaskMgr(app, ZetoGetThrMgr(), id, 3, 20, true) {}
  ZetoTask* ZetoCreateTask(CmdMSG* msg) override {
    return msg != nullptr && msg->m_ulCmdCode == 0x7010 ? new OwnTask(this) : nullptr;
  }
};

}  // namespace

TEST_F(FrameworkTest, AManagerMakesItsOwnTasksForCommandsAddressedToIt) {
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  auto* mgr = new OwnTaskMgr(app, static_cast<uint8_t>(999));
  EXPECT_EQ(231, mgr->TaskMgrID());
  EXPECT_EQ(3, mgr->GetThreadCount());
  EXPECT_TRUE(mgr->IsFrameMgr());
  ASSERT_EQ(1, mgr->InitEnv());
  ASSERT_EQ(0, app->TMInsertTaskMgr(mgr, true));

  CmdMSG* msg = Request(0x7010, "notice", 231);
  msg->m_ucKind = ZETO_MSG_ASYN_REQ;
  EXPECT_EQ(ZETO_SUCCESS, app->ZetoSendAsynMsgToMDP(msg));
  ASSERT_TRUE(WaitFor([] { return g_ownLog.destroyed.load() == 1; }));
  {
    std::lock_guard<std::mutex> lock(g_ownLog.mutex);
    EXPECT_EQ((std::vector<std::string>{"init:notice", "recv:notice"}), g_ownLog.steps);
  }
  // A code the manager refuses is not served.
  CmdMSG* answer = nullptr;
  EXPECT_FALSE(app->ZetoSendSynMsgToMDP(Request(0x7011, "x", 231), answer, 5));
  ASSERT_NE(nullptr, answer);
  EXPECT_EQ(ZETO_ERR_UNKNOWN_CMD, ZetoMsgGetErrorCode(answer));
  delete answer;
  EXPECT_EQ(1, g_ownLog.destroyed.load());
  EXPECT_EQ(ZETO_ERR_NULL_MSG, app->ZetoSendAsynMsgToMDP(nullptr));
}

namespace {

class CountingTaskMgr : public ZetoTaskMgr {
 public:
  CountingTaskMgr(ZetoAppMgr* app, uint8_t id) : ZetoTaskMgr(app, ZetoGetThrMgr(), id, 1) {}
  int InitEnv() override {
    ++m_nInits;
    return ZetoTaskMgr::InitEnv();
  }
  int m_nInits = 0;
};

}  // namespace

// Inserting a manager starts one that its owner has not started, and does not
// run the start-up of a started one a second time.
TEST_F(FrameworkTest, InsertingAManagerRunsItsStartUpOnlyWhenNotStarted) {
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  struct Case {
    uint8_t id;
    bool startedFirst;
  };
  for (const Case& c : std::vector<Case>{{61, true}, {62, false}}) {
    auto* mgr = new CountingTaskMgr(app, c.id);
    if (c.startedFirst) {
      ASSERT_EQ(1, mgr->InitEnv());
    }
    ASSERT_EQ(0, app->TMInsertTaskMgr(mgr, true));
    EXPECT_EQ(1, mgr->m_nInits) << "manager " << int(c.id);
    EXPECT_TRUE(mgr->IsStarted()) << "manager " << int(c.id);
  }
}

// A synchronous wait follows a manual host clock only when asked to: then the
// time-out passes when the clock is advanced past it, not before.
TEST(AnswerSlot, TimeoutsFollowTheHostClockWhenAsked) {
  zeto::ManualClock clock;
  zeto::SetClock(&clock);
  ZetoAnswerSlot::SetTimeoutsOnHostClock(true);
  std::atomic<bool> ended{false};
  // The time-out counts from the slot's making, before the clock moves,
  // however late the waiting thread comes to wait.
  ZetoAnswerSlot slot(0xFFF0, 0x7004);
  std::thread waiter([&] {
    EXPECT_EQ(nullptr, slot.WaitFromStart(120000));
    ended = true;
  });
  clock.Advance(std::chrono::seconds(119));
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_FALSE(ended.load());
  clock.Advance(std::chrono::seconds(1));
  waiter.join();  // within a slice of the advance, not two real minutes
  EXPECT_TRUE(ended.load());
  ZetoAnswerSlot::SetTimeoutsOnHostClock(false);
  zeto::SetClock(nullptr);
}
