#pragma once
// Creation of fibre lists (NEs first, then one store in the NM, default edge
// points, topology, notifications, with undo) and the deletion of one fibre
// on the NM and the NEs that creation and its rollbacks use.

#include <functional>
#include <list>
#include <string>

#include "HostInvRecords.h"
#include "ReliableEventProxy.h"
#include "UtilMibLinkweave.h"

struct FiberCreateItem;
class ZetoGnlTask;

// ---- deletion of one fibre ----
// Deletion modes: 2 nothing, 3 the NEs first and then the NM, other values
// the NM only.
constexpr unsigned int FIBER_DELETE_NOTHING = 2;
constexpr unsigned int FIBER_DELETE_NE_AND_NM = 3;

// The NM record: a virtual fibre on the same ports goes first (refused with
// 0x42008118 unless allowed), then the cache and the row, the delete event
// and, unless an NE move caused it ("nemove" in the text), the default edge
// points of a fibre between WDM boards of two NEs.
unsigned int DeleteFiberOnNM(const ns_utilmib::TELinkweave& fiber, unsigned int mode, bool allowVirtual,
                             const std::string& text);
unsigned int DeleteFiber(const ns_utilmib::TELinkweave& fiber, bool allowVirtual, unsigned int mode,
                         const std::string& text);
// DeleteFiber with the listeners, clients, change event, topology and
// jumpers told.
unsigned int DeleteFiberAndNotif(const ns_utilmib::TELinkweave& fiber, bool allowVirtual, unsigned int mode,
                                 const std::string& text);
// Default edge points of freshly stored fibres; a fibre whose edge points
// fail is marked in its item, dropped from `created`, listed in `failed` and
// deleted again.
void CreateFiberEdgePoints(const std::list<ns_utilmib::TELinkweave>& fibers, std::list<FiberCreateItem>& items,
                           std::list<ns_utilmib::TELinkweave>& created, std::list<ns_utilmib::TELinkweave>& failed);

// ---- creation of a list ----
// The whole creation; every item carries its own result back.
unsigned int BatchCreateFiberAndNotif(std::list<FiberCreateItem>& items, ZetoGnlTask* task, int topoValue);
// `onStored`, when given, runs with the newly stored fibres (their ids given)
// right after their rows are written, on the storing thread inside their
// transaction (fibres without default edge points), before they enter the
// cache: what it writes to the inventory database stands or falls with them.
// It must not announce them. A code other than 0 takes the whole batch back
// (nothing stays, no created event) and is every stored item's result.
using FibersStored = std::function<unsigned int(const std::list<ns_utilmib::TELinkweave>&)>;
TESingleReturn BatchCreateFiber(std::list<FiberCreateItem>& items, const FibersStored& onStored = nullptr);
TESingleReturn BatchCreateFiberOnOSS(std::list<FiberCreateItem>& items, const FibersStored& onStored = nullptr);
