#include "TENetNotifyMgr.h"

#include <vector>

#include "ZetoSingleton.h"

TENetNotifyMgr* TENetNotifyMgr::m_pInstance = nullptr;

namespace {
std::mutex g_instanceMutex;
}

TENetNotifyMgr* TENetNotifyMgr::Instance() {
  return ZetoMakeOnce(m_pInstance, g_instanceMutex,
                               []() -> TENetNotifyMgr* { return new TENetNotifyMgrImpl(); });
}

void TENetNotifyMgr::Destroy() {
  ZetoDestroyOnce(m_pInstance, g_instanceMutex);
}

template <typename Fn>
void TENetNotifyMgrImpl::ForEach(unsigned int id, Fn fn) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  auto it = m_mapListener.find(id);
  if (it == m_mapListener.end()) return;
  // A listener may change the registry from inside: walk a copy.
  const std::vector<TENetNotifyListener*> listeners(it->second.begin(), it->second.end());
  for (TENetNotifyListener* l : listeners) fn(l);
}

void TENetNotifyMgrImpl::Notify(unsigned int id, const std::list<int>& items) {
  if (items.empty()) return;
  ForEach(id, [&](TENetNotifyListener* l) { l->AcceptNotify(id, items); });
}

void TENetNotifyMgrImpl::Notify(unsigned int id, const std::map<std::string, std::string>& attrs) {
  ForEach(id, [&](TENetNotifyListener* l) { l->AcceptNotify(id, attrs); });
}

void TENetNotifyMgrImpl::Notify(unsigned int id, const std::list<void*>& items) {
  ForEach(id, [&](TENetNotifyListener* l) { l->AcceptNotify(id, items); });
}

void TENetNotifyMgrImpl::Notify(unsigned int id, const std::string& a, const std::string& b) {
  ForEach(id, [&](TENetNotifyListener* l) { l->AcceptNotify(id, a, b); });
}

void TENetNotifyMgrImpl::RegisterListener(unsigned int id, TENetNotifyListener* listener) {
  if (listener == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_mapListener[id].push_back(listener);
}

void TENetNotifyMgrImpl::UnRegisterListener(TENetNotifyListener* listener) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (auto it = m_mapListener.begin(); it != m_mapListener.end();) {
    it->second.remove(listener);
    it = it->second.empty() ? m_mapListener.erase(it) : std::next(it);
  }
}

std::list<unsigned int> TENetNotifyMgrImpl::GetIds() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  std::list<unsigned int> ids;
  for (const auto& kv : m_mapListener) ids.push_back(kv.first);
  return ids;
}
