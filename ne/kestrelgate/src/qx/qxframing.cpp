// Framing of Qx messages and the link layer's reply frames.
#include "qxframing.h"

#include <algorithm>

#include "lyrexadaptertrace.h"

int QxFrameMessage(const unsigned char* data, size_t length, const TEQxFrameOptions& options, TEByteVec& out,
                   bool* compressed) {
  uint8_t frameType = QX_FRAME_TYPE_DATA;
  TEByteVec packed;
  const unsigned char* payload = data;
  size_t size = length;
  if (options.m_nCompressLimit != 0 && length >= static_cast<size_t>(options.m_nCompressLimit) &&
      options.m_bNeTakesCompressed) {
    const int rc = LyrexAdapter::CompressData(data, length, packed);
    if (rc != 0) return rc;
    frameType = QX_FRAME_TYPE_COMPRESS_DATA;
    payload = packed.data();
    size = packed.size();
  }
  if (compressed != nullptr) *compressed = frameType == QX_FRAME_TYPE_COMPRESS_DATA;
  if (size > QX_MAX_MSG_LEN) {
    LyrexAdapterTrace(3, " Qx packet overflow, length : %ld! \n", static_cast<long>(size));
    return QX_PACKET_OVERFLOW;
  }
  const size_t n = (size + QX_MAX_FRAME_DATA_LEN - 1) / QX_MAX_FRAME_DATA_LEN;
  TEQxPacketHead head;
  head.Init();
  head.FillPacketHead(options.m_ulNeId, PKG_TYPE_DATA);
  head.SetPakcetPri(options.m_byPriority);
  TEQxFrameHead fh;
  fh.Init();
  fh.m_byAckFlag = QX_FRAME_ACK_REQUIRED;
  fh.m_byFrameType = frameType;
  fh.m_usPacketNo = options.m_usPacketNo;
  fh.m_byFrameNum = static_cast<uint8_t>(n);
  out.clear();
  out.reserve(size + 26 * n);
  for (size_t i = 0; i < n; ++i) {
    const size_t at = i * QX_MAX_FRAME_DATA_LEN;
    const size_t len = std::min(QX_MAX_FRAME_DATA_LEN, size - at);
    head.m_usDataLen = static_cast<uint16_t>(len + QX_FRAME_HEAD_LEN);
    fh.m_byFrameIndex = static_cast<uint8_t>(i);
    fh.m_usDataLen = static_cast<uint16_t>(len);
    fh.m_usChecksum = options.m_bChecksum ? QxCalcChecksum(payload + at, static_cast<long>(len)) : 0;
    head.AppendTo(out);
    fh.AppendTo(out);
    out.insert(out.end(), payload + at, payload + at + len);
  }
  return 0;
}

TEByteVec QxReplyFrame(const TEQxPacketHead& received, const TEQxFrameHead& frame, uint8_t frameType) {
  TEQxPacketHead head = received;
  head.m_ulDest = received.m_ulSrc;
  head.m_ulSrc = 0;
  head.m_usDataLen = QX_FRAME_HEAD_LEN;
  TEQxFrameHead fh;
  fh.Init();
  fh.m_byFrameType = frameType;
  fh.m_usPacketNo = frame.m_usPacketNo;
  TEByteVec out;
  head.AppendTo(out);
  fh.AppendTo(out);
  return out;
}

TEByteVec QxInvalidFrame(const TEQxPacketHead& request, const TEQxFrameHead& frame) {
  TEQxPacketHead head;
  head.Init();
  head.FillPacketHead(request.m_ulSrc, PKG_TYPE_DATA);
  head.m_usDataLen = QX_FRAME_HEAD_LEN;
  TEQxFrameHead fh;
  fh.Init();
  fh.m_byFrameType = QX_FRAME_TYPE_RESENT;
  fh.m_usPacketNo = frame.m_usPacketNo;
  fh.m_byFrameIndex = frame.m_byFrameIndex;
  fh.m_byFrameNum = frame.m_byFrameNum;
  TEByteVec out;
  head.AppendTo(out);
  fh.AppendTo(out);
  return out;
}

int QxPacketLength(const TEByteVec& buf) {
  TEQxPacketHead head;
  const int rc = head.ReadFromStream(buf);
  if (rc != 0) return rc;
  const size_t total = (static_cast<size_t>(head.m_usDataLen) + QX_PACKET_HEAD_LEN) % 65536;
  // A length field that wraps the total below a head would never consume
  // a byte: the stream is broken.
  if (total > QX_MAX_PACKET_LEN || total < QX_PACKET_HEAD_LEN) {
    LyrexAdapterTrace(3, " Packet data exceed: %d", static_cast<int>(total));
    return QX_PACKET_OVERFLOW;
  }
  if (total > buf.size()) return 0;
  return static_cast<int>(total);
}
