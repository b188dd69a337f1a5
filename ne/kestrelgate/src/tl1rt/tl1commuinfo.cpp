// The receive state of one TL1 NE behind one connection.
#include "tl1commuinfo.h"

#include <algorithm>

#include "ZetoWarnLimit.h"
#include "lyrexadapter_module.h"
#include "tl1tool.h"

ZetoTL1CommuInfo::~ZetoTL1CommuInfo() = default;

template <typename K>
ZetoTL1CommuInfo::PartialMap<K>::~PartialMap() {
  for (auto& e : m_partial) delete e.second;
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

namespace {

// One line per 10 s for all TL1 NEs, however many messages go.
ZetoWarnLimit g_dropWarn;

size_t TextBytes(const ZetoTL1Data& frame) { return frame.m_pRawText != nullptr ? frame.m_pRawText->size() : 0; }

size_t MostPartials() { return static_cast<size_t>(std::max(1, LyrexAdapter::g_nTL1PartialMsgMax)); }

size_t MostPartialBytes() { return static_cast<size_t>(std::max(256, LyrexAdapter::g_nTL1PartialKBMax)) * 1024; }

std::string KeyText(int32_t ctag) { return std::to_string(ctag); }
const std::string& KeyText(const std::string& key) { return key; }

}  // namespace

template <typename K>
void ZetoTL1CommuInfo::PartialMap<K>::DropLocked(Partial& p, const K& key, const std::string& tid, const char* why) {
  uint64_t held = 0;
  if (g_dropWarn.Allow(held))
    LyrexAdapterTrace(2,
                      "ZetoTL1CommuInfo, NE %s holds %lu partial messages of %lu bytes (most %lu, %lu bytes): %s, "
                      "%s of %lu bytes, is dropped (%lu drops since the last line not logged)",
                      tid.c_str(), static_cast<unsigned long>(m_nPartialCount),
                      static_cast<unsigned long>(m_nPartialBytes), static_cast<unsigned long>(MostPartials()),
                      static_cast<unsigned long>(MostPartialBytes()), why, KeyText(key).c_str(),
                      static_cast<unsigned long>(p.m_nBytes), static_cast<unsigned long>(held));
  p.m_nDroppedKeep = p.m_pData->keepTime();
  delete p.m_pData;
  p.m_pData = nullptr;
  m_nPartialBytes -= std::min(m_nPartialBytes, p.m_nBytes);
  p.m_nBytes = 0;
  --m_nPartialCount;
  ++m_nDroppedCount;
}

template <typename K>
void ZetoTL1CommuInfo::PartialMap<K>::BoundLocked(const K& keep, const std::string& tid) {
  const size_t most = MostPartials();
  const size_t mostBytes = MostPartialBytes();
  // The oldest entry `pick` takes; end() when it takes none.
  auto oldestWhere = [this](auto pick) {
    auto oldest = m_partial.end();
    for (auto it = m_partial.begin(); it != m_partial.end(); ++it)
      if (pick(*it) && (oldest == m_partial.end() || it->second->m_ullSeq < oldest->second->m_ullSeq)) oldest = it;
    return oldest;
  };
  while (m_nPartialCount > most || m_nPartialBytes > mostBytes) {
    auto oldest = oldestWhere([&](const auto& e) { return e.second->m_pData != nullptr && e.first != keep; });
    if (oldest != m_partial.end()) {
      DropLocked(*oldest->second, oldest->first, tid, "the oldest");
      continue;
    }
    auto self = m_partial.find(keep);
    if (self == m_partial.end() || self->second->m_pData == nullptr) break;
    DropLocked(*self->second, keep, tid, "one message over the most bytes");
  }
  while (m_nDroppedCount > most) {
    auto oldest = oldestWhere([](const auto& e) { return e.second->m_pData == nullptr; });
    delete oldest->second;
    m_partial.erase(oldest);
    --m_nDroppedCount;
  }
}

ZetoTL1Data* ZetoTL1CommuInfo::AddFrame(ZetoTL1Data* frame) {
  if (frame == nullptr) return nullptr;
  if (frame->m_msgType == ZetoTL1_AUTO) {
    std::string cmd;
    const bool r = frame->getData(TL1_KEY_CMDCODE, cmd);
    LyrexAdapterAssert(r, "从ZetoTL1Data中取COMMANDCODE对应的命令值为空");
    return m_reports.Add(ReportKey(*frame), frame);
  }
  if (frame->m_msgType == ZetoTL1_RESPONSE)
    return m_responses.Add(static_cast<int32_t>(frame->m_ctag), frame);
  delete frame;
  return nullptr;
}

template <typename K>
ZetoTL1Data* ZetoTL1CommuInfo::PartialMap<K>::Add(const K& key, ZetoTL1Data* frame) {
  std::string tid;
  frame->getData(TL1_KEY_TID, tid);
  const size_t bytes = TextBytes(*frame);
  const bool complete = frame->m_bComplete;
  ACE_Guard<ACE_Thread_Mutex> g(m_lock);
  auto it = m_partial.find(key);
  if (it == m_partial.end()) {
    if (complete) return frame;
    auto* p = new Partial();
    p->m_pData = frame;
    p->m_nBytes = bytes;
    p->m_ullSeq = ++m_ullSeq;
    m_partial[key] = p;
    ++m_nPartialCount;
    m_nPartialBytes += bytes;
    BoundLocked(key, tid);
    return nullptr;
  }
  Partial* p = it->second;
  if (p->m_pData == nullptr) {
    // A further part of a dropped message.
    delete frame;
    if (complete) {
      delete p;
      m_partial.erase(it);
      --m_nDroppedCount;
    }
    return nullptr;
  }
  *p->m_pData = *frame;  // appends lines, ATAGs, errors, comments and text
  frame->m_bOwnParams = false;
  delete frame->m_pRawText;
  frame->m_pRawText = nullptr;
  delete frame;
  if (complete) {
    ZetoTL1Data* whole = p->m_pData;
    p->m_pData = nullptr;
    // The merge leaves the first part's flag; the whole message ended with
    // its last part's ";".
    whole->m_bComplete = true;
    m_nPartialBytes -= std::min(m_nPartialBytes, p->m_nBytes);
    --m_nPartialCount;
    delete p;
    m_partial.erase(it);
    return whole;
  }
  p->m_nBytes += bytes;
  m_nPartialBytes += bytes;
  BoundLocked(key, tid);
  return nullptr;
}

void ZetoTL1CommuInfo::RecycleFrames() {
  m_responses.Recycle();
  m_reports.Recycle();
}

template <typename K>
void ZetoTL1CommuInfo::PartialMap<K>::Recycle() {
  // The counts follow the entries that age out (the callback runs before
  // an entry goes, under the lock RefreshInfo holds).
  RefreshInfo(m_lock, m_partial, [this](const K& key) {
    Partial* p = m_partial[key];
    if (p->m_pData == nullptr) {
      --m_nDroppedCount;
      return;
    }
    m_nPartialBytes -= std::min(m_nPartialBytes, p->m_nBytes);
    --m_nPartialCount;
  });
}

template <typename K>
size_t ZetoTL1CommuInfo::PartialMap<K>::Count() const {
  ACE_Guard<ACE_Thread_Mutex> g(m_lock);
  return m_nPartialCount;
}

template <typename K>
size_t ZetoTL1CommuInfo::PartialMap<K>::Bytes() const {
  ACE_Guard<ACE_Thread_Mutex> g(m_lock);
  return m_nPartialBytes;
}

template class ZetoTL1CommuInfo::PartialMap<int32_t>;
template class ZetoTL1CommuInfo::PartialMap<std::string>;

size_t ZetoTL1CommuInfo::PartialCount() const { return m_responses.Count() + m_reports.Count(); }

size_t ZetoTL1CommuInfo::PartialBytes() const { return m_responses.Bytes() + m_reports.Bytes(); }
