#pragma once
// Shared by the export-kit tests: the installation root (APP_ROOT, set
// before main) and the lines the library logged.
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "TallysheetLog.h"
#include "TestSupport.h"

namespace tallytest {

inline tolva_test::TempDir& RootDir() {
  static tolva_test::TempDir dir;
  return dir;
}

struct Line {
  int level;
  unsigned int code;
  std::string text;
};

// Records the library's lines while it lives.
class Captured {
 public:
  Captured() {
    ns_tallysheet::SetLogTap([this](int level, unsigned int code, const std::string& text) {
      std::lock_guard<std::mutex> l(m_lock);
      m_lines.push_back({level, code, text});
    });
  }
  ~Captured() { ns_tallysheet::SetLogTap(nullptr); }
  std::vector<Line> Lines() {
    std::lock_guard<std::mutex> l(m_lock);
    return m_lines;
  }
  void Clear() {
    std::lock_guard<std::mutex> l(m_lock);
    m_lines.clear();
  }
  int Count(unsigned int code) {
    int n = 0;
    for (const Line& l : Lines()) n += l.code == code && l.level == ns_tallysheet::TL_ERROR;
    return n;
  }
  bool Has(const std::string& text) {
    for (const Line& l : Lines()) {
      if (l.text == text) return true;
    }
    return false;
  }

 private:
  std::mutex m_lock;
  std::vector<Line> m_lines;
};

}  // namespace tallytest
