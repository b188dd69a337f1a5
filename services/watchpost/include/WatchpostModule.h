#pragma once
// The module object "watchpost" of the service-monitor process.
#include <cstdint>
#include <list>
#include <string>

#include "ModuleMgr.h"

class WatchpostModule : public ModuleObject {
 public:
  WatchpostModule();
  ~WatchpostModule() override;
  std::string GetModuleName() override { return "watchpost"; }
  int GetModuleID() override { return 1; }
  int Init() override;
  int Stop() override;
  // The module's table of named interfaces is empty: no name is found, the
  // list gains nothing and nothing is released.
  ModuleInterface* QueryInterface(const std::string& name, uint64_t& version) override;
  void GetInterfaceList(std::list<ModuleInterface*>& interfaces) override;
  void ReleaseInterfaces() override;
  // The host's last slot (called once at the end): the module's reload, the
  // REST group map again and an owner refresh; 0.
  int Fini() override;
  int32_t State() const { return m_state; }

 private:
  int32_t m_state = 0;
};

WatchpostModule& GetWatchpostModule();
// The rights records of command 4193246: 0 or the data-access error code.
namespace asn_serviceinfo {
class AsnGetRightInfoRsp;
}
int GetRightinfoFromDB(asn_serviceinfo::AsnGetRightInfoRsp& rsp);
