// The local allocation of link /30 blocks and LSR IDs from the range table:
// the sequences with the cursor, the wrap-around and the skipped .0/.255
// addresses, an NE that keeps its LSR ID. SQLite and PostgreSQL.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "AddrbrokerTestEnv.h"
#include "CEmfCommDBEngine.h"
#include "CIpPoolMgr.h"
#include "IpAllocErrors.h"
#include "IpAllocRecords.h"
#include "IrStandIn.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestSupport.h"

namespace {

uint32_t Ip(const std::string& text) { return CIpPoolMgr::converIPToUINT(text); }

using Ir = addrbroker_test::Ir;

Ir& TheIr() {
  static Ir ir("aballoc");
  return ir;
}

// The NEs lie in subnet A (S201) below the root, so that the root's ranges
// serve them (the root is A's one ancestor).
class LocalAlloc : public addrbroker_test::IrDbTest {
 protected:
  Ir& StandIn() override { return TheIr(); }
  void SetUp() override {
    IrDbTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    // The cursors of a fresh range table: none in memory either.
    CIpPoolMgr::DestroyInstance();
    PutSubnet("S201", "S102", "A");
    TheIr().Call("/sim/emf/nodes", R"([
      {"objId": 102, "label": "Root", "topoId": 1, "parentIdPath": []},
      {"objId": 201, "label": "A", "topoId": 101, "parentIdPath": [102]}])",
                 HTTP_OPERATION_PUT);
    for (uint32_t ne = 1; ne <= 4; ++ne) PutNE(ne, "S201");
  }
  // A range of the root subnet unless told.
  int AddRange(const std::string& start, const std::string& end, int kind, const std::string& subnets = "S102;",
               int onlyCross = 0) {
    Sql("insert into MCDB..nw_IPRangeInfo (ipRangeName, startIP, endIP, IsAutoAlloc, strSubNet, isOnlyCrossSubnet) "
        "values ('r', " +
        std::to_string(Ip(start)) + ", " + std::to_string(Ip(end)) + ", " + std::to_string(kind) + ", '" + subnets +
        "', " + std::to_string(onlyCross) + ")");
    return std::atoi(Rows("select max(rangeID) from MCDB..nw_IPRangeInfo")[0].c_str());
  }
  static CLinkAllocIPInfo Pair(int n) {
    CLinkAllocIPInfo p;
    p.m_oSrcPort.m_strFDN = "NE=1,SH=1,SL=" + std::to_string(n) + ",PP=1";
    p.m_oSrcPort.m_dwNeID = 1;
    p.m_oDstPort.m_strFDN = "NE=2,SH=1,SL=" + std::to_string(n) + ",PP=1";
    p.m_oDstPort.m_dwNeID = 2;
    p.m_dwLinkID = static_cast<uint32_t>(100 + n);
    return p;
  }
  static CPortIPInfo Ne(uint32_t ne) {
    CPortIPInfo r;
    r.m_dwNeID = ne;
    r.m_strFDN = "NE=" + std::to_string(ne);
    return r;
  }
  std::string AllocPair(int n) {
    std::vector<CLinkAllocIPInfo> pairs{Pair(n)};
    EXPECT_EQ(0u, CIpPoolMgr::Instance()->AllocLinkIP(pairs));
    const CLinkAllocIPInfo& p = pairs[0];
    if (p.m_oSrcPort.m_iAllocErrCode != 0) return std::to_string(p.m_oSrcPort.m_iAllocErrCode);
    return converUINTToIP(p.m_oSrcPort.m_dwIP) + "-" + converUINTToIP(p.m_oDstPort.m_dwIP);
  }
  std::string AllocLsr(uint32_t ne) {
    std::vector<CPortIPInfo> reqs{Ne(ne)};
    EXPECT_EQ(0u, CIpPoolMgr::Instance()->AllocLSRID(reqs));
    if (reqs[0].m_iAllocErrCode != 0) return std::to_string(reqs[0].m_iAllocErrCode);
    return converUINTToIP(reqs[0].m_dwIP);
  }
};

TEST_P(LocalAlloc, LinkBlocksFollowTheCursorAndWrapAround) {
  std::vector<CLinkAllocIPInfo> none;
  EXPECT_EQ(0x42005043u, CIpPoolMgr::Instance()->AllocLinkIP(none));  // no link range
  const int r = AddRange("10.0.0.1", "10.0.0.8", 1);
  EXPECT_EQ(0u, CIpPoolMgr::Instance()->AllocLinkIP(none));
  EXPECT_EQ("10.0.0.1-10.0.0.2", AllocPair(1));
  EXPECT_EQ((std::vector<std::string>{std::to_string(Ip("10.0.0.2"))}),
            Rows("select maxAllocIP from MCDB..nw_MaxAllocIP where rangeID = " + std::to_string(r)));
  EXPECT_EQ("10.0.0.5-10.0.0.6", AllocPair(2));
  // Full: the wrap-around finds nothing either.
  EXPECT_EQ(std::to_string(0x4200502a), AllocPair(3));
  // The source row carries the link id, the destination row 0.
  EXPECT_EQ((std::vector<std::string>{"167772161|101|NE=1,SH=1,SL=1,PP=1|2|1|4294967292",
                                      "167772162|0|NE=2,SH=1,SL=1,PP=1|2|1|4294967292"}),
            Rows("select ip, linkID, portfdn, ipConf, usage, netmask from MCDB..nw_usedIPInfo where ip < 167772164 "
                 "order by ip"));
  // The first block freed: found again after the wrap-around.
  Sql("delete from MCDB..nw_usedIPInfo where ip < 167772164");
  EXPECT_EQ("10.0.0.1-10.0.0.2", AllocPair(4));
  // A block with only .1 used is skipped; a range starting on .2 skips its first block.
  const int second = AddRange("10.0.1.2", "10.0.1.12", 1);
  Sql("insert into MCDB..nw_usedIPInfo (rangeID, ip, ipConf) values (" + std::to_string(second) + ", " +
      std::to_string(Ip("10.0.1.9")) + ", 3)");
  EXPECT_EQ("10.0.1.5-10.0.1.6", AllocPair(5));
  EXPECT_EQ(std::to_string(0x4200502a), AllocPair(6));
}

// Two ports that hold the two hosts of one block of a link range.
TEST_P(LocalAlloc, APairThatHoldsABlockIsFound) {
  AddRange("10.0.0.1", "10.0.0.8", 1);
  CLinkAllocIPInfo none = Pair(1);
  EXPECT_FALSE(CIpPoolMgr::GetExistLinkIP(none));
  EXPECT_EQ("10.0.0.1-10.0.0.2", AllocPair(1));
  CLinkAllocIPInfo held = Pair(1);
  ASSERT_TRUE(CIpPoolMgr::GetExistLinkIP(held));
  EXPECT_EQ("10.0.0.1", converUINTToIP(held.m_oSrcPort.m_dwIP));
  EXPECT_EQ("10.0.0.2", converUINTToIP(held.m_oDstPort.m_dwIP));
  EXPECT_EQ(0xFFFFFFFCu, held.m_oDstPort.m_dwNetmask);
  EXPECT_EQ(2u, held.m_oDstPort.m_dwNeID);
}

TEST_P(LocalAlloc, LsrIdsSkipNetworkAndBroadcastAddressesAndAreKept) {
  AddRange("10.0.0.254", "10.0.1.1", 2);
  EXPECT_EQ("10.0.0.254", AllocLsr(1));
  EXPECT_EQ("10.0.1.1", AllocLsr(2));
  EXPECT_EQ(std::to_string(0x4200502a), AllocLsr(3));
  // An NE that holds one gets it back and nothing is stored.
  EXPECT_EQ("10.0.1.1", AllocLsr(2));
  EXPECT_EQ(2, Count("nw_usedIPInfo"));
  // Freed, the first address comes back after the wrap-around.
  Sql("delete from MCDB..nw_usedIPInfo where neID = 1");
  EXPECT_EQ("10.0.0.254", AllocLsr(4));
}

// ---- a database that refuses writes ------------------------------------------------

// The allocations of one NE and one pair when every write is refused: an
// error code each, no address, nothing stored.
void AllocateAgainstARefusingDatabase() {
  std::vector<CPortIPInfo> lsr(1);
  lsr[0].m_dwNeID = 1;
  lsr[0].m_strFDN = "NE=1";
  EXPECT_EQ(0u, CIpPoolMgr::Instance()->AllocLSRID(lsr));
  EXPECT_EQ(static_cast<int32_t>(IPALLOC_ERR_DB), lsr[0].m_iAllocErrCode);
  EXPECT_EQ(0u, lsr[0].m_dwIP);
  std::vector<CLinkAllocIPInfo> pairs(1);
  pairs[0].m_oSrcPort.m_dwNeID = 1;
  pairs[0].m_oSrcPort.m_strFDN = "NE=1,PP=1";
  pairs[0].m_oDstPort.m_dwNeID = 2;
  pairs[0].m_oDstPort.m_strFDN = "NE=2,PP=1";
  EXPECT_EQ(0u, CIpPoolMgr::Instance()->AllocLinkIP(pairs));
  EXPECT_EQ(static_cast<int32_t>(IPALLOC_ERR_DB), pairs[0].m_oSrcPort.m_iAllocErrCode);
  EXPECT_EQ(static_cast<int32_t>(IPALLOC_ERR_DB), pairs[0].m_oDstPort.m_iAllocErrCode);
  EXPECT_EQ(0u, pairs[0].m_oSrcPort.m_dwIP);
  EXPECT_EQ(0u, pairs[0].m_oDstPort.m_dwIP);
}

// Runs as a child of ARefusingDatabaseHandsOutNoAddress (PostgreSQL, as a
// role that may only read).
TEST(LocalAllocRefused, Run) {
  const char* deploy = std::getenv("ADDRBROKER_REFUSED_DEPLOY");
  if (deploy == nullptr) GTEST_SKIP() << "runs as a child of ARefusingDatabaseHandsOutNoAddress";
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
  // The parent's topology service.
  const char* cert = std::getenv("ADDRBROKER_IR_CERT");
  ASSERT_NE(nullptr, cert);
  CHttpClient::setTrustedCAFile(cert);
  AllocateAgainstARefusingDatabase();
}

TEST_P(LocalAlloc, ARefusingDatabaseHandsOutNoAddress) {
  AddRange("10.0.0.1", "10.0.0.20", 1);
  AddRange("10.0.1.1", "10.0.1.20", 2);
  if (!Pg()) {
    // SQLite: the database's own triggers refuse every write of the allocation.
    FailWhen("nw_usedIPInfo", "insert", "1 = 1");
    FailWhen("nw_MaxAllocIP", "update", "1 = 1");
    FailWhen("nw_MaxAllocIP", "insert", "1 = 1");
    AllocateAgainstARefusingDatabase();
    NoFail("nw_usedIPInfo", "insert");
    NoFail("nw_MaxAllocIP", "update");
    NoFail("nw_MaxAllocIP", "insert");
  } else {
    // PostgreSQL: a role that may read the tables and nothing more.
    auto& pg = tolva_test::DbBackend::Get("postgresql", "tolva");
    auto kv = tolva_test::ParseConnInfo(pg.ConnInfo());
    const std::string role = "tolva_ro_" + std::to_string(getpid());
    std::string err;
    pg.AdminExec("drop role if exists " + role);
    for (const std::string& sql :
         {"create role " + role + " login", "grant connect, create on database " + kv["dbname"] + " to " + role,
          "grant usage on schema mcdb to " + role, "grant select on all tables in schema mcdb to " + role})
      ASSERT_TRUE(pg.AdminExec(sql, &err)) << sql << ": " << err;
    std::string deploy = tolva_test::ReadFile(m_dir.File("deploy.json"));
    const std::string user = "\"user\": \"" + kv["user"] + "\"";
    const size_t at = deploy.find(user);
    ASSERT_NE(std::string::npos, at) << deploy;
    deploy.replace(at, user.size(), "\"user\": \"" + role + "\"");
    tolva_test::WriteFile(m_dir.File("readonly.json"), deploy);
    char self[PATH_MAX] = {0};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    tolva_test::ChildProcess child;
    ASSERT_TRUE(
        child.Start({self, "--gtest_filter=LocalAllocRefused.Run"},
                    {"ADDRBROKER_REFUSED_DEPLOY=" + m_dir.File("readonly.json"), "ADDRBROKER_IR_CERT=" + TheIr().cert},
                    m_dir.File("refused.log")));
    EXPECT_EQ(0, child.Wait(120000)) << tolva_test::ReadFile(m_dir.File("refused.log"));
    for (const std::string& sql : {"drop owned by " + role, "drop role " + role}) pg.AdminExec(sql);
  }
  EXPECT_EQ(0, Count("nw_usedIPInfo"));
}

ADDRBROKER_BOTH_BACKENDS(LocalAlloc);

}  // namespace
