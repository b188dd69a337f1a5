// The NM table and the cached proxy on both back ends.
#include <set>
#include <thread>

#include "TEVerdanProxy.h"
#include "TEVerdanRecord.h"
#include "VerdanDbEnv.h"

namespace {

// Sets only the four fields that most cases vary. The others keep the constructor's defaults, such
// as type 1873 and both states 2.
TEVerdanRecord Rec(uint64_t id, const std::string& name, uint64_t ip, bool local = false) {
  TEVerdanRecord r;
  r.m_NMID = id;
  r.m_strName = name;
  r.m_ipAddress = ip;
  r.m_isVerdan = local;
  return r;
}

// The first id a fresh proxy hands out. In decimal it is 4161536, the form used in the raw SQL
// below.
constexpr uint64_t kFirst = 0x3f8000;
constexpr uint64_t kLo1 = 0x7f000001, kLo2 = 0x7f000002;

TEST(VerdanSql, DialectTextsAndValueOrder) {
  // Quotes are doubled once in the name and twice in the memo, so it's becomes it''''s in the
  // text. TableOperations shows that the stored memo keeps the quotes as typed.
  TEVerdanRecord r = Rec(5, "nm'a", kLo1, true);
  r.m_strMemo = "it's";
  r.m_strOwner = "own";
  r.m_strUserLabel = "lab";
  r.m_userName = "admin";
  r.m_strCreateTime = "1700000000";
  for (int kind : {0, 1, 2, 3}) {
    // Only kind 2 uses a single dot between database and table; the other three kinds share the
    // double dot.
    const std::string t = kind == 2 ? "MCDB.tbl_Verdan" : "MCDB..tbl_Verdan";
    SCOPED_TRACE(kind);
    // Whole strings are compared, so column order and even the two spaces before "order by" are
    // part of what is checked.
    EXPECT_EQ(
        "select iPAddress,iIsVerdan,strMemo,iNMID,strNMName,strOwner,iDevType,strUserLabel,strUserName,"
        "strCreateTime from " +
            t + "  order by iNMID",
        TEVerdanDBAccess::SqlText(TEVerdanDBAccess::SQL_READ_ALL, r, kind));
    EXPECT_EQ("delete from " + t + " where iNMID=5", TEVerdanDBAccess::SqlText(TEVerdanDBAccess::SQL_DELETE, r, kind));
    EXPECT_EQ("insert into " + t +
                  " (iPAddress,iIsVerdan,iNMID, iDevType, strNMName,strOwner,strMemo,strUserLabel,strUserName,"
                  "strCreateTime) values(2130706433,1,5,1873,'nm''a','own','it''''s','lab','admin','1700000000')",
              TEVerdanDBAccess::SqlText(TEVerdanDBAccess::SQL_INSERT, r, kind));
    EXPECT_EQ("update " + t +
                  " set strNMName='nm''a',strMemo='it''''s',iIsVerdan=1,iPAddress=2130706433, strUserLabel='lab', "
                  "strOwner='own' where iNMID=5",
              TEVerdanDBAccess::SqlText(TEVerdanDBAccess::SQL_UPDATE, r, kind));
  }
}

TEST(VerdanRecord, DefaultsAndReflection) {
  const TEVerdanRecord r;
  EXPECT_EQ(0u, r.m_NMID);
  EXPECT_EQ(1873, r.m_sType);
  EXPECT_FALSE(r.m_isVerdan);
  EXPECT_EQ(2, r.m_iMasterState);
  EXPECT_EQ(2, r.m_iSlaveState);
  const refl::CClassInfor& ci = refl::CClassInfor::GetClassInforImpl<TEVerdanRecord>();
  EXPECT_STREQ("TEVerdanRecord", ci.GetName());
  // Attributes must come in exactly this order, so a field that is added, renamed or moved needs
  // the same change here.
  const std::vector<std::string> order = {"m_NMID",         "m_sType",        "m_strName",           "m_strMemo",
                                          "m_isVerdan",     "m_ipAddress",    "m_strMasterName",     "m_strIpAddress",
                                          "m_iMasterState", "m_strSlaveName", "m_strSlaveIpAddress", "m_iSlaveState",
                                          "m_strOwner",     "m_strUserLabel", "m_userName",          "m_strCreateTime"};
  // Stops the test on a different count, which keeps the indexing below within both lists.
  ASSERT_EQ(order.size(), ci.GetAttribCount());
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(order[i], std::string(ci.GetAttrib(i).GetName()));
    EXPECT_EQ(-1, ci.GetAttrib(i).GetIndex());
  }
}

// Cases on this fixture run once for each back end. The plain TEST cases in between need no table.
class Store : public vtest::DbTest {};

// One table is carried through insert, read, update, delete and drop, so each step relies on the
// rows the earlier ones left.
TEST_P(Store, TableOperations) {
  TEVerdanDBAccess db;
  TEVerdanRecord a = Rec(9, "nine", 0x0a000009);
  a.m_strMemo = "it's 'quoted' ''twice''";
  a.m_strOwner = "o";
  a.m_strUserLabel = "l";
  a.m_userName = "admin";
  a.m_strCreateTime = "17";
  // Differs from the default 1873, so reading 1800 back proves that the column is stored and not
  // just defaulted.
  a.m_sType = 1800;
  // The ids go in as 9, 1 and 0x3f8000, so the ascending order read back comes from the query and
  // not from insertion.
  ASSERT_EQ(0u, db.InsertNM2DB(a));
  ASSERT_EQ(0u, db.InsertNM2DB(Rec(1, "ZPV", kLo1, true)));
  ASSERT_EQ(0u, db.InsertNM2DB(Rec(0x3f8000, "far", 0x0a000001)));

  // Starts with as many stale records as there are rows. The read must replace them: appending
  // would give six.
  std::vector<TEVerdanRecord> all(3, Rec(77, "stale", 0));
  ASSERT_EQ(0u, db.GetAllNMFromDB(all));
  ASSERT_EQ(3u, all.size());
  EXPECT_EQ(1u, all[0].m_NMID);
  EXPECT_EQ(9u, all[1].m_NMID);
  EXPECT_EQ(0x3f8000u, all[2].m_NMID);
  EXPECT_TRUE(all[0].m_isVerdan);
  EXPECT_EQ(kLo1, all[0].m_ipAddress);
  // The memo as typed: bound, never doubled.
  EXPECT_EQ("it's 'quoted' ''twice''", all[1].m_strMemo);
  EXPECT_EQ(1800, all[1].m_sType);
  EXPECT_EQ("admin", all[1].m_userName);
  // The states and the master name have no column in the table, so a loaded record shows their
  // defaults.
  EXPECT_EQ(2, all[1].m_iMasterState);
  EXPECT_EQ(2, all[1].m_iSlaveState);
  EXPECT_EQ("", all[1].m_strMasterName);

  // Six columns change; type, user name and creation time stay.
  TEVerdanRecord b = Rec(9, "neun", 0x0a000010, true);
  b.m_strMemo = "m";
  b.m_strOwner = "o2";
  b.m_strUserLabel = "l2";
  // These three values differ from the stored ones on purpose, and the checks below expect the old
  // ones.
  b.m_sType = 1;
  b.m_userName = "other";
  b.m_strCreateTime = "99";
  ASSERT_EQ(0u, db.UpdateNM2DB(b));
  TEVerdanRecord got;
  ASSERT_EQ(0u, db.GetNMFromDB(got, 9));
  EXPECT_EQ("neun", got.m_strName);
  EXPECT_EQ("m", got.m_strMemo);
  EXPECT_TRUE(got.m_isVerdan);
  EXPECT_EQ(0x0a000010u, got.m_ipAddress);
  EXPECT_EQ("o2", got.m_strOwner);
  EXPECT_EQ("l2", got.m_strUserLabel);
  EXPECT_EQ(1800, got.m_sType);
  EXPECT_EQ("admin", got.m_userName);
  EXPECT_EQ("17", got.m_strCreateTime);

  // A flag other than 1 still reads as true; 4161536 is the id 0x3f8000.
  Sql("update MCDB..tbl_Verdan set iIsVerdan = 2 where iNMID = 4161536");
  ASSERT_EQ(0u, db.GetNMFromDB(got, 0x3f8000));
  EXPECT_TRUE(got.m_isVerdan);
  // The flag is read as an unsigned 8-bit value: 256 is 0 there.
  Sql("update MCDB..tbl_Verdan set iIsVerdan = 256 where iNMID = 4161536");
  ASSERT_EQ(0u, db.GetNMFromDB(got, 0x3f8000));
  EXPECT_FALSE(got.m_isVerdan);

  // A missing id leaves the record as it was.
  TEVerdanRecord untouched = Rec(12345, "keep", 7);
  // Zero means that the query ran, not that a row was found. A caller has to notice a missing id
  // from the unchanged record.
  ASSERT_EQ(0u, db.GetNMFromDB(untouched, 12345));
  EXPECT_EQ(12345u, untouched.m_NMID);
  EXPECT_EQ("keep", untouched.m_strName);

  ASSERT_EQ(0u, db.DeleteNM2DB(9));
  // The record form deletes by id alone: the empty name and zero address here do not match the
  // stored row, yet it goes.
  ASSERT_EQ(0u, db.DeleteNM2DB(Rec(1, "", 0)));
  EXPECT_EQ((std::vector<std::string>{"4161536"}), Rows("select iNMID from MCDB..tbl_Verdan"));

  // A duplicate id fails with the layer's code and changes nothing.
  EXPECT_NE(0u, db.InsertNM2DB(Rec(0x3f8000, "dup", 1)));
  EXPECT_TRUE(Logged("Execute Sql Failed!"));

  Sql("drop table MCDB..tbl_Verdan");
  // The failed duplicate insert has already logged a line with the same beginning, so the lines
  // are cleared first.
  ClearLines();
  EXPECT_NE(0u, db.DeleteNM2DB(5));
  EXPECT_TRUE(Logged("Execute Sql Failed! SQL=delete from MCDB..tbl_Verdan where iNMID=5"));
  // A failed read leaves the caller's vector alone, while a successful read of an empty table,
  // further down, clears it.
  all.assign(1, Rec(3, "x", 0));
  EXPECT_NE(0u, db.GetAllNMFromDB(all));
  EXPECT_EQ(1u, all.size());
  ASSERT_EQ(0u, TEVerdanDBAccess::CreateTable());
  ASSERT_EQ(0u, db.GetAllNMFromDB(all));
  EXPECT_TRUE(all.empty());
}

TEST_P(Store, IdAllocation) {
  {
    TEVerdanProxyImpl p;
    p.Init("MCDB");
    uint64_t id = 0;
    ASSERT_EQ(0u, p.GetNewNMID(id));
    EXPECT_EQ(kFirst, id);
    ASSERT_EQ(0u, p.GetNewNMID(id));
    EXPECT_EQ(kFirst + 1, id);
  }
  Sql("insert into MCDB..tbl_Verdan (iNMID, strNMName, iIsVerdan, iPAddress) values (1, 'ZPV', 1, 2130706433)");
  {
    TEVerdanProxyImpl p;
    p.Init("MCDB");
    uint64_t id = 0;
    ASSERT_EQ(0u, p.GetNewNMID(id));
    EXPECT_EQ(kFirst, id);
  }
  // A stored id below the first one counts on from that id.
  Sql("insert into MCDB..tbl_Verdan (iNMID, strNMName, iPAddress) values (5, 'low', 4)");
  // With 5 as the largest cached id the next one is 6, although that is below kFirst. The lambda
  // returns 0 if either call fails, so a failure cannot pass for the expected value.
  EXPECT_EQ(6u, [] {
    TEVerdanProxyImpl fresh;
    fresh.Init("MCDB");
    uint64_t next = 0;
    return fresh.ReloadAllNM() == 0 && fresh.GetNewNMID(next) == 0 ? next : 0;
  }());
  // Leaves 4161541, which is kFirst + 5, as the largest stored id, so the next one must be kFirst
  // + 6.
  Sql("delete from MCDB..tbl_Verdan where iNMID = 5");
  Sql("insert into MCDB..tbl_Verdan (iNMID, strNMName, iPAddress) values (4161541, 'five', 5)");
  TEVerdanProxyImpl p;
  p.Init("MCDB");
  ASSERT_EQ(0u, p.ReloadAllNM());
  uint64_t id = 0;
  ASSERT_EQ(0u, p.GetNewNMID(id));
  EXPECT_EQ(kFirst + 6, id);

  // A failed add gives its id back.
  Sql("insert into MCDB..tbl_Verdan (iNMID, strNMName, iPAddress) values (4161542, 'behind', 6)");
  // The row just inserted by SQL took this id without the cache knowing, so the insert fails on
  // the duplicate. ResetNMID then goes back to the largest cached id, still kFirst + 5, and the
  // same id comes out again.
  EXPECT_NE(0u, p.AddNM(Rec(id, "new", 7)));
  ASSERT_EQ(0u, p.ResetNMID());
  uint64_t again = 0;
  ASSERT_EQ(0u, p.GetNewNMID(again));
  EXPECT_EQ(id, again);

  // A deleted largest id is not handed out again.
  ASSERT_EQ(0u, p.ReloadAllNM());
  // The reload picked up kFirst + 6, so this gives kFirst + 7. Deleting that record does not lower
  // the counter, and the next id is kFirst + 8.
  ASSERT_EQ(0u, p.GetNewNMID(id));
  ASSERT_EQ(0u, p.AddNM(Rec(id, "top", 8)));
  ASSERT_EQ(0u, p.DeleteNM(id));
  uint64_t next = 0;
  ASSERT_EQ(0u, p.GetNewNMID(next));
  EXPECT_EQ(id + 1, next);

  // An empty cache keeps the last id on reset.
  TEVerdanProxyImpl bare;
  uint64_t first = 0;
  bare.GetNewNMID(first);
  // With no cached record to count from, the reset does not return to the start, so kFirst is not
  // given twice.
  bare.ResetNMID();
  bare.GetNewNMID(first);
  EXPECT_EQ(kFirst + 1, first);
}

TEST_P(Store, IdsAndAddressesAboveTheSignedRangeKeepEveryBit) {
  // Read as signed 64-bit values these would be the smallest number and -1, so a lossy conversion
  // on the way to or from the table would show. The inner block ends the first proxy, and what
  // follows must come from the table.
  const uint64_t kHigh = 1ull << 63, kTop = UINT64_MAX;
  {
    TEVerdanProxyImpl p;
    p.Init("MCDB");
    ASSERT_EQ(0u, p.AddNM(Rec(kTop, "top", kTop - 1)));
    ASSERT_EQ(0u, p.AddNM(Rec(kHigh, "high", kHigh + 7)));
    ASSERT_EQ(0u, p.AddNM(Rec(kFirst, "first", kLo2)));
    ASSERT_EQ(0u, p.DeleteNM(kHigh));
  }
  // A new cache reads the table: the ids and addresses as they were added,
  // the deleted one gone and nothing else with it.
  TEVerdanProxyImpl p;
  p.Init("MCDB");
  ASSERT_EQ(0u, p.ReloadAllNM());
  std::vector<TEVerdanRecord> all;
  ASSERT_EQ(0u, p.GetAllNM(all));
  // A set ignores the order of the records, which this test does not check. The row count at the
  // end rules out a duplicate hidden by it.
  std::set<std::pair<uint64_t, uint64_t>> got;
  for (const auto& r : all) got.emplace(r.m_NMID, r.m_ipAddress);
  EXPECT_EQ(got, (std::set<std::pair<uint64_t, uint64_t>>{{kTop, kTop - 1}, {kFirst, kLo2}}));
  TEVerdanDBAccess db;
  TEVerdanRecord top;
  ASSERT_EQ(0u, db.GetNMFromDB(top, kTop));
  EXPECT_EQ(kTop, top.m_NMID);
  EXPECT_EQ("top", top.m_strName);
  EXPECT_EQ(kTop - 1, top.m_ipAddress);
  TEVerdanRecord gone = Rec(5, "none", 0);
  ASSERT_EQ(0u, db.GetNMFromDB(gone, kHigh));
  EXPECT_EQ("none", gone.m_strName);
  // The same id again is a duplicate.
  EXPECT_NE(0u, db.InsertNM2DB(Rec(kTop, "again", 1)));
  EXPECT_EQ((std::vector<std::string>{"2"}), Rows("select count(*) from MCDB..tbl_Verdan"));
}

// A cached record with the probe's own id is skipped, so a record does not clash with itself. Two
// empty names do clash, and so do two different loopback addresses. When different records clash
// in different ways, the later one decides: with the name taken by id 5 and the address by id 7,
// the address code is returned, and the reverse gives the name code.
TEST(VerdanProxy, Conflicts) {
  struct Case {
    const char* name;
    std::vector<TEVerdanRecord> cached;
    TEVerdanRecord probe;
    uint64_t code;
  } cases[] = {
      {"same id", {Rec(5, "a", kLo1, true)}, Rec(5, "a", kLo1, true), 0},
      {"two empty names", {Rec(5, "", 1)}, Rec(6, "", 2), VERDAN_ERR_NAME_IN_USE},
      {"loopback pair", {Rec(5, "a", kLo1)}, Rec(6, "b", kLo2), VERDAN_ERR_IP_IN_USE},
      {"same address", {Rec(5, "a", 0x0a000001)}, Rec(6, "b", 0x0a000001), VERDAN_ERR_IP_IN_USE},
      {"different addresses", {Rec(5, "a", 0x0a000001)}, Rec(6, "b", 0x0a000002), 0},
      {"name then address", {Rec(5, "b", 1), Rec(7, "c", 0x0a000009)}, Rec(6, "b", 0x0a000009), VERDAN_ERR_IP_IN_USE},
      {"address then name", {Rec(5, "c", 0x0a000009), Rec(7, "b", 1)}, Rec(6, "b", 0x0a000009), VERDAN_ERR_NAME_IN_USE},
      {"two locals", {Rec(1, "ZPV", kLo1, true)}, Rec(6, "b", 0x0a000002, true), VERDAN_ERR_SECOND_LOCAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEVerdanProxyImpl p;  // no table: the cache alone
    for (const auto& r : c.cached) ASSERT_EQ(0u, p.AddNM(r));
    EXPECT_EQ(c.code, p.CheckNMConflict(c.probe));
  }
  TEVerdanProxyImpl p;
  ASSERT_EQ(0u, p.ReloadAllNM());  // no table: an empty cache, loaded
  ASSERT_EQ(0u, p.AddNM(Rec(5, "a", 1)));
  EXPECT_TRUE(p.IsNMUnchanged(Rec(5, "a", 1)));
  // An id that is not cached also counts as unchanged, so true does not prove that the record
  // exists.
  EXPECT_TRUE(p.IsNMUnchanged(Rec(6, "zz", 9)));
  EXPECT_FALSE(p.IsNMUnchanged(Rec(5, "a", 2)));
  // An update of an id not cached changes no cached record.
  ASSERT_EQ(0u, p.UpdateNM(Rec(8, "x", 3)));
  std::vector<TEVerdanRecord> all;
  p.GetAllNM(all);
  ASSERT_EQ(1u, all.size());
  EXPECT_EQ("a", all[0].m_strName);
}

TEST_P(Store, OwnRecord) {
  TEVerdanProxyImpl p;
  p.Init("MCDB");
  // The second Init only logs a line; the proxy stays usable, as the rest of the test shows.
  p.Init("MCDB");
  EXPECT_TRUE(Logged("TEVerdanProxyImpl::Init called more than once."));
  ASSERT_EQ(0u, p.InitVerdanNM());
  TEVerdanRecord own;
  // GetNM takes the id from the record it is given and fills in the rest, so the id must be set
  // first.
  own.m_NMID = 1;
  ASSERT_EQ(0u, p.GetNM(own));
  EXPECT_EQ("ZPV", own.m_strName);
  EXPECT_TRUE(own.m_isVerdan);
  EXPECT_EQ(kLo1, own.m_ipAddress);
  EXPECT_EQ("admin", own.m_userName);
  EXPECT_EQ(1873, own.m_sType);
  EXPECT_EQ("VORNAK", own.m_strOwner);
  EXPECT_EQ("Quellaris", own.m_strUserLabel);
  EXPECT_GT(std::stoll(own.m_strCreateTime), 1600000000LL);

  // Only the name Local NM is replaced by ZPV at the next start. Another name, such as Mine below,
  // is treated as the user's choice and kept.
  Sql("update MCDB..tbl_Verdan set strNMName = 'Local NM' where iNMID = 1");
  ASSERT_EQ(0u, p.InitVerdanNM());
  EXPECT_EQ((std::vector<std::string>{"ZPV"}), Rows("select strNMName from MCDB..tbl_Verdan"));
  Sql("update MCDB..tbl_Verdan set strNMName = 'Mine' where iNMID = 1");
  ASSERT_EQ(0u, p.InitVerdanNM());
  EXPECT_EQ((std::vector<std::string>{"Mine"}), Rows("select strNMName from MCDB..tbl_Verdan"));
}

// The addresses all differ, so the shared name is the only possible clash. The check and the
// insert must be one step inside AddNMIfNoConflict: done separately, two threads could both pass
// the check before either had added its record.
TEST_P(Store, ConcurrentCreationsOfOneNameStoreOne) {
  TEVerdanProxyImpl p;
  p.Init("MCDB");
  std::vector<std::thread> threads;
  // Starts at 99 so that a slot no thread wrote cannot count as a success. Each thread writes only
  // its own element and the vector is not resized, so no lock is needed.
  std::vector<uint64_t> codes(8, 99);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&p, &codes, i] {
      uint64_t id = 0;
      p.GetNewNMID(id);
      codes[i] = p.AddNMIfNoConflict(Rec(id, "same", 0x0a000000u + static_cast<uint64_t>(i)));
    });
  // All threads must have ended before the codes are read.
  for (auto& t : threads) t.join();
  int stored = 0;
  for (uint64_t c : codes) {
    if (c == 0)
      ++stored;
    else
      EXPECT_EQ(VERDAN_ERR_NAME_IN_USE, c);
  }
  EXPECT_EQ(1, stored);
  EXPECT_EQ(1u, Rows("select iNMID from MCDB..tbl_Verdan").size());
}

// Parameterised cases run only once their suite is instantiated; without this line none of the
// Store cases would.
VERDAN_BOTH_BACKENDS(Store);

}  // namespace
