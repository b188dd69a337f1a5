#pragma once
// The clients of the NE manager centre: processes that sent it commands,
// kept in memory (MCClientList) and in MCDB..tbl_HubkeepClient, and told of
// owner and state changes. Also the reset of the partition-rule table.

#include <ace/RW_Thread_Mutex.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "CProcID.h"

namespace Hubkeep {

constexpr uint16_t kMCProcType = 3001;  // the management centre itself, never a client
constexpr uint32_t ERR_HUBKEEP_DB = 0x0B000013;
// The most clients the list holds; a further one is not added (logged).
constexpr size_t kMaxClients = 4096;

// The centre's comparison of process ids, stored (listed) id on the left:
// the types are equal and the handles are equal or the stored handle is 0 or
// above 10000 (it stands for every process of its type). A new or asked-for
// handle of 0 is not covered by a stored instance.
inline bool StoredCovers(const CProcID& stored, const CProcID& other) {
  return stored.GetProcType() == other.GetProcType() &&
         (stored.GetHandle() == other.GetHandle() || !CProcID::IsInstance(stored.GetHandle()));
}
// True when an entry of the list covers the process (StoredCovers).
inline bool ListHolds(const std::vector<CProcID>& list, const CProcID& p) {
  for (const CProcID& e : list)
    if (StoredCovers(e, p)) return true;
  return false;
}

// The client list and its lock.
ACE_RW_Thread_Mutex& MCClientListLock();
std::vector<CProcID>& MCClientList();
// A copy of the list under its lock.
std::vector<CProcID> GetClients();

// Registers a client: 3001 is refused; a handle above 10000, and any handle
// of types 3003 and 255, become 0; a process a listed client already covers
// (same type, and the same handle or a listed handle of 0 or above 10000) is
// not added again, nor one beyond kMaxClients. A new client is also written
// to the client table (a failed write is only a warning).
void AddClient(uint16_t procType, uint16_t procHandle);
// Replaces the list by the client table's rows (3001 rows skipped, at most
// kMaxClients): 0, or 0x0B000013 when the table cannot be read (the list
// unchanged).
uint32_t LoadClients();
// Deletes every partition rule (a failure is only a warning).
void ClearRuleTable();
// Makes the centre's tables in MCDB when missing; the data-access code.
int64_t CreateTables();

}  // namespace Hubkeep
