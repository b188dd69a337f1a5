// SQL execution with error traces and the top-n probe on both back ends,
// client notices that send nothing, and XML descriptions read into a
// parameter tree.
#include <gtest/gtest.h>

#include <fstream>

#include "DaoSession.h"
#include "DbParamTest.h"
#include "QuestorTestEnv.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "kld_frame_questor_task.h"
#include "questorutils.h"

using namespace Questor;

namespace {

class QuestorDbTest : public tolva_test::DbParamTest {};

}  // namespace

TEST_P(QuestorDbTest, WriteSqlReportsTheFailureCodeAndTraceIt) {
  qtest::TraceTap tap;
  EXPECT_EQ(0, KLDExecWriteSQL("create table if not exists MCDB..tbl_QuestorProbe (id int primary key)"));
  EXPECT_EQ(0, KLDExecWriteSQL("delete from MCDB..tbl_QuestorProbe"));
  EXPECT_EQ(0, KLDExecWriteSQL("insert into MCDB..tbl_QuestorProbe (id) values (1)"));
  EXPECT_TRUE(tap.Starting("[KLDExecWriteSQL]").empty());
  int rc = KLDExecWriteSQL("insert into MCDB..tbl_QuestorProbe (id) values (1)");  // duplicate key
  EXPECT_NE(0, rc);
  std::vector<std::string> lines = tap.Starting("[KLDExecWriteSQL] failed. iret = ");
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("[KLDExecWriteSQL] failed. iret = " + std::to_string(static_cast<unsigned>(rc)) + "l.", lines[0]);
  EXPECT_NE(0, KLDExecWriteSQL("this is no sql"));

  dao::CSqlSession session;
  Plinth::TESqlManager mgr(&session);
  dao::CCursorTable cursor;
  EXPECT_EQ(0, KLDExecReadSQL(mgr, cursor, "select id from MCDB..tbl_QuestorProbe"));
  ASSERT_TRUE(cursor.FetchNextRow());
  int id = 0;
  cursor >> id;
  EXPECT_EQ(1, id);
  dao::CCursorTable bad;
  EXPECT_NE(0, KLDExecReadSQL(mgr, bad, "select nothing from MCDB..tbl_NoSuchTable"));
  EXPECT_EQ(1u, tap.Starting("[KLDExecReadSQL] failed. iret = ").size());
}

TEST_P(QuestorDbTest, TopnProbeReadsTheServerVersion) {
  qtest::TraceTap tap;
  g_bSupportTopn = true;
  GlobalDAO::InitSupportTopnSQL();
  EXPECT_FALSE(g_bSupportTopn);
  // Both servers answer a version text without slashes.
  EXPECT_TRUE(tap.Has("[InitSupportTopnSQL] : can not find '/'"));
  dao::CSqlSession session;
  std::string sql;
  ASSERT_TRUE(session.JoinAnySql("Questor::GlobalDAO::InitSupportTopnSQL__JoinSql", dao::no_param, sql).IsOK());
  Plinth::TESqlManager mgr(&session);
  dao::CCursorTable cursor;
  ASSERT_EQ(0, KLDExecReadSQL(mgr, cursor, sql));
  ASSERT_TRUE(cursor.FetchNextRow());
  std::string version;
  cursor >> version;
  EXPECT_EQ(GetParam() == "postgresql" ? "PostgreSQL" : "SQLite", version.substr(0, version.find(' ')));
}

INSTANTIATE_TEST_SUITE_P(Backends, QuestorDbTest, ::testing::ValuesIn(tolva_test::DbBackendNames()));

TEST(QuestorNotify, NoticesThatSendNothing) {
  qtest::TraceTap tap;
  // No handle, or the handle that means nobody: not even the handler is asked.
  SendNotifyMsgToClient("x", 1, nullptr);
  PrivateSendNotifyMsgToClient("x", 3003, 0xFFFFFFFFu, 1);
  AsnKLDQueryClientHandle h;
  h.iProcID = 3003;
  h.iProcHandle = 0xFFFFFFFFLL;
  SendNotifyMsgToClient("x", 1, &h);
  EXPECT_TRUE(tap.Starting("[PrivateSendNotifyMsgToClient]").empty());
}

TEST(QuestorXml, DescriptionsIntoAParameterTree) {
  tolva_test::TempDir dir;
  std::string good = dir.File("q.xml"), bad = dir.File("bad.xml");
  tolva_test::WriteFile(good,
                        "<?xml version=\"1.0\"?>\n"
                        "<questor>\n"
                        "  <query name=\"x\" kind=\"2\">\n"
                        "    <sql>  select a,  b from t  \n</sql>\n"
                        "  </query>\n"
                        "  <other>\n   \n  </other>\n"
                        "</questor>\n");
  tolva_test::WriteFile(bad, "<questor><query></questor>");
  std::string two = dir.File("two.xml");
  tolva_test::WriteFile(two, "<r><a/><b>t</b></r>");
  Plinth::CParaSet p3("root");
  EXPECT_EQ(3, ParseXmlFile(two, p3));
  Plinth::CParaSet paras("root");
  EXPECT_EQ(4, ParseXmlFile(good, paras));
  Plinth::CParaSet* sql = paras.find("questor.query.sql.#text");
  ASSERT_NE(nullptr, sql);
  EXPECT_EQ("select a,  b from t", std::string(sql->asString()));
  ASSERT_NE(nullptr, paras.find("questor.query.name"));
  EXPECT_EQ("x", std::string(paras.find("questor.query.name")->asString()));
  EXPECT_EQ("2", std::string(paras.find("questor.query.kind")->asString()));
  EXPECT_EQ(nullptr, paras.find("questor.other.#text"));  // blank text stores nothing

  Plinth::CParaSet p2("root");
  EXPECT_EQ(-1, ParseXmlFile(bad, p2));
  EXPECT_EQ(-1, ParseXmlFile(dir.File("missing.xml"), p2));
  EXPECT_EQ(0, countChildElements(nullptr, p2));

  EXPECT_EQ("a b", TrimSpaces("  a b  "));
  EXPECT_EQ("", TrimSpaces("    "));
  EXPECT_EQ("\ta", TrimSpaces("\ta "));
  EXPECT_EQ("ab", RemoveAll("a\nb\n", "\n"));
  EXPECT_EQ("abc", RemoveAll("abc", ""));
}
