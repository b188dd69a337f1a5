#pragma once
// The handshake manager of the client windows that hold windowed queries:
// windows register with an event handler, their processes shake hands, and a
// garbage-clearing pass hands each window that stopped shaking hands to its
// handler.

#include <pthread.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <tuple>
#include <vector>

#include "KLDTableObject.h"
#include "QuestorMsg.h"
#include "kld_frame_questor_dbctrl.h"

class CmdMSG;
class ZetoTaskMgr;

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

class CKLD175Query;

// Who a client window answers to: the user of the token that opened or
// registered it, or a server process (a message of a server process, or a
// call made inside this process without a request).
struct UQWindowOwner {
  bool bServer = false;
  uint32_t uiUserID = 0xFFFFFFFFu;

  static UQWindowOwner Server() {
    UQWindowOwner o;
    o.bServer = true;
    return o;
  }
  static UQWindowOwner User(uint32_t userId) {
    UQWindowOwner o;
    o.uiUserID = userId;
    return o;
  }
  bool operator==(const UQWindowOwner& o) const { return bServer == o.bServer && uiUserID == o.uiUserID; }
};

// The owner a request makes: the caller of `msg` (the request the calling
// task serves when null; a server process when there is none). False for a
// message of nobody (no valid token), which owns and uses no window.
bool WindowOwnerOf(CmdMSG* msg, UQWindowOwner& owner);

// The answer to a caller that tries another owner's window.
constexpr int32_t kErrNotWindowOwner = 0x42005079;

// The windowed queries of the process: one per client handle, listed by
// resource type. It never deletes a query; it hands it to its UnRegiste.
class C175QueryQueueMgr {
 public:
  C175QueryQueueMgr() = default;
  ~C175QueryQueueMgr();
  C175QueryQueueMgr(const C175QueryQueueMgr&) = delete;
  C175QueryQueueMgr& operator=(const C175QueryQueueMgr&) = delete;

  void Insert(const KLDQueryClientHandle& handle, const std::string& resType, CKLD175Query* query);
  // The handle's query with one reference taken, or null.
  CKLD175Query* Get175QuestorInstance(const KLDQueryClientHandle& handle, const std::string& operName);
  // Every query of the type, each with one reference taken: 0, or -1 when
  // the type has no entry.
  int Get175QuestorInstance(const std::string& resType, std::vector<CKLD175Query*>& queries);
  // A new query for the handle (an old one is erased first), with one
  // reference taken.
  CKLD175Query* Get175QuestorWhenFirstQuery(const KLDQueryClientHandle& handle, const _KLDQueryCondition& cond,
                                            const std::string& operName);
  int Remove(const KLDQueryClientHandle& handle);
  size_t Size();
  size_t ResTypeCount(const std::string& resType);
  bool HasResType(const std::string& resType);

 private:
  void EraseLocked(std::map<KLDQueryClientHandle, CKLD175Query*>::iterator it, const std::string& resType);

  std::map<KLDQueryClientHandle, CKLD175Query*> m_mapHandle2Query;
  std::map<std::string, std::vector<CKLD175Query*>> m_mapRes2vctQuery;
  std::shared_mutex m_lock;
};

// The windowed-query manager: runs query requests on the client window's
// query (or a one-shot query), fans row changes out to the queries of a
// resource type, keeps the clear functions per client handle and gives out
// the names of the temporary ID tables of page fetches,
// "tmp_n<process id, low 16 bits>_<sequence>xx" in "tempdb", from one
// process-wide sequence 0..99999.
class CKLD175QuestorMgr {
 public:
  CKLD175QuestorMgr() = default;
  CKLD175QuestorMgr(const CKLD175QuestorMgr&) = delete;
  CKLD175QuestorMgr& operator=(const CKLD175QuestorMgr&) = delete;

  static CKLD175QuestorMgr* GetInstance();

  // A window's queries serve only its owner (the caller of the request the
  // calling task serves, or of `msg`): a first query of another owner's
  // window, a slide or a refresh of it answers kErrNotWindowOwner and
  // leaves the window as it was.
  int32_t DoQuery(const _KLDQueryCondition& cond, const _KLDQueryBasicParas& paras, Plinth::CKLDTableObject& out,
                  AsnKLDUnifyQueryRet& ret, tagKLDIndexType indexType, int& flag);
  int32_t DoQuery(const _KLDQueryCondition& cond, const _KLDQueryBasicParas& paras, tagKLDIndexType indexType,
                  KLDQueryRetFun fun, CmdMSG* msg, std::vector<void*>* context);
  int32_t GetIDTableFromMem(const KLDQueryClientHandle& handle, int start, int count, int& outCount,
                            Plinth::CKLDTableObject& table);
  int32_t AddTail(const KLDQueryClientHandle& handle, Plinth::CKLDTableObject& table);
  int32_t AddTail(const KLDQueryClientHandle& handle, const std::list<TEValue>& values);
  int32_t AddTail(const std::string& resType, Plinth::CKLDTableObject& table, bool notify,
                  const KLDQueryClientHandle* handle);
  int32_t Delete(const std::string& resType, Plinth::CKLDTableObject& table, bool notify);
  int32_t Update(const std::string& resType, Plinth::CKLDTableObject& table, bool notify);
  int32_t UpdateIndex(const std::string& resType, Plinth::CKLDTableObject& table, bool notify);
  void RegisterGarbageClearFunc(const KLDQueryClientHandle& handle, KLDGarbageClearFun fun, void* context);
  void UnregisterGarbageClearFunc(const KLDQueryClientHandle& handle, KLDGarbageClearFun& fun, void** context);
  void ClearGarbage(const KLDQueryClientHandle& handle);
  // The answer of a window command, sent by a send task of the receiving
  // task manager to the requesting client: nothing without the task manager
  // or the request, or when the answer does not encode.
  static void AnswerWindow(AsnKLDWindowHandleRsp& rsp, const KLDQueryClientHandle& handle, ZetoTaskMgr* mgr,
                           CmdMSG* msg, uint16_t taskId, uint8_t taskMgrId);
  // A handshake of the window's client process, then the answer.
  static void HandshakeWindow(AsnKLDWindowHandleRsp& rsp, const KLDQueryClientHandle& handle, ZetoTaskMgr* mgr,
                              CmdMSG* msg, uint16_t taskId, uint8_t taskMgrId);
  // The window of the control handle released, then `beforeAnswer` (the
  // caller's own bookkeeping of the release), then the answer; 0.
  int32_t ReleaseWindow(AsnKLDWindowHandleRsp& rsp, const KLDQueryClientHandle& handle, ZetoTaskMgr* mgr, CmdMSG* msg,
                        uint16_t taskId, uint8_t taskMgrId, uint32_t controlHandle,
                        const std::function<void()>& beforeAnswer = nullptr);
  // Removes the window (its query, handshake, clear function and owner).
  int32_t UnRegisterClient(uint16_t procId, uint16_t procHandle, uint16_t deskId, uint32_t controlHandle);
  // The window becomes the owner's unless another owner holds it: 0, or
  // kErrNotWindowOwner.
  int32_t ClaimWindow(const KLDQueryClientHandle& handle, const UQWindowOwner& owner);
  // True when the window is the owner's or has no owner.
  bool MayUseWindow(const KLDQueryClientHandle& handle, const UQWindowOwner& owner);
  int32_t CreateTmpTableForFliter(Plinth::CKLDTableObject& table, Plinth::CKLDTableObject& add,
                                  const std::vector<CKLD175Query*>& queries, std::string& name);

  void GetTmpTableName(std::string& name);
  // The bare table name of a sequence number in a process.
  static std::string TmpTableName(uint32_t procId, uint32_t sequence);

  C175QueryQueueMgr& Queue() { return m_oQueue; }

  uint32_t m_uiTmpTableSeq = 0;

 private:
  template <typename Change>
  int32_t ToEveryQuery(const char* failedTrace, const std::string& resType, Change&& change);
  // The query of the request, or null with `refused` set when the window
  // is another owner's.
  CKLD175Query* ChooseQuery(const _KLDQueryCondition& cond, const _KLDQueryBasicParas& paras,
                            const UQWindowOwner& owner, bool& first, bool& refused);
  // The query of the request for the caller of `msg` (this process when
  // null), registered with the handshake manager on a first query; null with
  // `r` set: kErrNotWindowOwner for an unknown caller or another owner's
  // window, -1 when there is no query.
  CKLD175Query* CallerQuery(const _KLDQueryCondition& cond, const _KLDQueryBasicParas& paras, CmdMSG* msg, int32_t& r);

  C175QueryQueueMgr m_oQueue;
  std::map<KLDQueryClientHandle, UQWindowOwner> m_mapOwner;
  std::shared_mutex m_ownerLock;
  std::shared_mutex m_seqLock;
  std::map<KLDQueryClientHandle, std::pair<KLDGarbageClearFun, void*>> m_mapClear;
  std::shared_mutex m_clearLock;
};

// The handshake events of the windowed queries: a lost window is
// unregistered at the windowed-query manager.
class CUQEventHandler : public CHandshakeEventHandler {
 public:
  CHandshakeEventHandler* Clone() override { return new CUQEventHandler(); }
  int OnClearGarbage(const KLDQueryClientHandle& handle) override;
  int OnHandshake(const KLDQueryClientHandle&) override { return 0; }
};

// Key of a client session: the user number and the session's token.
struct UQSessionKey {
  int32_t iUserID = 0;
  std::string strToken;
  bool operator<(const UQSessionKey& o) const { return std::tie(iUserID, strToken) < std::tie(o.iUserID, o.strToken); }
};

// The windows each user session registered; a session whose token is no
// longer valid loses all its windows at the next check.
class CUQSessionMgr {
 public:
  static CUQSessionMgr* Instance();
  void AddWindow(const UQSessionKey& key, const KLDQueryClientHandle& handle);
  // With a handle: that handle leaves the list; without: every window of
  // the session is unregistered (the list is left to the caller).
  void RemoveWindow(const UQSessionKey& key, const KLDQueryClientHandle* handle, bool lock);
  // Unregisters the windows of every session whose token is not valid.
  void CheckSessions(void* task);
  std::vector<KLDQueryClientHandle> Handles(const UQSessionKey& key);
  size_t Size();

 private:
  std::map<UQSessionKey, std::vector<KLDQueryClientHandle>> m_mapSessions;
  std::shared_mutex m_lock;
};

}  // namespace Questor
