// The pool manager on SQLite and PostgreSQL with the IP pool service stood
// in by a REST peer: the cursor cache, occupation (take-over, replacement,
// refusal unless forced, addresses outside every range), pushed addresses,
// release and the conflict list; the pool list read page by page; and
// resource-service listings that do not end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>

#include "AddrbrokerTestEnv.h"
#include "CIPRangeCfg.h"
#include "CIpAllocDBAccessMgr.h"
#include "CIpPoolMgr.h"
#include "DaoSession.h"
#include "IpAllocErrors.h"
#include "IpAllocNumbers.h"
#include "IpAllocRestAgent.h"
#include "JsonTestSupport.h"
#include "PlinthPaging.h"
#include "PoolPeer.h"
#include "RestPeer.h"
#include "qcommon.h"
#include "qconcordmgripalloc.h"

namespace {

using tolva_sim::RestPeer;
using namespace qconcordmgripalloc;

// Pools: a link range 10.1.0.0/24 and a range of kind 4 at 10.4.0.0/24.
RestPeer::Answer PoolsOf(const RestPeer::Request& r) {
  if (r.path != "/rest/ippoolservice/v1/ipv4pools") return {404, ""};
  if (tolva_sim::QueryParam(r.query, "pageNo") != "1") return {200, abtest::PoolPage("")};
  return {200, abtest::PoolPage(abtest::Pool("link", 1, "10.1.0.0", "10.1.0.255") + "," +
                                abtest::Pool("both", 4, "10.4.0.0", "10.4.0.255"))};
}

class Pool : public abtest::DbTest {
 protected:
  void SetUp() override {
    abtest::DbTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    abtest::Peer().SetHandler(&PoolsOf);
  }
  void Used(uint32_t ip, const std::string& fdn, int ne, int conf, int usage) {
    Sql("insert into MCDB..nw_usedIPInfo (rangeID, linkID, ip, netmask, portfdn, neID, ipConf, usage, updatetime) "
        "values (0, 0, " +
        std::to_string(ip) + ", 0, '" + fdn + "', " + std::to_string(ne) + ", " + std::to_string(conf) + ", " +
        std::to_string(usage) + ", 5)");
  }
  static void Item(QAsnOccupyIPReq& req, uint32_t ip, const std::string& fdn, int ne) {
    QAsnPortIpInfo* i = req.olstOccuIP.Append();
    SetIpv4(i->portIp, ip);
    SetIpv4(i->ipMask, 0xFFFFFFFC);
    i->portIndex->strFDN.Set(fdn);
    i->portIndex->neID.Set(ne);
  }
  static uint32_t Code(const QAsnOccupyIPRsp& rsp, unsigned long i) {
    return static_cast<uint32_t>(rsp.olstOccuIPSta.At(i)->allocErrCode.Value());
  }
  std::vector<std::string> UsedRows() {
    return Rows("select ip, portfdn, neID, ipConf, usage from MCDB..nw_usedIPInfo order by ip, usage, portfdn");
  }
  CIpPoolMgr& Mgr() { return *CIpPoolMgr::Instance(); }
};

TEST_P(Pool, CursorIsInsertedOnceThenUpdatedAndNeverLowered) {
  CIpPoolMgr::DestroyInstance();
  Mgr().SetMaxIP(0x0A000005, 7);
  EXPECT_EQ((std::vector<std::string>{"7|167772165"}), Rows("select rangeID, maxAllocIP from MCDB..nw_MaxAllocIP"));
  Mgr().SetMaxIP(0x0A000009, 7);
  Mgr().SetMaxIP(0x0A000002, 7);  // below the cache: nothing written
  EXPECT_EQ((std::vector<std::string>{"7|167772169"}), Rows("select rangeID, maxAllocIP from MCDB..nw_MaxAllocIP"));
  Mgr().SetMaxIP(0xFFFFFFFF, 8);
  CIPRangeDtlInfo keep;
  keep.m_iRangeID = 8;
  ASSERT_EQ(0u, Mgr().SaveMaxAllocIp({keep}));
  EXPECT_EQ((std::vector<std::string>{"8|4294967295"}), Rows("select rangeID, maxAllocIP from MCDB..nw_MaxAllocIP"))
      << "ranges no longer listed leave the cache and the table";
  CIpPoolMgr::DestroyInstance();
}

// A range whose cursor row cannot be deleted stays whole; once the cursor
// row may go, both rows go.
TEST_P(Pool, ARangeIsDeletedWithItsCursorOrNotAtAll) {
  CIPRangeDtlInfo range;
  range.m_strName = "gone";
  range.m_isAutoAlloc = 1;
  range.m_dwInitIP = 0x0A070000;
  range.m_dwEndIP = 0x0A0700FF;
  ASSERT_EQ(0u, CIPRangeCfg::Instance()->Store2DB(range));
  unsigned id = 0;
  ASSERT_EQ(0u, CIPRangeCfg::Instance()->GetIndex(range, id));
  Sql("insert into MCDB..nw_MaxAllocIP values (" + std::to_string(id) + ", 167182345)");
  const std::string mine = "rangeID = " + std::to_string(id);

  FailWhen("nw_MaxAllocIP", "delete", "1 = 1");
  EXPECT_NE(0u, CIPRangeCfg::Instance()->DelIPRange(id));
  EXPECT_EQ(1, Count("nw_IPRangeInfo", mine)) << "the range row is kept with its cursor";
  EXPECT_EQ(1, Count("nw_MaxAllocIP", mine));
  NoFail("nw_MaxAllocIP", "delete");

  EXPECT_EQ(0u, CIPRangeCfg::Instance()->DelIPRange(id));
  EXPECT_EQ(0, Count("nw_IPRangeInfo", mine));
  EXPECT_EQ(0, Count("nw_MaxAllocIP", mine));
}

TEST_P(Pool, OccupationTakesOverReplacesRefusesAndSkips) {
  Used(0x0A010005, "", 0, 1, 1);                 // pre-allocated: taken over
  Used(0x0A010009, "NE=2,PP=1|1|9|x", 2, 3, 1);  // another port's: refused unless forced
  Used(0x0A010020, "NE=3,PP=1|1|3|x", 3, 3, 1);  // this port's old address: replaced
  QAsnOccupyIPReq req;
  Item(req, 0x0A010005, "NE=1,PP=1|1|5|x", 1);
  Item(req, 0x0A010009, "NE=1,PP=1|1|6|x", 1);
  Item(req, 0x0A010021, "NE=3,PP=1|1|3|x", 3);
  Item(req, 0x0C000001, "NE=1,PP=1|1|7|x", 1);  // in no range
  QAsnOccupyIPRsp rsp;
  ASSERT_EQ(0u, Mgr().OccupyIPAddr(req, rsp, false));
  EXPECT_EQ(0u, Code(rsp, 0));
  EXPECT_EQ(static_cast<uint32_t>(IPALLOC_ERR_IP_USED), Code(rsp, 1));
  EXPECT_EQ(0u, Code(rsp, 2));
  EXPECT_EQ(0u, Code(rsp, 3)) << "outside every range: skipped with status 0";
  EXPECT_EQ(static_cast<uint32_t>(IPALLOC_ERR_PART_FAILED), static_cast<uint32_t>(rsp.result.Value()));
  EXPECT_EQ((std::vector<std::string>{"167837701|NE=1,PP=1|1|5|x|1|3|1", "167837705|NE=2,PP=1|1|9|x|2|3|1",
                                      "167837729|NE=3,PP=1|1|3|x|3|3|1"}),
            UsedRows());

  // Once more: the stored addresses are kept as they are.
  QAsnOccupyIPRsp again;
  ASSERT_EQ(0u, Mgr().OccupyIPAddr(req, again, false));
  EXPECT_EQ(3u, UsedRows().size());

  // The refused one alone fails every item; forced, it is stored.
  QAsnOccupyIPReq only;
  Item(only, 0x0A010009, "NE=1,PP=1|1|6|x", 1);
  QAsnOccupyIPRsp refused;
  ASSERT_EQ(0u, Mgr().OccupyIPAddr(only, refused, false));
  EXPECT_EQ(static_cast<uint32_t>(IPALLOC_ERR_ALL_FAILED), static_cast<uint32_t>(refused.result.Value()));
  QAsnOccupyIPRsp forced;
  ASSERT_EQ(0u, Mgr().OccupyIPAddr(only, forced, true));
  EXPECT_EQ(0, forced.result.Value());
  EXPECT_EQ(2, Count("nw_usedIPInfo", "ip = " + std::to_string(0x0A010009)));

  // A kind-4 range gives an LSR-ID and an NE-address row.
  QAsnOccupyIPReq ne;
  Item(ne, 0x0A040001, "NE=5", 5);
  QAsnOccupyIPRsp neRsp;
  ASSERT_EQ(0u, Mgr().OccupyIPAddr(ne, neRsp, false));
  EXPECT_EQ((std::vector<std::string>{"2", "3"}),
            Rows("select usage from MCDB..nw_usedIPInfo where neID = 5 order by usage"));
}

// A statement refused after an earlier one succeeded: the occupation or
// release fails as a whole and the table is as it was.
TEST_P(Pool, AWriteRefusedMidwayLeavesTheTableAsItWas) {
  // A pre-allocated LSR ID of a kind-4 range: the occupation takes it over
  // (update) and adds the NE address (insert); the update is refused.
  Used(0x0A040001, "", 0, 1, 2);
  FailWhen("nw_usedIPInfo", "update", "new.neID = 5");
  QAsnOccupyIPReq ne;
  Item(ne, 0x0A040001, "NE=5", 5);
  QAsnOccupyIPRsp rsp;
  ASSERT_EQ(0u, Mgr().OccupyIPAddr(ne, rsp, false));
  EXPECT_EQ(static_cast<uint32_t>(IPALLOC_ERR_DB), Code(rsp, 0));
  EXPECT_EQ(static_cast<uint32_t>(IPALLOC_ERR_ALL_FAILED), static_cast<uint32_t>(rsp.result.Value()));
  EXPECT_EQ((std::vector<std::string>{"168034305||0|1|2"}), UsedRows());
  NoFail("nw_usedIPInfo", "update");

  // Releasing one of three copies writes the other two back; that insert is
  // refused, and all three stay.
  for (int i = 0; i < 3; ++i) Used(0x0A010040, "NE=1,PP=a", 1, 3, 1);
  FailWhen("nw_usedIPInfo", "insert", "new.ip = " + std::to_string(0x0A010040));
  dao::CSqlSession session("MCDB");
  CAllocIPInfo rec;
  rec.m_dwIP = 0x0A010040;
  rec.m_strResFDN = "NE=1,PP=a";
  rec.m_dwDevID = 1;
  EXPECT_NE(0u, Mgr().ReleaseOneUsedIP(&session, rec));
  EXPECT_EQ(3, Count("nw_usedIPInfo", "ip = " + std::to_string(0x0A010040)));
  NoFail("nw_usedIPInfo", "insert");
  ASSERT_EQ(0u, Mgr().ReleaseOneUsedIP(&session, rec));
  EXPECT_EQ(2, Count("nw_usedIPInfo", "ip = " + std::to_string(0x0A010040)));
}

// The writes of one occupation (the inserts, one row or a batch, the
// replacement of a port's old address and the take-over of a pre-allocated
// one) are kept all or none, whichever of them is refused.
TEST_P(Pool, AnOccupationsWritesAreKeptAllOrNone) {
  struct Case {
    const char* name;
    int inserts;
    const char* refusedUpdate;  // over new.<column>; empty: nothing refused
  };
  const Case cases[] = {
      {"batch insert, then the replacement refused", 2, "new.neID = 3"},
      {"single insert, then the replacement refused", 1, "new.neID = 3"},
      {"batch insert and replacement, then the take-over refused", 2, "new.neID = 1"},
      {"single insert and replacement, then the take-over refused", 1, "new.neID = 1"},
      {"no insert, replacement, then the take-over refused", 0, "new.neID = 1"},
      {"nothing refused", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sql("delete from MCDB..nw_usedIPInfo");
    Used(0x0A010005, "", 0, 1, 1);           // pre-allocated: taken over by port a
    Used(0x0A010020, "NE=3,PP=c", 3, 3, 1);  // port c's old address: replaced
    const std::vector<std::string> before = UsedRows();
    auto rec = [](uint32_t ip, const std::string& fdn, uint32_t ne) {
      CAllocIPInfo r;
      r.m_dwIP = ip;
      r.m_strResFDN = fdn;
      r.m_dwDevID = ne;
      r.m_iUsage = 1;
      r.m_iIPConf = 3;
      return r;
    };
    std::vector<CAllocIPInfo> recs{rec(0x0A010005, "NE=1,PP=a", 1), rec(0x0A010021, "NE=3,PP=c", 3)};
    for (int i = 0; i < c.inserts; ++i)
      recs.push_back(rec(0x0A010030 + static_cast<uint32_t>(i), "NE=4,PP=d" + std::to_string(i), 4));
    const bool refused = *c.refusedUpdate != '\0';
    if (refused) FailWhen("nw_usedIPInfo", "update", c.refusedUpdate);
    const uint32_t rc = Mgr().ReplaceOccupyIPByFDNAndType(recs);
    if (refused) NoFail("nw_usedIPInfo", "update");
    if (refused) {
      EXPECT_NE(0u, rc);
      EXPECT_EQ(before, UsedRows()) << "none of the writes before the refused one is kept";
    } else {
      EXPECT_EQ(0u, rc);
      EXPECT_EQ((std::vector<std::string>{"167837701|NE=1,PP=a|1|3|1", "167837729|NE=3,PP=c|3|3|1",
                                          "167837744|NE=4,PP=d0|4|3|1", "167837745|NE=4,PP=d1|4|3|1"}),
                UsedRows());
    }
  }
}

TEST_P(Pool, PoolServiceFailureFailsEveryItem) {
  abtest::Peer().SetHandler([](const RestPeer::Request&) { return RestPeer::Answer{503, "{}"}; });
  QAsnOccupyIPReq req;
  Item(req, 0x0A010005, "NE=1,PP=1|1|5|x", 1);
  QAsnOccupyIPRsp rsp;
  EXPECT_NE(0u, Mgr().OccupyIPAddr(req, rsp, false));
  EXPECT_NE(0u, Code(rsp, 0));
  EXPECT_EQ(0, Count("nw_usedIPInfo"));
}

TEST_P(Pool, PushedAddressesAreStoredOnce) {
  QAsnPushUsedIPReq push;
  QAsnUsedIpInfo* ne = push.olstUsedIp.Append();
  ne->neID.Set(4);
  for (uint32_t ip : {0x0A010030u, 0x0A010031u, 0x0D000001u}) {
    QAsnNeUsedIpInfo* u = ne->olstUsedIp.Append();
    SetIpv4(u->portIp, ip);
    SetIpv4(u->ipMask, 0xFFFFFFFC);
    u->portIndex->strFDN.Set("NE=4,PP=1|1|" + std::to_string(ip & 0xFF) + "|x");
  }
  ASSERT_EQ(0u, Mgr().StorePushIP2DB(push, false));
  ASSERT_EQ(0u, Mgr().StorePushIP2DB(push, false));
  EXPECT_EQ((std::vector<std::string>{"167837744|NE=4,PP=1|1|48|x|4|2|1", "167837745|NE=4,PP=1|1|49|x|4|2|1"}),
            UsedRows());
}

TEST_P(Pool, ReleaseRemovesOneOccurrenceAndConflictsListBothPorts) {
  for (int i = 0; i < 3; ++i) Used(0x0A010040, "NE=1,PP=a", 1, 3, 1);
  Used(0x0A010050, "NE=1,PP=a", 1, 3, 1);
  Used(0x0A010050, "NE=2,PP=b", 2, 3, 1);
  Used(0x0A010050, "NE=2,PP=b", 2, 3, 1);
  dao::CSqlSession session("MCDB");
  CAllocIPInfo rec;
  rec.m_iRangeID = 0;
  rec.m_dwIP = 0x0A010040;
  rec.m_strResFDN = "NE=1,PP=a";
  rec.m_dwDevID = 1;
  ASSERT_EQ(0u, Mgr().ReleaseOneUsedIP(&session, rec));
  EXPECT_EQ(2, Count("nw_usedIPInfo", "ip = " + std::to_string(0x0A010040)));
  rec.m_dwIP = 0x0A0100FF;
  EXPECT_EQ(0u, Mgr().ReleaseOneUsedIP(&session, rec)) << "no such row: nothing changes";
  EXPECT_EQ(5, Count("nw_usedIPInfo"));

  std::vector<CAllocIPInfo> conflicts;
  ASSERT_EQ(0u, Mgr().GetConflictIPInfo(conflicts));
  ASSERT_EQ(2u, conflicts.size()) << "both ports of the shared address, each once";
  std::set<std::string> ports{conflicts[0].m_strResFDN, conflicts[1].m_strResFDN};
  EXPECT_EQ((std::set<std::string>{"NE=1,PP=a", "NE=2,PP=b"}), ports);

  QAsnOccupyIPReq check;
  Item(check, 0x0A010050, "NE=1,PP=a", 1);
  QAsnOccupyIPRsp status;
  EXPECT_EQ(static_cast<uint32_t>(IPALLOC_ERR_IP_USED), Mgr().CheckIPUseStatus(check, status));
  EXPECT_EQ(static_cast<uint32_t>(IPALLOC_ERR_ALL_FAILED), static_cast<uint32_t>(status.result.Value()));
  QAsnOccupyIPReq empty;
  EXPECT_EQ(0u, Mgr().CheckIPUseStatus(empty, status));
  EXPECT_EQ(static_cast<uint32_t>(IPALLOC_ERR_ALL_FAILED), static_cast<uint32_t>(status.result.Value()));
}

ADDRBROKER_BOTH_BACKENDS(Pool);

// The pool list: no database.
TEST(PoolList, PagesUntilAnEmptyOneAndKeepsEarlierPagesOnFailure) {
  abtest::CatchLines();
  RestPeer& peer = abtest::Peer();
  peer.SetHandler([](const RestPeer::Request& r) {
    const std::string page = tolva_sim::QueryParam(r.query, "pageNo");
    if (tolva_sim::QueryParam(r.query, "pageSize") != "100") return RestPeer::Answer{400, "{}"};
    if (page == "1")
      return RestPeer::Answer{
          200, abtest::PoolPage(abtest::Pool("p1", 1, "10.0.0.0", "10.0.0.255",
                                             R"([{"fullPathName": "/Root/a"}, {"fullPathName": ""}])") +
                                ", " + abtest::Pool("bad", 1, "10.9.0.0", "10.9.0.255", R"([{"name": "x"}])"))};
    if (page == "2") return RestPeer::Answer{200, abtest::PoolPage(abtest::Pool("p2", 2, "10.2.0.0", "10.2.0.9"))};
    return RestPeer::Answer{500, "{}"};
  });
  peer.ClearRequests();
  std::vector<CIPRangeDtlInfo> pools;
  EXPECT_EQ(500u, CIPRangeCfg::Instance()->GetIPRanges(pools)) << "the code of page 3";
  ASSERT_EQ(2u, pools.size()) << "page 1 (its bad pool left out) and page 2";
  EXPECT_EQ("p1", pools[0].m_strName);
  EXPECT_EQ("/Root/a;/Root", pools[0].m_subnet) << "an empty path is the root subnet";
  EXPECT_EQ((std::set<std::string>{"/Root/a", "/Root"}), pools[0].m_setSubnet);
  EXPECT_EQ(0x0A000000u, pools[0].m_dwInitIP);
  EXPECT_EQ(0, pools[0].m_iRangeID);
  EXPECT_EQ("p2", pools[1].m_strName);
  EXPECT_EQ("", pools[1].m_subnet);
  EXPECT_EQ(3u, peer.Requests().size());

  peer.SetHandler([](const RestPeer::Request&) { return RestPeer::Answer{200, abtest::PoolPage("")}; });
  pools.clear();
  EXPECT_EQ(0u, CIPRangeCfg::Instance()->GetIPRanges(pools));
  EXPECT_TRUE(pools.empty());

  // A service whose pages never run out: given up at the page cap (250 at
  // the smallest management scale), with the pools read so far.
  setenv("MGMTSIZE", "2000", 1);
  peer.SetHandler([](const RestPeer::Request&) {
    return RestPeer::Answer{200, abtest::PoolPage(abtest::Pool("again", 1, "10.3.0.0", "10.3.0.9"))};
  });
  peer.ClearRequests();
  pools.clear();
  EXPECT_EQ(static_cast<unsigned long>(IPALLOC_REST_FAILED), CIPRangeCfg::Instance()->GetIPRanges(pools));
  EXPECT_EQ(250u, peer.Requests().size());
  unsetenv("MGMTSIZE");

  // Answers that are not JSON, cut short, or without the pool array.
  for (const char* body : {"not json", R"({"ipv4Pools": [)", R"({"pools": []})"}) {
    peer.SetHandler([body](const RestPeer::Request&) { return RestPeer::Answer{200, body}; });
    pools.clear();
    EXPECT_NE(0u, CIPRangeCfg::Instance()->GetIPRanges(pools)) << body;
    EXPECT_TRUE(pools.empty()) << body;
  }
  // A member "ipv4Pools" without elements ends the list, whatever its shape.
  peer.SetHandler([](const RestPeer::Request&) { return RestPeer::Answer{200, R"({"ipv4Pools": {}})"}; });
  pools.clear();
  EXPECT_EQ(0u, CIPRangeCfg::Instance()->GetIPRanges(pools));
  EXPECT_TRUE(pools.empty());

  // Each element of "subnets" is read, whatever the container's shape; a
  // "subnets" text holds none.
  peer.SetHandler([](const RestPeer::Request& r) {
    if (tolva_sim::QueryParam(r.query, "pageNo") != "1") return RestPeer::Answer{200, abtest::PoolPage("")};
    return RestPeer::Answer{
        200, abtest::PoolPage(abtest::Pool("obj", 1, "10.4.0.0", "10.4.0.9", R"({"x": {"fullPathName": "/Root/b"}})") +
                              ", " + abtest::Pool("txt", 1, "10.5.0.0", "10.5.0.9", R"("none")"))};
  });
  pools.clear();
  EXPECT_EQ(0u, CIPRangeCfg::Instance()->GetIPRanges(pools));
  ASSERT_EQ(2u, pools.size());
  EXPECT_EQ("/Root/b", pools[0].m_subnet);
  EXPECT_EQ((std::set<std::string>{"/Root/b"}), pools[0].m_setSubnet);
  EXPECT_EQ("", pools[1].m_subnet);
}

// A subnet page without "marker" ends the query before its subnets are
// read; a bad element of the parents' answer is left out and the others get
// their paths.
TEST_P(Pool, SubnetPagesWithoutMarkerAndBadParentElements) {
  RestPeer& peer = abtest::Peer();
  const std::string page = R"("isTruncated": true, "objList": [{"name": "x", "resId": "r1", "nativeId": "n1", "ownerId": 1}]})";
  peer.SetHandler([&page](const RestPeer::Request&) { return RestPeer::Answer{200, "{" + page}; });
  peer.ClearRequests();
  SubnetMap wanted, found;
  CSubnetInfo x;
  x.m_strName = "x";
  wanted.emplace("/Root/x", x);
  EXPECT_EQ(3u, CIPRangeCfg::Instance()->QuerySubnetsByName(wanted, found));
  EXPECT_EQ(1u, peer.Requests().size());
  EXPECT_TRUE(found.empty());
  peer.SetHandler([&page](const RestPeer::Request&) { return RestPeer::Answer{200, R"({"marker": "", )" + page}; });
  peer.ClearRequests();
  EXPECT_EQ(0u, CIPRangeCfg::Instance()->QuerySubnetsByName(wanted, found));
  EXPECT_EQ(1u, peer.Requests().size());
  ASSERT_EQ(1u, found.count("r1"));

  const Json::Value parents =
      tolva_test::ParseJson(R"([{"parent": []}, {"resId": "r1", "parent": [{"name": "Root"}]}])");
  abtest::CatchLines();
  EXPECT_EQ(0u, CIPRangeCfg::Instance()->ParseParentNodeRsp(parents, found));
  EXPECT_EQ("/Root/x", found["r1"].m_strPath);
  EXPECT_TRUE(Logged("ParseSubnetFromRsp failed, 3"));
}

// Subnets found before a subnet query stops are still given their paths and
// resolved: a later page that fails stops the query with its code; an entry
// with a member missing ends its page, and the query goes on to the next.
TEST_P(Pool, SubnetsFoundBeforeAQueryStopsAreResolved) {
  const std::string x = R"({"name": "x", "resId": "r1", "nativeId": "n1", "ownerId": 1})";
  const std::string z = R"({"name": "z", "resId": "r3", "nativeId": "n3", "ownerId": 1})";
  const struct {
    const char* what;
    RestPeer::Answer first, second;  // the two subnet pages
    bool fails;
    std::map<std::string, std::string> resolved;  // path key -> resId
  } cases[] = {
      {"a later page fails",
       {200, R"({"marker": "m1", "isTruncated": true, "objList": [)" + x + "]}"},
       {503, ""},
       true,
       {{"/Root/x", "r1"}, {"/Root/y", ""}, {"/Root/z", ""}}},
      {"an entry without its owner",
       {200, R"({"marker": "m1", "isTruncated": true, "objList": [)" + x +
                 R"(, {"name": "y", "resId": "r2", "nativeId": "n2"}, )" + z + "]}"},
       {200, R"({"marker": "", "isTruncated": false, "objList": [)" + z + "]}"},
       false,
       {{"/Root/x", "r1"}, {"/Root/y", ""}, {"/Root/z", "r3"}}},
  };
  RestPeer& peer = abtest::Peer();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto pages = std::make_shared<std::atomic<int>>(0);
    peer.SetHandler([&c, pages](const RestPeer::Request& r) {
      if (r.path == "/rest/resource/v1/subnets/instances") return ++*pages == 1 ? c.first : c.second;
      const Json::Value nodes = tolva_test::ParseJson(r.body);
      std::string parents = "[";
      for (const Json::Value& n : nodes)
        parents += std::string(parents.size() > 1 ? "," : "") + R"({"resId": "r)" +
                   n["nativeId"].asString().substr(1) + R"(", "parent": [{"name": "Root"}]})";
      return RestPeer::Answer{200, parents + "]"};
    });
    SubnetMap wanted;
    for (const char* name : {"x", "y", "z"}) {
      CSubnetInfo s;
      s.m_strName = name;
      s.m_strPath = std::string("/Root/") + name;
      wanted.emplace(s.m_strPath, s);
    }
    const unsigned long rc = CIPRangeCfg::Instance()->ResolveSubnets(wanted);
    EXPECT_EQ(c.fails, rc != 0) << rc;
    EXPECT_EQ(2, pages->load());
    std::map<std::string, std::string> got;
    for (const auto& kv : wanted) got[kv.first] = kv.second.m_strResId;
    EXPECT_EQ(c.resolved, got);
  }
}

// Resource-service listings that do not end, at the smallest management
// scale (MGMTSIZE 2000: a cap of 250 pages): a new marker on every page stops
// at the cap, markers that come round again stop when one comes back; the
// used-address syncs fail with their code, the subnet query asks no further.
TEST_P(Pool, ResourceListingsThatDoNotEndStopWithACode) {
  setenv("MGMTSIZE", "2000", 1);
  ASSERT_EQ(250, Plinth::MaxListingPages());
  struct Case {
    const char* what;
    bool cycle;     // markers a, b, a, ... instead of a new one each time
    uint32_t want;  // code of the syncs
    size_t asks;    // pages asked of each listing
  };
  const Case cases[] = {
      {"a new marker on every page", false, static_cast<uint32_t>(IPALLOC_RSS_FAILED), 250},
      {"markers a, b, a", true, IPALLOC_ERR_PAGE_NO_MARKER, 3},
  };
  RestPeer& peer = abtest::Peer();
  CIPRangeDtlInfo range;
  range.m_iRangeID = 4;
  range.m_dwInitIP = 0x0A010000;
  range.m_dwEndIP = 0x0A01FFFF;
  range.m_dwNetmask = 0xFFFFFF00;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto pages = std::make_shared<std::atomic<int>>(0);
    peer.SetHandler([c, pages](const RestPeer::Request&) {
      const int n = ++*pages;
      const std::string marker = c.cycle ? (n % 2 == 1 ? "a" : "b") : "m" + std::to_string(n);
      return RestPeer::Answer{200, R"({"objList": [], "isTruncated": true, "marker": ")" + marker + R"("})"};
    });
    for (int which = 0; which < 3; ++which) {
      *pages = 0;
      peer.ClearRequests();
      if (which == 0) {
        EXPECT_EQ(c.want, Mgr().SyncNeIp({range}));
      } else if (which == 1) {
        EXPECT_EQ(c.want, Mgr().SyncLtpIp(range));
      } else {
        SubnetMap wanted, found;
        CSubnetInfo x;
        x.m_strName = "x";
        wanted.emplace("/Root/x", x);
        CIPRangeCfg::Instance()->QuerySubnetsByName(wanted, found);
        EXPECT_TRUE(found.empty());
      }
      EXPECT_EQ(c.asks, peer.Requests().size()) << which;
    }
  }
  EXPECT_EQ(0, Count("nw_usedIPInfo"));
  unsetenv("MGMTSIZE");
}

// Each service call of a range configuration waits its own 60 s: an
// addition whose pool-list pages take 31 s each (62 s together) is still
// stored and posted as a pool.
TEST_P(Pool, EachServiceCallOfARangeAdditionHasItsOwnTimeOut) {
  RestPeer& peer = abtest::Peer();
  auto posts = std::make_shared<std::atomic<int>>(0);
  peer.SetHandler([posts](const RestPeer::Request& r) {
    if (r.path == "/rest/ippoolservice/v1/ipv4pools" && r.method == "GET") {
      std::this_thread::sleep_for(std::chrono::seconds(31));
      if (tolva_sim::QueryParam(r.query, "pageNo") == "1")
        return RestPeer::Answer{200, abtest::PoolPage(abtest::Pool("link", 1, "10.1.0.0", "10.1.0.255"))};
      return RestPeer::Answer{200, abtest::PoolPage("")};
    }
    if (r.path == "/rest/ippoolservice/v1/ipv4pools") {
      ++*posts;
      return RestPeer::Answer{200, R"({"result": "success", "retCode": 0})"};
    }
    return RestPeer::Answer{200, R"({"objList": [], "isTruncated": false})"};
  });
  std::vector<CIPRangeDtlInfo> ranges(1);
  ranges[0].m_strName = "new";
  ranges[0].m_isAutoAlloc = 3;
  ranges[0].m_dwInitIP = 0x0A050000;
  ranges[0].m_dwEndIP = 0x0A0500FF;
  EXPECT_EQ(0u, CIPRangeCfg::Instance()->AddIPRanges(ranges));
  EXPECT_EQ(0, ranges[0].m_lResult);
  EXPECT_EQ(1, Count("nw_IPRangeInfo"));
  EXPECT_EQ(1, posts->load());
}

}  // namespace
