#pragma once
// Call-chain tracing: annotations attached to the span of the work the
// calling thread is doing. Instance managers are named ("MRB" is the one the
// frame reports to); each keeps the annotations handed to it and passes them
// to the installed sink (the host log at debug level by default).

#include <functional>
#include <string>
#include <vector>

namespace ZETOcommon {

class ZETOCallChainInstMgr {
 public:
  // The manager of that name, created on first use; null for an empty name.
  static ZETOCallChainInstMgr* Instance(const std::string& name);

  // Attaches a JSON array of {"key","value","annotationType"} objects to the
  // current span. 0 on success, -1 when the text is not a JSON array.
  int addAnnotations(const std::string& jsonArray);

  // Annotation arrays received so far, oldest first (bounded to the last 256).
  std::vector<std::string> Received() const;
  void ClearReceived();

  using Sink = std::function<void(const std::string& managerName, const std::string& jsonArray)>;
  // Replaces the sink of every manager; an empty sink goes back to the log.
  static void SetSink(Sink sink);

  const std::string& Name() const { return m_name; }

 private:
  explicit ZETOCallChainInstMgr(const std::string& name) : m_name(name) {}
  std::string m_name;
  std::vector<std::string> m_received;
};

}  // namespace ZETOcommon
