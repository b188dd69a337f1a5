// Small text, number, date and list functions of the fibre commands: number
// lists and numbers as text, dates in UTC whatever the server's zone, text
// splitting and trimming, error-list conversions between the two message
// families, error texts, port pairs and per-NE-pair fibre lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "AsnFiberPipe.h"
#include "AsnFiberPower.h"
#include "AsnFiberQuery.h"
#include "FiberConvert.h"
#include "FiberErrors.h"
#include "FiberFilterSql.h"
#include "FiberPipeDBAccess.h"
#include "FiberPort.h"
#include "FiberQueryCond.h"
#include "FiberTextConv.h"
#include "HostInvRecords.h"
#include "UtilTestLog.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qinventoryport.h"

namespace {

// Every case goes through both joiners, the vector one and the list one, so the two must give the
// same text.
TEST(FiberTextConv, NumbersAsText) {
  struct Case {
    std::vector<uint64_t> numbers;
    std::string separator, text;
  };
  // The separator stands only between numbers: one number gets none and an empty list gives an
  // empty text. An empty separator runs the digits together, so 1, 2, 3 becomes "123".
  for (const Case& c : std::vector<Case>{{{3, 17, 5}, ", ", "3, 17, 5"},
                                         {{42}, ", ", "42"},
                                         {{}, ", ", ""},
                                         {{1, 2, 3}, "", "123"},
                                         {{1000000, 2}, ",", "1000000,2"}}) {
    EXPECT_EQ(c.text, JoinULongVector(c.numbers, c.separator));
    EXPECT_EQ(c.text, JoinULongList(std::list<uint64_t>(c.numbers.begin(), c.numbers.end()), c.separator));
  }
  EXPECT_EQ("0", ULong2Str(0));
  // The largest and smallest values show that no conversion passes through a narrower or
  // differently signed type: UINT64_MAX would print as -1 from a signed 64-bit value.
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
  // Leading blanks are skipped and reading stops at the first character that is no digit, so
  // "12ab" gives 12. Text without leading digits, a negative number and a number above 4294967295
  // all give 0, so a caller cannot tell these from a real "0".
  for (const Read& r : std::vector<Read>{{"42", 42},
                                         {" 7", 7},
                                         {"12ab", 12},
                                         {"x1", 0},
                                         {"-3", 0},
                                         {"", 0},
                                         {"4294967295", 4294967295u},
                                         {"4294967296", 0}})
    EXPECT_EQ(r.value, Str2UInt(r.text)) << r.text;
}

TEST(FiberTextConv, DatesInUtcWhateverTheServersZone) {
  // One zone without an offset, one west and one east of UTC, the last two with summer time. A
  // conversion through local time would be hours off in at least one of them. In these zone texts
  // the sign is reversed: EST5 lies five hours behind UTC, CET-1 one hour ahead.
  for (const char* zone : {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
    setenv("TZ", zone, 1);
    // The C library takes over a changed TZ for certain only through tzset, so each setenv and
    // unsetenv here is followed by it.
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
      // Fields out of range carry over into the next larger unit: month 13 of 2020 is January 2021
      // (1609459200), and hour 24 with second -1 on 1 January 2020 is 1577836800 + 86400 - 1 =
      // 1577923199.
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
  // TZ belongs to the whole process, so it is removed here; otherwise the last zone of the loop
  // would stay in force for tests that run later.
  unsetenv("TZ");
  tzset();

  // A tm counts years from 1900 and months from 0, the message holds calendar values: 120 becomes
  // 2020 and month 0 becomes 1, while the day is taken as it is.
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
  // A piece counts only when a separator closes it: "a+b+c" gives a and b and drops c, "a+b+c+"
  // gives all three, and "abc" gives nothing. A separator at the start or two in a row give an
  // empty piece, and each character of "+;" separates by itself.
  for (const Case& c : std::vector<Case>{{"a+b+c", {"a", "b"}},
                                         {"a+b+c+", {"a", "b", "c"}},
                                         {"abc", {}},
                                         {"+a+", {"", "a"}},
                                         {"a++b;", {"a", "", "b"}}}) {
    // The list starts with an element to show that the split appends to its output and does not
    // clear it; a caller who reuses a list keeps the old pieces.
    std::vector<std::string> out{"kept"};
    SplitByAnyOf(c.text, "+;", out);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(expected, out) << c.text;
  }
  // Only the given character goes, and only at the two ends: the blank inside "a b" stays. A text
  // made of nothing else becomes empty.
  EXPECT_EQ("", TrimChar("   ", ' '));
  EXPECT_EQ("a b", TrimChar("--a b--", '-'));
  EXPECT_EQ("x", TrimChar("x", '-'));
  // Codes 0 to 3 each have a separator; a number outside them and a text that is no number both
  // give an empty one, not an error.
  for (auto [code, sep] : std::vector<std::pair<const char*, const char*>>{
           {"0", "-"}, {"1", "("}, {"2", ")"}, {"3", "/"}, {"4", ""}, {"x", ""}, {"-1", ""}})
    EXPECT_EQ(sep, RenameSeparatorChar(code)) << code;
  EXPECT_TRUE(IsBothInSet({1, 2, 3}, 1, 3));
  EXPECT_FALSE(IsBothInSet({1, 2, 3}, 1, 4));
  EXPECT_FALSE(IsBothInSet({}, 0, 0));
}

// Appends one entry to a source list, creating the list on first use. A null name or description
// leaves that optional member absent, which differs from a member that holds an empty text.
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
  // Without entries the source's own code is kept, both as the return value and as the result of
  // the target.
  EXPECT_EQ(5u, QAsnErrInfoReturn2AsnErrInfoReturn(noEntries, out));
  EXPECT_EQ(5, out.result.get()->Value());
  EXPECT_EQ(0u, out.errList.Count());

  qcommon::QAsnErrInfoReturn oneEntry;
  oneEntry.result = 0;
  AddErr(oneEntry, 7, "F1", nullptr);
  AsnErrInfoReturn out2;
  // A single entry is enough to replace the code, here even a 0 that would otherwise report
  // success.
  EXPECT_EQ(FIBER_ERR_SOME_ITEMS, QAsnErrInfoReturn2AsnErrInfoReturn(oneEntry, out2));
  ASSERT_EQ(1u, out2.errList.Count());
  EXPECT_EQ("F1", out2.errList.First()->strObjName.str());
  EXPECT_EQ(7, out2.errList.First()->errCode.Value());
  // The description was absent in the source; the target member reads as an empty text.
  EXPECT_EQ("", out2.errList.First()->strOperDesc.str());
  // Entries make the result "some failed" also over the NE's own code.
  qcommon::QAsnErrInfoReturn neFailed;
  neFailed.result = 77;
  AddErr(neFailed, 8, nullptr, "op");
  AsnErrInfoReturn out5;
  EXPECT_EQ(FIBER_ERR_SOME_ITEMS, QAsnErrInfoReturn2AsnErrInfoReturn(neFailed, out5));
  EXPECT_EQ(FIBER_ERR_SOME_ITEMS, out5.result.get()->Value());
  ASSERT_EQ(1u, out5.errList.Count());
  EXPECT_EQ("op", out5.errList.First()->strOperDesc.str());

  // The Ex form copies nothing for a source that succeeded.
  std::list<std::string> names;
  AsnErrInfoReturn out3;
  QAsnErrInfoReturn2AsnErrInfoReturnEx(oneEntry, out3, names);
  EXPECT_EQ(0, out3.result.get()->Value());
  EXPECT_EQ(0u, out3.errList.Count());
  EXPECT_TRUE(names.empty());

  qcommon::QAsnErrInfoReturn failed;
  failed.result = 0x42008120;
  // The name passes through a C string here, so the entry already holds just "a". A name with a
  // NUL really inside it has to be set with its length, as the next entry does with three bytes.
  AddErr(failed, 1, std::string("a\0b", 3).c_str(), "desc");
  qcommon::QAsnErrInfo* withNul = failed.errList.GetOrCreate()->Append();
  withNul->errCode = 2;
  withNul->objName.GetOrCreate()->Set("x\0y", 3);
  // An entry without a name is still copied to the error list but adds nothing to the names: three
  // entries, two names.
  AddErr(failed, 3, nullptr, nullptr);
  AsnErrInfoReturn out4;
  QAsnErrInfoReturn2AsnErrInfoReturnEx(failed, out4, names);
  // The Ex form keeps the failure code of the source, where the plain form would have put
  // FIBER_ERR_SOME_ITEMS because of the entries.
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
  // A pair is taken when at least one of its ends is a key of the tested map: A-B through B and
  // D-C through D, while E-F has neither. Both ends of a taken pair go to the output in the order
  // of the pair and leave the pending map, so only E and F remain there.
  CollectPortPairsWithEntry({{"A", "B"}, {"E", "F"}, {"D", "C"}}, tested, pending, out);
  EXPECT_EQ((std::list<std::string>{"A", "B", "D", "C"}), out);
  EXPECT_EQ((std::map<std::string, std::string>{{"E", "e"}, {"F", "f"}}), pending);

  std::map<std::pair<uint64_t, uint64_t>, std::list<asnfiber::AsnOneFiberInfo>> map;
  ns_utilmib::TELinkweave f;
  f.SetSrcPort(ns_utilmib::TNCPPortIndex(0, 7, 1, 3, -1, 2));
  f.SetSnkPort(ns_utilmib::TNCPPortIndex(0, 8, -1, 4, -1, 5));
  AddOneFiberInfo(map, f, {7, 8});
  AddOneFiberInfo(map, f, {7, 8});
  // The key is an ordered pair: 8 to 7 gets a list of its own although the fibre is the same,
  // while the two calls with 7 to 8 share one list.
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
  // Reading with a fallback does not store it: the same member, created further down, is empty and
  // not "dflt".
  EXPECT_EQ("dflt", GetOptAsnOcts(f.name, "dflt"));
  // A missing member is created with 0 and handed out for writing, so a value set through the
  // returned pointer is found by the next call.
  EXPECT_EQ(0, EnsureOptAsnInt(f.stmLevel)->Value());
  EnsureOptAsnInt(f.stmLevel)->Set(4);
  EXPECT_EQ(4, EnsureOptAsnInt(f.stmLevel)->Value()) << "an existing member is kept";
  EXPECT_EQ("", EnsureOptAsnOcts(f.name)->str());
  *f.name.GetOrCreate() = "n";
  EXPECT_EQ("n", GetOptAsnOcts(f.name, "dflt"));
  InitOptAsnInt(f.fiberAlarm);
  EXPECT_EQ(0, f.fiberAlarm.get()->Value());
  qcommon::QAsnPortIndex port;
  EXPECT_EQ(0, EnsureOptAsnTinyInt(port.shelfID)->Value());
  EnsureOptAsnTinyInt(port.shelfID)->Set(3);
  EXPECT_EQ(3, EnsureOptAsnTinyInt(port.shelfID)->Value()) << "an existing member is kept";
}

// Pipes sorted by pipe id alone keep the order of equal ids; a port
// selection drops the ports in use.
TEST(FiberTextConv, PipeOrderAndPortTypeFilter) {
  // Two pipes share id 7 and stand in the order b, a. The comparison sees them as equal, so only a
  // stable sort is bound to keep that order; a comparison that also used the unique id would put a
  // first.
  std::vector<TEFiberPipe> pipes(3);
  pipes[0].m_iPipeId = 7;
  pipes[0].m_strUniqueId = "b";
  pipes[1].m_iPipeId = 3;
  pipes[2].m_iPipeId = 7;
  pipes[2].m_strUniqueId = "a";
  std::stable_sort(pipes.begin(), pipes.end(), ComparePipeID);
  EXPECT_EQ(3, pipes[0].m_iPipeId);
  EXPECT_EQ("b", pipes[1].m_strUniqueId);
  EXPECT_EQ("a", pipes[2].m_strUniqueId);
  TNCPPort port;
  for (const auto& [state, usable] :
       std::vector<std::pair<unsigned short, bool>>{{1, false}, {0, true}, {2, true}, {3, true}, {4, true}}) {
    port.m_usUseState = state;
    port.m_iPortType = 1;  // the port type plays no part
    // Among the states tried only 1 is refused. The port type is 1 in every round, so a check of
    // the type, as the function's name suggests, would refuse them all.
    EXPECT_EQ(usable, IsPortTypeNotOne(port)) << state;
  }
}

// A request without an order gives none; one with an order is copied.
TEST(FiberTextConv, OrderOfTheFilterRequest) {
  asnfiber::AsnFiberInitReq req;
  FiberQueryParam param;
  // Values other than 0 are put in first, so the zeros expected below prove that the function
  // resets both fields and does not merely leave them alone.
  param.m_iOrderBy = 9;
  param.m_bAscend = 1;
  GetOrderByFromReq(static_cast<const asnfiber::AsnFiberInitReq&>(req), param);
  EXPECT_EQ(0, param.m_iOrderBy);
  EXPECT_EQ(0, param.m_bAscend);
  // Looking for the order must not create the optional member in the request.
  EXPECT_EQ(nullptr, req.orderByStruct.get());
  FiberFilterCondition cond;
  const int before = cond.m_iOrderBy;
  // Unlike GetOrderByFromReq, which resets its target, this copy leaves the condition as it was
  // when the request has no order.
  CopyFilterOrderBy(req, cond);
  EXPECT_EQ(before, cond.m_iOrderBy);
  req.orderByStruct.GetOrCreate()->orderBy = 12;
  req.orderByStruct.GetOrCreate()->isascend = true;
  CopyFilterOrderBy(req, cond);
  EXPECT_EQ(12, cond.m_iOrderBy);
  EXPECT_TRUE(cond.m_bAscend);
}

TEST(FiberTextConv, PowerPortByDirection) {
  // The twelve inputs all differ, so a value copied into the wrong attribute shows up in the
  // comparison.
  asnfiber::AsnPowerPortIndexNew in;
  in.stdInPow = -355;
  in.stdOutPow = 20;
  in.maxWorkPow = 1;
  in.minWorkPow = 2;
  in.maxInPow = 3;
  in.minInPow = 4;
  in.maxCFPInPow = 5;
  in.minCFPInPow = 6;
  in.maxOutPow = 7;
  in.minOutPow = 8;
  in.maxRefOutPow = 9;
  in.minRefOutPow = 10;
  struct Case {
    int direction;
    int portDirection;
    const char* shown;
    std::vector<std::string> values;
  };
  // The text written for most attributes that the direction leaves out; it is one below the
  // largest 32-bit int. With direction 2, maxInPow and minInPow get 65535 instead.
  const std::string n = "2147483646";
  for (const Case& c :
       std::vector<Case>{{1, 0, "-355", {"-355", n, "1", "2", "3", "4", "5", "6", n, n, n, n}},
                         {2, 1, "20", {n, "20", n, n, "65535", "65535", n, n, "7", "8", "9", "10"}},
                         {3, 0, "-355", {"-355", "20", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}}}) {
    qinventoryport::QAsnPowerPort out;
    AsnStdPowNew2QAsnPowerPort(in, out, c.direction);
    // Direction 1 fills the input values and the working range, 2 the output values, 3 both. The
    // port direction is 1 only for 2, and the power shown is the input one for 1 and 3, so 3 shows
    // -355 and not 20.
    EXPECT_EQ(c.portDirection, out.portDirection.Value());
    EXPECT_EQ(c.shown, out.stdPortPow.get()->str());
    std::vector<std::string> names, values;
    // All twelve attributes are written for every direction, in one fixed order; the names are
    // checked apart from the values so that a shift in either is seen.
    for (const qcommon::QAsnNameAndValueString& p : *out.poExAttrList.get()) {
      names.push_back(p.name.str());
      values.push_back(p.value.str());
    }
    EXPECT_EQ((std::vector<std::string>{"stdInPow", "stdOutPow", "maxWorkPow", "minWorkPow", "maxInPow", "minInPow",
                                        "maxCFPInPow", "minCFPInPow", "maxOutPow", "minOutPow", "maxRefOutPow",
                                        "minRefOutPow"}),
              names);
    EXPECT_EQ(c.values, values) << c.direction;
  }
  qinventoryport::QAsnPowerPort preset;
  *preset.stdPortPow.GetOrCreate() = "kept";
  // Direction 2 would show "20", but a power already present in the target is not overwritten.
  AsnStdPowNew2QAsnPowerPort(in, preset, 2);
  EXPECT_EQ("kept", preset.stdPortPow.get()->str());
}

TEST(FiberTextConv, OlderFilterRequestStopsAtAReversedRange) {
  asnfiber::AsnFilterFiberReq req;
  req.userID = 3;
  req.srcNe.GetOrCreate()->Set(7);
  req.dstPid.GetOrCreate()->Set(9);
  *req.fiberLength1.GetOrCreate() = "5";
  *req.fiberLength2.GetOrCreate() = "3";
  *req.fiberWane1.GetOrCreate() = "1";
  *req.buildPerson.GetOrCreate() = "b";
  // The preset values show which fields the conversion leaves untouched.
  TEFilterFiberPara p;
  p.m_strBuildPerson = "preset";
  p.m_ulSrcShelf = 44;
  // The lengths run from 5 to 3. Both are stored before the reversed range ends the conversion, so
  // the fields read earlier are filled, while the wane value and the builder keep what they had.
  AsnFilterFiberReq2FilterPara(req, p);
  EXPECT_EQ(3, p.m_iUserID);
  EXPECT_EQ(7u, p.m_ulSrcNe);
  EXPECT_EQ(9u, p.m_ulSnkPort);
  EXPECT_EQ(44u, p.m_ulSrcShelf) << "shelves are not read";
  EXPECT_FLOAT_EQ(5.0f, p.m_fLengthFrom);
  EXPECT_FLOAT_EQ(3.0f, p.m_fLengthTo);
  EXPECT_FLOAT_EQ(0.0f, p.m_fWaneFrom) << "stopped after the lengths";
  EXPECT_EQ("preset", p.m_strBuildPerson);
  *req.fiberLength2.GetOrCreate() = "8";
  // With the range now 5 to 8 the same target is converted again, and this time the fields after
  // the lengths are read too.
  AsnFilterFiberReq2FilterPara(req, p);
  EXPECT_FLOAT_EQ(1.0f, p.m_fWaneFrom);
  EXPECT_EQ("b", p.m_strBuildPerson);
}

TEST(FiberTextConv, RenameTexts) {
  struct Case {
    std::string in, out;
  };
  // Each special character becomes one "-", so 18 of them give 18 dashes and the text keeps its
  // length. The two bytes of the UTF-8 letter pass unchanged.
  for (const Case& c : std::vector<Case>{{"a{b}c", "a-b-c"},
                                         {"plain name", "plain name"},
                                         {"~!#$%*}{?><|&^,`\"'", "------------------"},
                                         {"Faser\xC3\xBC{1}", "Faser\xC3\xBC-1-"}}) {
    std::string t = c.in;
    FiberRenameService::ReplaceNameSpecialChars(t);
    EXPECT_EQ(c.out, t) << c.in;
  }
  struct Cut {
    std::string in, start, end;
    unsigned max;
    std::string out;
  };
  // The text between the marks is taken first and then shortened: "abc" with a limit of 2 gives
  // "ab". A start mark that is empty or not found means the start of the text. The end is the last
  // end mark, so "a]b]c" gives "a]b". The limit counts characters, not bytes: two of the three
  // two-byte letters stay, four bytes in all.
  for (const Cut& c : std::vector<Cut>{{"xx[abc]yy", "[", "]", 2, "ab"},
                                       {"xx[abc]yy", "<", "]", 20, "xx[abc"},
                                       {"a]b]c", "", "]", 20, "a]b"},
                                       {"\xC3\xBC\xC3\xBC\xC3\xBC", "", "", 2, "\xC3\xBC\xC3\xBC"}}) {
    std::string t = c.in;
    // The result is 0 even when the start mark does not occur in the text.
    EXPECT_EQ(0, FiberRenameService::CutNameText(c.max, t, c.start, c.end));
    EXPECT_EQ(c.out, t) << c.in;
  }
}

TEST(FiberTextConv, PipeMessages) {
  asnfiber::AsnFiberPipe msg;
  msg.id = 4;
  msg.name = "P";
  msg.memo = "m";
  msg.buildPerson = "b";
  msg.fiberCnt = 3;
  msg.buildTime->year = 2020;
  msg.buildTime->month = 1;
  msg.buildTime->day = 1;
  TEFiberPipe pipe;
  // The message gives no unique id to the pipe, so a value already in the target has to survive
  // the conversion.
  pipe.m_strUniqueId = "kept";
  AsnFiberPipe2TEFiberPipe(msg, pipe);
  EXPECT_EQ(4, pipe.m_iPipeId);
  EXPECT_EQ(3, pipe.m_iFiberCnt);
  // Only the date was set; the time of day counts as midnight UTC, which makes 1 January 2020
  // equal to 1577836800.
  EXPECT_EQ(1577836800, pipe.m_iBuildTime);
  EXPECT_EQ("kept", pipe.m_strUniqueId);

  asnfiber::AsnFilterPipe f;
  f.name = "n";
  f.minfiberCnt = 1;
  f.maxfiberCnt = 9;
  f.buildStartTime->year = 2020;
  f.buildStartTime->month = 1;
  f.buildStartTime->day = 2;
  TEFiberPipeFilter filter;
  AsnFilterPipe2TEFiberPipeFilter(f, filter);
  // One day later than the pipe's build time above: 1577836800 + 86400.
  EXPECT_EQ(1577923200, filter.m_iStartBuildTime);
  // The end date was never filled in. It becomes 0 and not the large negative number that a
  // calendar conversion of year 0 would give.
  EXPECT_EQ(0, filter.m_iEndBuildTime) << "an all-zero date";
  EXPECT_EQ(9, filter.m_iMaxFiberCnt);
}

}  // namespace
