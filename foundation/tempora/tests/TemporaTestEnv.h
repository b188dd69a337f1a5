#pragma once
// Shared helpers of the clock library's tests: the frame's trace lines as
// they are written, and an installation root of the test's own.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace ttest {

// Collects the frame trace lines (without their "[Duruz]" prefix) written
// while it lives.
class TraceTap {
 public:
  TraceTap();
  ~TraceTap();
  std::vector<std::string> Lines();
  // Lines that contain the text.
  std::vector<std::string> Matching(const std::string& text);
  void Clear();

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

// A temporary folder set as APP_ROOT while the object lives.
class AppRoot {
 public:
  AppRoot();
  ~AppRoot();
  // The root with a trailing "/".
  std::string Root() const { return m_dir.Path() + "/"; }
  // Writes a file below the root (folders made as needed); its path.
  std::string Write(const std::string& relative, const std::string& content) const;

 private:
  tolva_test::TempDir m_dir;
  std::string m_old;
  bool m_hadOld = false;
};

}  // namespace ttest
