#pragma once
// Sent Qx messages kept for the NE's resend requests: per packet number the
// connection handle and the framed bytes exactly as written (for every
// frame: packet head, frame head, frame data). The frame timer ages them by
// 900 s per period, so a kept message lives between 900 and 1800 s unless
// the NE acknowledges it first. Resends are written from a copy, outside
// the lock.

#include <ace/Thread_Mutex.h>

#include <cstdint>
#include <functional>
#include <map>

#include "KeyInfoForHandle.h"
#include "qxpacket.h"

struct TEQxSentPacket {
  uint64_t m_ullHandle = 0;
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
  void Keep(uint16_t packetNo, int handle, const TEByteVec& framed);
  // The NE acknowledged the message.
  void Remove(uint16_t packetNo);
  // Writes the whole message again; numbers not held are ignored.
  void ResendPacket(uint16_t packetNo);
  // Writes frame `index` again with frame type 8: false when the message or
  // the frame is not held.
  bool ResendFrame(uint16_t packetNo, uint8_t index);
  // One frame-timer period: lives lowered by 900, those at 0 or less dropped.
  void Age();
  size_t Size();
  void Clear();
  bool Has(uint16_t packetNo);

 private:
  KeyInfoForHandle KeyOf(const TEQxSentPacket& p, size_t length, int& rc);

  Writer m_Writer;
  GneOf m_GneOf;
  ACE_Thread_Mutex m_Lock;  // guards the map only; no write happens under it
  std::map<uint16_t, TEQxSentPacket> m_Packets;
};
