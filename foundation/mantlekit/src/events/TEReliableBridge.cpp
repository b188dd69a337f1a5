// Reliable events of other processes for the in-process event manager's
// subscribers: one reliable-event handler per (event id, module) that has
// subscribers, subscribed to the id in every source database.
#include "TEReliableBridge.h"

#include <json/json.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "ReliableEventHandler.h"
#include "ReliableEventParam.h"
#include "ReliableEventProxy.h"
#include "SysConfReader.h"
#include "TEEventHandler.h"
#include "TEReliableEvents.h"
#include "ZetoHostLog.h"

namespace {

const char* const kLog = "te_events";

bool ValidDbName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// Deliveries running inside subscribers, so that leaving a subscription
// waits for them (the caller may delete the handler next).
class Flights {
 public:
  // False when the handler has left the subscription meanwhile.
  bool Enter(TEEventHandler* h, unsigned long eventId, unsigned int module) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!te_bridge::IsSubscribed(h, eventId, module)) return false;
    m_running.insert({h, std::this_thread::get_id()});
    return true;
  }
  void Leave(TEEventHandler* h) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_running.find({h, std::this_thread::get_id()});
    if (it != m_running.end()) m_running.erase(it);
    m_cv.notify_all();
  }
  // Returns when no delivery to the handler runs on another thread.
  void WaitIdle(TEEventHandler* h) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::thread::id self = std::this_thread::get_id();
    m_cv.wait(lock, [&] {
      for (auto it = m_running.lower_bound({h, std::thread::id()}); it != m_running.end() && it->first == h; ++it)
        if (it->second != self) return false;
      return true;
    });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::multiset<std::pair<TEEventHandler*, std::thread::id>> m_running;
};

Flights& TheFlights() {
  static Flights* f = new Flights;  // lives until the process ends
  return *f;
}

class BridgeHandler : public VUDO_util::ReliableEventHandler {
 public:
  BridgeHandler(unsigned long eventId, unsigned int module) : m_eventId(eventId), m_module(module) {}
  unsigned long EventId() const { return m_eventId; }
  unsigned int Module() const { return m_module; }

  int ProcessEvent(unsigned long eventId, unsigned long subId, VUDO_util::ReliableEventParam* param) override {
    int result = 0;
    for (TEEventHandler* h : te_bridge::SubscribersOf(m_eventId, m_module)) {
      if (TheFlights().Enter(h, m_eventId, m_module)) {
        int r = -1;
        try {
          r = h->ReceiveEvent(eventId, subId, param);
        } catch (...) {
          ZetoHostLog(ZETO_HLOG_ERROR, kLog, "reliable event 0x%lx: a subscriber of module %u threw", eventId,
                      m_module);
        }
        TheFlights().Leave(h);
        if (r != 0) result = r;
      }
      h->Release(1);
    }
    return result;
  }

 private:
  unsigned long m_eventId;
  unsigned int m_module;
};

struct Bridge {
  std::mutex mutex;
  std::vector<std::string> added;
  std::map<std::pair<unsigned long, unsigned int>, BridgeHandler*> handlers;
};

Bridge& TheBridge() {
  static Bridge* b = new Bridge;  // lives until the process ends
  return *b;
}

std::vector<std::string> ConfiguredSources() {
  std::vector<std::string> out;
  const char* name = std::getenv("PROCESS_NAME");
  if (name == nullptr || *name == '\0') return out;
  Json::Value v;
  if (!ZETOcommon::SysConfReader::Instance()->getValue(std::string("processes/") + name + "/events/deliverFrom", v))
    return out;
  if (!v.isArray()) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "processes.%s.events.deliverFrom is not an array of database names; ignored",
                name);
    return out;
  }
  for (const Json::Value& e : v) {
    if (e.isString() && ValidDbName(e.asString())) {
      out.push_back(e.asString());
    } else {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "processes.%s.events.deliverFrom: \"%s\" is no database name; ignored", name,
                  e.isString() ? e.asString().c_str() : e.toStyledString().c_str());
    }
  }
  return out;
}

std::vector<std::string> SourcesLocked(const Bridge& b) {
  std::vector<std::string> out = ConfiguredSources();
  for (const std::string& a : b.added)
    if (std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
  return out;
}

void SubscribeTo(BridgeHandler* h, const std::string& db, unsigned long eventId, unsigned int module) {
  int rc = VUDO_util::ReliableEventProxy::Instance()->subscribe(h, db, eventId, module);
  if (rc != 0)
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "reliable event 0x%lx of %s for module %u: subscription answered 0x%x", eventId,
                db.c_str(), module, static_cast<unsigned>(rc));
  else
    ZetoHostLog(ZETO_HLOG_INFO, kLog, "reliable event 0x%lx of %s delivered to the subscribers of module %u", eventId,
                db.c_str(), module);
}

}  // namespace

namespace te_bridge {

void Subscribed(unsigned long eventId, unsigned int module) {
  Bridge& b = TheBridge();
  std::lock_guard<std::mutex> lock(b.mutex);
  auto key = std::make_pair(eventId, module);
  if (b.handlers.count(key) != 0) return;
  std::vector<std::string> sources = SourcesLocked(b);
  if (sources.empty()) return;
  auto* h = new BridgeHandler(eventId, module);
  b.handlers[key] = h;
  for (const std::string& db : sources) SubscribeTo(h, db, eventId, module);
}

void Unsubscribed(TEEventHandler* handler, const std::vector<std::pair<unsigned long, unsigned int>>& gone) {
  std::vector<BridgeHandler*> idle;
  {
    Bridge& b = TheBridge();
    std::lock_guard<std::mutex> lock(b.mutex);
    for (const auto& key : gone) {
      auto it = b.handlers.find(key);
      if (it == b.handlers.end()) continue;
      std::vector<TEEventHandler*> left = SubscribersOf(key.first, key.second);
      for (TEEventHandler* h : left) h->Release(1);
      if (!left.empty()) continue;
      idle.push_back(it->second);
      b.handlers.erase(it);
    }
  }
  // Outside the lock: the proxy waits for a delivery of the bridge handler
  // that may itself be subscribing or leaving.
  for (BridgeHandler* h : idle) {
    VUDO_util::ReliableEventProxy::Instance()->unsubscribe(h);
    ZetoHostLog(ZETO_HLOG_INFO, kLog, "reliable event 0x%lx: no subscriber of module %u left, no longer taken",
                h->EventId(), h->Module());
    delete h;
  }
  TheFlights().WaitIdle(handler);
}

}  // namespace te_bridge

int TEAddReliableEventSource(const std::string& dbName) {
  if (!ValidDbName(dbName)) return VUDO_util::RELIABLE_EVENT_ERR_PARAM;
  Bridge& b = TheBridge();
  std::lock_guard<std::mutex> lock(b.mutex);
  std::vector<std::string> before = SourcesLocked(b);
  if (std::find(b.added.begin(), b.added.end(), dbName) == b.added.end()) b.added.push_back(dbName);
  if (std::find(before.begin(), before.end(), dbName) != before.end()) return 0;
  for (auto& kv : b.handlers) SubscribeTo(kv.second, dbName, kv.first.first, kv.first.second);
  return 0;
}

std::vector<std::string> TEReliableEventSources() {
  Bridge& b = TheBridge();
  std::lock_guard<std::mutex> lock(b.mutex);
  return SourcesLocked(b);
}
