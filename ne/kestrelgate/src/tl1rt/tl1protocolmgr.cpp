// The TL1 manager (recycling timers, registration forwarding), the TL1
// adapter's NE registry, its recycling and its message conversions.
#include "tl1protocolmgr.h"

#include <ace/Guard_T.h>
#include <ace/Reactor.h>

#include "LyrexAppProxy4Zeto.h"
#include "ZetoProcess.h"
#include "lyrexadaptertrace.h"
#include "lyrexprotocolmgr.h"
#include "tl1msgadapter.h"
#include "tl1parserbase.h"
#include "tl1tool.h"

namespace {

constexpr int kCommuPeriod = 60;
constexpr int kFramePeriod = 200;

// Held by a timer body while it runs and by Destroy while the adapter is
// forgotten, so that no tick runs on an adapter being forgotten.
std::mutex g_tl1TimerMutex;

// Ticks run (communication infos, partial messages).
std::atomic<uint64_t> g_tl1TimerRuns[2] = {{0}, {0}};

// A timer of the TL1 adapter: each tick runs `Tick` on the adapter, when
// there is one, and is counted in g_tl1TimerRuns[Which].
template <void (ZetoTL1ProtocolAdapter::*Tick)(), int Which>
class ZetoTL1TimerHandler : public ACE_Event_Handler {
 public:
  int handle_timeout(const ACE_Time_Value&, const void*) override {
    {
      std::lock_guard<std::mutex> l(g_tl1TimerMutex);
      if (!ZetoIsExit()) {
        if (ZetoTL1ProtocolAdapter* a = ZetoTL1ProtocolAdapter::Existing()) (a->*Tick)();
      }
    }
    ++g_tl1TimerRuns[Which];
    return 0;
  }
};

// The NE named by the record's TID; 0 when it is not known.
// The NE id of the data's TID; a missing TID or a name the proxy does not
// know is reported with the given reasons and gives 0.
unsigned long NeIdOfTid(const ZetoTL1Data& d, const char* noTid, const char* noName) {
  std::string tid;
  const bool ret = d.getData(TL1_KEY_TID, tid);
  LyrexAdapterAssert(ret, noTid);
  unsigned long ne = 0;
  LyrexAppProxy4Zeto* proxy = LyrexAppProxy4Zeto::Instance();
  const bool known = proxy != nullptr && proxy->GetNENeid(tid.c_str(), ne);
  LyrexAdapterAssert(known, noName);
  return known ? ne : 0;
}

// Command code and modifiers of the data, each missing field reported.
template <typename Msg>
void CommandOfData(const ZetoTL1Data& d, Msg& msg, const char* noCmd, const char* noModifier) {
  std::string v;
  const bool ret = d.getData(TL1_KEY_VERB, v);
  LyrexAdapterAssert(ret, noCmd);
  msg.setCmdCode(ret ? v : std::string());
  for (unsigned k = 1; k <= d.getModifierCount(); ++k) {
    v.clear();
    const bool got = d.getData(static_cast<unsigned short>(TL1_KEY_MODIFIER + k), v);
    LyrexAdapterAssert(got, noModifier);
    if (got) msg.appendModifier(v);
  }
}

// The handlers hold no data and live for the process, so that a tick that
// is running while the timers are cancelled never meets a freed handler.
class ZetoTL1CommuInfoRecycleHandler : public ZetoTL1TimerHandler<&ZetoTL1ProtocolAdapter::RecycleCommuInfoHandler, 0> {
 public:
  ~ZetoTL1CommuInfoRecycleHandler() override = default;
};
class ZetoTL1FrameRecycleHandler : public ZetoTL1TimerHandler<&ZetoTL1ProtocolAdapter::RecycleFrameHandler, 1> {
 public:
  ~ZetoTL1FrameRecycleHandler() override = default;
};
ZetoTL1CommuInfoRecycleHandler g_commuHandler;
ZetoTL1FrameRecycleHandler g_frameHandler;

}  // namespace

// ---- manager ----

std::atomic<ZetoTL1ProtocolMgr*> ZetoTL1ProtocolMgr::m_pInstance{nullptr};

ZetoTL1ProtocolMgr* ZetoTL1ProtocolMgr::Instance() {
  ZetoTL1ProtocolMgr* m = m_pInstance.load();
  if (m != nullptr) return m;
  static std::mutex create;
  std::lock_guard<std::mutex> l(create);
  m = m_pInstance.load();
  if (m == nullptr) {
    m = new (std::nothrow) ZetoTL1ProtocolMgr();
    if (m == nullptr) errno = ENOMEM;
    m_pInstance.store(m);
  }
  return m;
}

void ZetoTL1ProtocolMgr::Destroy() {
  ZetoTL1ProtocolMgr* m = m_pInstance.exchange(nullptr);
  delete m;
}

void ZetoTL1ProtocolMgr::CancelTimers(ACE_Reactor* reactor) {
  if (reactor == nullptr) return;
  reactor->cancel_timer(&g_commuHandler, 1);
  reactor->cancel_timer(&g_frameHandler, 1);
  if (ZetoTL1ProtocolMgr* m = m_pInstance.load()) m->m_bInited = false;
}

// The timers first, then the adapter.
ZetoTL1ProtocolMgr::~ZetoTL1ProtocolMgr() {
  if (m_bInited) CancelTimers(TELyrexProtocolMgr::Instance()->GetReactor());
  m_pFrameHandler = nullptr;
  m_pCommuHandler = nullptr;
  std::lock_guard<std::mutex> l(g_tl1TimerMutex);
  ZetoTL1ProtocolAdapter::Destroy();
}

int ZetoTL1ProtocolMgr::Init() {
  if (m_bInited) return 0;
  ACE_Reactor* reactor = TELyrexProtocolMgr::Instance()->GetReactor();
  if (reactor == nullptr)
    LyrexAdapterAssertReport(__FILE__, __LINE__, "pReactor != NULL",
                             "初始化ZetoTL1ProtocolMgr时，获取异步IO的定时Reactor失败");
  if (reactor == nullptr) {
    ZetoTL1ProtocolAdapter::Instance();
    return -1;
  }
  m_pFrameHandler = &g_frameHandler;
  m_pCommuHandler = &g_commuHandler;
  m_lCommuTimer = reactor->schedule_timer(m_pCommuHandler, nullptr, ACE_Time_Value::zero, ACE_Time_Value(kCommuPeriod));
  m_lFrameTimer = reactor->schedule_timer(m_pFrameHandler, nullptr, ACE_Time_Value::zero, ACE_Time_Value(kFramePeriod));
  m_bInited = true;
  ZetoTL1ProtocolAdapter::Instance();
  return 0;
}

uint64_t ZetoTL1ProtocolMgr::GetTimerRuns(int which) {
  return which >= 0 && which < 2 ? g_tl1TimerRuns[which].load() : 0;
}

int ZetoTL1ProtocolMgr::SendMessage(KeyInfoForHandle key, const unsigned char* data, unsigned long length) {
  return ZetoTL1ProtocolAdapter::Instance()->HandleSendMessage(&key, data, length);
}

int ZetoTL1ProtocolMgr::RegisterTL1Commu(unsigned long ne, unsigned long gne) {
  return ZetoTL1ProtocolAdapter::Instance()->RegisterTL1Commu(ne, gne);
}
int ZetoTL1ProtocolMgr::UpdateCommuInfo(unsigned long ne, unsigned long gne) {
  return ZetoTL1ProtocolAdapter::Instance()->UpdateCommuInfo(ne, gne);
}
int ZetoTL1ProtocolMgr::UnregisterTL1Commu(unsigned long ne) {
  return ZetoTL1ProtocolAdapter::Instance()->UnregisterTL1Commu(ne);
}
int ZetoTL1ProtocolMgr::UnregistConnectorReleated(int group, unsigned long gne) {
  return ZetoTL1ProtocolAdapter::Instance()->UnregistConnectorReleated(group, gne);
}
void ZetoTL1ProtocolMgr::RecycleFrameHandler() { ZetoTL1ProtocolAdapter::Instance()->RecycleFrameHandler(); }
void ZetoTL1ProtocolMgr::RecycleCommuInfoHandler() { ZetoTL1ProtocolAdapter::Instance()->RecycleCommuInfoHandler(); }

void ZetoTL1ConnectionHandler::OnDisconnected(ZetoConnector& c) {
  // The infos of the NEs behind the connection go with it; the hosting
  // module registers the NEs again once the connection is back.
  if (ZetoTL1ProtocolAdapter* a = ZetoTL1ProtocolAdapter::Existing())
    a->UnregistConnectorReleated(static_cast<int>(c.GetGroupID()), c.GetTargetID());
  if (m_OnDisconnected) m_OnDisconnected(c);
}

// ---- registry ----

int ZetoTL1ProtocolAdapter::RegisterTL1Commu(unsigned long ne, unsigned long gne) {
  ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
  if (m_AllCommuNeMap.count(ne) == 0) {
    m_AllCommuNeMap[ne] = gne;
    ZetoTool::ZetoTl1Print("======insert TL1 m_AllCommuNeMap neid=%#lx, GneID-%#lx\n", ne, gne);
  }
  const TECommuInfoKey key(ne, 0, gne);
  auto it = m_CommuMap.find(key);
  if (it != m_CommuMap.end() && it->second) {
    it->second->resetKeepTime();
    return 0;
  }
  ZetoTool::ZetoTl1Print("RegisterTL1Commu Ne %#lx ,Gne = %#lx CommuInfo not exist!\n", ne, gne);
  std::shared_ptr<ZetoTL1CommuInfo> info(new (std::nothrow) ZetoTL1CommuInfo());
  if (!info) {
    ZetoTool::ZetoTl1Print("No memory! \n");
    return static_cast<int>(TL1_NO_MEMORY_COMMU);
  }
  m_CommuMap[key] = info;
  return 0;
}

int ZetoTL1ProtocolAdapter::UpdateCommuInfo(unsigned long ne, unsigned long newGne) {
  ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
  auto it = m_AllCommuNeMap.find(ne);
  const unsigned long oldGne = it == m_AllCommuNeMap.end() ? 0 : it->second;
  if (oldGne == newGne) {
    g.release();
    LyrexAdapterPrint("Warning: when UpdateCommuInfo oldGne = newGne, neid = %#lx \n ", ne);
    return 0;
  }
  m_AllCommuNeMap[ne] = newGne;
  ZetoTool::ZetoTl1Print("======update TL1 m_AllCommuNeMap neid = %#lx, oldGneID = %#lx, newGneID = %#lx\n", ne, oldGne,
                         newGne);
  m_CommuMap.erase(TECommuInfoKey(ne, 0, oldGne));
  return 0;
}

int ZetoTL1ProtocolAdapter::UnregisterTL1Commu(unsigned long ne) {
  ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
  auto it = m_AllCommuNeMap.find(ne);
  if (it == m_AllCommuNeMap.end()) {
    ZetoTool::ZetoTl1Print("ZetoTL1ProtocolAdapter::UnregisterTL1Commu cannot find ne \n");
    return -1;
  }
  ZetoTool::ZetoTl1Print("======erase TL1  m_AllCommuNeMap neid = %#lx\n", ne);
  const TECommuInfoKey key(ne, 0, it->second);
  m_AllCommuNeMap.erase(it);
  m_CommuMap.erase(key);
  return 0;
}

int ZetoTL1ProtocolAdapter::UnregistConnectorReleated(int group, unsigned long gne) {
  ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
  for (auto it = m_AllCommuNeMap.begin(); it != m_AllCommuNeMap.end();) {
    if (it->second == gne) {
      ZetoTool::ZetoTl1Print("======erase TL1  m_AllCommuNeMap neid = %#lx \n ", it->first);
      it = m_AllCommuNeMap.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = m_CommuMap.begin(); it != m_CommuMap.end();) {
    if (it->first.m_ullGroupId == static_cast<uint64_t>(group) && it->first.m_ullGneId == gne)
      it = m_CommuMap.erase(it);
    else
      ++it;
  }
  return 0;
}

unsigned long ZetoTL1ProtocolAdapter::GetGneIdByNeid(unsigned long ne) {
  if (ne == 0) return 0;
  ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
  auto it = m_AllCommuNeMap.find(ne);
  return it == m_AllCommuNeMap.end() ? 0 : it->second;
}

int ZetoTL1ProtocolAdapter::GetHandleByGneid(unsigned long gne) {
  ZetoConnectorMgr* mgr = ZetoConnectorMgr::Instance();
  // The connection for every target first, then the GNE's own.
  ZetoConnector* c = TELyrexProtocolMgr::FindGneConnection(0, gne);
  if (c == nullptr) return -1;
  const int h = c->GetHandle();
  mgr->Release(c);
  return h;
}

// ---- recycling ----

void ZetoTL1ProtocolAdapter::RecycleCommuInfoHandler() {
  ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
  for (auto it = m_CommuMap.begin(); it != m_CommuMap.end();) {
    if (!it->second) {
      LyrexAdapterAssertReport(__FILE__, __LINE__, "pData", "用模板函数RefreshInfo更新对象的信息时，对象指针为空");
      ++it;
      continue;
    }
    if (it->second->decKeepTime() < 1) {
      ZetoTool::ZetoTl1Print("The TL1 Commuinfo  timeout,The neid is %ld\n", static_cast<long>(it->first.m_ullNeId));
      it = m_CommuMap.erase(it);
    } else {
      ++it;
    }
  }
}

void ZetoTL1ProtocolAdapter::RecycleFrameHandler() {
  {
    ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
    for (auto& e : m_CommuMap) {
      if (e.second)
        e.second->RecycleFrames();
      else
        LyrexAdapterAssertReport(__FILE__, __LINE__, "pCommuInfo",
                                 "从ZetoTL1CommuInfo的map中取出了空指针的ZetoTL1CommuInfo*");
    }
  }
  // Collectors whose request is gone (timed out or cancelled).
  TEMsgMapGuard mg;
  std::vector<ZetoTL1Msg*> orphans;
  {
    std::lock_guard<std::mutex> l(m_CollectorLock);
    for (auto& e : m_Collectors) {
      bool found = false;
      TEAdapterManager::Instance()->FindSrcMsgInfo(e.second, found);
      if (!found) orphans.push_back(e.first);
    }
  }
  for (ZetoTL1Msg* m : orphans) delete m;
}

void ZetoTL1ProtocolAdapter::NoteCollector(const TEMessageUnit& source, ZetoTL1Msg* collector) {
  std::lock_guard<std::mutex> l(m_CollectorLock);
  m_Collectors[collector] = source;
}

void ZetoTL1ProtocolAdapter::ForgetCollector(ZetoTL1Msg* collector) {
  std::lock_guard<std::mutex> l(m_CollectorLock);
  m_Collectors.erase(collector);
}

size_t ZetoTL1ProtocolAdapter::GetCommuCount() {
  ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
  return m_CommuMap.size();
}

bool ZetoTL1ProtocolAdapter::HasCommuInfo(const TECommuInfoKey& key) {
  ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
  return m_CommuMap.count(key) != 0;
}

size_t ZetoTL1ProtocolAdapter::GetPartialCount(const TECommuInfoKey& key) {
  ACE_Guard<ACE_Thread_Mutex> g(m_CommuLock);
  auto it = m_CommuMap.find(key);
  return it == m_CommuMap.end() || !it->second ? 0 : it->second->PartialCount();
}

size_t ZetoTL1ProtocolAdapter::GetCollectorCount() {
  std::lock_guard<std::mutex> l(m_CollectorLock);
  return m_Collectors.size();
}

// ---- conversions ----

bool ZetoTL1ProtocolAdapter::msgToTL1Data(ZetoTL1NeMsg* msg, ZetoTL1Data& d) {
  auto* in = dynamic_cast<ZetoTL1InputMessage*>(msg);
  if (in == nullptr || msg->getType() != ZetoTL1_INPUT)
    LyrexAdapterAssertReport(__FILE__, __LINE__, "pMsg->getType() == ZetoTL1_INPUT",
                             "在处理INPUT的消息接口中，传入的消息类型不正确");
  d.m_msgType = ZetoTL1_INPUT;
  if (in == nullptr || in->getCmdCode().empty()) return false;
  d.addData(TL1_KEY_VERB, in->getCmdCode());
  const unsigned short n = static_cast<unsigned short>(in->getModifierCount());
  for (unsigned short k = 1; k <= n; ++k)
    d.addData(static_cast<unsigned short>(TL1_KEY_MODIFIER + k), in->getModifier(k - 1u));
  d.setModifierCount(n);
  d.addData(TL1_KEY_AID, in->getAid());
  std::string name;
  LyrexAppProxy4Zeto* proxy = LyrexAppProxy4Zeto::Instance();
  const unsigned long ne = static_cast<unsigned long>(in->getNEID(1));
  const bool ret = proxy != nullptr && proxy->GetNEName(ne, name);
  if (!ret) {
    LyrexAdapterAssert(ret, ("get ne name failed! NEID:" + std::to_string(ne)).c_str());
    ZetoTool::ZetoTl1Print("Can't get NE name by NE id %ld\n", static_cast<long>(ne));
    return false;
  }
  d.addData(TL1_KEY_TID, name);
  d.addData(TL1_KEY_CTAG, std::to_string(in->getSerial()));
  d.m_ctag = in->getSerial();
  d.m_strRawParam = in->getParamLine()->getStrParam();
  if (in->getParamLine()->getParamBlockVct() != nullptr) d.addParamBlockVct(in->getParamLine()->getParamBlockVct());
  d.m_bOwnParams = false;
  return true;
}

void ZetoTL1ProtocolAdapter::tl1DataToMsg(ZetoTL1Data& d, ZetoTL1InputMessage& msg) {
  msg.setMsgContent(d.m_pRawText);
  d.m_pRawText = nullptr;
  CommandOfData(d, msg, "把解析器生成的中间数据转化为input消息时，获取CMDCODE失败",
                "把解析器生成的中间数据转化为input消息时，获取modifier失败");
  msg.setNEID(NeIdOfTid(d, "把解析器生成的中间数据转化为input消息时，获取TID失败",
                        "把解析器生成的中间数据转化为input消息时，获取网元名称失败"),
              1);
  std::string v;
  const bool ret = d.getData(TL1_KEY_AID, v);
  LyrexAdapterAssert(ret, "把解析器生成的中间数据转化为input消息时，获取AID失败");
  if (ret && !v.empty()) msg.setAid(v);
  msg.setSerial(d.m_ctag);
  for (ZetoTL1ParamBlockVct* vct : d.paramLines()) msg.getParamLine()->setParamBlockVct(vct);
  d.m_bOwnParams = false;
}

void ZetoTL1ProtocolAdapter::tl1DataToMsg(ZetoTL1Data& d, ZetoTL1ResponseMsg& msg) {
  msg.setMsgContent(d.m_pRawText);
  d.m_pRawText = nullptr;
  msg.setNEID(NeIdOfTid(d, "把解析器生成的中间数据转化为上报或应答消息时，获取TID失败",
                        "把解析器生成的中间数据转化为上报或应答消息时，获取网元名称失败"),
              1);
  msg.setDate(d.m_dateTime);
  msg.setTime(d.m_dateTime);
  ZetoTool::ZetoTL1CopyVector(msg.getErrCodes(), d.errVct());
  ZetoTool::ZetoTL1CopyVector(msg.getErrComments(), d.commentVct());
  for (ZetoTL1ParamBlockVct* vct : d.paramLines()) {
    auto* line = new ZetoTL1ParamLineImpl();
    line->setPosParamNameVector(msg.getPosParamVct());
    msg.getParamLines().push_back(line);
    line->setParamBlockVct(vct);
  }
  msg.setType(d.m_msgType);
  if (d.m_msgType == ZetoTL1_RESPONSE) {
    msg.setSerial(d.m_ctag);
    msg.setCompleteCode(d.m_completeCode);
  } else if (d.m_msgType == ZetoTL1_AUTO) {
    CommandOfData(d, msg, "把解析器生成的中间数据转化为上报消息时，获取CMDCODE失败",
                  "把解析器生成的中间数据转化为上报消息时，获取modifier失败");
    msg.setATAG(d.ATAGVct());
    msg.setAlmcode(d.m_almCode);
  } else {
    LyrexAdapterAssertReport(__FILE__, __LINE__, "false", "把解析器生成的中间数据转化为上报消息时，消息类型不正确");
  }
  d.m_bOwnParams = false;
}

bool ZetoTL1ProtocolAdapter::getTL1StringFromMsg(ZetoTL1NeMsg* msg, std::string& text) {
  if (msg == nullptr || msg->getType() != ZetoTL1_INPUT) return false;
  ZetoTL1Data d;
  if (!msgToTL1Data(msg, d)) return false;
  return ZetoTL1Parser::Instance()->toString(d, text, true);
}

bool ZetoTL1ProtocolAdapter::getMsgFromTL1String(ZetoTL1NeMsg*& msg, const std::string& text, ZetoTL1MSGTYPE type) {
  if (text.empty()) return false;
  if (msg != nullptr)
    LyrexAdapterAssertReport(__FILE__, __LINE__, "pmsg == NULL",
                             "getMsgFromTL1String时，传入的消息指针不为空，可能导致非法写别人的内存");
  msg = nullptr;
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  ZetoTL1Data d;
  if (!ZetoTL1Parser::Instance()->parse(buf.data(), d, type)) return false;
  if (d.m_msgType == ZetoTL1_RESPONSE || d.m_msgType == ZetoTL1_AUTO) {
    auto* rsp = new ZetoTL1ResponseMsg();
    std::string key;
    d.getData(TL1_KEY_CMDCODE, key);
    if (d.m_msgType == ZetoTL1_AUTO) {
      if (auto* a = dynamic_cast<ZetoTL1MessageAdapter*>(GetMessageAdapter(key))) {
        std::string tid;
        d.getData(TL1_KEY_TID, tid);
        unsigned long ne = 0;
        LyrexAppProxy4Zeto* proxy = LyrexAppProxy4Zeto::Instance();
        if (proxy == nullptr || !proxy->GetNENeid(tid.c_str(), ne)) {
          ZetoTool::ZetoTl1Print("Can't get neid by NE name from Murlo,name is %s\n", tid.c_str());
          delete rsp;
          return false;
        }
        rsp->setPosParamVct(a->getPosParamsName(key, ne));
      }
    }
    tl1DataToMsg(d, *rsp);
    msg = rsp;
    return true;
  }
  if (d.m_msgType == ZetoTL1_INPUT) {
    auto* in = new ZetoTL1InputMessage();
    tl1DataToMsg(d, *in);
    msg = in;
    return true;
  }
  return false;
}

bool ZetoTL1TextParser(const std::string& text, ZetoTL1MSGTYPE type, ZetoTL1NeMsg*& msg) {
  return ZetoTL1ProtocolAdapter::Instance()->getMsgFromTL1String(msg, text, type);
}
