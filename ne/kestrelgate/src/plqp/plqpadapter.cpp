// PLQP: sending prepared Qx packets, broadcasting received ones.
#include "plqpadapter.h"

#include <ace/Guard_T.h>
#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>

#include "LyrexAppProxy4Zeto.h"
#include "ZetoConnector.h"
#include "lyrexadapterpublic.h"
#include "lyrexadaptertrace.h"
#include "lyrexprotocolmgr.h"
#include "qx5message.h"
#include "qxpacket.h"
#include "securec.h"
#include "tesmpcontrolprotocol.h"

namespace {
std::mutex g_plqpMutex;
std::atomic<TEPLQPProtocolAdapter*> g_plqp{nullptr};
}  // namespace

void TEPLQPHead::HostToNet() {
  for (uint16_t& v : m_usField) v = htons(v);
  for (uint32_t& v : m_ulField) v = htonl(v);
}

void TEPLQPHead::NetToHost() {
  for (uint16_t& v : m_usField) v = ntohs(v);
  for (uint32_t& v : m_ulField) v = ntohl(v);
}

TEPLQPMessage::TEPLQPMessage() : TEMessage(TEPLQPProtocolAdapter::Instance(), REQUEST, 60) {}

TEPLQPMessage::~TEPLQPMessage() { SecureWipe(m_data.data(), m_data.size(), 0); }

int TEPLQPMessage::InitMessage(int, const std::vector<unsigned char>& bytes, int length) {
  const size_t n = std::min(bytes.size(), static_cast<size_t>(std::max(length, 0)));
  m_data.assign(bytes.begin(), bytes.begin() + static_cast<long>(n));
  return 0;
}

void TEPLQPMessage::SetNeId(unsigned long id, ESinkType kind) {
  LyrexAppProxy4Zeto* proxy = LyrexAppProxy4Zeto::Instance();
  if (kind != 0) {
    m_ulPhyId = id;
    m_ulLogicId = proxy != nullptr ? proxy->GetDevIDByPhyID(id, false, nullptr) : 0;
    if (m_ulLogicId == 0) LyrexAdapterTrace(1, "TEPLQPMessage::SetNeId, no logical id for physical id %#lx", id);
  } else {
    m_ulLogicId = id;
    m_ulPhyId = proxy != nullptr ? proxy->GetPhyIDByDevID(id, false, nullptr) : 0;
    if (m_ulPhyId == 0) LyrexAdapterTrace(1, "TEPLQPMessage::SetNeId, no physical id for logical id %#lx", id);
  }
}

int TEPLQPMessage::HandleResponse() {
  TEPLQPProtocolAdapter* a = TEPLQPProtocolAdapter::Instance();
  a->AcquirePLQPMsgAdaptMtx();
  for (TEMessageAdapter* m : a->GetPLQPAdapter())
    if (m != nullptr) m->HandleResponse(this, nullptr, nullptr, true);
  a->ReleasePLQPMsgAdaptMtx();
  return 0;
}

TEPLQPProtocolAdapter* TEPLQPProtocolAdapter::Instance() {
  TEPLQPProtocolAdapter* a = g_plqp.load();
  if (a != nullptr) return a;
  std::lock_guard<std::mutex> l(g_plqpMutex);
  a = g_plqp.load();
  if (a == nullptr) {
    a = new (std::nothrow) TEPLQPProtocolAdapter();
    if (a == nullptr) {
      LyrexAdapterAssertReport(__FILE__, __LINE__, "NULL != m_pInstance",
                               "创建PLQP协议的协议适配器实例失败内存空间不足");
      return nullptr;
    }
    g_plqp.store(a);
  }
  return a;
}

TEPLQPProtocolAdapter* TEPLQPProtocolAdapter::Existing() { return g_plqp.load(); }

void TEPLQPProtocolAdapter::Destroy() {
  std::lock_guard<std::mutex> l(g_plqpMutex);
  TEPLQPProtocolAdapter* a = g_plqp.exchange(nullptr);
  if (a == nullptr) return;
  // The adapter manager owns the adapter and deletes it here.
  TEAdapterManager::Instance()->UnRegisterProtocolAdapter(4);
}

TEPLQPProtocolAdapter::TEPLQPProtocolAdapter() : TEProtocolAdapter(4) {
  TEAdapterManager::Instance()->RegisterProtocolAdapter(4, this, true);
}

int TEPLQPProtocolAdapter::CheckMessageValid(int handle, std::vector<unsigned char>& bytes, int length) {
  TEPLQPMessage* pSinkMsg = new (std::nothrow) TEPLQPMessage();
  if (pSinkMsg == nullptr) {
    LyrexAdapterAssert(pSinkMsg != NULL, "创建TEPLQPMessage失败，内存空间不足");
    return length;
  }
  std::unique_ptr<TEPLQPMessage> m(pSinkMsg);
  m->InitMessage(handle, bytes, length);
  m->HandleResponse();
  return length;
}

int TEPLQPProtocolAdapter::RegistPLQPAdapter(const TEMessageAdapter* adapter) {
  m_Adapters.push_back(const_cast<TEMessageAdapter*>(adapter));
  return 0;
}

int TEPLQPProtocolAdapter::UnRegistPLQPAdapter(const TEMessageAdapter* adapter) {
  m_Adapters.erase(std::remove(m_Adapters.begin(), m_Adapters.end(), adapter), m_Adapters.end());
  return 0;
}

int TEPLQPProtocolAdapter::SendMessage(int handle, TEQxPacket& packet) {
  const uint64_t ne = packet.m_PacketHead.m_ulDest;
  const uint64_t gne = TELyrexProtocolMgr::Instance()->GetGneIdByNeId(ne);
  if (handle == -1) {
    if (gne == 0) {
      LyrexAdapterPrint("TEPLQPProtocolAdapter::SendMessage, Get Handle error! \n");
      return ZETO_ADAPTER_NO_CONNECTION;
    }
    if (gne != 0xFFFFFFFFu && LyrexSmpGneBusy(static_cast<unsigned long>(gne))) return ZETO_ADAPTER_NO_CONNECTION;
    ZetoConnectorMgr* mgr = ZetoConnectorMgr::Instance();
    ZetoConnector* c = TELyrexProtocolMgr::FindGneConnection(0, gne);
    const int h = c != nullptr ? c->GetHandle() : -1;
    if (c != nullptr) mgr->Release(c);
    if (h == -1) {
      LyrexAdapterTrace(3, "TEPLQPProtocolAdapter::SendMessage, invalid handle for NE %#lx",
                        static_cast<unsigned long>(ne));
      return ZETO_ADAPTER_NO_CONNECTION;
    }
    TELyrexCommuMgrProxy* login = TELyrexCommuMgrProxy::Instance();
    if (login == nullptr || !login->IsNeLogin(static_cast<unsigned long>(ne)))
      return static_cast<int>(NSERR_SM_NOT_LOGIN);
    handle = h;
  }
  TEByteVec bytes;
  packet.m_PacketHead.AppendTo(bytes);  // wire order
  packet.m_PacketHead.HostToNet();      // the caller's head, as sent
  bytes.insert(bytes.end(), packet.m_DataVec.begin(), packet.m_DataVec.end());
  KeyInfoForHandle key{4, static_cast<uint32_t>(ne), static_cast<uint32_t>(gne), static_cast<uint32_t>(bytes.size()),
                       static_cast<uint32_t>(handle)};
  const int r = HandleSendMessage(&key, bytes.data(), static_cast<unsigned long>(bytes.size()));
  SecureWipe(bytes.data(), bytes.size(), 0);
  // A failed write is the caller's to know, not taken as sent.
  return r;
}

bool ZetoPLQPMessageAdapter::CanTranslate(TEMessage* message) {
  if (message == nullptr) {
    LyrexAdapterPrint("ZetoPLQPMessageAdapter::CanTranslate,NULL ==pMessage\n");
    return false;
  }
  auto* m = dynamic_cast<TEAsn1Message*>(message);
  if (m == nullptr) {
    LyrexAdapterPrint("ZetoPLQPMessageAdapter::CanTranslate, not a TEAsn1Message\n");
    return false;
  }
  return IsVersionSupport(m);
}

int ZetoPLQPMessageAdapter::HandleResponse(TEMessage* response, TEMessage* source, void* userData, bool) {
  if (response == nullptr)
    LyrexAdapterAssertReport(__FILE__, __LINE__, "pResult != NULL",
                             "ZetoPLQPMessageAdapter::HandleResponse，宿消息指针为空");
  return HandleResponseImpl(response, source, userData);
}
