#include <tuple>

#include "AsnInt.h"
#include "AsnNull.h"
#include "AsnOcts.h"
#include "CAsnCmd.h"
#include "ScrivelCheck.h"
#include "TEEventMgr.h"
#include "TEValue.h"
#include "VUDOClientStru.h"
#include "VUDOTaskContext.h"
#include "VUDOTrace.h"
#include "asnglobal.h"

namespace VUDO_util {
namespace {

constexpr uint16_t kTopoProc = 51;
constexpr int kTopoTimeout = 30;

// Sends without waiting for an answer; the transport's result is not looked
// at, as the senders report success for a notification.
void SendNoWait(unsigned long cmdCode, const AsnType* msg, const CProcID& target, int timeout, unsigned char tm,
                unsigned short taskId) {
  CAsnPhyCmd* cmd = new CAsnPhyCmd(cmdCode, msg, target, timeout, tm, taskId);
  (void)cmd->Send(nullptr);
  cmd->Destroy();
}

}  // namespace

TEClientStru::TEClientStru(unsigned long clientNo, unsigned short word1, unsigned short procInstance,
                           unsigned short procNumber, unsigned short extraWord, unsigned char extraByte)
    : m_ullClientNo(clientNo),
      m_usWord1(word1),
      m_usProcInstance(procInstance),
      m_usExtraWord(extraWord),
      m_usProcNumber(procNumber),
      m_ucExtraByte(extraByte) {}

bool TEClientStru::operator==(const TEClientStru& o) const {
  return m_ullClientNo == o.m_ullClientNo && m_usWord1 == o.m_usWord1 && m_usProcInstance == o.m_usProcInstance &&
         m_usExtraWord == o.m_usExtraWord && m_usProcNumber == o.m_usProcNumber && m_ucExtraByte == o.m_ucExtraByte;
}

bool TEClientStru::operator<(const TEClientStru& o) const {
  return std::tie(m_ullClientNo, m_usWord1, m_usProcInstance, m_usProcNumber, m_usExtraWord, m_ucExtraByte) <
         std::tie(o.m_ullClientNo, o.m_usWord1, o.m_usProcInstance, o.m_usProcNumber, o.m_usExtraWord, o.m_ucExtraByte);
}

namespace {
// A missing argument of a topology send: the check line of this module.
bool Given(const void* arg, int line, const char* check) {
  if (arg != nullptr) return true;
  GetDefaultDebugInterface()->Trace(1, "file:%s:%d,%s", "clientstru", line, check);
  return false;
}
}  // namespace

int SendTopoMsg(ZetoGnlTask* pTask, unsigned long cmdCode, AsnType* pTopoMsg, unsigned char procNumber,
                unsigned char taskMgrId, unsigned short taskId) {
  if (!Given(pTask, __LINE__, "TE_RETURN_ERRORCODE_IF_NOT_TRUE: pTask != NULL") ||
      !Given(pTopoMsg, __LINE__, "TE_RETURN_ERRORCODE_IF_NOT_TRUE: pTopoMsg != NULL"))
    return static_cast<int>(TE_ERR_SEND_ARG);
  AsnTrace(pTopoMsg, GetDefaultDebugInterface());
  SendNoWait(cmdCode, pTopoMsg, CProcID(procNumber, 0), 0, taskMgrId, taskId);
  return 0;
}

int SendTopoMsg(ZetoGnlTask* pTask, unsigned long cmdCode, AsnType* pTopoMsg) {
  if (!Given(pTask, __LINE__, "TE_RETURN_ERRORCODE_IF_NOT_TRUE: pTask != NULL") ||
      !Given(pTopoMsg, __LINE__, "TE_RETURN_ERRORCODE_IF_NOT_TRUE: pTopoMsg != NULL"))
    return static_cast<int>(TE_ERR_SEND_ARG);
  AsnTrace(pTopoMsg, GetDefaultDebugInterface());
  SendNoWait(cmdCode, pTopoMsg, CProcID(kTopoProc, 0), kTopoTimeout, 0, 0);
  return 0;
}

int SendClientMsg(TEClientID client, unsigned long cmdCode, AsnType* msg, unsigned char, bool trace) {
  AsnNull empty;
  const AsnType* body = msg != nullptr ? msg : &empty;
  if (trace) AsnTrace(body, GetDefaultDebugInterface());
  SendNoWait(cmdCode, body, CProcID(client.m_usProcNumber, client.m_usProcInstance), 0, 0, 0);
  return 0;
}

int SendClientMsg(const TEClientStru& client, unsigned long cmdCode, AsnType* msg, unsigned char, bool withExtra,
                  bool trace) {
  AsnNull empty;
  const AsnType* body = msg != nullptr ? msg : &empty;
  if (trace) AsnTrace(body, GetDefaultDebugInterface());
  SendNoWait(cmdCode, body, CProcID(client.m_usProcNumber, client.m_usProcInstance), 0, client.m_ucExtraByte,
             withExtra ? client.m_usExtraWord : 0);
  return 0;
}

long CfgSendEvent(unsigned long eventId, unsigned long value, void* p1, void* p2) {
  TEEventMgr* mgr = TEEventMgr::Instance();
  if (mgr == nullptr) return TE_ERR_NO_EVENTMGR;
  // The event manager holds the only reference for the dispatch and frees
  // the parameter after the handlers ran.
  TECommonEvtPrm* param = new TECommonEvtPrm(value, p1, p2);
  return static_cast<long>(mgr->DispatchEvent(eventId, 0, param));
}

TransTEEventMgr* TransTEEventMgr::Instance() {
  static TransTEEventMgr mgr;
  return &mgr;
}

int TransTEEventMgr::PostEvent(unsigned long eventId, unsigned long subId, TEEventParam* param) {
  TEEventMgr* mgr = TEEventMgr::Instance();
  if (mgr == nullptr) return 1;
  TETaskContext* ctx = GetTaskContext();
  if (ctx != nullptr && ctx->GetMissionDesc() == "EventReport") return mgr->DispatchEvent(eventId, subId, param);
  return mgr->PostEvent(eventId, subId, param);
}

void SetAsn1Value(AsnAttribValue& attr, const TEValue& value) {
  switch (value.Value().GetDataType()) {
    case refl::Enum::DT_Float:
    case refl::Enum::DT_Double:
      attr.floatValue.GetOrCreate()->Set(std::string(value.As_TEString()));
      break;
    case refl::Enum::DT_StdString:
    case refl::Enum::DT_None:
      attr.strValue.GetOrCreate()->Set(value.IsNull() ? std::string() : std::string(value.As_TEString()));
      break;
    default:
      attr.intValue.GetOrCreate()->Set(static_cast<long long>(static_cast<int>(value)));
      break;
  }
}

}  // namespace VUDO_util

TEUtilEventParam::TEUtilEventParam() {
  if (VUDO_util::TETaskContext* ctx = VUDO_util::GetTaskContext()) m_flags = ctx->GetTaskFlagPairVec();
}

TEUtilEventParam::TEUtilEventParam(const TEUtilEventParam& other) : TEEventParam(other) {
  other.GetTaskFlagPairVec(m_flags);
}

TEUtilEventParam& TEUtilEventParam::operator=(const TEUtilEventParam& other) {
  if (this != &other) other.GetTaskFlagPairVec(m_flags);
  return *this;
}

TEUtilEventParam::~TEUtilEventParam() { m_flags.clear(); }

void TEUtilEventParam::SetTaskFlagPair(const std::string& name, const std::string& value) {
  for (auto& kv : m_flags) {
    if (kv.first == name) {
      kv.second = value;
      return;
    }
  }
  m_flags.emplace_back(name, value);
}

std::string TEUtilEventParam::GetTaskFlagDec(const std::string& name) const {
  for (const auto& kv : m_flags)
    if (kv.first == name) return kv.second;
  return std::string();
}

bool TEUtilEventParam::GetTaskFlagPairVec(FlagPairs& out) const {
  if (m_flags.empty()) return false;
  out = m_flags;
  return true;
}
