#pragma once
// Qx packets and frames as they travel between the adapter and a gateway NE.
//
// A packet is a 16-byte head and at most 918 bytes of data. A data packet's
// data is one frame: a 10-byte frame head and at most 908 bytes of frame
// data. Compressed message data starts with a 4-byte head holding the
// uncompressed length, followed by a zlib stream. Every number is big-endian
// on the wire; the heads are kept in host order in memory, HostToNet and
// NetToHost convert in place.
//
// Readers never throw; they return 0 (or the bytes consumed) or:
//   -2 short packet head, -3 truncated packet, frame or compressed head,
//   -4 packet data over 918 bytes, -5 empty or incomplete frame head.

#include <cstddef>
#include <cstdint>
#include <vector>

typedef std::vector<unsigned char> TEByteVec;

constexpr size_t QX_PACKET_HEAD_LEN = 16;
constexpr size_t QX_FRAME_HEAD_LEN = 10;
constexpr size_t QX_MAX_PACKET_DATA_LEN = 918;
constexpr size_t QX_MAX_FRAME_DATA_LEN = 908;
constexpr size_t QX_MAX_PACKET_LEN = QX_PACKET_HEAD_LEN + QX_MAX_PACKET_DATA_LEN;  // 934
constexpr size_t QX_MAX_FRAME_NUM = 255;
constexpr size_t QX_MAX_MSG_LEN = QX_MAX_FRAME_NUM * QX_MAX_FRAME_DATA_LEN;  // 231540
constexpr uint32_t QX_MAX_UNCOMPRESSED_LEN = 4194304;                        // 4 MiB

// Packet types (packet head offset 8).
enum : uint16_t {
  PKG_TYPE_DATA = 0,
  PKG_TYPE_LOOPBACK = 1,
  PKG_TYPE_RECYCLE = 2,
  PKG_TYPE_IGNORED = 100,
  PKG_TYPE_NE_RSP = 103,
  PKG_TYPE_APPLY_NMID = 104,
};

// Frame types (frame head offset 1).
enum : uint8_t {
  QX_FRAME_TYPE_DATA = 0,
  QX_FRAME_TYPE_ACK = 1,
  QX_FRAME_TYPE_RESENDPKG = 3,
  QX_FRAME_TYPE_LINKTEST = 5,
  QX_FRAME_TYPE_RESEND_REQ = 6,
  QX_FRAME_TYPE_RESENT = 8,
  QX_FRAME_TYPE_COMPRESS_DATA = 9,
  QX_FRAME_TYPE_EQX_DATA0 = 48,
  QX_FRAME_TYPE_EQX_DATA1 = 49,
};

// The acknowledge flag of data frames the management side sends.
constexpr uint8_t QX_FRAME_ACK_REQUIRED = 0xFF;

#pragma pack(push, 1)
struct TEQxPacketHead {
  uint32_t m_ulDest;     // NE id the packet goes to
  uint32_t m_ulSrc;      // NE id the packet comes from
  uint16_t m_usType;     // packet type
  uint16_t m_usDataLen;  // bytes of packet data behind the head
  uint8_t m_byPri;       // priority, not byte-swapped
  uint8_t m_byZero[3];

  void Init();
  // Destination and type set, data length and bytes 12..15 zeroed; the
  // source is left alone.
  void FillPacketHead(uint32_t dest, uint16_t type);
  void HostToNet();
  void NetToHost();
  void SetPakcetPri(uint8_t pri) { m_byPri = pri; }
  uint8_t GetPakcetPri() const { return m_byPri; }
  // Copies the first 16 bytes in host order: 0, or -2 when fewer.
  int ReadFromStream(const TEByteVec& buf);
  // Appends the wire form (network order) of this host-order head.
  void AppendTo(TEByteVec& out) const;
};

struct TEQxFrameHead {
  uint8_t m_byAckFlag;     // 0xFF: acknowledge the complete packet
  uint8_t m_byFrameType;   // frame type
  uint16_t m_usPacketNo;   // the same in every frame of one message
  uint8_t m_byFrameIndex;  // 0-based
  uint8_t m_byFrameNum;    // frames of the message
  uint16_t m_usDataLen;    // frame data bytes behind this head
  uint16_t m_usChecksum;   // sum of the frame data (protocol type 3 only)

  void Init();
  void HostToNet();
  void NetToHost();
  // 0; -5 for an empty buffer or a data or compressed-data head shorter
  // than 10 bytes. Other frame types may be short; missing bytes stay 0.
  int ReadFromStream(const TEByteVec& buf);
  void AppendTo(TEByteVec& out) const;
};

struct TECmpresDataHead {
  uint32_t m_ulSrcLen = 0;  // length before compression

  void HostToNet();
  void NetToHost();
  // 0, or -3 with fewer than 4 bytes.
  int ReadFromStream(const TEByteVec& buf);
};
#pragma pack(pop)

static_assert(sizeof(TEQxPacketHead) == QX_PACKET_HEAD_LEN, "packet head is 16 bytes");
static_assert(sizeof(TEQxFrameHead) == QX_FRAME_HEAD_LEN, "frame head is 10 bytes");
static_assert(sizeof(TECmpresDataHead) == 4, "compressed-data head is 4 bytes");

struct TEQxPacket {
  TEQxPacketHead m_PacketHead{};
  TEByteVec m_DataVec;

  // The packet at the start of buf: the bytes it occupies (head + data), or
  // the head's error, -3 when the data is not all there, -4 over 918 bytes.
  int ReadFromStream(const TEByteVec& buf);
};

struct TEQxFrame {
  TEQxFrameHead m_FrameHead{};
  TEByteVec m_DataVec;

  // The frame at the start of packet data: 0, the head's error, or -3 when
  // the announced frame data is not all there.
  int ReadFromStream(const TEByteVec& buf);
};

// Sum of the bytes modulo 65536; 0 for a length below 1.
uint16_t QxCalcChecksum(const unsigned char* data, long length);

namespace LyrexAdapter {

// out = compressed-data head + zlib stream of src. 0, or zlib's code with
// out emptied.
int CompressData(const unsigned char* src, size_t len, TEByteVec& out);
// Converts data (head + zlib stream) in place into the uncompressed bytes.
// 0; -3 for a short head (data unchanged); -1 for an announced length over
// 4 MiB and zlib's code on a failure (both with data emptied).
int UncompressData(TEByteVec& data);

}  // namespace LyrexAdapter
