// The fibre event handler on the real reliable-event service (a private
// JetStream NATS server): the eleven codes it subscribes to and gives up; the
// fibre on a microwave port; board records from a deletion report; the
// in-process topology-link deletion and its result codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "FiberErrors.h"
#include "FiberEventHandler.h"
#include "LinkweaveTestEnv.h"
#include "ReliableEventParam.h"
#include "ReliableEventProxy.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TEEventMgr.h"
#include "TestSupport.h"
#include "ThisProcess.h"
#include "asnglobal.h"
#include "qcommon.h"

using namespace std::chrono_literals;

namespace {

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

const std::set<unsigned long> kCodes(std::begin(kFiberEventCodes), std::end(kFiberEventCodes));

// What reached a handler, kept outside it so that it can be read after the
// handler is gone.
struct Seen {
  std::mutex mutex;
  std::multiset<unsigned long> codes;
  void Add(unsigned long c) {
    std::lock_guard<std::mutex> l(mutex);
    codes.insert(c);
  }
  std::multiset<unsigned long> Get() {
    std::lock_guard<std::mutex> l(mutex);
    return codes;
  }
  bool WaitFor(size_t n) {
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (Get().size() < n && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    return Get().size() >= n;
  }
};

class RecordingFiberHandler : public TNFiberEventHandler {
 public:
  explicit RecordingFiberHandler(Seen& seen) : m_seen(seen) {}
  int DispatchFiberEvent(unsigned long eventId, const VUDO_util::ReliableEventParam*) override {
    m_seen.Add(eventId);
    return 0;
  }

 private:
  Seen& m_seen;
};

class Witness : public VUDO_util::ReliableEventHandler {
 public:
  explicit Witness(Seen& seen) : m_seen(seen) {}
  int ProcessEvent(unsigned long eventId, unsigned long, VUDO_util::ReliableEventParam*) override {
    m_seen.Add(eventId);
    return 0;
  }

 private:
  Seen& m_seen;
};

TEST(FiberEvents, TheElevenCodesAreSubscribedAndGivenUp) {
  lwtest::StartProcess();
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats(dir.Path(), /*jetStream=*/true);
  ASSERT_NO_FATAL_FAILURE(lwtest::StartReliableEvents(nats));
  VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();

  Seen handled;
  auto* handler = new RecordingFiberHandler(handled);
  ASSERT_EQ(0, proxy->Send(0x217010, std::string("not subscribed")));
  for (unsigned long c : kCodes) ASSERT_EQ(0, proxy->Send(c, std::string("x")));
  ASSERT_TRUE(handled.WaitFor(kCodes.size()));
  EXPECT_EQ(std::multiset<unsigned long>(kCodes.begin(), kCodes.end()), handled.Get());

  // Once the handler is gone, the codes reach only the witness.
  delete handler;
  Seen witnessed;
  Witness witness(witnessed);
  for (unsigned long c : kCodes) ASSERT_EQ(0, proxy->subscribe(&witness, c, 8));
  for (unsigned long c : kCodes) ASSERT_EQ(0, proxy->Send(c, std::string("y")));
  ASSERT_TRUE(witnessed.WaitFor(kCodes.size()));
  EXPECT_EQ(kCodes.size(), handled.Get().size());
  proxy->unsubscribe(&witness);
  proxy->stop();
}

TEST(FiberEvents, DispatchIgnoresNullPayloadsAndOtherCodes) {
  struct Plain : TNFiberEventHandler {
  } handler;
  VUDO_util::ReliableEventParam p(0x217010, "x", 1, 1);
  EXPECT_EQ(0, handler.DispatchFiberEvent(FIBER_EVENT_NE_MODIFY, nullptr));
  EXPECT_EQ(0, handler.DispatchFiberEvent(0x217010, &p));
}

TEST(FiberEvents, MicrowavePortFallbacks) {
  TELinkweave a;
  a.m_iFiberID = 3;
  a.SetSrcPort(TNCPPortIndex(0, 0x300001, -1, 2, -1, 0xB0005));
  a.SetSnkPort(TNCPPortIndex(0, 0x300002, -1, 2, -1, 1));
  TELinkweave b;
  b.m_iFiberID = 4;
  b.SetSrcPort(TNCPPortIndex(0, 0x300003, -1, 2, -1, 0x100007));
  b.SetSnkPort(TNCPPortIndex(0, 0x300004, -1, 2, -1, 1));
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords({a, b}, {}));
  struct Case {
    TNCPPortIndex asked;
    uint32_t rc;
    int id;
  };
  for (const Case& c : std::vector<Case>{
           {TNCPPortIndex(0, 0x300001, -1, 2, -1, 0xB0005), 0, 3},  // as stored
           {TNCPPortIndex(0, 0x300001, -1, 2, -1, 5), 0, 3},        // 0xB0000 | p
           {TNCPPortIndex(0, 0x300001, -1, 2, -1, 0x70005), 0, 3},  // other kind bits dropped
           {TNCPPortIndex(0, 0x300003, -1, 2, -1, 7), 0, 4},        // 0x100000 | p
           {TNCPPortIndex(0, 0x300003, -1, 2, -1, 9), FIBER_ERR_NOT_CACHED, -1},
       }) {
    TELinkweave got;
    got.m_iFiberID = -1;
    EXPECT_EQ(c.rc, TNFiberEventHandler::GetFiberByMicroPort(c.asked, got)) << c.asked.toString();
    EXPECT_EQ(c.id, got.m_iFiberID) << c.asked.toString();
  }
  pSDHDataManager->LoadRecords({}, {});
}

TEST(FiberEvents, BoardRecordsFromADeletionReport) {
  qcommon::QAsnCPIndexList list;
  qcommon::QAsnCPIndex* first = list.Append();
  first->oneID = 1;
  first->neID = 0x300001;
  first->slotID = 4;
  qcommon::QAsnCPIndex* second = list.Append();
  second->oneID = 2;
  second->neID = 0x300002;
  second->shelfID.GetOrCreate()->Set(3);
  second->slotID = 5;
  second->subSlotID.GetOrCreate()->Set(1);
  std::vector<TNCPInfo> boards(3);
  CPIndexList2CPInfo(list, boards);
  ASSERT_EQ(2u, boards.size());
  EXPECT_EQ(0x300001ul, boards[0].m_ulNeID);
  EXPECT_EQ(-1, boards[0].m_iShelfID);
  EXPECT_EQ(4ul, boards[0].m_ulSlotID);
  EXPECT_EQ(-1, boards[0].m_iSubSlotID);
  EXPECT_EQ(3, boards[1].m_iShelfID);
  EXPECT_EQ(1, boards[1].m_iSubSlotID);
  EXPECT_TRUE(boards[1].m_strName.empty());
  EXPECT_EQ(0ul, boards[1].m_ulOneID) << "the report's ONE id is not carried";
}

// Deletes every link whose id does not begin with "bad"; those fail with 9.
class TopoDeleter : public TEEventHandler {
 public:
  int ReceiveEvent(unsigned long, unsigned long, TEEventParam* param) override {
    auto* p = dynamic_cast<TopoLinkDelEventParam*>(param);
    if (p == nullptr) return -1;
    m_arg1 = p->m_uArg1;
    m_arg2 = p->m_iArg2;
    for (const std::string& id : p->m_lstLinkID) {
      p->m_mapResult[id] = id.compare(0, 3, "bad") == 0 ? 9 : 0;
      ++p->m_operRlt;
    }
    ++m_calls;
    return 0;
  }
  int m_calls = 0;
  uint32_t m_arg1 = 0;
  int32_t m_arg2 = 0;
};

TEST(FiberEvents, TopoLinkDeletionCodes) {
  lwtest::StartProcess();
  TEEventMgr* mgr = TEEventMgr::Instance();
  ASSERT_NE(nullptr, mgr);
  TopoDeleter deleter;
  mgr->SubscibeEvent(&deleter, FIBER_EVENT_TOPO_LINK_DEL, 8, 0);
  struct Case {
    std::list<std::string> links;
    int rc;
    std::vector<std::string> failed;
  };
  for (const Case& c :
       std::vector<Case>{{{}, 0, {}},
                         {{"l1"}, 0, {}},
                         {{"l2", "bad3"}, static_cast<int>(FIBER_ERR_TOPO_DEL_PART_FAILED), {"bad3"}},
                         {{"bad2", "bad1"}, static_cast<int>(FIBER_ERR_TOPO_DEL_ALL_FAILED), {"bad1", "bad2"}}}) {
    AsnErrInfoList errors;
    EXPECT_EQ(c.rc, sendTopoLinkDelPara(7, -2, c.links, errors)) << c.links.size();
    std::vector<std::string> got;
    for (const AsnErrInfo& e : errors) {
      got.push_back(e.strObjName.str());
      EXPECT_EQ(9, e.errCode.Value());
    }
    EXPECT_EQ(c.failed, got);
  }
  EXPECT_EQ(3, deleter.m_calls);  // the empty list is not dispatched
  EXPECT_EQ(7u, deleter.m_arg1);
  EXPECT_EQ(-2, deleter.m_arg2);

  // Nobody answering counts as every link failed.
  mgr->UnSubscibeEvent(&deleter, 0);
  AsnErrInfoList errors;
  EXPECT_EQ(static_cast<int>(FIBER_ERR_TOPO_DEL_ALL_FAILED), sendTopoLinkDelPara(0, 0, {"l1"}, errors));
  EXPECT_EQ(0ul, errors.Count());
}

}  // namespace
