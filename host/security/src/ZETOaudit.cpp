#include "ZETOaudit.h"

#include <locale.h>

#include <cstdarg>
#include <cwchar>
#include <vector>

#include "WideText.h"
#include "ZETOSysLog.h"
#include "ZetoHostLog.h"
#include "ZetoSecStore.h"

namespace zeto_sec {

std::string WideToUtf8(const std::wstring& w) {
  std::string out;
  out.reserve(w.size());
  for (wchar_t wc : w) {
    uint32_t c = static_cast<uint32_t>(wc);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace zeto_sec

namespace {
const char* const kComp = "sec";

// The records kept by the thread's write batches.
struct CThreadBatch {
  int depth = 0;
  std::vector<ZetoAuditRecord> audits;
  std::vector<ZetoSysLogRecord> sysLogs;
};
thread_local CThreadBatch t_batch;
constexpr size_t kBatchLimit = 1000;

void FlushBatch() {
  std::vector<ZetoAuditRecord> audits;
  std::vector<ZetoSysLogRecord> sysLogs;
  audits.swap(t_batch.audits);
  sysLogs.swap(t_batch.sysLogs);
  if (!audits.empty()) {
    const int rc = ZetoGetSecStore().WriteAudits(audits);
    if (rc != 0)
      ZetoHostLog(ZETO_HLOG_ERROR, kComp, "%zu audit records written together, some not written, code 0x%X",
                  audits.size(), rc);
  }
  if (!sysLogs.empty()) {
    const int rc = ZetoGetSecStore().WriteSysLogs(sysLogs);
    if (rc != 0)
      ZetoHostLog(ZETO_HLOG_ERROR, kComp, "%zu system log records written together, some not written, code 0x%X",
                  sysLogs.size(), rc);
  }
}

bool KeptByBatch(const ZetoAuditRecord& r) {
  if (t_batch.depth == 0) return false;
  t_batch.audits.push_back(r);
  if (t_batch.audits.size() >= kBatchLimit) FlushBatch();
  return true;
}
bool KeptByBatch(const ZetoSysLogRecord& r) {
  if (t_batch.depth == 0) return false;
  t_batch.sysLogs.push_back(r);
  if (t_batch.sysLogs.size() >= kBatchLimit) FlushBatch();
  return true;
}

}  // namespace

namespace ZETOaudit {

struct CommLogInfo::Fields {
  ZetoAuditRecord rec;
};

CommLogInfo::CommLogInfo(const std::wstring& userName, int userType, const std::string& clientIp,
                         const std::wstring& cmdName, const std::wstring& detail, const std::wstring& operateObject,
                         const std::wstring& objTypeName, uint32_t startTime, uint32_t endTime, int logLevel,
                         int logType, int errCode, int flag)
    : m_fields(new Fields) {
  ZetoAuditRecord& r = m_fields->rec;
  r.userName = zeto_sec::WideToUtf8(userName);
  r.userType = userType;
  r.clientIp = clientIp;
  r.cmdName = zeto_sec::WideToUtf8(cmdName);
  r.detail = zeto_sec::WideToUtf8(detail);
  r.operateObject = zeto_sec::WideToUtf8(operateObject);
  r.objTypeName = zeto_sec::WideToUtf8(objTypeName);
  r.startTime = startTime;
  r.endTime = endTime;
  r.logLevel = logLevel;
  r.logType = logType;
  r.errCode = errCode;
  r.flag = flag;
}

CommLogInfo::~CommLogInfo() {
  send();
  delete m_fields;
}

void CommLogInfo::setResult(int result) { m_fields->rec.result = result; }

int CommLogInfo::send() {
  if (m_sent) return 0;
  m_sent = true;
  if (KeptByBatch(m_fields->rec)) return 0;
  int rc = ZetoGetSecStore().WriteAudit(m_fields->rec);
  if (rc != 0)
    ZetoHostLog(ZETO_HLOG_ERROR, kComp, "audit record of user %s, command %s not written, code 0x%X",
                m_fields->rec.userName.c_str(), m_fields->rec.cmdName.c_str(), rc);
  return rc;
}

CWriteBatch::CWriteBatch() { ++t_batch.depth; }

CWriteBatch::~CWriteBatch() {
  if (--t_batch.depth > 0) return;
  FlushBatch();
}

}  // namespace ZETOaudit

namespace ZETOcommon {

std::wstring ZETO_STRING(const wchar_t* fmt, ...) {
  if (fmt == nullptr) return std::wstring();
  // Narrow text arguments are UTF-8 whatever the process locale is: format
  // under a UTF-8 character type on this thread only.
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  locale_t previous = utf8 != static_cast<locale_t>(0) ? uselocale(utf8) : static_cast<locale_t>(0);
  std::wstring out;
  std::vector<wchar_t> buf(256);
  for (int attempt = 0; attempt < 8; ++attempt) {
    va_list ap;
    va_start(ap, fmt);
    int n = std::vswprintf(buf.data(), buf.size(), fmt, ap);
    va_end(ap);
    if (n >= 0) {
      out.assign(buf.data(), static_cast<size_t>(n));
      break;
    }
    // vswprintf does not tell the size needed: grow and retry (bounded).
    buf.resize(buf.size() * 4);
  }
  if (previous != static_cast<locale_t>(0)) uselocale(previous);
  return out;
}

int ZETO_LOG_EX(int level, const std::wstring& objTypeName, const std::string& cmdName, int result,
                const std::wstring& description, time_t operateTime) {
  ZetoSysLogRecord r;
  r.logLevel = level;
  r.objTypeName = zeto_sec::WideToUtf8(objTypeName);
  r.cmdName = cmdName;
  r.result = result;
  r.description = zeto_sec::WideToUtf8(description);
  r.operateTime = static_cast<int64_t>(operateTime);
  if (KeptByBatch(r)) return 0;
  int rc = ZetoGetSecStore().WriteSysLog(r);
  if (rc != 0)
    ZetoHostLog(ZETO_HLOG_ERROR, kComp, "system log record of command %s not written, code 0x%X", cmdName.c_str(), rc);
  return rc;
}

int ZETO_LOG_EX(int level, const std::wstring& objTypeName, const std::wstring& cmdName, int result,
                const std::wstring& description, time_t operateTime) {
  return ZETO_LOG_EX(level, objTypeName, zeto_sec::WideToUtf8(cmdName), result, description, operateTime);
}

}  // namespace ZETOcommon
