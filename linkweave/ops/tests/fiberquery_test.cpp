// Fibre queries sent to this process with the tokens of users of a real
// security store, over fibres in "tFiber" and the cache (both back ends):
// the all-ids filter with alarm filtering and ordering and the rights
// filter, page reads that show the names of a pending batch rename (and
// never a fibre the user may not see), attributes, and the eight lookups.
#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <sstream>

#include "AlarmCommonIF.h"
#include "AsnCodec.h"
#include "AsnFiberQuery.h"
#include "AsnFiberRecord.h"
#include "CmdInfoUtil.h"
#include "FiberDBAccess.h"
#include "FiberRename.h"
#include "HostInvStore.h"
#include "LinkweaveDbEnv.h"
#include "LinkweaveTestEnv.h"
#include "LinkweaveUsers.h"
#include "ModuleMgr.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "ZetoKeyStore.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "asnglobal.h"
#include "qinventoryfiber.h"

namespace {

using lwtest::Call;
using lwtest::Exec;

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

constexpr unsigned long kAllIds = 11534913, kRange = 11534898, kAttr = 11534924, kByPortIndex = 11534952,
                        kInfoById = 11534953, kByPort = 11534926, kByPortPairs = 11536436, kOtherEnds = 11535562,
                        kOtherEnd = 11534862, kByUnique = 11535514, kNames = 11535434, kPortFdns = 11536212,
                        kOldFilter = 11534911;

long Result(const AsnErrInfoReturn& r) { return r.result.get() != nullptr ? static_cast<long>(*r.result.get()) : -1; }

std::vector<long> Ids(const AsnIntList& l) {
  std::vector<long> out;
  for (const AsnInt& i : l) out.push_back(static_cast<long>(i.Value()));
  return out;
}

TELinkweave Fiber(int id, TNCPPortIndex src, TNCPPortIndex snk, long buildTime) {
  TELinkweave f;
  f.m_iFiberID = id;
  f.m_strName = "F" + std::to_string(id);
  f.m_strUniqueID = "u" + std::to_string(id);
  f.m_strDN = "dn" + std::to_string(id);
  f.SetSrcPort(src);
  f.SetSnkPort(snk);
  f.m_llBuildTime = buildTime;
  f.m_usType = 310;
  return f;
}

class FiberQueries : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    lwtest::StartProcess();
    if (lwtest::LoadBackend(GetParam()) == nullptr) return;
    ASSERT_NO_FATAL_FAILURE(lwtest::EnsureInventoryTables());
    static bool loaded = ModuleMgr::Instance()->LoadModuleByName("invcore", 0) != nullptr;
    ASSERT_TRUE(loaded);
    Exec("delete from InventoryDB..tFiber");
    ZetoKeyStore::Instance().SetPath(m_dir.File("keys/tolva.key"));
    ASSERT_TRUE(lwtest::InstallCommandTables());
    m_admin = User("admin", {0x300001, 0x300002, 0x300003});
    m_ann = User("qann-" + GetParam(), {0x300001, 0x300002});  // not NE 3
    // 7: NE1 -> NE2, 8: NE2 -> NE3 (no shelf), 9: NE1 -> NE2 port 2.
    m_fibers = {Fiber(7, TNCPPortIndex(0, 0x300001, 1, 1, -1, 1), TNCPPortIndex(0, 0x300002, 1, 2, -1, 1), 300),
                Fiber(8, TNCPPortIndex(0, 0x300002, -1, 3, -1, 4), TNCPPortIndex(0, 0x300003, -1, 5, -1, 6), 100),
                Fiber(9, TNCPPortIndex(0, 0x300001, 1, 1, -1, 2), TNCPPortIndex(0, 0x300002, 1, 2, -1, 2), 200)};
    for (const TELinkweave& f : m_fibers) ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(f));
    ASSERT_EQ(0u, pSDHDataManager->LoadRecords(m_fibers, {}));
    // Alarm levels: 7 minor (3), 8 critical (1), 9 none.
    PutAlarm(7, 3, 50);
    PutAlarm(8, 1, 40);
    PutAlarm(9, 0, 0);
  }
  void TearDown() override {
    pSDHDataManager->LoadRecords({}, {});
    ZetoKeyStore::Instance().SetPath("");
  }
  static void PutAlarm(int fiber, int level, long raised) {
    ns_hostinv::HostAlarm a;
    a.objKind = ALARM_OBJ_FIBER;
    a.objID = static_cast<unsigned long>(fiber);
    a.state = level == 0 ? 0 : 1;
    a.level = level;
    a.raiseTime = raised;
    ASSERT_EQ(0, ns_hostinv::PutAlarm(a));
  }
  std::string User(const std::string& name, const std::vector<uint32_t>& nes) {
    const uint32_t id = lwtest::StoreUser(ZetoGetSecStore(), name, {lwtest::kFibreRight}, nes);
    if (name != "admin") m_annID = id;
    return lwtest::TokenOf(id);
  }
  static asnfiber::AsnFiberInitReq AllReq(int orderBy, bool ascending, int alarm) {
    asnfiber::AsnFiberInitReq req;
    req.isCommonEnterFlag = true;
    req.orderByStruct.GetOrCreate()->orderBy = orderBy;
    req.orderByStruct.GetOrCreate()->isascend = ascending;
    if (alarm >= 0) req.filter->fiberAlarm.GetOrCreate()->Set(alarm);
    return req;
  }

  tolva_test::TempDir m_dir;
  std::string m_admin, m_ann;
  uint32_t m_annID = 0;
  std::vector<TELinkweave> m_fibers;
};

TEST_P(FiberQueries, AllIdsFilterOrdersByAlarmAndKeepsVisibleFibres) {
  struct Case {
    int orderBy;
    bool ascending;
    int alarm;
    std::vector<long> admin;  // what the administrator sees
    std::vector<long> ann;    // what a user without NE 3 sees
  };
  for (const Case& c : std::vector<Case>{
           {17, true, -1, {9, 8, 7}, {9, 7}},   // by level: 0, 1, 3
           {17, false, -1, {7, 8, 9}, {7, 9}},  // descending
           {20, true, -1, {9, 8, 7}, {9, 7}},   // by raise time: 0, 40, 50
           {-1, true, 1, {8}, {}},              // only critical alarms
           {-1, true, 2, {}, {}},               // nothing at level 2
       }) {
    asnfiber::AsnFiberInitRsp rsp;
    ASSERT_EQ(0u, Call(kAllIds, AllReq(c.orderBy, c.ascending, c.alarm), m_admin, rsp));
    EXPECT_EQ(0, Result(*rsp.result)) << c.orderBy;
    EXPECT_EQ(c.admin, Ids(rsp.fiberIdList)) << c.orderBy << " " << c.alarm;
    asnfiber::AsnFiberInitRsp annRsp;
    ASSERT_EQ(0u, Call(kAllIds, AllReq(c.orderBy, c.ascending, c.alarm), m_ann, annRsp));
    EXPECT_EQ(c.ann, Ids(annRsp.fiberIdList)) << c.orderBy << " " << c.alarm;
  }
  // Equal keys come out in the reverse of the table's order: 7 and 9 at one
  // level; descending, the table sorts by build time descending (7, 9).
  PutAlarm(9, 3, 60);
  asnfiber::AsnFiberInitRsp tie;
  ASSERT_EQ(0u, Call(kAllIds, AllReq(17, false, -1), m_admin, tie));
  EXPECT_EQ((std::vector<long>{9, 7, 8}), Ids(tie.fiberIdList));

  // The domain filter checks only end keys of managed-NE range: a fibre from
  // a managed NE to an end of no managed NE is seen, one to an NE the user
  // does not manage is not.
  const TELinkweave open = Fiber(10, TNCPPortIndex(0, 0x300001, 1, 1, -1, 3), TNCPPortIndex(0, 0x2FFFFF, -1, 1, -1, 1), 400);
  ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(open));
  std::vector<TELinkweave> cached = m_fibers;
  cached.push_back(open);
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords(cached, {}));
  asnfiber::AsnFiberInitRsp domain;
  ASSERT_EQ(0u, Call(kAllIds, AllReq(17, false, -1), m_ann, domain));
  std::vector<long> seen = Ids(domain.fiberIdList);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ((std::vector<long>{7, 9, 10}), seen);
}

TEST_P(FiberQueries, PageReadShowsPendingRenameNamesAndOnlyVisibleFibres) {
  asnfiber::AsnQuerySomeRangeFiberlistReq req;
  for (int id : {7, 8, 9, 77}) *req.fiberIdList.Append() = id;
  auto names = [&](const std::string& token) {
    asnfiber::AsnQuerySomeRangeFiberlistRsp rsp;
    EXPECT_EQ(0u, Call(kRange, req, token, rsp));
    EXPECT_EQ(0, Result(*rsp.result));
    std::vector<std::string> out;
    for (const asnfiber::AsnFiber& f : rsp.fiberList) out.push_back(std::to_string(f.id.Value()) + "=" + f.name.str());
    return out;
  };
  EXPECT_EQ((std::vector<std::string>{"7=F7", "8=F8", "9=F9"}), names(m_admin));
  // ann does not manage NE 3: fibre 8 is not answered to her.
  EXPECT_EQ((std::vector<std::string>{"7=F7", "9=F9"}), names(m_ann));
  // ann's pending rename of fibre 7 shows in her page read only.
  FiberRenameService::Job job(static_cast<int>(m_annID));
  FiberRenameRule r;
  r.m_iRuleId = 0;
  r.m_strRule = "text";
  r.m_iItemCount = 10;
  r.m_lstItems = {"NEWNAME"};
  ASSERT_EQ(0u, job.SetRules(4, {r}));
  ASSERT_EQ(0u, job.WriteTempFile({{7, "NEW-7"}}));
  EXPECT_EQ((std::vector<std::string>{"7=NEW-7", "9=F9"}), names(m_ann));
  EXPECT_EQ((std::vector<std::string>{"7=F7", "8=F8", "9=F9"}), names(m_admin));
  TELinkweave stored;
  ASSERT_EQ(0u, TNFiberDBAccess::GetFiberByID(7, stored));
  EXPECT_EQ("F7", stored.m_strName);
  std::remove(job.FilePath().c_str());
}

// The all-ids filter, the page read and the old filter command answer the
// user of the request's token: a request without one (a server process's: a
// message of this process carries no token) or with a token that does not
// verify is left as its factory made it; a user is answered.
TEST_P(FiberQueries, ListCommandsAnswerOnlyATokensUser) {
  struct Case {
    const char* who;
    std::string token;
    bool answered;
  };
  for (const Case& c : std::vector<Case>{{"a server process", "", false},
                                         {"nobody", "not-a-token", false},
                                         {"the administrator", m_admin, true}}) {
    asnfiber::AsnFiberInitRsp all;
    ASSERT_EQ(0u, Call(kAllIds, AllReq(17, false, -1), c.token, all)) << c.who;
    EXPECT_EQ(c.answered ? 0 : -1, Result(*all.result)) << c.who;
    EXPECT_EQ(c.answered ? 3u : 0u, all.fiberIdList.Count()) << c.who;
    asnfiber::AsnQuerySomeRangeFiberlistReq page;
    for (int id : {7, 8, 9}) *page.fiberIdList.Append() = id;
    asnfiber::AsnQuerySomeRangeFiberlistRsp read;
    ASSERT_EQ(0u, Call(kRange, page, c.token, read)) << c.who;
    EXPECT_EQ(c.answered ? 0 : -1, Result(*read.result)) << c.who;
    EXPECT_EQ(c.answered ? 3u : 0u, read.fiberList.Count()) << c.who;
    asnfiber::AsnFilterFiberReq filter;
    asnfiber::AsnFilterFiberRsp filtered;
    ASSERT_EQ(0u, Call(kOldFilter, filter, c.token, filtered)) << c.who;
    EXPECT_EQ(c.answered, filtered.result->isSuccess.Value()) << c.who;
    EXPECT_EQ(0u, filtered.listFiber.Count()) << c.who;
  }
}

// A failed read of the fibre table is answered as an error: its code is the
// result and one error entry with an empty object name; nothing else.
TEST_P(FiberQueries, AFailedTableReadIsAnsweredAsAnError) {
  Exec("drop table InventoryDB..tFiber");
  auto expectError = [](const AsnErrInfoReturn& r, const char* what) {
    EXPECT_NE(-1, Result(r)) << what;
    EXPECT_NE(0, Result(r)) << what;
    ASSERT_EQ(1u, r.errList.Count()) << what;
    EXPECT_EQ(Result(r), static_cast<long>(r.errList.At(0)->errCode.Value())) << what;
    EXPECT_EQ("", r.errList.At(0)->strObjName.str()) << what;
  };
  asnfiber::AsnFiberInitRsp all;
  ASSERT_EQ(0u, Call(kAllIds, AllReq(17, false, -1), m_admin, all));
  expectError(*all.result, "all ids");
  EXPECT_EQ(0u, all.fiberIdList.Count());
  asnfiber::AsnQuerySomeRangeFiberlistReq page;
  *page.fiberIdList.Append() = 7;
  asnfiber::AsnQuerySomeRangeFiberlistRsp read;
  ASSERT_EQ(0u, Call(kRange, page, m_admin, read));
  expectError(*read.result, "page read");
  EXPECT_EQ(0u, read.fiberList.Count());
  asnfiber::AsnGetFiberAttrReq attr;
  attr.opeType.GetOrCreate()->Set(4);
  *attr.fiberIDList.Append() = 7;
  asnfiber::AsnGetFiberAttrRsp attrs;
  ASSERT_EQ(0u, Call(kAttr, attr, m_admin, attrs));
  expectError(*attrs.errInfo, "attributes from the table");
  EXPECT_EQ(0u, attrs.fiberAttrList.Count());
}

TEST_P(FiberQueries, AttributesCheckTheEndNEs) {
  auto attr = [&](const std::string& token, long ope, std::vector<int> ids, asnfiber::AsnGetFiberAttrRsp& rsp) {
    asnfiber::AsnGetFiberAttrReq req;
    if (ope >= 0) req.opeType.GetOrCreate()->Set(ope);
    for (int id : ids) *req.fiberIDList.Append() = id;
    ASSERT_EQ(0u, Call(kAttr, req, token, rsp));
  };
  asnfiber::AsnGetFiberAttrRsp cached;
  attr(m_ann, -1, {7, 9}, cached);
  EXPECT_EQ(0, Result(*cached.errInfo));
  ASSERT_EQ(2u, cached.fiberAttrList.Count());
  EXPECT_EQ("F9", cached.fiberAttrList.At(1)->name.str());
  // Fibre 8 ends on NE 3, which ann does not manage: no fibre at all.
  asnfiber::AsnGetFiberAttrRsp refused;
  attr(m_ann, 4, {7, 8}, refused);
  EXPECT_EQ(0x42005079, Result(*refused.errInfo));
  EXPECT_EQ(0u, refused.fiberAttrList.Count());
  // Ids and DNs of all cached fibres: the ones the caller may see.
  asnfiber::AsnGetFiberAttrRsp all;
  attr(m_admin, 3, {}, all);
  std::vector<std::string> dns;
  for (const asnfiber::AsnFiber& f : all.fiberAttrList)
    dns.push_back(std::to_string(f.id.Value()) + ":" + f.cUniqueID.get()->str());
  EXPECT_EQ((std::vector<std::string>{"7:dn7", "8:dn8", "9:dn9"}), dns);
  asnfiber::AsnGetFiberAttrRsp annAll;
  attr(m_ann, 3, {}, annAll);
  EXPECT_EQ(2u, annAll.fiberAttrList.Count());
  // Nobody (a token that does not verify) is refused with the command's
  // refusal code and sees no fibre.
  asnfiber::AsnGetFiberAttrRsp nobody;
  attr("not-a-token", 3, {}, nobody);
  EXPECT_EQ(0x42005079, Result(*nobody.errInfo));
  EXPECT_EQ(0u, nobody.fiberAttrList.Count());
}

TEST_P(FiberQueries, LookupsByPortIdUniqueIdAndName) {
  // The far end of fibre 7 at its sink port is its source end.
  asnfiber::AsnQueryAnotherEndPortReq other;
  other.portFdnInfo->strFDN = "NE=3145730,FR=1,S=2,PP=||1";
  asnfiber::AsnQueryAnotherEndPortRsp otherRsp;
  ASSERT_EQ(0u, Call(kOtherEnd, other, m_ann, otherRsp));
  EXPECT_TRUE(otherRsp.result->isSuccess.Value());
  ASSERT_EQ(1u, otherRsp.anotherEndPortList.Count());
  EXPECT_EQ(0x300001, otherRsp.anotherEndPortList.At(0)->neId.Value());
  EXPECT_EQ(1, otherRsp.anotherEndPortList.At(0)->slotId.Value());
  ASSERT_NE(nullptr, otherRsp.anotherEndPortList.At(0)->shelfId.get());

  // A list of port signs: fibre 8's source end (no shelf: no shelfId), to
  // the administrator (ann does not see fibre 8).
  asnfiber::AsnQueryAnotherEndPortLstReq lst;
  asnfiber::AsnAnotherPortSign* sign = lst.portsignlst.Append();
  sign->identifier = "sign-1";
  sign->portFdnInfoLst.Append()->strFDN = "NE=3145731,S=5,PP=||6";
  asnfiber::AsnQueryAnotherEndPortLstRsp lstRsp;
  ASSERT_EQ(0u, Call(kOtherEnds, lst, m_admin, lstRsp));
  ASSERT_EQ(1u, lstRsp.anotherEndPortList.Count());
  EXPECT_EQ("sign-1", lstRsp.anotherEndPortList.At(0)->identifier.str());
  ASSERT_EQ(1u, lstRsp.anotherEndPortList.At(0)->anotherEndPortLst.Count());
  const asnfiber::AsnFiberPortInfo& far = *lstRsp.anotherEndPortList.At(0)->anotherEndPortLst.At(0);
  EXPECT_EQ(0x300002, far.neId.Value());
  EXPECT_EQ(4, far.portId.Value());
  EXPECT_EQ(nullptr, far.shelfId.get());

  // By port FDN: an "LP" FDN finds nothing; an NE FDN the NE's fibres the
  // user may see.
  struct Case {
    const char* fdn;
    std::string token;
    std::vector<long> ids;
  };
  for (const Case& c : std::vector<Case>{{"NE=3145730,LP=3", m_admin, {}},
                                         {"NE=3145730", m_admin, {7, 8, 9}},
                                         {"NE=3145730", m_ann, {7, 9}},
                                         {"NE=3145729,FR=1,S=1,PP=||2", m_admin, {9}}}) {
    asnfiber::AsnQueryFiberByPortReq req;
    req.pathInfo->strFDN = c.fdn;
    asnfiber::AsnQueryFiberByPortRsp rsp;
    ASSERT_EQ(0u, Call(kByPort, req, c.token, rsp));
    EXPECT_TRUE(rsp.theResult->isSuccess.Value()) << c.fdn;
    std::vector<long> ids = Ids(rsp.listOfId);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(c.ids, ids) << c.fdn;
  }

  // By unique (native) id: one known, one unknown.
  asnfiber::AsnGetFiberIDByUniqueIDReq uq;
  *uq.fiberUniqueIDlst.Append() = "dn9";
  *uq.fiberUniqueIDlst.Append() = "nope";
  asnfiber::AsnGetFiberIDByUniqueIDRsp uqRsp;
  ASSERT_EQ(0u, Call(kByUnique, uq, m_ann, uqRsp));
  EXPECT_EQ((std::vector<long>{9}), Ids(uqRsp.fiberIdList));
  EXPECT_EQ(0x42008121, Result(*uqRsp.result));
  ASSERT_EQ(1u, uqRsp.result->errList.Count());
  EXPECT_EQ("nope", uqRsp.result->errList.At(0)->strObjName.str());
  EXPECT_EQ(0x4200812e, uqRsp.result->errList.At(0)->errCode.Value());
  // ... and a fibre on an NE ann does not manage.
  asnfiber::AsnGetFiberIDByUniqueIDReq foreign;
  *foreign.fiberUniqueIDlst.Append() = "dn8";
  asnfiber::AsnGetFiberIDByUniqueIDRsp foreignRsp;
  ASSERT_EQ(0u, Call(kByUnique, foreign, m_ann, foreignRsp));
  EXPECT_EQ(0x42005079, Result(*foreignRsp.result));
  EXPECT_TRUE(Ids(foreignRsp.fiberIdList).empty());

  // Names: an empty list names every cached fibre.
  asnfiber::AsnGetFiberNameByIDReq nq;
  asnfiber::AsnGetFiberNameByIDRsp nRsp;
  ASSERT_EQ(0u, Call(kNames, nq, m_admin, nRsp));
  std::vector<std::string> names;
  for (const asnfiber::AsnFiberID2Name& n : nRsp.lstFiberID2Name)
    names.push_back(std::to_string(n.id.Value()) + "=" + n.name.str());
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"7=F7", "8=F8", "9=F9"}), names);

  // Fibre information by id: the unknown id's code, the others answered.
  qinventoryfiber::QAsnGetFiberInfoByIDReq iq;
  for (int id : {7, 55, 9}) *iq.fiberIDList.Append() = id;
  qinventoryfiber::QAsnGetFiberInfoByIDRsp iRsp;
  ASSERT_EQ(0u, Call(kInfoById, iq, m_ann, iRsp));
  ASSERT_EQ(2u, iRsp.fiberInfoList.Count());
  EXPECT_EQ(0x42008133, static_cast<long long>(iRsp.result->result));
  // One entry with the code and no object (the trace names the id).
  ASSERT_TRUE(iRsp.result->errList);
  ASSERT_EQ(1u, iRsp.result->errList.get()->Count());
  const qcommon::QAsnErrInfo& unknown = *iRsp.result->errList.get()->First();
  EXPECT_EQ(0x42008133, unknown.errCode.Value());
  EXPECT_EQ(0u, unknown.objID.Count());
  EXPECT_FALSE(unknown.objName);

  // Fibres by port lists, from the table (fibre 8: to the administrator).
  asnfiber::AsnGetFiberByPortIndexReq pi;
  asnfiber::AsnFiberPortInfo* p = pi.asnSrcFiberPortInfoList.Append();
  p->oneID = 0;
  p->neId = 0x300002;
  p->slotId = 3;
  p->portId = 4;
  asnfiber::AsnGetFiberByPortIndexRsp piRsp;
  ASSERT_EQ(0u, Call(kByPortIndex, pi, m_admin, piRsp));
  EXPECT_EQ(0, Result(*piRsp.result));
  ASSERT_EQ(1u, piRsp.asnFiberList.Count());
  EXPECT_EQ(8, piRsp.asnFiberList.At(0)->id.Value());

  // Fibres by (A, Z) port FDN pairs.
  qinventoryfiber::QAsnQueryFiberByPortReq pp;
  qinventoryfiber::QAsnFiberPortpair* pair = pp.portInfoList.Append();
  pair->aPortIndex->strFDN = "NE=3145729,FR=1,S=1,PP=||2";
  pair->zPortIndex->strFDN = "NE=3145730,FR=1,S=2,PP=||2";
  qinventoryfiber::QAsnQueryFiberByPortRsp ppRsp;
  ASSERT_EQ(0u, Call(kByPortPairs, pp, m_ann, ppRsp));
  ASSERT_EQ(1u, ppRsp.fiberInfoList.Count());
}

// The port and end lookups answer nobody (a token that does not verify: a
// message of this process without a token is a server process's) with the
// refusal and no fibre, and a user only the fibres whose ends she manages:
// ann does not manage NE 3, the sink of fibre 8.
TEST_P(FiberQueries, PortAndEndLookupsAnswerOnlyVisibleFibres) {
  struct Case {
    const char* who;
    std::string token;
    long result;
    size_t fibres;  // fibre 8 is seen by the administrator only
  };
  for (const Case& c : std::vector<Case>{{"nobody", "not-a-token", 0x42005079, 0},
                                         {"ann", m_ann, 0, 0},
                                         {"admin", m_admin, 0, 1}}) {
    // 11534952: fibres by port lists (fibre 8's source port).
    asnfiber::AsnGetFiberByPortIndexReq pi;
    asnfiber::AsnFiberPortInfo* p = pi.asnSrcFiberPortInfoList.Append();
    p->oneID = 0;
    p->neId = 0x300002;
    p->slotId = 3;
    p->portId = 4;
    asnfiber::AsnGetFiberByPortIndexRsp piRsp;
    ASSERT_EQ(0u, Call(kByPortIndex, pi, c.token, piRsp)) << c.who;
    EXPECT_EQ(c.result, Result(*piRsp.result)) << c.who;
    EXPECT_EQ(c.fibres, piRsp.asnFiberList.Count()) << c.who;

    // 11536436: fibres by (A, Z) port FDN pairs (fibre 8's ends).
    qinventoryfiber::QAsnQueryFiberByPortReq pp;
    qinventoryfiber::QAsnFiberPortpair* pair = pp.portInfoList.Append();
    pair->aPortIndex->strFDN = "NE=3145730,S=3,PP=||4";
    pair->zPortIndex->strFDN = "NE=3145731,S=5,PP=||6";
    qinventoryfiber::QAsnQueryFiberByPortRsp ppRsp;
    ASSERT_EQ(0u, Call(kByPortPairs, pp, c.token, ppRsp)) << c.who;
    EXPECT_EQ(c.result, static_cast<long>(ppRsp.result->result)) << c.who;
    EXPECT_EQ(c.fibres, ppRsp.fiberInfoList.Count()) << c.who;

    // 11535562: the far ends at a list of ports (fibre 8's source port).
    asnfiber::AsnQueryAnotherEndPortLstReq lst;
    asnfiber::AsnAnotherPortSign* sign = lst.portsignlst.Append();
    sign->identifier = "sign-1";
    sign->portFdnInfoLst.Append()->strFDN = "NE=3145730,S=3,PP=||4";
    asnfiber::AsnQueryAnotherEndPortLstRsp lstRsp;
    ASSERT_EQ(0u, Call(kOtherEnds, lst, c.token, lstRsp)) << c.who;
    EXPECT_EQ(c.result, Result(*lstRsp.result)) << c.who;
    size_t ends = 0;
    for (const asnfiber::AsnAnotherFiberPortSign& s : lstRsp.anotherEndPortList) ends += s.anotherEndPortLst.Count();
    EXPECT_EQ(c.fibres, ends) << c.who;

    // 11534862: the far end at one port (fibre 8's sink port).
    asnfiber::AsnQueryAnotherEndPortReq other;
    other.portFdnInfo->strFDN = "NE=3145731,S=5,PP=||6";
    asnfiber::AsnQueryAnotherEndPortRsp otherRsp;
    ASSERT_EQ(0u, Call(kOtherEnd, other, c.token, otherRsp)) << c.who;
    EXPECT_EQ(c.result == 0, otherRsp.result->isSuccess.Value()) << c.who;
    EXPECT_EQ(c.fibres, otherRsp.anotherEndPortList.Count()) << c.who;

    // 11536212: the end FDNs of fibres 7 and 8 (ann sees 7 only).
    qinventoryfiber::QAsnQueryPortPairFromFiberReq fdn;
    for (int id : {7, 8}) *fdn.fiberIDList.Append() = id;
    qinventoryfiber::QAsnQueryPortPairFromFiberRsp fdnRsp;
    ASSERT_EQ(0u, Call(kPortFdns, fdn, c.token, fdnRsp)) << c.who;
    EXPECT_EQ(c.result, static_cast<long>(fdnRsp.oResult->result)) << c.who;
    std::vector<long> ids;
    for (const qinventoryfiber::QAsnFiberPortpair& f : fdnRsp.fiberPortpairList) ids.push_back(f.iFiberID.Value());
    const std::vector<long> seen = c.result != 0 ? std::vector<long>() : c.fibres != 0 ? std::vector<long>({7, 8})
                                                                                         : std::vector<long>({7});
    EXPECT_EQ(seen, ids) << c.who;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, FiberQueries, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
