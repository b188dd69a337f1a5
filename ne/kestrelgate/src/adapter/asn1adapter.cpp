// The task side: targets, the protocol choice, task messages and the bases
// of the Qx message adapters.
#include "asn1adapter.h"

#include <cstdlib>
#include <cstring>

#include "LyrexAppProxy4Zeto.h"
#include "ZetoProcess.h"
#include "lyrexadaptermgr.h"
#include "lyrexadaptertrace.h"
#include "qx4message.h"
#include "qx5adapter.h"
#include "qx5message.h"
#include "qx5snregistry.h"
#include "tesmpcontrolprotocol.h"
#include "tl1msg.h"
#include "tl1msgadapter.h"
#include "tl1protocolmgr.h"

namespace {

// The line numbers the task side's assertion traces name: each names its
// check by the same number wherever the code stands.
constexpr int kQx5RspLastLine = 904;  // 905 no result, 906 no source
constexpr int kQx5RegisterLine = 947;
constexpr int kTl1RegisterLine = 1163;
constexpr int kTl1NoMsgLine = 1172;
constexpr int kTl1InitLine = 1246;
constexpr int kSmpRspLastLine = 1366;  // 1367 no result, 1368 no source
constexpr int kSmpRegisterLine = 1411;

// Only a text made of digits alone has a value: "117506048" converts, while "", "-5" and "12a"
// give 0. GetProtocolID relies on that 0 as "version not known" and then asks the proxy.
uint64_t Decimal(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::strtoull(text.c_str(), nullptr, 10);
}

// The process id is fetched on the first call and kept; only its low 16 bits count, so
// GetProtocolID compares it with plain small numbers.
unsigned ProcessNumber() {
  static const unsigned proc = ZetoGetProcId() & 0xFFFFu;
  return proc;
}

}  // namespace

uint64_t TETargetId::GetVersion() const { return Decimal(m_strVersion); }

uint64_t TETargetId::GetDevType() const { return Decimal(m_strDevType); }

// Targets of different classes are ordered by class name, theirs against mine; ids count only
// within one class. A target without a runtime record gives -1.
int TETargetId::Compare(const ZetoTarget& o) const {
  if (this == &o) return 0;
  const ZetoAdapterRuntimeClass* mine = GetRuntimeClass();
  const ZetoAdapterRuntimeClass* theirs = o.GetRuntimeClass();
  if (mine == nullptr || theirs == nullptr) return -1;
  if (mine != theirs) return std::strcmp(theirs->m_lpszClassName, mine->m_lpszClassName);
  // Only the low 32 bits of the ids are compared, and the difference is read as signed: mine 5 and
  // theirs 9 give -4, hence -1.
  const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(m_ullId) - static_cast<uint32_t>(o.GetId()));
  return d == 0 ? 0 : (d < 0 ? -1 : 1);
}

void TETargetId::CopyFrom(const ZetoTarget& o) { ZetoTarget::CopyFrom(o); }

// Gives the protocol id that GetMessageAdapter matches against the adapters' sink protocol. The
// special id is tested first, then the sink type, the protocol the proxy reports, and last the NE
// version. Each step that cannot be decided ends in 2, so callers get a usable id even without a
// proxy.
int TETargetId::GetProtocolID() {
  if (m_ullId == 0xFFFFFFFFull) return 11;
  if (m_eSinkType != SINK_PHYSICAL_NE && m_eSinkType != SINK_LOGIC_NE) return 2;
  LyrexAppProxy4Zeto* proxy = LyrexAppProxy4Zeto::Instance();
  if (proxy == nullptr) return 2;
  const bool physical = m_eSinkType == SINK_PHYSICAL_NE;
  const unsigned long ne = static_cast<unsigned long>(m_ullId);
  unsigned long devType = 0;
  // The device type is a by-product kept on the target. When the proxy does not know it, this is
  // traced and the choice of protocol goes on.
  if (physical ? proxy->GetNEType(devType, ne) : proxy->GetLogicNEType(devType, ne))
    SetDevType(devType);
  else
    LyrexAdapterTrace(3, "TEAsn1Message::GetProtocolID get device type failed,                       the NE is %lu\n",
                      ne);
  int protocol = 0;
  // Protocol 10 reported by the proxy settles the matter before the version is looked at; other
  // reported values are ignored.
  if ((physical ? proxy->GetNeProtocolType(ne, protocol) : proxy->GetLogicNeProtocolType(ne, protocol)) &&
      protocol == 10)
    return 10;
  // A version already set on the target, as HandleMessage(neVersion) does, goes before the
  // proxy's. One fetched here is used for this choice only and is not stored.
  uint64_t version = GetVersion();
  if (version == 0) {
    unsigned long v = 0;
    if (!(physical ? proxy->GetNEVersion(v, ne) : proxy->GetLogicNEVersion(v, ne))) {
      LyrexAdapterTrace(3, "Get ne version error! ne : %ld \n ", static_cast<long>(ne));
      return 2;
    }
    version = v;
  }
  // The top byte of the 32-bit version decides: 0x05010203 gives 5 and so protocol 3. As a signed
  // byte, values from 0x80 up turn negative and fall to the default, 2.
  const auto major = static_cast<int8_t>((version >> 24) & 0xFF);
  switch (major) {
    case 5:
    case 8:
      return 3;
    case 6:
      return 4;
    case 7:
    case 10:
      // Majors 7 and 10 depend on the process as well: they take protocol 3 in the two process
      // numbers named here and 2 elsewhere.
      return ProcessNumber() == 4071 || ProcessNumber() == 178 ? 3 : 2;
    default:
      return 2;
  }
}

ZETO_ADAPTER_IMPLEMENT_DYNCREATE(TETargetId, ZetoTarget)
// A message made through its runtime record answers commands for
// preconfigured NEs with success (preconfiguration type 2).
ZetoAdapterObject* TEAsn1Message::CreateObject() { return new TEAsn1Message(PRECFG_ANSWER_SUCCESS); }
ZETO_ADAPTER_IMPLEMENT_RECORD(TEAsn1Message, TaskAsn1Message, &TEAsn1Message::CreateObject)

TEAsn1Message::TEAsn1Message(int precfgType)
    : TaskAsn1Message(nullptr, REQUEST, 60), m_ePrecfgType(static_cast<EPrecfgType>(precfgType)) {}

// An asynchronous request dropped before its answer leaves no entries.
TEAsn1Message::~TEAsn1Message() {
  // The source entry made at registration holds a bare pointer to this message, so it has to go
  // before the memory does. The cancel runs under the map guard, which keeps other users of the
  // maps from picking up the pointer meanwhile.
  if (GetSyncFlag() == ZETO_MSG_ASYNC && GetType() == REQUEST && GetResult() >= 0 && GetResult() != 0x10000001) {
    TEMsgMapGuard g;
    CancelMessage();
  }
  delete m_pTargetId;
}

// The message owns the clone, and the destructor deletes it; the caller keeps its own target. A
// reference obtained earlier from GetTargetId is dangling after this call.
void TEAsn1Message::SetTargetId(const TETargetId& t) {
  // The clone is taken before the old target goes: the argument may be the
  // message's own target.
  ZetoTarget* const copy = t.Clone();
  delete m_pTargetId;
  m_pTargetId = copy;
}

// Returns a reference, so there must be a target to return: a missing one is made, and one of
// another class is deleted and replaced by an empty TETargetId. The call can therefore change the
// message, unlike GetNeId, which only reads.
TETargetId& TEAsn1Message::GetTargetId() {
  auto* t = dynamic_cast<TETargetId*>(m_pTargetId);
  if (t == nullptr) {
    if (m_pTargetId != nullptr) {
      LyrexAdapterTrace(3, "TEAsn1Message::GetTargetId()");
      delete m_pTargetId;
    }
    t = new TETargetId();
    m_pTargetId = t;
  }
  return *t;
}

// Makes a target only when there is none. A target of another class is left as it is and the id is
// dropped without a trace.
void TEAsn1Message::SetNeId(uint64_t id, ESinkType type) {
  if (m_pTargetId == nullptr) m_pTargetId = new TETargetId();
  if (auto* t = dynamic_cast<TETargetId*>(m_pTargetId)) t->SetNeId(id, type);
}

std::string TEAsn1Message::GetClassName() const {
  const ZetoAdapterRuntimeClass* c = GetRuntimeClass();
  return c != nullptr && c->m_lpszClassName != nullptr ? c->m_lpszClassName : "";
}

// On failure neId is left untouched; HandleMessage counts on this when it sets its own variable to
// 0 and ignores the result.
uint32_t TEAsn1Message::GetNeId(uint64_t& neId) const {
  const auto* t = dynamic_cast<const TETargetId*>(m_pTargetId);
  if (t == nullptr) {
    LyrexAdapterTrace(1, "GetNeId fail. Find m_pTargetId is NULL or not a type of TETargetId!");
    return static_cast<uint32_t>(ASN1_NO_TARGET);
  }
  neId = t->GetNeId();
  return 0;
}

// The message's own adapters are tried in their order, and the first with the right protocol that
// also accepts the message wins. Only when none fits is the proxy asked for the name of an adapter
// and its module file. Null means that neither way led to one.
TEMessageAdapter* TEAsn1Message::GetMessageAdapter() {
  const std::vector<TEMessageAdapter*> adapters = GetMessageAdapterVec();
  if (adapters.empty()) return nullptr;
  LyrexAppProxy4Zeto* proxy = LyrexAppProxy4Zeto::Instance();
  unsigned long version = 0;
  // The proxy may replace the version. This has to come before GetProtocolID, which derives the
  // protocol from the version on the target.
  if (proxy != nullptr && proxy->isNeedChgMsgVersion(this, version)) GetTargetId().SetVersion(version);
  const int protocol = GetTargetId().GetProtocolID();
  for (TEMessageAdapter* a : adapters)
    if (a != nullptr && static_cast<int>(a->GetSinkProtocolID()) == protocol && a->CanTranslate(this)) return a;
  if (proxy == nullptr) return nullptr;
  std::string adapterName, moduleFile;
  proxy->GetMsgAdapter(*this, adapterName, moduleFile);
  if (adapterName.empty() || moduleFile.empty()) return nullptr;
  return TELyrexMsgAdapterMgr::Instance()->FindMsgAdapter(GetClassName(), adapterName, moduleFile);
}

// Drops the flag that tells of a deleted message. A caller that wants to use the message after an
// asynchronous call needs the overload with the flag.
int TEAsn1Message::HandleMessage() {
  bool deleted = false;
  return HandleMessage(deleted);
}

// A response goes to whoever waits for it; anything else is made a request and is either answered
// here, for a preconfigured NE, or sent. The flag is only ever raised on this path, so the caller
// sets it to false beforehand.
int TEAsn1Message::HandleMessage(bool& deleted) {
  if (GetType() == RESPONSE) return HandleResponse();
  uint64_t neId = 0;  // 0 without a TETargetId
  GetNeId(neId);
  SetType(REQUEST);
  LyrexAppProxy4Zeto* proxy = LyrexAppProxy4Zeto::Instance();
  const unsigned long ne = static_cast<unsigned long>(neId);
  const auto* target = dynamic_cast<const TETargetId*>(m_pTargetId);
  // Without a TETargetId, or with any other sink type, the id is looked up among the logic NEs.
  const bool physical = target != nullptr && target->GetSinkType() == SINK_PHYSICAL_NE;
  const bool preconfigured =
      proxy != nullptr && (physical ? proxy->IsPreconfigNE(ne) : proxy->IsPreconfigLogicNE(ne));
  if (!preconfigured) return HandleCommand(deleted);
  if (m_ePrecfgType == PRECFG_REFUSE) {
    SetResult(static_cast<int>(ASN1_PRECONFIGURED));
    return static_cast<int>(ASN1_PRECONFIGURED);
  }
  // The result is set before Finish, since the callback may read it and the message is gone
  // afterwards.
  SetResult(0);
  if (GetSyncFlag() == ZETO_MSG_ASYNC) {
    // The registered callback hears of the success and the message is
    // deleted: the caller was told 0, which promises that callback, and may
    // not touch the message any more; deleted unheard it would wait for ever.
    Finish(0);
    deleted = true;
    return 0;
  }
  // A message that is not asynchronous stays in place with result 0, and nothing is sent for it.
  return -6;
}

int TEAsn1Message::HandleResponse() {
  // By the sync flag: the callback runs and the message is deleted, the
  // PSyncHelp receives it (signalled on the last one), or the waiting task
  // wakes.
  Finish(GetResult());
  return 0;
}

namespace {

// An asynchronous message that failed: the registered callback hears of the
// failure; nothing to send (1) ends the message here, answered 0.
int HandOverFailure(TEAsn1Message* message, int r, bool& deleted) {
  // The result goes onto the message first, so that a callback reading it finds the failure code
  // and not an older result.
  message->SetResult(r);
  ZetoAsyncMessageReceiver::Instance()->HandleSendFailure(message);
  // For 1 the message ends here, and the raised flag is the caller's only sign of it, as the 0
  // returned looks like a success. For other codes the message stays and the code is passed back.
  if (r == 1) {
    delete message;
    deleted = true;
    return 0;
  }
  return r;
}

}  // namespace

int TEAsn1Message::HandleCommand() {
  bool deleted = false;
  return HandleCommand(deleted);
}

// Finds the adapter, hands the message over and, if that fails, takes back its registration before
// anyone hears of the failure. With no adapter an asynchronous message still gets its callback,
// and ASN1_NO_ADAPTER is returned in both modes.
int TEAsn1Message::HandleCommand(bool& deleted) {
  const bool async = GetSyncFlag() == ZETO_MSG_ASYNC;
  TEMessageAdapter* adapter = GetMessageAdapter();
  if (adapter == nullptr) {
    LyrexAdapterTrace(3, "ZetoAsn1Message::HandleCommand,no message adapter! %s", GetClassName().c_str());
    if (async) {
      SetResult(static_cast<int>(ASN1_NO_ADAPTER));
      ZetoAsyncMessageReceiver::Instance()->HandleSendFailure(this);
    }
    return static_cast<int>(ASN1_NO_ADAPTER);
  }
  const int r = adapter->HandleMessage(this);
  // After a success the message is not touched again: the answer can arrive on another thread at
  // once and finish an asynchronous message, which deletes it.
  if (r == 0) return 0;
  {
    // The entries are dropped first, so that a late answer no longer leads to a message whose
    // failure is being reported. The block ends the guard before HandOverFailure, so the callback
    // runs without the map guard taken here.
    TEMsgMapGuard g;
    CancelMessage();
  }
  return async ? HandOverFailure(this, r, deleted) : r;
}

// Sends with a version given by the caller, which spares GetProtocolID the version query, though
// the proxy may still replace it in GetMessageAdapter. Preconfigured NEs are not looked for here,
// so the command goes straight to the adapter.
int TEAsn1Message::HandleMessage(uint64_t neVersion) {
  GetTargetId().SetVersion(neVersion);
  const bool async = GetSyncFlag() == ZETO_MSG_ASYNC;
  TEMessageAdapter* adapter = GetMessageAdapter();
  if (adapter == nullptr) {
    LyrexAdapterTrace(3, "NO messaeg adapter! \n");
    if (async) {
      SetResult(static_cast<int>(ASN1_NO_ADAPTER));
      ZetoAsyncMessageReceiver::Instance()->HandleSendFailure(this);
    }
    return static_cast<int>(ASN1_NO_ADAPTER);
  }
  const int r = adapter->HandleMessage(this);
  if (r == 0) return 0;
  // Drops what is filed under this message's unit as a source. It must come before
  // HandOverFailure, which may delete the message and with it the unit.
  TEAdapterManager::Instance()->UnRegisterSourceMessage(GetUnit());
  // This overload has no way to pass the flag on: for an asynchronous message, 0 can mean sent or
  // already deleted, so the caller must leave the message alone after it.
  bool deleted = false;
  return async ? HandOverFailure(this, r, deleted) : r;
}

int TEAsn1Message::HandleReport() {
  TEMessageAdapter* adapter = GetMessageAdapter();
  if (adapter == nullptr) {
    LyrexAdapterTrace(3, "NO messaeg adapter! \n");
    return static_cast<int>(ASN1_NO_ADAPTER);
  }
  return adapter->HandleReport(this);
}

// Frees the message itself, so it may only be called on one made with new, and nothing may use the
// message afterwards.
void TEAsn1Message::Destroy() { delete this; }

int TEAsn1Message::Send() { return SyncHandleMessage(GetMessageAdapter()); }

TEAsn1Qx4MessageAdapter::TEAsn1Qx4MessageAdapter()
    : TEAsn1MessageAdapter(TEQx4ProtocolAdapter::Instance(), "TEAsn1Qx4MessageAdapter") {}

// The protocol adapter's Instance() makes and registers it under id 3 on first use, so building
// this adapter also brings up the sink side that GetMessageAdapter matches against.
TEAsn1Qx5MessageAdapter::TEAsn1Qx5MessageAdapter()
    : TEAsn1ConvertAdapter(TEQx5ProtocolAdapter::Instance(), "TEAsn1Qx5MessageAdapter") {}

// GetMessageAdapter has compared the protocol by the time it asks; what is left to judge is the
// class of the message and whether its version is supported.
bool TEAsn1MessageAdapter::CanTranslate(TEMessage* message) {
  if (message == nullptr) {
    LyrexAdapterTrace(3, "%s::CanTranslate,NULL ==pMessage\n", m_pClassName);
    return false;
  }
  auto* m = dynamic_cast<TEAsn1Message*>(message);
  if (m == nullptr) {
    LyrexAdapterTrace(3, "%s::CanTranslate, not a TEAsn1Message\n", m_pClassName);
    return false;
  }
  return IsVersionSupport(m);
}

// Files a request under one sink unit in both maps: the info map leads from the source to its
// sinks, the unit map from the sink back to the source, which is how an answer carrying only a
// serial finds its request. It takes no guard itself; both callers hold the TEMsgMapGuard, so that
// no one sees one map filled and the other not.
void TEAsn1MessageAdapter::AwaitSink(TEAsn1Message* source, const TEMessageUnit& unit) {
  TEAdapterManager* mgr = TEAdapterManager::Instance();
  const TEMessageUnit sourceUnit = source->GetUnit();
  bool found = false;
  TEMessageInfo* info = mgr->FindSrcMsgInfo(sourceUnit, found);
  if (found) {
    info->AddSinkMessage(unit);
  } else {
    // The sink is added before the entry goes into the map, so the entry is complete from the
    // start.
    TEMessageInfo fresh;
    fresh.m_pSourceMessage = source;
    fresh.AddSinkMessage(unit);
    mgr->InsertToInfoMap(sourceUnit, fresh);
  }
  mgr->InsertToUnitMap(unit, sourceUnit);
}

// The three tests report and do not branch off: result, source and param are passed on as they
// came, and the last flag serves its test only.
int TEAsn1Qx5MessageAdapter::HandleResponse(TEMessage* result, TEMessage* source, void* param, bool last) {
  const bool bLastFlag = last;
  if (!bLastFlag)
    LyrexAdapterAssertReport(__FILE__, kQx5RspLastLine, "bLastFlag",
                             "TEAsn1Qx5MessageAdapter::HandleResponse,返回的不是最后一个响应消息");
  if (result == nullptr)
    LyrexAdapterAssertReport(__FILE__, kQx5RspLastLine + 1, "pResult != NULL",
                             "TEAsn1Qx5MessageAdapter::HandleResponse，宿消息指针为空");
  if (source == nullptr)
    LyrexAdapterAssertReport(__FILE__, kQx5RspLastLine + 2, "pSource != NULL",
                             "TEAsn1Qx5MessageAdapter::HandleResponse，源消息指针为空");
  return HandleResponseImpl(result, source, param);
}

int TEAsn1Qx5MessageAdapter::HandleReport(TEMessage*) {
  LyrexAdapterTrace(3, " Error: handle qx5 report message! \n");
  return 0;
}

// Makes every command of the request a sink of its own, since a Qx5 request is answered command by
// command. With serial mapping it also fixes the Qx5 serial of each command, which the sending and
// cancelling code looks up again. The guard spans the whole loop, so the commands of one request
// appear in the maps together.
int TEAsn1Qx5MessageAdapter::RegisterMessage(TEAsn1Message* source, TEQx5Message* sink) {
  TEAdapterManager* mgr = TEAdapterManager::Instance();
  TEMsgMapGuard g;
  if (sink == nullptr) {
    LyrexAdapterAssertReport(__FILE__, kQx5RegisterLine, "pSink != NULL",
                             "TEAsn1Qx5MessageAdapter::RegisterMessage fail, input para pSink=NULL");
    return -1;
  }
  if (source == nullptr) return -1;
  const uint64_t version = source->GetTargetId().GetVersion();
  // Only a known version is passed down. If it stays 0 on the sink, the Qx5 send asks the proxy
  // for it.
  if (version != 0) sink->m_ulNeVersion = static_cast<uint32_t>(version);
  // Counts as success with no entry made; TEQx5ProtocolAdapter::SendMessage is what refuses a
  // message without commands.
  if (sink->GetCommandCount() == 0) {
    LyrexAdapterTrace(3, " Qx5 msg has no command! \n");
    return 0;
  }
  const bool extended = LyrexAdapter::IsQx5SnMapping();
  const uint64_t ne = sink->GetNeId(1);
  const TEMessageUnit sourceUnit = source->GetUnit();
  for (TEQx5Command* c : sink->Commands()) {
    const uint64_t inner = c->m_ullSerial;
    TEMessageUnit unit{static_cast<unsigned long>(inner), 3, 0};
    TEQx5CmdUnit q;
    if (extended && inner != 0) {
      const unsigned long key = static_cast<unsigned long>(inner);
      // A second command with the same inner serial finds the pair stored by the first and shares
      // its Qx5 serial. Storing the pair in the sink is what makes the send put the registered
      // serial on the wire; a serial drawn anew there would match no unit.
      if (!sink->FindQx5CmdByInnerSn(key, q)) {
        uint64_t qs = 0;
        InnerSn2NeQxSn(ne, inner, qs);
        q.m_ullNePhyId = ne;
        q.m_ullSerial = qs;
        sink->InsertInnerSN2Qx5CmdUnit(key, q);
      }
      // With inner serial 70001 mapped to 12 on NE 0x90001 the unit is {12, 3, 0x90001} in place
      // of {70001, 3, 0}. The NE belongs to the key because the Qx5 serial is asked for per NE.
      unit = TEMessageUnit{static_cast<unsigned long>(q.m_ullSerial), 3, static_cast<unsigned long>(ne)};
    }
    bool found = false;
    TEMessageInfo* info = mgr->FindSrcMsgInfo(sourceUnit, found);
    if (!found) {
      TEMessageInfo fresh;
      fresh.m_pSourceMessage = source;
      mgr->InsertToInfoMap(sourceUnit, fresh);
      // Looked up again because info must point at the entry in the map; the local one ends with
      // this block.
      info = mgr->FindSrcMsgInfo(sourceUnit, found);
    }
    if (info == nullptr) return -1;
    info->AddSinkMessage(unit);
    if (extended && inner != 0) {
      // The collecting message keeps the way back from Qx5 unit to inner serial for all commands
      // of the source. The cast is unchecked, so with mapping on this field may hold nothing but a
      // TEQx5Message.
      auto* collect = static_cast<TEQx5Message*>(info->m_pSinkMessage);
      if (collect == nullptr) {
        collect = new TEQx5Message(false);
        info->m_pSinkMessage = collect;
      }
      collect->InsertQx5CmdUnit2InnerSN(static_cast<unsigned long>(inner), q);
      collect->SetNeId(ne, 1);
      collect->m_ulNeVersion = sink->m_ulNeVersion;
    }
    mgr->InsertToUnitMap(unit, sourceUnit);
  }
  return 0;
}

// A Qx4 request is awaited as a whole: one sink under the message serial, whatever the number of
// its commands.
int TEAsn1Qx4MessageAdapter::RegisterMessage(TEAsn1Message* source, TEQx4Message* sink) {
  TEMsgMapGuard g;
  if (source == nullptr || sink == nullptr) {
    LyrexAdapterTrace(3, "TEAsn1Qx4MessageAdapter::RegisterMessage fail, NULL == pSource || NULL == pSink");
    return -1;
  }
  const uint64_t version = source->GetTargetId().GetVersion();
  if (version != 0) sink->m_ulNeVersion = static_cast<uint32_t>(version);
  // The sink names its own protocol adapter where it has one; 2 is the fallback.
  const unsigned long protocol = sink->ProtocolInstance() != nullptr ? sink->ProtocolInstance()->GetProtocolID() : 2;
  AwaitSink(source, TEMessageUnit{sink->GetMessageSerial(), protocol, 0});
  return 0;
}

// A message of another class becomes null in the cast, and the typed overload answers that with
// -1. The Qx5, SMP and TL1 forms work the same way.
int TEAsn1Qx4MessageAdapter::RegisterMessage(TEMessage* source, TEMessage* sink) {
  return RegisterMessage(dynamic_cast<TEAsn1Message*>(source), dynamic_cast<TEQx4Message*>(sink));
}

int TEAsn1Qx5MessageAdapter::RegisterMessage(TEMessage* source, TEMessage* sink) {
  return RegisterMessage(dynamic_cast<TEAsn1Message*>(source), dynamic_cast<TEQx5Message*>(sink));
}

// The SMP task-side adapter.

namespace {

// The framework's adapter of id 11 in the SMP process, else none. The SMP
// adapter is made first, so that it is registered under 11 when it is
// looked up (the arguments of one call run in no set order).
ZetoProtocolAdapter* SmpSource() {
  TESMPControlProtocolAdapter::Instance();
  return LyrexIsSmpProcess() ? TEAdapterManager::Instance()->GetProtocolAdapter(11) : nullptr;
}

}  // namespace

// Sink: the SMP adapter; source: the framework's adapter of id 11 in the SMP
// process, else none.
TEAsn1SMPMessageAdapter::TEAsn1SMPMessageAdapter()
    : TEAsn1ConvertAdapter(TESMPControlProtocolAdapter::Instance(), "TEAsn1SMPMessageAdapter", SmpSource()) {}

int TEAsn1SMPMessageAdapter::HandleResponse(TEMessage* result, TEMessage* source, void* param, bool last) {
  const bool bLastFlag = last;
  if (!bLastFlag)
    LyrexAdapterAssertReport(__FILE__, kSmpRspLastLine, "bLastFlag",
                             "TEAsn1SMPMessageAdapter::HandleResponse,not the last message");
  if (result == nullptr)
    LyrexAdapterAssertReport(__FILE__, kSmpRspLastLine + 1, "pResult != NULL",
                             "TEAsn1SMPMessageAdapter::HandleResponse，SINK message is null");
  if (source == nullptr)
    LyrexAdapterAssertReport(__FILE__, kSmpRspLastLine + 2, "pSource != NULL",
                             "TEAsn1SMPMessageAdapter::HandleResponse，SOURCE message is null");
  return HandleResponseImpl(result, source, param);
}

int TEAsn1SMPMessageAdapter::HandleReport(TEMessage*) {
  LyrexAdapterTrace(3, " Error: handle SMP report message! \n");
  return 0;
}

int TEAsn1SMPMessageAdapter::RegisterMessage(TEAsn1Message* source, TESMPMessage* sink) {
  TEMsgMapGuard g;
  if (sink == nullptr) {
    LyrexAdapterAssertReport(__FILE__, kSmpRegisterLine, "pSink != NULL",
                             "TEAsn1SMPMessageAdapter::RegisterMessage fail, input para pSink=NULL");
    return -1;
  }
  if (source == nullptr) return -1;
  // One sink for the whole message, keyed by the serial in its head; an answer has to carry that
  // serial to find the source.
  AwaitSink(source, TEMessageUnit{static_cast<unsigned long>(sink->GetHeadSerial()), 11ul, 0});
  return 0;
}

int TEAsn1SMPMessageAdapter::RegisterMessage(TEMessage* source, TEMessage* sink) {
  return RegisterMessage(dynamic_cast<TEAsn1Message*>(source), dynamic_cast<TESMPMessage*>(sink));
}

// The TL1 task-side adapter: registration of a request and of report adapters.

int ZetoTL1MessageAdapter::RegisterMessage(TEAsn1Message* source, ZetoTL1Msg* sink) {
  // Registers every NE message of the request as a sink and prepares a response for each in one
  // collecting message. An empty request is refused with -1, where the Qx5 form answers 0. The
  // guard is held to the end, so no answer finds a sink whose response is not yet in place.
  TEAdapterManager* mgr = TEAdapterManager::Instance();
  TEMsgMapGuard g;
  if (sink == nullptr) {
    LyrexAdapterAssertReport(__FILE__, kTl1RegisterLine, "pSink != NULL",
                             "ZetoTL1MessageAdapter::RegisterMessage fail, input para pSink=NULL");
    return -1;
  }
  ZetoTL1NeMsgVct& msgs = *sink->getMsgVect();
  if (msgs.empty()) {
    LyrexAdapterAssertReport(__FILE__, kTl1NoMsgLine, "!msgVct.empty()", "");
    LyrexAdapterTrace(3, " There is not any input msg! \n");
    return -1;
  }
  if (source == nullptr) return -1;
  const TEMessageUnit sourceUnit = source->GetUnit();
  bool found = false;
  TEMessageInfo* info = mgr->FindSrcMsgInfo(sourceUnit, found);
  if (!found) {
    TEMessageInfo fresh;
    fresh.m_pSourceMessage = source;
    mgr->InsertToInfoMap(sourceUnit, fresh);
    info = mgr->FindSrcMsgInfo(sourceUnit, found);
  }
  if (info == nullptr) return -1;
  // An entry that has a TL1 collector already keeps it, so registering the same source again adds
  // to it. Otherwise a new one is made and the protocol adapter is told of it under the source
  // unit.
  auto* collector = dynamic_cast<ZetoTL1Msg*>(info->m_pSinkMessage);
  if (collector == nullptr) {
    collector = new ZetoTL1Msg();
    collector->SetType(TEMessage::RESPONSE);
    info->m_pSinkMessage = collector;
    ZetoTL1ProtocolAdapter::Instance()->NoteCollector(sourceUnit, collector);
  }
  for (ZetoTL1NeMsg* ne : msgs) {
    if (ne == nullptr) continue;
    const TEMessageUnit unit{static_cast<unsigned long>(ne->getSerial()), 10, 0};
    info->AddSinkMessage(unit);
    mgr->InsertToUnitMap(unit, sourceUnit);
    // The response starts with what identifies the request: serial, command code, modifiers and NE
    // id. The collector is given the pointer, and nothing here deletes it.
    auto* rsp = new ZetoTL1ResponseMsg();
    rsp->setSerial(ne->getSerial());
    rsp->setCmdCode(ne->getCmdCode());
    // At most 65535 modifiers, as many as a response counts.
    for (uint32_t i = 0; i < ne->getModifierCount() && i < 65535u; ++i) rsp->appendModifier(ne->getModifier(i));
    rsp->setNEID(ne->getNEID(1), 1);
    collector->addNeMsg(rsp);
  }
  return 0;
}

int ZetoTL1MessageAdapter::RegisterMessage(TEMessage* source, TEMessage* sink) {
  return RegisterMessage(dynamic_cast<TEAsn1Message*>(source), dynamic_cast<ZetoTL1Msg*>(sink));
}

// Constructing an object is the registration: the adapter is filed under the key in the TL1
// protocol adapter, which is made first if need be.
ZetoInitTL1MsgAdapter::ZetoInitTL1MsgAdapter(const std::string& key, ZetoTL1MessageAdapter* adapter) {
  if (adapter == nullptr)
    LyrexAdapterAssertReport(__FILE__, kTl1InitLine, "pMsgAdapter != NULL",
                             "ZetoInitTL1MsgAdapter::ZetoInitTL1MsgAdapter,TL1消息适配器为空");
  ZetoTL1ProtocolAdapter::Instance()->AddMmlMsgAdapter(key, adapter);
}
