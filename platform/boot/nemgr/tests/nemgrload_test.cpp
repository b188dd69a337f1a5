// The NE-manager process 4025 under 1,000 GNEs of the Qx NE simulator with
// 4 NEs behind each, all from its network file: an operator holding the Qx
// command's right who manages the 4,000 NEs logs in to each of them and
// then sends each one command, 32 at a time; every one is answered with
// what the simulator's GNE answers, the process reports every NE logged in
// and still serves. Its RSS, threads and open descriptors after the load
// are printed.
#include "NemgrLoad.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>

namespace {

using namespace nemgr_load;

constexpr int kClients = 32;

TEST(NemgrLoad, ThousandGnesWithFourNesEachAnswerEveryNe) {
  // The process raises its open-file limit to the hard one it inherits.
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  if (lim.rlim_max < rlim_t(2 * kGnes)) GTEST_SKIP() << "open-file hard limit " << lim.rlim_max << " is too low";
  Install inst;
  const std::string why = inst.Start();
  ASSERT_EQ("", why) << inst.ProcessOutput();
  const Figures idle = FiguresOf(inst.Pid());
  ASSERT_EQ("", inst.Join());

  // A login to every NE: each answered by its NE, result word 0.
  const Round login = inst.Everyone(kLogin, "61646d696e3a", kClients, [](int, const Answer& a) {
    return a.error == 0 && a.result == 0 && a.neResult == 0;
  });
  EXPECT_EQ(kNes, login.answered) << ::testing::PrintToString(login.failures);

  // One command to each: the word and data of its GNE's answer.
  const Round query = inst.Everyone(kQuery, "", kClients, [](int ne, const Answer& a) {
    return a.error == 0 && a.result == 0 && a.neResult == kQueryResult && a.data == QueryData(ne / kNesPerGne);
  });
  EXPECT_EQ(kNes, query.answered) << ::testing::PrintToString(query.failures);
  // Each reached its own NE (the simulator logs every command it decoded).
  EXPECT_EQ(size_t(kNes),
            inst.Simulator().LogCount("\"code\": " + std::to_string(kQuery) + ", \"event\": \"command\""));

  // Still serving: every NE is reported logged in.
  std::string stateWhy;
  const auto states = inst.States(stateWhy);
  EXPECT_EQ("", stateWhy);
  size_t loggedIn = 0;
  for (const auto& s : states) loggedIn += s.second ? 1 : 0;
  EXPECT_EQ(size_t(kNes), states.size());
  EXPECT_EQ(size_t(kNes), loggedIn);
  EXPECT_TRUE(inst.Running()) << inst.ProcessOutput();

  const Figures after = FiguresOf(inst.Pid());
  std::printf("NE-manager process with %d GNEs and %d NEs: idle %s; after the load %s\n", kGnes, kNes,
              Text(idle).c_str(), Text(after).c_str());
  std::printf("logins %.0f/s (%.1f s), commands %.0f/s (%.1f s), %d client threads\n", kNes / login.seconds,
              login.seconds, kNes / query.seconds, query.seconds, kClients);
  ::testing::Test::RecordProperty("figures", Text(after));
}

}  // namespace
