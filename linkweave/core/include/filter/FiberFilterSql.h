#pragma once
// The client filter of the fibre list commands: the filter request into a
// FiberFilterCondition, and the condition into the SQL text of the filtered
// id query over "tFiber" (end terms, board-name term, sort columns), plus the
// where clause of the query by port lists and the default-range tests.
//
// Client texts reach the SQL only escaped as literals (quotes doubled; LIKE
// patterns with '%', '_' and the backslash escaped), numbers only as
// numbers: a client value never changes the statement beyond its condition.

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FiberQueryCond.h"
#include "UtilMibPortIndex.h"

namespace asnfiber {
class AsnFiberInitReq;
class AsnFiberSrcSnkNEInfoList;
}  // namespace asnfiber

// The condition of one fibre end: its NE ids, the one port wanted (port
// 0x7FFFFFFF: none in particular) and its column prefix ("cA" or "cZ").
struct FiberEndCond {
  std::list<int> m_lstNeID;
  ns_utilmib::TNCPPortIndex m_portIndex;
  std::string m_strPrefix;
};

constexpr unsigned long FIBER_FILTER_ANY_PORT = 0x7FFFFFFF;

// Kind 0 the source group with "cA", 1 the sink group with "cZ", 2 and 3 the
// pass-through group with "cA" and "cZ"; any other kind leaves `out`.
void SelectFiberEndCond(const FiberFilterCondition& cond, int kind, FiberEndCond& out);
// The whole condition of the filtered id query over "tFiber": the attribute
// terms, the fibres inside one ONE or NE left out, the candidate ids, the
// source, sink and pass-through terms. The temporary id tables it names are
// kept in `guards` (dropped with them).
std::string BuildFiberFilterWhere(dao::CSqlSession& session, const FiberFilterCondition& cond,
                                  std::list<std::unique_ptr<IDTempTableGuard>>& guards);
// prefix + "NE " + idFilter, then the CLI-name term (a non-transmission NE
// with a CLI name) or the shelf, slot, sub-slot and port terms; "" for an
// empty id filter or with no particular port the NE term alone.
std::string BuildPortCondition(const std::string& idFilter, const FiberEndCond& end);
// The where clause of the query by port lists: " where 1=1 and " + the
// source groups + " or " + the sink groups.
std::string BuildPortListCondition(const asnfiber::AsnFiberSrcSnkNEInfoList& src,
                                   const asnfiber::AsnFiberSrcSnkNEInfoList& snk);
// The condition without a leading keyword (default "where ", any case);
// " 1=1 " when nothing is left.
std::string StripWhereKeyword(const std::string& condition, const char* keyword = nullptr);

namespace VUDO_fiber {
// Appends the board-name term (either end's slot name; whole or substring,
// upper-cased unless case-sensitive); nothing for an empty board name.
void BuildSlotNameFilterSql(std::string& condition, const FiberFilterCondition& cond);
// The sort entries by sort code (codes 3 to 6 only with the fibre
// configuration).
void GetFiberFilterColumnExpr(const FiberFilterCondition& cond, std::map<int, FiberSqlColumnList>& columns);
void GetFiberEndColumnExpr(const FiberFilterCondition& cond, std::map<int, FiberSqlColumnList>& columns);
}  // namespace VUDO_fiber

// The client filter request of the all-ids command into the condition.
// Always 0.
int ClientFilterReqAsn2Ems(asnfiber::AsnFiberInitReq& req, FiberFilterCondition& cond);

// The steps of ClientFilterReqAsn2Ems.
void CopyFilterName(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& cond);
void CopyFilterMatchCondition(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& cond);
void CopyFilterEnds(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& cond);
void CopyFilterStmLevel(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& cond);
void CopyFilterBuildTimeRange(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& cond);
void CopyFilterBuildPerson(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& cond);
void CopyFilterMaintainPerson(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& cond);
void CopyFilterOrderBy(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& cond);
void CopyFilterAlarm(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& cond);
void CopyFilterIgnoreInNe(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& cond);
void CopyFilterMaintenState(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& cond);
void CopyFilterCpName(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& cond);

// The full default ranges ("-1".."4294967.295", "-1.0".."1.0",
// "-1".."31536000", "-1.0".."100000.0"), compared as texts; an absent
// member counts as default. The setters copy a present non-default range.
bool IsDefaultLengthRange(const asnfiber::AsnFiberInitReq& req);
bool IsDefaultFailureRateRange(const asnfiber::AsnFiberInitReq& req);
bool IsDefaultMttrRange(const asnfiber::AsnFiberInitReq& req);
bool IsDefaultWaneRange(const asnfiber::AsnFiberInitReq& req);
void SetLengthRange(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& cond);
void SetFailureRateRange(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& cond);
void SetMttrRange(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& cond);
void SetWaneRange(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& cond);
// "631152000".."1956527999" (1990-01-01 to 2031-12-31 23:59:59 UTC).
bool IsDefaultBuildTimeRange(const std::string& begin, const std::string& end);
