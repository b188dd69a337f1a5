#pragma once
// A client connection as the transport knows it (16 bytes): the client's
// number, then four words; the second and third words are the process
// instance and number of the client process.

#include <cstdint>

#pragma pack(push, 2)
struct TEClientID {
  uint64_t m_ullClientNo = 0;
  uint16_t m_usWord0 = 0;
  uint16_t m_usProcInstance = 0;
  uint16_t m_usProcNumber = 0;
  uint16_t m_usWord3 = 0;
};
#pragma pack(pop)
static_assert(sizeof(TEClientID) == 16, "client id layout");
