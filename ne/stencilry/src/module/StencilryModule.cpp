// The module object, its command registrations and its start-up.
#include "StencilryModule.h"

#include <mutex>

#include "CEmfCommDBEngine.h"
#include "DmfResChunnelParaDBOper.h"
#include "MantlePaths.h"
#include "OnAsnCmdRecvLog.h"
#include "PriKeyUpgrader.h"
#include "ScriptTelnetemplateparaIF.h"
#include "StencilryLog.h"
#include "SysConfReader.h"
#include "TelnetParaRest.h"
#include "TemplateIdGenerator.h"
#include "VUDOTrace.h"
#include "ZETOWebServer.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoRes.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "asndevproperties.h"
#include "asnemsif.h"
#include "asntelnetdelete.h"
#include "dmf_res_asn.h"
#include "dmf_res_private_asn.h"
#include "qcommon.h"
#include "qcommonbatch.h"
#include "qconcordmgrtelnet.h"
#include "qconcordmgrtelnetpara.h"
#include "qinvipdmfcommon.h"

using namespace stencilry;

namespace {

template <class T>
AsnType* Make() {
  return new T();
}

// The registered function of a code: the receipt log, then the handler.
template <unsigned long Code, ZetoAsnCmdHandler Handler>
void Logged(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(Code);
  Handler(req, rsp, task);
}

using namespace dmf_res_asn;
using namespace dmf_res_private_asn;

const CmdTableEntry kFirstGroup[] = {
    {1, 47874, nullptr, &Make<AsnUMResConfTelnetReq>, &Make<AsnUMSetTelnetResp>, 0, &Logged<47874, OnSetTelnetPara>},
    {1, 11536328, nullptr, &Make<qconcordmgrtelnetpara::QAsnConfTelnetParaReq>, &Make<qcommon::QAsnBatchRsp>, 0,
     &Logged<11536328, OnSetTelnetParaByTmplName>},
    {1, 47875, nullptr, &Make<AsnResGetParaReq>, &Make<AsnResGetTelnetParaResp>, 0, &Logged<47875, OnGetTelnetParaRSA>},
    {20, 11535441, nullptr, &Make<qconcordmgrtelnet::QAsnGetNETelnetParaReq>,
     &Make<qconcordmgrtelnet::QAsnGetNETelnetParaRsp>, 0, &Logged<11535441, OnGetNETelnetPara>},
    {8, 44015, nullptr, &Make<asndevproperties::AsnDevPropertiesLstReq>,
     &Make<asndevproperties::AsnDevPropertiesLstRsp>, 0, &Logged<44015, OnQGetTelnetPara>},
    {1, 47880, nullptr, &Make<AsnResTestParaReq>, &Make<qinvipdmfcommon::AsnResult>, 0,
     &Logged<47880, OnTestTelnetPara>},
    {1, 11535440, nullptr, &Make<AsnResBatchTestParaReq>, &Make<AsnResBatchTestParaRsp>, 0,
     &Logged<11535440, OnTestTelnetParaList>},
    {1, 13, nullptr, &Make<AsnEmsIfDelDevReq>, nullptr, 0, &Logged<13, OnDelTelnetPara>},
    {1, 47879, nullptr, &Make<AsnNullMsgReq>, &Make<AsnResAllTelnetTemplResp>, 0, &Logged<47879, OnGetTelnetTmpl>},
    {1, 47877, nullptr, &Make<AsnResConfTelnetTmplReq>, &Make<AsnResParaTmplResp>, 0,
     &Logged<47877, OnModifyTelnetTmpl>},
    {1, 47878, nullptr, &Make<AsnResDelTemplReq>, &Make<qinvipdmfcommon::AsnResult>, 0,
     &Logged<47878, OnDelTelnetTmpl>},
    {1, 47876, nullptr, &Make<AsnResConfTelnetTmplReq>, &Make<AsnResParaTmplResp>, 0, &Logged<47876, OnAddTelnetTmpl>},
    {1, 8393365, nullptr, &Make<AsnNullMsgReq>, &Make<AsnGetIPDevIndexResp>, 0, &Logged<8393365, OnGetIPDevIndex>},
    {1, 11537293, nullptr, nullptr, &Make<qconcordmgrtelnet::QAsnGetAllTelnetTemplRsp>, 0,
     &Logged<11537293, OnGetTelnetTmplEx>},
    {0, 0, nullptr, nullptr, nullptr, 0, nullptr}};

const CmdTableEntry kSecondGroup[] = {
    {1, 11536035, nullptr, &Make<asndevproperties::AsnDevPropertiesLstReq>,
     &Make<asndevproperties::AsnDevPropertiesLstRsp>, 0, &OnGetDevPropertiesLst},
    {1, 11535446, nullptr, &Make<AsnDeleteTelnetParaReq>, &Make<AsnDeleteTelnetParaRsp>, 0,
     &Logged<11535446, OnDeleteTelnetPara>},
    {1, 11537511, nullptr, &Make<qconcordmgrtelnet::QAsnSetDevTelnetParaReq>,
     &Make<qconcordmgrtelnet::QAsnSetDevTelnetParaRsp>, 0, &OnSetDevTelnetPara},
    {1, 11535614, nullptr, &Make<qcommon::QAsnNVSList>, &Make<qcommon::QAsnNVSList>, 0, &OnGetDefaultTelnetTmpl},
    {1, 11535613, nullptr, &Make<qcommon::QAsnNVSList>, &Make<qcommon::QAsnNVSList>, 0, &OnSetDefaultTelnetTmpl},
    {0, 0, nullptr, nullptr, nullptr, 0, nullptr}};

struct Registrar {
  StencilryModule module;
  Registrar() {
    ModuleMgr::Instance()->RegisterModule(&module);
    ZetoTaskCreator::Instance()->RegisterCmdTable(kFirstGroup);
    ZetoTaskCreator::Instance()->RegisterCmdTable(kSecondGroup);
  }
  ~Registrar() {
    ZetoTaskCreator::Instance()->UnregisterCmdTable(kSecondGroup);
    ZetoTaskCreator::Instance()->UnregisterCmdTable(kFirstGroup);
    ModuleMgr::Instance()->UnregisterModule(&module);
  }
};
Registrar g_registrar;

STENCILRY::ResTimerTask* g_timerTask = nullptr;
TelnetParaFactory* g_restFactory = nullptr;
std::once_flag g_restOnce;

void Assert(int line) {
  LogAssert("dmf_res_query_taskmgr", line, "false");
}

}  // namespace

#define STENCILRY_MARKER(name) \
  extern "C" __attribute__((visibility("default"))) void cmdcode___##name() {}
STENCILRY_MARKER(TOPO_CMD_REMOVE_DEV_BY_EMS)
STENCILRY_MARKER(44015)
STENCILRY_MARKER(47874)
STENCILRY_MARKER(47875)
STENCILRY_MARKER(47876)
STENCILRY_MARKER(47877)
STENCILRY_MARKER(47878)
STENCILRY_MARKER(47879)
STENCILRY_MARKER(47880)
STENCILRY_MARKER(8393365)
STENCILRY_MARKER(11535440)
STENCILRY_MARKER(11535441)
STENCILRY_MARKER(11535446)
STENCILRY_MARKER(11535613)
STENCILRY_MARKER(11535614)
STENCILRY_MARKER(11536035)
STENCILRY_MARKER(11536328)
STENCILRY_MARKER(11537293)
STENCILRY_MARKER(11537511)

namespace STENCILRY {

ResTimerTask::ResTimerTask(ZetoTaskMgr* mgr, const char* name) : ZetoGnlTask(mgr, name) {
  m_lTimerID = SetTaskTimeInterval(60);
  ZetoSetTaskState(5);
}

int ResTimerTask::ZetoTaskTimeInterval(long timerId) {
  if (timerId == m_lTimerID) {
    ++m_nFired;
    DelTaskTimeInterval(m_lTimerID);
    if (ZetoIsExit()) return 0;
  }
  ZetoSetTaskState(5);
  return 0;
}

ResTimerTask* GetResTimerTask() { return g_timerTask; }

}  // namespace STENCILRY

int InitIDGernerator() {
  int32_t max = 0;
  const int rc = DmfResChunnelParaDBOper::GetMaxTemplateID(max);
  if (rc != 0) {
    LogError("[InitIDGernerator]DmfResChunnelParaDBOper::GetMaxTemplateID", rc);
    return rc;
  }
  TemplateIdGenerator::Instance().Seed(static_cast<uint32_t>(max));
  return 0;
}

int StencilryModule::Init() {
  VUDO_util::TESimpleTimeGuard timer("Init stencilry");
  ScriptTelnetemplateparaIF::Register();
  m_iState = 1;
  std::string root;
  if (!ns_mantlekit::EmfGetServerPath(root, "", "")) {
    Log(1, "EmfGetServerPath failed!\n");
    Assert(103);
    return -1;
  }
  const std::string res =
      root + "common/concordmgr/res/" + ZETOcommon::ZETOMsg::instance()->getLanguage() + "/stencilry.res";
  ZetoInitResMgr();
  if (ZetoAddResFileWithAbsolute(res.c_str()) != 1) Log(1, "Initializing resource file stencilry.res failed...\n");
  if (g_timerTask == nullptr) {
    ZetoTaskMgr* tm = ZetoAppMgr::Instance()->FindTaskMgrByID(1);
    if (tm != nullptr) {
      auto* task = new STENCILRY::ResTimerTask(tm, "ResTimerTask");
      if (tm->TMInsertStaticTask(task, 2)) {
        task->InitTaskCmdReqProcess(nullptr);
        g_timerTask = task;
      } else {
        delete task;
        Log(1, "[stencilry::Init] the timer task is not inserted\n");
      }
    } else {
      Log(1, "[stencilry::Init] no task manager 1 for the timer task\n");
    }
  }
  UpgradePriKeys();
  if (InitIDGernerator() != 0) {
    Log(1, "InitIDGernerator failed\n");
    // The command-information utility is shared by every module of the
    // process and is not deleted here: another module may be using it.
    CEmfCommDBEngine::Instance(CEmfCommDBEngine::GetModuleName())->Destroy();
    Assert(132);
    return -1;
  }
  // Once per process: the web server owns the factory once it is registered.
  std::call_once(g_restOnce, [] {
    g_restFactory = new TelnetParaFactory();
    if (ZETOWebServer::Instance()->regURI(kTelnetParaRestPath, g_restFactory) != 0)
      Log(1, "[stencilry::Init] %s is not registered\n", kTelnetParaRestPath);
  });
  return 0;
}

int StencilryModule::Start() {
  ScriptTelnetemplateparaIF::RegisterAgain();
  m_iState = 3;
  return 3;
}
