// The Qx link layer manager: sending messages to NEs and the receive path of
// GNE connections.
#include <ace/Guard_T.h>

#include <algorithm>
#include <utility>

#include "ZetoConnector.h"
#include "ZetoProcess.h"
#include "lyrexadapter_module.h"
#include "lyrexadapterpublic.h"
#include "lyrexadaptertrace.h"
#include "lyrexprotocolmgr.h"
#include "plqpadapter.h"
#include "qx5adapter.h"
#include "qxframing.h"
#include "securec.h"
#include "tesmpcontrolprotocol.h"

namespace {

// The trace direction constants are passed to Trace as its type, so hex dumps of outgoing and
// incoming bytes can be told apart.
constexpr int kTraceSend = 1;
constexpr int kTraceRecv = 2;
// A message handler returns this code for a message that came over a connection other than its
// own; DeliverMessage then leaves out the hex dump.
constexpr uint32_t kForeignConnection = 0x41018020;

void Trace(const unsigned char* data, size_t length, int type) {
  LyrexAdapter::TraceHexData(reinterpret_cast<const char*>(data), static_cast<int>(length), type, 0);
}

// Without a commu manager proxy the answer is false, so messages go out uncompressed rather than
// in a form the NE may not read.
bool NeTakesCompressed(uint64_t neId) {
  TELyrexCommuMgrProxy* proxy = TELyrexCommuMgrProxy::Instance();
  return proxy != nullptr && proxy->IsNeSupportCompress(static_cast<unsigned long>(neId));
}

// Writes the packet number into every frame of a framed message.
void NumberFrames(TEByteVec& framed, uint16_t packetNo) {
  // QxFrameMessage runs before a packet number is drawn, so the number is patched in afterwards.
  // Each step reads the big-endian length at bytes 10 and 11 of a packet head and jumps over head
  // and data: bytes 0x01 0x2C give 300, so the next head starts QX_PACKET_HEAD_LEN + 300 further
  // on. The number goes, high byte first, into bytes 2 and 3 behind each head. The loop condition
  // keeps both the length bytes and the number bytes inside the buffer.
  size_t at = 0;
  while (at + QX_PACKET_HEAD_LEN + 4 <= framed.size()) {
    const size_t len = (size_t(framed[at + 10]) << 8) | framed[at + 11];
    framed[at + QX_PACKET_HEAD_LEN + 2] = static_cast<unsigned char>(packetNo >> 8);
    framed[at + QX_PACKET_HEAD_LEN + 3] = static_cast<unsigned char>(packetNo & 0xFF);
    at += QX_PACKET_HEAD_LEN + len;
  }
}

// Qx5 by the first message byte; 10 and 7 only in the processes that use
// them for Qx5.
bool IsQx5Message(const TEByteVec& message) {
  if (message.empty()) return false;
  const unsigned char v = message[0];
  if (v == 8 || v == 5) return true;
  if (v == 10 || v == 7) {
    // Only the low 16 bits of the process id are compared, so whatever the upper half holds does
    // not change the choice.
    const unsigned proc = ZetoGetProcId() & 0xFFFFu;
    return proc == 4071 || proc == 178;
  }
  return false;
}

}  // namespace

int TELyrexProtocolMgrImpl_::WriteQxData(const KeyInfoForHandle& key, const unsigned char* data, size_t length) {
  // HandleSendMessage takes a pointer to a non-const key, so it is given a local copy and the
  // caller's key stays untouched.
  KeyInfoForHandle k = key;
  return TEQx5ProtocolAdapter::Instance()->HandleSendMessage(&k, data, static_cast<unsigned long>(length));
}

int TELyrexProtocolMgrImpl_::WriteKey(uint32_t ne, int handle, const unsigned char* data, size_t length) {
  // The key pairs the NE with the GNE it is registered behind at the moment of the write; the
  // handle, not that GNE, comes from the caller.
  const KeyInfoForHandle key{3, ne, static_cast<uint32_t>(GetGneIdByNeId(ne)), 0, static_cast<uint32_t>(handle)};
  return WriteQxData(key, data, length);
}

// Frames a message, draws a packet number, writes the frames through WriteKey and keeps them for a
// later resend. The result is a framing error, ZETO_ADAPTER_NO_CONNECTION or the result of the
// write. A null data pointer is accepted only together with length 0.
uint32_t TELyrexProtocolMgrImpl_::SendMessage(uint32_t handle, const unsigned char* data, uint64_t length, uint64_t neId,
                                         uint8_t priority) {
  if (data == nullptr && length != 0) return static_cast<uint32_t>(QX_PACKET_OVERFLOW);
  // Stays -1 when the handle has no connector. Framing still runs in that case, so a framing error
  // is reported ahead of the missing connection.
  int protType = -1;
  ZetoConnectorMgr* conns = ZetoConnectorMgr::Instance();
  if (ZetoConnector* c = conns->Find(static_cast<int>(handle))) {
    protType = c->GetCommuProtType();
    // The connector is released as soon as its protocol type is copied; nothing below holds on to
    // it.
    conns->Release(c);
  }
  TEQxFrameOptions options;
  options.m_ulNeId = static_cast<uint32_t>(neId);
  options.m_byPriority = priority;
  options.m_nCompressLimit = LyrexAdapter::g_nQxDataCompressLimitLen;
  // A limit of 0 turns compression off. With a limit of 1000, a message of 999 bytes goes
  // uncompressed without the NE being asked, while one of 1000 bytes is compressible if the NE
  // supports it.
  options.m_bNeTakesCompressed = options.m_nCompressLimit != 0 &&
                                 length >= static_cast<uint64_t>(options.m_nCompressLimit) && NeTakesCompressed(neId);
  // Frames carry a checksum only over connections of protocol type 3; an unknown connection (-1)
  // therefore counts as one without.
  options.m_bChecksum = protType == 3;
  TEByteVec framed;
  bool compressed = false;
  const int rc = QxFrameMessage(data, static_cast<size_t>(length), options, framed, &compressed);
  if (rc != 0) return static_cast<uint32_t>(rc);
  // Once compressed, the framed bytes no longer show the message, so the dump takes the caller's
  // original data.
  if (compressed) {
    LyrexAdapterTrace(1, " ------- Uncompress -------");
    LyrexAdapterTrace(1, "NE Information:handle %#x,NE %#lx,GNE %#lx \n", handle, static_cast<unsigned long>(neId),
                      static_cast<unsigned long>(GetGneIdByNeId(neId)));
    Trace(data, static_cast<size_t>(length), kTraceSend);
  }
  uint16_t packetNo;
  {
    // The lock covers just the draw, so two senders cannot take the same number, and neither waits
    // for the other's write. The number has 16 bits, so it comes round again after 65536 messages.
    ACE_Guard<ACE_Thread_Mutex> g(m_PacketNoLock);
    packetNo = m_usPacketNo++;
  }
  if (protType < 0) {
    LyrexAdapterTrace(3, "TELyrexProtocolMgrImpl_::SendMessage , cannot find ZetoConnector by hanle %#x \n", handle);
    return ZETO_ADAPTER_NO_CONNECTION;
  }
  NumberFrames(framed, packetNo);
  // The write has to come before Keep, because the buffer is moved into the kept store there and
  // framed may be empty afterwards.
  const int written = WriteKey(static_cast<uint32_t>(neId), static_cast<int>(handle), framed.data(), framed.size());
  // The kept copy is the framed buffer itself, wiped when it is let go.
  m_pKept->Keep(packetNo, static_cast<int>(handle), static_cast<uint32_t>(neId), std::move(framed));
  // A lost write is the caller's to know: it does not wait for an answer
  // that cannot come.
  return static_cast<uint32_t>(written);
}

// Takes one packet from the front of buf and routes it: first to a receive handler, then by its
// content to the EQX handler, the PLQP adapter or DeliverMessage. On most paths the result is the
// length of the packet, also when nothing could be delivered, which tells the caller how many
// bytes were dealt with. Protocols other than 2 and 3 are refused before any byte is read.
int32_t TELyrexProtocolMgrImpl_::HandleRecvData(int handle, const TEByteVec& buf, uint64_t protocol) {
  if (protocol != 2 && protocol != 3) return QX_UNSUPPORTED_PROTOCOL;
  if (buf.size() < QX_PACKET_HEAD_LEN) return QX_SHORT_BUFFER;
  TEQxPacketHead head;
  const int hr = head.ReadFromStream(buf);
  if (hr != 0) {
    LyrexAdapterTrace(3, "Get packet head error : %d \n", hr);
    return hr;
  }
  const int total = QxPacketLength(buf);
  // Zero and negative lengths go straight back to the caller; below this line total is positive
  // and can be used as a size.
  if (total <= 0) return total;
  // The packet's own bytes: buf may hold more behind it.
  const unsigned char* packetData = buf.data();
  const size_t packetLen = static_cast<size_t>(total);
  TEQx5ProtocolAdapter* adapter = TEQx5ProtocolAdapter::Instance();
  {
    // The packet is offered to a receive handler as a writable copy.
    TEByteVec packetBytes(buf.begin(), buf.begin() + total);
    KeyInfoForHandle key{3, head.m_ulSrc, head.m_ulDest, static_cast<uint32_t>(total), static_cast<uint32_t>(handle)};
    // A result of 0 means a receive handler has taken the packet, so none of the routing below
    // runs for it.
    if (adapter->HandleReceiveMessage(&key, packetBytes) == 0) return total;
  }

  TEQxPacket packet;
  const int pr = packet.ReadFromStream(buf);
  if (pr < 0) {
    Trace(packetData, std::min(packetLen, buf.size()), kTraceRecv);
    LyrexAdapterTrace(3, "Packet error, Packet.ReadFromStream Return %d\n", pr);
    return QX_PACKET_OVERFLOW;
  }
  const TEByteVec& pd = packet.m_DataVec;

  // EQX traffic.
  if (pd.size() >= 2 && (pd[1] == 0x30 || pd[1] == 0x31 || pd[1] == 0xB1)) {
    if (IsPrintEQXLog()) Trace(packetData, packetLen, kTraceRecv);
    LyrexAdapterTrace(3, "Deal EQX data from NE BufVec.size = %lu!\n", static_cast<unsigned long>(buf.size()));
    EqxDataHandler* eqx = m_pEqxHandler.load();
    // Without an EQX handler the packet still counts as consumed, so the data behind it in buf can
    // be reached.
    if (eqx == nullptr) return total;
    TEQxFrame frame;
    const int fr = frame.ReadFromStream(pd);
    // Only a readable frame that is part of a multi-frame message and has type 0x31 goes on to be
    // joined; masking the top bit lets 0xB1 pass too, as 0xB1 & 0x7F is 0x31. Everything else is
    // handed over as the raw packet.
    if (fr != 0 || frame.m_FrameHead.m_byFrameNum <= 1 || (frame.m_FrameHead.m_byFrameType & 0x7F) != 0x31) {
      // UnwrapMessage marks data as received for the packets it handles. This path bypasses it, so
      // type 0x30 packets set the mark here.
      if (pd[1] == 0x30) SetRecvDataFlag(handle, packet.m_PacketHead);
      const TEByteVec packetBytes(buf.begin(), buf.begin() + total);
      eqx->HandleEqxData(packetBytes, packetLen);
      return total;
    }
    LyrexAdapterTrace(1, "qxFrame.m_FrameHead.m_byFrameNum : %d, bufsize: %d\n", frame.m_FrameHead.m_byFrameNum,
                      static_cast<int>(buf.size()));
    Trace(packetData, packetLen, kTraceRecv);
    TEByteVec data;
    const int ur = UnwrapMessage(handle, packet, data);
    // The message is not ready for delivery yet, for instance because more frames are awaited; the
    // packet itself is consumed.
    if (ur == QX_NOTHING_TO_DELIVER) return total;
    if (ur < 0) LyrexAdapterTrace(3, "Unwrap error! packetTypeEQX or packetTypeSNMP UnwrapMessage Return %d\n", ur);
    if (!data.empty()) {
      // The EQX handler expects a packet with its heads, so the joined data gets copies of this
      // packet's two heads with new lengths. For 1000 joined bytes the frame head says 1000 and
      // the packet head 1000 + QX_FRAME_HEAD_LEN. The checksum is cleared because the received one
      // belongs to a single frame, not to the joined data.
      TEQxPacketHead ph = packet.m_PacketHead;
      ph.m_usDataLen = static_cast<uint16_t>(data.size() + QX_FRAME_HEAD_LEN);
      TEQxFrameHead fh = frame.m_FrameHead;
      fh.m_usDataLen = static_cast<uint16_t>(data.size());
      fh.m_usChecksum = 0;
      TEByteVec whole;
      ph.AppendTo(whole);
      fh.AppendTo(whole);
      whole.insert(whole.end(), data.begin(), data.end());
      eqx->HandleEqxData(whole, whole.size());
    }
    return total;
  }

  // PLQP traffic.
  if (pd.size() >= 4 && std::equal(pd.begin(), pd.begin() + 4, "@SBS")) {
    if (IsPrintPLQPLog()) Trace(packetData, packetLen, kTraceRecv);
    LyrexAdapterTrace(3, "Deal PLQP data from NE BufVec.size = %lu!\n", static_cast<unsigned long>(buf.size()));
    TEByteVec plqp(buf.begin(), buf.begin() + total);
    // Here the adapter's own result is returned, not the packet length as on the other delivery
    // paths.
    return TEPLQPProtocolAdapter::Instance()->CheckMessageValid(handle, plqp, static_cast<int>(plqp.size()));
  }

  // A Qx message packet.
  TEByteVec message;
  const int ur = UnwrapMessage(handle, packet, message);
  if (ur == QX_NOTHING_TO_DELIVER) return total;
  if (ur < 0) LyrexAdapterTrace(3, "Unwrap error! UnwrapMessage Return %d\n", ur);
  if (message.empty()) return total;
  DeliverMessage(handle, packet, packetData, packetLen, message);
  return total;
}

void TELyrexProtocolMgrImpl_::DeliverMessage(int handle, const TEQxPacket& packet, const unsigned char* received,
                                        size_t receivedLen, TEByteVec& message) {
  // The heads and the message as received, for the dump after the handler
  // (which may change the message); built only when dumps are written.
  TEByteVec traceCopy;
  if (LyrexAdapter::IsHexDataTraced()) {
    // The dump starts with the first 26 received bytes; a shorter packet contributes no head
    // bytes, and the copy then holds the message alone.
    if (receivedLen > 25) traceCopy.assign(received, received + 26);
    traceCopy.insert(traceCopy.end(), message.begin(), message.end());
  }
  const bool qx5 = IsQx5Message(message);
  int rc = 0;
  // The handler pointer is loaded once, so the null test and the call work on the same value even
  // if another thread replaces it in between.
  TEQxMessageHandler* handler = m_pMsgHandler.load();
  if (handler == nullptr) {
    LyrexAdapterTrace(3, "No Qx message handler: a Qx%d message of NE %#lx is dropped\n", qx5 ? 5 : 4,
                      static_cast<unsigned long>(packet.m_PacketHead.m_ulSrc));
  } else {
    rc = handler->HandleQxMessageTo(handle, packet.m_PacketHead.m_ulSrc, packet.m_PacketHead.m_ulDest, qx5, message);
  }
  if (static_cast<uint32_t>(rc) != kForeignConnection && !traceCopy.empty())
    Trace(traceCopy.data(), traceCopy.size(), kTraceRecv);
  // The copy holds message content, so it is wiped before its memory is given back.
  SecureWipe(traceCopy.data(), traceCopy.size(), 0);
}

// Finds the commu info that belongs to the packet's NE, group and GNE, creates it if needed, and
// lets it process the packet into data. QX_NOTHING_TO_DELIVER tells the caller that the packet was
// dealt with but yields no message now.
int32_t TELyrexProtocolMgrImpl_::UnwrapMessage(int handle, TEQxPacket& packet, TEByteVec& data) {
  ZetoConnectorMgr* conns = ZetoConnectorMgr::Instance();
  ZetoConnector* conn = conns->Find(handle);
  if (conn == nullptr) {
    LyrexAdapterTrace(3, "TELyrexProtocolMgrImpl_::UnwrapMessage , cannot find ZetoConnectorImpl by hanle %#x \n",
                      handle);
    return ZETO_ADAPTER_NO_CONNECTION;
  }
  const uint64_t group = conn->GetGroupID();
  uint64_t gne = conn->GetTargetID();
  conns->Release(conn);
  // Through SMP one connection carries every GNE behind the peer: the packet
  // names its GNE in the low 24 bits of the destination, else the NE's
  // registered GNE. Packets of a direct GNE connection belong to its GNE.
  if (group == 0 && gne == 0xFFFFFFFFu && LyrexIsSmpProcess()) {
    // For example a destination of 0x05091234 names GNE 0x091234, while 0x05000000 leaves 0 after
    // the mask and falls back to the registered GNE.
    gne = packet.m_PacketHead.m_ulDest & 0xFFFFFFu;
    if (gne == 0) gne = GetGneIdByNeId(packet.m_PacketHead.m_ulSrc);
  }
  const TECommuInfoKey key(packet.m_PacketHead.m_ulSrc, group, gne);
  TEQxCommuInfo* c = nullptr;
  bool created = false;
  {
    // Lookup, creation and the bookkeeping of unregistered NEs share one lock, so two threads
    // receiving first packets of the same NE do not both create an entry.
    ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
    c = FindOrCreate(key, created);
    if (c == nullptr) return static_cast<int32_t>(QX_NO_MEMORY_COMMU);
    if (created) {
      LyrexAdapterTrace(3, "Warning,GroupID = %lu,Ne %#lx CommuInfo not exist!CommuInfo = %p \n",
                        static_cast<unsigned long>(group), static_cast<unsigned long>(key.m_ullNeId), c);
      // Any NE id a GNE names gets one: those the host did not register
      // are bounded in number and age.
      if (m_AllCommuNeMap.count(key.m_ullNeId) == 0) NoteUnregisteredLocked(key);
    } else {
      TouchUnregisteredLocked(key);
    }
  }
  // Only the call that created the entry applies for the NM ID, and it does so after m_CommuLock
  // is released, so sending does not hold up other receivers.
  if (created) c->SendNMIDPacket(PKG_TYPE_APPLY_NMID, 0);
  c->SetDataReceived();
  const int rc = c->HandleQxPacket(handle, packet, data);
  // Gives up the reference that kept c usable outside the lock; c must not be touched after this
  // line.
  DropCommuRef(c);
  bool event = false;
  {
    ACE_Guard<ACE_Thread_Mutex> g(m_NmidEventLock);
    // Reading and clearing the flag under one lock lets a single thread act on each event;
    // MarkAllNmidApplied then runs without that lock.
    event = m_bNmidEvent;
    m_bNmidEvent = false;
  }
  if (event) MarkAllNmidApplied();
  return rc;
}

// Marks an existing commu info as having received data. Unlike UnwrapMessage it never creates one:
// an NE without an entry is passed over.
void TELyrexProtocolMgrImpl_::SetRecvDataFlag(int handle, const TEQxPacketHead& head) {
  ZetoConnectorMgr* conns = ZetoConnectorMgr::Instance();
  ZetoConnector* conn = conns->Find(handle);
  if (conn == nullptr) {
    LyrexAdapterTrace(3, "TELyrexProtocolMgrImpl_::SetRecvDataFlag , cannot find ZetoConnectorImpl by hanle %#x \n",
                      handle);
    return;
  }
  const TECommuInfoKey key(head.m_ulSrc, conn->GetGroupID(), conn->GetTargetID());
  conns->Release(conn);
  // The lock is taken only after the connector is released, and it stays held during
  // SetDataReceived so the entry cannot be removed from the map meanwhile.
  ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
  auto it = m_CommuMap.find(key);
  if (it != m_CommuMap.end() && it->second != nullptr) it->second->SetDataReceived();
}

void TELyrexProtocolMgrImpl_::SendReplyFrame(int handle, const TEQxPacketHead& packet, const TEQxFrameHead& frame,
                                        uint8_t frameType) {
  const TEByteVec bytes = QxReplyFrame(packet, frame, frameType);
  WriteKey(packet.m_ulSrc, handle, bytes.data(), bytes.size());
}

// The kept copy is found by packet number, handle and NE together, since a packet number alone
// repeats once the 16-bit counter has wrapped.
void TELyrexProtocolMgrImpl_::ResendPacket(int handle, uint32_t neId, uint16_t packetNo) {
  m_pKept->ResendPacket(packetNo, handle, neId);
}

bool TELyrexProtocolMgrImpl_::ResendFrame(int handle, uint32_t neId, uint16_t packetNo, uint8_t frameIndex) {
  return m_pKept->ResendFrame(packetNo, frameIndex, handle, neId);
}

void TELyrexProtocolMgrImpl_::RemoveKeptPacket(int handle, uint32_t neId, uint16_t packetNo) {
  m_pKept->Remove(packetNo, handle, neId);
}

// The answer goes back to the asking NE over the connection the request came
// in on, as the other answers to a received frame do: another connection of
// the NE, or that of the GNE the NE is registered behind, is not the asker's.
void TELyrexProtocolMgrImpl_::SendInvalidFrame(int handle, const TEQxPacket& request) {
  TEQxFrame frame;
  // The answer is built from the request's frame head, so a request whose frame cannot be read
  // gets no answer, only a trace.
  const int rc = frame.ReadFromStream(request.m_DataVec);
  if (rc != 0) {
    LyrexAdapterTrace(3, "TELyrexProtocolMgrImpl_::SendInvalidFrame, ReadFromStream failed, Return = %d.\n", rc);
    return;
  }
  const TEByteVec bytes = QxInvalidFrame(request.m_PacketHead, frame.m_FrameHead);
  WriteKey(request.m_PacketHead.m_ulSrc, handle, bytes.data(), bytes.size());
}
