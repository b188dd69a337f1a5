/*
 * Builds the module's operation-log records and passes them to the log writer. A command handler
 * collects a description text, then hands it with its result code to one of the two writers, which
 * both go through Record to fill a ZetoLogInfo and then call Plinth::WriteOperationLog. Record
 * takes the client address and the command code from the message current at the time of the call,
 * so a record has to be made while its command is being handled.
 */
#include "OperLog.h"

#include "CmdMSG.h"
#include "PlinthOperLog.h"
#include "StoreUtil.h"
#include "securec.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoLogInfo.h"
#include "ZetoRes.h"

using orvane_store::Trace;

namespace orvane_cmd {

std::string Res(const char* key, const char* fallback) {
  const char* t = ZetoGetResString(key);
  return t != nullptr ? t : fallback;
}

std::string Format(const std::string& fmt, const std::vector<std::string>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < fmt.size(); ++i) {
    // A "%s" with no argument left gives nothing, and surplus arguments are ignored. With the one
    // argument "a", the format "%s-%s%%" becomes "a-%%": the second "%s" vanishes and both closing
    // percent signs are copied.
    if (fmt[i] == '%' && i + 1 < fmt.size() && fmt[i + 1] == 's') {
      if (next < args.size()) out += args[next++];
      ++i;
    } else {
      out += fmt[i];
    }
  }
  return out;
}

std::string Format(const std::string& fmt, const std::vector<std::string>& args, size_t bound, const char* cutTrace) {
  std::string out = Format(fmt, args);
  // A bound of 0 means no limit.
  if (bound > 0 && out.size() > bound - 1) {
    out.resize(bound - 1);
    if (cutTrace != nullptr) Trace("%s", cutTrace);
  }
  return out;
}

namespace {

// The text into a field of `size` bytes with a bounded "%s" formatting; a
// text that does not fit stays cut and writes the trace.
void CopyField(char* field, size_t size, const std::string& text, const char* failTrace) {
  const int rc = sprintf_s(field, size, "%s", text.c_str());
  if (rc < 0 && failTrace != nullptr) Trace(failTrace, rc);
}

}  // namespace

ZetoLogInfo Record(uint32_t code, int subtype, const std::string& object, const std::string& text, int user,
                   const char* objectTrace, const char* textTrace) {
  ZetoLogInfo info;
  CmdMSG* m = ZetoMsgCurrent();
  if (m != nullptr) {
    // The client's IPv4 address the message carries (bytes 4-7, first octet
    // first).
    const uint8_t* b = m->Bytes();
    // Bytes 10, 1, 2, 3 give 0x0A010203. The casts come before the shifts because a byte of 128 or
    // more, promoted to a signed int, would not fit after a shift by 24.
    info.m_uiClientIP = (static_cast<uint32_t>(b[4]) << 24) | (static_cast<uint32_t>(b[5]) << 16) |
                        (static_cast<uint32_t>(b[6]) << 8) | b[7];
    info.m_iCmdID = static_cast<int32_t>(m->m_ulCmdCode);
  }
  info.m_uiUserID = static_cast<uint32_t>(user);
  info.m_ucObjTypeID = 201;
  info.m_iObjSubTypeID = subtype;
  CopyField(info.OperateObject, ZetoLogInfo::OBJECT_LEN, object, objectTrace);
  CopyField(info.OperateDesc, ZetoLogInfo::DESC_LEN, text, textTrace);
  info.m_iErrorCode = static_cast<int32_t>(code);
  info.m_ucResult = code != 0 ? 2 : 0;
  return info;
}

int WriteLog(uint32_t code, ZetoGnlTask* task, const std::string& text, int user) {
  // The task is only tested for null; the command data of the record comes from the current
  // message.
  if (task == nullptr) return -1;
  ZetoLogInfo info =
      Record(code, 16, Res("CMDCODE_MODULE"), text, user, "sprintf_s failed at line 57", "sprintf_s failed at line 58");
  int rc = static_cast<int>(Plinth::WriteOperationLog(&info, 0));
  Trace("[WriteLog]err=%d", rc);
  return rc;
}

void WriteLog_subType(int subtype, uint32_t code, ZetoGnlTask* task, const std::string& text, int user) {
  if (task == nullptr) return;
  ZetoLogInfo info = Record(code, subtype, Res("CMDCODE_MODULE"), text, user, "sprintf_s failed at line 100",
                            "sprintf_s failed at line 101");
  Trace("[WriteLog_subType]err=%d", static_cast<int>(Plinth::WriteOperationLog(&info, 0)));
}

void AppendNameToLogText(bool first, std::string& text, const std::string& name) {
  constexpr size_t kMax = 4095;
  // A full text takes neither a comma nor a name. Just below the limit the comma can be all that
  // fits: 4094 characters plus "," plus "ab" make 4097, and the cut to 4095 keeps only the comma.
  if (text.size() >= kMax) return;
  if (!first) text += ",";
  text += name;
  if (text.size() > kMax) text.resize(kMax);
}

std::string GetVcnStatusText(int status) {
  const char* key = status == 0   ? "CODE_VCN_DISSUPPORT"
                    : status == 1 ? "C0DE_VCN_DISENABLE"
                    : status == 2 ? "C0DE_VCN_ENABLE"
                                  : "C0DE_VCN_UNKNOWN";
  return Res(key, "UNKNOWN");
}

std::string getOneUserNameByID(int user) {
  if (ZetoCommonDBUtility::Instance() == nullptr) {
    orvane_store::Trace("[getOneUserNameByID] ZetoCommonDBUtility::Instance() return null");
    return std::string();
  }
  char name[512] = {};
  const int rc = ZetoCommonDBUtility::ZetoGetUserName(static_cast<unsigned int>(user), name);
  // Only the result 1 counts as a name found.
  if (rc != 1) {
    orvane_store::Trace("[getOneUserNameByID]failed, iRet=%d, userID=%d", rc, user);
    return std::string();
  }
  return name;
}

}  // namespace orvane_cmd
