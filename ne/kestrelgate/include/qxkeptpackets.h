#pragma once
// Sent Qx messages kept for the NE's resend requests: per packet number the
// connection handle, the NE sent to and the framed bytes exactly as written
// (for every frame: packet head, frame head, frame data). Packet numbers
// are shared by every NE of the process, so a request or acknowledgement
// acts on a kept message only when it comes from that NE over that
// connection; any other is ignored (with a rate-limited warning). The frame timer ages them by
// 900 s per period, so a kept message lives between 900 and 1800 s unless
// the NE acknowledges it first. Resends are written from a copy, outside
// the lock.

#include <ace/Thread_Mutex.h>

#include <cstdint>
#include <functional>
#include <map>

#include "KeyInfoForHandle.h"
#include "ZetoWarnLimit.h"
#include "qxpacket.h"

struct TEQxSentPacket {
  uint64_t m_ullHandle = 0;
  uint32_t m_ulNeId = 0;  // the NE the message went to
  TEByteVec m_Data;
  int m_nLife = 1800;
};

class TEQxKeptPackets {
 public:
  // Writes bytes on a connection: 0 or the error.
  using Writer = std::function<int(const KeyInfoForHandle&, const unsigned char*, size_t)>;
  // The GNE that serves an NE.
  using GneOf = std::function<uint64_t(uint64_t neId)>;

  TEQxKeptPackets(Writer writer, GneOf gneOf);

  // Keeps a sent message. A number still held by an earlier message gets
  // the new bytes: resend requests for it concern the message just sent.
  // The bytes are taken over (a sender passes its buffer, no copy is made).
  void Keep(uint16_t packetNo, int handle, uint32_t neId, TEByteVec framed);
  // NE `neId` acknowledged the message over connection `handle`.
  void Remove(uint16_t packetNo, int handle, uint32_t neId);
  // Writes the whole message again for NE `neId` asking over `handle`;
  // numbers not held for that NE and connection are ignored.
  void ResendPacket(uint16_t packetNo, int handle, uint32_t neId);
  // Writes frame `index` again with frame type 8: false when the message
  // (held for that NE and connection) or the frame is not held.
  bool ResendFrame(uint16_t packetNo, uint8_t index, int handle, uint32_t neId);
  // One frame-timer period: lives lowered by 900, those at 0 or less dropped.
  void Age();
  size_t Size();
  void Clear();
  bool Has(uint16_t packetNo);

 private:
  KeyInfoForHandle KeyOf(const TEQxSentPacket& p, int& rc);
  // Whether the kept message went to NE `neId` over connection `handle`.
  static bool Owns(const TEQxSentPacket& p, int handle, uint32_t neId);
  // The rate-limited warning on a request for another NE's message.
  void WarnForeign(const char* what, uint16_t packetNo, int handle, uint32_t neId);

  Writer m_Writer;
  GneOf m_GneOf;
  ACE_Thread_Mutex m_Lock;  // guards the map; held while a kept packet or frame is written again
  std::map<uint16_t, TEQxSentPacket> m_Packets;
  ZetoWarnLimit m_ForeignWarn;
};
