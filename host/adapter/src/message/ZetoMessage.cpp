#include "ZetoMessage.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "ZetoClock.h"
#include "ZetoConnector.h"

namespace {

// The eventfd of this thread that finishers of its synchronous waits write
// to while it reads its connection (ZetoConnectorMgr::ReadWhileWaiting).
class ThreadWakeFd {
 public:
  ThreadWakeFd() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~ThreadWakeFd() {
    if (m_fd >= 0) close(m_fd);
  }
  int Fd() const { return m_fd; }
  void Drain() const {
    uint64_t n = 0;
    if (m_fd >= 0 && read(m_fd, &n, sizeof(n)) < 0) n = 0;
  }

 private:
  int m_fd;
};

ThreadWakeFd& WakeFd() {
  thread_local ThreadWakeFd fd;
  return fd;
}

// The message whose answer this thread is reading its connection for: its
// finisher on this thread has nobody to wake.
thread_local const void* t_readingFor = nullptr;

// Releases of a source message's lock after an answer was handed over
// without the map lock, for a delivery that waits to take that lock.
std::mutex g_srcLockMutex;
std::condition_variable g_srcLockCv;
uint64_t g_srcLockReleases = 0;
// Longest single wait for such a release: a source's lock released
// elsewhere (a cancel) is seen after it at the latest.
constexpr auto kSrcLockSlice = std::chrono::milliseconds(10);

uint64_t SourceLockReleases() {
  std::lock_guard<std::mutex> l(g_srcLockMutex);
  return g_srcLockReleases;
}

void NoteSourceLockRelease() {
  {
    std::lock_guard<std::mutex> l(g_srcLockMutex);
    ++g_srcLockReleases;
  }
  g_srcLockCv.notify_all();
}

void AwaitSourceLockRelease(uint64_t seen) {
  std::unique_lock<std::mutex> l(g_srcLockMutex);
  g_srcLockCv.wait_for(l, kSrcLockSlice, [&] { return g_srcLockReleases != seen; });
}

}  // namespace

TEMsgMapGuard::TEMsgMapGuard() { TEAdapterManager::Instance()->AcquireMsgMapMtx(); }

TEMsgMapGuard::~TEMsgMapGuard() { TEAdapterManager::Instance()->ReleaseMsgMapMtx(); }

ZETO_ADAPTER_IMPLEMENT_DYNAMIC(TEMessage, ZetoAdapterObject)
ZETO_ADAPTER_IMPLEMENT_DYNAMIC(ZetoAsn1Message, TEMessage)
ZETO_ADAPTER_IMPLEMENT_DYNAMIC(TaskAsn1Message, ZetoAsn1Message)

TEMessage::TEMessage(ZetoProtocolAdapter* adapter, int type, int timeoutSec)
    : m_pAdapter(adapter), m_nType(type), m_nTimeOut(timeoutSec) {}

unsigned long TEMessage::RequireSerial() {
  m_ulSerial = m_pAdapter != nullptr ? m_pAdapter->RequireMessageSerial() : 0;
  return m_ulSerial;
}

TEMessageUnit TEMessage::GetUnit() const {
  TEMessageUnit u;
  u.m_ulSerial = m_ulSerial;
  u.m_ulProtocolID = m_pAdapter != nullptr ? m_pAdapter->GetProtocolID() : 0;
  u.m_ulThird = reinterpret_cast<uintptr_t>(this);
  return u;
}

namespace {

// The messages this thread is handing on to their protocol adapters,
// innermost first; each entry lives for its hand-on.
class HandingOn {
 public:
  explicit HandingOn(const TEMessage* message) : m_message(message), m_outer(t_innermost) { t_innermost = this; }
  ~HandingOn() { t_innermost = m_outer; }
  HandingOn(const HandingOn&) = delete;
  HandingOn& operator=(const HandingOn&) = delete;
  static bool Holds(const TEMessage* message) {
    for (const HandingOn* h = t_innermost; h != nullptr; h = h->m_outer)
      if (h->m_message == message) return true;
    return false;
  }

 private:
  static thread_local const HandingOn* t_innermost;
  const TEMessage* m_message;
  const HandingOn* m_outer;
};
thread_local const HandingOn* HandingOn::t_innermost = nullptr;

}  // namespace

int TEMessage::HandleMessage() {
  if (m_pAdapter == nullptr || HandingOn::Holds(this)) return -1;
  const HandingOn handing(this);
  return static_cast<int>(m_pAdapter->HandleMessage(this));
}

void TEMessage::CancelMessage() { TEAdapterManager::Instance()->UnRegisterSourceMessage(GetUnit()); }

namespace {

// The message adapters of each message class, in registration order.
std::mutex g_classAdapterMutex;
std::map<const ZetoAdapterRuntimeClass*, std::vector<TEMessageAdapter*>>& ClassAdapters() {
  static auto* adapters = new std::map<const ZetoAdapterRuntimeClass*, std::vector<TEMessageAdapter*>>();
  return *adapters;
}

}  // namespace

std::vector<TEMessageAdapter*> TEMessage::GetMessageAdapterVec() const {
  const ZetoAdapterRuntimeClass* cls = GetRuntimeClass();
  std::lock_guard<std::mutex> l(g_classAdapterMutex);
  auto it = ClassAdapters().find(cls);
  return it == ClassAdapters().end() ? std::vector<TEMessageAdapter*>() : it->second;
}

void TEMessage::RegisterMessageAdapter(const ZetoAdapterRuntimeClass* cls, TEMessageAdapter* adapter) {
  if (cls == nullptr || adapter == nullptr) return;
  std::lock_guard<std::mutex> l(g_classAdapterMutex);
  auto& adapters = ClassAdapters()[cls];
  if (std::find(adapters.begin(), adapters.end(), adapter) == adapters.end()) adapters.push_back(adapter);
}

void TEMessage::UnRegisterMessageAdapter(const ZetoAdapterRuntimeClass* cls, TEMessageAdapter* adapter) {
  std::lock_guard<std::mutex> l(g_classAdapterMutex);
  auto it = ClassAdapters().find(cls);
  if (it == ClassAdapters().end()) return;
  it->second.erase(std::remove(it->second.begin(), it->second.end(), adapter), it->second.end());
  if (it->second.empty()) ClassAdapters().erase(it);
}

ZetoAsn1Message::~ZetoAsn1Message() {
  if (m_nSyncFlag == ZETO_MSG_ASYNC) ZetoAsyncMessageReceiver::Instance()->UnRegisterAsyncMsgCallBack(this);
  // A finisher may still be in its wake-up call of the waiter (see Finish);
  // it signals the end of it.
  AwaitWakeUpCall();
}

void ZetoAsn1Message::AwaitWakeUpCall() {
  // The finisher's wake-up call is a notify and a non-blocking write, so the
  // wait is short; until it ends the message must live.
  std::unique_lock<std::mutex> lock(m_waitMutex);
  m_waitCv.wait(lock, [this] { return !m_bWaking; });
}

void ZetoAsn1Message::Finish(int result) {
  if (m_nSyncFlag == ZETO_MSG_ASYNC) {
    const ZetoAsyncCallBack cb = ZetoAsyncMessageReceiver::Instance()->Take(this);
    if (cb.m_pFunc == nullptr) return;  // completed already
    m_nResult = result;
    m_bDone = true;
    cb.m_pFunc(this, cb.m_pFirst, cb.m_pSecond);
    delete this;
    return;
  }
  // Read before the lock goes: a synchronous sender may return and delete
  // the message as soon as it sees it done.
  PSyncHelp* const helper = m_nSyncFlag == ZETO_MSG_PSYNC ? m_pSyncHelp : nullptr;
  if (m_nSyncFlag == ZETO_MSG_SYNC) {
    // The arrived flag is set under the wait mutex and the waiter signalled
    // at once; m_bWaking holds off the deletion of the message until the
    // wake-up call has returned.
    int wakeFd;
    {
      std::lock_guard<std::mutex> lock(m_waitMutex);
      if (m_bDone) return;
      m_nResult = result;
      m_bDone = true;
      m_bWaking = true;
      wakeFd = t_readingFor != this ? m_nReadWakeFd : -1;
      m_bReadWoken = wakeFd >= 0;
    }
    WakeWaiter(wakeFd);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_waitMutex);
    if (m_bDone) return;
    m_nResult = result;
    m_bDone = true;
    m_waitCv.notify_all();
  }
  if (helper != nullptr) {
    bool last = false;
    helper->ReceiveRespMsg(this, last);
    if (last) helper->Signal();
  }
}

void ZetoAsn1Message::WakeWaiter(int wakeFd) {
  if (wakeFd >= 0) {
    // An eventfd write only fails when its counter is full, and then the
    // waiter wakes anyway.
    const uint64_t one = 1;
    const ssize_t written = write(wakeFd, &one, sizeof(one));
    (void)written;
  }
  // One notice for both waits, the answer's and the end of the wake-up
  // call's, so the waiter wakes once. Notified under the lock: whoever waits
  // for the end of the wake-up call (and may delete the message then)
  // cannot do so before this has left the condition variable.
  std::lock_guard<std::mutex> lock(m_waitMutex);
  m_bWaking = false;
  m_waitCv.notify_all();
}

void ZetoAsn1Message::CancelSyncHandle() { Finish(ZETO_ADAPTER_CANCELLED); }

int TaskAsn1Message::Register(TEMessageAdapter* adapter, void* userParam) {
  if (GetMessageSerial() == 0) RequireSerial();
  {
    std::lock_guard<std::mutex> lock(m_waitMutex);
    m_bDone = false;
  }
  TEMessageInfo info;
  info.m_pSourceMessage = this;
  info.m_pUserParam = userParam;
  info.m_pMessageAdapter = adapter;
  TEAdapterManager::Instance()->InsertToInfoMap(GetUnit(), info);
  return 0;
}

int TaskAsn1Message::AsyncHandleMessage(TEMessageAdapter* adapter, const ZetoAsyncCallBack& callback, void* userParam) {
  if (callback.m_pFunc == nullptr) return ZETO_ADAPTER_BAD_ARGUMENT;
  m_bSync = false;
  m_nSyncFlag = ZETO_MSG_ASYNC;
  int rc = Register(adapter, userParam);
  if (rc != 0) return rc;
  ZetoAsyncMessageReceiver* receiver = ZetoAsyncMessageReceiver::Instance();
  receiver->RegisterAsyncMsgCallBack(this, callback);
  // An answer may complete and delete the message before HandleMessage
  // returns: on success nothing of it is touched any more.
  rc = HandleMessage();
  if (rc == 0) return 0;
  {
    TEMsgMapGuard g;
    CancelMessage();
  }
  SetResult(rc);
  receiver->HandleSendFailure(this);
  if (rc == 1) {
    delete this;
    return 0;
  }
  return rc;
}

int TaskAsn1Message::PSyncHandleMessage(PSyncHelp* helper, TEMessageAdapter* adapter, void* userParam) {
  if (helper == nullptr) return ZETO_ADAPTER_BAD_ARGUMENT;
  m_bSync = false;
  m_nSyncFlag = ZETO_MSG_PSYNC;
  m_pSyncHelp = helper;
  int rc = Register(adapter, userParam);
  if (rc != 0) return rc;
  helper->AddMessage(this);
  rc = HandleMessage();
  if (rc != 0) {
    TEMsgMapGuard g;
    CancelMessage();
    SetResult(rc);
    // Not awaited: the helper counts it as done.
    bool last = false;
    helper->ReceiveRespMsg(this, last);
    if (last) helper->Signal();
  }
  return rc;
}

int TaskAsn1Message::SyncHandleMessage(ZetoTaskMgr* taskMgr, ZetoTask* task, int timeoutSec) {
  // The wait is the calling thread's own, whichever task it runs.
  (void)taskMgr, (void)task;
  return SyncHandleMessage(timeoutSec);
}

int TaskAsn1Message::SyncHandleMessage(int timeoutSec) {
  SetTimeOut(timeoutSec);
  return SyncHandleMessage(GetMessageAdapter());
}

int TaskAsn1Message::SyncHandleMessage(TEMessageAdapter* adapter, void* userParam) {
  m_bSync = true;
  m_nSyncFlag = ZETO_MSG_SYNC;
  const int reg = Register(adapter, userParam);
  if (reg != 0) return reg;
  const auto deadline = zeto::GetClock().Now() + std::chrono::seconds(GetTimeOut());
  const ZetoSendMark before = ZetoThreadSendMark();
  const int rc = HandleMessage();
  if (rc != 0) {
    CancelMessage();
    return rc;
  }
  const ZetoSendMark after = ZetoThreadSendMark();
  // The request went out from this thread on one connection: the answer is
  // read here while it is awaited, so that its bytes wake this thread
  // directly (on the host clock only; a manual clock's steps are seen below).
  if (after.sends > before.sends && after.handleSince <= before.sends + 1 && !zeto::GetClock().IsManual()) {
    ThreadWakeFd& wake = WakeFd();
    {
      std::lock_guard<std::mutex> lock(m_waitMutex);
      m_nReadWakeFd = wake.Fd();
    }
    t_readingFor = this;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - zeto::GetClock().Now());
    ZetoConnectorMgr::Instance()->ReadWhileWaiting(
        after.handle, wake.Fd(),
        [](void* self) {
          auto* m = static_cast<TaskAsn1Message*>(self);
          std::lock_guard<std::mutex> lock(m->m_waitMutex);
          return m->m_bDone;
        },
        this, static_cast<int>(std::max<long long>(0, left.count())));
    t_readingFor = nullptr;
    bool woken;
    {
      std::unique_lock<std::mutex> lock(m_waitMutex);
      m_nReadWakeFd = -1;
      woken = m_bReadWoken;
      m_bReadWoken = false;
      // A finisher that saw the fd has written to it, or is about to: the
      // drain waits for the end of its wake-up call.
      m_waitCv.wait(lock, [this] { return !m_bWaking; });
    }
    if (woken) wake.Drain();
  }
  // A manual clock's steps wake the wait at once; the host clock is seen by
  // the wait's slices, so the process-wide listener list is left alone.
  const int listener = zeto::GetClock().IsManual() ? zeto::AddClockListener([this] {
    std::lock_guard<std::mutex> lock(m_waitMutex);
    m_waitCv.notify_all();
  })
                                                   : 0;
  std::unique_lock<std::mutex> lock(m_waitMutex);
  while (!m_bDone) {
    const auto now = zeto::GetClock().Now();
    if (now >= deadline) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    m_waitCv.wait_for(lock, std::min(left + std::chrono::milliseconds(1), std::chrono::milliseconds(100)));
  }
  bool done = m_bDone;
  lock.unlock();
  while (!done) {
    {
      // Cancelled under the map lock, so that no answer is half handled;
      // an answer being handed to the adapter is awaited.
      TEMsgMapGuard g;
      if (GetTimeOut() != ZETO_IN_DELIVERY_TIMEOUT) {
        CancelMessage();
        Finish(ZETO_ADAPTER_TIMEOUT);
        break;
      }
    }
    lock.lock();
    m_waitCv.wait_for(lock, std::chrono::milliseconds(100));
    done = m_bDone;
    lock.unlock();
  }
  if (listener != 0) zeto::RemoveClockListener(listener);
  return GetResult();
}

bool AwaitedBySyncTask(const TEMessageUnit& sink) {
  auto* mgr = TEAdapterManager::Instance();
  TEMsgMapGuard g;
  bool found = false;
  const TEMessageUnit source = mgr->FindSrcMsgUnit(sink, found);
  if (!found) return false;
  const TEMessageInfo* info = mgr->FindSrcMsgInfo(source, found);
  if (!found || info->m_ulSinkCount > 1) return false;
  const auto* a = dynamic_cast<const ZetoAsn1Message*>(info->m_pSourceMessage);
  return a != nullptr && a->IsSync() && a->GetSyncFlag() == ZETO_MSG_SYNC;
}

void RegisterSinkMessage(const TEMessageUnit& source, const TEMessageUnit& sink) {
  auto* mgr = TEAdapterManager::Instance();
  TEMsgMapGuard g;
  bool found = false;
  TEMessageInfo* info = mgr->FindSrcMsgInfo(source, found);
  if (!found) return;
  mgr->InsertToUnitMap(sink, source);
  info->AddSinkMessage(sink);
}

int TEMessageAdapter::RegisterMessage(TEMessage* source, TEMessage* sink) {
  if (source == nullptr || sink == nullptr) return -1;
  TEMsgMapGuard g;
  bool found = false;
  TEAdapterManager::Instance()->FindSrcMsgInfo(source->GetUnit(), found);
  if (!found) return -1;
  RegisterSinkMessage(source->GetUnit(), sink->GetUnit());
  return 0;
}

SinkSource FindSourceOfSink(const TEMessageUnit& sink, TEMessageUnit& source, TEMessageInfo*& info, bool keepSink) {
  auto* mgr = TEAdapterManager::Instance();
  bool found = false;
  source = mgr->FindSrcMsgUnit(sink, found);
  if (!found) return SinkSource::kNoSink;
  info = mgr->FindSrcMsgInfo(source, found);
  if (found) return SinkSource::kFound;
  if (!keepSink) mgr->EraseFromUnitMap(sink);
  return SinkSource::kNoSource;
}

// Runs `deliver(mgr, source, info)` under the map lock with the source unit
// and information of the message `sink` answers: its result, or
// ZETO_ADAPTER_NO_CONNECTION when there is none.
template <class Deliver>
static int WithSourceOf(const TEMessageUnit& sink, Deliver deliver) {
  auto* mgr = TEAdapterManager::Instance();
  TEMsgMapGuard g;
  TEMessageUnit source;
  TEMessageInfo* info = nullptr;
  if (FindSourceOfSink(sink, source, info) != SinkSource::kFound) return ZETO_ADAPTER_NO_CONNECTION;
  return deliver(mgr, source, info);
}

// After the last response of `sink`: the sink leaves the maps, and with its
// source's last sink the source too, a waiting message finished with `rc`.
static void EndSink(TEAdapterManager* mgr, const TEMessageUnit& sink, const TEMessageUnit& source, TEMessage* src,
                    int rc) {
  mgr->UnRegisterSinkMessage(sink);
  bool stillThere = false;
  TEMessageInfo* again = mgr->FindSrcMsgInfo(source, stillThere);
  if (stillThere && again->m_ulSinkCount == 0) {
    mgr->UnRegisterSourceMessage(source);
    if (auto* a = dynamic_cast<ZetoAsn1Message*>(src)) a->Finish(rc);
  }
}

int DeliverResponse(const TEMessageUnit& sink, TEMessage* response, bool last) {
  return WithSourceOf(sink, [&](TEAdapterManager* mgr, const TEMessageUnit& source, TEMessageInfo*& info) {
    TEMessage* src = info->m_pSourceMessage;
    int rc = 0;
    HandResponseToSource(source, info, response, last, false, rc);
    if (last) EndSink(mgr, sink, source, src, rc);
    return rc;
  });
}

bool HandResponseToSource(const TEMessageUnit& source, TEMessageInfo*& info, TEMessage* response, bool last,
                          bool unlocked, int& rc) {
  if (unlocked) {
    if (HandResponseUnlocked(source, info, response, last, rc)) return true;
    rc = 0;
    return false;
  }
  rc = 0;
  if (info->m_pMessageAdapter != nullptr)
    rc = info->m_pMessageAdapter->HandleResponse(response, info->m_pSourceMessage, info->m_pUserParam, last);
  bool found = false;
  info = TEAdapterManager::Instance()->FindSrcMsgInfo(source, found);
  return found;
}

bool HandResponseUnlocked(const TEMessageUnit& source, TEMessageInfo*& info, TEMessage* response, bool last,
                          int& rc) {
  auto* mgr = TEAdapterManager::Instance();
  TEMessage* src = info->m_pSourceMessage;
  rc = 0;
  if (info->m_pMessageAdapter == nullptr || src == nullptr) return true;
  bool found = true;
  // The source's lock is taken without waiting under the map lock: a
  // thread that holds it may need the map lock.
  for (;;) {
    const uint64_t seen = SourceLockReleases();
    if (src->Lock().tryacquire_write() == 0) break;
    const int held = mgr->ReleaseMsgMapMtxFully();
    AwaitSourceLockRelease(seen);
    mgr->AcquireMsgMapMtx(held);
    info = mgr->FindSrcMsgInfo(source, found);
    if (!found) return false;
    src = info->m_pSourceMessage;
  }
  TEMessageAdapter* adapter = info->m_pMessageAdapter;
  void* user = info->m_pUserParam;
  const int saved = src->GetTimeOut();
  src->SetTimeOut(ZETO_IN_DELIVERY_TIMEOUT);
  const int held = mgr->ReleaseMsgMapMtxFully();
  rc = adapter->HandleResponse(response, src, user, last);
  src->Lock().release();
  NoteSourceLockRelease();
  mgr->AcquireMsgMapMtx(held);
  // Gone meanwhile, the source may be deleted: its time-out is left alone.
  info = mgr->FindSrcMsgInfo(source, found);
  if (!found) return false;
  src->SetTimeOut(saved);
  return true;
}

int DeliverResponseUnlocked(const TEMessageUnit& sink, TEMessage* response, bool last) {
  return WithSourceOf(sink, [&](TEAdapterManager* mgr, const TEMessageUnit& source, TEMessageInfo*& info) {
    int rc = 0;
    if (!HandResponseToSource(source, info, response, last, true, rc)) return 0;
    if (last) EndSink(mgr, sink, source, info->m_pSourceMessage, rc);
    return rc;
  });
}
