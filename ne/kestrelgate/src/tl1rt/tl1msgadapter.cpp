// The task side of the TL1 road.
#include "tl1msgadapter.h"

#include "lyrexadaptertrace.h"
#include "tl1msg.h"
#include "tl1protocolmgr.h"

ZetoTL1MessageAdapter::~ZetoTL1MessageAdapter() {
  for (auto& e : m_PosParams) delete e.second;
}

void ZetoTL1MessageAdapter::SetPosParamsName(const std::string& command, const std::vector<std::string>& names) {
  auto it = m_PosParams.find(command);
  if (it != m_PosParams.end()) {
    *it->second = names;
    return;
  }
  m_PosParams[command] = new std::vector<std::string>(names);
}

const std::vector<std::string>* ZetoTL1MessageAdapter::getPosParamsName(const std::string& command, unsigned long) {
  auto it = m_PosParams.find(command);
  if (it != m_PosParams.end()) return it->second;
  if (command.find('_') == std::string::npos) return nullptr;
  const std::vector<std::string>* best = nullptr;
  size_t bestLen = 0;
  for (auto& e : m_PosParams)
    if (e.first.size() > bestLen && command.find(e.first) != std::string::npos) {
      best = e.second;
      bestLen = e.first.size();
    }
  return best;
}

int ZetoTL1MessageAdapter::RegisterMessage(TEAsn1Message* source, ZetoTL1Msg* sink) {
  if (sink == nullptr) {
    LyrexAdapterAssert(sink != nullptr, "ZetoTL1MessageAdapter::RegisterMessage fail, input para pSink=NULL");
    return -1;
  }
  ZetoTL1NeMsgVct& msgs = *sink->getMsgVect();
  if (msgs.empty()) {
    LyrexAdapterAssertReport(__FILE__, __LINE__, "!msgVct.empty()", "");
    LyrexAdapterTrace(3, " There is not any input msg! \n");
    return -1;
  }
  if (source == nullptr) return -1;
  TEAdapterManager* mgr = TEAdapterManager::Instance();
  TEMsgMapGuard g;
  const TEMessageUnit sourceUnit = source->GetUnit();
  bool found = false;
  TEMessageInfo* info = mgr->FindSrcMsgInfo(sourceUnit, found);
  if (!found) {
    TEMessageInfo fresh;
    fresh.m_pSourceMessage = source;
    fresh.m_pMessageAdapter = this;
    mgr->InsertToInfoMap(sourceUnit, fresh);
    info = mgr->FindSrcMsgInfo(sourceUnit, found);
  }
  if (info == nullptr) return -1;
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

ZetoInitTL1MsgAdapter::ZetoInitTL1MsgAdapter(const std::string& key, TEMessageAdapter* adapter) {
  if (adapter == nullptr)
    LyrexAdapterAssertReport(__FILE__, __LINE__, "pMsgAdapter != NULL",
                             "ZetoInitTL1MsgAdapter::ZetoInitTL1MsgAdapter,TL1消息适配器为空");
  ZetoTL1ProtocolAdapter::Instance()->AddMmlMsgAdapter(key, adapter);
}
