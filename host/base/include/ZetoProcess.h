#pragma once
// Facts about the running process that every layer asks for: its number and
// handle on the message transport, its desk id, and the process-wide exit
// flag. The task framework sets the identity when the process registers
// (InitProcessEnv); until then number and handle are 0.

#include <cstdint>
#include <string>

// This process's number (process type), 0 before registration.
uint32_t ZetoGetProcId();
// This process's handle (instance number among processes of its number),
// 0 before registration.
uint16_t ZetoGetProcHandle();
uint16_t ZetoGetDeskId();
// Sets the identity (called by the task framework when the process registers).
void ZetoSetProcIdentity(uint32_t procId, uint16_t handle, uint16_t deskId);

// The exit flag: raised once by StopService (from any thread), polled by long
// loops, waited for by the main loop.
void ZetoSetExitFlag();
bool ZetoIsExit();
// Waits until the flag is raised or `timeoutMs` passed (< 0: no limit).
// Returns ZetoIsExit().
bool ZetoWaitExitFlag(int timeoutMs);
// Lowers the flag again (tests only).
void ZetoResetExitFlag();

// A socket the process is to serve on (its web server's) cannot be opened;
// `what` names its address and the error. A process must not run on
// without it: whoever holds that port would get the requests meant for it.
// In a service process the launcher's handler ends the process there with a
// non-zero status (its supervisor then restarts it after its back-off);
// without a handler (tests, tools) the caller goes on with its error.
using ZetoListenFailedFn = void (*)(const char* what);
void ZetoSetListenFailedHandler(ZetoListenFailedFn fn);
void ZetoListenFailed(const char* what);

// The folder of the running executable (no trailing "/"); empty when it
// cannot be read.
std::string ZetoExeDir();

// For the command-line tools of an install (bin/…): when APP_ROOT is not set
// and the folder above the executable's own folder holds an install's
// deployment file (etc/conf/tolva-deploy.json), sets APP_ROOT to that folder
// with a trailing "/", so that the tools find the install's deployment file,
// keys and catalogues wherever they are run from. True when APP_ROOT is set
// afterwards.
bool ZetoDefaultAppRootFromExe();

// The installation's SSL root, with a trailing "/": $SSL_ROOT, else
// $APP_ROOT + "etc/ssl/" (empty when neither is set).
std::string ZetoSslRoot();
// The certificate of the installation's trust root that its HTTPS clients
// verify servers against: ZetoSslRoot() + "internal/trust.cer".
std::string ZetoInstallTrustFile();
