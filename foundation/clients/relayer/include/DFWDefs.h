#pragma once
// Shared definitions of the distributed message proxy: result codes, the
// target of a send, and the library's trace.

#include <cstdint>

// Result codes (0 is success).
enum : uint32_t {
  DFW_ERR_CMDCODE_LOOKUP = 1,              // command-code lookups are not served by the data manager
  DFW_ERR_LOCATENAME_PROCID = 0x3E000201,  // the process id of a locate name cannot be resolved
  DFW_ERR_NO_DATAMGR = 0x3E000202,         // the handler has no data manager bound
  DFW_ERR_PROCID_ZERO = 0x3E000204,        // the resolved process id is 0
  DFW_ERR_ASN_ENCODE = 0x3E000205,
  DFW_ERR_ASN_DECODE = 0x3E000206,
  DFW_ERR_ALLOC = 0x3E000207,
  DFW_ERR_APP_NOT_INIT = 0x3E000209,
  DFW_ERR_SEND_ASYNC = 0x3E00020A,
  DFW_ERR_NULL_MSG = 0x3E00020C,
  DFW_ERR_NOT_REQUEST = 0x3E00020E,
  DFW_ERR_NO_SN = 0x3E00020F,
  DFW_ERR_NOT_IN_TASK = 0x3E000210,
  DFW_ERR_LOCATENAME_QUERY = 0x3E000218,
  DFW_ERR_ZERO_BUFFER = 0x3E00021A,
  DFW_ERR_HOST_BASE = 0x3E0002C8,  // + the host's error code of the exchange
  DFW_ERR_API_INIT = 0x42000030,   // the exported functions could not set up the data manager
};

// Destination task id and desk id given by a caller.
struct TaskDeskInfo {
  uint16_t m_usTaskID = 0;
  uint16_t m_usDeskID = 0;
  TaskDeskInfo() = default;
  TaskDeskInfo(uint16_t taskId, uint16_t deskId) : m_usTaskID(taskId), m_usDeskID(deskId) {}
};

// Where one message goes.
struct DFWTarget {
  uint16_t m_usProcID = 0;
  uint16_t m_usProcHandle = 0;  // 0: no particular instance
  uint8_t m_ucTaskMgrID = 255;  // 255: none named
  uint16_t m_usTaskID = 0;
  uint16_t m_usDeskID = 0;
  // Every process of the number, not one of them (broadcast routes).
  bool m_bBroadcast = false;
};

// The library's trace through the host debug manager (module "Relayer"):
// level 1 failures, level 3 call traces; at most 1023 characters a line.
void DFWTrace(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
