// What follows a change of fibres: the fibre change event 0x1204 delivered
// by the event manager to a subscriber, the deletion notices (net-notify
// codes, jumpers, change event, topology), the end FDNs of fibres and their
// refresh step, and the FDN query command 11536212 (inventory of the test
// network, both back ends).
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "AdapterTestEnv.h"
#include "AsnCodec.h"
#include "FiberChangeNotify.h"
#include "FiberDBAccess.h"
#include "FiberErrors.h"
#include "FiberJumper.h"
#include "FiberPipeDBAccess.h"
#include "FiberStartupFuncs.h"
#include "LinkweaveTestEnv.h"
#include "NSUN_INVCOREMgr.h"
#include "SDHDataManager.h"
#include "TEEventMgr.h"
#include "TENetNotifyMgr.h"
#include "qcommon.h"
#include "qinventoryfiber.h"

using namespace std::chrono_literals;

namespace {

using namespace adaptertest;
using ns_utilmib::TELinkweave;

// A flat copy of one delivered event, with each record as one text line, so that expected values
// can be compared as plain strings. The lines follow the order of the event's record map.
struct Change {
  unsigned int kind;
  std::set<int> ids;
  std::vector<std::string> records;  // "id:state:level:name"
};

// Events arrive on other threads while the test thread waits, so every access to m_changes takes
// m_mutex.
class ChangeWitness : public TEEventHandler {
 public:
  int ReceiveEvent(unsigned long, unsigned long, TEEventParam* param) override {
    // An event with another parameter type is refused with -1 and not recorded, so it can't count
    // towards WaitFor.
    auto* p = dynamic_cast<NSUN_INVCOREMgr::TNFiberChangeEventParam*>(param);
    if (p == nullptr) return -1;
    Change c{p->m_uiChangeKind, p->m_setFiberID, {}};
    for (const auto& r : p->m_mapRecords)
      c.records.push_back(std::to_string(r.second.m_iFiberID) + ":" + std::to_string(r.second.m_iLinkState) + ":" +
                          std::to_string(r.second.m_iLevel) + ":" + r.second.m_strName);
    std::lock_guard<std::mutex> l(m_mutex);
    m_changes.push_back(c);
    return 0;
  }
  // Polls up to 3000 times with 10 ms between, about 30 seconds, and returns a copy of the
  // changes. On timeout it returns what has arrived, possibly fewer than n, so callers check the
  // size themselves.
  std::vector<Change> WaitFor(size_t n) {
    for (int i = 0; i < 3000; ++i) {
      {
        // The inner block releases the lock before the sleep. Held across it, the lock would block
        // ReceiveEvent and delay the very event awaited.
        std::lock_guard<std::mutex> l(m_mutex);
        if (m_changes.size() >= n) return m_changes;
      }
      std::this_thread::sleep_for(10ms);
    }
    std::lock_guard<std::mutex> l(m_mutex);
    return m_changes;
  }
  void Clear() {
    std::lock_guard<std::mutex> l(m_mutex);
    m_changes.clear();
  }

 private:
  std::mutex m_mutex;
  std::vector<Change> m_changes;
};

// Writes each notified item as "code:item" in one list, so a recorder registered for several codes
// also shows the order between them.
class NotifyRecorder : public TENetNotifyListener {
 public:
  void AcceptNotify(unsigned int id, const std::list<int>& items) override {
    for (int i : items) calls.push_back(std::to_string(id) + ":" + std::to_string(i));
  }
  std::vector<std::string> calls;
};

TELinkweave Fiber(int id, const TNCPPortIndex& src, const TNCPPortIndex& snk, int level = 5) {
  TELinkweave f;
  f.m_iFiberID = id;
  f.m_strName = "f" + std::to_string(id);
  f.m_strUniqueID = "u" + std::to_string(id);
  f.m_strDN = "dn" + std::to_string(id);
  f.m_iLevel = level;
  // The state follows from the id, so expected lines can be worked out: ids 3 and 7 both give 1,
  // hence "3:1:5:f3" with the default level.
  f.m_iLinkState = id % 2;
  f.SetSrcPort(src);
  f.SetSnkPort(snk);
  return f;
}

TEST(FiberChangeEvent, PostedToSubscribers) {
  lwtest::StartProcess();
  TEEventMgr* mgr = TEEventMgr::Instance();
  ASSERT_NE(nullptr, mgr);
  ChangeWitness w;
  mgr->SubscibeEvent(&w, FIBER_EVENT_CHANGE, 8, 0);
  SendFiberChangeEvent(std::list<TELinkweave>{}, FIBER_CHANGE_CREATED);  // nothing posted
  SendFiberChangeEvent({Fiber(7, AdmPort(NE_A, 1), AdmPort(NE_B, 1), 12), Fiber(3, AdmPort(NE_A, 2), AdmPort(NE_B, 2))},
                       FIBER_CHANGE_CREATED);
  SendFiberChangeEvent(std::list<int>{}, FIBER_CHANGE_CHANGED);  // an empty id list is posted
  SendFiberChangeEvent(std::list<int>{9, 4}, FIBER_CHANGE_DELETED);
  // Four sends but three events, since the empty list of created fibres posts none.
  const auto got = w.WaitFor(3);
  // The manager was given a pointer to the local w, so it is unsubscribed before the ASSERT below
  // can leave the function.
  mgr->UnSubscibeEvent(&w, 0);
  ASSERT_EQ(3u, got.size());
  // Posts are delivered by a pool of task threads: find them by kind.
  std::map<unsigned int, Change> byKind;
  for (const Change& c : got) byKind[c.kind] = c;
  EXPECT_EQ((std::set<int>{3, 7}), byKind[FIBER_CHANGE_CREATED].ids);
  EXPECT_EQ((std::vector<std::string>{"3:1:5:f3", "7:1:12:f7"}), byKind[FIBER_CHANGE_CREATED].records);
  EXPECT_TRUE(byKind[FIBER_CHANGE_CHANGED].ids.empty());
  // Only ids were sent here, so the records carry no fibre data: state -1, level 0 and an empty
  // name. The ids 9, 4 come back in ascending order.
  EXPECT_EQ((std::vector<std::string>{"4:-1:0:", "9:-1:0:"}), byKind[FIBER_CHANGE_DELETED].records);
}

class ChangeNotify : public AdapterTest {
 protected:
  void SetUp() override {
    AdapterTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // tested here before the database is used.
    if (IsSkipped() || HasFatalFailure()) return;
    lwtest::StartProcess();
    ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
    // The tests insert the same small fibre ids again on each back end, so rows left by an earlier
    // test must go first.
    for (const char* t : {"tFiber", "tJumper"}) {
      dao::CSqlSession s("InventoryDB");
      dao::CExecResult r;
      ASSERT_TRUE(s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_ANY, std::string("delete from InventoryDB..") + t,
                                         dao::no_param, r)
                      .IsOK());
    }
  }
  void TearDown() override {
    // The cache is reached through a global pointer and outlives the test, so it is emptied for
    // the next one.
    pSDHDataManager->LoadRecords({}, {});
    AdapterTest::TearDown();
  }
};

TEST_P(ChangeNotify, DeletedFibres) {
  TELinkweave wdm = Fiber(1, OauPort(SHELF3, 3, 1), OauPort(SHELF4, 4, 1), 0x3001);
  TELinkweave sdh = Fiber(2, AdmPort(NE_A, 1), AdmPort(NE_B, 1));
  TEJumper j;
  j.m_iJumperID = 50;
  // Ties the jumper to fibre 2, whose deletion notice is expected to take jumper 50 out of the
  // cache too.
  j.m_iFiberID = 2;
  ASSERT_EQ(0u, TNJumperDBAccessDAO::CreateJumper(j));
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords({wdm, sdh}, {j}));
  NotifyRecorder rec;
  TENetNotifyMgr::Instance()->RegisterListener(FIBER_NOTIFY_DELETED, &rec);
  TENetNotifyMgr::Instance()->RegisterListener(FIBER_NOTIFY_WDM_DELETED, &rec);
  ChangeWitness w;
  TEEventMgr::Instance()->SubscibeEvent(&w, FIBER_EVENT_CHANGE, 8, 0);

  NotifyFibersDeleted({wdm, sdh});
  const auto got = w.WaitFor(1);
  TEEventMgr::Instance()->UnSubscibeEvent(&w, 0);
  // Like w, rec is a local known by pointer, so it is removed before any ASSERT can return early.
  TENetNotifyMgr::Instance()->UnRegisterListener(&rec);
  // 13 for each, 47 also for the WDM level.
  EXPECT_EQ((std::vector<std::string>{"13:1", "47:1", "13:2"}), rec.calls);
  TEJumper gone;
  EXPECT_EQ(FIBER_ERR_NOT_CACHED, pSDHDataManager->GetJumperbyID(50, gone));
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(static_cast<unsigned int>(FIBER_CHANGE_DELETED), got[0].kind);
  EXPECT_EQ((std::set<int>{1, 2}), got[0].ids);
  // The topology learns the DN of the fibre between two nodes.
  ASSERT_FALSE(m_c->topoDNs.empty());
}

TEST_P(ChangeNotify, PortFdnsAndTheirRefresh) {
  TELinkweave a = Fiber(1, AdmPort(NE_A, 1), AdmPort(NE_B, 1));
  TELinkweave b = Fiber(2, AdmPort(NE_A, 2), TNCPPortIndex(0, NE_B, -1, 1, -1, 9));  // sink unknown
  // This source port does have an FDN, one of the three counted below, yet the refresh is expected
  // to leave the preset value.
  b.m_strSrcFDN = "kept";
  for (const TELinkweave& f : {a, b}) ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(f));
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords({a, b}, {}));

  std::map<TNCPPortIndex, std::string> fdns;
  ASSERT_EQ(0u, GetFiberPortFdns({a, b}, fdns));
  EXPECT_EQ(3u, fdns.size());  // the unknown port has none
  // The same map is passed again with no fibres and must keep its entries, because the checks
  // after the refresh look up both ends of fibre 1 in it.
  EXPECT_EQ(0u, GetFiberPortFdns({}, fdns));

  // A name change made to the cached record is not lost by the refresh.
  TELinkweave renamed = a;
  renamed.m_strName = "renamed";
  // Changes the cache only; the table row still has the name "f1".
  ASSERT_EQ(0u, pSDHDataManager->UpdateFiber(renamed));
  ASSERT_EQ(0, RefreshPortFDN());
  TELinkweave got;
  ASSERT_EQ(0u, pSDHDataManager->GetFiberbyID(1, got));
  EXPECT_EQ(fdns[a.GetSrcPort()], got.m_strSrcFDN);
  EXPECT_EQ(fdns[a.GetSnkPort()], got.m_strSnkFDN);
  EXPECT_FALSE(got.m_strSrcFDN.empty());
  EXPECT_EQ("renamed", got.m_strName);
  ASSERT_EQ(0u, pSDHDataManager->GetFiberbyID(2, got));
  EXPECT_EQ("kept", got.m_strSrcFDN);
  EXPECT_EQ("", got.m_strSnkFDN);
  TELinkweave stored;
  ASSERT_EQ(0u, TNFiberDBAccess::GetFiberByID(1, stored));
  EXPECT_EQ(fdns[a.GetSrcPort()], stored.m_strSrcFDN);

  // The query command: ids (7, 3, 7) of which 3 and 7 exist, in ascending id.
  TELinkweave c = Fiber(3, AdmPort(NE_A, 3), AdmPort(NE_B, 3));
  TELinkweave d = Fiber(7, AdmPort(NE_B, 2), AdmPort(NE_A, 3));
  // Loaded with 7 before 3, so the ascending answer can't come from the load order.
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords({d, c}, {}));
  qinventoryfiber::QAsnQueryPortPairFromFiberReq req;
  for (int id : {7, 3, 7}) *req.fiberIDList.Append() = id;
  std::string body;
  AsnEncode(req, body);
  CmdMSG* answer = lwtest::Send(11536212, body);
  ASSERT_NE(nullptr, answer);
  ASSERT_EQ(0u, ZetoMsgGetErrorCode(answer));
  qinventoryfiber::QAsnQueryPortPairFromFiberRsp rsp;
  ASSERT_NE(0, AsnDecode(rsp, std::string(reinterpret_cast<const char*>(answer->Body()), answer->BodyLen())));
  delete answer;
  // Three ids were asked for, but the repeated 7 gives one entry.
  ASSERT_EQ(2u, rsp.fiberPortpairList.Count());
  EXPECT_EQ(3, rsp.fiberPortpairList.At(0)->iFiberID.Value());
  EXPECT_EQ(7, rsp.fiberPortpairList.At(1)->iFiberID.Value());
  // The second entry is fibre 7, whose sink is port 3 on NE_A.
  const qcommon::QAsnUniResID& z = *rsp.fiberPortpairList.At(1)->zPortIndex;
  EXPECT_EQ(static_cast<long>(NE_A), z.neID.Value());
  EXPECT_FALSE(z.strFDN.str().empty());
  EXPECT_FALSE(z.strMOC.str().empty());
  EXPECT_EQ(0, rsp.oResult->result.Value());
}

ADAPTER_BOTH_BACKENDS(ChangeNotify);

}  // namespace
