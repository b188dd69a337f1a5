#pragma once
// The device access manager's command table: one registration per code,
// made when the library loads, each handler taking the entry step (receipt
// log, then its gate) before the command's work. All on task manager 1
// but the two FTP account commands (2).
//
//   code      task mgr  gate (WardenCaller.h)
//   100, 91   1         create right (in the handler; 91 stops silently)
//   11536753  1         server only (in the handler)
//   103       1         delete right of the device (code in iReturnCode)
//   161       1         (the handler checks, after resolving the device)
//   104, 52   1         any known caller
//   96, 90, 92, 184, 93, 4193203, 4193204   1   server only
//   4193210   1         the command's right (code in result)
//   4193198   1         any known caller
//   4193199   1         server only (the private key)
//   4193202   1         any known caller
//   11538236, 4193197   2   server only
//   4193227   1         any known caller
//   4193228   1         the command's right and every listed device managed
//                       (code in result)
//
// Server only: a command of a user is answered as refused (0x42005079) with
// the warning "CMD:%d not from server,please Check !"; so is a read whose
// token names no known user.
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

}  // namespace Warden
