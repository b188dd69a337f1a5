// User-configuration commands 4193216 (values by key), 4193247 (full records
// by filter) and 4193248 (change values, with its operation log), through
// the frame's user-configuration client of the centre's REST resources.
#include <list>
#include <string>

#include "AsnUserCfg.h"
#include "CmdMSG.h"
#include "Netwright.h"
#include "NetwrightCommands.h"
#include "NetwrightDb.h"
#include "OnAsnCmdRecvLog.h"
#include "PlinthOperLog.h"
#include "PlinthTrace.h"
#include "SatchelCaller.h"
#include "UserCfg.h"
#include "ZetoLogInfo.h"
#include "ZetoTask.h"

namespace NETWRIGHT {

void OnAsnCmd_4193216(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  OnAsnCmdRecvLog(kCmdGetUserCfg);
  auto* request = static_cast<asn_usercfg::QAsnGetUserCfgParamReq*>(req);
  auto* response = static_cast<asn_usercfg::QAsnGetUserCfgParamRsp*>(rsp);
  response->iResult = 0;
  for (const asn_usercfg::QAsnUserCfgParamKey& key : request->lstUserCfgParamKey) {
    std::string value;
    const int rc = Plinth::GetUserCfgInfo(value, key.fileName.str(), key.itemName.str(), key.subSystemName.str());
    if (rc != 0) {
      response->iResult = rc;
      Plinth::TraceError(static_cast<uint64_t>(static_cast<unsigned>(rc)), "GetUserCfgInfo %s,%s,%s error",
                         key.fileName.c_str(), key.itemName.c_str(), key.subSystemName.c_str());
      return;
    }
    asn_usercfg::QAsnUserCfgParamInfo* info = response->lstUserCfgParamInfo.Append();
    info->oUserCfgParamKey->subSystemName = key.subSystemName.str();
    info->oUserCfgParamKey->itemName = key.itemName.str();
    info->oUserCfgParamKey->fileName = key.fileName.str();
    info->itemValue = value;
  }
}

void OnAsnCmd_4193247(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  OnAsnCmdRecvLog(kCmdQueryUserCfg);
  auto* request = static_cast<asn_usercfg::QAsnGetUserCfgParamExtReq*>(req);
  auto* response = static_cast<asn_usercfg::QAsnGetUserCfgParamExtRsp*>(rsp);
  response->iResult = 0;
  std::list<UserCfgItem> items;
  const int rc =
      Plinth::GetAllUserCfgInfo(request->subSystemName.str(), request->itemName.str(), request->itemValue.str(), items);
  if (rc != 0) {
    response->iResult = rc;
    return;
  }
  for (const UserCfgItem& it : items) {
    asn_usercfg::QAsnUserCfgParamExt* e = response->lstUserCfgParamInfo.Append();
    if (e == nullptr) {
      Plinth::Trace("[OnAsnCmd(FRAMECMDCODE_QUERY_USERCFG_INFO] new element failed.");
      continue;
    }
    e->subSystemName = it.strSubSystemName;
    e->itemName = it.strItemName;
    e->itemVaule = it.strItemValue;
    e->defaultValue = it.strDefaultValue;
    e->description = it.strDescription;
    e->restartupProcessList = it.strRestartupProcessList;
    e->updatePolicy = it.iUpdatePolicy;
    e->editType = it.iEditType;
    e->fileName = it.strfileName;
  }
}

namespace {

// The record names the user of the caller's token (none for a server process).
void WriteUpdateCfgLog(const CmdMSG* msg, unsigned int cmdCode, const std::string& desc, int result, uint32_t userId) {
  ZetoLogInfo info;
  Plinth::FillLogInfo(info, msg, static_cast<unsigned long>(static_cast<unsigned>(result)));
  info.m_iCmdID = static_cast<int32_t>(cmdCode);
  if (userId != 0xFFFFFFFFu) info.m_uiUserID = userId;
  info.SetOperateDesc(desc.substr(0, 4095));
  info.m_iErrorCode = result;
  info.m_ucResult = result == 0 ? 0 : 1;
  Plinth::WriteOperationLog(&info, 1);
}

}  // namespace

void OnAsnCmd_4193248(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(kCmdModifyUserCfg);
  auto* request = static_cast<asn_usercfg::QAsnModifyUserCfgParamReq*>(req);
  auto* response = static_cast<asn_usercfg::QAsnModifyUserCfgParamRsp*>(rsp);
  response->iResult = 0;
  // A server process, or a user holding the right of 4193248 (object 201/320).
  uint32_t userId = 0xFFFFFFFFu;
  const unsigned right = ns_satchel::AsRightCheckRefusal(
      ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kRight, {}, &userId));
  if (right != 0) {
    response->iResult = static_cast<int>(right);
    return;
  }
  const CmdMSG* msg = task != nullptr ? task->GetCurReqMsg() : nullptr;
  const unsigned int cmdCode = msg != nullptr ? static_cast<unsigned int>(msg->m_ulCmdCode) : kCmdModifyUserCfg;
  std::string items, oldValues, newValues, failed;
  int failCount = 0;
  for (const asn_usercfg::QAsnUserCfgParamInfo& e : request->lstUserCfgParamInfo) {
    if (e.oUserCfgParamKey.get() == nullptr) continue;
    const asn_usercfg::QAsnUserCfgParamKey& key = *e.oUserCfgParamKey;
    std::string old;
    Plinth::GetUserCfgInfo(old, key.fileName.str(), key.itemName.str(), key.subSystemName.str());
    oldValues += old;
    if (Plinth::ModifyUserCfg(key.subSystemName.str(), key.itemName.str(), key.fileName.str(), e.itemValue.str()) !=
        0) {
      failed += key.itemName.str() + ",";
      ++failCount;
    }
    items += key.itemName.str();
    newValues += e.itemValue.str();
  }
  const std::string oldLabel = ResText("OLD_CONFIG_VALUE", "OLD_CONFIG_VALUE");
  const std::string newLabel = ResText("NEW_CONFIG_VALUE", "NEW_CONFIG_VALUE");
  const int result = failCount == 0 ? 0 : kErrUserCfgPartly;
  const std::string head =
      failCount == 0 ? ResText("UPDATE_USERCFG_SUCCESS", "") : ResText("UPDATE_USERCFG_FAILED", "");
  const std::string desc = head + "\n" + items + "\n" + oldLabel + oldValues + "\n" + newLabel + newValues;
  if (failCount != 0) {
    response->iResult = result;
    response->failCount = failCount;
    response->resultDetail = failed;
  }
  WriteUpdateCfgLog(msg, cmdCode, desc, result, userId);
}

}  // namespace NETWRIGHT
