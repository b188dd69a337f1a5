#pragma once
// Traces and named debug channels. Every channel writes into the process log
// (the logging library); a channel's name becomes the location of its lines so
// that an operator can grep one module's traces.
//
// Channel levels: 0 error, 1 warning, 2 info, 3 debug.

#include <cstdarg>
#include <cstdint>
#include <string>

class AsnType;

namespace VUDO_util {

// printf-style host trace, written at info level.
void TETrace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

class TEDebugInterface {
 public:
  explicit TEDebugInterface(std::string name);
  const std::string& GetName() const { return m_strName; }

  // True when a line of that channel level would be written now.
  bool IsTraceOn(int level) const;
  void Trace(int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  void VTrace(int level, const char* fmt, va_list args);
  // The text as it stands (no formatting).
  void TraceText(int level, const std::string& text);

 private:
  std::string m_strName;
};

// The process-wide default channel ("default"); never null.
TEDebugInterface* GetDefaultDebugInterface();
// The channel of a module word, made on first use and kept for the life of the
// process; null for a null or empty name.
TEDebugInterface* GetDebugInterface(const char* name);
// The alarm channel ("alarm"); never null.
TEDebugInterface* GetAlmDebugInterface();

// Logs, when the scope ends, "<label> use time <n> ms" at info level.
class TESimpleTimeGuard {
 public:
  explicit TESimpleTimeGuard(const char* label);
  ~TESimpleTimeGuard();
  TESimpleTimeGuard(const TESimpleTimeGuard&) = delete;
  TESimpleTimeGuard& operator=(const TESimpleTimeGuard&) = delete;
  // Milliseconds since construction (steady clock).
  int64_t ElapsedMs() const;

 private:
  std::string m_strLabel;
  int64_t m_startUs;
};

// The printed form of an ASN.1 value ("NULL" for a null pointer).
std::string toString(const AsnType* value);
std::string toString(const AsnType& value);
// The printed value, headed by its type name, on a channel (default channel
// when null) at a channel level (3 debug unless told).
void AsnTrace(const AsnType* value, TEDebugInterface* dbg = nullptr, int level = 3);

}  // namespace VUDO_util
