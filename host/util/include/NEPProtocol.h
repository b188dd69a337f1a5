#pragma once
// The NE proxy's peer and result codes. The proxy asks the NE manager centre
// (module "hubkeep" of process 3001) with the centre's own commands:
//
//   GetDevOwner                   1134592  the owner of one NE
//   GetNEInstList, GetNEIDList    2256901  every device instance with its owner
//   GetAllEMProcList,
//   GetNEMgrSvrList               1134597  every NE-manager process
//   GetNEMgrListForCreate         2256899  the NE managers for a new device
//   GetEMProcAddr                 1134592, then 1134595 (the processes grouped
//                                          with the owner) unless the owner is
//                                          of the asked number
//   GetEMProcAddrByNEIDAndCmdCode 1134592, 4193222 (the processes serving the
//                                          command), then 1134595 unless the
//                                          owner serves it
//
// Results: 0, one of the codes below, or the centre's own non-zero result
// (`result`/`errCode` of its answer) as it stands.

#include <cstdint>

constexpr uint16_t NEP_CENTRE_PROC = 3001;

enum : uint32_t {
  NEP_ERR_NOT_INIT = 0x3F100001,    // the process is not on the message transport
  NEP_ERR_TRANSPORT = 0x3F100002,   // the centre did not answer (time-out, refused)
  NEP_ERR_NOT_FOUND = 0x3F100003,   // no such device, no owner, or no process of that number or command
  NEP_ERR_BAD_ANSWER = 0x3F100004,  // the answer does not decode
  NEP_ERR_PARAM = 0x3F100005,       // a bad argument (NEP::Init), a request that cannot be encoded
};
