#pragma once
// The access layer to the fibre cache: every operation takes the lock-manager
// lock its access needs (a refused lock's code is returned and nothing is read
// or changed), then calls the cache. Changes write the database first.

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SDHDataManager.h"

class AsnIntList;
class AsnSingleReturn;
namespace VUDO_util {
class ReliableEventSlot;
}

class TNSDHDataMgrIF {
 public:
  typedef SDHDataManager::PortPair PortPair;

  static uint32_t GetFiberbyID(int id, ns_utilmib::TELinkweave& out);
  static uint32_t GetFiberbyID(const std::vector<int>& ids, std::list<ns_utilmib::TELinkweave>& out);
  static uint32_t GetFiberbyID(const std::vector<int>& ids, std::vector<ns_utilmib::TELinkweave>& out);
  static uint32_t GetFiberbyID(const std::vector<unsigned int>& ids, std::list<ns_utilmib::TELinkweave>& out);
  static uint32_t GetFiberbyID(const AsnIntList& ids, std::list<ns_utilmib::TELinkweave>& out);
  // The fibre of the id appended to `out` (the one-id form of the list read).
  static uint32_t GetFiberbyID(int id, std::list<ns_utilmib::TELinkweave>& out);
  static uint32_t GetSomeRangeFiber(const std::list<int>& ids, std::list<ns_utilmib::TELinkweave>& out);
  static uint32_t GetAllFiber(std::list<ns_utilmib::TELinkweave>& out, uint64_t maxCount);
  static uint32_t GetFiberbyUniqueID(const std::string& uniqueId, ns_utilmib::TELinkweave& out);
  static uint32_t GetFiberCountOfNE(const std::list<uint64_t>& neIds, std::map<uint64_t, int>& counts);
  static uint32_t GetResIDByFiberIDs(const std::vector<int>& ids, std::vector<std::string>& resIds);
  static void GetFiberIdByNativeID(const std::string& nativeId, int& id);
  static uint32_t GetAllPortIndex(std::list<ns_utilmib::TNCPPortIndex>& out);
  static uint32_t GetPortUseState(const ns_utilmib::TNCPPortIndex& port, uint16_t& state);
  static uint32_t GetFiberIDByPortIndex(const std::list<PortPair>& pairs, std::vector<int>& ids,
                                        std::list<PortPair>& notFound);
  static uint32_t GetFiberInfoByPortIndex(const std::list<PortPair>& pairs, std::list<ns_utilmib::TELinkweave>& out);
  // Database row first, then the cache.
  static uint32_t ModifyJumper(const TEJumper& jumper);
  // The cached jumpers of the fibre (under the jumper root read lock). 0 or
  // the lock's code.
  static uint32_t GetJumperListByFiber(int fiberID, std::list<TEJumper>& out);
  // Copies of the cached jumpers of the ids, in order, under the jumper root
  // read lock, up to the first id not cached (FIBER_ERR_NOT_CACHED; the
  // jumpers before it stay in `out`).
  static uint32_t GetJumperListByID(const std::list<int>& ids, std::list<TEJumper>& out);
  // Sets the cached fibre's jumper-id list to the jumpers' ids in order
  // (the fibre's object lock in the jumper container, then the record's change
  // lock while the cached record is read and stored).
  static uint32_t SetJumperListofFiber(const ns_utilmib::TELinkweave& fiber, const std::list<TEJumper>& jumpers);
  // Gives each record a new jumper id, inserts the rows and adds the records
  // to the cache; 0x42008132 when no ids could be allocated (also for no
  // records). A failed insert changes nothing; a record the cache refuses
  // makes the whole batch fail: the rows and the cache entries of the batch
  // are removed again and that code is answered.
  static uint32_t CreateBatchTEJumper(std::list<TEJumper>& jumpers);
  // Deletes the rows of the ids, then (ids sorted, each once) the cached
  // jumpers. The deletion's code when it fails (0x42008126 when no row
  // matched, also for no ids), and the cache is left as it is.
  static uint32_t DeleteBatchTEJumper(std::list<int>& ids);

  // ---- lookups: the fibre root lock in read mode for the whole call; the
  // outputs are emptied first and hold copies. A refused lock answers its
  // code with the outputs empty.
  // The first cached virtual fibre (id order) with an end on either port:
  // found = true and its id; both untouched when there is none. 0.
  static uint32_t GetVirtualFiberByPort(const ns_utilmib::TNCPPortIndex& port1, const ns_utilmib::TNCPPortIndex& port2,
                                        bool& found, int& id);
  // Per given port the fibres ending on it (equal or isEqualOther), sorted,
  // each once; a port without fibres gets no entry.
  static uint32_t GetFiberByPort(const std::list<ns_utilmib::TNCPPortIndex>& ports,
                                 std::map<ns_utilmib::TNCPPortIndex, std::list<ns_utilmib::TELinkweave>>& out);
  // The fibres with an end on one of the ports (looked for among the fibres
  // of the ports' NEs), sorted, each once.
  static uint32_t GetFiberByPort(const std::list<ns_utilmib::TNCPPortIndex>& ports,
                                 std::list<ns_utilmib::TELinkweave>& out);
  static uint32_t GetFiberIDByPort(const ns_utilmib::TNCPPortIndex& port, std::vector<int>& ids);
  // Ids of the fibres with the ONE at either end, in id order, each once.
  static uint32_t GetFiberIDByONE(uint64_t oneId, std::vector<int>& ids);
  // The fibres of the ids in the set; every id no fibre carries gets
  // 0x4200812e in the error map.
  static uint32_t GetFiberbyUniqueID(const std::set<std::string>& uniqueIds, std::list<ns_utilmib::TELinkweave>& out,
                                     std::map<std::string, uint64_t>& errors);
  static uint32_t GetFiberbyNativeID(const std::set<std::string>& nativeIds, std::list<ns_utilmib::TELinkweave>& out,
                                     std::map<std::string, uint64_t>& errors);
  // The same with a map native id -> fibre; ids without a fibre are skipped.
  static uint32_t GetFiberbyNativeID(const std::set<std::string>& nativeIds, std::list<ns_utilmib::TELinkweave>& out,
                                     std::map<std::string, ns_utilmib::TELinkweave>& byNativeId);
  // 0x4200812e (the record untouched) when no cached fibre has the id.
  static uint32_t GetFiberbyNativeID(const std::string& nativeId, ns_utilmib::TELinkweave& out);
  // The id left unchanged when the native id is not known. 0.
  static uint32_t GetFiberIDByNativeID(const std::string& nativeId, unsigned int& id);
  static uint32_t GetAllFiberID(std::vector<int>& ids);
  // Fibres between two NEs (either direction), through the NE index.
  static uint32_t GetFiberBetweenNE(uint64_t ne1, uint64_t ne2, std::list<ns_utilmib::TELinkweave>& out);
  // Fibres with an end on one of the NEs, in id order.
  static uint32_t GetFiberByNE(const std::list<uint64_t>& neIds, std::list<ns_utilmib::TELinkweave>& out);
  static uint32_t GetFiberByNEList(const std::list<uint64_t>& neIds, std::list<ns_utilmib::TELinkweave>& out);
  // The fibre leaving the port and the one entering it; id -1 for a missing
  // one (both when the port is not recorded). 0.
  static uint32_t GetFiberPairByPort(const ns_utilmib::TNCPPortIndex& port, ns_utilmib::TELinkweave& outFiber,
                                     ns_utilmib::TELinkweave& inFiber);

  // ---- cache and table.
  // 1 when the number of cached fibres differs from the number of rows of
  // "tFiber" (logged), 0 otherwise and when the count or the lock fails.
  static int CheckCacheWithDB();
  // Creates one fibre: when the cache holds the same fibre (GetSameFiber) the
  // record becomes that fibre and nothing is written. Otherwise the record
  // takes the next fibre id, a generated unique id when it has none and DN =
  // unique id, its row is inserted, then it is cached. A failure gives the
  // record its previous id back; a drawn id is not reused.
  static uint32_t CreateTEFiber(ns_utilmib::TELinkweave& fiber);
  // Creates a list of fibres: one that the cache already holds (same
  // fibre) becomes that fibre; the others get ids in one allocation, their
  // rows in one batch, the id-to-name rows of their named ends and then
  // their cache entries. 0x42008132 when the ids cannot be had. (Northbound
  // creation.) With a slot (may be null), the created event's place in the
  // event order is taken as the fibres enter the cache, so that no event of
  // theirs (a deletion) goes before it; `fresh` (may be null) gets the ids
  // of the fibres whose rows were written (not those taken from the cache).
  static uint32_t CreateBatchTEFiber(std::list<ns_utilmib::TELinkweave*>& fibers,
                                     VUDO_util::ReliableEventSlot* slot = nullptr, std::set<int>* fresh = nullptr);
  // Under the jumper root write lock: the rows of all ids (uncached ones
  // too) and their pipe relations in one transaction, then the cached ones
  // leave the cache. A failed deletion changes nothing.
  static uint32_t DeleteBatchTEFiber(const std::list<int>& ids);
  // The row first; then, under the fibre's change lock, the cached record.
  // A failed write leaves the cache untouched.
  static uint32_t ModifyFiber(const ns_utilmib::TELinkweave& fiber);
  // ModifyFiber for a caller that already holds the fibre's change lock (to
  // keep its read, merge and store of one fibre together): the same row
  // write, cache replacement and traces, without taking the lock again.
  static uint32_t ModifyFiberHeld(const ns_utilmib::TELinkweave& fiber);
  // The fibre's delete lock first; then its row and pipe relations in one
  // transaction, then the cache. A refused lock or a failed step changes
  // nothing.
  static uint32_t DeleteTEFiber(int id);
};

// Lookups by NE, board and port (through the fibres of the NEs concerned).
// Outputs are emptied first; 0 or the code of the cache read.
uint32_t GetFiberByOneNE(uint64_t neId, std::list<ns_utilmib::TELinkweave>& out);
uint32_t GetFiberByNEs(const std::vector<int>& neIds, std::list<ns_utilmib::TELinkweave>& out);
// Fibres of the NE with an end (source first, else sink) on the board.
uint32_t GetFiberBySlot(uint64_t neId, int shelf, long slot, std::list<ns_utilmib::TELinkweave>& out);
uint32_t GetFiberBySubSlot(uint64_t neId, int shelf, long slot, int subSlot, std::list<ns_utilmib::TELinkweave>& out);
uint32_t GetFiberIDBySlot(uint64_t neId, int shelf, long slot, std::vector<int>& ids);
// Ids of the fibres with an end on the board whose CLI name is cliName.
uint32_t GetFiberIDByPortOfNE(uint64_t neId, int shelf, long slot, const std::string& cliName, std::vector<int>& ids);

// The fibres of (source port, sink port) pairs: through the port index, and
// the pairs it does not know among the cached virtual fibres.
inline uint32_t GetFiberByPortPairs(const std::list<TNSDHDataMgrIF::PortPair>& pairs,
                                    std::list<ns_utilmib::TELinkweave>& out) {
  return TNSDHDataMgrIF::GetFiberInfoByPortIndex(pairs, out);
}

// Every cached fibre into the set (emptied first), one per fibre id; the set
// is left as it was when the cache cannot be read.
void LoadAllFiberSet(std::set<ns_utilmib::TELinkweave>& out);

// The fibres an NE's synchronisation considers: both ends on the NE, or one
// end when both end NEs keep fibres themselves (TNFiberAdapter::
// IsSupportCSFiber); type 6 left out. 0, or the code of the cache read.
uint32_t GetFiberOnNMForSYN(uint64_t neId, std::list<ns_utilmib::TELinkweave>& fibers);

void GetFiberInManagedDomain(const std::vector<int>& ids, int unused, std::vector<ns_utilmib::TELinkweave>& out);

// The check of the pipe add/remove command: the lists become the ids found;
// retCode -1 when nothing to add, 1 when partly found. 0 or -1.
int CheckFiberOrPipeExist(std::list<int>& pipeIds, std::list<int>& fiberIds, std::list<ns_utilmib::TELinkweave>& fibers,
                          AsnSingleReturn& result);
