// A boot library for tolva-launch that stands in for the service process
// boots of the inventory (3023), clock-view (3088) and profile (3036)
// processes in tests. Environment:
//   SVCBOOT_PROC     process number (required)
//   SVCBOOT_MODULES  module names, comma-separated, loaded by name in order
//   SVCBOOT_TMS      task managers to make first, "id:threads,..."
//   SVCBOOT_READY    file written with "<handle>\n" once every module is
//                    initialised
//   SVCBOOT_WEB      "1": the web server is started after the modules'
//                    initialisation, as the service boots of 3000 and 3022 do
//   SVCBOOT_CLOCK    a file: the process runs on a manual host clock, with the
//                    time-outs of synchronous commands on it; the test writes
//                    the whole number of seconds the clock is to have moved
//                    into the file and the boot advances it that far
// Any failure ends Bootstrap with -1 and a line on standard error.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "ModuleMgr.h"
#include "TestPeerSupport.h"
#include "ZETOWebServer.h"
#include "ZetoAnswerSlot.h"
#include "ZetoClock.h"
#include "ZetoProcess.h"

namespace {

int Fail(const std::string& why) {
  std::fprintf(stderr, "svctestboot: %s\n", why.c_str());
  return -1;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// Moves the manual clock as far as the control file says, until the process stops.
class ClockDriver {
 public:
  explicit ClockDriver(std::string file) : m_file(std::move(file)) {
    zeto::SetClock(&m_clock);
    ZetoAnswerSlot::SetTimeoutsOnHostClock(true);
    m_thread = std::thread([this] { Run(); });
  }
  ~ClockDriver() {
    m_stop = true;
    m_thread.join();
    ZetoAnswerSlot::SetTimeoutsOnHostClock(false);
    zeto::SetClock(nullptr);
  }
  ClockDriver(const ClockDriver&) = delete;
  ClockDriver& operator=(const ClockDriver&) = delete;

 private:
  void Run() {
    long long applied = 0;
    while (!m_stop && !ZetoIsExit()) {
      long long want = applied;
      std::ifstream in(m_file);
      if (in >> want && want > applied) {
        m_clock.Advance(std::chrono::seconds(want - applied));
        applied = want;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  std::string m_file;
  zeto::ManualClock m_clock;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace

extern "C" int Bootstrap(int, char**) {
  const int proc = std::atoi(Env("SVCBOOT_PROC").c_str());
  if (proc <= 0 || proc > 65535) return Fail("SVCBOOT_PROC is not a process number");
  std::unique_ptr<ClockDriver> clock;
  if (!Env("SVCBOOT_CLOCK").empty()) clock = std::make_unique<ClockDriver>(Env("SVCBOOT_CLOCK"));
  if (!tolva_test::ConnectPeer(static_cast<uint16_t>(proc))) return Fail("Fail to connect with MDP!");
  std::stringstream tms(Env("SVCBOOT_TMS"));
  for (std::string item; std::getline(tms, item, ',');) {
    int id = 0, threads = 0;
    if (std::sscanf(item.c_str(), "%d:%d", &id, &threads) != 2 || id <= 0 || id > 255 || threads <= 0)
      return Fail("bad task manager " + item);
    if (!tolva_test::AddPeerTaskMgr(id, threads)) return Fail("task manager " + item + " does not start");
  }
  std::stringstream modules(Env("SVCBOOT_MODULES"));
  for (std::string name; std::getline(modules, name, ',');)
    if (ModuleMgr::Instance()->LoadModuleByName(name, 0) == nullptr) return Fail("module " + name + " does not load");
  if (ModuleMgr::Instance()->InitAllModules() != 0) return Fail("Error: Modules Init failed, proc will exit!");
  if (Env("SVCBOOT_WEB") == "1" && ZETOWebServer::Instance()->start() != 0)
    return Fail("the web server does not start");
  tolva_test::WritePeerReady("SVCBOOT_READY");
  return tolva_test::ServePeer(true);
}

extern "C" int StopService() {
  ZetoSetExitFlag();
  return 0;
}
