#pragma once
// The fibre cache: every fibre and jumper of the inventory database in memory,
// with indexes by fibre id, native id, port and NE, and the id sequences of new
// fibres and jumpers. One instance per process (Instance).
//
// The cache guards its containers against torn updates only; the consistency
// of scans and multi-step reads rests on the lock manager's root and object
// locks that its callers hold (TNLockMgr.h). Inside the cache the NE-index
// lock and the port mutex come before the fibre lock.
//
// The port-use map records, per port, the non-virtual fibre leaving it (the
// port is its source end) and the one entering it (its sink end): state 1
// both, 2 only leaving, 3 only entering, 0 (no entry) unused. A port shared by
// several fibres keeps one entry for as long as any of them is cached.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "TEJumper.h"
#include "UtilMibLinkweave.h"

class AsnIntList;

struct PortUseInfo {
  uint8_t m_state = 0;
  int32_t m_outFiberId = -1;
  int32_t m_inFiberId = -1;
  ns_utilmib::TELinkweave* m_pOutFiber = nullptr;
  ns_utilmib::TELinkweave* m_pInFiber = nullptr;
};

class IDSequence {
 public:
  uint32_t Next();
  // Appends count consecutive ids to the emptied list.
  void Alloc(int count, std::list<int>& ids);
  void Set(uint32_t next);
  void Reset();
  uint32_t Peek();

 private:
  std::mutex m_mutex;
  uint32_t m_next = 1;
};

// Ids drawn for records whose rows are not stored yet. A cache load sets the
// id sequence from the stored rows, so it starts once every draw out has
// ended (its rows stored or given up); draws wait while a load waits or runs.
// A load takes its turn before the root write lock, a draw before the root
// read lock.
class IdDraws {
 public:
  // One draw, from before the ids are taken until their rows are stored.
  class Draw {
   public:
    explicit Draw(IdDraws& draws);
    ~Draw() { End(); }
    Draw(const Draw&) = delete;
    Draw& operator=(const Draw&) = delete;
    void End();

   private:
    IdDraws* m_draws;
  };
  // One cache load.
  class Load {
   public:
    explicit Load(IdDraws& draws);
    ~Load();
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;

   private:
    IdDraws& m_draws;
  };
  // How many draws and loads wait for their turn.
  int DrawsWaiting();
  int LoadsWaiting();

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  uint64_t m_nextTicket = 0;
  uint64_t m_serving = 0;
  int m_drawing = 0;
  int m_drawsWaiting = 0;
  int m_loadsWaiting = 0;
  bool m_loading = false;
};

class SDHDataManager {
 public:
  typedef std::pair<ns_utilmib::TNCPPortIndex, ns_utilmib::TNCPPortIndex> PortPair;
  static constexpr uint8_t TYPE_FIBER = 1;
  static constexpr uint8_t TYPE_JUMPER = 2;

  static SDHDataManager* Instance();
  static void Destroy();

  SDHDataManager();
  ~SDHDataManager();
  SDHDataManager(const SDHDataManager&) = delete;
  SDHDataManager& operator=(const SDHDataManager&) = delete;

  // Ids: type 1 fibre, 2 jumper; 0 (logged) for another type.
  uint32_t AllocateID(uint8_t type);
  // count consecutive ids into the emptied list; count when it got them, else 0.
  uint32_t AllocateID(uint8_t type, int count, std::list<int>& ids);
  IDSequence& FiberIdSequence() { return m_fiberIdSeq; }
  IdDraws& FiberIdDraws() { return m_fiberIdDraws; }
  IDSequence& JumperIdSequence() { return m_jumperIdSeq; }

  // Replaces the whole content (the in-memory part of the full reload):
  // empties the port-use map, the fibres, the native ids and the jumpers,
  // enters the records, sets the fibre sequence to the highest fibre id + 1
  // (1 without fibres) and, when there are jumpers, the jumper sequence to the
  // highest jumper id + 1, and rebuilds the NE index.
  uint32_t LoadRecords(const std::vector<ns_utilmib::TELinkweave>& fibers, const std::vector<TEJumper>& jumpers);

  // The fibre part of the start-up and the full reload (src/db): empties the
  // port-use map, the fibres and the native ids, then reads every row of
  // "tFiber" in one query and enters each fibre in the order of the rows
  // (virtual fibres stay out of the port-use map; of fibres sharing a native
  // id the later one is found by it). After a failed read the cache holds no
  // fibres. Callers keep readers and writers away (root write lock).
  uint32_t LoadALLFibers();
  // LoadALLFibers, the fibre id sequence, the jumpers of "tJumper" and their
  // sequence, and the NE index.
  uint32_t LoadALLMBfromDB();
  // Module start: the full load under the fibre root write lock (commands
  // may already be served). 0 when the cache was loaded and the host's
  // reliable-event proxy exists, else -1 (logged).
  int Init();
  // The full reload under the fibre root write lock; a failed load is logged
  // and leaves what it read.
  void SyncFiberCache();

  // Fibres. AddFiber: 0, or 0x42008101 when out of memory. The stored copy
  // carries no EMS word and no task flag (both belong to one operation).
  uint32_t AddFiber(const ns_utilmib::TELinkweave& fiber);
  // Replaces the cached record of the same id (0 and nothing changed when it
  // is not cached); the NE index, native id and port entries follow it.
  uint32_t UpdateFiber(const ns_utilmib::TELinkweave& fiber);
  // The cached record or null (no copy).
  ns_utilmib::TELinkweave* FindFiber(int id);
  // Takes the record out of the id index (an open erase batch is handed the
  // entry instead).
  void EraseFiber(int id);

  // An open batch of the id index, for work on many records at once. Insert
  // mode: AddFiber keeps its new records aside; they join the index in id
  // order when the batch closes, and the id look-ups see them only from
  // then on. Erase mode: EraseFiber hands the entry to the batch; the
  // entries stay in the index until the batch closes and removes them, and
  // their records, in one pass. Opening a batch closes the one before.
  enum class IdBatchMode { kNone, kInsert, kErase };
  void OpenIdBatch(IdBatchMode mode);
  void CloseIdBatch();
  size_t GetFiberCount();

  // Lookups (copies). The single id and the vector forms search by halves
  // under the fibre lock (shared), taken per id; the list, unsigned-vector and
  // ASN-list forms search in order. Those forms and the other lookups below,
  // up to GetFiberIDByPort, take no cache lock: their callers hold the fibre
  // root lock in read mode. GetAllFiber and GetAllVirtualFiber keep the
  // fibre lock for callers that hold none.
  uint32_t GetFiberbyID(int id, ns_utilmib::TELinkweave& out);
  uint32_t GetFiberbyID(const std::vector<int>& ids, std::list<ns_utilmib::TELinkweave>& out);
  uint32_t GetFiberbyID(const std::vector<int>& ids, std::vector<ns_utilmib::TELinkweave>& out);
  uint32_t GetFiberbyID(const std::list<int>& ids, std::list<ns_utilmib::TELinkweave>& out);
  uint32_t GetFiberbyID(const std::vector<unsigned int>& ids, std::list<ns_utilmib::TELinkweave>& out);
  uint32_t GetFiberbyID(const AsnIntList& ids, std::list<ns_utilmib::TELinkweave>& out);

  // -1 (logged, list empty) when more than `maxCount` fibres are cached.
  uint32_t GetAllFiber(std::list<ns_utilmib::TELinkweave>& out, uint64_t maxCount);
  uint32_t GetAllVirtualFiber(std::list<ns_utilmib::TELinkweave>& out);
  uint32_t GetFiberbyUniqueID(const std::string& uniqueId, ns_utilmib::TELinkweave& out);
  uint32_t GetFiberbyUniqueID(const std::set<std::string>& uniqueIds, std::list<ns_utilmib::TELinkweave>& out,
                              std::map<std::string, uint64_t>& errors);
  uint32_t GetFiberbyNativeID(const std::string& nativeId, ns_utilmib::TELinkweave& out);
  uint32_t GetFiberbyNativeID(const std::set<std::string>& nativeIds, std::list<ns_utilmib::TELinkweave>& out,
                              std::map<std::string, uint64_t>& errors);
  uint32_t GetFiberIdByNativeID(const std::string& nativeId, int& id);
  uint32_t GetAllUniqueID(std::list<std::string>& out);
  uint32_t GetUniqueIDByNE(const std::vector<uint64_t>& neIds, std::list<std::string>& out);
  uint32_t GetFiberCountOfNE(const std::list<uint64_t>& neIds, std::map<uint64_t, int>& counts);
  uint32_t GetFiberIDByPort(const ns_utilmib::TNCPPortIndex& port, std::vector<int>& ids);
  // Resource ids of cached fibres from the resource service (by native id):
  // the single form writes what the service answers into the text (an empty
  // id too; nothing when it answers none), the list form appends one text
  // per cached fibre, empty where the service has none. One service call per
  // fibre; the caller holds the fibre root read lock across the calls.
  uint32_t GetResIDByFiberID(int id, std::string& resId);
  uint32_t GetResIDByFiberIDs(const std::vector<int>& ids, std::vector<std::string>& resIds);

  // The NE index.
  // Enters the fibre id under both NEs (each list sorted, each id once).
  void AddFiberToNEIndex(uint64_t srcNe, uint64_t snkNe, int id);
  // The ids common to both NEs' lists (sorted intersection).
  uint32_t GetFiberIDBetweenNE(uint64_t ne1, uint64_t ne2, std::vector<int>& ids);
  // Copies of the fibres between two NEs (either direction); gone ids skipped.
  uint32_t GetFiberBetweenNE(uint64_t ne1, uint64_t ne2, std::list<ns_utilmib::TELinkweave>& out);
  // Copies of the fibres with an end on one of the NEs, in id order (appended;
  // the caller holds the fibre root lock, no cache lock is taken).
  uint32_t GetFiberByNE(const std::list<uint64_t>& neIds, std::list<ns_utilmib::TELinkweave>& out);
  // The first cached fibre (id order) between the record's end NEs with its
  // type, direction and level whose source port is the record's source port,
  // or (direction 1 or 3) its sink port. Callers hold the fibre root lock.
  bool GetSameFiber(const ns_utilmib::TELinkweave& fiber, ns_utilmib::TELinkweave& same);
  // The ids of the cached fibres with an end on the NE, ascending, each once.
  uint32_t GetFiberIDByNE(uint64_t neId, std::vector<int>& ids);
  uint32_t GetAllFiberNEID(std::vector<uint64_t>& neIds);
  void RebuildNEIndex(bool force);
  // Entries of an NE in the index as they stand (removed fibres included
  // until the next rebuild).
  size_t GetNEIndexSize(uint64_t neId);
  // One non-virtual removal: every 100 of them the NE index is rebuilt.
  void CountNEIndexChange();

  // The port-use map.
  uint8_t GetPortUseState(const ns_utilmib::TNCPPortIndex& port);
  uint32_t GetFiberInfoByPortIndex(const ns_utilmib::TNCPPortIndex& port, ns_utilmib::TELinkweave& outFiber,
                                   ns_utilmib::TELinkweave& inFiber);
  // The ids of the fibre leaving and the fibre entering a port (-1: none).
  uint32_t GetFiberIDByPortIndex(const ns_utilmib::TNCPPortIndex& port, int& outId, int& inId);
  uint32_t GetFiberIDByPortIndex(const std::list<PortPair>& pairs, std::vector<int>& ids,
                                 std::list<PortPair>& notFound);
  uint32_t GetFiberIDByPortPairs(const std::list<PortPair>& pairs, std::vector<int>& ids,
                                 std::list<PortPair>& notFound) {
    return GetFiberIDByPortIndex(pairs, ids, notFound);
  }
  uint32_t GetAllPortIndex(std::list<ns_utilmib::TNCPPortIndex>& out);
  void AddFiberPorts(ns_utilmib::TELinkweave* fiber);
  void RemoveFiberPorts(const ns_utilmib::TELinkweave& fiber);
  void ClearFiberPortRef(const ns_utilmib::TELinkweave& fiber);
  void ClearPortIndex();

  // Jumpers.
  uint32_t AddJumper(const TEJumper& jumper);
  uint32_t GetJumperbyID(int id, TEJumper& out);
  // The cached jumpers of the fibre (output emptied first), by jumper id;
  // the caller holds the jumpers' root guard.
  void GetJumperListByID(int fiberId, std::list<TEJumper>& out);
  uint32_t UpdateJumper(const TEJumper& jumper);

  // Removes a fibre (type 1) or a jumper (type 2).
  void RemoveNode(int id, uint8_t type);

 private:
  typedef std::vector<ns_utilmib::TELinkweave*> FiberVec;
  FiberVec::iterator LowerFiber(int id);
  ns_utilmib::TELinkweave* FindFiberLocked(int id);
  std::vector<TEJumper*>::iterator LowerJumper(int id);
  void AddNEIndex(const ns_utilmib::TELinkweave& fiber);
  // Takes the fibre out of the lists of the NEs `old` had and `now` has not.
  void DropStaleNEIndex(const ns_utilmib::TELinkweave& old, const ns_utilmib::TELinkweave& now);
  // Enters one end of a fibre into the map (the port mutex is held).
  void EnterPort(const ns_utilmib::TNCPPortIndex& port, ns_utilmib::TELinkweave* fiber, bool source);
  // Both ends of a non-virtual fibre, source first (the port mutex is held).
  void EnterFiberPortsLocked(ns_utilmib::TELinkweave* fiber);
  void RemoveFiberPortsLocked(const ns_utilmib::TELinkweave& fiber);
  // Removes the record and its native id (m_fiberLock held exclusively).
  void EraseLocked(int id, const ns_utilmib::TELinkweave* copy);
  static void FreeFiber(ns_utilmib::TELinkweave* fiber);
  friend void FreeFiberPtrVector(std::vector<ns_utilmib::TELinkweave*>& fibers);
  static void FreeJumper(TEJumper* jumper);
  void ClearAll();
  // Closes the open batch (m_fiberLock held exclusively).
  void CloseIdBatchLocked();

  FiberVec m_fiberVec;
  std::shared_mutex m_fiberLock;
  // The open batch of the id index (guarded by m_fiberLock): the records
  // added by id, or the entries erased.
  IdBatchMode m_idBatchMode = IdBatchMode::kNone;
  std::map<int, ns_utilmib::TELinkweave*> m_idBatchAdded;
  std::set<const ns_utilmib::TELinkweave*> m_idBatchErased;
  std::vector<TEJumper*> m_jumperVec;
  std::shared_mutex m_jumperLock;
  std::map<std::string, ns_utilmib::TELinkweave*> m_nativeIdMap;
  std::mutex m_portMutex;
  std::map<ns_utilmib::TNCPPortIndex, PortUseInfo> m_portUseMap;
  std::shared_mutex m_neLock;
  std::map<uint64_t, std::vector<int32_t>> m_neFiberMap;
  IDSequence m_fiberIdSeq;
  IdDraws m_fiberIdDraws;
  IDSequence m_jumperIdSeq;
};

extern SDHDataManager* pSDHDataManager;
// Non-virtual fibre removals since the last NE-index rebuild (above 100: a
// rebuild, and 100 fewer).
extern std::atomic<uint32_t> s_neIndexChangeCount;

// Destroys the records (blocks of the frame memory pool, as the cache makes
// them) and releases the vector's storage.
void FreeFiberPtrVector(std::vector<ns_utilmib::TELinkweave*>& fibers);
