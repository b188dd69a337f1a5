// The alarm-state push of command 2172355 received by a client process
// (process type 3003, started with tolva-launch) over a private NATS
// server: the cached fibres of the request, 1000 per notification, read again
// from the fibre table (both back ends).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include "AsnCodec.h"
#include "AsnFiberCreate.h"
#include "AsnFiberQuery.h"
#include "AsnFiberRecord.h"
#include "FiberCmdHandlers.h"
#include "FiberDBAccess.h"
#include "FiberToClient.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"

namespace {

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

constexpr uint16_t kSelf = 9472;

// Polls every 10 ms, so 20000 means up to 2000 rounds. The condition is tested once more at the
// end, so one that comes true during the last sleep still counts. Time spent inside done() is not
// counted against the limit.
bool WaitFor(const std::function<bool()>& done, int ms) {
  for (int i = 0; i < ms / 10 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

// Two hex digits make one byte, so "4f4b" becomes "OK". A single digit left at the end is ignored,
// and a pair that does not start with a hex digit makes std::stoi throw.
std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// The NATS server and the client process are shared by the whole suite, while SetUp changes the
// database for each back end. The client's log therefore keeps growing from one test to the next.
class AlarmPush : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    s_nats.reset(new tolva_test::NatsServer(s_dir.Path()));
    ASSERT_TRUE(s_nats->Start());
    // The server must be running before its deploy file is written, and both this process and the
    // client take their configuration from that file.
    const std::string conf = s_nats->WriteDeployFile();
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));
    ASSERT_TRUE(InitProcessEnv(kSelf, nullptr, false, 0, nullptr, true));
    const std::string ready = s_dir.File("client.ready");
    s_client.reset(new tolva_test::ChildProcess());
    ASSERT_TRUE(
        s_client->Start({tolva_test::BinaryPath("tolva-launch"), "--name", "fiberclientpeer", "fiberclientpeer"},
                        {"APP_CONF_FILE=" + conf, "APP_ROOT=" + s_dir.Path(),
                         "FIBERCLIENTPEER_PROC=" + std::to_string(FIBER_CLIENT_PROC_TYPE),
                         "FIBERCLIENTPEER_LOG=" + s_dir.File("client.log"), "FIBERCLIENTPEER_READY=" + ready},
                        s_dir.File("client.out")));
    // The ready file is the client's sign that it is up. Waiting for it keeps a test from sending
    // notifications before there is a receiver.
    ASSERT_TRUE(WaitFor([&] { return tolva_test::FileExists(ready); }, 20000))
        << tolva_test::ReadFile(s_dir.File("client.out"));
  }
  static void TearDownTestSuite() {
    // The client may be missing if the set-up stopped at an earlier ASSERT. It is ended first,
    // while the server it is connected to still runs.
    if (s_client) {
      s_client->Signal(SIGTERM);
      s_client->Wait(10000);
      s_client.reset();
    }
    ZetoAppMgr::Destroy();
    s_nats.reset();
  }

  void SetUp() override {
    auto& b = tolva_test::DbBackend::Get(GetParam(), "InventoryDB");
    if (!b.SkipReason().empty()) {
      if (tolva_test::DbBackend::MustRun()) FAIL() << b.SkipReason();
      GTEST_SKIP() << b.SkipReason();
    }
    std::string deploy = tolva_test::ReadFile(b.DeployFile());
    // Puts the server's address in front of the first member of the back end's deploy file, so
    // that one file gives both the database and the message bus. The trailing comma relies on that
    // object having at least one member.
    deploy.replace(deploy.find('{'), 1, "{ \"nats\": { \"url\": \"" + s_nats->Url() + "\" }, ");
    const std::string path = s_dir.File("deploy-" + GetParam() + ".json");
    tolva_test::WriteFile(path, deploy);
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(path));
    ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
    dao::CSqlSession s("InventoryDB");
    dao::CExecResult r;
    // The test inserts ids 1 to 2500 on each run, so rows left in the table by an earlier one have
    // to go first.
    ASSERT_TRUE(
        s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, "delete from InventoryDB..tFiber", dao::no_param, r).IsOK());
  }

  // The bodies of a command the client has received so far.
  static std::vector<std::string> Received(unsigned long code) {
    std::vector<std::string> out;
    // Each log line is a command code, a space and the body in hex. The whole log is read again on
    // each call, so the result covers everything since the client started.
    for (const std::string& line : tolva_test::SplitLines(tolva_test::ReadFile(s_dir.File("client.log")))) {
      size_t sp = line.find(' ');
      if (sp != std::string::npos && line.substr(0, sp) == std::to_string(code))
        out.push_back(Unhex(line.substr(sp + 1)));
    }
    return out;
  }
  // The argument is the count taken before sending, which is also the index of the next body: with
  // 3 received so far, it waits for a fourth and returns got[3]. On a timeout it records a failure
  // and returns an empty string.
  static std::string WaitNext(unsigned long code, size_t before) {
    EXPECT_TRUE(WaitFor([&] { return Received(code).size() > before; }, 20000))
        << tolva_test::ReadFile(s_dir.File("client.out"));
    auto got = Received(code);
    return got.size() > before ? got[before] : std::string();
  }

  static tolva_test::TempDir s_dir;
  static std::unique_ptr<tolva_test::NatsServer> s_nats;
  static std::unique_ptr<tolva_test::ChildProcess> s_client;
};
tolva_test::TempDir AlarmPush::s_dir;
std::unique_ptr<tolva_test::NatsServer> AlarmPush::s_nats;
std::unique_ptr<tolva_test::ChildProcess> AlarmPush::s_client;

TEST_P(AlarmPush, FibresInNoticesOf1000) {
  std::list<TELinkweave> fibers;
  for (int id = 1; id <= 2500; ++id) {
    TELinkweave f;
    f.m_iFiberID = id;
    f.m_strName = "f" + std::to_string(id);
    f.m_strUniqueID = "u" + std::to_string(id);
    f.SetSrcPort(TNCPPortIndex(0, 0x300001, -1, 1, -1, static_cast<unsigned long>(id)));
    f.SetSnkPort(TNCPPortIndex(0, 0x300002, -1, 1, -1, static_cast<unsigned long>(id)));
    fibers.push_back(f);
  }
  ASSERT_EQ(0u, TNFiberDBAccess::CreateBatchFiber(fibers));
  // The handler picks the requested fibres from this cache and then reads them from the table, so
  // the same records have to be in both.
  ASSERT_EQ(0u, SDHDataManager::Instance()->LoadRecords(std::vector<TELinkweave>(fibers.begin(), fibers.end()), {}));
  asnfiber::AsnGetFiberAttrReq req;
  req.userID = 1;
  for (int id = 1; id <= 2500; ++id) *req.fiberIDList.Append() = id;
  *req.fiberIDList.Append() = 9999;  // not cached: left out
  const size_t before = Received(FIBER_CMD_ALARM_CHANGE_NOTIFY).size();
  OnGetFiberAlarmInfo(&req, nullptr, nullptr);
  std::vector<size_t> sizes;
  for (size_t i = 0; i < 3; ++i) {
    asnfiber::AsnFiberList list;
    ASSERT_NE(0, AsnDecode(list, WaitNext(FIBER_CMD_ALARM_CHANGE_NOTIFY, before + i)));
    sizes.push_back(list.Count());
  }
  // Sorted because the check does not depend on the order of arrival: 2500 fibres make two full
  // notices of 1000 and one of 500.
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ((std::vector<size_t>{500, 1000, 1000}), sizes);
  // Leaves time for a fourth notice to arrive, so that the count below would expose one sent for
  // the uncached id or for an empty remainder.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(before + 3, Received(FIBER_CMD_ALARM_CHANGE_NOTIFY).size());
  // The cache belongs to the process, not to the back end, so it is emptied before the next test.
  SDHDataManager::Instance()->LoadRecords({}, {});
}

INSTANTIATE_TEST_SUITE_P(Backends, AlarmPush, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
