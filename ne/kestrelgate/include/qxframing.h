#pragma once
// Building Qx traffic: a message cut into frames (compressed first when
// worth it), the reply frames of the link layer, and the cut of a received
// byte stream into packets.

#include <cstddef>
#include <cstdint>

#include "qxpacket.h"

// Overflow of a message (over 255 frames of 908 bytes) or of a packet.
constexpr int QX_PACKET_OVERFLOW = -5;

struct TEQxFrameOptions {
  uint32_t m_ulNeId = 0;
  uint8_t m_byPriority = 0;
  uint16_t m_usPacketNo = 0;
  // Compress messages of at least this many bytes (0: never) when the NE
  // takes compressed data.
  int m_nCompressLimit = 0;
  bool m_bNeTakesCompressed = false;
  // Connections of protocol type 3 carry frame checksums.
  bool m_bChecksum = false;
};

// The framed message: for each frame a packet head, a frame head and up to
// 908 data bytes (payload length + 26 per frame). 0; zlib's code when the
// compression fails; QX_PACKET_OVERFLOW for a payload over 231540 bytes.
// `compressed` tells whether frame type 9 was used.
int QxFrameMessage(const unsigned char* data, size_t length, const TEQxFrameOptions& options, TEByteVec& out,
                   bool* compressed = nullptr);

// The 26-byte answer to a received frame: an acknowledgement (type 1) or a
// packet-resend request (type 3) to the frame's sender.
TEByteVec QxReplyFrame(const TEQxPacketHead& received, const TEQxFrameHead& frame, uint8_t frameType);
// The answer that a requested frame is no longer held: a type 8 frame with
// no data.
TEByteVec QxInvalidFrame(const TEQxPacketHead& request, const TEQxFrameHead& frame);

// Bytes of the first packet of a received stream: the packet length when
// it is all there, 0 when more bytes are needed, -2 under 16 bytes, -5 for
// a packet over 934 bytes or a length field that wraps the total.
int QxPacketLength(const TEByteVec& buf);
