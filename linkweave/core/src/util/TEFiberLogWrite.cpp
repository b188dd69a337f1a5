// TEFiberLog: the object descriptions of a fibre by its id and of a fibre
// with its jumpers, the rename text, the writers that split long
// descriptions over several entries, the attribute lines of AddObjectLog and
// the record-less batch writer.
#include <algorithm>
#include <cstdio>

#include "CmdMSG.h"
#include "DaoSession.h"
#include "FiberCaller.h"
#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberJumper.h"
#include "FiberMediumText.h"
#include "FiberOperLog.h"
#include "Fiber_TypeMapping.h"
#include "PlinthOperLog.h"
#include "SatchelRight.h"
#include "TNFiberAdapter.h"
#include "TNMDBI.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOText.h"
#include "VUDOTrace.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoErrorCode.h"
#include "ZetoLogInfo.h"
#include "facade/FiberSharedHelpers.h"
#include "securec.h"

using ns_utilmib::TELinkweave;

namespace {

constexpr size_t kPiece = 1023;
constexpr uint32_t kSomeItemsFailed = 0x42008121;

TEFiberOperLogInfo MakeEntry(uint64_t cmdCode, uint32_t clientIP, uint32_t userID, uint32_t result, uint64_t extra,
                             const std::string& desc, const std::string& object) {
  TEFiberOperLogInfo e;
  e.m_uiFirstID = userID;
  e.m_uiSecondID = clientIP;
  e.m_ulCmdCode = cmdCode;
  e.m_uiReserved = 5;
  e.m_ulReserved = extra;
  e.m_strDesc = desc;
  e.m_uiResult = result;
  e.m_strObject = object;
  return e;
}

// One record-less entry through the platform's writer (which takes the user
// and client of the request being served: the system for a server process).
int WriteBatchEntry(const TEFiberOperLogInfo& e) {
  ZetoLogInfo r;
  r.m_uiUserID = e.m_uiFirstID;
  r.m_uiClientIP = e.m_uiSecondID;
  r.m_iCmdID = static_cast<int32_t>(e.m_ulCmdCode & 0xFFFFFFFFu);
  const std::string object = e.m_strObject.substr(0, ZetoLogInfo::OBJECT_LEN - 1);
  int n = snprintf_s(r.OperateObject, ZetoLogInfo::OBJECT_LEN, ZetoLogInfo::OBJECT_LEN - 1, "%s", object.c_str());
  if (n < 0) FiberTrace(1, "TEFiberBatchLog::addOperation snprintf_s OperateObject failed: %d", n);
  const std::string desc = e.m_strDesc.substr(0, kPiece);
  n = snprintf_s(r.OperateDesc, ZetoLogInfo::DESC_LEN, ZetoLogInfo::DESC_LEN - 1, "%s", desc.c_str());
  if (n < 0) FiberTrace(1, "TEFiberBatchLog::addOperation snprintf_s OperateDesc failed: %d", n);
  r.m_iErrorCode = static_cast<int32_t>(e.m_uiResult);
  r.m_ucResult = e.m_uiResult == 0 ? 0 : e.m_uiResult == kSomeItemsFailed ? 1 : 2;
  r.m_ucObjTypeID = 201;
  r.m_iObjSubTypeID = 16;
  const unsigned int rc = Plinth::WriteOperationLog(&r, 0);
  if (rc != 1) {
    FiberTrace(1, "TEFiberBatchLog::writeLog write operation log failed:detail:%s, errcode:%d ", r.OperateDesc,
               static_cast<int>(rc));
    return static_cast<int>(rc);
  }
  return 0;
}

}  // namespace

int WriteOneOperLogEntry(const TEFiberOperLogInfo& entry) {
  ZetoLogInfo record;
  const int32_t filled = FillOperLogInfo(entry, record);
  if (filled != 0) return filled;
  if (CurrentFiberOperLogContext().m_bActive) return WriteOperLog(record);
  // No lock of the module's: writers of SQLite wait for each other in the
  // database layer (its writers' turn and busy time-out).
  const unsigned int rc = Plinth::WriteOperationLog(&record, 0);
  return rc == 1 ? 0 : static_cast<int>(rc);
}

TEFiberLog::TEFiberLog(int fiberID, const std::string& fallbackName) {
  m_strModuleName = FiberLangRes::GetResStr("FIBER_MODULE_NAME");
  TELinkweave fiber;
  if (TNSDHDataMgrIF::GetFiberbyID(fiberID, fiber) != 0) {
    FiberTrace(3, "Failed to get fiber by id: %d when writing log!", fiberID);
    m_strObjName = FiberLangRes::GetResStr("FIBER_NAME_RES") + fallbackName;
    return;
  }
  ns_invtdatalayer::TNMDBI db;
  if (db.CheckDBConnection() != 0)
    FiberTrace(1, "Failed to check the Database connection when TEFiberLog::TEFiberLog!");
  // Sub-board names from the fibre's row; those still missing from the
  // inventory.
  std::list<TELinkweave> one{fiber};
  uint32_t filled = 0;
  try {
    dao::CSqlSession session("InventoryDB");
    filled = FillFiberSubSlotNames(session, one);
  } catch (...) {
    filled = FIBER_ERR_DB;
  }
  if (filled != 0) FiberTrace(1, "Failed to read subSlotname when TEFiberLog::TEFiberLog!");
  TNFiberAdapter::FillSubSlotNameIfMissing(one);
  const TELinkweave& f = one.front();
  std::string src;
  std::string snk;
  if (GetPortFullNameStr(f.GetSrcPort(), src, "", f.m_strSrcSubSlotName) != 0) {
    FiberTrace(3, "Failed to get the port's name  when writing log!");
    src.clear();
  }
  if (GetPortFullNameStr(f.GetSnkPort(), snk, "", f.m_strSnkSubSlotName) != 0) {
    FiberTrace(3, "Failed to get the port's name  when writing log!");
    snk.clear();
  }
  BuildObjName(f.m_strName, src, snk);
  FiberTrace(1, "TEFiberLog::TEFiberLog( int nFiberID ) operate log objectName is %s", m_strObjName.c_str());
}

TEFiberLog::TEFiberLog(int fiberID, const std::list<int>& jumperIDs) {
  TELinkweave fiber;
  if (TNSDHDataMgrIF::GetFiberbyID(fiberID, fiber) != 0) {
    VUDO_util::TETrace("Failed to get fiber by id: %d when writing log!", fiberID);
    return;
  }
  std::string text = FiberLangRes::GetResStr("FIBER_NAME_RES") + fiber.m_strName + ", " +
                     FiberLangRes::GetResStr("FIBER_JUMPERNAME_RES");
  std::list<TEJumper> jumpers;
  if (TNSDHDataMgrIF::GetJumperListByID(fiber.m_lstJumperID, jumpers) != 0) {
    VUDO_util::TETrace("Failed to get the information of jumper when writing log!");
  } else {
    bool any = false;
    for (const TEJumper& j : jumpers) {
      if (std::find(jumperIDs.begin(), jumperIDs.end(), j.m_iJumperID) == jumperIDs.end()) continue;
      text += j.m_strName + ", ";
      any = true;
    }
    if (any) text.resize(text.size() - 2);
  }
  m_strObjName = text;
  m_strModuleName = FiberLangRes::GetResStr("FIBER_MODULE_NAME");
  FiberTrace(1, "TEFiberLog::TEFiberLog( int nFiberID, std::list<int> jumperIDList) object Name is %s",
             m_strObjName.c_str());
}

TEFiberLog::TEFiberLog(const std::string& oldName, const std::string& newName) {
  m_strObjName = oldName + "  ->  " + newName;
  m_strModuleName = FiberLangRes::GetResStr("FIBER_MODULE_NAME");
  FiberTrace(1,
             "TEFiberLog::TEFiberLog(const std::string& strOldName, const std::string& strNewName) object name is %s ",
             m_strObjName.c_str());
}

int TEFiberLog::WriteOperationLog(uint64_t cmdCode, uint32_t clientIP, uint32_t userID, uint32_t result, uint64_t extra,
                                  uint32_t kind) {
  if (kind == 1) m_strObjName = FiberLangRes::GetResStr("OPERATE_ON_NM") + m_strObjName;
  const std::string& desc = m_strObjName;
  if (desc.size() <= kPiece)
    return WriteOneOperLogEntry(MakeEntry(cmdCode, clientIP, userID, result, extra, desc, m_strModuleName));
  size_t at = 0;
  while (desc.size() - at > kPiece) {
    const int rc = WriteOneOperLogEntry(
        MakeEntry(cmdCode, clientIP, userID, result, extra, desc.substr(at, kPiece), m_strModuleName));
    if (rc != 0) return rc;
    at += kPiece;
  }
  return WriteOneOperLogEntry(MakeEntry(cmdCode, clientIP, userID, result, extra, desc.substr(at), m_strModuleName));
}

int TEFiberLog::WriteOperationLog(const CmdMSG* msg, uint32_t userID, uint32_t result, uint64_t extra) {
  uint64_t cmdCode = 0;
  uint32_t clientIP = 0;
  if (msg != nullptr) {
    cmdCode = msg->m_ulCmdCode;
    VUDO_util::TEStr2Ip(ns_satchel::getSendIPFromToken(const_cast<CmdMSG*>(msg)), clientIP);
  }
  return WriteOperationLog(cmdCode, clientIP, userID, result, extra, 3);
}

int AddObjectLog(const std::list<int>& flags, int fiberID, TEFiberLog& log) {
  auto flag = [&](size_t i) {
    auto it = flags.begin();
    for (size_t k = 0; k < i && it != flags.end(); ++k) ++it;
    return it != flags.end() ? *it : 0;
  };
  TELinkweave fiber;
  const uint32_t rc = TNSDHDataMgrIF::GetFiberbyID(fiberID, fiber);
  if (rc != 0) {
    FiberTraceStep("AddObjectLog call TNSDHDataMgrIF::GetFiberbyID failed!", static_cast<long>(rc));
    return static_cast<int>(rc);
  }
  char buf[64] = {0};
  if (flag(0) == 1) {
    std::string value;
    if (snprintf_s(buf, sizeof(buf), sizeof(buf) - 1, "%10.2f", static_cast<double>(fiber.m_fWane)) < 0)
      FiberTrace(1, "snprintf_s failed at line 8602");
    else
      value = buf;
    log.m_strObjName += "\n" + FiberLangRes::GetResStr("FIBER_WANE") + value;
  }
  if (flag(1) == 1) {
    std::string value;
    if (snprintf_s(buf, sizeof(buf), sizeof(buf) - 1, "%10.3f", fiber.m_dLength) < 0)
      FiberTrace(1, "snprintf_s failed at line 8612");
    else
      value = buf;
    log.m_strObjName += "\n" + FiberLangRes::GetResStr("FIBER_LENGTH") + value;
  }
  if (flag(2) == 1) {
    log.m_strObjName += "\n" + FiberLangRes::GetResStr("FIBER_TYPE");
    Fiber_TypeMapping* mapping = Fiber_TypeMapping::Instance();
    if (mapping == nullptr) return -1;
    std::string medium;
    const int mrc = GetMediumTypeResName(mapping, fiber, medium);
    if (mrc != 0) FiberTrace(1, "GetMediumType failed! %d", mrc);
    log.m_strObjName += medium;
  }
  return 0;
}

int TEFiberBatchLog::addOperationLog(const std::string& object, const std::string& desc, uint64_t cmdCode,
                                     uint32_t clientIP, uint32_t userID, uint32_t result, uint64_t extra,
                                     uint32_t kind) {
  if (cmdCode == 0) {
    VUDO_util::TETrace("\n Operation Log Input Parameter Illigal:nCmd=0!!!\n");
    return -2;
  }
  if (userID == 0 && clientIP == 0) return 0;
  const std::string obj = kind == 1 ? FiberLangRes::GetResStr("OPERATE_ON_NM") + object : object;
  std::string rest = desc;
  int rc = 0;
  while (rest.size() >= kPiece + 1) {
    const size_t cut = GetCommaCutPos(rest, kPiece + 1);
    rc = WriteBatchEntry(MakeEntry(cmdCode, clientIP, userID, result, extra, rest.substr(0, cut), obj));
    if (rc != 0) {
      FiberTrace(1, "TEFiberBatchLog::addOperationLog write operation log failed:%d ", rc);
      return rc;
    }
    rest.erase(0, cut);
  }
  rc = WriteBatchEntry(MakeEntry(cmdCode, clientIP, userID, result, extra, rest, obj));
  if (rc != 0) FiberTrace(1, "TEFiberBatchLog::addOperationLog write operation log failed:%d ", rc);
  return rc;
}
