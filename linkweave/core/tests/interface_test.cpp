// TEFiberIF as another module sees it: fetched through ModuleMgr, its
// forwarders over the cache, the name table while the process runs and while
// it exits, and the end names of a fibre (texts from the resources, names
// from the fibre table on both back ends).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include "DaoSession.h"
#include "FiberDBAccess.h"
#include "FiberErrors.h"
#include "LinkweaveDbEnv.h"
#include "ModuleMgr.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TEFiberIF.h"
#include "TNLockMgr.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "ZetoProcess.h"
#include "ZetoRes.h"

namespace {

using lwtest::Exec;

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

// The version goes in by address, hence the local copy. dynamic_cast gives null both for a null
// answer and for an object that is no TEFiberIF, so callers assert the result before using it.
TEFiberIF* Fetch() {
  uint64_t v = TEFIBERIF_VERSION;
  return dynamic_cast<TEFiberIF*>(ModuleMgr::Instance()->GetModuleInterface("linkweave", "TEFiberIF", &v));
}

// Name, unique id and DN are all derived from the id, so the tests can spell out look-up keys: id
// 5 gives "f5", "u5" and "dn-5". Ids must therefore differ within one load.
TELinkweave Fiber(int id, long srcNe, long srcPort, long snkNe, long snkPort, unsigned short type = 310) {
  TELinkweave f;
  f.m_iFiberID = id;
  f.m_strName = "f" + std::to_string(id);
  f.m_strUniqueID = "u" + std::to_string(id);
  f.m_strDN = "dn-" + std::to_string(id);
  f.m_usType = type;
  f.SetSrcPort(TNCPPortIndex(0, srcNe, -1, 1, -1, srcPort));
  f.SetSnkPort(TNCPPortIndex(0, snkNe, -1, 1, -1, snkPort));
  return f;
}

TEST(FiberIF, FetchedByNameAndVersion) {
  TEFiberIF* i = Fetch();
  ASSERT_NE(nullptr, i);
  EXPECT_EQ("TEFiberIF", i->GetInterfaceName());
  EXPECT_EQ(0x2010001u, i->GetInterfaceVersion());
  // Name and version must both match exactly: the name is case-sensitive, the next higher version
  // is refused, and version 0 is no wildcard.
  for (auto [name, version, match] :
       std::vector<std::tuple<std::string, uint64_t, bool>>{{"TEFiberIF", 0x2010001, true},
                                                            {"TEFiberIF", 0x2010002, false},
                                                            {"TEFiberIF", 0, false},
                                                            {"TEFiberIf", 0x2010001, false},
                                                            {"", 0x2010001, false}}) {
    uint64_t v = version;
    EXPECT_EQ(match, i->IsMatch(name, v)) << name << " " << version;
  }
}

TEST(FiberIF, ForwardersOverTheCache) {
  TEFiberIF* i = Fetch();
  ASSERT_NE(nullptr, i);
  // Fibres 5 and 6 share the source element 0x300001 but use different ports on it. A look-up by
  // port can thus hit one fibre, while a look-up by that element has to find both.
  TELinkweave a = Fiber(5, 0x300001, 1, 0x300002, 2);
  a.m_dLength = 12.5;
  a.m_fWane = 0.25f;
  a.m_usReserveStatus = 2;
  a.m_strSrcFDN = "afdn";
  a.m_strSnkFDN = "zfdn";
  a.m_strMemo = "memo";
  // Type 311 is what sets this fibre apart as virtual for the GetVirtualFiberByPort cases below;
  // fibre 5 keeps the default 310 and must not be found there.
  TELinkweave v = Fiber(6, 0x300001, 3, 0x300003, 4, 311);
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords({a, v}, {}));

  // Id 0 answers 0 without a lookup and leaves the record alone.
  TELinkweave untouched;
  untouched.m_strName = "keep";
  EXPECT_EQ(0u, i->GetFiberbyID(0, untouched));
  EXPECT_EQ("keep", untouched.m_strName);
  EXPECT_EQ(FIBER_ERR_NOT_CACHED, i->GetFiberbyID(99, untouched));
  const int five = 5;
  ASSERT_EQ(0u, i->GetFiberbyID2(five, untouched));
  EXPECT_EQ("f5", untouched.m_strName);

  IFFiberInfo info;
  ASSERT_EQ(0u, i->GetFiberByID(five, info));
  EXPECT_EQ(5, info.m_iFiberID);
  EXPECT_EQ(0x300001ul, info.m_srcPort.m_ulNeID);
  EXPECT_EQ(2ul, info.m_snkPort.m_ulPortID);
  // The record holds the length in m_dLength and the interface structure in m_fLength; 12.5 has an
  // exact binary form, so the narrower type loses nothing.
  EXPECT_FLOAT_EQ(12.5f, info.m_fLength);
  EXPECT_TRUE(info.m_bReserved);
  EXPECT_EQ("afdn", info.m_strAFDN);
  EXPECT_EQ("zfdn", info.m_strZFDN);
  EXPECT_EQ("memo", info.m_strMemo);
  const int missing = 77;
  EXPECT_EQ(FIBER_ERR_NOT_CACHED, i->GetFiberByID(missing, info));

  // The native id is the record's DN, so "dn-6" leads to fibre 6.
  IFFiberInfo byNative;
  ASSERT_EQ(0u, i->GetFiberByNativeID("dn-6", byNative));
  EXPECT_EQ(6, byNative.m_iFiberID);
  int id = 0;
  ASSERT_EQ(0u, i->GetFiberIDByNativeID("dn-5", id));
  EXPECT_EQ(5, id);

  std::vector<int> ids;
  ASSERT_EQ(0u, i->GetAllFiberID(ids));
  EXPECT_EQ((std::vector<int>{5, 6}), ids);
  std::list<TELinkweave> all;
  ASSERT_EQ(0u, i->GetAllFiber(all));
  EXPECT_EQ(2u, all.size());

  // An empty id list is answered at once and the output stays.
  std::vector<std::string> res{"left"};
  EXPECT_EQ(0u, i->GetResIDByFiberIDs({}, res));
  EXPECT_EQ((std::vector<std::string>{"left"}), res);

  int out = 0;
  int in = 0;
  ASSERT_EQ(0u, i->GetFiberIDByPort(a.GetSrcPort(), out, in));
  EXPECT_EQ(5, out);
  EXPECT_EQ(5, in);  // bidirectional: it also enters its source port
  // A port without fibres is no error: the call answers 0 and overwrites both ids, 5 from the call
  // before, with -1. Callers have to test the ids, not the return code.
  ASSERT_EQ(0u, i->GetFiberIDByPort(TNCPPortIndex(0, 0x300009, -1, 1, -1, 1), out, in));
  EXPECT_EQ(-1, out);
  EXPECT_EQ(-1, in);

  std::list<TELinkweave> byNe;
  // 0x300002 is only the sink element of fibre 5, so this shows that the sink end counts as well
  // as the source end.
  ASSERT_EQ(0u, i->GetUniqueFiberByNE({0x300002}, byNe));
  ASSERT_EQ(1u, byNe.size());
  EXPECT_EQ(5, byNe.front().m_iFiberID);
  TELinkweave early = a;
  early.m_strUniqueID = "t0";
  byNe = {early};  // held before: the output is cleared first
  // Each fibre is reached twice here, fibre 5 through 0x300002 and 0x300001, fibre 6 through
  // 0x300003 and 0x300001, yet each may appear only once.
  ASSERT_EQ(0u, i->GetUniqueFiberByNE({0x300002, 0x300003, 0x300001}, byNe));
  ASSERT_EQ(2u, byNe.size());
  EXPECT_EQ((std::vector<std::string>{"u5", "u6"}), [&] {
    std::vector<std::string> u;
    for (const TELinkweave& f : byNe) u.push_back(f.m_strUniqueID);
    return u;
  }());
  byNe = {a};  // the same unique id again: once
  ASSERT_EQ(0u, i->GetUniqueFiberByNE({0x300002}, byNe));
  EXPECT_EQ(1u, byNe.size());

  // Native ids: the fibres found, and the code of each id no fibre carries.
  std::list<TELinkweave> found{a};
  std::map<std::string, uint64_t> codes{{"old", 1}};
  // An unknown id does not fail the call: it answers 0 and reports the id in the code map. The
  // "old" entry put in beforehand must be gone, so that map is replaced, not added to.
  ASSERT_EQ(0u, i->GetFiberbyNativeIDs({"dn-5", "dn-404"}, found, codes));
  ASSERT_EQ(1u, found.size());
  EXPECT_EQ(5, found.front().m_iFiberID);
  EXPECT_EQ((std::map<std::string, uint64_t>{{"dn-404", FIBER_ERR_NO_NATIVE_ID}}), codes);

  // A virtual fibre with an end on either port: found flag and id; none
  // leaves both as they were.
  struct Case {
    TNCPPortIndex a, z;
    bool found;
    int id;
  };
  const TNCPPortIndex elsewhere(0, 0x300009, -1, 1, -1, 9);
  // The first case passes the ends of fibre 6 in reverse order, the second matches through the
  // second argument alone, and the third offers a port of fibre 5, which carries a fibre but no
  // virtual one. The preset -7 shows that a miss does not write the id.
  for (const Case& c : std::vector<Case>{{v.GetSnkPort(), v.GetSrcPort(), true, 6},
                                         {elsewhere, v.GetSnkPort(), true, 6},
                                         {a.GetSrcPort(), elsewhere, false, -7}}) {
    bool isFound = false;
    int vid = -7;
    ASSERT_EQ(0u, i->GetVirtualFiberByPort(c.a, c.z, isFound, vid));
    EXPECT_EQ(c.found, isFound) << c.a.toString();
    EXPECT_EQ(c.id, vid) << c.a.toString();
  }
  // The cache outlives the test, so it is loaded with empty lists to leave no fibres for tests
  // that count exactly.
  pSDHDataManager->LoadRecords({}, {});
}

// The ports with fibres are copied under the port map's own mutex: a fibre
// change holding the root write lock does not hold the copy up.
TEST(FiberIF, PortsAreListedWhileTheFibresAreLockedForChange) {
  TEFiberIF* i = Fetch();
  ASSERT_NE(nullptr, i);
  TELinkweave a = Fiber(5, 0x300001, 1, 0x300002, 2);
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords({a}, {}));
  // Declared outside the locked block on purpose. The destructor of a future from std::async waits
  // for its thread; inside the block it would run before the guard's, and a copy that does wait
  // for the lock would then hang the test instead of failing it.
  std::future<std::pair<uint32_t, size_t>> copy;
  {
    TNGuardRoot change(LOCK_TYPE_FIBER, LOCK_ROOT_WRITE);
    ASSERT_EQ(0, change.m_iResult);
    // The async policy forces a second thread. A deferred call would not start until get(), and
    // wait_for would never report ready.
    copy = std::async(std::launch::async, [i] {
      std::list<TNCPPortIndex> ports;
      const uint32_t rc = i->GetAllFiberPort(ports);
      return std::make_pair(rc, ports.size());
    });
    // A non-fatal check: after a timeout the block still ends, the guard lets go of the lock, and
    // get() below can collect the late result.
    EXPECT_EQ(std::future_status::ready, copy.wait_for(std::chrono::seconds(30)))
        << "the port list waited for the fibre change lock";
  }
  const auto [rc, count] = copy.get();
  EXPECT_EQ(0u, rc);
  // One fibre with two different ends gives two ports.
  EXPECT_EQ(2u, count);
  pSDHDataManager->LoadRecords({}, {});
}

class FiberIFDbTest : public ::testing::TestWithParam<std::string> {
 protected:
  // Supplies the words "Shelf" and "Port" that the expected end names are built from. The resource
  // manager is initialised before the file is added to it.
  static void SetUpTestSuite() {
    tolva_test::WriteFile(s_dir.File("lw.res"), "ShelfName=Shelf\nPORT=Port\n");
    ZetoInitResMgr();
    ASSERT_EQ(1, ZetoAddResFileWithAbsolute(s_dir.File("lw.res").c_str()));
  }
  void SetUp() override {
    if (lwtest::LoadBackend(GetParam()) == nullptr) return;
    ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
    // Both tables are emptied before each test, so row counts and the row of fibre 9 do not depend
    // on what ran earlier.
    for (const char* t : {"tFiber", "tbl_FiberID2Names"}) Exec(std::string("delete from InventoryDB..") + t);
    m_if = Fetch();
    ASSERT_NE(nullptr, m_if);
  }
  // Returns the first column of the first row. Without a row it returns -1, which no count(*) can
  // yield, so a failed query is not mistaken for an empty table.
  static long Count(const std::string& sql) {
    dao::CSqlSession s("InventoryDB");
    dao::CExecResult r;
    EXPECT_TRUE(s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, sql, dao::no_param, r).IsOK()) << sql;
    return r.FetchNextRow() ? std::stol(r.GetValue(0).AsText()) : -1;
  }
  // Shelf and slot are fixed, so entries differ by element and port only; the command-line name
  // follows the port, "cli-3" for port 3.
  static ID2NameIndex Port(long ne, long port, const std::string& name) {
    ID2NameIndex i;
    i.m_neID = ne;
    i.m_shelfID = 1;
    i.m_slotID = 2;
    i.m_portID = port;
    i.m_cliName = "cli-" + std::to_string(port);
    i.m_name = name;
    return i;
  }

  static tolva_test::TempDir s_dir;
  TEFiberIF* m_if = nullptr;
};
tolva_test::TempDir FiberIFDbTest::s_dir;

TEST_P(FiberIFDbTest, PortNamesGoToTheNameTableButNotWhileExiting) {
  EXPECT_EQ(0u, m_if->ModifyPortName({}));
  ASSERT_EQ(0u, m_if->ModifyPortName({Port(0x300001, 1, "p1"), Port(0x300001, 2, "p2")}));
  EXPECT_EQ(2, Count("select count(*) from InventoryDB..tbl_FiberID2Names"));

  // The flag belongs to the whole process, so it has to be reset before the test goes on. The
  // check in between is an EXPECT because an ASSERT would leave the function with the flag still
  // set.
  ZetoSetExitFlag();
  EXPECT_EQ(FIBER_ERR_DB, m_if->ModifyPortName({Port(0x300001, 3, "p3")}));
  ZetoResetExitFlag();
  EXPECT_EQ(2, Count("select count(*) from InventoryDB..tbl_FiberID2Names"));
}

TEST_P(FiberIFDbTest, EndNames) {
  struct Case {
    const char* what;
    long ne;
    int shelf;
    long slot;
    int subSlot;
    long port;
    const char* board;
    const char* subBoard;
    const char* portName;
    const char* want;
  };
  // Fibre 9's row names its source board "db-board" and source port
  // "db-port"; its sink port has no stored name.
  TELinkweave row = Fiber(9, 0x300001, 2, 0x300002, 2);
  row.m_strSrcSlotName = "db-board";
  row.m_strSrcPortName = "db-port";
  ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(row));
  // A label runs shelf, slot board, sub-slot, sub-board, port number, then the port name in
  // brackets; a part whose id is -1 is left out. The bits above the low 16 of the port id choose
  // how much of it is shown: 0x30105 has 3 there and gives 0x0105, or 261, while 0x20105 has 2 and
  // gives 0x05, or 5. Without a port name the bracket holds the "Port" text and the number.
  for (const Case& c : std::vector<Case>{
           {"example", 0x300000, 1, 3, -1, 2, "3-board", "", "", "Shelf1-3-board-2(Port-2)"},
           {"below the NM range", 0x2FFFFF, 1, 3, -1, 2, "3-board", "", "", "--"},
           {"no slot", 0x300000, 1, -1, -1, 2, "", "", "", "Shelf1-2(Port-2)"},
           {"no shelf", 0x300000, -1, 3, -1, 2, "3-board", "", "", "3-board-2(Port-2)"},
           {"board without slot prefix", 0x300000, 1, 3, -1, 2, "board", "", "", "Shelf1-3-board-2(Port-2)"},
           {"sub-board and port name", 0x300000, 1, 3, 1, 0x1000004, "3-board", "sub", "eth",
            "Shelf1-3-board-1-sub-4(eth)"},
           {"kind 3 keeps 16 bits", 0x300000, 1, 3, -1, 0x30105, "3-board", "", "x", "Shelf1-3-board-261(x)"},
           {"other kinds keep 8 bits", 0x300000, 1, 3, -1, 0x20105, "3-board", "", "x", "Shelf1-3-board-5(x)"},
       }) {
    TELinkweave f = Fiber(1, c.ne, c.port, c.ne, c.port);
    f.m_strDN = "";
    f.m_iSrcShelfID = c.shelf;
    f.m_llSrcSlotID = c.slot;
    f.m_iSrcSubSlotID = c.subSlot;
    f.m_strSrcSlotName = c.board;
    f.m_strSrcSubSlotName = c.subBoard;
    f.m_strSrcPortName = c.portName;
    // Only the source end is compared, since the cases fill in only source fields.
    EXPECT_EQ(c.want, m_if->GetFiberEndNames(f).first) << c.what;
  }

  // Names missing from the record are read from the fibre's row by its DN.
  TELinkweave f = row;
  f.m_iSrcShelfID = 1;
  f.m_llSrcSlotID = 3;
  f.m_iSnkShelfID = 1;
  f.m_llSnkSlotID = 3;
  f.m_strSrcSlotName.clear();
  f.m_strSrcPortName.clear();
  f.m_strSnkSlotName.clear();
  f.m_strSnkPortName.clear();
  auto names = m_if->GetFiberEndNames(f);
  // The stored board name is used as it stands: slot 3 is not put in front of it, unlike the
  // record's own "board" in the table above, which becomes "3-board".
  EXPECT_EQ("Shelf1-db-board-2(db-port)", names.first);
  // An empty board name with a valid slot keeps its place, hence the two dashes; with slot -1 the
  // place itself goes and the label is "Shelf1-2(Port-2)".
  EXPECT_EQ("Shelf1--2(Port-2)", names.second);
  // Without a row the database gives nothing and the texts fall back.
  f.m_strDN = "dn-none";
  EXPECT_EQ("Shelf1--2(Port-2)", m_if->GetFiberEndNames(f).first);
}

// Each TEST_P above runs once per name returned here; SetUp passes that name to LoadBackend
// through GetParam.
INSTANTIATE_TEST_SUITE_P(Backends, FiberIFDbTest, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
