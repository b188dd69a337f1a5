#pragma once
// Taps on log lines for tests: LogLines keeps what a library's log tap
// (Plinth::SetLogTap, or another library's setter of the same form) hands
// over; TraceTap keeps the texts of the frame's trace lines.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "PlinthLog.h"

namespace plinth_test {

struct LogLine {
  int level;
  unsigned int code;
  std::string text;
};

// Records every line while it lives.
class LogLines {
 public:
  using Tap = std::function<void(int level, unsigned int code, const std::string& text)>;
  using SetTap = void (*)(Tap);

  explicit LogLines(SetTap setTap = &Plinth::SetLogTap) : m_setTap(setTap) {
    m_setTap([this](int level, unsigned int code, const std::string& text) {
      std::lock_guard<std::mutex> lock(m_lock);
      m_lines.push_back({level, code, text});
    });
  }
  ~LogLines() { m_setTap(nullptr); }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  std::vector<LogLine> Lines() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lines;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_lines.clear();
  }

 private:
  SetTap m_setTap;
  std::mutex m_lock;
  std::vector<LogLine> m_lines;
};

// The texts of the frame's trace lines (without their "[Duruz]" prefix)
// written while it lives.
class TraceTap {
 public:
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    for (const LogLine& l : m_lines.Lines())
      out.push_back(l.text.compare(0, 7, "[Duruz]") == 0 ? l.text.substr(7) : l.text);
    return out;
  }
  bool Has(const std::string& line) {
    for (const std::string& l : Lines())
      if (l == line) return true;
    return false;
  }
  // Lines that begin with prefix.
  std::vector<std::string> Starting(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : Lines())
      if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    return out;
  }
  // Lines that contain the text.
  std::vector<std::string> Matching(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& l : Lines())
      if (l.find(text) != std::string::npos) out.push_back(l);
    return out;
  }
  void Clear() { m_lines.Clear(); }

 private:
  LogLines m_lines;
};

}  // namespace plinth_test
