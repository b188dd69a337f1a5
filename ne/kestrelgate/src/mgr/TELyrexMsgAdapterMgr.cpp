#include <algorithm>
#include <mutex>

#include "VUDOModuleFile.h"
#include "VUDOTrace.h"
#include "ZetoAdapter.h"
#include "ZetoSingleton.h"
#include "lyrexadaptermgr.h"

namespace {
std::mutex g_instanceMutex;
TELyrexMsgAdapterMgr* g_instance = nullptr;
}  // namespace

TELyrexMsgAdapterMgr* TELyrexMsgAdapterMgr::Instance() {
  return ZetoMakeOnce(g_instance, g_instanceMutex, [] { return new TELyrexMsgAdapterMgr(); });
}

void TELyrexMsgAdapterMgr::Destroy() { delete ZetoTakeOnce(g_instance, g_instanceMutex); }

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
