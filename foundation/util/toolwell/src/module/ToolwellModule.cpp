/*
 * Defines the module object that registers itself with ModuleMgr when its file-scope instance is
 * constructed. Init fetches the event proxy through the replaceable `g_provider` and joins it to
 * "MCDB"; Stop destroys the configuration manager.
 */
#include "ToolwellModule.h"

#include <atomic>

#include "ModuleMgr.h"
#include "ReliableEventProxy.h"
#include "TNCfgMgr.h"
#include "ToolwellTrace.h"
#include "VUDOTrace.h"

namespace ns_utility {

namespace {

VUDO_util::ReliableEventProxy* HostProvider() { return VUDO_util::ReliableEventProxy::Instance(); }

std::atomic<ReliableEventProvider> g_provider{&HostProvider};

class toolwell : public ModuleObject {
 public:
  toolwell() { ModuleMgr::Instance()->RegisterModule(this); }
  ~toolwell() override = default;

  std::string GetModuleName() override { return "toolwell"; }
  int GetModuleID() override { return 1355; }

  int Init() override {
    VUDO_util::TESimpleTimeGuard timer("Init toolwell");
    VUDO_util::ReliableEventProxy* proxy = g_provider.load()();
    if (proxy == nullptr) {
      TOOLWELL_TRACE(1, "ReliableEventProxy::Instance()->Init(MCDB) new VUDO_util::ReliableEventProxy return null");
      return -1;
    }
    const VUDO_util::ReliableEventOption option{false, true};
    const int rc = proxy->init("MCDB", option, nullptr, 1);
    // A failed join is only traced: the state still becomes 1 and Init returns 0. Only a null
    // proxy makes Init fail.
    if (rc != 0) TOOLWELL_TRACE(1, "ReliableEventProxy::Instance()->Init(MCDB) failed,the error is:%d", rc);
    m_iState = 1;
    return 0;
  }

  // Finalisation; the host's last call (Fini) keeps its default, 0.
  int Stop() override {
    TNCfgMgr::Destroy();
    m_iState = 3;
    return 3;
  }


  int m_iState = 0;
};

toolwell g_toolwellModule;

}  // namespace

void SetReliableEventProvider(ReliableEventProvider provider) {
  // Null puts the default provider back, so Init always has a function to call.
  g_provider.store(provider != nullptr ? provider : &HostProvider);
}

}  // namespace ns_utility
