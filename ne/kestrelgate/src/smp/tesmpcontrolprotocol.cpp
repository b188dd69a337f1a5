// The SMP control protocol: frames, messages and their text, the adapter's
// send and receive paths, response pairing, report dispatch and the GNE
// callbacks.
#include "tesmpcontrolprotocol.h"

#include <ace/Guard_T.h>
#include <ace/Object_Manager.h>
#include <ace/Recursive_Thread_Mutex.h>
#include <arpa/inet.h>

#include <cstring>
#include <mutex>

#include "TEAsyncIOMgr.h"
#include "ZetoConnector.h"
#include "ZetoProcess.h"
#include "lyrexadapter_module.h"
#include "lyrexadaptertrace.h"
#include "lyrexprotocolmgr.h"
#include "nemmladapter.h"
#include "plqpadapter.h"
#include "qxcommuinfo.h"
#include "qxpacket.h"
#include "qxthreadinfo.h"
#include "securec.h"
#include "tl1protocolmgr.h"

namespace {

constexpr unsigned long kSmpTarget = 0xFFFFFFFFul;
constexpr int kSmp = 11;

uint32_t Word(const std::vector<unsigned char>& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | uint32_t(b[at + 3]);
}

// Pieces of text cut at a separator; `lastEmpty`: a separator at the end
// leaves an empty last piece.
std::vector<std::string> Cut(const std::string& text, char sep, bool lastEmpty) {
  std::vector<std::string> out;
  size_t b = 0;
  while (true) {
    const size_t e = text.find(sep, b);
    if (e == std::string::npos) {
      if (b < text.size() || (lastEmpty && b == text.size() && !out.empty())) out.push_back(text.substr(b));
      break;
    }
    out.push_back(text.substr(b, e - b));
    b = e + 1;
  }
  return out;
}

std::atomic<TESMPControlProtocolAdapter*> g_smp{nullptr};
std::atomic<TESMPConnectMgr*> g_connect{nullptr};

}  // namespace

bool LyrexIsSmpProcess() { return LyrexAdapter::g_bEnableSMP && (ZetoGetProcId() & 0xFFFF) == 4025; }

bool LyrexSmpGneBusy(unsigned long gneId) {
  if (!LyrexIsSmpProcess() || gneId == kSmpTarget) return false;
  const int s = TESMPConnectMgr::Instance()->GetGneState(gneId);
  return s == 2 || s == 3;
}

// ---- head ----

void TESMPControlPacketHead::HostToNet() {
  for (uint32_t* w : {&DstNEID, &GneID, &ProtocolID, &CmdCode, &DataLen, &Serial}) *w = htonl(*w);
}

void TESMPControlPacketHead::NetToHost() {
  for (uint32_t* w : {&DstNEID, &GneID, &ProtocolID, &CmdCode, &DataLen, &Serial}) *w = ntohl(*w);
}

int TESMPControlPacketHead::ReadFromStream(const std::vector<unsigned char>& b) {
  if (b.size() < 24) return -2;
  DstNEID = Word(b, 0);
  GneID = Word(b, 4);
  ProtocolID = Word(b, 8);
  CmdCode = Word(b, 12);
  DataLen = Word(b, 16);
  Serial = Word(b, 20);
  return 0;
}

// ---- message ----

TESMPMessage::TESMPMessage() : TEMessage(TESMPControlProtocolAdapter::Instance(), REQUEST, 60) {
  m_head.Serial = static_cast<uint32_t>(TESMPControlProtocolAdapter::Instance()->RequireMessageSerial());
}

TESMPMessage::~TESMPMessage() {
  SecureWipe(m_data.data(), m_data.size(), 0);
  m_head = TESMPControlPacketHead();
  m_head.ProtocolID = 0;
}

void TESMPMessage::SetDataBuff(const std::vector<unsigned char>& bytes, unsigned long size) {
  if (bytes.empty() || size == 0) {
    LyrexAdapterTrace(1,
                      "TESMPMessage::SetDataBuff size, vecBuff.size() is "
                      "empty or size is 0 vecBuff.size = %lu size = %lu !",
                      static_cast<unsigned long>(bytes.size()), size);
    m_data.clear();
    return;
  }
  if (size > bytes.size()) {
    LyrexAdapterTrace(1, "TESMPMessage::SetDataBuff size, vecBuff.size() = %lu, size = %lu !",
                      static_cast<unsigned long>(bytes.size()), size);
    m_data.clear();
    return;
  }
  m_data.assign(bytes.begin(), bytes.begin() + static_cast<long>(size));
}

int TESMPMessage::AddOneCommand(const std::string& command) {
  m_data.insert(m_data.end(), command.begin(), command.end());
  m_data.push_back(';');
  return 0;
}

int TESMPMessage::AddOneKeyValue(std::string& command, std::string parameter) {
  if (!command.empty()) command += ",";
  command += parameter;
  return 0;
}

int TESMPMessage::GetAllCommand(std::vector<std::string>& commands) const {
  const std::string text(m_data.begin(), m_data.end());
  for (const std::string& piece : Cut(text, ';', false)) commands.push_back(std::string(piece.c_str()));
  return commands.empty() ? -1 : 0;
}

int TESMPMessage::GetValueByKey(const std::string& command, std::map<std::string, std::string>& values) {
  std::vector<std::string> flat;
  for (const std::string& piece : Cut(command, ',', true)) {
    if (piece.empty()) continue;
    for (const std::string& part : Cut(piece, '=', true)) flat.push_back(part);
  }
  if (flat.empty() || flat.size() % 2 != 0) return -1;
  for (size_t i = 0; i < flat.size(); i += 2) values[flat[i]] = flat[i + 1];
  return 0;
}

std::vector<unsigned char>* TESMPMessage::GetBuffWithHead() {
  if (m_data.empty()) return nullptr;
  m_head.DataLen = static_cast<uint32_t>(m_data.size());
  TESMPControlPacketHead net = m_head;
  net.HostToNet();
  auto* out = new std::vector<unsigned char>(24 + m_data.size());
  std::memcpy(out->data(), &net, 24);
  std::memcpy(out->data() + 24, m_data.data(), m_data.size());
  return out;
}

int TESMPMessage::ReadFromStream(const std::vector<unsigned char>& bytes) {
  const int r = m_head.ReadFromStream(bytes);
  if (r != 0) return r;
  if (uint64_t(m_head.DataLen) + 24 > bytes.size()) return -3;
  m_data.assign(bytes.begin() + 24, bytes.begin() + 24 + m_head.DataLen);
  return static_cast<int>(m_head.DataLen + 24);
}

int TESMPMessage::HandleMessage() {
  switch (GetType()) {
    case RESPONSE:
      return HandleResponseMessage();
    case REPORT:
      return HandleReportMessage();
    case REQUEST:
      return TESMPControlProtocolAdapter::Instance()->HandleMessage(this);
    default:
      LyrexAdapterPrint(" Message type error : %d \n", GetType());
      return ZETO_ADAPTER_WRONG_TYPE;
  }
}

int TESMPMessage::HandleResponseMessage() {
  // The whole pairing runs under the framework's message-map lock, the
  // source's adapter and the source's completion included.
  TEAdapterManager* mgr = TEAdapterManager::Instance();
  TEMsgMapGuard g;
  const TEMessageUnit sink{static_cast<unsigned long>(m_head.Serial), static_cast<unsigned long>(kSmp), 0};
  TEMessageUnit source;
  TEMessageInfo* info = nullptr;
  if (FindSourceOfSink(sink, source, info) != SinkSource::kFound) return 0;
  info->DeleteSinkMessage(sink);
  mgr->EraseFromUnitMap(sink);
  TEMessage* src = info->m_pSourceMessage;
  int rc = 0;
  // The adapter may have cancelled the request meanwhile: its entry is
  // looked up again.
  const bool found = HandResponseToSource(source, info, this, true, false, rc);
  if (found && info->m_ulSinkCount == 0) {
    mgr->EraseFromInfoMap(source);
    if (src == nullptr) LyrexAdapterAssertReport(__FILE__, __LINE__, "pMessage != NULL", "");
    LyrexAdapter::AnswerSource(src, rc);
  }
  return rc;
}

int TESMPMessage::HandleReportMessage() {
  if (GetType() != REPORT)
    LyrexAdapterAssertReport(__FILE__, __LINE__, "GetType() == REPORT_MESSAGE",
                             "Deal SMP report message GetType return is Wrong!");
  TEMessageAdapter* a =
      TESMPControlProtocolAdapter::Instance()->GetRptMsgAdapter(static_cast<unsigned short>(m_head.CmdCode));
  if (a == nullptr) {
    LyrexAdapterTrace(3, "SMP rpt msg has no adpter: %x \n", m_head.CmdCode);
    return -1;
  }
  const int r = a->HandleReport(this);
  if (r != 0) LyrexAdapterPrint("SMP Handle report msg error: %d  cmd: %d \n", r, static_cast<int>(m_head.CmdCode));
  return r;
}

// ---- adapter ----

TESMPControlProtocolAdapter* TESMPControlProtocolAdapter::Instance() {
  TESMPControlProtocolAdapter* a = g_smp.load();
  if (a != nullptr) return a;
  ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
  if (lock == nullptr) return nullptr;
  ACE_Guard<ACE_Recursive_Thread_Mutex> l(*lock);
  a = g_smp.load();
  if (a == nullptr) {
    a = new TESMPControlProtocolAdapter();
    g_smp.store(a);
    TEAdapterManager::Instance()->RegisterProtocolAdapter(kSmp, a, false);
  }
  return a;
}

TESMPControlProtocolAdapter* TESMPControlProtocolAdapter::Existing() { return g_smp.load(); }

void TESMPControlProtocolAdapter::Destroy() {
  ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
  if (lock == nullptr) return;
  ACE_Guard<ACE_Recursive_Thread_Mutex> l(*lock);
  TESMPControlProtocolAdapter* a = g_smp.exchange(nullptr);
  if (a == nullptr) return;
  TEAdapterManager::Instance()->UnRegisterProtocolAdapter(kSmp);
  delete a;
}

TESMPControlProtocolAdapter::TESMPControlProtocolAdapter() : TEProtocolAdapter(kSmp) {}

TESMPControlProtocolAdapter::~TESMPControlProtocolAdapter() {
  ACE_Guard<ACE_Thread_Mutex> g(m_SendLock);
  for (auto& e : m_SendInfos) delete e.second;
  m_SendInfos.clear();
}

unsigned long TESMPControlProtocolAdapter::RequireMessageSerial() {
  std::lock_guard<std::mutex> l(m_SerialLock);
  if (m_ulSmpSerial == 65535) {
    m_ulSmpSerial = 0;
    LyrexAdapterTrace(2, "TESMPControlProtocolAdapter::RequireMessageSerial, serial wraps to 0");
  }
  return m_ulSmpSerial++;
}

int TESMPControlProtocolAdapter::SmpHandle() {
  ZetoConnectorMgr* mgr = ZetoConnectorMgr::Instance();
  ZetoConnector* c = mgr->FindExact(0, kSmpTarget);
  if (c == nullptr) return -1;
  const int h = c->GetHandle();
  mgr->Release(c);
  return h;
}

unsigned long TESMPControlProtocolAdapter::SendMessage(TEMessage* message) {
  auto* m = dynamic_cast<TESMPMessage*>(message);
  if (m == nullptr) return -1;
  ZetoConnectorMgr* mgr = ZetoConnectorMgr::Instance();
  ZetoConnector* c = mgr->FindExact(0, kSmpTarget);
  if (c == nullptr) {
    LyrexAdapterPrint("TESMPControlProtocolAdapter::SendMessage SMP Connectro return NULL!");
    return -1;
  }
  const int handle = c->GetHandle();
  mgr->Release(c);
  if (handle == -1) return -1;
  // The peer cuts frames by a 16-bit length: a longer one would break the
  // stream for every GNE behind it.
  if (m->GetDataLen() > SMP_MAX_DATA_LEN) {
    LyrexAdapterPrint("TESMPControlProtocolAdapter::SendMessage %lu data bytes are more than an SMP frame holds (%u)",
                      m->GetDataLen(), SMP_MAX_DATA_LEN);
    return SMP_FRAME_TOO_LONG;
  }
  std::unique_ptr<std::vector<unsigned char>> frame(m->GetBuffWithHead());
  if (!frame) {
    LyrexAdapterPrint("TESMPControlProtocolAdapter::SendMessage msg is NULL cmdcode= %d !",
                      static_cast<int>(m->GetCmdCode()));
    return -1;
  }
  LyrexAdapter::SMPTraceHexData(reinterpret_cast<const char*>(frame->data()), static_cast<int>(frame->size()),
                                SMP_SEND_DATA, 0);
  const int r = TEAsyncIOMgr::Instance()->Send(handle, frame->data(), frame->size());
  if (r != 0) LyrexAdapterPrint("TESMPControlProtocolAdapter::SendMessage SendToOutBuffer faild return %d !", r);
  SecureWipe(frame->data(), frame->size(), 0);
  return r;
}

int TESMPControlProtocolAdapter::CheckMessageValid(int handle, const std::vector<unsigned char>& data) {
  if (data.size() < 24) return -2;
  TESMPControlPacketHead head;
  const int hr = head.ReadFromStream(data);
  if (hr == -2) return -2;
  if (hr != 0) {
    LyrexAdapterPrint("Get TESMPControlPacketHead error : %d \n", hr);
    return hr;
  }
  // The frame length is 16-bit: a longer one cannot be cut from the stream.
  if (head.DataLen > SMP_MAX_DATA_LEN) {
    LyrexAdapterPrint("SMP frame head announces %u data bytes, more than %u: the stream is reset\n", head.DataLen,
                      SMP_MAX_DATA_LEN);
    return SMP_FRAME_TOO_LONG;
  }
  const size_t length = head.DataLen + 24;
  if (data.size() < length) return 0;
  LyrexAdapter::SMPTraceHexData(reinterpret_cast<const char*>(data.data()), static_cast<int>(length), SMP_RECV_DATA, 0);
  auto* m = new TESMPMessage();
  if (m->ReadFromStream(data) < 0) {
    delete m;
    return -2;
  }
  if (head.CmdCode == CMD_SMP_NE_DATA_RECEIVE) {
    std::vector<unsigned char> inner = m->GetDataBuff();
    int r = 0;
    switch (head.ProtocolID) {
      case 5:
      case 7:
        r = TENeMmlProtocolAdapter::Instance()->CheckMessageValid(handle, inner);
        if (r != 0)
          LyrexAdapterPrint(
              "TESMPControlProtocolAdapter::CheckMessageValid TENeMmlProtocolAdapter check faild return %d !", r);
        break;
      case 2:
      case 3:
        r = TELyrexProtocolMgr::DeliverRecvData(handle, inner, head.ProtocolID);
        if (r != 0)
          LyrexAdapterPrint(
              "TESMPControlProtocolAdapter::CheckMessageValid TELyrexProtocolMgrImpl_ check faild return %d !", r);
        break;
      case 4:
        r = TEPLQPProtocolAdapter::Instance()->CheckMessageValid(handle, inner, static_cast<int>(head.DataLen));
        if (r != 0)
          LyrexAdapterPrint(
              "TESMPControlProtocolAdapter::CheckMessageValid TEPLQPProtocolAdapter check faild return %d !", r);
        break;
      case 10:
        r = ZetoTL1ProtocolAdapter::Instance()->CheckMessageValid(handle, inner);
        if (r != 0)
          LyrexAdapterPrint(
              "TESMPControlProtocolAdapter::CheckMessageValid ZetoTL1ProtocolAdapter check faild return %d !", r);
        break;
      case 11:
        LyrexAdapterPrint(
            "TESMPControlProtocolAdapter::CheckMessageValid ne data receive return SMP protocol message!");
        break;
      default:
        LyrexAdapterPrint(
            "TESMPControlProtocolAdapter::CheckMessageValid ne data receive return UNKnown protocol=%d message!",
            static_cast<int>(head.ProtocolID));
        break;
    }
    SecureWipe(inner.data(), inner.size(), 0);
    delete m;
    return static_cast<int>(length);
  }
  const bool report = head.Serial == SMP_REPORT_SERIAL;
  m->SetType(report ? TEMessage::REPORT : TEMessage::RESPONSE);
  TEAsyncIOMgr::Handler h = [](TEMessage* msg) {
    msg->HandleMessage();
    delete msg;
  };
  const int q = report ? TEAsyncIOMgr::Instance()->AddTERptMessageData(m, h)
                       : TEAsyncIOMgr::Instance()->AddTERspMessageData(m, h);
  if (q != 0) delete m;
  return static_cast<int>(length);
}

void TESMPControlProtocolAdapter::AddRptMsgAdapter(unsigned short code, TEMessageAdapter* adapter) {
  if (adapter == nullptr)
    LyrexAdapterAssertReport(__FILE__, __LINE__, "pSMPMsgAdapter != NULL",
                             "TESMPControlProtocolAdapter::AddRptMsgAdapter pSMPMsgAdapter is NULL");
  m_RptAdapters[code] = adapter;
}

TEMessageAdapter* TESMPControlProtocolAdapter::GetRptMsgAdapter(unsigned short code) {
  auto it = m_RptAdapters.find(code);
  if (it == m_RptAdapters.end() || it->second == nullptr) {
    LyrexAdapterTrace(3, "SMP report cmd has no msgadapter : %d \n", code);
    return nullptr;
  }
  return it->second;
}

int TESMPControlProtocolAdapter::CanSendMessage(int group, unsigned long neId, bool) {
  if ((neId & 0x04000000ul) != 0) return 0;
  ACE_Guard<ACE_Thread_Mutex> g(m_SendLock);
  if (m_SendInfos.count(neId) != 0) return 0;
  auto* info = new TEQxCommuInfo(neId, static_cast<uint64_t>(group), neId, *TELyrexProtocolMgr::Instance());
  m_SendInfos[neId] = info;
  info->MarkNmidApplied();
  return 0;
}

size_t TESMPControlProtocolAdapter::SendPermissionCount() {
  ACE_Guard<ACE_Thread_Mutex> g(m_SendLock);
  return m_SendInfos.size();
}

int TESMPControlProtocolAdapter::SendToOutBuffer(int handle, unsigned char* data, unsigned long length,
                                                 const unsigned long&, const unsigned long& neId) {
  CanSendMessage(0, neId, false);
  return TEAsyncIOMgr::Instance()->Send(handle, data, length);
}

int TESMPControlProtocolAdapter::HandleQXCommuInfo(int handle, TEQxPacket& packet, std::vector<unsigned char>& bytes) {
  ZetoConnectorMgr* mgr = ZetoConnectorMgr::Instance();
  ZetoConnector* c = mgr->Find(handle);
  if (c == nullptr) {
    LyrexAdapterPrint("TESMPControlProtocolAdapter::HandleQXCommuInfo , cannot find ZetoConnectorImpl by hanle %#x \n",
                      static_cast<unsigned>(handle));
    return ZETO_ADAPTER_NO_CONNECTION;
  }
  const unsigned long target = c->GetTargetID();
  mgr->Release(c);
  ACE_Guard<ACE_Thread_Mutex> g(m_SendLock);
  for (auto& e : m_SendInfos)
    if (e.second->GetGneId() == target) e.second->HandleQxPacket(handle, packet, bytes);
  return 0;
}

// ---- GNE callbacks ----

TESMPConnectMgr* TESMPConnectMgr::Instance() {
  if (TESMPConnectMgr* m = g_connect.load(std::memory_order_acquire)) return m;
  ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
  if (lock == nullptr) return nullptr;
  ACE_Guard<ACE_Recursive_Thread_Mutex> l(*lock);
  TESMPConnectMgr* m = g_connect.load(std::memory_order_relaxed);
  if (m == nullptr) {
    m = new TESMPConnectMgr();
    g_connect.store(m, std::memory_order_release);
  }
  return m;
}

void TESMPConnectMgr::Destroy() {
  ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
  if (lock == nullptr) return;
  ACE_Guard<ACE_Recursive_Thread_Mutex> l(*lock);
  delete g_connect.exchange(nullptr);
}

int TESMPConnectMgr::RegisterConnectInfo(Callback f) {
  m_connect = f;
  return 0;
}
int TESMPConnectMgr::RegisterDisConnectInfo(Callback f) {
  m_disconnect = f;
  return 0;
}
int TESMPConnectMgr::RegisterGetGneState(Callback f) {
  m_getState = f;
  return 0;
}
int TESMPConnectMgr::RegisterSetGneState(Callback f) {
  m_setState = f;
  return 0;
}

int TESMPConnectMgr::RequestConnect(unsigned long gne) {
  if (m_connect == nullptr) {
    LyrexAdapterTrace(1, "RequestConnect funConnect is null,not register");
    return -1;
  }
  return m_connect(gne);
}
int TESMPConnectMgr::RequestDisconnect(unsigned long gne) {
  if (m_disconnect == nullptr) {
    LyrexAdapterTrace(1, "RequestDisconnect funDisConnect is null,not register");
    return -1;
  }
  return m_disconnect(gne);
}
int TESMPConnectMgr::GetGneState(unsigned long gne) {
  if (m_getState == nullptr) {
    LyrexAdapterTrace(1, "TESMPConnectMgr GetGneState is null,not register");
    return -1;
  }
  return m_getState(gne);
}
int TESMPConnectMgr::SetGneState(unsigned long gne) {
  if (m_setState == nullptr) {
    LyrexAdapterTrace(1, "TESMPConnectMgr funSetGneState is null,not register");
    return -1;
  }
  return m_setState(gne);
}

// ---- wrapping ----

void TESMPWrapSendHandler::OnSendMessage(KeyInfoForHandle* key, const unsigned char* data, unsigned long length) {
  SendData(key, data, length);
}

int TESMPWrapSendHandler::SendData(KeyInfoForHandle* key, const unsigned char* data, unsigned long length) {
  if (key == nullptr || data == nullptr || length == 0) return m_nLast = -1;
  TESMPMessage m;
  m.SetCmdCode(CMD_SMP_NE_DATA_SEND);
  m.SetProtocolID(key->m_ulProtocolType);
  m.SetDstNEID(key->m_ulNeId);
  m.SetGneID(key->m_ulGneId);
  std::vector<unsigned char> bytes(data, data + length);
  m.SetDataBuff(bytes, length);
  SecureWipe(bytes.data(), bytes.size(), 0);
  m_nLast = TESMPControlProtocolAdapter::Instance()->SendMessage(&m);
  if (m_nLast != 0)
    LyrexAdapterPrint("TESMPWrapSendHandler, protocol %u data for NE %#x not written to the SMP peer: %d",
                      static_cast<unsigned>(key->m_ulProtocolType), static_cast<unsigned>(key->m_ulNeId),
                      m_nLast.load());
  return m_nLast;
}
