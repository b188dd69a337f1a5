// The fibre filter: the client filter request into the condition record,
// the exact SQL text of the condition, the sort columns and the small SQL
// builders, and the filtered id query over "tFiber" on both back ends with
// the right ids in the right order; client texts with quotes, '%', '_',
// "--", ';' and backslashes match literally and change nothing else.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "AsnFiberQuery.h"
#include "AsnFiberRecord.h"
#include "DaoSession.h"
#include "FiberConvert.h"
#include "FiberDBAccess.h"
#include "FiberErrors.h"
#include "FiberFilterSql.h"
#include "Fiber_TypeMapping.h"
#include "LinkweaveDbEnv.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "UtilTestLog.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qinventoryfiber.h"

namespace {

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

// ---- the request into the condition ----------------------------------------------

void AddEnd(asnfiber::AsnFiberSrcSnkNEInfoList& list, long one, long ne, long slot, long port, int shelf = -2,
            const char* cli = nullptr) {
  // A shelf of -2 and a null cli leave the optional member absent. The mark is -2 because -1 is
  // itself a value a shelf can have in a port index.
  asnfiber::AsnFiberPortInfo* e = list.Append();
  e->oneID = one;
  e->neId = ne;
  e->slotId = slot;
  e->portId = port;
  if (shelf != -2) e->shelfId.GetOrCreate()->Set(shelf);
  if (cli != nullptr) *e->cliName.GetOrCreate() = cli;
}

// The fields are stored as given, without a range check, which lets a test send a month 13.
void SetDate(AsnDateTimeType& d, int y, int mo, int da, int h, int mi, int s) {
  d.year = y;
  d.month = mo;
  d.day = da;
  d.hour = h;
  d.minute = mi;
  d.second = s;
}

TEST(FiberFilterRequest, CandidateIdsAndTexts) {
  struct Case {
    bool common;
    std::vector<int> ids;
    std::list<int> expected;
  };
  // With common entry the id list is ignored and no id limits the query. Otherwise an empty list
  // becomes {-1}, an id that finds no fibre: left empty, it would put no id term into the SQL and
  // the query would answer every fibre.
  for (const Case& c : std::vector<Case>{{false, {}, {-1}}, {false, {5, 3}, {5, 3}}, {true, {5, 3}, {}}}) {
    asnfiber::AsnFiberInitReq req;
    req.isCommonEnterFlag = c.common;
    for (int id : c.ids) req.fiberIdList.Append()->Set(id);
    FiberFilterCondition cond;
    EXPECT_EQ(0, ClientFilterReqAsn2Ems(req, cond));
    EXPECT_EQ(c.common, cond.m_bCommonEnter);
    EXPECT_EQ(c.expected, cond.m_lstFiberID);
  }

  struct Text {
    const char* in;
    const char* out;
  };
  // Only blanks are cut, not all white space: "\tx " loses the blank at its end but keeps the tab
  // in front.
  for (const Text& t : std::vector<Text>{{"  abc  ", "abc"}, {"   ", ""}, {"\tx ", "\tx"}}) {
    asnfiber::AsnFiberInitReq req;
    req.isCommonEnterFlag = true;
    *req.filter->name.GetOrCreate() = t.in;
    *req.filter->buildPerson.GetOrCreate() = t.in;
    *req.filter->maintainPerson.GetOrCreate() = t.in;
    *req.filter->cpName.GetOrCreate() = t.in;
    FiberFilterCondition cond;
    ClientFilterReqAsn2Ems(req, cond);
    EXPECT_EQ(t.out, cond.m_strName);
    EXPECT_EQ(t.out, cond.m_strBuildPerson);
    EXPECT_EQ(t.out, cond.m_strMaintainPerson);
    EXPECT_EQ(t.out, cond.m_strCPName);
  }
}

TEST(FiberFilterRequest, FlagsLevelOrderAndMatch) {
  struct Case {
    int ignore;  // -1 absent
    bool expectIgnore;
  };
  // Only the value 1 switches the flag on; 0, 2 and an absent member leave it off.
  for (const Case& c : std::vector<Case>{{-1, false}, {1, true}, {2, false}, {0, false}}) {
    asnfiber::AsnFiberInitReq req;
    if (c.ignore >= 0) req.filter->ignoreInNe.GetOrCreate()->Set(c.ignore);
    FiberFilterCondition cond;
    ClientFilterReqAsn2Ems(req, cond);
    EXPECT_EQ(c.expectIgnore, cond.m_bIgnoreInNe) << c.ignore;
  }
  asnfiber::AsnFiberInitReq req;
  req.filter->stmLevel.GetOrCreate()->Set(16);
  req.filter->fiberAlarm.GetOrCreate()->Set(2);
  req.filter->maintenState.GetOrCreate()->Set(1);
  req.orderByStruct.GetOrCreate()->orderBy = 8;
  req.orderByStruct.GetOrCreate()->isascend = false;
  // Any match flag such as 3 counts as set here, unlike ignoreInNe, where 2 is off.
  req.filter->searchMatchCondition.GetOrCreate()->fullMatch.GetOrCreate()->Set(3);
  FiberFilterCondition cond;
  ClientFilterReqAsn2Ems(req, cond);
  EXPECT_EQ(16, cond.m_iStmLevel);
  EXPECT_EQ(2, cond.m_iFiberAlarm);
  EXPECT_EQ(1, cond.m_iMaintenState);
  EXPECT_EQ(8, cond.m_iOrderBy);
  EXPECT_FALSE(cond.m_bAscend);
  EXPECT_TRUE(cond.m_bFullMatch);
  EXPECT_FALSE(cond.m_bCaseSensitive) << "an absent member counts as 0";

  // A request without order and alarm leaves the defaults: ascending, sort code 0, alarm -1.
  FiberFilterCondition untouched;
  asnfiber::AsnFiberInitReq plain;
  ClientFilterReqAsn2Ems(plain, untouched);
  EXPECT_TRUE(untouched.m_bAscend);
  EXPECT_EQ(0, untouched.m_iOrderBy);
  EXPECT_EQ(-1, untouched.m_iFiberAlarm);
}

TEST(FiberFilterRequest, EndGroups) {
  asnfiber::AsnFiberInitReq req;
  // The three groups take different ways: one end without a port, two ends, and one end with all
  // its members given. Only the last yields a full port index.
  AddEnd(*req.filter->srcNEList.GetOrCreate(), 0, 7, 3, -1);
  AddEnd(*req.filter->snkNEList.GetOrCreate(), 0, 8, 3, 2);
  AddEnd(*req.filter->snkNEList.GetOrCreate(), 0, 9, 4, 5);
  AddEnd(*req.filter->passNEList.GetOrCreate(), 4, 10, 5, 6, 1, "ge0/1");
  FiberFilterCondition cond;
  ClientFilterReqAsn2Ems(req, cond);
  EXPECT_EQ((std::list<int>{7}), cond.m_lstSrcNeID);
  // The port id 0x7FFFFFFF is the mark by which BuildPortCondition later writes the NE term alone,
  // without shelf, slot and port.
  EXPECT_EQ(TNCPPortIndex(0, 7, -1, 3, -1, 0x7FFFFFFF), cond.m_srcPortIndex) << "port -1: no particular port";
  EXPECT_EQ((std::list<int>{8, 9}), cond.m_lstSnkNeID);
  EXPECT_EQ(0x7FFFFFFFu, cond.m_snkPortIndex.m_ulPortID) << "two ends name no port";
  EXPECT_EQ((std::list<int>{10}), cond.m_lstPassNeID);
  EXPECT_EQ(TNCPPortIndex(4, 10, 1, 5, -1, 6, "ge0/1"), cond.m_passPortIndex);

  // Absent or empty groups keep the host's default port index.
  asnfiber::AsnFiberInitReq none;
  // The source group is present but has no ends, while the sink and pass-through groups are
  // absent; both forms must give the same result.
  none.filter->srcNEList.GetOrCreate();
  FiberFilterCondition unused;
  ClientFilterReqAsn2Ems(none, unused);
  EXPECT_TRUE(unused.m_lstSrcNeID.empty());
  EXPECT_EQ(TNCPPortIndex(), unused.m_srcPortIndex);
  EXPECT_EQ(TNCPPortIndex(), unused.m_snkPortIndex);
  EXPECT_EQ(TNCPPortIndex(), unused.m_passPortIndex);
}

TEST(FiberFilterRequest, DefaultRanges) {
  struct Case {
    const char *begin, *end;
    bool isDefault;
  };
  // One body drives the four range types: the range and its two bounds are passed as member
  // pointers, and "set" reads the resulting pair back from the condition. Each case checks both
  // the module's own default test and the conversion, which must agree.
  auto check = [](const char* what, auto set, auto isDefault, auto member, auto beginOf, auto endOf,
                  const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      asnfiber::AsnFiberInitReq req;
      auto* range = (req.filter.get()->*member).GetOrCreate();
      range->*beginOf = c.begin;
      range->*endOf = c.end;
      EXPECT_EQ(c.isDefault, isDefault(req)) << what << " " << c.begin << ".." << c.end;
      FiberFilterCondition cond;
      ClientFilterReqAsn2Ems(req, cond);
      std::pair<std::string, std::string> got = set(cond);
      // A default pair leaves both bounds empty, which means no test; any other pair goes in with
      // the client's own spelling.
      EXPECT_EQ(c.isDefault ? "" : c.begin, got.first) << what;
      EXPECT_EQ(c.isDefault ? "" : c.end, got.second) << what;
    }
  };
  // The default is recognised by its text, not by its number: "-1.0" equals "-1" as a value, yet
  // makes the pair a real range. The same holds for the three ranges below, each with its own
  // spelling of the default.
  check("length", [](const FiberFilterCondition& c) { return std::make_pair(c.m_strLengthBegin, c.m_strLengthEnd); },
        IsDefaultLengthRange, &asnfiber::AsnFiberFilter::lengthRange, &asnfiber::AsnLengthRange::beginLength,
        &asnfiber::AsnLengthRange::endLength,
        {{"-1", "4294967.295", true}, {"-1", "4294967.3", false}, {"-1.0", "4294967.295", false}, {"2", "9", false}});
  check("failure rate",
        [](const FiberFilterCondition& c) { return std::make_pair(c.m_strFailureRateBegin, c.m_strFailureRateEnd); },
        IsDefaultFailureRateRange, &asnfiber::AsnFiberFilter::failureRateRange,
        &asnfiber::AsnFailureRateRange::beginFailureRate, &asnfiber::AsnFailureRateRange::endFailureRate,
        {{"-1.0", "1.0", true}, {"-1", "1.0", false}});
  check("mttr", [](const FiberFilterCondition& c) { return std::make_pair(c.m_strMttrBegin, c.m_strMttrEnd); },
        IsDefaultMttrRange, &asnfiber::AsnFiberFilter::mttrRange, &asnfiber::AsnMttrRange::beginMttr,
        &asnfiber::AsnMttrRange::endMttr, {{"-1", "31536000", true}, {"0", "31536000", false}});
  check("wane", [](const FiberFilterCondition& c) { return std::make_pair(c.m_strWaneBegin, c.m_strWaneEnd); },
        IsDefaultWaneRange, &asnfiber::AsnFiberFilter::waneRange, &asnfiber::AsnWaneRange::beginWane,
        &asnfiber::AsnWaneRange::endWane, {{"-1.0", "100000.0", true}, {"-1.0", "100000", false}});

  // A range that is not in the request counts as the default one.
  asnfiber::AsnFiberInitReq absent;
  EXPECT_TRUE(IsDefaultLengthRange(absent));

  // Build times: the default pair is no test; another pair goes in as
  // seconds (UTC, whatever the server's zone).
  setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
  // tzset makes the C library take up the new zone. With these rules local midnight of 1 July 2021
  // is 04:00 UTC, so a conversion through local time would give 1625112000 instead of the expected
  // 1625097600.
  tzset();
  asnfiber::AsnFiberInitReq times;
  auto* range = times.filter->buildTimeRange.GetOrCreate();
  // In seconds this pair is 631152000 and 1956527999, the two texts IsDefaultBuildTimeRange
  // recognises further down.
  SetDate(*range->begintime, 1990, 1, 1, 0, 0, 0);
  SetDate(*range->finishtime, 2031, 12, 31, 23, 59, 59);
  FiberFilterCondition cond;
  ClientFilterReqAsn2Ems(times, cond);
  EXPECT_EQ("", cond.m_strBuildTimeBegin);
  EXPECT_EQ("", cond.m_strBuildTimeEnd);
  // Only the begin is changed, yet both bounds are filled afterwards: the default is judged on the
  // pair, so a default end next to another begin still counts.
  SetDate(*range->begintime, 2021, 7, 1, 0, 0, 0);
  ClientFilterReqAsn2Ems(times, cond);
  EXPECT_EQ("1625097600", cond.m_strBuildTimeBegin);
  EXPECT_EQ("1956527999", cond.m_strBuildTimeEnd);
  EXPECT_TRUE(IsDefaultBuildTimeRange("631152000", "1956527999"));
  EXPECT_FALSE(IsDefaultBuildTimeRange("631152000", ""));
  // Fields out of their range are normalised (month 13 is January of the
  // next year); a time before 1970 converts to 0.
  SetDate(*range->begintime, 2020, 13, 1, 0, 0, 0);
  SetDate(*range->finishtime, 1960, 1, 1, 0, 0, 0);
  ClientFilterReqAsn2Ems(times, cond);
  EXPECT_EQ("1609459200", cond.m_strBuildTimeBegin);
  EXPECT_EQ("0", cond.m_strBuildTimeEnd);
  // The zone belongs to the whole process, so it is removed again before other tests run.
  unsetenv("TZ");
  tzset();
}

TEST(FiberFilterRequest, NorthboundFilter) {
  qinventoryfiber::QAsnFiberFilter f;
  *f.fiberName.GetOrCreate() = " raw ";
  for (long ne : {7L, 9L}) f.srcNeList.GetOrCreate()->Append()->neId = ne;
  // The condition holds a single level; of the two sent here it is expected to keep 16, the first
  // in the list.
  f.stmLevelList.GetOrCreate()->Append()->Set(16);
  f.stmLevelList.GetOrCreate()->Append()->Set(4);
  *f.fiberLength1.GetOrCreate() = "1";
  *f.fiberWane1.GetOrCreate() = "2";
  *f.fiberWane2.GetOrCreate() = "3";
  *f.buildPerson.GetOrCreate() = "b";
  FiberFilterCondition c;
  // Set against the expected value beforehand, so the check shows that the conversion itself
  // switches common entry on.
  c.m_bCommonEnter = false;
  QAsnFiberFilter2FiberFilterCondition(f, c);
  EXPECT_TRUE(c.m_bCommonEnter);
  EXPECT_EQ(" raw ", c.m_strName) << "not trimmed";
  EXPECT_EQ((std::list<int>{7, 9}), c.m_lstSrcNeID);
  EXPECT_EQ(0x7FFFFFFFu, c.m_srcPortIndex.m_ulPortID);
  EXPECT_TRUE(c.m_lstSnkNeID.empty());
  EXPECT_EQ(16, c.m_iStmLevel);
  EXPECT_EQ("", c.m_strLengthBegin) << "one bound alone is no range";
  EXPECT_EQ("2", c.m_strWaneBegin);
  EXPECT_EQ("3", c.m_strWaneEnd);
  EXPECT_EQ("b", c.m_strBuildPerson);
  EXPECT_EQ("", c.m_strMaintainPerson);
}

// ---- SQL text ---------------------------------------------------------------------

TEST(FiberFilterSqlText, EndTerms) {
  FiberEndCond end;
  end.m_strPrefix = "cA";
  // With the port mark 0x7FFFFFFF the NE list is the whole term. The list comes in ready-made with
  // a leading blank, hence the two blanks after cANE. An empty list text gives no term at all,
  // whatever the port index holds.
  end.m_portIndex = TNCPPortIndex(0, 7, -1, 0, -1, 0x7FFFFFFF);
  EXPECT_EQ("", BuildPortCondition("", end));
  EXPECT_EQ("cANE  in (7,9)", BuildPortCondition(" in (7,9)", end));
  // A real port compares the full place, and a sub-slot of -1 is compared like any other number,
  // not left out.
  end.m_portIndex = TNCPPortIndex(0, 7, 1, 3, -1, 2);
  EXPECT_EQ("cANE  in (7) and cAShelf =1 and cASlot =3 and cASubSlot =-1 and cAPort =2",
            BuildPortCondition(" in (7)", end));
  end.m_strPrefix = "cZ";
  // A CLI name takes the place of shelf, slot, sub-slot and port: beside the NE it is the only
  // thing compared.
  end.m_portIndex = TNCPPortIndex(0, 7, 1, 3, -1, 2, "ge0/1");
  EXPECT_EQ("cZNE  in (7) and cZCliName ='ge0/1'", BuildPortCondition(" in (7)", end));
  // Each quote in the name is doubled, so the whole text stays one SQL literal and its "or" is
  // data, not a condition.
  end.m_portIndex.m_strCliName = "x' or '1'='1";
  EXPECT_EQ("cZNE  in (7) and cZCliName ='x'' or ''1''=''1'", BuildPortCondition(" in (7)", end));

  // NE 3 is in the pass-through list alone and gets the sink prefix. NE 4 is in no list, and the
  // record passed in keeps what it held.
  FiberFilterCondition cond;
  cond.m_lstPassNeID = {3};
  FiberEndCond pass;
  SelectFiberEndCond(cond, 3, pass);
  EXPECT_EQ("cZ", pass.m_strPrefix);
  EXPECT_EQ((std::list<int>{3}), pass.m_lstNeID);
  FiberEndCond keep;
  keep.m_strPrefix = "kept";
  SelectFiberEndCond(cond, 4, keep);
  EXPECT_EQ("kept", keep.m_strPrefix);
}

TEST(FiberFilterSqlText, BoardNameTerms) {
  struct Case {
    bool full, sensitive;
    const char* name;
    const char* before;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{
           {true, true, "SL16", "", " (cASlotName='SL16' or cZSlotName='SL16')"},
           {true, false, "SL16", "", " (UPPER(cASlotName)=UPPER('SL16') or UPPER(cZSlotName)=UPPER('SL16'))"},
           {false, true, "SL16", "x",
            "x and  (cASlotName like '%SL16%'  escape '\\' or cZSlotName like '%SL16%'  escape '\\')"},
           {false, false, "SL16", "",
            " (UPPER(cASlotName) like UPPER('%SL16%') escape '\\'or UPPER(cZSlotName) like UPPER('%SL16%') escape "
            "'\\')"},
           {true, true, "it's", "", " (cASlotName='it''s' or cZSlotName='it''s')"},
           {false, true, "50%_'\\", "",
            " (cASlotName like '%50\\%\\_''\\\\%'  escape '\\' or cZSlotName like '%50\\%\\_''\\\\%'  escape '\\')"},
           {false, true, "", "y", "y"},
       }) {
    FiberFilterCondition cond;
    cond.m_bFullMatch = c.full;
    cond.m_bCaseSensitive = c.sensitive;
    cond.m_strCPName = c.name;
    // The string is both input and output: the term is joined to earlier text with "and", stands
    // alone after an empty one, and an empty board name leaves the text as it was.
    std::string s = c.before;
    VUDO_fiber::BuildSlotNameFilterSql(s, cond);
    EXPECT_EQ(c.text, s);
  }
}

TEST(FiberFilterSqlText, SortColumns) {
  FiberFilterCondition cond;
  cond.m_bAscend = true;
  std::map<int, FiberSqlColumnList> columns;
  Fiber_TypeMapping* conf = Fiber_TypeMapping::Instance();
  ASSERT_NE(nullptr, conf);
  // The mapping is a shared instance, so the switch is set explicitly before each use and put back
  // to false at the end; otherwise later tests would sort by the other names.
  conf->m_bSortPortByOne = false;
  VUDO_fiber::GetFiberFilterColumnExpr(cond, columns);
  // The type runs against the direction: ascending order sorts cType descending, and the
  // descending call below turns both round.
  EXPECT_EQ(" cDirection ASC, cType DESC", BuildOrderByList(columns[8].m_sortKeys));
  // These codes have no entry of their own; the database test shows for 13 that the query then
  // sorts by build time.
  for (int none : {1, 13, 17, 20, 23}) EXPECT_EQ(0u, columns.count(none)) << none;
  EXPECT_EQ(" upper(cName) ASC", BuildOrderByList(columns[2].m_sortKeys));
  // Medium type 99 is sorted as if it were 0, so in ascending order it does not end up behind the
  // larger codes.
  EXPECT_EQ(" case when cMediumType=99 then 0 else cMediumType end ASC", BuildOrderByList(columns[12].m_sortKeys));
  // A fibre end with ONE 0 is sorted by the name of its NE, any other by the name of its ONE. The
  // alias srcNeName matters, as the sort keys refer to the column by it.
  EXPECT_EQ((std::vector<std::string>{"upper(case cAONE when 0 then cANEName else cAONEName end) srcNeName "}),
            columns[3].m_columns);
  EXPECT_EQ("upper(cANEName) srcNeName ", columns[4].m_columns[0]);
  EXPECT_EQ(" srcNeName ASC, cAShelf ASC, srcSlotName ASC, srcPortName ASC", BuildOrderByList(columns[4].m_sortKeys));
  EXPECT_EQ("upper(cZNEName) dstNeName ", columns[6].m_columns[0]);
  // With the switch on, codes 4 and 6 change from the plain NE name to the choice that code 3
  // makes even with the switch off.
  conf->m_bSortPortByOne = true;
  std::map<int, FiberSqlColumnList> byOne;
  cond.m_bAscend = false;
  VUDO_fiber::GetFiberFilterColumnExpr(cond, byOne);
  EXPECT_EQ("upper(case cAONE when 0 then cANEName else cAONEName end) srcNeName ", byOne[4].m_columns[0]);
  EXPECT_EQ("upper(case cZONE when 0 then cZNEName else cZONEName end) dstNeName", byOne[6].m_columns[0]);
  EXPECT_EQ(" cDirection DESC, cType ASC", BuildOrderByList(byOne[8].m_sortKeys));
  conf->m_bSortPortByOne = false;
}

TEST(FiberFilterSqlText, PortListsAndKeywords) {
  asnfiber::AsnFiberSrcSnkNEInfoList src, snk, empty;
  // Members that are 0 are left out of the term, so ONE 3 and slot 5 remain of this end.
  AddEnd(src, 3, 0, 5, 0);
  EXPECT_EQ(" where 1=1 and ( cAONE=3 and  cASlot=5 )", BuildPortListCondition(src, empty));
  AddEnd(src, 0, 7, 0, 0);
  AddEnd(src, 0, 0, 0, 0);  // nothing to say: left out
  AddEnd(snk, 0, 9, 1, 2);
  // The first end follows "and", the later ones follow "or", whether they belong to the source or
  // the sink list.
  EXPECT_EQ(" where 1=1 and ( cAONE=3 and  cASlot=5 ) or ( cANE=7 ) or ( cZNE=9 and  cZSlot=1 and  cZPort=2 )",
            BuildPortListCondition(src, snk));
  // Without any end the condition is false, so the statement answers no row instead of the whole
  // table.
  EXPECT_EQ(" where 1=1 and 1=0", BuildPortListCondition(empty, empty));

  struct Case {
    const char *in, *keyword, *out;
  };
  // A null keyword stands for "where", and the keyword is found in either case and after leading
  // blanks. A text without it is returned unchanged, blanks included. When nothing is left the
  // answer is " 1=1 ", so that the caller still has a valid condition to put into a statement.
  for (const Case& c : std::vector<Case>{{" WHERE cID in (1)", nullptr, "cID in (1)"},
                                         {"cID in (1)", nullptr, "cID in (1)"},
                                         {"  cID > 2", nullptr, "  cID > 2"},
                                         {"", nullptr, " 1=1 "},
                                         {"where   ", nullptr, " 1=1 "},
                                         {" and x = 1", "AND ", "x = 1"}})
    EXPECT_EQ(c.out, StripWhereKeyword(c.in, c.keyword)) << c.in;
}

// ---- the query on both back ends ------------------------------------------------------

struct Row {
  int id;
  std::string name;
  long srcNe, snkNe, srcOne, snkOne;
  std::string srcSlot, snkSlot;
  long buildTime;
  int dir;
  int type;
  std::string speed;
  // Port and CLI name are those of the source end; Store gives the sink end port 2 and no CLI
  // name.
  long port;
  std::string cli;
};

// Runs each test once for every back end, with the name of the back end as the parameter. Store
// and Query go through TNFiberDBAccess, so the tests cover the stored columns as well as the
// condition text.
class FiberFilterDbTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (lwtest::LoadBackend(GetParam()) == nullptr) return;
    ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
    dao::CSqlSession s("InventoryDB");
    dao::CExecResult r;
    // The expected ids are complete lists, so rows left by an earlier test would make them fail.
    ASSERT_TRUE(
        s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, "delete from InventoryDB..tFiber", dao::no_param, r).IsOK());
  }
  static void Store(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      TELinkweave f;
      f.m_iFiberID = r.id;
      f.m_strName = r.name;
      f.m_strUniqueID = "u" + std::to_string(r.id);
      // Shelf 1, slot 3 and sub-slot -1 are fixed for the source end; the conditions on a source
      // port below are written for this place.
      f.SetSrcPort(TNCPPortIndex(r.srcOne, r.srcNe, 1, 3, -1, r.port, r.cli));
      f.SetSnkPort(TNCPPortIndex(r.snkOne, r.snkNe, -1, 4, -1, 2));
      f.m_llSrcOneID = r.srcOne;
      f.m_llSnkOneID = r.snkOne;
      f.m_strSrcSlotName = r.srcSlot;
      f.m_strSnkSlotName = r.snkSlot;
      f.m_llBuildTime = r.buildTime;
      f.m_ucDirection = static_cast<unsigned char>(r.dir);
      f.m_usType = static_cast<unsigned short>(r.type);
      f.m_strSpeed = r.speed;
      ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(f)) << r.id;
    }
  }
  static std::vector<int> Query(const FiberFilterCondition& cond) {
    std::vector<int> ids;
    // An EXPECT, because an ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(0u, TNFiberDBAccess::GetAllFiberIDByCondition(ids, cond));
    return ids;
  }
};

TEST_P(FiberFilterDbTest, ConditionTextAndIdsInOrder) {
  // Build time falls as the id rises (400 for fibre 1, 100 for fibre 4), so the default order,
  // build time ascending, gives 4, 3, 2, 1 and cannot be taken for the order of ids. Fibre 2 lies
  // inside NE 7 and fibre 3 inside ONE 5, while fibre 4 runs between ONEs 5 and 6; leaving out the
  // inner ones keeps 4 and 1.
  Store({{1, "alpha", 7, 8, 0, 0, "SL16", "OAU", 400, 1, 310, "100", 1, ""},
         {2, "beta", 7, 7, 0, 0, "SL16", "SL16", 300, 2, 312, "40", 1, ""},
         {3, "gamma", 9, 7, 5, 5, "EX2", "EX2", 200, 1, 311, "", 1, ""},
         {4, "delta", 9, 7, 5, 6, "oau", "EX2", 100, 2, 310, "20", 1, ""}});
  struct Case {
    const char* what;
    std::function<void(FiberFilterCondition&)> set;
    std::string where;
    std::vector<int> ids;
  };
  // The expected text begins with " 1 = 1 " unless a board name or a fibre type is given; in those
  // cases that term stands first and no filler is needed.
  const std::vector<Case> cases{
      {"defaults", [](FiberFilterCondition&) {}, " 1 = 1 ", {4, 3, 2, 1}},
      {"leave out fibres inside one ONE or NE",
       [](FiberFilterCondition& c) { c.m_bIgnoreInNe = true; },
       " 1 = 1  and (not ((cAONE=cZONE and cZONE > 0 and cAONE > 0) or (cANE = cZNE and cZONE<=0 and cAONE<=0)))",
       {4, 1}},
      {"source NE 7",
       [](FiberFilterCondition& c) {
         c.m_lstSrcNeID = {7};
         c.m_srcPortIndex = TNCPPortIndex(0, 7, -1, 0, -1, 0x7FFFFFFF);
       },
       " 1 = 1  and cANE  in (7)",
       {2, 1}},
      {"source port",
       [](FiberFilterCondition& c) {
         c.m_lstSrcNeID = {9};
         c.m_srcPortIndex = TNCPPortIndex(0, 9, 1, 3, -1, 1);
       },
       " 1 = 1  and cANE  in (9) and cAShelf =1 and cASlot =3 and cASubSlot =-1 and cAPort =1",
       {4, 3}},
      {"sink NEs 8 and 9",
       [](FiberFilterCondition& c) {
         c.m_lstSnkNeID = {8, 9};
         c.m_snkPortIndex.m_ulPortID = 0x7FFFFFFF;
       },
       " 1 = 1  and cZNE  in (8,9)",
       {1}},
      {"pass-through NE 8",
       [](FiberFilterCondition& c) {
         // A pass-through NE may be at either end: fibre 1 is found through its sink, although its
         // source is NE 7.
         c.m_lstPassNeID = {8};
         c.m_passPortIndex.m_ulPortID = 0x7FFFFFFF;
       },
       " 1 = 1  and (( cANE  in (8))or ( cZNE  in (8)))",
       {1}},
      {"board name, any case",
       [](FiberFilterCondition& c) { c.m_strCPName = "oau"; },
       " (UPPER(cASlotName) like UPPER('%oau%') escape '\\'or UPPER(cZSlotName) like UPPER('%oau%') escape '\\')",
       {4, 1}},
      {"board name, whole and exact case",
       [](FiberFilterCondition& c) {
         // Fibre 4 has "oau" at its source and fibre 1 "OAU" at its sink, so the exact comparison
         // keeps 4 and drops 1.
         c.m_strCPName = "oau";
         c.m_bFullMatch = c.m_bCaseSensitive = true;
       },
       " (cASlotName='oau' or cZSlotName='oau')",
       {4}},
      {"candidate ids",
       [](FiberFilterCondition& c) {
         // Id 99 is not stored and simply finds nothing. The answer follows build time (200 for
         // fibre 3, 400 for fibre 1), not the order of the list.
         c.m_lstFiberID = {3, 1, 99};
         c.m_bCommonEnter = false;
       },
       " 1 = 1  and cID  in (3,1,99)",
       {3, 1}},
      {"no candidate", [](FiberFilterCondition& c) { c.m_lstFiberID = {-1}; }, " 1 = 1  and cID  in (-1)", {}},
      {"type and sort by direction, then type descending",
       [](FiberFilterCondition& c) {
         // Fibres 1 and 3 have direction 1 and come first, 3 before 1 because type 311 is above
         // 310; then follow 2 with type 312 and 4 with 310.
         c.m_iOrderBy = 8;
         c.m_bAscend = true;
       },
       " 1 = 1 ",
       {3, 1, 2, 4}},
      {"sort code without an entry: build time descending",
       [](FiberFilterCondition& c) {
         c.m_iOrderBy = 13;
         c.m_bAscend = false;
       },
       " 1 = 1 ",
       {1, 2, 3, 4}},
      {"sort by speed as a number",
       [](FiberFilterCondition& c) {
         // Type 310 leaves the speeds "100" of fibre 1 and "20" of fibre 4. As numbers 20 comes
         // first; as text "100" would.
         c.m_iOrderBy = 19;
         c.m_iFiberType = 310;
       },
       " cType = 310",
       {4, 1}},
      {"sort by name", [](FiberFilterCondition& c) { c.m_iOrderBy = 2; }, " 1 = 1 ", {1, 2, 4, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FiberFilterCondition cond;
    c.set(cond);
    dao::CSqlSession s("InventoryDB");
    // The builder puts the owners of temporary id tables in here, so the list has to live as long
    // as the text is used. The short lists of these cases are written straight into the text.
    std::list<std::unique_ptr<IDTempTableGuard>> guards;
    EXPECT_EQ(c.where, BuildFiberFilterWhere(s, cond, guards));
    EXPECT_EQ(c.ids, Query(cond));
  }
}

TEST_P(FiberFilterDbTest, ManyCandidateIdsGoThroughATemporaryTable) {
  std::vector<Row> rows;
  // Build time equals the id, so descending order must give 150 first and 1 last. Fibres 151 to
  // 160 are stored but not asked for, which shows that the table really limits the answer.
  for (int id = 1; id <= 160; ++id)
    rows.push_back({id, "f" + std::to_string(id), 7, 8, 0, 0, "", "", id, 1, 310, "", 1, ""});
  Store(rows);
  FiberFilterCondition cond;
  for (int id = 150; id >= 1; --id) cond.m_lstFiberID.push_back(id);
  cond.m_bAscend = false;
  // Fixes the number in the table's name, which the expected text below contains.
  IDTempTableGuard::SetNextTempTableNumber(77);
  dao::CSqlSession s("InventoryDB");
  std::list<std::unique_ptr<IDTempTableGuard>> guards;
  EXPECT_EQ(" 1 = 1  and cID in (select id from tmp_fiberId_77) ", BuildFiberFilterWhere(s, cond, guards));
  // Lets go of the guards made for the text check before Query builds its own.
  guards.clear();
  const std::vector<int> ids = Query(cond);
  ASSERT_EQ(150u, ids.size());
  EXPECT_EQ(150, ids.front());
  EXPECT_EQ(1, ids.back());
}

// A temporary id table that cannot be made (its name taken by a view on the
// thread's connection) fails the query; it never drops the id or NE term and
// answers every fibre of the other terms.
TEST_P(FiberFilterDbTest, FailedIdTableFailsTheQuery) {
  std::vector<Row> rows;
  for (int id = 1; id <= 3; ++id)
    rows.push_back({id, "f" + std::to_string(id), 7, 8, 0, 0, "", "", id, 1, 310, "", 1, ""});
  Store(rows);
  // None of these 150 numbers is the id or an NE of a stored fibre, so any row answered would mean
  // that the term had been lost.
  std::list<int> many;
  for (int id = 1000; id < 1150; ++id) many.push_back(id);
  struct Case {
    const char* what;
    std::function<void(FiberFilterCondition&)> set;
  };
  const std::vector<Case> cases{
      {"candidate ids", [&](FiberFilterCondition& c) { c.m_lstFiberID = many; }},
      {"source NEs",
       [&](FiberFilterCondition& c) {
         c.m_lstSrcNeID = many;
         c.m_srcPortIndex.m_ulPortID = 0x7FFFFFFF;
       }},
      {"sink NEs",
       [&](FiberFilterCondition& c) {
         c.m_lstSnkNeID = many;
         c.m_snkPortIndex.m_ulPortID = 0x7FFFFFFF;
       }},
      {"pass-through NEs",
       [&](FiberFilterCondition& c) {
         c.m_lstPassNeID = many;
         c.m_passPortIndex.m_ulPortID = 0x7FFFFFFF;
       }},
  };
  dao::CSqlSession s("InventoryDB");
  dao::CExecResult r;
  // The number in the view's name must be the one set before each query below, or the names do not
  // collide and the table can be made.
  ASSERT_TRUE(s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_ANY, "create temporary view tmp_fiberId_88 as select 1 as id",
                                     dao::no_param, r)
                  .IsOK());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FiberFilterCondition cond;
    c.set(cond);
    // Set anew for each case, so that every query asks for the name the view holds.
    IDTempTableGuard::SetNextTempTableNumber(88);
    std::vector<int> ids;
    EXPECT_EQ(FIBER_ERR_DB, TNFiberDBAccess::GetAllFiberIDByCondition(ids, cond));
    EXPECT_TRUE(ids.empty());
  }
  // Frees the name again for later use of the connection.
  EXPECT_TRUE(s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_ANY, "drop view tmp_fiberId_88", dao::no_param, r).IsOK());
}

// Names a client types, matched as they stand: a quote, a LIKE wildcard, an
// SQL comment or a statement separator never widens or ends the statement.
TEST_P(FiberFilterDbTest, HostileNamesMatchLiterally) {
  // "plain", "ab" and "50x" hold no special character. As a wildcard "%" or "_" would find them
  // and the rest as well; taken literally "%" finds just fibre 2 and "_" just fibre 3.
  const std::vector<std::string> names{"it's", "50%", "a_b", "x--y", "p;q", "back\\slash", "plain", "ab", "50x"};
  std::vector<Row> rows;
  // Each text is stored as fibre name, source board name and source CLI name, so one row serves
  // the three checks. The sink board "Z" contains none of the texts searched for and cannot add a
  // match.
  for (size_t i = 0; i < names.size(); ++i)
    rows.push_back({static_cast<int>(i + 1), names[i], 7, 8, 0, 0, names[i], "Z", static_cast<long>(100 - i), 1, 310,
                    "", 1, names[i]});
  Store(rows);
  struct Case {
    std::string text;
    std::vector<int> substring;  // ids whose name holds the text
    std::vector<int> whole;      // ids whose name is the text
  };
  // The texts written like SQL expect no fibre at all: if the quote ended the literal, "' or 1=1
  // --" would answer every row.
  const std::vector<Case> cases{
      {"'", {1}, {}},          {"it's", {1}, {1}},
      {"%", {2}, {}},          {"_", {3}, {}},
      {"--", {4}, {}},         {";", {5}, {}},
      {"\\", {6}, {}},         {"x' or '1'='1", {}, {}},
      {"' or 1=1 --", {}, {}}, {"'; delete from tFiber; --", {}, {}},
      {"p;q", {5}, {5}},       {"a_b", {3}, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The four mixes of case and whole match each build a different SQL form, with LIKE or '=' and
    // with or without UPPER, so the quoting is tried in each. The names differ in more than case,
    // so the expected ids are the same for both case settings.
    for (bool sensitive : {false, true}) {
      for (bool whole : {false, true}) {
        const std::vector<int>& expected = whole ? c.whole : c.substring;
        FiberFilterCondition byName;
        byName.m_strName = c.text;
        byName.m_bFullMatch = whole;
        byName.m_bCaseSensitive = sensitive;
        EXPECT_EQ(expected, Query(byName)) << "name, whole " << whole << ", case " << sensitive;
        FiberFilterCondition byBoard;
        byBoard.m_strCPName = c.text;
        byBoard.m_bFullMatch = whole;
        byBoard.m_bCaseSensitive = sensitive;
        EXPECT_EQ(expected, Query(byBoard)) << "board, whole " << whole << ", case " << sensitive;
      }
    }
    // The CLI name of a source end on a non-transmission NE.
    FiberFilterCondition byCli;
    // The CLI name is compared with '=' whatever the match flags say, so the ids of the whole
    // match are expected.
    byCli.m_lstSrcNeID = {7};
    byCli.m_srcPortIndex = TNCPPortIndex(0, 7, 1, 3, -1, 1, c.text);
    EXPECT_EQ(c.whole, Query(byCli)) << "CLI name";
  }
  dao::CSqlSession s("InventoryDB");
  dao::CExecResult r;
  // Counts the rows after all the searches: a "delete" in a search text that had run as a
  // statement would show here.
  ASSERT_TRUE(
      s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, "select count(*) from InventoryDB..tFiber", dao::no_param, r)
          .IsOK());
  ASSERT_TRUE(r.FetchNextRow());
  EXPECT_EQ(std::to_string(names.size()), r.GetValue(0).AsText()) << "every row still there";
}

INSTANTIATE_TEST_SUITE_P(Backends, FiberFilterDbTest, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
