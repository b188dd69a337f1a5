#pragma once
// Jumpers of fibres: the cache operations that keep the jumper index, the
// jumper table and the fibre's jumper-id list together, and the operations
// the jumper commands run.

#include <cstdint>
#include <list>
#include <set>
#include <vector>

#include "TEJumper.h"
#include "UtilMibLinkweave.h"

// The fibre has no jumper of the id asked for.
constexpr unsigned int FIBER_ERR_NO_SUCH_JUMPER = 0x4200812c;
// No jumper ids could be allocated.
constexpr unsigned int FIBER_ERR_NO_JUMPER_ID = 0x42008132;

// Inserts jumper rows into "tJumper" in a session of its own: one record
// through the single insert, more through the batch insert. 0 or
// FIBER_ERR_DB.
unsigned int CreateBatchJumper(const std::list<TEJumper>& jumpers);

// ---- operations ----
// Creates the jumpers on the fibre (their ids filled in) and appends them to
// its list; when the list cannot be stored the new jumpers are removed again.
unsigned int CreateJumper(int fiberID, std::list<TEJumper>& jumpers);
// Rewrites the fibre's jumper of the same jumper id (the fibre id kept);
// FIBER_ERR_NO_SUCH_JUMPER when the fibre has none.
unsigned int ChangeJumper(int fiberID, const TEJumper& jumper);
namespace VUDO_fiber {
// Deletes the fibre's jumpers of the ids (ids the fibre does not have are
// ignored; when none is the fibre's, the deletion of no row answers
// FIBER_ERR_NO_ROW); when the remaining list cannot be stored the removed
// jumpers are created again (under new ids).
unsigned int DeleteJumper(int fiberID, const std::vector<int>& ids);
}  // namespace VUDO_fiber
// Deletes every jumper of a fibre being deleted (its list is not touched).
void DeleteFiberJumpers(int fiberID);

// The NE set of a fibre: per end the ONE id when not 0, else the NE id.
void CollectFiberEndKeys(const ns_utilmib::TELinkweave& fiber, std::set<uint64_t>& keys);
