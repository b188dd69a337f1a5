// The windowed-query manager and its queue, the client sessions and the
// handshake events of the windowed queries.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "LogProcess.h"
#include "PlinthTrace.h"
#include "SatchelCaller.h"
#include "ZETOCheckAccess.h"
#include "kld_frame_questor_175_mgr.h"
#include "kld_frame_questor_175_query.h"
#include "kld_frame_questor_task.h"
#include "kld_frame_questor_timer.h"
#include "kld_frame_temptablemgr.h"

namespace Questor {

namespace {

void TraceText(const std::string& text) { Plinth::Trace("%s", text.c_str()); }

const char* kUnknownResType = "unknownrestype";

}  // namespace

bool WindowOwnerOf(CmdMSG* msg, UQWindowOwner& owner) {
  CmdMSG* m = msg != nullptr ? msg : ZetoMsgCurrent();
  if (m == nullptr) {
    owner = UQWindowOwner::Server();
    return true;
  }
  const ns_satchel::Caller c = ns_satchel::CallerOf(m);
  if (c.kind == ns_satchel::CallerKind::kServer) {
    owner = UQWindowOwner::Server();
    return true;
  }
  if (c.kind != ns_satchel::CallerKind::kUser) return false;
  owner = UQWindowOwner::User(c.userId);
  return true;
}

// ---- queue ------------------------------------------------------------------------------

C175QueryQueueMgr::~C175QueryQueueMgr() {
  std::unique_lock<std::shared_mutex> lock(m_lock);
  for (auto& e : m_mapHandle2Query) e.second->UnRegiste();
  m_mapHandle2Query.clear();
  m_mapRes2vctQuery.clear();
}

void C175QueryQueueMgr::Insert(const KLDQueryClientHandle& handle, const std::string& resType, CKLD175Query* query) {
  std::unique_lock<std::shared_mutex> lock(m_lock);
  m_mapHandle2Query[handle] = query;
  m_mapRes2vctQuery[resType].push_back(query);
}

void C175QueryQueueMgr::EraseLocked(std::map<KLDQueryClientHandle, CKLD175Query*>::iterator it,
                                    const std::string& resType) {
  CKLD175Query* q = it->second;
  auto removeFrom = [&](std::map<std::string, std::vector<CKLD175Query*>>::iterator v) {
    auto& vec = v->second;
    vec.erase(std::remove(vec.begin(), vec.end(), q), vec.end());
    if (vec.empty()) m_mapRes2vctQuery.erase(v);
  };
  if (resType == kUnknownResType || !q->IsSameResType(resType)) {
    for (auto v = m_mapRes2vctQuery.begin(); v != m_mapRes2vctQuery.end(); ++v) {
      if (std::find(v->second.begin(), v->second.end(), q) != v->second.end()) {
        removeFrom(v);
        break;
      }
    }
  } else {
    auto v = m_mapRes2vctQuery.find(resType);
    if (v != m_mapRes2vctQuery.end()) removeFrom(v);
  }
  m_mapHandle2Query.erase(it);
  q->UnRegiste();
}

CKLD175Query* C175QueryQueueMgr::Get175QuestorInstance(const KLDQueryClientHandle& handle,
                                                       const std::string& operName) {
  std::unique_lock<std::shared_mutex> lock(m_lock);
  auto it = m_mapHandle2Query.find(handle);
  if (it == m_mapHandle2Query.end()) return nullptr;
  it->second->RegisteOper(operName);
  return it->second;
}

int C175QueryQueueMgr::Get175QuestorInstance(const std::string& resType, std::vector<CKLD175Query*>& queries) {
  std::unique_lock<std::shared_mutex> lock(m_lock);
  auto it = m_mapRes2vctQuery.find(resType);
  if (it == m_mapRes2vctQuery.end()) {
    TraceText("[C175QueryQueueMgr::Get175QuestorInstance] : res type not find in m_mapRes2vctQuery. the res type is" +
              resType);
    return -1;
  }
  queries = it->second;
  if (queries.empty())
    TraceText("[C175QueryQueueMgr::Get175QuestorInstance] : res type find 0 instance.  the res type is" + resType);
  for (auto* q : queries) q->RegisteOper("DataChangeNotify");
  return 0;
}

CKLD175Query* C175QueryQueueMgr::Get175QuestorWhenFirstQuery(const KLDQueryClientHandle& handle,
                                                             const _KLDQueryCondition& cond,
                                                             const std::string& operName) {
  std::unique_lock<std::shared_mutex> lock(m_lock);
  auto it = m_mapHandle2Query.find(handle);
  if (it != m_mapHandle2Query.end()) EraseLocked(it, cond.strResType);
  auto* q = new (std::nothrow) CKLD175Query();
  if (q == nullptr) {
    TraceText("[C175QueryQueueMgr::Get175QuestorWhenFirstQuery] : new 175Query failed because mem allocate failed.");
    return nullptr;
  }
  m_mapHandle2Query[handle] = q;
  m_mapRes2vctQuery[cond.strResType].push_back(q);
  q->RegisteOper(operName);
  return q;
}

int C175QueryQueueMgr::Remove(const KLDQueryClientHandle& handle) {
  std::unique_lock<std::shared_mutex> lock(m_lock);
  auto it = m_mapHandle2Query.find(handle);
  if (it != m_mapHandle2Query.end()) EraseLocked(it, kUnknownResType);
  return 0;
}

size_t C175QueryQueueMgr::Size() {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  return m_mapHandle2Query.size();
}

size_t C175QueryQueueMgr::ResTypeCount(const std::string& resType) {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  auto it = m_mapRes2vctQuery.find(resType);
  return it == m_mapRes2vctQuery.end() ? 0 : it->second.size();
}

bool C175QueryQueueMgr::HasResType(const std::string& resType) {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  return m_mapRes2vctQuery.count(resType) != 0;
}

// ---- manager ----------------------------------------------------------------------------

CKLD175QuestorMgr* CKLD175QuestorMgr::GetInstance() {
  static std::shared_mutex lock;
  static std::atomic<CKLD175QuestorMgr*> mgr{nullptr};
  if (CKLD175QuestorMgr* made = mgr.load()) return made;
  std::unique_lock<std::shared_mutex> w(lock);
  if (mgr.load() == nullptr) mgr = new CKLD175QuestorMgr();
  return mgr.load();
}

CKLD175Query* CKLD175QuestorMgr::ChooseQuery(const _KLDQueryCondition& cond, const _KLDQueryBasicParas& paras,
                                             const UQWindowOwner& owner, bool& first, bool& refused) {
  first = false;
  refused = false;
  const KLDQueryClientHandle& h = paras.oQueryClientHandle;
  // A first query makes the window the caller's; slides and refreshes use
  // only the caller's own window. Another owner's window stays untouched.
  const bool isFirst = cond.iIsQuery != 1 && paras.iStartRow == -1;
  if (isFirst ? ClaimWindow(h, owner) != 0 : !MayUseWindow(h, owner)) {
    TraceText("[CKLD175QuestorMgr::ChooseQuery] : the window is another caller's; refused.");
    refused = true;
    return nullptr;
  }
  if (cond.iIsQuery == 1) return m_oQueue.Get175QuestorInstance(h, "DoQuery:Refresh");
  if (isFirst) {
    first = true;
    return m_oQueue.Get175QuestorWhenFirstQuery(h, cond, "DoQuery:First Query");
  }
  return m_oQueue.Get175QuestorInstance(h, "DoQuery:Slide Query");
}

CKLD175Query* CKLD175QuestorMgr::CallerQuery(const _KLDQueryCondition& cond, const _KLDQueryBasicParas& paras,
                                             CmdMSG* msg, int32_t& r) {
  UQWindowOwner owner;
  r = kErrNotWindowOwner;
  if (!WindowOwnerOf(msg, owner)) return nullptr;
  bool first = false, refused = false;
  CKLD175Query* q = ChooseQuery(cond, paras, owner, first, refused);
  if (refused) return nullptr;
  r = -1;
  if (q == nullptr) return nullptr;
  r = 0;
  if (first) {
    CUQEventHandler handler;
    CKLDHandshakeMgr::Instance()->Register(paras.oQueryClientHandle, &handler);
  }
  return q;
}

int32_t CKLD175QuestorMgr::ClaimWindow(const KLDQueryClientHandle& handle, const UQWindowOwner& owner) {
  std::unique_lock<std::shared_mutex> lock(m_ownerLock);
  auto it = m_mapOwner.find(handle);
  if (it == m_mapOwner.end()) {
    m_mapOwner.emplace(handle, owner);
    return 0;
  }
  return it->second == owner ? 0 : kErrNotWindowOwner;
}

bool CKLD175QuestorMgr::MayUseWindow(const KLDQueryClientHandle& handle, const UQWindowOwner& owner) {
  std::shared_lock<std::shared_mutex> lock(m_ownerLock);
  auto it = m_mapOwner.find(handle);
  return it == m_mapOwner.end() || it->second == owner;
}

int32_t CKLD175QuestorMgr::DoQuery(const _KLDQueryCondition& cond, const _KLDQueryBasicParas& paras,
                                   Plinth::CKLDTableObject& out, AsnKLDUnifyQueryRet& ret, tagKLDIndexType indexType,
                                   int& flag) {
  if (cond.iIsQuery == 0 && paras.iIsSaveLocalMem == 1) {
    auto* normal = new CKLDNormalQuery();
    int32_t r = normal->DoQuery(cond, paras, out, ret, indexType, flag);
    ClearGarbage(paras.oQueryClientHandle);
    delete normal;
    return r;
  }
  int32_t r = 0;
  CKLD175Query* q = CallerQuery(cond, paras, nullptr, r);
  if (q == nullptr) return r;
  return q->DoQuery(cond, paras, out, ret, indexType, flag);
}

int32_t CKLD175QuestorMgr::DoQuery(const _KLDQueryCondition& cond, const _KLDQueryBasicParas& paras,
                                   tagKLDIndexType indexType, KLDQueryRetFun fun, CmdMSG* msg,
                                   std::vector<void*>* context) {
  int32_t r = 0;
  CKLD175Query* q = CallerQuery(cond, paras, msg, r);
  if (q == nullptr) return r;
  return q->DoQuery(cond, paras, indexType, fun, msg, context);
}

int32_t CKLD175QuestorMgr::GetIDTableFromMem(const KLDQueryClientHandle& handle, int start, int count, int& outCount,
                                             Plinth::CKLDTableObject& table) {
  CKLD175Query* q = m_oQueue.Get175QuestorInstance(handle, "DataChangeNotify");
  if (q == nullptr) {
    TraceText("CKLD175QuestorMgr::GetIDTableFromMem() : pKLDQuestor is NULL!");
    return -1;
  }
  return q->GetIDTableFromMem(handle, start, count, outCount, table);
}

int32_t CKLD175QuestorMgr::AddTail(const KLDQueryClientHandle& handle, Plinth::CKLDTableObject& table) {
  if (table.GetRowCount() == 0) {
    TraceText("[CKLD175QuestorMgr::AddTail] : row count = 0.");
    return 0;
  }
  CKLD175Query* q = m_oQueue.Get175QuestorInstance(handle, "DataChangeNotify");
  if (q == nullptr) return 0;
  return q->AddTail(table, true);
}

int32_t CKLD175QuestorMgr::AddTail(const KLDQueryClientHandle& handle, const std::list<TEValue>& values) {
  CKLD175Query* q = m_oQueue.Get175QuestorInstance(handle, "DataChangeNotify");
  if (q == nullptr) return 0;
  Plinth::CKLDTableObject table;
  int i = 0;
  for (size_t k = 0; k < values.size(); ++k) table.AddCol(("add_" + std::to_string(k)).c_str());
  table.AddRow(1);
  for (const auto& v : values) table.SetCellValue(i++, 0, v);
  return q->AddTail(table, true);
}

// Runs `change` on every query of the resource type; a failed look-up is
// traced and answered 0, as the changes of the queries are.
template <typename Change>
int32_t CKLD175QuestorMgr::ToEveryQuery(const char* failedTrace, const std::string& resType, Change&& change) {
  std::vector<CKLD175Query*> queries;
  int r = m_oQueue.Get175QuestorInstance(resType, queries);
  if (r != 0) {
    TraceText(failedTrace + std::to_string(r));
    return 0;
  }
  for (auto* q : queries) change(q);
  return 0;
}

int32_t CKLD175QuestorMgr::Delete(const std::string& resType, Plinth::CKLDTableObject& table, bool notify) {
  return ToEveryQuery("[CKLD175QuestorMgr::Delete] : Get Instance Vector failed! iRet=", resType,
                      [&](CKLD175Query* q) { q->Delete(table, notify); });
}

int32_t CKLD175QuestorMgr::Update(const std::string& resType, Plinth::CKLDTableObject& table, bool notify) {
  return ToEveryQuery("[CKLD175QuestorMgr::Update] : Get Instance Vector failed! iRet=", resType,
                      [&](CKLD175Query* q) { q->Update(table, notify); });
}

int32_t CKLD175QuestorMgr::UpdateIndex(const std::string& resType, Plinth::CKLDTableObject& table, bool notify) {
  return ToEveryQuery("[CKLD175QuestorMgr::UpdateIndex] : Get Instance Vector failed! iRet=", resType,
                      [&](CKLD175Query* q) { q->UpdateIndex(table, notify); });
}

int32_t CKLD175QuestorMgr::CreateTmpTableForFliter(Plinth::CKLDTableObject& table, Plinth::CKLDTableObject& add,
                                                   const std::vector<CKLD175Query*>& queries, std::string& name) {
  if (queries.empty()) return kErrBadArgument;
  _TmpTblIndexSeed seed("UQuery");
  name = seed.GetName();
  int n = static_cast<int>(queries.front()->m_lstIDParaDesp.size());
  if (n == 0 || n > table.GetColCount() - 1) {
    TraceText("[CKLD175QuestorMgr::CreateTmpTableForFliter] : The AddTable Index Count is wrong.");
    return kErrBadArgument;
  }
  add.RemoveAll();
  for (int c = 0; c < n; ++c) add.AddCol(("add_" + std::to_string(c)).c_str());
  bool numeric = queries.front()->m_eIndexType == KLD_INDEX_UINT64;
  for (int r = 0; r < table.GetRowCount(); ++r) {
    add.AddRow(1);
    for (int c = 0; c < n; ++c) {
      const TEValue& v = table.GetCellValue(c, r);
      if (numeric && FrameTEValueType(v) == 2)
        add.SetCellValue(c, r, TEValue(refl::CNumeric(v.As_std_string())));
      else
        add.SetCellValue(c, r, v);
    }
  }
  (void)(add >> name);
  return 0;
}

int32_t CKLD175QuestorMgr::AddTail(const std::string& resType, Plinth::CKLDTableObject& table, bool notify,
                                   const KLDQueryClientHandle*) {
  if (table.GetRowCount() == 0) return 0;
  std::vector<CKLD175Query*> queries;
  if (m_oQueue.Get175QuestorInstance(resType, queries) != 0) {
    TraceText("[CKLD175QuestorMgr::AddTail] : Get Instance failed!no instance ");
    return 0;
  }
  // Every reference taken above is given back on every exit; a query that
  // runs its AddTail gives its own back.
  std::set<CKLD175Query*> pending(queries.begin(), queries.end());
  struct GiveBack {
    std::set<CKLD175Query*>& s;
    ~GiveBack() {
      for (auto* q : s) q->UnRegisteOper("DataChangeNotify");
    }
  } giveBack{pending};

  Plinth::CKLDTableObject add;
  std::string name;
  if (CreateTmpTableForFliter(table, add, queries, name) != 0) {
    TraceText("[CKLD175QuestorMgr::AddTail] : CreateTmpIndexTable failed. ");
    return 0;
  }
  CKLD175Query* firstQ = queries.front();
  std::string match, ids;
  int i = 0;
  for (const auto& id : firstQ->m_lstIDParaDesp) {
    std::string a = "add_" + std::to_string(i);
    std::string item = firstQ->m_eIndexType > 2 && id.iType == 3
                           ? "CONVERT(varchar(383)," + id.strName + ") = CONVERT(varchar(383)," + a + ")"
                           : id.strName + "=" + a;
    match += (i ? " and " : "") + item;
    ids += (i ? "," : "") + id.strName;
    ++i;
  }
  struct Group {
    Plinth::CKLDTableObject rows;
    std::vector<CKLD175Query*> queries;
  };
  std::map<std::string, Group> groups;
  for (auto* q : queries) {
    CUQSelect s;
    q->MakeIndexSelect(s);
    s.m_oColumns.Parse(ids);
    std::string key = s.AsString();
    auto g = groups.find(key);
    if (g == groups.end()) {
      CUQSelect f = s;
      f.m_oFrom.Append(" , " + name);
      std::string& w = f.m_oWhere.m_strWhere;
      w += w.empty() ? match : " and " + match;
      std::string text = f.AsString();
      Group grp;
      for (const auto& id : firstQ->m_lstIDParaDesp) grp.rows.AddCol(id.strName.c_str());
      if (!(grp.rows << text)) {
        TraceText("[CKLDQuestorMgr::AddTail] : read data failed.sql=" + text + ".");
        CKLDTempTableMgr::Instance()->DropTable(name);
        return kErrBadArgument;
      }
      if (grp.rows.GetRowCount() == 0) TraceText("[CKLDQuestorMgr::AddTail] : data is empty.sql=" + text + ".");
      grp.queries.push_back(q);
      groups.emplace(key, std::move(grp));
    } else if (g->second.rows.GetRowCount() > 0) {
      g->second.queries.push_back(q);
    }
  }
  CKLDTempTableMgr::Instance()->DropTable(name);

  Plinth::CKLDTableObject out;
  for (int c = 0; c < table.GetColCount(); ++c) {
    const char* n = table.GetColName(c);
    if (n == nullptr) {
      LogProcess::Warn("name is null", LocationInfo("kld_frame_questor_175_mgr", "AddTail", 3477));
      n = "";
    }
    out.AddCol(n);
  }
  for (auto& g : groups) {
    if (g.second.rows.GetRowCount() == 0) continue;
    while (out.GetRowCount() > 0) out.DeleteRow(0, out.GetRowCount());
    int k = g.second.rows.GetColCount();
    for (int r = 0; r < g.second.rows.GetRowCount(); ++r) {
      int found = -1;
      for (int t = 0; t < table.GetRowCount() && found < 0; ++t) {
        bool same = true;
        for (int c = 0; c < k && same; ++c)
          same = g.second.rows.GetCellValue(c, r).As_std_string() == table.GetCellValue(c, t).As_std_string();
        if (same) found = t;
      }
      if (found < 0) {
        TraceText("[CKLDQuestorMgr::AddTail] : data not found!!!!!!!!");
        continue;
      }
      out.AddRow(1);
      int o = out.GetRowCount() - 1;
      for (int c = 0; c < table.GetColCount(); ++c) out.SetCellValue(c, o, table.GetCellValue(c, found));
    }
    TraceText("[CKLDQuestorMgr::AddTail] : add tail.SQL=" + g.first + ".");
    for (auto* q : g.second.queries) {
      if (q == nullptr) {
        TraceText("[CKLD175QuestorMgr::AddTail] : NULL != *iter!");
        continue;
      }
      pending.erase(q);
      int32_t r = q->AddTail(out, notify);
      if (r != 0) TraceText("[CKLD175QuestorMgr::AddTail] : (*iter)->AddTail failed ! iRet=" + std::to_string(r));
    }
  }
  return 0;
}

void CKLD175QuestorMgr::RegisterGarbageClearFunc(const KLDQueryClientHandle& handle, KLDGarbageClearFun fun,
                                                 void* context) {
  if (fun == nullptr) return;
  std::unique_lock<std::shared_mutex> lock(m_clearLock);
  m_mapClear[handle] = {fun, context};
}

void CKLD175QuestorMgr::UnregisterGarbageClearFunc(const KLDQueryClientHandle& handle, KLDGarbageClearFun& fun,
                                                   void** context) {
  if (context == nullptr) return;
  std::unique_lock<std::shared_mutex> lock(m_clearLock);
  auto it = m_mapClear.find(handle);
  if (it == m_mapClear.end()) {
    fun = nullptr;
    *context = nullptr;
    return;
  }
  fun = it->second.first;
  *context = it->second.second;
  m_mapClear.erase(it);
}

void CKLD175QuestorMgr::ClearGarbage(const KLDQueryClientHandle& handle) {
  std::unique_lock<std::shared_mutex> lock(m_clearLock);
  auto it = m_mapClear.find(handle);
  if (it == m_mapClear.end()) return;
  if (it->second.first != nullptr) it->second.first(it->second.second);
  m_mapClear.erase(it);
}

int32_t CKLD175QuestorMgr::UnRegisterClient(uint16_t procId, uint16_t procHandle, uint16_t deskId,
                                            uint32_t controlHandle) {
  KLDQueryClientHandle h;
  h.iProcID = procId;
  h.iProcHandle = procHandle;
  h.iDeskID = deskId;
  h.iControlHandle = controlHandle;
  int32_t r = m_oQueue.Remove(h);
  CKLDHandshakeMgr::Instance()->UnRegister(h);
  ClearGarbage(h);
  std::unique_lock<std::shared_mutex> lock(m_ownerLock);
  m_mapOwner.erase(h);
  return r;
}

// ---- window commands --------------------------------------------------------------------

void CKLD175QuestorMgr::AnswerWindow(AsnKLDWindowHandleRsp& rsp, const KLDQueryClientHandle& handle, ZetoTaskMgr* mgr,
                                     CmdMSG* msg, uint16_t taskId, uint8_t taskMgrId) {
  if (mgr == nullptr || msg == nullptr) return;
  std::string bytes;
  if (AsnEncode(rsp, bytes, 100000) == 0) return;
  // The answer carries the request's serial number, by which the transport
  // hands it to a client that waits for it.
  CKLDQuestorSendTask send(mgr, "sendtask");
  send.SendAsynMsg(bytes.data(), static_cast<uint32_t>(bytes.size()), kCmdWindowHandle, handle.iProcID,
                   msg->m_usSrcHandle, msg->m_usSrcDeskId, 7, taskId, taskMgrId, msg->m_usSn);
}

void CKLD175QuestorMgr::HandshakeWindow(AsnKLDWindowHandleRsp& rsp, const KLDQueryClientHandle& handle,
                                        ZetoTaskMgr* mgr, CmdMSG* msg, uint16_t taskId, uint8_t taskMgrId) {
  KLDClientHandle c;
  c.iProcID = handle.iProcID;
  c.iProcHandle = handle.iProcHandle;
  c.iDeskID = handle.iDeskID;
  CKLDHandshakeMgr::Instance()->Handshake(c);
  AnswerWindow(rsp, handle, mgr, msg, taskId, taskMgrId);
}

int32_t CKLD175QuestorMgr::ReleaseWindow(AsnKLDWindowHandleRsp& rsp, const KLDQueryClientHandle& handle,
                                         ZetoTaskMgr* mgr, CmdMSG* msg, uint16_t taskId, uint8_t taskMgrId,
                                         uint32_t controlHandle, const std::function<void()>& beforeAnswer) {
  UnRegisterClient(handle.iProcID, handle.iProcHandle, handle.iDeskID, controlHandle);
  if (beforeAnswer) beforeAnswer();
  AnswerWindow(rsp, handle, mgr, msg, taskId, taskMgrId);
  return 0;
}

// ---- handshake events and sessions ------------------------------------------------------

int CUQEventHandler::OnClearGarbage(const KLDQueryClientHandle& h) {
  return CKLD175QuestorMgr::GetInstance()->UnRegisterClient(h.iProcID, h.iProcHandle, h.iDeskID, h.iControlHandle);
}

CUQSessionMgr* CUQSessionMgr::Instance() {
  static CUQSessionMgr* mgr = new CUQSessionMgr();
  return mgr;
}

namespace {
// Made when the library is loaded; never destroyed, since task threads may
// still reach it while the process ends.
CUQSessionMgr* const g_pSessionMgrAtLoad = CUQSessionMgr::Instance();
}  // namespace

void CUQSessionMgr::AddWindow(const UQSessionKey& key, const KLDQueryClientHandle& handle) {
  std::unique_lock<std::shared_mutex> lock(m_lock);
  auto& list = m_mapSessions[key];
  if (std::find(list.begin(), list.end(), handle) == list.end()) list.push_back(handle);
}

void CUQSessionMgr::RemoveWindow(const UQSessionKey& key, const KLDQueryClientHandle* handle, bool takeLock) {
  std::unique_lock<std::shared_mutex> lock(m_lock, std::defer_lock);
  if (takeLock) lock.lock();
  auto it = m_mapSessions.find(key);
  if (it == m_mapSessions.end()) return;
  if (handle != nullptr) {
    auto h = std::find(it->second.begin(), it->second.end(), *handle);
    if (h != it->second.end()) it->second.erase(h);
    return;
  }
  for (const auto& h : it->second)
    CKLD175QuestorMgr::GetInstance()->UnRegisterClient(h.iProcID, h.iProcHandle, h.iDeskID, h.iControlHandle);
}

void CUQSessionMgr::CheckSessions(void* task) {
  if (task == nullptr) {
    TraceText("NULL == pTask");
    return;
  }
  std::unique_lock<std::shared_mutex> lock(m_lock);
  for (auto it = m_mapSessions.begin(); it != m_mapSessions.end();) {
    int r = ZETOCheckAccess::isValidToken(it->first.strToken, false);
    if (r == 0) {
      ++it;
      continue;
    }
    char buf[128];
    std::snprintf(buf, sizeof buf, "There is unValidToken session,the check result is %d", r);
    TraceText(buf);
    RemoveWindow(it->first, nullptr, false);
    it = m_mapSessions.erase(it);
  }
}

std::vector<KLDQueryClientHandle> CUQSessionMgr::Handles(const UQSessionKey& key) {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  auto it = m_mapSessions.find(key);
  return it == m_mapSessions.end() ? std::vector<KLDQueryClientHandle>() : it->second;
}

size_t CUQSessionMgr::Size() {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  return m_mapSessions.size();
}

}  // namespace Questor
