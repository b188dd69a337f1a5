#pragma once
// What the small processes tests start with tolva-launch (boot libraries
// with Bootstrap and StopService) have in common: their settings from the
// environment, registering with the transport, task managers, the file they
// write once they serve, relaying and recording messages, and the main loop
// until StopService with the teardown after it. Link tolva_testpeer.

#include <cstdint>
#include <optional>
#include <string>

class CmdMSG;
class ZetoGnlTask;

namespace tolva_test {

// The number in environment variable `name` (read as atoi reads it); none
// when the variable is unset.
std::optional<uint16_t> PeerNumber(const char* name);

// The handle in environment variable `name` when it is above 0, else 0 (the
// first free handle).
uint16_t PeerHandle(const char* name = "TOLVA_PROC_HANDLE");

// Registers the process with the transport as process `proc`, under `handle`
// unless it is 0 (then under the first free one). When that fails,
// `failLine` (if given) goes to standard error as a line.
bool ConnectPeer(uint16_t proc, uint16_t handle = 0, const char* failLine = nullptr);

// Makes task manager `id` with `threads` threads on the process's thread
// manager and adds it to the application (`frame`: as the frame task
// manager). False when it does not start.
bool AddPeerTaskMgr(int id, int threads, bool frame = false);

// Loads module `module` by name and initialises the modules. When either
// fails it says so on standard error ("<peer>: module <module> not loaded",
// "<peer>: Init of <module> failed: <code>", finishing the modules after a
// failed initialisation) and answers false.
bool LoadPeerModule(const char* peer, const char* module);

// Writes `text` to the file environment variable `envName` names (nothing
// when it is unset or empty), through "<file>.tmp" and a rename so a reader
// never sees part of it.
void WritePeerFile(const char* envName, const std::string& text);

// The ready file: "<handle>\n" into the file `envName` names.
void WritePeerReady(const char* envName);

// The main loop until StopService, then EndPeer(withModules); 0, for
// Bootstrap to answer.
int ServePeer(bool withModules = false);

// Ends the task managers' threads, waits for them and destroys the
// application; `withModules`: finishes the modules after the threads have
// ended, before the application goes.
void EndPeer(bool withModules = false);

// The body of `msg` as bytes.
std::string PeerBody(const CmdMSG* msg);

// For a request whose body is "<number>/<handle>": sends that process
// command `cmd` with `body` on task manager 8, waits for its answer (5 s)
// and makes that answer `answer`. The send's result; ZETO_ERR_DECODE for
// another body.
int RelayToPeer(CmdMSG* req, std::string& answer, ZetoGnlTask* task, uint32_t cmd, const std::string& body);

// "<command code in decimal> <body in hexadecimal>\n".
std::string PeerHexLine(const CmdMSG* msg);

// Appends `line` to file `path` (nothing when `path` is empty), one writer
// at a time.
void AppendPeerLine(const std::string& path, const std::string& line);

}  // namespace tolva_test
