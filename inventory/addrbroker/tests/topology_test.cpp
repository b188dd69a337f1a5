// Subnets of NEs and contents of subnets from the topology engine (SQLite
// and PostgreSQL) and the topology service (tolva-sim-ir), the conversions
// between subnet ids and paths, and the range choice of the local
// allocation by subnet: subnet ranges before root ranges, root ranges by
// last address, NEs outside the topology refused.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AddrbrokerTestEnv.h"
#include "CIPRangeCfg.h"
#include "CIpPoolMgr.h"
#include "IpAllocErrors.h"
#include "IpAllocRecords.h"
#include "IpAllocUtil.h"
#include "IrStandIn.h"
#include "ZetoProcess.h"

namespace {

using Ir = addrbroker_test::Ir;

Ir& TheIr() {
  static Ir ir("abtopo");
  return ir;
}

uint32_t Ip(const std::string& text) { return CIpPoolMgr::converIPToUINT(text); }

// The order is kept and each entry ends in ";", so comparing the text checks order as well as
// content; an empty list gives "".
std::string Join(const std::list<std::string>& l) {
  std::string out;
  for (const std::string& s : l) out += s + ";";
  return out;
}

// Root > A (S201) > B (S202); root > C (S203). NE 11 has its origin in B and
// is shown in A and C; NE 12 is in C, NE 13 in the root, NE 14 in A.
class Topology : public addrbroker_test::IrDbTest {
 protected:
  Ir& StandIn() override { return TheIr(); }
  void SetUp() override {
    IrDbTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    // The cursors of a fresh range table: none in memory either.
    CIpPoolMgr::DestroyInstance();
    PutSubnet("S201", "S102", "A");
    PutSubnet("S202", "S201", "B");
    PutSubnet("S203", "S102", "C");
    PutNE(11, "S202");
    // The false marks a subnet that shows the NE without being its origin; the row above holds the
    // origin, S202.
    PutNE(11, "S201", false);
    PutNE(11, "S203", false);
    PutNE(12, "S203");
    PutNE(13);
    PutNE(14, "S201");
    // The topology service's subnet records: view 101, ancestors root first.
    TheIr().Call("/sim/emf/nodes", R"([
      {"objId": 102, "label": "Root", "topoId": 1, "parentIdPath": []},
      {"objId": 201, "label": "A", "topoId": 101, "parentIdPath": [102]},
      {"objId": 202, "label": "B", "topoId": 101, "parentIdPath": [102, 201]},
      {"objId": 203, "label": "C", "topoId": 101, "parentIdPath": [102]}])",
                 HTTP_OPERATION_PUT);
  }
  // Writes the row straight into the table, past CIPRangeCfg. The subnet text is stored as given,
  // so a caller may pass ids ("S102;") or a path ("/Root/A;"). The result is the highest range id,
  // which is the new row's as long as ids grow.
  int AddRange(const std::string& start, const std::string& end, int kind, const std::string& subnets) {
    Sql("insert into MCDB..nw_IPRangeInfo (ipRangeName, startIP, endIP, IsAutoAlloc, strSubNet) values ('r', " +
        std::to_string(Ip(start)) + ", " + std::to_string(Ip(end)) + ", " + std::to_string(kind) + ", '" + subnets +
        "')");
    return std::atoi(Rows("select max(rangeID) from MCDB..nw_IPRangeInfo")[0].c_str());
  }
  // Gives the address as text, or the request's own error code in decimal: 0x4200509C comes back
  // as "1107316892". A refused NE still leaves the call's result at 0, so the record has to be
  // looked at. EXPECT is used because ASSERT cannot stand in a function that returns a value.
  static std::string Lsr(uint32_t ne) {
    std::vector<CPortIPInfo> reqs(1);
    reqs[0].m_dwNeID = ne;
    reqs[0].m_strFDN = "NE=" + std::to_string(ne);
    EXPECT_EQ(0u, CIpPoolMgr::Instance()->AllocLSRID(reqs));
    if (reqs[0].m_iAllocErrCode != 0) return std::to_string(reqs[0].m_iAllocErrCode);
    return converUINTToIP(reqs[0].m_dwIP);
  }
  // Gives "source-destination" for one link, or the error code in decimal, which is read from the
  // source port.
  static std::string Link(uint32_t a, uint32_t b) {
    std::vector<CLinkAllocIPInfo> pairs(1);
    pairs[0].m_oSrcPort.m_dwNeID = a;
    pairs[0].m_oSrcPort.m_strFDN = "NE=" + std::to_string(a) + ",PP=1";
    pairs[0].m_oDstPort.m_dwNeID = b;
    pairs[0].m_oDstPort.m_strFDN = "NE=" + std::to_string(b) + ",PP=1";
    EXPECT_EQ(0u, CIpPoolMgr::Instance()->AllocLinkIP(pairs));
    if (pairs[0].m_oSrcPort.m_iAllocErrCode != 0) return std::to_string(pairs[0].m_oSrcPort.m_iAllocErrCode);
    return converUINTToIP(pairs[0].m_oSrcPort.m_dwIP) + "-" + converUINTToIP(pairs[0].m_oDstPort.m_dwIP);
  }
};

TEST_P(Topology, SubnetsOfNEs) {
  std::list<std::string> subnets;
  ASSERT_EQ(0, CIpPoolMgr::GetSubmapIDByDevID(11, subnets));
  EXPECT_EQ("S202;", Join(subnets)) << "shown in three subnets, one origin";
  subnets.clear();
  EXPECT_EQ(-1, CIpPoolMgr::GetSubmapIDByDevID(99, subnets));
  EXPECT_TRUE(Logged("[CIpPoolMgr::GetSubmapIDByDevID] netID = 99, result = 0"));

  // The origin subnet, then the ancestors of its view-101 record.
  subnets.clear();
  ASSERT_EQ(0, CIpPoolMgr::GetParentSubnetsByNE(11, subnets, true));
  EXPECT_EQ("S102;S201;", Join(subnets)) << "the ancestors of the origin subnet, not the subnet itself";
  EXPECT_TRUE(Logged("allParentSubnets key = S202, iViewID = 101"));
  subnets.clear();
  // NE 13 sits in the root, whose record has an empty parentIdPath: success with an empty list,
  // unlike the -1 of an unknown NE.
  ASSERT_EQ(0, CIpPoolMgr::GetParentSubnetsByNE(13, subnets, false));
  EXPECT_EQ("", Join(subnets)) << "the root has no ancestors";
  subnets.clear();
  EXPECT_EQ(-1, CIpPoolMgr::GetParentSubnetsByNE(99, subnets, false));
  EXPECT_TRUE(Logged("EmfGetSubmapIDByDev netID = 99, result = -1"));

  // Records of other views add no ancestors; a failed query fails the lookup.
  TheIr().Call("/sim/emf/nodes", R"([{"objId": 202, "label": "B", "topoId": 5, "parentIdPath": [102, 201]}])",
               HTTP_OPERATION_PUT);
  // The list is input and output at once: S202 goes in, and on success the ancestors found, here
  // none, take its place.
  subnets = {"S202"};
  ASSERT_EQ(0, CIpPoolMgr::GetParentSubnetsByNet(subnets));
  EXPECT_EQ("", Join(subnets)) << "records of other views add nothing";
  // An ancestor id that is text makes the query fail. By then the lookup has already put the
  // origin S202 into the list, and that entry is what remains.
  TheIr().Call("/sim/emf/nodes", R"([{"objId": 202, "label": "B", "topoId": 101, "parentIdPath": ["x"]}])",
               HTTP_OPERATION_PUT);
  subnets.clear();
  EXPECT_EQ(-1, CIpPoolMgr::GetParentSubnetsByNE(11, subnets, false));
  EXPECT_TRUE(Logged("GetBulkSubmapInfo result = 3"));
  EXPECT_EQ("S202;", Join(subnets)) << "the list is left as it was";
}

TEST_P(Topology, ContentsOfSubnets) {
  std::map<std::string, std::vector<uint32_t>> nes;
  std::map<std::string, std::vector<std::string>> children;
  nes["S203"] = {1};
  // S999 is unknown, yet the call succeeds and fills in the other subnets; the unknown one just
  // gets no entry.
  ASSERT_EQ(0, CIpPoolMgr::GetSubnetContents({"S102", "S201", "S203", "S999"}, nes, children));
  // operator[] would add a missing key, so this line shows that no NE is listed for the root, not
  // that the root has an entry.
  EXPECT_TRUE(nes["S102"].empty());
  EXPECT_EQ((std::vector<uint32_t>{11, 14}), nes["S201"]) << "NE 11 shown in A and in B counts once";
  EXPECT_EQ((std::vector<uint32_t>{11, 12}), nes["S203"]) << "an existing entry is replaced";
  EXPECT_EQ(0u, nes.count("S999"));
  EXPECT_EQ((std::vector<std::string>{"S202"}), children["S201"]);
  EXPECT_EQ(0u, children.count("S203"));
  EXPECT_TRUE(Logged("EmfGetALLChildsByParentSubmapIDRecursive failed -2!"));
  // The size counts records before duplicates go: NE 11 in A, NE 11 in B and NE 14 in A make 3,
  // while the result holds two NEs.
  EXPECT_TRUE(Logged("EmfGetALLChildsByParentSubmapIDRecursive ne size 3, submap size 1!"));
}

// The index of the ranges' subnets, by range id: the NEs under each subnet
// found (the root with none), the child subnets; it serves the range choice.
TEST_P(Topology, RangeSubnetIndexByRangeId) {
  auto range = [](int id, int kind, const std::string& subnets) {
    CIPRangeDtlInfo r;
    r.m_iRangeID = id;
    r.m_isAutoAlloc = kind;
    r.m_subnet = subnets;
    return r;
  };
  // Given as 7, 3, 5, the ranges come back as 3, 7. Range 5 drops out because its one subnet is
  // not found, which does not fail the build while other ranges remain.
  const std::vector<CIPRangeDtlInfo> ranges{range(7, 2, "S201;S203;"), range(3, 1, "S102;"), range(5, 2, "S999;")};
  std::vector<CIpPoolMgr::RangeSubnets> index;
  std::vector<CIpPoolMgr::RangeChildSubnets> children;
  ASSERT_EQ(0u, CIpPoolMgr::BuildRangeSubnetIndex(ranges, index, children));
  ASSERT_EQ(2u, index.size());
  EXPECT_EQ(3, index[0].range.m_iRangeID);
  EXPECT_EQ((std::map<std::string, std::vector<uint32_t>>{{"S102", {}}}), index[0].neBySubnet);
  EXPECT_EQ(7, index[1].range.m_iRangeID);
  EXPECT_EQ((std::map<std::string, std::vector<uint32_t>>{{"S201", {11, 14}}, {"S203", {11, 12}}}),
            index[1].neBySubnet);
  // The root range gets no entry here, although A and C lie under the root.
  ASSERT_EQ(1u, children.size());
  EXPECT_EQ(7, children[0].range.m_iRangeID);
  EXPECT_EQ((std::vector<std::string>{"S202"}), children[0].children);

  std::vector<CIPRangeDtlInfo> lsr;
  CPortIPInfo req;
  req.m_dwNeID = 12;
  CIpPoolMgr::GetLsrRangesByIndex(lsr, req, index, false);
  ASSERT_EQ(1u, lsr.size());
  EXPECT_EQ(7, lsr[0].m_iRangeID);
  // NEs 11 and 14 are both listed under S201 of range 7, but that range is of kind 2 and links
  // take kind 1. Range 3 serves them although its NE list is empty, because it belongs to the
  // root.
  CLinkAllocIPInfo link;
  link.m_oSrcPort.m_dwNeID = 11;
  link.m_oDstPort.m_dwNeID = 14;
  std::vector<CIPRangeDtlInfo> links;
  CIpPoolMgr::GetLinkRangesByIndex(links, link, index, false);
  ASSERT_EQ(1u, links.size());
  EXPECT_EQ(3, links[0].m_iRangeID);

  index.clear();
  children.clear();
  // With no subnet found for any range, the build returns a code instead of 0 and both outputs
  // stay empty.
  EXPECT_EQ(0x4200509Bu, CIpPoolMgr::BuildRangeSubnetIndex({range(5, 2, "S999;")}, index, children));
  EXPECT_TRUE(index.empty());
  EXPECT_TRUE(children.empty());
}

TEST_P(Topology, IdsAndPaths) {
  EXPECT_EQ("S202;S102;", CIpPoolMgr::GetSubnetIDsByPaths("Root/A/B;Root"));
  // The order of the paths matters: after a leading root the deeper path adds nothing, while a
  // root in last place, as above, leaves the earlier entry standing.
  EXPECT_EQ("S102;", CIpPoolMgr::GetSubnetIDsByPaths("Root;Root/A/B"));
  // A leading slash, an empty piece and an unknown path are all tolerated; the last two add
  // nothing.
  EXPECT_EQ("S203;S201;", CIpPoolMgr::GetSubnetIDsByPaths("/Root/C;;Root/A;Root/Nowhere;"));
  std::list<std::string> out;
  // The single-path lookup adds nothing for the root, although the list form above turns "Root"
  // into S102.
  CIpPoolMgr::GetSubnetIDByPath("Root", out, {});
  CIpPoolMgr::GetSubnetIDByPath("", out, {});
  EXPECT_TRUE(out.empty());

  EXPECT_EQ("Root/A/B", CIpPoolMgr::GetSubnetPathByID("S202"));
  EXPECT_EQ("Root/C", CIpPoolMgr::GetSubnetPathByID("S203"));
  EXPECT_EQ("Root", CIpPoolMgr::GetSubnetPathByID("S102"));
  EXPECT_EQ("", CIpPoolMgr::GetSubnetPathByID("S999"));
  // Without the root's label the root's own path is empty.
  TheIr().Call("/sim/emf/nodes", "[]", HTTP_OPERATION_PUT);
  EXPECT_EQ("", CIpPoolMgr::GetSubnetPathByID("S102"));
  // The labels A and B are still found with the service's list empty, so the path loses its root
  // part and is not empty.
  EXPECT_EQ("A/B", CIpPoolMgr::GetSubnetPathByID("S202"));
}

TEST_P(Topology, OperationLinesNameTheSubnetPaths) {
  CIPRangeDtlInfo r;
  r.m_strName = "north";
  r.m_dwInitIP = Ip("10.1.0.1");
  r.m_dwEndIP = Ip("10.1.0.9");
  // Each path found is written as " (path) ", hence the two spaces between neighbours in the
  // expected line; S999 has no path and leaves no trace.
  r.m_subnet = "S202;S999;S102;";
  EXPECT_EQ("\nnorth : 10.1.0.1 - 10.1.0.9 (Root/A/B)  (Root) ", IpRangeLogLine(r));
  r.m_subnet.clear();
  EXPECT_EQ("\nnorth : 10.1.0.1 - 10.1.0.9", IpRangeLogLine(r));
}

TEST_P(Topology, LsrIdsFromTheRangesOfTheNEsSubnets) {
  AddRange("10.9.0.1", "10.9.0.10", 2, "S102;");
  AddRange("10.1.0.1", "10.1.0.10", 2, "/Root/A;");
  AddRange("10.3.0.1", "10.3.0.10", 2, "S203;");
  EXPECT_EQ("10.1.0.1", Lsr(11)) << "A is an ancestor of B, where NE 11 has its origin; the root range comes last";
  EXPECT_EQ("10.9.0.1", Lsr(12)) << "a range of the origin subnet itself does not serve";
  EXPECT_EQ(std::to_string(0x4200509C), Lsr(13)) << "an NE of the root has no ancestors";
  // NE 14 has its origin in A, so A's own range does not serve and the root range does. Its first
  // address went to NE 12 above, so these calls depend on their order.
  EXPECT_EQ("10.9.0.2", Lsr(14));
  EXPECT_EQ(std::to_string(0x4200509C), Lsr(99)) << "an NE outside the topology";
  EXPECT_TRUE(Logged("do not find the parentSubnets!!NE=99"));
}

TEST_P(Topology, LinkBlocksFromRangesCoveringBothNEs) {
  AddRange("10.30.0.0", "10.30.0.255", 1, "S102;");
  AddRange("10.20.0.0", "10.20.0.255", 1, "S201;");
  AddRange("10.25.0.0", "10.25.0.255", 1, "S102;");
  PutNE(15, "S202");
  EXPECT_EQ("10.20.0.1-10.20.0.2", Link(11, 15)) << "A is an ancestor of both";
  EXPECT_EQ("10.25.0.1-10.25.0.2", Link(12, 14)) << "root ranges only, the lower last address first";
  EXPECT_EQ(std::to_string(0x4200509C), Link(12, 13)) << "an NE of the root has no ancestors";
  EXPECT_EQ(std::to_string(0x4200509C), Link(99, 13));
  EXPECT_TRUE(Logged("do not find the available IP range!!"));
}

// While the process ends, new ranges are answered with the shutdown code
// and nothing is stored.
TEST_P(Topology, RangesAddedWhileTheProcessEndsAreRefused) {
  std::vector<CIPRangeDtlInfo> ranges(2);
  ranges[0].m_strName = "a";
  ranges[0].m_dwInitIP = Ip("10.50.0.1");
  ranges[0].m_dwEndIP = Ip("10.50.0.9");
  // The copy is then given its own name and addresses, so the two ranges neither share a name nor
  // overlap, and the refusal can't come from a clash.
  ranges[1] = ranges[0];
  ranges[1].m_strName = "b";
  ranges[1].m_dwInitIP = Ip("10.51.0.1");
  ranges[1].m_dwEndIP = Ip("10.51.0.9");
  // The flag holds for the whole process, so it is set around this one call and reset before the
  // checks; left set, it would reach the tests that follow.
  ZetoSetExitFlag();
  const unsigned long rc = CIPRangeCfg::Instance()->AddIPRanges(ranges);
  ZetoResetExitFlag();
  EXPECT_EQ(static_cast<unsigned long>(IPALLOC_ERR_EXITING), rc);
  for (const CIPRangeDtlInfo& r : ranges) EXPECT_EQ(static_cast<int64_t>(IPALLOC_ERR_EXITING), r.m_lResult);
  EXPECT_EQ(0, Count("nw_IPRangeInfo"));
}

// The TEST_P bodies above run only through an instantiation of the suite, which takes place here,
// once per database.
ADDRBROKER_BOTH_BACKENDS(Topology);

}  // namespace
