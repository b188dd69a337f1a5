#include <ace/Guard_T.h>
#include <ace/Object_Manager.h>
#include <ace/Recursive_Thread_Mutex.h>

#include <algorithm>
#include <atomic>

#include "VUDOModuleFile.h"
#include "VUDOTrace.h"
#include "ZetoAdapter.h"
#include "lyrexadaptermgr.h"

namespace {
std::atomic<TELyrexMsgAdapterMgr*> g_instance{nullptr};
}  // namespace

TELyrexMsgAdapterMgr* TELyrexMsgAdapterMgr::Instance() {
  if (TELyrexMsgAdapterMgr* p = g_instance.load(std::memory_order_acquire)) return p;
  ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
  if (lock == nullptr) return nullptr;
  ACE_Guard<ACE_Recursive_Thread_Mutex> g(*lock);
  TELyrexMsgAdapterMgr* p = g_instance.load(std::memory_order_relaxed);
  if (p == nullptr) {
    p = new TELyrexMsgAdapterMgr();
    g_instance.store(p, std::memory_order_release);
  }
  return p;
}

void TELyrexMsgAdapterMgr::Destroy() {
  ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
  if (lock == nullptr) return;
  ACE_Guard<ACE_Recursive_Thread_Mutex> g(*lock);
  delete g_instance.exchange(nullptr);
}

void TELyrexMsgAdapterMgr::AddMsgAdapter(const std::string& className, const std::string& adapterName,
                                         TEMessageAdapter& adapter) {
  Entry* entry = nullptr;
  if (!m_entries.empty() && m_entries.back().className < className) {
    m_entries.push_back({className, {}});
    entry = &m_entries.back();
  } else {
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), className,
                               [](const Entry& e, const std::string& n) { return e.className < n; });
    if (it == m_entries.end() || it->className != className) it = m_entries.insert(it, Entry{className, {}});
    entry = &*it;
  }
  std::string moduleFile;
  if (VUDO_util::GetModuleFileName(&adapter, moduleFile) != 0) {
    VUDO_util::GetDefaultDebugInterface()->Trace(1, "TE_RETURN_IF_NOT_TRUE: TE_SUCCEED != ret (%s:%d)",
                                                 "lyrexadaptermgr", __LINE__);
    moduleFile.clear();
  }
  entry->items.push_back({adapterName, &adapter, moduleFile});
}

TEMessageAdapter* TELyrexMsgAdapterMgr::FindMsgAdapter(const std::string& className, const std::string& adapterName,
                                                       const std::string& moduleFile) {
  auto it = std::lower_bound(m_entries.begin(), m_entries.end(), className,
                             [](const Entry& e, const std::string& n) { return e.className < n; });
  if (it == m_entries.end() || it->className != className) return nullptr;
  for (const Item& i : it->items)
    if (i.adapterName == adapterName && i.moduleFile == moduleFile) return i.adapter;
  return nullptr;
}

std::vector<std::string> TELyrexMsgAdapterMgr::GetClassNames() const {
  std::vector<std::string> out;
  for (const Entry& e : m_entries) out.push_back(e.className);
  return out;
}

TEInitLyrexMessageAdapter::TEInitLyrexMessageAdapter(const std::string& className, const std::string& adapterName,
                                                     TEMessageAdapter& adapter) {
  TELyrexMsgAdapterMgr::Instance()->AddMsgAdapter(className, adapterName, adapter);
}
