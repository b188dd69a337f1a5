/*
 * Receives and sends short-lived notices over NATS subjects built as prefix, domain and event
 * type. A consumer validates its topics, connects on its first subscription and gets each message
 * on a library thread, where it is decoded and handed to pushEvent and on to OnEvent. PushEvent is
 * the sending side: it stamps, serialises and publishes over one connection shared by the whole
 * process. The consumer's state lives in a link object under the link's own mutex, while the
 * registry and the supplier connection have separate mutexes.
 */
#include "EventConsumerProxy.h"

#include <nats/nats.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "EventBase.h"
#include "EventSupplier.h"
#include "NatsLink.h"
#include "SysConfReader.h"
#include "ZetoHostLog.h"
#include "ZetoNatsIdentity.h"

namespace ZETOem {

namespace {

const char* const kLog = "events";
const char* const kPrefix = "tolva.notify.";

// Dots, spaces and the NATS wildcards * and > are refused, so a token stays exactly one level of
// the subject and cannot widen a subscription.
bool ValidToken(const std::string& t) {
  if (t.empty() || t.size() > 128) return false;
  return std::all_of(t.begin(), t.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

}  // namespace

// The connection and subscriptions of one proxy. Message callbacks find it
// through a registry by number, so that a callback that comes late (after
// the proxy is gone) finds nothing instead of a freed object.
class EventConsumerLink {
 public:
  explicit EventConsumerLink(EventConsumerProxy* proxy) : m_proxy(proxy) {}

  // Recursive because OnEvent runs with it held and may itself call asynSubscribe or unsubscribe
  // on the same thread.
  std::recursive_mutex m_mutex;  // held while an event is delivered
  EventConsumerProxy* m_proxy;   // null once the proxy is unsubscribed for good
  natsConnection* m_nc = nullptr;
  std::vector<natsSubscription*> m_subs;
  // Key in the registry, handed to NATS as the closure value in place of a pointer.
  uintptr_t m_id = 0;
};

namespace {

// Allocated once and never destroyed, like the registry below: a library thread may still deliver
// a message while static objects are being torn down.
std::mutex& RegistryMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::map<uintptr_t, std::shared_ptr<EventConsumerLink>>& Registry() {
  static auto* r = new std::map<uintptr_t, std::shared_ptr<EventConsumerLink>>;
  return *r;
}
// Guarded by RegistryMutex. Numbers only rise, so a late callback cannot hit the link of a proxy
// made afterwards.
uintptr_t g_nextId = 1;

// Runs on a thread of the NATS library. The registry lock is released before the link's mutex is
// taken: a handler runs under the link's mutex and may create or destroy another proxy, which
// needs the registry lock, so nesting them the other way round could deadlock.
void OnMessage(natsConnection*, natsSubscription*, natsMsg* msg, void* closure) {
  std::shared_ptr<EventConsumerLink> link;
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto it = Registry().find(reinterpret_cast<uintptr_t>(closure));
    if (it != Registry().end()) link = it->second;
  }
  if (link) {
    // The payload is taken by its length, not up to a zero byte. A message without data gives an
    // empty string.
    std::string text(natsMsg_GetData(msg) == nullptr ? "" : natsMsg_GetData(msg),
                     static_cast<size_t>(std::max(natsMsg_GetDataLength(msg), 0)));
    EventBase event;
    if (!EventBase::deserialize(text, event)) {
      ZetoHostLog(ZETO_HLOG_WARN, kLog, "event on %s is not readable; dropped", natsMsg_GetSubject(msg));
    } else {
      std::lock_guard<std::recursive_mutex> lock(link->m_mutex);
      // Checked only once the mutex is held: while this thread waited for it, unsubscribe may have
      // emptied m_subs or the destructor may have cleared m_proxy.
      if (link->m_proxy != nullptr && !link->m_subs.empty()) {
        // The caller is C code, so no exception of a consumer may leave this function.
        try {
          link->m_proxy->pushEvent(event);
        } catch (const std::exception& ex) {
          ZetoHostLog(ZETO_HLOG_ERROR, kLog, "consumer of %s threw: %s", event.getEventType().c_str(), ex.what());
        } catch (...) {
          ZetoHostLog(ZETO_HLOG_ERROR, kLog, "consumer of %s threw", event.getEventType().c_str());
        }
      }
    }
  }
  // The callback owns the message, so it is freed on every path, also when no link was found.
  natsMsg_Destroy(msg);
}

}  // namespace

EventConsumerProxy::EventConsumerProxy(int clientType, bool autoReconnect, int connectionMode)
    : m_clientType(clientType), m_autoReconnect(autoReconnect), m_connectionMode(connectionMode), m_link(nullptr) {
  auto link = std::make_shared<EventConsumerLink>(this);
  std::lock_guard<std::mutex> lock(RegistryMutex());
  link->m_id = g_nextId++;
  Registry()[link->m_id] = link;
  // The raw pointer stays valid because the registry keeps its shared_ptr until the destructor
  // erases the entry.
  m_link = link.get();
}

// Ends deliveries in steps: drop the subscriptions, take the link out of the registry so new
// callbacks find nothing, then detach the proxy under the link's mutex. The local shared_ptr keeps
// the link alive after the erase.
EventConsumerProxy::~EventConsumerProxy() {
  unsubscribe();
  std::shared_ptr<EventConsumerLink> link;
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto it = Registry().find(m_link->m_id);
    if (it != Registry().end()) {
      link = it->second;
      Registry().erase(it);
    }
  }
  if (link) {
    natsConnection* nc = nullptr;
    {
      // After this no callback reaches the proxy, and none is inside it.
      std::lock_guard<std::recursive_mutex> lock(link->m_mutex);
      link->m_proxy = nullptr;
      nc = link->m_nc;
      link->m_nc = nullptr;
    }
    // Destroyed after the mutex is released, so a callback still waiting for it can go on, see the
    // null proxy and finish.
    if (nc != nullptr) natsConnection_Destroy(nc);
  }
}

// All arguments are checked before anything is connected or subscribed, so a bad topic leaves the
// proxy as it was. Domain "*" with topic "alarm" subscribes to tolva.notify.*.alarm, that is, to
// this topic in every domain. Subscriptions add up over calls; a topic subscribed twice is
// delivered twice.
int EventConsumerProxy::asynSubscribe(const std::string& domain, const ZETOcommon::StringSeq& topics,
                                      const std::string& filter) {
  // Only filters that select everything are accepted: none, or the expression 1==1.
  if (!filter.empty() && filter != "1==1") {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "asynSubscribe: filter \"%s\" is not supported", filter.c_str());
    return EVENT_CONSUMER_ERR_PARAM;
  }
  if (domain != "*" && !ValidToken(domain)) return EVENT_CONSUMER_ERR_PARAM;
  if (topics.empty()) return EVENT_CONSUMER_ERR_PARAM;
  for (const std::string& t : topics) {
    if (!ValidToken(t)) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "asynSubscribe: invalid topic \"%s\"", t.c_str());
      return EVENT_CONSUMER_ERR_PARAM;
    }
  }
  // Held to the end of the call: a message arriving on an early subscription waits in OnMessage
  // until the call returns.
  std::lock_guard<std::recursive_mutex> lock(m_link->m_mutex);
  // The connection outlives unsubscribe and is used again by the next call.
  if (m_link->m_nc == nullptr) {
    std::string url = ZETOcommon::SysConfReader::Instance()->getNatsUrl();
    natsStatus s = zeto_events::Connect(url, "tolva-consumer-" + zeto_events::ProcessTag(), &m_link->m_nc,
                                        m_autoReconnect);
    if (s != NATS_OK) {
      m_link->m_nc = nullptr;
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "asynSubscribe: cannot connect to %s: %s", zeto_events::UrlForLog(url).c_str(),
                  ZetoNatsErrorText(s).c_str());
      return EVENT_CONSUMER_ERR_CONNECT;
    }
  }
  for (const std::string& t : topics) {
    std::string subject = std::string(kPrefix) + domain + "." + t;
    natsSubscription* sub = nullptr;
    natsStatus s = natsConnection_Subscribe(&sub, m_link->m_nc, subject.c_str(), OnMessage,
                                            reinterpret_cast<void*>(m_link->m_id));
    if (s != NATS_OK) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "asynSubscribe %s: %s", subject.c_str(), zeto_events::StatusText(s).c_str());
      return EVENT_CONSUMER_ERR_SUBSCRIBE;
    }
    m_link->m_subs.push_back(sub);
  }
  // The server knows the subscriptions before this returns.
  natsStatus s = natsConnection_FlushTimeout(m_link->m_nc, 5000);
  if (s != NATS_OK) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "asynSubscribe: %s", zeto_events::StatusText(s).c_str());
    return EVENT_CONSUMER_ERR_SUBSCRIBE;
  }
  return EVENT_CONSUMER_OK;
}

// Waits for a delivery running on another thread, since that holds the mutex; called from within
// OnEvent it passes straight through. The connection stays open until the destructor.
int EventConsumerProxy::unsubscribe() {
  std::lock_guard<std::recursive_mutex> lock(m_link->m_mutex);
  for (natsSubscription* sub : m_link->m_subs) {
    natsSubscription_Unsubscribe(sub);
    natsSubscription_Destroy(sub);
  }
  m_link->m_subs.clear();
  return EVENT_CONSUMER_OK;
}

void EventConsumerProxy::pushEvent(const EventBase& event) { OnEvent(event); }

// Default reaction to an event: it is ignored.
void EventConsumerProxy::OnEvent(const EventBase&) {}

// ---------------------------------------------------------------------------

namespace {

std::mutex& SupplierMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
// Opened by the first PushEvent and then kept; guarded by SupplierMutex, which also makes
// publishers take turns.
natsConnection* g_supplier = nullptr;

}  // namespace

// Publishes one event and overwrites the time in the caller's object. An empty domain is sent
// under "default", so type "alarm" goes to tolva.notify.default.alarm; the event's own domain
// field is not changed here.
int PushEvent(EventBase& event) {
  std::string domain = event.getDomain().empty() ? std::string("default") : event.getDomain();
  std::string type = event.getEventType();
  if (!ValidToken(domain) || !ValidToken(type)) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "PushEvent: invalid domain \"%s\" or type \"%s\"", domain.c_str(),
                type.c_str());
    return EVENT_CONSUMER_ERR_PARAM;
  }
  event.setEventTime(static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count()));
  std::string text = event.serialize();
  std::lock_guard<std::mutex> lock(SupplierMutex());
  if (g_supplier == nullptr) {
    std::string url = ZETOcommon::SysConfReader::Instance()->getNatsUrl();
    natsStatus s = zeto_events::Connect(url, "tolva-supplier-" + zeto_events::ProcessTag(), &g_supplier);
    if (s != NATS_OK) {
      g_supplier = nullptr;
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "PushEvent: cannot connect to %s: %s", zeto_events::UrlForLog(url).c_str(),
                  ZetoNatsErrorText(s).c_str());
      return EVENT_CONSUMER_ERR_CONNECT;
    }
  }
  std::string subject = std::string(kPrefix) + domain + "." + type;
  natsStatus s = natsConnection_Publish(g_supplier, subject.c_str(), text.data(), static_cast<int>(text.size()));
  // Publishing only hands the bytes to the library; the flush waits up to five seconds for the
  // server's reply, so success means the server has read the event, not that a consumer got it.
  if (s == NATS_OK) s = natsConnection_FlushTimeout(g_supplier, 5000);
  if (s != NATS_OK) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "PushEvent %s: %s", subject.c_str(), zeto_events::StatusText(s).c_str());
    return EVENT_CONSUMER_ERR_CONNECT;
  }
  return EVENT_CONSUMER_OK;
}

}  // namespace ZETOem
