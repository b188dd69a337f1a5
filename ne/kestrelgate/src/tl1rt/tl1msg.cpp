// TL1 NE messages and the framework message that carries them.
#include "tl1msg.h"

#include <chrono>
#include <cstdio>
#include <new>
#include <optional>

#include "LyrexAppProxy4Zeto.h"
#include "TEAsyncIOMgr.h"
#include "VUDOEmsUtilAgent.h"
#include "VUDOMitLockErrMgr.h"
#include "lyrexadapter_module.h"
#include "lyrexadaptertrace.h"
#include "lyrexprotocolmgr.h"
#include "qxthreadinfo.h"
#include "tl1protocolmgr.h"
#include "tl1tool.h"

void ZetoTL1NeMsg::setNEID(uint64_t id, int kind) {
  LyrexAppProxy4Zeto* proxy = LyrexAppProxy4Zeto::Instance();
  if (kind != 0) {
    m_phyNeId = id;
    m_logicNeId = proxy != nullptr ? proxy->GetDevIDByPhyID(static_cast<unsigned long>(id), false, nullptr) : 0;
    if (m_logicNeId == 0)
      LyrexAdapterTrace(1, "ZetoTL1NeMsg::setNEID, GetDevIDByPhyID fail, phyID=%#lx", static_cast<unsigned long>(id));
  } else {
    m_logicNeId = id;
    m_phyNeId = proxy != nullptr ? proxy->GetPhyIDByDevID(static_cast<unsigned long>(id), false, nullptr) : 0;
    if (m_phyNeId == 0)
      LyrexAdapterTrace(1, "ZetoTL1NeMsg::setNEID, GetPhyIDByDevID fail, LogicID=%#lx", static_cast<unsigned long>(id));
  }
}

// ---- input message ----

ZetoTL1InputMessage::ZetoTL1InputMessage() : m_pParamLine(new ZetoTL1ParamLineImpl()) {
  m_type = ZetoTL1_INPUT;
  if (ZetoTL1ProtocolAdapter* a = ZetoTL1ProtocolAdapter::Instance()) m_serial = a->RequireMessageSerial();
}

ZetoTL1InputMessage::~ZetoTL1InputMessage() {
  clear();
  delete m_pParamLine;
  delete m_pPosAid;
  delete m_pNameAid;
}

void ZetoTL1InputMessage::getMsgContent(std::string& out) {
  if (m_pContent != nullptr && !m_pContent->empty()) {
    out = *m_pContent;
    return;
  }
  if (m_pContent == nullptr) m_pContent = new std::string();
  if (ZetoTL1ProtocolAdapter* a = ZetoTL1ProtocolAdapter::Instance()) a->getTL1StringFromMsg(this, *m_pContent);
  out = *m_pContent;
}

bool ZetoTL1InputMessage::addAIDParam(const std::string& value) {
  if (value.size() > 512) {
    ZetoTool::ZetoTl1Print("The length of aid parameter is too long\n");
    return false;
  }
  if (m_pPosAid == nullptr) {
    m_pPosAid = new (std::nothrow) ZetoTL1PosParamBlock();
    LyrexAdapterAssert(m_pPosAid, "创建ZetoTL1InputMessage的位置AID失败，内存空间不足");
    if (m_pPosAid == nullptr) return false;
  }
  LyrexAdapterAssert(!m_pNameAid, "增加ZetoTL1InputMessage位置AID时，名字AID不为空");
  if (m_pPosAid->count() >= 2) {
    ZetoTool::ZetoTl1Print("There are already two aid parameters\n");
    return false;
  }
  m_pPosAid->addValue(value);
  return true;
}

bool ZetoTL1InputMessage::addAIDNameParam(const std::string& name, const std::string& value) {
  if (m_pNameAid == nullptr) {
    m_pNameAid = new (std::nothrow) ZetoTL1NameParamBlock();
    LyrexAdapterAssert(m_pNameAid, "增加ZetoTL1InputMessage的名字AID时，创建名字AID失败");
    if (m_pNameAid == nullptr) return false;
  }
  LyrexAdapterAssert(!m_pPosAid, "增加ZetoTL1InputMessage的名字AID时，位置AID不为空");
  if (m_pNameAid->count() >= 2) {
    ZetoTool::ZetoTl1Print("There are already two aid parameters\n");
    return false;
  }
  if (name.empty()) {
    ZetoTool::ZetoTl1Print("The name of parameter for aid is null when addAIDNameParam!\n");
    return false;
  }
  return m_pNameAid->setStrValue(name, value);
}

std::string ZetoTL1InputMessage::getAid() const {
  LyrexAdapterAssert(!(m_pNameAid && m_pPosAid), "获取ZetoTL1InputMessage的AID时，名字AID和位置AID都为空");
  const ZetoTL1ParamBlock* b = m_pNameAid != nullptr ? static_cast<const ZetoTL1ParamBlock*>(m_pNameAid) : m_pPosAid;
  std::string out;
  if (b == nullptr) return out;
  const bool r = b->toString(out);
  LyrexAdapterAssert(r, "将ZetoTL1InputMessage的AID转化成TL1字符串失败");
  return out;
}

bool ZetoTL1InputMessage::setAid(const std::string& text) {
  if (text.find('=') != std::string::npos) {
    LyrexAdapterAssert(!m_pNameAid, "设置ZetoTL1InputMessage的名字AID时，消息的名字AID已经存在");
    delete m_pNameAid;
    m_pNameAid = new ZetoTL1NameParamBlock();
    return m_pNameAid->setStrParam(text);
  }
  LyrexAdapterAssert(!m_pPosAid, "设置ZetoTL1InputMessage的位置AID时，消息的位置AID已经存在");
  delete m_pPosAid;
  m_pPosAid = new ZetoTL1PosParamBlock();
  return m_pPosAid->setStrParam(text);
}

void ZetoTL1InputMessage::clearAID() {
  if (m_pNameAid != nullptr) m_pNameAid->clear();
  if (m_pPosAid != nullptr) m_pPosAid->clear();
}

void ZetoTL1InputMessage::clear() {
  clearAID();
  if (m_pParamLine != nullptr) {
    // The raw parameter text may hold a password.
    std::string wipe(m_pParamLine->getStrParam().size(), '0');
    m_pParamLine->setStrParam(wipe);
    m_pParamLine->clear();
  }
}

// ---- response message ----

ZetoTL1ResponseMsg::ZetoTL1ResponseMsg(const ZetoTL1ResponseMsg& o)
    : ZetoTL1NeMsg(o),
      m_dateTime(o.m_dateTime),
      m_completeCode(o.m_completeCode),
      m_almCode(o.m_almCode),
      m_ackCode(o.m_ackCode),
      m_bClone(true),
      m_atags(o.m_atags),
      m_errCodes(o.m_errCodes),
      m_errComments(o.m_errComments) {
  if (o.m_pPosNames != nullptr) m_pPosNames = new std::vector<std::string>(*o.m_pPosNames);
  for (ZetoTL1ParamLine* line : o.m_paramLines) {
    auto* copy = new ZetoTL1ParamLineImpl();
    copy->setPosParamNameVector(m_pPosNames);
    auto* blocks = new ZetoTL1ParamBlockVct();
    if (auto* src = dynamic_cast<ZetoTL1ParamLineImpl*>(line); src != nullptr && src->getParamBlockVct() != nullptr) {
      for (ZetoTL1ParamBlock* b : *src->getParamBlockVct()) {
        if (auto* n = dynamic_cast<ZetoTL1NameParamBlock*>(b))
          blocks->push_back(new ZetoTL1NameParamBlock(*n));
        else if (auto* p = dynamic_cast<ZetoTL1PosParamBlock*>(b))
          blocks->push_back(new ZetoTL1PosParamBlock(*p));
        else if (b != nullptr)
          LyrexAdapterTrace(3, "invalid param_block type = %d", static_cast<int>(b->type()));
      }
    }
    copy->setParamBlockVct(blocks);
    m_paramLines.push_back(copy);
  }
}

ZetoTL1ResponseMsg::~ZetoTL1ResponseMsg() {
  for (ZetoTL1ParamLine* pLine : m_paramLines) {
    LyrexAdapterAssert(pLine, "析构ZetoTL1ResponseMsg时，参数行中包含空指针的参数行");
    delete pLine;
  }
  cleanCloneMsg();
}

void ZetoTL1ResponseMsg::cleanCloneMsg() {
  if (m_bClone && m_pPosNames != nullptr) {
    delete m_pPosNames;
    m_pPosNames = nullptr;
  }
}

void ZetoTL1ResponseMsg::getDate(struct tm& out) const {
  out = tm{};
  out.tm_year = m_dateTime.tm_year;
  out.tm_mon = m_dateTime.tm_mon;
  out.tm_mday = m_dateTime.tm_mday;
}

void ZetoTL1ResponseMsg::setDate(const struct tm& in) {
  m_dateTime.tm_year = in.tm_year;
  m_dateTime.tm_mon = in.tm_mon;
  m_dateTime.tm_mday = in.tm_mday;
}

void ZetoTL1ResponseMsg::getTime(struct tm& out) const {
  out.tm_hour = m_dateTime.tm_hour;
  out.tm_min = m_dateTime.tm_min;
  out.tm_sec = m_dateTime.tm_sec;
}

void ZetoTL1ResponseMsg::setTime(const struct tm& in) {
  m_dateTime.tm_hour = in.tm_hour;
  m_dateTime.tm_min = in.tm_min;
  m_dateTime.tm_sec = in.tm_sec;
}

void ZetoTL1ResponseMsg::setATAG(const std::vector<char*>& atags) {
  for (const char* a : atags)
    if (a != nullptr) m_atags.emplace_back(a);
}

// ---- framework message ----

namespace {

std::string HexText(uint64_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "%#llx", static_cast<unsigned long long>(v));
  return b;
}

// What the thread handing a TL1 answer or report to its adapter registers
// while MsgHandleMode is 0: the source's class, and of the first NE message
// its logical NE id, command code and serial, and the NE message count.
VUDO_EMSUTIL_AGENT::Info Tl1ThreadInfo(const std::string& srcClass, ZetoTL1NeMsg* first, size_t size, bool report) {
  VUDO_EMSUTIL_AGENT::Info info = {{"SrcMessaage", srcClass}};
  if (first != nullptr) {
    info["NeId"] = HexText(first->getNEID(0));
    info["CommandKey"] = first->getCmdCode();
    info["Serial"] = HexText(first->getSerial());
    info["Size"] = std::to_string(size);
  }
  if (report) info["Report"] = "0";
  return info;
}

}  // namespace

ZetoTL1Msg::ZetoTL1Msg()
    : TEMessage(ZetoTL1ProtocolAdapter::Instance(), REQUEST, 60),
      m_vctMsg(new ZetoTL1NeMsgVct()),
      m_creator(pthread_self()) {}

ZetoTL1Msg::ZetoTL1Msg(const ZetoTL1Msg& o)
    : TEMessage(o.ProtocolInstance(), o.GetType(), o.GetTimeOut()),
      m_vctMsg(new ZetoTL1NeMsgVct()),
      m_unit(o.m_unit),
      m_nOwns(o.m_nOwns),
      m_ucPri(o.m_ucPri),
      m_creator(o.m_creator) {
  SetMessageSerial(o.GetMessageSerial());
  for (ZetoTL1NeMsg* m : *o.m_vctMsg) m_vctMsg->push_back(m != nullptr ? new ZetoTL1NeMsg(*m) : nullptr);
  m_nOwns = 1;  // the copies are this message's own
}

ZetoTL1Msg::~ZetoTL1Msg() {
  if (m_nOwns == 1) {
    FreeMessages(true, "释放ZetoTL1Msg中的ZetoTL1NeMsg时发现有空指针的消息");
    delete m_vctMsg;
  }
  if (ZetoTL1ProtocolAdapter* a = ZetoTL1ProtocolAdapter::Existing()) a->ForgetCollector(this);
}

void ZetoTL1Msg::FreeMessages(bool wipe, const char* nullReason) {
  for (ZetoTL1NeMsg* m : *m_vctMsg) {
    if (m == nullptr) {
      LyrexAdapterAssertReport(__FILE__, __LINE__, "pmsg", nullReason);
      continue;
    }
    if (wipe) m->ClearStrTL1();
    delete m;
  }
  m_vctMsg->clear();
}

void ZetoTL1Msg::setMsgVect(ZetoTL1NeMsgVct* vct, int owns) {
  if (m_nOwns == 1) {
    FreeMessages(false, "清除ZetoTL1Msg的消息容器中的消息时发现了空指针的消息");
    delete m_vctMsg;
  }
  m_vctMsg = vct != nullptr ? vct : new ZetoTL1NeMsgVct();
  m_nOwns = owns;
}

ZetoTL1NeMsg* ZetoTL1Msg::getNeMsg(uint64_t serial) {
  for (ZetoTL1NeMsg* m : *m_vctMsg)
    if (m != nullptr && m->getSerial() == serial) return m;
  ZetoTool::ZetoTl1Print("Can't find corresponding  reponse msg of ctag=%lu\n", static_cast<unsigned long>(serial));
  return nullptr;
}

void ZetoTL1Msg::ClearPassword() {
  for (ZetoTL1NeMsg* m : *m_vctMsg) {
    if (m == nullptr) continue;
    m->ClearStrTL1();
    if (auto* in = dynamic_cast<ZetoTL1InputMessage*>(m)) in->clear();
  }
}

int ZetoTL1Msg::HandleMessage(int handle) {
  if (handle == -1) LyrexAdapterAssertReport(__FILE__, __LINE__, "handle != ACE_INVALID_HANDLE", "");
  auto* a = dynamic_cast<ZetoTL1ProtocolAdapter*>(ProtocolInstance());
  if (a == nullptr)
    LyrexAdapterAssertReport(__FILE__, __LINE__, "pProtocolAdapter != NULL", "下发ZetoTL1Msg时，获取协议适配器失败");
  if (a == nullptr) return ZETO_ADAPTER_NO_CONNECTION;
  return a->SendMessage(handle, this);
}

int ZetoTL1Msg::HandleMessage() {
  auto* a = dynamic_cast<ZetoTL1ProtocolAdapter*>(ProtocolInstance());
  if (a == nullptr)
    LyrexAdapterAssertReport(__FILE__, __LINE__, "pProtocolAdapter != NULL",
                             "ZetoTL1Msg::HandleMessage()，协议适配器为空");
  switch (GetType()) {
    case RESPONSE: {
      const int r = HandleResponse();
      if (r != 0) ZetoTool::ZetoTl1Print("Handle TL1 response message error: %d ", r);
      return r;
    }
    case REPORT:
      return HandleReport();
    case REQUEST:
      if (LyrexAdapter::IsThreadInfoMode() && !m_vctMsg->empty() && m_vctMsg->front() != nullptr &&
          VUDO_EMSUTIL_AGENT::IsEmsThreadReport(static_cast<unsigned long>(m_creator))) {
        ZetoTL1NeMsg* first = m_vctMsg->front();
        LyrexAdapterTrace(1,
                          "ZetoTL1Msg::HandleMessage ReverseQuery SrcMessag"
                          "e=%s NeId=%#x CommandKey=%s Serial=%#x Size=%d\n",
                          LyrexAdapter::MessageClassName(this).c_str(), static_cast<unsigned>(first->getNEID(0)),
                          first->getCmdCode().c_str(), static_cast<unsigned>(first->getSerial()),
                          static_cast<int>(GetCommandCount()));
      }
      return a != nullptr ? static_cast<int>(a->HandleMessage(this)) : static_cast<int>(ZETO_ADAPTER_NO_CONNECTION);
    default:
      ZetoTool::ZetoTl1Print(" Message type error : %d \n", GetType());
      return ZETO_ADAPTER_WRONG_TYPE;
  }
}

TEMessageAdapter* ZetoTL1Msg::GetMessageAdapter() {
  ZetoTool::ZetoTl1Print("No GetMessageAdapter For TL1!");
  return nullptr;
}

int ZetoTL1Msg::HandleResponse() {
  TEAdapterManager* mgr = TEAdapterManager::Instance();
  TEMsgMapGuard g;
  bool found = false;
  TEMessageInfo* info = mgr->FindSrcMsgInfo(m_unit, found);
  if (!found) return 0;
  // The collecting message has handed its NE messages to this one.
  if (info->m_pSinkMessage != nullptr) {
    delete info->m_pSinkMessage;
    info->m_pSinkMessage = nullptr;
  }
  TEMessage* src = info->m_pSourceMessage;
  const std::string srcClass = LyrexAdapter::MessageClassName(src);
  char where[32];
  std::snprintf(where, sizeof where, "%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(src)));
  VUDO_util::TEMitLockErrMgr::Instance()->InsertThrIDandInfo("ZetoTL1Msg::HandleResponse, HandleResponse, SRC:0x" +
                                                             std::string(where) + "," + srcClass);
  const auto start = std::chrono::steady_clock::now();
  // The source's adapter gets this message. With MsgHandleMode 0 it runs
  // with the map lock released, the source write-locked and out of the
  // time-out's reach, and the thread's information registered.
  int r = 0;
  if (info->m_pMessageAdapter != nullptr) {
    const bool unlocked = LyrexAdapter::IsThreadInfoMode();
    std::optional<TEEmsThreadInfoGuard> ti;
    if (unlocked)
      ti.emplace(Tl1ThreadInfo(srcClass, m_vctMsg->empty() ? nullptr : m_vctMsg->front(), m_vctMsg->size(), false));
    // Under the map lock the adapter may cancel the request.
    found = HandResponseToSource(m_unit, info, this, true, unlocked, r);
    ti.reset();
    // The source went while its adapter ran unlocked: nothing more is delivered.
    if (unlocked && !found) return 0;
  }
  const long cost = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  if (cost >= TELyrexProtocolMgr::Instance()->GetRspRptTimeCostToLog()) {
    ZetoTL1NeMsg* first = m_vctMsg->empty() ? nullptr : m_vctMsg->front();
    LyrexAdapterTrace(1,
                      "ZetoTL1Msg::HandleResponse, HandleResponse Cost %ld ms,"
                      " SRC:%p, %s, neid=%#x, cmd=%s, sn=%#x, MsgVectSize=%d\n",
                      cost, static_cast<void*>(src), srcClass.c_str(),
                      first != nullptr ? static_cast<unsigned>(first->getNEID(1)) : 0u,
                      first != nullptr ? first->getCmdCode().c_str() : "",
                      first != nullptr ? static_cast<unsigned>(first->getSerial()) : 0u,
                      static_cast<int>(m_vctMsg->size()));
  }
  VUDO_util::TEMitLockErrMgr::Instance()->EraseThrIDandInfo();
  if (found && info->m_ulSinkCount == 0) {
    // The request is answered: the framework wakes its waiting task, runs its
    // callback or tells its helper.
    src = info->m_pSourceMessage;
    if (src == nullptr)
      LyrexAdapterAssertReport(__FILE__, __LINE__, "pMessage != NULL",
                               "ZetoTL1Msg::HandleResponse中发送同步消息时，源消息指针为空");
    LyrexAdapter::AnswerSource(src, r);
    info = mgr->FindSrcMsgInfo(m_unit, found);
    if (found && info->m_ulSinkCount == 0) mgr->EraseFromInfoMap(m_unit);
  }
  return r;
}

int ZetoTL1Msg::HandleReport() {
  if (GetType() != REPORT)
    LyrexAdapterAssertReport(__FILE__, __LINE__, "m_Type == REPORT_MESSAGE",
                             "处理REPORT_MESSAGE型ZetoTL1Msg时，消息类型错误");
  if (m_vctMsg->size() != 1)
    LyrexAdapterAssertReport(__FILE__, __LINE__, "m_vctMsg->size() == 1",
                             "ZetoTL1Msg::HandleReport()，消息中有多条ZetoTL1NeMsg消息");
  if (m_vctMsg->empty() || m_vctMsg->front() == nullptr) return 0;
  ZetoTL1NeMsg* ne = m_vctMsg->front();
  std::string keys[3];
  keys[0] = ne->getCommand();
  keys[1] = ne->getModifierCount() == 0 ? std::string() : ne->getCmdCode() + "_" + ne->getModifier(0);
  keys[2] = ne->getCmdCode();
  if (keys[0].empty())
    LyrexAdapterAssertReport(__FILE__, __LINE__, "!strKey[0].empty()", "处理上报消息时，消息的命令码不为空");
  ZetoTL1ProtocolAdapter* a = ZetoTL1ProtocolAdapter::Instance();
  TEMessageAdapter* adapter = nullptr;
  for (int i = 0; i < 3 && adapter == nullptr; ++i) {
    adapter = a->GetMessageAdapter(keys[i]);
    if (adapter == nullptr) {
      ZetoTool::ZetoTl1Print("No adapter for report message whose cmdcode is %s\n", keys[i].c_str());
      if (i < 2) ZetoTool::ZetoTl1Print("We'll find the next cmdcode=%s\n", keys[i + 1].c_str());
    }
  }
  if (adapter == nullptr) {
    ZetoTool::ZetoTl1Print("No adapter for report message whose cmdcode is %s\n", keys[0].c_str());
    return 0;
  }
  const auto start = std::chrono::steady_clock::now();
  int r;
  if (LyrexAdapter::IsThreadInfoMode()) {
    TEEmsThreadInfoGuard ti(Tl1ThreadInfo(LyrexAdapter::MessageClassName(this), ne, m_vctMsg->size(), true));
    r = adapter->HandleReport(this);
  } else {
    r = adapter->HandleReport(this);
  }
  const long cost = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  if (cost >= TELyrexProtocolMgr::Instance()->GetRspRptTimeCostToLog())
    LyrexAdapterTrace(1,
                      "ZetoTL1Msg::HandleReport, HandleReport Cost %ld ms, neid=%#lx, cmd=%s, sn=%#x, MsgVectSize=%d\n",
                      cost, static_cast<unsigned long>(ne->getNEID(1)), keys[0].c_str(),
                      static_cast<unsigned>(ne->getSerial()), static_cast<int>(m_vctMsg->size()));
  if (r < 0) ZetoTool::ZetoTl1Print("Adapter handle report message error whose cmdcode is %s \n", keys[0].c_str());
  return r;
}
