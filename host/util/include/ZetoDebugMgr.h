#pragma once
// The host's module trace: one line per call, tagged with the module name,
// written to the process log (and to standard output on request). Levels
// above a module's threshold are dropped; the default threshold lets every
// level through. Observers (tests, diagnostics) see every line that passes.

#include <functional>
#include <map>
#include <mutex>
#include <string>

class AsnType;

enum ZetoLogLevel {
  ZETO_LOG_OFF = 0,
  ZETO_LOG_ERROR = 1,
  ZETO_LOG_WARN = 2,
  ZETO_LOG_INFO = 3,
  ZETO_LOG_DEBUG = 4,
};

class ZetoDebugMgr {
 public:
  using Observer = std::function<void(const std::string& module, int level, const std::string& text)>;

  // The process-wide manager; never null.
  static ZetoDebugMgr* Instance();

  // Writes `text` for `module` at `level`; with `asn`, the message's printed
  // form follows the text. `toStdout` also prints the line on standard
  // output; `toLog` writes it into the process log.
  void Trace(const char* module, ZetoLogLevel level, const char* text, const AsnType* asn, bool toStdout, bool toLog);
  // Lines of `module` above `level` are dropped (ZETO_LOG_OFF: all).
  void SetModuleLevel(const std::string& module, int level);
  bool IsEnabled(const std::string& module, int level) const;
  // One observer at a time; null removes it.
  void SetObserver(Observer observer);

 private:
  ZetoDebugMgr() = default;
  mutable std::mutex m_mutex;
  std::map<std::string, int> m_levels;
  Observer m_observer;
};
