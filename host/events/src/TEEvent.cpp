#include <atomic>

#include "AsnCodec.h"
#include "AsnType.h"
#include "ZetoHostLog.h"

#include "ReliableEventParam.h"
#include "TECountedLock.h"
#include "TEEventHandler.h"
#include "TEEventParam.h"

TEEventParam::TEEventParam() : m_bAutoDelete(true), m_pLock(new TECountedLock) {}

TEEventParam::TEEventParam(const TEEventParam&) : m_bAutoDelete(true), m_pLock(new TECountedLock) {}

TEEventParam& TEEventParam::operator=(const TEEventParam&) { return *this; }

TEEventParam::~TEEventParam() { delete m_pLock; }

void TEEventParam::AddRef(int n) { m_pLock->Add(n); }

bool TEEventParam::Release(int n) {
  bool none = m_pLock->Sub(n);
  if (none && m_bAutoDelete) {
    delete this;
  }
  return none;
}

namespace {
std::atomic<TEEventHandler::UnsubscribeAllFn> g_unsubscribeAll{nullptr};
}

TEEventHandler::TEEventHandler() : m_pLock(new TECountedLock), m_iHandlerID(0) {}

TEEventHandler::TEEventHandler(const TEEventHandler&) : m_pLock(new TECountedLock), m_iHandlerID(0) {}

TEEventHandler& TEEventHandler::operator=(const TEEventHandler&) { return *this; }

TEEventHandler::~TEEventHandler() {
  if (m_iHandlerID != 0) {
    UnsubscribeAllFn fn = g_unsubscribeAll.load();
    if (fn != nullptr) {
      fn(this);
    }
  }
  delete m_pLock;
}

void TEEventHandler::AddRef(int n) { m_pLock->Add(n); }

bool TEEventHandler::Release(int n) { return m_pLock->Sub(n); }

void TEEventHandler::SetUnsubscribeAllFn(UnsubscribeAllFn fn) { g_unsubscribeAll.store(fn); }

namespace VUDO_util {

ReliableEventParam::ReliableEventParam(unsigned long eventId, std::string body, uint64_t serial,
                                       uint64_t deliveryCount)
    : m_ulEventID(eventId), m_strBody(std::move(body)), m_u64Serial(serial), m_u64DeliveryCount(deliveryCount) {}

ReliableEventParam::~ReliableEventParam() = default;

int ReliableEventParam::GetAsnEvent(AsnType& msg) const {
  if (m_strBody.empty()) {
    ZetoHostLog(ZETO_HLOG_WARN, "events", "event 0x%lx has no body to decode", m_ulEventID);
    return -1;
  }
  if (AsnDecode(msg, m_strBody) == 0) {
    ZetoHostLog(ZETO_HLOG_WARN, "events", "event 0x%lx: body of %zu bytes is not a %s", m_ulEventID, m_strBody.size(),
                msg.typeName());
    return -1;
  }
  return 0;
}

}  // namespace VUDO_util
