#pragma once
// The dispatcher module "relaywick" (module number 8899): forwards the fault
// and security commands of its table to the processes that serve them and
// answers five security questions itself.

#include <string>

#include "ModuleMgr.h"

class AsnType;
class ZetoGnlTask;
struct CmdTableEntry;

namespace VUDO_relaywick {

class relaywick : public ModuleObject {
 public:
  std::string GetModuleName() override { return "relaywick"; }
  int GetModuleID() override { return 8899; }
  // Sets the initialised flag.
  int Init() override;
  // Clears the initialised flag; what the module serves does not change.
  int Stop() override;
  // The module offers no named interface.
  ModuleInterface* QueryInterface(const std::string& name, uint64_t& version) override;
  void GetInterfaceList(std::list<ModuleInterface*>& interfaces) override;
  void ReleaseInterfaces() override;
  int Fini() override { return 0; }
  bool IsInitialized() const { return m_iInitialized != 0; }

 private:
  int m_iInitialized = 0;
};

// The command table registered at load (ended by an all-zero record).
const CmdTableEntry* CommandTable();

// Forwarding handlers (every forwarded code; 2158 and 4526 package by package).
void OnMsgDispatchHandle(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnMultiPkgMsgDispatchHandle(AsnType* req, AsnType* rsp, ZetoGnlTask* task);

// Security questions answered here.
void OnGetUserIdByName(AsnType* req, AsnType* rsp, ZetoGnlTask* task);    // 1159
void OnSSEachRightCheck(AsnType* req, AsnType* rsp, ZetoGnlTask* task);   // 1030
void OnGetUserMngDevice(AsnType* req, AsnType* rsp, ZetoGnlTask* task);   // 1028
void OnSSCheckAccess(AsnType* req, AsnType* rsp, ZetoGnlTask* task);      // 1163
void OnIsInAdministrator(AsnType* req, AsnType* rsp, ZetoGnlTask* task);  // 1170

// The forward time-out for a requester's time-out T: T - 2, at least 2 and
// 3 for T up to 3.
int ForwardTimeout(unsigned T);

// The longest a forward waits for an answer (or for each package of a
// multi-package answer), in seconds: a requester's header cannot hold a
// worker for hours (up to 65533 s, three times that for each package).
constexpr int kForwardWaitCap = 600;
// The wait of a forward whose header carries the time-out t: t, at most the
// cap.
int ForwardWait(int t);

}  // namespace VUDO_relaywick
