#pragma once
// The module "stencilry" (111) of process 3022: its 19 command
// registrations on task managers 1, 8 and 20, its start-up (resource texts,
// the start-up timer task, the private-key take-over, the template-id
// generator, the REST resource) and the command handlers.

#include <cstdint>
#include <string>

#include "ModuleMgr.h"
#include "ZetoTask.h"

class AsnType;

class StencilryModule : public ModuleObject {
 public:
  ~StencilryModule() override = default;
  std::string GetModuleName() override { return "stencilry"; }
  int GetModuleID() override { return 111; }
  int Init() override;
  // The host's stop: registers the script interface again; the state becomes 3.
  int Stop() override { return Start(); }
  int Start();
  int State() const { return m_iState; }

 private:
  int m_iState = 0;
};

namespace STENCILRY {

// Fires once, 60 seconds after start-up, and keeps task state 5.
class ResTimerTask : public ZetoGnlTask {
 public:
  ResTimerTask(ZetoTaskMgr* mgr, const char* name);
  int ZetoTaskTimeInterval(long timerId) override;
  long TimerID() const { return m_lTimerID; }
  int Fired() const { return m_nFired; }

 private:
  long m_lTimerID = -1;
  int m_nFired = 0;
};

// The timer task made by Init (null before).
ResTimerTask* GetResTimerTask();

}  // namespace STENCILRY

// Seeds the template-id generator with the largest stored id.
int InitIDGernerator();

// The REST path of the parameter deletion resource.
extern const char* const kTelnetParaRestPath;

// Handlers: handler(request, response, task).
void OnDelTelnetPara(AsnType* req, AsnType* rsp, ZetoGnlTask* task);            // 13
void OnQGetTelnetPara(AsnType* req, AsnType* rsp, ZetoGnlTask* task);           // 44015
void OnSetTelnetPara(AsnType* req, AsnType* rsp, ZetoGnlTask* task);            // 47874
void OnGetTelnetParaRSA(AsnType* req, AsnType* rsp, ZetoGnlTask* task);         // 47875
void OnAddTelnetTmpl(AsnType* req, AsnType* rsp, ZetoGnlTask* task);            // 47876
void OnModifyTelnetTmpl(AsnType* req, AsnType* rsp, ZetoGnlTask* task);         // 47877
void OnDelTelnetTmpl(AsnType* req, AsnType* rsp, ZetoGnlTask* task);            // 47878
void OnGetTelnetTmpl(AsnType* req, AsnType* rsp, ZetoGnlTask* task);            // 47879
void OnTestTelnetPara(AsnType* req, AsnType* rsp, ZetoGnlTask* task);           // 47880
void OnGetIPDevIndex(AsnType* req, AsnType* rsp, ZetoGnlTask* task);            // 8393365
void OnTestTelnetParaList(AsnType* req, AsnType* rsp, ZetoGnlTask* task);       // 11535440
void OnGetNETelnetPara(AsnType* req, AsnType* rsp, ZetoGnlTask* task);          // 11535441
void OnDeleteTelnetPara(AsnType* req, AsnType* rsp, ZetoGnlTask* task);         // 11535446
void OnSetDefaultTelnetTmpl(AsnType* req, AsnType* rsp, ZetoGnlTask* task);     // 11535613
void OnGetDefaultTelnetTmpl(AsnType* req, AsnType* rsp, ZetoGnlTask* task);     // 11535614
void OnGetDevPropertiesLst(AsnType* req, AsnType* rsp, ZetoGnlTask* task);      // 11536035
void OnSetTelnetParaByTmplName(AsnType* req, AsnType* rsp, ZetoGnlTask* task);  // 11536328
void OnGetTelnetTmplEx(AsnType* req, AsnType* rsp, ZetoGnlTask* task);          // 11537293
void OnSetDevTelnetPara(AsnType* req, AsnType* rsp, ZetoGnlTask* task);         // 11537511
