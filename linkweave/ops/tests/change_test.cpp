// Changing fibres: the merge rules of a changed record (tolerances, empty
// texts kept, template slots, change lines), and the change command 11534912
// and the batch modify 11534897 sent to this process with a real user's
// token, their rows in "tFiber" and the cache (both back ends): the client
// cannot move a fibre's ends, static fibres are refused, ids that are not
// cached are skipped, a request without a token changes nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "AsnCodec.h"
#include "AsnFiberCreate.h"
#include "AsnFiberPipe.h"
#include "AsnFiberRecord.h"
#include "CmdInfoUtil.h"
#include "FiberChange.h"
#include "FiberConvert.h"
#include "FiberDBAccess.h"
#include "FiberErrors.h"
#include "FiberJumper.h"
#include "FiberMediumText.h"
#include "FiberOperLog.h"
#include "FiberPipeDBAccess.h"
#include "Fiber_TypeMapping.h"
#include "HostLogCatch.h"
#include "LinkweaveDbEnv.h"
#include "LinkweaveTestEnv.h"
#include "LinkweaveUsers.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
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

constexpr unsigned long kChange = 11534912, kBatch = 11534897, kJumper = 11534916;
constexpr unsigned long kNeA = 0x300001, kNeB = 0x300002;

TELinkweave Fiber(int id, unsigned short type = ns_utilmib::FIBER_TYPE_FIBER) {
  TELinkweave f;
  f.m_iFiberID = id;
  f.m_strName = "F" + std::to_string(id);
  f.m_strUniqueID = f.m_strDN = "u" + std::to_string(id);
  f.m_usType = type;
  f.m_dLength = 12.34569;
  f.m_strUserLabel = "label";
  f.m_strOwner = "owner";
  f.SetSrcPort(TNCPPortIndex(0, kNeA, -1, 1, -1, id));
  f.SetSnkPort(TNCPPortIndex(0, kNeB, -1, 1, -1, id));
  return f;
}

std::string Slots(const qinventoryfiber::QAsnFiberInfoTemplate& t) {
  std::string s;
  auto add = [&](const char* what, const qcommon::QAsnColumn* c) {
    if (c != nullptr) s += std::string(what) + "=" + c->strCondition.str() + ";";
  };
  add("name", t.name.get());
  add("length", t.length.get());
  add("userLabel", t.userLabel.get());
  add("exAttribList", t.exAttribList.get());
  add("owner", t.owner.get());
  return s;
}

TEST(FiberChangeMerge, RulesOfTheAttributes) {
  struct Case {
    const char* what;
    std::function<void(TELinkweave&)> edit;
    bool changed;
    const char* slots;
  };
  for (const Case& c : std::vector<Case>{
           {"length within 0.0001", [](TELinkweave& f) { f.m_dLength = 12.34567; }, false, ""},
           {"length changed", [](TELinkweave& f) { f.m_dLength = 12.3458; }, true, "length=length;"},
           {"empty label, marker and owner kept",
            [](TELinkweave& f) { f.m_strUserLabel = f.m_strUserMarker = f.m_strOwner = ""; }, false, ""},
           {"label and marker share a slot",
            [](TELinkweave& f) {
              f.m_strUserLabel = "L2";
              f.m_strUserMarker = "M2";
            },
            true, "userLabel=userMarker;"},
           {"reserve before maintenance state",
            [](TELinkweave& f) {
              f.m_usReserveStatus = 1;
              f.m_iMaintainState = 1;
            },
            true, "exAttribList=Reserve;"},
           {"name", [](TELinkweave& f) { f.m_strName = "renamed"; }, true, "name=name;"},
       }) {
    TELinkweave stored = Fiber(1), changed = Fiber(1);
    c.edit(changed);
    qinventoryfiber::QAsnFiberInfoTemplate t;
    std::string lines;
    EXPECT_EQ(c.changed, VUDO_fiber::MergeFiberChange(changed, stored, lines, t, 0)) << c.what;
    EXPECT_EQ(c.slots, Slots(t)) << c.what;
    EXPECT_EQ(c.changed, !lines.empty() || std::string(c.slots).find("userLabel") != std::string::npos) << c.what;
  }
  // A changed length is logged with three decimals.
  TELinkweave stored = Fiber(1), changed = Fiber(1);
  changed.m_dLength = 20;
  qinventoryfiber::QAsnFiberInfoTemplate t;
  std::string lines;
  VUDO_fiber::MergeFiberChange(changed, stored, lines, t, 0);
  EXPECT_NE(std::string::npos, lines.find("    12.346 -->     20.000\n")) << lines;
  // A changed medium is logged with the media's language texts.
  TELinkweave oldMedium = Fiber(1), newMedium = Fiber(1);
  oldMedium.m_ucMediumType = 1;
  newMedium.m_ucMediumType = 2;
  std::string from, to, mediumLines;
  ASSERT_EQ(0, GetMediumTypeResName(Fiber_TypeMapping::Instance(), oldMedium, from));
  ASSERT_EQ(0, GetMediumTypeResName(Fiber_TypeMapping::Instance(), newMedium, to));
  VUDO_fiber::MergeFiberChange(newMedium, oldMedium, mediumLines, t, 0);
  EXPECT_EQ(FiberLangRes::GetResStr("FIBER_TYPE") + from + " --> " + to + "\n", mediumLines);
  // A microwave link takes its state from the flag, other fibres keep theirs.
  TELinkweave mw = Fiber(2, ns_utilmib::FIBER_TYPE_MICROWAVE), mwStored = mw;
  VUDO_fiber::MergeFiberChange(mw, mwStored, lines, t, 1);
  EXPECT_EQ(1, mwStored.m_ucState);
  TELinkweave plain = Fiber(3), plainStored = plain;
  VUDO_fiber::MergeFiberChange(plain, plainStored, lines, t, 1);
  EXPECT_EQ(0, plainStored.m_ucState);
}

// A length or failure rate whose text does not fit the 30 characters of a
// change line's number is traced, and the line is still written.
TEST(FiberChangeMerge, NumbersThatDoNotFitAreTraced) {
  struct Case {
    const char* what;
    double oldLength, newLength;
    float oldRate, newRate;
    std::vector<const char*> traced;
  };
  for (const Case& c : std::vector<Case>{
           {"old length", 1e30, 5, 0, 0, {"snprintf_s failed at line 3941"}},
           {"new length", 5, 1e30, 0, 0, {"snprintf_s failed at line 3943"}},
           {"old failure rate", 5, 5, 1e30f, 1, {"sprintf_s failed at line 3959"}},
           {"new failure rate", 5, 5, 1, 1e30f, {"sprintf_s failed at line 3961"}},
           {"all fit", 5, 6, 1, 2, {}},
       }) {
    TELinkweave stored = Fiber(1), changed = Fiber(1);
    stored.m_dLength = c.oldLength;
    changed.m_dLength = c.newLength;
    stored.m_fFailureRate = c.oldRate;
    changed.m_fFailureRate = c.newRate;
    std::string lines;
    qinventoryfiber::QAsnFiberInfoTemplate t;
    tolva_test::HostLogCatch caught;
    VUDO_fiber::MergeFiberChange(changed, stored, lines, t, 0);
    EXPECT_EQ(c.traced.size(), caught.LinesWith("failed at line ")) << c.what;
    for (const char* line : c.traced) EXPECT_EQ(1u, caught.LinesWith(line)) << c.what;
    EXPECT_NE(std::string::npos, lines.find(" --> ")) << c.what;
  }
}

// The change commands wait up to 30 s for their answer.
uint32_t Call(unsigned long code, const AsnType& req, const std::string& token, AsnType& rsp) {
  return lwtest::Call(code, req, token, rsp, 30);
}

class ChangeCommands : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!lwtest::StartCommandTest(GetParam(), m_dir)) return;
    ASSERT_TRUE(lwtest::InstallCommandTables());
    m_token = lwtest::UserToken(ZetoGetSecStore(), "chg-" + GetParam(), {lwtest::kFibreRight}, {kNeA, kNeB});
    m_tokenA = lwtest::UserToken(ZetoGetSecStore(), "chg-a-" + GetParam(), {lwtest::kFibreRight}, {kNeA});
    ASSERT_FALSE(HasFailure());
    Exec("delete from InventoryDB..tJumper");
    std::vector<TELinkweave> fibers{Fiber(1), Fiber(2), Fiber(3, ns_utilmib::FIBER_TYPE_STATIC),
                                    Fiber(4, ns_utilmib::FIBER_TYPE_VIRTUAL)};
    ASSERT_EQ(0u, TNFiberDBAccess::CreateBatchFiber(std::list<TELinkweave>(fibers.begin(), fibers.end())));
    TEJumper j;
    j.m_iJumperID = 40;
    j.m_iFiberID = 1;
    j.m_strName = "old";
    fibers[0].m_lstJumperID = {40};
    ASSERT_EQ(0u, TNJumperDBAccessDAO::CreateJumper(j));
    ASSERT_EQ(0u, pSDHDataManager->LoadRecords(fibers, {j}));
  }
  void TearDown() override {
    pSDHDataManager->LoadRecords({}, {});
    ZetoKeyStore::Instance().SetPath("");
  }
  std::string StoredName(int id) {
    dao::CSqlSession s("InventoryDB");
    dao::CExecResult r;
    EXPECT_TRUE(s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY,
                                       "select cName from InventoryDB..tFiber where cID = " + std::to_string(id),
                                       dao::no_param, r)
                    .IsOK());
    return r.FetchNextRow() ? r.GetValue(0).AsText() : "";
  }
  static asnfiber::AsnChangeFiberReq ChangeReq(const std::vector<TELinkweave>& fibers) {
    asnfiber::AsnChangeFiberReq req;
    req.userID = 1;
    for (const TELinkweave& f : fibers) Linkweave2AsnFiber(f, *req.fiberList.Append());
    return req;
  }
  tolva_test::TempDir m_dir;
  std::string m_token, m_tokenA;
};

TEST_P(ChangeCommands, ChangeJumper) {
  asnfiber::AsnChangeJumperReq req;
  req.userID = 1;
  req.fiberId = 1;
  req.chgAsnJumper->id = 40;
  req.chgAsnJumper->name = "new";
  req.chgAsnJumper->addr = "rack 2";
  req.chgAsnJumper->inIndex = 7;
  req.chgAsnJumper->outIndex = 8;
  AsnSingleReturn refused;
  ASSERT_EQ(0u, Call(kJumper, req, m_tokenA, refused));  // the sink NE is not the user's
  EXPECT_FALSE(refused.isSuccess.Value());
  EXPECT_EQ(0x42005079, refused.retCode.get()->Value());  // fewer NEs managed than the fibre has
  TEJumper j;
  ASSERT_EQ(0u, pSDHDataManager->GetJumperbyID(40, j));
  EXPECT_EQ("old", j.m_strName);
  AsnSingleReturn done;
  ASSERT_EQ(0u, Call(kJumper, req, m_token, done));
  EXPECT_TRUE(done.isSuccess.Value()) << done.retCode.get()->Value();
  ASSERT_EQ(0u, pSDHDataManager->GetJumperbyID(40, j));
  EXPECT_EQ("new", j.m_strName);
  EXPECT_EQ("rack 2", j.m_strAddress);
  req.fiberId = 99;
  AsnSingleReturn missing;
  ASSERT_EQ(0u, Call(kJumper, req, m_token, missing));
  EXPECT_EQ(static_cast<long long>(FIBER_ERR_NOT_CACHED), missing.retCode.get()->Value());
}

TEST_P(ChangeCommands, ChangeKeepsEndsAndRefusesStaticFibres) {
  TELinkweave moved = Fiber(1);
  moved.m_strName = "renamed";
  moved.SetSnkPort(TNCPPortIndex(0, 0x300009, -1, 1, -1, 1));  // another NE: kept as stored
  asnfiber::AsnChangeFiberRspEx rsp;
  ASSERT_EQ(0u, Call(kChange, ChangeReq({moved}), m_token, rsp));
  // This process has no inventory: the topology's answer is the command's,
  // and the change stays.
  EXPECT_FALSE(rsp.result->isSuccess.Value());
  EXPECT_EQ(static_cast<long long>(FIBER_ERR_NO_INVENT_ACCESS), rsp.result->retCode.get()->Value());
  EXPECT_EQ(0u, rsp.errList.size());
  EXPECT_EQ("renamed", StoredName(1));
  TELinkweave cached;
  ASSERT_EQ(0u, pSDHDataManager->GetFiberbyID(1, cached));
  EXPECT_EQ("renamed", cached.m_strName);
  EXPECT_EQ(static_cast<long>(kNeB), cached.m_llSnkNeID);

  asnfiber::AsnChangeFiberRspEx only;
  TELinkweave st = Fiber(3, ns_utilmib::FIBER_TYPE_STATIC);
  st.m_strName = "x";
  ASSERT_EQ(0u, Call(kChange, ChangeReq({st}), m_token, only));
  EXPECT_FALSE(only.result->isSuccess.Value());
  EXPECT_EQ(0x42008120, only.result->retCode.get()->Value());
  ASSERT_EQ(1u, only.errList.size());
  EXPECT_EQ(0x420050ba, only.errList.First()->errCode.Value());
  EXPECT_EQ("F3", StoredName(3));

  asnfiber::AsnChangeFiberRspEx none;
  ASSERT_EQ(0u, Call(kChange, ChangeReq({}), m_token, none));
  EXPECT_TRUE(none.result->isSuccess.Value());
}

// A change whose row cannot be written: the store's own line and the
// change's, the code answered, the row and the cached fibre as they were,
// the change lines kept in the log's description.
TEST_P(ChangeCommands, AFailedStoreIsTracedAndLeavesTheCache) {
  tolva_test::DbBackend* db = lwtest::UseBackend(GetParam());
  ASSERT_NE(nullptr, db);
  TELinkweave changed = Fiber(2);
  changed.m_strName = "lost";
  TEFiberLog log(2, "F2");
  const std::string before = log.m_strObjName;
  ASSERT_TRUE(db->AddFailTrigger("InventoryDB", "tFiber", "update", "new.cID = 2"));
  uint32_t rc = 0;
  {
    tolva_test::HostLogCatch lines;
    rc = VUDO_fiber::ChangeFiber(changed, log, 0, "");
    EXPECT_EQ(1u, lines.LinesWith("Fail to modifing a fiber: 2!"));
    EXPECT_EQ(1u, lines.LinesWith("FIBER_TRACE: ChangeFiber ModifyFiber failed! errcode("));
  }
  ASSERT_TRUE(db->DropFailTrigger("InventoryDB", "tFiber", "update"));
  EXPECT_EQ(FIBER_ERR_DB, rc);
  EXPECT_EQ("F2", StoredName(2));
  TELinkweave cached;
  ASSERT_EQ(0u, pSDHDataManager->GetFiberbyID(2, cached));
  EXPECT_EQ("F2", cached.m_strName);
  EXPECT_EQ(before + FiberLangRes::GetResStr("FIBER_NAME") + "F2 --> lost\n", log.m_strObjName);
}

// Two changes of one fibre at the same time, each of another attribute (an
// empty user label or owner leaves the stored one): neither is lost, as each
// reads, merges and stores under the fibre's change lock.
TEST_P(ChangeCommands, TwoChangesAtOnceKeepBoth) {
  for (int i = 0; i < 20; ++i) {
    TELinkweave label = Fiber(2), owner = Fiber(2);
    label.m_strUserLabel = "label" + std::to_string(i);
    label.m_strOwner.clear();
    owner.m_strUserLabel.clear();
    owner.m_strOwner = "owner" + std::to_string(i);
    std::atomic<int> ready{0};
    uint32_t rc[2] = {1, 1};
    auto run = [&](const TELinkweave* f, uint32_t* out) {
      TEFiberLog log(2, "F2");
      ++ready;
      while (ready.load() < 2) std::this_thread::yield();
      *out = VUDO_fiber::ChangeFiber(*f, log, 0, "");
    };
    std::thread a(run, &label, &rc[0]), b(run, &owner, &rc[1]);
    a.join();
    b.join();
    EXPECT_EQ(0u, rc[0]) << i;
    EXPECT_EQ(0u, rc[1]) << i;
    TELinkweave cached;
    ASSERT_EQ(0u, pSDHDataManager->GetFiberbyID(2, cached));
    EXPECT_EQ(label.m_strUserLabel, cached.m_strUserLabel) << i;
    EXPECT_EQ(owner.m_strOwner, cached.m_strOwner) << i;
  }
}

TEST_P(ChangeCommands, BatchModify) {
  asnfiber::AsnModifyFiberReq req;
  req.userID = 1;
  for (int id : {1, 2, 99}) *req.fiberIDList.Append() = id;
  asnfiber::AsnNameAndValueString* nv = req.nvList.Append();
  nv->name = "2";
  nv->value = "same-name";
  AsnErrInfoReturn rsp;
  ASSERT_EQ(0u, Call(kBatch, req, m_token, rsp));
  EXPECT_EQ(static_cast<long long>(FIBER_ERR_NO_INVENT_ACCESS), rsp.result.get()->Value());  // the topology's answer
  EXPECT_EQ(0u, rsp.errList.size());
  EXPECT_EQ("same-name", StoredName(1));
  EXPECT_EQ("same-name", StoredName(2));

  // A user who does not manage both ends gets nothing changed; a server
  // process (a request made in this process carries no token) is served.
  nv->value = "other";
  AsnErrInfoReturn refused;
  ASSERT_EQ(0u, Call(kBatch, req, m_tokenA, refused));
  ASSERT_NE(nullptr, refused.result.get());
  EXPECT_EQ(0x42005079, refused.result.get()->Value());
  EXPECT_EQ("same-name", StoredName(1));
  AsnErrInfoReturn server;
  ASSERT_EQ(0u, Call(kBatch, req, "", server));
  ASSERT_NE(nullptr, server.result.get());
  EXPECT_EQ(static_cast<long long>(FIBER_ERR_NO_INVENT_ACCESS), server.result.get()->Value());
  EXPECT_EQ("other", StoredName(1));
  EXPECT_EQ("other", StoredName(2));
}

// The ids are handled in the order asked, each failure is an
// entry of the answer, and the answer is the last fibre's code when the
// topology is not told (a virtual fibre is no topology link).
TEST_P(ChangeCommands, BatchModifyAnswersTheLastFibreAskedFor) {
  asnfiber::AsnModifyFiberReq req;
  req.userID = 1;
  for (int id : {4, 1}) *req.fiberIDList.Append() = id;
  asnfiber::AsnNameAndValueString* nv = req.nvList.Append();
  nv->name = "12";
  nv->value = "0";  // a medium a virtual fibre takes and a fibre does not
  AsnErrInfoReturn rsp;
  ASSERT_EQ(0u, Call(kBatch, req, m_token, rsp));
  ASSERT_NE(nullptr, rsp.result.get());
  EXPECT_EQ(static_cast<long long>(FIBER_ERR_MEDIUM_TYPE), rsp.result.get()->Value());
  ASSERT_EQ(1u, rsp.errList.size());
  EXPECT_EQ(static_cast<long long>(FIBER_ERR_MEDIUM_TYPE), rsp.errList.First()->errCode.Value());
  EXPECT_EQ("F1", rsp.errList.First()->strObjName.str());

  req.fiberIDList = AsnIntList();
  for (int id : {1, 4}) *req.fiberIDList.Append() = id;
  AsnErrInfoReturn last;
  ASSERT_EQ(0u, Call(kBatch, req, m_token, last));
  EXPECT_EQ(0, last.result.get()->Value());
  EXPECT_EQ(1u, last.errList.size());
}

// A token that names no user is not served: the answers keep their
// defaults and nothing is changed; a user without the right is refused.
TEST_P(ChangeCommands, TokenWithoutUserLeavesTheAnswersUntouched) {
  TELinkweave renamed = Fiber(1);
  renamed.m_strName = "by-nobody";
  asnfiber::AsnChangeFiberRspEx change;
  ASSERT_EQ(0u, Call(kChange, ChangeReq({renamed}), "not-a-token", change));
  EXPECT_EQ(nullptr, change.result->retCode.get());
  EXPECT_EQ(0u, change.errList.size());
  asnfiber::AsnModifyFiberReq req;
  req.userID = 1;
  *req.fiberIDList.Append() = 1;
  asnfiber::AsnNameAndValueString* nv = req.nvList.Append();
  nv->name = "2";
  nv->value = "by-nobody";
  AsnErrInfoReturn batch;
  ASSERT_EQ(0u, Call(kBatch, req, "not-a-token", batch));
  EXPECT_EQ(nullptr, batch.result.get());
  EXPECT_EQ(0u, batch.errList.size());
  EXPECT_EQ("F1", StoredName(1));

  const std::string noRight = lwtest::UserToken(ZetoGetSecStore(), "chg-n-" + GetParam(), {}, {kNeA, kNeB});
  asnfiber::AsnChangeFiberRspEx refused;
  ASSERT_EQ(0u, Call(kChange, ChangeReq({renamed}), noRight, refused));
  ASSERT_NE(nullptr, refused.result->retCode.get());
  EXPECT_NE(0, refused.result->retCode.get()->Value());
  AsnErrInfoReturn batchRefused;
  ASSERT_EQ(0u, Call(kBatch, req, noRight, batchRefused));
  ASSERT_NE(nullptr, batchRefused.result.get());
  EXPECT_NE(0, batchRefused.result.get()->Value());
  EXPECT_EQ("F1", StoredName(1));
}

// Every end counts for the managed-NE check, its ONE id when it has one,
// else its NE id: a fibre whose sink is an NE of the low id range (below
// 0x300000) is changed only for a user who manages that NE too.
TEST_P(ChangeCommands, EveryEndCountsForTheManagedNECheck) {
  constexpr unsigned long kLowNe = 0x200001;
  TELinkweave low = Fiber(5);
  low.SetSnkPort(TNCPPortIndex(0, kLowNe, -1, 1, -1, 5));
  ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(low));
  ASSERT_EQ(0u, pSDHDataManager->AddFiber(low));

  TELinkweave renamed = low;
  renamed.m_strName = "not-for-you";
  asnfiber::AsnChangeFiberRspEx change;
  ASSERT_EQ(0u, Call(kChange, ChangeReq({renamed}), m_token, change));
  ASSERT_NE(nullptr, change.result->retCode.get());
  EXPECT_EQ(0x42005079, change.result->retCode.get()->Value());
  EXPECT_EQ("F5", StoredName(5));

  asnfiber::AsnModifyFiberReq req;
  req.userID = 1;
  *req.fiberIDList.Append() = 5;
  asnfiber::AsnNameAndValueString* nv = req.nvList.Append();
  nv->name = "2";
  nv->value = "not-for-you";
  AsnErrInfoReturn batch;
  ASSERT_EQ(0u, Call(kBatch, req, m_token, batch));
  ASSERT_NE(nullptr, batch.result.get());
  EXPECT_EQ(0x42005079, batch.result.get()->Value());
  EXPECT_EQ("F5", StoredName(5));

  const std::string all =
      lwtest::UserToken(ZetoGetSecStore(), "chg-low-" + GetParam(), {lwtest::kFibreRight}, {kNeA, kNeB, kLowNe});
  asnfiber::AsnChangeFiberRspEx served;
  ASSERT_EQ(0u, Call(kChange, ChangeReq({renamed}), all, served));
  EXPECT_EQ("not-for-you", StoredName(5));
}

INSTANTIATE_TEST_SUITE_P(Backends, ChangeCommands, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
