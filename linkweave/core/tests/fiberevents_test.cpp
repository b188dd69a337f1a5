// The reliable fibre events the module publishes, received by a subscriber
// on the real reliable-event service (a private JetStream NATS server):
// created (0x340007) with the user, deleted (0x340008) with user 0, and
// attributes changed (0x34000e) with the template; the task flag from the
// argument, from the calling task context (also an empty one) or absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "FibreRecords.h"
#include "LinkweaveTestEnv.h"
#include "ReliableEventHandler.h"
#include "ReliableEventParam.h"
#include "ReliableEventProxy.h"
#include "SysConfReader.h"
#include "TNFiberAdapter.h"
#include "TestSupport.h"
#include "ThisProcess.h"
#include "VUDOTaskContext.h"
#include "qcommon.h"
#include "qinventoryfiber.h"

using namespace std::chrono_literals;

namespace {

using ns_utilmib::TELinkweave;

// The bodies of the events received, in order of arrival.
class Receiver : public VUDO_util::ReliableEventHandler {
 public:
  // Events may be delivered on a thread other than the test's, so the list is touched under the
  // mutex. A null parameter is stored as an empty body, so the arrival still counts towards
  // WaitFor.
  int ProcessEvent(unsigned long eventId, unsigned long, VUDO_util::ReliableEventParam* p) override {
    std::lock_guard<std::mutex> l(m_mutex);
    m_events.emplace_back(eventId, p != nullptr ? p->GetEventBody() : std::string());
    return 0;
  }
  // Looks every 10 ms until n events are there or 30 s have passed, and answers a copy made under
  // the lock. After a timeout the copy holds just what has come so far, so the caller has to check
  // its size.
  std::vector<std::pair<unsigned long, std::string>> WaitFor(size_t n) {
    auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
      {
        // The lock ends with this block, before the sleep; held through the sleep it would keep
        // ProcessEvent from adding events.
        std::lock_guard<std::mutex> l(m_mutex);
        if (m_events.size() >= n || std::chrono::steady_clock::now() > deadline) return m_events;
      }
      std::this_thread::sleep_for(10ms);
    }
  }

 private:
  std::mutex m_mutex;
  std::vector<std::pair<unsigned long, std::string>> m_events;
};

TELinkweave Fiber(int id) { return lwtest::NumberedFibre(id); }

// The brackets tell a flag that was sent empty, "[]", from one that was not sent, "absent".
std::string Flag(const qinventoryfiber::QAsnCreateFiberRpt& r) {
  return r.taskFlag.get() != nullptr ? "[" + r.taskFlag.get()->str() + "]" : "absent";
}

TEST(FiberRelEvents, CreatedDeletedAndChanged) {
  lwtest::StartProcess();
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats(dir.Path(), /*jetStream=*/true);
  ASSERT_NO_FATAL_FAILURE(lwtest::StartReliableEvents(nats));
  VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();
  // The subscription is by address, so the receiver has to stay alive until it is unsubscribed.
  Receiver receiver;
  for (unsigned long id : {FIBER_EVENT_CREATED, FIBER_EVENT_DELETED, FIBER_EVENT_INFO_CHANGED})
    ASSERT_EQ(0, proxy->subscribe(&receiver, id, 8));

  // An empty list sends nothing and answers 0.
  EXPECT_EQ(0, TNFiberAdapter::SendCreateFiberRelEvent({}, "flag", 7));
  EXPECT_EQ(0, TNFiberAdapter::SendDeleteFiberRelEvent({}, ""));

  EXPECT_EQ(0, TNFiberAdapter::SendCreateFiberRelEvent({Fiber(1), Fiber(2)}, "", 7));  // no context: no flag
  EXPECT_EQ(0, TNFiberAdapter::SendCreateFiberRelEvent({Fiber(3)}, "given", 8));
  {
    VUDO_util::TETaskContext ctx(nullptr);
    EXPECT_EQ(0, TNFiberAdapter::SendDeleteFiberRelEvent({Fiber(4)}, ""));  // context without the flag: empty
    ctx.SetTaskFlag(FIBER_TASK_FLAG, "from-context");
    EXPECT_EQ(0, TNFiberAdapter::SendCreateFiberRelEvent({Fiber(5)}, "", 9));
    EXPECT_EQ(0, TNFiberAdapter::SendDeleteFiberRelEvent({Fiber(6)}, "given-wins"));
  }
  auto* tmpl = new qinventoryfiber::QAsnFiberInfoTemplate();
  tmpl->userLabel.GetOrCreate()->strCondition = "userLabel";
  // The two changes differ in both optional members: fibre 10 carries a template and the flag
  // "chg", fibre 11 neither.
  TELinkweave changed = Fiber(10);
  changed.m_strUserLabel = "label";
  EXPECT_EQ(0, TNFiberAdapter::SendFiberInfoChgEvent(changed, tmpl, "chg"));
  EXPECT_EQ(0, TNFiberAdapter::SendFiberInfoChgEvent(Fiber(11), nullptr, ""));
  // A created event whose body is made ahead, on another thread, with the
  // task flag of the thread that made the body's object; posted in a place.
  auto ahead = [&](const std::list<TELinkweave>& fibers, bool inContext, const char* flag) {
    std::unique_ptr<VUDO_util::TETaskContext> ctx;
    if (inContext) ctx.reset(new VUDO_util::TETaskContext(nullptr));
    // A flag needs a context to be set in: with inContext false ctx is null, so the flag must be
    // null too.
    if (flag != nullptr) ctx->SetTaskFlag(FIBER_TASK_FLAG, flag);
    // The body is constructed on this thread, which may have a context, and filled on a new
    // thread, which has none. A flag "ahead" in the event can therefore only stem from the
    // construction. The join makes the body complete before it is posted.
    TNFiberAdapter::CreatedEventBody body;
    std::thread([&] { body.Make(fibers); }).join();
    VUDO_util::ReliableEventSlot slot = proxy->Reserve();
    return TNFiberAdapter::PostCreateFiberRelEvent(body, slot).Wait();
  };
  EXPECT_EQ(0, ahead({Fiber(20), Fiber(21)}, true, "ahead"));
  EXPECT_EQ(0, ahead({Fiber(22)}, true, nullptr));
  EXPECT_EQ(0, ahead({Fiber(23)}, false, nullptr));
  EXPECT_EQ(0, ahead({}, true, "nothing")) << "no fibre: nothing is sent";
  {
    TNFiberAdapter::CreatedEventBody unmade;
    // This slot does not come from Reserve. The unmade body still answers 0 with it and the made
    // one -1, so a missing body is recognised before a missing place.
    VUDO_util::ReliableEventSlot slot;
    EXPECT_EQ(0, TNFiberAdapter::PostCreateFiberRelEvent(unmade, slot).Wait()) << "no body: nothing is sent";
    TNFiberAdapter::CreatedEventBody made;
    made.Make({Fiber(24)});
    EXPECT_EQ(-1, TNFiberAdapter::PostCreateFiberRelEvent(made, slot).Wait()) << "no place";
  }

  // Ten is the number of sends above that carry something: six created, two deleted, two changed.
  // An event from a call that has to send nothing would make the count differ.
  const auto got = receiver.WaitFor(10);
  ASSERT_EQ(10u, got.size());
  struct Want {
    unsigned long id;
    long user;
    std::vector<int> fibers;
    std::string flag;
  };
  // The rows stand in rising order of their first fibre (1, 3, 4, 5, 6, 20, 22, 23), because the
  // received events are sorted that way before the comparison by index. A new row has to keep this
  // order.
  const std::vector<Want> wants{
      {FIBER_EVENT_CREATED, 7, {1, 2}, "absent"},    {FIBER_EVENT_CREATED, 8, {3}, "[given]"},
      {FIBER_EVENT_DELETED, 0, {4}, "[]"},           {FIBER_EVENT_CREATED, 9, {5}, "[from-context]"},
      {FIBER_EVENT_DELETED, 0, {6}, "[given-wins]"}, {FIBER_EVENT_CREATED, 0, {20, 21}, "[ahead]"},
      {FIBER_EVENT_CREATED, 0, {22}, "[]"},          {FIBER_EVENT_CREATED, 0, {23}, "absent"},
  };
  std::vector<std::pair<unsigned long, std::string>> lists, changes;
  // Changes are decoded as QAsnSetFiberInfoReq, created and deleted events both as
  // QAsnCreateFiberRpt, so they are split before any decoding.
  for (const auto& e : got) (e.first == FIBER_EVENT_INFO_CHANGED ? changes : lists).push_back(e);
  ASSERT_EQ(wants.size(), lists.size());
  // Events of different ids may arrive in any order; each carries other fibres.
  auto firstFiber = [](const std::pair<unsigned long, std::string>& e) {
    qinventoryfiber::QAsnCreateFiberRpt rpt;
    VUDO_util::ReliableEventParam p(e.first, e.second, 1, 1);
    p.GetAsnEvent(rpt);
    // A body without fibres sorts first, as 0, instead of reading an element that is not there.
    return rpt.fiberInfoList.Count() > 0 ? rpt.fiberInfoList.At(0)->fiberPhyID.Value() : 0L;
  };
  std::sort(lists.begin(), lists.end(), [&](const auto& a, const auto& b) { return firstFiber(a) < firstFiber(b); });
  for (size_t i = 0; i < wants.size(); ++i) {
    EXPECT_EQ(wants[i].id, lists[i].first) << i;
    qinventoryfiber::QAsnCreateFiberRpt rpt;
    VUDO_util::ReliableEventParam p(lists[i].first, lists[i].second, 1, 1);
    ASSERT_EQ(0, p.GetAsnEvent(rpt)) << i;
    EXPECT_EQ(wants[i].user, rpt.userID.Value()) << i;
    std::vector<int> ids;
    for (const auto& f : rpt.fiberInfoList) ids.push_back(static_cast<int>(f.fiberPhyID.Value()));
    EXPECT_EQ(wants[i].fibers, ids) << i;
    EXPECT_EQ(wants[i].flag, Flag(rpt)) << i;
    EXPECT_EQ("u" + std::to_string(ids.front()), rpt.fiberInfoList.At(0)->fiberUniqueID.str());
  }
  ASSERT_EQ(2u, changes.size());
  // Keyed by fibre id, so the two changes may arrive in either order.
  std::map<int, qinventoryfiber::QAsnSetFiberInfoReq> byFiber;
  for (const auto& e : changes) {
    qinventoryfiber::QAsnSetFiberInfoReq req;
    VUDO_util::ReliableEventParam p(e.first, e.second, 1, 1);
    ASSERT_EQ(0, p.GetAsnEvent(req));
    EXPECT_EQ(0, req.userID.Value());
    byFiber[static_cast<int>(req.fiberInfo->fiberPhyID.Value())] = req;
  }
  ASSERT_EQ(1u, byFiber.count(10));
  const auto& r10 = byFiber[10];
  ASSERT_NE(nullptr, r10.attrTemplate.get());
  ASSERT_NE(nullptr, r10.attrTemplate.get()->userLabel.get());
  EXPECT_EQ("userLabel", r10.attrTemplate.get()->userLabel.get()->strCondition.str());
  ASSERT_NE(nullptr, r10.taskFlag.get());
  EXPECT_EQ("chg", r10.taskFlag.get()->str());
  const auto& r11 = byFiber[11];
  EXPECT_EQ(nullptr, r11.attrTemplate.get());
  EXPECT_EQ(nullptr, r11.taskFlag.get());

  // The receiver is a local object, so it is taken out of the proxy before the test returns.
  proxy->unsubscribe(&receiver);
  proxy->stop();
}

}  // namespace
