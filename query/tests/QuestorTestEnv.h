#pragma once
// Helpers of the engine's tests: a tap on the frame's trace lines.
#include <mutex>
#include <string>
#include <vector>

namespace qtest {

// Collects the trace lines (without the "[Duruz]" prefix) while it lives.
class TraceTap {
 public:
  TraceTap();
  ~TraceTap();
  std::vector<std::string> Lines();
  bool Has(const std::string& line);
  // Lines that begin with prefix.
  std::vector<std::string> Starting(const std::string& prefix);
  void Clear();

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

}  // namespace qtest
