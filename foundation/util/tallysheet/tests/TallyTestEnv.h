#pragma once
// Shared by the export-kit tests: the installation root (APP_ROOT, set
// before main) and the lines the library logged.
#include <cstdlib>
#include <string>
#include <vector>

#include "PlinthLogTap.h"
#include "TallysheetLog.h"
#include "TestSupport.h"

namespace tallytest {

inline tolva_test::TempDir& RootDir() {
  static tolva_test::TempDir dir;
  return dir;
}

using Line = plinth_test::LogLine;

// Records the library's lines while it lives.
class Captured : public plinth_test::LogLines {
 public:
  Captured() : LogLines(&ns_tallysheet::SetLogTap) {}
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
};

}  // namespace tallytest
