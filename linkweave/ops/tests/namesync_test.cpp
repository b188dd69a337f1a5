// Name synchronisation: the ONEs, NEs, boards and ports of the fibres in
// "tFiber" that the id-to-name table lacks get their names from the
// inventory stand-in (sample network, both back ends); a second run asks for
// nothing; an NE row that carries a ONE is not asked for as an NE.
#include <gtest/gtest.h>

#include "AdapterTestEnv.h"
#include "AsnCodec.h"
#include "FiberDBAccess.h"
#include "FiberEventHandler.h"
#include "FiberToClient.h"
#include "LinkweaveDbEnv.h"
#include "ReliableEventParam.h"
#include "SDHDataManager.h"
#include "qcommon.h"

namespace adaptertest {
namespace {

using lwtest::Exec;

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

class NameSync : public AdapterTest {
 protected:
  void SetUp() override {
    AdapterTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(lwtest::EmptyFibreTable());
    Exec("delete from InventoryDB..tbl_FiberID2Names");
  }
  std::vector<std::string> Names() {
    dao::CSqlSession s("InventoryDB");
    dao::CExecResult r;
    EXPECT_TRUE(s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY,
                                       "select cName from InventoryDB..tbl_FiberID2Names order by cName", dao::no_param,
                                       r)
                    .IsOK());
    std::vector<std::string> out;
    while (r.FetchNextRow()) out.push_back(r.GetValue(0).AsText());
    return out;
  }
};

// Fibre 1 from port 1 of ADM-A to port 2 of ADM-B.
TELinkweave FibreAToB() {
  TELinkweave f;
  f.m_iFiberID = 1;
  f.m_strName = "F1";
  f.m_strUniqueID = f.m_strDN = "u1";
  f.SetSrcPort(TNCPPortIndex(0, 3145729, -1, 1, -1, 1));
  f.SetSnkPort(TNCPPortIndex(0, 3145730, -1, 1, -1, 2));
  return f;
}

TEST_P(NameSync, FillsMissingRowsOnce) {
  TELinkweave f = FibreAToB();
  ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(f));
  ASSERT_EQ(0u, NeDBaccess::InitResourceTable());
  EXPECT_EQ(0, TNFiberUtil::SyncNameFromNemgr());
  const std::vector<std::string> names = Names();
  for (const char* want : {"ADM-A", "ADM-B"})
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), want)) << want;
  EXPECT_GE(names.size(), 4u);  // both NEs, their boards and ports
  m_c->Reset();
  EXPECT_EQ(0, TNFiberUtil::SyncNameFromNemgr());
  EXPECT_EQ(names, Names());
}

// The fetched names go in as one write: a row the database refuses leaves
// none of the others, and the next run writes them all.
TEST_P(NameSync, RefusedRowLeavesNoName) {
  TELinkweave f = FibreAToB();
  ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(f));
  ASSERT_EQ(0u, NeDBaccess::InitResourceTable());
  const tolva_test::DbBackend& db = tolva_test::DbBackend::Get(GetParam(), "InventoryDB");
  ASSERT_TRUE(db.AddFailTrigger("InventoryDB", "tbl_FiberID2Names", "insert", "new.cName = 'ADM-B'"));
  const int rc = TNFiberUtil::SyncNameFromNemgr();
  ASSERT_TRUE(db.DropFailTrigger("InventoryDB", "tbl_FiberID2Names", "insert"));
  EXPECT_NE(0, rc);
  EXPECT_EQ(std::vector<std::string>{}, Names());
  EXPECT_EQ(0, TNFiberUtil::SyncNameFromNemgr());
  EXPECT_GE(Names().size(), 4u);
}

// An NE reload gives the cached fibres the ports' current names (only the
// ends on the reloaded NE).
TEST_P(NameSync, NeReloadRenamesCachedEnds) {
  TELinkweave f = FibreAToB();
  f.m_strSrcPortName = f.m_strSnkPortName = "old";
  ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(f));
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords({f}, {}));
  qcommon::QAsnNEIDList list;
  *list.Append() = 3145729;
  std::string body;
  AsnEncode(list, body);
  VUDO_util::ReliableEventParam p(FIBER_EVENT_NE_RELOAD, body, 1, 1);
  struct Handler : TNFiberEventHandler {
  } h;
  EXPECT_EQ(0, h.DispatchFiberEvent(FIBER_EVENT_NE_RELOAD, &p));
  TELinkweave after;
  ASSERT_EQ(0u, pSDHDataManager->GetFiberbyID(1, after));
  EXPECT_NE("old", after.m_strSrcPortName);
  EXPECT_FALSE(after.m_strSrcPortName.empty());
  EXPECT_EQ("old", after.m_strSnkPortName);
  pSDHDataManager->LoadRecords({}, {});
}

ADAPTER_BOTH_BACKENDS(NameSync);

}  // namespace
}  // namespace adaptertest
