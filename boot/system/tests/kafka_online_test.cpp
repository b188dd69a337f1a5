// scripts/run's Kafka broker stand-in and the processes' online view, on
// each back end: a foreign NE published on the inventory-union topic with
// `tolva-sim-kafka publish` (the shipped sample messages) is added to the
// foreign-NE table, changed and deleted, as the foreign-NE module's NE
// query answers a user; the service monitor's services query lists every
// process of the run with the handle it holds, and a process killed goes
// offline there and comes back online with its new handle once the
// supervisor has restarted it.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "MonitorView.h"
#include "SystemRun.h"

namespace {

using system_test::Contents;
using system_test::Has;
using system_test::kProcesses;
using system_test::Process;
using system_test::WaitFor;

const char* const kTopic = "InvUnionInterfaceService_mes";
const char* const kForeignNe = "16777301";

class KafkaOnline : public system_test::RunTest {
 protected:
  // The supervisor's state table of an application: pid and handle.
  std::pair<int, int> Supervised(const std::string& app) const {
    for (const std::string& line : tolva_test::SplitLines(Contents(m_prefix + "/var/run/tolva-supervise.state"))) {
      std::istringstream in(line);
      std::string name, state;
      int number = 0, handle = 0, pid = 0;
      if (in >> name >> number >> handle >> pid >> state && name == app && state == "running") return {pid, handle};
    }
    return {0, 0};
  }

  // The foreign-NE module's NE list (id, name, address of each foreign NE),
  // as the user's token asks it.
  std::string ForeignNes(const std::string& tokenFile) {
    return Ask(tokenFile, {"--tm", "10", "3022", "11534343", "q_nedeployment::QAsnQueryNEListReq", "{}",
                           "q_nedeployment::QAsnQueryNEListRsp"});
  }
};

TEST_P(KafkaOnline, ForeignNesFromTheBrokerAndProcessesOnlineWithTheirHandles) {
  Start();
  if (HasFatalFailure()) return;
  WaitRunning();
  if (HasFatalFailure()) return;
  // A user who manages the foreign NE the broker will publish: the NE list
  // shows a user only the NEs the user manages.
  const std::string tokenFile = MakeUser("watcher", {{"add-device", "watcher", kForeignNe}});
  const std::string token = Contents(tokenFile);

  // The broker stand-in: started, its address the run's Kafka setting, in
  // the table with its port.
  std::string brokers = Contents(m_prefix + "/var/run/standins/kafka.ready");
  brokers = brokers.substr(0, brokers.find('\n'));
  ASSERT_EQ(0u, brokers.rfind("127.0.0.1:", 0)) << RunOutput();
  EXPECT_TRUE(Has(RunOutput(), "started Kafka broker stand-in")) << RunOutput();
  EXPECT_TRUE(Has(Contents(m_prefix + "/var/run/tolva-deploy.json"), "\"bootstrap.servers\": \"" + brokers + "\""))
      << Contents(m_prefix + "/var/run/tolva-deploy.json");
  EXPECT_TRUE(std::regex_search(RunOutput(), std::regex("\n-  +Kafka broker +tolva-sim-kafka +" +
                                                        brokers.substr(brokers.rfind(':') + 1) + " ")))
      << RunOutput();

  // Every process online in the service monitor's view with the handle it
  // holds (the supervisor's table), and the online event went out.
  auto allOnline = [&](std::string& why) {
    const auto view = system_test::MonitorView(*this, token);
    for (const Process& p : kProcesses) {
      const auto [pid, held] = Supervised(p.boot);
      const auto it = view.find(p.boot);
      if (it == view.end() || it->second.first != p.number || held == 0 || it->second.second != held) {
        why = std::string(p.boot) + ": shown " + (it == view.end() ? "nothing" : std::to_string(it->second.second)) +
              ", holds " + std::to_string(held) + " (pid " + std::to_string(pid) + ")";
        return false;
      }
    }
    return true;
  };
  std::string why;
  ASSERT_TRUE(WaitFor([&] { return allOnline(why); }, 60000)) << why << "\n" << RunOutput();
  for (const Process& p : kProcesses) {
    const int held = Supervised(p.boot).second;
    EXPECT_TRUE(Has(Log(p), "process " + std::to_string(p.number) + " registered as handle " + std::to_string(held)))
        << p.boot << " " << held << "\n"
        << Log(p);
    // The event follows the view (the supervisor waits for the view first).
    const std::string online = std::string(p.boot) + " (process " + std::to_string(p.number) + "/" +
                               std::to_string(held) + ") is online; App_Online_Broadcast published";
    EXPECT_TRUE(WaitFor([&] { return Has(RunOutput(), online); }, 20000)) << online << "\n" << RunOutput();
  }

  // A foreign NE published on the inventory-union topic: added, changed,
  // deleted, as the foreign-NE module answers. First its start-up run, which
  // keeps only the foreign NEs the resource service holds (none here): its
  // update pass, the last to touch the table, has counted the rows.
  const Process kolna{"hearth", 3022};
  ASSERT_TRUE(WaitFor([&] { return Has(DevelopLogs(kolna), "[UpdateDevFromEAMDB] total dev num in tbl "); }, 240000))
      << DevelopLogs(kolna);
  auto publish = [&](const std::string& sample) {
    std::string out;
    EXPECT_EQ(0, Tool({m_build + "/bin/tolva-sim-kafka", "publish", "--brokers", brokers, "--topic", kTopic, "--file",
                       m_prefix + "/etc/sample/" + sample},
                      out))
        << out;
  };
  struct Step {
    const char* sample;
    std::vector<std::string> present, absent;
  };
  const std::vector<Step> steps = {
      {"foreign-ne-add.json",
       {"\"neID\" : " + std::string(kForeignNe), "\"neName\" : \"Foreign-Edge-1\"", "\"neAddr\" : \"10.20.0.1\""},
       {}},
      {"foreign-ne-update.json", {"\"neName\" : \"Foreign-Edge-1-renamed\"", "\"neAddr\" : \"10.20.0.2\""},
       {"10.20.0.1"}},
      {"foreign-ne-del.json", {"\"errCode\" : 0", "\"nelist\" : []"}, {"\"neID\" : " + std::string(kForeignNe)}},
  };
  for (const Step& s : steps) {
    publish(s.sample);
    std::string answer;
    EXPECT_TRUE(WaitFor(
        [&] {
          answer = ForeignNes(tokenFile);
          if (answer.rfind("0 ", 0) != 0) return false;
          for (const std::string& want : s.present)
            if (!Has(answer, want)) return false;
          for (const std::string& gone : s.absent)
            if (Has(answer, gone)) return false;
          return true;
        },
        60000))
        << s.sample << "\n"
        << answer << "\n"
        << Log(kolna);
  }

  // The clock view killed: offline in the view once it has ended, online
  // again with the handle of its new instance after the restart; the
  // service monitor took the online event.
  const Process clock{"dialpane", 3088};
  const auto [oldPid, oldHandle] = Supervised(clock.boot);
  ASSERT_GT(oldPid, 0);
  ASSERT_EQ(0, kill(oldPid, SIGKILL));
  bool offline = false;
  for (int i = 0; i < 600 && !offline; ++i) {  // up to about a minute, looked at without pause
    const auto view = system_test::MonitorView(*this, token);
    offline = view.count(clock.boot) != 0 && view.at(clock.boot).second == 0;
  }
  EXPECT_TRUE(offline) << RunOutput();
  std::pair<int, int> now;
  ASSERT_TRUE(WaitFor(
      [&] {
        now = Supervised(clock.boot);
        const auto view = system_test::MonitorView(*this, token);
        return now.first > 0 && now.first != oldPid && now.second != 0 && view.count(clock.boot) != 0 &&
               view.at(clock.boot).second == now.second;
      },
      60000))
      << RunOutput();
  EXPECT_TRUE(Has(RunOutput(), "dialpane (process 3088) is offline")) << RunOutput();
  EXPECT_TRUE(WaitFor(
      [&] {
        return Has(RunOutput(), "dialpane (process 3088/" + std::to_string(now.second) +
                                    ") is online; App_Online_Broadcast published");
      },
      20000))
      << RunOutput();
  const Process monitor{"wardtower", 3006};
  EXPECT_TRUE(WaitFor(
      [&] { return Has(DevelopLogs(monitor) + Log(monitor), "3088:" + std::to_string(now.second) + ":dialpane-0-0"); },
      20000))
      << "old handle " << oldHandle;
}

INSTANTIATE_TEST_SUITE_P(Backends, KafkaOnline, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
