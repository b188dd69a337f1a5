#pragma once
// What follows a change of fibres outside the cache: the fibre change event
// 0x1204 of the event manager, the alarm-state notification to the clients,
// the whole set of notices after a deletion, and the FDNs of the fibres' end
// ports (the timer step that fills missing ones).

#include <list>
#include <map>
#include <string>
#include <vector>

#include "UtilMibLinkweave.h"

constexpr unsigned long FIBER_EVENT_CHANGE = 0x1204;
enum FiberChangeKind : unsigned int { FIBER_CHANGE_CREATED = 1, FIBER_CHANGE_DELETED = 2, FIBER_CHANGE_CHANGED = 3 };
// Net-notify id of a deleted WDM fibre (level 0x3001), besides 13.
constexpr unsigned int FIBER_NOTIFY_WDM_DELETED = 47;

// Posts 0x1204 (sub id 0) with one record per fibre (id, link state, level,
// name); nothing for an empty list, nothing without the event manager.
void SendFiberChangeEvent(const std::list<ns_utilmib::TELinkweave>& fibers, unsigned int kind);
// The same from bare ids (records id, -1, 0, ""); an empty list still posts.
void SendFiberChangeEvent(const std::list<int>& fiberIDs, unsigned int kind);

// 11534922 to the clients: the fibres as read from the table, almNotEnd 1
// when a current alarm of the fibre has not ended (else 7), almNotAck 1
// when one is not acknowledged (else 7).
void NotifyFiberAlarmState(const std::list<ns_utilmib::TELinkweave>& fibers);

// After fibres left the cache and the table: net-notify 13 (and 47 for level
// 0x3001) per fibre, their jumpers deleted, 11534921 to the clients, the
// change event (kind 2) and the topology. Nothing at all without the
// net-notify registry.
void NotifyFibersDeleted(const std::list<ns_utilmib::TELinkweave>& fibers);

// The FDNs of the fibres' end ports (one sorted query). 0, 0x42008101
// without the inventory, or its code.
unsigned int GetFiberPortFdns(const std::vector<ns_utilmib::TELinkweave>& fibers,
                              std::map<ns_utilmib::TNCPPortIndex, std::string>& fdns);

namespace VUDO_fiber {
// The FDN of each port through the inventory access interface (the vector
// sorted and made unique first). 0, 0x42008101 without the interface, or
// its code.
unsigned int GetPortFdnByIndex(std::vector<ns_utilmib::TNCPPortIndex>& ports,
                               std::map<ns_utilmib::TNCPPortIndex, std::string>& fdns);
}  // namespace VUDO_fiber
