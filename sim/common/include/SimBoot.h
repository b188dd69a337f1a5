#pragma once
// The boot skeleton shared by the tolva-launch boot libraries of the
// stand-ins and tests. A boot library linking libsimboot gets StopService
// from here and writes its Bootstrap from these steps:
//
//   if (!tolva_sim::RegisterProcess(3006, "simsvcmon: ...")) return -1;
//   ZetoAppMgr* app = ZetoAppMgr::Instance();
//   if (!tolva_sim::AddTaskMgr(app, 8, 2, false)) return -1;
//   ... register commands ...
//   tolva_sim::WriteReadyFile("SIMSVCMON_READY");
//   return tolva_sim::Serve(app);
#include <cstdint>

class ZetoAppMgr;
namespace Json {
class Value;
}

namespace tolva_sim {

// Registers with the message transport as process `proc`; prints `failure`
// (a line) to stderr when that fails.
bool RegisterProcess(uint16_t proc, const char* failure);

// Creates task manager `id` with `threads` workers and hands it to `app`.
// False when it cannot start.
bool AddTaskMgr(ZetoAppMgr* app, uint8_t id, int threads, bool insertFlag);

// Writes the process handle and a newline to the file named by the
// environment variable `envVar` (through "<file>.tmp" and a rename, so a
// reader never sees half of it). Nothing when the variable is unset.
void WriteReadyFile(const char* envVar);

// Reads the JSON file named by the environment variable `envVar`. False when
// the variable is unset, the file is missing or it is not a JSON object.
bool LoadJsonTable(const char* envVar, Json::Value& root);

// After app->Run() returned: stops the threads, runs `beforeDestroy` (if
// any) and destroys the application.
void Shutdown(ZetoAppMgr* app, void (*beforeDestroy)() = nullptr);

// Runs `app` until StopService, then Shutdown. Returns 0, Bootstrap's result.
int Serve(ZetoAppMgr* app, void (*beforeDestroy)() = nullptr);

}  // namespace tolva_sim

// Sets the exit flag so that Serve returns.
extern "C" int StopService();
