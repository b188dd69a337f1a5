/*
 * Follows a request across processes and traces function entry and exit. TrackInfo takes the chain
 * from a message's trailer or starts a new one; _InterProcTrack stores it as text in the thread's
 * LogContext and logs it, and its destructor removes it. _TraceFunction brackets a scope with
 * "==>" and "<==" lines and uses a marker on the context stack to drop what was pushed inside.
 */
#include "LogTrace.h"

#include <cstring>
#include <mutex>

#include "CmdMSG.h"
#include "LogContext.h"
#include "LogDiagnosis.h"
#include "LogGlobal.h"
#include "LogProcess.h"
#include "LogText.h"
#include "StringUtils.h"
#include "ZetoProcess.h"

namespace {
// Guards the counter below, so two threads cannot draw the same number.
std::mutex g_trackMutex;
uint32_t g_trackCounter = 0;

uint32_t ReadNative32(const unsigned char* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
// Trailer fields are big-endian, while the command and length in the header are read in native
// byte order.
uint32_t ReadBig32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
std::string Hex(uint64_t v) { return format("%llx", static_cast<unsigned long long>(v)); }

void Now(struct timeval& tv) {
  if (gettimeofday(&tv, nullptr) != 0) {
    tv.tv_sec = -1;
    tv.tv_usec = 0;
  }
}
}  // namespace

TrackInfo::TrackInfo(const void* message, size_t size) {
  if (message == nullptr || size < 48) return;
  const unsigned char* m = static_cast<const unsigned char*>(message);
  uint32_t command = ReadNative32(m + 20);
  uint32_t len = ReadNative32(m + 44);
  // The trailer is read only when it lies inside the message.
  if (len >= 34 && static_cast<uint64_t>(len) + 48 <= size) {
    // The trailer is the last 24 bytes of the body, which starts at offset 48. With a length of 40
    // it begins at offset 64 and its ValidID occupies bytes 84 to 87.
    const unsigned char* t = m + 48 + len - 24;
    uint32_t candidate = ReadBig32(t + 20);
    LogDiagnosis::debug("ValidID: " + ToHexString(candidate, 8));
    if ((candidate >> 24) == 0xDC) {
      ValidID = candidate;
      m_nCurrentCmd = ReadBig32(t + 12);
      LogDiagnosis::debug("m_nCurrentCmd: 0x" + ToHexString(m_nCurrentCmd, 16));
      m_nOriginCmd = ReadBig32(t + 4);
      LogDiagnosis::debug("m_nOriginCmd: 0x" + ToHexString(m_nOriginCmd, 16));
      m_nProcInfo = ReadBig32(t);
      LogDiagnosis::debug("m_nProcInfo: 0x" + ToHexString(m_nProcInfo, 8));
    }
  }
  // The current command is always this message's own; the trailer's value above serves only the
  // debug line.
  m_nCurrentCmd = command;
  // No origin means that no chain was taken over, so this message starts one and this process
  // becomes its source. Process id 0x1234 with handle 5 gives 0x00051234.
  if (m_nOriginCmd == 0) {
    ValidID = GenerateSerailNum();
    m_nOriginCmd = command;
    m_nProcInfo = (ZetoGetProcId() & 0xFFFFu) | (uint32_t(ZetoGetProcHandle()) << 16);
  }
}

// A host message says by its flags whether it carries a trailer, so its
// trailer is read whatever the body's length, and a body that merely ends in
// trailer-like bytes is never taken for one.
TrackInfo::TrackInfo(const CmdMSG* message) {
  if (message == nullptr) return;
  ZetoTrack t;
  if (ZetoMsgGetTrack(message, t)) {
    LogDiagnosis::debug("ValidID: " + ToHexString(t.validId, 8));
    if ((t.validId >> 24) == 0xDC) {
      ValidID = t.validId;
      LogDiagnosis::debug("m_nCurrentCmd: 0x" + ToHexString(t.currentCmd, 16));
      m_nOriginCmd = t.originCmd;
      LogDiagnosis::debug("m_nOriginCmd: 0x" + ToHexString(m_nOriginCmd, 16));
      m_nProcInfo = t.procInfo;
      LogDiagnosis::debug("m_nProcInfo: 0x" + ToHexString(m_nProcInfo, 8));
    }
  }
  m_nCurrentCmd = message->m_ulCmdCode;
  if (m_nOriginCmd == 0) {
    ValidID = GenerateSerailNum();
    m_nOriginCmd = message->m_ulCmdCode;
    m_nProcInfo = (ZetoGetProcId() & 0xFFFFu) | (uint32_t(ZetoGetProcHandle()) << 16);
  }
}

_InterProcTrack::_InterProcTrack(const CmdMSG* message, const LocationInfo& location) {
  if (message == nullptr) return;
  if (LogGlobal::getInstance()->isEnableServiceTrace()) {
    TrackInfo info(message);
    LogContext::setTrackInfo(info);
    LogProcess::ForceLog("TaskLog", LOG_LEVEL_INFO, "[TrackInfo=" + info.toString() + "]", location);
  }
  // Written whether or not service tracing is on.
  LogProcess::Info("CMD=" + UIntToString(message->m_ulCmdCode), location);
}

uint32_t TrackInfo::GenerateSerailNum() {
  std::lock_guard<std::mutex> lock(g_trackMutex);
  // Counts in 24 bits, leaving the top byte for the 0xDC tag that readers check. The first number
  // is 0xDC000001, and 0xDCFFFFFF is followed by 0xDC000000.
  g_trackCounter = (g_trackCounter + 1) & 0xFFFFFFu;
  return g_trackCounter | 0xDC000000u;
}

// Reads the four hex fields in the order toString writes them, such as "51234|10|20|dc000001". Any
// other number of fields gives a default TrackInfo. The tag is not checked here; ThreadTrack does
// that itself.
TrackInfo TrackInfo::parseTrackInfo(const std::string& text) {
  TrackInfo t;
  std::vector<std::string> pieces = split(text, "|");
  if (pieces.size() != 4) {
    LogDiagnosis::warn("TrackInfo::parseTrackInfo: string is invalid.");
    return t;
  }
  t.m_nProcInfo = HexStringToUInt(pieces[0]);
  t.m_nOriginCmd = HexStringToULong(pieces[1]);
  t.m_nCurrentCmd = HexStringToULong(pieces[2]);
  t.ValidID = HexStringToUInt(pieces[3]);
  return t;
}

std::string TrackInfo::toString() const {
  if (m_nCurrentCmd == 0) return std::string();
  return Hex(m_nProcInfo) + "|" + Hex(m_nOriginCmd) + "|" + Hex(m_nCurrentCmd) + "|" + Hex(ValidID);
}

uint64_t LogElapsedMs(const struct timeval& start) {
  struct timeval now;
  Now(now);
  int64_t sec = int64_t(now.tv_sec) - int64_t(start.tv_sec);
  int64_t usec = int64_t(now.tv_usec) - int64_t(start.tv_usec);
  // From 10.9 s to 12.1 s the parts are 2 s and -800000 us, which add up to 1200000 us, or 1200
  // ms.
  int64_t totalUs = sec * 1000000 + usec;
  // Seconds and microseconds of the normalised difference share one sign, so
  // seconds * 1000 + microseconds / 1000 is the total cut towards zero.
  return static_cast<uint64_t>(totalUs / 1000);
}

_TraceFunction::_TraceFunction(const LocationInfo& location) : m_location(location) {
  Now(m_start);
  if (LogProcess::isTraceEnabled()) {
    // The marker goes in before the entry line, so whatever is pushed later in this scope lies
    // above it.
    LogContext::pushContext(LOG_CONTEXT_MARKER);
    LogProcess::Trace("==>", m_location);
  }
}

_TraceFunction::~_TraceFunction() {
  // An exception leaving a destructor would end the process, so it is swallowed here.
  try {
    for (;;) {
      std::string entry = LogContext::popContext();
      if (entry == LOG_CONTEXT_MARKER) break;
      // On an empty stack popContext returns an empty string, which never equals the marker, so
      // this test is needed to end the loop.
      if (LogContext::isContextEmpty()) break;
    }
    if (!LogProcess::isTraceEnabled()) return;
    LogGlobal* g = LogGlobal::getInstance();
    if (g->isEnableTimeExpand()) {
      uint64_t elapsed = LogElapsedMs(m_start);
      // A negative threshold turns into a huge unsigned number that no ordinary duration reaches,
      // so no expand line is written.
      uint64_t threshold = static_cast<uint64_t>(static_cast<int64_t>(g->getTimeThreshold()));
      if (elapsed >= threshold)
        LogProcess::ForceLog("TaskLog", LOG_LEVEL_EXPAND, "[" + ULongToString(elapsed) + "ms]", m_location);
    }
    LogProcess::Trace("<==[" + ULongToString(LogElapsedMs(m_start)) + "ms]", m_location);
    // An empty stack marks the outermost traced function. Clearing then drops the thread's named
    // values too, TrackInfo among them.
    if (LogContext::isContextEmpty()) {
      LogDiagnosis::debug("ClearContent for TraceFunction");
      LogProcess::ClearContext();
    }
  } catch (...) {
  }
}

_InterProcTrack::_InterProcTrack(const void* message, size_t size, const LocationInfo& location) {
  // The command at offset 20 and the length at offset 44 lie within the first 48 bytes, so shorter
  // input is not read.
  if (message == nullptr || size < 48) return;
  if (LogGlobal::getInstance()->isEnableServiceTrace()) {
    TrackInfo info(message, size);
    LogContext::setTrackInfo(info);
    LogProcess::ForceLog("TaskLog", LOG_LEVEL_INFO, "[TrackInfo=" + info.toString() + "]", location);
  }
  uint32_t command;
  memcpy(&command, static_cast<const unsigned char*>(message) + 20, 4);
  LogProcess::Info("CMD=" + UIntToString(command), location);
}

_InterProcTrack::~_InterProcTrack() {
  try {
    // Removes the thread's chain; an earlier one is not put back.
    LogProcess::Unregister();
  } catch (...) {
  }
}

// Returns the condition, so a caller can log a failure and branch on it in one expression.
bool _Log_Affirm(bool condition, unsigned int code, const char* text, const LocationInfo& location) {
  if (condition) return true;
  LogProcess::Fixme(code, text != nullptr ? text : "", location);
  return false;
}
