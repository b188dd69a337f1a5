#pragma once
// The description of one piece of NE data on the protocol adapters' send
// and receive paths.

#include <cstdint>

struct KeyInfoForHandle {
  uint32_t m_ulProtocolType;  // 3 for Qx packets of the link layer
  uint32_t m_ulNeId;
  uint32_t m_ulGneId;
  uint32_t m_ulLength;  // data length in bytes
  uint32_t m_ulHandle;  // connection handle
};
