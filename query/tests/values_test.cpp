// Value types and the table-object and SQL-text helpers.
#include <gtest/gtest.h>

#include <map>

#include "kld_frame_questor_dbctrl.h"

using namespace Questor;

namespace {

KLDQueryClientHandle H(uint16_t p, uint16_t h, uint16_t d, uint32_t c) { return {p, h, d, c}; }

// A table of `rows` rows and two int columns a, b holding (r, 10 * r).
Plinth::CKLDTableObject Numbered(int rows) {
  Plinth::CKLDTableObject t(std::vector<std::string>{"a", "b"});
  t.AddRow(rows);
  for (int r = 0; r < rows; ++r) {
    t.SetCellValue(0, r, TEValue(r));
    t.SetCellValue(1, r, TEValue(10 * r));
  }
  return t;
}

}  // namespace

TEST(QuestorValues, HandlesOrderOverAllFieldsUnsigned) {
  EXPECT_TRUE(H(1, 2, 3, 4) < H(1, 2, 3, 5));
  EXPECT_TRUE(H(1, 2, 3, 4) < H(1, 3, 0, 0));
  EXPECT_TRUE(H(1, 2, 3, 0x7FFFFFFF) < H(1, 2, 3, 0x80000000u));
  EXPECT_TRUE(H(0x7FFF, 0, 0, 0) < H(0x8000, 0, 0, 0));
  EXPECT_FALSE(H(1, 2, 3, 4) == H(1, 2, 3, 5));
  std::map<KLDQueryClientHandle, int> m{{H(1, 2, 3, 4), 1}, {H(1, 2, 3, 5), 2}};
  EXPECT_EQ(2u, m.size());
  KLDQueryClientHandle zero;
  EXPECT_EQ(H(0, 0, 0, 0), zero);
  KLDClientHandle a{1, 2, 3}, b{1, 2, 4};
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(a == b);

  KLDIDParaDesp d;
  EXPECT_EQ(-1, d.iID);
  EXPECT_EQ(3, d.iType);
  _KLDQueryCondition c;
  EXPECT_EQ(1, c.iExtra);
  EXPECT_EQ(0, c.iIsQuery);
}

TEST(QuestorValues, GetRowDataCopiesAWindowOfRows) {
  struct Case {
    int start, count;
    int wantStart, wantCount, firstA;
  };
  for (const Case& c :
       std::vector<Case>{{8, 5, 8, 2, 8}, {-3, 4, 0, 4, 0}, {4, -1, 4, 6, 4}, {10, 3, 10, 0, -1}, {0, 0, 0, 0, -1}}) {
    Plinth::CKLDTableObject src = Numbered(10);
    Plinth::CKLDTableObject dst(std::vector<std::string>{"old"});
    dst.AddRow(1);
    int start = c.start, count = c.count;
    EXPECT_EQ(0, GetRowDataFromTableObject(dst, src, start, count));
    EXPECT_EQ(c.wantStart, start) << c.start << "," << c.count;
    EXPECT_EQ(c.wantCount, count) << c.start << "," << c.count;
    EXPECT_EQ(c.wantCount, dst.GetRowCount());
    ASSERT_EQ(2, dst.GetColCount());
    EXPECT_STREQ("a", dst.GetColName(0));
    if (c.firstA >= 0) {
      EXPECT_EQ(c.firstA, static_cast<int>(dst.GetCellValue(0, 0)));
      EXPECT_EQ(10 * (c.firstA + count - 1), static_cast<int>(dst.GetCellValue(1, count - 1)));
    }
  }
}

TEST(QuestorValues, FindAndAddRowsByKey) {
  Plinth::CKLDTableObject t = Numbered(3);
  struct Case {
    int first, last;
    std::vector<int> key;
    int want;
  };
  for (const Case& c : std::vector<Case>{{0, 100, {2, 20}, 2},
                                         {0, 1, {2, 20}, -1},
                                         {5, 100, {0, 0}, -1},
                                         {0, 100, {1}, -1},
                                         {0, 100, {1, 11}, -1},
                                         {1, 2, {1, 10}, 1}}) {
    EXPECT_EQ(c.want, FindRowFromTableObject(t, c.first, c.last, c.key)) << c.first << "-" << c.last;
  }
  EXPECT_EQ(1, FindRowFromTableObject(t, 0, 100, std::list<TEValue>{TEValue(1), TEValue(10)}));
  EXPECT_EQ(-1, FindRowFromTableObject(t, 0, 100, std::list<TEValue>{TEValue(1), TEValue(11)}));
  EXPECT_EQ(-1, FindRowFromTableObject(t, 0, 100, std::list<TEValue>{TEValue(1)}));

  Plinth::CKLDTableObject none;

  EXPECT_EQ(3, AddRowToTableObject(t, {7, 70}));
  EXPECT_EQ(-1, AddRowToTableObject(t, {7, 70}));
  EXPECT_EQ(-2, AddRowToTableObject(t, {7}));
  EXPECT_EQ(-2, AddRowToTableObject(none, {}));
  EXPECT_EQ(4, t.GetRowCount());
  EXPECT_EQ(70, static_cast<int>(t.GetCellValue(1, 3)));
}

TEST(QuestorValues, ValueKindsAndComparison) {
  EXPECT_EQ(-1, FrameTEValueType(TEValue()));
  EXPECT_EQ(1, FrameTEValueType(TEValue(5)));
  EXPECT_EQ(1, FrameTEValueType(TEValue(2.5)));
  EXPECT_EQ(2, FrameTEValueType(TEValue("x")));
  EXPECT_EQ(-1, CompareTEValue(TEValue(9), TEValue(10)));     // numbers, not texts
  EXPECT_EQ(1, CompareTEValue(TEValue("9"), TEValue("10")));  // texts
  EXPECT_EQ(0, CompareTEValue(TEValue(7), TEValue(7)));
}

TEST(QuestorValues, TextHelpers) {
  std::vector<std::string> pieces;
  struct Cut {
    std::string text;
    std::vector<std::string> want;
    int result;
  };
  for (const Cut& c : std::vector<Cut>{{"a,b,c", {"a", "b", "c"}, 1},
                                       {"a,b,", {"a", "b"}, 0},
                                       {"", {}, 1},
                                       {",a", {"", "a"}, 1},
                                       {"abc", {"abc"}, 1}}) {
    EXPECT_EQ(c.result, FrameCutStringBy(pieces, c.text, ",")) << c.text;
    EXPECT_EQ(c.want, pieces) << c.text;
  }
  EXPECT_EQ(1, FrameCutStringBy(pieces, "a::b", "::"));
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), pieces);

  struct Fields {
    std::string sql;
    int result;
    std::list<std::string> want;
    std::string list;
  };
  for (const Fields& f : std::vector<Fields>{
           {"select distinct a, b from t", 0, {"a", "b"}, " a, b"},
           {"SELECT Name, count(x) FROM t where 1=1", 0, {"Name", "count(x)"}, " Name, count(x)"},
           {"select a,b", -2, {}, ""},
           {"update t set a = 1 from u", -2, {}, ""},
       }) {
    std::list<std::string> got;
    std::string list;
    EXPECT_EQ(f.result, GetFieldListFromSQL(f.sql, got, list)) << f.sql;
    EXPECT_EQ(f.want, got) << f.sql;
    if (f.result == 0) {
      EXPECT_EQ(f.list, list);
    }
  }

  EXPECT_EQ("O''Brien", UniFormQuotSql("O'Brien"));
  EXPECT_EQ("''''", UniFormQuotSql("''"));
  EXPECT_EQ("", UniFormQuotSql(""));

  std::string up = "x";
  UpperString("abc", up);
  EXPECT_EQ("xABC", up);  // appends
  std::string down = "zzz";
  DownString("AbC-\xC4", down);
  EXPECT_EQ("abc-\xC4", down);
  std::string s = "  a b \t";
  TrimString(s);
  EXPECT_EQ("a b", s);
  EXPECT_EQ("c", GetRightSubString("a/b\\c", "/\\"));
  EXPECT_EQ("abc", GetRightSubString("abc", "/"));
  EXPECT_EQ("", GetRightSubString("", "/"));

  AsnKLDUnifyQueryRet ret;
  SetQuestorRetValue(ret, 1, 2, 3, 4);
  EXPECT_EQ(1, static_cast<long long>(ret.iStartRow));
  EXPECT_EQ(3, static_cast<long long>(ret.iTotalCount));
  EXPECT_EQ(4, static_cast<long long>(ret.iCurrentRow));
}
