// The protocol adapter base: message handlers and the NE ids of buffers.
#include "teprotocoladapter.h"

#include <ace/Guard_T.h>

#include <cstring>
#include <string>

#include "LyrexAppProxy4Zeto.h"
#include "TEAsyncIOMgr.h"
#include "VUDOTrace.h"
#include "lyrexadaptertrace.h"
#include "qxpacket.h"
#include "securec.h"
#include "tl1data.h"
#include "tl1parserbase.h"
#include "tl1protocolimpl.h"
#include "tl1tool.h"

namespace {

bool ReadQxHead(const std::vector<unsigned char>& buf, TEQxPacketHead& head) {
  const int rc = head.ReadFromStream(buf);
  if (rc != 0) {
    LyrexAdapterTrace(3, "TELyrexMsgReceiveHandler::GetNEIDFromBuff Get packet head error : %d \n", rc);
    return false;
  }
  return true;
}

uint64_t FromBuff(uint32_t protocolType, const std::vector<unsigned char>& buf, bool send) {
  switch (protocolType) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
      return send ? TELyrexMsghandler::GetNEIDQxSendBuff(buf) : TELyrexMsghandler::GetNEIDQxRecvBuff(buf);
    case 10:
      return TELyrexMsghandler::GetNEIDTL1Buff(buf);
    default:
      LyrexAdapterTrace(3, "TELyrexMsgReceiveHandler::GetNEIDFromBuff failed protocolid = %d",
                        static_cast<int>(protocolType));
      return 0;
  }
}

}  // namespace

uint64_t TELyrexMsghandler::GetNEIDQxSendBuff(const std::vector<unsigned char>& buf) {
  TEQxPacketHead head;
  return ReadQxHead(buf, head) ? head.m_ulDest : 0;
}

uint64_t TELyrexMsghandler::GetNEIDQxRecvBuff(const std::vector<unsigned char>& buf) {
  TEQxPacketHead head;
  return ReadQxHead(buf, head) ? head.m_ulSrc : 0;
}

uint64_t TELyrexMsghandler::GetNEIDTL1Buff(const std::vector<unsigned char>& buf) {
  ZetoTL1FrameHead head;
  const int len = head.readFromStream(buf);
  if (len <= static_cast<int>(ZetoTL1FrameHead::kMinLength) || static_cast<size_t>(len) > buf.size()) return 0;
  // The body, as a zero-ended text.
  const size_t bodyLen = static_cast<size_t>(len) - ZetoTL1FrameHead::kMinLength;
  std::vector<char> text(bodyLen + 1, '\0');
  if (memcpy_s(text.data(), text.size(), buf.data() + ZetoTL1FrameHead::kMinLength, bodyLen) != EOK)
    VUDO_util::GetDefaultDebugInterface()->Trace(3, "file:%s:%d,%s", "teprotocoladapter", 317,
                                                 "TE_CHECK_SECUREC_RET: memcpy_s(TL1 body) != EOK");
  const std::string original(text.data());
  ZetoTL1Data record;
  if (!ZetoTL1Parser::Instance()->parse(text.data(), record)) {
    // Texts that carry passwords are not shown.
    LyrexAdapterTrace(3, "TELyrexMsgReceiveHandler::GetNEIDFromBuff Can't parse the TL1 string:\n\t%s",
                      ZetoTL1LogText(original.c_str()).c_str());
    return 0;
  }
  std::string name;
  record.getData(TL1_KEY_TID, name);
  unsigned long ne = 0;
  LyrexAppProxy4Zeto* proxy = LyrexAppProxy4Zeto::Instance();
  if (proxy == nullptr || !proxy->GetNENeid(name.c_str(), ne)) {
    LyrexAdapterTrace(3, "Can't get neid by NE name from Murlo,name is %s\n", name.c_str());
    return 0;
  }
  return ne;
}

uint64_t TELyrexMsgReceiveHandler::GetNEIDFromRecvBuff(uint32_t protocolType, const std::vector<unsigned char>& buf) {
  return FromBuff(protocolType, buf, false);
}

uint64_t TELyrexMsgSendHandler::GetNEIDFromSendBuff(uint32_t protocolType, const std::vector<unsigned char>& buf) {
  return FromBuff(protocolType, buf, true);
}

void TEProtocolAdapter::RegMessageReceiveHandler(TELyrexMsgReceiveHandler* handler) {
  if (handler == nullptr) {
    LyrexAdapterTrace(3, "TEProtocolAdapter::RegMessageReceiveHandler pRcvHandler is NULL!");
    return;
  }
  ACE_Guard<ACE_Thread_Mutex> g(m_HandlerLock);
  m_RecvHandlers.insert(handler);
}

void TEProtocolAdapter::UnRegMessageReceiveHandler(TELyrexMsgReceiveHandler* handler) {
  if (handler == nullptr) {
    LyrexAdapterTrace(3, "TEProtocolAdapter::UnRegMessageReceiveHandler pRcvHandler is NULL!");
    return;
  }
  ACE_Guard<ACE_Thread_Mutex> g(m_HandlerLock);
  m_RecvHandlers.erase(handler);
}

void TEProtocolAdapter::RegMessageSendHandler(TELyrexMsgSendHandler* handler) {
  if (handler == nullptr) {
    LyrexAdapterTrace(3, "TEProtocolAdapter::RegMessageSendHandler pSendHandler is NULL!");
    return;
  }
  ACE_Guard<ACE_Thread_Mutex> g(m_HandlerLock);
  m_SendHandlers.insert(handler);
}

void TEProtocolAdapter::UnRegMessageSendHandler(TELyrexMsgSendHandler* handler) {
  if (handler == nullptr) {
    LyrexAdapterTrace(3, "TEProtocolAdapter::UnRegMessageSendHandler pSendHandler is NULL!");
    return;
  }
  ACE_Guard<ACE_Thread_Mutex> g(m_HandlerLock);
  m_SendHandlers.erase(handler);
}

int TEProtocolAdapter::HandleReceiveMessage(KeyInfoForHandle* key, std::vector<unsigned char>& buf) {
  TELyrexMsgReceiveHandler* first = nullptr;
  {
    ACE_Guard<ACE_Thread_Mutex> g(m_HandlerLock);
    if (m_RecvHandlers.empty()) return -1;
    first = *m_RecvHandlers.begin();
  }
  if (first == nullptr) return -1;
  first->OnReceiveMessage(key, buf);
  return 0;
}

int TEProtocolAdapter::HandleSendMessage(KeyInfoForHandle* key, const unsigned char* data, unsigned long length) {
  if (data == nullptr) {
    LyrexAdapterTrace(3, "TEProtocolAdapter::HandleSendMessage pSendHandler is pData!");
    return 0;
  }
  TELyrexMsgSendHandler* first = nullptr;
  {
    ACE_Guard<ACE_Thread_Mutex> g(m_HandlerLock);
    if (!m_SendHandlers.empty()) {
      first = *m_SendHandlers.begin();
      if (first == nullptr) return -1;
    }
  }
  // A failed hand-over is the sender's to know, so that its task ends now
  // instead of waiting for an answer that cannot come.
  if (first != nullptr) return first->SendData(key, data, length);
  return TEAsyncIOMgr::Instance()->Send(static_cast<int>(key->m_ulHandle), data, length);
}
