// Northbound fibre queries sent to this process with a token: the filtered
// query in the inventory form (no filter: every fibre; optional port members
// only when set), the fibres between NE pairs (own direction, one entry per
// asked pair that has fibres, any caller; a failed table read answered with
// its code), and the fibre-data sync
// request posting event 0x29000 with its three values (both back ends).
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "AsnCodec.h"
#include "AsnFiberQuery.h"
#include "FiberDBAccess.h"
#include "FiberQueryEvents.h"
#include "LinkweaveDbEnv.h"
#include "LinkweaveTestEnv.h"
#include "LinkweaveUsers.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TEEventHandler.h"
#include "TEEventMgr.h"
#include "TestDatabase.h"
#include "ZetoKeyStore.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qinventoryfiber.h"

namespace {

using lwtest::Exec;

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

constexpr unsigned long kNetFilter = 5658198, kBetween = 11534927, kSync = 2172732;

using lwtest::Call;

class SyncWitness : public TEEventHandler {
 public:
  int ReceiveEvent(unsigned long id, unsigned long, TEEventParam* param) override {
    auto* p = dynamic_cast<TNFiberInfoEventParam*>(param);
    std::lock_guard<std::mutex> l(m_mutex);
    if (id == FIBER_INFO_SYNC_EVENT && p != nullptr)
      m_seen.push_back(std::to_string(p->m_uiFiberType) + "/" + std::to_string(p->m_uiProcID) + "/" +
                       std::to_string(p->m_uiUserID));
    return 0;
  }
  std::vector<std::string> Wait() {
    for (int i = 0; i < 300; ++i) {
      {
        std::lock_guard<std::mutex> l(m_mutex);
        if (!m_seen.empty()) return m_seen;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_seen;
};

class NbiQueries : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!lwtest::StartCommandTest(GetParam(), m_dir)) return;
    uint32_t id = 0;
    ZetoSecUser u;
    const std::string name = "nbi-" + GetParam();
    if (ZetoGetSecStore().FindUser(name, u) == 0)
      id = u.userId;
    else
      ASSERT_EQ(0, ZetoGetSecStore().AddUser(name, id));
    ASSERT_EQ(0, ZETOsm::IssueToken(id, "10.1.2.3", 3600, m_token));
    // 1: NE1 -> NE2 (no shelf at the source), 2: NE2 -> NE1, 3: NE2 -> NE3.
    m_fibers = {Fiber(1, TNCPPortIndex(0, 0x300001, -1, 1, -1, 1), TNCPPortIndex(0, 0x300002, 2, 3, 1, 4, "c")),
                Fiber(2, TNCPPortIndex(0, 0x300002, 1, 1, -1, 2), TNCPPortIndex(0, 0x300001, 1, 1, -1, 2)),
                Fiber(3, TNCPPortIndex(0, 0x300002, 1, 2, -1, 3), TNCPPortIndex(0, 0x300003, 1, 2, -1, 3))};
    for (const TELinkweave& f : m_fibers) ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(f));
    ASSERT_EQ(0u, pSDHDataManager->LoadRecords(m_fibers, {}));
  }
  void TearDown() override {
    pSDHDataManager->LoadRecords({}, {});
    ZetoKeyStore::Instance().SetPath("");
  }
  static TELinkweave Fiber(int id, TNCPPortIndex src, TNCPPortIndex snk) {
    TELinkweave f;
    f.m_iFiberID = id;
    f.m_strName = "F" + std::to_string(id);
    f.m_strUniqueID = "u" + std::to_string(id);
    f.SetSrcPort(src);
    f.SetSnkPort(snk);
    f.m_strSrcFDN = "NE=" + std::to_string(src.m_ulNeID) + ",S=" + std::to_string(src.m_ulSlotID) + ",PP=||" +
                    std::to_string(src.m_ulPortID);
    return f;
  }
  std::vector<std::string> Between(const std::vector<std::pair<long, long>>& pairs, long& ret,
                                   const std::string& token) {
    asnfiber::AsnSpecFiberInfoReq req;
    req.userID = 1;
    for (const auto& p : pairs) {
      asnfiber::AsnFiberNodePair* n = req.nodePairVector.Append();
      n->srcNEID = p.first;
      n->dstNEID = p.second;
    }
    asnfiber::AsnSpecFiberInfoRsp rsp;
    EXPECT_EQ(0u, Call(kBetween, req, token, rsp));
    ret = rsp.errorCode->retCode.get() != nullptr ? static_cast<long>(*rsp.errorCode->retCode.get()) : -1;
    std::vector<std::string> out;
    for (const asnfiber::AsnNodeFiberInfo& n : rsp.fiberVector) {
      std::string s = std::to_string(n.srcNEID.Value() & 0xF) + "," + std::to_string(n.dstNEID.Value() & 0xF) + ":";
      for (const asnfiber::AsnOneFiberInfo& i : n.nodeFiberVector)
        s += " " + std::to_string(i.srcNe.Value() & 0xF) + ">" + std::to_string(i.dstNe.Value() & 0xF) + "/p" +
             std::to_string(i.srcPortID.Value());
      out.push_back(s);
    }
    return out;
  }

  tolva_test::TempDir m_dir;
  std::string m_token;
  std::vector<TELinkweave> m_fibers;
};

TEST_P(NbiQueries, FilteredQueryInTheInventoryForm) {
  qinventoryfiber::QAsnQueryFiberReq req;
  req.userID = 1;
  qinventoryfiber::QAsnGetFiberInfoRsp rsp;
  ASSERT_EQ(0u, Call(kNetFilter, req, m_token, rsp));
  EXPECT_EQ(0, static_cast<long long>(rsp.result->result));
  ASSERT_EQ(3u, rsp.fiberInfoList.Count());
  const qinventoryfiber::QAsnFiberInfo& f1 = *rsp.fiberInfoList.At(0);
  EXPECT_EQ(1, f1.fiberPhyID.Value());
  EXPECT_EQ("u1", f1.fiberUniqueID.str());
  EXPECT_EQ(nullptr, f1.srcPort->shelfID.get());
  EXPECT_EQ(nullptr, f1.srcPort->cliname.get());
  ASSERT_NE(nullptr, f1.snkPort->shelfID.get());
  EXPECT_EQ(2, static_cast<long long>(*f1.snkPort->shelfID.get()));
  EXPECT_EQ(1, static_cast<long long>(*f1.snkPort->subSlotID.get()));
  EXPECT_EQ("c", f1.snkPort->cliname.get()->str());
  ASSERT_NE(nullptr, f1.poSrcPortFDN.get());
  EXPECT_EQ("NE=3145729,S=1,PP=||1", f1.poSrcPortFDN.get()->strFDN.str());
  EXPECT_EQ(0x300001, f1.poSrcPortFDN.get()->neID.Value());
  // A filter by name narrows it.
  qinventoryfiber::QAsnQueryFiberReq named;
  named.userID = 1;
  *named.fiberFilter.GetOrCreate()->fiberName.GetOrCreate() = "F3";
  qinventoryfiber::QAsnGetFiberInfoRsp namedRsp;
  ASSERT_EQ(0u, Call(kNetFilter, named, m_token, namedRsp));
  ASSERT_EQ(1u, namedRsp.fiberInfoList.Count());
  EXPECT_EQ(3, namedRsp.fiberInfoList.At(0)->fiberPhyID.Value());
  // A token that is not valid gets nothing.
  qinventoryfiber::QAsnGetFiberInfoRsp none;
  ASSERT_EQ(0u, Call(kNetFilter, req, "not-a-token", none));
  EXPECT_EQ(0u, none.fiberInfoList.Count());
  // A table that cannot be read: no fibres, and the read's failure answered
  // (not an empty success).
  Exec("drop table InventoryDB..tFiber");
  qinventoryfiber::QAsnGetFiberInfoRsp failed;
  ASSERT_EQ(0u, Call(kNetFilter, req, m_token, failed));
  EXPECT_NE(0, static_cast<long long>(failed.result->result));
  EXPECT_EQ(0u, failed.fiberInfoList.Count());
  ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
}

TEST_P(NbiQueries, FibresBetweenNEPairs) {
  struct Case {
    std::vector<std::pair<long, long>> pairs;
    std::vector<std::string> want;
  };
  for (const Case& c : std::vector<Case>{
           // Both directions asked: each fibre under its own direction.
           {{{0x300001, 0x300002}, {0x300002, 0x300001}}, {"1,2: 1>2/p1", "2,1: 2>1/p2"}},
           // Only (2, 1): both fibres under it, each in its own direction.
           {{{0x300002, 0x300001}}, {"2,1: 1>2/p1 2>1/p2"}},
           // Asked twice: one entry; a pair without fibres: none.
           {{{0x300003, 0x300002}, {0x300003, 0x300002}, {0x300001, 0x300003}}, {"3,2: 2>3/p3"}},
           {{}, {}},
       }) {
    long ret = -1;
    EXPECT_EQ(c.want, Between(c.pairs, ret, m_token));
    EXPECT_EQ(0, ret);
  }
  // A read of the fibre table: answered whatever the token.
  long ret = -1;
  EXPECT_EQ((std::vector<std::string>{"1,2: 1>2/p1 2>1/p2"}), Between({{0x300001, 0x300002}}, ret, "not-a-token"));
  EXPECT_EQ(0, ret);
}

TEST_P(NbiQueries, SyncRequestPostsTheEvent) {
  SyncWitness w;
  TEEventMgr::Instance()->SubscibeEvent(&w, FIBER_INFO_SYNC_EVENT, 8, 0);
  qinventoryfiber::QAsnSyncFiberDataReq req;
  req.userID = 5;
  req.procID = 3001;
  req.fiberType = 313;
  qinventoryfiber::QAsnSyncFiberDataRsp rsp;
  ASSERT_EQ(0u, Call(kSync, req, m_token, rsp));
  EXPECT_EQ(3001, rsp.procID.Value());
  EXPECT_EQ(0, static_cast<long long>(rsp.errInfo->result));
  EXPECT_EQ((std::vector<std::string>{"313/3001/5"}), w.Wait());
  TEEventMgr::Instance()->UnSubscibeEvent(&w, 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, NbiQueries, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
