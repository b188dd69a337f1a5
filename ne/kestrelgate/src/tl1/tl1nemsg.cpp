/*
 * Carries one command for a network element: its identifiers, a command code with up to two
 * modifiers, and a content string that the message owns through a raw pointer.
 */
#include "tl1nemsg.h"

#include "lyrexadaptertrace.h"
#include "tl1tool.h"

// The content is copied into a new string because both destructors delete their own pointer.
ZetoTL1NeMsg::ZetoTL1NeMsg(const ZetoTL1NeMsg& o)
    : m_serial(o.m_serial),
      m_phyNeId(o.m_phyNeId),
      m_logicNeId(o.m_logicNeId),
      m_type(o.m_type),
      m_cmdCode(o.m_cmdCode),
      m_pContent(o.m_pContent ? new std::string(*o.m_pContent) : nullptr),
      m_vctModifier(o.m_vctModifier) {}

ZetoTL1NeMsg::~ZetoTL1NeMsg() { delete m_pContent; }

void ZetoTL1NeMsg::getMsgContent(std::string& out) {
  // Without content, out keeps what the caller had in it.
  if (m_pContent != nullptr) out = *m_pContent;
}

void ZetoTL1NeMsg::setCmdCode(const std::string& cmd) {
  LyrexAdapterAssert(!cmd.empty(), "ZetoTL1NeMsg::setCmdCode,cmdcode is null");
  m_cmdCode = cmd;
}

void ZetoTL1NeMsg::setMsgContent(std::string* content) {
  // Setting the pointer already held must do nothing, or the delete below would leave m_pContent
  // dangling. Any other pointer must come from new, as the message now owns it.
  if (content == m_pContent) return;
  delete m_pContent;
  m_pContent = content;
}

void ZetoTL1NeMsg::ClearStrTL1() {
  if (m_pContent != nullptr) m_pContent->assign(m_pContent->size(), '0');
}

std::string ZetoTL1NeMsg::getModifier(uint32_t index) const {
  if (index >= m_vctModifier.size()) {
    ZetoTool::ZetoTl1Print("Invalid index of modifier when getModifier,The index=%d,size=%lu", index,
                           static_cast<unsigned long>(m_vctModifier.size()));
    return std::string();
  }
  return m_vctModifier[index];
}

std::string ZetoTL1NeMsg::getCommand() const {
  std::string out = m_cmdCode;
  for (size_t i = 0; i < m_vctModifier.size(); ++i) {
    LyrexAdapterAssert(!m_vctModifier[i].empty(), "ZetoTL1NeMsg::getCommand, the modifier is null");
    // Code "X" with modifiers "Y" and "Z" gives "X_Y_Z".
    out += "_" + m_vctModifier[i];
  }
  return out;
}

void ZetoTL1NeMsg::appendModifier(const std::string& modifier) {
  if (modifier.empty()) return;
  if (m_vctModifier.size() >= 2) {
    ZetoTool::ZetoTl1Print("There have been 2 modifiers,can't append!\n");
    return;
  }
  m_vctModifier.push_back(modifier);
}
