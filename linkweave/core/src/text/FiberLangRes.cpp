// The module's language texts: one process-wide table filled from the
// "fiber.txt" file of the installed language.

#include <ace/Guard_T.h>

#include <cstdio>
#include <cstring>

#include "FiberDebug.h"
#include "FiberOperLog.h"
#include "MantlePaths.h"
#include "SysConfReader.h"
#include "VUDOTrace.h"
#include "ZetoLineReader.h"
#include "ZetoOS.h"
#include "ZetoStaticLockOnce.h"
#include "securec.h"

FiberLangRes* FiberLangRes::s_instance = nullptr;

namespace {

constexpr int kLineBuffer = 1024;

}  // namespace

FiberLangRes::FiberLangRes() { LoadAll(); }

// A second thread asking at the same time waits on the lock until the first
// has made and filled the table.
FiberLangRes* FiberLangRes::Instance() {
  return ZetoMakeUnderStaticLock(s_instance, [] { return new FiberLangRes(); });
}

void FiberLangRes::LoadAll() {
  ZETOcommon::ZETOMsg* msg = ZETOcommon::ZETOMsg::instance();
  if (msg == nullptr) return;
  std::string root;
  if (!ns_mantlekit::EmfGetServerPath(root, "", "")) {
    FiberTrace(1, "get config file path failure !\n");
    return;
  }
  FiberTrace(3, "[FiberRename]strPathName is :common/inventory/res/");
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutex);
  LoadFile(root + "common/inventory/res/" + msg->getLanguage() + "/fiber.txt");
}

int FiberLangRes::LoadFile(const std::string& path) {
  FILE* file = ZETO_OS::fopen(path.c_str(), "r", "UTF-8");
  if (file == nullptr) {
    FiberTrace(1, "Read lang res file %s fail!\n", path.c_str());
    return -1;
  }
  char key[kLineBuffer];
  char text[kLineBuffer];
  for (;;) {
    errno_t cleared = memset_s(key, sizeof key, 0, sizeof key);
    if (cleared != EOK) FiberTrace(1, "memset_s failed at line 97 errno: %d", static_cast<int>(cleared));
    cleared = memset_s(text, sizeof text, 0, sizeof text);
    if (cleared != EOK) FiberTrace(1, "memset_s failed at line 98 errno: %d", static_cast<int>(cleared));
    const int rc = ZetoGetLine(file, key, kLineBuffer, text, kLineBuffer);
    if (rc == 2) continue;
    if (rc != 1) break;
    m_mapRes.emplace(key, text);  // the first line of a key wins
  }
  FiberTrace(3, "[FiberRename]load file success!");
  fclose(file);
  return 0;
}

std::string FiberLangRes::GetResStr(const std::string& key) {
  FiberLangRes* table = Instance();
  if (table == nullptr) return std::string();
  ACE_Guard<ACE_Thread_Mutex> lock(table->m_mutex);
  auto it = table->m_mapRes.find(key);
  return it != table->m_mapRes.end() ? it->second : std::string();
}

void FiberLangRes::SetResStr(const std::string& key, const std::string& text) {
  FiberLangRes* table = Instance();
  if (table == nullptr) return;
  ACE_Guard<ACE_Thread_Mutex> lock(table->m_mutex);
  table->m_mapRes[key] = text;
}

void FiberLangRes::Clear() {
  FiberLangRes* table = Instance();
  if (table == nullptr) return;
  ACE_Guard<ACE_Thread_Mutex> lock(table->m_mutex);
  table->m_mapRes.clear();
}

int FiberLangRes::Release() {
  if (__atomic_load_n(&s_instance, __ATOMIC_ACQUIRE) == nullptr) return 0;
  ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
  if (lock == nullptr) return -1;
  const int locked = lock->acquire();
  if (locked != 0) return locked;
  if (FiberLangRes* table = __atomic_load_n(&s_instance, __ATOMIC_RELAXED)) {
    delete table;
    __atomic_store_n(&s_instance, static_cast<FiberLangRes*>(nullptr), __ATOMIC_RELEASE);
  }
  return lock->release();
}
