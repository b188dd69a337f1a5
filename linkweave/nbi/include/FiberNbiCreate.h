#pragma once
// Creation of fibre lists (NEs first, then one store in the NM, default edge
// points, topology, notifications, with undo) and the deletion of one fibre
// on the NM and the NEs that creation and its rollbacks use.

#include <list>
#include <set>
#include <string>

#include "HostInvRecords.h"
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
// Creation on the NEs (operate-on 3, unless a script import runs), then
// BatchCreateFiberOnOSS on the whole list. `fresh` (may be null) gets the ids
// of the fibres the store wrote (not those taken from the cache) and that
// stay stored; `onNe` (may be null) the items whose fibres were made on
// their NEs.
TESingleReturn BatchCreateFiber(std::list<FiberCreateItem>& items, std::set<int>* fresh = nullptr,
                                std::set<const FiberCreateItem*>* onNe = nullptr);
// The NM side: each item verified, the verified fibres stored with their
// created event, the default edge points of those between WDM boards of two
// NEs; 0, 0x42008120 (every edge-point fibre failed) or 0x42008121 (some),
// or the store's code (then every stored item's result). `fresh` as for
// BatchCreateFiber.
TESingleReturn BatchCreateFiberOnOSS(std::list<FiberCreateItem>& items, std::set<int>* fresh = nullptr);
// The store (TNSDHDataMgrIF::CreateBatchTEFiber), then the created event of
// the fibres as stored (appended to `created`); a refused event deletes them
// again from the database and the cache (those it wrote; a fibre taken from
// the cache stays). 0, or the failing step's code; on 0 `fresh` (may be
// null) gets the ids of the fibres it wrote.
unsigned int CreateBatchFiberAndRelEvent(std::list<ns_utilmib::TELinkweave*>& fibers,
                                         std::list<ns_utilmib::TELinkweave>& created, std::set<int>* fresh = nullptr);
