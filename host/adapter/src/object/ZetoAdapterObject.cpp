#include "ZetoAdapterObject.h"

#include <map>
#include <mutex>

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::vector<const ZetoAdapterRuntimeClass*>> byName;  // last registered first used
};

Registry& TheRegistry() {
  static Registry* r = new Registry();
  return *r;
}

}  // namespace

const ZetoAdapterRuntimeClass ZetoAdapterObject::classZetoAdapterObject = {
    "ZetoAdapterObject", static_cast<int>(sizeof(ZetoAdapterObject)), 65535, nullptr, nullptr};
static ZetoAdapterClassInit g_zetoClassInit_ZetoAdapterObject(&ZetoAdapterObject::classZetoAdapterObject);

const ZetoAdapterRuntimeClass* ZetoAdapterObject::GetRuntimeClass() const { return &classZetoAdapterObject; }

bool ZetoAdapterObject::IsKindOf(const ZetoAdapterRuntimeClass* cls) const {
  const ZetoAdapterRuntimeClass* own = GetRuntimeClass();
  return own != nullptr && own->IsDerivedFrom(cls);
}

bool ZetoAdapterRuntimeClass::IsDerivedFrom(const ZetoAdapterRuntimeClass* base) const {
  if (base == nullptr) return false;
  for (const ZetoAdapterRuntimeClass* c = this; c != nullptr; c = c->m_pBaseClass)
    if (c == base) return true;
  return false;
}

ZetoAdapterObject* ZetoAdapterRuntimeClass::CreateObject() const {
  return m_pfnCreateObject != nullptr ? m_pfnCreateObject() : nullptr;
}

const ZetoAdapterRuntimeClass* ZetoAdapterRuntimeClass::FromName(const std::string& name) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> l(r.mutex);
  auto it = r.byName.find(name);
  return it == r.byName.end() || it->second.empty() ? nullptr : it->second.back();
}

std::vector<std::string> ZetoAdapterRuntimeClass::RegisteredNames() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> l(r.mutex);
  std::vector<std::string> out;
  for (const auto& e : r.byName)
    if (!e.second.empty()) out.push_back(e.first);
  return out;
}

ZetoAdapterClassInit::ZetoAdapterClassInit(const ZetoAdapterRuntimeClass* cls) : m_pClass(cls) {
  if (cls == nullptr || cls->m_lpszClassName == nullptr) return;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> l(r.mutex);
  r.byName[cls->m_lpszClassName].push_back(cls);
}

ZetoAdapterClassInit::~ZetoAdapterClassInit() {
  if (m_pClass == nullptr || m_pClass->m_lpszClassName == nullptr) return;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> l(r.mutex);
  auto it = r.byName.find(m_pClass->m_lpszClassName);
  if (it == r.byName.end()) return;
  auto& v = it->second;
  for (auto p = v.begin(); p != v.end(); ++p)
    if (*p == m_pClass) {
      v.erase(p);
      break;
    }
}
