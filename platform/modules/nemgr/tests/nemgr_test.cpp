// The NE-manager module's proxies answer from its tables, on both back ends;
// the network file it starts with is stored whole or not at all; its NEs'
// login states are mirrored in the NE synchronisation state.
#include <gtest/gtest.h>

#include <algorithm>

#include "DaoSession.h"
#include "LyrexAppProxy4Zeto.h"
#include "ModuleMgr.h"
#include "NESyncroll.h"
#include "NemgrModule.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "lyrexadapterpublic.h"

namespace {

// Runs each test once per database back end, changing the NE and GNE tables through the nemgr
// functions and checking the outcome through the adapter proxies, the table lists or the
// synchronisation state. Calling nemgr::Load again within a test reads the tables back, so what
// holds after it was stored and not just kept in memory. The tests share one process and the
// tables of their back end, so each works with NE ids of its own. SetUp has to point the
// configuration at the back end before a test loads anything, and drops the synchronisation state
// kept from an earlier test.
class Nemgr : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    auto& b = tolva_test::DbBackend::Get(GetParam());
    if (tolva_test::ServiceMissing(b.SkipReason())) return;
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(b.DeployFile()));
    // The synchronisation state of this back end's database.
    NESYNCSTATE::CSyncroll::Destroy();
  }
};

TEST_P(Nemgr, ProxiesAnswerFromTheTables) {
  ModuleObject* m = ModuleMgr::Instance()->FindModule("nemgr");
  ASSERT_NE(nullptr, m);
  ASSERT_EQ(0, nemgr::Load());
  NemgrNe a;
  a.neId = 0x000C0022;
  a.tid = "NE-" + GetParam();
  a.logicId = 7;
  a.devType = 61;
  a.protocolType = 3;
  // The version packs four numbers, one byte each: 5, 36, 1 and 10 give 0x0524010A. The 0x05250000
  // set further down is 5, 37, 0 and 0 in the same layout.
  a.version = (5ull << 24) + (36ull << 16) + (1ull << 8) + 10;
  a.gneId = 0x000C0001;
  a.login = true;
  a.compress = true;
  ASSERT_EQ(0, nemgr::AddNe(a));
  NemgrNe b;
  b.neId = 0x000C0023;
  b.tid = "NE-pre";
  b.preconfig = true;
  ASSERT_EQ(0, nemgr::AddNe(b));
  EXPECT_NE(0, nemgr::AddNe(b));  // the same NE twice
  NemgrGne g;
  g.groupId = 1;
  g.gneId = 0x000C0001;
  g.address = "127.0.0.1";
  g.port = 1400;
  g.commuProtType = 3;
  g.linkTest = true;
  ASSERT_EQ(0, nemgr::AddGne(g));
  ASSERT_EQ(0, m->Init());

  LyrexAppProxy4Zeto* app = LyrexAppProxy4Zeto::Instance();
  ASSERT_NE(nullptr, app);
  unsigned long v = 0, type = 0, id = 0;
  int proto = 0;
  std::string name;
  EXPECT_TRUE(app->IsTENEExist(a.neId));
  EXPECT_FALSE(app->IsTENEExist(0x000C0099));
  EXPECT_TRUE(app->GetNEVersion(v, a.neId));
  EXPECT_EQ(a.version, v);
  // Found by the logic id 7 given above, not by the NE id.
  EXPECT_TRUE(app->GetLogicNEVersion(v, 7));
  EXPECT_TRUE(app->GetNEType(type, a.neId));
  EXPECT_EQ(61u, type);
  EXPECT_TRUE(app->GetNeProtocolType(a.neId, proto));
  EXPECT_EQ(3, proto);
  EXPECT_TRUE(app->GetNEName(a.neId, name));
  EXPECT_EQ(a.tid, name);
  EXPECT_TRUE(app->GetNENeid(a.tid.c_str(), id));
  EXPECT_EQ(a.neId, id);
  EXPECT_TRUE(app->IsPreconfigNE(b.neId));
  EXPECT_FALSE(app->IsPreconfigNE(a.neId));

  TELyrexCommuMgrProxy* commu = TELyrexCommuMgrProxy::Instance();
  ASSERT_NE(nullptr, commu);
  EXPECT_TRUE(commu->IsNeLogin(a.neId));
  EXPECT_TRUE(commu->IsNeSupportCompress(a.neId));
  EXPECT_FALSE(commu->IsNeLogin(b.neId));
  // The logout arrives through the proxy but has to reach the NE's row as well; the reload below
  // would otherwise bring the login back.
  commu->NotifyNeNotLogin(a.neId);
  EXPECT_FALSE(commu->IsNeLogin(a.neId));
  app->SetNEVersion(a.neId, 0x05250000);

  // Both changes were stored: a fresh read keeps them.
  ASSERT_EQ(0, nemgr::Load());
  EXPECT_FALSE(commu->IsNeLogin(a.neId));
  EXPECT_TRUE(app->GetNEVersion(v, a.neId));
  EXPECT_EQ(0x05250000u, v);
  const auto gnes = nemgr::GetGneList();
  // Holds only while this back end's table has no other GNE, so a test that leaves one behind must
  // not run earlier on the same database.
  ASSERT_EQ(1u, gnes.size());
  EXPECT_EQ("127.0.0.1", gnes[0].address);
  EXPECT_EQ(1400, gnes[0].port);
  // Only linkTest is set on this GNE, which gives 2. The GNE of the network file further down sets
  // only recycleTest and gives 4, so the two flags have to keep distinct values.
  EXPECT_EQ(2ul, gnes[0].ControlPara());
}

// Deletion and hand-over remove NEs from the tables, a hand-over all of them
// or none.
TEST_P(Nemgr, DeletionAndHandOverLeaveTheTables) {
  ASSERT_EQ(0, nemgr::Load());
  LyrexAppProxy4Zeto* app = nullptr;
  for (uint32_t id : {0x000D0001u, 0x000D0002u, 0x000D0003u}) {
    NemgrNe ne;
    ne.neId = id;
    ne.tid = "NE-" + std::to_string(id);
    ASSERT_EQ(0, nemgr::AddNe(ne));
  }
  ModuleObject* m = ModuleMgr::Instance()->FindModule("nemgr");
  ASSERT_NE(nullptr, m);
  ASSERT_EQ(0, m->Init());
  app = LyrexAppProxy4Zeto::Instance();
  ASSERT_NE(nullptr, app);
  ASSERT_TRUE(app->IsTENEExist(0x000D0002));

  // One NE of the hand-over is not here: nothing changes.
  EXPECT_EQ(nemgr::ERR_NO_SUCH_NE, nemgr::TransferNe({0x000D0002u, 0x000D0099u}, 3011, 1));
  // The NE that exists stands first in the refused list, so a hand-over that removed NEs one by
  // one would have dropped 0x000D0002 before it met the unknown 0x000D0099. Reloading shows that
  // the stored rows were left alone too.
  ASSERT_EQ(0, nemgr::Load());
  EXPECT_TRUE(app->IsTENEExist(0x000D0002));

  EXPECT_EQ(0, nemgr::TransferNe({0x000D0002u, 0x000D0003u}, 3011, 1));
  EXPECT_FALSE(app->IsTENEExist(0x000D0002));
  EXPECT_EQ(0, nemgr::DeleteNe(0x000D0001));
  // Deleting an NE that is already gone is reported as an error, not passed over as done.
  EXPECT_EQ(nemgr::ERR_NO_SUCH_NE, nemgr::DeleteNe(0x000D0001));
  ASSERT_EQ(0, nemgr::Load());
  for (uint32_t id : {0x000D0001u, 0x000D0002u, 0x000D0003u}) EXPECT_FALSE(app->IsTENEExist(id)) << id;
}

// True only if one item carries both the NE-configuration code and the not-logged-in reason, so an
// NE that is unsynchronised for another reason does not count. An NE without an entry leaves the
// item list empty, for which any_of gives false.
bool HasSyncItem(uint32_t ne) {
  NESYNCSTATE::CUnSyncNE entry;
  NESYNCSTATE::CSyncroll::Instance()->GetUnSyncNeByNeId(ne, entry);
  return std::any_of(entry.m_vecUnSyncItem.begin(), entry.m_vecUnSyncItem.end(), [](const NESYNCSTATE::CUnSyncItem& i) {
    return i.m_itemCode == nemgr::SYNC_ITEM_NE_CONFIG && i.m_reasonCode == nemgr::SYNC_REASON_NOT_LOGGED_IN;
  });
}

TEST_P(Nemgr, AnNeTableWithoutGroupsIsGivenTheColumnAndKeepsItsNes) {
  // The NE table as it was made before NEs named their group, with one NE.
  dao::CSqlSession s;
  dao::CExecResult r;
  // The order matters: the drop clears the current table with any rows of earlier tests, the
  // create makes it without a group column, and the insert names only some columns, so login,
  // version and the rest take their defaults.
  for (const char* sql :
       {"drop table if exists NemgrDB..tbl_NemgrNe",
        "create table NemgrDB..tbl_NemgrNe (neID int primary key, tid varchar(64) not null default '', "
        "logicID int not null default 0, devType int not null default 0, protocolType int not null "
        "default 0, version bigint not null default 0, preconfig int not null default 0, gneID int "
        "not null default 0, login int not null default 0, compress int not null default 0)",
        "insert into NemgrDB..tbl_NemgrNe (neID, tid, devType, protocolType, gneID) values "
        "(917601, 'OLD-NE', 21, 3, 917601)"})
    ASSERT_TRUE(s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, sql, dao::no_param, r).IsOK()) << sql;
  ASSERT_EQ(0, nemgr::Load());
  const auto all = nemgr::GetNeList();
  // The iterator points into the local list, so that list has to live until the last check on it.
  const auto old = std::find_if(all.begin(), all.end(), [](const NemgrNe& n) { return n.neId == 917601; });
  ASSERT_NE(all.end(), old);
  EXPECT_EQ("OLD-NE", old->tid);
  EXPECT_EQ(0u, old->groupId);
  ASSERT_EQ(0, nemgr::Load()) << "a second start finds the column";
  ASSERT_EQ(0, nemgr::DeleteNe(917601));
}

TEST_P(Nemgr, TheNetworkFileIsStoredWholeAndNesNotLoggedInAreUnsynchronised) {
  ASSERT_EQ(0, nemgr::Load());
  tolva_test::TempDir dir;
  // The GNE and NE texts are bare JSON fragments without the enclosing arrays, so that the good
  // and the bad files below can be put together from the same parts. NE 917505 is its own gateway:
  // its neID equals its gneID.
  const std::string gne = R"({"gneID": 917505, "address": "127.0.0.5", "port": 1500, "commuProtType": 1,
                              "recycleTest": true})";
  const std::string nes = R"({"neID": 917505, "tid": "GW-E", "devType": 21, "protocolType": 3, "gneID": 917505},
                             {"neID": 917506, "tid": "NE-E", "devType": 21, "protocolType": 3, "gneID": 917505},
                             {"neID": 917508, "tid": "NE-G", "devType": 21, "protocolType": 3, "gneID": 917505,
                              "groupID": 1})";
  auto inTables = [](uint32_t ne) {
    const auto all = nemgr::GetNeList();
    return std::any_of(all.begin(), all.end(), [&](const NemgrNe& n) { return n.neId == ne; });
  };
  // Files that do not read: refused, nothing of them stored.
  const struct {
    const char* why;
    // Each text that parses has a single fault, and the rest of it is valid. In the duplicate
    // case, for example, the GNE and the first three NEs are good and only the repeated 917506 is
    // wrong, so an import that stored rows while still reading would leave 917505 behind.
    std::string text;
  } bad[] = {
      {"not JSON", "{\"gnes\": ["},
      {"an NE twice", R"({"gnes": [)" + gne + R"(], "nes": [)" + nes + R"(, {"neID": 917506, "tid": "X", "devType": 1,
                                                                       "protocolType": 3}]})"},
      {"no IPv4 address", R"({"gnes": [{"gneID": 917505, "address": "127.0.0", "port": 1500, "commuProtType": 1}],
                              "nes": [)" +
                              nes + "]}"},
      {"an NE without name",
       R"({"gnes": [)" + gne + R"(], "nes": [{"neID": 917507, "devType": 21, "protocolType": 3}]})"},
      {"a port out of range", R"({"gnes": [{"gneID": 917505, "address": "127.0.0.5", "port": 70000,
                                            "commuProtType": 1}]})"},
      {"an NE's group out of range", R"({"gnes": [)" + gne + R"(], "nes": [{"neID": 917507, "tid": "X", "devType": 1,
                                                                     "protocolType": 3, "groupID": -1}]})"},
  };
  for (const auto& c : bad) {
    tolva_test::WriteFile(dir.File("bad.json"), c.text);
    EXPECT_EQ(nemgr::ERR_BAD_REQUEST, nemgr::ImportNetwork(dir.File("bad.json"))) << c.why;
    // Read back from the database before looking, so that rows written by a refused import would
    // show up here.
    ASSERT_EQ(0, nemgr::Load());
    EXPECT_FALSE(inTables(917505)) << c.why;
    const auto gnes = nemgr::GetGneList();
    EXPECT_TRUE(std::none_of(gnes.begin(), gnes.end(), [](const NemgrGne& g) { return g.gneId == 917505; })) << c.why;
  }
  EXPECT_EQ(nemgr::ERR_BAD_REQUEST, nemgr::ImportNetwork(dir.File("missing.json")));

  // A file that reads is stored; a second one moves the GNE and leaves the
  // NEs already held as they are.
  tolva_test::WriteFile(dir.File("net.json"), R"({"gnes": [)" + gne + R"(], "nes": [)" + nes + "]}");
  ASSERT_EQ(0, nemgr::ImportNetwork(dir.File("net.json")));
  ASSERT_EQ(0, nemgr::Load());
  ASSERT_TRUE(inTables(917505));
  ASSERT_TRUE(inTables(917506));
  // Each NE keeps the group of its GNE's row it names (0 unless named).
  for (const NemgrNe& n : nemgr::GetNeList())
    if (n.neId == 917506 || n.neId == 917508) {
      // 917508 names group 1 in the file, while 917506 names none and gets 0.
      EXPECT_EQ(n.neId == 917508 ? 1u : 0u, n.groupId) << n.neId;
    }
  // Set between the two imports so that an overwritten row would be noticed: the file says nothing
  // of logins, and a row written anew from it would lose the flag. 917505 stays logged out for the
  // Init check further down.
  nemgr::SetNeLogin(917506, true);
  std::string moved = R"({"gnes": [)" + gne + R"(], "nes": [)" + nes + "]}";
  // Both replacements hit the first match and keep the length: "1500" occurs first as the GNE's
  // port and "NE-E" as the name of 917506. The second file thus differs in one GNE value, which
  // must be taken over, and one NE value, which must not.
  moved.replace(moved.find("1500"), 4, "1501");
  moved.replace(moved.find("NE-E"), 4, "NE-F");
  tolva_test::WriteFile(dir.File("net.json"), moved);
  ASSERT_EQ(0, nemgr::ImportNetwork(dir.File("net.json")));
  ASSERT_EQ(0, nemgr::Load());
  for (const NemgrGne& g : nemgr::GetGneList())
    if (g.gneId == 917505) {
      EXPECT_EQ(1501, g.port);
      EXPECT_EQ("127.0.0.5", g.address);
      EXPECT_EQ(4ul, g.ControlPara());
    }
  for (const NemgrNe& n : nemgr::GetNeList())
    if (n.neId == 917506) {
      // The second file calls this NE "NE-F"; the stored name and the login flag both win over the
      // file.
      EXPECT_EQ("NE-E", n.tid);
      EXPECT_TRUE(n.login);
    }

  // At Init, the NE not logged in is recorded as not synchronised, the
  // logged-in one not; a login clears it, a lost login records it again,
  // and an NE deleted leaves the state.
  ModuleObject* m = ModuleMgr::Instance()->FindModule("nemgr");
  ASSERT_NE(nullptr, m);
  // Init has to come after the imports and the login, since it records the NEs according to the
  // login flags in the table at that moment.
  ASSERT_EQ(0, m->Init());
  EXPECT_TRUE(HasSyncItem(917505));
  EXPECT_FALSE(HasSyncItem(917506));
  nemgr::SetNeLogin(917505, true);
  // Checked without waiting: the synchronisation state has to be up to date when SetNeLogin
  // returns, and likewise after the logout and the deletion below.
  EXPECT_FALSE(HasSyncItem(917505));
  TELyrexCommuMgrProxy::Instance()->NotifyNeNotLogin(917505);
  EXPECT_TRUE(HasSyncItem(917505));
  ASSERT_EQ(0, nemgr::DeleteNe(917505));
  // Asks about the NE as a whole, not just the not-logged-in item, so a deleted NE may leave no
  // entry of any kind.
  EXPECT_FALSE(NESYNCSTATE::CSyncroll::Instance()->IsNEUnSync(917505));
  ASSERT_EQ(0, nemgr::DeleteNe(917506));
  ASSERT_EQ(0, nemgr::DeleteNe(917508));
}

// Each back end name becomes the parameter that SetUp uses to pick the database, so a new back end
// needs no change to the tests.
INSTANTIATE_TEST_SUITE_P(Backends, Nemgr, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
