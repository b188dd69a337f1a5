// Commands served on task manager 1: 4193243 (service information) and
// 4193246 (rights records).
#include <mutex>

#include "DaoSession.h"
#include "DeployNotify.h"
#include "DeploymentFactory.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "OnAsnCmdRecvLog.h"
#include "PlinthTrace.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "serviceinfo.h"

using namespace asn_serviceinfo;

namespace {

AsnType* NewServiceReq() { return new AsnGetServiceInfoReq(); }
AsnType* NewServiceRsp() { return new AsnGetServiceInfoRsp(); }
AsnType* NewRightReq() { return new AsnGetRightInfoReq(); }
AsnType* NewRightRsp() { return new AsnGetRightInfoRsp(); }

void OnAsnCmd_FRAMECMDCODE_GET_SERVICE_INFO(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  OnAsnCmdRecvLog(FRAMECMDCODE_GET_SERVICE_INFO);
  if (rsp == nullptr) return;
  std::string name = req != nullptr ? static_cast<AsnGetServiceInfoReq*>(req)->appName.str() : std::string();
  if (!name.empty())
    LogProcess::Info("Query for AppName :" + name, LocationInfo("deploy_subscrib", "OnAsnCmd", __LINE__));
  DeploymentFactory::Instance()->QueryServiceInfo(name, *static_cast<AsnGetServiceInfoRsp*>(rsp));
}

}  // namespace

int GetRightinfoFromDB(AsnGetRightInfoRsp& rsp) {
  dao::CExecResult rows;
  int64_t code = 0;
  {
    dao::CSqlSession s("MCDB");
    dao::CExecStatus st = s.Select("HandleInfoOperationDAO::SelectGetRightinfoFromDB", dao::no_param, rows);
    code = st.GetErrCode();
    if (code == 0 && !st.IsOK()) code = -1;
  }
  if (code != 0) {
    Plinth::Trace("[GetRightinfoFromDB] failed to execute db operation. error=%d.", static_cast<int>(code));
    return static_cast<int>(code);
  }
  long type = -1, subType = -1, cmd = -1, check = -1;
  while (rows.FetchNextRow()) {
    rows >> type >> subType >> cmd >> check;
    AsnRightInfo* e = rsp.rightInfoList.Append();
    if (e == nullptr) {
      Plinth::Trace("[GetRightinfoFromDB] failed to add new member for rightList.");
      continue;
    }
    e->iObjectTID.Set(type);
    e->iObjectSubTID.Set(subType);
    e->iCmdID.Set(cmd);
    e->iRightCheck.Set(check);
  }
  return 0;
}

namespace {
void OnGetRightInfo(AsnType*, AsnType* rsp, ZetoGnlTask*) {
  OnAsnCmdRecvLog(CMD_GET_RIGHT_INFO);
  if (rsp == nullptr) return;
  auto* r = static_cast<AsnGetRightInfoRsp*>(rsp);
  r->iResult.Set(GetRightinfoFromDB(*r));
}

CRegisterAsnCmd_WhenLoadModule g_serviceInfo(FRAMECMDCODE_GET_SERVICE_INFO, &NewServiceReq, &NewServiceRsp, 1,
                                             &CreateZetoGnlTask, &OnAsnCmd_FRAMECMDCODE_GET_SERVICE_INFO, false);
CRegisterAsnCmd_WhenLoadModule g_rightInfo(CMD_GET_RIGHT_INFO, &NewRightReq, &NewRightRsp, 1, &CreateZetoGnlTask,
                                           &OnGetRightInfo, false);
}  // namespace

extern "C" {
__attribute__((visibility("default"))) int cmdcode___4193243 = 4193243;
__attribute__((visibility("default"))) int cmdcode___4193246 = 4193246;
}
