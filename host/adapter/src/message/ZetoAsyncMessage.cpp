#include "ZetoAsyncMessage.h"

#include <algorithm>

#include "ZetoMessage.h"
#include "ZetoSingleton.h"

namespace {
std::mutex g_instanceMutex;
ZetoAsyncMessageReceiver* g_instance = nullptr;
}  // namespace

ZetoAsyncMessageReceiver* ZetoAsyncMessageReceiver::Instance() {
  return ZetoMakeOnce(g_instance, g_instanceMutex, [] { return new ZetoAsyncMessageReceiver(); });
}

void ZetoAsyncMessageReceiver::Destroy() { delete ZetoTakeOnce(g_instance, g_instanceMutex); }

ZetoAsyncMessageReceiver::ZetoAsyncMessageReceiver() {
  // A manual clock moved on wakes the watcher.
  m_clockListener = zeto::AddClockListener([this] {
    std::lock_guard<std::mutex> l(m_mutex);
    m_cv.notify_all();
  });
  m_watcher = std::thread(&ZetoAsyncMessageReceiver::WatchLoop, this);
}

ZetoAsyncMessageReceiver::~ZetoAsyncMessageReceiver() {
  zeto::RemoveClockListener(m_clockListener);
  {
    std::lock_guard<std::mutex> l(m_mutex);
    m_bStop = true;
  }
  m_cv.notify_all();
  if (m_watcher.joinable()) m_watcher.join();
}

void ZetoAsyncMessageReceiver::RegisterAsyncMsgCallBack(ZetoAsn1Message* message, const ZetoAsyncCallBack& callback) {
  if (message == nullptr) return;
  const auto deadline = zeto::GetClock().Now() + std::chrono::seconds(std::max(0, message->GetTimeOut()));
  {
    std::lock_guard<std::mutex> l(m_mutex);
    m_entries[message] = Entry{callback, deadline};
  }
  m_cv.notify_all();
}

void ZetoAsyncMessageReceiver::UnRegisterAsyncMsgCallBack(ZetoAsn1Message* message) {
  std::lock_guard<std::mutex> l(m_mutex);
  m_entries.erase(message);
}

bool ZetoAsyncMessageReceiver::HaveRegisterAsyncMsgCallBack(ZetoAsn1Message* message, ZetoAsyncCallBack& callback) {
  std::lock_guard<std::mutex> l(m_mutex);
  auto it = m_entries.find(message);
  if (it == m_entries.end()) return false;
  callback = it->second.callback;
  return true;
}

ZetoAsyncCallBack ZetoAsyncMessageReceiver::Take(ZetoAsn1Message* message) {
  std::lock_guard<std::mutex> l(m_mutex);
  auto it = m_entries.find(message);
  if (it == m_entries.end()) return ZetoAsyncCallBack();
  const ZetoAsyncCallBack cb = it->second.callback;
  m_entries.erase(it);
  return cb;
}

bool ZetoAsyncMessageReceiver::HandleSendFailure(ZetoAsn1Message* message) {
  const ZetoAsyncCallBack cb = Take(message);
  if (cb.m_pFunc == nullptr) return false;
  cb.m_pFunc(message, cb.m_pFirst, cb.m_pSecond);
  return true;
}

size_t ZetoAsyncMessageReceiver::RegisteredCount() {
  std::lock_guard<std::mutex> l(m_mutex);
  return m_entries.size();
}

// Ends the messages whose deadline passed: under the map lock (no answer is
// half handled meanwhile) their entries are erased and they finish with
// ZETO_ADAPTER_TIMEOUT, unless an answer took them first.
void ZetoAsyncMessageReceiver::WatchLoop() {
  std::unique_lock<std::mutex> l(m_mutex);
  while (!m_bStop) {
    const auto now = zeto::GetClock().Now();
    std::vector<ZetoAsn1Message*> due;
    auto next = zeto::Clock::time_point::max();
    for (const auto& e : m_entries) {
      if (e.second.deadline <= now)
        due.push_back(e.first);
      else
        next = std::min(next, e.second.deadline);
    }
    if (due.empty()) {
      // Checked at least every 100 ms, so a clock set back or forward is
      // followed.
      auto wait = std::chrono::milliseconds(100);
      if (next != zeto::Clock::time_point::max())
        wait = std::min(
            wait, std::chrono::duration_cast<std::chrono::milliseconds>(next - now) + std::chrono::milliseconds(1));
      m_cv.wait_for(l, wait);
      continue;
    }
    l.unlock();
    for (ZetoAsn1Message* m : due) {
      TEMsgMapGuard g;
      ZetoAsyncCallBack cb;
      if (!HaveRegisterAsyncMsgCallBack(m, cb)) continue;  // answered meanwhile
      if (m->GetTimeOut() == ZETO_IN_DELIVERY_TIMEOUT) {
        // Its answer is being handled: looked at again in a second.
        std::lock_guard<std::mutex> g2(m_mutex);
        auto it = m_entries.find(m);
        if (it != m_entries.end()) it->second.deadline = zeto::GetClock().Now() + std::chrono::seconds(1);
        continue;
      }
      m->CancelMessage();
      m->Finish(ZETO_ADAPTER_TIMEOUT);
    }
    l.lock();
  }
}

PSyncHelp::~PSyncHelp() {
  // Messages still awaited must not reach a helper that is gone.
  std::vector<ZetoAsn1Message*> pending;
  {
    std::lock_guard<std::mutex> l(m_mutex);
    pending.swap(m_pending);
  }
  TEMsgMapGuard g;
  for (ZetoAsn1Message* m : pending) m->CancelMessage();
}

void PSyncHelp::AddMessage(ZetoAsn1Message* message) {
  std::lock_guard<std::mutex> l(m_mutex);
  m_pending.push_back(message);
  m_bSignalled = false;
}

void PSyncHelp::ReceiveRespMsg(ZetoAsn1Message* message, bool& last) {
  std::lock_guard<std::mutex> l(m_mutex);
  auto it = std::find(m_pending.begin(), m_pending.end(), message);
  if (it != m_pending.end()) {
    m_pending.erase(it);
    m_answered.push_back(message);
  }
  last = m_pending.empty();
}

void PSyncHelp::Signal() {
  std::lock_guard<std::mutex> l(m_mutex);
  m_bSignalled = true;
  m_cv.notify_all();
}

bool PSyncHelp::Wait() {
  const auto deadline = zeto::GetClock().Now() + std::chrono::seconds(std::max(0, m_nTimeOut));
  const int listener = zeto::AddClockListener([this] {
    std::lock_guard<std::mutex> l(m_mutex);
    m_cv.notify_all();
  });
  std::unique_lock<std::mutex> l(m_mutex);
  while (!m_pending.empty() && !m_bSignalled) {
    const auto now = zeto::GetClock().Now();
    if (now >= deadline) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    m_cv.wait_for(l, std::min(left + std::chrono::milliseconds(1), std::chrono::milliseconds(100)));
  }
  l.unlock();
  zeto::RemoveClockListener(listener);
  // Cancelled under the map lock, so that no answer is half handled.
  TEMsgMapGuard g;
  std::vector<ZetoAsn1Message*> late;
  {
    std::lock_guard<std::mutex> g2(m_mutex);
    late.swap(m_pending);
  }
  for (ZetoAsn1Message* m : late) {
    m->CancelMessage();
    m->SetResult(ZETO_ADAPTER_TIMEOUT);
  }
  return late.empty();
}

std::vector<ZetoAsn1Message*> PSyncHelp::Answered() {
  std::lock_guard<std::mutex> l(m_mutex);
  return m_answered;
}
