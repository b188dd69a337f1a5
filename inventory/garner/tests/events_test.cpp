// The module's start and stop, its deletion-report handlers against both
// back ends, and the registry of domain inventory interfaces.
#include <gtest/gtest.h>

#include "AsnCodec.h"
#include "GarnerEvents.h"
#include "GarnerTestEnv.h"
#include "ModuleMgr.h"
#include "ReliableEventParam.h"
#include "TEEventMgr.h"
#include "qinventorycp.h"
#include "qinventoryne.h"
#include "qinventorynm.h"
#include "qinventoryport.h"

using namespace VUDO_invda;

namespace {

// Sends one event through the event manager on this thread.
int Dispatch(unsigned long id, const std::string& body) {
  auto* p = new VUDO_util::ReliableEventParam(id, body, 1, 1);
  // Turned off so that this function stays the owner: p has to live through the dispatch and is
  // deleted here once the answer is in rc.
  p->m_bAutoDelete = false;
  int rc = TEEventMgr::Instance()->DispatchEvent(id, 0, p);
  delete p;
  return rc;
}

// AsnEncode answers non-zero for success. The check is an EXPECT because the ASSERT macros need a
// function returning void, so after a failure the caller still gets whatever out holds.
template <class T>
std::string Encode(const T& v) {
  std::string out;
  EXPECT_NE(0, AsnEncode(v, out));
  return out;
}

std::string NMDeleted(int nm) {
  qinventorynm::QAsnDelNMRpt r;
  r.userID = 1;
  r.nmInfo->nmID = nm;
  r.nmInfo->name = "nm";
  return Encode(r);
}

class GarnerEvents : public GarnerTest {
 protected:
  void SetUp() override {
    GarnerTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so it has to be
    // asked for here. m_module then stays null, which TearDown relies on, since gtest runs it even
    // after a failed SetUp.
    if (IsSkipped() || HasFatalFailure()) return;
    m_module = ModuleMgr::Instance()->FindModule("garner");
    ASSERT_NE(nullptr, m_module);
    ASSERT_EQ(0, m_module->Init());
  }
  void TearDown() override {
    // The module stops before the base class takes down the environment it was started in.
    if (m_module != nullptr) m_module->Stop();
    GarnerTest::TearDown();
  }
  // The first two rows share iRackId 4 and differ in iResType, the last column: 2 for the NM, 1
  // for the rack. A deletion of NM 4 that matched on the number alone would leave one row of the
  // three instead of two.
  void Relations() {
    SiteExec("insert into tbl_relation_siterack values (1, 's', 4, 'nm4', 2);"
             "insert into tbl_relation_siterack values (1, 's', 4, 'rack4', 1);"
             "insert into tbl_relation_siterack values (2, 't', 5, 'nm5', 2)");
  }
  ModuleObject* m_module = nullptr;
};

TEST_P(GarnerEvents, ModuleAnswersAsGarnerWithoutInterfaces) {
  EXPECT_EQ("garner", m_module->GetModuleName());
  EXPECT_EQ(2760, m_module->GetModuleID());
  uint64_t version = 0;
  EXPECT_EQ(nullptr, m_module->QueryInterface("any", version));
  std::list<ModuleInterface*> list;
  m_module->GetInterfaceList(list);
  EXPECT_TRUE(list.empty());
}

TEST_P(GarnerEvents, StartLogsItsRunTime) {
  // SetUp has already started the module, so it is stopped first. The catcher is created after
  // that, and the line counted comes from the second Init.
  m_module->Stop();
  GarnerLogCatch log;
  EXPECT_EQ(0, m_module->Init());
  EXPECT_EQ(1u, log.LinesWith("Init garneruse time "));
}

TEST_P(GarnerEvents, NMDeletionRemovesThatNMsSiteRelationsOnly) {
  Relations();
  EXPECT_EQ(0, Dispatch(INVDA_EVT_NM_DELETED, NMDeleted(4)));
  EXPECT_EQ(0, SiteCount("select count(*) from tbl_relation_siterack where iRackId = 4 and iResType = 2"));
  EXPECT_EQ(1, SiteCount("select count(*) from tbl_relation_siterack where iRackId = 4 and iResType = 1"));
  EXPECT_EQ(1, SiteCount("select count(*) from tbl_relation_siterack where iRackId = 5"));
}

// A body that cannot be read is answered with 0, unlike a clean-up that fails: handing out the
// same bytes again would not make them readable.
TEST_P(GarnerEvents, UndecodableReportChangesNothing) {
  Relations();
  qinventoryne::QAsnDelNERpt other;  // a report of another type
  // The same number as the NM in Relations, so taking this report for an NM deletion would remove
  // a row and show in the count below.
  other.neID = 4;
  for (const std::string& body : {std::string("\x30\x03\x02", 3), std::string(), Encode(other)})
    EXPECT_EQ(0, Dispatch(INVDA_EVT_NM_DELETED, body));
  EXPECT_EQ(3, SiteCount("select count(*) from tbl_relation_siterack"));
}

// A clean-up that fails fails the handler, so the reliable event is handed
// out again; handed out again once the database takes it, it is done.
TEST_P(GarnerEvents, AFailedCleanUpIsNotTaken) {
  Relations();
  ASSERT_TRUE(RefuseSiteDeletes("tbl_relation_siterack", true));
  EXPECT_NE(0, Dispatch(INVDA_EVT_NM_DELETED, NMDeleted(4)));
  // Three rows left show that the refused delete took nothing, so the repeat below starts from the
  // full set.
  EXPECT_EQ(3, SiteCount("select count(*) from tbl_relation_siterack"));
  ASSERT_TRUE(RefuseSiteDeletes("tbl_relation_siterack", false));
  EXPECT_EQ(0, Dispatch(INVDA_EVT_NM_DELETED, NMDeleted(4)));
  EXPECT_EQ(0, SiteCount("select count(*) from tbl_relation_siterack where iRackId = 4 and iResType = 2"));
  // Nothing left to delete is no failure.
  EXPECT_EQ(0, Dispatch(INVDA_EVT_NM_DELETED, NMDeleted(4)));
}

TEST_P(GarnerEvents, StopLeavesTheSubscriptions) {
  Relations();
  EXPECT_EQ(3, m_module->Stop());
  // The answer is not checked; the row count on the next line tells whether the handler acted
  // while the module was stopped.
  Dispatch(INVDA_EVT_NM_DELETED, NMDeleted(4));
  EXPECT_EQ(3, SiteCount("select count(*) from tbl_relation_siterack"));
  // Started again without any new setup by the test, the module must react to the same event:
  // three rows become two. TearDown then has a started module to stop.
  ASSERT_EQ(0, m_module->Init());
  Dispatch(INVDA_EVT_NM_DELETED, NMDeleted(4));
  EXPECT_EQ(2, SiteCount("select count(*) from tbl_relation_siterack"));
}

// Both NEs get one row in each table, so every delete has a neighbour it must spare. The markers
// and serial numbers go through Exec into InventoryDB, the rack placements through SiteExec into
// the site database, and one report has to clean both.
TEST_P(GarnerEvents, NEDeletionRemovesMarkersSerialNumbersAndRackPlacements) {
  for (int ne : {7, 8}) {
    std::string n = std::to_string(ne);
    Exec("insert into InventoryDB..tbl_NEUserMarker values (1, " + n + ", 'm');" +
         "insert into InventoryDB..tbl_ShelfUserMarker values (5, " + n + ", 1, 'm');" +
         "insert into InventoryDB..tbl_BoardUserMarker values (1, " + n + ", 1, 2, 'm');" +
         "insert into InventoryDB..tbl_SubBoardUserMarker values (1, " + n + ", 1, 2, 3, 'm');" +
         "insert into InventoryDB..tbl_PortUserMarker values (1, " + n + ", 1, 2, 3, 4, 0, 'm');" +
         "insert into InventoryDB..tbl_Shelf_SeriNo values (" + n + ", 1, 'sn')");
    SiteExec("insert into tbl_inventory_PostionofShelf (iRackId, iShelfPosNo, iDevId, strDevName, iShelfNo)"
             " values (3, 1, " + n + ", 'ne', 1)");
  }
  qinventoryne::QAsnDelNERpt r;
  r.neID = 7;
  EXPECT_EQ(0, Dispatch(INVDA_EVT_NE_DELETED, Encode(r)));
  for (const char* t : {"tbl_NEUserMarker", "tbl_ShelfUserMarker", "tbl_BoardUserMarker", "tbl_SubBoardUserMarker",
                        "tbl_PortUserMarker"}) {
    EXPECT_EQ(0, Count(std::string("select count(*) from InventoryDB..") + t + " where iDevIdMarker = 7")) << t;
    EXPECT_EQ(1, Count(std::string("select count(*) from InventoryDB..") + t + " where iDevIdMarker = 8")) << t;
  }
  EXPECT_EQ(0, Count("select count(*) from InventoryDB..tbl_Shelf_SeriNo where iSeriNoDevId = 7"));
  // No row for NE 7 and one row in total means the survivor belongs to NE 8. The placements are
  // checked the same way.
  EXPECT_EQ(1, Count("select count(*) from InventoryDB..tbl_Shelf_SeriNo"));
  EXPECT_EQ(0, SiteCount("select count(*) from tbl_inventory_PostionofShelf where iDevId = 7"));
  EXPECT_EQ(1, SiteCount("select count(*) from tbl_inventory_PostionofShelf"));
}

TEST_P(GarnerEvents, PortAndBoardDeletionRemoveTheirMarkersOnly) {
  Exec("insert into InventoryDB..tbl_PortUserMarker values (1, 7, 1, 2, 0, 4, 0, 'm');"
       "insert into InventoryDB..tbl_PortUserMarker values (1, 7, 1, 2, 0, 5, 0, 'm');"
       "insert into InventoryDB..tbl_BoardUserMarker values (1, 7, 1, 2, 'm');"
       "insert into InventoryDB..tbl_BoardUserMarker values (1, 7, 1, 3, 'm');"
       "insert into InventoryDB..tbl_SubBoardUserMarker values (1, 7, 1, 3, 1, 'm')");
  // The report names port 4 of slot 2 and sets no subslot; the stored marker with 0 in that column
  // must still match. Port 5 differs in the port number alone and stays.
  qinventoryport::QAsnDelPortRpt ports;
  qcommon::QAsnPortIndex* p = ports.portIndexList.Append();
  p->neID = 7;
  *p->shelfID = 1;
  p->slotID = 2;
  p->portID = 4;
  EXPECT_EQ(0, Dispatch(INVDA_EVT_PORT_DELETED, Encode(ports)));
  EXPECT_EQ(1, Count("select count(*) from InventoryDB..tbl_PortUserMarker where iPortNoMarker = 5"));
  EXPECT_EQ(1, Count("select count(*) from InventoryDB..tbl_PortUserMarker"));
  qinventorycp::QAsnBatchDelCPRpt cps;
  qcommon::QAsnCPIndex* b = cps.cpIndexList.Append();
  b->neID = 7;
  *b->shelfID = 1;
  b->slotID = 2;
  // The subslot decides which table is touched. The first entry has none and removes the board
  // marker of slot 2; this one names subslot 1 and removes the sub-board marker, while the board
  // marker of the same slot 3 stays.
  qcommon::QAsnCPIndex* s = cps.cpIndexList.Append();
  s->neID = 7;
  *s->shelfID = 1;
  s->slotID = 3;
  *s->subSlotID = 1;
  EXPECT_EQ(0, Dispatch(INVDA_EVT_CP_DELETED, Encode(cps)));
  EXPECT_EQ(1, Count("select count(*) from InventoryDB..tbl_BoardUserMarker where iSlotNoMarker = 3"));
  EXPECT_EQ(1, Count("select count(*) from InventoryDB..tbl_BoardUserMarker"));
  EXPECT_EQ(0, Count("select count(*) from InventoryDB..tbl_SubBoardUserMarker"));
}

// A TEST_P body runs just for the parameters it is instantiated with, so this line is what puts
// the tests above on both back ends.
GARNER_BOTH_BACKENDS(GarnerEvents);

// Map ties an event id to a member function. An id without an entry gives -1, while a mapped id
// with a null parameter gives 0, so the two cases can be told apart.
TEST(GarnerEventHandlerTest, OtherEventIdsAnswerMinusOne) {
  CDAEventHandler h;
  h.Map(INVDA_EVT_NM_DELETED, &CDAEventHandler::OnNMDeleted);
  EXPECT_EQ(-1, h.ReceiveEvent(0x1000c, 0, nullptr));
  EXPECT_EQ(0, h.ReceiveEvent(INVDA_EVT_NM_DELETED, 0, nullptr)) << "no parameter: nothing to do";
}

struct FakeDomain : CDomainInvIf {
  FakeDomain(std::map<uint64_t, std::string> r, int rc, int listRc = 0)
      : rows(std::move(r)), result(rc), listResult(listRc) {}
  int GetNeExpandInfo(const std::list<int32_t>& nes, std::map<uint64_t, std::string>& out) override {
    ++calls;
    asked = nes;
    // The rows are handed over even when result is an error, so a test can see whether the manager
    // merges the output of a failing interface.
    out = rows;
    return result;
  }
  int GetNeListInDomain(uint64_t key, std::list<int32_t>& out) override {
    keys.push_back(key);
    // The key is put into the list so that it can be followed: key 42 gives {42, 9}, which must
    // arrive unchanged in GetNeExpandInfo.
    out = {static_cast<int32_t>(key), 9};
    return listResult;
  }
  std::map<uint64_t, std::string> rows;
  int result;
  int listResult;
  int calls = 0;
  std::list<int32_t> asked;
  std::list<uint64_t> keys;
};

TEST(GarnerDomainTest, FirstInterfaceWinsAndAnErrorStopsWithTheEntriesKept) {
  CDomainInvIfMgr* mgr = CDomainInvIfMgr::Instance();
  // NE 2 is in both a and b, so the merge has a conflict to settle. c fails with 7 while offering
  // NE 4, and d stands behind it to show whether the walk goes on.
  FakeDomain a({{1, "a1"}, {2, "a2"}}, 0), b({{2, "b2"}, {3, "b3"}}, 0), c({{4, "c4"}}, 7), d({{5, "d5"}}, 0);
  std::map<uint64_t, std::string> out;
  EXPECT_EQ(0, mgr->GetDomainNeExpandInfo(1, out)) << "empty registry";
  mgr->RegisterInterface(&a);
  mgr->RegisterInterface(&a);
  mgr->RegisterInterface(&b);
  mgr->RegisterInterface(&c);
  mgr->RegisterInterface(&d);
  mgr->UnregisterInterface(nullptr);
  EXPECT_EQ(7, mgr->GetDomainNeExpandInfo(42, out));
  EXPECT_EQ(1, a.calls) << "registered once";
  EXPECT_EQ((std::list<uint64_t>{42}), a.keys) << "the key reaches the domain";
  EXPECT_EQ((std::list<int32_t>{42, 9}), a.asked) << "the domain's own NE list is expanded";
  EXPECT_EQ(0, d.calls) << "the error stops the walk";
  EXPECT_EQ((std::map<uint64_t, std::string>{{1, "a1"}, {2, "a2"}, {3, "b3"}}), out)
      << "the first text of an NE stays; the failing interface adds nothing";
  mgr->UnregisterInterface(&c);
  FakeDomain listFails({{6, "x"}}, 0, 5);
  mgr->RegisterInterface(&listFails);
  // Cleared because entries already present are kept. With c gone, a, b and d supply NEs 1, 2, 3
  // and 5, the four counted below, before listFails ends the walk with 5.
  out.clear();
  EXPECT_EQ(5, mgr->GetDomainNeExpandInfo(1, out));
  EXPECT_EQ(0, listFails.calls) << "no expansion without the list";
  EXPECT_EQ(4u, out.size());
  // The registry holds pointers to this test's local objects, so it is destroyed while they are
  // still alive.
  CDomainInvIfMgr::Destroy();
}

}  // namespace
