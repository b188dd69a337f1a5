// The handshake manager of the windows' queries.
#include "kld_frame_questor_175_mgr.h"

#include <cstdio>
#include <vector>

#include "PlinthTrace.h"
#include "kld_frame_questor_guard.h"
#include "securec.h"

namespace Questor {

namespace {

constexpr int kFirstCount = 13;

// Formats a trace line into 1024 bytes; on failure the fixed text is traced.
template <typename... Args>
void TraceFmt(const char* failText, const char* fmt, Args... args) {
  char buf[1024];
  int n = snprintf_s(buf, sizeof buf, sizeof buf - 1, fmt, args...);
  Plinth::Trace("%s", n < 0 ? failText : buf);
}

}  // namespace

CKLDHandshakeMgr* CKLDHandshakeMgr::Instance() {
  static CKLDHandshakeMgr* mgr = new CKLDHandshakeMgr();
  return mgr;
}

namespace {
// Made when the library is loaded and kept to the end of the process.
CKLDHandshakeMgr* const g_pHandshakeMgrAtLoad = CKLDHandshakeMgr::Instance();
}  // namespace

namespace {

// The handshake lines, each on one line.
// clang-format off
const char kRegisterBegin[] =
    "[CHandshakeMgr::Register] Begin, ClientHandle: Procid = %d, ControlHandle = %d, DeskID = %d, ProcHandle = %d";
const char kClearGarbage[] =
    "[CHandshakeMgr::ClearGarbage],Unregister KLDQueryClientHandle: Procid = %d, ControlHandle = %d, DeskID = %d, ProcHandle = %d";
const char kUnRegisterBegin[] =
    "[CKLDHandshakeMgr::UnRegister] Begin, ClientHandle: Procid = %d, ControlHandle = %d, DeskID = %d, ProcHandle = %d";
const char kUnRegisterNotFound[] =
    "[CKLDHandshakeMgr::UnRegister], not find ClientHandle: Procid = %d, ControlHandle = %d, DeskID = %d, ProcHandle = %d";
const char kUnRegisterErase[] =
    "[CKLDHandshakeMgr::UnRegister],erase KLDQueryClientHandle: Procid = %d, ControlHandle = %d, DeskID = %d, ProcHandle = %d";
// clang-format on

}  // namespace

CKLDHandshakeMgr::CKLDHandshakeMgr() { pthread_rwlock_init(&m_lock, nullptr); }

CKLDHandshakeMgr::~CKLDHandshakeMgr() { pthread_rwlock_destroy(&m_lock); }

void CKLDHandshakeMgr::Register(const KLDQueryClientHandle& h, CHandshakeEventHandler* handler) {
  TraceFmt("snprintf_s failed at line 48.",
           kRegisterBegin,
           static_cast<int>(h.iProcID), static_cast<int>(h.iControlHandle), static_cast<int>(h.iDeskID),
           static_cast<int>(h.iProcHandle));
  std::unique_ptr<CHandshakeEventHandler> clone(handler != nullptr ? handler->Clone() : nullptr);
  if (clone == nullptr) {
    Plinth::Trace("%s", "handshak event clone failed.");
    return;
  }
  CKLDFrameGuard guard(&m_lock, CKLDFrameGuard::LOCK_WRITE);
  if (m_mapHandlers.find(h) == m_mapHandlers.end()) {
    m_mapHandshakeCount[h] = kFirstCount;
    m_mapHandlers[h] = std::move(clone);
  } else {
    clone.reset();
    Plinth::Trace("%s", "client handle is exist!");
  }
}

void CKLDHandshakeMgr::Handshake(const KLDClientHandle& c) {
  TraceFmt("snprintf_s failed at line 88.",
           "[CHandshakeMgr::Handshake] Begin, ClientHandle: Procid = %d, ProcHandle = %d, DeskID = %d",
           static_cast<int>(c.iProcID), static_cast<int>(c.iProcHandle), static_cast<int>(c.iDeskID));
  CKLDFrameGuard guard(&m_lock, CKLDFrameGuard::LOCK_WRITE);
  for (auto& kv : m_mapHandshakeCount) {
    const KLDQueryClientHandle& h = kv.first;
    if (h.iProcID != c.iProcID || h.iProcHandle != c.iProcHandle) continue;
    ++kv.second;
    auto it = m_mapHandlers.find(h);
    if (it != m_mapHandlers.end() && it->second != nullptr) it->second->OnHandshake(h);
    TraceFmt("snprintf_s failed at line 112.",
             "[CHandshakeMgr::Handshake] Handshakecount++, ClientHandle: Procid = %d, DeskID = %d,ProcHandle = "
             "%d,ulControlHandle=%d , Handshakecount=%d",
             static_cast<int>(h.iProcID), static_cast<int>(h.iDeskID), static_cast<int>(h.iProcHandle),
             static_cast<int>(h.iControlHandle), kv.second);
  }
}

int CKLDHandshakeMgr::ClearGarbage(int threshold) {
  std::vector<std::pair<KLDQueryClientHandle, std::unique_ptr<CHandshakeEventHandler>>> garbage;
  {
    CKLDFrameGuard guard(&m_lock, CKLDFrameGuard::LOCK_WRITE);
    for (auto& kv : m_mapHandshakeCount) {
      if (kv.second * 100 / 11 < threshold) {
        auto it = m_mapHandlers.find(kv.first);
        CHandshakeEventHandler* clone = it != m_mapHandlers.end() && it->second ? it->second->Clone() : nullptr;
        garbage.emplace_back(kv.first, std::unique_ptr<CHandshakeEventHandler>(clone));
      } else {
        kv.second = 0;
      }
    }
  }
  int result = 0;
  for (auto& g : garbage) {
    const KLDQueryClientHandle& h = g.first;
    if (g.second == nullptr) {
      Plinth::Trace("%s", "handshake handler is null");
      continue;
    }
    result = g.second->OnClearGarbage(h);
    g.second.reset();
    TraceFmt("snprintf_s failed at line 169.",
             kClearGarbage,
             static_cast<int>(h.iProcID), static_cast<int>(h.iControlHandle), static_cast<int>(h.iDeskID),
             static_cast<int>(h.iProcHandle));
  }
  return result;
}

void CKLDHandshakeMgr::UnRegister(const KLDQueryClientHandle& h) {
  TraceFmt("snprintf_s failed at line 185.",
           kUnRegisterBegin,
           static_cast<int>(h.iProcID), static_cast<int>(h.iControlHandle), static_cast<int>(h.iDeskID),
           static_cast<int>(h.iProcHandle));
  CKLDFrameGuard guard(&m_lock, CKLDFrameGuard::LOCK_WRITE);
  auto it = m_mapHandlers.find(h);
  if (it == m_mapHandlers.end()) {
    TraceFmt("snprintf_s failed at line 221.",
             kUnRegisterNotFound,
             static_cast<int>(h.iProcID), static_cast<int>(h.iControlHandle), static_cast<int>(h.iDeskID),
             static_cast<int>(h.iProcHandle));
    return;
  }
  m_mapHandlers.erase(it);
  m_mapHandshakeCount.erase(h);
  TraceFmt("snprintf_s failed at line 211.",
           kUnRegisterErase,
           static_cast<int>(h.iProcID), static_cast<int>(h.iControlHandle), static_cast<int>(h.iDeskID),
           static_cast<int>(h.iProcHandle));
}

int CKLDHandshakeMgr::GetHandshakeCount(const KLDQueryClientHandle& h) {
  CKLDFrameGuard guard(&m_lock, CKLDFrameGuard::LOCK_READ);
  auto it = m_mapHandshakeCount.find(h);
  return it != m_mapHandshakeCount.end() ? it->second : -1;
}

size_t CKLDHandshakeMgr::Size() {
  CKLDFrameGuard guard(&m_lock, CKLDFrameGuard::LOCK_READ);
  return m_mapHandshakeCount.size();
}

}  // namespace Questor

// ---- temporary ID table names ------------------------------------------------------

#include <mutex>

#include "PlinthDb.h"
#include "ZetoProcess.h"

namespace Questor {

std::string CKLD175QuestorMgr::TmpTableName(uint32_t procId, uint32_t sequence) {
  return "tmp_n" + std::to_string(procId & 0xFFFF) + "_" + std::to_string(sequence) + "xx";
}

void CKLD175QuestorMgr::GetTmpTableName(std::string& name) {
  uint32_t s = 0;
  {
    std::unique_lock<std::shared_mutex> lock(m_seqLock);
    s = m_uiTmpTableSeq;
    m_uiTmpTableSeq = s + 1 > 99999 ? 0 : s + 1;
  }
  name = Plinth::CombineDbNameObject("tempdb", TmpTableName(ZetoGetProcId(), s));
}

}  // namespace Questor
