#pragma once
// ZETOcommon::TraceClient: the host's numbered trace channel. A caller asks
// whether a level is wanted for its module number, formats the body and
// writes it. Lines go to the host diagnostics (ZetoHostLog.h) under the
// component "trace<module>"; levels are the host's (3 info, 4 warning,
// 5 error).

#include <cstdarg>
#include <string>

namespace ZETOcommon {

class TraceClient {
 public:
  // The process's trace client, made on first use; null only after Destroy.
  static TraceClient* Instance();
  // Ends the process's trace client (at teardown); Instance answers null after.
  static void Destroy();
  // Applies the deployment setting "log.hostLevel" (1 trace ... 6 fatal) to
  // the host diagnostics, when it is set; 0, or -1 for a value outside 1..6
  // (the level is then left as it was).
  int initMonitor();

  // True when a line of that level would be written now.
  bool checkValid(int level, int module) const;
  // Formats the body printf-style (at most 4095 characters).
  void setBody(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  const std::string& getBody() const { return m_body; }
  // Writes the body at the level for the module.
  void trace(int level, int module, const std::string& body) const;

 private:
  std::string m_body;
};

}  // namespace ZETOcommon
