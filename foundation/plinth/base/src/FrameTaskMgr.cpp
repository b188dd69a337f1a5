/*
 * Builds one process-wide frame task manager on first use and hands out the same object until it
 * is destroyed. The pointer is held twice: an atomic copy that callers read without locking, and
 * m_pInstance, which is touched only under the static lock.
 */
#include "FrameTaskMgr.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "PlinthProcess.h"
#include "PlinthTrace.h"
#include "ZetoAppMgr.h"
#include "ZetoTaskMgr.h"

namespace Plinth {

CFrameTaskMgr* CFrameTaskMgr::m_pInstance = nullptr;

namespace {
std::mutex& StaticLock() {
  static std::mutex m;
  return m;
}
std::atomic<CFrameTaskMgr*>* Published() {
  static std::atomic<CFrameTaskMgr*> p{nullptr};
  return &p;
}
}  // namespace

CFrameTaskMgr* CFrameTaskMgr::Instance() {
  if (CFrameTaskMgr* p = Published()->load(std::memory_order_acquire)) return p;
  std::lock_guard<std::mutex> lock(StaticLock());
  // Tested again under the lock, since another thread may have built the instance while this one
  // waited.
  if (m_pInstance == nullptr) {
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    int threads = static_cast<int>(GetFrameTaskMgrMaxThreadNum(0));
    auto* tm = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), FRAME_TASKMGR_ID, threads);
    // A result of 0 means failure here, and the process then exits.
    if (tm->InitEnv() == 0) {
      Trace("Initialize frame task manager fail!\n");
      ZetoAppMgr::Destroy();
      delete tm;
      std::exit(1);
    }
    app->TMInsertTaskMgr(tm, true);
    auto* inst = new CFrameTaskMgr();
    inst->m_pTaskMgr = tm;
    m_pInstance = inst;
    // Published last, so a lock-free reader finds m_pTaskMgr already set.
    Published()->store(inst, std::memory_order_release);
  }
  return m_pInstance;
}

void CFrameTaskMgr::Destroy() {
  if (Published()->load(std::memory_order_acquire) == nullptr) return;
  std::lock_guard<std::mutex> lock(StaticLock());
  Published()->store(nullptr, std::memory_order_release);
  delete m_pInstance;
  m_pInstance = nullptr;
}

}  // namespace Plinth
