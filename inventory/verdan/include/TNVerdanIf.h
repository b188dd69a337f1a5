#pragma once
// The NM module's programming interface for other modules, "TNVerdanIf"
// version 0x3010000 from ModuleMgr: the alarm synchronisation of the server.

#include <cstdint>
#include <string>

#include "ModuleMgr.h"

namespace asnkolnadalarm {
class AsnSynNEAlmReq;
class AsnSynNEAlmRetList;
}  // namespace asnkolnadalarm

namespace NSTN_verdan {

constexpr uint64_t kVerdanIfVersion = 0x3010000;

class TNVerdanIf : public ModuleInterface {
 public:
  TNVerdanIf() : ModuleInterface("TNVerdanIf", kVerdanIfVersion) {}
  // Forwards the request to the alarm rule processes; their entries are
  // appended to the list. 0 or the failing answer's code.
  virtual uint64_t syncOSSAlarm(const asnkolnadalarm::AsnSynNEAlmReq& req, asnkolnadalarm::AsnSynNEAlmRetList& rsp) = 0;
};

class TNVerdanImpl : public TNVerdanIf {
 public:
  std::string GetInterfaceName() override { return "TNVerdanIf"; }
  uint64_t GetInterfaceVersion() override { return kVerdanIfVersion; }
  bool IsMatch(const std::string& name, uint64_t& version) override {
    return name == "TNVerdanIf" && version == kVerdanIfVersion;
  }
  uint64_t syncOSSAlarm(const asnkolnadalarm::AsnSynNEAlmReq& req, asnkolnadalarm::AsnSynNEAlmRetList& rsp) override;
};

}  // namespace NSTN_verdan
