#pragma once
// The interface "TNWicketIF" of the module "wicket", the device-owner cache
// guard and small helpers.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "CProcID.h"
#include "ModuleMgr.h"

namespace NETP {
struct DevIDPhyID;  // NETPIsQuery.h
}

namespace ns_wicket {

constexpr uint64_t kWicketIFVersion = 0x2010108;

class TNWicketIF : public ModuleInterface {
 public:
  // The NE manager process that owns the NE: {0, 0} for a number that is no
  // NE id, {65535, 0} when the owner cache cannot be had.
  virtual CProcID GetDevOwner(uint64_t neId) = 0;
};

class TNWicketImpl : public TNWicketIF {
 public:
  std::string GetInterfaceName() override { return "TNWicketIF"; }
  uint64_t GetInterfaceVersion() override { return kWicketIFVersion; }
  bool IsMatch(const std::string& name, uint64_t& version) override {
    return name == "TNWicketIF" && version == kWicketIFVersion;
  }
  CProcID GetDevOwner(uint64_t neId) override;
};

// Holds a reference on the process's device-owner cache while it lives (when
// given NE ids) and asks the NE proxy for their owners; the cache's owner map
// is emptied when the last reference ends.
class AsnLayerDevOwnerCacheGuard {
 public:
  explicit AsnLayerDevOwnerCacheGuard(const std::vector<uint64_t>& neIds);
  ~AsnLayerDevOwnerCacheGuard();
  AsnLayerDevOwnerCacheGuard(const AsnLayerDevOwnerCacheGuard&) = delete;
  AsnLayerDevOwnerCacheGuard& operator=(const AsnLayerDevOwnerCacheGuard&) = delete;

 private:
  bool m_bRef = false;
};

// The number of references and of cached owners, for diagnostics.
int DevOwnerCacheRefCount();
size_t DevOwnerCacheSize();
// Merges owners into the cache (emptying it first when asked).
void DevOwnerCacheMerge(const std::map<uint64_t, CProcID>& owners, bool clearFirst);

// The first "http" becomes "https" when the text holds "http" but no "https".
std::string ReplaceHttpToHttps(std::string url);

// The (logical, physical) id pairs of every NE the IS service knows
// (NETP::GetDevIDPhyIDPairFromIS); the IP map is not filled.
unsigned long GetDevIDPhyIDPair(std::vector<NETP::DevIDPhyID>& pairs, std::map<std::string, uint64_t>* ipMap);

}  // namespace ns_wicket
