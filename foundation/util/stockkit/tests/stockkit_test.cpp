// Inventory utilities: FDN port indexes, LIKE escaping (tables and real
// SQLite and PostgreSQL patterns), texts, the current user and managed NEs.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "AsnOcts.h"
#include "DaoCursor.h"
#include "DaoSession.h"
#include "DaoStatus.h"
#include "InvLogger.h"
#include "InvUtil.h"
#include "NADSecurityMgr.h"
#include "PlinthDb.h"
#include "TESqlManager.h"
#include "UtilTestDb.h"
#include "UtilTestLog.h"
#include "UtilTestSecurity.h"
#include "ZetoRes.h"

namespace {

using PortIndex = ns_utilmib::TNCPPortIndex;

TEST(Fdn, PortIndexTable) {
  struct Case {
    const char* fdn;
    unsigned long one, ne, slot, port;
    int shelf, subSlot;
    const char* cli;
  };
  const Case cases[] = {
      {"NE=5,S=3,PP=1|2|7", 99, 5, 3, 65543, -1, -1, ""},  // the ONE id keeps its earlier value
      {"NE=5,S=3,SS=2,PP=1|2|7", 99, 5, 3, 33619975, -1, 2, ""},
      {"ONE=1,NE=5,FR=4,S=3,SS=65535,PP=1|2|7", 1, 5, 3, 65543, 4, -1, ""},
      {"NE=5,S=3,SC=4,PP=0|0|9", 99, 5, 3, (4ul << 24) | 9, -1, 4, ""},
      {"NE=5,S=3,PP=1|2|7|eth0", 99, 5, 3, 7, -1, -1, "eth0"},
      {"NE=5,S=3,LP=2|0|8", 99, 5, 3, (2ul << 16) | 8, -1, -1, ""},
      {"NE=5,S=3,PP=x|y", 99, 5, 3, 0, -1, -1, ""},  // non-numeric parts count as 0
  };
  for (const Case& c : cases) {
    PortIndex idx;
    idx.m_ulOneID = 99;
    UMINV_util::ParseIndexFromFDN(c.fdn, idx);
    EXPECT_EQ(c.one, idx.m_ulOneID) << c.fdn;
    EXPECT_EQ(c.ne, idx.m_ulNeID) << c.fdn;
    EXPECT_EQ(c.slot, idx.m_ulSlotID) << c.fdn;
    EXPECT_EQ(c.port, idx.m_ulPortID) << c.fdn;
    EXPECT_EQ(c.shelf, idx.m_iShelfID) << c.fdn;
    EXPECT_EQ(c.subSlot, idx.m_iSubSlotID) << c.fdn;
    EXPECT_EQ(c.cli, idx.m_strCliName) << c.fdn;
  }
  PortIndex untouched;
  untouched.m_ulPortID = 77;
  UMINV_util::ParseIndexFromFDN("not an fdn", untouched);
  EXPECT_EQ(77u, untouched.m_ulPortID);
}

TEST(LikeEscape, TablesByDatabaseKind) {
  struct Case {
    int kind;
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {0, "a[b]_c%'", "a[[]b][_]c[%]''"}, {1, "a[b]_c", "a[[]b[]][_]c"},  // each bracket replaced once
      {2, "it's_50%", "it''s_50%"},                                       // quotes only
      {3, "it's_50%", "it''s\\_50\\%"},   {4, "a\\b", "a\\\\b"},          // a backslash stands for itself written twice
      {5, "trail\\", "trail\\\\"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.want, UMINV_util::TransSQLLikeSpecChar(c.in, c.kind)) << c.kind << " " << c.in;

  struct Bracket {
    int kind;
    const char* in;
    const char* want;
  };
  for (const Bracket& c :
       {Bracket{0, "[a]%_^", "[[]a][%][_][^]"}, Bracket{1, "[a]%", "[[]a[]][%]"}, Bracket{3, "[x]_", "[x][_]"}})
    EXPECT_EQ(c.want, UMINV_util::ProcessSQLLikeSpecChar(c.in, c.kind)) << c.kind << " " << c.in;
}

// The escaped needle finds exactly the rows that contain it, on the data
// source's own kind.
class LikeOnDatabase : public ::testing::TestWithParam<std::string> {};

TEST_P(LikeOnDatabase, PatternsMatchTheLiteralText) {
  UTILTEST_USE_BACKEND(GetParam(), entry);
  utiltest::SecurityFixture fx(entry);
  ASSERT_TRUE(fx.Ok());
  const int kind = Plinth::GetDbType();
  EXPECT_EQ(GetParam() == "postgresql" ? 4 : 3, kind);
  dao::CSqlSession session;
  ASSERT_TRUE(session.GetConnectStatus().IsOK()) << session.GetConnectStatus().GetErrMsg();
  Plinth::TESqlManager sql(&session);
  const std::string table = "like_rows_" + std::to_string(getpid());
  sql.ExecSql("drop table if exists " + table);
  ASSERT_EQ(0, sql.ExecSql("create table " + table + " (v varchar(64))"));
  const std::vector<std::string> rows = {"it's_50%", "its_50x", "a\\b", "a\\%b", "ab%", "x_y", "xzy", "trail\\"};
  for (const auto& r : rows) {
    std::string quoted;
    for (char ch : r) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
    ASSERT_EQ(0, sql.ExecSql("insert into " + table + " (v) values ('" + quoted + "')")) << r;
  }
  struct Case {
    const char* needle;
    std::set<std::string> want;
  };
  const Case cases[] = {
      {"x_y", {"x_y"}},
      {"50%", {"it's_50%"}},
      {"it's", {"it's_50%"}},
      {"\\%", {"a\\%b"}},
      {"a\\b", {"a\\b"}},
      {"trail\\", {"trail\\"}},
      {"%", {"it's_50%", "a\\%b", "ab%"}},
  };
  for (const Case& c : cases) {
    dao::CExecResult result;
    const std::string text =
        "select v from " + table + " where v like '%" + UMINV_util::TransSQLLikeSpecChar(c.needle) + "%' escape '\\'";
    ASSERT_EQ(0, sql.ExecSql(text, result)) << text;
    std::set<std::string> got;
    while (result.FetchNextRow()) {
      std::string v;
      result >> v;
      got.insert(v);
    }
    EXPECT_EQ(c.want, got) << c.needle;
  }
  sql.ExecSql("drop table " + table);
}

INSTANTIATE_TEST_SUITE_P(Backends, LikeOnDatabase, ::testing::Values("sqlite", "postgresql"));

TEST(InvText, OctetsTimeResourcesAndSqlTrace) {
  EXPECT_EQ("ab", UMINV_util::AsnOcts2Str(AsnOcts(std::string("ab\0cd", 5))));
  EXPECT_EQ("", UMINV_util::AsnOcts2Str(AsnOcts()));

  tm t{};
  t.tm_year = 2020 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 3;
  EXPECT_EQ("1577934000", UMINV_util::LocalTime2UTCSTR(t));
  t.tm_year = 60;
  EXPECT_EQ("0", UMINV_util::LocalTime2UTCSTR(t)) << "before 1970";

  utiltest::Write("res/inv.res", "INV_KEY = the text\n");
  ZetoInitResMgr();
  ASSERT_EQ(1, ZetoAddResFileWithAbsolute((utiltest::Root() + "/res/inv.res").c_str()));
  EXPECT_EQ("the text", UMINV_util::GetResString("INV_KEY", "dflt"));
  EXPECT_EQ("dflt", UMINV_util::GetResString("INV_NONE", "dflt"));

  size_t mark = utiltest::Mark();
  dao::CExecStatus failed;
  UMINV_util::PrintStatusError(failed, "select 1");
  UMINV_util::PrintStatusError(failed, nullptr);
  auto lines = utiltest::Since(mark);
  EXPECT_TRUE(utiltest::Has(lines, "Fail to executeSql \"select 1[UMINV_util::PrintStatusError]"));
  EXPECT_EQ(2, utiltest::Count(lines, "Udao Error Code = 0 | SQL Error Info = "));
}

TEST(InvText, LoggerLevels) {
  size_t mark = utiltest::Mark();
  for (int level : {0, 1, 2, 3}) UMINV_util::InvLogger::InvLog(level, "inv line %d", level);
  UMINV_util::InvLogger::InvLog(7, "inv line %d", 7);
  auto lines = utiltest::Since(mark);
  // Channel level 0: an error line without a code, written as a warning.
  EXPECT_NE(std::string::npos, utiltest::LineWith(lines, "inv line 0").find(",Warn ,"));
  EXPECT_NE(std::string::npos, utiltest::LineWith(lines, "inv line 1").find(",Warn ,"));
  EXPECT_NE(std::string::npos, utiltest::LineWith(lines, "inv line 2").find(",Info ,"));
  EXPECT_NE(std::string::npos, utiltest::LineWith(lines, "inv line 3").find(",Debug,"));
  EXPECT_FALSE(utiltest::Has(lines, "inv line 7"));
  EXPECT_EQ(1, utiltest::Count(lines, "unknown debug level"));
}

TEST(InvSecurity, CurrentUserAndManagedNEs) {
  utiltest::SecurityFixture fx;
  ASSERT_TRUE(fx.Ok());
  uint32_t uid = 0;
  const std::string token = fx.User("ann", uid);
  ASSERT_NE(0u, uid);
  for (uint32_t ne : {5u, 7u, 9u}) ASSERT_EQ(0, fx.Store().AddDevice(uid, ne));

  uint32_t got = 0;
  fx.SetCurrent(utiltest::MakeClientMsg(100, ""));
  EXPECT_EQ(-1, UMINV_util::GetCurrentUserID(got)) << "no token";
  std::string name = "unchanged";
  EXPECT_EQ(-1, UMINV_util::GetCurrentUserName(name));
  EXPECT_EQ("unchanged", name);
  std::string forged = token;
  forged.back() = forged.back() == '0' ? '1' : '0';  // a MAC that cannot verify
  fx.SetCurrent(utiltest::MakeClientMsg(100, forged));
  EXPECT_NE(0, UMINV_util::GetCurrentUserID(got)) << "forged token";
  fx.SetCurrent(utiltest::MakeClientMsg(100, token));
  EXPECT_EQ(0, UMINV_util::GetCurrentUserID(got));
  EXPECT_EQ(uid, got);
  EXPECT_EQ(1, UMINV_util::GetCurrentUserName(name));
  EXPECT_EQ("ann", name);

  std::list<uint32_t> asked = {5, 6, 9};
  UMINV_util::NADSecurityMgr some(uid, &asked);
  EXPECT_EQ(0u, some.m_ulResult);
  EXPECT_EQ((std::set<uint64_t>{5, 9}), some.m_setManagedNE);
  EXPECT_FALSE(some.m_bAllNE);
  EXPECT_TRUE(some.IsManaged(9));
  EXPECT_FALSE(some.IsManaged(6));
  UMINV_util::NADSecurityMgr all(uid, nullptr);
  EXPECT_EQ((std::set<uint64_t>{5, 7, 9}), all.m_setManagedNE) << "no list: every NE the user manages";
  UMINV_util::NADSecurityMgr nobody(4242, nullptr);
  EXPECT_EQ(UMINV_util::NAD_ERR_MANAGED_NE, nobody.m_ulResult);
  EXPECT_TRUE(nobody.m_setManagedNE.empty());
  EXPECT_FALSE(nobody.IsManaged(5));
}

}  // namespace
