/*
 * Converts the four-byte head of a TL1 frame, made of version, priority and a length with the high
 * byte first, from and to raw bytes.
 */
#include "tl1protocolimpl.h"

#include "lyrexadaptertrace.h"

int ZetoTL1FrameHead::readFromStream(const std::vector<unsigned char>& data) {
  if (data.size() < 4) {
    LyrexAdapterTrace(1, "The data received is too short!\n");
    return -2;
  }
  if (data[0] != 3) {
    LyrexAdapterTrace(1, "The TL1 data received is invalid !\n");
    return -1;
  }
  m_version = 3;
  m_priority = data[1];
  // Bytes 0x01 and 0x2C give 300. The length counts from the first head byte, and 0 is returned
  // until that many bytes are there.
  m_length = static_cast<unsigned short>((data[2] << 8) | data[3]);
  if (m_length < kMinLength) {
    LyrexAdapterTrace(1, "The TL1 message data received is too short !\n");
    return -1;
  }
  if (m_length > kMaxLength) {
    LyrexAdapterTrace(1, "The TL1 message data received is too long !\n");
    return -4;
  }
  if (data.size() < m_length) return 0;
  if (m_length == kMinLength) return 2;
  return m_length;
}

unsigned char* ZetoTL1FrameHead::getNetData() const {
  // The caller must free the array with delete[].
  unsigned char* out = new unsigned char[4];
  out[0] = m_version;
  out[1] = m_priority;
  out[2] = static_cast<unsigned char>(m_length >> 8);
  out[3] = static_cast<unsigned char>(m_length & 0xFF);
  return out;
}
