#pragma once
// The fibre module's reaction to the NE-modified event (0x217011): the new
// names of the NEs go into the stored fibre and link rows, and the NEs'
// cached records are read again.

#include <functional>
#include <string>

namespace VUDO_util {
class ReliableEventParam;
}

constexpr unsigned long FIBER_EVENT_NE_MODIFIED = 0x217011;

// Stores an NE's new name in the fibre and link rows: 0, or a code.
using FiberNeNameWriter = std::function<unsigned int(unsigned long neID, const std::string& name)>;

// Decodes a QAsnSetNEInfoReq from the event; when the changed attribute is
// the name (no template, or one that names "name"), stores the name of each
// listed NE with `writeName` and refreshes its cached record. An entry
// without a name is skipped; the entries after it are still handled. A
// missing writer counts as a failed write (logged); the refresh still runs.
void OnNeModifyEvent(const VUDO_util::ReliableEventParam* param, const FiberNeNameWriter& writeName);
