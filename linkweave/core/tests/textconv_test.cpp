// Small text, number, date and list functions of the fibre commands: number
// lists and numbers as text, dates in UTC whatever the server's zone, text
// splitting and trimming, error-list conversions between the two message
// families, error texts, port pairs and per-NE-pair fibre lists.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "AsnFiberQuery.h"
#include "FiberErrors.h"
#include "FiberTextConv.h"
#include "UtilTestLog.h"
#include "asnglobal.h"
#include "qcommon.h"

namespace {

TEST(FiberTextConv, NumbersAsText) {
  struct Case {
    std::vector<uint64_t> numbers;
    std::string separator, text;
  };
  for (const Case& c : std::vector<Case>{{{3, 17, 5}, ", ", "3, 17, 5"},
                                         {{42}, ", ", "42"},
                                         {{}, ", ", ""},
                                         {{1, 2, 3}, "", "123"},
                                         {{1000000, 2}, ",", "1000000,2"}}) {
    EXPECT_EQ(c.text, JoinULongVector(c.numbers, c.separator));
    EXPECT_EQ(c.text, JoinULongList(std::list<uint64_t>(c.numbers.begin(), c.numbers.end()), c.separator));
  }
  EXPECT_EQ("0", ULong2Str(0));
  EXPECT_EQ("18446744073709551615", ULong2Str(UINT64_MAX));
  EXPECT_EQ("-5", LongLong2Str(-5));
  EXPECT_EQ("-9223372036854775808", LongLong2Str(LLONG_MIN));
  EXPECT_EQ("4294967295", UIntToString(UINT_MAX));
  EXPECT_EQ("-7", LongToString(-7));
  std::string out;
  ToString(-12, out);
  EXPECT_EQ("-12", out);

  struct Read {
    const char* text;
    unsigned int value;
  };
  for (const Read& r : std::vector<Read>{{"42", 42}, {" 7", 7}, {"12ab", 12}, {"x1", 0}, {"-3", 0}, {"", 0},
                                         {"4294967295", 4294967295u}, {"4294967296", 0}})
    EXPECT_EQ(r.value, Str2UInt(r.text)) << r.text;
}

TEST(FiberTextConv, DatesInUtcWhateverTheServersZone) {
  for (const char* zone : {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
    setenv("TZ", zone, 1);
    tzset();
    struct Case {
      int y, mo, d, h, mi, s;
      long seconds;
    };
    // Winter and summer dates, and fields out of their range.
    for (const Case& c : std::vector<Case>{{2020, 1, 1, 0, 0, 0, 1577836800},
                                           {2021, 7, 1, 12, 30, 15, 1625142615},
                                           {1970, 1, 1, 0, 0, 0, 0},
                                           {2020, 13, 1, 0, 0, 0, 1609459200},
                                           {2020, 1, 1, 24, 0, -1, 1577923199}}) {
      AsnDateTimeType dt;
      dt.year = c.y;
      dt.month = c.mo;
      dt.day = c.d;
      dt.hour = c.h;
      dt.minute = c.mi;
      dt.second = c.s;
      time_t t = 0;
      AsnDateTimeUTC2Time(dt, t);
      EXPECT_EQ(c.seconds, static_cast<long>(t)) << zone << " " << c.y << "-" << c.mo << "-" << c.d << " " << c.h;
    }
  }
  unsetenv("TZ");
  tzset();

  tm t{};
  t.tm_year = 120;
  t.tm_mon = 0;
  t.tm_mday = 1;
  AsnDateTimeType dt;
  Tm2AsnDateTime(t, dt);
  EXPECT_EQ(2020, dt.year.Value());
  EXPECT_EQ(1, dt.month.Value());
  EXPECT_EQ(1, dt.day.Value());
  EXPECT_EQ(0, dt.hour.Value());
}

TEST(FiberTextConv, SplittingAndTrimming) {
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
  };
  for (const Case& c : std::vector<Case>{{"a+b+c", {"a", "b"}},
                                         {"a+b+c+", {"a", "b", "c"}},
                                         {"abc", {}},
                                         {"+a+", {"", "a"}},
                                         {"a++b;", {"a", "", "b"}}}) {
    std::vector<std::string> out{"kept"};
    SplitByAnyOf(c.text, "+;", out);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(expected, out) << c.text;
  }
  EXPECT_EQ("", TrimChar("   ", ' '));
  EXPECT_EQ("a b", TrimChar("--a b--", '-'));
  EXPECT_EQ("x", TrimChar("x", '-'));
  for (auto [code, sep] : std::vector<std::pair<const char*, const char*>>{
           {"0", "-"}, {"1", "("}, {"2", ")"}, {"3", "/"}, {"4", ""}, {"x", ""}, {"-1", ""}})
    EXPECT_EQ(sep, RenameSeparatorChar(code)) << code;
  EXPECT_TRUE(IsBothInSet({1, 2, 3}, 1, 3));
  EXPECT_FALSE(IsBothInSet({1, 2, 3}, 1, 4));
  EXPECT_FALSE(IsBothInSet({}, 0, 0));
}

void AddErr(qcommon::QAsnErrInfoReturn& src, int code, const char* name, const char* desc) {
  qcommon::QAsnErrInfo* e = src.errList.GetOrCreate()->Append();
  e->errCode = code;
  e->objID.Append()->Set(99);
  if (name != nullptr) *e->objName.GetOrCreate() = name;
  if (desc != nullptr) *e->strOperDesc.GetOrCreate() = desc;
}

TEST(FiberTextConv, ErrorListsBetweenTheMessageFamilies) {
  qcommon::QAsnErrInfoReturn noEntries;
  noEntries.result = 5;
  AsnErrInfoReturn out;
  EXPECT_EQ(5u, QAsnErrInfoReturn2AsnErrInfoReturn(noEntries, out));
  EXPECT_EQ(5, out.result.get()->Value());
  EXPECT_EQ(0u, out.errList.Count());

  qcommon::QAsnErrInfoReturn oneEntry;
  oneEntry.result = 0;
  AddErr(oneEntry, 7, "F1", nullptr);
  AsnErrInfoReturn out2;
  EXPECT_EQ(FIBER_ERR_SOME_ITEMS, QAsnErrInfoReturn2AsnErrInfoReturn(oneEntry, out2));
  ASSERT_EQ(1u, out2.errList.Count());
  EXPECT_EQ("F1", out2.errList.First()->strObjName.str());
  EXPECT_EQ(7, out2.errList.First()->errCode.Value());
  EXPECT_EQ("", out2.errList.First()->strOperDesc.str());

  // The Ex form copies nothing for a source that succeeded.
  std::list<std::string> names;
  AsnErrInfoReturn out3;
  QAsnErrInfoReturn2AsnErrInfoReturnEx(oneEntry, out3, names);
  EXPECT_EQ(0, out3.result.get()->Value());
  EXPECT_EQ(0u, out3.errList.Count());
  EXPECT_TRUE(names.empty());

  qcommon::QAsnErrInfoReturn failed;
  failed.result = 0x42008120;
  AddErr(failed, 1, std::string("a\0b", 3).c_str(), "desc");
  qcommon::QAsnErrInfo* withNul = failed.errList.GetOrCreate()->Append();
  withNul->errCode = 2;
  withNul->objName.GetOrCreate()->Set("x\0y", 3);
  AddErr(failed, 3, nullptr, nullptr);
  AsnErrInfoReturn out4;
  QAsnErrInfoReturn2AsnErrInfoReturnEx(failed, out4, names);
  EXPECT_EQ(0x42008120, out4.result.get()->Value());
  ASSERT_EQ(3u, out4.errList.Count());
  EXPECT_EQ("desc", out4.errList.First()->strOperDesc.str());
  EXPECT_EQ((std::list<std::string>{"a", "x"}), names) << "object names up to their first NUL";
}

TEST(FiberTextConv, ErrorTextsPortPairsAndNePairLists) {
  EXPECT_EQ("x", GetErrDescByCode(0x7abcdef1, "x"));
  EXPECT_EQ("", GetErrDescByCode(0x7abcdef1, ""));

  std::map<std::string, std::string> tested{{"B", "1"}, {"D", "1"}};
  std::map<std::string, std::string> pending{{"A", "a"}, {"B", "b"}, {"C", "c"}, {"D", "d"}, {"E", "e"}, {"F", "f"}};
  std::list<std::string> out;
  CollectPortPairsWithEntry({{"A", "B"}, {"E", "F"}, {"D", "C"}}, tested, pending, out);
  EXPECT_EQ((std::list<std::string>{"A", "B", "D", "C"}), out);
  EXPECT_EQ((std::map<std::string, std::string>{{"E", "e"}, {"F", "f"}}), pending);

  std::map<std::pair<uint64_t, uint64_t>, std::list<asnfiber::AsnOneFiberInfo>> map;
  ns_utilmib::TELinkweave f;
  f.SetSrcPort(ns_utilmib::TNCPPortIndex(0, 7, 1, 3, -1, 2));
  f.SetSnkPort(ns_utilmib::TNCPPortIndex(0, 8, -1, 4, -1, 5));
  AddOneFiberInfo(map, f, {7, 8});
  AddOneFiberInfo(map, f, {7, 8});
  AddOneFiberInfo(map, f, {8, 7});
  ASSERT_EQ(2u, map.size());
  const std::pair<uint64_t, uint64_t> key{7, 8};
  ASSERT_EQ(2u, map[key].size());
  const asnfiber::AsnOneFiberInfo& i = map[key].front();
  EXPECT_EQ(7, i.srcNe.Value());
  EXPECT_EQ(1, i.srcShelfID.Value());
  EXPECT_EQ(3, i.srcSlotID.Value());
  EXPECT_EQ(2, i.srcPortID.Value());
  EXPECT_EQ(8, i.dstNe.Value());
  EXPECT_EQ(-1, i.dstShelfID.Value());
  EXPECT_EQ(5, i.dstPortID.Value());
}

TEST(FiberTextConv, OptionalMembers) {
  asnfiber::AsnFiberFilter f;
  EXPECT_EQ("dflt", GetOptAsnOcts(f.name, "dflt"));
  EXPECT_EQ(0, EnsureOptAsnInt(f.stmLevel)->Value());
  EnsureOptAsnInt(f.stmLevel)->Set(4);
  EXPECT_EQ(4, EnsureOptAsnInt(f.stmLevel)->Value()) << "an existing member is kept";
  EXPECT_EQ("", EnsureOptAsnOcts(f.name)->str());
  *f.name.GetOrCreate() = "n";
  EXPECT_EQ("n", GetOptAsnOcts(f.name, "dflt"));
  InitOptAsnInt(f.fiberAlarm);
  EXPECT_EQ(0, f.fiberAlarm.get()->Value());
}

}  // namespace
