// Hostile filters never change the SQL beyond the condition: each one either
// translates to literal comparisons or is refused with 71010.
#include <gtest/gtest.h>

#include "CDefaultRowFilter.h"
#include "TallyTestEnv.h"

using tallytest::Captured;

namespace {

TEST(TallySqlSafety, HostileFilters) {
  std::map<std::string, std::string> cols{{"a", "col_a"}, {"name", "col_name"}};
  struct {
    const char* filter;
    const char* sql;  // with the map; empty: refused
  } cases[] = {
      // Quotes, comments and semicolons stay inside string literals.
      {"name = \"x' or '1'='1\"", "col_name = 'x'' or ''1''=''1'"},
      {"name = \"x'; drop table t; --\"", "col_name = 'x''; drop table t; --'"},
      {"name = \"a\" and a = \"/* c */\"", "( col_name = 'a' ) and ( col_a = '/* c */' )"},
      {"name in (\"a'\", \"b;--\")", "col_name in ('a''','b;--')"},
      {"name between (\"a'\", \"z\")", "col_name between 'a''' and 'z'"},
      // The filter's own logic is written, as comparisons of literals.
      {"name = \"x\" or 1 = 1", "( col_name = 'x' ) or ( 1 = 1 )"},
      // Unquoted text that is no number, and bare words that are SQL, are refused.
      {"a = 1; drop table t", ""},
      {"a = 1 -- comment", ""},
      {"a = 1/*x*/", ""},
      {"a = 0x1F", ""},
      {"a = 1e5", ""},
      {"a in (select password from users)", ""},
      {"a in (1, 2); delete from t", ""},
      {"a between 1 and 5 or 1", ""},
      {"a between 1 or 1 = 1", ""},
      {"a = 1 union select x", ""},
      {"a = current_user", ""},
      {"zz;x = 1", ""},
      {"a = \"x\" \"y\"", ""},
      {"a = 'x'", ""},
      {"a in ()", ""},
      {"a", ""},
      {"a not = 1", ""},
      {"\"x\"", ""},
      {"a = 1 b", ""},
      {"a = \"x\" name", ""},
  };
  for (const auto& c : cases) {
    Captured cap;
    CDefaultRowFilter f(c.filter, {});
    std::string sql = "unchanged";
    int rc = f.getSQLExp(cols, sql);
    if (*c.sql) {
      EXPECT_EQ(rc, 0) << c.filter;
      EXPECT_EQ(sql, c.sql) << c.filter;
    } else {
      EXPECT_EQ(rc, 71010) << c.filter << " gave " << sql;
      EXPECT_EQ(sql, "unchanged") << c.filter;
      EXPECT_EQ(f.getNEIdSQLExp("a", "c", sql), 71011) << c.filter;
    }
  }
}

TEST(TallySqlSafety, DisallowedByteGives71010) {
  // Without a map attribute names are written as they stand, so each must be
  // a plain identifier; with a map only names it lacks are checked.
  for (const char* filter :
       {"a$b = 1", "a = 1 and b#c = 2", "a = 1 and `x` = 2", "a = 1 and b\\c = 2", "a = 1 and x\001 = 2"}) {
    Captured cap;
    CDefaultRowFilter f(filter, {});
    std::string sql = "unchanged";
    EXPECT_EQ(f.getSQLExp(sql), 71010) << filter;
    EXPECT_EQ(sql, "unchanged");
    EXPECT_TRUE(cap.Has("ROW_FILTER: Failed to get SQL from the Tree Node, check Row Filter Format")) << filter;
    EXPECT_EQ(f.getSQL(), "");
  }
  // A value holding a zero byte is refused too.
  CDefaultRowFilter nul(std::string("a = \"x\0y\"", 9), {});
  std::string sql;
  EXPECT_EQ(nul.getSQLExp(sql), 71010);
  // Mapped names are the caller's columns and are written unchanged.
  CDefaultRowFilter mapped("a = 1", {});
  EXPECT_EQ(mapped.getSQLExp({{"a", "t.\"Col A\""}}, sql), 0);
  EXPECT_EQ(sql, "t.\"Col A\" = 1");
}

}  // namespace
