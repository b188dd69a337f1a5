#pragma once
// What the Qx link layer knows about one NE reached through one GNE
// connection: the connection it uses, the NMID application, the partly
// received messages and the keep-alive (recycle) counters. A commu info
// answers the NE's loopback tests and NMID answers, reassembles frames into
// messages, acknowledges them and asks for resends on checksum errors.

#include <ace/Condition_Thread_Mutex.h>
#include <ace/Thread_Mutex.h>

#include <cstdint>
#include <map>
#include <memory>

#include "KeyInfoForHandle.h"
#include "qxpacket.h"

// Result codes of the NMID application.
enum : uint32_t {
  QX_NMID_TIMEOUT = 0x41018010,   // no answer within 5 s
  QX_NMID_OTHER_NE = 0x41018012,  // the answer came from another NE id
};
// HandleQxFrame: a frame that carries nothing to deliver.
constexpr int QX_NOTHING_TO_DELIVER = -100;

struct TECommuInfoKey {
  uint64_t m_ullNeId = 0;
  uint64_t m_ullGroupId = 0;
  uint64_t m_ullGneId = 0;

  TECommuInfoKey() = default;
  TECommuInfoKey(uint64_t ne, uint64_t group, uint64_t gne) : m_ullNeId(ne), m_ullGroupId(group), m_ullGneId(gne) {}
  // NE id first, then GNE id, then group id.
  bool operator<(const TECommuInfoKey& o) const;
  bool operator==(const TECommuInfoKey& o) const;
  bool operator!=(const TECommuInfoKey& o) const { return !(*this == o); }
  bool operator>(const TECommuInfoKey& o) const { return o < *this; }
  bool operator<=(const TECommuInfoKey& o) const { return !(o < *this); }
  bool operator>=(const TECommuInfoKey& o) const { return !(*this < o); }
};

// What a commu info asks of the link layer that holds it.
class TEQxLinkIF {
 public:
  virtual ~TEQxLinkIF() = default;
  // Writes bytes on the connection of key.m_ulHandle: 0, else the error.
  virtual int WriteQxData(const KeyInfoForHandle& key, const unsigned char* data, size_t length) = 0;
  // An acknowledgement (type 1) or packet-resend request (type 3) for a
  // received frame.
  virtual void SendReplyFrame(int handle, const TEQxPacketHead& packet, const TEQxFrameHead& frame,
                              uint8_t frameType) = 0;
  // Resend requests and acknowledgements of NE `neId` received on
  // connection `handle`: they act only on a packet kept for that NE and
  // connection.
  virtual void ResendPacket(int handle, uint32_t neId, uint16_t packetNo) = 0;
  virtual bool ResendFrame(int handle, uint32_t neId, uint16_t packetNo, uint8_t frameIndex) = 0;
  virtual void SendInvalidFrame(int handle, const TEQxPacket& request) = 0;
  // The kept copy of an acknowledged packet is no longer needed.
  virtual void RemoveKeptPacket(int handle, uint32_t neId, uint16_t packetNo) = 0;
  virtual void MarkAllNmidApplied() = 0;
  // An NE whose commu info has NE id 0 accepted an NMID.
  virtual void RaiseNmidEvent() = 0;
  virtual bool IsStopping() const = 0;
  virtual bool IsSmpProcess() const = 0;
};

// One partly received message; its frames' bytes are wiped when it goes.
struct TEQxPacketFrames {
  ~TEQxPacketFrames();
  std::map<uint8_t, TEQxFrame*> m_Frames;  // owned
  uint32_t m_ulTotalLen = 0;
  uint16_t m_usFrameCount = 0;
  uint8_t m_byFrameNum = 0;  // the frame count its frames announce
  ACE_Thread_Mutex m_Lock;
  int m_nLife = 1800;
  ACE_Thread_Mutex m_LifeLock;
  uint64_t m_ullSeq = 0;  // order of arrival among the NE's partial messages
};

class TEQxCommuInfo {
 public:
  TEQxCommuInfo(uint64_t neId, uint64_t groupId, uint64_t gneId, TEQxLinkIF& link);
  virtual ~TEQxCommuInfo();
  TEQxCommuInfo(const TEQxCommuInfo&) = delete;
  TEQxCommuInfo& operator=(const TEQxCommuInfo&) = delete;

  // A received packet (head in host order); out receives a completed
  // message. 1 when out holds one, 0 when nothing is to be delivered,
  // negative on errors (-5 unknown packet type or NMID answer above 4).
  virtual int HandleQxPacket(int handle, TEQxPacket& packet, TEByteVec& out);
  virtual int HandleQxFrame(int handle, TEQxPacket& packet, TEByteVec& out);
  virtual uint64_t GetNeId();
  virtual uint64_t GetGneId() { return m_ullGneId; }
  virtual uint64_t GetGroupId() { return m_ullGroupId; }
  // False with changed set when the NE is declared lost (or on no
  // connection); true otherwise.
  virtual bool SendNERecyclePacket(bool& changed, int& handle);
  virtual bool SendNELinkPacket();
  // 0, QX_NMID_TIMEOUT, QX_NMID_OTHER_NE, ZETO_ADAPTER_NO_CONNECTION or the
  // write's error.
  virtual uint32_t SendNMIDPacket(uint16_t packetType, uint8_t wait);

  int GetHandle();
  void AddRef();
  // Drops a reference; the caller deletes the object when this returns 0.
  int DropRef();
  int GetRef();
  void MarkNmidApplied();
  bool IsNmidAnswered();
  bool IsNmidValid();
  // A thread waits for the NMID answer.
  bool IsNmidAwaited();
  bool IsRecycleEnabled();
  bool IsLinkEnabled();
  uint32_t GetCommuProtType();
  uint16_t GetNmid();
  int GetRecycleCount();
  bool IsDataReceived() const { return m_bDataReceived; }
  void SetDataReceived() { m_bDataReceived = true; }
  // Ages partial messages by 900 s; those at 0 or less are dropped.
  void RefreshFrame();
  size_t GetPartialCount();
  // Frame data bytes the partial messages hold.
  size_t GetPartialBytes();

 private:
  uint8_t Priority() const;
  // Wakes the thread waiting for the NMID answer (NMID lock held).
  void Signal();
  int Reassemble(int handle, TEQxPacket& packet, std::unique_ptr<TEQxFrame>& frame, TEByteVec& out);
  // Drops the oldest partial messages other than `keep` while more than
  // the most are held, in count or in bytes (frame lock held).
  void BoundPartialLocked(uint16_t keep);
  KeyInfoForHandle Key(uint64_t ne, int handle) const;

  TEQxLinkIF& m_Link;
  uint64_t m_ullNeId;
  const uint64_t m_ullGneId;
  const uint64_t m_ullGroupId;
  ACE_Thread_Mutex m_SettingsLock;
  uint32_t m_ulCommuProtType = 100;
  uint16_t m_usNmid = 0;
  uint16_t m_usNmidLow = 101, m_usNmidHigh = 116;
  bool m_bRecycleEnabled = false, m_bLinkEnabled = false;

  ACE_Thread_Mutex m_RecycleLock;
  int m_nRecycleCount = 0;
  bool m_bReceivedSince = false;
  volatile bool m_bDataReceived = false;

  ACE_Thread_Mutex m_NmidLock;
  ACE_Condition_Thread_Mutex* m_pSema = nullptr;  // on m_NmidLock: wakes a thread waiting for the answer
  bool m_bWaiting = false, m_bNmidValid = false, m_bNmidAnswered = false;
  int m_nNmidRetry = 0;

  ACE_Thread_Mutex m_FrameLock;
  std::map<uint16_t, TEQxPacketFrames*> m_Partial;
  size_t m_nPartialBytes = 0;
  uint64_t m_ullPartialSeq = 0;

  ACE_Thread_Mutex m_RefLock;
  int m_nRef = 1;
};
