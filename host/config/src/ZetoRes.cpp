#include "ZetoRes.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "KeyValueFile.h"
#include "ZetoHostLog.h"

namespace {

struct ResStore {
  std::mutex mutex;
  std::map<std::string, const std::string*> texts;
  std::deque<std::string> storage;  // never shrinks while texts point into it
};

ResStore& Store() {
  static ResStore* store = new ResStore();  // lives to process end: pointers handed out stay valid
  return *store;
}

}  // namespace

int ZetoInitResMgr() {
  Store();
  return 1;
}

int ZetoAddResFileWithAbsolute(const char* path) {
  if (path == nullptr || *path == '\0') return 0;
  std::map<std::string, std::string> entries;
  if (!zeto_config::ReadKeyValueFile(path, entries)) {
    ZetoHostLog(ZETO_HLOG_WARN, "config", "resource file %s cannot be read", path);
    return 0;
  }
  ResStore& s = Store();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (auto& kv : entries) {
    auto it = s.texts.find(kv.first);
    if (it != s.texts.end() && *it->second == kv.second) continue;
    s.storage.push_back(kv.second);
    s.texts[kv.first] = &s.storage.back();
  }
  return 1;
}

const char* ZetoGetResString(const char* key) {
  if (key == nullptr) return nullptr;
  ResStore& s = Store();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.texts.find(key);
  return it == s.texts.end() ? nullptr : it->second->c_str();
}

const char* ZetoGetResString(const char* key, const char* /*defaultText*/) { return ZetoGetResString(key); }

void ZetoResetResMgr() {
  ResStore& s = Store();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.texts.clear();  // storage is kept: earlier pointers stay valid
}
