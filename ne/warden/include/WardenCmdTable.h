#pragma once
// The device access manager's command table: one registration per code,
// made when the library loads, each handler taking the entry step (receipt
// log, then its gate) before the command's work. All on task manager 1
// but the two FTP account commands (2).
//
//   code      task mgr  gate
//   100, 91   1         create right (in the handler; 91 stops silently)
//   11536753  1         server only (in the handler: an empty answer)
//   103       1         delete right of the device (code in iReturnCode)
//   161       1         (the handler checks, after resolving the device)
//   104, 52   1         none
//   96, 90, 92, 184, 93, 4193203, 4193204   1   server only
//   4193210   1         right 201/320 (code in result)
//   4193198   1         none
//   4193199   1         server only (the private key)
//   4193202   1         none
//   11538236, 4193197   2   server only
//   4193227   1         none
//   4193228   1         right 201/320 (code in result)
//
// Server only: a command carrying a client token is answered as its
// response was made, with the warning "CMD:%d not from server,please Check !".
#include <cstdint>
#include <vector>

namespace Warden {

struct WardenCmdInfo {
  uint32_t code;
  uint8_t taskMgr;
  const char* marker;
};

// The table in registration order.
const std::vector<WardenCmdInfo>& WardenCmdTable();

// The server-only gate: true when the current command comes from a server
// process; otherwise the warning is logged.
bool FromServer(uint32_t code);

}  // namespace Warden
