// The fibre-type configuration ("fiber.cfg") and its defaults, the port
// checks, the type settled from the end signals, the use check of fibre ends,
// and the virtual-fibre XML configuration read by Xerces from real files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Fiber_TypeMapping.h"
#include "HostInvRecords.h"
#include "SDHDataManager.h"
#include "ScriptPortStateCache.h"
#include "TestSupport.h"
#include "UtilTestLog.h"
#include "VirtualFiberConf.h"

namespace {

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

// In decimal these are 16389/16390 and 16387/16388, the numbers used in the configuration texts
// below. Each pair stands in both directions because a pair is allowed only as written, and the
// tests compare whole vectors, so the order of the entries counts too.
const std::vector<std::pair<int, int>> kDefaultLevels = {
    {0x4005, 0x4006}, {0x4006, 0x4005}, {0x4003, 0x4004}, {0x4004, 0x4003}};

// A mapping loaded from a fiber.cfg of the given text (no database step).
struct Loaded {
  tolva_test::TempDir dir;
  std::unique_ptr<Fiber_TypeMapping> m;
  // Calls the three read steps in a fixed order and expects 0 from each, even when write is false
  // and no file exists. The checks are EXPECT_ because gtest's ASSERT_ macros return from the
  // function and cannot stand in a constructor; after a failure the test goes on with whatever was
  // loaded.
  explicit Loaded(const std::string& text, bool write = true) {
    if (write) tolva_test::WriteFile(dir.File("fiber.cfg"), text);
    m.reset(new Fiber_TypeMapping(dir.File("fiber.cfg")));
    EXPECT_EQ(0u, m->readFiber2PortFromDB());
    EXPECT_EQ(0u, m->readFiber2MediumFromDB());
    EXPECT_EQ(0u, m->GetConfiguration());
  }
};

TEST(FiberCfg, MissingFileGivesEveryDefault) {
  Loaded l("", false);
  EXPECT_TRUE(l.m->m_mapFiber2Port.empty());
  EXPECT_TRUE(l.m->m_mapPort2Fiber.empty());
  EXPECT_TRUE(l.m->m_mapFiber2Medium.empty());
  EXPECT_TRUE(l.m->m_bNeedFilterBySignal);
  EXPECT_FALSE(l.m->m_bSortPortByOne);
  EXPECT_TRUE(l.m->m_bImportFiberForNmNetwork);
  // The shelf NE types are read through GetConfToInvVec, which answers 0
  // also for a key it cannot read: no defaults, an empty set.
  EXPECT_TRUE(l.m->m_setShelfNeType.empty());
  EXPECT_EQ(kDefaultLevels, l.m->m_vecPortLevel);
}

// GetConfToInvVec answers 0 in every case; it appends what it reads and
// leaves the vector as it was when the key cannot be read.
TEST(FiberCfg, ConfToInvVecAlwaysAnswersZero) {
  // Each expected vector begins with the 1 that is there before the call, which tells appending
  // from replacing. "7, 9,7" gives {1, 7, 9, 7}: blanks are skipped and duplicates kept. "7,x"
  // gives {1}: one bad item drops the whole list, the good 7 included.
  struct Case {
    const char* what;
    const char* cfg;
    const char* key;
    std::vector<int> after;
    int traces;
  } cases[] = {
      {"numbers appended", "LIST = 7, 9,7\n", "LIST", {1, 7, 9, 7}, 0},
      {"empty text", "LIST =\n", "LIST", {1}, 0},
      {"not numbers", "LIST = 7,x\n", "LIST", {1}, 0},
      {"missing key", "OTHER = 3\n", "LIST", {1}, 1},
      {"empty key name", "LIST = 7\n", "", {1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tolva_test::TempDir dir;
    tolva_test::WriteFile(dir.File("fiber.cfg"), c.cfg);
    Fiber_TypeMapping m(dir.File("fiber.cfg"));
    std::vector<int> out{1};
    // The log runs on from row to row, so its position is taken right before the call; traces of
    // earlier rows then stay out of the count.
    const size_t mark = utiltest::Mark();
    EXPECT_EQ(0u, m.GetConfToInvVec(c.key, out));
    EXPECT_EQ(c.after, out);
    EXPECT_EQ(c.traces,
              utiltest::Count(utiltest::Since(mark), "Fiber_TypeMapping::GetConfToInvVec read conf failed! key:LIST"));
  }
}

TEST(FiberCfg, InitWithoutFileOrDatabaseStillSucceeds) {
  tolva_test::TempDir dir;
  Fiber_TypeMapping m(dir.File("fiber.cfg"));
  EXPECT_EQ(0u, m.Init());
  EXPECT_EQ(kDefaultLevels, m.m_vecPortLevel);
  EXPECT_TRUE(m.m_setShelfNeType.empty());
  EXPECT_EQ(FiberLinkStyle(), m.GetDefaultLinkStyle(310));
}

// An empty path is an error of its own. With a path to a file that does not exist the same three
// steps answer 0 and leave the defaults.
TEST(FiberCfg, EmptyPathRefusesEveryReadStep) {
  Fiber_TypeMapping m("");
  EXPECT_EQ(FIBER_ERR_CONF_PATH, m.readFiber2PortFromDB());
  EXPECT_EQ(FIBER_ERR_CONF_PATH, m.readFiber2MediumFromDB());
  EXPECT_EQ(FIBER_ERR_CONF_PATH, m.GetConfiguration());
}

TEST(FiberCfg, PortAndMediumKeysFillTheMapsAndTheInverse) {
  Loaded l(
      "FB_TYPE_FIBER = 1,2\nFB_TYPE_CABLE = 2,7\nFB_TYPE_MICROWAVE = 1802\nFB_TYPE_VIRTUAL =\n"
      "FB_TYPE_FIBER_MEDIUM = 1,3\nFB_TYPE_CABLE_MEDIUM = 6\n");
  EXPECT_EQ((std::map<int, std::vector<int>>{{310, {1, 2}}, {312, {2, 7}}, {313, {1802}}}), l.m->m_mapFiber2Port);
  // Port type 2 is listed for fibre and for cable, so the inverse gives it {310, 312}. The key
  // with the empty value adds no entry to either map, not even one with an empty list.
  EXPECT_EQ((std::map<int, std::vector<int>>{{1, {310}}, {2, {310, 312}}, {7, {312}}, {1802, {313}}}),
            l.m->m_mapPort2Fiber);
  EXPECT_EQ((std::map<int, std::vector<int>>{{310, {1, 3}}, {312, {6}}}), l.m->m_mapFiber2Medium);
}

TEST(FiberCfg, SwitchesOnlyTheirOwnValueFlips) {
  // Filter and import are on by default and go off only at 0; the sort is off and goes on only at
  // 1. Other numbers, text and empty values leave the default, so a 2 does not switch the sort on.
  struct Case {
    const char* text;
    bool filter, sort, import;
  } cases[] = {
      {"NEED_FILTER_BY_SIGNAL = 2\nSORT_PORT_BY_ONE = 2\nIMPORTFIBER_FOR_NMNETWORK = 5\n", true, false, true},
      {"NEED_FILTER_BY_SIGNAL = 0\nSORT_PORT_BY_ONE = 1\nIMPORTFIBER_FOR_NMNETWORK = 0\n", false, true, false},
      {"NEED_FILTER_BY_SIGNAL = x\nSORT_PORT_BY_ONE = \n", true, false, true},
  };
  for (const Case& c : cases) {
    Loaded l(c.text);
    EXPECT_EQ(c.filter, l.m->m_bNeedFilterBySignal) << c.text;
    EXPECT_EQ(c.sort, l.m->m_bSortPortByOne) << c.text;
    EXPECT_EQ(c.import, l.m->m_bImportFiberForNmNetwork) << c.text;
  }
}

TEST(FiberCfg, PortLevelPairsAndShelfTypes) {
  // The value is taken as a whole or not at all. In "16389,16390;16387,16388,5" the first pair is
  // well formed, but the extra number in the second segment discards both and the defaults stand.
  struct Case {
    const char* value;
    std::vector<std::pair<int, int>> pairs;
  } cases[] = {
      {"16389,16390;16387,16388", {{16389, 16390}, {16387, 16388}}},
      {"16389,16390;16387,16388;", kDefaultLevels},   // trailing ";"
      {"16389,16390;16387,16388,5", kDefaultLevels},  // three numbers
      {"16389", kDefaultLevels},                      // one number
      {"16389,16390;;16387,16388", kDefaultLevels},   // empty segment
      {"16389,abc", kDefaultLevels},                  // not numbers
      {"", kDefaultLevels},                           // empty
  };
  for (const Case& c : cases) {
    Loaded l(std::string("SUPPORT_PORT_LEVEL = ") + c.value + "\n");
    EXPECT_EQ(c.pairs, l.m->m_vecPortLevel) << c.value;
  }
  Loaded empty("SUPPORT_SHELF_NETYPE =\n");
  EXPECT_TRUE(empty.m->m_setShelfNeType.empty());
  Loaded some("SUPPORT_SHELF_NETYPE = 7, 9,7\n");
  EXPECT_EQ((std::set<int>{7, 9}), some.m->m_setShelfNeType);
  // The question is put to the module's configuration.
  Fiber_TypeMapping* mapping = Fiber_TypeMapping::Instance();
  ASSERT_NE(nullptr, mapping);
  // The number goes straight into the shared instance, so the answer does not depend on the
  // configuration loaded there. It is erased again because the instance outlives this test.
  mapping->m_setShelfNeType.insert(424242);
  EXPECT_TRUE(Fiber_TypeMapping::IsSupportShelfNeType(424242));
  mapping->m_setShelfNeType.erase(424242);
  EXPECT_FALSE(Fiber_TypeMapping::IsSupportShelfNeType(424242));
}

TEST(FiberCfg, PortLevelRule) {
  // A configured list replaces the defaults instead of adding to them: 16390 to 16389 is refused
  // below although the default list holds it.
  Loaded l("SUPPORT_PORT_LEVEL = 16389,16390\n");
  EXPECT_TRUE(l.m->IsPortLevelPairAllowed(16389, 16390));
  EXPECT_FALSE(l.m->IsPortLevelPairAllowed(16390, 16389));  // only as configured
  // These three pass without being configured: level 0 against another level, two equal levels,
  // and two levels from 0xF000 up. One level of that upper range against an ordinary one, 0xF000
  // with 5, is refused.
  EXPECT_TRUE(l.m->IsPortLevelPairAllowed(0, 16389));
  EXPECT_TRUE(l.m->IsPortLevelPairAllowed(5, 5));
  EXPECT_TRUE(l.m->IsPortLevelPairAllowed(0xF000, 0xF001));
  EXPECT_FALSE(l.m->IsPortLevelPairAllowed(0xF000, 5));
}

TEST(PortChecks, SupportedFibreTypesOfAPort) {
  // The rows show an order of decisions. Port type 65572 comes first and gives 311 whatever the
  // signal, the switch or the request. Then, with the filter on, signal 0 gives 312 and signal 1
  // gives 310. Signal 255, or the filter switched off, leads to the configured port map instead.
  struct Case {
    const char* cfg;
    int portType;
    unsigned char signal;
    int requested;
    unsigned int rc;
    // Empty after a refusal and also for signal 2, so only rc tells the two apart.
    std::vector<int> supported;
  } cases[] = {
      {"", 65572, 0, 310, 0, {311}},  // the virtual-fibre port, whatever else
      {"NEED_FILTER_BY_SIGNAL = 0\n", 65572, 1, 312, 0, {311}},
      {"", 5, 0, 312, 0, {312}},                                                // electrical, cable
      {"", 5, 0, 310, FIBER_ERR_PORT_TYPE, {}},                                 // electrical, fibre
      {"", 5, 1, 0, 0, {310}},                                                  // optical
      {"", 5, 1, 312, FIBER_ERR_PORT_TYPE, {}},                                 // optical, cable
      {"", 5, 2, 310, 0, {}},                                                   // other signal kinds: nothing
      {"FB_TYPE_FIBER = 5\nFB_TYPE_CABLE = 5\n", 5, 255, 310, 0, {310, 312}},   // unknown signal: the map
      {"NEED_FILTER_BY_SIGNAL = 0\nFB_TYPE_CABLE = 5\n", 5, 1, 310, 0, {312}},  // filter off: the map
  };
  for (const Case& c : cases) {
    Loaded l(c.cfg);
    std::vector<int> got;
    // When the port map decides, the request is not compared with the result: asking for 310 on a
    // port mapped to cable answers 0 and {312}.
    EXPECT_EQ(c.rc, l.m->GetPortSupportFiber(c.portType, c.signal, c.requested, got)) << c.cfg << c.portType;
    EXPECT_EQ(c.supported, got) << c.cfg << c.portType << " " << int(c.signal);
    // The port-record form appends to the record's list.
    FiberPortInfo port;
    port.m_iPortType = c.portType;
    port.m_ucSignalKind = c.signal;
    // The record already holds one type, which shows that this form adds behind it. The expected
    // list is made below by putting the same 1 in front of the first form's result.
    port.m_vecSupportFiberType = {1};
    EXPECT_EQ(c.rc, l.m->GetPortSupportFiber(port, c.requested));
    got.insert(got.begin(), 1);
    EXPECT_EQ(got, port.m_vecSupportFiberType);
  }
  FiberPortInfo cleared;
  cleared.m_ullNeID = 7;
  cleared.m_iShelfID = -1;
  cleared.m_strPortName = "P";
  cleared.m_vecLevel = {3};
  cleared.Clear();
  EXPECT_EQ(0u, cleared.m_ullNeID);
  EXPECT_EQ(0, cleared.m_iShelfID);
  EXPECT_TRUE(cleared.m_strPortName.empty());
  EXPECT_TRUE(cleared.m_vecLevel.empty());
  Loaded off("NEED_FILTER_BY_SIGNAL = 0\n");
  std::vector<int> got;
  EXPECT_EQ(0u, off.m->GetPortSupportFiber(77, 1, 310, got));
  EXPECT_TRUE(got.empty());
  // Subscripting a std::map with a missing key inserts an empty entry, so a lookup done that way
  // would leave port type 77 in the map.
  EXPECT_EQ(0u, off.m->m_mapPort2Fiber.count(77));  // the lookup added nothing
}

TNCPPort Port(unsigned long ne, int type, unsigned char signal) {
  TNCPPort p;
  p.m_index = TNCPPortIndex(0, ne, -1, 1, -1, 1);
  p.m_iPortType = type;
  p.m_ucSignalKind = signal;
  return p;
}

TEST(PortChecks, MatchPortType) {
  // Two mappings are needed because type 313 is decided by the configured port types. Port type
  // 1802 is refused with the empty mapping and accepted once FB_TYPE_MICROWAVE lists it, while
  // 1803 stays refused.
  Loaded none("");
  Loaded mw("FB_TYPE_MICROWAVE = 1802\n");
  // For NEs from 0x300000 up, 310 is refused on signal 0 and 312 on signal 1, while 312 passes on
  // the unknown signal 255. Types 0 and 311 pass without an entry in the port map.
  struct Case {
    const Fiber_TypeMapping* m;
    TNCPPort port;
    int type;
    unsigned int rc;
  } cases[] = {
      {none.m.get(), Port(0x300000, 1, 0), 0, 0},
      {none.m.get(), Port(0x2FFFFF, 1, 0), 310, 0},  // NEs below 0x300000 are not checked
      {none.m.get(), Port(0x2FFFFF, 1, 1), 313, 0},
      {none.m.get(), Port(0x300000, 1, 0), 310, FIBER_ERR_PORT_TYPE},
      {none.m.get(), Port(0x300000, 1, 1), 312, FIBER_ERR_PORT_TYPE},
      {none.m.get(), Port(0x300000, 1, 1), 310, 0},
      {none.m.get(), Port(0x300000, 1, 255), 312, 0},
      {none.m.get(), Port(0x300000, 1802, 1), 313, FIBER_ERR_PORT_TYPE},  // 313 without an entry
      {mw.m.get(), Port(0x300000, 1802, 1), 313, 0},
      {mw.m.get(), Port(0x300000, 1803, 1), 313, FIBER_ERR_PORT_TYPE},
      {mw.m.get(), Port(0x300000, 1803, 1), 311, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.rc, c.m->CheckMatchPortType(c.port, c.type))
        << c.port.m_index.m_ulNeID << " " << c.port.m_iPortType << " " << int(c.port.m_ucSignalKind) << " " << c.type;
}

TEST(PortChecks, TypeSettledBySignal) {
  Loaded l("");
  // Only type 300 is settled from the signals. The z end decides when its signal is 0 (312) or 1
  // (310), so a=1, z=0 gives 312 and a=0, z=1 gives 310. With z at 255, a=0 gives 312 and a=255
  // gives 310.
  struct Case {
    unsigned short type;
    unsigned char a, z;
    unsigned int rc;
    unsigned short outType;
    unsigned char medium;
  } cases[] = {
      {300, 1, 1, 0, 310, 1},
      {300, 0, 1, 0, 310, 1},
      {300, 1, 0, 0, 312, 6},
      {300, 255, 255, 0, 310, 1},
      {300, 0, 0, 0, 312, 6},
      {300, 0, 255, 0, 312, 6},
      {300, 255, 0, 0, 312, 6},
      {313, 0, 0, 0, 313, 99},
      {314, 1, 0, 0, 314, 99},
      {0, 1, 1, FIBER_ERR_TYPE_UNDECIDED, 0, 99},
      {315, 1, 1, FIBER_ERR_TYPE_UNDECIDED, 315, 99},
  };
  for (const Case& c : cases) {
    TELinkweave f;
    f.m_usType = c.type;
    // The 99 marks an untouched field: settling on 310 brings medium 1 and on 312 medium 6, while
    // the other types leave it alone.
    f.m_ucMediumType = 99;
    EXPECT_EQ(c.rc, l.m->ChangeFBTypeBySignal(Port(0x300000, 1, c.a), Port(0x300000, 1, c.z), f));
    EXPECT_EQ(c.outType, f.m_usType) << c.type << " " << int(c.a) << " " << int(c.z);
    EXPECT_EQ(c.medium, f.m_ucMediumType) << c.type << " " << int(c.a) << " " << int(c.z);
  }
}

TEST(PortChecks, UseStateOfFibreEnds) {
  ScriptPortStateCache::Instance()->Clear();
  // A one-way fibre leaves port 1 of NE 0x300001 (state 2 there).
  TELinkweave f;
  f.m_iFiberID = 1;
  f.m_usType = 310;
  // Direction 2 is one-way. Its source port gets state 2, which bars a second fibre from leaving
  // there but not a one-way fibre from arriving.
  f.m_ucDirection = 2;
  f.SetSrcPort(TNCPPortIndex(0, 0x300001, -1, 1, -1, 1));
  f.SetSnkPort(TNCPPortIndex(0, 0x300002, -1, 1, -1, 1));
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords({f}, {}));
  ASSERT_EQ(2, pSDHDataManager->GetPortUseState(f.GetSrcPort()));

  // Builds a new port for each question, because CheckPortState also writes the state it finds
  // into the port. The inventory argument is the state the port brings along, and source tells
  // which end of the new fibre it would be.
  auto check = [](const TNCPPortIndex& idx, unsigned short inventory, unsigned char dir, bool source) {
    TNCPPort p;
    p.m_index = idx;
    p.m_usUseState = inventory;
    return CheckPortState(p, dir, 310, source);
  };
  const TNCPPortIndex out = f.GetSrcPort();
  const TNCPPortIndex in = f.GetSnkPort();
  const TNCPPortIndex free(0, 0x300003, -1, 1, -1, 1);
  EXPECT_EQ(FIBER_ERR_PORT_USED, check(out, 0, 1, true));  // two-way on a port a fibre leaves
  EXPECT_EQ(FIBER_ERR_PORT_USED, check(out, 0, 3, false));
  EXPECT_EQ(0u, check(out, 0, 2, false));                  // one-way sink end on it: fine
  EXPECT_EQ(FIBER_ERR_PORT_USED, check(out, 0, 2, true));  // its source end: refused
  EXPECT_EQ(0u, check(in, 0, 2, true));
  EXPECT_EQ(FIBER_ERR_PORT_USED, check(in, 0, 2, false));
  EXPECT_EQ(0u, check(free, 0, 1, true));
  EXPECT_EQ(FIBER_ERR_PORT_USED, check(free, 1, 1, true));  // the inventory's state counts too
  // State 3 mirrors state 2: a sink end is refused and a source end passes, just as on the port
  // where the loaded fibre arrives.
  EXPECT_EQ(FIBER_ERR_PORT_USED, check(free, 3, 2, false));
  EXPECT_EQ(0u, check(free, 3, 2, true));
  EXPECT_EQ(0u, check(out, 0, 7, true));  // unknown direction: logged, passed

  // During a script import the import's states count, not the cache's.
  ScriptPortStateCache::Instance()->SetImportRunning(true);
  // The loaded fibre is still in the data manager, so the changed answers for the two ports below
  // come from the import cache alone.
  TELinkweave imported;  // a bidirectional fibre the import made on `free`
  imported.m_ucDirection = 1;
  imported.SetSrcPort(free);
  imported.SetSnkPort(TNCPPortIndex(0, 0x300004, -1, 1, -1, 1));
  ScriptPortStateCache::Instance()->AddFiber(imported);
  EXPECT_EQ(0u, check(out, 0, 1, true));  // missing from the import: free
  EXPECT_EQ(FIBER_ERR_PORT_USED, check(free, 0, 1, true));
  TNCPPort p;
  p.m_index = free;
  p.m_usUseState = 0;
  CheckPortState(p, 1, 310, true);
  EXPECT_EQ(1, p.m_usUseState2);
  ScriptPortStateCache::Instance()->Clear();
  pSDHDataManager->LoadRecords({}, {});
}

// ---- virtual-fibre XML configuration ----

TEST(VirtualFiberXml, RealFilesParse) {
  tolva_test::TempDir dir;
  tolva_test::WriteFile(dir.File("a.xml"), R"(<?xml version="1.0" encoding="UTF-8"?>
<conf xmlns="urn:example:vf">
  <section>
    <virtualport>65571, 65572,,66666</virtualport>
    <virtualport>1 2,-5,x7</virtualport>
  </section>
  <virtualboardtype>101</virtualboardtype>
  <allvirtualport>3,3</allvirtualport>
  <portfilter>9</portfilter>
  <portpair>
    <params><param name="srcport">11</param><param name="snkport">12</param></params>
    <params><param name="srcport">13</param></params>
    <params><param name="srcport">0</param><param name="snkport">5</param></params>
    <params><group><param name="snkport">22</param></group><param name="srcport">21</param>
            <param>4</param><param name="other">8</param><param name="snkport">23</param></params>
  </portpair>
</conf>)");
  // A name only has to contain ".xml", so this backup copy is loaded as well.
  tolva_test::WriteFile(dir.File("b.xml.bak"), "<c><virtualboardtype>202,303</virtualboardtype></c>");
  ::mkdir(dir.File("sub.xml").c_str(), 0755);
  tolva_test::WriteFile(dir.File("sub.xml/c.xml"), "<c><virtualboardtype>404</virtualboardtype></c>");
  tolva_test::WriteFile(dir.File("notes.txt"), "<c><virtualboardtype>505</virtualboardtype></c>");
  // The filter value stands before the broken tag and still does not arrive, so values are taken
  // only once the whole document has parsed.
  tolva_test::WriteFile(dir.File("broken.xml"), "<c><portfilter>1</portfilter><unclosed></c>");

  VirtualFiberConf conf;
  const size_t mark = utiltest::Mark();
  conf.LoadConfDir(dir.Path());
  // The parse error is an exception other than an XMLException.
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "[LoadXmlConf] XMLPlatformUtils::Initialize failed."))
      << utiltest::LogText().substr(mark);
  // Items are reduced to their digits: "1 2" becomes 12, "-5" becomes 5 and "x7" becomes 7. The
  // empty item between two commas is dropped, and the second element's values follow the first's.
  EXPECT_EQ((std::vector<int>{65571, 65572, 66666, 12, 5, 7}), conf.m_vecVirtualPort);
  EXPECT_EQ((std::list<int>{3, 3}), conf.m_lstAllVirtualPort);
  // A pair needs both ports, and the group with source 0 is dropped like the one without a sink.
  // In the last group the sink may come before the source, and 23 is taken rather than the nested
  // 22.
  EXPECT_EQ((std::vector<std::pair<int, int>>{{11, 12}, {21, 23}}), conf.m_vecPortPair);
  // a.xml and b.xml.bak in listing order; neither the directory nor .txt.
  std::vector<int> boards = conf.m_vecVirtualBoardType;
  // A directory listing has no fixed order, so the values are sorted before they are compared.
  std::sort(boards.begin(), boards.end());
  EXPECT_EQ((std::vector<int>{101, 202, 303}), boards);
  // broken.xml fails to parse: nothing of it is taken.
  EXPECT_EQ((std::vector<int>{9}), conf.m_vecPortFilter);
}

TEST(VirtualFiberXml, MissingDirectoryLeavesEmptyLists) {
  VirtualFiberConf conf;
  conf.LoadConfDir("/nonexistent/dir/for/sure");
  EXPECT_TRUE(conf.m_vecPortPair.empty());
  EXPECT_TRUE(conf.m_vecVirtualPort.empty());
  EXPECT_TRUE(conf.m_vecVirtualBoardType.empty());
}

TEST(VirtualFiberXml, ShippedFilesParse) {
  const std::string dir = tolva_test::SourceDir() + "/package/common/inventory/conf";
  VirtualFiberConf conf;
  conf.LoadConfDir(dir);
  EXPECT_FALSE(conf.m_vecVirtualPort.empty());
  EXPECT_FALSE(conf.m_vecPortPair.empty());
  Fiber_TypeMapping m(dir + "/fiber.cfg");
  m.readFiber2PortFromDB();
  m.GetConfiguration();
  EXPECT_FALSE(m.m_mapFiber2Port.empty());
  // Holds whether the shipped fiber.cfg lists these pairs itself or leaves the key to the
  // defaults.
  EXPECT_EQ(kDefaultLevels, m.m_vecPortLevel);
}

}  // namespace
