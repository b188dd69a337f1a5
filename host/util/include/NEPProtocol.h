#pragma once
// The NE proxy's question to the management centre (process 3001), which
// keeps the NE instances and the processes that manage them. Command
// NEP_QUERY_CMD; byte bodies, little-endian, fixed layout:
//
//   request  (24 bytes)  u8 op, u8 0, u16 process id, u32 0, u64 device id, u64 command code
//   answer   (8 + 16n)   i32 result, u32 n, then n x {u64 device id, u32 NE type,
//                                                   u16 process id, u16 process handle}
//
//   op 1 owner of a device            -> one record
//   op 2 every NE instance            -> one record per NE (its owner)
//   op 3 managing process of a device among the processes of one number
//   op 4 managing process of a device for a command code (the centre knows
//        which process number serves each code)
//   op 5 every element-manager process (device id 0, NE type 0), each once
//   op 6 the NE manager processes that may create a device: the device type
//        in the device-id field, the device's address as text after the 24
//        bytes (the only request longer than 24 bytes); records carry
//        device id 0 and the type; none when no manager takes the type
//
// Results: 0, or NEP_ERR_NOT_FOUND when the device (or the process number or
// command code) is not known.

#include <cstdint>

constexpr uint32_t NEP_QUERY_CMD = 0xC0E1;
constexpr uint16_t NEP_CENTRE_PROC = 3001;

enum : uint8_t { NEP_OP_OWNER = 1, NEP_OP_LIST = 2, NEP_OP_EM_BY_PROC = 3, NEP_OP_EM_BY_CMD = 4, NEP_OP_EM_LIST = 5,
                NEP_OP_EM_FOR_CREATE = 6 };

enum : uint32_t {
  NEP_ERR_NOT_INIT = 0x3F100001,    // the process is not on the message transport
  NEP_ERR_TRANSPORT = 0x3F100002,   // the centre did not answer (time-out, refused)
  NEP_ERR_NOT_FOUND = 0x3F100003,   // no such device, process number or command code
  NEP_ERR_BAD_ANSWER = 0x3F100004,  // the answer does not have the layout above
  NEP_ERR_PARAM = 0x3F100005,       // a bad argument (NEP::Init)
};

#pragma pack(push, 1)
struct NEPQueryReq {
  uint8_t m_ucOp;
  uint8_t m_ucPad;
  uint16_t m_usProcId;
  uint32_t m_ulPad;
  uint64_t m_ullDevId;
  uint64_t m_ullCmdCode;
};
struct NEPQueryRspHead {
  int32_t m_lResult;
  uint32_t m_ulCount;
};
struct NEPQueryRecord {
  uint64_t m_ullDevId;
  uint32_t m_ulNEType;
  uint16_t m_usProcId;
  uint16_t m_usHandle;
};
#pragma pack(pop)
static_assert(sizeof(NEPQueryReq) == 24 && sizeof(NEPQueryRspHead) == 8 && sizeof(NEPQueryRecord) == 16,
              "NE proxy frame layout");
