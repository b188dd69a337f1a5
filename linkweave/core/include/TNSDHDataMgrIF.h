#pragma once
// The access layer to the fibre cache: every operation takes the lock-manager
// lock its access needs (a refused lock's code is returned and nothing is read
// or changed), then calls the cache. Changes write the database first.

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "SDHDataManager.h"

class AsnSingleReturn;

class TNSDHDataMgrIF {
 public:
  typedef SDHDataManager::PortPair PortPair;

  static uint32_t GetFiberbyID(int id, ns_utilmib::TELinkweave& out);
  static uint32_t GetFiberbyID(const std::vector<int>& ids, std::list<ns_utilmib::TELinkweave>& out);
  static uint32_t GetFiberbyID(const std::vector<int>& ids, std::vector<ns_utilmib::TELinkweave>& out);
  static uint32_t GetFiberbyID(const std::vector<unsigned int>& ids, std::list<ns_utilmib::TELinkweave>& out);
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
  // The fibre's delete lock first; then its row and pipe relations, then the
  // cache. A refused lock changes nothing.
  static uint32_t DeleteTEFiber(int id);
};

// The fibres an NE's synchronisation considers: both ends on the NE, or one
// end when both end NEs keep fibres themselves (TNFiberAdapter::
// IsSupportCSFiber); type 6 left out. 0, or the code of the cache read.
uint32_t GetFiberOnNMForSYN(uint64_t neId, std::list<ns_utilmib::TELinkweave>& fibers);

void GetFiberInManagedDomain(const std::vector<int>& ids, int unused, std::vector<ns_utilmib::TELinkweave>& out);

// The check of the pipe add/remove command: the lists become the ids found;
// retCode -1 when nothing to add, 1 when partly found. 0 or -1.
int CheckFiberOrPipeExist(std::list<int>& pipeIds, std::list<int>& fiberIds, std::list<ns_utilmib::TELinkweave>& fibers,
                          AsnSingleReturn& result);
