// The sample network loads on a fresh install and reads back through the
// interfaces; faulty files load nothing; the loader command; links, alarms,
// trails and record deletion, on both back ends.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "AlarmCommonIF.h"
#include "CEmfCommDBEngine.h"
#include "FiberInventAccessIF.h"
#include "HostInvStore.h"
#include "HostModsTestEnv.h"
#include "LinkInventAccessIF.h"
#include "NSUN_INVCOREMgr.h"
#include "TNInvtDataLayerIF.h"
#include "TNMDBI.h"
#include "udao.h"

namespace {

// LoadSample and the loader command read this same file, and MakeRunInstall links its directory
// into the install, so one NE count, 28, holds for all three ways of loading.
std::string SamplePath() { return tolva_test::SourceDir() + "/package/etc/sample/sample-network.json"; }

// The fixture brings no network of its own: a test that needs the sample loads it in-process, by
// the loader command or by the first-start script. Several tests count rows from zero, so they
// rely on starting with an empty inventory.
class NetworkTest : public HostModsBackendTest {
 protected:
  // Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper, not
  // the test that called it. The 28 must follow the sample file, as must the "28 NEs" texts that
  // the command and script tests look for.
  void LoadSample() {
    long nes = 0;
    std::string error;
    ASSERT_EQ(0, ns_hostinv::LoadNetworkFile(SamplePath(), nes, error)) << error;
    ASSERT_EQ(28, nes);
  }
  // The loader and the sample under `prefix` as scripts/run lays them out
  // (bin/, etc/sample/).
  void MakeRunInstall(const std::string& prefix) {
    // The directories have to exist before the links are made in them. symlink() fails on a name
    // that is already there, so this helper can run only once for a given prefix.
    ASSERT_EQ(0, ::system(("mkdir -p " + prefix + "/bin " + prefix + "/etc").c_str()));
    // A link rather than a copy, so that a test can take the loader out of the install with
    // unlink() and leave the built program in place.
    ASSERT_EQ(0, ::symlink(tolva_test::BinaryPath("tolva-invload").c_str(), (prefix + "/bin/tolva-invload").c_str()));
    ASSERT_EQ(0,
              ::symlink((tolva_test::SourceDir() + "/package/etc/sample").c_str(), (prefix + "/etc/sample").c_str()));
  }
  // The first-start script of the run command on that install: its exit
  // status and output.
  std::pair<int, std::string> FirstStart(const std::string& prefix) {
    // Started through bash, so the script needs no execute permission. APP_CONF_FILE points it at
    // the deployment file of this test, which lets the test see through its own interfaces what
    // the script loaded. EXPECT is used because ASSERT cannot stand in a function that returns a
    // value.
    tolva_test::ChildProcess p;
    std::string log = m_dir.File("first-start.log");
    EXPECT_TRUE(p.Start({"bash", tolva_test::SourceDir() + "/scripts/load-sample-network", prefix},
                        {"APP_CONF_FILE=" + ConfFile()}, log));
    int status = p.Wait(60000);
    return std::make_pair(status, tolva_test::ReadFile(log));
  }
};

TEST_P(NetworkTest, SampleNetworkLoadsAndReadsBackThroughTheInterfaces) {
  // Starts at -1 so that a CountNEs that reports success without setting the count cannot pass for
  // an empty inventory.
  long count = -1;
  ASSERT_EQ(0, ns_hostinv::CountNEs(count));
  ASSERT_EQ(0, count) << "a fresh install holds no NEs";
  LoadSample();

  auto* fia = Interface<FiberInventAccessIF>("FiberInventAccess", "FiberInventAccessIF", 0x2010108);
  ASSERT_NE(nullptr, fia);
  std::list<unsigned long> ids;
  // Both bounds are included: 0x300001 to 0x30000A makes the ten ids counted below.
  for (unsigned long id = 0x300001; id <= 0x30000A; ++id) ids.push_back(id);
  std::list<TNNEInfo> nes;
  ASSERT_EQ(0u, fia->GetNeInfo(ids, nes));
  ASSERT_EQ(10u, nes.size());
  EXPECT_EQ("ADM-Arden", nes.front().m_strName);
  std::list<TNCPInfo> boards;
  ASSERT_EQ(0u, fia->GetCircuitPackInfo({0x300101}, boards));
  EXPECT_EQ(3u, boards.size());
  std::list<TNCPPort> ports;
  ASSERT_EQ(0u, fia->GetPortList(TNCircuitPack(0, 0x300101, -1, 1, -1), {}, ports, ""));
  ASSERT_EQ(4u, ports.size());
  // GE1 ends link ptn-11 yet is free here: the fibre module, which makes the
  // link its fibre, marks the port used (a port the inventory calls used
  // takes no fibre).
  EXPECT_EQ("GE1", ports.front().m_index.m_strCliName);
  EXPECT_EQ(0, ports.front().m_usUseState);
  EXPECT_EQ(0, ports.back().m_usUseState);
  std::list<TNONEInfo> ones;
  ASSERT_EQ(0u, fia->GetONEAttribList({0x3E0001, 0x3E0002}, ones));
  ASSERT_EQ(2u, ones.size());
  EXPECT_EQ(2u, ones.front().m_lstNeID.size());

  auto* lia = Interface<LinkInventAccessIF>("linkmgr", "LinkInventAccessIF", 0x8010188);
  ASSERT_NE(nullptr, lia);
  unsigned long long linkID = 0;
  // The text key "LINK=18" gives the number 18, which the next read uses. An id in the same form
  // that no link has, 999, gets its own error code further down.
  ASSERT_EQ(0u, lia->GetLinkInternalID("LINK=18", linkID));
  EXPECT_EQ(18u, linkID);
  ns_utilmib::CLinkMgrModel link;
  ASSERT_EQ(0u, lia->GetLinkInfo(linkID, link));
  EXPECT_EQ("otn-north-south", link.m_strLinkName);
  EXPECT_EQ(0x3E0001u, link.m_srcPort.m_ulOneID);
  EXPECT_EQ(0x300311u, link.m_dstPort.m_ulNeID);
  EXPECT_EQ(LIA_ERR_LINK_NOT_FOUND, lia->GetLinkInternalID("LINK=999", linkID));
  std::vector<unsigned long long> onBoard;
  ASSERT_EQ(0u, lia->GetLinkIDsByBoard(0x300001, -1, 1, -1, onBoard));
  EXPECT_EQ((std::vector<unsigned long long>{1}), onBoard);

  auto* alarms = Interface<AlarmCommonIF>("invcore", "AlarmCommonIF", 0x02010108);
  ASSERT_NE(nullptr, alarms);
  // Fibre 3 answers its level, 2. Fibre 4 shows that no alarm level is an ordinary 0 and not an
  // error.
  EXPECT_EQ(2, alarms->GetAlarmLevel(3, ALARM_OBJ_FIBER));
  EXPECT_EQ(0, alarms->GetAlarmLevel(4, ALARM_OBJ_FIBER));
  int state = -1, time = -1;
  ASSERT_EQ(0u, alarms->GetFiberAlarm(12, state, time));
  EXPECT_EQ(1, state);
  EXPECT_EQ(1798765200, time);
  // Many fibres in one read answer as one read each; one without an alarm
  // is left out.
  std::map<int, std::pair<int, int>> many;
  ASSERT_EQ(0u, alarms->GetFiberAlarms({3, 4, 12, 999}, many));
  // The single read is the yardstick for the list read. For 999 the single read succeeds and sets
  // both values to 0, while the list read has no entry, so a missing entry is compared as 0 and 0.
  // The -1 start values expose an output that was left unset.
  for (int id : {3, 4, 12, 999}) {
    int one = -1, at = -1;
    ASSERT_EQ(0u, alarms->GetFiberAlarm(id, one, at));
    auto it = many.find(id);
    EXPECT_EQ(one, it != many.end() ? it->second.first : 0) << id;
    EXPECT_EQ(at, it != many.end() ? it->second.second : 0) << id;
  }
  // at() is used and not operator[], which would add an empty entry for a missing fibre and so
  // change the map under test.
  EXPECT_EQ(std::make_pair(1, 1798765200), many.at(12));
  EXPECT_EQ(0u, many.count(999));

  auto* dl = Interface<TNInvtDataLayerIF>("tn_invtdatalayer", "TNInvtDataLayerIF", 0x02010108);
  ASSERT_NE(nullptr, dl);
  std::list<std::pair<unsigned long, unsigned long>> optical;
  ASSERT_EQ(0u, dl->GetOpticalNEList(optical));
  EXPECT_EQ(4u, optical.size());
  std::list<ns_utilmib::TNOneCPKey> oneBoards;
  ASSERT_EQ(0u, dl->GetOneShelfSlotList(0x3E0001, 0, oneBoards));
  ASSERT_EQ(4u, oneBoards.size());
  // The shelf stands above the 16 bits of the slot: 2 * 65536 + 2 = 131074. Slots fit below it,
  // since the loader takes none over 65535.
  EXPECT_EQ((2UL << 16) | 2, oneBoards.back().m_ulBigSlotID);  // shelf 2, slot 2
  oneBoards.clear();
  // With 0 as the NE the call above gave all four boards of the ONE; naming one of its NEs narrows
  // the answer to two. The list is emptied first so that the count is that of this call alone.
  ASSERT_EQ(0u, dl->GetOneShelfSlotList(0x3E0001, 0x300301, oneBoards));
  EXPECT_EQ(2u, oneBoards.size());
  EXPECT_EQ(TNIDL_ERR_ONE_NOT_FOUND, dl->GetOneShelfSlotList(0x3E0009, 0, oneBoards));
  ns_utilmib::TELinkweave f1, f5;
  f1.m_iFiberID = 1;
  f5.m_iFiberID = 5;
  std::map<std::string, std::string> cache;
  std::map<ns_utilmib::TELinkweave, std::list<ns_utilmib::TETrailPrgp>> trails;
  // Asks for two fibres of which only fibre 1 carries a trail: the result has one entry, and the
  // text cached for fibre 5 is empty.
  ASSERT_EQ(0u, dl->GetTrailPrgpByFiberList("sdh", "vc4", 0, 0, {f1, f5}, cache, trails));
  ASSERT_EQ(1u, trails.size());
  EXPECT_EQ("VC4-Arden-Calder", trails[f1].front().m_strTrailName);
  EXPECT_EQ("9001", cache["fiber:1"]);
  EXPECT_EQ("", cache["fiber:5"]);

  // Loading again changes nothing.
  LoadSample();
  // The second load replaces or keeps what is there: the count stays 28 and does not become 56.
  ASSERT_EQ(0, ns_hostinv::CountNEs(count));
  EXPECT_EQ(28, count);
}

// Runs each text through the loader in turn on the same inventory and counts only at the end, so a
// single case that left an NE behind fails the test.
TEST_P(NetworkTest, FaultyFilesLoadNothing) {
  // Each case pairs a text with a fragment of the expected reason, so the rest of the message may
  // change. JSON has no hexadecimal, hence the decimal ids: 3145729 is 0x300001, a good NE id, and
  // 4063232 is 0x3E0000, just below the sample's first ONE id. Subnet 102 "appears twice" although
  // listed once, because the root submap S102 already has that number. In the parent case 6 does
  // exist, but only after 5, which names it.
  struct Case {
    const char* json;
    const char* reason;
  } cases[] = {
      {"{", "not valid JSON"},
      {"[]", "one JSON object"},
      {R"({"nes": [{"neID": 3145729, "name": "a", "type": "nope"}]})", "\"nope\" is not in \"neTypes\""},
      {R"({"neTypes": {"t": {}}, "nes": [{"neID": 12, "name": "a", "type": "t"}]})", "12 is not an NE id"},
      {R"({"neTypes": {"t": {}}, "nes": [{"neID": 3145729, "name": "a", "type": "t"},
                                          {"neID": 3145729, "name": "b", "type": "t"}]})",
       "appears twice"},
      {R"({"neTypes": {"t": {"boards": [{"slot": 0, "name": "x"}]}}, "nes": [{"neID": 3145729, "name": "a", "type": "t"}]})",
       "\"slot\" must be 1 to 65535"},
      {R"({"neTypes": {"t": {}}, "nes": [{"neID": 3145729, "name": "a", "type": "t"}],
           "links": [{"linkID": 1, "name": "l", "src": {"neID": 3145729, "slot": 1, "port": 1},
                      "snk": {"neID": 3145729, "slot": 1, "port": 2}}]})",
       "does not have"},
      {R"({"ones": [{"oneID": 4063232, "name": "idle"}]})", "not a usable ONE id"},
      {R"({"neTypes": {"t": {}}, "nes": [{"neID": 3145729, "name": 5, "type": "t"}]})", "must be a text"},
      {R"({"subnets": [{"subnetID": 102, "name": "r"}]})", "appears twice"},
      {R"({"subnets": [{"subnetID": 5, "name": "a", "parentID": 6}, {"subnetID": 6, "name": "b"}]})",
       "listed before it"},
      {R"({"subnets": [{"subnetID": 5, "name": "a/b"}]})", "without"},
      {R"({"subnets": [{"subnetID": 5, "name": "a", "nes": [3145729]}]})", "not an NE of the file"},
      {R"({"neTypes": {"t": {}}, "nes": [{"neID": 3145729, "name": "a", "type": "t"}],
           "subnets": [{"subnetID": 5, "name": "a", "nes": [3145729]}, {"subnetID": 6, "name": "b", "nes": [3145729]}]})",
       "origin in two subnets"},
      {R"({"neTypes": {"t": {}}, "nes": [{"neID": 3145729, "name": "a", "type": "t"}],
           "subnets": [{"subnetID": 5, "name": "a", "nes": [3145729], "shows": [3145729]}]})",
       "listed twice"},
  };
  for (const auto& c : cases) {
    // Set to -1 for each case, so the 0 expected below must have been written by the failing load.
    // The error text is new each time too, so an earlier reason cannot satisfy a later case.
    long nes = -1;
    std::string error;
    EXPECT_EQ(static_cast<int>(ns_hostinv::HOSTINV_ERR_FILE), ns_hostinv::LoadNetworkText(c.json, nes, error));
    EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    EXPECT_EQ(0, nes);
  }
  // Several cases hold a valid NE ahead of the fault; a count of 0 shows that such an NE is not
  // kept either.
  long count = -1;
  ASSERT_EQ(0, ns_hostinv::CountNEs(count));
  EXPECT_EQ(0, count);
  long nes = 0;
  std::string error;
  // A file that cannot be opened fails with a reason of its own, apart from the faults found in a
  // text.
  EXPECT_NE(0, ns_hostinv::LoadNetworkFile(m_dir.File("missing.json"), nes, error));
  EXPECT_NE(std::string::npos, error.find("cannot read"));
}

TEST_P(NetworkTest, SubnetsGoToTheTopologyTables) {
  LoadSample();
  LoadSample();  // loading again changes nothing
  CEmfCommDBEngine* topo = CEmfCommDBEngine::Instance(CEmfCommDBEngine::GetModuleName());
  std::list<NodeStruct> nodes;
  std::list<SubmapStruct> subs;
  ASSERT_EQ(0, topo->GetALLChildsByParentSubmapIDRecursive(COMMDB_ROOT_SUBMAP, nodes, subs));
  std::string ids;
  // Puts id, parent, label and order into one text, so that a single comparison checks them all.
  // The order goes level by level: the four submaps under S102 come first, and S203, a child of
  // S202, comes last.
  for (const auto& s : subs) ids += s.strSubmapID + "<" + s.strParentSubmapID + " " + s.strLabel + ";";
  EXPECT_EQ("S201<S102 SDH-Ring;S202<S102 PTN-Metro;S204<S102 Microwave;S205<S102 WDM-Core;S203<S202 PTN-Access;", ids);
  // 28 origin nodes and one extra for the NE shown in a second submap make 29.
  EXPECT_EQ(29u, nodes.size()) << "one origin node per NE and PTN-Kelso shown in the ring";
  nodes.clear();
  // The value returned here is the number of nodes, 2, and not a status as in the recursive read
  // above. The key holds the NE id in decimal: 0x300101 is "NE=3145985".
  ASSERT_EQ(2, topo->GetNodesByFDN({"NE=" + std::to_string(0x300101)}, nodes));
  EXPECT_EQ("S201", nodes.front().strParentSubmapID);
  // An NE may have nodes in several submaps, but one is its origin. Here the node in S201 is the
  // extra showing ("0") and the one in S202 the origin ("1").
  EXPECT_EQ("0", nodes.front().mapProperty["Origin"]);
  EXPECT_EQ("S202", nodes.back().strParentSubmapID);
  EXPECT_EQ("1", nodes.back().mapProperty["Origin"]);
  EXPECT_EQ("PTN-Kelso", nodes.back().strLabel);
  nodes.clear();
  ASSERT_EQ(1, topo->GetNodesByFDN({"NE=" + std::to_string(0x300009)}, nodes));
  EXPECT_EQ("S102", nodes.front().strParentSubmapID) << "an NE no subnet names is in the root";
  nodes.clear();
  subs.clear();
  ASSERT_EQ(0, topo->GetALLChildsByParentSubmapIDRecursive("S202", nodes, subs));
  EXPECT_EQ(8u, nodes.size());
  ASSERT_EQ(1u, subs.size());
  // The parent list of a submap runs from the root down to its direct parent, so S203 has S102 and
  // then S202.
  EXPECT_EQ((std::list<std::string>{"S102", "S202"}), subs.front().lstParentSubmapID);
}

TEST_P(NetworkTest, LoaderCommandLoadsOnFirstStartOnly) {
  // Runs the built loader as a process of its own, with the deployment file of this test, and
  // returns its exit status with its output. The arguments under test follow --conf.
  auto run = [&](const std::vector<std::string>& args) {
    tolva_test::ChildProcess p;
    std::vector<std::string> argv = {tolva_test::BinaryPath("tolva-invload"), "--conf", ConfFile()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string log = m_dir.File("invload.log");
    EXPECT_TRUE(p.Start(argv, {}, log));
    int status = p.Wait(60000);
    return std::make_pair(status, tolva_test::ReadFile(log));
  };
  auto first = run({"--if-empty", SamplePath()});
  EXPECT_EQ(0, first.first) << first.second;
  EXPECT_NE(std::string::npos, first.second.find("loaded 28 NEs")) << first.second;
  // The first run filled the inventory, so --if-empty now makes the loader leave it alone. That
  // still counts as success, with exit status 0, or a later start would look failed.
  auto second = run({"--if-empty", SamplePath()});
  EXPECT_EQ(0, second.first) << second.second;
  EXPECT_NE(std::string::npos, second.second.find("already holds 28 NEs")) << second.second;
  // Given without --if-empty, since the inventory is no longer empty and the loader has to get as
  // far as opening the file.
  auto bad = run({m_dir.File("missing.json")});
  EXPECT_EQ(1, bad.first);
  EXPECT_NE(std::string::npos, bad.second.find("cannot read")) << bad.second;
  // Without a file name the arguments are wrong, which has its own exit status, 2, apart from the
  // 1 of a failed load.
  EXPECT_EQ(2, run({}).first);
}

// The first-start script of the run command, on an install laid out as
// scripts/run lays it: bin/, lib/, etc/sample/ under one prefix.
TEST_P(NetworkTest, RunCommandLoadsTheSampleOnFirstStartOnly) {
  const std::string prefix = m_dir.File("install");
  MakeRunInstall(prefix);
  // A failed ASSERT in MakeRunInstall ends only that helper, so the test has to stop itself here.
  if (HasFatalFailure()) return;
  auto run = [&] { return FirstStart(prefix); };
  auto first = run();
  EXPECT_EQ(0, first.first) << first.second;
  EXPECT_NE(std::string::npos, first.second.find("loaded 28 NEs")) << first.second;
  auto* fia = Interface<FiberInventAccessIF>("FiberInventAccess", "FiberInventAccessIF", 0x2010108);
  ASSERT_NE(nullptr, fia);
  std::list<TNNEInfo> nes;
  ASSERT_EQ(0u, fia->GetNeInfo({0x300201, 0x300301}, nes));
  ASSERT_EQ(2u, nes.size());
  EXPECT_EQ("MW-Selby", nes.front().m_strName);
  EXPECT_EQ("ONE-North-shelf1", nes.back().m_strName);
  auto again = run();
  EXPECT_EQ(0, again.first) << again.second;
  EXPECT_NE(std::string::npos, again.second.find("already holds")) << again.second;
  // An install without the loader starts without a sample.
  ASSERT_EQ(0, ::unlink((prefix + "/bin/tolva-invload").c_str()));
  auto none = run();
  EXPECT_EQ(0, none.first);
  EXPECT_NE(std::string::npos, none.second.find("nothing loaded")) << none.second;
}

// A load that fails part-way (the server refuses the links, written after
// the NEs, boards and ports) leaves an empty inventory and no mark of a
// loaded sample, so that the next first start loads it again.
TEST_P(NetworkTest, AFailedLoadLeavesNothingAndTheNextStartLoadsAgain) {
  const std::string prefix = m_dir.File("install");
  MakeRunInstall(prefix);
  if (HasFatalFailure()) return;
  // The script's mark of a loaded sample: it must be absent after the failed load and present
  // after the good one.
  const std::string pending = prefix + "/var/db/sample-links.pending";
  auto run = [&] { return FirstStart(prefix); };
  // Counts the rows of a table directly, as CountNEs would not show leftover boards, ports or
  // links. The result stays -1 when no row comes back, so a failed query is never taken for an
  // empty table.
  auto rows = [](const char* db, const char* table) {
    dao::CSqlSession s(db);
    dao::CExecResult r;
    long n = -1;
    dao::CExecStatus st = s.ExecSql_OnlyForFrame("NetworkTest::Count", dao::SQL_TYPE_SELECT,
                                                 std::string("select count(*) from ") + db + ".." + table,
                                                 dao::no_param, r);
    EXPECT_TRUE(st.IsOK()) << table << ": " << st.GetErrMsg();
    if (r.FetchNextRow()) r >> n;
    return n;
  };
  std::string error;
  ASSERT_TRUE(RefuseInserts("tbl_HostLink", true, error)) << error;
  auto failed = run();
  // Lifted straight after the run and before its results are checked, because the second start
  // further down has to be able to write the links.
  ASSERT_TRUE(RefuseInserts("tbl_HostLink", false, error)) << error;
  EXPECT_NE(0, failed.first) << failed.second;
  EXPECT_NE(std::string::npos, failed.second.find("writing the inventory tables failed")) << failed.second;
  EXPECT_NE(0, ::access(pending.c_str(), F_OK)) << "no mark of a loaded sample";
  // Covers the tables written before the links as well: rows left there would make the next first
  // start find the inventory filled and skip the load.
  for (const char* t : {"tbl_HostONE", "tbl_HostNE", "tbl_HostBoard", "tbl_HostPort", "tbl_HostLink"})
    EXPECT_EQ(0, rows("InventoryDB", t)) << t;

  auto again = run();
  EXPECT_EQ(0, again.first) << again.second;
  EXPECT_NE(std::string::npos, again.second.find("loaded 28 NEs")) << again.second;
  EXPECT_EQ(0, ::access(pending.c_str(), F_OK));
  EXPECT_EQ(28, rows("InventoryDB", "tbl_HostNE"));
}

TEST_P(NetworkTest, LinkStylesAndDeletion) {
  LoadSample();
  auto* lia = Interface<LinkInventAccessIF>("linkmgr", "LinkInventAccessIF", 0x8010188);
  ASSERT_NE(nullptr, lia);
  // Link 999 does not exist, yet the call succeeds and styles the other two. Of the values passed,
  // 3 is read back as the line style and 2 as the line width; the last link keeps style 0.
  ASSERT_EQ(0u, lia->SetLinkStyle(1, {0}, 3, 2, 1, {1, 2, 999}, nullptr, nullptr));
  std::list<ns_hostinv::HostLink> links;
  ASSERT_EQ(0, ns_hostinv::GetLinks(links));
  ASSERT_EQ(18u, links.size());
  EXPECT_EQ(3, links.front().lineStyle);
  EXPECT_EQ(2, links.front().lineWidth);
  EXPECT_EQ(0, links.back().lineStyle);
  // The unknown id is passed over here too: 18 links less the two that exist leaves 16.
  ASSERT_EQ(0u, lia->DeleteLinksByIDs({1, 2, 999}));
  links.clear();
  ASSERT_EQ(0, ns_hostinv::GetLinks(links));
  EXPECT_EQ(16u, links.size());
}

// Needs no sample: the states are worked out from the arguments, and the fibre records are made by
// the test itself.
TEST_P(NetworkTest, AlarmColoursStatesAndFibreRecords) {
  auto* a = Interface<AlarmCommonIF>("invcore", "AlarmCommonIF", 0x02010108);
  ASSERT_NE(nullptr, a);
  // Four times -1 gives -1 and four times 0 gives 0. The mixed case 3, 0, 2, 4 gives 2, the lowest
  // level above 0, so a 0 at one place does not hide an alarm at another.
  EXPECT_EQ(-1, a->GetFiberColor(1, 2, -1, -1, -1, -1));
  EXPECT_EQ(0, a->GetFiberColor(1, 2, 0, 0, 0, 0));
  EXPECT_EQ(2, a->GetFiberColor(1, 2, 3, 0, 2, 4));
  EXPECT_EQ(0, a->GetSingleEndLinkState(0x300001, 1, 0));
  EXPECT_EQ(1, a->GetSingleEndLinkState(0x300001, 2, 0));
  EXPECT_EQ(-1, a->GetSingleEndLinkState(0x300001, 0, 0));
  // Combines the ends by the single-end values above, where 1 answers 0, 2 answers 1 and 0 answers
  // -1. One end at 2 is enough to give 1, both ends at 1 give 0, and an end at 0 beside a good one
  // gives -1.
  EXPECT_EQ(1, a->GetTwoEndLinkState(0x300001, 0x300002, 1, 0, 2, 0));
  EXPECT_EQ(0, a->GetTwoEndLinkState(0x300001, 0x300002, 1, 0, 1, 0));
  EXPECT_EQ(-1, a->GetTwoEndLinkState(0x300001, 0x300002, 1, 0, 0, 0));
  // Only the low part of the second value comes back: 0x105 gives 5. With 0 as the first argument
  // the answer is -1 whatever the state 5 says.
  EXPECT_EQ(5, a->GetPollState(1, 0x105));
  EXPECT_EQ(-1, a->GetPollState(0, 5));
  EXPECT_EQ(0u, a->RefreshColorByFiberID({1, 3}));

  std::string text;
  EXPECT_NE(0, NSUN_INVCOREMgr::GetFiberUUIDByFiberId(7, text));
  ASSERT_EQ(0, NSUN_INVCOREMgr::AddFiberUUIDByFiberId(7, "5f0c-uuid"));
  // Adding for a fibre that already has a UUID replaces it and is no error, as the read below
  // shows.
  ASSERT_EQ(0, NSUN_INVCOREMgr::AddFiberUUIDByFiberId(7, "6a1d-uuid"));
  ASSERT_EQ(0, NSUN_INVCOREMgr::GetFiberUUIDByFiberId(7, text));
  EXPECT_EQ("6a1d-uuid", text);
  // Fibre id 0 is refused for a UUID, and a name given to it is not kept: the read after the
  // update finds nothing.
  EXPECT_NE(0, NSUN_INVCOREMgr::AddFiberUUIDByFiberId(0, "x"));
  NSUN_INVCOREMgr::UpdateFiberNameById(0, "nobody");
  EXPECT_NE(0, NSUN_INVCOREMgr::GetFiberNameById(0, text));
  NSUN_INVCOREMgr::UpdateFiberNameById(7, "f7");
  ASSERT_EQ(0, NSUN_INVCOREMgr::GetFiberNameById(7, text));
  EXPECT_EQ("f7", text);

  // The change event's parameter keeps one record per fibre in id order and
  // goes away with its last reference.
  auto* p = new NSUN_INVCOREMgr::TNFiberChangeEventParam(NSUN_INVCOREMgr::TNFiberChangeEventParam::FIBER_DELETED);
  NSUN_INVCOREMgr::TNFiberChangeRecord r;
  r.m_iFiberID = 9;
  r.m_iLevel = 12289;
  r.m_strName = "f9";
  p->AddFiber(r);
  // An id alone makes a record with default values, such as the link state -1 checked below. Id 9
  // is added after its full record on purpose, to show that the bare id does not overwrite it.
  p->AddFiberID(4);
  p->AddFiberID(9);
  EXPECT_EQ((std::set<int>{4, 9}), p->m_setFiberID);
  ASSERT_EQ(2u, p->m_mapRecords.size());
  // The map is ordered by fibre id, so its first record is that of fibre 4 although fibre 9 was
  // added first.
  EXPECT_EQ(-1, p->m_mapRecords.begin()->second.m_iLinkState);
  EXPECT_EQ("f9", p->m_mapRecords[9].m_strName) << "a bare id keeps the full record";
  // The object is counted by reference and frees itself: Release answers true when the last
  // reference goes. There is therefore no delete here, and p must not be used afterwards.
  p->AddRef(1);
  EXPECT_TRUE(p->Release(1));
}

TEST_P(NetworkTest, RecordDeletionById) {
  LoadSample();
  ns_invtdatalayer::TNMDBI db;
  ASSERT_EQ(0, db.CheckDBConnection());
  EXPECT_EQ(0, db.DeleteRecordByIDlist("InventoryDB..tbl_HostTrail", "fiberID", std::list<int>{1, 2}));
  // The same ids again find nothing, which is told apart from both success and a bad name. An
  // empty id list gets the same answer and deletes nothing.
  EXPECT_EQ(ns_invtdatalayer::TNMDBI_NO_RECORD,
            db.DeleteRecordByIDlist("InventoryDB..tbl_HostTrail", "fiberID", std::list<int>{1, 2}));
  EXPECT_EQ(ns_invtdatalayer::TNMDBI_NO_RECORD,
            db.DeleteRecordByIDlist("InventoryDB..tbl_HostTrail", "fiberID", std::list<int>{}));
  // The table may be named with or without its database. Fibre 10 goes this way so that the final
  // read covers both delete calls.
  EXPECT_EQ(0, db.DeleteRecordByID("tbl_HostTrail", "fiberID", 10));
  // Table and column names become part of the statement itself, so anything beyond a plain name,
  // in either place, is turned down with TNMDBI_BAD_NAME.
  EXPECT_EQ(ns_invtdatalayer::TNMDBI_BAD_NAME, db.DeleteRecordByID("tbl_HostTrail; drop table x", "fiberID", 1));
  EXPECT_EQ(ns_invtdatalayer::TNMDBI_BAD_NAME, db.DeleteRecordByID("tbl_HostTrail", "1=1 or fiberID", 1));
  std::list<ns_hostinv::HostTrail> left;
  ASSERT_EQ(0, ns_hostinv::GetTrailsOfFibers({1, 2, 10}, left));
  EXPECT_TRUE(left.empty());
}

// A TEST_P case runs only once it is instantiated with parameters; this line does so for both back
// ends, and it has to name the fixture.
HOSTMODS_BOTH_BACKENDS(NetworkTest);

}  // namespace
