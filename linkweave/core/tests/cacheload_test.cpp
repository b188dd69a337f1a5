// The fibre cache loaded from the database (every row in one query, each
// fibre entered in the order of the rows) against the same fibres entered one
// by one through LoadRecords: every port-use entry, every native id, the
// source-port lookups of the same-fibre rule and the NE index agree. The rows
// share ports, CLI names and native ids, and mix directions and virtual
// fibres. And the end names the load refreshes first. On both back ends.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "DaoSession.h"
#include "FiberDBAccess.h"
#include "LinkweaveDbEnv.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TestDatabase.h"

namespace {

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

constexpr int kFibres = 300000;  // enough that ports and native ids are shared many times
constexpr long kFirstNe = 3145729;
constexpr int kNes = 97;

bool SamePort(const TNCPPortIndex& a, const TNCPPortIndex& b) { return !(a < b) && !(b < a); }

class CacheLoadTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (lwtest::LoadBackend(GetParam()) == nullptr) return;
    ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
    for (const char* t : {"tFiber", "tJumper", "tbl_FiberID2Names"}) Exec(std::string("delete from InventoryDB..") + t);
  }

  void Exec(const std::string& sql) {
    dao::CSqlSession s("InventoryDB");
    dao::CExecResult r;
    dao::CExecStatus st = s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
    ASSERT_TRUE(st.IsOK()) << sql << ": " << st.GetErrMsg();
  }
};

TEST_P(CacheLoadTest, BulkLoadEqualsFibresEnteredOneByOne) {
  const std::string n = std::to_string(kNes);
  Exec(
      "insert into InventoryDB..tFiber (cID, cEmsFiberID, cANE, cAONE, cAShelf, cASlot, cASubSlot, cAPort, cACliName, "
      "cZNE, cZONE, cZShelf, cZSlot, cZSubSlot, cZPort, cZCliName, cLevel, cDirection, cType, cName, cUniqueID, cDN) "
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
      std::to_string(kFibres) + ") select i * 3, i, " + std::to_string(kFirstNe) + " + i % " + n +
      ", 0, 1, i % 5, -1, i % 4000, case when i % 3 = 0 then 'c' || (i % 2) else '' end, " + std::to_string(kFirstNe) +
      " + (i * 7) % " + n +
      ", 0, 1, i % 5, -1, (i * 3) % 4000, case when i % 4 = 0 then 'c1' else '' end, i % 3, i % 4, "
      "case when i % 11 = 0 then 311 else 310 end, 'f' || i, 'u' || i, "
      "case when i % 5 = 0 then 'dn-' || (i % 1000) else '' end from n");

  SDHDataManager bulk;
  ASSERT_EQ(0u, bulk.LoadALLMBfromDB());
  ASSERT_EQ(static_cast<size_t>(kFibres), bulk.GetFiberCount());
  std::list<TELinkweave> all;
  ASSERT_EQ(0u, bulk.GetAllFiber(all, kFibres));
  const std::vector<TELinkweave> fibres(all.begin(), all.end());
  SDHDataManager oneByOne;
  ASSERT_EQ(0u, oneByOne.LoadRecords(fibres, {}));

  // The port-use map: the same ports in the same order, each with the same
  // state and fibres.
  std::list<TNCPPortIndex> bulkPorts, onePorts;
  bulk.GetAllPortIndex(bulkPorts);
  oneByOne.GetAllPortIndex(onePorts);
  ASSERT_EQ(onePorts.size(), bulkPorts.size());
  EXPECT_GT(bulkPorts.size(), 1000u);
  size_t portsDiffering = 0;
  for (auto b = bulkPorts.begin(), o = onePorts.begin(); b != bulkPorts.end(); ++b, ++o) {
    int bOut = 0, bIn = 0, oOut = 0, oIn = 0;
    bulk.GetFiberIDByPortIndex(*b, bOut, bIn);
    oneByOne.GetFiberIDByPortIndex(*o, oOut, oIn);
    if (!SamePort(*b, *o) || bOut != oOut || bIn != oIn || bulk.GetPortUseState(*b) != oneByOne.GetPortUseState(*o))
      ++portsDiffering;
  }
  EXPECT_EQ(0u, portsDiffering);

  // Native ids (the last fibre of a shared one stands) and the same-fibre
  // rule's source-port lookups.
  size_t nativesDiffering = 0, sameDiffering = 0;
  for (size_t i = 0; i < fibres.size(); ++i) {
    int bId = -1, oId = -1;
    const uint32_t bRc = bulk.GetFiberIdByNativeID(fibres[i].GetNativeID(), bId);
    if (bRc != oneByOne.GetFiberIdByNativeID(fibres[i].GetNativeID(), oId) || bId != oId) ++nativesDiffering;
    if (i % 37 != 0) continue;
    TELinkweave bSame, oSame;
    const bool bFound = bulk.GetSameFiber(fibres[i], bSame);
    if (bFound != oneByOne.GetSameFiber(fibres[i], oSame) || (bFound && bSame.m_iFiberID != oSame.m_iFiberID))
      ++sameDiffering;
  }
  EXPECT_EQ(0u, nativesDiffering);
  EXPECT_EQ(0u, sameDiffering);
  int shared = -1;
  ASSERT_EQ(0u, bulk.GetFiberIdByNativeID("dn-5", shared));
  EXPECT_EQ(3 * 299005, shared);

  // The NE index: every NE's fibres, a fibre with both ends on one NE twice.
  for (long ne = kFirstNe; ne < kFirstNe + kNes; ++ne) {
    std::vector<int> b, o;
    bulk.GetFiberIDByNE(static_cast<uint64_t>(ne), b);
    oneByOne.GetFiberIDByNE(static_cast<uint64_t>(ne), o);
    EXPECT_EQ(o, b) << ne;
    EXPECT_EQ(oneByOne.GetNEIndexSize(static_cast<uint64_t>(ne)), bulk.GetNEIndexSize(static_cast<uint64_t>(ne))) << ne;
  }
  EXPECT_EQ(static_cast<size_t>(2 * (kFibres / kNes)), bulk.GetNEIndexSize(static_cast<uint64_t>(kFirstNe)));
}

// The stored end names are refreshed from the id-to-name table before the
// fibres are read: ONE names and NE names each where the table has them, and
// nothing changes where it has none.
TEST_P(CacheLoadTest, LoadReadsEndNamesRefreshedFromTheNameTable) {
  const std::string ne = std::to_string(kFirstNe);
  Exec(
      "insert into InventoryDB..tFiber (cID, cANE, cAONE, cZNE, cZONE, cAONEName, cANEName, cZONEName, cZNEName) "
      "values (1, " +
      ne + ", 9, " + ne +
      ", 0, 'one-old', 'ne-old', '', 'ne-old'), (2, 3145800, 0, 3145800, 9, "
      "'', 'other', 'one-old', 'other')");
  SDHDataManager cache;
  TELinkweave f;
  // No names stored: the stored ones stand.
  ASSERT_EQ(0u, cache.LoadALLMBfromDB());
  ASSERT_EQ(0u, cache.GetFiberbyID(1, f));
  EXPECT_EQ("one-old", f.m_strSrcOneName);
  EXPECT_EQ("ne-old", f.m_strSrcNeName);

  // A ONE name only: the ONE ends take it, the NE names stand.
  Exec(
      "insert into InventoryDB..tbl_FiberID2Names (oneID, neID, shelfID, slotID, subSlotID, portID, cliName, cName) "
      "values (9, -1, -1, -1, -1, -1, '', 'ONE-9')");
  ASSERT_EQ(0u, cache.LoadALLMBfromDB());
  ASSERT_EQ(0u, cache.GetFiberbyID(1, f));
  EXPECT_EQ("ONE-9", f.m_strSrcOneName);
  EXPECT_EQ("ne-old", f.m_strSrcNeName);
  ASSERT_EQ(0u, cache.GetFiberbyID(2, f));
  EXPECT_EQ("ONE-9", f.m_strSnkOneName);
  EXPECT_EQ("other", f.m_strSrcNeName);

  // An NE name too: both ends on that NE take it, the other fibre keeps its own.
  Exec(
      "insert into InventoryDB..tbl_FiberID2Names (oneID, neID, shelfID, slotID, subSlotID, portID, cliName, cName) "
      "values (-1, " +
      ne + ", -1, -1, -1, -1, '', 'NE-1')");
  ASSERT_EQ(0u, cache.LoadALLMBfromDB());
  ASSERT_EQ(0u, cache.GetFiberbyID(1, f));
  EXPECT_EQ("NE-1", f.m_strSrcNeName);
  EXPECT_EQ("NE-1", f.m_strSnkNeName);
  ASSERT_EQ(0u, cache.GetFiberbyID(2, f));
  EXPECT_EQ("other", f.m_strSrcNeName);
}

INSTANTIATE_TEST_SUITE_P(Backends, CacheLoadTest, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
