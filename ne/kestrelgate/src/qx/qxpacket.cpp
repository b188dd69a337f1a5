// Qx packet, frame and compressed-data heads, their readers, the frame
// checksum and the zlib wrappers.
#include "qxpacket.h"

#include <arpa/inet.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "lyrexadaptertrace.h"

namespace {

void Put16(TEByteVec& out, uint16_t v) {
  out.push_back(static_cast<unsigned char>(v >> 8));
  out.push_back(static_cast<unsigned char>(v));
}

void Put32(TEByteVec& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v >> 16));
  Put16(out, static_cast<uint16_t>(v));
}

const char* FrameTypeName(uint8_t type) {
  return type == QX_FRAME_TYPE_DATA ? "QX_FRAME_TYPE_DATA" : "QX_FRAME_TYPE_COMPRESS_DATA";
}

}  // namespace

void TEQxPacketHead::Init() { std::memset(this, 0, sizeof(*this)); }

void TEQxPacketHead::FillPacketHead(uint32_t dest, uint16_t type) {
  m_ulDest = dest;
  m_usType = type;
  m_usDataLen = 0;
  m_byPri = 0;
  std::memset(m_byZero, 0, sizeof(m_byZero));
}

void TEQxPacketHead::HostToNet() {
  m_ulDest = htonl(m_ulDest);
  m_ulSrc = htonl(m_ulSrc);
  m_usType = htons(m_usType);
  m_usDataLen = htons(m_usDataLen);
}

void TEQxPacketHead::NetToHost() {
  m_ulDest = ntohl(m_ulDest);
  m_ulSrc = ntohl(m_ulSrc);
  m_usType = ntohs(m_usType);
  m_usDataLen = ntohs(m_usDataLen);
}

int TEQxPacketHead::ReadFromStream(const TEByteVec& buf) {
  if (buf.size() < sizeof(*this)) {
    LyrexAdapterTrace(3, " data not enough long ! \n");
    return -2;
  }
  std::memcpy(this, buf.data(), sizeof(*this));
  NetToHost();
  return 0;
}

void TEQxPacketHead::AppendTo(TEByteVec& out) const {
  Put32(out, m_ulDest);
  Put32(out, m_ulSrc);
  Put16(out, m_usType);
  Put16(out, m_usDataLen);
  out.push_back(m_byPri);
  out.insert(out.end(), 3, 0);
}

void TEQxFrameHead::Init() { std::memset(this, 0, sizeof(*this)); }

void TEQxFrameHead::HostToNet() {
  m_usPacketNo = htons(m_usPacketNo);
  m_usDataLen = htons(m_usDataLen);
  m_usChecksum = htons(m_usChecksum);
}

void TEQxFrameHead::NetToHost() {
  m_usPacketNo = ntohs(m_usPacketNo);
  m_usDataLen = ntohs(m_usDataLen);
  m_usChecksum = ntohs(m_usChecksum);
}

int TEQxFrameHead::ReadFromStream(const TEByteVec& buf) {
  if (buf.empty()) {
    LyrexAdapterTrace(3, "TEQxFrameHead::ReadFromStream fail, BufVec.size = 0");
    return -5;
  }
  Init();
  const size_t n = std::min(buf.size(), sizeof(*this));
  std::memcpy(this, buf.data(), n);
  if ((m_byFrameType == QX_FRAME_TYPE_DATA || m_byFrameType == QX_FRAME_TYPE_COMPRESS_DATA) && n < sizeof(*this)) {
    LyrexAdapterTrace(3, "TEQxFrameHead::ReadFromStream fail, FrameType is %s, but FrameHead is not intact",
                      FrameTypeName(m_byFrameType));
    return -5;
  }
  NetToHost();
  return 0;
}

void TEQxFrameHead::AppendTo(TEByteVec& out) const {
  out.push_back(m_byAckFlag);
  out.push_back(m_byFrameType);
  Put16(out, m_usPacketNo);
  out.push_back(m_byFrameIndex);
  out.push_back(m_byFrameNum);
  Put16(out, m_usDataLen);
  Put16(out, m_usChecksum);
}

void TECmpresDataHead::HostToNet() { m_ulSrcLen = htonl(m_ulSrcLen); }
void TECmpresDataHead::NetToHost() { m_ulSrcLen = ntohl(m_ulSrcLen); }

int TECmpresDataHead::ReadFromStream(const TEByteVec& buf) {
  if (buf.size() < sizeof(*this)) {
    LyrexAdapterTrace(3, "TECmpresDataHead::ReadFromStream, BufVec.size() < sizeof(TECmpresDataHead)");
    return -3;
  }
  std::memcpy(this, buf.data(), sizeof(*this));
  NetToHost();
  return 0;
}

int TEQxPacket::ReadFromStream(const TEByteVec& buf) {
  const int rc = m_PacketHead.ReadFromStream(buf);
  if (rc != 0) return rc;
  const size_t len = m_PacketHead.m_usDataLen;
  if (len + QX_PACKET_HEAD_LEN > buf.size()) return -3;
  if (len > QX_MAX_PACKET_DATA_LEN) {
    LyrexAdapterTrace(3, "%d", static_cast<int>(len));
    return -4;
  }
  if (len > 0) m_DataVec.assign(buf.begin() + QX_PACKET_HEAD_LEN, buf.begin() + QX_PACKET_HEAD_LEN + len);
  return static_cast<int>(len + QX_PACKET_HEAD_LEN);
}

int TEQxFrame::ReadFromStream(const TEByteVec& buf) {
  const int rc = m_FrameHead.ReadFromStream(buf);
  if (rc != 0) return rc;
  const size_t len = m_FrameHead.m_usDataLen;
  if (len == 0) return 0;
  if (len + QX_FRAME_HEAD_LEN > buf.size()) {
    LyrexAdapterTrace(3, " data not enough long ! \n");
    return -3;
  }
  m_DataVec.assign(buf.begin() + QX_FRAME_HEAD_LEN, buf.begin() + QX_FRAME_HEAD_LEN + len);
  return 0;
}

uint16_t QxCalcChecksum(const unsigned char* data, long length) {
  uint32_t sum = 0;
  for (long i = 0; i < length; ++i) sum = (sum + data[i]) % 65536;
  return static_cast<uint16_t>(sum);
}

namespace LyrexAdapter {

int CompressData(const unsigned char* src, size_t len, TEByteVec& out) {
  const size_t capacity = static_cast<size_t>((static_cast<double>(len) + 12) * 1.001 + 4);
  out.resize(capacity);
  uLongf destLen = capacity - sizeof(TECmpresDataHead);
  const int rc = compress(out.data() + sizeof(TECmpresDataHead), &destLen, src, len);
  if (rc != Z_OK) {
    out.clear();
    LyrexAdapterTrace(3, "CompressData fail, iResult=%d", rc);
    return rc;
  }
  const uint32_t n = static_cast<uint32_t>(len);
  out[0] = static_cast<unsigned char>(n >> 24);
  out[1] = static_cast<unsigned char>(n >> 16);
  out[2] = static_cast<unsigned char>(n >> 8);
  out[3] = static_cast<unsigned char>(n);
  out.resize(sizeof(TECmpresDataHead) + destLen);
  return 0;
}

int UncompressData(TEByteVec& data) {
  TECmpresDataHead head;
  const int rc = head.ReadFromStream(data);
  if (rc != 0) return rc;
  const size_t packed = data.size() - sizeof(head);
  if (head.m_ulSrcLen > QX_MAX_UNCOMPRESSED_LEN) {
    LyrexAdapterTrace(1, "UncompressData ulDestLen is %lu,MsgVec size is %lu\n",
                      static_cast<unsigned long>(head.m_ulSrcLen), static_cast<unsigned long>(packed));
    data.clear();
    return -1;
  }
  TEByteVec plain(head.m_ulSrcLen);
  uLongf destLen = plain.size();
  // zlib wants a non-null destination even for an empty result.
  unsigned char dummy = 0;
  const int zr = uncompress(plain.empty() ? &dummy : plain.data(), &destLen, data.data() + sizeof(head), packed);
  if (zr != Z_OK) {
    data.clear();
    LyrexAdapterTrace(3, "uncompress fail, result=%d", zr);
    return zr;
  }
  plain.resize(destLen);
  const float rate = head.m_ulSrcLen == 0 ? 0.0f : static_cast<float>(packed) / static_cast<float>(head.m_ulSrcLen);
  LyrexAdapterTrace(3, "rxq_test, datalenbfc=%lu, datalenafc=%lu, cmpresRate=%f",
                    static_cast<unsigned long>(head.m_ulSrcLen), static_cast<unsigned long>(packed), rate);
  data.swap(plain);
  return 0;
}

}  // namespace LyrexAdapter
