#pragma once
// Shared helpers of the clock library's tests: the frame's trace lines as
// they are written, and an installation root of the test's own.

#include <memory>
#include <string>

#include "PlinthLogTap.h"
#include "TestSupport.h"

namespace ttest {

// Collects the frame trace lines (without their "[Duruz]" prefix) written
// while it lives.
using TraceTap = plinth_test::TraceTap;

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
