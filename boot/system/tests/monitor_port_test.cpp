// scripts/run on a fresh prefix, and another local program on the service
// monitor's web port while the monitor restarts: the monitor fails each
// start there (status 4) until the supervisor gives it up; meanwhile the
// supervisor announces no monitor online and nothing reaches that port.
// Once the program has left the port, the supervisor starts the monitor
// again by itself; it comes online and serves its view.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <regex>
#include <string>

#include "FakeNats.h"
#include "MonitorView.h"
#include "SystemRun.h"

namespace {

using system_test::Has;
using system_test::kProcesses;
using system_test::Process;
using system_test::WaitFor;

class MonitorPort : public system_test::RunTest {};

TEST_P(MonitorPort, AMonitorWhosePortIsHeldIsNotOnlineAndComesBackOnceItIsFree) {
  Start();
  if (HasFatalFailure()) return;
  WaitRunning();
  if (HasFatalFailure()) return;
  const std::string token = system_test::Contents(MakeUser("viewer", {}));
  // The announcements of the start are all made before the monitor goes.
  for (const Process& p : kProcesses) {
    const std::regex online(std::string(p.boot) + " \\(process " + std::to_string(p.number) + "/[0-9]+\\) is online");
    ASSERT_TRUE(WaitFor([&] { return std::regex_search(RunOutput(), online); }, 60000)) << p.boot << "\n"
                                                                                          << RunOutput();
  }
  const Process monitor{"wardtower", 3006};
  const int port = m_ports["wardtower"];
  const int pid = PidOf("wardtower");
  ASSERT_GT(pid, 0);
  const size_t from = RunOutput().size();
  auto since = [&] {
    const std::string out = RunOutput();
    return out.size() > from ? out.substr(from) : std::string();
  };

  // The other program takes the port as soon as the monitor has left it
  // (before the supervisor's first restart, a second later). It greets each
  // connection with a line no HTTP client takes for an answer and keeps
  // what each connection sent.
  ASSERT_EQ(0, ::kill(pid, SIGKILL));
  std::unique_ptr<tolva_test::FakeNats> holder;
  ASSERT_TRUE(WaitFor(
      [&] {
        holder = std::make_unique<tolva_test::FakeNats>(tolva_test::FakeNats::Options{port, false, "", "", {}});
        return holder->Listening();
      },
      5000));
  ASSERT_TRUE(WaitFor([&] { return Has(since(), "giving up on wardtower (process 3006/"); }, 120000))
      << since() << system_test::Contents(m_prefix + "/var/log/wardtower-3006-0.log");
  EXPECT_TRUE(Has(Log(monitor), "cannot listen on 127.0.0.1:" + std::to_string(port) + ": Address already in use"))
      << Log(monitor);
  holder->Stop();
  const std::string held = since();
  EXPECT_FALSE(std::regex_search(held, std::regex("wardtower \\(process 3006/[0-9]+\\) is online"))) << held;
  EXPECT_EQ(0u, holder->Connections()) << held;
  for (const std::string& r : holder->Received()) ADD_FAILURE() << "sent to the held port: " << r;
  holder.reset();

  // The port free: the monitor is started again, online, and serves.
  std::smatch m;
  const std::regex online("wardtower \\(process 3006/([0-9]+)\\) is online; App_Online_Broadcast published");
  std::string after;
  ASSERT_TRUE(WaitFor(
      [&] {
        after = since().substr(held.size());
        return std::regex_search(after, m, online);
      },
      90000))
      << after << Diagnosis();
  const int handle = std::stoi(m[1]);
  EXPECT_TRUE(Has(after, "wardtower (process 3006/0): port " + std::to_string(port) + " is free again")) << after;
  std::map<std::string, std::pair<int, int>> view;
  EXPECT_TRUE(WaitFor(
      [&] {
        view = system_test::MonitorView(*this, token);
        return view.count("wardtower") != 0 && view["wardtower"] == std::make_pair(3006, handle);
      },
      20000))
      << after;
  Stop();
}

INSTANTIATE_TEST_SUITE_P(Backends, MonitorPort, ::testing::Values("sqlite"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
