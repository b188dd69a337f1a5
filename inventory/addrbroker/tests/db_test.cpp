// The database access of the range, cursor, registry and used-address
// tables, on SQLite and PostgreSQL. Built twice: with the named statements
// (the default) and, with ADDRBROKER_TEXT_MODE, with the statement switch
// off, where the operations run their own SQL texts and the writes that have
// none store nothing and say so.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "AddrbrokerTestEnv.h"
#include "CIpAllocDBAccessMgr.h"
#include "DaoSession.h"
#include "IpAllocErrors.h"
#include "quillet.h"

namespace {

#ifdef ADDRBROKER_TEXT_MODE
constexpr bool kNamed = false;
#else
constexpr bool kNamed = true;
#endif

// Read as a signed 32-bit number this address would be -1 and sort below kOne, so the cases that
// use both ends fail if a column, bound or comparison loses the unsigned meaning.
constexpr uint32_t kTop = 0xFFFFFFFF;  // 255.255.255.255
constexpr uint32_t kOne = 1;           // 0.0.0.1

// Each case seeds tables with Sql or Used, calls the access class through Db(), then checks the
// outputs and the stored rows. Expectations that depend on the build branch on kNamed: where a
// write has no text form, the case expects IPALLOC_ERR_STATEMENTS_OFF and unchanged rows.
class AddrDb : public abtest::DbTest {
 protected:
  std::string Extra() const override { return kNamed ? "" : R"("udao": {"IsEnableXDAOCode": "0"})"; }
  void SetUp() override {
    abtest::DbTest::SetUp();
    // A fatal failure or a skip inside the base SetUp only returns from that function, so it has
    // to be tested here before the configuration is relied on.
    if (HasFatalFailure() || IsSkipped()) return;
    // Proves that the setting from Extra() took effect. Without this check the kNamed branches
    // could be compared with the behaviour of the other mode.
    ASSERT_EQ(kNamed, IsEnableXDAOCode());
  }
  // One used-address row written with SQL (both modes); fdn "NULL" stores NULL.
  void Used(int range, uint32_t ip, const std::string& fdn, int ne, int conf = 0, int usage = 1, uint32_t mask = 0) {
    // Seeding by SQL keeps the read and delete cases independent of InsertIPInfo2DB, which stores
    // nothing in text mode. The update time is fixed at 100, which the condition "updatetime <
    // 200" in the delete case relies on.
    Sql("insert into MCDB..nw_usedIPInfo (rangeID, linkID, ip, netmask, portfdn, neID, ipConf, usage, updatetime) "
        "values (" +
        std::to_string(range) + ", 0, " + std::to_string(ip) + ", " + std::to_string(mask) + ", " +
        (fdn == "NULL" ? std::string("NULL") : "'" + Quote(fdn) + "'") + ", " + std::to_string(ne) + ", " +
        std::to_string(conf) + ", " + std::to_string(usage) + ", 100)");
  }
  // Doubles each apostrophe for use inside an SQL literal: o'k becomes o''k.
  static std::string Quote(const std::string& s) {
    std::string o;
    for (char c : s) o += c == '\'' ? std::string("''") : std::string(1, c);
    return o;
  }
  // The mask, ipConf 3 and the update time are fixed and differ from what Used() writes by
  // default, so a row showing ipConf 3 after an update was written from such a record.
  static CAllocIPInfo Rec(int range, uint32_t ip, const std::string& fdn, uint32_t ne, int usage = 1) {
    CAllocIPInfo r;
    r.m_iRangeID = range;
    r.m_dwIP = ip;
    r.m_dwNetmask = 0xFFFFFFFC;
    r.m_strResFDN = fdn;
    r.m_dwDevID = ne;
    r.m_iUsage = usage;
    r.m_iIPConf = 3;
    r.m_lUpdateTime = 1700000000;
    return r;
  }
  // Made after the deployment file is loaded.
  struct Access {
    // Must stay declared before db: members are built in order and destroyed in reverse, so the
    // session exists for as long as the object that was given its address.
    dao::CSqlSession session{"MCDB"};
    CIpAllocDBAccessMgr db{&session};
  };
  std::unique_ptr<Access> m_access;
  CIpAllocDBAccessMgr& Db() {
    // The first call opens the session, so it must come after SetUp. Later calls in the same test
    // share that session.
    if (!m_access) m_access = std::make_unique<Access>();
    return m_access->db;
  }
};

TEST_P(AddrDb, RangesKeepExtremeAddressesQuotesAndSubnets) {
  unsigned maxId = 77;
  ASSERT_EQ(0u, Db().GetMaxRangeIdx(maxId));
  EXPECT_EQ(77u, maxId) << "an empty table leaves the output";

  CIPRangeDtlInfo wide;
  wide.m_strName = "it's wide";
  wide.m_dwInitIP = kOne;
  wide.m_dwEndIP = kTop;
  wide.m_isAutoAlloc = 1;
  wide.m_subnet = "s'1;s2;s2;";
  CIPRangeDtlInfo lsr;
  lsr.m_strName = "lsr";
  lsr.m_dwInitIP = 0x0A000000;
  lsr.m_dwEndIP = 0x0A0000FF;
  lsr.m_isAutoAlloc = 2;
  // The repeated "a" shows both readings of the list: GetAllIPRanges returns the text as stored
  // and leaves m_setSubnet empty, while GetIPRangesByAllocType splits it into the set {a, b}.
  lsr.m_subnet = "a;b;a;";
  lsr.m_isOnlyCrossSubnet = 1;
  ASSERT_EQ(0u, Db().InsertIPRange2DB(wide));
  ASSERT_EQ(0u, Db().InsertIPRange2DB(lsr));
  EXPECT_TRUE(Logged("[CIpAllocDBAccessMgr::InsertIPRange2DB]strSqlCmd:insert into MCDB.nw_IPRangeInfo"))
      << "both back ends take the single-dot name";
  ASSERT_EQ(0u, Db().GetMaxRangeIdx(maxId));
  unsigned wideId = 0, lsrId = 0;
  // The ids are assigned by the database, so they are looked up from the range itself. The later
  // insert gets the higher id, which must also be the maximum just read.
  ASSERT_EQ(0u, Db().GetIDByIPRange(wide, wideId));
  ASSERT_EQ(0u, Db().GetIDByIPRange(lsr, lsrId));
  EXPECT_LT(wideId, lsrId);
  EXPECT_EQ(lsrId, maxId);

  std::vector<CIPRangeDtlInfo> all;
  ASSERT_EQ(0u, Db().GetAllIPRanges(all));
  ASSERT_EQ(2u, all.size());
  // The second range inserted comes first because 0x0A0000FF is below 0xFFFFFFFF. A signed
  // comparison would put the wide range, ending at -1, in front.
  EXPECT_EQ("lsr", all[0].m_strName) << "ordered by end address";
  EXPECT_EQ("it's wide", all[1].m_strName);
  EXPECT_EQ(kOne, all[1].m_dwInitIP);
  EXPECT_EQ(kTop, all[1].m_dwEndIP);
  EXPECT_EQ("s'1;s2;s2;", all[1].m_subnet);
  EXPECT_TRUE(all[1].m_setSubnet.empty());
  EXPECT_EQ(1, all[0].m_isOnlyCrossSubnet);

  // The vector starts with a range of kind 1, so a size of 1 afterwards shows that the call
  // replaces the contents instead of appending.
  std::vector<CIPRangeDtlInfo> kind2{wide};
  ASSERT_EQ(0u, Db().GetIPRangesByAllocType(kind2, 2));
  ASSERT_EQ(1u, kind2.size());
  EXPECT_EQ("lsr", kind2[0].m_strName);
  EXPECT_EQ((std::set<std::string>{"a", "b"}), kind2[0].m_setSubnet);

  unsigned s = 5, e = 6;
  ASSERT_EQ(0u, Db().GetIPRangeByID(wideId, s, e));
  EXPECT_EQ(kOne, s);
  EXPECT_EQ(kTop, e);
  // Reset to marker values, because the next id belongs to no row: lsrId is the highest id, so
  // lsrId + 100 is unused. The call still returns 0 and leaves both outputs alone.
  s = 5, e = 6;
  ASSERT_EQ(0u, Db().GetIPRangeByID(lsrId + 100, s, e));
  EXPECT_EQ(5u, s);
  EXPECT_EQ(6u, e);

  CIPRangeDtlInfo grown = lsr;
  grown.m_iRangeID = static_cast<int32_t>(lsrId);
  grown.m_dwEndIP = 0x0A0001FF;
  grown.m_subnet = "c;";
  EXPECT_EQ(kNamed ? 0u : static_cast<uint32_t>(IPALLOC_ERR_STATEMENTS_OFF), Db().UpdateIPRangeByRangeID(grown));
  ASSERT_EQ(0u, Db().GetIPRangeByID(lsrId, s, e));
  EXPECT_EQ(kNamed ? 0x0A0001FFu : 0x0A0000FFu, e);

  ASSERT_EQ(0u, Db().DeleteIPRangeByID(wideId));
  EXPECT_EQ(1, Count("nw_IPRangeInfo"));
}

TEST_P(AddrDb, CursorsSkipRangeZeroAndKeepTheTopAddress) {
  Sql("insert into MCDB..nw_MaxAllocIP values (0, 99)");
  Sql("insert into MCDB..nw_MaxAllocIP values (3, 4294967295)");
  // The entry for range 9 has no row and survives, so this read merges into the map. The row of
  // range 0 is left out of the result.
  std::map<unsigned, unsigned> cursors{{9, 1}};
  ASSERT_EQ(0u, Db().GetMaxAllocIp(cursors));
  EXPECT_EQ((std::map<unsigned, unsigned>{{3, kTop}, {9, 1}}), cursors);

  std::map<unsigned, unsigned> one{{1, 1}};
  ASSERT_EQ(0u, Db().GetMaxAllocIpByRangeID(3, one));
  EXPECT_EQ((std::map<unsigned, unsigned>{{3, kTop}}), one) << "the condition form empties the map";
  // A range without a cursor is not an error: the call returns 0 and the map ends up empty.
  ASSERT_EQ(0u, Db().GetMaxAllocIpByRangeID(4, one));
  EXPECT_TRUE(one.empty());

  // With nothing to write the result is 0 in both modes; the refusal in text mode applies only
  // when there are entries.
  EXPECT_EQ(0, Db().InsertMaxAllocIp({}));
  EXPECT_EQ(kNamed ? 0 : static_cast<int64_t>(IPALLOC_ERR_STATEMENTS_OFF), Db().InsertMaxAllocIp({{4, 7}, {5, kOne}}));
  EXPECT_EQ(kNamed ? 0u : static_cast<uint32_t>(IPALLOC_ERR_STATEMENTS_OFF), Db().UpdateMaxAllocIpByRangeID(3, 8));
  // Needed because the read merges: the old entry for range 9 would otherwise remain and break the
  // comparison.
  cursors.clear();
  ASSERT_EQ(0u, Db().GetMaxAllocIp(cursors));
  if (kNamed)
    EXPECT_EQ((std::map<unsigned, unsigned>{{3, 8}, {4, 7}, {5, kOne}}), cursors);
  else
    EXPECT_EQ((std::map<unsigned, unsigned>{{3, kTop}}), cursors) << "text mode stores nothing";

  ASSERT_EQ(0u, Db().DeleteMaxIpByID(3));
  EXPECT_EQ(0, Count("nw_MaxAllocIP", "rangeID = 3"));
  // The row of range 0, which GetMaxAllocIp hides, is still stored at this point in both modes, so
  // a count of 0 shows that the clear removes it too.
  ASSERT_EQ(0u, Db().ClearMaxAllocIp());
  EXPECT_EQ(0, Count("nw_MaxAllocIP"));
}

TEST_P(AddrDb, RegistryGroupsViewsPerManagerAndViewsKeepBounds) {
  // Resource types 3000 to 3002 are collected and type 7 is not, so v_port must not appear under
  // handle 1. The key is the pair of process type and handle, which gives two entries for four
  // rows.
  for (const char* row : {"(3000, 4025, 2, 'InventoryDB', 'v_ip_a')", "(3001, 4025, 2, 'InventoryDB', 'v_ip_b')",
                          "(3002, 4025, 1, 'InventoryDB', 'v_ip_c')", "(7, 4025, 1, 'InventoryDB', 'v_port')"})
    Sql(std::string("insert into InventoryDB..tbl_RegInventoryView (ResourceType, NeMgrSvrProcType, "
                    "NeMgrSvrProcHandle, DbName, ViewName) values ") +
        row);
  std::map<CProcID, std::vector<std::string>> views;
  ASSERT_EQ(0u, Db().GetRegNeMgrInfo(views));
  ASSERT_EQ(2u, views.size());
  EXPECT_EQ((std::vector<std::string>{"InventoryDB.v_ip_c"}), views[CProcID(4025, 1)]);
  EXPECT_EQ((std::vector<std::string>{"InventoryDB.v_ip_a", "InventoryDB.v_ip_b"}), views[CProcID(4025, 2)]);

  // A plain table plays the part of the view. It may already exist, so its rows are deleted first
  // to keep the counts below exact.
  Sql("create table if not exists InventoryDB..v_ip_a (ipdata bigint, neID bigint)");
  Sql("delete from InventoryDB..v_ip_a");
  // In hex the addresses are 0x0A000000, 0x0A0000FF, 0x0A000100 and 0xFFFFFFFF: the first two are
  // the exact bounds of the first query, the last two those of the second.
  for (const char* row : {"(167772160, 5)", "(167772415, 5)", "(167772416, 6)", "(4294967295, 6)"})
    Sql(std::string("insert into InventoryDB..v_ip_a values ") + row);
  std::map<int, std::vector<CAllocIPInfo>> byNe{{99, {}}};
  ASSERT_EQ(0u, Db().GetUsedIPFromNeMgrView(0x0A000000, 0x0A0000FF, {"InventoryDB.v_ip_a"}, byNe));
  // The entry seeded for NE 99 is gone, so the call empties the map before it fills it by NE.
  ASSERT_EQ(1u, byNe.size());
  ASSERT_EQ(2u, byNe[5].size()) << "both bounds are inside";
  // The table has no mask column; the access class gives each record this mask itself.
  for (const CAllocIPInfo& r : byNe[5]) EXPECT_EQ(0xFFFFFFFCu, r.m_dwNetmask);
  ASSERT_EQ(0u, Db().GetUsedIPFromNeMgrView(0x0A000100, kTop, {"InventoryDB.v_ip_a"}, byNe));
  ASSERT_EQ(2u, byNe[6].size());
  EXPECT_EQ(kTop, byNe[6][1].m_dwIP);
  // The first view covers NEs 5 and 6 over the full window, then the missing one fails the call. A
  // caller that gets this error must expect a partly filled map.
  EXPECT_EQ(static_cast<uint32_t>(IPALLOC_ERR_DB),
            Db().GetUsedIPFromNeMgrView(0, kTop, {"InventoryDB.v_ip_a", "InventoryDB.no_such_view"}, byNe));
  EXPECT_EQ(2u, byNe.size()) << "the rows of the views before the failing one stay";
}

TEST_P(AddrDb, UsedReadsTreatNullAndEmptyPortAlikeAndEscapeQuotes) {
  Sql("insert into MCDB..nw_IPRangeInfo (ipRangeName, startIP, endIP, IsAutoAlloc) values ('l', 1, 100, 1)");
  Sql("insert into MCDB..nw_IPRangeInfo (ipRangeName, startIP, endIP, IsAutoAlloc) values ('s', 200, 300, 2)");
  // Ids are read back because the database assigns them. Kind 1 is the range searched by the link
  // query below, kind 2 the one searched by the LSR query.
  const int link = std::stoi(Rows("select rangeID from MCDB..nw_IPRangeInfo where ipRangeName = 'l'")[0]);
  const int lsr = std::stoi(Rows("select rangeID from MCDB..nw_IPRangeInfo where ipRangeName = 's'")[0]);
  Used(link, kTop, "NE=1,PP=o'k", 1, 0, 1, kTop);
  Used(link, kOne, "NE=1,PP=o'k", 1);
  Used(link, 50, "NE=1,PP=a", 1);
  Used(link, 50, "NE=2,PP=b", 2);  // 50 is held by two ports: a conflict
  Used(link, 60, "NE=1,PP=c", 1);
  Used(link, 60, "NE=1,PP=c", 1, 0, 3);  // the same port twice: no conflict
  Used(link, 70, "NULL", 3);
  Used(link, 70, "", 3);  // NULL and empty: both no port, no conflict
  Used(lsr, 250, "NE=4", 4, 3, 2);

  std::vector<CAllocIPInfo> rows(1);
  ASSERT_EQ(0u, Db().GetIPInfobyIP(kTop, rows));
  ASSERT_EQ(2u, rows.size()) << "appended";
  EXPECT_EQ(kTop, rows[1].m_dwIP);
  EXPECT_EQ(kTop, rows[1].m_dwNetmask);
  EXPECT_EQ("NE=1,PP=o'k", rows[1].m_strResFDN);

  rows.clear();
  // Range 0 and address 0 match no stored row, yet both rows of the port are found: the lookup
  // goes by port name and usage alone.
  ASSERT_EQ(0u, Db().GetIPInfobyFdnAndUsage(Rec(0, 0, "NE=1,PP=o'k", 1), rows));
  EXPECT_EQ(2u, rows.size());
  rows.clear();
  ASSERT_EQ(0u, Db().GetUsedLinkIPByPortFDN("NE=1,PP=o'k", rows));
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ(kTop, rows[0].m_dwIP) << "highest first";
  rows.clear();
  ASSERT_EQ(0u, Db().GetUsedLSRIDByNeID(4, rows));
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ(250u, rows[0].m_dwIP);

  std::vector<CAllocIPInfo> conflicts(3);
  ASSERT_EQ(0u, Db().GetConflictIPInfo(conflicts));
  ASSERT_EQ(2u, conflicts.size()) << "replaced; only the address two ports share";
  EXPECT_EQ(50u, conflicts[0].m_dwIP);
  EXPECT_EQ(50u, conflicts[1].m_dwIP);

  // The seeded 7 disappears, so the list is replaced, and 50 and 60 come back once each although
  // two rows hold them. The result is sorted before comparing, so no order is promised.
  std::list<unsigned> ips{7};
  ASSERT_EQ(0u, Db().GetUsedIPByRangeID(link, kOne, 60, ips));
  EXPECT_EQ((std::list<unsigned>{kOne, 50, 60}), [&] {
    ips.sort();
    return ips;
  }());
  // Counts distinct addresses, not rows: the link range has eight rows but only 1, 50, 60, 70 and
  // the top address, hence 5. The entry for 999 stays, so the map is merged into.
  std::map<int, int> counts{{999, 1}};
  ASSERT_EQ(0u, Db().GetRangeOccupyIPNum(counts));
  EXPECT_EQ((std::map<int, int>{{link, 5}, {lsr, 1}, {999, 1}}), counts);
  // Starts as true so that the false result has to be written by the call.
  bool exists = true;
  ASSERT_EQ(0u, Db().CheckIPExistByRangeID(12345, exists));
  EXPECT_FALSE(exists);
  ASSERT_EQ(0u, Db().CheckIPExistByRangeID(static_cast<unsigned>(lsr), exists));
  EXPECT_TRUE(exists);
  std::map<int, std::vector<int>> nullFdn;
  ASSERT_EQ(0u, Db().GetNullFDNDevID(nullFdn));
  // NE 3 is listed once although two of its rows at address 70 have no port.
  EXPECT_EQ((std::map<int, std::vector<int>>{{link, {3}}}), nullFdn);

  EXPECT_EQ(0u, Db().CheckIpUseStatus("NE=1,PP=o'k", kTop)) << "only the port itself holds it";
  // The asking port holds address 50 itself, but PP=b of NE 2 holds it as well, and one other
  // holder is enough for the refusal.
  EXPECT_EQ(static_cast<uint32_t>(IPALLOC_ERR_IP_USED), Db().CheckIpUseStatus("NE=1,PP=a", 50));
  EXPECT_EQ(0u, Db().CheckIpUseStatus("", 70)) << "NULL and empty are the same no-port";
}

TEST_P(AddrDb, InsertsRunInBatchesOf300AndTextModeStoresNothing) {
  std::vector<CAllocIPInfo> recs;
  // 301 records make one full batch of 300 and a second batch of one. The edits below touch only
  // the first three, so the last keeps address 0x0A000000 + 300, which the forced failure matches.
  for (uint32_t i = 0; i < 301; ++i) recs.push_back(Rec(1, 0x0A000000 + i, "NE=1,PP=" + std::to_string(i), 1));
  recs[0].m_dwIP = kTop;
  recs[1].m_dwIP = kOne;
  recs[2].m_strResFDN = "NE=1,PP=q'uote";
  EXPECT_EQ(0u, Db().InsertIPInfo2DB({}));
  if (!kNamed) {
    EXPECT_EQ(static_cast<uint32_t>(IPALLOC_ERR_STATEMENTS_OFF), Db().InsertIPInfo2DB(recs));
    EXPECT_EQ(static_cast<uint32_t>(IPALLOC_ERR_STATEMENTS_OFF), Db().InsertIPInfo2DB({recs[0]}));
    EXPECT_EQ(0, Count("nw_usedIPInfo"));
    return;
  }
  ASSERT_EQ(0u, Db().InsertIPInfo2DB({recs[0]}));
  std::vector<CAllocIPInfo> back;
  ASSERT_EQ(0u, Db().GetIPInfobyIP(kTop, back));
  ASSERT_EQ(1u, back.size());
  EXPECT_TRUE(back[0] == recs[0]);
  EXPECT_EQ(3, back[0].m_iIPConf);
  EXPECT_EQ(1700000000, back[0].m_lUpdateTime);
  // Removes the single row so that the counts of 0 and 301 below come from the batch calls alone.
  Sql("delete from MCDB..nw_usedIPInfo");

  // The 301st row is refused: the call fails and the first batch of 300 goes
  // with it (all rows or none).
  FailWhen("nw_usedIPInfo", "insert", "new.ip = " + std::to_string(0x0A000000 + 300));
  EXPECT_EQ(static_cast<uint32_t>(IPALLOC_ERR_DB), Db().InsertIPInfo2DB(recs));
  EXPECT_TRUE(Logged("[CIpAllocDBAccessMgr::InsertIPInfo2DB] bulkinsert failed"));
  EXPECT_EQ(0, Count("nw_usedIPInfo"));
  NoFail("nw_usedIPInfo", "insert");
  Sql("delete from MCDB..nw_usedIPInfo");
  ASSERT_EQ(0u, Db().InsertIPInfo2DB(recs));
  EXPECT_EQ(301, Count("nw_usedIPInfo"));
  back.clear();
  ASSERT_EQ(0u, Db().GetIPInfobyFdnAndUsage(recs[2], back));
  ASSERT_EQ(1u, back.size());
  back.clear();
  ASSERT_EQ(0u, Db().GetIPInfobyIP(kOne, back));
  ASSERT_EQ(1u, back.size());
  EXPECT_TRUE(back[0] == recs[1]);
}

TEST_P(AddrDb, UpdatesStopAtTheFirstFailure) {
  Used(1, 10, "P1", 1, 1, 1);
  Used(1, 20, "P2", 1, 1, 1);
  Used(1, 30, "P3", 1, 1, 1);
  EXPECT_EQ(0, Db().UpdateIPByIPAndState({}));
  // Unlike the batch insert, this update is not all or none: the first record stays written, the
  // second is refused and keeps its old row, and the third is never applied.
  std::vector<CAllocIPInfo> take{Rec(1, 10, "Q1", 7), Rec(1, 20, "bad", 7), Rec(1, 30, "Q3", 7)};
  FailWhen("nw_usedIPInfo", "update", "new.portfdn = 'bad'");
  EXPECT_NE(0, Db().UpdateIPByIPAndState(take));
  NoFail("nw_usedIPInfo", "update");
  EXPECT_EQ((std::vector<std::string>{"10|Q1|7|3", "20|P2|1|1", "30|P3|1|1"}),
            Rows("select ip, portfdn, neID, ipConf from MCDB..nw_usedIPInfo order by ip"));

  // Here the port name finds the row and the address is part of what gets written: P3 moves from
  // range 1, address 30 to range 4, address 40.
  CAllocIPInfo moved = Rec(4, 40, "P3", 1);
  ASSERT_EQ(0, Db().UpdateIPByFdnAndUsage({moved}));
  EXPECT_EQ((std::vector<std::string>{"4|40|3"}),
            Rows("select rangeID, ip, ipConf from MCDB..nw_usedIPInfo where portfdn = 'P3'"));

  // Ownership follows the address window 15 to 45 whatever range a row had before: 20 leaves range
  // 1 and 40 leaves range 4, while 10 lies outside and stays.
  CIPRangeDtlInfo owner;
  owner.m_iRangeID = 9;
  owner.m_dwInitIP = 15;
  owner.m_dwEndIP = 45;
  ASSERT_EQ(0u, Db().UpdateUsedIPOwner(owner));
  EXPECT_EQ((std::vector<std::string>{"10|1", "20|9", "40|9"}),
            Rows("select ip, rangeID from MCDB..nw_usedIPInfo order by ip"));
}

TEST_P(AddrDb, DeletesByConditionDeviceBlankPortAndQuote) {
  Used(1, 10, "NULL", 5);
  Used(1, 10, "", 5);
  Used(1, 10, "P", 5);
  Used(1, 11, "q'p", 6);
  Used(2, 12, "R", 5);
  Used(5, 13, "R", 5, 1);
  ASSERT_EQ(0u, Db().DeleteIP(Rec(1, 10, "  ", 5)));
  EXPECT_EQ((std::vector<std::string>{"P"}), Rows("select portfdn from MCDB..nw_usedIPInfo where ip = 10"))
      << "a blank port removes the NULL and the empty row";
  ASSERT_EQ(0u, Db().DeleteIPByIpFDN("q'p"));
  EXPECT_EQ(0, Count("nw_usedIPInfo", "ip = 11"));
  // Device and range must both match: only the row at address 13 goes, and the two rows of device
  // 5 in ranges 1 and 2 remain. The call below passes -1 to drop the range condition and removes
  // those.
  ASSERT_EQ(0u, Db().DeleteIPByDevID(5, 5));
  EXPECT_EQ(0, Count("nw_usedIPInfo", "rangeID = 5"));
  EXPECT_EQ(2, Count("nw_usedIPInfo"));
  ASSERT_EQ(0u, Db().DeleteIPByDevID(5, -1));
  EXPECT_EQ(0, Count("nw_usedIPInfo"));

  Used(1, 20, "A", 1, 1);
  Used(1, 21, "B", 2);
  Used(1, 22, "C", 3);
  // All three rows have update time 100 and satisfy the extra condition, so it is ipConf 1 that
  // singles out port A.
  ASSERT_EQ(0u, Db().DeleteIPByIpConf(1, "updatetime < 200"));
  EXPECT_EQ(2, Count("nw_usedIPInfo"));
  // The record carries address 0, which no row has, so the address plays no part in the match.
  ASSERT_EQ(0, Db().DeleteUsedNEIP({Rec(1, 0, "B", 2)}));
  EXPECT_EQ((std::vector<std::string>{"C"}), Rows("select portfdn from MCDB..nw_usedIPInfo"));
  // Device 0 differs from the stored 3 and the row is still deleted, so this form does not compare
  // the device.
  ASSERT_EQ(0, Db().DeleteUsedLtpIP({Rec(1, 0, "C", 0)}));
  EXPECT_EQ(0, Count("nw_usedIPInfo"));
  Used(1, 30, "D", 1);
  ASSERT_EQ(0u, Db().DelIPInfobyCondition(""));
  EXPECT_EQ(0, Count("nw_usedIPInfo"));
}

TEST_P(AddrDb, NoSessionIsRefusedWithALine) {
  CIpAllocDBAccessMgr none(nullptr);
  std::vector<CAllocIPInfo> rows;
  unsigned id = 0;
  EXPECT_EQ(static_cast<uint32_t>(IPALLOC_ERR_DB), none.GetIPInfobyIP(1, rows));
  // In text mode too the answer is the database error and not IPALLOC_ERR_STATEMENTS_OFF, so the
  // missing session is noticed before the statement switch matters.
  EXPECT_EQ(static_cast<uint32_t>(IPALLOC_ERR_DB), none.InsertIPInfo2DB({Rec(1, 1, "", 1)}));
  EXPECT_EQ(static_cast<uint32_t>(IPALLOC_ERR_DB), none.GetMaxRangeIdx(id));
  EXPECT_TRUE(Logged("ERROR: '[CIpAllocDBAccessMgr::GetMaxRangeIdx]m_pSqlSession is null', errCode(1107329317)"));
}

ADDRBROKER_BOTH_BACKENDS(AddrDb);

}  // namespace
