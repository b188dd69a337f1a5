// The adapter's NE record cache, NE kinds, NE and ONE names, the NE
// capability answers and the NE-modified event, against the host module.
#include "AdapterTestEnv.h"
#include "AsnCodec.h"
#include "FiberErrors.h"
#include "FiberEventHandler.h"
#include "FiberNeModify.h"
#include "ReliableEventParam.h"
#include "qinventoryne.h"

namespace adaptertest {
namespace {

std::vector<unsigned long> Ids(const std::list<TNNEInfo>& nes) {
  std::vector<unsigned long> ids;
  for (const auto& n : nes) ids.push_back(n.m_ulNeID);
  return ids;
}

TNNEInfo Record(unsigned long id, const std::string& name) {
  TNNEInfo ne;
  ne.m_ulNeID = id;
  ne.m_strName = name;
  return ne;
}

class NeCache : public AdapterTest {};

TEST_P(NeCache, OneNE) {
  TNFiberAdapter::Init();
  TNNEInfo ne;
  ne.m_strName = "before";
  EXPECT_EQ(FIBER_ERR_NE_NOT_EXIST, TNFiberAdapter::GetNE(NE_UNKNOWN, ne));
  EXPECT_EQ("before", ne.m_strName);
  EXPECT_EQ(FIBER_ERR_NE_NOT_EXIST, TNFiberAdapter::GetNE(NE_UNKNOWN, ne));
  EXPECT_EQ(2, m_c->Calls("GetNeInfo")) << "an unknown NE is not cached";

  ASSERT_EQ(0u, TNFiberAdapter::GetNE(NE_A, ne));
  EXPECT_EQ("ADM-A", ne.m_strName);
  EXPECT_EQ(21, ne.m_usNeType);
  HideInterface(true);
  ASSERT_EQ(0u, TNFiberAdapter::GetNE(NE_A, ne)) << "a cached NE needs no interface";
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::GetNE(NE_B, ne));
  HideInterface(false);
  m_c->Fail("GetNeInfo", 0x1234);
  EXPECT_EQ(0x1234u, TNFiberAdapter::GetNE(NE_B, ne));
  TNFiberAdapter::Release();
}

TEST_P(NeCache, BatchAsksOnlyForTheMissingIdsOnce) {
  TNAdapterGuard guard;
  TNNEInfo ne;
  ASSERT_EQ(0u, TNFiberAdapter::GetNE(NE_B, ne));
  m_c->Reset();
  std::list<TNNEInfo> out;
  ASSERT_EQ(0u, TNFiberAdapter::BatchGetNE({NE_A, NE_B, NE_A}, out));
  ASSERT_EQ(1u, m_c->neInfoAsks.size());
  EXPECT_EQ((std::list<unsigned long>{NE_A}), m_c->neInfoAsks[0]);
  EXPECT_EQ((std::vector<unsigned long>{NE_A, NE_B, NE_A}), Ids(out)) << "request order, duplicates repeated";

  // Sorted, without duplicates; an unknown NE is left out with a trace.
  out.clear();
  const size_t mark = utiltest::Mark();
  ASSERT_EQ(0u, TNFiberAdapter::BatchGetNE({NE_T, NE_UNKNOWN, NE_Q, NE_T, NE_A}, out));
  EXPECT_EQ((std::list<unsigned long>{NE_Q, NE_T, NE_UNKNOWN}), m_c->neInfoAsks.at(1));
  EXPECT_EQ((std::vector<unsigned long>{NE_T, NE_Q, NE_T, NE_A}), Ids(out));
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "[TNFiberAdapter::BatchGetNE]ne is not exist, neid =  3774873 !"));
}

TEST_P(NeCache, BatchWithoutInterfaceOrWithAFailure) {
  TNAdapterGuard guard;
  TNNEInfo ne;
  ASSERT_EQ(0u, TNFiberAdapter::GetNE(NE_A, ne));
  HideInterface(true);
  std::list<TNNEInfo> out;
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::BatchGetNE({NE_A, NE_B}, out));
  EXPECT_TRUE(out.empty()) << "nothing, not even the cached NE";
  EXPECT_EQ(0u, TNFiberAdapter::BatchGetNE({NE_A, NE_A}, out));
  EXPECT_EQ(2u, out.size());
  HideInterface(false);

  // Records delivered with a failure are cached and output; the failure is the result.
  m_c->Fail("GetNeInfo", 0x77, true);
  out.clear();
  EXPECT_EQ(0x77u, TNFiberAdapter::BatchGetNE({NE_B, NE_A}, out));
  EXPECT_EQ((std::vector<unsigned long>{NE_B, NE_A}), Ids(out));
  m_c->Reset();
  ASSERT_EQ(0u, TNFiberAdapter::GetNE(NE_B, ne));
  EXPECT_EQ(0, m_c->Calls("GetNeInfo"));
}

TEST_P(NeCache, BatchWithCachedRecordsFirst) {
  TNAdapterGuard guard;
  TNNEInfo ne;
  ASSERT_EQ(0u, TNFiberAdapter::GetNE(NE_B, ne));
  std::list<TNNEInfo> out;
  ASSERT_EQ(0u, TNFiberAdapter::GetNE_Batch({NE_A, NE_UNKNOWN, NE_B}, out));
  EXPECT_EQ((std::vector<unsigned long>{NE_B, NE_A}), Ids(out));
  EXPECT_EQ((std::list<unsigned long>{NE_A, NE_UNKNOWN}), m_c->neInfoAsks.back());
  out.clear();
  EXPECT_EQ(FIBER_ERR_NE_NOT_EXIST, TNFiberAdapter::GetNE_Batch({NE_UNKNOWN}, out));
  HideInterface(true);
  out.clear();
  EXPECT_EQ(0u, TNFiberAdapter::GetNE_Batch({NE_A, NE_B}, out));
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::GetNE_Batch({NE_A, NE_T}, out));
  EXPECT_EQ(3u, out.size()) << "the cached records are already out";
}

TEST_P(NeCache, RebuildAndRefresh) {
  TNAdapterGuard guard;
  TNFiberAdapter::BuildNeInfoIndex({Record(NE_A, "stale"), Record(NE_UNKNOWN, "gone"), Record(NE_A, "later")});
  TNNEInfo ne;
  ASSERT_EQ(0u, TNFiberAdapter::GetNE(NE_A, ne));
  EXPECT_EQ("later", ne.m_strName) << "a later record of the same id wins";
  EXPECT_EQ(0, m_c->Calls("GetNeInfo"));

  ASSERT_EQ(0u, TNFiberAdapter::UpdateNeMap(NE_A));
  ASSERT_EQ(0u, TNFiberAdapter::GetNE(NE_A, ne));
  EXPECT_EQ("ADM-A", ne.m_strName);
  ASSERT_EQ(0u, TNFiberAdapter::UpdateNeMap(NE_UNKNOWN)) << "an NE the inventory no longer knows";
  ASSERT_EQ(0u, TNFiberAdapter::GetNE(NE_UNKNOWN, ne));
  EXPECT_EQ("gone", ne.m_strName) << "keeps its old entry";
  m_c->Fail("GetNeInfo", 0x66);
  EXPECT_EQ(0x66u, TNFiberAdapter::UpdateNeMap(NE_A));

  TNFiberAdapter::BuildNeInfoIndex({});
  m_c->Reset();
  ASSERT_EQ(0u, TNFiberAdapter::GetNE(NE_A, ne));
  EXPECT_EQ(1, m_c->Calls("GetNeInfo")) << "an empty rebuild empties the cache";
  HideInterface(true);
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::UpdateNeMap(NE_A));
}

TEST_P(NeCache, NeKinds) {
  struct Case {
    unsigned long ne;
    bool sdh, sonet, ptn;
  };
  TNAdapterGuard guard;
  for (const Case& c : std::vector<Case>{{NE_A, true, false, false},
                                         {NE_T, true, false, true},
                                         {NE_Q, false, true, false},
                                         {NE_P, false, false, false},
                                         {NE_UNKNOWN, false, false, false}}) {
    EXPECT_EQ(c.sdh, TNFiberAdapter::IsSDHNe(c.ne)) << c.ne;
    EXPECT_EQ(c.sonet, TNFiberAdapter::IsSonetNe(c.ne)) << c.ne;
    EXPECT_EQ(c.ptn, TNFiberAdapter::IsPTNNe(c.ne)) << c.ne;
  }
}

TEST_P(NeCache, NeNames) {
  TNAdapterGuard guard;
  TNNEInfo ne;
  ASSERT_EQ(0u, TNFiberAdapter::GetNE(NE_A, ne));
  m_c->Reset();
  std::string name;
  ASSERT_EQ(0u, TNFiberAdapter::GetNeName(NE_A, name));
  EXPECT_EQ("ADM-A", name);
  EXPECT_EQ(0, m_c->TotalCalls()) << "answered from the NE record";
  EXPECT_EQ(FIBER_ERR_NE_NOT_EXIST, TNFiberAdapter::GetNeName(NE_UNKNOWN, name));

  // A rebuild with two of five NEs known leaves exactly those two names.
  ASSERT_EQ(0u, TNFiberAdapter::BuildNeName({NE_T, NE_B, 0x399990, 0x399991, NE_UNKNOWN}));
  TNFiberAdapter::BuildNeInfoIndex({});  // names must now come from the name cache
  m_c->Reset();
  HideInterface(true);
  ASSERT_EQ(0u, TNFiberAdapter::GetNeName(NE_B, name));
  EXPECT_EQ("ADM-B", name);
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::GetNeName(NE_A, name)) << "A was not in the rebuild";
  HideInterface(false);
  // A rebuild whose call yields nothing keeps the previous names.
  ASSERT_EQ(0u, TNFiberAdapter::BuildNeName({NE_UNKNOWN}));
  HideInterface(true);
  ASSERT_EQ(0u, TNFiberAdapter::GetNeName(NE_T, name));
  EXPECT_EQ("SDHPTN-T", name);
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::BuildNeName({NE_A}));
}

TEST_P(NeCache, BatchNamesAndNameMaps) {
  TNAdapterGuard guard;
  std::list<std::string> names;
  ASSERT_EQ(0u, TNFiberAdapter::BatchGetNeName({NE_B, NE_UNKNOWN, NE_A, NE_B}, names));
  EXPECT_EQ((std::list<std::string>{"ADM-B", "ADM-A", "ADM-B"}), names);
  m_c->Reset();
  names.clear();
  ASSERT_EQ(0u, TNFiberAdapter::BatchGetNeName({NE_A}, names));
  EXPECT_EQ(0, m_c->TotalCalls()) << "cached names";
  m_c->Fail("GetNeInfo", 0x31);
  names.clear();
  EXPECT_EQ(0x31u, TNFiberAdapter::BatchGetNeName({NE_T, NE_A}, names));
  EXPECT_TRUE(names.empty());
  m_c->Reset();

  std::map<unsigned long, std::string> map{{NE_B, "old"}};
  ASSERT_EQ(0u, TNFiberAdapter::GetNeNameMap({NE_B, NE_UNKNOWN}, map));
  EXPECT_EQ((std::map<unsigned long, std::string>{{NE_B, "ADM-B"}}), map);
  m_c->Fail("GetNeInfo", 0x31);
  EXPECT_EQ(0u, TNFiberAdapter::GetNeNameMap({NE_B}, map)) << "the error is only logged";
  HideInterface(true);
  EXPECT_EQ(0u, TNFiberAdapter::GetNeNameMap({}, map)) << "an empty list needs no interface";
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::GetNeNameMap({NE_B}, map));
}

TEST_P(NeCache, OneNamesAndShelves) {
  std::list<ID2NameIndex> rows;
  ASSERT_EQ(0u, TNFiberAdapter::GetONENameList({ONE_S, ONE, 0x3E0099}, rows));
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ(static_cast<int64_t>(ONE), rows.front().m_oneID) << "ascending ONE ids";
  EXPECT_EQ("ONE-North", rows.front().m_name);
  EXPECT_EQ("ONE-South", rows.back().m_name);
  for (const auto& r : rows) {
    EXPECT_EQ(-1, r.m_neID);
    EXPECT_EQ(-1, r.m_shelfID);
    EXPECT_EQ(-1, r.m_slotID);
    EXPECT_EQ(-1, r.m_subSlotID);
    EXPECT_EQ(-1, r.m_portID);
    EXPECT_EQ("", r.m_cliName);
  }
  std::map<unsigned long, std::list<unsigned long>> shelves{{ONE_S, {1, 2, 3}}};
  ASSERT_EQ(0u, TNFiberAdapter::GetNEListbyONE({ONE, ONE_S}, shelves));
  EXPECT_EQ((std::list<unsigned long>{SHELF3, SHELF4}), shelves[ONE]);
  EXPECT_EQ((std::list<unsigned long>{SOUTH1}), shelves[ONE_S]) << "a held list is replaced";
  m_c->Fail("GetONEAttribList", 0x21);
  shelves.clear();
  EXPECT_EQ(0x21u, TNFiberAdapter::GetNEListbyONE({ONE}, shelves));
  EXPECT_TRUE(shelves.empty());
  std::map<unsigned long, std::string> names;
  EXPECT_EQ(0x21u, TNFiberAdapter::GetONENameList({ONE}, names));
  rows.clear();
  EXPECT_EQ(0u, TNFiberAdapter::GetONENameList({ONE}, rows));
  HideInterface(true);
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::GetONENameList({ONE}, rows));
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::GetONENameList({ONE}, names));
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::GetNEListbyONE({ONE}, shelves));
}

TEST_P(NeCache, FibreSyncAnswerAndTheExemptRange) {
  struct Case {
    unsigned long ne;
    bool asked;
    bool flag;
  };
  for (const Case& c : std::vector<Case>{{0x100001, false, true},
                                         {0x2FFFFF, false, true},
                                         {0x100000, true, false},
                                         {0x300000, true, false},
                                         {NE_A, true, true},
                                         {NE_P, true, false}}) {
    m_c->Reset();
    bool flag = true;
    EXPECT_EQ(0u, TNFiberAdapter::IsNeSupportFiberSync(c.ne, flag)) << std::hex << c.ne;
    EXPECT_EQ(c.asked ? 1 : 0, m_c->Calls("IsNeSupportFiberSync")) << std::hex << c.ne;
    EXPECT_EQ(c.flag, flag) << std::hex << c.ne;
  }
  bool flag = true;
  m_c->Fail("IsNeSupportFiberSync", 0x13);
  EXPECT_EQ(0x13u, TNFiberAdapter::IsNeSupportFiberSync(NE_A, flag));
  EXPECT_FALSE(flag);
  HideInterface(true);
  flag = true;
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::IsNeSupportFiberSync(NE_A, flag));
  EXPECT_FALSE(flag);
}

TEST_P(NeCache, NeSideFibreCapabilityIsCachedNegativeAnswersToo) {
  TNAdapterGuard guard;
  EXPECT_FALSE(TNFiberAdapter::IsSupportCSFiber(NE_UNKNOWN)) << "missing from the answer";
  EXPECT_FALSE(TNFiberAdapter::IsSupportCSFiber(NE_UNKNOWN));
  EXPECT_FALSE(TNFiberAdapter::IsSupportCSFiber(NE_P));
  EXPECT_FALSE(TNFiberAdapter::IsSupportCSFiber(NE_P));
  EXPECT_EQ(2, m_c->Calls("IsSupportCSFiber")) << "false answers come from the cache";

  m_c->Fail("IsSupportCSFiber", 0x17);
  EXPECT_FALSE(TNFiberAdapter::IsSupportCSFiber(NE_A));
  m_c->Reset();
  EXPECT_TRUE(TNFiberAdapter::IsSupportCSFiber(NE_A)) << "a failure caches nothing";
  EXPECT_EQ(1, m_c->Calls("IsSupportCSFiber"));

  // Answers for several NEs (resource loading) are all kept; a held one stays.
  TNFiberAdapter::AddSupportCSFiber({{NE_B, true}, {NE_A, false}});
  HideInterface(true);
  EXPECT_TRUE(TNFiberAdapter::IsSupportCSFiber(NE_B));
  EXPECT_TRUE(TNFiberAdapter::IsSupportCSFiber(NE_A));
  EXPECT_FALSE(TNFiberAdapter::IsSupportCSFiber(NE_T)) << "no interface: false";
}

// An NE-modified event as the inventory sends it.
std::string NeModifiedBody(const std::vector<std::pair<unsigned long, std::string>>& nes, bool nameTemplate,
                           bool anyTemplate = true) {
  qinventoryne::QAsnSetNEInfoReq req;
  req.userID = 1;
  if (anyTemplate) {
    qinventoryne::QAsnNEInfoTemplate* t = req.attrTemplate.GetOrCreate();
    if (nameTemplate)
      t->name.GetOrCreate();
    else
      t->memo.GetOrCreate();
  }
  for (const auto& n : nes) {
    qinventoryne::QAsnNEInfo* info = req.neInfoList.Append();
    info->neID = static_cast<int>(n.first);
    info->name.Set(n.second.c_str());
  }
  std::string body;
  AsnEncode(req, body);
  return body;
}

TEST_P(NeCache, NeModifiedEventRenamesEveryNamedEntry) {
  TNAdapterGuard guard;
  TNFiberAdapter::BuildNeInfoIndex({Record(NE_A, "A-old"), Record(NE_T, "T-old")});
  std::vector<std::pair<unsigned long, std::string>> written;
  auto writer = [&](unsigned long ne, const std::string& name) {
    written.emplace_back(ne, name);
    return ne == NE_T ? 0x42008125u : 0u;
  };
  VUDO_util::ReliableEventParam event(FIBER_EVENT_NE_MODIFIED,
                                      NeModifiedBody({{NE_A, "A-new"}, {NE_B, ""}, {NE_T, "T-new"}}, true), 1, 1);
  const size_t mark = utiltest::Mark();
  OnNeModifyEvent(&event, writer);
  // The entry without a name does not stop the later ones.
  EXPECT_EQ((std::vector<std::pair<unsigned long, std::string>>{{NE_A, "A-new"}, {NE_T, "T-new"}}), written);
  const auto lines = utiltest::Since(mark);
  EXPECT_TRUE(utiltest::Has(lines, "The notification of modify NE. neID=3145730, newname:"));
  EXPECT_TRUE(utiltest::Has(lines,
                            "FIBER_TRACE: 'TNFiberEventHandler::OnNeModify call TNFiberDBAccess::ModifyIDName "
                            "failed', errCode(1107329317)."));
  // Both records were read again, the failed write's too.
  m_c->Reset();
  TNNEInfo ne;
  ASSERT_EQ(0u, TNFiberAdapter::GetNE(NE_A, ne));
  EXPECT_EQ("ADM-A", ne.m_strName);
  ASSERT_EQ(0u, TNFiberAdapter::GetNE(NE_T, ne));
  EXPECT_EQ("SDHPTN-T", ne.m_strName);
  EXPECT_EQ(0, m_c->Calls("GetNeInfo"));
}

TEST_P(NeCache, NeModifiedEventsThatChangeNoName) {
  std::vector<unsigned long> written;
  auto writer = [&](unsigned long ne, const std::string&) {
    written.push_back(ne);
    return 0u;
  };
  VUDO_util::ReliableEventParam memo(FIBER_EVENT_NE_MODIFIED, NeModifiedBody({{NE_A, "A-new"}}, false), 1, 1);
  OnNeModifyEvent(&memo, writer);
  OnNeModifyEvent(nullptr, writer);
  const size_t mark = utiltest::Mark();
  VUDO_util::ReliableEventParam bad(FIBER_EVENT_NE_MODIFIED, std::string("\x30\x05\x02", 3), 1, 1);
  OnNeModifyEvent(&bad, writer);
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "OnNeModify: GetAsnEvent fail"));
  EXPECT_TRUE(written.empty());
  EXPECT_EQ(0, m_c->Calls("GetNeInfo"));

  // No template at all: the names are taken as changed.
  VUDO_util::ReliableEventParam plain(FIBER_EVENT_NE_MODIFIED, NeModifiedBody({{NE_B, "B-new"}}, false, false), 2, 1);
  OnNeModifyEvent(&plain, writer);
  EXPECT_EQ(std::vector<unsigned long>{NE_B}, written);
  // Without a writer the write is a logged failure and the refresh still runs.
  const size_t mark2 = utiltest::Mark();
  OnNeModifyEvent(&plain, FiberNeNameWriter());
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark2), "errCode(15)"));
  EXPECT_EQ(2, m_c->Calls("GetNeInfo"));
}

ADAPTER_BOTH_BACKENDS(NeCache);

}  // namespace
}  // namespace adaptertest
