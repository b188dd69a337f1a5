#pragma once
// Changing fibres: the change command 11534912 (whole fibre records from the
// client) and the batch modify 11534897 (one attribute list for many fibres),
// both ending in ChangeFiber, which merges a new record into the stored one,
// writes the change lines into the operation log, stores the result (table,
// then cache) and sends the fibre-information-change event.

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>

#include "UtilMibLinkweave.h"
#include "UtilMibNVList.h"

class TEFiberLog;
namespace qinventoryfiber {
class QAsnFiberInfoTemplate;
}

// A static fibre is not changed by the change command.
constexpr unsigned int FIBER_ERR_STATIC_FIBER = 0x420050BA;

// Fibre id -> (name text, error code) of the fibres not changed.
using FiberChangeFailures = std::map<int, std::pair<std::string, uint32_t>>;

namespace VUDO_fiber {

// 0 when the merged record was stored, -1 without the fibre type mapping,
// else the code of the cache read or the store. The stored record is read,
// merged and stored under the fibre's change lock, so two changes of one
// fibre never drop each other's values. A microwave link takes the low byte
// of `flag` as its state.
uint32_t ChangeFiber(const ns_utilmib::TELinkweave& fiber, TEFiberLog& log, unsigned int flag,
                     const std::string& taskFlag);
// The merge alone: copies the attributes that differ onto `stored`, appends
// the change lines to `lines` and marks the template. True when something
// changed.
bool MergeFiberChange(const ns_utilmib::TELinkweave& fiber, ns_utilmib::TELinkweave& stored, std::string& lines,
                      qinventoryfiber::QAsnFiberInfoTemplate& tmpl, unsigned int flag);

// Applies each record (static fibres refused), logs each change when userID
// is not 0, tells the topology, the clients' alarm state and the change event.
// 0, the topology's code, 0x42008120 (only static fibres), 0x42008121 (some
// static), or the progress step's 0x4200811f.
uint32_t ChangeFiberAndNotif(const std::list<ns_utilmib::TELinkweave>& fibers, FiberChangeFailures& failures,
                             unsigned int userID, bool progress, const std::string& taskFlag);

}  // namespace VUDO_fiber

// The batch modify: the attributes applied to every cached fibre of each id,
// in request order; failures go to the thread's operation-error log. `spare`
// gets every id and again each failing one. The topology's code when it was
// told, else the code of the last fibre handled; -1 without the log.
uint32_t ModifyFiberBatchAndNotif(const std::list<int>& ids, const ns_utilmib::TENVList& attrs, std::list<int>& spare,
                                  unsigned int userID);
