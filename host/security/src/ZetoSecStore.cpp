#include "ZetoSecStore.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<ZetoSecStore*> g_override{nullptr};

ZetoSecStore& DefaultStore() {
  static std::unique_ptr<ZetoSecStore> store = ZetoOpenMcdbSecStore();
  return *store;
}

}  // namespace

ZetoSecStore& ZetoGetSecStore() {
  if (ZetoSecStore* s = g_override.load()) return *s;
  return DefaultStore();
}

void ZetoSetSecStore(ZetoSecStore* store) { g_override.store(store); }
