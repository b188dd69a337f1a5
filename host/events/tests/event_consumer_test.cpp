// Notification events: the event record and the consumer proxy against a
// real nats-server.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "EventBase.h"
#include "EventConsumerProxy.h"
#include "EventSupplier.h"
#include "SysConfReader.h"
#include "TestSupport.h"

using namespace std::chrono_literals;
using ZETOem::EventBase;

namespace {

// A record with one attribute of its own after the common ones, the way a
// module extends the base.
class GroupEvent : public EventBase {
 public:
  GroupEvent() : m_pos(getAttributeCount()) { setAttributeCount(m_pos + 1); }
  explicit GroupEvent(const EventBase& received) : EventBase(received), m_pos(ATTR_BASE_COUNT) {}
  const char* getGroupName() const { return getStringAttribute(m_pos); }
  void setGroupName(const std::string& name) {
    setAttributeName(m_pos, "groupname");
    setAttribute(m_pos, name);
  }
  size_t Pos() const { return m_pos; }

 private:
  size_t m_pos;
};

TEST(EventBaseTest, OwnAttributeFollowsTheCommonOnesAndSurvivesTheWire) {
  GroupEvent e;
  EXPECT_EQ(e.Pos(), static_cast<size_t>(EventBase::ATTR_BASE_COUNT));
  EXPECT_EQ(e.getAttributeCount(), e.Pos() + 1);
  e.setEventType("App_Online_Broadcast");
  e.setSourceClass("3006:0:Wardtower-0-0");
  e.setGroupName("core");

  EventBase back;
  ASSERT_TRUE(EventBase::deserialize(e.serialize(), back));
  GroupEvent g(back);
  EXPECT_EQ(g.getEventType(), "App_Online_Broadcast");
  EXPECT_EQ(g.getSourceClass(), "3006:0:Wardtower-0-0");
  EXPECT_STREQ(g.getGroupName(), "core");
  EXPECT_EQ(g.getAttributeName(g.Pos()), "groupname");

  // Shares the body of the event it was made from.
  g.setGroupName("edge");
  EXPECT_STREQ(back.getStringAttribute(g.Pos()), "edge");

  // A value of another type is refused with the attribute's name.
  back.setAttribute(g.Pos(), static_cast<int64_t>(7));
  try {
    g.getGroupName();
    FAIL() << "no exception";
  } catch (const ZETOem::EventAttributeTypeMismatch& ex) {
    EXPECT_EQ(ex.attribute(), "groupname");
    EXPECT_EQ(ex.expectedType(), "const char*");
  }
  EXPECT_THROW(g.getAttributeValue(99), std::out_of_range);
}

TEST(EventBaseTest, TextThatIsNoEventIsRefused) {
  EventBase out;
  for (const char* bad : {"", "{", "[]", "{\"attrs\":1}", "{\"attrs\":[]}",
                          "{\"attrs\":[{\"n\":\"eventType\",\"l\":1},{\"n\":\"a\"},{\"n\":\"b\"},{\"n\":\"c\"}]}",
                          "{\"attrs\":[{\"n\":1},{\"n\":\"a\"},{\"n\":\"b\"},{\"n\":\"c\"}]}"}) {
    EXPECT_FALSE(EventBase::deserialize(bad, out)) << bad;
  }
}

class Recorder : public ZETOem::EventConsumerProxy {
 public:
  Recorder() : EventConsumerProxy(0, true, 1) {}
  void OnEvent(const EventBase& event) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(event.getEventType() + "|" + event.getSourceClass());
    m_cv.notify_all();
  }
  bool WaitCount(size_t n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, 20s, [&] { return m_events.size() >= n; });
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<std::string> m_events;
};

EventBase MakeEvent(const std::string& type, const std::string& source, const std::string& domain = "") {
  EventBase e;
  e.setEventType(type);
  e.setSourceClass(source);
  e.setDomain(domain);
  return e;
}

TEST(EventConsumerTest, SubscribedTopicsArriveInEveryDomainUntilUnsubscribed) {
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats(dir.Path());
  ASSERT_TRUE(nats.Start());
  std::string conf = nats.WriteDeployFile();
  ASSERT_EQ(ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf), 0);

  Recorder r;
  struct Case {
    const char* what;
    int got;
    int expected;
  } cases[] = {
      {"other filter", r.asynSubscribe("*", {"App_Online_Broadcast"}, "severity>2"), ZETOem::EVENT_CONSUMER_ERR_PARAM},
      {"no topics", r.asynSubscribe("*", {}, "1==1"), ZETOem::EVENT_CONSUMER_ERR_PARAM},
      {"wildcard topic", r.asynSubscribe("*", {"App.>"}, "1==1"), ZETOem::EVENT_CONSUMER_ERR_PARAM},
      {"subscribe", r.asynSubscribe("*", {"App_Online_Broadcast"}, "1==1"), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

  EventBase other = MakeEvent("Other_Event", "x");
  EventBase e1 = MakeEvent("App_Online_Broadcast", "3006:0:Wardtower-0-0");
  EventBase e2 = MakeEvent("App_Online_Broadcast", "3023:1:Stockhost-0-0", "north");
  EventBase bad = MakeEvent("bad type", "x");
  EXPECT_EQ(ZETOem::PushEvent(other), 0);
  EXPECT_EQ(ZETOem::PushEvent(e1), 0);
  EXPECT_EQ(ZETOem::PushEvent(e2), 0);
  EXPECT_EQ(ZETOem::PushEvent(bad), ZETOem::EVENT_CONSUMER_ERR_PARAM);
  EXPECT_GT(e1.getEventTime(), 0);
  ASSERT_TRUE(r.WaitCount(2));
  EXPECT_EQ(r.Events(), (std::vector<std::string>{"App_Online_Broadcast|3006:0:Wardtower-0-0",
                                                  "App_Online_Broadcast|3023:1:Stockhost-0-0"}));

  EXPECT_EQ(r.unsubscribe(), 0);
  EventBase e3 = MakeEvent("App_Online_Broadcast", "late");
  EXPECT_EQ(ZETOem::PushEvent(e3), 0);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(r.Events().size(), 2u);
}

}  // namespace
