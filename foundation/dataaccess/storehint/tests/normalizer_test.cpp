#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>
#include <string>
#include <thread>
#include <vector>

#include "SqlNormalizer.h"

namespace {

struct Case {
  const char* in;
  const char* out;
};

TEST(SqlNormalizer, RewritesToCanonicalText) {
  const Case cases[] = {
      // The three reference statements.
      {"select t1.cName from InventoryDB..tFiber as t1 where (t1.cID = 0x1F and t1.cLen > 1.50)",
       "SELECT cName FROM InventoryDB..tFiber WHERE cID = 31 and cLen > 1.5"},
      {"INSERT INTO tbl(c1,c2) VALUES (1,2),(3,4),(5,6)", "INSERT tbl ( c1, c2 ) VALUES ( 1, 2 )"},
      {"select x from a t1, b t2 where t1.id=t2.id", "SELECT x FROM a ____t1, b ____t2 WHERE ____t1.id = ____t2.id"},
      // Empty and blank texts.
      {"", ""},
      {"   \t\n ", ""},
      // Numbers: shortest %.17g form, hexadecimal of up to eight digits.
      {"x = 0.1", "x = 0.10000000000000001"},
      {"x=2.5E3 and y=2.0", "x = 2500 and y = 2"},
      {"a = 0X1a2B", "a = 6699"},
      {"select 0x123456789a", "SELECT 0 x123456789a"},
      // Text wholly in double quotes, blanks outside the quotes.
      {"  \"select a\"  ", "SELECT a"},
      // Parentheses round comparisons, NOT (x IN (...)).
      {"select a from b where (c = 1 and d >= e.f)", "SELECT a FROM b WHERE c = 1 and d >= e.f"},
      {"delete from tab where not (a.b in (1,2))", "DELETE tab WHERE a.b NOT IN ( 1, 2 )"},
      // Parameter lists go before the VALUES cut, so later rows survive.
      {"insert into tab values (@p1,@p2),(3,4)", "INSERT tab VALUES, ( 3, 4 )"},
      {"exec sp (@p1, @ p22)", "exec sp"},
      // Keywords upper-cased, others keep their case; numbers split from words.
      {"Update tab Set a=1 Where b IN (2)", "UPDATE tab Set a = 1 WHERE b IN ( 2 )"},
      {"select 12abc from tab", "SELECT 12 abc FROM tab"},
      // Alias numbering: columns like t5 count, upper-case T1 does not.
      {"select T1 from t5", "SELECT T1 FROM ____t1"},
      {"select t1.a, t1.b from tab as t1", "SELECT a, b FROM tab"},
      {"select t1.a, t1.b from tab t1", "SELECT a, b FROM tab ____t1"},
      {"select t3.a from x t3, y t1 where t3.k <> t1.k",
       "SELECT ____t1.a FROM x ____t1, y ____t2 WHERE ____t1.k <> ____t2.k"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.out, storehint::NormalizeSqlText(c.in)) << "input: " << c.in;
  }
}

TEST(SqlNormalizer, UnreadableNumberThrowsAndTextIsNotTouched) {
  const std::string sql = "select a from b where c = 1.0e999";
  EXPECT_THROW(storehint::NormalizeSqlText(sql), boost::bad_lexical_cast);
}

TEST(SqlNormalizer, ThreadsShareThePatterns) {
  const std::string in = "select t1.cName from InventoryDB..tFiber as t1 where (t1.cID = 0x1F and t1.cLen > 1.50)";
  const std::string want = storehint::NormalizeSqlText(in);
  std::vector<std::thread> threads;
  std::vector<int> bad(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) bad[t] += storehint::NormalizeSqlText(in) != want;
    });
  }
  for (auto& th : threads) th.join();
  for (int b : bad) EXPECT_EQ(0, b);
}

}  // namespace
