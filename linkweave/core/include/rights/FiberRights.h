#pragma once
// User rights on fibres: a user who is not an administrator sees only the
// fibres whose two end keys (the ONE id when not 0, else the NE id) lie on
// NEs the user manages.

#include <cstdint>
#include <list>
#include <set>
#include <vector>

class AsnIntList;

// The NEs the user manages (of `neIDs`, or all when null or empty), from the
// user's security manager: up to four attempts while the answer is empty;
// the set stays as the last attempt left it.
void GetUserManagedNEs(std::set<uint64_t>& managed, unsigned int userID, const std::list<uint32_t>* neIDs = nullptr);

// Keeps the ids of the fibres the user may see, in their order. An
// administrator keeps every id; otherwise ids that are not cached go.
void FilterFiberByUserRight(unsigned int userID, std::vector<int>& fiberIDs);

// Appends to `out` the ids of the cached fibres whose end keys above
// 0x2FFFFF are all managed by the user (keys of 0x2FFFFF or less are not
// checked). Administrators are not treated apart: the caller decides whether
// to filter. Nothing without an out list.
void FilterFiberIdsByDomain(unsigned int userID, const std::vector<int>& fiberIDs, AsnIntList* out);
