#include "ZetoSecStore.h"

#include <atomic>
#include <mutex>

#include "SysConfReader.h"

namespace {

std::atomic<ZetoSecStore*> g_override{nullptr};

ZetoSecStore& DefaultStore() {
  // The management-centre database of the deployment: "mcdb.db" in the data
  // folder, the file the data-access layer uses for "MCDB".
  static std::unique_ptr<ZetoSecStore> store =
      ZetoOpenSqliteSecStore(ZETOcommon::SysConfReader::Instance()->getDataDir() + "/mcdb.db");
  return *store;
}

}  // namespace

ZetoSecStore& ZetoGetSecStore() {
  if (ZetoSecStore* s = g_override.load()) return *s;
  return DefaultStore();
}

void ZetoSetSecStore(ZetoSecStore* store) { g_override.store(store); }
