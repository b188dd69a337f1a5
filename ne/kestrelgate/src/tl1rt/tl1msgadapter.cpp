// The task side of the TL1 road.
#include "tl1msgadapter.h"

#include "lyrexadaptertrace.h"
#include "tl1msg.h"
#include "tl1protocolmgr.h"

ZetoTL1MessageAdapter::ZetoTL1MessageAdapter()
    : TEAsn1MessageAdapter(ZetoTL1ProtocolAdapter::Instance(), "ZetoTL1MessageAdapter") {}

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
