/*
 * Keeps per-thread logging context: named values, a context stack and a call stack. The first put
 * or push creates the thread's ContextData in a registry keyed by thread identity, and reads go
 * through current(), which creates nothing. Several of the removing and testing calls end in
 * tryRelease, which deletes a context once all three parts are empty. The mutex guards the map
 * alone; the contents are used without it because a thread works on its own entry.
 */
#include "LogContext.h"

#include <pthread.h>

#include <map>
#include <mutex>
#include <vector>

#include "LogTrace.h"
#include "ZetoProcess.h"

// Pushed on the context stack by _TraceFunction to separate one function's entries from those of
// its caller.
const char* const LOG_CONTEXT_MARKER = "-*-*-*-";

namespace {

struct ContextData {
  std::map<std::string, std::string> values;
  std::vector<std::string> contextStack;
  std::vector<std::string> callStack;
  bool empty() const { return values.empty() && contextStack.empty() && callStack.empty(); }
};

struct Registry {
  std::mutex mutex;
  std::map<pthread_t, ContextData*> map;
};

Registry& registry() {
  // Since it is not destroyed, thread destructors that run late in the process can still lock it.
  static Registry* r = new Registry;  // lives until the process ends
  return *r;
}

// The context this thread entered, so that the end of the thread removes its
// own entry only.
thread_local ContextData* t_context = nullptr;

// Removes the thread's context when the thread ends, so that a later thread
// that gets the same identity does not inherit it.
struct ContextOwner {
  ~ContextOwner() {
    if (t_context == nullptr) return;
    ContextData* freed = nullptr;
    {
      Registry& r = registry();
      std::lock_guard<std::mutex> lock(r.mutex);
      auto it = r.map.find(pthread_self());
      // The pointer is compared as well as the identity, so an entry that this thread did not
      // create stays in place.
      if (it != r.map.end() && it->second == t_context) {
        freed = it->second;
        r.map.erase(it);
      }
    }
    t_context = nullptr;
    delete freed;
  }
};
thread_local ContextOwner t_owner;

ContextData* current() {
  // During process exit the thread appears to have no context, so the getters return empty
  // results.
  if (ZetoIsExit()) return nullptr;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.map.find(pthread_self());
  // An entry left under a reused thread identity differs from t_context and is treated as absent.
  return it == r.map.end() || it->second != t_context ? nullptr : it->second;
}

ContextData* currentOrCreate() {
  ContextData* c = current();
  if (c != nullptr) return c;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  ContextData*& slot = r.map[pthread_self()];
  // An entry this thread does not know belongs to an ended thread of the
  // same identity: it is not ours.
  delete slot;
  slot = new ContextData;
  t_context = slot;
  (void)&t_owner;  // makes sure the owner is constructed with the context
  return slot;
}

// Any pointer obtained from current() may dangle after this call, so callers finish with it first.
// The entry is unlinked under the lock and deleted after the lock is released.
void tryRelease() {
  ContextData* freed = nullptr;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.map.find(pthread_self());
    if (it != r.map.end() && it->second->empty()) {
      freed = it->second;
      r.map.erase(it);
      t_context = nullptr;
    }
  }
  delete freed;
}

// The member pointer selects which of the two stacks to pop. On false, text is left unchanged.
bool popFrom(std::vector<std::string> ContextData::*stack, std::string& text) {
  ContextData* c = current();
  if (c == nullptr || (c->*stack).empty()) return false;
  text = (c->*stack).back();
  (c->*stack).pop_back();
  return true;
}

}  // namespace

void LogContext::put(const std::string& key, const std::string& value) { currentOrCreate()->values[key] = value; }

std::string LogContext::get(const std::string& key) {
  ContextData* c = current();
  if (c == nullptr) return std::string();
  auto it = c->values.find(key);
  return it == c->values.end() ? std::string() : it->second;
}

std::string LogContext::take(const std::string& key) {
  ContextData* c = current();
  if (c == nullptr) return std::string();
  std::string v;
  auto it = c->values.find(key);
  if (it != c->values.end()) {
    // The value is copied out before the erase, and before tryRelease may delete the whole
    // context.
    v = it->second;
    c->values.erase(it);
  }
  tryRelease();
  return v;
}

void LogContext::clear() {
  ContextData* c = current();
  if (c == nullptr) return;
  c->values.clear();
  tryRelease();
}

void LogContext::pushContext(const std::string& text) { currentOrCreate()->contextStack.push_back(text); }

bool LogContext::popContext(std::string& text) {
  bool found = popFrom(&ContextData::contextStack, text);
  tryRelease();
  return found;
}

std::string LogContext::popContext() {
  std::string text;
  // An empty result can mean an empty stack or an empty entry; the bool overload tells them apart.
  // Popping the last entry here leaves the context allocated until a later call releases it.
  if (!popFrom(&ContextData::contextStack, text)) tryRelease();
  return text;
}

bool LogContext::isContextEmpty() {
  ContextData* c = current();
  if (c == nullptr) return true;
  if (!c->contextStack.empty()) return false;
  tryRelease();
  return true;
}

void LogContext::pushCallStack(const std::string& text) { currentOrCreate()->callStack.push_back(text); }

bool LogContext::popCallStack(std::string& text) {
  bool found = popFrom(&ContextData::callStack, text);
  if (!found) tryRelease();
  return found;
}

std::string LogContext::popCallStack() {
  std::string text;
  if (!popFrom(&ContextData::callStack, text)) tryRelease();
  return text;
}

bool LogContext::isCallStackEmpty() {
  ContextData* c = current();
  if (c == nullptr) return true;
  if (!c->callStack.empty()) return false;
  tryRelease();
  return true;
}

void LogContext::setTrackInfo(const TrackInfo& track) { put("TrackInfo", track.toString()); }

void LogContext::clearTrackInfo() { take("TrackInfo"); }

bool LogContext::hasContext() { return current() != nullptr; }
