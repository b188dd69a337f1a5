#pragma once
// The module "scoutry" (5000) of process 3022: its command registrations on
// task manager 1 and its start-up (resources, NE-deleted event, the detected
// NEs loaded, the 5-second auto-create timer).
#include <string>

#include "ModuleMgr.h"

class AsnType;
class ZetoGnlTask;

class scoutry : public ModuleObject {
 public:
  ~scoutry() override = default;
  std::string GetModuleName() override { return "scoutry"; }
  int GetModuleID() override { return 5000; }
  int Init() override;
  int Start();
  int State() const { return m_iState; }

 private:
  int m_iState = 0;
};

// The report switches (69894) and the NE reports of the NE managers (11537909).
void OnReportSwitch(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnNEAutoCreate(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
