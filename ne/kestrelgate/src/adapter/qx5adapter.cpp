// The Qx5 protocol adapter: send exit and receive entry of the link layer.
#include "qx5adapter.h"

#include <ace/Guard_T.h>
#include <ace/Object_Manager.h>
#include <ace/Recursive_Thread_Mutex.h>

#include <algorithm>
#include <vector>

#include "LyrexAppProxy4Zeto.h"
#include "TEAsyncIOMgr.h"
#include "ZetoAdapter.h"
#include "ZetoStaticLockOnce.h"
#include "lyrexadapter_module.h"
#include "lyrexadapterpublic.h"
#include "lyrexadaptertrace.h"
#include "lyrexprotocolmgr.h"
#include "qx4message.h"
#include "qx5message.h"
#include "qx5msgassemblemgr.h"
#include "qx5snregistry.h"
#include "qxshared.h"
#include "securec.h"
#include "tesmpcontrolprotocol.h"

namespace {
// Null before the first Instance() and again after Destroy, so that a later start makes a new
// adapter.
TEQx5ProtocolAdapter* g_pQx5Adapter = nullptr;
}

namespace {
// The adapters of earlier starts, kept for the life of the process.
std::vector<TEQx5ProtocolAdapter*>& RetiredQx5() {
  // The list is made with new and never deleted, so it is still there when static objects are
  // destroyed at process exit.
  static auto* retired = new std::vector<TEQx5ProtocolAdapter*>();
  return *retired;
}
}  // namespace

TEQx5ProtocolAdapter* TEQx5ProtocolAdapter::Instance() {
  return ZetoMakeUnderStaticLock(g_pQx5Adapter, [] {
    auto* a = new TEQx5ProtocolAdapter();
    // If id 3 is taken, this is only traced: the new adapter is still returned, while the manager
    // goes on with the one registered before.
    if (TEAdapterManager::Instance()->RegisterProtocolAdapter(3, a, false) != 0)
      LyrexAdapterTrace(3, "TEQx5ProtocolAdapter::Instance, protocol 3 is registered already\n");
    a->RequireMessageSerial();  // the first serial handed out is 1
    return a;
  });
}

// Takes the adapter out of use without freeing it. Calling it twice, or before any Instance(),
// does nothing.
void TEQx5ProtocolAdapter::Destroy() {
  ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
  if (lock == nullptr) return;
  ACE_Guard<ACE_Recursive_Thread_Mutex> g(*lock);
  if (g_pQx5Adapter == nullptr) return;
  // The registration is removed only if it still names this adapter; another one under id 3 stays.
  if (TEAdapterManager::Instance()->GetProtocolAdapter(3) == g_pQx5Adapter)
    TEAdapterManager::Instance()->UnRegisterProtocolAdapter(3);
  // Kept, not deleted: messages still queued may name it.
  RetiredQx5().push_back(g_pQx5Adapter);
  // Cleared last, when the adapter is already in the retired list, and with an atomic store, for
  // threads that read the pointer without the lock.
  __atomic_store_n(&g_pQx5Adapter, static_cast<TEQx5ProtocolAdapter*>(nullptr), __ATOMIC_RELEASE);
}

int TEQx5ProtocolAdapter::CheckMessageValid(int handle, const std::vector<unsigned char>& data) {
  return TELyrexProtocolMgr::DeliverRecvData(handle, data, 3);
}

// Hands out serials under a lock and starts again at 1 past the limit. In the normal mode 65534 is
// the last one, so a serial fits 16 bits; in the other mode it is 0xFFFFFFFE. 0 is kept out
// because SendMessage treats a command serial of 0 as not to be mapped.
unsigned long TEQx5ProtocolAdapter::RequireMessageSerial() {
  std::lock_guard<std::mutex> lock(m_serialMutex);
  if (LyrexAdapter::IsQx5MsgRegNormal()) {
    if (m_ulSerialNO > 65534) {
      m_ulSerialNO = 1;
      LyrexAdapterTrace(2, "TEQx5ProtocolAdapter::RequireMessageSerial, m_ulSerialNO = 0");
    }
  } else if (m_ulSerialNO > 0xFFFFFFFEul) {
    m_ulSerialNO = 1;
    LyrexAdapterTrace(2, "TEQx5ProtocolAdapter::RequireMessageSerial, inner m_ulSerialNO = 0");
  }
  return m_ulSerialNO++;
}

// Gives the next serial before the limit is applied: after 65534 was handed out in the normal mode
// it reads 65535, though the next one will be 1.
unsigned long TEQx5ProtocolAdapter::GetCurrentSerialNo() {
  std::lock_guard<std::mutex> lock(m_serialMutex);
  return m_ulSerialNO;
}

// The function passed on holds this adapter's address, one reason why Destroy keeps old adapters.
unsigned long TEQx5ProtocolAdapter::HandleMessage(TEMessage* message) {
  return qx_detail::DispatchMessage(message, [this](TEMessage* m) { return SendMessage(m); });
}

// Checks everything that can stop a send before a byte is built: class, commands, gateway,
// connection, NM id and login, in this order. Each failure has its own trace or code, and the
// message is left to the caller.
unsigned long TEQx5ProtocolAdapter::SendMessage(TEMessage* message) {
  auto* m = dynamic_cast<TEQx5Message*>(message);
  if (m == nullptr) return ZETO_ADAPTER_WRONG_TYPE;
  const unsigned long ne = static_cast<unsigned long>(m->GetNeId(1));
  if (m->GetCommandCount() == 0) {
    LyrexAdapterTrace(3, "TEQx5ProtocolAdapter::SendMessage, pCmdList->size() = 0 \n");
    return QX5_EMPTY_COMMAND_LIST;
  }
  TELyrexProtocolMgr* link = TELyrexProtocolMgr::Instance();
  // An NE is reached through the connection of its gateway; id 0 means that none is known.
  const unsigned long gne = static_cast<unsigned long>(link->GetGneIdByNeId(ne));
  if (gne == 0) {
    LyrexAdapterTrace(3, "TEQx5ProtocolAdapter::SendMessage, NULL_ID == ulGneID, ulNeId=%#lx\n", ne);
    return ZETO_ADAPTER_NO_CONNECTION;
  }
  // In the SMP process a GNE the SMP peer reports busy (state 2 or 3) takes nothing.
  if (LyrexSmpGneBusy(gne)) return ZETO_ADAPTER_NO_CONNECTION;
  ZetoConnectorMgr* conns = ZetoConnectorMgr::Instance();
  ZetoConnector* c = TELyrexProtocolMgr::FindGneConnection(0, gne);
  if (c == nullptr) {
    LyrexAdapterTrace(3, "TEQx5ProtocolAdapter::SendMessage,  NULL ==  pConnector, ulNeId=%#lx, ulGneID=%#lx\n", ne,
                      gne);
    return ZETO_ADAPTER_NO_CONNECTION;
  }
  // Handle and type are copied out so that the connector can be released at once; none of the
  // returns below then has to give it back.
  const int handle = c->GetHandle();
  const int protType = c->GetCommuProtType();
  conns->Release(c);
  if (handle < 0) {
    LyrexAdapterTrace(3, "TEQx5ProtocolAdapter::SendMessage, ACE_INVALID_HANDLE == Handle, ulNeId=%#lx, ulGneID=%#lx\n",
                      ne, gne);
    return ZETO_ADAPTER_NO_CONNECTION;
  }
  if (protType != 3 && !link->CheckGneNmid(0, gne)) {
    LyrexAdapterTrace(3,
                      "TEQx5ProtocolAdapter::SendMessage, Apply for NM ID "
                      "Fail,can not send message, ulNeId=%#lx, ulGneID=%#lx\n",
                      ne, gne);
    return QX5_NMID_REFUSED;
  }
  // The check can be switched off for the process or for one message. Without a proxy the NE
  // counts as not logged in. The trace splits the id in two: 0x90001 shows as 9-1.
  if (!LyrexAdapter::g_bNoNeLogin && !m->m_bSkipLoginCheck) {
    TELyrexCommuMgrProxy* proxy = TELyrexCommuMgrProxy::Instance();
    if (proxy == nullptr || !proxy->IsNeLogin(ne)) {
      LyrexAdapterTrace(2,
                        "TEQx5ProtocolAdapter::SendMessage, ne is not login, return "
                        "NSERR_SM_NOT_LOGIN, ne phyID:%#lx(%lu-%lu), ulGneID=%#lx",
                        ne, ne >> 16, ne & 0xFFFF, gne);
      return NSERR_SM_NOT_LOGIN;
    }
  }
  return SendMessage(handle, message);
}

// Builds the byte stream and sends it: four version bytes, then head and data of each command,
// then one zero byte. Class and command count are tested again because this overload can be called
// with a handle directly.
unsigned long TEQx5ProtocolAdapter::SendMessage(int handle, TEMessage* message) {
  auto* m = dynamic_cast<TEQx5Message*>(message);
  if (m == nullptr) return ZETO_ADAPTER_WRONG_TYPE;
  if (m->GetCommandCount() == 0) {
    LyrexAdapterTrace(3, " Qx5 command list contain no cmd. \n");
    return QX5_EMPTY_COMMAND_LIST;
  }
  const uint64_t phy = m->GetNeId(1);
  uint32_t version = m->m_ulNeVersion;
  // The version set at registration is preferred. If the proxy does not know it either, 0 goes
  // out.
  if (version == 0) {
    unsigned long v = 0;
    LyrexAppProxy4Zeto* proxy = LyrexAppProxy4Zeto::Instance();
    if (proxy != nullptr && proxy->GetNEVersion(v, static_cast<unsigned long>(phy))) version = static_cast<uint32_t>(v);
  }
  const bool mapped = LyrexAdapter::IsQx5SnMapping();
  TEByteVec stream;
  // Version, each command's 12-byte head and data, the closing zero.
  size_t streamSize = 5;
  for (const TEQx5Command* c : m->Commands()) streamSize += 12 + c->m_Data.size();
  // Commands with 3 and 0 data bytes need 5 + 15 + 12 = 32 bytes. Reserving them all at once keeps
  // the vector from moving as it grows, which would leave copies of the data in freed memory that
  // the wipe at the end does not reach.
  stream.reserve(streamSize);
  // Writes the highest byte first: 0x05010203 becomes 05 01 02 03.
  auto put32 = [&](uint32_t v) {
    for (int i = 3; i >= 0; --i) stream.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
  };
  put32(version);
  std::list<unsigned short> codes;
  std::map<uint64_t, uint64_t> local;  // inner serial -> Qx5 serial within this send
  for (TEQx5Command* c : m->Commands()) {
    codes.push_back(c->m_usCmdCode);
    uint32_t serial = static_cast<uint32_t>(c->m_ullSerial & 0xFFFFFFFFu);
    if (mapped) {
      TEQx5CmdUnit unit;
      const unsigned long inner = static_cast<unsigned long>(c->m_ullSerial);
      // The serial fixed by RegisterMessage comes first, as the answer is awaited under it. Only
      // for a command without one is a serial drawn here.
      if (m->FindQx5CmdByInnerSn(inner, unit)) {
        serial = static_cast<uint32_t>(unit.m_ullSerial);
      } else {
        if (c->m_ullSerial == 0) {
          serial = 0;
        } else {
          auto it = local.find(c->m_ullSerial);
          // Commands with the same inner serial share one Qx5 serial, so it is drawn once per
          // send.
          if (it == local.end()) {
            uint64_t q = 0;
            InnerSn2NeQxSn(phy, c->m_ullSerial, q);
            it = local.emplace(c->m_ullSerial, q).first;
          }
          serial = static_cast<uint32_t>(it->second);
        }
        if ((c->m_usControl & 0x8000) != 0)
          LyrexAdapterTrace(1, "FindQx5CmdByInnerSn failed, innerSN:0x%x, cmd:0x%x",
                            static_cast<unsigned>(c->m_ullSerial), c->m_usCmdCode);
      }
    }
    TEQx5CmdHead head;
    head.m_ulSerial = serial;
    head.m_usControl = c->m_usControl;
    head.m_usCmdCode = c->m_usCmdCode;
    head.m_ulParaLen = static_cast<uint32_t>(c->m_Data.size());
    // The head is copied as raw bytes, so its fields must be in network order before the copy. The
    // length in it counts the data alone, without the 12 bytes of the head.
    head.HostToNet();
    const auto* headBytes = reinterpret_cast<const unsigned char*>(&head);
    stream.insert(stream.end(), headBytes, headBytes + sizeof(head));
    stream.insert(stream.end(), c->m_Data.begin(), c->m_Data.end());
  }
  stream.push_back(0);
  if (phy == LyrexGetPrintNEQxAckCfg() || LyrexAdapter::g_bEnableLyrexadapterTest)
    LyrexAdapterTrace(2,
                      "S_TEST, SendMessage, ne:%lu, phyID:%#x(%lu-%lu), cmd count=%lu, First cmd=0x%x, Last cmd=0x%x",
                      static_cast<unsigned long>(m->GetNeId(0)), static_cast<unsigned>(phy),
                      static_cast<unsigned long>(phy >> 16), static_cast<unsigned long>(phy & 0xFFFF),
                      static_cast<unsigned long>(m->GetCommandCount()), codes.front(), codes.back());
  // The proxy hears of the command codes before the send, so also of commands whose send then
  // fails.
  if (LyrexAppProxy4Zeto* proxy = LyrexAppProxy4Zeto::Instance())
    proxy->NotifyQxCmdSend(static_cast<unsigned long>(m->GetNeId(0)), codes);
  const uint32_t rc = TELyrexProtocolMgr::Instance()->SendMessage(static_cast<uint32_t>(handle), stream.data(),
                                                                  stream.size(), phy, m->m_byPriority);
  // The command data is overwritten before the vector frees it, whatever the send returned.
  SecureWipe(stream.data(), stream.size(), 0);
  return rc;
}

// A request awaits its answers command by command: each command is a sink
// under its own serial, or with serial mapping under the NE's Qx5 serial
// and the NE (as the task side registers it). All of them are dropped.
unsigned long TEQx5ProtocolAdapter::CancelMessage(TEMessage* message) {
  if (message == nullptr) return 0;
  TEMsgMapGuard g;
  // The map guard is taken before the message's own lock; code that needs both has to keep this
  // order or two threads can block each other.
  ACE_Write_Guard<ACE_RW_Thread_Mutex> w(message->Lock());
  TEAdapterManager* mgr = TEAdapterManager::Instance();
  auto* m = dynamic_cast<TEQx5Message*>(message);
  // A message of another class has no command list and is dropped as one sink under its own unit.
  if (m == nullptr) {
    mgr->UnRegisterSinkMessage(message->GetUnit());
    return 0;
  }
  const bool mapped = LyrexAdapter::IsQx5SnMapping();
  const unsigned long ne = static_cast<unsigned long>(m->GetNeId(1));
  for (const TEQx5Command* c : m->Commands()) {
    const unsigned long inner = static_cast<unsigned long>(c->m_ullSerial);
    TEMessageUnit unit{inner, 3, 0};
    TEQx5CmdUnit q;
    if (mapped && inner != 0 && m->FindQx5CmdByInnerSn(inner, q))
      unit = TEMessageUnit{static_cast<unsigned long>(q.m_ullSerial), 3, ne};
    mgr->UnRegisterSinkMessage(unit);
  }
  return 0;
}

// A second adapter for the same code replaces the first. The map holds bare pointers and deletes
// none, so an adapter must live as long as it is registered.
void TEQx5ProtocolAdapter::AddRptMsgAdapter(unsigned short code, TEMessageAdapter* adapter) {
  if (adapter == nullptr) {
    LyrexAdapterAssert(adapter != nullptr, "a null Qx5 report adapter");
    return;
  }
  std::lock_guard<std::mutex> l(m_RptLock);
  m_RptAdapters[code] = adapter;
}

TEMessageAdapter* TEQx5ProtocolAdapter::GetRptMsgAdapter(unsigned short code) {
  std::lock_guard<std::mutex> l(m_RptLock);
  auto it = m_RptAdapters.find(code);
  if (it == m_RptAdapters.end()) {
    LyrexAdapterTrace(3, "Qx5 report cmd has no msgadapter : %d \n", code);
    return nullptr;
  }
  return it->second;
}

// Adds to the caller's list without emptying it.
void TEQx5ProtocolAdapter::GetAllRegRptCmd(std::list<unsigned short>& codes) {
  std::lock_guard<std::mutex> l(m_RptLock);
  for (const auto& e : m_RptAdapters) codes.push_back(e.first);
}

int TEQx5ProtocolAdapter::HandleQxMessage(int handle, uint32_t srcNeId, bool qx5, TEByteVec& data) {
  return HandleQx(handle, srcNeId, nullptr, qx5, data);
}

// The destination word matters for one case in HandleQx, a report that came over the SMP peer's
// link; HandleQxMessage passes none and so leaves that case out.
int TEQx5ProtocolAdapter::HandleQxMessageTo(int handle, uint32_t srcNeId, uint32_t dstWord, bool qx5, TEByteVec& data) {
  return HandleQx(handle, srcNeId, &dstWord, qx5, data);
}

// Turns received bytes into a message and passes it on. Qx4 data goes to the Qx4 adapter
// untouched; for Qx5 the message made here is either deleted on one of the early returns or handed
// over at the end.
int TEQx5ProtocolAdapter::HandleQx(int handle, uint32_t srcNeId, const uint32_t* dstWord, bool qx5, TEByteVec& data) {
  if (!qx5) return TEQx4ProtocolAdapter::Instance()->HandleReceived(handle, srcNeId, data);
  auto* m = new TEQx5Message(false);
  m->SetNeId(srcNeId, 1);
  uint32_t rc = m->InitMessage(handle, data);
  if (rc == 1) {  // a login answer, delivered as a Qx4 answer already
    delete m;
    return 0;
  }
  // Through the SMP peer's link a report of a GNE behind it is handled when
  // it is handed on to the handling threads.
  if (rc == QX5_FOREIGN_CONNECTION && LyrexAdapter::g_bEnableHandleMessageThrd && dstWord != nullptr &&
      TELyrexProtocolMgr::IsSmpConnection(handle)) {
    // Only the low 24 bits count, so 0x01FFFFFF is taken as 0xFFFFFF. The report passes if they
    // are 0, all ones or the id of the sender's gateway; clearing rc then lets it go on to
    // delivery.
    const uint32_t low = *dstWord & 0xFFFFFFu;
    if (low == 0 || low == 0xFFFFFFu || low == TELyrexProtocolMgr::Instance()->GetGneIdByNeId(srcNeId)) rc = 0;
  }
  // These four codes end the message here; with any other code it is delivered.
  if (rc == QX5_MALFORMED_STREAM || rc == QX5_BAD_END_OR_LENGTH || rc == ZETO_ADAPTER_NO_CONNECTION ||
      rc == QX5_FOREIGN_CONNECTION) {
    if (rc == QX5_MALFORMED_STREAM) {
      // Commands read before the fault are still in the list, and the first of them is traced to
      // help find the place. front() needs the count test.
      if (m->GetCommandCount() > 0)
        LyrexAdapterTrace(3, "Qx5 message inner parameter is wrong. NeID=%#lx, PreCmdSn=%#x, PreCmd=%#x\n",
                          static_cast<unsigned long>(srcNeId),
                          static_cast<unsigned>(m->Commands().front()->m_ullSerial),
                          m->Commands().front()->m_usCmdCode);
      else
        LyrexAdapterTrace(3, "Qx5 message inner parameter is wrong.\n");
    }
    delete m;
    return static_cast<int>(rc);
  }
  // From here the message belongs to the delivery, so it is not touched again. The static cast
  // holds because the object handed in was made above as a TEQx5Message.
  return qx_detail::DeliverReceived(m, srcNeId, [](TEMessage* q) {
    return TEQx5MsgAssembleMgr::Instance()->AddQx5Msg2AssembleQue(static_cast<TEQx5Message*>(q));
  });
}
