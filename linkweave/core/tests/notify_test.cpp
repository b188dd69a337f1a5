// The net-notify registry: listeners per id in registration order, the
// empty-list rule of the id-list overload, unregistration from every id, a
// listener that only cares about one overload, and changes from inside a
// notification.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FiberErrors.h"
#include "TENetNotifyMgr.h"

namespace {

// Fake listeners append one text per AcceptNotify call to the shared g_calls, and the tests
// compare that vector with an expected sequence, which checks both who was called and in what
// order. Both tests use the process-wide registry from Instance(), so registrations would outlive
// a test unless it removes them. The listeners live on the stack and are therefore unregistered
// before they go out of scope.
std::vector<std::string> g_calls;

class Recorder : public TENetNotifyListener {
 public:
  explicit Recorder(std::string name) : m_name(std::move(name)) {}
  void AcceptNotify(unsigned int id, const std::list<int>& items) override {
    g_calls.push_back(m_name + ":ids:" + std::to_string(id) + ":" + std::to_string(items.size()));
  }
  void AcceptNotify(unsigned int id, const std::map<std::string, std::string>& attrs) override {
    g_calls.push_back(m_name + ":map:" + std::to_string(id) + ":" + std::to_string(attrs.size()));
  }
  void AcceptNotify(unsigned int id, const std::list<void*>& items) override {
    g_calls.push_back(m_name + ":ptrs:" + std::to_string(id) + ":" + std::to_string(items.size()));
  }
  void AcceptNotify(unsigned int id, const std::string& a, const std::string& b) override {
    g_calls.push_back(m_name + ":texts:" + std::to_string(id) + ":" + a + b);
  }

 private:
  std::string m_name;
};

// The overloads not overridden here fall to the base class and leave no trace in g_calls, so t
// shows up in the two-string case alone.
class TextsOnly : public TENetNotifyListener {
 public:
  void AcceptNotify(unsigned int, const std::string& a, const std::string&) override { g_calls.push_back("t:" + a); }
};

// Registers another listener and notifies from inside its notification.
class Reentrant : public TENetNotifyListener {
 public:
  void AcceptNotify(unsigned int id, const std::list<int>& items) override {
    g_calls.push_back("re:" + std::to_string(id));
    // Ends the recursion: the nested Notify(21) re-enters this method, where id 21 does nothing
    // but record itself.
    if (id == 20) {
      TENetNotifyMgr::Instance()->RegisterListener(21, this);
      TENetNotifyMgr::Instance()->Notify(21, items);
    }
  }
};

TEST(NetNotify, ListenersPerIdInOrder) {
  TENetNotifyMgr* mgr = TENetNotifyMgr::Instance();
  ASSERT_EQ(mgr, TENetNotifyMgr::Instance());
  auto* impl = dynamic_cast<TENetNotifyMgrImpl*>(mgr);
  ASSERT_NE(nullptr, impl);
  Recorder a("a"), b("b");
  TextsOnly t;
  mgr->RegisterListener(FIBER_NOTIFY_CREATED, &a);
  mgr->RegisterListener(FIBER_NOTIFY_CREATED, &b);
  mgr->RegisterListener(FIBER_NOTIFY_CREATED, &a);  // twice: called twice
  // A second id for a, so that one unregistration has to reach across ids.
  mgr->RegisterListener(FIBER_NOTIFY_DELETED, &a);
  mgr->RegisterListener(FIBER_NOTIFY_CREATED, &t);

  struct Case {
    std::function<void()> notify;
    std::vector<std::string> calls;
  };
  // The literals 12 and 13 also pin the values of FIBER_NOTIFY_CREATED and FIBER_NOTIFY_DELETED.
  // An empty map or pointer list is still delivered, unlike an empty id list.
  for (const Case& c : std::vector<Case>{
           {[&] {
              mgr->Notify(12, std::list<int>{1, 2});
            },
            {"a:ids:12:2", "b:ids:12:2", "a:ids:12:2"}},
           {[&] { mgr->Notify(12, std::list<int>{}); }, {}},  // an empty id list notifies nobody
           {[&] { mgr->Notify(13, std::list<int>{5}); }, {"a:ids:13:1"}},
           {[&] { mgr->Notify(99, std::list<int>{5}); }, {}},  // nobody registered
           {[&] { mgr->Notify(12, std::map<std::string, std::string>{}); }, {"a:map:12:0", "b:map:12:0", "a:map:12:0"}},
           {[&] { mgr->Notify(13, std::list<void*>{}); }, {"a:ptrs:13:0"}},
           {[&] { mgr->Notify(12, std::string("x"), std::string("y")); },
            {"a:texts:12:xy", "b:texts:12:xy", "a:texts:12:xy", "t:x"}},
       }) {
    g_calls.clear();
    c.notify();
    EXPECT_EQ(c.calls, g_calls);
  }

  // Unregistering once removes every occurrence; ids left empty go.
  mgr->UnRegisterListener(&a);
  // Id 13 had a alone and is gone; 12 stays because b and t are still on it.
  EXPECT_EQ((std::list<unsigned int>{12}), impl->GetIds());
  mgr->UnRegisterListener(&b);
  mgr->UnRegisterListener(&t);
  EXPECT_TRUE(impl->GetIds().empty());
  g_calls.clear();
  // The list is non-empty on purpose: an empty one would notify nobody even with listeners left.
  mgr->Notify(12, std::list<int>{1});
  EXPECT_TRUE(g_calls.empty());
}

TEST(NetNotify, AListenerMayChangeTheRegistryFromInside) {
  TENetNotifyMgr* mgr = TENetNotifyMgr::Instance();
  Reentrant r;
  mgr->RegisterListener(20, &r);
  g_calls.clear();
  mgr->Notify(20, std::list<int>{1});
  // The outer entry is recorded before the nested notification starts, hence 20 before 21.
  EXPECT_EQ((std::vector<std::string>{"re:20", "re:21"}), g_calls);
  // Takes r off both 20 and 21.
  mgr->UnRegisterListener(&r);
  // mgr must not be used after this.
  TENetNotifyMgr::Destroy();
  EXPECT_EQ(nullptr, TENetNotifyMgr::m_pInstance);
}

}  // namespace
