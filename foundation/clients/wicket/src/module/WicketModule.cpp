#include <map>
#include <mutex>
#include <shared_mutex>

#include "NEP.h"
#include "NETPIsQuery.h"
#include "SatchelUtil.h"
#include "TNWicketIF.h"
#include "UtilMibIds.h"
#include "WicketRest.h"

namespace ns_wicket {

namespace {

// The process's device-owner cache: owners by NE id and the number of guards
// holding it.
struct AsnLayerDevOwnerCache {
  std::shared_mutex rw;
  std::map<uint64_t, CProcID> owners;
  std::mutex countMutex;
  int refCount = 0;
};

AsnLayerDevOwnerCache* GetCache() {
  // Created once, on first use, and kept for the process's life.
  static AsnLayerDevOwnerCache* cache = new AsnLayerDevOwnerCache();
  return cache;
}

class wicket : public ModuleObject {
 public:
  wicket() {
    ModuleMgr::Instance()->RegisterModule(this);
    m_interfaces[0] = new TNWicketImpl();
    m_interfaces[1] = nullptr;
  }
  ~wicket() override {
    ReleaseInterfaces();
    ModuleMgr::Instance()->UnregisterModule(this);
  }

  std::string GetModuleName() override { return "wicket"; }
  int GetModuleID() override { return 1366; }
  int Init() override {
    ns_satchel::HighLevelTimeLog timer("Init wicket");
    m_iState = 1;
    return 0;
  }
  // Finalisation; the host's last call (Fini) keeps its default, 0.
  int Stop() override {
    m_iState = 3;
    return 0;
  }
  ModuleInterface* QueryInterface(const std::string& name, uint64_t& version) override {
    for (ModuleInterface** p = m_interfaces; *p != nullptr; ++p)
      if ((*p)->IsMatch(name, version)) return *p;
    return nullptr;
  }
  void GetInterfaceList(std::list<ModuleInterface*>& list) override {
    for (ModuleInterface** p = m_interfaces; *p != nullptr; ++p) list.push_back(*p);
  }
  void ReleaseInterfaces() override {
    for (ModuleInterface*& p : m_interfaces) {
      delete p;
      p = nullptr;
    }
  }

  int m_iState = 0;

 private:
  ModuleInterface* m_interfaces[2];
};

wicket g_wicketModule;

}  // namespace

CProcID TNWicketImpl::GetDevOwner(uint64_t neId) {
  if (GetCache() == nullptr) return CProcID(65535, 0);
  if (!ns_utilmib::IsNeID(neId)) return CProcID(0, 0);
  CProcID owner(0, 0);
  (void)NEP::GetDevOwner(owner, neId);
  return owner;
}

AsnLayerDevOwnerCacheGuard::AsnLayerDevOwnerCacheGuard(const std::vector<uint64_t>& neIds) {
  if (neIds.empty()) return;
  m_bRef = true;
  AsnLayerDevOwnerCache* cache = GetCache();
  if (cache == nullptr) return;
  {
    std::unique_lock<std::shared_mutex> w(cache->rw);
    std::lock_guard<std::mutex> l(cache->countMutex);
    ++cache->refCount;
  }
  std::map<uint64_t, CProcID> found;
  std::string failed;
  int failures = 0;
  for (uint64_t ne : neIds) {
    CProcID owner(0, 0);
    if (NEP::GetDevOwner(owner, ne) == 0) {
      found[ne] = owner;
    } else {
      failed += (failures++ == 0 ? "" : ", ") + std::to_string(ne);
    }
  }
  // The owners are asked for, not kept: the interface asks the NE proxy
  // directly, so a cached copy could only go stale.
  if (failures > 0) WICKET_TRACE(2, "GetDevOwnerListByCache failed for qneidlit %d(%s)", failures, failed.c_str());
}

AsnLayerDevOwnerCacheGuard::~AsnLayerDevOwnerCacheGuard() {
  if (!m_bRef) return;
  AsnLayerDevOwnerCache* cache = GetCache();
  if (cache == nullptr) return;
  std::unique_lock<std::shared_mutex> w(cache->rw);
  std::lock_guard<std::mutex> l(cache->countMutex);
  if (--cache->refCount == 0) cache->owners.clear();
}

int DevOwnerCacheRefCount() {
  AsnLayerDevOwnerCache* cache = GetCache();
  std::lock_guard<std::mutex> l(cache->countMutex);
  return cache->refCount;
}

size_t DevOwnerCacheSize() {
  AsnLayerDevOwnerCache* cache = GetCache();
  std::shared_lock<std::shared_mutex> r(cache->rw);
  return cache->owners.size();
}

void DevOwnerCacheMerge(const std::map<uint64_t, CProcID>& owners, bool clearFirst) {
  AsnLayerDevOwnerCache* cache = GetCache();
  std::unique_lock<std::shared_mutex> w(cache->rw);
  if (clearFirst) cache->owners.clear();
  for (const auto& o : owners) cache->owners[o.first] = o.second;
}

std::string ReplaceHttpToHttps(std::string url) {
  const size_t pos = url.find("http");
  if (pos != std::string::npos && url.find("https") == std::string::npos) url.replace(pos, 4, "https");
  return url;
}

unsigned long GetDevIDPhyIDPair(std::vector<NETP::DevIDPhyID>& pairs, std::map<std::string, uint64_t>*) {
  return NETP::GetDevIDPhyIDPairFromIS(pairs);
}

}  // namespace ns_wicket
