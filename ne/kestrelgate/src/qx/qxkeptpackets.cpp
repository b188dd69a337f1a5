// Sent Qx messages kept for resend requests.
#include "qxkeptpackets.h"

#include <ace/Guard_T.h>

#include <algorithm>
#include <utility>

#include "lyrexadaptertrace.h"
#include "securec.h"

TEQxKeptPackets::TEQxKeptPackets(Writer writer, GneOf gneOf) : m_Writer(std::move(writer)), m_GneOf(std::move(gneOf)) {}

void TEQxKeptPackets::Keep(uint16_t packetNo, int handle, uint32_t neId, TEByteVec framed) {
  ACE_Guard<ACE_Thread_Mutex> g(m_Lock);
  TEQxSentPacket& p = m_Packets[packetNo];
  // The earlier message of the number goes first: the new bytes may neither
  // reuse its buffer with its tail left behind nor release it unwiped.
  SecureWipe(p.m_Data.data(), p.m_Data.size());
  p.m_Data.clear();
  p.m_Data.shrink_to_fit();
  p.m_ullHandle = static_cast<uint64_t>(handle);
  p.m_ulNeId = neId;
  p.m_Data = std::move(framed);
  p.m_nLife = 1800;
}

bool TEQxKeptPackets::Owns(const TEQxSentPacket& p, int handle, uint32_t neId) {
  return p.m_ullHandle == static_cast<uint64_t>(handle) && p.m_ulNeId == neId;
}

void TEQxKeptPackets::WarnForeign(const char* what, uint16_t packetNo, int handle, uint32_t neId) {
  uint64_t held = 0;
  if (!m_ForeignWarn.Allow(held)) return;
  LyrexAdapterTrace(3,
                    "Qx %s for packet %u from NE %#lx on handle %#x ignored: the packet went to another NE or "
                    "connection (%llu more held back)\n",
                    what, static_cast<unsigned>(packetNo), static_cast<unsigned long>(neId),
                    static_cast<unsigned>(handle), static_cast<unsigned long long>(held));
}

void TEQxKeptPackets::Remove(uint16_t packetNo, int handle, uint32_t neId) {
  {
    ACE_Guard<ACE_Thread_Mutex> g(m_Lock);
    auto it = m_Packets.find(packetNo);
    if (it == m_Packets.end()) return;
    if (Owns(it->second, handle, neId)) {
      SecureWipe(it->second.m_Data.data(), it->second.m_Data.size());
      m_Packets.erase(it);
      return;
    }
  }
  WarnForeign("acknowledgement", packetNo, handle, neId);
}

// The key of a resend: like every key the link layer sends with, its
// length is 0.
KeyInfoForHandle TEQxKeptPackets::KeyOf(const TEQxSentPacket& p, int& rc) {
  TEQxPacketHead head;
  rc = head.ReadFromStream(p.m_Data);
  const uint64_t gne = rc == 0 && m_GneOf ? m_GneOf(head.m_ulDest) : 0;
  return KeyInfoForHandle{3, head.m_ulDest, static_cast<uint32_t>(gne), 0, static_cast<uint32_t>(p.m_ullHandle)};
}

// Both resends write while the kept-packet lock is held, so that the kept
// bytes cannot change or go while they are written.
void TEQxKeptPackets::ResendPacket(uint16_t packetNo, int handle, uint32_t neId) {
  {
    ACE_Guard<ACE_Thread_Mutex> g(m_Lock);
    auto it = m_Packets.find(packetNo);
    if (it == m_Packets.end()) return;
    TEQxSentPacket& kept = it->second;
    if (Owns(kept, handle, neId)) {
      int rc = 0;
      const KeyInfoForHandle key = KeyOf(kept, rc);
      if (rc != 0)
        LyrexAdapterTrace(3, "TELyrexProtocolMgrImpl_::ResendPacket Get packet head error : %d \n", rc);
      else
        m_Writer(key, kept.m_Data.data(), kept.m_Data.size());
      return;
    }
  }
  WarnForeign("packet resend request", packetNo, handle, neId);
}

bool TEQxKeptPackets::ResendFrame(uint16_t packetNo, uint8_t index, int handle, uint32_t neId) {
  {
    ACE_Guard<ACE_Thread_Mutex> g(m_Lock);
    auto it = m_Packets.find(packetNo);
    if (it == m_Packets.end()) return false;
    if (Owns(it->second, handle, neId)) {
      const TEByteVec& data = it->second.m_Data;
      const size_t at = static_cast<size_t>(index) * QX_MAX_PACKET_LEN;
      if (at >= data.size()) return false;
      TEQxSentPacket slice;
      slice.m_ullHandle = it->second.m_ullHandle;
      slice.m_Data.assign(data.begin() + at, data.begin() + at + std::min(QX_MAX_PACKET_LEN, data.size() - at));
      int rc = 0;
      const KeyInfoForHandle key = KeyOf(slice, rc);
      bool sent = false;
      if (rc != 0) {
        LyrexAdapterTrace(3, "TELyrexProtocolMgrImpl_::ResendFrame Get packet head error : %d \n", rc);
      } else {
        if (slice.m_Data.size() > QX_PACKET_HEAD_LEN + 1) slice.m_Data[QX_PACKET_HEAD_LEN + 1] = QX_FRAME_TYPE_RESENT;
        m_Writer(key, slice.m_Data.data(), slice.m_Data.size());
        sent = true;
      }
      SecureWipe(slice.m_Data.data(), slice.m_Data.size());
      return sent;
    }
  }
  WarnForeign("frame resend request", packetNo, handle, neId);
  return false;
}

void TEQxKeptPackets::Age() {
  ACE_Guard<ACE_Thread_Mutex> g(m_Lock);
  for (auto it = m_Packets.begin(); it != m_Packets.end();) {
    it->second.m_nLife -= 900;
    if (it->second.m_nLife > 0) {
      ++it;
      continue;
    }
    SecureWipe(it->second.m_Data.data(), it->second.m_Data.size());
    it = m_Packets.erase(it);
  }
}

size_t TEQxKeptPackets::Size() {
  ACE_Guard<ACE_Thread_Mutex> g(m_Lock);
  return m_Packets.size();
}

void TEQxKeptPackets::Clear() {
  ACE_Guard<ACE_Thread_Mutex> g(m_Lock);
  for (auto& p : m_Packets) SecureWipe(p.second.m_Data.data(), p.second.m_Data.size());
  m_Packets.clear();
}

bool TEQxKeptPackets::Has(uint16_t packetNo) {
  ACE_Guard<ACE_Thread_Mutex> g(m_Lock);
  return m_Packets.count(packetNo) != 0;
}
