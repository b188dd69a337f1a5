#pragma once
// The handshake manager of the client windows that hold windowed queries:
// windows register with an event handler, their processes shake hands, and a
// garbage-clearing pass hands each window that stopped shaking hands to its
// handler.

#include <pthread.h>

#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>

#include "kld_frame_questor_dbctrl.h"

namespace Questor {

class CHandshakeEventHandler {
 public:
  virtual ~CHandshakeEventHandler() = default;
  // A new heap copy owned by the caller; null means failure.
  virtual CHandshakeEventHandler* Clone() = 0;
  // The window is judged dead.
  virtual int OnClearGarbage(const KLDQueryClientHandle& handle) = 0;
  // A handshake reached the window (called with the manager's lock held).
  virtual int OnHandshake(const KLDQueryClientHandle& handle) = 0;
};

class CKLDHandshakeMgr {
 public:
  static CKLDHandshakeMgr* Instance();
  virtual ~CKLDHandshakeMgr();
  CKLDHandshakeMgr(const CKLDHandshakeMgr&) = delete;
  CKLDHandshakeMgr& operator=(const CKLDHandshakeMgr&) = delete;

  // Registers the window with a clone of the handler (borrowed); a window
  // already registered keeps its first handler.
  void Register(const KLDQueryClientHandle& handle, CHandshakeEventHandler* handler);
  // One handshake of a client process: counts for each of its windows.
  void Handshake(const KLDClientHandle& handle);
  // Hands every window with count * 100 / 11 < threshold to its handler
  // (outside the lock) and resets the others' counts. The last handler's
  // result, 0 when no window was cleared.
  int ClearGarbage(int threshold);
  void UnRegister(const KLDQueryClientHandle& handle);

  // Test and diagnostics: the window's handshake count, -1 when unknown.
  int GetHandshakeCount(const KLDQueryClientHandle& handle);
  size_t Size();

  CKLDHandshakeMgr();

 private:
  std::map<KLDQueryClientHandle, int> m_mapHandshakeCount;
  std::map<KLDQueryClientHandle, std::unique_ptr<CHandshakeEventHandler>> m_mapHandlers;
  pthread_rwlock_t m_lock;
};

// The qualified name of an object in a database: the name alone without a
// database; "db.obj" on database kinds 2, 3 and 4; "db..obj" on the others.
std::string CombineDbNameObject(int dbKind, const std::string& db, const std::string& obj);

// The windowed-query manager; here: the names of the temporary ID tables of
// page fetches, "tmp_n<process id, low 16 bits>_<sequence>xx" in "tempdb",
// from one process-wide sequence 0..99999.
class CKLD175QuestorMgr {
 public:
  CKLD175QuestorMgr() = default;
  CKLD175QuestorMgr(const CKLD175QuestorMgr&) = delete;
  CKLD175QuestorMgr& operator=(const CKLD175QuestorMgr&) = delete;

  void GetTmpTableName(std::string& name);
  static std::string TmpTableName(int dbKind, uint32_t procId, uint32_t sequence);

  uint32_t m_uiTmpTableSeq = 0;

 private:
  std::shared_mutex m_seqLock;
};

}  // namespace Questor
