// The synchronisation-state manager and its table on both back ends: adds,
// sets, removals, mark serials, queries, the batched deletes, the restart
// from the table and failed writes.
#include <gtest/gtest.h>

#include <functional>

#include "CNESyncStateDBI.h"
#include "DbTestEnv.h"
#include "NESyncroll.h"
#include "SyncrollTestEnv.h"

using NESYNCSTATE::CSyncroll;
using NESYNCSTATE::CUnSyncItem;
using NESYNCSTATE::CUnSyncNE;
using synctest::SyncrollDbTest;

namespace {

CUnSyncNE NE(uint32_t id, std::vector<std::pair<int, int>> items, int serial = 0) {
  CUnSyncNE ne;
  ne.m_neID = id;
  for (auto [c, r] : items) ne.m_vecUnSyncItem.emplace_back(c, r);
  ne.m_markSerial = serial;
  return ne;
}

std::string Items(const CUnSyncNE& ne) {
  std::string s;
  for (const CUnSyncItem& i : ne.m_vecUnSyncItem)
    s += (s.empty() ? "" : ",") + std::to_string(i.m_itemCode) + ":" + std::to_string(i.m_reasonCode);
  return s;
}

CUnSyncNE Get(uint32_t id) {
  CUnSyncNE ne;
  CSyncroll::Instance()->GetUnSyncNeByNeId(id, ne);
  return ne;
}

}  // namespace

class SyncrollState : public SyncrollDbTest {};

TEST(SyncrollItem, ComparesByItemCodeOnly) {
  CUnSyncItem a(5, 1), b(5, 2), c(-1, 9);
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(c < a);
  EXPECT_FALSE(a < b);
  CUnSyncItem d;
  EXPECT_EQ(0, d.m_itemCode);
  EXPECT_EQ(0, d.m_reasonCode);
  CUnSyncNE ne;
  EXPECT_EQ(0, ne.m_markSerial);
  EXPECT_TRUE(ne.m_vecUnSyncItem.empty());
}

TEST_P(SyncrollState, TableIsCreatedOnceAndStateSurvivesARestart) {
  CSyncroll* s = CSyncroll::Instance();
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(1u, m_tap.Matching("create table tbl_nesyncstate secceed !").size());
  EXPECT_EQ(0, s->AddUnSyncItem(7, 100, 1));
  EXPECT_EQ(0, s->AddUnSyncItem(7, 200, 2));
  EXPECT_EQ(0, s->AddUnSyncItem(3, 100, 5));
  EXPECT_EQ((std::vector<std::string>{"3:100:5", "7:100:1", "7:200:2"}), Rows());
  CSyncroll::Destroy();
  m_tap.Clear();
  s = CSyncroll::Instance();
  EXPECT_EQ(1u, m_tap.Matching("table tbl_nesyncstate  existed !").size());
  EXPECT_TRUE(m_tap.Matching("create table").empty());
  EXPECT_EQ("100:1,200:2", Items(Get(7)));
  EXPECT_EQ(0, Get(7).m_markSerial);
  std::set<CUnSyncNE> all;
  s->GetUnSyncNEs(all);
  ASSERT_EQ(2u, all.size());
  EXPECT_EQ(3u, all.begin()->m_neID);
}

TEST_P(SyncrollState, AddMergesItemsAndRaisesTheSerial) {
  CSyncroll* s = CSyncroll::Instance();
  EXPECT_EQ(0, s->AddUnSyncNE(NE(9, {})));  // new NE without items: nothing stored
  EXPECT_FALSE(s->IsNEUnSync(9));
  EXPECT_EQ(0, s->AddUnSyncNE(NE(9, {{1, 1}, {2, 2}}, 4)));
  EXPECT_EQ(4, Get(9).m_markSerial);        // a new entry keeps the caller's serial
  EXPECT_EQ(0, s->AddUnSyncNE(NE(9, {})));  // known NE, no items: serial + 1, no write
  EXPECT_EQ(5, Get(9).m_markSerial);
  EXPECT_EQ(0, s->AddUnSyncItem(9, 1, 7));  // known code: reason replaced in place
  EXPECT_EQ("1:7,2:2", Items(Get(9)));
  EXPECT_EQ(6, Get(9).m_markSerial);
  EXPECT_EQ((std::vector<std::string>{"9:1:7", "9:2:2"}), Rows());
  // Several entries of one call, one of them twice.
  EXPECT_EQ(0, s->AddUnSyncNE(std::vector<CUnSyncNE>{NE(10, {{1, 1}}), NE(10, {{2, 2}}), NE(9, {{3, 3}})}));
  EXPECT_EQ("1:1,2:2", Items(Get(10)));
  EXPECT_EQ(1, Get(10).m_markSerial);
  EXPECT_EQ("1:7,2:2,3:3", Items(Get(9)));
}

TEST_P(SyncrollState, SetReplacesEntriesAsGiven) {
  CSyncroll* s = CSyncroll::Instance();
  s->AddUnSyncItem(4, 1, 1);
  s->AddUnSyncItem(4, 2, 1);
  EXPECT_EQ(0, s->SetUnSyncItem(NE(4, {{8, 8}}, 42)));
  EXPECT_EQ("8:8", Items(Get(4)));
  EXPECT_EQ(42, Get(4).m_markSerial);
  EXPECT_EQ((std::vector<std::string>{"4:8:8"}), Rows());
  EXPECT_EQ(0, s->SetUnSyncItem(NE(4, {})));  // present with no items, rows gone
  EXPECT_TRUE(s->IsNEUnSync(4));
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(0, s->SetUnSyncItem(std::vector<CUnSyncNE>{}));
  CSyncroll::Destroy();
  EXPECT_FALSE(CSyncroll::Instance()->IsNEUnSync(4));
}

// One NE named more than once in a set: its last entry of the request wins,
// in the table as in memory (as an add of one NE twice builds on its first).
TEST_P(SyncrollState, SetNamingAnNETwiceKeepsItsLastEntryInTableAndMemory) {
  struct Case {
    const char* what;
    std::vector<CUnSyncNE> given;
    std::vector<std::string> rows;  // the table afterwards
    std::string items4, items7;     // the entries of NE 4 and 7 afterwards
    int serial4;
  } cases[] = {
      {"a stored NE twice, other items", {NE(4, {{5, 5}}, 1), NE(4, {{6, 6}}, 2)}, {"4:6:6"}, "6:6", "", 2},
      {"a new NE twice, one item again",
       {NE(7, {{1, 1}}), NE(4, {{3, 3}}, 3), NE(7, {{1, 9}, {2, 2}})},
       {"4:3:3", "7:1:9", "7:2:2"},
       "3:3",
       "1:9,2:2",
       3},
      {"a stored NE set with items, then without", {NE(4, {{5, 5}}), NE(4, {}, 4)}, {}, "", "", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSyncroll* s = CSyncroll::Instance();
    Sql("delete from tbl_nesyncstate");
    CSyncroll::Destroy();
    s = CSyncroll::Instance();
    ASSERT_EQ(0, s->AddUnSyncNE(NE(4, {{1, 1}, {2, 2}})));
    EXPECT_EQ(0, s->SetUnSyncItem(c.given));
    EXPECT_EQ(c.rows, Rows());
    EXPECT_EQ(c.items4, Items(Get(4)));
    EXPECT_EQ(c.serial4, Get(4).m_markSerial);
    EXPECT_EQ(c.items7, Items(Get(7)));
    // What a restart reads back from the table is what memory held.
    std::string before4 = Items(Get(4)), before7 = Items(Get(7));
    CSyncroll::Destroy();
    EXPECT_EQ(before4, Items(Get(4)));
    EXPECT_EQ(before7, Items(Get(7)));
  }
}

// An entry whose own item list gives one item code more than once: the code
// is stored once, with the reason of its last entry, in the table as in
// memory, for a new NE as for one already stored.
TEST_P(SyncrollState, AnEntryRepeatingAnItemCodeStoresItOnceWithItsLastReason) {
  struct Case {
    const char* what;
    std::function<int(CSyncroll*)> change;
    std::vector<std::string> rows;  // the table afterwards
    std::string items7;             // the entry of NE 7 afterwards
    int serial7;
  } cases[] = {
      {"add of a new NE", [](CSyncroll* s) { return s->AddUnSyncNE(NE(7, {{1, 1}, {2, 2}, {1, 9}}, 3)); },
       {"7:1:9", "7:2:2"}, "1:9,2:2", 3},
      {"add of a new NE, named twice", [](CSyncroll* s) {
         return s->AddUnSyncNE(std::vector<CUnSyncNE>{NE(7, {{1, 1}, {1, 4}}), NE(7, {{2, 2}, {2, 5}})});
       },
       {"7:1:4", "7:2:5"}, "1:4,2:5", 1},
      {"add to a stored NE", [](CSyncroll* s) {
         if (int rc = s->AddUnSyncNE(NE(7, {{1, 1}}))) return rc;
         return s->AddUnSyncNE(NE(7, {{2, 2}, {1, 6}, {2, 8}}));
       },
       {"7:1:6", "7:2:8"}, "1:6,2:8", 1},
      {"set of an NE", [](CSyncroll* s) {
         if (int rc = s->AddUnSyncNE(NE(7, {{5, 5}}))) return rc;
         return s->SetUnSyncItem(NE(7, {{1, 1}, {2, 2}, {1, 9}}, 2));
       },
       {"7:1:9", "7:2:2"}, "1:9,2:2", 2},
  };
  CSyncroll::Instance();  // makes the table
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sql("delete from tbl_nesyncstate");
    CSyncroll::Destroy();
    EXPECT_EQ(0, c.change(CSyncroll::Instance()));
    EXPECT_EQ(c.rows, Rows());
    EXPECT_EQ(c.items7, Items(Get(7)));
    EXPECT_EQ(c.serial7, Get(7).m_markSerial);
    // What a restart reads back from the table is what memory held.
    CSyncroll::Destroy();
    EXPECT_EQ(c.items7, Items(Get(7)));
  }
}

TEST_P(SyncrollState, RemovalsAndMarkSerials) {
  CSyncroll* s = CSyncroll::Instance();
  int32_t serial = -1;
  s->AquireMarkSerial(serial, 5);
  EXPECT_EQ(0, serial);       // unknown NE
  s->AddUnSyncItem(5, 1, 1);  // new entries start at 0: the serial read before still matches
  EXPECT_EQ(0, s->RemoveUnSyncNE(5, serial));
  EXPECT_FALSE(s->IsNEUnSync(5));

  s->AddUnSyncItem(6, 1, 1);
  s->AquireMarkSerial(serial, 6);
  s->AddUnSyncItem(6, 2, 1);  // changed meanwhile: refused
  EXPECT_EQ(0, s->RemoveUnSyncNE(6, serial));
  EXPECT_TRUE(s->IsNEUnSync(6));
  EXPECT_EQ(1u, m_tap.Matching("Other operation has modified the unSyncItem of ne 6").size());
  std::map<uint32_t, int32_t> serials{{6, 0}, {77, 5}};
  s->AquireMarkSerial(serials);
  EXPECT_EQ(1, serials[6]);
  EXPECT_EQ(0, serials[77]);

  // Rows of an NE without entry in memory are deleted too.
  Sql("insert into tbl_nesyncstate(neid, unsyncitem, reason, time) values (88, 1, 1, 'x')");
  EXPECT_EQ(0, s->RemoveUnSyncNE(88, 0));
  EXPECT_EQ((std::vector<std::string>{"6:1:1", "6:2:1"}), Rows());

  // Removing items keeps the serial; the last one drops the entry.
  EXPECT_EQ(0, s->RemoveUnSyncItem(6, 1));
  EXPECT_EQ("2:1", Items(Get(6)));
  EXPECT_EQ(1, Get(6).m_markSerial);
  EXPECT_EQ(0, s->RemoveUnSyncItem(6, 99));
  EXPECT_EQ(0, s->RemoveItemFromNEs({6, 1234}, 2));
  EXPECT_FALSE(s->IsNEUnSync(6));
  EXPECT_TRUE(Rows().empty());
}

TEST_P(SyncrollState, Queries) {
  CSyncroll* s = CSyncroll::Instance();
  EXPECT_FALSE(s->HasAnyNEUnSync({}));
  s->AddUnSyncItem(2, 1, 1);
  s->AddUnSyncItem(3, 1, 1);
  m_tap.Clear();
  EXPECT_TRUE(s->HasAnyNEUnSync({1, 3, 2}));
  auto hits = m_tap.Matching("HasAnyNEUnSync ne");
  ASSERT_EQ(1u, hits.size());  // stops at the first known id
  EXPECT_NE(std::string::npos, hits[0].find("ne 3 "));
  EXPECT_FALSE(s->HasAnyNEUnSync({8, 9}));

  CUnSyncNE out = NE(0, {{55, 55}}, 9);
  s->GetUnSyncNeByNeId(40, out);  // unknown: only the id changes
  EXPECT_EQ(40u, out.m_neID);
  EXPECT_EQ("55:55", Items(out));
  EXPECT_EQ(9, out.m_markSerial);

  std::vector<CUnSyncNE> list{NE(1, {})};
  s->GetUnSyncNeByNeId({3, 4, 2, 3}, list);  // appended, request order, repeats kept
  ASSERT_EQ(4u, list.size());
  EXPECT_EQ(3u, list[1].m_neID);
  EXPECT_EQ(2u, list[2].m_neID);
  EXPECT_EQ(3u, list[3].m_neID);
  EXPECT_EQ(1u, m_tap.Matching("GetUnSyncNeByNeId vec, neid:4 item not find").size());
}

TEST_P(SyncrollState, ListDeletesRunInBatchesOfAHundred) {
  CSyncroll::Instance();
  NESYNCSTATE::CNESyncStateDBI dbi;
  std::vector<NESYNCSTATE::CTableNESyncState> rows;
  std::vector<uint32_t> ids;
  for (uint32_t i = 1; i <= 250; ++i) {
    NESYNCSTATE::CTableNESyncState r;
    r.m_neID = static_cast<int32_t>(i);
    r.m_unsyncItem = 1;
    r.m_time = "2026-01-01 00:00:00";
    rows.push_back(r);
    ids.push_back(i);
  }
  ASSERT_EQ(0, dbi.Insert(rows));
  ASSERT_EQ(250u, Rows().size());
  // A failing third batch (ids 201..250) keeps the rows of the first two.
  const tolva_test::FailTriggerTarget target =
      tolva_test::DbTestTriggerTarget(GetParam(), m_dir.Path() + "/db", "tolva");
  std::string err;
  ASSERT_TRUE(tolva_test::SetFailTrigger(target, "tbl_nesyncstate", "delete", "old.neid = 220", true, &err)) << err;
  EXPECT_NE(0, dbi.Delete(ids));
  ASSERT_TRUE(tolva_test::SetFailTrigger(target, "tbl_nesyncstate", "delete", "", false, &err)) << err;
  EXPECT_EQ(250u, Rows().size());
  m_tap.Clear();
  ASSERT_EQ(0, dbi.Delete(ids));
  EXPECT_TRUE(Rows().empty());
  // The inserted primary key twice: the whole array insert fails.
  rows.resize(3);
  rows[2] = rows[0];
  EXPECT_NE(0, dbi.Insert(rows));
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(0, dbi.Delete(std::vector<uint32_t>{}));
  EXPECT_EQ(0, dbi.Insert({}));
}

TEST_P(SyncrollState, AFailedWriteLeavesTheStateAsItWasAndIsReported) {
  CSyncroll* s = CSyncroll::Instance();
  s->AddUnSyncItem(1, 1, 1);
  Sql("drop table tbl_nesyncstate");
  EXPECT_NE(0, s->AddUnSyncItem(1, 2, 2));
  EXPECT_EQ("1:1", Items(Get(1)));
  EXPECT_EQ(0, Get(1).m_markSerial);
  EXPECT_EQ(1u, m_tap.Matching("CNESyncStateDBI::Insert(addedNESyncState) failed!").size());
  EXPECT_NE(0, s->AddUnSyncItem(1, 1, 5));
  EXPECT_EQ("1:1", Items(Get(1)));
  EXPECT_NE(0, s->SetUnSyncItem(NE(1, {{3, 3}})));
  EXPECT_EQ("1:1", Items(Get(1)));
  EXPECT_NE(0, s->RemoveUnSyncItem(1, 1));
  EXPECT_TRUE(s->IsNEUnSync(1));
  EXPECT_NE(0, s->RemoveUnSyncNE(1, 0));
  EXPECT_TRUE(s->IsNEUnSync(1));
  EXPECT_NE(0, s->AddUnSyncItem(2, 1, 1));
  EXPECT_FALSE(s->IsNEUnSync(2));
}

// A change of several statements whose last statement is refused (a trigger
// on the rows of one NE) is answered with the failure and leaves both the
// table and the state in memory as they were.
TEST_P(SyncrollState, AChangeOfSeveralStatementsStandsOrFallsWhole) {
  struct Case {
    const char* what;
    const char* op;
    const char* when;
    std::function<int(CSyncroll*)> change;
  } cases[] = {
      {"set: the old rows deleted, an insert refused", "insert", "new.neid = 1",
       [](CSyncroll* s) {
         return s->SetUnSyncItem(NE(1, {{5, 5}, {6, 6}}));
       }},
      {"set of two NEs: the second's insert refused", "insert", "new.neid = 1",
       [](CSyncroll* s) {
         return s->SetUnSyncItem(std::vector<CUnSyncNE>{NE(2, {{8, 8}}), NE(1, {{5, 5}})});
       }},
      {"add: an insert made, an update refused", "update", "new.neid = 1",
       [](CSyncroll* s) {
         return s->AddUnSyncNE(std::vector<CUnSyncNE>{NE(2, {{9, 9}}), NE(1, {{1, 7}})});
       }},
      {"add: one update made, the next refused", "update", "new.neid = 2",
       [](CSyncroll* s) {
         return s->AddUnSyncNE(std::vector<CUnSyncNE>{NE(1, {{1, 7}}), NE(2, {{1, 7}})});
       }},
      {"item removal: one row deleted, the next refused", "delete", "old.unsyncitem = 2",
       [](CSyncroll* s) {
         return s->RemoveUnSyncItem(NE(1, {{1, 0}, {2, 0}}));
       }},
  };
  const tolva_test::FailTriggerTarget target =
      tolva_test::DbTestTriggerTarget(GetParam(), m_dir.Path() + "/db", "tolva");
  const std::vector<std::string> before = {"1:1:1", "1:2:2", "1:3:3", "2:1:1"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSyncroll::Instance();  // the table, made when missing
    Sql("delete from tbl_nesyncstate");
    CSyncroll::Destroy();
    CSyncroll* s = CSyncroll::Instance();
    ASSERT_EQ(0, s->AddUnSyncNE(std::vector<CUnSyncNE>{NE(1, {{1, 1}, {2, 2}, {3, 3}}), NE(2, {{1, 1}})}));
    ASSERT_EQ(before, Rows());
    std::string err;
    ASSERT_TRUE(tolva_test::SetFailTrigger(target, "tbl_nesyncstate", c.op, c.when, true, &err)) << err;
    EXPECT_NE(0, c.change(s));
    ASSERT_TRUE(tolva_test::SetFailTrigger(target, "tbl_nesyncstate", c.op, "", false, &err)) << err;
    EXPECT_EQ(before, Rows());
    EXPECT_EQ("1:1,2:2,3:3", Items(Get(1)));
    EXPECT_EQ("1:1", Items(Get(2)));
    EXPECT_FALSE(s->IsNEUnSync(9));
  }
}

SYNCROLL_BOTH_BACKENDS(SyncrollState);
