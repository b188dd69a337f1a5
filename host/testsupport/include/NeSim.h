#pragma once
// One NE simulator front end (tolva-sim-ne-qx, -tl1, -smp) for a test or a
// benchmark: started on a scenario in a folder of its own, its ports read
// from its ready file, its control port asked one JSON line at a time and its
// JSON-lines log read back.

#include <memory>
#include <string>

#include "TestSupport.h"

namespace tolva_test {

// The whole number after "name": in a JSON text (a ready file, a control
// answer), or `absent` when the name is not there.
int JsonNumber(const std::string& text, const std::string& name, int absent = -1);

// One JSON line to a simulator's control port on the loopback; the answer
// line (read up to its newline), empty when the port took no connection.
std::string ControlLine(int port, const std::string& line);

class NeSim {
 public:
  NeSim() = default;
  ~NeSim();
  NeSim(const NeSim&) = delete;
  NeSim& operator=(const NeSim&) = delete;

  // Writes the scenario, starts `python3 script --scenario … --ready …
  // --log …` and waits up to readyMs for the ready file. `log` is the
  // simulator's log file; empty keeps one in the folder (Log() reads it),
  // "/dev/null" keeps none. False when it did not start or was not ready.
  bool Start(const std::string& script, const std::string& scenario, const std::string& log = "", int readyMs = 10000);
  // Ends the simulator (SIGTERM, then SIGKILL after 5 s) and removes its folder.
  void Stop();

  const std::string& Dir() const;
  // The ready file as read once it was there.
  const std::string& Ready() const { return m_ready; }
  // A port named in the ready file ("9-1", "smp", "control"), -1 if none.
  int Port(const std::string& name) const { return JsonNumber(m_ready, name); }

  // One control line; the answer line, empty when the control port did not
  // take the connection.
  std::string Control(const std::string& line) const;

  // The log so far; how often it holds `what`; waiting (up to timeoutMs)
  // until it holds `what` at least n times.
  std::string Log() const;
  size_t LogCount(const std::string& what) const;
  bool WaitLog(const std::string& what, size_t n = 1, int timeoutMs = 3000) const;

 private:
  std::unique_ptr<TempDir> m_dir;
  ChildProcess m_proc;
  std::string m_log, m_ready;
};

}  // namespace tolva_test
