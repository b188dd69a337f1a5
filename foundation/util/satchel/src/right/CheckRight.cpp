/*
 * Judges whether the sender of a command may run it, and writes refusals to the operation log.
 * CheckRightCross picks the message, lets FillLogInfo build a log record from the command table,
 * reads the message's token and asks checkAccess about one right. The same record then serves a
 * refusal: Refuse passes it to UMCheckRightWriteLog, which adds the user and the error code. A
 * command without a table entry is refused in the process log only.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <list>
#include <vector>

#include "CmdInfoUtil.h"
#include "CmdMSG.h"
#include "MantleCheckAccess.h"
#include "PlinthOperLog.h"
#include "SatchelRight.h"
#include "SatchelTrace.h"
#include "ZETOCheckAccess.h"
#include "ZetoLogInfo.h"
#include "ZetoRight.h"
#include "ZetoTask.h"

namespace ns_satchel {

std::string SatchelFormat(const char* fmt, ...) {
  char buf[4096];
  va_list args;
  va_start(args, fmt);
  const int n = std::vsnprintf(buf, sizeof(buf), fmt, args);
  va_end(args);
  // Text beyond 4095 characters is cut, since vsnprintf ends it within the buffer; a formatting
  // error gives an empty text.
  return n < 0 ? std::string() : std::string(buf);
}

namespace {

constexpr int kCheckedObjectType = 201;

// The sender's IPv4 from header bytes 4-7 (network order), first octet most
// significant.
uint32_t SenderIp(const CmdMSG* m) {
  const uint8_t* b = m->Bytes();
  return (static_cast<uint32_t>(b[4]) << 24) | (static_cast<uint32_t>(b[5]) << 16) |
         (static_cast<uint32_t>(b[6]) << 8) | static_cast<uint32_t>(b[7]);
}

// Fills the record for the command; `known` tells whether the command table
// has an entry for it. 0, or -1 when the table cannot be asked.
int FillLogInfo(uint32_t cmdCode, uint64_t& resultCode, uint32_t clientIp, ZetoLogInfo& info, bool& known) {
  // These fields are set before the table is asked, so they are filled even when -1 comes back. A
  // resultCode of 0x100000005 gives result 2 and error code 5, its low 32 bits.
  info.m_uiClientIP = clientIp;
  info.m_iCmdID = static_cast<int32_t>(cmdCode);
  info.m_ucResult = resultCode != 0 ? 2 : 0;
  info.m_iErrorCode = static_cast<int32_t>(resultCode & 0xFFFFFFFFu);
  std::list<ns_mantlekit::sOperateInfoEx> ops;
  if (ns_mantlekit::ZetoCommonDBUtility::Instance()->GetOperateInfoEx(cmdCode, ops) != 0) {
    LogProcess::Error(0xFFFFFFFFu, SatchelFormat("GetOperateInfoEx is fail, CmdCode = %d", static_cast<int>(cmdCode)),
                      SATCHEL_LOC);
    return -1;
  }
  known = !ops.empty();
  if (known) {
    // When the command has several rows, the last one supplies object type, subtype and name.
    const ns_mantlekit::sOperateInfoEx& last = ops.back();
    info.m_ucObjTypeID = static_cast<uint8_t>(last.iObjTypeID & 0xFF);
    info.m_iObjSubTypeID = last.iObjSubTypeID;
    char name[ZetoLogInfo::OBJECT_LEN];
    // Zeroed first and filled to one byte less than its size, so a longer name is cut and the
    // copied field still ends in a zero byte.
    std::memset(name, 0, sizeof(name));
    std::strncpy(name, last.szCmdName, sizeof(name) - 1);
    std::memcpy(info.OperateObject, name, sizeof(name));
  }
  return 0;
}

uint32_t Refuse(ZetoLogInfo& info, const std::string& token) {
  UMCheckRightWriteLog(info, token, SATCHEL_ERR_NO_RIGHT);
  return SATCHEL_ERR_NO_RIGHT;
}

}  // namespace

// Returns 0 also for a command without a table entry; the object fields of info then keep what the
// caller had in them.
int GetLogInfoByCmdAndOTID(uint32_t cmdCode, uint64_t& resultCode, uint32_t clientIp, ZetoLogInfo& info) {
  bool known = false;
  return FillLogInfo(cmdCode, resultCode, clientIp, info, known);
}

uint32_t CheckRightCross(ZetoGnlTask* task, CmdMSG* msg) {
  ZetoLogInfo info;
  uint64_t working = 0;
  CmdMSG* m = nullptr;
  // A given task takes precedence: msg is looked at only when task is null.
  if (task != nullptr) {
    m = task->GetCurReqMsg();
    if (m == nullptr) {
      LogProcess::Error(SATCHEL_ERR_NO_CMDMSG, "CmdMsg is NULL", SATCHEL_LOC);
      return SATCHEL_ERR_NO_CMDMSG;
    }
  } else {
    m = msg;
    if (m == nullptr) {
      LogProcess::Error(SATCHEL_ERR_NO_RIGHT, "pTask and CmdMsg is NULL", SATCHEL_LOC);
      return SATCHEL_ERR_NO_RIGHT;
    }
  }
  const uint32_t cmd = m->m_ulCmdCode;
  const int cmdText = static_cast<int>(cmd);
  bool known = false;
  if (FillLogInfo(cmd, working, SenderIp(m), info, known) != 0) {
    LogProcess::Error(0xFFFFFFFFu, SatchelFormat("cmd %d TEFillLogInfo error", cmdText), SATCHEL_LOC);
    return SATCHEL_ERR_NO_RIGHT;
  }
  // The token of the message whose command is checked.
  std::string token;
  const int tokenResult = ZetoMsgGetToken(token, m);
  if (!known) {
    // A client command the command table does not know cannot be judged:
    // refused. Server processes (no client token) are trusted as always.
    if (tokenResult == 0) {
      LogProcess::Debug(SatchelFormat("cmd %d,ZetoMsgGetToken = 1", cmdText), SATCHEL_LOC);
      return SATCHEL_RIGHT_OK;
    }
    LogProcess::Error(SATCHEL_ERR_NO_RIGHT, SatchelFormat("cmd %d has no entry in the command table, refused", cmdText),
                      SATCHEL_LOC);
    return SATCHEL_ERR_NO_RIGHT;
  }
  // Only object type 201 is judged by right here. A known command of another type passes, whatever
  // reading the token gave.
  if (info.m_ucObjTypeID != kCheckedObjectType) {
    LogProcess::Debug(SatchelFormat("cmd %d, OTID=%d, return", cmdText, info.m_ucObjTypeID), SATCHEL_LOC);
    return SATCHEL_RIGHT_OK;
  }
  const std::vector<ZetoRight> rights = {ZetoRight{kCheckedObjectType, info.m_iObjSubTypeID, 0, cmdText}};
  if (tokenResult == 0) {
    LogProcess::Debug(SatchelFormat("cmd %d,ZetoMsgGetToken = 1", cmdText), SATCHEL_LOC);
    return SATCHEL_RIGHT_OK;
  }
  if (tokenResult < 0) {
    LogProcess::Error(0, SatchelFormat("cmd %d,ZetoMsgGetToken error", cmdText), SATCHEL_LOC);
    return Refuse(info, token);
  }
  std::vector<int> results;
  const int rc = ns_mantlekit::ZETOCheckAccess::checkAccess(token, rights, results);
  if (rc != 0) {
    LogProcess::Error(static_cast<unsigned int>(rc),
                      SatchelFormat("cmd %d, ns_mantlekit::ZETOCheckAccess::checkAccess error", cmdText), SATCHEL_LOC);
    return Refuse(info, token);
  }
  // One right was asked about, so the first result decides; an empty result list is refused.
  if (!results.empty() && results.front() == 1) return SATCHEL_RIGHT_OK;
  LogProcess::Error(0, SatchelFormat("cmd %d,ns_mantlekit::ZETOCheckAccess::checkAccess has no right", cmdText),
                    SATCHEL_LOC);
  return Refuse(info, token);
}

void UMCheckRightWriteLog(ZetoLogInfo& info, const std::string& token, uint64_t code) {
  // A token that yields no user leaves the user ID already in the record, so the entry is still
  // written under that one.
  unsigned int uid = info.m_uiUserID;
  if (ZETOCheckAccess::getUserIDfromToken(token, uid) == 0) {
    info.m_uiUserID = uid;
  } else {
    LogProcess::Warn("getUserIDfromToken failed.", SATCHEL_LOC);
  }
  // Replaces the values set by FillLogInfo, because CheckRightCross fills the record with result 0
  // before the verdict is known.
  info.m_ucResult = 2;
  info.m_iErrorCode = static_cast<int32_t>(code & 0xFFFFFFFFu);
  if (Plinth::WriteOperationLog(&info, 0) != 1) LogProcess::Warn("WriteOperationLog failed.", SATCHEL_LOC);
}

// Returns 1 on success and -1 otherwise, also for a message without a token. userId is written
// only on success.
int getUserIDFromToken(uint32_t& userId, CmdMSG* msg) {
  std::string token;
  const int t = ZetoMsgGetToken(token, msg);
  if (t != 1) {
    SATCHEL_TRACE(1, "Get token failed.");
    return -1;
  }
  unsigned int uid = userId;
  if (ZETOCheckAccess::getUserIDfromToken(token, uid) != 0) {
    SATCHEL_TRACE(1, "Get user id from token failed.");
    return -1;
  }
  userId = uid;
  return 1;
}

std::string getSendIPFromToken(CmdMSG* msg) { return ZetoMsgGetSIP(msg); }

}  // namespace ns_satchel
