// The module object "netwright" (module 3), its nine commands on task
// manager 200, registered when the library is loaded, the locate-name and
// port-group handlers, and Init (caches, resource file, REST resource).
#include "AsnFrameLocateName.h"
#include "AsnUserCfg.h"
#include "CmdMSG.h"
#include "MantlePaths.h"
#include "ModuleMgr.h"
#include "Netwright.h"
#include "NetwrightCommands.h"
#include "NetwrightFrame.h"
#include "OnAsnCmdRecvLog.h"
#include "PlinthSecurity.h"
#include "PlinthTrace.h"
#include "SysConfReader.h"
#include "ZETOWebServer.h"
#include "ZetoCmdRegistration.h"
#include "ZetoErrorCode.h"
#include "ZetoRes.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "udao.h"

namespace NETWRIGHT {

const char* const kNatInfoPath = "/rest/mc/v1/getnatinfolist";

void OnAsnCmd_1134596(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  OnAsnCmdRecvLog(kCmdLocateName);
  auto* request = static_cast<asn_frame::AsnQueryLocateNameReq*>(req);
  auto* response = static_cast<asn_frame::AsnQueryLocateNameRsp*>(rsp);
  CLocateNameDesc* desc = CLocateNameDesc::Instance();
  if (request->locateName.get() != nullptr) {
    LocateNameRec rec;
    const std::string asked = request->locateName->str();
    rec.name.assign(asked.data(), asked.size());
    desc->getInfo(rec);
    response->iErrorCode = rec.procId != 0 ? 0 : -1;
    if (rec.procId != 0) {
      asn_frame::AsnLocateNameInfo* info = response->locateNameInfo.Append();
      info->iProcID = rec.procId;
      info->iTaskMgrID = rec.taskMgrId;
      info->strLocateName = asked;
    }
    Plinth::Trace("Get special location, retcode=%d, procid=%d, taskmgrid=%d, locatonname=%s",
                  static_cast<int>(response->iErrorCode.Value()), rec.procId, rec.taskMgrId, rec.name.c_str());
    return;
  }
  response->iErrorCode = desc->getInfo(response);
  Plinth::Trace("Get all locations, the count of locateName is %d, the count of excludeproc is %d",
                static_cast<int>(response->locateNameInfo.Count()), static_cast<int>(response->lstExcludeProc.Count()));
}

void OnAsnCmd_4193219(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(kCmdSnmpPortGroup);
  auto* request = static_cast<AsnInt*>(req);
  auto* response = static_cast<AsnInt*>(rsp);
  CmdMSG* msg = task != nullptr ? task->GetCurReqMsg() : nullptr;
  if (Plinth::checkMsgFromTrustDomain(msg) != 0) {
    Plinth::TraceWarn("CMD:%d not from server,please Check !", static_cast<int>(kCmdSnmpPortGroup));
    // No group for a refused sender: 0 would name the group another process
    // holds, and the sender's pool would take its ports.
    *response = -1;
    return;
  }
  const uint16_t proc = msg != nullptr ? msg->m_usSrcProcId : 0;
  // A handle above 10000 counts as 0.
  const uint16_t handle = msg != nullptr && msg->m_usSrcHandle <= 10000 ? msg->m_usSrcHandle : 0;
  *response = CSnmpPortMgr::Instance()->Request(request->Value(), proc, handle);
}

}  // namespace NETWRIGHT

namespace {

using namespace NETWRIGHT;

class netwright : public ModuleObject {
 public:
  ~netwright() override = default;
  std::string GetModuleName() override { return "netwright"; }
  int GetModuleID() override { return 3; }
  int Init() override {
    CDBIPTableOpr::Instance();
    CLocateNameDesc::Instance();
    std::string root;
    if (!ns_mantlekit::EmfGetServerPath(root, "", "")) {
      Plinth::Trace("[InitDromin] get config file path failure.");
    } else {
      const std::string res =
          root + "common/frame/mc/res/" + ZETOcommon::ZETOMsg::instance()->getLanguage() + "/frame.res";
      ZetoInitResMgr();
      if (ZetoAddResFileWithAbsolute(res.c_str()) == 0)
        Plinth::Trace("[InitDromin] Initializing resource file frame.res failed.");
    }
    ZETOWebServer* web = ZETOWebServer::Instance();
    if (web != nullptr) {
      web->regURI(kNatInfoPath, new NatInfoFactory());
      const int rc = web->start();
      if (rc != 0) Plinth::Trace("ZETOWebServer::Instance()->start, error=%d.", rc);
    }
    return 0;
  }
  int Stop() override { return 0; }
  int Fini() override { return 0; }
};

// The command table, in registration order.
#define NETWRIGHT_CMD(code, Req, Rsp)                                                                             \
  CRegisterAsnCmd_WhenLoadModule g_cmd##code(code, &ZetoMakeAsn<Req>, &ZetoMakeAsn<Rsp>, 200, &CreateZetoGnlTask, \
                                             &OnAsnCmd_##code, false);                                            \
  ZETO_CMD_MARKER_ECHO(code)

NETWRIGHT_CMD(1134596, asn_frame::AsnQueryLocateNameReq, asn_frame::AsnQueryLocateNameRsp)
NETWRIGHT_CMD(11534351, asn_frame::AsnOctsList, asn_frame::AsnFrameGetNodeIPResponse)
NETWRIGHT_CMD(4193208, asn_frame::AsnNeIP2NMSIPReq, asn_frame::AsnNeIP2NMSIPRsp)
NETWRIGHT_CMD(4193209, asn_frame::AsnNeIP2NMSIPReq, asn_frame::AsnNeIP2NMSIPRsp)
NETWRIGHT_CMD(4193234, asn_frame::AsnOctStringList, asn_frame::AsnOctStringList)
NETWRIGHT_CMD(4193216, asn_usercfg::QAsnGetUserCfgParamReq, asn_usercfg::QAsnGetUserCfgParamRsp)
NETWRIGHT_CMD(4193247, asn_usercfg::QAsnGetUserCfgParamExtReq, asn_usercfg::QAsnGetUserCfgParamExtRsp)
NETWRIGHT_CMD(4193248, asn_usercfg::QAsnModifyUserCfgParamReq, asn_usercfg::QAsnModifyUserCfgParamRsp)
NETWRIGHT_CMD(4193219, AsnInt, AsnInt)

struct ModuleRegistrar {
  netwright module;
  ModuleRegistrar() { ModuleMgr::Instance()->RegisterModule(&module); }
  ~ModuleRegistrar() { ModuleMgr::Instance()->UnregisterModule(&module); }
};
ModuleRegistrar g_module;

}  // namespace

static dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_netwrightSql(
    dao::CataloguePathBesideModule(&g_netwrightSql, "sql/netwright.xml"));
