#pragma once
// The local NM module "verdan" (111) of the service process.

#include <cstdint>

#include "ModuleMgr.h"
#include "ZetoTask.h"

struct CmdTableEntry;

namespace NSTN_verdan {

class verdan : public ModuleObject {
 public:
  verdan();
  std::string GetModuleName() override { return "verdan"; }
  int GetModuleID() override { return 111; }
  // 0, or the code of the proxy's or the reliable events' initialisation.
  int Init() override;
  // At finalisation: undoes the command and script registrations; state 3.
  int Stop() override;
  ModuleInterface* QueryInterface(const std::string& name, uint64_t& version) override;
  void GetInterfaceList(std::list<ModuleInterface*>& interfaces) override;
  void ReleaseInterfaces() override;
  int Fini() override { return 0; }

  int State() const { return m_iState; }
  // The twelve rows and the all-zero end.
  static const CmdTableEntry* CommandTable();

 private:
  int m_iState = 0;
};

// Once, 60 s after Init: makes sure this server's record exists, then
// reloads the records.
class VerdanTimerTask : public ZetoGnlTask {
 public:
  explicit VerdanTimerTask(ZetoTaskMgr* mgr) : ZetoGnlTask(mgr, "VerdanTimerTask") {}
  int InitTaskCmdReqProcess(CmdMSG* msg) override;
  int ZetoTaskTimeInterval(long timerId) override;
  long TimerId() const { return m_lTimerId; }

 private:
  long m_lTimerId = 0;
};

}  // namespace NSTN_verdan
