// Client filters into the fibre filter condition: the filter request of the
// all-ids command (field by field), its default ranges, and the northbound
// fibre filter.

#include <cstdio>
#include <ctime>

#include "AsnFiberQuery.h"
#include "AsnFiberRecord.h"
#include "FiberConvert.h"
#include "FiberFilterSql.h"
#include "FiberTextConv.h"
#include "VUDOTime.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qinventoryfiber.h"

namespace {

// Leading and trailing spaces (space characters only) removed.
std::string TrimSpaces(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

const asnfiber::AsnFiberFilter* FilterOf(const asnfiber::AsnFiberInitReq& req) { return req.filter.get(); }

// One end group: two or more elements give their NE ids and no particular
// port; one element gives its port and NE id.
void CopyEndGroup(const refl::MayNullPointer<asnfiber::AsnFiberSrcSnkNEInfoList>& member, std::list<int>& ids,
                  ns_utilmib::TNCPPortIndex& port) {
  const asnfiber::AsnFiberSrcSnkNEInfoList* list = member.get();
  if (list == nullptr || list->Count() == 0) return;
  if (list->Count() >= 2) {
    for (AsnListNode* n = list->FirstNode(); n != nullptr; n = n->next) {
      auto* e = static_cast<const asnfiber::AsnFiberPortInfo*>(n->data);
      if (e != nullptr) ids.push_back(static_cast<int>(e->neId.Value()));
    }
    port.m_ulPortID = FIBER_FILTER_ANY_PORT;
    return;
  }
  const asnfiber::AsnFiberPortInfo& e = *list->First();
  port.m_ulOneID = static_cast<unsigned long>(e.oneID.Value());
  port.m_ulNeID = static_cast<unsigned long>(e.neId.Value());
  port.m_ulSlotID = static_cast<unsigned long>(e.slotId.Value());
  port.m_ulPortID = e.portId.Value() == -1 ? FIBER_FILTER_ANY_PORT : static_cast<unsigned long>(e.portId.Value());
  port.m_iSubSlotID = e.subSlotID.get() != nullptr ? static_cast<int>(e.subSlotID.get()->Value()) : -1;
  port.m_iShelfID = e.shelfId.get() != nullptr ? static_cast<int>(e.shelfId.get()->Value()) : -1;
  if (e.cliName.get() != nullptr) port.m_strCliName = e.cliName.get()->str();
  ids.push_back(static_cast<int>(e.neId.Value()));
}

// Seconds since 1970 (UTC) of a date-time as unsigned decimal text: the
// broken-down time, normalised, through the host's UTC conversion (0 for a
// time it cannot convert).
std::string SecondsText(const AsnDateTimeType& dt) {
  tm t = AsnDateTimeFields(dt);
  timegm(&t);  // normalises the fields in place
  int64_t seconds = 0;
  VUDO_util::TEUTC2UTC(t, seconds);
  char buf[20];
  snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(seconds));
  return buf;
}

template <class Range>
bool IsDefault(const Range* range, const AsnOcts Range::*begin, const AsnOcts Range::*end, const char* defBegin,
               const char* defEnd) {
  return range == nullptr || ((range->*begin).str() == defBegin && (range->*end).str() == defEnd);
}

template <class Range>
void SetRange(const Range* range, const AsnOcts Range::*begin, const AsnOcts Range::*end, const char* defBegin,
              const char* defEnd, std::string& outBegin, std::string& outEnd) {
  if (IsDefault(range, begin, end, defBegin, defEnd)) return;
  outBegin = (range->*begin).str();
  outEnd = (range->*end).str();
}

}  // namespace

bool IsDefaultLengthRange(const asnfiber::AsnFiberInitReq& req) {
  const auto* f = FilterOf(req);
  return f == nullptr || IsDefault(f->lengthRange.get(), &asnfiber::AsnLengthRange::beginLength,
                                   &asnfiber::AsnLengthRange::endLength, "-1", "4294967.295");
}

bool IsDefaultFailureRateRange(const asnfiber::AsnFiberInitReq& req) {
  const auto* f = FilterOf(req);
  return f == nullptr || IsDefault(f->failureRateRange.get(), &asnfiber::AsnFailureRateRange::beginFailureRate,
                                   &asnfiber::AsnFailureRateRange::endFailureRate, "-1.0", "1.0");
}

bool IsDefaultMttrRange(const asnfiber::AsnFiberInitReq& req) {
  const auto* f = FilterOf(req);
  return f == nullptr || IsDefault(f->mttrRange.get(), &asnfiber::AsnMttrRange::beginMttr,
                                   &asnfiber::AsnMttrRange::endMttr, "-1", "31536000");
}

bool IsDefaultWaneRange(const asnfiber::AsnFiberInitReq& req) {
  const auto* f = FilterOf(req);
  return f == nullptr || IsDefault(f->waneRange.get(), &asnfiber::AsnWaneRange::beginWane,
                                   &asnfiber::AsnWaneRange::endWane, "-1.0", "100000.0");
}

void SetLengthRange(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& c) {
  if (const auto* f = FilterOf(req))
    SetRange(f->lengthRange.get(), &asnfiber::AsnLengthRange::beginLength, &asnfiber::AsnLengthRange::endLength, "-1",
             "4294967.295", c.m_strLengthBegin, c.m_strLengthEnd);
}

void SetFailureRateRange(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& c) {
  if (const auto* f = FilterOf(req))
    SetRange(f->failureRateRange.get(), &asnfiber::AsnFailureRateRange::beginFailureRate,
             &asnfiber::AsnFailureRateRange::endFailureRate, "-1.0", "1.0", c.m_strFailureRateBegin,
             c.m_strFailureRateEnd);
}

void SetMttrRange(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& c) {
  if (const auto* f = FilterOf(req))
    SetRange(f->mttrRange.get(), &asnfiber::AsnMttrRange::beginMttr, &asnfiber::AsnMttrRange::endMttr, "-1", "31536000",
             c.m_strMttrBegin, c.m_strMttrEnd);
}

void SetWaneRange(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& c) {
  if (const auto* f = FilterOf(req))
    SetRange(f->waneRange.get(), &asnfiber::AsnWaneRange::beginWane, &asnfiber::AsnWaneRange::endWane, "-1.0",
             "100000.0", c.m_strWaneBegin, c.m_strWaneEnd);
}

bool IsDefaultBuildTimeRange(const std::string& begin, const std::string& end) {
  return begin == "631152000" && end == "1956527999";
}

void CopyFilterName(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& c) {
  const auto* f = FilterOf(req);
  if (f != nullptr && f->name.get() != nullptr) c.m_strName = TrimSpaces(f->name.get()->str());
}

void CopyFilterMatchCondition(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& c) {
  const auto* f = FilterOf(req);
  if (f == nullptr || f->searchMatchCondition.get() == nullptr) return;
  const asnfiber::AsnSearchMatchCondition& m = *f->searchMatchCondition.get();
  c.m_bFullMatch = m.fullMatch.get() != nullptr && m.fullMatch.get()->Value() != 0;
  c.m_bCaseSensitive = m.caseSensitive.get() != nullptr && m.caseSensitive.get()->Value() != 0;
}

void CopyFilterEnds(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& c) {
  const auto* f = FilterOf(req);
  if (f == nullptr) return;
  CopyEndGroup(f->srcNEList, c.m_lstSrcNeID, c.m_srcPortIndex);
  CopyEndGroup(f->snkNEList, c.m_lstSnkNeID, c.m_snkPortIndex);
  CopyEndGroup(f->passNEList, c.m_lstPassNeID, c.m_passPortIndex);
}

void CopyFilterStmLevel(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& c) {
  const auto* f = FilterOf(req);
  if (f != nullptr && f->stmLevel.get() != nullptr) c.m_iStmLevel = static_cast<int>(f->stmLevel.get()->Value());
}

void CopyFilterBuildTimeRange(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& c) {
  const auto* f = FilterOf(req);
  if (f == nullptr || f->buildTimeRange.get() == nullptr) return;
  const asnfiber::AsnTimeRangeReq& r = *f->buildTimeRange.get();
  const std::string begin = r.begintime.get() != nullptr ? SecondsText(*r.begintime) : std::string();
  const std::string end = r.finishtime.get() != nullptr ? SecondsText(*r.finishtime) : std::string();
  if (IsDefaultBuildTimeRange(begin, end)) return;
  c.m_strBuildTimeBegin = begin;
  c.m_strBuildTimeEnd = end;
}

void CopyFilterBuildPerson(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& c) {
  const auto* f = FilterOf(req);
  if (f != nullptr && f->buildPerson.get() != nullptr) c.m_strBuildPerson = TrimSpaces(f->buildPerson.get()->str());
}

void CopyFilterMaintainPerson(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& c) {
  const auto* f = FilterOf(req);
  if (f != nullptr && f->maintainPerson.get() != nullptr)
    c.m_strMaintainPerson = TrimSpaces(f->maintainPerson.get()->str());
}

void CopyFilterOrderBy(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& c) {
  if (req.orderByStruct.get() == nullptr) return;
  FiberQueryParam order;
  GetOrderByFromReq(req, order);
  c.m_iOrderBy = order.m_iOrderBy;
  c.m_bAscend = order.m_bAscend != 0;
}

void CopyFilterAlarm(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& c) {
  const auto* f = FilterOf(req);
  if (f != nullptr && f->fiberAlarm.get() != nullptr) c.m_iFiberAlarm = static_cast<int>(f->fiberAlarm.get()->Value());
}

void CopyFilterIgnoreInNe(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& c) {
  const auto* f = FilterOf(req);
  if (f != nullptr && f->ignoreInNe.get() != nullptr && f->ignoreInNe.get()->Value() == 1) c.m_bIgnoreInNe = true;
}

void CopyFilterMaintenState(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& c) {
  const auto* f = FilterOf(req);
  if (f != nullptr && f->maintenState.get() != nullptr)
    c.m_iMaintenState = static_cast<int>(f->maintenState.get()->Value());
}

void CopyFilterCpName(const asnfiber::AsnFiberInitReq& req, FiberFilterCondition& c) {
  const auto* f = FilterOf(req);
  if (f != nullptr && f->cpName.get() != nullptr) c.m_strCPName = TrimSpaces(f->cpName.get()->str());
}

int ClientFilterReqAsn2Ems(asnfiber::AsnFiberInitReq& req, FiberFilterCondition& c) {
  c.m_bCommonEnter = req.isCommonEnterFlag.Value();
  if (!c.m_bCommonEnter) {
    for (AsnListNode* n = req.fiberIdList.FirstNode(); n != nullptr; n = n->next)
      if (n->data != nullptr) c.m_lstFiberID.push_back(static_cast<int>(static_cast<AsnInt*>(n->data)->Value()));
    // An empty candidate list matches no fibre.
    if (c.m_lstFiberID.empty()) c.m_lstFiberID.push_back(-1);
  }
  if (FilterOf(req) == nullptr) return 0;
  CopyFilterName(req, c);
  CopyFilterMatchCondition(req, c);
  CopyFilterEnds(req, c);
  CopyFilterStmLevel(req, c);
  SetLengthRange(req, c);
  SetFailureRateRange(req, c);
  SetMttrRange(req, c);
  SetWaneRange(req, c);
  CopyFilterBuildTimeRange(req, c);
  CopyFilterBuildPerson(req, c);
  CopyFilterMaintainPerson(req, c);
  CopyFilterOrderBy(req, c);
  CopyFilterAlarm(req, c);
  CopyFilterIgnoreInNe(req, c);
  CopyFilterMaintenState(req, c);
  CopyFilterCpName(req, c);
  return 0;
}

void QAsnFiberFilter2FiberFilterCondition(const qinventoryfiber::QAsnFiberFilter& f, FiberFilterCondition& c) {
  c.m_bCommonEnter = true;
  if (f.fiberName.get() != nullptr) c.m_strName = f.fiberName.get()->str();
  auto ends = [](const qinventoryfiber::QAsnNEIDPairList* list, std::list<int>& ids, ns_utilmib::TNCPPortIndex& port) {
    if (list == nullptr || list->Count() == 0) return;
    for (AsnListNode* n = list->FirstNode(); n != nullptr; n = n->next)
      if (n->data != nullptr)
        ids.push_back(static_cast<int>(static_cast<qinventoryfiber::QAsnNEIDPair*>(n->data)->neId.Value()));
    port.m_ulPortID = FIBER_FILTER_ANY_PORT;
  };
  ends(f.srcNeList.get(), c.m_lstSrcNeID, c.m_srcPortIndex);
  ends(f.snkNeList.get(), c.m_lstSnkNeID, c.m_snkPortIndex);
  if (f.stmLevelList.get() != nullptr && f.stmLevelList.get()->Count() != 0)
    c.m_iStmLevel = static_cast<int>(f.stmLevelList.get()->First()->Value());
  if (f.fiberLength1.get() != nullptr && f.fiberLength2.get() != nullptr) {
    c.m_strLengthBegin = f.fiberLength1.get()->str();
    c.m_strLengthEnd = f.fiberLength2.get()->str();
  }
  if (f.fiberWane1.get() != nullptr && f.fiberWane2.get() != nullptr) {
    c.m_strWaneBegin = f.fiberWane1.get()->str();
    c.m_strWaneEnd = f.fiberWane2.get()->str();
  }
  if (f.buildPerson.get() != nullptr) c.m_strBuildPerson = f.buildPerson.get()->str();
  if (f.maintainPerson.get() != nullptr) c.m_strMaintainPerson = f.maintainPerson.get()->str();
}
