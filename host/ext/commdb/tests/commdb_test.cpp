// The topology engine on SQLite and PostgreSQL: origin and showing nodes,
// subtrees at any depth with their ancestors, FDNs of NEs, replaced rows, the
// engine's own database, missing tables and cycles in the parent ids.
#include <gtest/gtest.h>

#include "CEmfCommDBEngine.h"
#include "DaoSession.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestServices.h"

namespace {

SubmapStruct Subnet(const std::string& id, const std::string& parent, const std::string& label) {
  SubmapStruct s;
  s.strSubmapID = id;
  s.strParentSubmapID = parent;
  s.strLabel = label;
  return s;
}

NodeStruct Node(const std::string& submap, uint32_t ne, bool origin) {
  NodeStruct n;
  n.strParentSubmapID = submap;
  n.uiDevID = ne;
  n.strFDN = "NE=" + std::to_string(ne);
  n.strLabel = "ne" + std::to_string(ne);
  n.mapProperty["Origin"] = origin ? "1" : "0";
  return n;
}

// Writes each subnet as id<parent; in list order, so comparing the string also checks the order.
std::string Ids(const std::list<SubmapStruct>& l) {
  std::string out;
  for (const auto& s : l) out += s.strSubmapID + "<" + s.strParentSubmapID + ";";
  return out;
}

// Writes subnet:NE:origin; for each node. at() throws when a node lacks "Origin", so a missing
// property cannot pass unnoticed.
std::string Nodes(const std::list<NodeStruct>& l) {
  std::string out;
  for (const auto& n : l)
    out += n.strParentSubmapID + ":" + std::to_string(n.uiDevID) + ":" + n.mapProperty.at("Origin") + ";";
  return out;
}

// Runs each test against the backend named by the parameter, with a small fixed topology written
// afresh before every test.
class CommDb : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    auto& b = tolva_test::DbBackend::Get(GetParam());
    // Returning here leaves m_engine null, which TearDown checks for.
    if (tolva_test::ServiceMissing(b.SkipReason())) return;
    // The backend's deployment settings are loaded before the first session is opened; TearDown
    // puts the defaults back.
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(b.DeployFile()));
    m_engine = CEmfCommDBEngine::Instance(CEmfCommDBEngine::GetModuleName());
    ASSERT_EQ(0, m_engine->CreateTables());
    // CreateTables leaves existing tables as they are, so rows from an earlier test have to be
    // deleted.
    dao::CSqlSession s("MCDB");
    dao::CExecResult r;
    ASSERT_TRUE(s.ExecSql_OnlyForFrame("clear", dao::SQL_TYPE_ANY,
                                       "delete from tbl_TopoSubmap; delete from tbl_TopoNode", dao::no_param, r)
                    .IsOK());
    // Root > A > B, root > C; NE 1 has its origin in B and is shown in A
    // and C; NE 2 has its origin in the root.
    for (const auto& s : {Subnet("S102", "", "Root"), Subnet("S201", "S102", "A"), Subnet("S202", "S201", "B"),
                          Subnet("S203", "S102", "C")})
      ASSERT_EQ(0, m_engine->PutSubmap(s));
    for (const auto& n : {Node("S202", 1, true), Node("S201", 1, false), Node("S203", 1, false), Node("S102", 2, true)})
      ASSERT_EQ(0, m_engine->PutNode(n));
  }
  void TearDown() override {
    // Without this the engine would stay registered, and the next Instance call for the name would
    // return the same object with its state.
    if (m_engine != nullptr) m_engine->Destroy();
    ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  }
  CEmfCommDBEngine* m_engine = nullptr;
};

TEST_P(CommDb, NodesFdnsAndSubtrees) {
  std::string fdn;
  ASSERT_EQ(0, m_engine->AdpDevID2FDN(1, fdn));
  EXPECT_EQ("NE=1", fdn);
  EXPECT_EQ(COMMDB_ERR_NOT_FOUND, m_engine->AdpDevID2FDN(9, fdn));

  std::list<NodeStruct> nodes;
  // NE 1 has three nodes and NE 9 has none: an unknown FDN adds nothing and is not an error.
  EXPECT_EQ(3, m_engine->GetNodesByFDN({"NE=1", "NE=9"}, nodes));
  EXPECT_EQ("S201:1:0;S202:1:1;S203:1:0;", Nodes(nodes));
  nodes.clear();
  EXPECT_EQ(0, m_engine->GetNodesByFDN({}, nodes));

  std::list<SubmapStruct> subs;
  nodes.clear();
  ASSERT_EQ(0, m_engine->GetALLChildsByParentSubmapIDRecursive("S201", nodes, subs));
  // The subnet asked for is not listed itself, though its own node appears in the node list below.
  EXPECT_EQ("S202<S201;", Ids(subs));
  // The ancestors reach up to the root, even though the read started at S201.
  EXPECT_EQ((std::list<std::string>{"S102", "S201"}), subs.front().lstParentSubmapID);
  EXPECT_EQ("B", subs.front().strLabel);
  EXPECT_EQ("S201:1:0;S202:1:1;", Nodes(nodes));

  subs.clear();
  nodes.clear();
  ASSERT_EQ(0, m_engine->GetALLChildsByParentSubmapIDRecursive("S102", nodes, subs));
  // Breadth first: both children of the root come before S202, which is one level deeper.
  EXPECT_EQ("S201<S102;S203<S102;S202<S201;", Ids(subs));
  // Nodes come by subnet id, not in the breadth-first order of the subnets.
  EXPECT_EQ("S102:2:1;S201:1:0;S202:1:1;S203:1:0;", Nodes(nodes));

  subs.clear();
  nodes.clear();
  // A subnet without children is a success with an empty list, unlike the unknown S999 below.
  EXPECT_EQ(0, m_engine->GetALLChildsByParentSubmapIDRecursive("S203", nodes, subs));
  EXPECT_TRUE(subs.empty());
  EXPECT_EQ(COMMDB_ERR_NOT_FOUND, m_engine->GetALLChildsByParentSubmapIDRecursive("S999", nodes, subs));

  std::map<std::string, SubmapStruct> byId;
  // Four ids are given, but S999 is not in the tables and the second S202 is a repeat, so two are
  // counted.
  EXPECT_EQ(2, m_engine->GetSubmapsByID({"S202", "S999", "S102", "S202"}, byId));
  EXPECT_EQ((std::list<std::string>{"S102", "S201"}), byId["S202"].lstParentSubmapID);
  EXPECT_TRUE(byId["S102"].lstParentSubmapID.empty());
}

TEST_P(CommDb, RowsAreReplacedAndRemoved) {
  // Same id with a new parent and label: the row is replaced, so S202 moves from S201 to S203.
  SubmapStruct moved = Subnet("S202", "S203", "B2");
  ASSERT_EQ(0, m_engine->PutSubmap(moved));
  // Replaces only the node of NE 1 in S203. The one in S202 keeps its origin mark, so both show 1
  // below.
  ASSERT_EQ(0, m_engine->PutNode(Node("S203", 1, true)));
  std::list<NodeStruct> nodes;
  std::list<SubmapStruct> subs;
  ASSERT_EQ(0, m_engine->GetALLChildsByParentSubmapIDRecursive("S203", nodes, subs));
  EXPECT_EQ("S202<S203;", Ids(subs));
  EXPECT_EQ("B2", subs.front().strLabel);
  EXPECT_EQ("S202:1:1;S203:1:1;", Nodes(nodes));

  ASSERT_EQ(0, m_engine->DeleteNodesOfNE(1));
  nodes.clear();
  // No nodes is a count of 0 here, while AdpDevID2FDN reports the same state as
  // COMMDB_ERR_NOT_FOUND.
  EXPECT_EQ(0, m_engine->GetNodesByFDN({"NE=1"}, nodes));
  std::string fdn;
  EXPECT_EQ(COMMDB_ERR_NOT_FOUND, m_engine->AdpDevID2FDN(1, fdn));

  // Bad input is refused before anything is written.
  EXPECT_EQ(COMMDB_ERR_PARAM, m_engine->PutSubmap(Subnet("", "S102", "x")));
  // A subnet that is its own parent is the one cycle PutSubmap can see from its input alone.
  EXPECT_EQ(COMMDB_ERR_PARAM, m_engine->PutSubmap(Subnet("S7", "S7", "self")));
  // The FDN is "NE=3", so the empty subnet id alone causes the refusal.
  NodeStruct noSubnet = Node("", 3, true);
  EXPECT_EQ(COMMDB_ERR_PARAM, m_engine->PutNode(noSubnet));
}

TEST_P(CommDb, CyclesAndMissingTablesAreFailures) {
  // A > B > A: no subtree is read.
  ASSERT_EQ(0, m_engine->PutSubmap(Subnet("S201", "S202", "A")));
  std::list<NodeStruct> nodes;
  std::list<SubmapStruct> subs;
  // The root is not part of the cycle, but ancestors are worked out for every subnet, so the whole
  // read fails.
  EXPECT_EQ(COMMDB_ERR_DB, m_engine->GetALLChildsByParentSubmapIDRecursive("S102", nodes, subs));

  // Without the node table every read of nodes fails.
  ASSERT_EQ(0, m_engine->PutSubmap(Subnet("S201", "S102", "A")));
  // With the cycle undone first, the failures below can only come from the dropped table.
  // CreateTables in the next SetUp makes it again.
  dao::CSqlSession s("MCDB");
  dao::CExecResult r;
  ASSERT_TRUE(s.ExecSql_OnlyForFrame("drop", dao::SQL_TYPE_ANY, "drop table tbl_TopoNode", dao::no_param, r).IsOK());
  EXPECT_EQ(COMMDB_ERR_DB, m_engine->GetNodesByFDN({"NE=1"}, nodes));
  std::string fdn;
  EXPECT_EQ(COMMDB_ERR_DB, m_engine->AdpDevID2FDN(1, fdn));
  // The subnets can still be read here; it is the node statement after them that fails.
  EXPECT_EQ(COMMDB_ERR_DB, m_engine->GetALLChildsByParentSubmapIDRecursive("S102", nodes, subs));
  EXPECT_EQ(COMMDB_ERR_DB, m_engine->PutNode(Node("S201", 1, true)));
  // The engine of another module name is another object.
  CEmfCommDBEngine* other = CEmfCommDBEngine::Instance("commdb-other");
  EXPECT_NE(m_engine, other);
  // Each engine starts with the default database name and takes nothing from the others.
  EXPECT_EQ("MCDB", other->DbName());
  other->Destroy();
  EXPECT_FALSE(CEmfCommDBEngine::Exists("commdb-other"));
}

// The backend name becomes the suffix of the test names, so it may hold only letters, digits and
// underscores, and must be unique.
INSTANTIATE_TEST_SUITE_P(Backends, CommDb, ::testing::ValuesIn(tolva_test::DbBackendNames()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
