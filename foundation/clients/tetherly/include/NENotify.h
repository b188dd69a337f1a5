#pragma once
// Notices of an NE-manager process to the NE manager centre: the process
// started, NEs were created, transferred or deleted. Each is posted as an
// event; none reports back to its caller.

#include <vector>

#include "CProcID.h"

namespace NEC {

constexpr unsigned long EVENT_NEMGR_STARTUP = 0x217005;
constexpr unsigned long EVENT_NE_CREATED = 0x217006;
constexpr unsigned long EVENT_NE_TRANSFERRED = 0x217007;
constexpr unsigned long EVENT_NE_DELETED = 0x217008;
constexpr unsigned long RELIABLE_EVENT_NE_TRANSFERRED = 0xB0762A;

// Inside a task: both start-up events at once. Elsewhere: about one second
// later, on a task of the first task manager that exists.
void NotifyNEMgrSvrStartup();
// NEs under this process, or under the given owner process.
void NotifyNECreated(unsigned long neId);
void NotifyNECreated(unsigned long neId, const CProcID& owner);
// NEs moved from src to dst (as a creation notice between two processes).
void NotifyNETransfer(const std::vector<unsigned long>& neIds, const CProcID& src, const CProcID& dst);
// NEs handed from this process to dst (also as a reliable event).
void NotifyNETransfer(unsigned long neId, const CProcID& dst);
void NotifyNETransfer(const std::vector<unsigned long>& neIds, const CProcID& dst);
void NotifyNEDelete(unsigned long neId);

}  // namespace NEC
