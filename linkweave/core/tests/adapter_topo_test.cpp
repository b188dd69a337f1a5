// Fibres to the topology (created, renamed, deleted) through the host
// module, which records the topology links, and the topology's nodes from
// the stand-in resource and topology service.
#include "AdapterTestEnv.h"
#include "FiberDBAccess.h"
#include "FiberErrors.h"
#include "FiberInvRestAgent.h"
#include "Fiber_TypeMapping.h"
#include "InvRestAgent.h"
#include "NSUN_INVCOREMgr.h"
#include "adapter/topo/TopoNodeText.h"

namespace adaptertest {
namespace {

using ns_utilmib::TELinkweave;

// Slot, port and port name differ between the two ends, so an exchanged source and sink would show
// in the links. The default type 310 is the one SetUp gives a link style, and direction 2 differs
// from that style's 1, which shows where a link's direction came from.
TELinkweave Fiber(int id, long srcOne, long srcNe, long snkOne, long snkNe, unsigned short type = 310) {
  TELinkweave f;
  f.m_iFiberID = id;
  f.m_strDN = "FIBER=" + std::to_string(id);
  f.m_strName = "fibre-" + std::to_string(id);
  f.m_usType = type;
  f.m_llSrcOneID = srcOne;
  f.m_llSrcNeID = srcNe;
  f.m_llSrcSlotID = 3;
  f.m_llSrcPortID = 4;
  f.m_strSrcPortName = "A-port";
  f.m_llSnkOneID = snkOne;
  f.m_llSnkNeID = snkNe;
  f.m_llSnkSlotID = 5;
  f.m_llSnkPortID = 6;
  f.m_strSnkPortName = "Z-port";
  f.m_ucDirection = 2;
  return f;
}

// Reads back what the host module has stored, keyed by the fibre's DN such as "FIBER=2". This
// checks the effect of a call, where m_c->topoLinks shows the arguments it was made with.
std::map<std::string, ns_hostinv::TopoLinkRow> TopoLinks() {
  std::list<ns_hostinv::TopoLinkRow> rows;
  EXPECT_EQ(0, ns_hostinv::GetTopoLinks(rows));
  std::map<std::string, ns_hostinv::TopoLinkRow> out;
  for (const auto& r : rows) out[r.key] = r;
  return out;
}

// A fibre type no default link style is set for.
constexpr unsigned short kTypeWithoutStyle = 399;

class AdapterTopo : public AdapterTest {
 protected:
  void SetUp() override {
    AdapterTest::SetUp();
    // The default link style of fibres, in the type mapping's table and
    // mirror; the module has not started (its type mapping is not
    // initialised in this process).
    ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
    FiberLinkStyle fibre;
    // Style, width and direction get three different values, so a link that mixed them up would
    // fail the checks on m_iNumber1, m_iNumber2 and m_iDirection.
    fibre.m_iLinkStyle = 2;
    fibre.m_iLinkWidth = 3;
    fibre.m_iLinkDirection = 1;
    ASSERT_EQ(0u, Fiber_TypeMapping::Instance()->UpdateDefaultLinkStyle(310, fibre));
  }
  // Whether the mirror has an entry for the type.
  static bool Mirrored(int type) {
    std::map<int, FiberLinkStyle> styles;
    Fiber_TypeMapping::Instance()->GetDefaultLinkStyle(styles);
    return styles.count(type) != 0;
  }
};

TEST_P(AdapterTopo, CreatedFibresBetweenTwoNodesBecomeLinks) {
  // Fibre 1 starts and ends in NE 7 and makes no link. Fibre 2 joins two NEs, fibre 3 has equal NE
  // ids under different ONEs, and fibre 4 has a type without a style. That leaves three links, in
  // the order of the fibres.
  const std::list<TELinkweave> fibers{Fiber(1, 0, 7, 0, 7), Fiber(2, 0, 7, 0, 8), Fiber(3, 0x3E0001, 7, 0x3E0002, 7),
                                      Fiber(4, 0, NE_A, 0, NE_B, kTypeWithoutStyle)};
  ASSERT_EQ(0u, TNFiberAdapter::SendCreateFiberToTopo(fibers, 90));
  ASSERT_EQ(1, m_c->Calls("SendCreateFiberToTopo")) << "one call for the list";
  const std::list<LinkStruct>& links = m_c->topoLinks.at(0);
  ASSERT_EQ(3u, links.size()) << "the fibre inside NE 7 is left out";
  const LinkStruct& l = links.front();
  // The numeric id stays 0 in the link; the DN in m_strTopoLinkID is what ties it to its fibre.
  EXPECT_EQ(0, l.m_iFiberID);
  EXPECT_EQ("FIBER=2", l.m_strTopoLinkID);
  EXPECT_EQ(310, l.m_iLinkType);
  EXPECT_EQ(7u, l.m_ulSrcNeID);
  EXPECT_EQ(3u, l.m_ulSrcSlotID);
  EXPECT_EQ(4u, l.m_ulSrcPortID);
  EXPECT_EQ("A-port", l.m_strSrcText);
  EXPECT_EQ(8u, l.m_ulSnkNeID);
  EXPECT_EQ(5u, l.m_ulSnkSlotID);
  EXPECT_EQ("Z-port", l.m_strSnkText);
  EXPECT_EQ("fibre-2", l.m_strLinkName);
  // The fibre's own direction is 2, so the 1 here can only come from the style set in SetUp.
  EXPECT_EQ(1, l.m_iDirection) << "direction, style and width of the type's default style";
  EXPECT_EQ(2, l.m_iNumber1);
  EXPECT_EQ(3, l.m_iNumber2);
  const LinkStruct& cable = links.back();
  EXPECT_EQ(0, cable.m_iDirection) << "a type without a default style: zeros";
  EXPECT_EQ(0, cable.m_iNumber1);
  // Looking up a missing style is not a pure read: it leaves an entry for the type behind in the
  // mirror.
  EXPECT_TRUE(Mirrored(kTypeWithoutStyle)) << "and the mirror holds a zero entry for it";
  EXPECT_EQ(90, m_c->topoModes.at(0));

  auto stored = TopoLinks();
  ASSERT_EQ(3u, stored.size());
  EXPECT_EQ(1u, stored.count("FIBER=3")) << "same NE id, different ONEs";
  EXPECT_EQ(90, stored["FIBER=2"].mode);
  EXPECT_EQ("fibre-4", stored["FIBER=4"].name);
}

TEST_P(AdapterTopo, CreationWithoutLinksOrStylesOrInterface) {
  ASSERT_EQ(0u, TNFiberAdapter::SendCreateFiberToTopo({Fiber(1, 0, 7, 0, 7)}, 90));
  ASSERT_EQ(1, m_c->Calls("SendCreateFiberToTopo")) << "inner fibres only: the host is still called";
  EXPECT_TRUE(m_c->topoLinks.at(0).empty());
  // An empty input returns 0 before the host is reached, so the count stays at 1. A list that
  // becomes empty by dropping inner fibres does reach the host, as the call above shows.
  EXPECT_EQ(0u, TNFiberAdapter::SendCreateFiberToTopo({}, 90));
  EXPECT_EQ(1, m_c->Calls("SendCreateFiberToTopo"));
  m_c->Fail("SendCreateFiberToTopo", 0x61);
  EXPECT_EQ(0x61u, TNFiberAdapter::SendCreateFiberToTopo({Fiber(2, 0, 7, 0, 8)}, 90));
  HideInterface(true);
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::SendCreateFiberToTopo({Fiber(2, 0, 7, 0, 8)}, 90));
}

TEST_P(AdapterTopo, DeletedFibres) {
  ASSERT_EQ(0u, TNFiberAdapter::SendCreateFiberToTopo({Fiber(2, 0, 7, 0, 8), Fiber(3, 0, NE_A, 0, NE_B)}, 90));
  // Fibre 1 is dropped by the same inner-fibre rule as on creation, so one DN goes to the host and
  // the link of fibre 3 stays stored.
  ASSERT_EQ(0u, TNFiberAdapter::SendDeleteFiberToTopo({Fiber(1, 0, 7, 0, 7), Fiber(2, 0, 7, 0, 8)}));
  EXPECT_EQ((std::list<std::string>{"FIBER=2"}), m_c->topoDNs.at(0));
  auto stored = TopoLinks();
  EXPECT_EQ(0u, stored.count("FIBER=2"));
  EXPECT_EQ(1u, stored.count("FIBER=3"));

  ASSERT_EQ(0u, TNFiberAdapter::SendDeleteFiberToTopo({Fiber(1, 0, 7, 0, 7)}));
  EXPECT_TRUE(m_c->topoDNs.at(1).empty()) << "inner fibres only: the host is still called";
  EXPECT_EQ(0u, TNFiberAdapter::SendDeleteFiberToTopo({}));
  // Two calls stand for three requests: the empty list returned 0 without one.
  EXPECT_EQ(2, m_c->Calls("SendDeleteFiberToTopo"));
  m_c->Fail("SendDeleteFiberToTopo", 0x62);
  EXPECT_EQ(0x62u, TNFiberAdapter::SendDeleteFiberToTopo({Fiber(3, 0, NE_A, 0, NE_B)}));
  HideInterface(true);
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::SendDeleteFiberToTopo({Fiber(3, 0, NE_A, 0, NE_B)}));
}

TEST_P(AdapterTopo, RenamedFibres) {
  // The link has to exist first, so that the rename has a stored row to change. This call also
  // takes index 0 of topoLinks, which is why the rename's links are read at index 1.
  ASSERT_EQ(0u, TNFiberAdapter::SendCreateFiberToTopo({Fiber(2, 0, 7, 0, 8)}, 90));
  TELinkweave renamed = Fiber(2, 0, 7, 0, 8);
  renamed.m_strName = "new name";
  // Two shelves of one ONE: both node ids are the ONE's, no link.
  TELinkweave inOne = Fiber(5, ONE, SHELF3, ONE, SHELF4);
  TELinkweave oneToNe = Fiber(6, ONE, SHELF3, 0, NE_A);
  ASSERT_EQ(0u, TNFiberAdapter::SendChangeFiberToTopo({renamed, inOne, oneToNe}));
  EXPECT_EQ((std::list<std::string>{"m_name"}), m_c->topoAttrs.at(0));
  const std::list<LinkStruct>& links = m_c->topoLinks.at(1);
  ASSERT_EQ(2u, links.size());
  EXPECT_EQ(7u, links.front().m_ulSrcNeID) << "ONE id 0: the NE id is the node";
  EXPECT_EQ(0u, links.front().m_ulSrcOneID);
  // A rename passes on the fibre's own direction 2 and leaves the style number at 0, whereas
  // creation takes both from the type's default style. The attribute list names just m_name as
  // changed.
  EXPECT_EQ(2, links.front().m_iDirection);
  EXPECT_EQ(0, links.front().m_iNumber1);
  // The node of an end is its ONE id when that is not 0, and its NE id otherwise. Fibre 6
  // therefore runs from ONE to NE_A, and fibre 5 has ONE at both ends and is dropped.
  EXPECT_EQ(ONE, links.back().m_ulSrcNeID) << "a ONE end is drawn at its ONE";
  EXPECT_EQ(NE_A, links.back().m_ulSnkNeID);
  EXPECT_EQ("new name", TopoLinks()["FIBER=2"].name);
  // The inventory core records the topology name under the fibre's own id.
  std::string name;
  ASSERT_EQ(0, NSUN_INVCOREMgr::GetFiberNameById(2, name));
  EXPECT_EQ("new name", name);
  // Fibre 5 was in the rename request but was dropped as an inner fibre, so no name was recorded
  // for it.
  EXPECT_NE(0, NSUN_INVCOREMgr::GetFiberNameById(5, name)) << "no link, no name";

  EXPECT_EQ(0u, TNFiberAdapter::SendChangeFiberToTopo({}));
  ASSERT_EQ(0u, TNFiberAdapter::SendChangeFiberToTopo({inOne}));
  EXPECT_TRUE(m_c->topoLinks.back().empty()) << "no link: the host is still called";
  HideInterface(true);
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::SendChangeFiberToTopo({renamed}));
}

ADAPTER_BOTH_BACKENDS(AdapterTopo);

TEST(TopoNodes, NativeIdParts) {
  struct Case {
    std::string text;
    long number;
    std::string rest;
  };
  // The number is read between the first and second ':' and needs both, so "a:12" gives 0. Leading
  // digits count, so "12x" gives 12 and "x" gives 0. The rest starts after the third ':' and keeps
  // later ones: "a:12x:b:c:d" skips "b" and leaves "c:d".
  for (const Case& c : std::vector<Case>{{"NE=3145729", 0, ""},
                                         {"a:12", 0, ""},
                                         {"a:12:b", 12, ""},
                                         {"a:12:b:c", 12, "c"},
                                         {"a:12x:b:c:d", 12, "c:d"},
                                         {"a:x:b:c", 0, "c"},
                                         {"a::b:", 0, ""}}) {
    long number = 0;
    std::string rest;
    ParseTopoNodeText(c.text, number, rest);
    EXPECT_EQ(c.number, number) << c.text;
    EXPECT_EQ(c.rest, rest) << c.text;
  }
}

TEST(TopoNodes, NodesUnderTheNetworkRootFromTheTopologyService) {
  tolva_test::TempDir dir;
  const std::string file = dir.File("network.json");
  tolva_test::WriteFile(file, kNetwork);
  const int port = tolva_test::FreePort();
  tolva_test::ChildProcess sim;
  ASSERT_TRUE(sim.Start({tolva_test::BinaryPath("tolva-sim-ir"), "--port", std::to_string(port), "--network", file}));
  // The service runs as a process of its own, so the query has to wait until its port answers; the
  // limit is 10 seconds.
  ASSERT_TRUE(tolva_test::WaitForPort(port, 10000));
  GetInvEmfRestAgent().SetBaseURL("http://127.0.0.1:" + std::to_string(port));

  // The list starts with one empty node. Nine nodes from the service then make 10, which shows
  // that the call appends, and the first fetched node is the second element.
  std::list<stTopoNode> nodes(1);
  EXPECT_EQ(0u, TNFiberAdapter::GetNodeFromTopo(nodes));
  ASSERT_EQ(10u, nodes.size()) << "appended: six NEs and three shelves";
  const stTopoNode& a = *std::next(nodes.begin());
  EXPECT_EQ(NE_A, a.m_ulDevID);
  EXPECT_EQ("NE=3145729", a.m_strNativeID);
  EXPECT_EQ("ADM-A", a.m_strLabel);
  EXPECT_EQ(21, a.m_iType);
  EXPECT_EQ(0, a.m_lParsedID) << "no ':' in the native id";
  EXPECT_EQ("", a.m_strParsedText);

  // The service gone: still 0, nothing added.
  sim.Kill();
  std::list<stTopoNode> none;
  const size_t mark = utiltest::Mark();
  // A failed request also returns 0, so a caller cannot tell it from an empty topology by the
  // return code; the difference is in the log.
  EXPECT_EQ(0u, TNFiberAdapter::GetNodeFromTopo(none));
  EXPECT_TRUE(none.empty());
  const auto lines = utiltest::Since(mark);
  EXPECT_TRUE(utiltest::Has(lines, "call GetNodesBySubmapIDRecursive() failed!"));
  EXPECT_TRUE(utiltest::Has(lines, "GetNodesBySubmapIDRecursive() size=0"));
}

}  // namespace
}  // namespace adaptertest
