// The framework's maps, the re-entrant map lock and the adapter registry.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "AllocationCount.h"
#include "TEAsyncIOMgr.h"
#include "TestSupport.h"
#include "ThreadCpuTime.h"
#include "ZetoAdapter.h"
#include "ZetoConnector.h"
#include "ZetoMessage.h"

namespace {

TEMessageUnit Unit(unsigned long s, unsigned long p) {
  TEMessageUnit u;
  u.m_ulSerial = s;
  u.m_ulProtocolID = p;
  return u;
}

// An adapter whose response handling looks up the maps again on the same
// thread while the caller holds the lock.
class ReenteringAdapter : public TEMessageAdapter {
 public:
  int HandleResponse(TEMessage*, TEMessage*, void*, bool last) override {
    TEMsgMapGuard g;
    bool found = false;
    TEAdapterManager::Instance()->FindSrcMsgUnit(Unit(7, 3), found);
    if (found && last) TEAdapterManager::Instance()->UnRegisterSourceMessage(Unit(1, 1));
    return found ? 0 : -1;
  }
};

// A request's pairing takes the entries earlier pairings let go: made and
// released per request, it allocates nothing once the maps are warm.
TEST(AdapterMaps, PairingsLetGoAreReusedWithoutAllocating) {
  auto* m = TEAdapterManager::Instance();
  const size_t before = m->UnitMapSize();
  auto bySource = [&](unsigned long i) {
    ASSERT_TRUE(m->InsertToUnitMap(Unit(500000 + i, 3), Unit(400000 + i, 1)));
    m->UnRegisterSourceMessage(Unit(400000 + i, 1));
  };
  auto bySink = [&](unsigned long i) {
    ASSERT_TRUE(m->InsertToUnitMap(Unit(600000 + i, 3), Unit(700000 + i, 1)));
    ASSERT_TRUE(m->EraseFromUnitMap(Unit(600000 + i, 3)));
  };
  bySource(0);
  bySink(0);
  EXPECT_EQ(0u, tolva_test::AllocationsOf([&] {
    for (unsigned long i = 1; i <= 100; ++i) {
      bySource(i);
      bySink(i);
    }
  }));
  EXPECT_EQ(before, m->UnitMapSize());
  bool found = true;
  m->FindSrcMsgUnit(Unit(500050, 3), found);
  EXPECT_FALSE(found);

  // A reused entry pairs as a new one would; a taken sink keeps its source.
  ASSERT_TRUE(m->InsertToUnitMap(Unit(800001, 3), Unit(900001, 1)));
  EXPECT_FALSE(m->InsertToUnitMap(Unit(800001, 3), Unit(900002, 1)));
  ASSERT_TRUE(m->InsertToUnitMap(Unit(800002, 3), Unit(900001, 1)));
  TEMessageUnit src = m->FindSrcMsgUnit(Unit(800001, 3), found);
  ASSERT_TRUE(found);
  EXPECT_EQ(900001u, src.m_ulSerial);
  m->UnRegisterSourceMessage(Unit(900001, 1));
  m->FindSrcMsgUnit(Unit(800002, 3), found);
  EXPECT_FALSE(found);
  EXPECT_EQ(before, m->UnitMapSize());
}

TEST(AdapterMaps, PairingAndRelease) {
  auto* m = TEAdapterManager::Instance();
  ASSERT_TRUE(m->InsertToUnitMap(Unit(7, 3), Unit(1, 1)));
  ASSERT_TRUE(m->InsertToUnitMap(Unit(8, 3), Unit(1, 1)));
  EXPECT_FALSE(m->InsertToUnitMap(Unit(7, 3), Unit(2, 1)));  // first pairing stays
  TEMessageInfo info;
  ReenteringAdapter adapter;
  info.m_pMessageAdapter = &adapter;
  info.AddSinkMessage(Unit(7, 3));
  info.AddSinkMessage(Unit(8, 3));
  ASSERT_TRUE(m->InsertToInfoMap(Unit(1, 1), info));

  bool found = false;
  EXPECT_TRUE(m->FindSrcMsgUnit(Unit(7, 3), found) == Unit(1, 1));
  EXPECT_TRUE(found);
  m->FindSrcMsgUnit(Unit(7, 4), found);
  EXPECT_FALSE(found);

  m->UnRegisterSinkMessage(Unit(8, 3));
  TEMessageInfo* p = m->FindSrcMsgInfo(Unit(1, 1), found);
  ASSERT_TRUE(found);
  EXPECT_EQ(1u, p->m_ulSinkCount);

  // The lock is held across the response and taken again inside it; another
  // thread waits meanwhile.
  std::atomic<bool> otherDone{false};
  m->AcquireMsgMapMtx();
  std::thread other([&] {
    bool f = false;
    TEAdapterManager::Instance()->FindSrcMsgUnit(Unit(7, 3), f);
    otherDone = true;
  });
  EXPECT_EQ(0, p->m_pMessageAdapter->HandleResponse(nullptr, nullptr, nullptr, true));
  EXPECT_FALSE(otherDone.load());
  m->ReleaseMsgMapMtx();
  other.join();
  EXPECT_TRUE(otherDone.load());
  EXPECT_EQ(0u, m->UnitMapSize());
  EXPECT_EQ(0u, m->InfoMapSize());
}

// Releasing a request drops its own sinks only, however a sink was paired,
// unpaired and paired again, and costs no walk over every outstanding sink:
// 40,000 requests in flight are released one by one well within a second.
TEST(AdapterMaps, ReleaseDropsOnlyTheSourcesSinks) {
  auto* m = TEAdapterManager::Instance();
  ASSERT_TRUE(m->InsertToUnitMap(Unit(20, 3), Unit(10, 1)));
  ASSERT_TRUE(m->InsertToUnitMap(Unit(21, 3), Unit(10, 1)));
  ASSERT_TRUE(m->InsertToUnitMap(Unit(22, 3), Unit(10, 1)));
  // 21 leaves request 10 and is paired with request 11; 22 leaves by its
  // own release.
  ASSERT_TRUE(m->EraseFromUnitMap(Unit(21, 3)));
  EXPECT_FALSE(m->EraseFromUnitMap(Unit(21, 3)));
  ASSERT_TRUE(m->InsertToUnitMap(Unit(21, 3), Unit(11, 1)));
  m->UnRegisterSinkMessage(Unit(22, 3));
  ASSERT_TRUE(m->InsertToUnitMap(Unit(22, 3), Unit(11, 1)));
  m->UnRegisterSourceMessage(Unit(10, 1));
  bool found = false;
  m->FindSrcMsgUnit(Unit(20, 3), found);
  EXPECT_FALSE(found);
  EXPECT_TRUE(m->FindSrcMsgUnit(Unit(21, 3), found) == Unit(11, 1));
  EXPECT_TRUE(found);
  EXPECT_TRUE(m->FindSrcMsgUnit(Unit(22, 3), found) == Unit(11, 1));
  EXPECT_TRUE(found);
  m->UnRegisterSourceMessage(Unit(11, 1));
  EXPECT_EQ(0u, m->UnitMapSize());

  constexpr unsigned long kInFlight = 40000;
  for (unsigned long i = 0; i < kInFlight; ++i) ASSERT_TRUE(m->InsertToUnitMap(Unit(100000 + i, 3), Unit(i + 1, 2)));
  const auto start = std::chrono::steady_clock::now();
  for (unsigned long i = 0; i < kInFlight; ++i) m->UnRegisterSourceMessage(Unit(i + 1, 2));
  const auto tookMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(0u, m->UnitMapSize());
  EXPECT_LT(tookMs, 1000);
}

// An adapter whose response handling holds the source's lock until told to
// go on.
class HoldingAdapter : public TEMessageAdapter {
 public:
  int HandleResponse(TEMessage*, TEMessage*, void*, bool) override {
    std::unique_lock<std::mutex> l(m);
    holding = true;
    cv.notify_all();
    cv.wait(l, [&] { return go; });
    return 0;
  }
  std::mutex m;
  std::condition_variable cv;
  bool holding = false, go = false;
};

// An answer handed over without the map lock leaves the maps to other
// threads while its handling goes on; a second answer of the same request
// waits for the source's lock without spinning: the waiting thread uses
// next to no processor time meanwhile.
TEST(AdapterMaps, AnAnswerWaitsForItsSourcesLockWithoutSpinning) {
  auto* m = TEAdapterManager::Instance();
  TEMessage src(nullptr);
  HoldingAdapter adapter;
  TEMessageInfo info;
  info.m_pSourceMessage = &src;
  info.m_pMessageAdapter = &adapter;
  info.AddSinkMessage(Unit(31, 3));
  info.AddSinkMessage(Unit(32, 3));
  ASSERT_TRUE(m->InsertToInfoMap(Unit(30, 1), info));
  ASSERT_TRUE(m->InsertToUnitMap(Unit(31, 3), Unit(30, 1)));
  ASSERT_TRUE(m->InsertToUnitMap(Unit(32, 3), Unit(30, 1)));

  std::thread first([&] { DeliverResponseUnlocked(Unit(31, 3), nullptr, false); });
  {
    std::unique_lock<std::mutex> l(adapter.m);
    adapter.cv.wait(l, [&] { return adapter.holding; });
  }
  std::mutex sm;
  std::condition_variable scv;
  bool started = false, mapsRead = false;
  std::thread reader([&] {
    m->UnitMapSize();
    std::lock_guard<std::mutex> l(sm);
    mapsRead = true;
    scv.notify_all();
  });
  {
    std::unique_lock<std::mutex> l(sm);
    EXPECT_TRUE(scv.wait_for(l, std::chrono::seconds(5), [&] { return mapsRead; }))
        << "the maps stayed locked while an answer was handled";
  }
  std::thread second([&] {
    {
      std::lock_guard<std::mutex> l(sm);
      started = true;
    }
    scv.notify_all();
    DeliverResponseUnlocked(Unit(32, 3), nullptr, false);
  });
  {
    std::unique_lock<std::mutex> l(sm);
    scv.wait(l, [&] { return started; });
  }
  // The first answer's handling goes on for 300 ms of steady time.
  const double spent = tolva_test::ThreadCpuMsOver(second.native_handle(), 300);
  {
    std::lock_guard<std::mutex> l(adapter.m);
    adapter.go = true;
  }
  adapter.cv.notify_all();
  first.join();
  second.join();
  reader.join();
  ASSERT_GE(spent, 0);
  EXPECT_LT(spent, 30.0) << "the waiting thread spent " << spent << " ms of processor time in 300 ms";
  m->UnRegisterSourceMessage(Unit(30, 1));
  EXPECT_EQ(0u, m->UnitMapSize());
  EXPECT_EQ(0u, m->InfoMapSize());
}

class TestAdapter : public ZetoProtocolAdapter {
 public:
  explicit TestAdapter(std::atomic<int>* deleted) : ZetoProtocolAdapter(99), m_deleted(deleted) {}
  ~TestAdapter() override { ++*m_deleted; }
  std::atomic<int>* m_deleted;
};

TEST(AdapterRegistry, RegisterByIdOnce) {
  std::atomic<int> deleted{0};
  auto* m = TEAdapterManager::Instance();
  auto* a = new TestAdapter(&deleted);
  TestAdapter b(&deleted);
  EXPECT_EQ(0, m->RegisterProtocolAdapter(99, a, true));
  EXPECT_NE(0, m->RegisterProtocolAdapter(99, &b, false));
  EXPECT_NE(0, m->RegisterProtocolAdapter(98, nullptr, false));
  EXPECT_EQ(a, m->GetProtocolAdapter(99));
  EXPECT_EQ(nullptr, m->GetProtocolAdapter(98));
  EXPECT_EQ(1u, a->RequireMessageSerial());
  EXPECT_EQ(2u, a->RequireMessageSerial());
  EXPECT_EQ(0, m->UnRegisterProtocolAdapter(99));
  EXPECT_EQ(1, deleted.load());
  EXPECT_NE(0, m->UnRegisterProtocolAdapter(99));
}

// Two message classes with records of their own, and one without (it has
// its base's record).
class FirstKind : public TEMessage {
  ZETO_ADAPTER_DECLARE_DYNAMIC(FirstKind)

 public:
  FirstKind() : TEMessage(nullptr) {}
};
ZETO_ADAPTER_IMPLEMENT_DYNAMIC(FirstKind, TEMessage)

class SecondKind : public TEMessage {
  ZETO_ADAPTER_DECLARE_DYNAMIC(SecondKind)

 public:
  SecondKind() : TEMessage(nullptr) {}
};
ZETO_ADAPTER_IMPLEMENT_DYNAMIC(SecondKind, TEMessage)

class FirstKindWithoutRecord : public FirstKind {};

// A message hands itself on to the protocol adapter it was made with, not
// to a message adapter it picks; without a protocol adapter it is refused.
class PickedAdapter : public TEMessageAdapter {
 public:
  int HandleMessage(TEMessage* message) override {
    seen = message;
    return 5;
  }
  TEMessage* seen = nullptr;
};

class PickingMessage : public TEMessage {
 public:
  PickingMessage(ZetoProtocolAdapter* adapter, TEMessageAdapter* picked) : TEMessage(adapter), m_picked(picked) {}
  TEMessageAdapter* GetMessageAdapter() override { return m_picked; }

 private:
  TEMessageAdapter* m_picked;
};

// Sends a request (7), lets a response or report handle itself, refuses
// other types (0x10000011), as the protocol adapters do.
class DispatchingAdapter : public ZetoProtocolAdapter {
 public:
  DispatchingAdapter() : ZetoProtocolAdapter(97) {}
  unsigned long HandleMessage(TEMessage* message) override {
    ++calls;
    seen = message;
    switch (message->GetType()) {
      case TEMessage::REQUEST:
        return 7;
      case TEMessage::RESPONSE:
      case TEMessage::REPORT:
        return static_cast<unsigned long>(message->HandleMessage());
      default:
        return ZETO_ADAPTER_WRONG_TYPE;
    }
  }
  int calls = 0;
  TEMessage* seen = nullptr;
};

TEST(MessageAdapters, AMessageHandsItselfOnToItsProtocolAdapter) {
  struct Case {
    int type;
    int result;
    int calls;
  } cases[] = {
      {TEMessage::REQUEST, 7, 1},
      // Handed back to the message while it is being handed on: refused,
      // not handed on again without end.
      {TEMessage::RESPONSE, -1, 1},
      {TEMessage::REPORT, -1, 1},
      {9, ZETO_ADAPTER_WRONG_TYPE, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    DispatchingAdapter adapter;
    PickedAdapter picked;
    PickingMessage picking(&adapter, &picked);
    picking.SetType(c.type);
    TEMessage* m = &picking;
    EXPECT_EQ(c.result, m->HandleMessage());
    EXPECT_EQ(c.calls, adapter.calls);
    EXPECT_EQ(m, adapter.seen);
    EXPECT_EQ(nullptr, picked.seen);
    // Handed on again afterwards as before.
    EXPECT_EQ(c.result, m->HandleMessage());
    EXPECT_EQ(2 * c.calls, adapter.calls);
  }
  PickedAdapter picked;
  PickingMessage none(nullptr, &picked);
  EXPECT_EQ(-1, none.HandleMessage());
  EXPECT_EQ(nullptr, picked.seen);
  TEMessage plain(nullptr);
  EXPECT_EQ(-1, plain.HandleMessage());
  // The framework's protocol adapter takes nothing.
  std::atomic<int> deleted{0};
  TestAdapter base(&deleted);
  TEMessage onBase(&base);
  EXPECT_EQ(-1, onBase.HandleMessage());
}

// A message that a protocol adapter hands on to another message, which
// hands the first back: each is handed on once on the way.
class RelayAdapter : public ZetoProtocolAdapter {
 public:
  RelayAdapter() : ZetoProtocolAdapter(96) {}
  unsigned long HandleMessage(TEMessage* message) override {
    ++calls;
    TEMessage* next = message == first ? second : first;
    return static_cast<unsigned long>(next->HandleMessage());
  }
  TEMessage* first = nullptr;
  TEMessage* second = nullptr;
  int calls = 0;
};

TEST(MessageAdapters, AMessageHandedBackThroughAnotherIsRefused) {
  RelayAdapter adapter;
  TEMessage a(&adapter, TEMessage::RESPONSE), b(&adapter, TEMessage::RESPONSE);
  adapter.first = &a;
  adapter.second = &b;
  EXPECT_EQ(-1, a.HandleMessage());
  EXPECT_EQ(2, adapter.calls);
}

TEST(MessageAdapters, ListedForTheirClassInRegistrationOrder) {
  TEMessageAdapter a, b, c;
  const ZetoAdapterRuntimeClass* first = ZETO_ADAPTER_RUNTIME_CLASS(FirstKind);
  FirstKind one;
  SecondKind two;
  FirstKindWithoutRecord derived;
  EXPECT_TRUE(one.GetMessageAdapterVec().empty());

  TEMessage::RegisterMessageAdapter(first, &b);
  TEMessage::RegisterMessageAdapter(first, &a);
  TEMessage::RegisterMessageAdapter(first, &b);  // once only
  TEMessage::RegisterMessageAdapter(first, nullptr);
  TEMessage::RegisterMessageAdapter(nullptr, &c);
  EXPECT_EQ((std::vector<TEMessageAdapter*>{&b, &a}), one.GetMessageAdapterVec());
  EXPECT_EQ((std::vector<TEMessageAdapter*>{&b, &a}), derived.GetMessageAdapterVec());
  EXPECT_TRUE(two.GetMessageAdapterVec().empty());

  TEMessage::RegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(SecondKind), &c);
  EXPECT_EQ((std::vector<TEMessageAdapter*>{&c}), two.GetMessageAdapterVec());
  EXPECT_EQ((std::vector<TEMessageAdapter*>{&b, &a}), one.GetMessageAdapterVec());

  TEMessage::UnRegisterMessageAdapter(first, &b);
  EXPECT_EQ((std::vector<TEMessageAdapter*>{&a}), one.GetMessageAdapterVec());
  TEMessage::UnRegisterMessageAdapter(first, &c);  // not registered there
  EXPECT_EQ((std::vector<TEMessageAdapter*>{&a}), one.GetMessageAdapterVec());
  TEMessage::UnRegisterMessageAdapter(first, &a);
  EXPECT_TRUE(one.GetMessageAdapterVec().empty());
  EXPECT_TRUE(derived.GetMessageAdapterVec().empty());
  EXPECT_EQ((std::vector<TEMessageAdapter*>{&c}), two.GetMessageAdapterVec());
  TEMessage::UnRegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(SecondKind), &c);
  EXPECT_TRUE(two.GetMessageAdapterVec().empty());
}

// The framework's own adapter operations: it translates nothing, and
// registers a sink only for a source the maps hold.
TEST(MessageAdapters, FrameworkDefaults) {
  ZetoProtocolAdapter from(1), to(2);
  TEMessageAdapter adapter(&from, &to);
  EXPECT_EQ(&from, adapter.GetSrcAdapter());
  EXPECT_EQ(&to, adapter.GetSinkAdapter());
  EXPECT_EQ(2u, adapter.GetSinkProtocolID());
  EXPECT_EQ(0u, TEMessageAdapter().GetSinkProtocolID());
  FirstKind source, sink, stray;
  source.SetMessageSerial(4101);
  sink.SetMessageSerial(4102);
  stray.SetMessageSerial(4103);
  EXPECT_FALSE(adapter.CanTranslate(&source));
  EXPECT_EQ(-1, adapter.HandleMessage(&source));
  EXPECT_EQ(0, adapter.HandleAsyncError(&source));
  EXPECT_EQ(-1, adapter.RegisterPrivateMessage(&source, &sink));
  auto* m = TEAdapterManager::Instance();
  EXPECT_EQ(-1, adapter.RegisterMessage(&source, &sink));  // the source is not registered
  EXPECT_EQ(-1, adapter.RegisterMessage(nullptr, &sink));
  EXPECT_EQ(-1, adapter.RegisterMessage(&source, nullptr));
  TEMessageInfo info;
  info.m_pSourceMessage = &source;
  ASSERT_TRUE(m->InsertToInfoMap(source.GetUnit(), info));
  EXPECT_EQ(0, adapter.RegisterMessage(&source, &sink));
  bool found = false;
  EXPECT_EQ(source.GetUnit(), m->FindSrcMsgUnit(sink.GetUnit(), found));
  EXPECT_TRUE(found);
  TEMessageInfo* held = m->FindSrcMsgInfo(source.GetUnit(), found);
  ASSERT_TRUE(found);
  EXPECT_EQ(1u, held->m_ulSinkCount);
  m->FindSrcMsgUnit(stray.GetUnit(), found);
  EXPECT_FALSE(found);
  m->UnRegisterSourceMessage(source.GetUnit());
  m->FindSrcMsgUnit(sink.GetUnit(), found);
  EXPECT_FALSE(found);
}

std::string g_seen;
void Seen(const char* data, int length, int type, unsigned long arg) {
  g_seen = std::string(data, static_cast<size_t>(length)) + "/" + std::to_string(type) + "/" + std::to_string(arg);
}

TEST(AdapterTrace, CallbackReceivesDumps) {
  TraceHexData("ab", 2, 1, 0);  // no callback yet: nothing happens
  EXPECT_EQ("", g_seen);
  RegisterTraceHexDataCBFunc(&Seen);
  TraceHexData("ab", 2, QX_RECV_DATA, 5);
  EXPECT_EQ("ab/2/5", g_seen);
  RegisterTraceHexDataCBFunc(nullptr);
}

TEST(AsyncIO, QueuesHandOverToWorkers) {
  auto* io = TEAsyncIOMgr::Instance();
  std::mutex m;
  std::condition_variable cv;
  std::set<TEMessage*> handled;
  std::vector<TEMessage*> msgs;
  for (int i = 0; i < 20; ++i) msgs.push_back(new TEMessage(nullptr, i % 2 ? TEMessage::REPORT : TEMessage::RESPONSE));
  for (TEMessage* msg : msgs) {
    auto h = [&](TEMessage* x) {
      std::lock_guard<std::mutex> l(m);
      handled.insert(x);
      delete x;
      cv.notify_all();
    };
    EXPECT_EQ(0, msg->GetType() == TEMessage::REPORT ? io->AddTERptMessageData(msg, h) : io->AddTERspMessageData(msg, h));
  }
  {
    std::unique_lock<std::mutex> l(m);
    EXPECT_TRUE(cv.wait_for(l, std::chrono::seconds(5), [&] { return handled.size() == 20; }));
  }
  TEMessage keep(nullptr);
  EXPECT_NE(0, io->AddTERspMessageData(&keep, nullptr));  // not taken over: the caller keeps it
  const unsigned char b[1] = {0};
  EXPECT_EQ(ZETO_ADAPTER_NO_CONNECTION, io->Send(12345, b, 1));
  io->CleanBuffer(0, true);
  EXPECT_TRUE(io->IsCleanBufferOn());
  TEAsyncIOMgr::Destroy();
  ZetoConnectorMgr::Destroy();
}

// A full queue holds its caller back until a worker takes an item, rather
// than refusing what a caller hands it; only past the hold time is a message
// refused (the caller keeps it).
TEST(AsyncIO, AFullQueueHoldsItsCallerBack) {
  auto* io = TEAsyncIOMgr::Instance();
  io->SetQueueLimit(1);
  std::mutex m;
  std::condition_variable cv;
  bool letGo = false;
  int running = 0, handled = 0;
  auto blocking = [&](TEMessage* x) {
    std::unique_lock<std::mutex> l(m);
    ++running;
    cv.notify_all();
    cv.wait_for(l, std::chrono::seconds(5), [&] { return letGo; });
    ++handled;
    delete x;
    cv.notify_all();
  };
  // Four workers held in their handlers, one item queued behind them.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(0, io->AddTERspMessageData(new TEMessage(nullptr, TEMessage::RESPONSE), blocking));
    std::unique_lock<std::mutex> l(m);
    EXPECT_TRUE(cv.wait_for(l, std::chrono::seconds(5), [&] { return running == i + 1; }));
  }
  EXPECT_EQ(0, io->AddTERspMessageData(new TEMessage(nullptr, TEMessage::RESPONSE), blocking));
  // The queue is full: past a short hold the caller keeps its message.
  io->SetQueueHold(50);
  TEMessage refused(nullptr, TEMessage::RESPONSE);
  EXPECT_EQ(ZETO_ADAPTER_NO_CONNECTION, io->AddTERspMessageData(&refused, blocking));
  // Within the hold, the caller waits until a worker takes the queued item.
  io->SetQueueHold(5000);
  int held = -1;
  std::atomic<bool> calling{false};
  std::thread caller([&] {
    auto* next = new TEMessage(nullptr, TEMessage::RESPONSE);
    calling = true;
    held = io->AddTERspMessageData(next, blocking);
  });
  // Let go once the caller is about to hand its message over: the workers
  // take the queued item well after it has found the queue full.
  EXPECT_TRUE(tolva_test::WaitFor([&] { return calling.load(); }, 5000, 1));
  {
    std::lock_guard<std::mutex> l(m);
    letGo = true;
  }
  cv.notify_all();
  caller.join();
  EXPECT_EQ(0, held);
  {
    std::unique_lock<std::mutex> l(m);
    EXPECT_TRUE(cv.wait_for(l, std::chrono::seconds(5), [&] { return handled == 6; }));
  }
  TEAsyncIOMgr::Destroy();
}

}  // namespace
