#pragma once
// The installation root of a port-pool test process (APP_ROOT, set before
// main, since the logging library reads it once), the lines the library
// logged, and a manual clock moved on by a helper thread so that the
// pool's one-second pauses pass at once.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SnmpPortPool.h"
#include "TestSupport.h"
#include "ZetoClock.h"

namespace pwtest {

inline tolva_test::TempDir& RootDir() {
  static tolva_test::TempDir dir;
  return dir;
}

inline void WriteUnderRoot(const std::string& rel, const std::string& content) {
  std::string p = RootDir().Path() + "/" + rel;
  for (size_t i = 1; i < p.size(); ++i) {
    if (p[i] == '/') mkdir(p.substr(0, i).c_str(), 0755);
  }
  tolva_test::WriteFile(p, content);
}

class Lines {
 public:
  Lines() {
    Plinth::SetPortwellLogTap([this](int level, const std::string& text) {
      std::lock_guard<std::mutex> l(m_lock);
      m_lines.push_back(std::to_string(level) + ":" + text);
      m_times.push_back(zeto::GetClock().Now());
    });
  }
  ~Lines() { Plinth::SetPortwellLogTap(nullptr); }
  std::vector<std::string> Get() {
    std::lock_guard<std::mutex> l(m_lock);
    return m_lines;
  }
  int Count(const std::string& line) {
    int n = 0;
    for (const std::string& s : Get()) n += s == line;
    return n;
  }
  // The process clock's time when the last such line was logged; false when
  // there was none.
  bool LastTime(const std::string& line, zeto::Clock::time_point& when) {
    std::lock_guard<std::mutex> l(m_lock);
    for (size_t i = m_lines.size(); i-- > 0;) {
      if (m_lines[i] == line) {
        when = m_times[i];
        return true;
      }
    }
    return false;
  }

 private:
  std::mutex m_lock;
  std::vector<std::string> m_lines;
  std::vector<zeto::Clock::time_point> m_times;
};

// Installs a manual clock and advances it a second every few milliseconds.
class FastClock {
 public:
  FastClock()
      : m_thread([this] {
          while (!m_stop) {
            m_clock.Advance(std::chrono::seconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
          }
        }) {
    zeto::SetClock(&m_clock);
  }
  ~FastClock() {
    m_stop = true;
    m_thread.join();
    zeto::SetClock(nullptr);
  }

 private:
  zeto::ManualClock m_clock;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace pwtest
