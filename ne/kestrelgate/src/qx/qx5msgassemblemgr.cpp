// The Qx5 response assembly: parts collected per NE thread, answers
// matched to their requests.
#include "qx5msgassemblemgr.h"

#include <ace/Guard_T.h>
#include <ace/Message_Block.h>
#include <ace/Message_Queue_T.h>
#include <ace/Object_Manager.h>
#include <ace/Recursive_Thread_Mutex.h>
#include <ace/Synch_Traits.h>
#include <ace/Thread_Manager.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <new>
#include <optional>

#include "TEAsyncIOMgr.h"
#include "VUDOMitLockErrMgr.h"
#include "ZetoCfgFileName.h"
#include "ZetoProcess.h"
#include "ZetoReg.h"
#include "lyrexadapter_module.h"
#include "lyrexadaptertrace.h"
#include "qx5adapter.h"
#include "qxshared.h"
#include "qxthreadinfo.h"

namespace {

constexpr size_t kQueueBytes = 10240000;  // 640,000 entries of 16 bytes
constexpr int kAnswerLifeSeconds = 900;

std::atomic<TEQx5MsgAssembleMgr*> g_pAssemble{nullptr};

bool TestTrace(uint64_t phyId) {
  return LyrexAdapter::g_bEnableLyrexadapterTest || (phyId != 0 && phyId == LyrexGetPrintNEQxAckCfg());
}

// Serials in sending order, across the wrap of their low 16 bits.
bool SerialBefore(const TEQx5Command* a, const TEQx5Command* b) {
  const int x = static_cast<int>(a->m_ullSerial & 0xFFFF), y = static_cast<int>(b->m_ullSerial & 0xFFFF);
  const int d = x > y ? x - y : y - x;
  return d < 30000 ? x < y : x > y;
}

// The framework unit under which the request of an answer's command
// registered that command (see HandleQx5RspMessage).
TEMessageUnit SinkUnitOf(const TEQx5Command& c, uint64_t phyId) {
  const bool mapped = LyrexAdapter::IsQx5SnMapping();
  TEMessageUnit sink;
  sink.m_ulSerial = mapped ? (c.m_ullSerial & 0xFFFFFFFFull) : c.m_ullSerial;
  sink.m_ulProtocolID = 3;
  sink.m_ulThird = mapped ? phyId : 0;
  return sink;
}

void Dispatch(TEQx5Message* m, uint64_t phyId, const TEQx5Command& k) {
  // Once queued, m may be run and deleted by a response worker at once:
  // what the traces below name is read first.
  const uint16_t code = k.m_usCmdCode;
  const unsigned serial = static_cast<unsigned>(k.m_ullSerial);
  const unsigned long ne = static_cast<unsigned long>(m->GetNeId(0));
  m->SetType(TEMessage::RESPONSE);
  const int rc = TEAsyncIOMgr::Instance()->AddTERspMessageData(m, qx_detail::HandleAndDelete);
  if (rc != 0) {
    LyrexAdapterTrace(2, "HandleTEQx5Message,AddTERspMessageData failed, ne phyID:%#lx(%lu-%lu), CMD =%#x,SN = %#x",
                      static_cast<unsigned long>(phyId), static_cast<unsigned long>(phyId >> 16),
                      static_cast<unsigned long>(phyId & 0xFFFF), code, serial);
    delete m;
  } else if (TestTrace(phyId)) {
    LyrexAdapterTrace(
        3, "S_TEST, HandleTEQx5Message, AddTERspMessageData OK, ne:%lu, phyID:%#lx(%lu-%lu), cmd=%#x, sn=%#x", ne,
        static_cast<unsigned long>(phyId), static_cast<unsigned long>(phyId >> 16),
        static_cast<unsigned long>(phyId & 0xFFFF), code, serial);
  }
}

// A new message of NE `phyId` (no transaction) with the NE version of `from`.
TEQx5Message* NewAnswer(uint64_t phyId, const TEQx5Message& from) {
  auto* m = new TEQx5Message(false);
  m->SetNeId(phyId, 1);
  m->m_ulNeVersion = from.m_ulNeVersion;
  return m;
}

}  // namespace

struct TEQx5AssembleEntry {
  TEQx5Message* m_pMessage = nullptr;  // owned
  zeto::Clock::time_point m_Time;      // the age of the entry is measured on the process clock
  std::time_t m_UtcTime = 0;           // when it was made, UTC seconds, for the time-out trace
};

struct TEQx5MsgHandleInfo {
  TEQx5Message* m_pMessage = nullptr;
  int m_nKind = 0;  // 0 message, 1 stop, 2 time-out sweep
};

// The texts a poster traces when its entry cannot be made or queued.
struct PostTexts {
  const char* noInfo;
  const char* noBlock;
  const char* full;  // with the queue's entry count and bytes
};
constexpr PostTexts kAddTexts{
    "TEQx5MsgAssembleMgr::AddQx5Msg2AssembleQue error,failed to new TEQx5MsgHandleInfo\n",
    "TEQx5MsgAssembleMgr::AddQx5Msg2AssembleQue error,failed to new ACE_Message_Block\n",
    "TEQx5MsgAssembleMgr::AddQx5Msg2AssembleQue, m_Qx5MsgQueue is full, can't enqueue. Queue count %lu, len %lu\n"};
constexpr PostTexts kStopTexts{
    "TEQx5MsgAssembleMgr::StopAssembleProcess error,failed to new TEQx5MsgHandleInfo\n",
    "TEQx5MsgAssembleMgr::StopAssembleProcess error,failed to new ACE_Message_Block\n",
    "TEQx5MsgAssembleMgr::StopAssembleProcess, m_Qx5MsgQueue is full, can't enqueue. Queue count %lu, len %lu\n"};
constexpr PostTexts kSweepTexts{
    "TEQx5MsgAssembleMgr::HandleTimeoutQx5Mssage error,failed to new TEQx5MsgHandleInfo\n",
    "TEQx5MsgAssembleMgr::HandleTimeoutQx5Mssage error,failed to new ACE_Message_Block\n",
    "TEQx5MsgAssembleMgr::HandleTimeoutQx5Mssage, m_Qx5MsgQueue is full, can't enqueue. Queue count %lu, len %lu\n"};

enum PostResult { POSTED, NO_INFO, NO_BLOCK, NOT_QUEUED };

using Qx5MsgQueue = ACE_Message_Queue<ACE_MT_SYNCH>;

class TEQx5AssembleThread {
 public:
  explicit TEQx5AssembleThread(int index) : m_nIndex(index) {
    m_Qx5MsgQueue = new (std::nothrow) Qx5MsgQueue(16384, 16384);
    if (m_Qx5MsgQueue != nullptr) {
      m_Qx5MsgQueue->high_water_mark(kQueueBytes);
      m_Qx5MsgQueue->low_water_mark(kQueueBytes);
    }
  }
  ~TEQx5AssembleThread() {
    for (auto& e : m_Waiting) delete e.second.m_pMessage;
    if (m_Qx5MsgQueue == nullptr) return;
    ACE_Message_Block* mb = nullptr;
    while (!m_Qx5MsgQueue->is_empty() && m_Qx5MsgQueue->dequeue_head(mb) >= 0) Free(mb, true);
    delete m_Qx5MsgQueue;
  }
  // Queues an entry, waiting while the queue is full; a queue whose thread
  // has ended takes nothing more (and lets its waiting posters go).
  PostResult Post(TEQx5Message* message, int kind, const PostTexts& texts) {
    auto* info = new (std::nothrow) TEQx5MsgHandleInfo{message, kind};
    if (info == nullptr) {
      LyrexAdapterTrace(3, "%s", texts.noInfo);
      return NO_INFO;
    }
    auto* mb = new (std::nothrow) ACE_Message_Block(reinterpret_cast<const char*>(info), sizeof(TEQx5MsgHandleInfo));
    if (mb == nullptr) {
      LyrexAdapterTrace(3, "%s", texts.noBlock);
      delete info;
      return NO_BLOCK;
    }
    mb->wr_ptr(sizeof(TEQx5MsgHandleInfo));
    const bool full = m_Qx5MsgQueue != nullptr && m_Qx5MsgQueue->is_full();
    if (full) ++m_nRoomWaiters;
    const int rc = m_Qx5MsgQueue != nullptr ? m_Qx5MsgQueue->enqueue_tail(mb) : -1;
    if (full) --m_nRoomWaiters;
    if (rc < 0) {
      const size_t count = m_Qx5MsgQueue != nullptr ? m_Qx5MsgQueue->message_count() : 0;
      const size_t bytes = m_Qx5MsgQueue != nullptr ? m_Qx5MsgQueue->message_bytes() : 0;
      LyrexAdapterTrace(3, texts.full, static_cast<unsigned long>(count), static_cast<unsigned long>(bytes));
      Free(mb, false);
      return NOT_QUEUED;
    }
    return POSTED;
  }
  static ACE_THR_FUNC_RETURN Main(void* self) {
    static_cast<TEQx5AssembleThread*>(self)->Run();
    return 0;
  }
  void Run() {
    LyrexAdapterTrace(3, "Thread Handling TEQx5MsgAssemble is %#x. \n", static_cast<unsigned>(pthread_self()));
    if (m_Qx5MsgQueue == nullptr) {
      LyrexAdapterTrace(3, "Thread Handling TEQx5MsgAssemble  quit,pmsgq is NULL");
      return;
    }
    while (!ZetoIsExit()) {
      ACE_Message_Block* mb = nullptr;
      if (m_Qx5MsgQueue->dequeue_head(mb) < 0) break;
      auto* info = reinterpret_cast<TEQx5MsgHandleInfo*>(mb->base());
      const int kind = info->m_nKind;
      if (kind == 0) {
        HandleTEQx5Message(info->m_pMessage);
        delete info->m_pMessage;
      } else if (kind == 2) {
        HandleTimeoutQx5Message();
      }
      Free(mb, false);
      if (kind != 0 && kind != 2) break;
    }
    m_Qx5MsgQueue->deactivate();
  }
  void SetLimit(size_t entries) {
    if (m_Qx5MsgQueue == nullptr) return;
    m_Qx5MsgQueue->high_water_mark(entries * sizeof(TEQx5MsgHandleInfo));
    m_Qx5MsgQueue->low_water_mark(entries * sizeof(TEQx5MsgHandleInfo));
  }
  size_t Waiting() {
    std::lock_guard<std::mutex> l(m_Lock);
    return m_nWaiting;
  }
  size_t RoomWaiters() { return m_nRoomWaiters.load(); }

 private:
  void HandleTEQx5Message(TEQx5Message* m) {
    std::list<TEQx5Command*>& cmds = m->Commands();
    if (cmds.empty()) {
      LyrexAdapterTrace(3, " Qx5 msg has no command! \n");
      return;
    }
    const uint64_t phy = m->GetNeId(1);
    if (TestTrace(phy)) {
      int ends = 0;
      for (TEQx5Command* c : cmds) ends += c->IsCommandEnd() ? 1 : 0;
      LyrexAdapterTrace(2,
                        "S_TEST, HandleTEQx5Message, recv msg from ne:%lu, phyID:%#x(%lu-%lu), CmdListSize=%d, "
                        "iEndCount=%d, FirstCmd: sn=%#x cmd=%#x, LastCmd: sn=%#x cmd=%#x",
                        static_cast<unsigned long>(m->GetNeId(0)), static_cast<unsigned>(phy),
                        static_cast<unsigned long>(phy >> 16), static_cast<unsigned long>(phy & 0xFFFF),
                        static_cast<int>(cmds.size()), ends, static_cast<unsigned>(cmds.front()->m_ullSerial),
                        cmds.front()->m_usCmdCode, static_cast<unsigned>(cmds.back()->m_ullSerial),
                        cmds.back()->m_usCmdCode);
    }
    const bool mapped = LyrexAdapter::IsQx5SnMapping();
    for (TEQx5Command* k : cmds) {
      TEQx5CmdUnit key;
      key.m_ullNePhyId = mapped ? phy : 0;
      key.m_ullSerial = k->m_ullSerial;
      auto it = m_Waiting.find(key);
      if (it != m_Waiting.end()) {
        it->second.m_pMessage->AddQx5Command(new TEQx5Command(*k));
        if (k->IsCommandEnd()) {
          TEQx5Message* done = it->second.m_pMessage;
          m_Waiting.erase(it);
          SetWaiting();
          Dispatch(done, phy, *k);
        }
        continue;
      }
      if (k->IsCommandEnd()) {
        TEQx5Message* fresh = NewAnswer(phy, *m);
        fresh->AddQx5Command(new TEQx5Command(*k));
        Dispatch(fresh, phy, *k);
        continue;
      }
      const size_t most = static_cast<size_t>(std::max(2000, LyrexAdapter::g_nMaxQxRspMsgSize));
      if (m_Waiting.size() >= most) {
        const std::string reason =
            "RspMsg has reach MaxQxRspMsgSize. Discard this Msg. Serial:" + std::to_string(k->m_ullSerial) +
            ", Cmd:" + std::to_string(k->m_usCmdCode);
        LyrexAdapterAssert(m_Waiting.size() < most, reason.c_str());
        continue;
      }
      TEQx5Message* fresh = NewAnswer(phy, *m);
      fresh->AddQx5Command(new TEQx5Command(*k));
      m_Waiting[key] = TEQx5AssembleEntry{fresh, zeto::GetClock().Now(), std::time(nullptr)};
      SetWaiting();
    }
  }
  void HandleTimeoutQx5Message() {
    const auto now = zeto::GetClock().Now();
    for (auto it = m_Waiting.begin(); it != m_Waiting.end();) {
      if (now - it->second.m_Time < std::chrono::seconds(kAnswerLifeSeconds)) {
        ++it;
        continue;
      }
      TEQx5Message* m = it->second.m_pMessage;
      const uint64_t phy = m->GetNeId(1);
      LyrexAdapterTrace(2,
                        "HandleTimeoutQx5Message wait Qx last one cmd(ctrl word:bit13=0) timeout, ne:%lu, "
                        "phyID:%#x(%ld-%ld), SN:%#x, rsp cmd count:%lu, last rsp UTC time:%lu",
                        static_cast<unsigned long>(m->GetNeId(0)), static_cast<unsigned>(phy),
                        static_cast<long>(phy >> 16), static_cast<long>(phy & 0xFFFF),
                        static_cast<unsigned>(it->first.m_ullSerial), static_cast<unsigned long>(m->GetCommandCount()),
                        static_cast<unsigned long>(it->second.m_UtcTime));
      delete m;
      it = m_Waiting.erase(it);
    }
    SetWaiting();
  }
  void SetWaiting() {
    std::lock_guard<std::mutex> l(m_Lock);
    m_nWaiting = m_Waiting.size();
  }

  // An entry and its block; with `message` the queued message too.
  static void Free(ACE_Message_Block* mb, bool message) {
    auto* info = reinterpret_cast<TEQx5MsgHandleInfo*>(mb->base());
    if (message) delete info->m_pMessage;
    delete info;
    mb->release();
  }

  int m_nIndex;
  Qx5MsgQueue* m_Qx5MsgQueue = nullptr;  // owned
  // Waiting answers: touched by this thread only.
  std::map<TEQx5CmdUnit, TEQx5AssembleEntry> m_Waiting;
  std::mutex m_Lock;                      // m_nWaiting
  size_t m_nWaiting = 0;                  // the size of m_Waiting, for other threads
  std::atomic<size_t> m_nRoomWaiters{0};  // posters that found the queue full
};

TEQx5MsgAssembleMgr* TEQx5MsgAssembleMgr::Instance() {
  if (TEQx5MsgAssembleMgr* p = g_pAssemble.load(std::memory_order_acquire)) return p;
  ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
  if (lock == nullptr) return nullptr;
  ACE_Guard<ACE_Recursive_Thread_Mutex> g(*lock);
  TEQx5MsgAssembleMgr* p = g_pAssemble.load(std::memory_order_relaxed);
  if (p == nullptr) {
    p = new TEQx5MsgAssembleMgr();
    g_pAssemble.store(p, std::memory_order_release);
  }
  return p;
}

void TEQx5MsgAssembleMgr::Destroy() {
  TEQx5MsgAssembleMgr* p = nullptr;
  {
    ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
    if (lock == nullptr) return;
    ACE_Guard<ACE_Recursive_Thread_Mutex> g(*lock);
    p = g_pAssemble.exchange(nullptr);
  }
  // Stopping joins the assembly threads: not under the static object lock.
  delete p;
}

TEQx5MsgAssembleMgr::~TEQx5MsgAssembleMgr() { StopAssembleProcess(); }

void TEQx5MsgAssembleMgr::StartAssembleProcess() {
  std::lock_guard<std::mutex> l(m_Lock);
  if (!m_Threads.empty()) return;
  int count = 4;
  const char* cfg = ZetoGetCfgFileName();
  int v = 0;
  if (cfg != nullptr && ZetoGetRegInt("TEQx5MsgAssembleThreadNum", v, cfg) == 1) count = v;
  for (int i = 0; i < count; ++i) {
    auto* t = new TEQx5AssembleThread(static_cast<int>(m_Threads.size()));
    if (m_ThreadMgr.spawn(&TEQx5AssembleThread::Main, t, THR_NEW_LWP | THR_JOINABLE | THR_INHERIT_SCHED) == -1) {
      LyrexAdapterAssert(false, "TEQx5MsgAssembleMgr::StartAssembleProcess,failed to spawn thread,");
      delete t;
      continue;
    }
    m_Threads.push_back(t);
  }
  LyrexAdapterAssert(!m_Threads.empty(), "TEQx5MsgAssembleMgr::StartAssembleProcess failed");
}

bool TEQx5MsgAssembleMgr::StopAssembleProcess() {
  std::unique_lock<std::mutex> l(m_Lock);
  // Callers that picked a thread before finish with it first.
  m_CallersCv.wait(l, [this] { return m_nCallers == 0; });
  for (TEQx5AssembleThread* t : m_Threads) {
    const PostResult r = t->Post(nullptr, 1, kStopTexts);
    if (r == NO_INFO || r == NO_BLOCK) return false;
  }
  m_ThreadMgr.wait();
  for (TEQx5AssembleThread* t : m_Threads) delete t;
  m_Threads.clear();
  return true;
}

int TEQx5MsgAssembleMgr::AddQx5Msg2AssembleQue(TEQx5Message* message) {
  if (message == nullptr) {
    LyrexAdapterTrace(3, "TEQx5MsgAssembleMgr::AddQx5Msg2AssembleQue error, input para pmsg=null\n");
    return -1;
  }
  if (ZetoIsExit()) return -1;
  TEQx5AssembleThread* t;
  {
    std::lock_guard<std::mutex> l(m_Lock);
    if (m_Threads.empty()) return -1;
    t = m_Threads[message->GetNeId(0) % m_Threads.size()];
    ++m_nCallers;
  }
  const bool done = t->Post(message, 0, kAddTexts) == POSTED;
  {
    std::lock_guard<std::mutex> l(m_Lock);
    if (--m_nCallers == 0) m_CallersCv.notify_all();
  }
  return done ? 0 : -1;
}

int TEQx5MsgAssembleMgr::HandleTimeoutQx5Mssage() {
  LyrexAdapterTrace(3, "int TEQx5MsgAssembleMgr::HandleTimeoutQx5Mssage");
  // Posted outside the manager's lock: a full queue holds this caller only,
  // not the receivers of the other threads.
  std::vector<TEQx5AssembleThread*> threads;
  {
    std::lock_guard<std::mutex> l(m_Lock);
    threads = m_Threads;
    ++m_nCallers;
  }
  int rc = 0;
  for (TEQx5AssembleThread* t : threads) {
    const PostResult r = t->Post(nullptr, 2, kSweepTexts);
    if (r == NO_INFO || r == NO_BLOCK) {
      rc = -1;
      break;
    }
  }
  std::lock_guard<std::mutex> l(m_Lock);
  if (--m_nCallers == 0) m_CallersCv.notify_all();
  return rc;
}

size_t TEQx5MsgAssembleMgr::GetRoomWaiterCount() {
  std::lock_guard<std::mutex> l(m_Lock);
  size_t n = 0;
  for (TEQx5AssembleThread* t : m_Threads) n += t->RoomWaiters();
  return n;
}

void TEQx5MsgAssembleMgr::SetQueueLimit(size_t entries) {
  std::lock_guard<std::mutex> l(m_Lock);
  for (TEQx5AssembleThread* t : m_Threads) t->SetLimit(entries);
}

size_t TEQx5MsgAssembleMgr::GetThreadCount() {
  std::lock_guard<std::mutex> l(m_Lock);
  return m_Threads.size();
}

size_t TEQx5MsgAssembleMgr::GetWaitingCount() {
  std::lock_guard<std::mutex> l(m_Lock);
  size_t n = 0;
  for (TEQx5AssembleThread* t : m_Threads) n += t->Waiting();
  return n;
}

unsigned long TEQx5MsgAssembleMgr::HandleQx5RspMessage(TEQx5Message* response) {
  if (response == nullptr) {
    LyrexAdapterTrace(3, "TEQx5MsgAssembleMgr::HandleQx5RspMessage pRspMessage is NULL!");
    return 0;
  }
  if (response->GetCommandCount() == 0) {
    LyrexAdapterTrace(3, " Qx5 msg has no command! \n");
    return 0;
  }
  const TEQx5Command* f = response->Commands().front();
  const uint16_t code = f->m_usCmdCode;
  const uint64_t serial = f->m_ullSerial;
  const uint64_t phy = response->GetNeId(1);
  const unsigned long ne = static_cast<unsigned long>(response->GetNeId(0));
  const bool mapped = LyrexAdapter::IsQx5SnMapping();
  TEAdapterManager* mgr = TEAdapterManager::Instance();
  std::optional<TEMsgMapGuard> g(std::in_place);
  const TEMessageUnit sink = SinkUnitOf(*f, phy);
  TEMessageUnit source;
  TEMessageInfo* info = nullptr;
  const SinkSource where = FindSourceOfSink(sink, source, info, true);
  if (where == SinkSource::kNoSink) {
    g.reset();
    if (code != 0x6516 && code != 0x6142)
      LyrexAdapterTrace(2,
                        "TEQx5MsgAssembleMgr::HandleQx5RspMessage, FindSrcMsgUnit "
                        "failed, ne:%lu, phyID:%#x(%lu-%lu), SN:%#x, cmd code:%#x",
                        ne, static_cast<unsigned>(phy), static_cast<unsigned long>(phy >> 16),
                        static_cast<unsigned long>(phy & 0xFFFF), static_cast<unsigned>(serial), code);
    return 0;
  }
  if (where == SinkSource::kNoSource) {
    LyrexAdapterTrace(2, "TEQx5MsgAssembleMgr::HandleQx5RspMessage, FindSrcMsgInfo failed NEID = %#x, SN = %#x ",
                      static_cast<unsigned>(phy), static_cast<unsigned>(serial));
    // The sink whose request has gone leaves the unit map.
    mgr->EraseFromUnitMap(sink);
    g.reset();
    LyrexAdapterTrace(2,
                      "TEQx5MsgAssembleMgr::HandleQx5RspMessage, FindSrcMsgInfo "
                      "failed, ne:%lu, phyID:%#x(%lu-%lu), SN:%#x, cmd code:%#x",
                      ne, static_cast<unsigned>(phy), static_cast<unsigned long>(phy >> 16),
                      static_cast<unsigned long>(phy & 0xFFFF), static_cast<unsigned>(serial), code);
    return 0;
  }
  // The answers of all commands of the request are collected in one sink
  // message.
  auto* s = static_cast<TEQx5Message*>(info->m_pSinkMessage);
  if (s == nullptr) {
    s = NewAnswer(phy, *response);
    info->m_pSinkMessage = s;
  } else if (mapped) {
    s->SetNeId(phy, 1);
    s->m_ulNeVersion = response->m_ulNeVersion;
  }
  for (const TEQx5Command* c : response->Commands()) {
    auto* copy = new TEQx5Command(*c);
    if (mapped) NeQxSn2InnerSn(phy, s, copy);
    s->AddQx5Command(copy);
  }
  info->DeleteSinkMessage(sink);
  mgr->EraseFromUnitMap(sink);
  if (info->m_ulSinkCount > 0) {
    if (TestTrace(phy)) {
      TEMessageUnit first;
      mgr->FirstSinkOf(source, first);
      LyrexAdapterTrace(3,
                        "S_TEST, TEQx5MsgAssembleMgr::HandleQx5RspMessage, recv new rsp(SN=%#lx, cmd=%#x) from ne:%lu, "
                        "phyID:%#lx(%ld-%ld). waiting rsp count=%d, first SN=%#x",
                        static_cast<unsigned long>(serial), code, ne, static_cast<unsigned long>(phy),
                        static_cast<long>(phy >> 16), static_cast<long>(phy & 0xFFFF),
                        static_cast<int>(info->m_ulSinkCount), static_cast<unsigned>(first.m_ulSerial));
    }
    return 0;
  }
  // Every answer is in: one adapter call with the commands in sending order.
  s->Commands().sort(&SerialBefore);
  TEMessage* src = info->m_pSourceMessage;
  const std::string srcClass = LyrexAdapter::MessageClassName(src);
  // What this thread is doing, for a report of hung threads.
  thread_local std::string text;  // kept: no allocation per answer once it has fitted
  LyrexAdapter::Qx5ResponseText(text, src, srcClass, code, static_cast<unsigned long>(serial));
  VUDO_util::TEMitLockErrMgr::Instance()->InsertThrIDandInfo(text);
  int rc = 0;
  auto started = std::chrono::steady_clock::now(), ended = started;
  if (info->m_pMessageAdapter == nullptr) {
    LyrexAdapterAssert(info->m_pMessageAdapter != nullptr, "Adapter pointer is NULL");
    LyrexAdapterTrace(3, "HandleQx5RspMessage, no message adapter for the request %s of serial %#x\n", srcClass.c_str(),
                      static_cast<unsigned>(serial));
  } else {
    const bool unlocked = LyrexAdapter::IsThreadInfoMode();
    std::unique_ptr<TEEmsThreadInfoGuard> ti;
    if (unlocked) ti = LyrexAdapter::QxThreadInfo(srcClass, ne, code, serial, response->GetCommandCount(), false);
    started = std::chrono::steady_clock::now();
    // Under the map lock the adapter may cancel the request.
    const bool still = HandResponseToSource(source, info, s, true, unlocked, rc);
    ended = std::chrono::steady_clock::now();
    ti.reset();
    if (!still) {
      // The request went while its adapter ran: nobody holds the collected
      // answer any more, and this thread is done with it.
      VUDO_util::TEMitLockErrMgr::Instance()->EraseThrIDandInfo();
      delete s;
      return static_cast<unsigned long>(rc);
    }
  }
  const long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(ended - started).count());
  if (ms >= TELyrexProtocolMgr::Instance()->GetRspRptTimeCostToLog())
    LyrexAdapterTrace(2,
                      "TEQx5MsgAssembleMgr::HandleQx5RspMessage, HandleResponse Cost "
                      "%ld ms, neid=%#lx, SRC:%p, %s, cmd=%#x, sn=%#x, cmdlistsize=%d\n",
                      ms, static_cast<unsigned long>(s->GetNeId(1)), static_cast<const void*>(src), srcClass.c_str(),
                      code, static_cast<unsigned>(serial), static_cast<int>(s->GetCommandCount()));
  VUDO_util::TEMitLockErrMgr::Instance()->EraseThrIDandInfo();
  s->ClearCommand();
  if (info->m_ulSinkCount == 0) {
    if (TestTrace(phy))
      LyrexAdapterTrace(3,
                        "S_TEST, TEQx5MsgAssembleMgr::HandleQx5RspMessage, recv "
                        "last rsp(SN=%#lx, cmd=%#x) from ne:%lu, phyID:%#x(%d-%d)",
                        static_cast<unsigned long>(serial), code, ne, static_cast<unsigned>(phy),
                        static_cast<int>(phy >> 16), static_cast<int>(phy & 0xFFFF));
    delete s;
    info->m_pSinkMessage = nullptr;
    mgr->EraseFromInfoMap(source);
    // The source is answered: the framework wakes its waiting task, runs its
    // callback or tells its helper.
    LyrexAdapterAssert(src != nullptr, "the request of a Qx5 answer is gone");
    LyrexAdapter::AnswerSource(src, rc);
  }
  return static_cast<unsigned long>(rc);
}
