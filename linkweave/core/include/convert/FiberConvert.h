#pragma once
// Conversions between the host's fibre record, port indexes and the messages
// the module sends: the fibre-information message, the fibre-end record,
// port-index lists, the client fibre record and the port text of fibre
// script files.

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "UtilMibLinkweave.h"

struct tm;
class AsnDateTimeType;
struct FiberFilterCondition;
class TEFiberPipe;
struct TEFiberPipeFilter;

namespace qinventoryfiber {
class QAsnFiberInfo;
class QAsnFiberInfoList;
class QAsnFiberFilter;
}  // namespace qinventoryfiber
namespace qinventoryport {
class QAsnGetQMRPortInfoReq;
}
namespace qcommon {
class QAsnPortIndex;
class QAsnPortIndexList;
class QAsnNVSList;
class QAsnUniResID;
}  // namespace qcommon
namespace asnfiber {
class AsnFiber;
class AsnFiberList;
class AsnFiberPortInfo;
class AsnCreateFiberReq;
class FAsnFiberAZInfo;
class AsnFiberPipe;
class AsnFilterPipe;
class AsnNVSList;
class AsnFiberInitReq;
}  // namespace asnfiber
namespace ns_utilmib {
class TENVList;
}

// The order of a fibre query: the column number and the ascending flag.
struct FiberQueryParam {
  int32_t m_iOrderBy = 0;
  uint8_t m_bAscend = 0;
};
// The request's orderByStruct into the query parameters; a request without
// one first gains the default (orderBy 0, not ascending).
void GetOrderByFromReq(asnfiber::AsnFiberInitReq& req, FiberQueryParam& param);
// The same without touching the request: (0, false) when it has no order.
void GetOrderByFromReq(const asnfiber::AsnFiberInitReq& req, FiberQueryParam& param);
// Each name/value item in order as a text attribute of the list.
void AsnNVSList2TENVList(const asnfiber::AsnNVSList& list, ns_utilmib::TENVList& out);

// Backslash to two, then '"' to '\"', then ';' to '\~'.
std::string EscapeMemoText(const std::string& text);

// The fibre-information message of the record; the memo item escaped when
// escapeMemo. exAttribList (created when absent) gains, in this order, Memo,
// Length, Wane, BuildTime, BuildTime_t, Reserve, Ratio, MaintenanceState,
// DelayTime, dn, failureRate, mttr.
void Linkweave2QAsnFiberInfo(const ns_utilmib::TELinkweave& fiber, qinventoryfiber::QAsnFiberInfo& msg,
                             bool escapeMemo);

// A port index as a message member: shelf and sub-slot only when not -1.
void TNCPPortIndex2QAsnPortIndex(const ns_utilmib::TNCPPortIndex& index, unsigned long oneId,
                                 qcommon::QAsnPortIndex& msg);
// NE, slot, port, shelf and sub-slot (-1 when absent), CLI name; the ONE id
// is not set. 0x42008101 for null.
uint32_t QAsnPortIndex2TNCPPortIndex(const qcommon::QAsnPortIndex* msg, ns_utilmib::TNCPPortIndex& index);
// A port FDN as a message member: the FDN, its object class and the NE.
void FillUniResID(const std::string& fdn, long neId, qcommon::QAsnUniResID& id);
// shelfId and subSlotID only when not -1, cliName only when not empty; oneID
// untouched.
void TNCPPortIndex2AsnFiberPortInfo(const ns_utilmib::TNCPPortIndex& index, asnfiber::AsnFiberPortInfo& msg);
// The elements up to the end or the first empty one (output emptied first),
// each through QAsnPortIndex2TNCPPortIndex (no ONE id); its first error ends it.
// 0x42008101 without a list.
unsigned int QAsnPortIndexList2TNCPPortIndexList(const qcommon::QAsnPortIndexList* list,
                                                 std::list<ns_utilmib::TNCPPortIndex>& out);

// "<src NE>&<shelf-slot>-<board word>-<port>[-<sub-slot>]&&<sink ...>" for
// fibre script files; the NEs by their physical ids (0 when not in the map).
// The output is unchanged when a board cannot be read.
void FormatScriptPortText(const ns_utilmib::TELinkweave& fiber, std::string& out,
                          const std::map<unsigned long, unsigned long>& physicalNe);

// The same fill as Linkweave2QAsnFiberInfo (a non-zero flag escapes the memo);
// nothing for a null message.
void FillQAsnFiberInfoTemplate(const ns_utilmib::TELinkweave& fiber, qinventoryfiber::QAsnFiberInfo* msg,
                               unsigned char templateFlag);

// ---- record and the client fibre message (asnfiber::AsnFiber) ------------------

// Every member but weight and isNameLinkage; the OPTIONAL end members are
// always set (shelf and sub-slot -1 too), oneName only for an end on a ONE.
// Length "%10.4f", failure rate and wane "%10.2f", build time in UTC. The
// alarm state and time come from the alarm interface ("invcore"); the marks
// almNotAck/almNotEnd are the state, or 7 when it is 0. 0, or 0x42008101 when
// the alarm interface is missing (the members after the alarm stay unset).
uint32_t Linkweave2AsnFiber(const ns_utilmib::TELinkweave& fiber, asnfiber::AsnFiber& msg);
// The answer of a create: ends without CLI name and FDN, wane "%10.4f",
// weight, no reserve and unique id, marks 7 (no alarm) or 1. Without the
// alarm interface almState is 0 and almTime absent.
void Linkweave2AsnFiberForCreate(const ns_utilmib::TELinkweave& fiber, asnfiber::AsnFiber& msg);
// Appends one message per record (wane "%10.4f", unique id the native id);
// 0x42008101 at once when the alarm interface is missing.
uint32_t TEFiber2AsnFiber(const std::list<ns_utilmib::TELinkweave>& fibers, asnfiber::AsnFiberList& out);
// The ends' ids, names and ONE names as the create answer shows them.
void FillFiberAZInfo(const ns_utilmib::TELinkweave& fiber, asnfiber::AsnFiber& msg);

// A change request into the record (id, names, ends' ids, attributes, build
// time from the message in UTC).
void AsnFiber2Linkweave(const asnfiber::AsnFiber& msg, ns_utilmib::TELinkweave& fiber);
// A create request into the record: no id, the ends with their texts, the
// build time now; nothing for null.
void AsnFiber2LinkweaveForCreate(const asnfiber::AsnFiber* msg, ns_utilmib::TELinkweave& fiber);
void AsnFiberEnds2Linkweave(const asnfiber::AsnFiber& msg, ns_utilmib::TELinkweave& fiber);
// weight (10 when absent), maintenance state (0), delay time, ratio and speed
// (unchanged when absent).
void AsnFiberExt2Linkweave(const asnfiber::AsnFiber& msg, ns_utilmib::TELinkweave& fiber);
// The ends' ids and CLI names of the request's fibre; nothing for null.
void AsnCreateFiberReq2LinkweaveEnds(const asnfiber::AsnCreateFiberReq* req, ns_utilmib::TELinkweave& fiber);
// A microwave link (313) whose isNameLinkage is 1.
bool IsNameLinkageFiber(const asnfiber::AsnFiber& msg);

// ---- record and the fibre-information message (QAsnFiberInfo) ------------------

// The capacity level (1 Ethernet, 2 STM) and the capacity of a microwave port.
struct HybridPortCapacity {
  int m_iLevel = 0;
  int m_iCapacity = 0;
};
typedef std::map<ns_utilmib::TNCPPortIndex, HybridPortCapacity> HybridCapacityMap;

// Chosen attributes only: flags[0] wane, flags[1] length, flags[2] medium
// type; mode 0 names them (empty texts, 0), mode 1 gives their values (a wane
// within 0.0001 of -1 is left out).
void Fiberlst2QAsnFiberlst(const std::list<ns_utilmib::TELinkweave>& fibers, qinventoryfiber::QAsnFiberInfoList& out,
                           const std::vector<int>& flags, int mode);
// Id, name, direction, ports and FDNs with the alarm level ("alarmlevel");
// 0, or 0x42008101 without the alarm interface.
uint32_t FiberDataLst2SimQAsnFiber(const std::list<ns_utilmib::TELinkweave>& fibers,
                                   qinventoryfiber::QAsnFiberInfoList& out);
// The full messages of events and the NE side; microwave links (level 0xF000
// and above) get their hybrid capacity from the NE managers. Always 0.
uint32_t Linkweave2QAsnFiberLst(const std::list<ns_utilmib::TELinkweave>& fibers,
                                qinventoryfiber::QAsnFiberInfoList& out);
// The capacity step of Linkweave2QAsnFiberLst on one microwave link: adds
// "hybrid_maxcapcicty", sets the level to 0xE000 + the chosen end's capacity
// (0xFD00 when neither end is in the map) and adds "hybrid_capacitylevel".
void ApplyHybridCapacity(ns_utilmib::TELinkweave& fiber, const HybridCapacityMap& capacities,
                         qinventoryfiber::QAsnFiberInfo& msg);
// The message of one fibre on a copy: hybrid capacity, then the template fill.
void Fiber2QAsnFiberTemplate(const ns_utilmib::TELinkweave& fiber, qinventoryfiber::QAsnFiberInfo* msg,
                             unsigned char templateFlag);
void QAsnFiber2FiberData(const qinventoryfiber::QAsnFiberInfo& msg, ns_utilmib::TELinkweave& fiber);
// Asks the NE managers once for both ends of every microwave link of the list.
void FillQMRPortAttrTemplate(const std::list<ns_utilmib::TELinkweave>& fibers, HybridCapacityMap& capacities);
// The map entry of the fibre's "src" (or any other text: sink) end, tried as
// the port, then (port & 0xFFFF) | 0xB0000, then (port & 0xFFFF) | 0x100000.
const HybridPortCapacity* FindEndPortCapacity(const HybridCapacityMap& capacities, const ns_utilmib::TELinkweave& fiber,
                                              const std::string& end);
// The chosen end's level and capacity (the lower level; on equal levels the
// smaller capacity, the source's when equal); unchanged when neither is found.
void GetFiberMinEndKey(const HybridCapacityMap& capacities, const ns_utilmib::TELinkweave& fiber, int& level,
                       int& capacity);
// Above 65535: high = bits 16..31, low = bits 0..15; else low = value and a
// negative high becomes 0.
void SplitPortNumber(long long value, long long& high, long long& low);

// ---- northbound filter and pipe messages ---------------------------------------

void QAsnFiberFilter2FiberFilterCondition(const qinventoryfiber::QAsnFiberFilter& filter, FiberFilterCondition& cond);
void AsnFiberPipe2TEFiberPipe(const asnfiber::AsnFiberPipe& msg, TEFiberPipe& pipe);
void AsnFilterPipe2TEFiberPipeFilter(const asnfiber::AsnFilterPipe& msg, TEFiberPipeFilter& filter);

// ---- dates ----------------------------------------------------------------------

// year - 1900, month - 1, day, hour, minute, second, DST -1, normalised by
// mktime.
void AsnDateTime2Tm(const AsnDateTimeType& dt, tm& out);
// Seconds since 1970 of a date-time given in UTC (0 for one before 1970).
long AsnDateTime2UTCSeconds(const AsnDateTimeType& dt);
