#pragma once
// Receives notification events by topic (event type). A subclass overrides
// OnEvent (or pushEvent, which calls OnEvent); both run on the proxy's
// delivery thread, one event after the other. Events reach the processes
// subscribed when they are pushed (see EventSupplier.h).

#include <mutex>
#include <string>

#include "StringSeq.h"

namespace ZETOem {

class EventBase;
class EventConsumerLink;

enum EventConsumerResult {
  EVENT_CONSUMER_OK = 0,
  EVENT_CONSUMER_ERR_PARAM = 0x0B300101,    // bad domain, topic or filter
  EVENT_CONSUMER_ERR_CONNECT = 0x0B300102,  // the NATS server cannot be reached
  EVENT_CONSUMER_ERR_SUBSCRIBE = 0x0B300103,
};

class EventConsumerProxy {
 public:
  // `clientType` and `connectionMode` are kept for the caller's reference;
  // `autoReconnect` false ends delivery when the connection is lost.
  EventConsumerProxy(int clientType = 0, bool autoReconnect = true, int connectionMode = 1);
  // Unsubscribes first.
  virtual ~EventConsumerProxy();

  // Subscribes to the topics in `domain` ("*": every domain). The filter must
  // be empty or "1==1" (all events). Adds to earlier subscriptions.
  int asynSubscribe(const std::string& domain, const ZETOcommon::StringSeq& topics, const std::string& filter);
  // Ends every subscription; a running OnEvent on another thread ends first.
  int unsubscribe();

  virtual void pushEvent(const EventBase& event);
  virtual void OnEvent(const EventBase& event);

  int getClientType() const { return m_clientType; }
  int getConnectionMode() const { return m_connectionMode; }

  EventConsumerProxy(const EventConsumerProxy&) = delete;
  EventConsumerProxy& operator=(const EventConsumerProxy&) = delete;

 private:
  friend class EventConsumerLink;
  int m_clientType;
  bool m_autoReconnect;
  int m_connectionMode;
  EventConsumerLink* m_link;
};

}  // namespace ZETOem
