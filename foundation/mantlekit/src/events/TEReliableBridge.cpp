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
      // A handler that left meanwhile may be gone: not touched, not even its
      // reference.
      if (!TheFlights().Enter(h, m_eventId, m_module)) continue;
      int r = -1;
      try {
        r = h->ReceiveEvent(eventId, subId, param);
      } catch (...) {
        ZetoHostLog(ZETO_HLOG_ERROR, kLog, "reliable event 0x%lx: a subscriber of module %u threw", eventId, m_module);
      }
      h->Release(1);
      TheFlights().Leave(h);
      if (r != 0) result = r;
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

// A database and the event ids taken from it (all when `all`).
struct Source {
  std::string db;
  bool all = true;
  std::set<unsigned long> ids;
  bool Covers(unsigned long id) const { return all || ids.count(id) != 0; }
};

bool EventIdOf(const Json::Value& v, unsigned long& id) {
  if (v.isUInt64()) {
    id = static_cast<unsigned long>(v.asUInt64());
    return true;
  }
  if (!v.isString()) return false;
  const std::string text = v.asString();  // strtoul's end points into it
  if (text.empty()) return false;
  char* end = nullptr;
  id = std::strtoul(text.c_str(), &end, 0);
  return end != nullptr && *end == '\0';
}

// processes.<PROCESS_NAME>.events.deliverFrom: ["DB", ...] (every id the
// process subscribes) or {"DB": [id, ...], ...} (those ids only).
std::vector<Source> ConfiguredSources() {
  std::vector<Source> out;
  const char* name = std::getenv("PROCESS_NAME");
  if (name == nullptr || *name == '\0') return out;
  Json::Value v;
  if (!ZETOcommon::SysConfReader::Instance()->getValue(std::string("processes/") + name + "/events/deliverFrom", v))
    return out;
  auto bad = [&](const std::string& what) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "processes.%s.events.deliverFrom: %s; ignored", name, what.c_str());
  };
  if (v.isArray()) {
    for (const Json::Value& e : v) {
      if (e.isString() && ValidDbName(e.asString()))
        out.push_back({e.asString(), true, {}});
      else
        bad("\"" + (e.isString() ? e.asString() : e.toStyledString()) + "\" is no database name");
    }
  } else if (v.isObject()) {
    for (const std::string& db : v.getMemberNames()) {
      const Json::Value& ids = v[db];
      if (!ValidDbName(db) || !ids.isArray()) {
        bad("\"" + db + "\" is no database name with a list of event ids");
        continue;
      }
      Source src{db, false, {}};
      for (const Json::Value& e : ids) {
        unsigned long id = 0;
        if (EventIdOf(e, id))
          src.ids.insert(id);
        else
          bad("an event id of " + db + " is no number");
      }
      out.push_back(src);
    }
  } else {
    bad("neither a list of database names nor an object of event ids per database");
  }
  return out;
}

std::vector<Source> SourcesLocked(const Bridge& b) {
  std::vector<Source> out = ConfiguredSources();
  for (const std::string& a : b.added) {
    auto it = std::find_if(out.begin(), out.end(), [&](const Source& s) { return s.db == a; });
    if (it == out.end())
      out.push_back({a, true, {}});
    else
      it->all = true;
  }
  return out;
}

bool Covered(const std::vector<Source>& sources, const std::string& db, unsigned long id) {
  for (const Source& s : sources)
    if (s.db == db && s.Covers(id)) return true;
  return false;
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

bool EnterDelivery(TEEventHandler* handler, unsigned long eventId, unsigned int module) {
  return TheFlights().Enter(handler, eventId, module);
}
void LeaveDelivery(TEEventHandler* handler) { TheFlights().Leave(handler); }

void Subscribed(unsigned long eventId, unsigned int module) {
  Bridge& b = TheBridge();
  std::lock_guard<std::mutex> lock(b.mutex);
  auto key = std::make_pair(eventId, module);
  if (b.handlers.count(key) != 0) return;
  std::vector<Source> sources = SourcesLocked(b);
  BridgeHandler* h = nullptr;
  for (const Source& src : sources) {
    if (!src.Covers(eventId)) continue;
    if (h == nullptr) h = b.handlers[key] = new BridgeHandler(eventId, module);
    SubscribeTo(h, src.db, eventId, module);
  }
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
  std::vector<Source> before = SourcesLocked(b);
  if (std::find(b.added.begin(), b.added.end(), dbName) == b.added.end()) b.added.push_back(dbName);
  for (auto& kv : b.handlers)
    if (!Covered(before, dbName, kv.first.first)) SubscribeTo(kv.second, dbName, kv.first.first, kv.first.second);
  return 0;
}

std::vector<std::string> TEReliableEventSources() {
  Bridge& b = TheBridge();
  std::lock_guard<std::mutex> lock(b.mutex);
  std::vector<std::string> out;
  for (const Source& s : SourcesLocked(b)) out.push_back(s.db);
  return out;
}
