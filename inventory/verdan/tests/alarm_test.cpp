// The alarm synchronisation of the server against two stand-in alarm rule
// processes (types 3022 and 178) on a private NATS server.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "SysConfReader.h"
#include "TEVerdanProxy.h"
#include "NEP.h"
#include "TNVerdanIf.h"
#include "VerdanDebug.h"
#include "VerdanFacts.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "asnkolnadalarm.h"

namespace {

struct Rule {
  tolva_test::ChildProcess child;
  bool Start(const tolva_test::TempDir& dir, const std::string& deploy, int proc, int tm, const std::string& table) {
    const std::string name = std::to_string(proc);
    const std::string ready = dir.File(name + ".ready");
    tolva_test::WriteFile(dir.File(name + ".json"), table);
    // The directory is shared by the whole suite and the name depends only on the process number,
    // so a marker from an earlier test would end the wait below before the new child is up. A
    // missing file is fine here.
    std::remove(ready.c_str());
    if (!child.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "almrule" + name, "simalmrule"},
                     {"APP_CONF_FILE=" + deploy, "APP_ROOT=" + dir.Path(), "ALMRULE_PROC=" + name,
                      "ALMRULE_TM=" + std::to_string(tm), "ALMRULE_TABLE=" + dir.File(name + ".json"),
                      "ALMRULE_READY=" + ready, "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                     dir.File(name + ".log")))
      return false;
    // Up to 400 waits of 25 ms, about 10 s; a child that has exited ends the wait at once.
    for (int i = 0; i < 400 && !tolva_test::FileExists(ready); ++i) {
      if (!child.Running()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // Tells a marker that appeared from a wait that ran out.
    return tolva_test::FileExists(ready);
  }
  // Asks for a normal end first and kills only when Wait returns a negative value.
  ~Rule() {
    child.Signal(SIGTERM);
    if (child.Wait(10000) < 0) child.Kill();
  }
};

// The NATS server, its directory and the process environment are set up once and shared by the
// tests; the rule processes belong to each test.
class Alarm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = new tolva_test::TempDir();
    s_nats = new tolva_test::NatsServer(s_dir->Path());
    ASSERT_TRUE(s_nats->Start());
    // The children get this same file as APP_CONF_FILE, which is how they reach the private
    // server.
    s_deploy = s_nats->WriteDeployFile();
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(s_deploy));
    ASSERT_TRUE(InitProcessEnv(3010, nullptr, false, 0, nullptr, true));
  }
  static void TearDownTestSuite() {
    // The server was given the directory's path, so it goes before the directory.
    delete s_nats;
    delete s_dir;
  }
  static asnkolnadalarm::AsnSynNEAlmReq Req() {
    asnkolnadalarm::AsnSynNEAlmReq q;
    q.userID = 1;
    // The tests' tables never mention 5, so it shows what happens to an object neither process
    // knows.
    for (int id : {1, 2, 3, 4, 5, 6}) *q.objList.Append() = id;
    return q;
  }
  static std::vector<long long> Ids(const asnkolnadalarm::AsnSynNEAlmRetList& l) {
    std::vector<long long> out;
    for (const auto& e : l) out.push_back(e.neID.Value());
    return out;
  }
  static tolva_test::TempDir* s_dir;
  static tolva_test::NatsServer* s_nats;
  static std::string s_deploy;
};
tolva_test::TempDir* Alarm::s_dir = nullptr;
tolva_test::NatsServer* Alarm::s_nats = nullptr;
std::string Alarm::s_deploy;

TEST_F(Alarm, AnswersOfBothProcessesInOrder) {
  Rule a, b;
  ASSERT_TRUE(a.Start(*s_dir, s_deploy, 3022, 22, R"({"nes": {"2": 0, "4": 7}})"));
  ASSERT_TRUE(b.Start(*s_dir, s_deploy, 178, 1, R"({"nes": {"1": 0, "3": 0, "6": 9}})"));
  asnkolnadalarm::AsnSynNEAlmRetList list;
  TEVerdanProxyImpl proxy;
  const asnkolnadalarm::AsnSynNEAlmReq q = Req();
  ASSERT_EQ(0u, proxy.SendAlarmReqToRleProcEM(&q, &list));
  // Grouped by process, not in request order: 2 and 4 from 3022, then 1, 3 and 6 from 178. 5 is in
  // neither table and gets no entry.
  EXPECT_EQ((std::vector<long long>{2, 4, 1, 3, 6}), Ids(list));
  // Index 1 is element 4, whose table value 7 comes back as its code and makes it unsuccessful.
  EXPECT_EQ(7, list.At(1)->retStru->retCode.get()->Value());
  EXPECT_FALSE(list.At(1)->retStru->isSuccess);

  // The module's interface does the same.
  NSTN_verdan::TNVerdanImpl impl;
  asnkolnadalarm::AsnSynNEAlmRetList again;
  ASSERT_EQ(0u, impl.syncOSSAlarm(q, again));
  EXPECT_EQ(5u, again.Count());
}

TEST_F(Alarm, AFailingAnswerIsReturnedTheOtherKept) {
  Rule a, b;
  ASSERT_TRUE(a.Start(*s_dir, s_deploy, 3022, 22, R"({"error": 5, "nes": {"2": 0}})"));
  ASSERT_TRUE(b.Start(*s_dir, s_deploy, 178, 1, R"({"nes": {"6": 0}})"));
  asnkolnadalarm::AsnSynNEAlmRetList list;
  const asnkolnadalarm::AsnSynNEAlmReq q = Req();
  // 3022's error 5 becomes the return value and its element 2 is not listed, yet the answer of 178
  // is still merged.
  EXPECT_EQ(5u, TEVerdanProxyImpl().NotifyQeuryAlarmOfVerdan(&q, &list));
  EXPECT_EQ((std::vector<long long>{6}), Ids(list));
}

TEST_F(Alarm, ManagedNeCountFromTheCentre) {
  std::vector<std::string> lines;
  // Static, so the lambda can reach the vector without a capture.
  static std::vector<std::string>* seen = &lines;
  verdan::SetLineObserver([](const std::string& l) { seen->push_back(l); });
  NEP::SetQueryTimeout(2);
  // No centre: an empty text and one line with the code.
  EXPECT_EQ("", GetManagedNECount());
  // Fatal, because the next check indexes the first line.
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(0u, lines[0].find("GetAllNEMgrInfo failed,errorcode is:"));

  tolva_test::WriteFile(s_dir->File("mc.json"),
                        R"({"devices": [{"devId": 0, "neType": 1, "managers": [{"procId": 2301, "handle": 1}]},
                                        {"devId": 7, "neType": 1, "managers": [{"procId": 2301, "handle": 1}]},
                                        {"devId": 0, "neType": 2, "managers": [{"procId": 2302, "handle": 1}]},
                                        {"devId": 12, "neType": 1, "managers": [{"procId": 2301, "handle": 1}]}]})");
  tolva_test::ChildProcess mc;
  const std::string ready = s_dir->File("mc.ready");
  ASSERT_TRUE(mc.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "mc", "simmc"},
                       {"APP_CONF_FILE=" + s_deploy, "APP_ROOT=" + s_dir->Path(), "SIMMC_TABLES=" + s_dir->File("mc.json"),
                        "SIMMC_READY=" + ready, "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                       s_dir->File("mc.log")));
  for (int i = 0; i < 400 && !tolva_test::FileExists(ready); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_TRUE(tolva_test::FileExists(ready));
  // Four devices are listed, but the two with devId 0 are not counted, which leaves 7 and 12.
  EXPECT_EQ("2", GetManagedNECount());
  // The centre keeps running, so 0 shows that the count is queried anew on each call. An empty
  // table gives "0", while a failed query gives an empty text.
  tolva_test::WriteFile(s_dir->File("mc.json"), R"({"devices": []})");
  EXPECT_EQ("0", GetManagedNECount());
  // Later lines would otherwise still be appended to this test's local vector.
  verdan::SetLineObserver(nullptr);
  mc.Signal(SIGTERM);
  if (mc.Wait(10000) < 0) mc.Kill();
}

}  // namespace
