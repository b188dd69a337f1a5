// Fibre parameters on the NEs: the three client commands sent to this
// process over a private NATS server with tokens of users of a real security
// store, on both back ends. Two NE process stand-ins (sim/powerpeer) own
// NEs A and B through the management-centre stand-in; NE C has no owner. What
// the NEs were sent, the responses, the stored rows, the cache and the
// operation logs are checked; the result rules first.
#include "FiberParam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <thread>

#include "AsnCodec.h"
#include "AsnFiberNeSide.h"
#include "CmdInfoUtil.h"
#include "DbTestEnv.h"
#include "FiberDBAccess.h"
#include "FiberErrors.h"
#include "FiberOperLog.h"
#include "HostLogCatch.h"
#include "LinkweaveDbEnv.h"
#include "LinkweaveTestEnv.h"
#include "LinkweaveUsers.h"
#include "PowerPeerSuite.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "ZetoTaskMgr.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qinventoryfiber.h"
#include "qinvtolvarq4410.h"

namespace {

using lwtest::Exec;

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

constexpr long kNeA = 3145729, kNeB = 3145730, kNeC = 3145731;  // C has no owner
constexpr uint16_t kSelf = 9487;
constexpr unsigned long kSetPara = 11537091, kSetStored = 11535406, kRead = 11535453;

TELinkweave Fiber(int id, long src, long snk, unsigned short type = ns_utilmib::FIBER_TYPE_FIBER) {
  TELinkweave f;
  f.m_iFiberID = id;
  f.m_strName = "F" + std::to_string(id);
  f.m_strUniqueID = f.m_strDN = "u" + std::to_string(id);
  f.m_usType = type;
  f.m_dLength = 10;
  f.m_fWane = 1;
  f.m_ucMediumType = 1;
  f.SetSrcPort(TNCPPortIndex(0, src, -1, 1, -1, id));
  f.SetSnkPort(TNCPPortIndex(0, snk, -1, 2, -1, id));
  return f;
}

FiberParaResult Result(int id, uint32_t src, uint32_t snk) {
  FiberParaResult r;
  r.m_iFiberID = id;
  r.m_uiSrcCode = src;
  r.m_strSrcText = "src" + std::to_string(id);
  r.m_uiSnkCode = snk;
  r.m_strSnkText = "snk" + std::to_string(id);
  return r;
}

// ---- result rules ----

// Processes of two types with the same instance are two groups; one type's
// instances are ordered by CProcIDInstLess.
TEST(FiberParamResults, ProcessGroupsKeyTypeThenInstance) {
  FiberProcNEs nes;
  nes[CProcID(60, 1)].push_back(1);
  nes[CProcID(61, 1)].push_back(2);
  nes[CProcID(60, 2)].push_back(3);
  nes[CProcID(60, 1)].push_back(4);
  ASSERT_EQ(3u, nes.size());
  EXPECT_EQ((std::list<uint64_t>{1, 4}), nes[CProcID(60, 1)]);
  EXPECT_EQ((std::list<uint64_t>{2}), nes[CProcID(61, 1)]);
  EXPECT_EQ(CProcID(60, 1), nes.begin()->first);
  EXPECT_EQ(CProcID(61, 1), nes.rbegin()->first);
}

TEST(FiberParamResults, NeAnswerEntriesFillTheirEnds) {
  qinventoryfiber::QAsnFiberErrorCodeList answer;
  auto add = [&](int id, int pos, long long code) {
    qinventoryfiber::QAsnFiberErrorCode* e = answer.Append();
    e->fiberID = id;
    e->objectName = "n" + std::to_string(id) + "/" + std::to_string(pos);
    e->errPos = pos;
    if (code != 0) e->eolError.GetOrCreate()->Set(code);
  };
  add(1, 0, 0x41);
  add(1, 1, 0);     // no eolError: the generic end failure
  add(2, 7, 0x55);  // neither end: an entry without codes
  FiberParaResultMap map;
  map[1] = Result(1, 0, 0);
  FillFiberParaResults(answer, map);
  ASSERT_EQ(2u, map.size());
  EXPECT_EQ(0x41u, map[1].m_uiSrcCode);
  EXPECT_EQ("n1/0", map[1].m_strSrcText);
  EXPECT_EQ(FIBER_PARA_END_FAILED, map[1].m_uiSnkCode);
  EXPECT_EQ("n1/1", map[1].m_strSnkText);
  EXPECT_EQ(0u, map[2].m_uiSrcCode);
  EXPECT_EQ(0u, map[2].m_uiSnkCode);
}

TEST(FiberParamResults, SetResponseListsEveryFibreNotFullySet) {
  struct Case {
    uint32_t src, snk;
    bool listed;
    uint32_t code;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{
           {0, 0, false, 0, ""},
           // A refused source end is a failure even when the sink took the values.
           {0x41, 0, true, 0x41, "src1"},
           {FIBER_PARA_END_FAILED, 0, true, FIBER_PARA_END_FAILED, "src1"},
           {0, 0x42, true, 0x42, "snk1"},
           {0x41, 0x42, true, 0x41, "src1"},
           {FIBER_PARA_END_FAILED, 0x42, true, 0x42, "snk1"},
           {FIBER_PARA_END_FAILED, FIBER_PARA_END_FAILED, true, FIBER_PARA_END_FAILED, "snk1"},
       }) {
    FiberParaResultMap map{{1, Result(1, c.src, c.snk)}};
    qcommon::QAsnErrInfoReturn rsp;
    FillSetFiberParaResult(map, rsp);
    ASSERT_NE(nullptr, rsp.errList.get());
    ASSERT_EQ(c.listed ? 1u : 0u, rsp.errList.get()->size()) << c.src << " " << c.snk;
    EXPECT_EQ(c.listed ? static_cast<long long>(FIBER_PARA_ALL_FAILED) : 0, rsp.result.Value());
    if (!c.listed) continue;
    const qcommon::QAsnErrInfo& e = *rsp.errList.get()->begin();
    EXPECT_EQ(static_cast<long long>(c.code), e.errCode.Value()) << c.src << " " << c.snk;
    EXPECT_EQ(c.text, e.objName.get()->str());
    EXPECT_EQ(1, e.objID.begin()->Value());
  }
  qcommon::QAsnErrInfoReturn empty;
  FillSetFiberParaResult({}, empty);
  EXPECT_EQ(0, empty.result.Value());
  EXPECT_NE(nullptr, empty.errList.get());
}

// ---- the commands ----

class ParamCommands : public lwtest::PowerPeerSuite {
 protected:
  static void SetUpTestSuite() { StartSuite("param", kSelf, kNeA, kNeB); }

  void SetUp() override {
    OpenStore();
    if (HasFatalFailure() || IsSkipped()) return;
    // The power commands are logged fibre commands (object type 201).
    ASSERT_TRUE(lwtest::InstallCommandTables());
    m_ann = User("pann", {ZetoRight{201, -1, -1, -1}}, {kNeA, kNeB, kNeC});
    m_ben = User("pben", {}, {kNeA, kNeB});  // neither the right nor access to the ends
    // The per-NE right of the stored-parameter command on NEs A and B only.
    m_eve = User("peve",
                 {ZetoRight{31, 2, static_cast<int32_t>(kNeA), static_cast<int32_t>(kSetStored)},
                  ZetoRight{31, 2, static_cast<int32_t>(kNeB), static_cast<int32_t>(kSetStored)}},
                 {kNeA, kNeB, kNeC});
    FiberLangRes::Clear();
    FiberLangRes::SetResStr("RENAME_STATIC_FIBER", "static fibre");
    ASSERT_NO_FATAL_FAILURE(lwtest::EmptyFibreTable());
    m_fibers = {Fiber(1, kNeA, kNeA), Fiber(2, kNeA, kNeB), Fiber(3, kNeA, kNeB, ns_utilmib::FIBER_TYPE_STATIC),
                Fiber(4, kNeA, kNeC)};
    m_fibers[3].m_fWane = -1;
    ASSERT_EQ(0u, TNFiberDBAccess::CreateBatchFiber(std::list<TELinkweave>(m_fibers.begin(), m_fibers.end())));
    ASSERT_EQ(0u, pSDHDataManager->LoadRecords(m_fibers, {}));
    StartLogs();
  }
  // "wane medium length" of the fibre's row.
  std::string StoredParams(int id) {
    dao::CSqlSession s("InventoryDB");
    dao::CExecResult r;
    EXPECT_TRUE(s.ExecSql_OnlyForFrame(
                     "test", dao::SQL_TYPE_ANY,
                     "select cWane, cMediumType, cLength from InventoryDB..tFiber where cID = " + std::to_string(id),
                     dao::no_param, r)
                    .IsOK());
    if (!r.FetchNextRow()) return "";
    char buf[80];
    std::snprintf(buf, sizeof buf, "%.2f %d %.2f", r.GetValue(0).AsDouble(), static_cast<int>(r.GetValue(1).AsInt64()),
                  r.GetValue(2).AsDouble());
    return buf;
  }
  // The same of the cached record.
  static std::string CachedParams(int id) {
    TELinkweave f;
    if (pSDHDataManager->GetFiberbyID(id, f) != 0) return "";
    char buf[80];
    std::snprintf(buf, sizeof buf, "%.2f %d %.2f", static_cast<double>(f.m_fWane), static_cast<int>(f.m_ucMediumType),
                  f.m_dLength);
    return buf;
  }
  std::string m_ann, m_ben, m_eve;
  std::vector<TELinkweave> m_fibers;
};

std::vector<std::pair<long long, std::string>> Errors(const AsnErrInfoReturn& r) {
  std::vector<std::pair<long long, std::string>> out;
  for (const AsnErrInfo& e : r.errList) out.emplace_back(e.errCode.Value(), e.strObjName.str());
  return out;
}

qinvtolvarq4410::QAsnSetFiberParaReq SetReq(const std::vector<std::tuple<int, std::string, std::string>>& items) {
  qinvtolvarq4410::QAsnSetFiberParaReq req;
  req.userID = 1;
  for (const auto& [id, atten, medium] : items) {
    qinvtolvarq4410::QAsnSetFiberPara* p = req.valuelist.Append();
    p->fiberPhyID = id;
    p->eolAtten = atten;
    if (!medium.empty()) {
      qcommon::QAsnNameAndValueString* nv = p->exAttribList.GetOrCreate()->Append();
      nv->name = "cFiberMediumType";
      nv->value = medium;
    }
  }
  return req;
}

asnfiber::AsnQueryFiberInfoFromNeReq NeReq(const std::vector<long long>& ids, const std::vector<long long>& kinds) {
  asnfiber::AsnQueryFiberInfoFromNeReq req;
  req.userID = 7;
  req.missionID = 0;
  for (long long id : ids) req.fiberIdList.Append()->Set(id);
  for (long long k : kinds) req.typeList.Append()->Set(k);
  return req;
}

TEST_P(ParamCommands, SetNewValuesStoresOnlyFullySetFibres) {
  // The source end of fibre 2 (NE A, first process) refuses; both ends of
  // fibre 1 report success.
  Script(R"({"setRefuse": {"2": [[0, 65]], "1": [[0, 0], [1, 0]]}})");
  const auto req = SetReq({{1, "2.5", "3"}, {2, "4.0", ""}, {3, "5", ""}, {4, "6", "2"}, {99, "1", ""}});
  // Without the right and without access to the ends: nothing is sent.
  auto refused = Call<qinvtolvarq4410::QAsnSetFiberParaRsp>(kSetPara, req, m_ben);
  EXPECT_EQ(static_cast<long long>(FIBER_PARA_NO_ACCESS), refused.result->result.Value());
  EXPECT_TRUE(PeerLines("setpara").empty());

  auto rsp = Call<qinvtolvarq4410::QAsnSetFiberParaRsp>(kSetPara, req, m_ann);
  // Attenuation and medium type are sent, never the length; a fibre between
  // two processes goes to both; the static fibre and the unknown id not at all.
  std::vector<std::string> sent = PeerLines("setpara");
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ((std::vector<std::string>{
                "2401 setpara 1 wane=2.5000 length=- medium=3", "2401 setpara 2 wane=4.0000 length=- medium=1",
                "2401 setpara 4 wane=6.0000 length=- medium=2", "2402 setpara 2 wane=4.0000 length=- medium=1"}),
            sent);
  EXPECT_EQ(static_cast<long long>(FIBER_PARA_ALL_FAILED), rsp.result->result.Value());
  // A command without an answer leaves the response empty, without a list.
  ASSERT_NE(nullptr, rsp.result->errList.get());
  std::vector<std::pair<long long, std::string>> listed;
  for (const qcommon::QAsnErrInfo& e : *rsp.result->errList.get())
    listed.emplace_back(e.objID.begin()->Value(), std::to_string(e.errCode.Value()));
  // Fibre 4, whose sink NE has no owner and which no answer names, is not
  // listed.
  EXPECT_EQ(
      (std::vector<std::pair<long long, std::string>>{{2, std::to_string(65)}, {3, std::to_string(FIBER_PARA_STATIC)}}),
      listed);
  // Fibre 1 took the values on both ends: stored in the table and the cache.
  EXPECT_EQ("2.50 3 10.00", StoredParams(1));
  EXPECT_EQ("2.50 3 10.00", CachedParams(1));
  // The refused fibre and the one no answer names keep their values.
  for (int id : {2, 4}) {
    EXPECT_EQ(CachedParams(id), StoredParams(id)) << id;
    EXPECT_EQ(id == 4 ? "-1.00 1 10.00" : "1.00 1 10.00", StoredParams(id)) << id;
  }
}

TEST_P(ParamCommands, ReadTakesOverTheSelectedParameters) {
  // Only the medium type is taken over; the other wane is ignored. NE B's
  // process does not report the sink of fibre 2; fibre 4's source is refused.
  Script(R"({"devParams": {"1": {"wane": "9.0", "mediumType": 5}, "2": {"mediumType": 6}},
             "devErrors": {"4": [[0, 65]], "2": [[1, null]]}})");
  auto rsp = Call<asnfiber::AsnQueryFiberInfoFromNeRsp>(kRead, NeReq({1, 2, 3, 4, 98}, {0, 0, 1}), m_ann);
  std::vector<std::string> asked = PeerLines("getpara");
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ((std::vector<std::string>{"2401 getpara 1m 2m 4m", "2402 getpara 2m"}), asked);
  EXPECT_EQ("1.00 5 10.00", StoredParams(1));
  EXPECT_EQ("1.00 5 10.00", CachedParams(1));
  EXPECT_EQ("1.00 6 10.00", StoredParams(2));
  EXPECT_EQ(static_cast<long long>(FIBER_PARA_ALL_FAILED), rsp.result->result.get()->Value());
  // The id that names no fibre is listed with its error.
  EXPECT_EQ((std::vector<std::pair<long long, std::string>>{{static_cast<long long>(FIBER_ERR_NOT_CACHED), "98"},
                                                            {static_cast<long long>(FIBER_PARA_END_FAILED), "F2"},
                                                            {static_cast<long long>(FIBER_PARA_STATIC), "static fibre"},
                                                            {65, "F4"}}),
            Errors(*rsp.result));
  // Operation logs for the static fibre and fibre 4 with their codes; the
  // generic end failure writes none.
  std::vector<int> codes;
  for (const ZetoAuditRecord& a : NewAudit())
    if (a.cmdName == "Read fibre parameters from NEs") codes.push_back(a.errCode);
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ((std::vector<int>{65, static_cast<int>(FIBER_PARA_STATIC)}), codes);

  // NE B's process fails the command: only its group is lost, the ends of
  // its NEs get the generic end failure; NE A's answer is still taken over.
  Script(R"({"devParams": {"2": {"mediumType": 7}}, "getParaError": {"2402": 1090611457}})");
  auto partly = Call<asnfiber::AsnQueryFiberInfoFromNeRsp>(kRead, NeReq({2}, {0, 0, 1}), m_ann);
  EXPECT_EQ("1.00 7 10.00", StoredParams(2));
  EXPECT_EQ((std::vector<std::pair<long long, std::string>>{{static_cast<long long>(FIBER_PARA_END_FAILED), "F2"}}),
            Errors(*partly.result));
  // Without the command's right, reading stops before anything is asked.
  tolva_test::WriteFile(s_dir->File("peers.log"), "");
  auto refused = Call<asnfiber::AsnQueryFiberInfoFromNeRsp>(kRead, NeReq({1}, {0, 0, 1}), m_eve);
  EXPECT_NE(0, refused.result->result.get()->Value());
  EXPECT_TRUE(PeerLines("getpara").empty());
}

TEST_P(ParamCommands, SendStoredValuesOfAllFibres) {
  // NE B's process fails the whole command.
  Script(R"({"setParaError": {"2402": 1090611457}})");
  auto rsp = Call<asnfiber::AsnQueryFiberInfoFromNeRsp>(kSetStored, NeReq({}, {1, 1, 0}), m_ann);
  std::vector<std::string> sent = PeerLines("setpara");
  std::sort(sent.begin(), sent.end());
  // Fibre 4's attenuation -1 is not sent.
  EXPECT_EQ(
      (std::vector<std::string>{
          "2401 setpara 1 wane=1.0000 length=10.0000 medium=-", "2401 setpara 2 wane=1.0000 length=10.0000 medium=-",
          "2401 setpara 4 wane=- length=10.0000 medium=-", "2402 setpara 2 wane=1.0000 length=10.0000 medium=-"}),
      sent);
  // Fibres 1 and 4 have no result entry (the ownerless end of 4 makes
  // none): every listed fibre failed.
  EXPECT_EQ(static_cast<long long>(FIBER_PARA_ALL_FAILED), rsp.result->result.get()->Value());
  EXPECT_EQ(
      (std::vector<std::pair<long long, std::string>>{{static_cast<long long>(FIBER_PARA_END_FAILED), "F2"},
                                                      {static_cast<long long>(FIBER_PARA_STATIC), "static fibre"}}),
      Errors(*rsp.result));

  // Without the command's right but with access to every end: still sent.
  tolva_test::WriteFile(s_dir->File("peers.log"), "");
  Script("{}");
  auto viaAccess = Call<asnfiber::AsnQueryFiberInfoFromNeRsp>(kSetStored, NeReq({1, 2}, {1, 0, 0}), m_eve);
  EXPECT_EQ(0, viaAccess.result->result.get()->Value());
  EXPECT_EQ(3u, PeerLines("setpara").size());
  // An id that names no fibre is listed with its error and fails the
  // command in part; the known fibre is still sent.
  tolva_test::WriteFile(s_dir->File("peers.log"), "");
  auto unknown = Call<asnfiber::AsnQueryFiberInfoFromNeRsp>(kSetStored, NeReq({1, 97}, {1, 0, 0}), m_ann);
  EXPECT_EQ(static_cast<long long>(FIBER_PARA_SOME_FAILED), unknown.result->result.get()->Value());
  EXPECT_EQ((std::vector<std::pair<long long, std::string>>{{static_cast<long long>(FIBER_ERR_NOT_CACHED), "97"}}),
            Errors(*unknown.result));
  EXPECT_EQ(1u, PeerLines("setpara").size());
  // Only unknown ids: nothing is sent and the command fails.
  tolva_test::WriteFile(s_dir->File("peers.log"), "");
  auto none = Call<asnfiber::AsnQueryFiberInfoFromNeRsp>(kSetStored, NeReq({96}, {1, 0, 0}), m_ann);
  EXPECT_EQ(static_cast<long long>(FIBER_PARA_ALL_FAILED), none.result->result.get()->Value());
  EXPECT_EQ((std::vector<std::pair<long long, std::string>>{{static_cast<long long>(FIBER_ERR_NOT_CACHED), "96"}}),
            Errors(*none.result));
  EXPECT_TRUE(PeerLines("setpara").empty());
  // Neither: refused before anything is sent.
  tolva_test::WriteFile(s_dir->File("peers.log"), "");
  auto refused = Call<asnfiber::AsnQueryFiberInfoFromNeRsp>(kSetStored, NeReq({1}, {1, 0, 0}), m_ben);
  EXPECT_EQ(static_cast<long long>(FIBER_PARA_NO_ACCESS), refused.result->result.get()->Value());
  EXPECT_TRUE(PeerLines("setpara").empty());
}

TEST_P(ParamCommands, TakeOverFollowsFlagsAndTolerance) {
  // Found by unique id; a wane 0.00005 off counts as unchanged; only the
  // flagged parameters are taken over.
  TELinkweave answered = Fiber(0, kNeA, kNeA);
  answered.m_strUniqueID = "u1";
  answered.m_fWane = 1.00005f;
  answered.m_dLength = 20;
  answered.m_ucMediumType = 4;
  EXPECT_EQ(0u, VUDO_fiber::ChangeFiberInfoPara({answered}, {1, 0, 0}));
  EXPECT_EQ("1.00 1 10.00", StoredParams(1));
  // Stored; this process has no inventory, so the topology's answer is the
  // call's.
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, VUDO_fiber::ChangeFiberInfoPara({answered}, {1, 1}));
  EXPECT_EQ("1.00 1 20.00", StoredParams(1));
  EXPECT_EQ("1.00 1 20.00", CachedParams(1));
  // A record that matches no stored fibre is skipped with an error.
  TELinkweave unknown = answered;
  unknown.m_strUniqueID = "nope";
  EXPECT_EQ(FIBER_ERR_NOT_CACHED, VUDO_fiber::ChangeFiberInfoPara({unknown}, {0, 0, 1}));
  EXPECT_EQ("1.00 1 20.00", StoredParams(1));
}

// Two take-overs of one fibre at the same time, one of the wane and one of
// the length: neither is lost, as each reads again, merges and stores under
// the fibre's change lock.
TEST_P(ParamCommands, TwoTakeOversAtOnceKeepBoth) {
  for (int i = 0; i < 20; ++i) {
    TELinkweave wane = Fiber(0, kNeA, kNeA), length = Fiber(0, kNeA, kNeA);
    wane.m_strUniqueID = length.m_strUniqueID = "u1";
    wane.m_fWane = static_cast<float>(2 + i);
    length.m_dLength = 20 + i;
    std::atomic<int> ready{0};
    auto run = [&](const TELinkweave* f, std::vector<int> flags) {
      ++ready;
      while (ready.load() < 2) std::this_thread::yield();
      VUDO_fiber::ChangeFiberInfoPara({*f}, flags);
    };
    std::thread a(run, &wane, std::vector<int>{1, 0, 0}), b(run, &length, std::vector<int>{0, 1, 0});
    a.join();
    b.join();
    char want[80];
    std::snprintf(want, sizeof want, "%.2f 1 %.2f", static_cast<double>(2 + i), static_cast<double>(20 + i));
    EXPECT_EQ(want, StoredParams(1)) << i;
    EXPECT_EQ(want, CachedParams(1)) << i;
  }
}

TEST_P(ParamCommands, AFailedStoreIsTracedAndChangesNothing) {
  const tolva_test::FailTriggerTarget db =
      tolva_test::DbTestTriggerTarget(GetParam(), m_dir.Path() + "/db", "InventoryDB");
  TELinkweave answered = Fiber(0, kNeA, kNeA);
  answered.m_strUniqueID = "u1";
  answered.m_dLength = 30;
  ASSERT_TRUE(tolva_test::SetFailTrigger(db, "tFiber", "update", "new.cID = 1", true));
  uint32_t rc = 0;
  {
    tolva_test::HostLogCatch lines;
    rc = VUDO_fiber::ChangeFiberInfoPara({answered}, {0, 1, 0});
    // The store's own line, then the take-over's.
    EXPECT_EQ(1u, lines.LinesWith("Fail to modifing a fiber: 1!"));
    EXPECT_EQ(1u, lines.LinesWith("ChangeFiberInfoPara call ModifyFiber failed! ret:"));
  }
  ASSERT_TRUE(tolva_test::SetFailTrigger(db, "tFiber", "update", "", false));
  EXPECT_EQ(FIBER_ERR_DB, rc);
  EXPECT_EQ("1.00 1 10.00", StoredParams(1));
  EXPECT_EQ("1.00 1 10.00", CachedParams(1));
}

INSTANTIATE_TEST_SUITE_P(Backends, ParamCommands, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
