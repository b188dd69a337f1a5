/*
 * Writes formatted text, scope timings and ASN dumps to the process log, mostly through named
 * channels. A channel is created on first request and never deleted, so its pointer stays valid
 * for the rest of the process. Channel methods check the level before formatting, so disabled
 * levels cost little.
 */
#include "VUDOTrace.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "AsnType.h"
#include "ZetoProcessLog.h"

namespace VUDO_util {
namespace {

std::string FormatV(const char* fmt, va_list args) {
  if (fmt == nullptr) return std::string();
  char small[512];
  va_list copy;
  // The first attempt consumes the copy, leaving args unread for the second pass that longer text
  // needs.
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof(small), fmt, copy);
  va_end(copy);
  if (n < 0) return std::string();
  // n leaves out the terminator, so 511 characters still fit the stack buffer and 512 take the
  // heap path.
  if (static_cast<size_t>(n) < sizeof(small)) return std::string(small, static_cast<size_t>(n));
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), fmt, args);
  return std::string(big.data(), static_cast<size_t>(n));
}

// The steady clock keeps system time changes from distorting measured durations.
int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Channel levels are the process log's: 0 error, 1 warning, 2 info, 3 and
// above debug.
void Write(const std::string& channel, int level, const std::string& text) {
  ZetoProcessLogWrite(level, text, channel.c_str(), channel.c_str(), 0);
}

}  // namespace

void TETrace(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string text = FormatV(fmt, args);
  va_end(args);
  ZetoProcessLogWrite(ZETO_PLOG_INFO, text, "TETrace", "TETrace", 0);
}

TEDebugInterface::TEDebugInterface(std::string name) : m_strName(std::move(name)) {}

bool TEDebugInterface::IsTraceOn(int level) const { return ZetoProcessLogEnabled(level); }

void TEDebugInterface::Trace(int level, const char* fmt, ...) {
  if (!IsTraceOn(level)) return;
  va_list args;
  va_start(args, fmt);
  const std::string text = FormatV(fmt, args);
  va_end(args);
  Write(m_strName, level, text);
}

// The caller still has to call va_end on args, and must not read from it afterwards, since
// formatting may have consumed it.
void TEDebugInterface::VTrace(int level, const char* fmt, va_list args) {
  if (!IsTraceOn(level)) return;
  Write(m_strName, level, FormatV(fmt, args));
}

void TEDebugInterface::TraceText(int level, const std::string& text) {
  if (!IsTraceOn(level)) return;
  Write(m_strName, level, text);
}

TEDebugInterface* GetDebugInterface(const char* name) {
  if (name == nullptr || *name == '\0') return nullptr;
  static std::mutex mutex;
  // The map is deliberately left on the heap, so channels remain usable from destructors of static
  // objects at exit.
  static auto* channels = new std::map<std::string, std::unique_ptr<TEDebugInterface>>();
  std::lock_guard<std::mutex> lock(mutex);
  // Indexing inserts an empty slot for a new name, which the next line fills; later requests for
  // that name get the same object.
  auto& slot = (*channels)[name];
  if (!slot) slot.reset(new TEDebugInterface(name));
  return slot.get();
}

TEDebugInterface* GetDefaultDebugInterface() {
  // Caching the pointer spares later calls the lock and the map search.
  static TEDebugInterface* const channel = GetDebugInterface("default");
  return channel;
}

TEDebugInterface* GetAlmDebugInterface() {
  static TEDebugInterface* const channel = GetDebugInterface("alarm");
  return channel;
}

TESimpleTimeGuard::TESimpleTimeGuard(const char* label)
    : m_strLabel(label != nullptr ? label : ""), m_startUs(NowUs()) {}

TESimpleTimeGuard::~TESimpleTimeGuard() {
  ZetoProcessLogWrite(ZETO_PLOG_INFO, m_strLabel + " use time " + std::to_string(ElapsedMs()) + " ms",
                      "TESimpleTimeGuard", "~TESimpleTimeGuard", 0);
}

// Whole milliseconds, fraction dropped: 1999 microseconds give 1.
int64_t TESimpleTimeGuard::ElapsedMs() const { return (NowUs() - m_startUs) / 1000; }

std::string toString(const AsnType* value) {
  if (value == nullptr) return "NULL";
  return toString(*value);
}

std::string toString(const AsnType& value) {
  std::ostringstream os;
  value.Print(os, 0, true);
  return os.str();
}

void AsnTrace(const AsnType* value, TEDebugInterface* dbg, int level) {
  if (dbg == nullptr) dbg = GetDefaultDebugInterface();
  // Checked before the value is printed, so a disabled level skips building the whole dump.
  if (!dbg->IsTraceOn(level)) return;
  if (value == nullptr) {
    dbg->TraceText(level, "ASN is NULL");
    return;
  }
  dbg->TraceText(level, std::string(value->typeName()) + "\n" + toString(*value));
}

}  // namespace VUDO_util
