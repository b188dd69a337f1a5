// tolva-cmdlist: the command codes a module library serves once a process has
// loaded it. The library is loaded the way the boot libraries load their
// modules (ModuleMgr::LoadModuleByName: the install's lib folder, then
// TOLVA_MODULE_PATH), which runs its static registrations; with --init the
// module objects are then initialised as at process start, for modules that
// register their commands in Init (an Init still running after five seconds,
// waiting for peers, is left to run). Every code registered with the task
// creator is printed as "CODE<TAB>LIBRARY<TAB>HANDLER": the file name of the
// library that holds the code's handler and the handler's symbol (its offset
// in that library when the symbol is not exported).
//
//   tolva-cmdlist [--init] MODULE
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "ModuleMgr.h"
#include "ZetoProcessLog.h"
#include "ZetoTaskCreator.h"

namespace {

std::string Describe(const void* fn) {
  Dl_info info{};
  if (fn == nullptr || dladdr(fn, &info) == 0 || info.dli_fname == nullptr) return "?\t?";
  const char* slash = std::strrchr(info.dli_fname, '/');
  std::string out = slash != nullptr ? slash + 1 : info.dli_fname;
  if (info.dli_sname != nullptr && info.dli_saddr == fn) return out + "\t" + info.dli_sname;
  char offset[32];
  std::snprintf(offset, sizeof offset, "+0x%lx",
                static_cast<unsigned long>(static_cast<const char*>(fn) - static_cast<const char*>(info.dli_fbase)));
  return out + "\t" + offset;
}

}  // namespace

int main(int argc, char** argv) {
  bool init = false;
  int i = 1;
  if (i < argc && std::strcmp(argv[i], "--init") == 0) {
    init = true;
    ++i;
  }
  if (i + 1 != argc || argv[i][0] == '-') {
    std::fprintf(stderr, "usage: tolva-cmdlist [--init] MODULE\n");
    return 2;
  }
  const std::string module = argv[i];
  ModuleMgr* mgr = ModuleMgr::Instance();
  if (mgr->LoadModuleByName(module, 0) == nullptr) {
    std::fprintf(stderr, "tolva-cmdlist: module %s does not load\n", module.c_str());
    return 2;
  }
  if (init) {
    // Init on a thread of its own: a module whose Init waits for the
    // system's peers does not hold up the listing.
    struct State {
      std::mutex mutex;
      std::condition_variable done;
      bool finished = false;
      int result = 0;
    };
    auto* state = new State();  // left to the Init thread when it outlives the wait
    std::thread([mgr, state] {
      const int r = mgr->InitAllModules();
      std::lock_guard<std::mutex> lock(state->mutex);
      state->result = r;
      state->finished = true;
      state->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(state->mutex);
    if (!state->done.wait_for(lock, std::chrono::seconds(5), [state] { return state->finished; }))
      std::fprintf(stderr, "tolva-cmdlist: Init still runs after 5 s (its registrations so far are listed)\n");
    else if (state->result != 0)
      std::fprintf(stderr, "tolva-cmdlist: a module's Init failed (its registrations so far are listed)\n");
  }
  std::string out;
  for (const auto& r : ZetoTaskCreator::Instance()->Registered())
    out += std::to_string(r.first) + "\t" + Describe(r.second) + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  // Module threads may still run: leave without static destructors.
  ZetoProcessLogExit(0);
}
