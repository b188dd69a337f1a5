// scripts/run on a fresh prefix, on each back end, and a program of another
// local account that takes the NATS port while the NATS server restarts: it
// greets every connection as a server without TLS would and names a port of
// its own among the cluster's servers ("connect_urls"). The processes, their
// event connections and a user's tolva-call keep dialling it, and it hears
// nothing of the protocol (no CONNECT, no command, no token); the port it
// announced is never dialled. Once the NATS server is back, the processes
// serve the user again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeNats.h"
#include "SystemRun.h"

namespace {

using system_test::Contents;
using system_test::Has;
using system_test::WaitFor;

class NatsTrust : public system_test::RunTest {};

TEST_P(NatsTrust, AProgramOnTheNatsPortDuringARestartHearsNothing) {
  Start();
  if (HasFatalFailure()) return;
  WaitRunning();
  if (HasFatalFailure()) return;
  const std::string tokenFile = MakeUser("relayed", {{"grant", "relayed", "-1", "-1", "-1", "-1"}}, {"--id", "57"});
  const std::vector<std::string> query = {"3023", "11534646", "AsnInventorySiteQueryReq", R"({"iUserID": 57})",
                                          "AsnInventorySiteQueryRsp"};
  std::string o = Ask(tokenFile, query);
  ASSERT_TRUE(Has(o, "\"errorCode\" : 0")) << o;
  const std::string token = Contents(tokenFile);
  const std::string secret = token.substr(token.rfind(':') + 1);

  // The NATS server as scripts/run started it (services.sh), ended.
  const std::string natsDir = m_prefix + "/var/run/nats";
  const int natsPid = std::atoi(Contents(natsDir + "/pid").c_str());
  ASSERT_GT(natsPid, 0);
  ASSERT_EQ(0, ::kill(natsPid, SIGTERM));
  // The other account's program, on the port as soon as it is free.
  tolva_test::FakeNats announced({0, false, "", "", {}});
  ASSERT_TRUE(announced.Listening());
  std::unique_ptr<tolva_test::FakeNats> fake;
  ASSERT_TRUE(WaitFor(
      [&] {
        fake = std::make_unique<tolva_test::FakeNats>(
            tolva_test::FakeNats::Options{m_natsPort, false, "", "", {announced.Port()}});
        return fake->Listening();
      },
      15000));
  // The processes (and their event connections) dial it again and again.
  EXPECT_TRUE(fake->WaitConnections(30, 60000)) << fake->Connections();
  // A user's call meanwhile: refused before anything is sent.
  o = Ask(tokenFile, query);
  EXPECT_EQ(0u, o.find("4 ")) << o;
  EXPECT_TRUE(Has(o, "cannot connect to tls://127.0.0.1:" + std::to_string(m_natsPort))) << o;
  fake->Stop();
  announced.Stop();
  const size_t dialled = fake->Connections();
  EXPECT_FALSE(fake->HeardProtocol());
  for (const std::string& r : fake->Received()) EXPECT_FALSE(Has(r, secret)) << r;
  EXPECT_EQ(0u, announced.Connections());
  fake.reset();

  // The NATS server again, as scripts/run starts it; the processes come back
  // to it and serve the user.
  tolva_test::ChildProcess nats;
  ASSERT_TRUE(nats.Start({"nats-server", "-c", natsDir + "/nats.conf", "-a", "127.0.0.1", "-p",
                          std::to_string(m_natsPort), "-js", "-sd", natsDir + "/store"},
                         {}, natsDir + "/nats-again.log"));
  ASSERT_TRUE(WaitFor([&] { return Has(Contents(natsDir + "/nats-again.log"), "Server is ready"); }, 20000))
      << Contents(natsDir + "/nats-again.log");
  EXPECT_TRUE(WaitFor(
      [&] {
        o = Ask(tokenFile, query);
        return Has(o, "\"errorCode\" : 0");
      },
      60000))
      << o << "\n(" << dialled << " connections to the program)\n"
      << Diagnosis();
  Stop();
}

INSTANTIATE_TEST_SUITE_P(Backends, NatsTrust, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
