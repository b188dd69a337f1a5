// The module object, its start-up and the NE managers' commands (reports
// from server processes only).
#include "ScoutryModule.h"

#include "AsnTrace.h"
#include "CAsnCmd.h"
#include "MantlePaths.h"
#include "NEDectDataMgr.h"
#include "NeDedetectEventHandle.h"
#include "OnAsnCmdRecvLog.h"
#include "QScoutry.h"
#include "SatchelCaller.h"
#include "SatchelUtil.h"
#include "ScoutryClientNtfer.h"
#include "ScoutryCommands.h"
#include "ScoutryCreate.h"
#include "ScoutryNotifyMgr.h"
#include "ScoutryReport.h"
#include "ScoutryUtil.h"
#include "ScriptScoutryParaIF.h"
#include "SysConfReader.h"
#include "TENECreateTimer.h"
#include "VUDOTrace.h"
#include "ZetoAppMgr.h"
#include "ZetoRes.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "asnscoutry.h"
#include "qcommon.h"

namespace {

constexpr uint8_t kTaskMgr = 1;
constexpr uint32_t kCmdReportSwitch = 69894;
constexpr uint32_t kCmdNeAutoCreate = 11537909;

CNeDedetectEventHandle* g_eventHandler = nullptr;
TENECreateTimer* g_timer = nullptr;
ScriptScoutryParaIF* g_scriptIF = nullptr;

// The creation service (process type 178, any instance) over the transport.
class PhyCmdCreateSender : public ScoutryCreateSender {
 public:
  int32_t Send(const ScoutryCreateReq& req, int timeoutSeconds, std::vector<ScoutryCreateRst>& out) override {
    q_scoutry::QAsnAutoCreateNEReq r;
    r.userID.Set(static_cast<long long>(req.userID));
    for (const ScoutryCreateEntry& e : req.neList) {
      q_scoutry::QAsnAutoCreateNEInfo* n = r.neList.Append();
      n->optype.Set(e.optype);
      n->isPreConfig.Set(e.isPreConfig);
      n->nePhyID.Set(static_cast<long long>(static_cast<int32_t>(e.nePhyID)));
      n->neName.Set(e.neName);
      n->neType.Set(e.neType);
      n->memo.Set(e.memo);
      n->gateWay->gateWayType.Set(e.gateWayType);
      n->gateWay->gnePhyID.Set(static_cast<long long>(static_cast<int32_t>(e.gnePhyID)));
      if (e.hasIp) {
        n->gateWay->gneIP.GetOrCreate()->Set(static_cast<long long>(static_cast<int32_t>(e.gneIP)));
        n->gateWay->gnePort.GetOrCreate()->Set(static_cast<long long>(e.gnePort));
      }
      if (e.hasTp4) {
        n->gateWay->tp4GNEAddress.GetOrCreate()->Set(e.tp4GNEAddress);
        n->gateWay->tp4GNESAP.GetOrCreate()->Set(e.tp4GNESAP);
      }
      n->neUser.Set(e.neUser);
      n->password.Set(e.password);
      n->parentSubmapID.Set(e.parentSubmapID);
      n->parentViewID.Set(e.parentViewID);
      n->posX.Set(e.posX);
      n->posY.Set(e.posY);
      n->odwdmNEID.Set(e.odwdmNEID);
    }
    q_scoutry::QAsnAutoCreateNERstList rsp;
    int rc =
        CAsnPhyCmd::Exec(SCOUTRY_CMD_AUTO_CREATE_NE, r, rsp, CProcID(SCOUTRY_CREATOR_PROC_TYPE, 0), timeoutSeconds);
    if (rc != 0) return rc;
    AsnTraceParam param;
    AsnTraceULog(&rsp, LocationInfo("scoutry_task", "CreateNEHelper", 554), &param);
    for (unsigned long i = 0; i < rsp.Count(); ++i) {
      const q_scoutry::QAsnAutoCreateNERst& a = *rsp.At(i);
      ScoutryCreateRst o;
      o.phyID = static_cast<uint64_t>(static_cast<uint32_t>(a.phyID.Value()));
      o.neID = static_cast<uint64_t>(a.neID.Value());
      o.objName = a.objName.str();
      o.isSuccess = a.result->isSuccess.Value();
      o.hasRetCode = static_cast<bool>(a.result->retCode);
      if (o.hasRetCode) o.retCode = a.result->retCode->Value();
      out.push_back(o);
    }
    return 0;
  }
};

AsnType* NewSwitchReq() { return new q_scoutry::QAsnReportSwitchReq(); }
AsnType* NewSwitchRsp() { return new q_scoutry::QAsnReportSwitchRsp(); }
AsnType* NewReportReq() { return new q_scoutry::QAsnReportNEReq(); }
AsnType* NewReportRsp() { return new q_scoutry::QAsnReportNERsp(); }

// The NE managers' two commands; the clients' six are registered with their
// handlers.
CRegisterAsnCmd_WhenLoadModule g_regNeAutoCreate(kCmdNeAutoCreate, &NewReportReq, &NewReportRsp, kTaskMgr,
                                                 &CreateScoutryCmdTask, &OnNEAutoCreate, false);
CRegisterAsnCmd_WhenLoadModule g_regReportSwitch(kCmdReportSwitch, &NewSwitchReq, &NewSwitchRsp, kTaskMgr,
                                                 &CreateScoutryCmdTask, &OnReportSwitch, false);

struct Registrar {
  scoutry module;
  Registrar() { ModuleMgr::Instance()->RegisterModule(&module); }
  ~Registrar() { ModuleMgr::Instance()->UnregisterModule(&module); }
};
Registrar g_registrar;

void Assert(int line) {
  VUDO_util::GetDefaultDebugInterface()->Trace(1, "ASSERT: file %s, line %d assertion failed for '%s'.\n",
                                               "scoutry_module", line, "false");
}

}  // namespace

extern "C" __attribute__((visibility("default"))) unsigned long cmdcode___11537909(unsigned long c) { return c; }
extern "C" __attribute__((visibility("default"))) unsigned long cmdcode___69894(unsigned long c) { return c; }
extern "C" __attribute__((visibility("default"))) unsigned long cmdcode___11534849(unsigned long c) { return c; }
extern "C" __attribute__((visibility("default"))) unsigned long cmdcode___11534850(unsigned long c) { return c; }
extern "C" __attribute__((visibility("default"))) unsigned long cmdcode___11534851(unsigned long c) { return c; }
extern "C" __attribute__((visibility("default"))) unsigned long cmdcode___11534852(unsigned long c) { return c; }
extern "C" __attribute__((visibility("default"))) unsigned long cmdcode___11534853(unsigned long c) { return c; }
extern "C" __attribute__((visibility("default"))) unsigned long cmdcode___11534859(unsigned long c) { return c; }

ZetoGnlTask* CreateScoutryCmdTask(ZetoTaskMgr* mgr) { return new ZetoGnlTask(mgr, "ZetoGnlTask"); }

int scoutry::Init() {
  ns_satchel::HighLevelTimeLog timeLog("Init scoutry");
  std::string root;
  if (!ns_mantlekit::EmfGetServerPath(root, "", "")) ScoutryTrace(1, "get config file path failure !");
  const std::string res =
      root + "common/concordmgr/res/" + ZETOcommon::ZETOMsg::instance()->getLanguage() + "/scoutry.res";
  ZetoInitResMgr();
  if (ZetoAddResFileWithAbsolute(res.c_str()) != 1) ScoutryTrace(1, "Initializing resource file scoutry.res failed...");
  g_scriptIF = new ScriptScoutryParaIF();  // lives with the process
  VUDO_script::ScriptManagerIF::Instance()->Register(ScriptScoutryParaIF::Record(), g_scriptIF);
  if (g_eventHandler == nullptr) {
    g_eventHandler = new CNeDedetectEventHandle();
    g_eventHandler->Subscribe(kTaskMgr);
  }
  if (NEDectDataMgr::instance().Init() != 0) {
    VUDO_util::TETrace("[scoutry::Init] fail");
    Assert(76);
    return -1;
  }
  ZetoTaskMgr* tm = ZetoAppMgr::Instance()->FindTaskMgrByID(kTaskMgr);
  if (tm == nullptr) {
    ScoutryTrace(3, "[scoutry::Init] FindTaskMgrByID null");
    Assert(87);
    return -1;
  }
  SetScoutryCreateSender(std::make_shared<PhyCmdCreateSender>());
  if (g_timer == nullptr) {
    g_timer = new TENECreateTimer(tm);
    g_timer->Start();
    g_timer->SetTaskID(static_cast<uint16_t>(tm->AllocReqID()));
    tm->TMInitInsertTask(g_timer);
  }
  return 0;
}

int scoutry::Start() {
  // A second interface object goes to the script manager's removal with the
  // record; the one Init registered stays registered.
  g_scriptIF = new ScriptScoutryParaIF();
  VUDO_script::ScriptManagerIF::Instance()->Unregister(ScriptScoutryParaIF::Record(), g_scriptIF);
  m_iState = 3;
  return 3;
}

void OnReportSwitch(AsnType*, AsnType* rsp, ZetoGnlTask*) {
  OnAsnCmdRecvLog(kCmdReportSwitch);
  auto* s = dynamic_cast<q_scoutry::QAsnReportSwitchRsp*>(rsp);
  if (s == nullptr) return;
  NEDectDataMgr& m = NEDectDataMgr::instance();
  s->oldSwitch.Set(m.IsEnableDetect() ? 1 : 0);
  s->newSwitch.Set(m.IsEnableDetectNew() ? 1 : 0);
  s->result->retCode.GetOrCreate()->Set(0);
  s->result->isSuccess.Set(true);
}

void OnNEAutoCreate(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(kCmdNeAutoCreate);
  auto* r = dynamic_cast<q_scoutry::QAsnReportNEReq*>(req);
  auto* s = dynamic_cast<q_scoutry::QAsnReportNERsp*>(rsp);
  if (r == nullptr || s == nullptr) return;
  VUDO_util::AsnTrace(r);
  // Reports come from the NE managers: a reported gateway address is where
  // automatic creation logs in with the stored credentials, so nobody else
  // may report NEs.
  const int32_t refused = ScoutryCheckCaller(task, ns_satchel::CallerNeed::kServer, "QCMD_NE_AUTO_CREATE");
  if (refused != 0) {
    s->erroResult->result.Set(refused);
    return;
  }
  std::vector<ScoutryNeReport> reports;
  for (unsigned long i = 0; i < r->oReportNeLst.Count(); ++i) {
    const q_scoutry::QAsnNeReportInfo& n = *r->oReportNeLst.At(i);
    ScoutryNeReport o;
    o.phyID = static_cast<uint64_t>(static_cast<uint32_t>(n.phyID.Value()));
    o.neName = n.neName.str();
    o.gneID = static_cast<uint64_t>(static_cast<uint32_t>(n.gneID.Value()));
    o.gneName = n.gneName.str();
    o.gneIp = n.gneIp.str();
    o.gnePort = static_cast<uint64_t>(n.gnePort.Value());
    o.tp4GNEAddr = n.tp4GNEAddr.str();
    o.tp4GNESAP = n.tp4GNESAP.str();
    reports.push_back(o);
  }
  ScoutryReportAnswer a = HandleNEReport(reports);
  s->erroResult->result.Set(a.result);
  if (a.hasErrList) {
    qcommon::QAsnErrInfoList* list = s->erroResult->errList.GetOrCreate();
    for (const auto& e : a.errList) {
      qcommon::QAsnErrInfo* info = list->Append();
      info->objID.Append()->Set(static_cast<long long>(e.first));
      info->errCode.Set(e.second);
    }
  }
  if (a.complete) VUDO_util::AsnTrace(s);
}
