// FiberInventAccessIF answers from the inventory tables, on both database
// back ends: known and unknown ports, boards and their ports, NEs, ONEs,
// fibres on NEs and topology links.
#include <algorithm>
#include <set>

#include "DaoStatementCount.h"
#include "FiberInventAccessIF.h"
#include "HostInvStore.h"
#include "HostModsTestEnv.h"

namespace {

using ns_utilmib::TNCPPortIndex;

constexpr unsigned long NE_A = 0x300001, NE_B = 0x300002, NE_M = 0x300201, SHELF = 0x300101, ONE = 0x3E0001;
constexpr unsigned long NE_UNKNOWN = 0x399999;
// A port number holds the port's kind from bit 16 up and its number on the board in the low bits:
// kind 4, port 1 is 0x40001. A port on a sub-board adds the sub-slot from bit 24 up.
constexpr unsigned long ETH = 4UL << 16;

// The counts expected by the tests follow from this text. An "adm" NE has two ports in slot 1, two
// in slot 3 and two on the sub-board of slot 3, so three boards and six ports; the "mw" NE and the
// ONE shelf have one port each. The IDs are the decimal forms of the constants above (3145729 is
// 0x300001), so the two must change together.
const char* const kNetwork = R"({
  "neTypes": {
    "adm": { "neType": 21, "typeName": "ADM-16", "domains": [1], "fiberSync": true, "csFiber": true,
      "boards": [
        { "slot": 1, "name": "SL16", "boardType": 101, "domains": [1],
          "ports": { "count": 2, "kind": 0, "portType": 1, "level": 16, "signalKind": 1, "prefix": "STM" } },
        { "slot": 3, "name": "EX2", "boardType": 202, "domains": [4, 16],
          "ports": { "count": 2, "kind": 4, "portType": 22, "level": 31, "prefix": "XGE" },
          "subBoards": [ { "subSlot": 1, "name": "3-EX2-SFP",
                           "ports": { "count": 2, "kind": 4, "portType": 21, "level": 30, "prefix": "GE" } } ] } ] },
    "mw": { "neType": 60, "domains": [11],
      "boards": [ { "slot": 1, "name": "ISU2", "domains": [11],
                    "ports": { "count": 1, "kind": 0, "portType": 1802, "level": 61, "prefix": "IF", "waveLevel": 7 } } ] },
    "otn": { "neType": 80, "domains": [3],
      "boards": [ { "slot": 1, "name": "OAU", "domains": [3],
                    "ports": { "count": 1, "kind": 3, "portType": 31, "prefix": "OUT", "waves": [1, 2] } } ] }
  },
  "ones": [ { "oneID": 4063233, "name": "ONE-North",
              "shelves": [ { "neID": 3145985, "name": "North-1", "shelf": 1, "type": "otn" } ] } ],
  "nes": [
    { "neID": 3145729, "name": "ADM-A", "type": "adm", "syncValue": 5 },
    { "neID": 3145730, "name": "ADM-B", "type": "adm" },
    { "neID": 3146241, "name": "MW-M", "type": "mw" }
  ]
})";

class FiberInventTest : public HostModsBackendTest {
 protected:
  // The order matters: the base class sets up the database and loads the modules, then the network
  // is written, then the interface is fetched.
  void SetUp() override {
    HostModsBackendTest::SetUp();
    // A skip or a failed ASSERT in the base SetUp returns from that function alone, so it has to
    // be checked here; otherwise the network would be loaded without a database behind it.
    if (IsSkipped() || HasFatalFailure()) return;
    LoadNetwork(kNetwork);
    m_if = Interface<FiberInventAccessIF>("FiberInventAccess", "FiberInventAccessIF", 0x2010108);
    ASSERT_NE(nullptr, m_if);
  }
  // Stays null until SetUp has found the interface. The object comes from the module manager and
  // the fixture does not delete it.
  FiberInventAccessIF* m_if = nullptr;
};

TEST_P(FiberInventTest, KnownPortAnswersItsStatusNamesFdnAndAddress) {
  TNCPPortIndex port(0, NE_A, -1, 1, -1, 1);
  std::map<TNCPPortIndex, TNPortStatus> states;
  ASSERT_EQ(0u, m_if->GetPortStatusFromNEMgr({port}, states));
  ASSERT_EQ(1u, states.count(port));
  EXPECT_EQ(1u, states[port].m_uiState1);
  // The 64-bit form puts m_uiState1 in the upper half, so a state of 1 with the rest at zero gives
  // 1 << 32.
  EXPECT_EQ(1UL << 32, states[port].AsStatus64());

  std::map<TNCPPortIndex, TNPortName> names;
  ASSERT_EQ(0u, m_if->GetPortName({port}, names));
  ASSERT_EQ(1u, names.count(port));
  EXPECT_EQ("1-SL16", names[port].m_strBoardName);
  EXPECT_EQ("STM1", names[port].m_strCliName);
  EXPECT_EQ("1-SL16-STM-1", names[port].m_strPortName);

  std::map<TNCPPortIndex, std::string> fdns;
  TNCPPortIndex noSub(0, NE_A, -1, 1, 0, 1);  // sub-slot 0: none
  // Both spellings of "no sub-slot", -1 and 0, are asked in one call. Each gets an entry under the
  // key as it was asked, and the text has no sub-slot part for either.
  ASSERT_EQ(0u, m_if->GetPortFdnByIndex({port, noSub}, fdns));
  EXPECT_EQ("NE=3145729,SL=1,PP=1", fdns[port]);
  EXPECT_EQ("NE=3145729,SL=1,PP=1", fdns[noSub]);

  std::map<TNCPPortIndex, TNPortIpDesc> ip;
  ASSERT_EQ(0u, m_if->GetPortIpAndDescFromNEMgr({port}, ip));
  EXPECT_EQ("--", ip[port].m_strIpAddr);

  // A sub-board port is found by the sub-slot its port number carries.
  TNCPPortIndex sub(0, NE_A, -1, 3, -1, (1UL << 24) | ETH | 2);
  // The index leaves the sub-slot at -1, so the port number alone has to lead to the sub-board: 1
  // << 24 is sub-slot 1, ETH is kind 4 and 2 is the port.
  ASSERT_EQ(0u, m_if->GetPortName({sub}, names));
  EXPECT_EQ("3-EX2-SFP-GE-2", names[sub].m_strPortName);
  EXPECT_EQ("3-EX2-SFP", names[sub].m_strBoardName);

  std::map<TNCPPortIndex, int> levels;
  TNCPPortIndex mw(0, NE_M, -1, 1, -1, 1);
  ASSERT_EQ(0u, m_if->GetWavePortLevel({mw}, levels));
  // The level comes from "waveLevel" (7) of the board's ports, not from their "level" (61).
  EXPECT_EQ(7, levels[mw]);
  std::map<TNCPPortIndex, bool> reg;
  ASSERT_EQ(0u, m_if->IsPortReg({mw, port}, reg));
  EXPECT_FALSE(reg[mw]);
  EXPECT_TRUE(reg[port]);
}

TEST_P(FiberInventTest, UnknownPortsHaveNoEntryAndSinglePortCallsAnswerTheCode) {
  TNCPPortIndex known(0, NE_A, -1, 1, -1, 2);
  // One good port among three kinds of miss: port 9 on a board with two ports, a slot without a
  // board, and an NE that does not exist. The list calls still return 0 and leave the misses out
  // of the map.
  std::list<TNCPPortIndex> asked = {known, TNCPPortIndex(0, NE_A, -1, 1, -1, 9), TNCPPortIndex(0, NE_A, -1, 7, -1, 1),
                                    TNCPPortIndex(0, NE_UNKNOWN, -1, 1, -1, 1)};
  std::map<TNCPPortIndex, TNPortStatus> states;
  ASSERT_EQ(0u, m_if->GetPortStatusFromNEMgr(asked, states));
  EXPECT_EQ(1u, states.size());
  EXPECT_EQ(1u, states.count(known));
  std::map<TNCPPortIndex, std::string> fdns;
  ASSERT_EQ(0u, m_if->GetPortFdnByIndex(std::vector<TNCPPortIndex>(asked.begin(), asked.end()), fdns));
  EXPECT_EQ(1u, fdns.size());

  std::list<TNCPPort> ports;
  EXPECT_EQ(FIA_ERR_BOARD_NOT_FOUND, m_if->GetPortList(TNCircuitPack(0, NE_A, -1, 7, -1), {}, ports, ""));
  EXPECT_EQ(FIA_ERR_BOARD_NOT_FOUND, m_if->GetPortList(TNCircuitPack(0, NE_UNKNOWN, -1, 1, -1), {}, ports, ""));
  // The board exists and only the port name is unknown, so this is success with an empty list,
  // unlike the missing boards above.
  EXPECT_EQ(0u, m_if->GetPortList(TNCircuitPack(0, NE_A, -1, 1, -1), {}, ports, "STM9"));
  EXPECT_TRUE(ports.empty());

  PairPort pair;
  pair.m_srcPort = known;
  // The source end is good and the sink is not, since the board has no port 9. One bad end is
  // enough to refuse the whole pair.
  pair.m_snkPort = TNCPPortIndex(0, NE_B, -1, 1, -1, 9);
  std::list<NEFiberPortPair> onNe;
  EXPECT_EQ(FIA_ERR_PORT_NOT_FOUND, m_if->CreateFiberFromNE({pair}, onNe).m_ulResult);
  EXPECT_EQ(FIA_ERR_PORT_NOT_FOUND, m_if->CreateEdgePoint({pair}));
  std::list<PairPort> none;
  // An NE without fibres answers 0 and an empty list, which callers can tell from the error for an
  // unknown NE. It also shows that the refused pair left no fibre behind.
  ASSERT_EQ(0u, m_if->QueryFiberOnNe(NE_B, none));
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(FIA_ERR_NE_NOT_FOUND, m_if->QueryFiberOnNe(NE_UNKNOWN, none));
}

TEST_P(FiberInventTest, BoardPortListsByTypeCliNameSubBoardAndCombinedSlot) {
  std::list<TNCPPort> ports;
  ASSERT_EQ(0u, m_if->GetPortList(TNCircuitPack(0, NE_A, -1, 3, -1), {}, ports, ""));
  ASSERT_EQ(4u, ports.size());  // two on the board, two on its sub-board
  EXPECT_EQ(ETH | 1, ports.front().m_index.m_ulPortID);
  EXPECT_EQ(22, ports.front().m_iPortType);
  EXPECT_EQ(31u, ports.front().m_uiLevel);
  EXPECT_EQ(NE_A, ports.front().m_index.m_ulNeID);

  ports.clear();
  // With sub-slot 1 in the key just the sub-board's two ports come; with -1, as above, the
  // sub-board's ports are listed together with the board's own.
  ASSERT_EQ(0u, m_if->GetPortList(TNCircuitPack(0, NE_A, -1, 3, 1), {}, ports, ""));
  ASSERT_EQ(2u, ports.size());
  EXPECT_EQ(1, ports.back().m_index.m_iSubSlotID);

  ports.clear();
  // Type 21 is the sub-board's port type and the board's own ports are 22, so the filter leaves
  // two of the four ports.
  ASSERT_EQ(0u, m_if->GetPortList(TNCircuitPack(0, NE_A, -1, 3, -1), {21}, ports, ""));
  EXPECT_EQ(2u, ports.size());
  ports.clear();
  // The name asked for is the CLI name, prefix and number joined as "STM2", while the port name in
  // the answer is the longer "1-SL16-STM-2".
  ASSERT_EQ(0u, m_if->GetPortList(TNCircuitPack(0, NE_A, -1, 1, -1), {}, ports, "STM2"));
  ASSERT_EQ(1u, ports.size());
  EXPECT_EQ("1-SL16-STM-2", ports.front().m_strPortName);
  EXPECT_EQ(1, ports.front().m_ucSignalKind);

  // A ONE shelf's board by the slot number that carries its shelf.
  ports.clear();
  // The slot number is the shelf times 65536 plus the slot, here 1 * 65536 + 1 = 65537. The key
  // leaves the shelf at -1, and the answer has it filled in as 1.
  ASSERT_EQ(0u, m_if->GetPortList(TNCircuitPack(ONE, SHELF, -1, (1UL << 16) | 1, -1), {}, ports, ""));
  ASSERT_EQ(1u, ports.size());
  EXPECT_EQ(ONE, ports.front().m_index.m_ulOneID);
  EXPECT_EQ(1, ports.front().m_index.m_iShelfID);
  std::map<TNCPPortIndex, std::vector<int>> waves;
  ASSERT_EQ(0u, m_if->TranceWaveFByPortInfo({ports.front().m_index}, waves));
  EXPECT_EQ((std::vector<int>{1, 2}), waves[ports.front().m_index]);

  // Several boards at once; the key for all boards of an NE gives every port.
  ports.clear();
  ASSERT_EQ(0u, m_if->GetPortList({TNCircuitPack(0, NE_B, 0x7FFFFFFF, 0, -1), TNCircuitPack(0, NE_M, -1, 1, -1),
                                   TNCircuitPack(0, NE_UNKNOWN, -1, 1, -1)},
                                  ports));
  // Six ports of ADM-B and one of MW-M make seven; the unknown NE adds none and does not fail the
  // call.
  EXPECT_EQ(7u, ports.size());
}

// A named port of a board comes with the board's check in one read; only
// when no port comes is the board looked for, to tell the two apart.
TEST_P(FiberInventTest, NamedPortOfABoardIsOneRead) {
  // Each case gives a question with its expected return code, port count and number of SQL
  // statements. The type and sub-slot cases with no ports still cost one read: the named port was
  // found, which proves the board, and was then filtered out. "STM9" and the missing boards find
  // no port, so a second read decides between 0 and FIA_ERR_BOARD_NOT_FOUND.
  struct Case {
    TNCircuitPack board;
    std::list<unsigned long> types;
    std::string name;
    unsigned long rc;
    size_t ports;
    uint64_t reads;
  };
  const Case cases[] = {
      {TNCircuitPack(0, NE_A, -1, 1, -1), {}, "STM2", 0, 1, 1},
      {TNCircuitPack(0, NE_A, -1, 1, -1), {1}, "STM2", 0, 1, 1},
      {TNCircuitPack(0, NE_A, -1, 1, -1), {22}, "STM2", 0, 0, 1},
      {TNCircuitPack(0, NE_A, -1, 3, -1), {}, "GE1", 0, 1, 1},
      {TNCircuitPack(0, NE_A, -1, 3, 1), {}, "XGE1", 0, 0, 1},
      {TNCircuitPack(ONE, SHELF, -1, (1UL << 16) | 1, -1), {}, "OUT1", 0, 1, 1},
      {TNCircuitPack(0, NE_A, -1, 1, -1), {}, "STM9", 0, 0, 2},
      {TNCircuitPack(0, NE_A, -1, 7, -1), {}, "STM1", FIA_ERR_BOARD_NOT_FOUND, 0, 2},
      {TNCircuitPack(0, NE_UNKNOWN, -1, 1, -1), {}, "STM1", FIA_ERR_BOARD_NOT_FOUND, 0, 2},
  };
  // This call is not counted; it keeps statements that might run just on first use out of the
  // first case's figure.
  std::list<TNCPPort> warm;
  ASSERT_EQ(0u, m_if->GetPortList(TNCircuitPack(0, NE_B, -1, 1, -1), {}, warm, "STM1"));
  for (const Case& c : cases) {
    std::list<TNCPPort> ports;
    // The counter also holds what the thread ran before, so each case compares the difference
    // around its own call.
    const uint64_t before = dao::StatementsRunOnThread();
    EXPECT_EQ(c.rc, m_if->GetPortList(c.board, c.types, ports, c.name)) << c.name;
    EXPECT_EQ(c.reads, dao::StatementsRunOnThread() - before) << c.name << " slot " << c.board.m_ulSlotID;
    ASSERT_EQ(c.ports, ports.size()) << c.name << " slot " << c.board.m_ulSlotID;
    for (const TNCPPort& p : ports) EXPECT_EQ(c.name, p.m_index.m_strCliName);
  }
}

TEST_P(FiberInventTest, NeInformationForAListWithAnUnknownId) {
  std::list<TNNEInfo> nes;
  // The IDs are asked as B, unknown, A, yet the answer comes in ID order with the unknown one left
  // out.
  ASSERT_EQ(0u, m_if->GetNeInfo({NE_B, NE_UNKNOWN, NE_A}, nes));
  ASSERT_EQ(2u, nes.size());
  EXPECT_EQ(NE_A, nes.front().m_ulNeID);
  EXPECT_EQ("ADM-A", nes.front().m_strName);
  EXPECT_EQ(21, nes.front().m_usNeType);
  EXPECT_EQ("ADM-16", nes.front().m_strText);
  EXPECT_EQ((std::list<unsigned long>{1}), nes.front().m_lstDomain);
  EXPECT_EQ(NE_B, nes.back().m_ulNeID);

  std::map<unsigned long, unsigned long> sync;
  ASSERT_EQ(0u, m_if->GetNeSyncValue({NE_A, NE_UNKNOWN}, sync));
  EXPECT_EQ(1u, sync.size());
  EXPECT_EQ(5u, sync[NE_A]);
  std::map<unsigned long, bool> fiberSync, cs;
  ASSERT_EQ(0u, m_if->IsNeSupportFiberSync({NE_A, NE_M, NE_UNKNOWN}, fiberSync));
  // NE_M has an entry that says false, because its type does not set "fiberSync", while the
  // unknown NE has no entry. The size tells the two apart, as reading a missing key would also
  // give false.
  EXPECT_EQ(2u, fiberSync.size());
  EXPECT_TRUE(fiberSync[NE_A]);
  EXPECT_FALSE(fiberSync[NE_M]);
  ASSERT_EQ(0u, m_if->IsSupportCSFiber({NE_M, NE_UNKNOWN}, cs));
  EXPECT_EQ(1u, cs.size());

  nes.clear();
  // An empty list of IDs means no NEs, not all of them.
  ASSERT_EQ(0u, m_if->GetNeInfo({}, nes));
  EXPECT_TRUE(nes.empty());
}

TEST_P(FiberInventTest, BoardsSubBoardsAndOnes) {
  std::list<TNCPInfo> boards;
  ASSERT_EQ(0u, m_if->GetCircuitPackInfo({NE_A, NE_UNKNOWN, NE_A}, boards));
  // NE_A is asked twice but its boards are listed once: slot 1, slot 3 and the sub-board.
  ASSERT_EQ(3u, boards.size());
  EXPECT_EQ("1-SL16", boards.front().m_strName);
  EXPECT_EQ("SL16", boards.front().m_SlotTypeName);
  EXPECT_EQ(101, boards.front().m_iBoardType);

  boards.clear();
  // Sub-slot 0 in the key again means none, so the board itself is found and reports its sub-slot
  // as -1.
  ASSERT_EQ(0u, m_if->GetCPInfo({TNCircuitPack(0, NE_A, -1, 3, 0)}, boards));
  ASSERT_EQ(1u, boards.size());
  EXPECT_EQ(-1, boards.front().m_iSubSlotID);

  std::map<TNCircuitPack, TNCPInfo> byKey;
  TNCircuitPack all(0, NE_A, 0x7FFFFFFF, 0, -1), one(0, NE_B, -1, 3, -1), missing(0, NE_B, -1, 9, -1);
  ASSERT_EQ(0u, m_if->GetCPInfo({all, one, missing}, byKey));
  // The all-boards key expands to the three boards of NE_A, the single key adds one of NE_B, and
  // the empty slot 9 adds nothing.
  EXPECT_EQ(4u, byKey.size());
  EXPECT_EQ("3-EX2", byKey[one].m_strName);
  EXPECT_EQ((std::list<unsigned long>{4, 16}), byKey[one].m_lstDomain);
  boards.clear();
  ASSERT_EQ(0u, m_if->GetCPInfo({one, missing}, boards));
  EXPECT_EQ(1u, boards.size());

  std::map<ns_utilmib::TNSubSlotIndex, std::string> subs;
  subs[ns_utilmib::TNSubSlotIndex(0, NE_A, -1, 3, 1)] = "";
  subs[ns_utilmib::TNSubSlotIndex(0, NE_A, -1, 3, 2)] = "";
  // The map is both question and answer: the caller puts in the keys and the call fills in the
  // names. Sub-slot 2 holds no sub-board, so its text stays as it was given.
  ASSERT_EQ(0u, m_if->GetSubSlotName(subs));
  EXPECT_EQ("3-EX2-SFP", subs[ns_utilmib::TNSubSlotIndex(0, NE_A, -1, 3, 1)]);
  EXPECT_EQ("", subs[ns_utilmib::TNSubSlotIndex(0, NE_A, -1, 3, 2)]);

  std::list<unsigned long> shelves;
  ASSERT_EQ(0u, m_if->GetShelfIDListByDWDMNEID(ONE, shelves));
  EXPECT_EQ((std::list<unsigned long>{SHELF}), shelves);
  EXPECT_EQ(FIA_ERR_NE_NOT_FOUND, m_if->GetShelfIDListByDWDMNEID(0x3E0009, shelves));
  std::string name;
  ASSERT_EQ(0u, m_if->GetONEName(ONE, name, 1));
  EXPECT_EQ("ONE-North", name);
  EXPECT_EQ(FIA_ERR_NE_NOT_FOUND, m_if->GetONEName(0x3E0009, name, 1));
  std::list<TNONEInfo> ones;
  ASSERT_EQ(0u, m_if->GetONEAttribList({0x3E0009, ONE}, ones));
  ASSERT_EQ(1u, ones.size());
  EXPECT_EQ((std::list<unsigned long>{SHELF}), ones.front().m_lstNeID);
}

TEST_P(FiberInventTest, FibresOnNesAndEdgePoints) {
  PairPort pair;
  pair.m_srcPort = TNCPPortIndex(0, NE_A, -1, 1, -1, 1);
  pair.m_snkPort = TNCPPortIndex(0, NE_B, -1, 1, -1, 1);
  std::list<NEFiberPortPair> onNe;
  TESingleReturn r = m_if->CreateFiberFromNE({pair}, onNe);
  ASSERT_EQ(0u, r.m_ulResult) << r.m_strReason;
  EXPECT_EQ(1u, onNe.size());
  std::list<PairPort> pairs;
  // The fibre is found when asking its sink NE as well, and the pair keeps its direction, with
  // NE_A as the source.
  ASSERT_EQ(0u, m_if->QueryFiberOnNe(NE_B, pairs));
  ASSERT_EQ(1u, pairs.size());
  EXPECT_EQ(NE_A, pairs.front().m_srcPort.m_ulNeID);
  onNe.clear();
  ASSERT_EQ(0u, m_if->DeleteFiberFromNE({pair}, onNe).m_ulResult);
  EXPECT_TRUE(onNe.empty());

  // An NE that keeps no fibres of its own refuses.
  PairPort mw;
  mw.m_srcPort = TNCPPortIndex(0, NE_M, -1, 1, -1, 1);
  mw.m_snkPort = pair.m_snkPort;
  // The sink is the ADM port that took a fibre above, so one unsupporting end is enough to refuse,
  // and the detail text names that NE.
  r = m_if->CreateFiberFromNE({mw}, onNe);
  EXPECT_EQ(FIA_ERR_NOT_SUPPORTED, r.m_ulResult);
  EXPECT_EQ("MW-M", r.m_strDetail);
  pairs.clear();
  ASSERT_EQ(0u, m_if->QueryFiberOnNe(NE_B, pairs));
  EXPECT_TRUE(pairs.empty());

  EXPECT_EQ(0u, m_if->CreateEdgePoint({pair}));
  // Creating the same edge point a second time is accepted and answers 0.
  EXPECT_EQ(0u, m_if->CreateEdgePoint({pair}));
  EXPECT_EQ(0u, m_if->DelEdgePoint({pair}));

  // A ONE shelf's port named by its combined slot with the shelf kept beside it.
  PairPort shelved;
  shelved.m_srcPort = TNCPPortIndex(ONE, SHELF, 1, 0x10001, -1, (3UL << 16) | 1);
  shelved.m_snkPort = pair.m_snkPort;
  EXPECT_EQ(0u, m_if->CreateEdgePoint({shelved}));
  // The slot 0x10001 carries shelf 1, so a shelf of 2 contradicts it and the port counts as not
  // found instead of one of the two values winning.
  shelved.m_srcPort.m_iShelfID = 2;  // a shelf the slot does not carry
  EXPECT_EQ(FIA_ERR_PORT_NOT_FOUND, m_if->CreateEdgePoint({shelved}));
}

TEST_P(FiberInventTest, TopologyLearnsRenamesAndDropsLinks) {
  LinkStruct a, b;
  a.m_iFiberID = 11;
  a.m_strLinkName = "f11";
  a.m_iLinkType = 310;
  a.m_ulSrcNeID = NE_A;
  a.m_ulSnkNeID = NE_B;
  b = a;
  b.m_iFiberID = 12;
  b.m_strTopoLinkID = "TOPO=12";
  ASSERT_EQ(0u, m_if->SendCreateFiberToTopo({a, b}, 1800));
  std::list<ns_hostinv::TopoLinkRow> rows;
  ASSERT_EQ(0, ns_hostinv::GetTopoLinks(rows));
  ASSERT_EQ(2u, rows.size());
  // Link a has no topology ID, so its key is built from the fibre ID; b brings its own and is
  // stored as "TOPO=12". The mode in the row is the second argument of the call.
  EXPECT_EQ("FIBER=11", rows.front().key);
  EXPECT_EQ(1800, rows.front().mode);

  a.m_strLinkName = "renamed first";
  ASSERT_EQ(0u, m_if->SendChangeFiberToTopo({a}, {"m_name"})) << "the fibre module's name for it";
  rows.clear();
  ASSERT_EQ(0, ns_hostinv::GetTopoLinks(rows));
  EXPECT_EQ("renamed first", rows.front().name);
  a.m_strLinkName = "renamed";
  ASSERT_EQ(0u, m_if->SendChangeFiberToTopo({a}, {"name"}));
  // The list type is written out to choose between the two overloads, one taking links and the
  // other, used below, taking keys.
  ASSERT_EQ(0u, m_if->SendDeleteFiberToTopo(std::list<LinkStruct>{b}));
  rows.clear();
  ASSERT_EQ(0, ns_hostinv::GetTopoLinks(rows));
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ("renamed", rows.front().name);
  ASSERT_EQ(0u, m_if->SendDeleteFiberToTopo(std::list<std::string>{"FIBER=11"}));

  // A link without a sink end is refused, and none of the list is learnt.
  LinkStruct bad = a;
  bad.m_ulSnkNeID = 0;
  // The good link b stands first, so the empty table afterwards shows that nothing is written
  // before the whole list has been checked. This relies on both earlier links having been deleted
  // above.
  EXPECT_EQ(FIA_ERR_BAD_LINK, m_if->SendCreateFiberToTopo({b, bad}, 90));
  rows.clear();
  ASSERT_EQ(0, ns_hostinv::GetTopoLinks(rows));
  EXPECT_TRUE(rows.empty());

  // One link given twice in a call: the later one stands, as one after the other.
  LinkStruct again = b;
  again.m_strLinkName = "later";
  // b and again share the key "TOPO=12", so three links give two rows, and a in between is not
  // disturbed.
  ASSERT_EQ(0u, m_if->SendCreateFiberToTopo({b, a, again}, 90));
  rows.clear();
  ASSERT_EQ(0, ns_hostinv::GetTopoLinks(rows));
  ASSERT_EQ(2u, rows.size());
  for (const auto& r : rows) EXPECT_EQ(r.key == "TOPO=12" ? "later" : "renamed", r.name) << r.key;
}

TEST_P(FiberInventTest, ScriptPortTextsResolveToPortsAndAreChecked) {
  auto key = [](unsigned long ne, const std::string& port) {
    TNScriptPortKey k;
    k.m_ulNeID = ne;
    k.m_strPort = port;
    return k;
  };
  // The text is slot, board name and port, with the sub-slot before the port when there is one:
  // "3-EX2-1-2" is slot 3, sub-slot 1, port 2. The last four fail in turn on the port number, a
  // board name that is not in that slot, the NE, and the form of the text.
  std::list<TNScriptPortKey> keys = {key(NE_A, "1-SL16-2"), key(NE_A, "3-EX2-1-2"), key(SHELF, "65537-OAU-1"),
                                     key(NE_A, "1-SL16-9"), key(NE_A, "1-EX2-1"),   key(NE_UNKNOWN, "1-SL16-1"),
                                     key(NE_A, "garbage")};
  std::map<TNScriptPortKey, TNCPPortIndex> ports;
  ASSERT_EQ(0u, m_if->GetPortByScriptPortKey(keys, ports));
  ASSERT_EQ(3u, ports.size());
  EXPECT_EQ(2u, ports[key(NE_A, "1-SL16-2")].m_ulPortID);
  // The text holds neither the kind nor the combined number; the lookup supplies them, giving
  // 0x1040002.
  EXPECT_EQ((1UL << 24) | ETH | 2, ports[key(NE_A, "3-EX2-1-2")].m_ulPortID);
  EXPECT_EQ(1, ports[key(NE_A, "3-EX2-1-2")].m_iSubSlotID);
  EXPECT_EQ(1, ports[key(SHELF, "65537-OAU-1")].m_iShelfID);

  std::list<TNScriptPortKey> good = {key(NE_A, "1-SL16-2"), key(SHELF, "65537-OAU-1")};
  EXPECT_EQ(0u, m_if->CheckScriptPortKey(good, ports));
  // The check fails as soon as the list has keys that did not resolve, even though the other three
  // are right.
  EXPECT_EQ(FIA_ERR_PORT_NOT_FOUND, m_if->CheckScriptPortKey(keys, ports));
  // Changing the stored port to 7 makes it disagree with the text, which says 2, so the check does
  // compare the two and not just look for an entry.
  ports[key(NE_A, "1-SL16-2")].m_ulPortID = 7;
  EXPECT_EQ(FIA_ERR_PORT_NOT_FOUND, m_if->CheckScriptPortKey(good, ports));
}

// Runs every TEST_P above once per back end, with the back end's name as the suffix of the test
// name. Without it the tests would have no parameter to run with.
HOSTMODS_BOTH_BACKENDS(FiberInventTest);

}  // namespace
