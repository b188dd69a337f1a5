// Used addresses from the resource service (tolva-sim-ir over HTTPS): NE
// addresses and LSR IDs, port addresses of a range page by page, the faults
// of a page (no answer, not JSON, wrong members, more pages without a new
// marker), the start-up wait and the clearing of one port. Pauses run on a
// manual host clock. SQLite and PostgreSQL.
#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <csignal>
#include <sstream>
#include <thread>

#include "AddrbrokerTestEnv.h"
#include "CHttpClient.h"
#include "CHttpRequest.h"
#include "CHttpResponse.h"
#include "CIpPoolMgr.h"
#include "IpAllocErrors.h"
#include "IrStandIn.h"
#include "ManualClockDriver.h"
#include "TestSupport.h"
#include "VUDOTaskContext.h"
#include "ZetoClock.h"
#include "ZetoProcess.h"
#include "ZetoRes.h"

namespace {

using Ir = addrbroker_test::Ir;

// Made on first use; its destructor ends the stand-in when the test ends.
Ir& TheIr() {
  static Ir ir("abrss");
  return ir;
}

using addrbroker_test::ClockDriver;

class Rss : public addrbroker_test::IrDbTest {
 protected:
  Ir& StandIn() override { return TheIr(); }
  void SetUp() override {
    IrDbTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    Objects("FixedNetworkElement", "[]");
    Objects("FixedNetworkLTP", "[]");
  }
  void Objects(const std::string& type, const std::string& json) {
    TheIr().Call("/sim/resources/" + type, json, HTTP_OPERATION_PUT);
  }
  void Fault(const std::string& type, const std::string& mode, int page = -1) {
    TheIr().Call("/sim/fault",
                 R"({"type": ")" + type + R"(", "mode": ")" + mode + R"(", "page": )" + std::to_string(page) + "}",
                 HTTP_OPERATION_PUT);
  }
  long Gets(const std::string& type) { return TheIr().Call("/sim/requests", "", HTTP_OPERATION_GET)[type].asInt(); }
  static CIPRangeDtlInfo Range(int id, uint32_t start, uint32_t end, int kind) {
    CIPRangeDtlInfo r;
    r.m_iRangeID = id;
    r.m_dwInitIP = start;
    r.m_dwEndIP = end;
    r.m_dwNetmask = 0xFFFFFF00;
    r.m_isAutoAlloc = kind;
    return r;
  }
  CIpPoolMgr& Mgr() { return *CIpPoolMgr::Instance(); }
  std::vector<std::string> UsedRows() {
    return Rows("select ip, portfdn, neID, usage, ipConf from MCDB..nw_usedIPInfo order by ip, usage");
  }
};

TEST_P(Rss, NeObjectsGiveAddressAndLsrIdRowsOnce) {
  Objects("FixedNetworkElement", R"([
    {"nativeId": "NE=5", "ipAddress": "10.3.0.5", "IP.devLsrId": "10.2.0.5"},
    {"nativeId": "NE=6", "ipAddress": "10.3.0.6", "IP.devLsrId": "0.0.0.0"},
    {"ipAddress": "10.3.0.7"},
    {"nativeId": "NE=8", "IP.devLsrId": "no.ip"},
    {"nativeId": "NE=9", "ipAddress": "10.3.0.9", "ownerId": 7},
    {"nativeId": "NE=10", "ipAddress": "192.168.9.9"},
    {"nativeId": 12, "IP.devLsrId": "10.2.0.12"},
    {"nativeId": ["NE=13"], "IP.devLsrId": "10.2.0.13"}])");
  const std::vector<CIPRangeDtlInfo> ranges{Range(1, 0x0A030000, 0x0A0300FF, 3), Range(2, 0x0A020000, 0x0A0200FF, 2)};
  ASSERT_EQ(0u, Mgr().SyncNeIp(ranges));
  ASSERT_EQ(0u, Mgr().SyncUsedIPFromRSS(ranges));
  // A number is read as its text; an array gives no FDN and no record.
  EXPECT_EQ((std::vector<std::string>{"167903237|NE=5|5|2|3", "167903244|12|-1|2|3", "167968773|NE=5|5|3|3",
                                      "167968774|NE=6|6|3|3"}),
            UsedRows());

  // With no range nothing is stored and no port page is read.
  Sql("delete from MCDB..nw_usedIPInfo");
  const long ltpBefore = Gets("FixedNetworkLTP");
  ASSERT_EQ(0u, Mgr().SyncUsedIPFromRSS({}));
  EXPECT_EQ(0, Count("nw_usedIPInfo"));
  EXPECT_EQ(ltpBefore, Gets("FixedNetworkLTP"));
}

TEST_P(Rss, PortPagesAreReadUntilNotTruncated) {
  std::ostringstream o;
  o << "[";
  for (int i = 0; i < 1500; ++i)
    o << R"({"nativeId": "NE=9,PP=1|1|)" << i << R"(|x", "IP.addrv4": "10.1.)" << i / 250 << "." << i % 250
      << R"(", "portType": 1},)";
  o << R"({"nativeId": "NE=9,PP=1|1|9999|lo", "IP.addrv4": "10.1.0.1", "portType": 65562},)";
  o << R"({"nativeId": "NE=9,PP=1|1|8888|x", "IP.addrv4": "10.200.0.1", "portType": 1}])";
  Objects("FixedNetworkLTP", o.str());
  const CIPRangeDtlInfo range = Range(4, 0x0A010000, 0x0A01FFFF, 1);
  ASSERT_EQ(0u, Mgr().SyncLtpIp(range));
  EXPECT_EQ(1500, Count("nw_usedIPInfo"));
  EXPECT_EQ(1500, Count("nw_usedIPInfo", "rangeID = 4 and usage = 1 and ipConf = 3 and netmask = 4294967040"));
  EXPECT_EQ(2, Gets("FixedNetworkLTP"));
  ASSERT_EQ(0u, Mgr().SyncLtpIp(range));
  EXPECT_EQ(1500, Count("nw_usedIPInfo")) << "stored addresses are not stored again";
}

TEST_P(Rss, MorePagesWithoutANewMarkerStopWithACode) {
  Objects("FixedNetworkLTP", R"([{"nativeId": "NE=9,PP=1|1|1|x", "IP.addrv4": "10.1.0.1"}])");
  const CIPRangeDtlInfo range = Range(4, 0x0A010000, 0x0A01FFFF, 1);
  for (const char* mode : {"truncatedNoMarker", "sameMarker"}) {
    TheIr().Call("/sim/reset", "{}", HTTP_OPERATION_PUT);
    Fault("FixedNetworkLTP", mode, 0);
    EXPECT_EQ(static_cast<uint32_t>(IPALLOC_ERR_PAGE_NO_MARKER), Mgr().SyncLtpIp(range)) << mode;
    EXPECT_LE(Gets("FixedNetworkLTP"), 2) << mode;
  }
  Objects("FixedNetworkElement", R"([{"nativeId": "NE=5", "ipAddress": "10.3.0.5"}])");
  Fault("FixedNetworkElement", "truncatedNoMarker", 0);
  EXPECT_EQ(static_cast<uint32_t>(IPALLOC_ERR_PAGE_NO_MARKER), Mgr().SyncNeIp({Range(1, 0x0A030000, 0x0A0300FF, 3)}));
  EXPECT_EQ(1, Gets("FixedNetworkElement"));
}

TEST_P(Rss, BadAnswersFailThePageAndStoreNothing) {
  Objects("FixedNetworkElement", R"([{"nativeId": "NE=5", "ipAddress": "10.3.0.5"}])");
  for (const char* mode : {"text", "array", "objListObject", "stringFlags"}) {
    TheIr().Call("/sim/reset", "{}", HTTP_OPERATION_PUT);
    Fault("FixedNetworkElement", mode, 0);
    EXPECT_EQ(static_cast<uint32_t>(IPALLOC_RSS_FAILED), Mgr().SyncNeIp({Range(1, 0x0A030000, 0x0A0300FF, 3)})) << mode;
    EXPECT_EQ(1, Gets("FixedNetworkElement")) << mode << ": a bad answer is not asked again";
    EXPECT_EQ(0, Count("nw_usedIPInfo")) << mode;
  }
}

// A flag given as a number and a numeric marker are read as the flag and
// the marker's text.
TEST_P(Rss, NumericFlagsAreRead) {
  Objects("FixedNetworkElement", R"([{"nativeId": "NE=5", "ipAddress": "10.3.0.5"}])");
  Fault("FixedNetworkElement", "numericFlags", 0);
  EXPECT_EQ(0u, Mgr().SyncNeIp({Range(1, 0x0A030000, 0x0A0300FF, 3)}));
  EXPECT_EQ(1, Gets("FixedNetworkElement"));
  EXPECT_EQ(1, Count("nw_usedIPInfo"));
}

// An element of "objList" that is no object names no NE: passed over.
TEST_P(Rss, ElementsThatAreNoObjectsArePassedOver) {
  Objects("FixedNetworkElement", R"([{"nativeId": "NE=5", "ipAddress": "10.3.0.5"}])");
  Fault("FixedNetworkElement", "junkElement", 0);
  EXPECT_EQ(0u, Mgr().SyncNeIp({Range(1, 0x0A030000, 0x0A0300FF, 3)}));
  EXPECT_EQ(1, Count("nw_usedIPInfo"));
  Objects("FixedNetworkLTP", R"([{"nativeId": "NE=9,PP=1|1|1|x", "IP.addrv4": "10.1.0.1"}])");
  Fault("FixedNetworkLTP", "junkElement", 0);
  EXPECT_EQ(0u, Mgr().SyncLtpIp(Range(4, 0x0A010000, 0x0A01FFFF, 1)));
  EXPECT_EQ(2, Count("nw_usedIPInfo"));
}

TEST_P(Rss, ThreeFailedTriesPauseFifteenSecondsAndFail) {
  Fault("FixedNetworkElement", "status500");
  long paused = 0;
  uint32_t rc = 0;
  {
    ClockDriver clock;
    rc = Mgr().SyncNeIp({Range(1, 0x0A030000, 0x0A0300FF, 3)});
    paused = clock.Seconds();
  }
  EXPECT_EQ(static_cast<uint32_t>(IPALLOC_RSS_FAILED), rc);
  EXPECT_EQ(3, Gets("FixedNetworkElement"));
  EXPECT_GE(paused, 15);
  EXPECT_TRUE(Logged("[CIpPoolMgr::SyncNeIp]GetNEIPFromRSS failed."));
}

TEST_P(Rss, StartUpWaitEndsAfterItsTriesOrOnExit) {
  Fault("FixedNetworkElement", "status500");
  {
    // An hour of tries, 5 s apart on the host clock, run fast here.
    ClockDriver clock;
    EXPECT_EQ(static_cast<uint32_t>(IPALLOC_ERR_RSS_UNREACHABLE), Mgr().WaitForRSS());
    EXPECT_GE(clock.Seconds(), 720 * 5 - 5);
  }
  EXPECT_EQ(720, Gets("FixedNetworkElement"));
  ZetoSetExitFlag();
  EXPECT_EQ(static_cast<uint32_t>(IPALLOC_ERR_RSS_UNREACHABLE), Mgr().WaitForRSS());
  ZetoResetExitFlag();
  EXPECT_EQ(720, Gets("FixedNetworkElement"));  // the exit ends the wait before a try
  TheIr().Call("/sim/reset", "{}", HTTP_OPERATION_PUT);
  EXPECT_EQ(0u, Mgr().WaitForRSS());
}

TEST_P(Rss, APortWithoutAnAddressLosesItsRows) {
  Objects("FixedNetworkLTP", R"([{"nativeId": "NE=9,PP=1|1|1|x", "IP.addrv4": "10.1.0.1"},
                                 {"nativeId": "NE=9,PP=1|1|2|x"}])");
  for (const char* fdn : {"NE=9,PP=1|1|1|x", "NE=9,PP=1|1|2|x", "NE=9,PP=1|1|3|x"})
    Sql(std::string("insert into MCDB..nw_usedIPInfo (rangeID, ip, portfdn, neID, ipConf, usage) values (1, 5, '") +
        fdn + "', 9, 3, 1)");
  Mgr().VerifyAndClearIpInfo("NE=9,PP=1|1|1|x");
  Mgr().VerifyAndClearIpInfo("NE=9,PP=1|1|2|x");
  Mgr().VerifyAndClearIpInfo("NE=9,PP=1|1|3|x");
  EXPECT_EQ((std::vector<std::string>{"NE=9,PP=1|1|1|x"}), Rows("select portfdn from MCDB..nw_usedIPInfo"));
  Fault("FixedNetworkLTP", "status500");
  Mgr().VerifyAndClearIpInfo("NE=9,PP=1|1|1|x");
  EXPECT_EQ(1, Count("nw_usedIPInfo")) << "a port the service cannot be asked for keeps its rows";
}

// The start-up load: the used addresses of the IP pool service's ranges from
// the resource service, the loop-back rows gone, the cursors in the cache
// (range id 0 skipped, a cached cursor replaced by the stored one). Without a
// task context a load that reports progress ends before any of it.
TEST_P(Rss, StartUpLoadSyncsDropsLoopBacksAndReadsTheCursors) {
  CIpPoolMgr::DestroyInstance();
  // The shipped texts (the pool list names the root subnet by them).
  ZetoAddResFileWithAbsolute((tolva_test::SourceDir() + "/package/common/concordmgr/res/en_US/addrbroker.res").c_str());
  TheIr().Call("/sim/ippool/pools",
               R"([{"id": "p1", "name": "links", "start": "10.1.0.0", "end": "10.1.0.255", "autoAlloc": 1},
                   {"id": "p3", "name": "ne", "start": "10.3.0.0", "end": "10.3.0.255", "autoAlloc": 3}])",
               HTTP_OPERATION_PUT);
  Objects("FixedNetworkElement", R"([{"nativeId": "NE=5", "ipAddress": "10.3.0.5"}])");
  Objects("FixedNetworkLTP", R"([{"nativeId": "NE=9,PP=1|1|7|x", "IP.addrv4": "10.1.0.1", "portType": 1}])");
  Sql("insert into MCDB..nw_usedIPInfo (rangeID, ip, portfdn, neID, ipConf, usage) values "
      "(7, 1, 'NE=9,PP=2|1|65562|lo', 9, 3, 1), (7, 2, 'NE=9,PP=3|1|1|x', 9, 3, 1)");
  Mgr().SetMaxIP(300, 5);  // cached and stored
  Sql("update MCDB..nw_MaxAllocIP set maxAllocIP = 100 where rangeID = 5");
  Sql("insert into MCDB..nw_MaxAllocIP (rangeID, maxAllocIP) values (0, 7), (6, 60)");
  const auto before = UsedRows();
  const long nePages = Gets("FixedNetworkElement");

  EXPECT_EQ(static_cast<uint32_t>(IPALLOC_ERR_CANCELED), Mgr().InitIpData(true));
  EXPECT_EQ(before, UsedRows());
  EXPECT_EQ(nePages, Gets("FixedNetworkElement"));
  uint32_t ip = 0;
  EXPECT_FALSE(Mgr().GetCachedMaxIP(6, ip));
  EXPECT_TRUE(Logged("[CIpPoolMgr::InitIpData]It is canceled by user."));

  {
    VUDO_util::TETaskContext ctx(nullptr);  // a command's context, not cancelled
    EXPECT_EQ(0u, Mgr().InitIpData(true));
  }
  EXPECT_TRUE(Logged("RSS is running"));
  EXPECT_EQ((std::vector<std::string>{"2|NE=9,PP=3|1|1|x|9|1|3", "167837697|NE=9,PP=1|1|7|x|9|1|3",
                                      "167968773|NE=5|5|3|3"}),
            UsedRows());
  ASSERT_TRUE(Mgr().GetCachedMaxIP(5, ip));
  EXPECT_EQ(100u, ip);
  ASSERT_TRUE(Mgr().GetCachedMaxIP(6, ip));
  EXPECT_EQ(60u, ip);
  EXPECT_FALSE(Mgr().GetCachedMaxIP(0, ip));

  // A pool list that fails counts as no range: the resource service is not
  // asked, the rest of the load goes on.
  CIpPoolMgr::DestroyInstance();
  Sql("insert into MCDB..nw_usedIPInfo (rangeID, ip, portfdn, neID, ipConf, usage) values "
      "(7, 3, 'NE=9,PP=4|1|65562|lo', 9, 3, 1)");
  TheIr().Call("/sim/ippool/fault", R"({"mode": "down"})", HTTP_OPERATION_PUT);
  const long pages = Gets("FixedNetworkElement");
  EXPECT_EQ(0u, Mgr().InitIpData(false));
  TheIr().Call("/sim/ippool/fault", R"({"mode": ""})", HTTP_OPERATION_PUT);
  EXPECT_EQ(pages, Gets("FixedNetworkElement"));
  EXPECT_EQ(0, Count("nw_usedIPInfo", "portfdn like '%65562%'"));
  ASSERT_TRUE(Mgr().GetCachedMaxIP(6, ip));
  EXPECT_EQ(60u, ip);

  // A cursor table that cannot be read is the load's result.
  CIpPoolMgr::DestroyInstance();
  Sql("alter table MCDB..nw_MaxAllocIP rename to nw_MaxAllocIP_away");
  EXPECT_EQ(static_cast<uint32_t>(IPALLOC_ERR_DB), Mgr().InitIpData(false));
  EXPECT_FALSE(Mgr().GetCachedMaxIP(6, ip));
  EXPECT_TRUE(Logged("[LoadMaxAllocIp]GetMaxAllocIp failed."));
}

ADDRBROKER_BOTH_BACKENDS(Rss);

}  // namespace
