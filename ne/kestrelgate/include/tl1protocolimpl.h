#pragma once
// TL1 framing: every TL1 text to and from an NE travels behind a 4-byte head
// (version 3, priority, big-endian whole-frame length 4 to 16384). A frame
// of length 4 carries no text: a heartbeat.

#include <vector>

class ZetoTL1FrameHead {
 public:
  static const unsigned short kMinLength = 4;
  static const unsigned short kMaxLength = 16384;

  ZetoTL1FrameHead() = default;

  // Reads and checks the head at the start of the received bytes: -2 fewer
  // than 4 bytes, -1 not version 3 or length below 4, -4 length above 16384,
  // 0 frame not complete yet, 2 heartbeat, else the frame length.
  int readFromStream(const std::vector<unsigned char>& data);
  // A new 4-byte array with the head in wire order; free with delete[].
  unsigned char* getNetData() const;

  void setVersion(unsigned char v) { m_version = v; }
  unsigned char getVersion() const { return m_version; }
  void SetPakcetPri(unsigned char p) { m_priority = p; }
  unsigned char GetPakcetPri() const { return m_priority; }
  void setLength(unsigned short l) { m_length = l; }
  unsigned short getLength() const { return m_length; }

 private:
  unsigned char m_version = 3;
  unsigned char m_priority = 0;
  unsigned short m_length = 0;
};
