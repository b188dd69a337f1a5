// NE MML: command texts to NEs, received packets routed to the NEs' MML
// objects, echo answers and NMID results.
#include "nemmladapter.h"

#include <ace/Guard_T.h>

#include <algorithm>
#include <atomic>

#include "lyrexadaptertrace.h"
#include "lyrexprotocolmgr.h"
#include "qxpacket.h"
#include "tenecommustatecheck.h"
#include "securec.h"

namespace {

std::atomic<TENeMmlProtocolAdapter*> g_mml{nullptr};

bool AlarmsOn() {
  JudgeIfOpenOptimization* j = JudgeIfOpenOptimization::Instance();
  return j != nullptr && j->JudgeOpenAlarmCheck();
}

}  // namespace

// Made on first use and dropped without a lock. SMP receive threads of
// several NEs may make the first call at once: the first adapter stored is
// the one, a later racer deletes its own (the adapter registers nowhere).
TENeMmlProtocolAdapter* TENeMmlProtocolAdapter::Instance() {
  TENeMmlProtocolAdapter* a = g_mml.load();
  if (a != nullptr) return a;
  auto* made = new TENeMmlProtocolAdapter();
  if (g_mml.compare_exchange_strong(a, made)) return made;
  delete made;
  return a;
}

TENeMmlProtocolAdapter* TENeMmlProtocolAdapter::Existing() { return g_mml.load(); }

void TENeMmlProtocolAdapter::Destroy() { delete g_mml.exchange(nullptr); }

int TENeMmlProtocolAdapter::SendMessage(int handle, unsigned long neId, std::string& text) {
  TEQxPacketHead head{};
  head.m_ulDest = static_cast<uint32_t>(neId);
  head.m_usType = 3;
  head.m_usDataLen = static_cast<uint16_t>(text.size());
  TEByteVec bytes;
  head.AppendTo(bytes);
  bytes.insert(bytes.end(), text.begin(), text.end());
  KeyInfoForHandle key{5, static_cast<uint32_t>(neId),
                       static_cast<uint32_t>(TELyrexProtocolMgr::Instance()->GetGneIdByNeId(neId)),
                       static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(handle)};
  const int r = HandleSendMessage(&key, bytes.data(), static_cast<unsigned long>(bytes.size()));
  SecureWipe(bytes.data(), bytes.size(), 0);
  return r;
}

int TENeMmlProtocolAdapter::SendEcho(int handle, const TEQxPacket& packet) {
  TEQxPacketHead head = packet.m_PacketHead;
  head.m_ulDest = head.m_ulSrc;
  head.m_ulSrc = 0;
  TEByteVec bytes;
  head.AppendTo(bytes);
  KeyInfoForHandle key{5, head.m_ulDest, 0, static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(handle)};
  return HandleSendMessage(&key, bytes.data(), static_cast<unsigned long>(bytes.size()));
}

int TENeMmlProtocolAdapter::CheckMessageValid(int handle, std::vector<unsigned char>& bytes) {
  if (bytes.size() < QX_PACKET_HEAD_LEN) return -2;
  TEQxPacketHead head{};
  const int hr = head.ReadFromStream(bytes);
  if (hr < 0) {
    LyrexAdapterPrint("Get packet head error : %d \n", hr);
    return hr;
  }
  const size_t length = static_cast<size_t>((head.m_usDataLen + QX_PACKET_HEAD_LEN) % 65536);
  if (bytes.size() < length) return 0;
  KeyInfoForHandle key{5, head.m_ulSrc, head.m_ulDest, static_cast<uint32_t>(length), static_cast<uint32_t>(handle)};
  if (HandleReceiveMessage(&key, bytes) == 0) return static_cast<int>(length);
  TEQxPacket packet;
  if (packet.ReadFromStream(bytes) < 0) {
    LyrexAdapterPrint(" Packet error! \n");
    return -5;
  }
  const uint16_t type = packet.m_PacketHead.m_usType;
  if (type == 1) {
    SendEcho(handle, packet);
    return static_cast<int>(length);
  }
  if (type == 0 || type == 103) {
    ACE_Guard<ACE_Thread_Mutex> g(m_ListLock);
    const uint32_t src = packet.m_PacketHead.m_ulSrc;
    auto it = std::find_if(m_Infos.begin(), m_Infos.end(), [src](TENeMmlCommuInfo* i) {
      return i != nullptr && (i->GetNeId() & 0xFFFFFFu) == (src & 0xFFFFFFu);
    });
    if (it == m_Infos.end())
      LyrexAdapterPrint("Ne %#x NeMmlInfo not exist!\n", src);
    else
      (*it)->HandleNeMmlPacket(handle, packet);
    return static_cast<int>(length);
  }
  LyrexAdapterPrint(" Packet type  : %#x \n", type);
  return -5;
}

void TENeMmlProtocolAdapter::RegisterDownInfo(TENeMmlCommuInfo* info) {
  ACE_Guard<ACE_Thread_Mutex> g(m_ListLock);
  m_Infos.push_back(info);
}

void TENeMmlProtocolAdapter::UnregisterDownInfo(TENeMmlCommuInfo* info) {
  if (info == nullptr)
    LyrexAdapterAssertReport(__FILE__, __LINE__, "pDownInfo != NULL", "注销TENeMmlCommuInfo时,传入了空指针");
  ACE_Guard<ACE_Thread_Mutex> g(m_ListLock);
  const size_t before = m_Infos.size();
  m_Infos.remove(info);
  // Only a listed object is deleted: deleting an unlisted one would free an
  // object its owner still holds (or one already freed).
  if (info != nullptr && m_Infos.size() != before) delete info;
}

void TENeMmlProtocolAdapter::HandleTimeout() {
  ACE_Guard<ACE_Thread_Mutex> g(m_ListLock);
  std::vector<bool> over;
  for (TENeMmlCommuInfo* i : m_Infos) over.push_back(i != nullptr && i->IsNeMmlHandlerOver());
}

size_t TENeMmlProtocolAdapter::DownInfoCount() {
  ACE_Guard<ACE_Thread_Mutex> g(m_ListLock);
  return m_Infos.size();
}

bool TENeMmlCommuInfo::IsNmidPending() {
  ACE_Guard<ACE_Thread_Mutex> g(m_Lock);
  return m_bNmidPending;
}

int TENeMmlCommuInfo::HandleNeMmlPacket(int handle, TEQxPacket& packet) {
  const uint16_t type = packet.m_PacketHead.m_usType;
  switch (type) {
    case 0:
      return HandleNeMmlFrame(handle, packet);
    case 1:
      TENeMmlProtocolAdapter::Instance()->SendEcho(handle, packet);
      return 0;
    case 2:
    case 100:
      return 0;
    case 103: {
      const TEByteVec& d = packet.m_DataVec;
      if (d.size() < 4) {
        LyrexAdapterPrint(" Require NMID answer without a result code, NE %#lx\n",
                          static_cast<unsigned long>(m_ullNeId));
        return -5;
      }
      const uint32_t code = (uint32_t(d[0]) << 24) | (uint32_t(d[1]) << 16) | (uint32_t(d[2]) << 8) | d[3];
      if (code == 0) {
        ACE_Guard<ACE_Thread_Mutex> g(m_Lock);
        m_bNmidPending = false;
        return 0;
      }
      if (code <= 4) {
        SendNMIDPacket(handle, 101);
        if (AlarmsOn()) TENECommuStateCheck::Instance()->AddApplyNMIDResult(m_ullNeId, code);
        return 0;
      }
      LyrexAdapterPrint(" Require NMID ret : %ld \n", static_cast<long>(code));
      if (AlarmsOn()) TENECommuStateCheck::Instance()->AddApplyNMIDResult(m_ullNeId, 5);
      return -5;
    }
    default:
      LyrexAdapterPrint("Ne mml Packet type: %d \n", type);
      return -5;
  }
}
