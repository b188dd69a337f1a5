#pragma once
// The answers a creation batch would otherwise ask for fibre after fibre:
// the owner (NE proxy) of each NE from the management centre and the virtual
// NE types from the database. A FiberBatchLookups object made on a thread
// serves that thread's lookups until it is destroyed, at the end of its
// batch; an object made while another one is active on the thread leaves the
// outer one in charge. Without one every lookup asks anew.
//
// Successful owner answers, and whether an NE takes fibres of its own (fibre
// sync), are also remembered across batches, for kRememberForMs at most (no
// event tells of an NE changing its owner); any NE, ONE or board deletion or
// change event the module receives forgets them all at once (Forget). At
// most kRememberedMax answers of each kind are kept.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CProcID.h"
#include "HostInvRecords.h"

class FiberBatchLookups {
 public:
  FiberBatchLookups();
  ~FiberBatchLookups();
  FiberBatchLookups(const FiberBatchLookups&) = delete;
  FiberBatchLookups& operator=(const FiberBatchLookups&) = delete;

  static constexpr int kRememberForMs = 5000;
  static constexpr size_t kRememberedMax = 20000;

  // Forgets the answers remembered across batches.
  static void Forget();

  // The table of the thread's running batch, or null.
  static FiberBatchLookups* Current();

  // NEP::GetDevOwner, asked once per NE and batch (failures included).
  static int DevOwner(CProcID& owner, uint64_t neId);

  // TNFiberAdapter::IsNeSupportFiberSync for the NEs: the remembered flags,
  // and those of the other NEs in one question. An NE the answer leaves out
  // has no flag and is asked again the next time.
  static unsigned int FiberSyncFlags(const std::list<unsigned long>& neIds, std::map<unsigned long, bool>& flags);

  // The virtual NE types, read once per batch; false until kept.
  bool FindVirtualNeTypes(uint32_t& rc, std::vector<int>& types) const;
  void KeepVirtualNeTypes(uint32_t rc, const std::vector<int>& types);

  // How often each kind was asked of its source in this batch (for traces
  // and tests).
  size_t OwnerQueries() const { return m_ownerQueries; }

 private:
  bool m_active = false;  // false while an outer table serves the thread
  std::map<uint64_t, std::pair<int, CProcID>> m_owners;
  bool m_haveVirtualTypes = false;
  uint32_t m_virtualTypesRc = 0;
  std::vector<int> m_virtualTypes;
  size_t m_ownerQueries = 0;
};
