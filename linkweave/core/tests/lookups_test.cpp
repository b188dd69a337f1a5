// Shared lookups: fibres by ids and port pairs (virtual fibres by their
// ends), fibres by an id vector with the operation-error log, the jumpers of
// a fibre, rename rules, process-id order, slot texts of board names,
// name/value lists and optional message members.
#include <gtest/gtest.h>

#include <thread>

#include "AsnInt.h"
#include "AsnTinyInt.h"
#include "CProcID.h"
#include "FiberLookups.h"
#include "SDHDataManager.h"
#include "TEOperErrorLogIF.h"
#include "asnglobal.h"
#include "qcommon.h"

namespace {

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

TELinkweave Fiber(int id, unsigned long srcPort, unsigned long snkPort, unsigned short type = 310) {
  TELinkweave f;
  f.m_iFiberID = id;
  f.m_usType = type;
  f.SetSrcPort(TNCPPortIndex(0, 0x300001, -1, 1, -1, srcPort));
  f.SetSnkPort(TNCPPortIndex(0, 0x300002, -1, 1, -1, snkPort));
  return f;
}

std::vector<int> Ids(const std::list<TELinkweave>& l) {
  std::vector<int> out;
  for (const TELinkweave& f : l) out.push_back(f.m_iFiberID);
  return out;
}

TEST(FiberLookups, FibresByIdsAndPortPairs) {
  const TELinkweave virt = Fiber(3, 7, 8, 311);
  const TELinkweave plain = Fiber(4, 9, 10);
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords({Fiber(1, 1, 2), Fiber(2, 3, 4), virt, plain}, {}));
  std::list<TELinkweave> out;
  ASSERT_EQ(0, GetFiberByAZPorts({2, 1, 55}, {}, out));
  EXPECT_EQ((std::vector<int>{2, 1}), Ids(out));  // in the order asked; 55 is not cached

  PairPort v{virt.GetSrcPort(), virt.GetSnkPort()};
  PairPort p{plain.GetSrcPort(), plain.GetSnkPort()};
  out.clear();
  // A virtual fibre matching two pairs comes twice; a plain one is not added.
  ASSERT_EQ(0, GetFiberByAZPorts({}, {v, p, v}, out));
  EXPECT_EQ((std::vector<int>{3, 3}), Ids(out));

  TEJumper j1;
  j1.m_iJumperID = 5;
  j1.m_iFiberID = 3;
  TEJumper j2;
  j2.m_iJumperID = 2;
  j2.m_iFiberID = 3;
  TEJumper other;
  other.m_iJumperID = 4;
  other.m_iFiberID = 1;
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords({}, {j1, j2, other}));
  std::list<TEJumper> jumpers{other};
  pSDHDataManager->GetJumperListByID(3, jumpers);
  ASSERT_EQ(2u, jumpers.size());
  EXPECT_EQ(2, jumpers.front().m_iJumperID);
  EXPECT_EQ(5, jumpers.back().m_iJumperID);
  pSDHDataManager->GetJumperListByID(9, jumpers);
  EXPECT_TRUE(jumpers.empty());
  pSDHDataManager->LoadRecords({}, {});
}

// The operation-error log into both error-record shapes: one entry per
// recorded error, the result set (else the first error's code), nothing
// written twice, nothing kept past the operation.
TEST(FiberLookups, OperationErrorLogFillsBothRecords) {
  VUDO_util::TEOperErrorLogIF* log = VUDO_util::TEOperErrorLogIF::Instance();
  ASSERT_NE(nullptr, log);
  {
    VUDO_util::TEOperErrorLogGuard op;
    EXPECT_TRUE(log->InOperation());
    log->AddError(0x42008133, "F1");
    log->AddError(0x42008125, "", "db");
    AsnErrInfoReturn a;
    log->FillErrInfoReturn(a);
    ASSERT_EQ(2u, a.errList.size());
    EXPECT_EQ("F1", a.errList.First()->strObjName.str());
    EXPECT_EQ(0x42008133, a.errList.First()->errCode.Value());
    EXPECT_EQ("db", a.errList.At(1)->strOperDesc.str());
    ASSERT_NE(nullptr, a.result.get());
    EXPECT_EQ(0x42008133, a.result->Value());  // no result set: the first error's
    log->FillErrInfoReturn(a);
    EXPECT_EQ(2u, a.errList.size());  // written once

    log->SetResult(0x42008121);
    log->AddError(7, "F2");
    qcommon::QAsnErrInfoReturn q;
    log->FillQErrInfoReturn(q);
    EXPECT_EQ(0x42008121, q.result.Value());
    ASSERT_NE(nullptr, q.errList.get());
    ASSERT_EQ(1u, q.errList->size());
    EXPECT_EQ(7, q.errList->First()->errCode.Value());
    EXPECT_EQ("F2", q.errList->First()->objName->str());
    EXPECT_EQ(nullptr, q.errList->First()->strOperDesc.get());
  }
  EXPECT_FALSE(log->InOperation());
  bool has = true;
  EXPECT_EQ(0u, log->GetResult(&has));
  EXPECT_FALSE(has);
  // Outside an operation a record takes the error and nothing stays behind.
  qcommon::QAsnErrInfoReturn q;
  log->SetQErrInfoReturn(q, 0x42008133, "");
  EXPECT_EQ(0x42008133, q.result.Value());
  EXPECT_EQ(nullptr, q.errList->First()->objName.get());
  EXPECT_EQ(0u, log->GetResult(&has));
  EXPECT_FALSE(has);
  // Each thread keeps its own errors.
  {
    VUDO_util::TEOperErrorLogGuard op;
    log->AddError(1, "mine");
    std::thread other([log] {
      VUDO_util::TEOperErrorLogGuard theirs;
      log->AddError(2, "theirs");
      EXPECT_EQ(1u, log->GetErrors().size());
      EXPECT_EQ(2u, log->GetResult());
    });
    other.join();
    ASSERT_EQ(1u, log->GetErrors().size());
    EXPECT_EQ("mine", log->GetErrors().front().m_strObjName);
  }
  // An empty log leaves an answer as it was.
  AsnErrInfoReturn untouched;
  log->FillErrInfoReturn(untouched);
  EXPECT_EQ(nullptr, untouched.result.get());
  EXPECT_EQ(0u, untouched.errList.size());
}

TEST(FiberLookups, FibresByIdVector) {
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords({Fiber(1, 1, 2), Fiber(2, 3, 4), Fiber(3, 5, 6)}, {}));
  AsnErrInfoReturn rsp;
  std::list<TELinkweave> out{Fiber(99, 9, 9)};
  ASSERT_EQ(0, GetFibersByIDVec({}, out, rsp));  // all fibres, replacing the list
  EXPECT_EQ((std::vector<int>{1, 2, 3}), Ids(out));
  out.clear();
  ASSERT_EQ(0, GetFibersByIDVec({3, 55, 1}, out, rsp));
  EXPECT_EQ((std::vector<int>{3, 1}), Ids(out));
  EXPECT_EQ(nullptr, rsp.result.get());
  EXPECT_EQ(0u, rsp.errList.size());

  // Without the operation-error log: -1, nothing read, the answer untouched.
  VUDO_util::TEOperErrorLogIF* saved = VUDO_util::TEOperErrorLogIF::SetInstance(nullptr);
  out.clear();
  EXPECT_EQ(-1, GetFibersByIDVec({}, out, rsp));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(nullptr, rsp.result.get());
  VUDO_util::TEOperErrorLogIF::SetInstance(saved);
  pSDHDataManager->LoadRecords({}, {});
}

TEST(FiberLookups, RenameRuleClearsToNew) {
  FiberRenameRule r;
  r.m_iRuleId = 3;
  r.m_strRule = "x";
  r.m_iItemCount = 2;
  r.m_lstItems = {"a", "b"};
  r.Clear();
  EXPECT_EQ(FiberRenameRule(), r);
  EXPECT_EQ(-1, r.m_iRuleId);
}

TEST(FiberLookups, ProcessInstanceOrder) {
  struct Case {
    uint16_t a, b;
    bool less;
  };
  for (const Case& c : std::vector<Case>{{0, 5, false},
                                         {5, 0, false},
                                         {3, 5, true},
                                         {5, 3, false},
                                         {4, 4, false},
                                         {10001, 20000, false},
                                         {10000, 10001, true}})
    EXPECT_EQ(c.less, CProcIDInstLess()(CProcID(1, c.a), CProcID(1, c.b))) << c.a << " " << c.b;
}

TEST(FiberLookups, SlotTextsOfBoardNames) {
  TNCPInfo b;
  for (auto [name, want] : std::vector<std::pair<std::string, std::string>>{
           {"A-B-C-D", "7-B"}, {"AB", ""}, {"A-B", ""}, {"A--B", ""}, {"x-LINE-y", "7-LINE"}}) {
    b.m_strName = name;
    EXPECT_EQ(want, BuildSlotNameFromCPName(b, 7)) << name;
  }
}

TEST(FiberLookups, NameValueListsAndOptionalMembers) {
  qcommon::QAsnNVSList list;
  EXPECT_EQ("dflt", GetNVSValue(list, "k", "dflt"));
  qcommon::QAsnNameAndValueString* a = list.Append();
  a->name = "k";
  a->value = "first";
  qcommon::QAsnNameAndValueString* b = list.Append();
  b->name = "k";
  b->value = "second";
  EXPECT_EQ("first", GetNVSValue(list, "k", "dflt"));

  refl::MayNullPointer<AsnInt> target;
  SetOptIntFromInt(nullptr, target);
  EXPECT_EQ(nullptr, target.get());
  AsnInt five(5);
  SetOptIntFromInt(&five, target);
  ASSERT_NE(nullptr, target.get());
  EXPECT_EQ(5, target.get()->Value());
  AsnTinyInt six(6);
  SetOptIntFromTinyInt(&six, target);
  EXPECT_EQ(6, target.get()->Value());
  refl::MayNullPointer<AsnTinyInt> tiny;
  SetOptTinyIntFromInt(&five, tiny);
  EXPECT_EQ(5, tiny.get()->Value());

  tm t{};
  t.tm_year = 121;
  t.tm_mon = 2;
  t.tm_mday = 5;
  AsnDateTimeType dt;
  Tm2AsnFiberDateTime(t, dt);
  EXPECT_EQ(2021, dt.year.Value());
  EXPECT_EQ(3, dt.month.Value());
  EXPECT_EQ(5, dt.day.Value());
}

}  // namespace
