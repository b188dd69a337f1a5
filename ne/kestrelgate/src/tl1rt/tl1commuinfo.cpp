// The receive state of one TL1 NE behind one connection.
#include "tl1commuinfo.h"

#include "tl1tool.h"

ZetoTL1CommuInfo::~ZetoTL1CommuInfo() {
  for (auto& e : m_rspMap) delete e.second;
  for (auto& e : m_rptMap) delete e.second;
}

void ZetoTL1CommuInfo::resetKeepTime() {
  ACE_Guard<ACE_Thread_Mutex> g(m_keepLock);
  m_nKeepTime = kKeepTime;
}

int ZetoTL1CommuInfo::decKeepTime() {
  ACE_Guard<ACE_Thread_Mutex> g(m_keepLock);
  m_nKeepTime -= kKeepStep;
  return m_nKeepTime;
}

int ZetoTL1CommuInfo::keepTime() const {
  ACE_Guard<ACE_Thread_Mutex> g(m_keepLock);
  return m_nKeepTime;
}

std::string ZetoTL1CommuInfo::ReportKey(const ZetoTL1Data& frame) {
  std::string key;
  frame.getData(TL1_KEY_CMDCODE, key);
  key += '|';
  if (!frame.ATAGVct().empty() && frame.ATAGVct().front() != nullptr) key += frame.ATAGVct().front();
  return key;
}

template <typename K>
ZetoTL1Data* ZetoTL1CommuInfo::Merge(ACE_Thread_Mutex& lock, std::map<K, ZetoTL1Data*>& map, const K& key,
                                     ZetoTL1Data* frame) {
  ACE_Guard<ACE_Thread_Mutex> g(lock);
  auto it = map.find(key);
  if (it == map.end()) {
    if (frame->m_bComplete) return frame;
    map[key] = frame;
    return nullptr;
  }
  ZetoTL1Data* whole = it->second;
  *whole = *frame;  // appends lines, ATAGs, errors, comments and text
  const bool complete = frame->m_bComplete;
  frame->m_bOwnParams = false;
  delete frame->m_pRawText;
  frame->m_pRawText = nullptr;
  delete frame;
  if (!complete) return nullptr;
  whole->m_bComplete = true;
  map.erase(it);
  return whole;
}

ZetoTL1Data* ZetoTL1CommuInfo::AddFrame(ZetoTL1Data* frame) {
  if (frame == nullptr) return nullptr;
  if (frame->m_msgType == ZetoTL1_AUTO) {
    std::string cmd;
    const bool r = frame->getData(TL1_KEY_CMDCODE, cmd);
    LyrexAdapterAssert(r, "an autonomous frame without a command key");
    return Merge(m_rptLock, m_rptMap, ReportKey(*frame), frame);
  }
  if (frame->m_msgType == ZetoTL1_RESPONSE)
    return Merge(m_rspLock, m_rspMap, static_cast<int>(static_cast<uint32_t>(frame->m_ctag)), frame);
  delete frame;
  return nullptr;
}

void ZetoTL1CommuInfo::RecycleFrames() {
  RefreshInfo(m_rspLock, m_rspMap, [](int) {});
  RefreshInfo(m_rptLock, m_rptMap, [](const std::string&) {});
}

size_t ZetoTL1CommuInfo::PartialCount() const {
  ACE_Guard<ACE_Thread_Mutex> a(m_rspLock);
  ACE_Guard<ACE_Thread_Mutex> b(m_rptLock);
  return m_rspMap.size() + m_rptMap.size();
}
