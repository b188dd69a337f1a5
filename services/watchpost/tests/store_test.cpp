// The deployment store: application files in both layouts, their edge cases,
// the first load's waits for the host's list, and the command query.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <thread>

#include "DeploymentFactory.h"
#include "WatchpostTestEnv.h"
#include "ZetoClock.h"
#include "serviceinfo.h"

using namespace wptest;

namespace {

// Builds the text of one application file. procs is spliced in as raw JSON, so a caller can pass
// an array, an object or any other shape; name and sub go between quotes without escaping.
// App("New", "[]") gives {"AppName": "New", "SubSystem": "sys", "ProcessInfo": []}.
std::string App(const std::string& name, const std::string& procs, const std::string& sub = "sys") {
  return R"({"AppName": ")" + name + R"(", "SubSystem": ")" + sub + R"(", "ProcessInfo": )" + procs + "}";
}

// The store is one instance for the whole process and its folders come from environment variables,
// so both would carry over from test to test. The fixture empties the store before and after each
// test and puts the two variables back.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_saveRoot = Env("FILE_PUB_ROOT");
    m_saveApp = Env("APP_ROOT");
    DeploymentFactory::Instance()->ClearApps();
  }
  // Runs even when a failed ASSERT has returned from the test body, so a changed variable does not
  // reach the next test.
  void TearDown() override {
    Restore("FILE_PUB_ROOT", m_saveRoot);
    Restore("APP_ROOT", m_saveApp);
    DeploymentFactory::Instance()->ClearApps();
  }
  // The flag keeps an unset variable apart from one set to an empty text; Restore needs the
  // difference to choose between setenv and unsetenv.
  static std::pair<bool, std::string> Env(const char* n) {
    const char* v = std::getenv(n);
    return {v != nullptr, v != nullptr ? v : ""};
  }
  static void Restore(const char* n, const std::pair<bool, std::string>& v) {
    if (v.first)
      setenv(n, v.second.c_str(), 1);
    else
      unsetenv(n);
  }
  // Returns a copy that is complete before the shared lock is released, so the tests can read it
  // without holding AppLock().
  static std::map<std::string, AppDeployInfo> Snapshot() {
    DeploymentFactory* s = DeploymentFactory::Instance();
    std::shared_lock<std::shared_mutex> lock(s->AppLock());
    return s->Apps();
  }
  tolva_test::TempDir m_dir;
  std::pair<bool, std::string> m_saveRoot, m_saveApp;
};

TEST_F(StoreTest, ApplicationFilesAndTheirEdgeCases) {
  std::string pub = m_dir.Path() + "/pub";
  setenv("FILE_PUB_ROOT", pub.c_str(), 1);
  WriteFiles(pub + "/WardtowerService",
             {
                 {"Wardtower/AppA-1/app_info.json",
                  App("AppA", R"([{"ProcessType": "a", "ProcessID": "12ab", "ProcessHandle": "1"},
                                  {"ProcessType": "b", "ProcessID": 3006, "ProcessHandle": "abc"},
                                  {"ProcessType": "c", "ProcessID": "", "ProcessHandle": "7", "Extra": 1}])")},
                 // Same name, later path: ignored.
                 {"Wardtower/AppB-1/app_info.json", App("AppA", R"([{"ProcessID": "99"}])", "other")},
                 {"Wardtower/AppC-1/app_info.json", R"({"AppName": "AppC" /* no processes */})"},
                 {"Wardtower/AppD-1/app_info.json",
                  App("AppD", R"({"x": {"ProcessID": "5"}, "y": 1})")},  // an object of two members
                 {"Wardtower/AppE-1/old_app_info.json.bak", App("AppE", R"([{"ProcessID": "4000"}])")},
                 {"Wardtower/AppF-1/app_info.json", "not json"},
                 {"Wardtower/AppG-1/app_info.json", R"({"SubSystem": "s"})"},
                 {"Wardtower/AppH-1/app_info.json", R"({"AppName": ["array"]})"},
                 {"Wardtower/AppI-1/readme.txt", App("AppI", "[]")},
             });
  std::list<std::string> names;
  // The load as a whole succeeds although the files of AppF, AppG and AppH cannot be used: a bad
  // file costs only its own application.
  ASSERT_EQ(0u, DeploymentFactory::Instance()->InitDeployProcessInfo(names));
  auto apps = Snapshot();
  // The map yields its keys in order. AppB is absent because its file names AppA, and AppI because
  // readme.txt is no application file; AppE is present, so a file name that merely contains
  // app_info.json is enough.
  ASSERT_EQ((std::vector<std::string>{"AppA", "AppC", "AppD", "AppE"}), [&] {
    std::vector<std::string> v;
    for (auto& [n, a] : apps) v.push_back(n);
    return v;
  }());
  const auto& a = apps["AppA"];
  EXPECT_EQ("sys", a.SubSystem);
  ASSERT_EQ(3u, a.Processes.size());
  // The number is read from the leading digits: "12ab" gives 12. Status is 1 although the file has
  // no such member.
  auto it = a.Processes.begin();
  EXPECT_EQ("a", it->ProcessType);
  EXPECT_EQ(12, it->ProcessID);
  EXPECT_EQ(1, it->ProcessHandle);
  EXPECT_EQ(1, it->Status);
  // A JSON number is taken like a text, so 3006 stays 3006. A text without leading digits, "abc"
  // here or the empty ProcessID of the next entry, gives 0.
  ++it;
  EXPECT_EQ(3006, it->ProcessID);
  EXPECT_EQ(0, it->ProcessHandle);
  ++it;
  EXPECT_EQ(0, it->ProcessID);
  EXPECT_EQ(7, it->ProcessHandle);
  EXPECT_TRUE(apps["AppC"].Processes.empty());
  EXPECT_EQ("", apps["AppC"].SubSystem);
  // An object in place of the array gives one process for each of its members, all with default
  // values: the "5" inside x is not read.
  ASSERT_EQ(2u, apps["AppD"].Processes.size());
  for (const auto& p : apps["AppD"].Processes) {
    EXPECT_EQ("", p.ProcessType);
    EXPECT_EQ(0, p.ProcessID);
  }
  EXPECT_EQ(4000, apps["AppE"].Processes.front().ProcessID);
  // Every file's application name from its path, failed files included.
  EXPECT_EQ((std::list<std::string>{"AppA", "AppB", "AppC", "AppD", "AppE", "AppF", "AppG", "AppH"}), names);

  // One file at a time: the codes of the failures.
  struct Case {
    std::string file;
    uint32_t code;
  } cases[] = {
      {"Wardtower/AppF-1/app_info.json", WP_ERR_PARSE_FILE},
      {"Wardtower/AppG-1/app_info.json", WP_ERR_APP_NAME},
      {"Wardtower/AppH-1/app_info.json", WP_ERR_APP_NAME},
      {"Wardtower/none/app_info.json", WP_ERR_NO_PUB_FILE},
      {"Wardtower/AppB-1/app_info.json", 0},
  };
  // PareseAppFile reports each file's own result, which the full load above does not pass on.
  // AppB-1 gives 0 although its application name is already taken, so a duplicate counts as no
  // error.
  for (const auto& c : cases)
    EXPECT_EQ(c.code, DeploymentFactory::Instance()->PareseAppFile(pub + "/WardtowerService/" + c.file)) << c.file;
  EXPECT_EQ("sys", Snapshot()["AppA"].SubSystem);  // the duplicate changed nothing
}

// The name is the text before the first '-' of the folder right below Wardtower: Mon-2.1-3 gives
// Mon. A folder without '-' gives nothing, and neither does the two-letter ab, while the
// three-letter abc is accepted. The store's own key is the AppName inside the file, not this name.
TEST_F(StoreTest, AppNameFromPublicationPath) {
  struct Case {
    std::string path, name;
  } cases[] = {
      {"/p/Wardtower/abc-1/app_info.json", "abc"},
      {"/p/Wardtower/ab-1/app_info.json", ""},
      {"/p/Wardtower/abc/app_info.json", ""},
      {"/p/other/abc-1/app_info.json", ""},
      {"", ""},
      {"/x/Wardtower/Mon-2.1-3/app_info.json", "Mon"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.name, GetAppNameFromPubPath(c.path)) << c.path;
}

TEST_F(StoreTest, HostListLayoutAndReload) {
  // FILE_PUB_ROOT unset: the host's list of $APP_ROOT/var/pub.
  unsetenv("FILE_PUB_ROOT");
  setenv("APP_ROOT", m_dir.Path().c_str(), 1);
  // In this layout the application's own folder stands above Wardtower, where the FILE_PUB_ROOT
  // layout has WardtowerService.
  WriteFiles(m_dir.Path() + "/var/pub", {{"Mon/Wardtower/Mon-1/app_info.json", App("Mon", R"([{"ProcessID": "3006",
                                                    "ProcessHandle": "1", "ProcessType": "monitor"}])")}});
  std::list<std::string> names;
  ASSERT_EQ(0u, DeploymentFactory::Instance()->InitDeployProcessInfo(names));
  EXPECT_EQ(std::list<std::string>{"Mon"}, names);
  EXPECT_EQ(1u, Snapshot().count("Mon"));
  // A reload forgets what is gone and reads what is new.
  WriteFiles(m_dir.Path() + "/var/pub",
             {{"Mon/Wardtower/Mon-1/app_info.json", "{}"}, {"New/Wardtower/New-1/app_info.json", App("New", "[]")}});
  // Mon's file still exists but now holds "{}", so it has no AppName and the application drops out
  // just as if the file were gone.
  DeploymentFactory::Instance()->ReloadJsonFiles();
  auto apps = Snapshot();
  EXPECT_EQ(0u, apps.count("Mon"));
  EXPECT_EQ(1u, apps.count("New"));
}

// The folder exists but has no WardtowerService in it. No manual clock is installed, so waiting as
// for the host's list would take minutes of real time here.
TEST_F(StoreTest, EmptyPublicationDirectoryFailsAtOnce) {
  setenv("FILE_PUB_ROOT", m_dir.Path().c_str(), 1);
  std::list<std::string> names;
  EXPECT_EQ(WP_ERR_NO_PUB_FILE, DeploymentFactory::Instance()->InitDeployProcessInfo(names));
}

// Runs the first load against the host list while a manual clock is moved
// on a second at a time; returns the result and the seconds it waited.
std::pair<uint32_t, long> LoadWithManualClock(const std::function<void(long)>& atSecond) {
  // The clock is a local object that the loading thread uses through the global setting, so the
  // thread is joined and the setting reset before this function returns.
  zeto::ManualClock clock;
  zeto::SetClock(&clock);
  std::atomic<bool> done{false};
  uint32_t result = 0;
  std::thread t([&] {
    std::list<std::string> names;
    result = DeploymentFactory::Instance()->InitDeployProcessInfo(names);
    done = true;
  });
  long seconds = 0;
  while (!done && seconds < 2000) {
    // A moment of real time lets the loading thread reach its next wait before the clock moves.
    // Seconds that pass while it is not yet waiting are counted too, which is why the callers
    // check a range and not an exact number.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A load that ended during the sleep is not charged another second.
    if (done) break;
    // Called before the clock moves, so atSecond(s) acts when exactly s seconds have passed.
    atSecond(seconds);
    clock.Advance(std::chrono::seconds(1));
    ++seconds;
  }
  // result is a plain variable; the join makes the thread's write visible here.
  t.join();
  zeto::SetClock(nullptr);
  return {result, seconds};
}

TEST_F(StoreTest, FirstLoadWaitsElevenTimesSixtySecondsForTheHostList) {
  unsetenv("FILE_PUB_ROOT");
  setenv("APP_ROOT", m_dir.Path().c_str(), 1);  // no var/pub: the list is unavailable
  // Eleven waits of 60 s make 660; the upper bound of 720 rules out a twelfth.
  auto [rc, waited] = LoadWithManualClock([](long) {});
  EXPECT_EQ(WP_ERR_NO_PUB_FILE, rc);
  EXPECT_GE(waited, 11 * 60);
  EXPECT_LT(waited, 12 * 60);

  // The list appearing before the eleventh request ends the waiting there.
  const std::string dir = m_dir.Path();
  auto [rc2, waited2] = LoadWithManualClock([&](long s) {
    // Second 570 lies between the requests at 540 and 600. The one at 600, after ten waits, is the
    // first to see the folder, so the load ends from 600 on and before 660.
    if (s == 10 * 60 - 30) WriteFiles(dir + "/var/pub", {{"A/Wardtower/A1-1/app_info.json", App("A1", "[]")}});
  });
  EXPECT_EQ(0u, rc2);
  EXPECT_GE(waited2, 10 * 60);
  EXPECT_LT(waited2, 11 * 60);
}

TEST_F(StoreTest, AReloadEmptiesTheStoreAndRefillsItFileByFile) {
  setenv("FILE_PUB_ROOT", m_dir.Path().c_str(), 1);
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 20; ++i) {
    // Numbers from 100 to 119 have the same width, so the path order is also the numeric order and
    // entry i must be App(100 + i).
    const std::string name = "App" + std::to_string(100 + i);
    files.push_back({"Wardtower/" + name + "-1/app_info.json",
                     App(name, R"([{"ProcessType": "t", "ProcessID": "1", "ProcessHandle": "2"}])")});
  }
  WriteFiles(m_dir.Path() + "/WardtowerService", files);
  DeploymentFactory::Instance()->ReloadJsonFiles();
  std::atomic<bool> stop{false};
  std::atomic<int> queries{0};
  std::mutex seenMutex;
  std::set<unsigned long> seen;
  // Written by the reader thread alone and read after the join, so it needs no atomic.
  bool whole = true;
  std::thread reader([&] {
    while (!stop.load()) {
      asn_serviceinfo::AsnGetServiceInfoRsp rsp;
      DeploymentFactory::Instance()->QueryServiceInfo("", rsp);
      std::lock_guard<std::mutex> l(seenMutex);
      // A count of 0 is a valid answer too: a query can meet the store just after a reload has
      // emptied it.
      seen.insert(rsp.serviceInfoList.Count());
      // A partly filled store holds the first files of the path order, each whole.
      for (unsigned long i = 0; i < rsp.serviceInfoList.Count(); ++i)
        whole = whole && rsp.serviceInfoList[i]->appName.str() == "App" + std::to_string(100 + i) &&
                rsp.serviceInfoList[i]->processInfoList.Count() == 1u;
      ++queries;
    }
  });
  while (queries.load() < 200) DeploymentFactory::Instance()->ReloadJsonFiles();
  // The last reload has returned by now, so the store is full again for the final count of 20.
  stop = true;
  reader.join();
  EXPECT_TRUE(whole);
  std::lock_guard<std::mutex> l(seenMutex);
  // Smaller counts are expected from partly filled stores; more than 20 would mean that old and
  // new entries were mixed.
  for (unsigned long n : seen) EXPECT_LE(n, 20u);
  EXPECT_EQ(20u, Snapshot().size());
}

TEST_F(StoreTest, ServiceInformationQueryOfTheCommand) {
  setenv("FILE_PUB_ROOT", m_dir.Path().c_str(), 1);
  WriteFiles(m_dir.Path() + "/WardtowerService",
             {{"Wardtower/B-1/app_info.json", App("B", R"([{"ProcessType": "t", "ProcessID": "4000",
                                                            "ProcessHandle": "2"}])",
                                                  "sb")},
              {"Wardtower/A-1/app_info.json", App("A", "[]", "sa")}});
  DeploymentFactory::Instance()->ReloadJsonFiles();
  asn_serviceinfo::AsnGetServiceInfoRsp all;
  // An empty name asks for every application. The answer is in name order, not in the order the
  // files were written above.
  DeploymentFactory::Instance()->QueryServiceInfo("", all);
  EXPECT_EQ(0, static_cast<long long>(all.iResult));
  ASSERT_EQ(2u, all.serviceInfoList.Count());
  EXPECT_EQ("A", all.serviceInfoList[0]->appName.str());
  EXPECT_EQ("B", all.serviceInfoList[1]->appName.str());
  EXPECT_EQ("sb", all.serviceInfoList[1]->subSystem.str());
  ASSERT_EQ(1u, all.serviceInfoList[1]->processInfoList.Count());
  const auto* p = all.serviceInfoList[1]->processInfoList[0];
  EXPECT_EQ("t", p->processType.str());
  EXPECT_EQ(4000, static_cast<long long>(p->processID));
  EXPECT_EQ(2, static_cast<long long>(p->processHandle));
  EXPECT_EQ(1, static_cast<long long>(p->status));

  // An unknown name still gives one entry, a blank one, so only iResult tells it from a match. The
  // REST query differs: it puts -1 in iResult and 404 in the HTTP status.
  asn_serviceinfo::AsnGetServiceInfoRsp unknown;
  DeploymentFactory::Instance()->QueryServiceInfo("nope", unknown);
  EXPECT_EQ(404, static_cast<long long>(unknown.iResult));
  ASSERT_EQ(1u, unknown.serviceInfoList.Count());
  EXPECT_EQ("", unknown.serviceInfoList[0]->appName.str());
  EXPECT_EQ(0u, unknown.serviceInfoList[0]->processInfoList.Count());
}

}  // namespace
