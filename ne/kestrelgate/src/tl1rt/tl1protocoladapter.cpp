// The TL1 protocol adapter: sending framed TL1 text, cutting received
// frames into messages, ctag matching and autonomous-message delivery.
#include <ace/Guard_T.h>

#include <cstring>
#include <memory>

#include "LyrexAppProxy4Zeto.h"
#include "TEAsyncIOMgr.h"
#include "VUDOTrace.h"
#include "ZetoConnector.h"
#include "lyrexadapterpublic.h"
#include "lyrexadaptertrace.h"
#include "securec.h"
#include "tl1msgadapter.h"
#include "tl1parserbase.h"
#include "tl1protocolimpl.h"
#include "tl1protocolmgr.h"
#include "tl1tool.h"

namespace {

constexpr unsigned long kAnyTarget = 0xFFFFFFFFul;
constexpr int kTl1 = 10;

bool NeidByName(const std::string& name, unsigned long& ne) {
  LyrexAppProxy4Zeto* proxy = LyrexAppProxy4Zeto::Instance();
  if (proxy != nullptr && proxy->GetNENeid(name.c_str(), ne)) return true;
  ZetoTool::ZetoTl1Print("Can't get neid by NE name from Murlo,name is %s\n", name.c_str());
  return false;
}

// The connector of a handle: its target (GNE) and group; false without one.
bool ConnectorOf(int handle, unsigned long& target, unsigned long& group) {
  ZetoConnectorMgr* mgr = ZetoConnectorMgr::Instance();
  ZetoConnector* c = mgr->Find(handle);
  if (c == nullptr) return false;
  target = c->GetTargetID();
  group = c->GetGroupID();
  mgr->Release(c);
  return true;
}

// Whether the connection to `target` carries an NE reached through `neGne`:
// its GNE's does, and so does the one for every target (the SMP peer's).
bool CarriesNe(unsigned long target, unsigned long neGne) {
  return target == kAnyTarget || (neGne != 0 && neGne == target);
}

// A failed bounded copy or fill goes to the host's debug interface; the
// caller goes on.
void ReportSecurec(int line, const char* what) {
  VUDO_util::GetDefaultDebugInterface()->Trace(3, "file:%s:%d,%s", "tl1protocoladapter", line, what);
}

}  // namespace

std::atomic<ZetoTL1ProtocolAdapter*> ZetoTL1ProtocolAdapter::m_pInstance{nullptr};

namespace {
std::mutex g_tl1InstanceMutex;

// The adapters of earlier starts, kept for the life of the process:
// messages and message adapters made with one still call it.
std::vector<ZetoTL1ProtocolAdapter*>& RetiredTl1() {
  static auto* retired = new std::vector<ZetoTL1ProtocolAdapter*>();
  return *retired;
}
}  // namespace

ZetoTL1ProtocolAdapter* ZetoTL1ProtocolAdapter::Instance() {
  ZetoTL1ProtocolAdapter* a = m_pInstance.load();
  if (a != nullptr) return a;
  std::lock_guard<std::mutex> l(g_tl1InstanceMutex);
  a = m_pInstance.load();
  if (a == nullptr) {
    a = new (std::nothrow) ZetoTL1ProtocolAdapter();
    if (a == nullptr) {
      errno = ENOMEM;
      return nullptr;
    }
    m_pInstance.store(a);
  }
  return a;
}

void ZetoTL1ProtocolAdapter::Destroy() {
  ZetoTL1Parser::Destroy();
  std::lock_guard<std::mutex> l(g_tl1InstanceMutex);
  ZetoTL1ProtocolAdapter* a = m_pInstance.load();
  if (a == nullptr) return;
  TEAdapterManager::Instance()->UnRegisterProtocolAdapter(kTl1);
  // Forgotten, not deleted: the next Instance() makes a new adapter.
  RetiredTl1().push_back(a);
  m_pInstance.store(nullptr);
}

// Registered as not owned by the adapter manager, which would delete an
// owned adapter when Destroy unregisters it.
ZetoTL1ProtocolAdapter::ZetoTL1ProtocolAdapter() : TEProtocolAdapter(kTl1) {
  TEAdapterManager::Instance()->RegisterProtocolAdapter(kTl1, this, false);
}

ZetoTL1ProtocolAdapter::~ZetoTL1ProtocolAdapter() {
  {
    ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
    m_CommuMap.clear();
    m_AllCommuNeMap.clear();
    m_RptAdapters.clear();
  }
  // Collectors of requests that never finished.
  TEMsgMapGuard g;
  std::map<ZetoTL1Msg*, TEMessageUnit> left;
  {
    std::lock_guard<std::mutex> l(m_CollectorLock);
    left.swap(m_Collectors);
  }
  for (auto& e : left) {
    bool found = false;
    TEMessageInfo* info = TEAdapterManager::Instance()->FindSrcMsgInfo(e.second, found);
    if (found && info->m_pSinkMessage == e.first) info->m_pSinkMessage = nullptr;
    delete e.first;
  }
}

unsigned long ZetoTL1ProtocolAdapter::RequireMessageSerial() {
  std::lock_guard<std::mutex> l(m_serialMutex);
  if (m_ulSerialNO == 65535) {
    m_ulSerialNO = 0;
    LyrexAdapterTrace(2, "ZetoTL1ProtocolAdapter::RequireMessageSerial, m_ulSerialNO = 0");
  }
  return ++m_ulSerialNO;
}

// A request awaits the answer of each of its NE messages under that NE
// message's serial (its ctag), as the task side registers it: all of them
// are dropped.
unsigned long ZetoTL1ProtocolAdapter::CancelMessage(TEMessage* message) {
  if (message == nullptr) return 0;
  TEMsgMapGuard g;
  ACE_Write_Guard<ACE_RW_Thread_Mutex> w(message->Lock());
  TEAdapterManager* mgr = TEAdapterManager::Instance();
  auto* m = dynamic_cast<ZetoTL1Msg*>(message);
  if (m == nullptr || m->getMsgVect() == nullptr) {
    mgr->UnRegisterSinkMessage(message->GetUnit());
    return 0;
  }
  for (const ZetoTL1NeMsg* ne : *m->getMsgVect())
    if (ne != nullptr) mgr->UnRegisterSinkMessage(TEMessageUnit{static_cast<unsigned long>(ne->getSerial()), kTl1, 0});
  return 0;
}

unsigned long ZetoTL1ProtocolAdapter::HandleMessage(TEMessage* message) {
  if (message == nullptr) return ZETO_ADAPTER_WRONG_TYPE;
  switch (message->GetType()) {
    case TEMessage::REQUEST:
      return SendMessage(message);
    case TEMessage::RESPONSE:
    case TEMessage::REPORT:
      return message->HandleMessage();
    default:
      ZetoTool::ZetoTl1Print("Msg type error: %d \n", message->GetType());
      return ZETO_ADAPTER_WRONG_TYPE;
  }
}

unsigned long ZetoTL1ProtocolAdapter::SendMessage(TEMessage* message) {
  auto* m = dynamic_cast<ZetoTL1Msg*>(message);
  if (m == nullptr) LyrexAdapterAssertReport(__FILE__, __LINE__, "pMessage != NULL", "下发TL1消息时，消息指针为空");
  if (m == nullptr) return ZETO_ADAPTER_WRONG_TYPE;
  return SendFrames(m, -1);
}

unsigned long ZetoTL1ProtocolAdapter::SendMessage(int handle, TEMessage* message) {
  if (handle == -1) return ZETO_ADAPTER_NO_CONNECTION;
  auto* m = dynamic_cast<ZetoTL1Msg*>(message);
  if (m == nullptr)
    LyrexAdapterAssertReport(__FILE__, __LINE__, "pMessage != NULL", "下发TL1消息时，传入的消息指针为空");
  if (m == nullptr) return ZETO_ADAPTER_WRONG_TYPE;
  return SendFrames(m, handle);
}

int ZetoTL1ProtocolAdapter::SendFrames(ZetoTL1Msg* m, int givenHandle) {
  ZetoTL1NeMsgVct& msgs = *m->getMsgVect();
  // Everything that can fail is found before the first frame leaves.
  std::vector<std::unique_ptr<ZetoTL1Data>> datas;
  for (ZetoTL1NeMsg* ne : msgs) {
    datas.emplace_back(new ZetoTL1Data());
    if (ne == nullptr || !msgToTL1Data(ne, *datas.back())) return static_cast<int>(TL1_CANNOT_CONVERT);
  }
  ZetoTL1Parser* parser = ZetoTL1Parser::Instance();
  for (size_t i = 0; i < msgs.size(); ++i) {
    auto* text = new std::string();
    msgs[i]->setMsgContent(text);
    if (!parser->toString(*datas[i], *text, true)) {
      ZetoTool::ZetoTl1Print("Can't generate input message!\n");
      return static_cast<int>(TL1_CANNOT_GENERATE);
    }
    if (text->size() > MAX_INPUTMSG_LENGTH) {
      LyrexAdapterAssertReport(
          __FILE__, __LINE__, "pstrTL1->size() <= MAX_INPUTMSG_LENGTH",
          givenHandle == -1 ? "下发TL1消息时，消息长度大于8*1024" : "下发的TL1INPUTMSG长度超过了最大长度1024*8");
      // Log-in and password commands are masked.
      ZetoTool::ZetoTl1Print("The input message is too long,msg:%s\n", ZetoTL1LogText(text->c_str()).c_str());
      return static_cast<int>(TL1_INPUT_TOO_LONG);
    }
  }
  std::vector<KeyInfoForHandle> keys;
  for (ZetoTL1NeMsg* ne : msgs) {
    KeyInfoForHandle key{static_cast<uint32_t>(kTl1), 0, 0, 0, 0};
    int handle = givenHandle;
    if (givenHandle == -1) {
      const unsigned long neId = static_cast<unsigned long>(ne->getNEID(1));
      const unsigned long gne = GetGneIdByNeid(neId);
      handle = GetHandleByGneid(gne);
      key.m_ulNeId = static_cast<uint32_t>(neId);
      key.m_ulGneId = static_cast<uint32_t>(gne);
      if (handle == -1) {
        ZetoTool::ZetoTl1Print(" Get Handle error when call ZetoTL1ProtocolAdapter::SendMessage! \n");
        return ZETO_ADAPTER_NO_CONNECTION;
      }
    }
    key.m_ulHandle = static_cast<uint32_t>(handle);
    keys.push_back(key);
  }
  ZetoTL1FrameHead head;
  head.SetPakcetPri(m->GetPri());
  int firstFailure = 0;
  for (size_t i = 0; i < msgs.size(); ++i) {
    std::string text;
    msgs[i]->getMsgContent(text);
    const unsigned long length = static_cast<unsigned long>(text.size() + 4);
    std::vector<unsigned char> frame(length + 1);
    if (memset_s(frame.data(), frame.size(), 0, frame.size()) != EOK)
      ReportSecurec(__LINE__, "TE_CHECK_SECUREC_RET: memset_s(frame) != EOK");
    head.setLength(static_cast<unsigned short>(length));
    std::unique_ptr<unsigned char[]> net(head.getNetData());
    if (memcpy_s(frame.data(), frame.size(), net.get(), 4) != EOK)
      ReportSecurec(__LINE__, "TE_CHECK_SECUREC_RET: memcpy_s(frame head) != EOK");
    if (memcpy_s(frame.data() + 4, frame.size() - 4, text.data(), text.size()) != EOK)
      ReportSecurec(__LINE__, "TE_CHECK_SECUREC_RET: memcpy_s(frame text) != EOK");
    keys[i].m_ulLength = static_cast<uint32_t>(length);
    const int rc = ZetoTL1ProtocolMgr::Instance()->SendMessage(keys[i], frame.data(), length);
    SecureWipe(frame.data(), frame.size(), 0);
    SecureWipe(text.data(), text.size(), '0');
    if (rc != 0) {
      ZetoTool::ZetoTl1Print(
          "ZetoTL1ProtocolAdapter::SendMessage, the frame of ctag %lu to handle %u was not written: %#x\n",
          static_cast<unsigned long>(msgs[i]->getSerial()), keys[i].m_ulHandle, static_cast<unsigned>(rc));
      if (firstFailure == 0) firstFailure = rc;
    }
  }
  return firstFailure;
}

int ZetoTL1ProtocolAdapter::CheckMessageValid(int handle, const std::vector<unsigned char>& data) {
  // A lone heartbeat is answered at once: an idle link sends nothing after it.
  if (data.size() < 4) return 0;
  ZetoTL1FrameHead head;
  const int r = head.readFromStream(data);
  if (r <= 0) return r;
  if (r == 2) {
    ZetoTL1FrameHead beat;
    beat.setLength(4);
    std::unique_ptr<unsigned char[]> net(beat.getNetData());
    KeyInfoForHandle key{static_cast<uint32_t>(kTl1), 0, 0, 4, static_cast<uint32_t>(handle)};
    ZetoTL1ProtocolMgr::Instance()->SendMessage(key, net.get(), 4);
    return 4;
  }
  const size_t L = static_cast<size_t>(r);
  const size_t textLen = L - 4;
  std::vector<char> buf(textLen + 1, '\0');
  if (memcpy_s(buf.data(), buf.size(), data.data() + 4, textLen) != EOK)
    ReportSecurec(__LINE__, "TE_CHECK_SECUREC_RET: memcpy_s(TL1 text) != EOK");
  int lastReport = 0;
  ZetoTL1Parser* parser = ZetoTL1Parser::Instance();
  LyrexAppProxy4Zeto* proxy = LyrexAppProxy4Zeto::Instance();
  size_t pos = 0;
  while (pos < textLen) {
    char* msg = buf.data() + pos;
    size_t end = textLen;
    char saved = '\0';
    if (buf[textLen - 1] != '<') {
      char* a = std::strstr(msg, "\r\n;");
      char* b = std::strstr(msg, "\r\n>");
      char* t = a == nullptr ? b : (b == nullptr ? a : std::min(a, b));
      if (t == nullptr) {
        ZetoTool::ZetoTl1Print("Can't find the end of TL1 msg\n");
        break;
      }
      end = static_cast<size_t>(t - buf.data()) + 3;
      saved = buf[end];
      buf[end] = '\0';
    }
    std::unique_ptr<ZetoTL1Data> d(new ZetoTL1Data());
    std::string original(msg);
    if (!parser->parse(msg, *d)) {
      ZetoTool::ZetoTl1Print("Can't parse the TL1 string:\n\t%s", ZetoTL1LogText(original.c_str()).c_str());
      break;
    }
    if (d->m_msgType == ZetoTL1_ACK) {
      HandleTL1Data(handle, d.get());
      break;
    }
    std::string tid;
    d->getData(TL1_KEY_TID, tid);
    unsigned long ne = 0;
    if (!NeidByName(tid, ne)) break;
    if (d->m_msgType == ZetoTL1_AUTO && proxy != nullptr && proxy->IsPreconfigNE(ne)) break;
    if (TELyrexCommuMgrProxy* cp = TELyrexCommuMgrProxy::Instance()) cp->NotifyNeMsgArrived(ne);
    unsigned long gne = 0, group = 0;
    if (!ConnectorOf(handle, gne, group)) break;
    std::shared_ptr<ZetoTL1CommuInfo> info;
    {
      ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
      const TECommuInfoKey key(ne, group, gne);
      auto it = m_CommuMap.find(key);
      if (it != m_CommuMap.end()) {
        info = it->second;
        if (info) info->resetKeepTime();
      } else {
        ZetoTool::ZetoTl1Print("CheckMessageValid Ne %#lx ,Gne = %#lx CommuInfo not exist!\n", ne, gne);
        info = std::make_shared<ZetoTL1CommuInfo>();
        m_CommuMap[key] = info;
      }
    }
    if (!info) {
      ZetoTool::ZetoTl1Print(
          "ZetoTL1ProtocolAdapter::CheckMessageValid,commuifo is NULL after regsit,neid = %#lx,gne = %#lx\n", ne, gne);
      break;
    }
    KeyInfoForHandle key{static_cast<uint32_t>(kTl1), static_cast<uint32_t>(ne), static_cast<uint32_t>(gne),
                         static_cast<uint32_t>(L), static_cast<uint32_t>(handle)};
    std::vector<unsigned char> frame(data.begin(), data.begin() + static_cast<long>(L));
    if (HandleReceiveMessage(&key, frame) == 0) return static_cast<int>(L);
    std::unique_ptr<ZetoTL1Data> whole;
    const uint32_t ctag = static_cast<uint32_t>(d->m_ctag);
    if (d->m_msgType == ZetoTL1_RESPONSE && !d->m_bComplete && !IsAwaited(ctag, ne, gne)) {
      // Kept, it would only take room from the answers that are awaited.
      ZetoTool::ZetoTl1Print(
          "A part of the answer of ctag %u from NE %#lx is dropped: no request of the NE awaits it\n", ctag, ne);
    } else {
      whole.reset(info->AddFrame(d.release()));
    }
    if (whole) {
      if (whole->m_msgType == ZetoTL1_RESPONSE)
        HandleTL1Data(handle, whole.get());
      else if (whole->m_msgType == ZetoTL1_AUTO)
        lastReport = HandleTL1ReportData(handle, whole.get());
    }
    if (saved == '\0') break;
    buf[end] = saved;
    pos = end;
  }
  SecureWipe(buf.data(), buf.size(), '\0');
  if (lastReport != static_cast<int>(TL1_FOREIGN_GNE))
    ::TraceHexData(reinterpret_cast<const char*>(data.data()), static_cast<int>(L), TL1_RECV_DATA, 0);
  return static_cast<int>(L);
}

int ZetoTL1ProtocolAdapter::FindWaiting(uint32_t ctag, bool byNe, unsigned long ne, unsigned long target, Waiting& w) {
  TEAdapterManager* mgr = TEAdapterManager::Instance();
  // The ctag as a signed 32-bit value names the sink.
  w.sink = TEMessageUnit{static_cast<unsigned long>(static_cast<long>(static_cast<int32_t>(ctag))),
                         static_cast<unsigned long>(kTl1), 0};
  bool found = false;
  w.source = mgr->FindSrcMsgUnit(w.sink, found);
  if (!found) {
    w.late = Waiting::kNoUnit;
    return static_cast<int>(TL1_NO_SOURCE_UNIT);
  }
  w.info = mgr->FindSrcMsgInfo(w.source, found);
  if (!found) {
    mgr->EraseFromUnitMap(w.sink);
    w.late = Waiting::kNoInfo;
    return static_cast<int>(TL1_NO_SOURCE_INFO);
  }
  w.collector = dynamic_cast<ZetoTL1Msg*>(w.info->m_pSinkMessage);
  if (w.collector == nullptr) {
    LyrexAdapterAssertReport(__FILE__, __LINE__, "info.m_pSinkMessage",
                             ("*************************TL1宿消息指针为空, CTAG =" + std::to_string(ctag)).c_str());
    return static_cast<int>(TL1_NO_SOURCE_INFO);
  }
  w.rsp = dynamic_cast<ZetoTL1ResponseMsg*>(w.collector->getNeMsg(ctag));
  if (w.rsp == nullptr) {
    LyrexAdapterAssertReport(__FILE__, __LINE__, "pNeMsg", "no NE message for the ctag in the TL1 sink");
    return -1;
  }
  // ctags are counted for the whole process, so another NE's answer may
  // carry the ctag of a request to this one.
  const unsigned long waiting = static_cast<unsigned long>(w.rsp->getNEID(1));
  if (byNe && !AnswersWaitingNe(ctag, ne, w.rsp)) return static_cast<int>(TL1_NO_SOURCE_UNIT);
  const unsigned long gne = GetGneIdByNeid(waiting);
  if (!CarriesNe(target, gne)) {
    ZetoTool::ZetoTl1Print(
        "The answer of ctag %u over the connection of GNE %#lx is dropped: the request's NE %#lx is reached through "
        "GNE %#lx\n",
        ctag, target, waiting, gne);
    return static_cast<int>(TL1_FOREIGN_GNE);
  }
  return 0;
}

bool ZetoTL1ProtocolAdapter::AnswersWaitingNe(uint32_t ctag, unsigned long ne, ZetoTL1ResponseMsg* rsp) {
  const unsigned long waiting = static_cast<unsigned long>(rsp->getNEID(1));
  if (ne == waiting) return true;
  ZetoTool::ZetoTl1Print("The answer of ctag %u from NE %#lx is dropped: the request waits for NE %#lx\n", ctag, ne,
                         waiting);
  return false;
}

void ZetoTL1ProtocolAdapter::TraceNotWaiting(const Waiting& w, uint32_t ctag) {
  if (w.late == Waiting::kNoUnit)
    ZetoTool::ZetoTl1Print("No source message unit for sink message,serial=%d\n", static_cast<int>(ctag));
  else if (w.late == Waiting::kNoInfo)
    ZetoTool::ZetoTl1Print("No source message info for sink message,serial=%d\n", static_cast<int>(ctag));
}

bool ZetoTL1ProtocolAdapter::IsAwaited(uint32_t ctag, unsigned long ne, unsigned long target) {
  Waiting w;
  int found = 0;
  {
    TEMsgMapGuard g;
    found = FindWaiting(ctag, true, ne, target, w);
  }
  TraceNotWaiting(w, ctag);
  return found == 0;
}

int ZetoTL1ProtocolAdapter::HandleTL1Data(int handle, ZetoTL1Data* d) {
  const uint32_t ctag = static_cast<uint32_t>(d->m_ctag);
  if (ctag == 0) {
    ZetoTool::ZetoTl1Print("The ctag of TL1 message is zero!,msg type=%d\n", static_cast<int>(d->m_msgType));
    return 0;
  }
  // The GNE of the connection it came on (0 without one).
  unsigned long target = 0, group = 0;
  if (!ConnectorOf(handle, target, group)) target = 0;
  Waiting w;
  int found = 0;
  {
    TEMsgMapGuard g;
    found = FindWaiting(ctag, false, 0, target, w);
    if (found == 0) return AnswerWaiting(d, w);
  }
  // Without a source unit or info the trace is written once the lock is
  // released.
  TraceNotWaiting(w, ctag);
  return found;
}

int ZetoTL1ProtocolAdapter::AnswerWaiting(ZetoTL1Data* d, const Waiting& w) {
  const uint32_t ctag = static_cast<uint32_t>(d->m_ctag);
  TEAdapterManager* mgr = TEAdapterManager::Instance();
  const TEMessageUnit& sink = w.sink;
  const TEMessageUnit& source = w.source;
  TEMessageInfo* info = w.info;
  ZetoTL1Msg* collector = w.collector;
  ZetoTL1ResponseMsg* rsp = w.rsp;
  if (d->m_msgType == ZetoTL1_ACK) {
    rsp->setACK(d->m_ackCode);
    rsp->setCompleteCode(ZetoTL1_COMPLETE_NOTPARSED);
    if (d->m_ackCode != ZetoTL1_ACK_NA) return 0;  // the request keeps waiting
  } else if (d->m_msgType == ZetoTL1_RESPONSE) {
    if (info->m_pMessageAdapter == nullptr)
      LyrexAdapterAssertReport(__FILE__, __LINE__, "info.m_pMessageAdapter", "消息适配器指针为空");
    std::string tid;
    d->getData(TL1_KEY_TID, tid);
    unsigned long ne = 0;
    if (!NeidByName(tid, ne)) return -1;
    // ctags are counted for the whole process, so another NE's answer may
    // carry the ctag of a request to this one.
    if (!AnswersWaitingNe(ctag, ne, rsp)) return static_cast<int>(TL1_NO_SOURCE_UNIT);
    if (auto* a = dynamic_cast<ZetoTL1MessageAdapter*>(info->m_pMessageAdapter))
      rsp->setPosParamVct(a->getPosParamsName(rsp->getCommand(), ne));
    tl1DataToMsg(*d, *rsp);
  }
  info->DeleteSinkMessage(sink);
  mgr->EraseFromUnitMap(sink);
  if (info->m_ulSinkCount > 0) return 0;
  // The last answer: the collected NE messages go to the waiting request,
  // found through its source unit.
  collector->setFlag(0);
  auto* out = new ZetoTL1Msg();
  out->SetType(TEMessage::RESPONSE);
  out->setMsgVect(collector->getMsgVect(), 1);
  out->setTEMessageUnit(source);
  if (m_bHandleRptMsgThrd) {
    const int q = TEAsyncIOMgr::Instance()->AddTERspMessageData(out, [](TEMessage* m) {
      m->HandleMessage();
      delete m;
    });
    if (q != 0) {
      delete collector;
      info->m_pSinkMessage = nullptr;
      delete out;
    }
    return q;
  }
  const int r = out->HandleMessage();
  delete out;
  return r;
}

int ZetoTL1ProtocolAdapter::HandleTL1ReportData(int handle, ZetoTL1Data* d) {
  unsigned long target = 0, group = 0;
  if (!ConnectorOf(handle, target, group)) {
    ZetoTool::ZetoTl1Print("ZetoTL1ProtocolAdapter::HandleTL1ReportData, cannot find ZetoConnectorImpl by hanle %#x \n",
                           static_cast<unsigned>(handle));
    return -1;
  }
  std::string tid;
  d->getData(TL1_KEY_TID, tid);
  unsigned long ne = 0;
  if (!NeidByName(tid, ne)) return -1;
  const unsigned long gne = GetGneIdByNeid(ne);
  if (gne == 0) {
    ZetoTool::ZetoTl1Print("ZetoTL1ProtocolAdapter::HandleTL1ReportData, neid = %#lx  fail to get  current GneId!\n",
                           ne);
    return -1;
  }
  if (!CarriesNe(target, gne)) return static_cast<int>(TL1_FOREIGN_GNE);
  if (d->m_msgType != ZetoTL1_AUTO)
    LyrexAdapterAssertReport(__FILE__, __LINE__, "pData->type() == ZetoTL1_AUTO",
                             "处理网元的自动上报消息时，消息类型不是自动上报消息类型");
  std::string key;
  const bool r = d->getData(TL1_KEY_CMDCODE, key);
  LyrexAdapterAssert(r, "处理网元的自动上报消息时，获取命令码失败");
  TEMessageAdapter* adapter = GetMessageAdapter(key);
  if (adapter == nullptr) return -1;
  auto* rsp = new ZetoTL1ResponseMsg();
  if (auto* a = dynamic_cast<ZetoTL1MessageAdapter*>(adapter)) rsp->setPosParamVct(a->getPosParamsName(key, ne));
  tl1DataToMsg(*d, *rsp);
  auto* msg = new ZetoTL1Msg();
  msg->SetType(TEMessage::REPORT);
  msg->addNeMsg(rsp);
  if (m_bHandleRptMsgThrd) {
    const int q = TEAsyncIOMgr::Instance()->AddTERptMessageData(msg, [](TEMessage* m) {
      m->HandleMessage();
      delete m;
    });
    if (q != 0) delete msg;
    return q;
  }
  const int rc = msg->HandleMessage();
  delete msg;
  return rc;
}

void ZetoTL1ProtocolAdapter::AddMmlMsgAdapter(const std::string& key, TEMessageAdapter* adapter) {
  if (key.empty()) {
    ZetoTool::ZetoTl1Print("add report message adapter error,key should not be null!\n");
    return;
  }
  m_RptAdapters[key] = adapter;
}

TEMessageAdapter* ZetoTL1ProtocolAdapter::GetMessageAdapter(const std::string& key) {
  if (key.empty()) {
    ZetoTool::ZetoTl1Print("Get report message adapter error,key should not be null!\n");
    return nullptr;
  }
  auto it = m_RptAdapters.find(key);
  if (it != m_RptAdapters.end()) return it->second;
  TEMessageAdapter* best = nullptr;
  size_t bestLen = 0;
  if (key.find('_') != std::string::npos) {
    for (auto& e : m_RptAdapters)
      if (e.first.size() > bestLen && key.find(e.first) != std::string::npos) {
        best = e.second;
        bestLen = e.first.size();
      }
  }
  if (best == nullptr) ZetoTool::ZetoTl1Print("Get report message adapter error,No adapter for %s\n", key.c_str());
  return best;
}

void ZetoTL1ProtocolAdapter::GetAllRegRptCmd(std::list<std::string>& keys) {
  for (auto& e : m_RptAdapters) keys.push_back(e.first);
}
