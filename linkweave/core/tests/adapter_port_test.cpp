// The adapter's port cache with its board read-through, port lists, names,
// registration flags and the fibre level rules, against the host module.
#include "AdapterTestEnv.h"
#include "FiberErrors.h"

namespace adaptertest {
namespace {

// The fixture adds nothing to AdapterTest. Its tests tell a cache hit from a board read by the
// calls m_c records: a repeated read that leaves the GetPortList count unchanged was answered from
// the cache.
class AdapterPort : public AdapterTest {};

TEST_P(AdapterPort, CombinedSlotIsLookedUpByShelfAndSlot) {
  TNAdapterGuard guard;
  // The slot 0x30005 carries shelf 3 in its upper 16 bits and slot 5 in the lower ones, and the
  // port number carries the same 3 above port 1. The shelf argument itself is -1, so the record's
  // shelf 3 and slot 5 below must come out of the combined slot.
  TNCPPortIndex combined(ONE, SHELF3, -1, 0x30005, -1, (3UL << 16) | 1, "OUT1");
  TNCPPort record;
  ASSERT_EQ(0u, TNFiberAdapter::GetPort(combined, record, false));
  EXPECT_EQ(3, record.m_index.m_iShelfID);
  EXPECT_EQ(5u, record.m_index.m_ulSlotID);
  ASSERT_EQ(1u, m_c->portListBoards.size());
  EXPECT_EQ(-1, m_c->portListBoards[0].m_iShelfID) << "the board key keeps the caller's form";
  EXPECT_EQ(0x30005u, m_c->portListBoards[0].m_ulSlotID);
  EXPECT_EQ("OUT1", m_c->portListClis[0]);
  // The same port by shelf 3, slot 5, and the combined form again: cached.
  ASSERT_EQ(0u, TNFiberAdapter::GetPort(OauPort(SHELF3, 3, 1), record, false));
  ASSERT_EQ(0u, TNFiberAdapter::GetPort(combined, record, false));
  // Three reads in two index forms cost one board read, so both forms must lead to the same cache
  // entry.
  EXPECT_EQ(1, m_c->Calls("GetPortList"));
}

TEST_P(AdapterPort, ABoardReadCachesItsPortsUpToTheMatch) {
  TNAdapterGuard guard;
  m_c->ListWholeBoard(true);  // the board answers all its ports, whatever the CLI name
  TNCPPort record;
  // The board lists ports 1, 2 and 3 in that order. Caching stops at the match, so this read
  // enters 1 and 2 and leaves 3 for a second read.
  ASSERT_EQ(0u, TNFiberAdapter::GetPort(AdmPort(NE_A, 2), record, false));
  EXPECT_EQ("1-SL16-STM-2", record.m_strPortName);
  ASSERT_EQ(0u, TNFiberAdapter::GetPort(AdmPort(NE_A, 1), record, false));
  EXPECT_EQ(1, m_c->Calls("GetPortList")) << "port 1 came before the match";
  ASSERT_EQ(0u, TNFiberAdapter::GetPort(AdmPort(NE_A, 3), record, false));
  EXPECT_EQ(2, m_c->Calls("GetPortList")) << "port 3 came after it";

  // A port its board does not list: not found, the board's ports cached.
  EXPECT_EQ(FIBER_ERR_PORT_NOT_FOUND, TNFiberAdapter::GetPort(AdmPort(NE_B, 9), record, false));
  // No entry matches port 9, so the walk ran to the end of the list and cached all three ports.
  // The count below is the two reads for NE_A plus the one for port 9.
  for (unsigned long n : {1UL, 2UL, 3UL}) ASSERT_EQ(0u, TNFiberAdapter::GetPort(AdmPort(NE_B, n), record, false));
  EXPECT_EQ(3, m_c->Calls("GetPortList"));
}

TEST_P(AdapterPort, AVirtualFibreReadStillFindsThePort) {
  TNAdapterGuard guard;
  TNCPPort record;
  ASSERT_EQ(0u, TNFiberAdapter::GetPort(AdmPort(NE_A, 2), record, true));
  EXPECT_EQ(1, record.m_iPortType);
  EXPECT_EQ("STM2", m_c->portListClis.at(0)) << "the read names the asked port";
}

TEST_P(AdapterPort, MissingPortsAndFailures) {
  TNAdapterGuard guard;
  TNCPPort record;
  // Starts at 0 so that the 1 expected below must have been written by the failing call.
  unsigned char dir = 0;
  EXPECT_EQ(FIBER_ERR_PORT_NOT_FOUND, TNFiberAdapter::GetPortFiberDir(AdmPort(NE_A, 9), dir));
  EXPECT_EQ(1, dir) << "a missing port's direction is 1";
  const size_t mark = utiltest::Mark();
  EXPECT_EQ(FIBER_ERR_PORT_NOT_FOUND, TNFiberAdapter::GetPort(AdmPort(NE_A, 9), record, false));
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark),
                            "Failed to get the information of port! port:ne 3145729, shelf -1, "
                            "slot 1, subslot -1, port 9, cliname STM9!"));
  // Slot 9 has no board, which is a different failure from a known board without the port: the
  // caller gets the inventory's code here and FIBER_ERR_PORT_NOT_FOUND above.
  EXPECT_EQ(FIA_ERR_BOARD_NOT_FOUND, TNFiberAdapter::GetPort(TNCPPortIndex(0, NE_A, -1, 9, -1, 1, "X"), record, false))
      << "the inventory's own code for an unknown board";
  // 77 is a marker: the failed read must leave it alone, and the read of port 1 must then turn it
  // into 0.
  unsigned short state = 77;
  EXPECT_EQ(FIBER_ERR_PORT_NOT_FOUND, TNFiberAdapter::GetPortUseState(AdmPort(NE_A, 9), state));
  EXPECT_EQ(77, state);
  ASSERT_EQ(0u, TNFiberAdapter::GetPortUseState(AdmPort(NE_A, 1), state));
  EXPECT_EQ(0, state);
  ASSERT_EQ(0u, TNFiberAdapter::GetPortFiberDir(AdmPort(NE_A, 1), dir));
  // An existing port reads as direction 1 too, so the return code, not the direction, tells a
  // caller whether the port was found.
  EXPECT_EQ(1, dir);
  // Port 1 of NE_A entered the cache through the reads just above, while NE_B has not been read in
  // this test. The two calls below therefore separate a cached answer from one that needs the
  // inventory.
  HideInterface(true);
  EXPECT_EQ(0u, TNFiberAdapter::GetPort(AdmPort(NE_A, 1), record, false)) << "cached: no interface needed";
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::GetPort(AdmPort(NE_B, 1), record, false));
}

TEST_P(AdapterPort, EveryReadOfAMissedPortReadsItsBoard) {
  // Ports of one board (9 is not on it) and of a board the NE does not have.
  const std::vector<TNCPPortIndex> asked{AdmPort(NE_A, 1),
                                         AdmPort(NE_A, 2),
                                         AdmPort(NE_A, 9),
                                         AdmPort(NE_A, 3),
                                         TNCPPortIndex(0, NE_A, -1, 9, -1, 1, "X"),
                                         TNCPPortIndex(0, NE_A, -1, 9, -1, 2, "Y")};
  // Flattens the return code and the record's fields into one string per port, so that comparing
  // two passes also compares the failed reads and what they leave in the record.
  auto read = [&asked](std::vector<std::string>& out) {
    for (const TNCPPortIndex& p : asked) {
      TNCPPort r;
      const unsigned int rc = TNFiberAdapter::GetPort(p, r, false);
      out.push_back(std::to_string(rc) + " " + r.m_index.toString() + " " + r.m_strPortName + " " + r.m_strFDN + " " +
                    std::to_string(r.m_iPortType) + " " + std::to_string(r.m_uiLevel) + " " +
                    std::to_string(r.m_usUseState));
    }
  };
  std::vector<std::string> single, batch;
  {
    TNAdapterGuard guard;
    read(single);
  }
  // Without this the ports found in the first pass would be answered from the cache and the second
  // pass would make fewer than six board reads.
  ClearAdapterCaches();
  {
    TNAdapterGuard guard;
    read(batch);
  }
  EXPECT_EQ(single, batch);
  // Comparing the passes alone would also succeed if both failed in the same way; this pins the
  // first read to return code 0.
  EXPECT_EQ("0", single[0].substr(0, 1));
  // One board read per missed port, each naming its port, on every read.
  EXPECT_EQ(12, m_c->Calls("GetPortList"));
  ASSERT_EQ(12u, m_c->portListClis.size());
  // Two passes over six ports give twelve reads in order, so read 7 belongs to asked[1], port 2 of
  // the second pass. Port 2 needs its own read although port 1 is on the same board, because a
  // read names one port and here brings back no neighbours.
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(asked[i % 6].m_strCliName, m_c->portListClis[i]) << i;
}

TEST_P(AdapterPort, PortListsOfSeveralBoardsFilteredByType) {
  TNAdapterGuard guard;
  const std::list<TNCircuitPack> boards{TNCircuitPack(0, NE_M, -1, 1, -1), TNCircuitPack(0, NE_A, -1, 1, -1)};
  std::list<TNCPPort> ports;
  // Both boards are read in one call and the type filter keeps the two 1802 ports of the NE_M
  // board. What the filter drops is not cached either, which the reads below rely on.
  ASSERT_EQ(0u, TNFiberAdapter::GetPortList(boards, {1802}, ports));
  ASSERT_EQ(2u, ports.size());
  for (const auto& p : ports) EXPECT_EQ(1802, p.m_iPortType);
  TNCPPort record;
  ASSERT_EQ(0u, TNFiberAdapter::GetPort(TNCPPortIndex(0, NE_M, -1, 1, -1, 1, "IF1"), record, false));
  EXPECT_EQ(0, m_c->Calls("GetPortList")) << "microwave ports cached";
  ASSERT_EQ(0u, TNFiberAdapter::GetPort(AdmPort(NE_A, 1), record, false));
  EXPECT_EQ(1, m_c->Calls("GetPortList")) << "filtered-out ports were not cached";

  ports.clear();
  // An empty type set means no filter: the two microwave ports plus the three of the NE_A board
  // make 5.
  ASSERT_EQ(0u, TNFiberAdapter::GetPortList(boards, {}, ports));
  EXPECT_EQ(5u, ports.size());
  // The read of several boards and the read of one board are separate host calls with separate
  // names, so each is made to fail on its own and must hand back its own code.
  m_c->Fail("GetPortList(boards)", 0x44);
  EXPECT_EQ(0x44u, TNFiberAdapter::GetPortList(boards, {}, ports));
  m_c->Fail("GetPortList", 0x45);
  EXPECT_EQ(0x45u, TNFiberAdapter::GetPortList(TNCircuitPack(0, NE_B, -1, 1, -1), {}, ports));
  // Reset also restarts the call counts, so the 1 expected below is the read of this port alone.
  m_c->Reset();
  ASSERT_EQ(0u, TNFiberAdapter::GetPort(AdmPort(NE_B, 1), record, false));
  EXPECT_EQ(1, m_c->Calls("GetPortList")) << "a failed list read caches nothing";
}

TEST_P(AdapterPort, PortNamesAreCachedAndNeverReplaced) {
  TNAdapterGuard guard;
  std::map<TNCPPortIndex, TNPortName> names;
  ASSERT_EQ(0u, TNFiberAdapter::GetPortName({AdmPort(NE_A, 1)}, names));
  EXPECT_EQ("1-SL16-STM-1", names[AdmPort(NE_A, 1)].m_strPortName);
  HideInterface(true);
  names.clear();
  ASSERT_EQ(0u, TNFiberAdapter::GetPortName({AdmPort(NE_A, 1)}, names)) << "all cached: no interface needed";
  EXPECT_EQ("1-SL16", names[AdmPort(NE_A, 1)].m_strBoardName);
  // One uncached port in the request is enough to need the interface, even though the other name
  // is cached.
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::GetPortName({AdmPort(NE_A, 1), AdmPort(NE_A, 2)}, names));
  HideInterface(false);

  TNPortName mine;
  mine.m_strPortName = "mine";
  names.clear();
  // The caller's map already holds an entry for port 2, whose name is not cached yet. The call
  // still asks the host for it, but keeps the entry that is there.
  names[AdmPort(NE_A, 2)] = mine;
  ASSERT_EQ(0u, TNFiberAdapter::GetPortName({AdmPort(NE_A, 1), AdmPort(NE_A, 2)}, names));
  EXPECT_EQ("mine", names[AdmPort(NE_A, 2)].m_strPortName) << "a fetched name does not replace the caller's";
  EXPECT_EQ((std::list<TNCPPortIndex>{AdmPort(NE_A, 2)}), m_c->portNameAsks.back()) << "only the missing name asked";
  // A combined slot finds the cached name of its shelf and slot.
  ASSERT_EQ(0u, TNFiberAdapter::GetPortName({OauPort(SHELF3, 3, 1)}, names));
  // The count is taken after the shelf and slot form has filled the cache, so an equal count
  // afterwards proves the combined form made no request.
  const int asked = m_c->Calls("GetPortName");
  TNCPPortIndex combined(ONE, SHELF3, -1, 0x30005, -1, (3UL << 16) | 1, "OUT1");
  ASSERT_EQ(0u, TNFiberAdapter::GetPortName({combined}, names));
  EXPECT_EQ(asked, m_c->Calls("GetPortName"));
  EXPECT_EQ("5-OAU-OUT-1", names[combined].m_strPortName) << "entered under the caller's index";
}

TEST_P(AdapterPort, RegistrationFlag) {
  struct Case {
    TNCPPortIndex port;
    bool reg;
  };
  // A port that does not exist is not an error here: the call returns 0 and reports false, as it
  // does for the microwave port.
  for (const Case& c : std::vector<Case>{
           {AdmPort(NE_A, 1), true}, {TNCPPortIndex(0, NE_M, -1, 1, -1, 1, "IF1"), false}, {AdmPort(NE_A, 9), false}}) {
    // Starts as the opposite of the expected flag, so a call that wrote nothing would fail the
    // check.
    bool reg = !c.reg;
    EXPECT_EQ(0u, TNFiberAdapter::IsSDHPortReg(c.port, reg)) << c.port.toString();
    EXPECT_EQ(c.reg, reg) << c.port.toString();
  }
  bool reg = true;
  m_c->Fail("IsPortReg", 0x19);
  EXPECT_EQ(0x19u, TNFiberAdapter::IsSDHPortReg(AdmPort(NE_A, 1), reg));
  EXPECT_TRUE(reg) << "untouched on failure";
  HideInterface(true);
  // The same port was answered earlier in this test, yet the call needs the interface again:
  // unlike port records and names, the flag is not served from a cache.
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::IsSDHPortReg(AdmPort(NE_A, 1), reg));
}

// Fills just the fields the level rules read. The index matters for the port types whose level is
// queried from the host, so the other cases leave it at its default.
TNCPPort PortRecord(int type, unsigned int level, const TNCPPortIndex& idx = TNCPPortIndex()) {
  TNCPPort p;
  p.m_index = idx;
  p.m_iPortType = type;
  p.m_uiLevel = level;
  return p;
}

TNCPInfo Board(std::list<unsigned long> domains) {
  TNCPInfo b;
  b.m_lstDomain = std::move(domains);
  return b;
}

TEST_P(AdapterPort, FibreEndLevels) {
  const TNCPPortIndex mw1(0, NE_M, -1, 1, -1, 1, "IF1");
  EXPECT_EQ(7u, GetFiberEndLevel(Board({11}), PortRecord(1802, 61, mw1))) << "the queried level of a microwave port";
  EXPECT_EQ(12289u, GetFiberEndLevel(Board({1, 3}), PortRecord(1802, 61, mw1))) << "any port on a WDM board";
  EXPECT_EQ(12289u, GetFiberEndLevel(Board({3}), PortRecord(1, 16)));
  EXPECT_EQ(16u, GetFiberEndLevel(Board({1}), PortRecord(1, 16)));
  // Four levels were worked out and one was queried: domain 3 decides before the port type is
  // looked at, and type 1 uses the level in its record.
  EXPECT_EQ(1, m_c->Calls("GetWavePortLevel"));

  m_c->Fail("GetWavePortLevel", 0x29);
  const size_t mark = utiltest::Mark();
  // Type 2817 is queried like 1802. When the query fails the level in the record, 61, stands in
  // and the error (0x29, logged as 41) goes to the log instead of the caller.
  EXPECT_EQ(61u, GetFiberEndLevel(Board({11}), PortRecord(2817, 61, mw1))) << "a failed query: the record's level";
  const auto lines = utiltest::Since(mark);
  EXPECT_EQ(1, utiltest::Count(lines, "FIBER_TRACE: 'GetQmrPortLevel failed.', errCode(41)."));
  EXPECT_TRUE(utiltest::Has(lines,
                            "In TNFiberAdapter::GetPortLevel: Called GetWavePortLevel. result: 41. Failed to "
                            "get the level of ports : ne 3146241 slot 1 port 1"));

  unsigned int level = 5;
  HideInterface(true);
  EXPECT_EQ(0u, TNFiberAdapter::GetQmrPortLevel(PortRecord(1, 16), level)) << "other port types ask nothing";
  EXPECT_EQ(5u, level);
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::GetQmrPortLevel(PortRecord(1802, 16), level));
  // This overload gets a bare index without a port type, so there is no type by which it could
  // skip the query.
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::GetQmrPortLevel(mw1, level));
  EXPECT_EQ(5u, level);
}

TEST_P(AdapterPort, FibreLevelFromBothEnds) {
  struct Case {
    unsigned int a, z, level;
  };
  // The rows give an order of precedence: 65535102 at either end wins, then 65535101, then
  // 65535100, and otherwise the smaller level counts. So 5 against 65535100 gives 65535100, but 5
  // against 3 gives 3. The smaller is taken as signed: 0x80000000 is negative and wins over 1.
  for (const Case& c : std::vector<Case>{{65535101, 65535102, 65535102},
                                         {65535102, 5, 65535102},
                                         {65535101, 65535100, 65535101},
                                         {65535100, 5, 65535100},
                                         {5, 65535100, 65535100},
                                         {5, 3, 3},
                                         {3, 5, 3},
                                         {0xFFFFFFFF, 7, 0xFFFFFFFF},  // compared as -1
                                         {0x80000000, 1, 0x80000000}}) {
    EXPECT_EQ(c.level, GetFiberLevelByPorts(Board({1}), Board({1}), PortRecord(1, c.a), PortRecord(1, c.z)))
        << c.a << " " << c.z;
  }
  const TNCPPortIndex mw1(0, NE_M, -1, 1, -1, 1, "IF1");
  // Each end is first turned into its own level: the domain 3 board replaces 20000 by 12289, and
  // the microwave port's 61 gives way to the queried 7. The smaller of the two is then taken.
  EXPECT_EQ(7u, GetFiberLevelByPorts(Board({3}), Board({11}), PortRecord(1, 20000), PortRecord(1802, 61, mw1)))
      << "12289 against the microwave's 7";
}

ADAPTER_BOTH_BACKENDS(AdapterPort);

}  // namespace
}  // namespace adaptertest
