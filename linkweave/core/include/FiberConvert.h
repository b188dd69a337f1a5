#pragma once
// Conversions between the host's fibre record, port indexes and the messages
// the module sends: the fibre-information message, the fibre-end record,
// port-index lists, the client fibre record and the port text of fibre
// script files.

#include <list>
#include <map>
#include <string>

#include "UtilMibLinkweave.h"

namespace qinventoryfiber {
class QAsnFiberInfo;
}
namespace qcommon {
class QAsnPortIndex;
class QAsnPortIndexList;
}  // namespace qcommon
namespace asnfiber {
class AsnFiber;
class AsnFiberPortInfo;
}  // namespace asnfiber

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
void QAsnPortIndex2TNCPPortIndex(const qcommon::QAsnPortIndex& msg, ns_utilmib::TNCPPortIndex& index);
// shelfId and subSlotID only when not -1, cliName only when not empty; oneID
// untouched.
void TNCPPortIndex2AsnFiberPortInfo(const ns_utilmib::TNCPPortIndex& index, asnfiber::AsnFiberPortInfo& msg);
// The elements up to the end or the first empty one (output emptied first).
// 0x42008101 without a list.
unsigned int QAsnPortIndexList2TNCPPortIndexList(const qcommon::QAsnPortIndexList* list,
                                                 std::list<ns_utilmib::TNCPPortIndex>& out);

// "<src NE>&<shelf-slot>-<board word>-<port>[-<sub-slot>]&&<sink ...>" for
// fibre script files; the NEs by their physical ids (0 when not in the map).
// The output is unchanged when a board cannot be read.
void FormatScriptPortText(const ns_utilmib::TELinkweave& fiber, std::string& out,
                          const std::map<unsigned long, unsigned long>& physicalNe);

// The client fibre record (ids, names and attributes of the fibre and its
// two ends); the alarm marks 7 (no alarm).
void Linkweave2AsnFiber(const ns_utilmib::TELinkweave& fiber, asnfiber::AsnFiber& msg);
