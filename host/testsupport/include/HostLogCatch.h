#pragma once
// Catches the lines the host layer writes to the process log (debug
// channels, host traces) while it lives; afterwards the host writes to its
// own log again. Header only, for suites that link the host base library.

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "ZetoProcessLog.h"

namespace tolva_test {

class HostLogCatch {
 public:
  HostLogCatch() {
    {
      std::lock_guard<std::mutex> l(Mutex());
      Lines().clear();
    }
    ZetoProcessLogInstall(&Hooks());
  }
  ~HostLogCatch() { ZetoProcessLogInstall(nullptr); }
  HostLogCatch(const HostLogCatch&) = delete;
  HostLogCatch& operator=(const HostLogCatch&) = delete;

  // How many caught lines hold part, or begin with start.
  size_t LinesWith(const std::string& part) const {
    return Count([&](const std::string& line) { return line.find(part) != std::string::npos; });
  }
  size_t LinesStartingWith(const std::string& start) const {
    return Count([&](const std::string& line) { return line.rfind(start, 0) == 0; });
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static const ZetoProcessLogHooks& Hooks() {
    static const ZetoProcessLogHooks hooks{
        [](int, const std::string& text, const char*, const char*, int) {
          std::lock_guard<std::mutex> l(Mutex());
          Lines().push_back(text);
        },
        [](int) { return true; }, [](const char*, int) {}, [] {}};
    return hooks;
  }
  template <class Match>
  size_t Count(Match match) const {
    std::lock_guard<std::mutex> l(Mutex());
    size_t n = 0;
    for (const std::string& line : Lines())
      if (match(line)) ++n;
    return n;
  }
};

}  // namespace tolva_test
