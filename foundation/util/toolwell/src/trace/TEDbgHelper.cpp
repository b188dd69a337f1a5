/*
 * Turns trace calls into process log lines that start with the module name. Formatted text and ASN
 * values both pass through TraceInfo, which picks the log level and adds the stored file and line
 * as the location.
 */
#include "TEDbgHelper.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "LocationInfo.h"
#include "LogProcess.h"
#include "VUDOTrace.h"

namespace ns_utility {

// Null names become empty strings, because a std::string must not be built from a null pointer.
TEDbgHelper::TEDbgHelper(const char* module, const char* level, const char* file, int line)
    : m_strModule(module != nullptr ? module : ""),
      m_strLevel(level != nullptr ? level : ""),
      m_strFile(file != nullptr ? file : ""),
      m_iLine(line) {}

TEDbgHelper::~TEDbgHelper() = default;

void TEDbgHelper::TraceInfo(int level, const std::string& text) const {
  const LocationInfo loc(m_strFile.c_str(), "", m_iLine);
  const std::string line = m_strModule + " " + text;
  switch (level) {
    case 0:
      LogProcess::Error(0xFFFFFFFFu, line, loc);
      break;
    case 1:
      LogProcess::Warn(line, loc);
      break;
    case 2:
      LogProcess::Info(line, loc);
      break;
    default:
      LogProcess::Debug(line, loc);
      break;
  }
}

void TEDbgHelper::PrintfTrace(int level, const char* fmt, ...) const {
  if (fmt == nullptr) return;
  constexpr size_t kBuf = 4096;
  std::vector<char> buf(kBuf, '\0');
  va_list args;
  va_start(args, fmt);
  const int n = std::vsnprintf(buf.data(), kBuf, fmt, args);
  va_end(args);
  // `n` is the length the full text needs without its terminator, so exactly 4096 characters are
  // already one too many.
  if (n < 0 || static_cast<size_t>(n) >= kBuf) {
    // The text did not fit: the first 4095 characters stay in the buffer.
    VUDO_util::TETrace("vsnprintf_s failed at line 101 errno: %d", errno);
    // After a formatting error the buffer content is not relied on, and only the module name is
    // traced.
    if (n < 0) buf[0] = '\0';
  }
  TraceInfo(level, std::string(buf.data()));
}

void TEDbgHelper::TraceAsn(const AsnType& value) const { TraceInfo(2, VUDO_util::toString(value)); }

}  // namespace ns_utility
