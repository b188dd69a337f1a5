// The Qx communication info of one NE behind one GNE connection.
#include "qxcommuinfo.h"

#include <ace/Guard_T.h>
#include <ace/OS_NS_sys_time.h>
#include <ace/Recursive_Thread_Mutex.h>
#include <ace/Static_Object_Lock.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>
#include <tuple>
#include <utility>

#include "ZetoClock.h"
#include "ZetoConnector.h"
#include "lyrexadapter_module.h"
#include "lyrexadaptertrace.h"
#include "lyrexprotocolmgr.h"
#include "securec.h"
#include "tenecommustatecheck.h"

namespace {

constexpr unsigned long kAnyTarget = 0xFFFFFFFFul;
constexpr int kNmidWaitSeconds = 5;
constexpr int kNmidRetryLimit = 60;
constexpr int kFrameAgeStep = 900;

// The connection that carries the GNE's traffic, as the link layer finds
// it: the one of (group, 0xFFFFFFFF) that serves every GNE of the group,
// else the GNE's own (group, GNE); null when none.
ZetoConnector* FindConnection(uint64_t group, uint64_t gne) { return TELyrexProtocolMgr::FindGneConnection(group, gne); }

bool RecordReasons() {
  JudgeIfOpenOptimization* j = JudgeIfOpenOptimization::Instance();
  return j != nullptr && j->JudgeOpenAlarmCheck();
}

void TraceRecv(const unsigned char* data, size_t length) {
  LyrexAdapter::TraceHexData(reinterpret_cast<const char*>(data), static_cast<int>(length), 2, 0);
}

// Whether a received message must stay out of the test-mode dump: the
// masking of the Qx dumps, applied to the message behind its packet and
// frame heads (an answer may carry a password or a no-print command).
bool IsMessageMasked(const TEQxPacketHead& packet, const TEQxFrameHead& frame, const TEByteVec& message) {
  TEByteVec whole;
  whole.reserve(QX_PACKET_HEAD_LEN + QX_FRAME_HEAD_LEN + message.size());
  packet.AppendTo(whole);
  frame.AppendTo(whole);
  whole.insert(whole.end(), message.begin(), message.end());
  const bool masked = IsTraceMasked(reinterpret_cast<const char*>(whole.data()), static_cast<long>(whole.size()), 2);
  SecureWipe(whole.data(), whole.size());
  return masked;
}

}  // namespace

bool TECommuInfoKey::operator<(const TECommuInfoKey& o) const {
  return std::tie(m_ullNeId, m_ullGneId, m_ullGroupId) < std::tie(o.m_ullNeId, o.m_ullGneId, o.m_ullGroupId);
}

bool TECommuInfoKey::operator==(const TECommuInfoKey& o) const {
  return m_ullNeId == o.m_ullNeId && m_ullGneId == o.m_ullGneId && m_ullGroupId == o.m_ullGroupId;
}

TEQxPacketFrames::~TEQxPacketFrames() {
  for (auto& f : m_Frames) {
    SecureWipe(f.second->m_DataVec.data(), f.second->m_DataVec.size());
    delete f.second;
  }
}

TEQxCommuInfo::TEQxCommuInfo(uint64_t neId, uint64_t groupId, uint64_t gneId, TEQxLinkIF& link)
    : m_Link(link), m_ullNeId(neId), m_ullGneId(gneId), m_ullGroupId(groupId) {
  m_pSema = new (std::nothrow) ACE_Condition_Thread_Mutex(m_NmidLock);
  LyrexAdapterAssert(m_pSema != 0, "在TEQxCommuInfo的构造函数中,创建条件变量失败");
  if (ZetoConnector* c = FindConnection(groupId, gneId)) {
    m_ulCommuProtType = static_cast<uint32_t>(c->GetCommuProtType());
    if (m_ulCommuProtType == 2) {
      m_usNmidLow = 176;
      m_usNmidHigh = 191;
    }
    m_bRecycleEnabled = neId == gneId && c->IsControlParaTrue(4) && m_ulCommuProtType != 3;
    m_bLinkEnabled = c->IsControlParaTrue(2) && m_ulCommuProtType != 3;
    ZetoConnectorMgr::Instance()->Release(c);
  }
  // Every commu info starts from the same seed, hence the same NMID.
  int r;
  {
    static unsigned int s_seed;
    ACE_Guard<ACE_Recursive_Thread_Mutex> g(*ACE_Static_Object_Lock::instance());
    s_seed = 1;
    r = rand_r(&s_seed);
  }
  m_usNmid = static_cast<uint16_t>(m_usNmidLow + r % (m_usNmidHigh - m_usNmidLow));
}

TEQxCommuInfo::~TEQxCommuInfo() {
  {
    ACE_Guard<ACE_Thread_Mutex> g(m_FrameLock);
    for (auto& p : m_Partial) delete p.second;
    m_Partial.clear();
    m_nPartialBytes = 0;
  }
  delete m_pSema;
  m_pSema = nullptr;
  ACE_Guard<ACE_Thread_Mutex> g(m_SettingsLock);
  m_ullNeId = 0;
}

void TEQxCommuInfo::Signal() {
  if (m_pSema != nullptr) m_pSema->broadcast();
}

uint64_t TEQxCommuInfo::GetNeId() {
  ACE_Guard<ACE_Thread_Mutex> g(m_SettingsLock);
  return m_ullNeId;
}

int TEQxCommuInfo::GetHandle() {
  ZetoConnector* c = FindConnection(m_ullGroupId, m_ullGneId);
  if (c == nullptr) return -1;
  const int h = c->GetHandle();
  ZetoConnectorMgr::Instance()->Release(c);
  return h;
}

void TEQxCommuInfo::AddRef() {
  ACE_Guard<ACE_Thread_Mutex> g(m_RefLock);
  ++m_nRef;
}

int TEQxCommuInfo::DropRef() {
  ACE_Guard<ACE_Thread_Mutex> g(m_RefLock);
  return --m_nRef;
}

int TEQxCommuInfo::GetRef() {
  ACE_Guard<ACE_Thread_Mutex> g(m_RefLock);
  return m_nRef;
}

void TEQxCommuInfo::MarkNmidApplied() {
  if (GetNeId() == 0) return;
  ACE_Guard<ACE_Thread_Mutex> g(m_NmidLock);
  m_bNmidAnswered = true;
  m_bNmidValid = true;
  if (m_bWaiting) Signal();
}

bool TEQxCommuInfo::IsNmidAnswered() {
  if (LyrexAdapter::g_bNoApplyNMID) return true;
  ACE_Guard<ACE_Thread_Mutex> g(m_NmidLock);
  return m_bNmidAnswered;
}

bool TEQxCommuInfo::IsNmidAwaited() {
  ACE_Guard<ACE_Thread_Mutex> g(m_NmidLock);
  return m_bWaiting;
}

bool TEQxCommuInfo::IsNmidValid() {
  ACE_Guard<ACE_Thread_Mutex> g(m_NmidLock);
  return m_bNmidValid;
}

bool TEQxCommuInfo::IsRecycleEnabled() {
  ACE_Guard<ACE_Thread_Mutex> g(m_SettingsLock);
  return m_bRecycleEnabled;
}

bool TEQxCommuInfo::IsLinkEnabled() {
  ACE_Guard<ACE_Thread_Mutex> g(m_SettingsLock);
  return m_bLinkEnabled;
}

uint32_t TEQxCommuInfo::GetCommuProtType() {
  ACE_Guard<ACE_Thread_Mutex> g(m_SettingsLock);
  return m_ulCommuProtType;
}

uint16_t TEQxCommuInfo::GetNmid() {
  ACE_Guard<ACE_Thread_Mutex> g(m_SettingsLock);
  return m_usNmid;
}

int TEQxCommuInfo::GetRecycleCount() {
  ACE_Guard<ACE_Thread_Mutex> g(m_RecycleLock);
  return m_nRecycleCount;
}

uint8_t TEQxCommuInfo::Priority() const { return LyrexAdapter::g_bEnableFastDCNDetectFlag ? 2 : 0; }

KeyInfoForHandle TEQxCommuInfo::Key(uint64_t ne, int handle) const {
  return KeyInfoForHandle{3, static_cast<uint32_t>(ne), static_cast<uint32_t>(m_ullGneId), 0,
                          static_cast<uint32_t>(handle)};
}

int TEQxCommuInfo::HandleQxPacket(int handle, TEQxPacket& packet, TEByteVec& out) {
  {
    ACE_Guard<ACE_Thread_Mutex> g(m_RecycleLock);
    m_bReceivedSince = true;
    m_nRecycleCount = 0;
  }
  TELyrexProtocolMgrImpl_* mgr = TELyrexProtocolMgr::Instance();
  TEQxPacketHead& head = packet.m_PacketHead;
  switch (head.m_usType) {
    case PKG_TYPE_RECYCLE:
    case PKG_TYPE_LOOPBACK: {
      TEByteVec wire;
      head.AppendTo(wire);
      if (mgr->IsPrintLoopback()) TraceRecv(wire.data(), wire.size());
      if (head.m_usType == PKG_TYPE_RECYCLE || LyrexAdapter::g_bNoLoopback) return 0;
      TEQxPacketHead answer = head;
      answer.m_ulDest = head.m_ulSrc;
      answer.m_ulSrc = 0;
      answer.SetPakcetPri(Priority());  // 2 with fast DCN detection, else 0, as every control packet
      TEByteVec bytes;
      answer.AppendTo(bytes);
      m_Link.WriteQxData(Key(m_ullGneId, handle), bytes.data(), bytes.size());
      return 0;
    }
    case PKG_TYPE_IGNORED:
      return 0;
    case PKG_TYPE_NE_RSP: {
      if (LyrexAdapter::g_bNoApplyNMID) return 0;
      if (packet.m_DataVec.size() < 4) {
        LyrexAdapterTrace(3, "Msg from ne ,PKG_TYPE_NE_RSP error!\n");
        return 0;
      }
      TEByteVec wire;
      head.AppendTo(wire);
      wire.insert(wire.end(), packet.m_DataVec.begin(), packet.m_DataVec.end());
      TraceRecv(wire.data(), wire.size());
      const uint8_t* d = packet.m_DataVec.data();
      const uint32_t code = (uint32_t{d[0]} << 24) | (uint32_t{d[1]} << 16) | (uint32_t{d[2]} << 8) | d[3];
      if (code == 0) {
        if (GetNeId() == 0) m_Link.RaiseNmidEvent();
        ACE_Guard<ACE_Thread_Mutex> g(m_NmidLock);
        if (!m_bNmidAnswered) {
          m_bNmidValid = head.m_ulSrc == m_ullNeId;
          m_bNmidAnswered = true;
          if (m_bWaiting) Signal();
        }
        return 0;
      }
      if (code <= 4) {
        bool waiting;
        {
          ACE_Guard<ACE_Thread_Mutex> g(m_NmidLock);
          waiting = m_bWaiting;
        }
        if (waiting) {
          SendNMIDPacket(PKG_TYPE_APPLY_NMID, 0);
          m_nNmidRetry = 0;
        } else if (m_nNmidRetry < kNmidRetryLimit) {
          SendNMIDPacket(PKG_TYPE_APPLY_NMID, 0);
          ++m_nNmidRetry;
        }
        return 0;
      }
      LyrexAdapterTrace(3, "Require NMID ret : %ld \n", static_cast<long>(code));
      return -5;
    }
    case PKG_TYPE_DATA:
      return HandleQxFrame(handle, packet, out);
    default:
      LyrexAdapterTrace(3, "Qx4 Packet type: %d \n", head.m_usType);
      return -5;
  }
}

int TEQxCommuInfo::HandleQxFrame(int handle, TEQxPacket& packet, TEByteVec& out) {
  TEQxFrame* pFrame = new (std::nothrow) TEQxFrame();
  LyrexAdapterAssert(pFrame != NULL, "处理网元返回的数据帧时，创建TEQxFrame失败，也许内存空间不足");
  if (pFrame == nullptr) return QX_NOTHING_TO_DELIVER;
  std::unique_ptr<TEQxFrame> owned(pFrame);
  TEQxFrame& frame = *pFrame;
  const int rc = frame.ReadFromStream(packet.m_DataVec);
  if (rc != 0) {
    LyrexAdapterTrace(3, "Error: Duruz read from stream : %d \n", rc);
    return rc;
  }
  const TEQxFrameHead& fh = frame.m_FrameHead;
  switch (fh.m_byFrameType) {
    case QX_FRAME_TYPE_LINKTEST:
      return 0;
    case QX_FRAME_TYPE_ACK: {
      m_Link.RemoveKeptPacket(handle, packet.m_PacketHead.m_ulSrc, fh.m_usPacketNo);
      const uint32_t ackNe = LyrexGetPrintNEQxAckCfg();
      if (ackNe != 0 && ackNe == packet.m_PacketHead.m_ulSrc) {
        TEByteVec wire;
        packet.m_PacketHead.AppendTo(wire);
        fh.AppendTo(wire);
        const size_t n = packet.m_PacketHead.m_usDataLen < QX_FRAME_HEAD_LEN
                             ? QX_PACKET_HEAD_LEN + packet.m_PacketHead.m_usDataLen
                             : QX_PACKET_HEAD_LEN + QX_FRAME_HEAD_LEN;
        TraceRecv(wire.data(), n);
      }
      return 0;
    }
    case QX_FRAME_TYPE_RESENDPKG:
      LyrexAdapterTrace(3, "Handle QX Duruz - Receive the QX_FRAME_TYPE_RESENDPKG...\n");
      m_Link.ResendPacket(handle, packet.m_PacketHead.m_ulSrc, fh.m_usPacketNo);
      return 0;
    case QX_FRAME_TYPE_RESEND_REQ:
      LyrexAdapterTrace(3, "Handle QX Duruz - Receive the QX_FRAME_TYPE_RESEND_REQ...\n");
      if (!m_Link.ResendFrame(handle, packet.m_PacketHead.m_ulSrc, fh.m_usPacketNo, fh.m_byFrameIndex))
        m_Link.SendInvalidFrame(handle, packet);
      return 0;
    case QX_FRAME_TYPE_DATA:
    case QX_FRAME_TYPE_COMPRESS_DATA:
    case QX_FRAME_TYPE_EQX_DATA0:
    case QX_FRAME_TYPE_EQX_DATA1:
      return Reassemble(handle, packet, owned, out);
    default:
      LyrexAdapterTrace(3, "Duruz type: %d  \n", fh.m_byFrameType);
      return QX_NOTHING_TO_DELIVER;
  }
}

int TEQxCommuInfo::Reassemble(int handle, TEQxPacket& packet, std::unique_ptr<TEQxFrame>& owned, TEByteVec& out) {
  TEQxFrame& frame = *owned;
  const TEQxFrameHead fh = frame.m_FrameHead;
  if (GetCommuProtType() == 3 &&
      fh.m_usChecksum != QxCalcChecksum(frame.m_DataVec.data(), static_cast<long>(frame.m_DataVec.size()))) {
    LyrexAdapterTrace(3, "Check sum err! \n");
    m_Link.SendReplyFrame(handle, packet.m_PacketHead, fh, QX_FRAME_TYPE_RESENDPKG);
    return 0;
  }
  if (fh.m_byFrameIndex >= fh.m_byFrameNum) {
    // Counted into a message it could never belong to, it would complete
    // that message with a frame missing.
    LyrexAdapterTrace(3, "Qx frame %u of %u frames of packet No.%hu from NE %#lx dropped\n",
                      static_cast<unsigned>(fh.m_byFrameIndex), static_cast<unsigned>(fh.m_byFrameNum), fh.m_usPacketNo,
                      static_cast<unsigned long>(packet.m_PacketHead.m_ulSrc));
    SecureWipe(frame.m_DataVec.data(), frame.m_DataVec.size());
    return 0;
  }
  bool complete = false;
  {
    ACE_Guard<ACE_Thread_Mutex> g(m_FrameLock);
    {
      TEQxPacketFrames*& slot = m_Partial[fh.m_usPacketNo];
      if (slot != nullptr && slot->m_byFrameNum != fh.m_byFrameNum) {
        // The number came round for another message while an earlier one
        // stayed incomplete: none of the earlier frames belong to this one.
        LyrexAdapterTrace(2,
                          "TEQxCommuInfo, NE %#lx: the partial message of packet No.%hu (%hu of %u frames) gives way "
                          "to a new message of %u frames",
                          static_cast<unsigned long>(m_ullNeId), fh.m_usPacketNo, slot->m_usFrameCount,
                          static_cast<unsigned>(slot->m_byFrameNum), static_cast<unsigned>(fh.m_byFrameNum));
        m_nPartialBytes -= std::min<size_t>(m_nPartialBytes, slot->m_ulTotalLen);
        delete slot;
        slot = nullptr;
      }
      if (slot == nullptr) {
        slot = new TEQxPacketFrames();
        slot->m_ullSeq = ++m_ullPartialSeq;
        slot->m_byFrameNum = fh.m_byFrameNum;
      }
      TEQxPacketFrames* pf = slot;
      {
        ACE_Guard<ACE_Thread_Mutex> fg(pf->m_Lock);
        if (pf->m_Frames.count(fh.m_byFrameIndex) == 0) {  // a repeated frame changes nothing
          const size_t bytes = frame.m_DataVec.size();
          pf->m_Frames[fh.m_byFrameIndex] = owned.release();
          pf->m_usFrameCount++;
          pf->m_ulTotalLen += static_cast<uint32_t>(bytes);
          m_nPartialBytes += bytes;
        }
        complete = pf->m_usFrameCount == fh.m_byFrameNum;
        if (complete) {
          out.clear();
          out.reserve(pf->m_ulTotalLen);
          for (const auto& f : pf->m_Frames)
            out.insert(out.end(), f.second->m_DataVec.begin(), f.second->m_DataVec.end());
          const bool compressed =
              pf->m_Frames.begin()->second->m_FrameHead.m_byFrameType == QX_FRAME_TYPE_COMPRESS_DATA;
          if (compressed) LyrexAdapter::UncompressData(out);
        }
      }
      if (complete) {
        if (!out.empty() && IsCompressDataTraced() && !IsMessageMasked(packet.m_PacketHead, fh, out))
          TraceCompressData(out.data(), static_cast<int>(out.size()), false);
        m_nPartialBytes -= std::min<size_t>(m_nPartialBytes, pf->m_ulTotalLen);
        delete pf;
        m_Partial.erase(fh.m_usPacketNo);
      } else {
        BoundPartialLocked(fh.m_usPacketNo);
      }
    }
  }
  if (!complete) return 0;
  if (fh.m_byAckFlag == QX_FRAME_ACK_REQUIRED)
    m_Link.SendReplyFrame(handle, packet.m_PacketHead, fh, QX_FRAME_TYPE_ACK);
  return 1;
}

bool TEQxCommuInfo::SendNERecyclePacket(bool& changed, int& handle) {
  if (!IsRecycleEnabled()) return true;
  changed = false;
  handle = -1;
  const int h = GetHandle();
  if (h < 0) {
    if (m_Link.IsSmpProcess()) {
      LyrexAdapterTrace(3, "Invalid handle, maybe smp is shutdown! ne : %lu \n", static_cast<unsigned long>(m_ullNeId));
    } else {
      LyrexAdapterTrace(3, "Invalid handle, maybe demo ne first commuinfo! ne : %lu \n",
                        static_cast<unsigned long>(m_ullNeId));
      return false;
    }
  }
  {
    ACE_Guard<ACE_Thread_Mutex> g(m_RecycleLock);
    ++m_nRecycleCount;
    if (m_nRecycleCount > LyrexAdapter::g_nNmRecycleTimeoutCount) {
      if (m_bReceivedSince || TELyrexProtocolMgr::Instance()->IsForceLoopback()) {
        m_bReceivedSince = false;
        LyrexAdapterTrace(2,
                          "TEQxCommuInfo::SendNERecyclePacket, bConnectChange=true, m_nRecycleCount=%d, "
                          "g_nNmRecycleTimeoutCount=%d, g_nNmRecycleTestTimeInterval=%d\n",
                          m_nRecycleCount, LyrexAdapter::g_nNmRecycleTimeoutCount,
                          LyrexAdapter::g_nNmRecycleTestTimeInterval);
        if (!m_Link.IsStopping()) {
          changed = true;
          handle = h;
        }
        return false;
      }
      m_bReceivedSince = false;
    }
  }
  TEQxPacketHead head;
  head.Init();
  head.FillPacketHead(static_cast<uint32_t>(m_ullNeId), PKG_TYPE_RECYCLE);
  head.SetPakcetPri(Priority());
  TEByteVec bytes;
  head.AppendTo(bytes);
  m_Link.WriteQxData(Key(m_ullNeId, h), bytes.data(), bytes.size());
  return true;
}

bool TEQxCommuInfo::SendNELinkPacket() {
  if (!IsLinkEnabled()) return true;
  const int h = GetHandle();
  if (h < 0) {
    LyrexAdapterTrace(3, "Invalid handle! maybe demo ne first commuinfo, ne : %lu \n",
                      static_cast<unsigned long>(m_ullNeId));
    return false;
  }
  TEQxPacketHead head;
  head.Init();
  head.FillPacketHead(static_cast<uint32_t>(m_ullNeId), PKG_TYPE_DATA);
  head.m_usDataLen = 4;
  head.SetPakcetPri(Priority());
  TEQxFrameHead fh;
  fh.Init();
  fh.m_byFrameType = QX_FRAME_TYPE_LINKTEST;
  TEByteVec bytes;
  head.AppendTo(bytes);
  fh.AppendTo(bytes);
  bytes.resize(QX_PACKET_HEAD_LEN + 4);  // only the first 4 bytes of the frame head
  m_Link.WriteQxData(Key(m_ullNeId, h), bytes.data(), bytes.size());
  return true;
}

uint32_t TEQxCommuInfo::SendNMIDPacket(uint16_t packetType, uint8_t wait) {
  if (LyrexAdapter::g_bNoApplyNMID) return 0;
  // Behind the connection of group 0 that serves every GNE (the SMP
  // peer's), or for the commu infos of that connection, no NMID is applied:
  // all count as applied.
  bool viaAny = m_ullGneId == kAnyTarget;
  if (!viaAny) {
    ZetoConnector* via = ZetoConnectorMgr::Instance()->FindExact(0, kAnyTarget);
    viaAny = via != nullptr;
    if (via != nullptr) ZetoConnectorMgr::Instance()->Release(via);
  }
  if (viaAny) {
    m_Link.MarkAllNmidApplied();
    return 0;
  }
  if (wait != 0) m_nNmidRetry = 0;
  // Only a GNE's own commu info in group 0 applies.
  if (m_ullGroupId != 0 || m_ullNeId != m_ullGneId) return 0;
  const int h = GetHandle();
  if (h < 0) {
    LyrexAdapterTrace(3,
                      "TEQxCommuInfo::SendNMIDPacket, Get Invalid handle! maybe demo ne first commuinfo, ne : %#lx \n",
                      static_cast<unsigned long>(m_ullNeId));
    return ZETO_ADAPTER_NO_CONNECTION;
  }
  if (GetCommuProtType() == 3) return 0;
  TEQxPacketHead head;
  head.Init();
  head.FillPacketHead(0, packetType);
  head.m_usDataLen = 1;
  head.SetPakcetPri(Priority());
  uint16_t nmid;
  {
    ACE_Guard<ACE_Thread_Mutex> g(m_SettingsLock);
    ++m_usNmid;
    if (m_usNmid > m_usNmidHigh) m_usNmid = m_usNmidLow;
    nmid = m_usNmid;
  }
  TEByteVec bytes;
  head.AppendTo(bytes);
  bytes.push_back(static_cast<unsigned char>(nmid & 0xFF));

  if (wait != 0) {
    m_NmidLock.acquire();
    m_bWaiting = true;
  }
  LyrexAdapterTrace(2, "Applying NMID for NE - %#lx, NMID:%d ...\n", static_cast<unsigned long>(m_ullNeId), nmid);
  const auto sentAt = zeto::GetClock().Now();
  const int rc = m_Link.WriteQxData(Key(m_ullGneId, h), bytes.data(), bytes.size());
  if (wait != 0 && rc == 0) {
    const auto deadline = sentAt + std::chrono::seconds(kNmidWaitSeconds);
    // A test clock wakes the waiter when it moves; the real clock by time.
    const int listener = zeto::AddClockListener([this] {
      ACE_Guard<ACE_Thread_Mutex> g(m_NmidLock);
      Signal();
    });
    while (!m_bNmidAnswered) {
      const auto now = zeto::GetClock().Now();
      if (now >= deadline) break;
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now);
      const auto slice = std::min(left + std::chrono::milliseconds(1), std::chrono::microseconds(100000));
      if (m_pSema != nullptr) {
        ACE_Time_Value until = ACE_OS::gettimeofday();
        until += ACE_Time_Value(0, static_cast<suseconds_t>(slice.count()));
        m_pSema->wait(&until);
      } else {  // no condition: the answer is looked for at each slice
        m_NmidLock.release();
        std::this_thread::sleep_for(slice);
        m_NmidLock.acquire();
      }
    }
    m_bWaiting = false;
    const bool answered = m_bNmidAnswered, valid = m_bNmidValid;
    m_NmidLock.release();
    zeto::RemoveClockListener(listener);
    if (!answered) {
      LyrexAdapterTrace(2, "Applying NMID for NE - %#lx failed, timeout.\n", static_cast<unsigned long>(m_ullNeId));
      if (RecordReasons()) TENECommuStateCheck::Instance()->AddApplyNMIDResult(m_ullNeId, COMMU_REASON_NMID_TIMEOUT);
      return QX_NMID_TIMEOUT;
    }
    if (!valid) {
      LyrexAdapterTrace(2, "Applying NMID for NE - %#lx failed, invalid NEID.\n",
                        static_cast<unsigned long>(m_ullNeId));
      if (RecordReasons()) TENECommuStateCheck::Instance()->AddApplyNMIDResult(m_ullNeId, COMMU_REASON_NMID_OTHER_NE);
      return QX_NMID_OTHER_NE;
    }
    return 0;
  }
  if (wait != 0) {
    m_bWaiting = false;
    m_NmidLock.release();
  }
  if (rc != 0) {
    LyrexAdapterTrace(2, "Applying NMID for NE - %#lx failed, return code is %d.\n",
                      static_cast<unsigned long>(m_ullNeId), rc);
    if (RecordReasons()) TENECommuStateCheck::Instance()->AddApplyNMIDResult(m_ullNeId, COMMU_REASON_NMID_WRITE_FAILED);
    return static_cast<uint32_t>(rc);
  }
  return 0;
}

void TEQxCommuInfo::RefreshFrame() {
  ACE_Guard<ACE_Thread_Mutex> g(m_FrameLock);
  for (auto it = m_Partial.begin(); it != m_Partial.end();) {
    TEQxPacketFrames* pf = it->second;
    int life;
    {
      ACE_Guard<ACE_Thread_Mutex> lg(pf->m_LifeLock);
      pf->m_nLife -= kFrameAgeStep;
      life = pf->m_nLife;
    }
    if (life > 0) {
      ++it;
      continue;
    }
    LyrexAdapterTrace(2,
                      "TEQxCommuInfo::RefreshFrame, delete old packet frame. ne phyID:%#lx(%lu-%lu), gne "
                      "phyID:%#lx, packet No.%hu, curr count:%hu",
                      static_cast<unsigned long>(m_ullNeId), static_cast<unsigned long>((m_ullNeId >> 16) & 0xFFFF),
                      static_cast<unsigned long>(m_ullNeId & 0xFFFF), static_cast<unsigned long>(m_ullGneId), it->first,
                      pf->m_usFrameCount);
    m_nPartialBytes -= std::min<size_t>(m_nPartialBytes, pf->m_ulTotalLen);
    delete pf;
    it = m_Partial.erase(it);
  }
}

void TEQxCommuInfo::BoundPartialLocked(uint16_t keep) {
  const size_t most = static_cast<size_t>(std::max(1, LyrexAdapter::g_nQxPartialMsgMax));
  const size_t mostBytes = static_cast<size_t>(std::max(256, LyrexAdapter::g_nQxPartialKBMax)) * 1024;
  while (m_Partial.size() > most || m_nPartialBytes > mostBytes) {
    auto oldest = m_Partial.end();
    for (auto it = m_Partial.begin(); it != m_Partial.end(); ++it)
      if (it->first != keep && (oldest == m_Partial.end() || it->second->m_ullSeq < oldest->second->m_ullSeq))
        oldest = it;
    if (oldest == m_Partial.end()) return;  // the message being received is all there is
    TEQxPacketFrames* pf = oldest->second;
    LyrexAdapterTrace(2,
                      "TEQxCommuInfo, NE %#lx via GNE %#lx holds %lu partial messages of %lu bytes (most %lu, %lu "
                      "bytes): the oldest, packet No.%hu with %hu frames, is dropped",
                      static_cast<unsigned long>(m_ullNeId), static_cast<unsigned long>(m_ullGneId),
                      static_cast<unsigned long>(m_Partial.size()), static_cast<unsigned long>(m_nPartialBytes),
                      static_cast<unsigned long>(most), static_cast<unsigned long>(mostBytes), oldest->first,
                      pf->m_usFrameCount);
    m_nPartialBytes -= std::min<size_t>(m_nPartialBytes, pf->m_ulTotalLen);
    delete pf;
    m_Partial.erase(oldest);
  }
}

size_t TEQxCommuInfo::GetPartialCount() {
  ACE_Guard<ACE_Thread_Mutex> g(m_FrameLock);
  return m_Partial.size();
}

size_t TEQxCommuInfo::GetPartialBytes() {
  ACE_Guard<ACE_Thread_Mutex> g(m_FrameLock);
  return m_nPartialBytes;
}
