// Runtime class records, asynchronous task messages (answer, time-out on the
// injected clock, failed send, nothing to send) and messages collected by a
// PSyncHelp.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "TEAsyncIOMgr.h"
#include "ZetoAsyncMessage.h"
#include "ZetoClock.h"
#include "ZetoMessage.h"
#include "ZetoTarget.h"

namespace {

using namespace std::chrono_literals;

std::atomic<int> g_deleted{0};

// A request with one sink (its unit given by the test) whose HandleMessage
// result the test chooses.
class Request : public TaskAsn1Message {
  ZETO_ADAPTER_DECLARE_DYNCREATE(Request)

 public:
  Request() : TaskAsn1Message(nullptr, REQUEST, 10) {}
  ~Request() override { ++g_deleted; }
  int HandleMessage() override {
    if (rc == 0) RegisterSinkMessage(GetUnit(), sink);
    if (rc == 0 && second.m_ulSerial != 0) RegisterSinkMessage(GetUnit(), second);
    return rc;
  }
  TEMessageUnit sink{0, 3, 0};
  TEMessageUnit second{0, 3, 0};  // a further sink when its serial is set
  int rc = 0;
};
ZETO_ADAPTER_IMPLEMENT_DYNCREATE(Request, TaskAsn1Message)

// A class without a record of its own.
class Plain : public Request {};

TEST(RuntimeClass, RecordsAndKinds) {
  Request r;
  const ZetoAdapterRuntimeClass* c = r.GetRuntimeClass();
  ASSERT_NE(nullptr, c);
  EXPECT_STREQ("Request", c->m_lpszClassName);
  EXPECT_EQ(static_cast<int>(sizeof(Request)), c->m_nObjectSize);
  EXPECT_EQ(65535u, c->m_wSchema);
  EXPECT_EQ(ZETO_ADAPTER_RUNTIME_CLASS(TaskAsn1Message), c->m_pBaseClass);
  EXPECT_TRUE(r.IsKindOf(ZETO_ADAPTER_RUNTIME_CLASS(TEMessage)));
  EXPECT_TRUE(r.IsKindOf(ZETO_ADAPTER_RUNTIME_CLASS(ZetoAdapterObject)));
  EXPECT_FALSE(r.IsKindOf(ZETO_ADAPTER_RUNTIME_CLASS(ZetoTarget)));
  EXPECT_FALSE(r.IsKindOf(nullptr));
  Plain p;
  EXPECT_EQ(c, p.GetRuntimeClass());
  // By name: a factory where the class has one.
  EXPECT_EQ(c, ZetoAdapterRuntimeClass::FromName("Request"));
  EXPECT_EQ(nullptr, ZetoAdapterRuntimeClass::FromName("Nothing"));
  const int before = g_deleted;
  ZetoAdapterObject* made = ZetoAdapterRuntimeClass::FromName("Request")->CreateObject();
  ASSERT_NE(nullptr, made);
  EXPECT_TRUE(made->IsKindOf(ZETO_ADAPTER_RUNTIME_CLASS(TaskAsn1Message)));
  delete made;
  EXPECT_EQ(before + 1, g_deleted.load());
  EXPECT_EQ(nullptr, ZETO_ADAPTER_RUNTIME_CLASS(TEMessage)->CreateObject());
  ZetoAdapterObject* target = ZETO_ADAPTER_RUNTIME_CLASS(ZetoTarget)->CreateObject();
  ASSERT_NE(nullptr, target);
  EXPECT_EQ(0, static_cast<ZetoTarget*>(target)->GetProtocolID());
  delete target;
}

struct Heard {
  std::atomic<int> calls{0};
  std::atomic<int> result{-1};
  std::atomic<void*> second{nullptr};
};
void OnDone(ZetoAsn1Message* m, void* first, void* second) {
  auto* h = static_cast<Heard*>(first);
  h->result = m->GetResult();
  h->second = second;
  ++h->calls;
}

class Echo : public TEMessageAdapter {
 public:
  int HandleResponse(TEMessage*, TEMessage*, void*, bool) override { return 7; }
};

bool WaitFor(const std::function<bool()>& f) {
  for (int i = 0; i < 300 && !f(); ++i) std::this_thread::sleep_for(10ms);
  return f();
}

class Async : public ::testing::Test {
 protected:
  void SetUp() override { zeto::SetClock(&clock); }
  void TearDown() override {
    ZetoAsyncMessageReceiver::Destroy();
    zeto::SetClock(nullptr);
  }
  zeto::ManualClock clock;
  Echo echo;
};

TEST_F(Async, AnsweredMessageCallsBackOnceAndIsDeleted) {
  Heard h;
  int tag = 0;
  auto* r = new Request();
  r->sink = TEMessageUnit{41, 3, 0};
  const int before = g_deleted;
  ASSERT_EQ(0, r->AsyncHandleMessage(&echo, ZetoAsyncCallBack{&OnDone, &h, &tag}));
  EXPECT_EQ(1u, ZetoAsyncMessageReceiver::Instance()->RegisteredCount());
  TEMessage answer(nullptr, TEMessage::RESPONSE);
  EXPECT_EQ(7, DeliverResponse(TEMessageUnit{41, 3, 0}, &answer, true));  // the adapter's result
  EXPECT_EQ(1, h.calls.load());
  EXPECT_EQ(7, h.result.load());  // the adapter's result
  EXPECT_EQ(&tag, h.second.load());
  EXPECT_EQ(before + 1, g_deleted.load());
  // A second answer finds no source; the time-out never fires.
  EXPECT_EQ(ZETO_ADAPTER_NO_CONNECTION, DeliverResponse(TEMessageUnit{41, 3, 0}, &answer, true));
  clock.Advance(20s);
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(1, h.calls.load());
  EXPECT_EQ(0u, TEAdapterManager::Instance()->InfoMapSize());
  EXPECT_EQ(0u, TEAdapterManager::Instance()->UnitMapSize());
}

TEST_F(Async, UnansweredMessageTimesOutOnTheClock) {
  Heard h;
  auto* r = new Request();
  r->sink = TEMessageUnit{42, 3, 0};
  const int before = g_deleted;
  ASSERT_EQ(0, r->AsyncHandleMessage(&echo, ZetoAsyncCallBack{&OnDone, &h, nullptr}));
  clock.Advance(9s);
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(0, h.calls.load());
  clock.Advance(1s);
  ASSERT_TRUE(WaitFor([&] { return h.calls.load() == 1; }));
  EXPECT_EQ(ZETO_ADAPTER_TIMEOUT, h.result.load());
  EXPECT_TRUE(WaitFor([&] { return g_deleted.load() == before + 1; }));
  EXPECT_EQ(0u, TEAdapterManager::Instance()->InfoMapSize());
  EXPECT_EQ(0u, TEAdapterManager::Instance()->UnitMapSize());
  EXPECT_EQ(0u, ZetoAsyncMessageReceiver::Instance()->RegisteredCount());
  // A late answer finds nothing.
  TEMessage answer(nullptr, TEMessage::RESPONSE);
  EXPECT_EQ(ZETO_ADAPTER_NO_CONNECTION, DeliverResponse(TEMessageUnit{42, 3, 0}, &answer, true));
}

TEST_F(Async, FailedAndEmptySends) {
  struct Case {
    int rc;
    int returned;
    bool deleted;
  };
  for (const Case& c : {Case{-3, -3, false}, Case{1, 0, true}}) {
    Heard h;
    auto* r = new Request();
    r->rc = c.rc;
    const int before = g_deleted;
    EXPECT_EQ(c.returned, r->AsyncHandleMessage(&echo, ZetoAsyncCallBack{&OnDone, &h, nullptr})) << c.rc;
    EXPECT_EQ(1, h.calls.load()) << c.rc;
    EXPECT_EQ(c.rc, h.result.load()) << c.rc;
    EXPECT_EQ(c.deleted ? before + 1 : before, g_deleted.load()) << c.rc;
    if (!c.deleted) delete r;
    EXPECT_EQ(0u, ZetoAsyncMessageReceiver::Instance()->RegisteredCount());
    EXPECT_EQ(0u, TEAdapterManager::Instance()->InfoMapSize());
  }
  // Without a callback nothing is sent.
  Request r;
  EXPECT_EQ(ZETO_ADAPTER_BAD_ARGUMENT, r.AsyncHandleMessage(&echo, ZetoAsyncCallBack{}));
}

TEST_F(Async, PSyncHelpCollectsItsMessages) {
  Request a, b, c;
  a.sink = TEMessageUnit{51, 3, 0};
  b.sink = TEMessageUnit{52, 3, 0};
  c.sink = TEMessageUnit{53, 3, 0};
  {
    PSyncHelp all(10);
    ASSERT_EQ(0, a.PSyncHandleMessage(&all, &echo));
    ASSERT_EQ(0, b.PSyncHandleMessage(&all, &echo));
    TEMessage answer(nullptr, TEMessage::RESPONSE);
    std::thread t([&] {
      std::this_thread::sleep_for(50ms);
      DeliverResponse(TEMessageUnit{52, 3, 0}, &answer, true);
      DeliverResponse(TEMessageUnit{51, 3, 0}, &answer, true);
    });
    EXPECT_TRUE(all.Wait());
    t.join();
    EXPECT_EQ((std::vector<ZetoAsn1Message*>{&b, &a}), all.Answered());
    EXPECT_EQ(7, a.GetResult());
  }
  // One of two unanswered: cancelled with the time-out when the clock
  // passes it.
  PSyncHelp some(10);
  ASSERT_EQ(0, a.PSyncHandleMessage(&some, &echo));
  ASSERT_EQ(0, c.PSyncHandleMessage(&some, &echo));
  TEMessage answer(nullptr, TEMessage::RESPONSE);
  DeliverResponse(TEMessageUnit{51, 3, 0}, &answer, true);
  // The wait takes its deadline from the clock as it begins, so the clock is
  // moved once the owner is about to wait; in the rare case that the move
  // still came first, the next one passes the deadline.
  std::atomic<bool> waiting{false};
  auto waited = std::async(std::launch::async, [&] {
    waiting = true;
    return some.Wait();
  });
  ASSERT_TRUE(WaitFor([&] { return waiting.load(); }));
  for (int i = 0; i < 50; ++i) {
    clock.Advance(11s);
    if (waited.wait_for(200ms) == std::future_status::ready) break;
  }
  ASSERT_EQ(std::future_status::ready, waited.wait_for(0s)) << "the clock passed the time-out";
  EXPECT_FALSE(waited.get());
  EXPECT_EQ(ZETO_ADAPTER_TIMEOUT, c.GetResult());
  EXPECT_EQ(0u, TEAdapterManager::Instance()->InfoMapSize());
  EXPECT_EQ(0u, TEAdapterManager::Instance()->UnitMapSize());
}

// Every queued response runs on a response worker, also the last answer a
// synchronously waiting task awaits (AwaitedBySyncTask tells that one).
TEST_F(Async, QueuedResponsesRunOnTheWorkers) {
  Request waiting;
  waiting.sink = TEMessageUnit{61, 3, 0};
  waiting.second = TEMessageUnit{62, 3, 0};
  int result = -1;
  std::thread task([&] { result = waiting.SyncHandleMessage(&echo); });
  ASSERT_TRUE(WaitFor([] { return TEAdapterManager::Instance()->UnitMapSize() == 2; }));
  Heard h;
  auto* callback = new Request();
  callback->sink = TEMessageUnit{63, 3, 0};
  ASSERT_EQ(0, callback->AsyncHandleMessage(&echo, ZetoAsyncCallBack{&OnDone, &h, nullptr}));
  Request collected;
  collected.sink = TEMessageUnit{64, 3, 0};
  PSyncHelp helper(10);
  ASSERT_EQ(0, collected.PSyncHandleMessage(&helper, &echo));
  const struct {
    unsigned long serial;
    bool wakes;
  } cases[] = {{61, false},   // the task still awaits a second answer
               {63, false},   // a callback
               {64, false},   // collected by a helper
               {99, false}};  // nobody's
  for (const auto& c : cases) EXPECT_EQ(c.wakes, AwaitedBySyncTask(TEMessageUnit{c.serial, 3, 0})) << c.serial;
  TEMessage first(nullptr, TEMessage::RESPONSE);
  EXPECT_EQ(7, DeliverResponse(TEMessageUnit{62, 3, 0}, &first, false));
  EXPECT_EQ(7, DeliverResponse(TEMessageUnit{62, 3, 0}, &first, true));
  ASSERT_TRUE(AwaitedBySyncTask(TEMessageUnit{61, 3, 0}));  // now the last one
  auto* io = TEAsyncIOMgr::Instance();
  std::atomic<std::thread::id> ranOn{};
  auto* last = new TEMessage(nullptr, TEMessage::RESPONSE);
  EXPECT_EQ(0, io->AddTERspMessageData(last, [&](TEMessage* m) {
    ranOn = std::this_thread::get_id();
    DeliverResponse(TEMessageUnit{61, 3, 0}, m, true);
    delete m;
  }));
  task.join();
  EXPECT_NE(std::thread::id(), ranOn.load());
  EXPECT_NE(std::this_thread::get_id(), ranOn.load());
  EXPECT_EQ(7, result);
  std::atomic<bool> queuedRan{false};
  std::atomic<std::thread::id> queuedOn{};
  auto* queued = new TEMessage(nullptr, TEMessage::RESPONSE);
  EXPECT_EQ(0, io->AddTERspMessageData(queued, [&](TEMessage* m) {
    queuedOn = std::this_thread::get_id();
    DeliverResponse(TEMessageUnit{63, 3, 0}, m, true);
    delete m;
    queuedRan = true;
  }));
  ASSERT_TRUE(WaitFor([&] { return queuedRan.load(); }));
  EXPECT_NE(std::this_thread::get_id(), queuedOn.load());
  EXPECT_EQ(1, h.calls.load());
  TEMessage answer(nullptr, TEMessage::RESPONSE);
  EXPECT_EQ(7, DeliverResponse(TEMessageUnit{64, 3, 0}, &answer, true));
  EXPECT_TRUE(helper.Wait());
  TEAsyncIOMgr::Destroy();
  EXPECT_EQ(0u, TEAdapterManager::Instance()->InfoMapSize());
  EXPECT_EQ(0u, TEAdapterManager::Instance()->UnitMapSize());
}

}  // namespace
