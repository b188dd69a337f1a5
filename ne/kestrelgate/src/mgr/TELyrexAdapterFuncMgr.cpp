#include "TELyrexAdapterFuncMgr.h"

#include <ace/Guard_T.h>
#include <ace/Object_Manager.h>
#include <ace/Recursive_Thread_Mutex.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "SDXMLInterpreterMgr.h"
#include "VUDOTrace.h"
#include "XMLTag.h"

namespace {
std::atomic<TELyrexAdapterFuncMgr*> g_instance{nullptr};
}  // namespace

TELyrexAdapterFuncMgr* TELyrexAdapterFuncMgr::Instance() {
  if (TELyrexAdapterFuncMgr* p = g_instance.load(std::memory_order_acquire)) return p;
  ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
  if (lock == nullptr) return nullptr;
  ACE_Guard<ACE_Recursive_Thread_Mutex> g(*lock);
  TELyrexAdapterFuncMgr* p = g_instance.load(std::memory_order_relaxed);
  if (p == nullptr) {
    p = new TELyrexAdapterFuncMgr();
    g_instance.store(p, std::memory_order_release);
  }
  return p;
}

void TELyrexAdapterFuncMgr::Destroy() {
  ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
  if (lock == nullptr) return;
  ACE_Guard<ACE_Recursive_Thread_Mutex> g(*lock);
  delete g_instance.exchange(nullptr);
}

TELyrexAdapterFuncMgr::~TELyrexAdapterFuncMgr() { delete m_pLoading; }

bool TELyrexAdapterFuncMgr::IsFunctionSupport(unsigned long featureId, unsigned long version) {
  // The data is chosen under the static-data read lock; the counted
  // reference keeps it through the lookup, after the lock is given back.
  const bool locked = VUDO_util::GetStaticdataMutexFlag();
  if (locked) VUDO_util::GetReadMute4ProcStart();
  DataPtr held;
  const TELyrexAdapterFuncMgrImpl* data = nullptr;
  if (m_pLoading != nullptr && VUDO_util::IsLoadDataThID()) {
    data = m_pLoading;
  } else {
    std::lock_guard<std::mutex> lock(m_mutex);
    held = m_current;
    data = held.get();
  }
  if (locked) VUDO_util::ReleaseMute4ProcStart();
  if (data == nullptr) return false;
  auto it = data->m_mapFunc.find(featureId);
  if (it == data->m_mapFunc.end()) return false;
  for (const auto& r : it->second)
    if (r.low <= version && version <= r.high) return true;
  return false;
}

void TELyrexAdapterFuncMgr::AddSupportVersion(unsigned long featureId, unsigned long low, unsigned long high) {
  if (m_pLoading == nullptr) {
    ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
    if (lock == nullptr) return;
    ACE_Guard<ACE_Recursive_Thread_Mutex> g(*lock);
    if (m_pLoading == nullptr) m_pLoading = new TELyrexAdapterFuncMgrImpl();
  }
  m_pLoading->m_mapFunc[featureId].push_back({low, high});
}

int TELyrexAdapterFuncMgr::SwapInst() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_pLoading != nullptr) {
    m_current.reset(m_pLoading);  // the old data lives until its last reader lets go
    m_pLoading = nullptr;
    return 0;
  }
  if (m_current.null()) m_current.reset(new TELyrexAdapterFuncMgrImpl());
  return -1;
}

namespace {

bool HasAttributes(const XMLTag& t) { return t.ppItemList != nullptr && t.ppItemList[0] != nullptr; }
bool HasChildren(const XMLTag& t) { return t.pChildTagList != nullptr && !t.pChildTagList->empty(); }
const char* FirstValue(const XMLTag& t) {
  const char* v = t.ppItemList[0]->pValue;
  return v != nullptr ? v : "";
}

}  // namespace

int LyrexAdapterInterpreter::InterpretXMLTag(const XMLTag& root) {
  if (!HasChildren(root)) return 0;
  SDXMLInterpreterMgr* sd = SDXMLInterpreterMgr::Instance();
  for (const XMLTag* f : *root.pChildTagList) {
    if (f->strTagName != "support_function") continue;
    if (!HasChildren(*f) || !HasAttributes(*f)) continue;
    const int32_t id = sd->ParseInt(FirstValue(*f));
    uint64_t low = 0xFFFFFFFFull, high = 0xFFFFFFFFull;
    for (const XMLTag* c : *f->pChildTagList) {
      if (c->strTagName != "support_vercfg" || !HasAttributes(*c)) continue;
      std::string text = FirstValue(*c);
      std::vector<char> buf(text.begin(), text.end());
      buf.push_back('\0');
      std::vector<uint64_t> versions;
      sd->ParseNEVerList(buf.data(), versions);
      if (versions.size() >= 2) {
        low = versions[0];
        high = versions[1];
      }
    }
    TELyrexAdapterFuncMgr::Instance()->AddSupportVersion(static_cast<unsigned long>(static_cast<int64_t>(id)), low,
                                                         high);
  }
  return 0;
}

void RegisterLyrexAdapterFeatureTable() {
  VUDO_util::InsertSDMgr("te_lyrexadapter", TELyrexAdapterFuncMgr::Instance());
  auto* interpreter = new (std::nothrow) LyrexAdapterInterpreter();
  if (interpreter == nullptr) {
    VUDO_util::TETrace("Creare iterpreter failed");
    return;
  }
  if (!SDXMLInterpreterMgr::Instance()->RegisterInterpreter("lyrexadapter_interpreter", interpreter))
    delete interpreter;
}

namespace {
const bool g_featureTableRegistered = (RegisterLyrexAdapterFeatureTable(), true);
}
