#include "ZetoMessage.h"

#include <algorithm>
#include <chrono>

#include "ZetoClock.h"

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

void TEMessage::CancelMessage() { TEAdapterManager::Instance()->UnRegisterSourceMessage(GetUnit()); }

void ZetoAsn1Message::Finish(int result) {
  std::lock_guard<std::mutex> lock(m_waitMutex);
  if (m_bDone) return;
  m_nResult = result;
  m_bDone = true;
  m_waitCv.notify_all();
}

void ZetoAsn1Message::CancelSyncHandle() { Finish(ZETO_ADAPTER_CANCELLED); }

int TaskAsn1Message::SyncHandleMessage(TEMessageAdapter* adapter, void* userParam) {
  auto* mgr = TEAdapterManager::Instance();
  if (GetMessageSerial() == 0) RequireSerial();
  m_bSync = true;
  {
    std::lock_guard<std::mutex> lock(m_waitMutex);
    m_bDone = false;
  }
  TEMessageInfo info;
  info.m_pSourceMessage = this;
  info.m_pUserParam = userParam;
  info.m_pMessageAdapter = adapter;
  const TEMessageUnit unit = GetUnit();
  mgr->InsertToInfoMap(unit, info);
  const auto deadline = zeto::GetClock().Now() + std::chrono::seconds(GetTimeOut());
  const int rc = HandleMessage();
  if (rc != 0) {
    CancelMessage();
    return rc;
  }
  const int listener = zeto::AddClockListener([this] {
    std::lock_guard<std::mutex> lock(m_waitMutex);
    m_waitCv.notify_all();
  });
  std::unique_lock<std::mutex> lock(m_waitMutex);
  while (!m_bDone) {
    const auto now = zeto::GetClock().Now();
    if (now >= deadline) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    m_waitCv.wait_for(lock, std::min(left + std::chrono::milliseconds(1), std::chrono::milliseconds(100)));
  }
  const bool done = m_bDone;
  lock.unlock();
  zeto::RemoveClockListener(listener);
  if (!done) {
    // Cancelled under the map lock, so that no answer is half handled.
    TEMsgMapGuard g;
    CancelMessage();
    Finish(ZETO_ADAPTER_TIMEOUT);
  }
  return GetResult();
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

int DeliverResponse(const TEMessageUnit& sink, TEMessage* response, bool last) {
  auto* mgr = TEAdapterManager::Instance();
  TEMsgMapGuard g;
  bool found = false;
  const TEMessageUnit source = mgr->FindSrcMsgUnit(sink, found);
  if (!found) return ZETO_ADAPTER_NO_CONNECTION;
  TEMessageInfo* info = mgr->FindSrcMsgInfo(source, found);
  if (!found) {
    mgr->EraseFromUnitMap(sink);
    return ZETO_ADAPTER_NO_CONNECTION;
  }
  TEMessage* src = info->m_pSourceMessage;
  int rc = 0;
  if (info->m_pMessageAdapter != nullptr)
    rc = info->m_pMessageAdapter->HandleResponse(response, src, info->m_pUserParam, last);
  if (last) {
    mgr->UnRegisterSinkMessage(sink);
    bool stillThere = false;
    TEMessageInfo* again = mgr->FindSrcMsgInfo(source, stillThere);
    if (stillThere && again->m_ulSinkCount == 0) {
      mgr->UnRegisterSourceMessage(source);
      if (auto* a = dynamic_cast<ZetoAsn1Message*>(src)) a->Finish(rc);
    }
  }
  return 0;
}
