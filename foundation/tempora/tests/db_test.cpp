// The clock database: per-thread sessions, record access, temporary key
// tables and table copies, on SQLite and PostgreSQL.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <numeric>
#include <set>
#include <thread>

#include "TNMDBI.h"
#include "TNTempTbl.h"
#include "TemporaDbEnv.h"
#include "TemporaTestEnv.h"
#include "ZetoProcess.h"
#include "db/DbInternal.h"
#include "temptbl/TempTblPool.h"
#include "udao.h"

using NSTN_TempTbl::TNTempTblKey;
using NSTN_TempTbl::TNTempTblKeyString;
using NSTN_TempTbl::TNTempTblKeyValue;
using NSTN_TempTbl::TNTempTblMulitColInt;
using NSTN_TempTbl::TNTempTblMulitColStr;

namespace {

// Each TEST_P below runs once for every backend name, and GetParam() is that name. The expected
// values rest on FillLinks(n) leaving rows with cID 1 to n and cDevID ten times cID, so id 3 reads
// back as 30.
class TemporaDb : public ttest::DbTest {
 protected:
  // Both ends are included: Range(2, 1020, 2) gives 510 values, and a `from` above `to` gives
  // none. The step must be positive, or the loop does not end.
  static std::vector<int> Range(int from, int to, int step = 1) {
    std::vector<int> v;
    for (int i = from; i <= to; i += step) v.push_back(i);
    return v;
  }
  // A set makes the comparison independent of the order in which the server returns rows. Rows
  // that share a cID count once.
  std::set<long long> LinkIds() {
    auto v = Ints("select cID from MCDB..tbl_clocklink");
    return std::set<long long>(v.begin(), v.end());
  }
  // Asks through a session of its own, so it sees what other sessions see. `exists` starts as
  // false, so a lookup that does not set it reads as "no table".
  static bool TableExists(const std::string& name) {
    dao::CSqlSession s;
    bool exists = false;
    s.IsTableExists(name, exists);
    return exists;
  }
  // Without a dot find_last_of gives npos, and npos + 1 wraps to 0, so an unqualified name comes
  // back whole. "tempdb.temp_key1" becomes "temp_key1".
  static std::string Bare(const std::string& qualified) { return qualified.substr(qualified.find_last_of('.') + 1); }
};

// The first TNMDBI of a thread registers itself in m_Thr2DbiPointer and later ones on that thread
// borrow its session. The map therefore has one entry for each thread with a live owner, however
// many objects share it.
TEST_P(TemporaDb, SessionsAreSharedPerThreadAndOwnedByTheFirstObject) {
  dao::CSqlSession* first = nullptr;
  {
    TNMDBI owner;
    ASSERT_NE(owner.GetSqlSession(), nullptr);
    first = owner.GetSqlSession();
    {
      TNMDBI sharer;
      EXPECT_EQ(sharer.GetSqlSession(), first);
    }
    TNMDBI third;
    EXPECT_EQ(third.GetSqlSession(), first) << "the owner stays registered when a sharer goes";
    EXPECT_EQ(owner.CheckDBConnection(), 0);
    dao::CSqlSession* other = nullptr;
    // The thread is joined before the map is counted, so its TNMDBI is already destroyed and only
    // this thread's entry is left.
    std::thread([&] {
      TNMDBI there;
      other = there.GetSqlSession();
      EXPECT_NE(other, nullptr);
      EXPECT_NE(other, first);
    }).join();
    EXPECT_EQ(TNMDBI::m_Thr2DbiPointer.size(), 1u) << "the other thread's owner unregistered";
  }
  // All objects of the block are gone, the owner last since it was made first. `next` then finds
  // no owner and becomes one itself.
  EXPECT_TRUE(TNMDBI::m_Thr2DbiPointer.empty());
  TNMDBI next;
  EXPECT_NE(next.GetSqlSession(), nullptr);
  EXPECT_EQ(TNMDBI::m_Thr2DbiPointer.size(), 1u);

  // An object made while the exit flag is set gets no session and does not get one later: once the
  // flag is reset, its error only changes from TNMDBI_ERR_EXIT to TNMDBI_ERR_DB. A fresh thread is
  // needed because this one already has a session to share.
  std::thread([] {
    ZetoSetExitFlag();
    TNMDBI late;
    EXPECT_EQ(late.GetSqlSession(), nullptr);
    EXPECT_EQ(late.CheckDBConnection(), TNMDBI_ERR_EXIT);
    ZetoResetExitFlag();
    EXPECT_EQ(late.CheckDBConnection(), TNMDBI_ERR_DB);
    std::vector<int> out;
    EXPECT_EQ(late.GetMoID("MCDB..tbl_clocklink", "cID", std::vector<int>{}, "cDevID", out), TNMDBI_ERR_DB);
    std::map<int, std::vector<int>> groups;
    // With an empty id list the map form returns 0 even without a session, while the vector form
    // above reports the missing session.
    EXPECT_EQ(late.GetMoID("MCDB..tbl_clocklink", "cID", std::vector<int>{}, "cDevID", groups), 0);
  }).join();
  EXPECT_EQ(TNMDBI::m_Thr2DbiPointer.size(), 1u) << "an object without a session registers nothing";
}

TEST_P(TemporaDb, NamesAndInLists) {
  // Both servers here take one dot.
  EXPECT_EQ(TNMDBI::CoverTableName("temp_key", "tempdb"), "tempdb.temp_key");
  EXPECT_EQ(TNMDBI::CoverTNIPDBName("temp_key", "tempdb"), "tempdb.temp_key");
  EXPECT_EQ(TNMDBI::OID2StrFroInSql({5}), " (5) ");
  // The list is written as given, neither sorted nor freed of duplicates.
  EXPECT_EQ(TNMDBI::OID2StrFroInSql({3, -1, 3}), " (3,-1,3) ");
  // No ids give no text at all, not "()", which PostgreSQL refuses as a syntax error. A caller has
  // to handle the empty list before building its statement.
  EXPECT_EQ(TNMDBI::OID2StrFroInSql({}), "");
  // A quote inside a value is doubled, so that "it's" stays one SQL literal.
  EXPECT_EQ(TNMDBI::Str2StrFroInSql({"a", "it's"}), " ('a','it''s') ");
  EXPECT_EQ(TNMDBI::Str2StrFroInSql({}), "");
}

TEST_P(TemporaDb, AFailedStatusIsTracedByItsErrorCode) {
  const std::string head = "\n-----------------DBTools.h++ error ------------------\n status.Message: ";
  const std::string tail = "\n ------------------ End  -----------------\n ";
  dao::CExecStatus ok;
  dao::CExecStatus bare;
  // Only the error code decides whether something is traced. A status value of 1 with code 0
  // leaves no line.
  bare.m_iStatus = 1;  // a status value without an error code
  dao::CExecStatus failed;
  failed.SetError(77, "no such table");
  dao::CExecStatus silent;
  silent.SetError(78, "");
  // The entries hold references, so the four status objects must outlive this table.
  const struct {
    const char* name;
    const dao::CExecStatus& status;
    std::vector<std::string> lines;
  } cases[] = {
      {"ok", ok, {}},
      {"code 0", bare, {}},
      {"message", failed, {head + "no such table\n status.errorCode: 77" + tail}},
      {"no message", silent, {head + "\n status.errorCode: 78" + tail}},
  };
  TNMDBI mdbi;
  for (const auto& c : cases) {
    // A new tap for each case, so that its lines are those of this one call. A traced error is one
    // entry with line breaks inside, not several entries.
    ttest::TraceTap tap;
    mdbi.XDAOErrorHandler(c.status);
    EXPECT_EQ(tap.Lines(), c.lines) << c.name;
  }
}

TEST_P(TemporaDb, KeySetsUpTo509AreInlineAndLargerOnesUseARealTable) {
  TNMDBI mdbi;
  {
    TNTempTblKey keys(mdbi);
    keys.SetKey(Range(1, 509));
    std::string crit;
    ASSERT_EQ(keys.GetWereExpressCrit("cID", crit), 0);
    // The two spaces come from joining "cID in " to a list that starts with a space of its own, as
    // OID2StrFroInSql builds it.
    EXPECT_EQ(crit.substr(0, 12), "cID in  (1,2");
    EXPECT_EQ(crit.substr(crit.size() - 6), ",509) ");
    EXPECT_TRUE(keys.ReftblName().empty()) << "no table for 509 keys";
  }
  TNTempTblKey keys(mdbi);
  // The even numbers from 2 to 1020 are 510 keys, one more than the inline form takes. The
  // criterion then becomes a subselect on a pool table, and ReftblName() is no longer empty.
  std::vector<int> ids = Range(2, 1020, 2);
  ASSERT_EQ(ids.size(), 510u);
  keys.SetKey(ids);
  std::string crit;
  ASSERT_EQ(keys.GetWereExpressCrit("cID", crit), 0);
  ASSERT_FALSE(keys.ReftblName().empty());
  EXPECT_EQ(crit, "cID in  ( select cKey from " + keys.ReftblName() + " ) ");
  EXPECT_EQ(keys.ReftblName().substr(0, 15), "tempdb.temp_key");
  EXPECT_TRUE(TableExists(keys.ReftblName()));
  EXPECT_EQ(Count(keys.ReftblName()), 510);
  std::string notIn;
  // The negated form uses the table that is already active; its name is the same as in the first
  // criterion.
  ASSERT_EQ(keys.GetNotInExpressCrit("cID", notIn), 0);
  EXPECT_EQ(notIn, "cID not in  ( select cKey from " + keys.ReftblName() + " ) ");

  // Reads through both forms select exactly the rows of the ids.
  FillLinks(1000);
  // The ids run to 1018 or 1020 but the rows end at 1000, so both sizes must find the same 500
  // rows. The ids without a row add nothing.
  for (size_t n : {size_t(509), size_t(510)}) {
    std::vector<int> some(ids.begin(), ids.begin() + static_cast<long>(n));
    // The 7 put in beforehand shows that results are appended. Only `want` is sorted before the
    // comparison, so GetMoID has to deliver its output in ascending order.
    std::vector<int> out{7};
    ASSERT_EQ(mdbi.GetMoID("MCDB..tbl_clocklink", "cID", some, "cDevID", out), 0);
    std::vector<int> want{7};
    for (int id : some)
      if (id <= 1000) want.push_back(id * 10);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(out, want) << n << " ids";
  }
  // Without keys no criterion can be built. The call reports TEMPTBL_ERR_DATA and leaves the
  // caller's string as it was.
  TNTempTblKey none(mdbi);
  std::string untouched = "x";
  EXPECT_EQ(none.GetWereExpressCrit("cID", untouched), TEMPTBL_ERR_DATA);
  EXPECT_EQ(untouched, "x");
}

TEST_P(TemporaDb, DeletesRemoveExactlyTheRowsOfTheIds) {
  struct Case {
    const char* what;
    std::vector<int> ids;
    bool batched;
  };
  // The sizes sit around the limits: 509 is the largest inline set, 510 the smallest that needs a
  // table, and 650 makes batches of 300, 300 and 50.
  const std::vector<Case> cases = {
      {"509 ids inline", Range(3, 1020, 2), false},
      {"510 ids through a table", Range(1, 1020, 2), false},
      {"650 ids in batches of 300", Range(2, 1300, 2), true},
  };
  for (const auto& c : cases) {
    // Every case starts from an empty table, so that FillLinks supplies exactly the ids 1 to 1200
    // and no rows survive from the case before.
    Sql("delete from MCDB..tbl_clocklink");
    FillLinks(1200);
    std::vector<int> ids = c.ids;
    // The range 3 to 1019 in steps of 2 already has 509 ids, so this only pins the size that the
    // case is named after.
    if (std::string(c.what).find("509") != std::string::npos) ids.resize(509);
    std::set<long long> want = LinkIds();
    // The third case also names the ids 1202 to 1300, which have no rows. Erasing them from the
    // set does nothing, just as deleting them must not fail.
    for (int id : ids) want.erase(id);
    TNMDBI mdbi;
    // `batched` picks the method: DeleteRecordByIDs splits the ids into batches, while
    // DeleteRecordByIDsDeM builds one statement, inline or through a key table.
    int rc = c.batched ? mdbi.DeleteRecordByIDs("MCDB..tbl_clocklink", "cID", ids)
                       : mdbi.DeleteRecordByIDsDeM("MCDB..tbl_clocklink", "cID", ids);
    EXPECT_EQ(rc, 0) << c.what;
    EXPECT_EQ(LinkIds(), want) << c.what;
  }
  // Deletes by text values: inline only.
  TNMDBI mdbi;
  TNTempTblKey keys(mdbi);
  std::string sql;
  ASSERT_EQ(keys.GetDeleteExpressStrByStr("MCDB..tbl_clocklink", "cName", {"n1", "n'3"}, sql), 0);
  EXPECT_EQ(sql, "delete from MCDB..tbl_clocklink where cName in  ('n1','n''3')");
  // Text values have no table form to fall back on, so 510 of them are one too many. The call
  // fails and the output string keeps its old content.
  std::vector<std::string> many(510, "v");
  std::string kept = "kept";
  EXPECT_EQ(keys.GetDeleteExpressStrByStr("MCDB..tbl_clocklink", "cName", many, kept), TNMDBI_ERR_DB);
  EXPECT_EQ(kept, "kept");
  EXPECT_EQ(keys.GetDeleteExpressStrByStr("MCDB..tbl_clocklink; drop table x", "cName", {"a"}, kept), TNMDBI_ERR_DB)
      << "a table that is not a plain name gives no statement";
}

TEST_P(TemporaDb, WideIdsAreKeptWholeAndDeleteNoWrongRow) {
  FillLinks(3);
  Sql("drop table if exists MCDB..tbl_wide");
  Sql("create table MCDB..tbl_wide (cID bigint)");
  Sql("insert into MCDB..tbl_wide (cID) values (1), (4294967297), (2)");
  TNMDBI mdbi;
  // 4294967297 is 2^32 + 1. Cut to 32 bits it would be 1 and would delete the row with cID 1,
  // which is there in both tables to reveal that.
  std::vector<uint64_t> ids{4294967297ull, 2};
  EXPECT_EQ(mdbi.DeleteRecordByIDs("MCDB..tbl_clocklink", "cID", ids), 0);
  EXPECT_EQ(LinkIds(), (std::set<long long>{1, 3})) << "4294967297 is not 1";
  // In the bigint table the same id does have a row, so the whole value must reach the statement:
  // 4294967297 and 2 go and 1 stays.
  EXPECT_EQ(mdbi.DeleteRecordByIDs("MCDB..tbl_wide", "cID", ids), 0);
  EXPECT_EQ(Ints("select cID from MCDB..tbl_wide"), (std::vector<long long>{1}));

  TNTempTblKey keys(mdbi);
  keys.SetKey(std::vector<int>{9});
  // A second SetKey adds to the keys of the first, and the result is sorted. Keys are stored as
  // int, so a value that does not fit is dropped while the 7 beside it is kept.
  keys.SetKey(std::vector<unsigned long>{4294967297ul, 7});
  EXPECT_EQ(keys.Keys(), (std::vector<int>{7, 9})) << "a wide key is left out, not cut to 1";
}

TEST_P(TemporaDb, AFailedBatchIsReportedAndTheOtherBatchesStillRun) {
  FillLinks(700);
  // The trigger refuses one row, cID 5. A statement that fails takes back all of its work, so the
  // whole batch with ids 1 to 300 keeps its rows.
  ASSERT_TRUE(Backend().AddFailTrigger("MCDB", "tbl_clocklink", "delete", "old.cID = 5"));
  TNMDBI mdbi;
  int rc = mdbi.DeleteRecordByIDs("MCDB..tbl_clocklink", "cID", Range(1, 650));
  // The trigger is removed before the checks, so that it does not stay behind for later tests
  // whatever they find.
  Backend().DropFailTrigger("MCDB", "tbl_clocklink", "delete");
  EXPECT_EQ(rc, TNMDBI_ERR_DB) << "the first batch failed, so the whole delete did";
  std::set<long long> want;
  for (long long i = 1; i <= 300; ++i) want.insert(i);
  // The ids stop at 650, so rows 651 to 700 were not to be deleted at all. Batches 301 to 600 and
  // 601 to 650 must have run after the failure.
  for (long long i = 651; i <= 700; ++i) want.insert(i);
  EXPECT_EQ(LinkIds(), want) << "the failed batch kept its rows, the later ones are gone";
}

TEST_P(TemporaDb, TheTwentyFirstActivationWaitsForARelease) {
  TNMDBI mdbi;
  // Declared after `mdbi`, so the key objects are destroyed before the TNMDBI they were made with.
  // Twenty of them, each with more keys than fit inline, take every table of the key pool.
  std::vector<std::unique_ptr<TNTempTblKey>> held;
  for (int i = 0; i < 20; ++i) {
    held.push_back(std::make_unique<TNTempTblKey>(mdbi));
    held.back()->SetKey(Range(1, 600));
    ASSERT_EQ(held.back()->ActiveTempTbl(), 0);
  }
  std::atomic<bool> done{false};
  std::atomic<int> rc{-1};
  // A plain string is enough here: this thread reads it only after join().
  std::string gotName;
  std::thread late([&] {
    TNMDBI own;
    TNTempTblKey keys(own);
    keys.SetKey(Range(1, 600));
    rc = keys.ActiveTempTbl();
    gotName = keys.ReftblName();
    done = true;
  });
  // Waiting for the pool's own counter proves that the thread has really reached the wait before a
  // table is given back. EXPECT is used because an ASSERT would return with `late` still joinable,
  // and destroying such a std::thread ends the process.
  EXPECT_TRUE(tolva_test::WaitFor([] { return tempora_detail::KeyPool().m_waiting.load() == 1; }, 10000, 5))
      << "the 21st activation waits for a table";
  EXPECT_FALSE(done.load()) << "the 21st activation must wait";
  // The name is copied first, since reset() destroys the key object and with that gives its table
  // back to the pool.
  std::string released = held[7]->ReftblName();
  held[7].reset();
  late.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(rc.load(), 0);
  EXPECT_EQ(gotName, released) << "the released table is reused";
  held.clear();
}

TEST_P(TemporaDb, PoolTablesAreReusedClearedAndRemadeWhenGone) {
  TNMDBI mdbi;
  std::string name;
  {
    TNTempTblKey a(mdbi);
    a.SetKey(Range(1, 600));
    ASSERT_EQ(a.ActiveTempTbl(), 0);
    name = a.ReftblName();
    ASSERT_EQ(a.ActiveTempTbl(), 0) << "a second activation reloads the same table";
    EXPECT_EQ(a.ReftblName(), name);
    EXPECT_EQ(Count(name), 600);
  }
  // Clearing happens when a table is next filled, not when it is released, so the 600 rows are
  // still there.
  EXPECT_EQ(Count(name), 600) << "a released table keeps its rows";
  {
    TNTempTblKey b(mdbi);
    b.SetKey(Range(1000, 1519));
    ASSERT_EQ(b.ActiveTempTbl(), 0);
    EXPECT_EQ(b.ReftblName(), name);
    // The new keys are 1000 to 1519. A smallest key of 1000 and a count of 520 show that the rows
    // 1 to 600 were removed before the load.
    EXPECT_EQ(Ints("select min(cKey) from " + name), (std::vector<long long>{1000}));
    EXPECT_EQ(Count(name), 520);
  }
  // The table is dropped without the pool being told. The next activation has to notice this and
  // create another, not load into a name that is gone.
  Sql("drop table " + name);
  TNTempTblKey c(mdbi);
  c.SetKey(Range(1, 510));
  ASSERT_EQ(c.ActiveTempTbl(), 0);
  EXPECT_NE(c.ReftblName(), name) << "a vanished table gets a new name";
  EXPECT_TRUE(TableExists(c.ReftblName()));
}

TEST_P(TemporaDb, LargeLoadsAndRequestedOnesGetAKeyIndex) {
  // The embedded server refuses a database name on the table of a create
  // index, so only PostgreSQL's pool tables carry one.
  auto indexes = [&](const std::string& table) {
    // Starts at a value that no case expects, so a query that fills in nothing fails the
    // comparison and is not taken for "no index".
    std::string n = "-1";
    if (Backend().IsPostgres())
      Backend().AdminExec(
          "select count(*) from pg_indexes where schemaname = 'tempdb' and tablename = '" + Bare(table) + "'", nullptr,
          &n);
    return n;
  };
  TNMDBI mdbi;
  std::string name;
  struct Case {
    int keys;
    bool requested;
    const char* want;
  };
  // A load of 5001 keys is indexed unasked and one of 600 only on request, while 29 keys get no
  // index even then. The order matters when a table is reused: an expected 0 after a 1 also shows
  // that the earlier index is gone.
  for (Case c : {Case{5001, false, "1"}, Case{600, false, "0"}, Case{600, true, "1"}, Case{29, true, "0"}}) {
    TNTempTblKey keys(mdbi);
    // SetIndex comes before the activation, since the index belongs to the load that ActiveTempTbl
    // performs.
    keys.SetIndex(c.requested);
    keys.SetKey(Range(1, c.keys));
    ASSERT_EQ(keys.ActiveTempTbl(), 0);
    EXPECT_EQ(Count(keys.ReftblName()), c.keys);
    if (Backend().IsPostgres()) {
      EXPECT_EQ(indexes(keys.ReftblName()), c.want) << c.keys << " keys";
    }
    name = keys.ReftblName();
  }
  if (Backend().IsPostgres()) {
    EXPECT_EQ(indexes(name), "0") << "a released table has no index";
  }
}

TEST_P(TemporaDb, KeyValueTablesCheckTheirPairsAndFeedUpdatesAndPairReads) {
  FillLinks(5);
  TNMDBI mdbi;
  TNTempTblKeyValue bad(mdbi);
  // Three keys and two values cannot be paired, so the activation stops with TEMPTBL_ERR_DATA.
  bad.SetKeyValue({1, 2, 3}, {4, 5});
  EXPECT_EQ(bad.ActiveTempTbl(), TEMPTBL_ERR_DATA);

  TNTempTblKeyValue kv(mdbi);
  kv.SetKeyValue({2, 4}, {200, 400});
  ASSERT_EQ(kv.ActiveTempTbl(), 0);
  // Each row whose cID equals a key takes that key's value as its cDevID: 2 becomes 200 and 4
  // becomes 400. Rows without a key keep theirs.
  ASSERT_EQ(mdbi.UpdateRecordByTmpTbl("MCDB..tbl_clocklink", "cID", "cDevID", kv), 0);
  EXPECT_EQ(Ints("select cDevID from MCDB..tbl_clocklink order by cID"),
            (std::vector<long long>{10, 200, 30, 400, 50}));

  // Rows whose (cID, cDevID) is one of the pairs.
  std::vector<int> out;
  // The lists are matched by position, giving the pairs (1,10), (2,999) and (3,30). Row 2 holds
  // 200 by now, so it matches no pair although its cID is in the list.
  ASSERT_EQ(mdbi.GetMoID("MCDB..tbl_clocklink", "cID", {1, 2, 3}, "cDevID", {10, 999, 30}, "cID", out), 0);
  EXPECT_EQ(out, (std::vector<int>{1, 3}));
  std::vector<int> untouched{42};
  // An empty list on one side leaves no pairs to read. That counts as success, even with a value
  // on the other side, and the output is not touched.
  EXPECT_EQ(mdbi.GetMoID("MCDB..tbl_clocklink", "cID", {}, "cDevID", {1}, "cID", untouched), 0);
  EXPECT_EQ(untouched, (std::vector<int>{42}));
}

TEST_P(TemporaDb, RecordReadsInEveryForm) {
  FillLinks(4);
  // cID is not unique here: id 2 now has three rows, so each form of read shows what it does with
  // several rows for one id.
  Sql("insert into MCDB..tbl_clocklink (cID, cDevID, cName) values (2, 21, 'm2'), (2, 22, 'o2')");
  TNMDBI mdbi;
  int maxId = -1;
  ASSERT_EQ(mdbi.GetMaxID("MCDB..tbl_clocklink", "cID", maxId), 0);
  EXPECT_EQ(maxId, 4);

  std::vector<int> single{3};
  ASSERT_EQ(mdbi.GetMoID("MCDB..tbl_clocklink", "cID", 2, "cDevID", single), 0);
  EXPECT_EQ(single, (std::vector<int>{3, 20, 21, 22}));

  // Values are added to a group that already exists: 4 keeps its 1 and gains 40, and the group for
  // 2 is made new.
  std::map<int, std::vector<int>> groups{{4, {1}}};
  ASSERT_EQ(mdbi.GetMoID("MCDB..tbl_clocklink", "cID", {2, 4}, "cDevID", groups), 0);
  ASSERT_EQ(groups.size(), 2u);
  std::vector<int> g2 = groups[2];
  std::sort(g2.begin(), g2.end());
  EXPECT_EQ(g2, (std::vector<int>{20, 21, 22}));
  EXPECT_EQ(groups[4], (std::vector<int>{1, 40}));

  // This form has room for one value per id. The ids chosen have one row each, so the test does
  // not settle which of several rows would win.
  std::map<int, int> last;
  ASSERT_EQ(mdbi.GetMoID("MCDB..tbl_clocklink", "cID", {1, 3}, "cDevID", last), 0);
  EXPECT_EQ(last, (std::map<int, int>{{1, 10}, {3, 30}}));

  // Both columns of each row are read, and the two vectors grow together, one entry per row. `b`
  // is sorted only to make its comparison independent of row order.
  std::vector<int> a, b;
  ASSERT_EQ(mdbi.GetMoID("MCDB..tbl_clocklink", "cID", {2}, "cID", a, "cDevID", b), 0);
  EXPECT_EQ(a, (std::vector<int>{2, 2, 2})) << "duplicates are kept";
  std::sort(b.begin(), b.end());
  EXPECT_EQ(b, (std::vector<int>{20, 21, 22}));

  // Every row of the ids is read, even when there are more rows than ids.
  std::list<std::string> names{"first"};
  ASSERT_EQ(mdbi.GetMoString("MCDB..tbl_clocklink", "cID", {2}, "cName", names), 0);
  names.sort();
  EXPECT_EQ(names, (std::list<std::string>{"first", "m2", "n2", "o2"}));

  // A read that fails must leave the caller's list alone, so nobody mistakes a half-filled result
  // for a complete one. GetMaxID below keeps to the same rule.
  std::list<std::string> kept{"x"};
  EXPECT_EQ(mdbi.GetMoString("MCDB..tbl_nosuchtable", "cID", {2}, "cName", kept), TNMDBI_ERR_DB);
  EXPECT_EQ(kept, (std::list<std::string>{"x"}));
  int unchanged = 77;
  Sql("create table MCDB..tbl_empty_max (cID int)");
  EXPECT_EQ(mdbi.GetMaxID("MCDB..tbl_nosuchtable", "cID", unchanged), TNMDBI_ERR_DB);
  EXPECT_EQ(unchanged, 77);
  Sql("drop table MCDB..tbl_empty_max");
}

TEST_P(TemporaDb, StringRowsGoInBatchesOf300CutTo389Characters) {
  TNMDBI mdbi;
  std::vector<std::string> values(650, "v");
  values[0] = std::string(400, 'a');
  values[1] = "";
  values[2] = std::string(389, 'b');
  std::string e;
  // The 400 characters take 800 bytes. A limit counted in bytes would stop at byte 389, in the
  // middle of a character; counted in characters it keeps 389 of them, which are 778 bytes.
  for (int i = 0; i < 400; ++i) e += "\xc3\xa9";  // 400 two-byte characters
  values[3] = e;
  TNTempTblKeyString ks(mdbi);
  ks.SetKeyValue(Range(0, 649), values);
  ASSERT_EQ(ks.ActiveTempTbl(), 0);
  const std::string table = ks.ReftblName();
  EXPECT_EQ(Count(table), 650);
  auto stored = Texts("select cValue from " + table + " where cKey < 4 order by cKey");
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(stored[0], std::string(389, 'a'));
  EXPECT_EQ(stored[1], " ");
  EXPECT_EQ(stored[2], std::string(389, 'b'));
  EXPECT_EQ(stored[3], e.substr(0, 2 * 389)) << "cut by characters";

  // A refused row ends the load; the batches before it stay.
  struct Case {
    int badKey;
    long long rows;
  };
  // Keys 0 to 649 load as 0-299, 300-599 and 600-649. Key 450 breaks the second batch and leaves
  // 300 rows, key 620 breaks the third and leaves 600, and key 100 breaks the first and leaves
  // none.
  for (Case c : {Case{450, 300}, Case{620, 600}, Case{100, 0}}) {
    ASSERT_TRUE(Backend().AddFailTrigger("tempdb", Bare(table), "insert", "new.cKey = " + std::to_string(c.badKey)));
    // Activating the same object again clears and reloads the table it already holds, so the
    // trigger set on that table's name catches the load.
    EXPECT_EQ(ks.ActiveTempTbl(), TNMDBI_ERR_DB) << c.badKey;
    Backend().DropFailTrigger("tempdb", Bare(table), "insert");
    EXPECT_EQ(Count(table), c.rows) << "refused key " << c.badKey;
  }

  // Unsigned keys keep their pairs.
  TNTempTblKeyString pairs(mdbi);
  // The keys come unsorted and with 10 twice. Each value must move with its key, and of the two
  // values for 10 the first, "ten", is kept.
  pairs.SetKeyValue(std::vector<unsigned long>{30, 10, 20, 10}, {"thirty", "ten", "twenty", "again"});
  ASSERT_EQ(pairs.ActiveTempTbl(), 0);
  EXPECT_EQ(Texts("select cValue from " + pairs.ReftblName() + " order by cKey"),
            (std::vector<std::string>{"ten", "twenty", "thirty"}));
}

TEST_P(TemporaDb, MultiColumnTablesCompleteCheckAndLoadTheirColumns) {
  TNMDBI mdbi;
  TNTempTblMulitColInt ints(mdbi);
  EXPECT_EQ(ints.CheckCount(), 0) << "no columns pass the count check";
  // Only column 2 is given. Activation copies it into the other key columns, so all six columns of
  // each row are equal.
  ints.m_mapKey[2] = {5, 6, 7, 8, 9};
  ASSERT_EQ(ints.ActiveTempTbl(), 0);
  EXPECT_EQ(Count(ints.ReftblName()), 5);
  EXPECT_EQ(Ints("select count(*) from " + ints.ReftblName() +
                 " where cKey0 = cKey2 and cKey1 = cKey2 and cKey3 = cKey2 and cKey4 = cKey2 and cKey5 = cKey2"),
            (std::vector<long long>{5}));

  TNTempTblMulitColInt uneven(mdbi);
  uneven.m_mapKey[0] = {1, 2, 3};
  uneven.m_mapKey[1] = {1, 2, 3, 4};
  // The columns have three and four entries. The count check runs before a table is taken, so a
  // refused activation has nothing to give back.
  EXPECT_EQ(uneven.ActiveTempTbl(), TEMPTBL_ERR_DATA);
  EXPECT_TRUE(uneven.ReftblName().empty()) << "nothing taken from the pool";

  TNTempTblMulitColStr strs(mdbi);
  // One value column is enough: it is copied to the others, which is why cValue7 can be checked.
  // The key columns, of which none was given, hold 0. The 390 characters are cut to 389 as in the
  // string table.
  strs.m_mapValue[0] = {"a", std::string(390, 'x'), ""};
  ASSERT_EQ(strs.ActiveTempTbl(), 0);
  EXPECT_EQ(Ints("select cKey7 from " + strs.ReftblName()), (std::vector<long long>{0, 0, 0}));
  auto v7 = Texts("select cValue7 from " + strs.ReftblName() + " order by cValue7");
  ASSERT_EQ(v7.size(), 3u);
  EXPECT_EQ(v7[0], " ");
  EXPECT_EQ(v7[1], "a");
  EXPECT_EQ(v7[2], std::string(389, 'x'));

  TNTempTblMulitColStr keysOnly(mdbi);
  // SetKey1 sorts and removes duplicates, so {5, 3, 5} is stored as {3, 5}.
  keysOnly.SetKey1({5, 3, 5});
  EXPECT_EQ(keysOnly.m_mapKey[1], (std::vector<int>{3, 5}));
  std::vector<unsigned long> many(301);
  std::iota(many.begin(), many.end(), 1ul);
  keysOnly.SetKey0(many);
  // Column 1 still holds two keys against the 301 of column 0, and such unequal columns would fail
  // the count check.
  keysOnly.m_mapKey.erase(1);
  ASSERT_EQ(keysOnly.ActiveTempTbl(), 0);
  EXPECT_EQ(Count(keysOnly.ReftblName()), 301);
  EXPECT_EQ(Ints("select count(*) from " + keysOnly.ReftblName() + " where cValue3 = ' '"),
            (std::vector<long long>{301}));
}

TEST_P(TemporaDb, AClockTableIsCopiedOnceAndClearedAfterwards) {
  FillLinks(5);
  // The backend's name is part of the table name, so each backend's run starts with a copy that
  // has not been registered yet.
  const std::string copy = "tbl_clocklink_copy_" + GetParam();
  ttest::TraceTap tap;
  TNMDBI mdbi;
  // The first call creates the table with the source's columns but none of its rows. Later calls
  // with this name find it registered and only empty it.
  ASSERT_EQ(mdbi.CopyTableStruct("tbl_clocklink", copy, 1, true), 0);
  EXPECT_EQ(Count(copy), 0);
  Sql("insert into " + copy + " (cID, cDevID, cName) values (1, 2, 'x')");
  EXPECT_EQ(Count(copy), 1) << "the copy has the source's columns";
  ASSERT_EQ(mdbi.CopyTableStruct("tbl_clocklink", copy, 2, false), 0);
  EXPECT_EQ(Count(copy), 0) << "a second copy only clears";
  // The tap covers both calls, so a single message proves that the second one did not create the
  // table again.
  EXPECT_EQ(tap.Matching("Create temp table " + copy + " successfully!").size(), 1u);
  EXPECT_EQ(Count("MCDB..tbl_clocklink"), 5) << "the source is untouched";

  // The same name only clears, and registers nothing.
  ASSERT_EQ(mdbi.CopyTableStruct("tbl_clocklink", "tbl_clocklink", 1, false), 0);
  EXPECT_EQ(Count("MCDB..tbl_clocklink"), 0);
  // A copy that was dropped behind the registry's back reports the failed clear.
  Sql("drop table " + copy);
  EXPECT_EQ(mdbi.CopyTableStruct("tbl_clocklink", copy, 3, false), TNMDBI_ERR_DB);
  EXPECT_EQ(mdbi.CopyTableStruct("tbl_nosuchtable", "tbl_copy_of_nothing_" + GetParam(), 1, false), TNMDBI_ERR_DB);
}

// A second session that runs a statement in a transaction it keeps open
// until it is let go, so that statements of other sessions on what it
// changed wait (PostgreSQL until the end of the transaction, SQLite for its
// busy time-out).
class OpenTransaction {
 public:
  // Returns without waiting for the statement; a test must call Ran() before it relies on the
  // locks. `sql` is captured by value because the thread outlives the parameter.
  explicit OpenTransaction(const std::string& sql) {
    m_thread = std::thread([this, sql] {
      dao::CSqlSession s;
      dao::CExecResult r;
      bool ok = s.BeginTransaction().IsOK() &&
                s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, sql, dao::no_param, r).IsOK();
      m_ran.set_value(ok);
      m_release.get_future().wait();
      // The statement is undone, not committed, so whatever changes are found afterwards were made
      // by the sessions that waited.
      s.Rollback();
    });
  }
  // The thread has to be released before it is joined, or join() would wait for ever.
  ~OpenTransaction() {
    Release();
    m_thread.join();
  }
  // Can be called once only: a promise hands out its future a single time.
  bool Ran() { return m_ran.get_future().get(); }
  void Release() {
    // A second set_value would throw, so the flag lets a test release early and the destructor
    // release again.
    if (!m_released) m_release.set_value();
    m_released = true;
  }

 private:
  std::promise<bool> m_ran;
  std::promise<void> m_release;
  bool m_released = false;
  std::thread m_thread;
};

// A thread with a TNMDBI of its own, made at once (on SQLite a connection is
// opened only while no other writer works), that runs `work` with it when
// told to.
template <class R>
class DbWorker {
 public:
  explicit DbWorker(std::function<R(TNMDBI&)> work) {
    m_result = std::async(std::launch::async, [this, work] {
      TNMDBI own;
      m_opened.set_value();
      m_go.get_future().wait();
      return work(own);
    });
    // Blocks until the TNMDBI exists, so a test can set its locks afterwards without holding up
    // the opening of the connection.
    m_opened.get_future().wait();
  }
  // Without Go the thread would wait for ever, so even a worker that was never told to start runs
  // its work here.
  ~DbWorker() { Go(); }
  void Go() {
    if (!m_started) m_go.set_value();
    m_started = true;
  }
  // Whether the work ended within `d` of now.
  bool EndsWithin(std::chrono::seconds d) { return m_result.wait_for(d) == std::future_status::ready; }
  // Waits for the work to end, so Go must have been called before. The result can be taken once.
  R Get() { return m_result.get(); }

 private:
  std::promise<void> m_opened, m_go;
  bool m_started = false;
  // Declared last and so destroyed first. The future of std::async waits for its thread, which
  // therefore ends while the promises it uses still exist.
  std::future<R> m_result;
};

// A copy holds the session map's mutex for its whole run: while its clear
// waits for the database, a second copy to the same name and the making of
// a TNMDBI on another thread wait for it, and go on once it ends.
TEST_P(TemporaDb, ACopyHoldsTheSessionMutexForItsWholeRun) {
  const std::string copy = "tbl_clocklink_held_" + GetParam();
  TNMDBI mdbi;
  // The copy is created and registered up front, so the workers' calls only have to clear it.
  ASSERT_EQ(mdbi.CopyTableStruct("tbl_clocklink", copy, 1, false), 0);
  Sql("insert into " + copy + " (cID, cDevID, cName) values (1, 2, 'x')");
  DbWorker<int> copying([&](TNMDBI& own) { return own.CopyTableStruct("tbl_clocklink", copy, 2, false); });
  DbWorker<int> sameName([&](TNMDBI& own) { return own.CopyTableStruct("tbl_clocklink", copy, 3, false); });
  // The worker's own TNMDBI is made before any lock is set. The one that has to wait for the mutex
  // is `sharer`, made when the work runs.
  DbWorker<bool> other([](TNMDBI& owner) {
    TNMDBI sharer;
    return owner.GetSqlSession() != nullptr && sharer.GetSqlSession() == owner.GetSqlSession();
  });
  // The deleted row stays locked while this transaction is open, and that is what the clear of
  // `copying` runs into.
  OpenTransaction locker("delete from " + copy);
  ASSERT_TRUE(locker.Ran());
  ttest::TraceTap tap;
  // The clear is traced when it begins. Once the message is seen, the copy is inside its run and
  // holds the mutex, so the other two workers are started only then.
  copying.Go();
  while (tap.Matching("Clear temp table " + copy + " operation!").empty()) std::this_thread::yield();
  // While that clear waits for the locked rows:
  other.Go();
  sameName.Go();
  EXPECT_FALSE(other.EndsWithin(std::chrono::seconds(1))) << "a TNMDBI was made while a copy ran";
  // No further wait is needed, as the second spent on the check above has passed for this worker
  // too.
  EXPECT_FALSE(sameName.EndsWithin(std::chrono::seconds(0))) << "two copies ran at once";
  EXPECT_EQ(tap.Matching("Clear temp table " + copy + " operation!").size(), 1u) << "two copies to one name overlapped";
  locker.Release();
  EXPECT_EQ(copying.Get(), 0);
  EXPECT_TRUE(other.Get());
  EXPECT_EQ(sameName.Get(), 0);
  EXPECT_EQ(tap.Matching("Clear temp table " + copy + " operation!").size(), 2u);
  // The locker's delete was rolled back, so it is the copies that emptied the table.
  EXPECT_EQ(Count(copy), 0);
}

// The pool's name mutex is held for the whole of a table's taking, its
// create included: a table given back meanwhile waits for the create.
TEST_P(TemporaDb, ATableCreateHoldsThePoolsNameMutex) {
  // A pool of its own, with its own table names, so that the test knows the next name and leaves
  // the shared pools alone.
  tempora_detail::TempTblPool pool(2, "temp_slowmake");
  const std::vector<const char*> creates{"NSTN_TempTbl::TNTempTblKeyDAO::GetTblName__JoinSql"};
  TNMDBI mdbi;
  std::string first;
  ASSERT_EQ(tempora_detail::PoolGetTblName(pool, mdbi, first, creates, nullptr), 0);
  ASSERT_EQ(first.back(), '1');
  // New tables are numbered in order, so after a name ending in 1 the pool's next create uses the
  // one ending in 2.
  const std::string second = first.substr(0, first.size() - 1) + "2";  // the pool's next new name
  std::string got;
  DbWorker<int> making([&](TNMDBI& own) { return tempora_detail::PoolGetTblName(pool, own, got, creates, nullptr); });
  // Another session creates that name in a transaction it keeps open: the
  // pool's create of it waits for that transaction.
  OpenTransaction creator("create table " + second + " (cKey int)");
  ASSERT_TRUE(creator.Ran());
  making.Go();
  // Until the call holds the pool's mutex.
  while (pool.m_tblNameMutex.tryacquire() == 0) {
    // Getting the mutex means that the worker does not hold it yet. It is given back at once,
    // since keeping it would stop the very call that is being waited for.
    pool.m_tblNameMutex.release();
    std::this_thread::yield();
  }
  // Runs on a thread of its own because PoolRelease needs the same mutex and is expected to block.
  // The future must be kept: a discarded one would wait in its destructor right here.
  auto giving = std::async(std::launch::async, [&] { tempora_detail::PoolRelease(pool, first); });
  EXPECT_EQ(giving.wait_for(std::chrono::seconds(1)), std::future_status::timeout)
      << "a table was given back while another table's create ran";
  EXPECT_FALSE(making.EndsWithin(std::chrono::seconds(0))) << "the create did not wait";
  // The rollback takes the other session's table away, so the pool's create of the same name can
  // succeed. It has to come before Get(), which would otherwise wait for a create that cannot end.
  creator.Release();
  EXPECT_EQ(making.Get(), 0);
  EXPECT_EQ(got, second);
  giving.get();
  EXPECT_TRUE(TableExists(second));
  // Giving a table back does not drop it, so the test removes the two tables of its local pool
  // itself.
  Sql("drop table " + first);
  Sql("drop table " + second);
}

TEST_P(TemporaDb, AnActivationWaitsABoundedTimeForAFreeTable) {
  // The wait applies to every pool user in the process, so it is shortened here and put back at
  // the end for the tests that follow.
  tempora_detail::SetTableWait(200);
  TNMDBI mdbi;
  std::vector<std::unique_ptr<TNTempTblKeyString>> held;
  for (int i = 0; i < 10; ++i) {
    held.push_back(std::make_unique<TNTempTblKeyString>(mdbi));
    // One pair is enough: string tables have no inline form, so each object takes a table. Ten of
    // them use up this pool.
    held.back()->SetKeyValue(std::vector<int>{i}, std::vector<std::string>{"v"});
    ASSERT_EQ(held.back()->ActiveTempTbl(), 0);
  }
  // Each activation on a thread of its own, so that one that never ends
  // shows as such.
  auto activate = [] {
    return std::async(std::launch::async, [] {
      TNMDBI own;
      TNTempTblKeyString keys(own);
      keys.SetKeyValue(std::vector<int>{1}, std::vector<std::string>{"v"});
      int rc = keys.ActiveTempTbl();
      return std::make_pair(rc, keys.ReftblName());
    });
  };
  ttest::TraceTap tap;
  for (int round = 0; round < 2; ++round) {  // the failed one gave back no table it did not take
    auto late = activate();
    const bool ended = late.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the 11th activation waited for ever";
    // If the wait has no end after all, giving one table back lets the activation finish, so the
    // get() below does not hang the test run.
    if (!ended) held.pop_back();
    auto got = late.get();
    EXPECT_EQ(got.first, TNMDBI_ERR_DB);
    EXPECT_EQ(got.second, "");
  }
  EXPECT_EQ(tap.Matching("temptable: no temp_keystring table free after 200 ms!").size(), 2u);
  held.pop_back();
  EXPECT_EQ(activate().get().first, 0) << "a table given back is taken";
  tempora_detail::SetTableWait(tempora_detail::kTableWaitMs);
}

// The last argument makes the backend name the suffix of each test's name, so it may contain only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, TemporaDb, ::testing::ValuesIn(tolva_test::DbBackendNames()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
