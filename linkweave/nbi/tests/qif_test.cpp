// The QIF fibre commands sent to this process over a private NATS server
// (JetStream), against the host inventory module on both back ends and the
// stand-in management centre and NE manager: bulk creation with and without
// the ends' full information, deletion by unique id and ends (fibres not
// found are reported, never dropped), the northbound queries, the port use
// state and the attribute change.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "DaoSession.h"
#include "FiberDBAccess.h"
#include "FiberQif.h"
#include "Fiber_TypeMapping.h"
#include "FibreRecords.h"
#include "HostInvStore.h"
#include "LinkweaveDbEnv.h"
#include "LinkweavePeers.h"
#include "LinkweaveTestEnv.h"
#include "LinkweaveUsers.h"
#include "MantlePaths.h"
#include "ModuleMgr.h"
#include "SDHDataManager.h"
#include "StandInSuite.h"
#include "SysConfReader.h"
#include "TNFiberAdapter.h"
#include "TEOperErrorLogIF.h"
#include "TNSDHDataMgrIF.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "VUDOMutexOperNE.h"
#include "VirtualFiberConf.h"
#include "ZetoAppMgr.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "ZetoProcessLog.h"
#include "ZetoSecStore.h"
#include "ZetoTaskMgr.h"
#include "qcommon.h"
#include "qinventoryfiber.h"
#include "qinventoryport.h"

using namespace std::chrono_literals;

namespace {

using lwtest::Exec;

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

constexpr uint16_t kSelf = 9491;
constexpr unsigned long kNeA = 3145729, kNeB = 3145730;
constexpr unsigned long kNode = 0x200001;  // not an NE

const std::string kNetwork = lwtest::TwoAdmNetwork(6);

long long Rows() { return lwtest::CountOf("select count(*) from InventoryDB..tFiber"); }

// Sends the command to this process and decodes the answer; the command's
// error code (0xFFFFFFFF without an answer).
uint32_t Call(unsigned long code, const AsnType& req, AsnType& rsp, const std::string& token = "") {
  return lwtest::CallProcess(kSelf, code, req, rsp, 60, token);
}

void PutPort(qcommon::QAsnPortIndex& p, unsigned long ne, unsigned long port, bool cli = true) {
  p.oneID = 0;
  p.neID = static_cast<int>(ne);
  p.slotID = 1;
  p.portID = static_cast<int>(port);
  if (cli) *p.cliname.GetOrCreate() = "P" + std::to_string(port);
}

// A requested fibre from port `a` of NE A to port `b` of NE B.
void AddFiber(qinventoryfiber::QAsnFiberInfoList& list, int id, const std::string& unique, unsigned long srcNe,
              unsigned long a, unsigned long snkNe, unsigned long b, int direction = 1) {
  qinventoryfiber::QAsnFiberInfo* f = list.Append();
  f->fiberPhyID = id;
  f->fiberUniqueID = unique;
  f->name = "Q" + std::to_string(id);
  f->type = 310;
  f->direction = direction;
  PutPort(*f->srcPort, srcNe, a);
  PutPort(*f->snkPort, snkNe, b);
}

std::vector<std::string> Entries(const qcommon::QAsnErrInfoReturn& r) {
  std::vector<std::string> out;
  if (!r.errList) return out;
  for (const qcommon::QAsnErrInfo& e : *r.errList.get()) {
    std::string id;
    for (const AsnTinyInt& i : e.objID) id += (id.empty() ? "" : ",") + std::to_string(i.Value());
    char code[16];
    std::snprintf(code, sizeof code, "%x", static_cast<unsigned>(e.errCode.Value()));
    out.push_back(id + ":" + code + ":" + (e.strOperDesc ? e.strOperDesc.get()->str() : std::string()));
  }
  return out;
}

class Qif : public lwtest::StandInSuite<> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NO_FATAL_FAILURE(StartNats());
    tolva_test::WriteFile(s_dir->File("script.json"),
                          R"({"boards": [{"neID": 3145729, "slot": 1, "type": 101, "name": "SL", "typeName": "SLT",
                                          "domains": [1]},
                                         {"neID": 3145730, "slot": 1, "type": 101, "name": "SL", "domains": [1]}]})");
    ASSERT_NO_FATAL_FAILURE(StartNemgrPeers({{"nemgr", 2301}}));
    ASSERT_NO_FATAL_FAILURE(StartMc({{kNeA, 2301, s_handles[0]}, {kNeB, 2301, s_handles[0]}}));
    ASSERT_NO_FATAL_FAILURE(JoinAs(kSelf, {{8, 3}, {246, 2}}));
    ASSERT_NE(nullptr, ModuleMgr::Instance()->LoadModuleByName("FiberInventAccess", 0));
  }

  void SetUp() override {
    if (!lwtest::LoadBackendWithNats(GetParam(), s_nats->Url(), *s_dir)) return;
    ASSERT_NO_FATAL_FAILURE(lwtest::EmptyInventory({"tbl_Reg_TypeInfo"}));
    ASSERT_NO_FATAL_FAILURE(lwtest::LoadNetwork(kNetwork));
    ASSERT_NO_FATAL_FAILURE(StartFibreCache(1));
    TNFiberAdapter::Init();
    TNFiberAdapter::Release();
  }

  static TELinkweave Stored(int id, unsigned long srcNe, unsigned long a, unsigned long snkNe, unsigned long b,
                            unsigned char dir = 1) {
    TELinkweave f = lwtest::PortFibre(id, srcNe, a, snkNe, b);
    f.m_ucDirection = dir;
    f.m_iLevel = 16;
    return f;
  }
  static void Store(const std::vector<TELinkweave>& fibers) {
    ASSERT_EQ(0u, TNFiberDBAccess::CreateBatchFiber(std::list<TELinkweave>(fibers.begin(), fibers.end())));
    ASSERT_EQ(0u, SDHDataManager::Instance()->LoadRecords(fibers, {}));
    SDHDataManager::Instance()->FiberIdSequence().Set(100);
  }
};

TEST_P(Qif, CreateWithAndWithoutFullInformation) {
  // A refused token: nothing is created, the answer carries the refusal.
  qinventoryfiber::QAsnCreateFibersReq refused;
  refused.operateOn = 1;
  AddFiber(refused.fiberInfoList, 7, "", kNeA, 5, kNeB, 5);
  qcommon::QAsnErrInfoReturn untouched;
  ASSERT_EQ(0u, Call(2621583, refused, untouched, "not-a-token"));
  EXPECT_EQ(0x42005079, untouched.result.Value());
  EXPECT_FALSE(untouched.errList);
  EXPECT_EQ(0, Rows());

  // Two good fibres and one on an NE nobody knows.
  qinventoryfiber::QAsnCreateFibersReq req;
  req.operateOn = 1;
  AddFiber(req.fiberInfoList, 11, "", kNeA, 1, kNeB, 1);
  AddFiber(req.fiberInfoList, 12, "", kNeA, 2, kNeB, 2);
  AddFiber(req.fiberInfoList, 13, "", 3145799, 3, kNeB, 3);
  qcommon::QAsnErrInfoReturn rsp;
  ASSERT_EQ(0u, Call(2621583, req, rsp));
  EXPECT_EQ(2, Rows());
  const std::vector<std::string> entries = Entries(rsp);
  ASSERT_EQ(1u, entries.size()) << ::testing::PrintToString(entries);
  EXPECT_EQ(0u, entries[0].find("13:"));
  EXPECT_EQ(2u, SDHDataManager::Instance()->GetFiberCount());

  // The NM form: the created fibre comes back with its NEs, boards and ports.
  qinventoryfiber::QAsnCreateFibersReq nm;
  nm.operateOn = 1;
  AddFiber(nm.fiberInfoList, 21, "", kNeA, 4, kNeB, 4);
  AddFiber(nm.fiberInfoList, 22, "", 3145799, 4, kNeB, 6);
  qinventoryfiber::QAsnNMCreateFibersRsp full;
  ASSERT_EQ(0u, Call(11537777, nm, full));
  EXPECT_EQ(3, Rows());
  ASSERT_TRUE(full.succFiberInfoList);
  ASSERT_EQ(1u, full.succFiberInfoList.get()->size());
  const qinventoryfiber::QAsnFiberFullInfo& f = *full.succFiberInfoList.get()->First();
  EXPECT_EQ("Q21", f.fiberInfo->name.str());
  ASSERT_TRUE(f.srcNEInfo && f.snkNEInfo && f.srcCPInfo && f.srcPortInfo && f.snkPortInfo);
  EXPECT_EQ(static_cast<int>(kNeA), f.srcNEInfo.get()->neID.Value());
  EXPECT_EQ("A", f.srcNEInfo.get()->name.str());
  EXPECT_EQ("B", f.snkNEInfo.get()->name.str());
  EXPECT_EQ(1, f.srcCPInfo.get()->cpIndex->slotID.Value());
  EXPECT_EQ(4, f.srcPortInfo.get()->portIndex->portID.Value());
  EXPECT_EQ(static_cast<int>(kNeB), f.snkPortInfo.get()->portIndex->neID.Value());
  // The failed one is named by its key ids and unique string.
  ASSERT_EQ(1u, Entries(*full.result).size());

  // By input link (11535585): a refused token gets no answer fields and
  // creates nothing.
  qinventoryfiber::QAsnCreateFibersReq noToken;
  noToken.operateOn = 1;
  AddFiber(noToken.fiberInfoList, 33, "", kNeA, 7, kNeB, 7);
  qinventoryfiber::QAsnCreateFibersByInputLinkRsp unanswered;
  ASSERT_EQ(0u, Call(11535585, noToken, unanswered, "not-a-token"));
  EXPECT_EQ(0, unanswered.result->result.Value());
  EXPECT_FALSE(unanswered.result->errList);
  EXPECT_FALSE(unanswered.fiberIDList);
  EXPECT_EQ(3, Rows());

  // By input link: the ids of the created fibres come back.
  qinventoryfiber::QAsnCreateFibersReq byLink;
  byLink.operateOn = 1;
  AddFiber(byLink.fiberInfoList, 31, "", kNeA, 3, kNeB, 3);
  AddFiber(byLink.fiberInfoList, 32, "", 3145799, 5, kNeB, 5);
  qinventoryfiber::QAsnCreateFibersByInputLinkRsp linked;
  ASSERT_EQ(0u, Call(11535585, byLink, linked));
  EXPECT_EQ(4, Rows()) << ::testing::PrintToString(Entries(*linked.result));
  ASSERT_TRUE(linked.fiberIDList);
  ASSERT_EQ(1u, linked.fiberIDList.get()->size());
  TELinkweave stored;
  EXPECT_EQ(0u, TNSDHDataMgrIF::GetFiberbyID(
                    static_cast<int>(static_cast<long long>(*linked.fiberIDList.get()->First())), stored));
  EXPECT_EQ("Q31", stored.m_strName);
  EXPECT_EQ(1u, Entries(*linked.result).size());
}

TEST_P(Qif, DeleteReportsFibresNotFoundNextToTheDeletedOnes) {
  Store({Stored(1, kNeA, 1, kNeB, 1), Stored(2, kNeA, 2, kNeB, 2), Stored(3, kNeA, 3, kNeB, 3, 2)});
  qinventoryfiber::QAsnCreateFibersReq req;
  req.operateOn = 1;
  AddFiber(req.fiberInfoList, 501, "u1", kNeA, 1, kNeB, 1);     // by its ends
  AddFiber(req.fiberInfoList, 502, "u2", kNeB, 2, kNeA, 2);     // reversed, bidirectional: the same fibre
  AddFiber(req.fiberInfoList, 503, "u3", kNeB, 3, kNeA, 3, 2);  // reversed, one-way: another fibre
  AddFiber(req.fiberInfoList, 504, "u9", kNeA, 6, kNeB, 6);     // nothing there
  qcommon::QAsnErrInfoReturn rsp;
  ASSERT_EQ(0u, Call(2621584, req, rsp));
  EXPECT_EQ(static_cast<int>(0x42008121), rsp.result.Value());
  EXPECT_EQ((std::vector<std::string>{"503:4200812e:u3", "504:4200812e:u9"}), Entries(rsp));
  EXPECT_EQ(1, Rows());
  EXPECT_EQ(1u, SDHDataManager::Instance()->GetFiberCount());

  // Another operation holds NE A: refused as a whole, nothing deleted; with
  // the request's mutex flag the guard is not taken.
  qinventoryfiber::QAsnCreateFibersReq busy;
  busy.operateOn = 1;
  AddFiber(busy.fiberInfoList, 701, "u3", kNeA, 3, kNeB, 3, 2);
  {
    VUDO_util::TEMutexOperNEGuard other({kNeA}, true);
    ASSERT_EQ(0u, other.GetErrorCode());
    qcommon::QAsnErrInfoReturn refused;
    ASSERT_EQ(0u, Call(2621584, busy, refused));
    EXPECT_EQ(static_cast<int>(VUDO_util::VUDO_ERR_NE_IN_OPERATION), refused.result.Value());
    EXPECT_FALSE(refused.errList);
    EXPECT_EQ(1, Rows());
    *busy.mutexFlag.GetOrCreate() = 1;
    qcommon::QAsnErrInfoReturn unguarded;
    ASSERT_EQ(0u, Call(2621584, busy, unguarded));
    EXPECT_EQ(0, unguarded.result.Value());
    EXPECT_EQ(0, Rows());
  }
  Store({Stored(3, kNeA, 3, kNeB, 3, 2)});

  // Only fibres that are not there: every one reported, nothing deleted.
  qinventoryfiber::QAsnCreateFibersReq none;
  none.operateOn = 1;
  AddFiber(none.fiberInfoList, 601, "x1", kNeA, 5, kNeB, 5);
  qcommon::QAsnErrInfoReturn all;
  ASSERT_EQ(0u, Call(2621584, none, all));
  EXPECT_EQ(static_cast<int>(0x42008120), all.result.Value());
  EXPECT_EQ((std::vector<std::string>{"601:4200812e:x1"}), Entries(all));
  EXPECT_EQ(1, Rows());
}

TEST_P(Qif, QueriesReadTheCache) {
  TELinkweave toNode = Stored(4, kNeA, 4, kNode, 1);
  toNode.m_usType = 311;
  Store({Stored(1, kNeA, 1, kNeB, 1), Stored(2, kNeA, 2, kNeB, 2, 2), Stored(3, kNeB, 3, kNeA, 3), toNode});

  // By unique id: the known one found, the unknown one listed.
  qinventoryfiber::QAsnGetFiberLinkInfoReq byId;
  *byId.fiberIDList.Append() = std::string("u2");
  *byId.fiberIDList.Append() = std::string("nope");
  qinventoryfiber::QAsnGetFiberLinkInfoRsp found;
  ASSERT_EQ(0u, Call(2621481, byId, found));
  ASSERT_EQ(1u, found.fiberInfoList.size());
  EXPECT_EQ("F2", found.fiberInfoList.First()->name.str());
  EXPECT_EQ(static_cast<int>(0x4200812E), found.result->result.Value());
  ASSERT_TRUE(found.result->errList);
  EXPECT_EQ("nope", found.result->errList.get()->First()->objName.get()->str());
  qinventoryfiber::QAsnGetFiberLinkInfoRsp every;
  ASSERT_EQ(0u, Call(2621481, qinventoryfiber::QAsnGetFiberLinkInfoReq(), every));
  EXPECT_EQ(4u, every.fiberInfoList.size());

  // Fibre ids by NE and port: never a fibre with an end below the NE ids.
  struct IdCase {
    long ne, slot, port;
    std::vector<std::string> ids;
  };
  for (const IdCase& c : std::vector<IdCase>{{0, 0, 0, {"u1", "u2", "u3"}},
                                             {static_cast<long>(kNeA), 0, 0, {"u1", "u2", "u3"}},
                                             {static_cast<long>(kNeA), 1, 3, {"u3"}},
                                             {static_cast<long>(kNeB), 1, 2, {"u2"}}}) {
    qinventoryfiber::QAsnGetFiberIDReq req;
    req.neID = static_cast<int>(c.ne);
    req.slotID = static_cast<int>(c.slot);
    req.portID = static_cast<int>(c.port);
    qinventoryfiber::QAsnGetFiberIDRsp rsp;
    ASSERT_EQ(0u, Call(2621544, req, rsp));
    std::vector<std::string> ids;
    for (const AsnOcts& o : rsp.fiberIDList) ids.push_back(o.str());
    EXPECT_EQ(c.ids, ids) << c.ne << "/" << c.slot << "/" << c.port;
    EXPECT_TRUE(rsp.result->isSuccess);
  }

  // Counts per NE, in request order, 0 for an NE without fibres.
  qinventoryfiber::QAsnGetFiberStatisticReq count;
  for (unsigned long ne : {kNeB, kNeA, 3145790ul}) *count.neIDList.Append() = static_cast<int>(ne);
  qinventoryfiber::QAsnGetFiberStatisticRsp counts;
  ASSERT_EQ(0u, Call(2621853, count, counts));
  std::vector<long long> n;
  for (const qinventoryfiber::QAsnFiberStatistic& s : counts.fiberStatisticList) n.push_back(s.fiberCount.Value());
  EXPECT_EQ((std::vector<long long>{3, 4, 0}), n);

  // A/Z ports in either orientation when asked so.
  qinventoryfiber::QAsnGetFiberInfoReq az;
  qinventoryfiber::QAsnSrcSnkInfo* s = az.srcSnkInfoList.Append();
  s->direct = 1;
  PutPort(*s->src, kNeB, 1);
  PutPort(*s->snk, kNeA, 1);
  qinventoryfiber::QAsnGetFiberInfoRsp azRsp;
  ASSERT_EQ(0u, Call(2752554, az, azRsp));
  ASSERT_EQ(1u, azRsp.fiberInfoList.size());
  EXPECT_EQ("F1", azRsp.fiberInfoList.First()->name.str());

  // Ids of given fibres: a one-way fibre does not match crossed ends.
  qinventoryfiber::QAsnGetFiberIDListReq idList;
  AddFiber(idList.fiberList, 0, "", kNeB, 1, kNeA, 1);     // crossed, bidirectional: fibre 1
  AddFiber(idList.fiberList, 0, "", kNeB, 2, kNeA, 2, 2);  // crossed, one-way: nothing
  AddFiber(idList.fiberList, 0, "", kNeB, 3, kNeA, 3);     // as stored: fibre 3
  qinventoryfiber::QAsnGetFiberIDListRsp idRsp;
  ASSERT_EQ(0u, Call(2621526, idList, idRsp));
  std::vector<int> trail;
  for (const AsnTinyInt& i : idRsp.trailIDList) trail.push_back(i.Value());
  EXPECT_EQ((std::vector<int>{1, 3}), trail);
  // The ids are read without a token check: a refused token gets them too.
  qinventoryfiber::QAsnGetFiberIDListRsp anyCaller;
  ASSERT_EQ(0u, Call(2621526, idList, anyCaller, "not-a-token"));
  trail.clear();
  for (const AsnTinyInt& i : anyCaller.trailIDList) trail.push_back(i.Value());
  EXPECT_EQ((std::vector<int>{1, 3}), trail);

  // Opposite ends, ordered by port.
  qinventoryfiber::QAsnGetFiberOppositeReq opp;
  for (unsigned long p : {3ul, 1ul}) {
    qinventoryfiber::QAsnFiberPort* fp = opp.fiberPortList.Append();
    PutPort(*fp->portIndex, kNeA, p, false);
    fp->isSrc = 1;
  }
  qinventoryfiber::QAsnGetFiberOppositeRsp oppRsp;
  ASSERT_EQ(0u, Call(2621831, opp, oppRsp));
  ASSERT_TRUE(oppRsp.oppositePortList);
  std::vector<std::string> pairs;
  for (const qinventoryfiber::QAsnFiberOppositePort& o : *oppRsp.oppositePortList.get())
    pairs.push_back(std::to_string(o.fiberPort->portID.Value()) + ">" + std::to_string(o.oppositePort->neID.Value()) +
                    ":" + std::to_string(o.oppositePort->portID.Value()));
  // Fibre 3 ends on A:3 and is bidirectional: its source B:3 is the opposite.
  EXPECT_EQ((std::vector<std::string>{"1>3145730:1", "3>3145730:3"}), pairs);

  // The fibres of NEs, and all of them.
  qinventoryfiber::QAsnQueryFiberForNEReq forNe;
  *forNe.neIDList.Append() = static_cast<int>(kNeB);
  qinventoryfiber::QAsnGetFiberLinkInfoRsp forNeRsp;
  ASSERT_EQ(0u, Call(2621525, forNe, forNeRsp));
  EXPECT_EQ(3u, forNeRsp.fiberInfoList.size());
  qinventoryfiber::QAsnGetFiberLinkInfoRsp mml;
  ASSERT_EQ(0u, Call(2621482, qinventoryfiber::QAsnGetFiberLinkInfoReq(), mml));
  EXPECT_EQ(4u, mml.fiberInfoList.size());
  EXPECT_EQ(0, mml.result->result.Value());
  qinventoryfiber::AsnNetGetAllFiberInfoRsp allRsp;
  ASSERT_EQ(0u, Call(2621499, qinventoryfiber::AsnNetGetAllFiberInfoReq(), allRsp));
  EXPECT_EQ(4u, allRsp.fiberInfolist.size());
}

// The process's operation-error log, counting the operations begun and
// ended and answering a result of its own when one is set.
class CountingErrorLog : public VUDO_util::TEOperErrorLogIF {
 public:
  void Begin() override {
    ++begun;
    TEOperErrorLogIF::Begin();
  }
  void End() override {
    ++ended;
    TEOperErrorLogIF::End();
  }
  uint32_t GetResult(bool* hasResult) const override {
    const uint32_t r = TEOperErrorLogIF::GetResult(hasResult);
    return r == 0 && hasResult != nullptr && *hasResult ? 0x4200abcd : r;
  }
  std::atomic<int> begun{0}, ended{0};
};

// The queries that answer through the operation-error log begin and end the
// process's log on their task and fill their result from it (this one
// turns a set result of 0 into 0x4200abcd).
TEST_P(Qif, QueriesAnswerThroughTheProcesssErrorLog) {
  Store({Stored(1, kNeA, 1, kNeB, 1)});
  CountingErrorLog counting;
  VUDO_util::TEOperErrorLogIF* const before = VUDO_util::TEOperErrorLogIF::SetInstance(&counting);
  qinventoryfiber::QAsnGetFiberLinkInfoRsp mml;
  const uint32_t mmlCall = Call(2621482, qinventoryfiber::QAsnGetFiberLinkInfoReq(), mml);
  qinventoryfiber::QAsnQueryFiberForNEReq forNe;
  *forNe.neIDList.Append() = static_cast<int>(kNeB);
  qinventoryfiber::QAsnGetFiberLinkInfoRsp forNeRsp;
  const uint32_t forNeCall = Call(2621525, forNe, forNeRsp);
  qinventoryfiber::QAsnGetFiberIDListReq idList;
  AddFiber(idList.fiberList, 0, "", kNeA, 1, kNeB, 1);
  qinventoryfiber::QAsnGetFiberIDListRsp idRsp;
  const uint32_t idCall = Call(2621526, idList, idRsp);
  qinventoryfiber::QAsnGetFiberInfoReq az;
  qinventoryfiber::QAsnSrcSnkInfo* s = az.srcSnkInfoList.Append();
  PutPort(*s->src, kNeA, 1);
  PutPort(*s->snk, kNeB, 1);
  qinventoryfiber::QAsnGetFiberInfoRsp azRsp;
  const uint32_t azCall = Call(2752554, az, azRsp);
  qinventoryport::QAsnGetPortUseStateReq use;
  PutPort(*use.portIndexList.Append(), kNeA, 1);
  qinventoryport::QAsnGetPortUseStateRsp useRsp;
  const uint32_t useCall = Call(2621543, use, useRsp);
  VUDO_util::TEOperErrorLogIF::SetInstance(before);
  ASSERT_EQ(0u, mmlCall);
  ASSERT_EQ(0u, forNeCall);
  ASSERT_EQ(0u, idCall);
  ASSERT_EQ(0u, azCall);
  ASSERT_EQ(0u, useCall);
  EXPECT_EQ(5, counting.begun.load());
  EXPECT_EQ(5, counting.ended.load());
  EXPECT_EQ(1u, mml.fiberInfoList.size());
  EXPECT_EQ(static_cast<int>(0x4200abcd), mml.result->result.Value());
  EXPECT_EQ(static_cast<int>(0x4200abcd), forNeRsp.result->result.Value());
  EXPECT_EQ(1u, idRsp.trailIDList.size());
  EXPECT_EQ(1u, azRsp.fiberInfoList.size());
  EXPECT_EQ(1u, useRsp.portUseStateList.size());
  EXPECT_EQ(static_cast<int>(0x4200abcd), useRsp.result->result.Value());
}

TEST_P(Qif, PortUseStateSortedOnceWithBoardsExpanded) {
  Store({Stored(1, kNeA, 2, kNeB, 2)});
  qinventoryport::QAsnGetPortUseStateReq req;
  PutPort(*req.portIndexList.Append(), kNeA, 2);
  PutPort(*req.portIndexList.Append(), kNeA, 5);
  PutPort(*req.portIndexList.Append(), kNeA, 2);  // twice
  qcommon::QAsnPortIndex* board = req.portIndexList.Append();
  PutPort(*board, kNeB, 0, false);  // the whole board of B
  qinventoryport::QAsnGetPortUseStateRsp rsp;
  ASSERT_EQ(0u, Call(2621543, req, rsp));
  EXPECT_EQ(0, rsp.result->result.Value());
  std::vector<std::string> ports;
  for (const qinventoryport::QAsnPortUseState& s : rsp.portUseStateList) {
    EXPECT_EQ(0, s.portIndex->oneID.Value());
    ports.push_back(std::to_string(s.portIndex->neID.Value() - 3145728) + ":" +
                    std::to_string(s.portIndex->portID.Value()));
  }
  EXPECT_EQ((std::vector<std::string>{"1:2", "1:5", "2:1", "2:2", "2:3", "2:4", "2:5", "2:6"}), ports);
}

TEST_P(Qif, AttributeChangeByUniqueId) {
  Store({Stored(1, kNeA, 1, kNeB, 1)});
  qinventoryfiber::QAsnSetFiberInfoReq req;
  req.attrTemplate.GetOrCreate()->name.GetOrCreate();
  req.attrTemplate.GetOrCreate()->memo.GetOrCreate();
  req.fiberInfo->fiberUniqueID = std::string("u1");
  req.fiberInfo->name = std::string("renamed");
  qcommon::QAsnNameAndValueString* memo = req.fiberInfo->exAttribList.GetOrCreate()->Append();
  memo->name = std::string("Memo");
  memo->value = std::string("a note");
  qcommon::QAsnSingleReturn rsp;
  ASSERT_EQ(0u, Call(3276800, req, rsp));
  EXPECT_TRUE(rsp.isSuccess);
  TELinkweave f;
  ASSERT_EQ(0u, TNSDHDataMgrIF::GetFiberbyID(1, f));
  EXPECT_EQ("renamed", f.m_strName);
  EXPECT_EQ("a note", f.m_strMemo);

  // No fibre carries the unique id.
  req.fiberInfo->fiberUniqueID = std::string("u77");
  qcommon::QAsnSingleReturn unknown;
  ASSERT_EQ(0u, Call(3276800, req, unknown));
  EXPECT_FALSE(unknown.isSuccess);
  ASSERT_TRUE(unknown.retCode);
  EXPECT_EQ(static_cast<int>(0x41017333), unknown.retCode.get()->Value());

  // A template naming nothing that is copied: refused, the answer untouched.
  qinventoryfiber::QAsnSetFiberInfoReq weightOnly;
  weightOnly.attrTemplate.GetOrCreate()->weight.GetOrCreate();
  weightOnly.fiberInfo->fiberUniqueID = std::string("u1");
  qcommon::QAsnSingleReturn refused;
  ASSERT_EQ(0u, Call(3276800, weightOnly, refused));
  EXPECT_FALSE(refused.retCode);
}

// The northbound change runs as the system: a user's request changes the
// fibre and writes no operation log of the change.
TEST_P(Qif, AttributeChangeWritesNoOperationLog) {
  Store({Stored(1, kNeA, 1, kNeB, 1)});
  ZetoKeyStore::Instance().SetPath(s_dir->File("keys/tolva.key"));
  ASSERT_TRUE(lwtest::InstallCommandTables());
  const std::string token = lwtest::FibreUser("qif-set-" + GetParam(), true, {kNeA, kNeB});
  auto logsOf = [](const std::string& name) {
    std::vector<ZetoAuditRecord> audit;
    EXPECT_EQ(0, ZetoGetSecStore().ReadAudit(100000, audit));
    size_t n = 0;
    for (const ZetoAuditRecord& a : audit)
      if (a.detail.find(name) != std::string::npos || a.operateObject.find(name) != std::string::npos) ++n;
    return n;
  };
  const size_t before = logsOf("qif-renamed");
  qinventoryfiber::QAsnSetFiberInfoReq req;
  req.attrTemplate.GetOrCreate()->name.GetOrCreate();
  req.fiberInfo->fiberUniqueID = std::string("u1");
  req.fiberInfo->name = std::string("qif-renamed");
  qcommon::QAsnSingleReturn rsp;
  ASSERT_EQ(0u, lwtest::Call(3276800, req, token, rsp, 60, kSelf));  // from the token's terminal
  EXPECT_TRUE(rsp.isSuccess) << (rsp.retCode ? rsp.retCode.get()->Value() : -1);
  TELinkweave f;
  ASSERT_EQ(0u, TNSDHDataMgrIF::GetFiberbyID(1, f));
  EXPECT_EQ("qif-renamed", f.m_strName);
  EXPECT_EQ(before, logsOf("qif-renamed"));
  ZetoKeyStore::Instance().SetPath("");
}

// The process log's lines, caught while a test installs the hooks.
std::mutex g_logMutex;
std::vector<std::string> g_log;
void CatchLine(int, const std::string& text, const char*, const char*, int) {
  std::lock_guard<std::mutex> l(g_logMutex);
  g_log.push_back(text);
}
bool EveryLevel(int) { return true; }
void NoStart(const char*, int) {}
void NoEnd() {}
const ZetoProcessLogHooks kCatch{&CatchLine, &EveryLevel, &NoStart, &NoEnd};

size_t LinesStartingWith(const std::string& start) {
  std::lock_guard<std::mutex> l(g_logMutex);
  size_t n = 0;
  for (const std::string& line : g_log)
    if (line.rfind(start, 0) == 0) ++n;
  return n;
}

TEST_P(Qif, TheIdQueriesLogTheirRunTime) {
  Store({Stored(1, kNeA, 1, kNeB, 1)});
  {
    std::lock_guard<std::mutex> l(g_logMutex);
    g_log.clear();
  }
  ZetoProcessLogInstall(&kCatch);
  struct Back {
    ~Back() { ZetoProcessLogInstall(nullptr); }
  } back;
  qinventoryfiber::QAsnGetFiberLinkInfoRsp byId;
  ASSERT_EQ(0u, Call(2621481, qinventoryfiber::QAsnGetFiberLinkInfoReq(), byId));
  EXPECT_EQ(1u, LinesStartingWith("OnGetFiberbyUniqueID use time "));
  qinventoryfiber::QAsnGetFiberIDRsp ids;
  ASSERT_EQ(0u, Call(2621544, qinventoryfiber::QAsnGetFiberIDReq(), ids));
  EXPECT_EQ(1u, LinesStartingWith("OnCorbaGetFiberIDByNE use time "));
}

TEST_P(Qif, EndNamesForRenames) {
  TNFiberAdapter::Init();
  std::map<unsigned long, int> boards;
  std::string node, board, port;
  TNCPPortIndex end(0, kNeA, -1, 1, -1, 2, "P2");
  EXPECT_EQ(0u, GetSingleFiberInfo(end, node, board, port, boards));
  EXPECT_EQ("A", node);
  EXPECT_EQ("SLT", board);  // the board's type name, not its name
  EXPECT_FALSE(port.empty());
  // A board without a type name gives no board name.
  TNCPPortIndex untyped(0, kNeB, -1, 1, -1, 2, "P2");
  EXPECT_EQ(0u, GetSingleFiberInfo(untyped, node, board, port, boards));
  EXPECT_EQ("B", node);
  EXPECT_EQ("", board);
  // A board that cannot be read: its error; the node name read before stays.
  TNCPPortIndex noBoard(0, kNeA, -1, 9, -1, 2, "P2");
  EXPECT_NE(0u, GetSingleFiberInfo(noBoard, node, board, port, boards));
  EXPECT_EQ("A", node);
  EXPECT_TRUE(board.empty() && port.empty());
  // An NE nobody knows: its error, every name empty.
  TNCPPortIndex unknown(0, 3145799, -1, 1, -1, 2, "P2");
  EXPECT_NE(0u, GetSingleFiberInfo(unknown, node, board, port, boards));
  EXPECT_TRUE(node.empty() && board.empty() && port.empty());
  // A node that is no NE never fails; without an answer its names stay empty.
  TNCPPortIndex other(0, kNode, -1, 1, -1, 2);
  EXPECT_EQ(0u, GetSingleFiberInfo(other, node, board, port, boards));
  EXPECT_TRUE(board.empty() && port.empty());
  TNFiberAdapter::Release();
}

// By input link, a user without the right or without both ends' NEs: the
// refusal in the result next to an empty id list, nothing created. (Last:
// the users' key file it switches to stays for the tests after it.)
TEST_P(Qif, CreateByInputLinkRefusesAUserInItsResult) {
  ZetoKeyStore::Instance().SetPath(s_dir->File("keys/tolva.key"));
  ASSERT_TRUE(lwtest::InstallCommandTables());
  struct Case {
    const char* user;
    bool right;
    std::vector<uint32_t> nes;
    long long result;
  };
  for (const Case& c : std::vector<Case>{{"qif-link-none-", false, {kNeA, kNeB}, 0x42005079},
                                         {"qif-link-half-", true, {kNeA}, 0x42005079}}) {
    SCOPED_TRACE(c.user);
    const std::string token = lwtest::FibreUser(c.user + GetParam(), c.right, c.nes);
    qinventoryfiber::QAsnCreateFibersReq req;
    req.operateOn = 1;
    AddFiber(req.fiberInfoList, 41, "", kNeA, 6, kNeB, 6);
    qinventoryfiber::QAsnCreateFibersByInputLinkRsp rsp;
    ASSERT_EQ(0u, lwtest::Call(11535585, req, token, rsp, 60, kSelf));
    EXPECT_EQ(c.result, rsp.result->result.Value());
    ASSERT_TRUE(rsp.fiberIDList);
    EXPECT_EQ(0u, rsp.fiberIDList.get()->size());
    EXPECT_EQ(0, Rows());
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, Qif, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
