// Shared helpers of the fibre module: the object form of InvGetJsonValue,
// the keep-alive of a script job's progress channel, the report rows of a
// fibre list, the import's event-send state registrar and the choice of the
// lock waiter to wake.
#include <gtest/gtest.h>

#include <ctime>
#include <list>
#include <vector>

#include "FiberReportExport.h"
#include "FiberScriptSupport.h"
#include "FiberUtil.h"
#include "FiberWaiterChoice.h"
#include "UtilTestLog.h"

namespace {

struct Port {
  std::string name;
  int number = 0;
  int FromJson(const Json::Value& v) {
    if (const int rc = InvGetJsonValue(name, v, "name")) return rc;
    return InvGetJsonValue(number, v, "number");
  }
};

TEST(SharedHelpers, JsonMemberIntoAnObject) {
  Json::Value obj;
  ASSERT_TRUE(Json::Reader().parse(
      R"({"name": "f1", "count": 7, "big": 5000000000, "on": true, "rate": 1.5, "ids": [1, 2, 3],
          "text": "12", "mixed": [1, "x"], "port": {"name": "P1", "number": 4}})",
      obj));
  std::string name = "kept";
  int count = -1;
  long long big = 0;
  bool on = false;
  double rate = 0;
  std::vector<int> ids;
  Port port;
  EXPECT_EQ(0, InvGetJsonValue(name, obj, "name"));
  EXPECT_EQ("f1", name);
  EXPECT_EQ(0, InvGetJsonValue(count, obj, "count"));
  EXPECT_EQ(7, count);
  EXPECT_EQ(0, InvGetJsonValue(big, obj, "big"));
  EXPECT_EQ(5000000000LL, big);
  EXPECT_EQ(0, InvGetJsonValue(on, obj, "on"));
  EXPECT_TRUE(on);
  EXPECT_EQ(0, InvGetJsonValue(rate, obj, "rate"));
  EXPECT_DOUBLE_EQ(1.5, rate);
  EXPECT_EQ(0, InvGetJsonValue(ids, obj, "ids"));
  EXPECT_EQ((std::vector<int>{1, 2, 3}), ids);
  EXPECT_EQ(0, InvGetJsonValue(port, obj, "port"));
  EXPECT_EQ("P1", port.name);
  EXPECT_EQ(4, port.number);

  // Another shape: the converter's code, one log line, the output kept.
  size_t mark = utiltest::Mark();
  EXPECT_EQ(lwjson::kWrongShape, InvGetJsonValue(count, obj, "text"));  // "12" is no number
  EXPECT_EQ(lwjson::kWrongShape, InvGetJsonValue(count, obj, "big"));   // beyond 32 bits
  EXPECT_EQ(lwjson::kWrongShape, InvGetJsonValue(ids, obj, "mixed"));   // one element a text
  EXPECT_EQ(3, InvGetJsonValue(port, obj, "name"));  // a text is no port: its member refused
  EXPECT_EQ(7, count);
  EXPECT_EQ((std::vector<int>{1, 2, 3}), ids);
  EXPECT_EQ("P1", port.name);
  EXPECT_EQ(4, utiltest::Count(utiltest::Since(mark), "[InvGetJsonValue] JsonUtils::ToObject error"));

  // No object, or no such member: 3 and one log line each.
  mark = utiltest::Mark();
  Json::Value array(Json::arrayValue);
  array.append(1);
  EXPECT_EQ(3, InvGetJsonValue(count, array, "count"));
  EXPECT_EQ(3, InvGetJsonValue(name, obj, "other"));
  EXPECT_EQ(7, count);
  EXPECT_EQ("f1", name);
  EXPECT_EQ(2, utiltest::Count(utiltest::Since(mark), "[InvGetJsonValue] Json is not object or has no member"));
}

TEST(SharedHelpers, ScriptDetailKeptAliveAfterNineSeconds) {
  // 9 seconds after the last detail: nothing (tried again when the clock
  // ticked during the call).
  for (int tries = 0; tries < 5; ++tries) {
    const time_t before = time(nullptr);
    time_t last = before - 9;
    KeepScriptDetailAlive(last);
    if (time(nullptr) != before) continue;
    EXPECT_EQ(before - 9, last);
    break;
  }
  // 10 seconds after: a detail, the time stored.
  const time_t before = time(nullptr);
  time_t last = before - 10;
  KeepScriptDetailAlive(last);
  EXPECT_GE(last, before);
}

class RecordingStream : public FiberReportsExport::FiberReportStream {
 public:
  void WriteHeader(const std::string&, const std::string&, int) override {}
  void WriteColumnTitles(const std::string&) override {}
  void WriteRecord(const ns_utilmib::TELinkweave& fiber) override { m_ids.push_back(fiber.m_iFiberID); }
  std::string QuoteValue(const std::string& t) override { return t; }
  std::string FormatField(const std::string& t) override { return t; }
  std::vector<int> m_ids;
};

TEST(SharedHelpers, ReportRowsSkipIdZero) {
  std::list<ns_utilmib::TELinkweave> fibres;
  for (int id : {4, 0, 2, 0, 9}) {
    ns_utilmib::TELinkweave f;
    f.m_iFiberID = id;
    fibres.push_back(f);
  }
  RecordingStream s;
  WriteFiberReportRows(s, fibres);
  EXPECT_EQ((std::vector<int>{4, 2, 9}), s.m_ids);
  WriteFiberReportRows(s, {});
  EXPECT_EQ(3u, s.m_ids.size());
}

TEST(SharedHelpers, ImportEventStateRegistrar) {
  EXPECT_EQ(nullptr, CFiberScriptEventStat::Installed());
  {
    CFiberScriptEventStat::Scope scope;
    ASSERT_TRUE(scope.Ok());
    CFiberScriptEventStat* stat = CFiberScriptEventStat::Installed();
    ASSERT_NE(nullptr, stat);
    unsigned int state = 7;
    EXPECT_EQ(0, stat->UpdateEventSendState(1, nullptr, state));
    EXPECT_EQ(7u, state);
    EXPECT_EQ(0, stat->NextEventSendState());
  }
  EXPECT_EQ(nullptr, CFiberScriptEventStat::Installed());
}

TEST(SharedHelpers, WaiterToWake) {
  struct Case {
    std::vector<std::pair<uint32_t, int8_t>> waiters;  // marker, priority
    size_t chosen;
  } cases[] = {
      {{{1, 0}, {0, 5}}, 1},          // no marker goes first
      {{{0, 5}, {1, 2}}, 1},          // the marker matters only while the choice has one
      {{{0, 3}, {0, 3}, {0, 3}}, 0},  // ties keep the earlier
      {{{0, 3}, {0, -1}, {0, 2}}, 1},  // priorities are signed
      {{{1, 1}, {1, 0}, {0, 9}, {1, -5}}, 3},
      {{{2, 0}}, 0},
  };
  for (const Case& c : cases) {
    std::list<LockWakeCandidate> waiters;
    uint64_t tid = 100;
    for (const auto& w : c.waiters) waiters.push_back(LockWakeCandidate{tid++, w.first, w.second});
    auto it = SelectWaiterToWake(waiters);
    ASSERT_NE(waiters.end(), it);
    EXPECT_EQ(100 + c.chosen, it->m_tid) << c.chosen;
  }
  std::list<LockWakeCandidate> none;
  EXPECT_EQ(none.end(), SelectWaiterToWake(none));
}

}  // namespace
