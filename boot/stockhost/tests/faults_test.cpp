// The inventory process as installed, under site creations through
// tolva-call, while its database server restarts or its disk fills.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PgAdmin.h"
#include "SmallVolume.h"
#include "StockhostInstall.h"
#include "TestSupport.h"

namespace {

using stockhost_test::Contents;
using tolva_test::WaitFor;

class StockhostDbRestart : public stockhost_test::StockhostInstall {
 protected:
  // The install on `pg` (started here), its tables made, and a planner's
  // token file.
  void OnOwnPostgres(tolva_test::PrivatePostgres& pg, std::string& token) {
    ::mkdir(m_dir.File("pg").c_str(), 0755);
    ::chmod(m_dir.Path().c_str(), 0755);  // the server's user passes through
    std::string error;
    ASSERT_TRUE(pg.Start(&error)) << error;
    tolva_test::WriteFile(m_conf, R"({ "dataDir": ")" + m_root +
                                      R"(var/db", "defaultDatabase": "MCDB", "databases": { "*": [ )" +
                                      pg.DeployEntry() + R"( ] }, "nats": { "url": ")" + m_nats->Url() +
                                      R"(" }, "web": { "bind": "127.0.0.1", "port": 0 } })");
    MakeTables(false);
    if (HasFatalFailure()) return;
    std::string why;
    token = UserTokenFile("planner", {{"-1", "-1", "-1", "-1"}}, {}, why);
    ASSERT_FALSE(token.empty()) << why;
  }
};

// On a PostgreSQL cluster of the test's own, stopped and started again under
// a flow of creations: calls meanwhile end with their error (never a
// success, none hangs), the process stays up, says once that the database is
// away and once that it answers again, and serves again within a bounded
// wait; every site reported created is there.
TEST_P(StockhostDbRestart, ServesAgainAfterTheDatabaseRestarts) {
  tolva_test::PrivatePostgres pg(m_dir.File("pg"));
  std::string token, error;
  OnOwnPostgres(pg, token);
  if (HasFatalFailure()) return;
  const std::string out = m_dir.File("stockhost.out");
  tolva_test::ChildProcess p;
  ASSERT_TRUE(StartStockhost(p, out)) << Contents(out);

  // Site creations one after another, each call's outcome kept.
  using Clock = std::chrono::steady_clock;
  struct Outcome {
    Clock::time_point began;
    std::string site;
    int status;
    bool created;
    std::string output;
  };
  std::mutex lock;
  std::vector<Outcome> outcomes;
  std::atomic<bool> stop{false};
  std::thread flow([&] {
    for (int n = 0; !stop && n < 100000; ++n) {
      Outcome o{Clock::now(), "Site " + std::to_string(n), -1, false, {}};
      o.status = tolva_test::RunToEnd(
          tolva_test::TokenFileCall(token, {"--timeout", "10", "3023", "11534643", "AsnInventorySiteNewReq",
                                            R"({"iUserID": 1, "oInventorySiteLst": [{"strSiteName": ")" + o.site +
                                                R"(", "strCity": "Lyon"}]})",
                                            "AsnInventorySiteNewRsp"}),
          CallEnv(), m_dir.File("call-" + std::to_string(n) + ".out"), 60000, o.output);
      // Created: the command answered, and its result is 0.
      o.created = o.status == 0 && o.output.find("\"errorCode\" : 0") != std::string::npos &&
                  o.output.find("\"result\" : 0") != std::string::npos;
      std::lock_guard<std::mutex> hold(lock);
      outcomes.push_back(std::move(o));
    }
  });
  auto since = [&](Clock::time_point t) {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<Outcome> v;
    for (const auto& o : outcomes)
      if (o.began >= t) v.push_back(o);
    return v;
  };
  auto created = [&](Clock::time_point t) {
    size_t n = 0;
    for (const auto& o : since(t)) n += o.created ? 1 : 0;
    return n;
  };
  const auto begun = Clock::now();
  EXPECT_TRUE(WaitFor([&] { return created(begun) >= 5; }, 60000, 50)) << Contents(out);

  ASSERT_TRUE(pg.Stop("fast", &error)) << error;
  const auto down = Clock::now();
  EXPECT_TRUE(WaitFor([&] { return since(down).size() >= 20; }, 240000, 50)) << "calls hang while the database is away";
  for (const auto& o : since(down))
    EXPECT_FALSE(o.created) << o.site << " reported created while the database was away: " << o.output;
  EXPECT_TRUE(p.Running()) << Contents(out);

  ASSERT_TRUE(pg.Start(&error)) << error;
  const auto up = Clock::now();
  EXPECT_TRUE(WaitFor([&] { return created(up) >= 1; }, 30000, 50))
      << "no site created 30 s after the database came back\n"
      << (since(up).empty() ? std::string() : since(up).back().output) << Contents(out);
  const auto served = Clock::now();
  EXPECT_TRUE(WaitFor([&] { return created(served) >= 3; }, 60000, 50));
  stop = true;
  flow.join();
  EXPECT_TRUE(p.Running()) << Contents(out);

  // Every site reported created reads back.
  std::vector<std::string> sites;
  for (const auto& o : since(begun))
    if (o.created) sites.push_back(o.site);
  for (const auto& s : sites) {
    std::string o;
    ASSERT_EQ(
        0,
        Call(
            token,
            {"3023", "11534646", "AsnInventorySiteQueryReq",
             R"({"iUserID": 1, "oAsnFilterCondlst": [{"strField": "strSiteName", "iOper": 2, "plstValue": [{"strIVal": ")" +
                 s + R"("}]}]})",
             "AsnInventorySiteQueryRsp"},
            o))
        << o;
    EXPECT_NE(o.find("\"strSiteName\" : \"" + s + "\""), std::string::npos) << s << "\n" << o;
  }

  // The log says the database went away once and came back once.
  const std::string said = Contents(out);
  size_t awayLines = 0, warnings = 0;
  for (const std::string& l : tolva_test::SplitLines(said)) {
    awayLines += l.find("sessions fail until it answers") != std::string::npos ? 1 : 0;
    warnings += l.find(" WARN  dao: ") != std::string::npos || l.find("cannot reach") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(awayLines, 1u) << said.substr(0, 4000);
  // A few connections found lost, the server away, the server back: not a
  // line per call.
  EXPECT_LE(warnings, 8u) << warnings << " warnings of the data access and its callers for " << since(down).size()
                          << " calls while the database was away and after";
  EXPECT_NE(said.find("answers again"), std::string::npos) << said.substr(0, 4000);
  p.Signal(SIGTERM);
  EXPECT_EQ(255, p.Wait(10000)) << Contents(out);
}

// Started while its database server is down, the process does not wait for
// it: start-up stops at the database step and the process ends with status
// 255, never serving.
TEST_P(StockhostDbRestart, EndsWhenTheDatabaseIsDownAtStart) {
  tolva_test::PrivatePostgres pg(m_dir.File("pg"));
  std::string token, error;
  OnOwnPostgres(pg, token);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(pg.Stop("fast", &error)) << error;

  const std::string out = m_dir.File("stockhost.out");
  tolva_test::ChildProcess p;
  ASSERT_TRUE(StartNeManagement()) << Contents(m_dir.File("nemgmt.out"));
  ASSERT_TRUE(p.Start({tolva_test::BinaryPath("tolva-launch"), "stockhost"}, Env(), out));
  EXPECT_EQ(255, p.Wait(120000)) << Contents(out);
  EXPECT_EQ(std::string::npos, Contents(out).find("s for the database")) << Contents(out);
  EXPECT_EQ(std::string::npos, Contents(out).find("process 3023 running")) << Contents(out);
}

INSTANTIATE_TEST_SUITE_P(Backends, StockhostDbRestart, ::testing::Values("postgresql"));

class StockhostFullDisk : public stockhost_test::StockhostInstall {
 protected:
  // A site created through tolva-call: whether it was reported created.
  bool Create(const std::string& token, const std::string& site, std::string& output) {
    return Call(token,
                {"--timeout", "10", "3023", "11534643", "AsnInventorySiteNewReq",
                 R"({"iUserID": 1, "oInventorySiteLst": [{"strSiteName": ")" + site + R"(", "strCity": "Lyon"}]})",
                 "AsnInventorySiteNewRsp"},
                output) == 0 &&
           output.find("\"result\" : 0") != std::string::npos;
  }
  // Whether the site reads back.
  bool Found(const std::string& token, const std::string& site, std::string& output) {
    return Call(
               token,
               {"--timeout", "10", "3023", "11534646", "AsnInventorySiteQueryReq",
                R"({"iUserID": 1, "oAsnFilterCondlst": [{"strField": "strSiteName", "iOper": 2, "plstValue": [{"strIVal": ")" +
                    site + R"("}]}]})",
                "AsnInventorySiteQueryRsp"},
               output) == 0 &&
           output.find("\"strSiteName\" : \"" + site + "\"") != std::string::npos;
  }
};

// Its SQLite databases and its logs on a small volume that fills: creations
// answer their error, reads are still answered, the process stays up; once
// space returns, creations succeed, none made on the full volume was half
// kept, and the log says how many lines it dropped.
TEST_P(StockhostFullDisk, KeepsServingOnAFullVolume) {
  // Over the install's var folder, which holds both.
  tolva_test::SmallVolume volume(m_root + "var", "64m");
  if (!volume.Mounted()) GTEST_SKIP() << volume.Why();
  for (const char* d : {"var/db", "var/log", "var/run"}) ASSERT_EQ(0, ::mkdir((m_root + d).c_str(), 0755)) << d;
  MakeTables(false);
  if (HasFatalFailure()) return;
  std::string why;
  const std::string token = UserTokenFile("planner", {{"-1", "-1", "-1", "-1"}}, {}, why);
  ASSERT_FALSE(token.empty()) << why;
  const std::string out = m_root + "var/log/stockhost.out";
  tolva_test::ChildProcess p;
  ASSERT_TRUE(StartStockhost(p, out)) << Contents(out);
  std::string o;
  ASSERT_TRUE(Create(token, "Before", o)) << o;

  ASSERT_TRUE(volume.Fill(m_root + "var/filler"));
  // Enough failures that their log lines fill the last page of the log too.
  constexpr int kOnFull = 30;
  for (int n = 0; n < kOnFull; ++n) {
    EXPECT_FALSE(Create(token, "Full " + std::to_string(n), o)) << "created on a full volume: " << o;
    EXPECT_NE(o.find("\"errorCode\""), std::string::npos) << "no answer on a full volume: " << o;
  }
  EXPECT_TRUE(Found(token, "Before", o)) << o;
  EXPECT_TRUE(p.Running());

  ASSERT_EQ(0, ::unlink((m_root + "var/filler").c_str()));
  EXPECT_TRUE(WaitFor([&] { return Create(token, "After", o); }, 30000, 100)) << o;
  EXPECT_TRUE(Found(token, "After", o)) << o;
  for (int n = 0; n < kOnFull; n += 7) EXPECT_FALSE(Found(token, "Full " + std::to_string(n), o)) << o;
  EXPECT_TRUE(p.Running());
  p.Signal(SIGTERM);
  EXPECT_EQ(255, p.Wait(10000)) << Contents(out);
  const std::string said = Contents(out);
  EXPECT_NE(said.find(" log lines dropped since "), std::string::npos) << said.substr(0, 6000);
}

INSTANTIATE_TEST_SUITE_P(Backends, StockhostFullDisk, ::testing::Values("sqlite"));

}  // namespace
