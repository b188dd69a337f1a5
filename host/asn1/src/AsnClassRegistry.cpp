/*
 * Maps qualified class names to create functions behind one mutex, so that libraries can register
 * their message classes during static initialisation and callers can later create objects or list
 * names.
 */
#include "AsnClassRegistry.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace asnrt {

namespace {

struct Registry {
  std::mutex lock;
  std::map<std::string, AsnCreateFunc> byName;
};

Registry& R() {
  static Registry* r = new Registry();  // used by static initialisers of any library
  return *r;
}

std::string ShortName(const std::string& q) {
  const size_t p = q.rfind("::");
  return p == std::string::npos ? q : q.substr(p + 2);
}

}  // namespace

void RegisterAsnClass(const char* qualifiedName, AsnCreateFunc create) {
  if (qualifiedName == nullptr || *qualifiedName == '\0' || create == nullptr) return;
  std::lock_guard<std::mutex> g(R().lock);
  // emplace keeps the first function when a name is registered twice.
  R().byName.emplace(qualifiedName, create);
}

AsnType* CreateAsnByName(const std::string& name) {
  AsnCreateFunc fn = nullptr;
  {
    std::lock_guard<std::mutex> g(R().lock);
    auto it = R().byName.find(name);
    if (it != R().byName.end()) {
      fn = it->second;
    } else if (name.find("::") == std::string::npos) {
      // A bare name matches on its last part: with A::Msg and B::Msg registered, Msg is ambiguous,
      // while A::Msg was found above.
      for (const auto& e : R().byName) {
        if (ShortName(e.first) != name) continue;
        if (fn != nullptr) return nullptr;  // ambiguous
        fn = e.second;
      }
    }
  }
  // Runs after the lock is released, because the mutex is not recursive and fn may use the
  // registry.
  return fn != nullptr ? fn() : nullptr;
}

std::vector<std::string> AsnClassNames(const std::string& shortName) {
  std::vector<std::string> out;
  std::lock_guard<std::mutex> g(R().lock);
  for (const auto& e : R().byName)
    if (shortName.empty() || ShortName(e.first) == shortName) out.push_back(e.first);
  return out;
}

}  // namespace asnrt
