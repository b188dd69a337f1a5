// The service-monitor process as tolva-launch runs it with libwardtower, on
// each back end: its frame task manager sized by the network scale, a clean
// stop within 5 s of SIGTERM, a missing module ending start-up with status
// 1, naming it, and who may use its REST resources.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <thread>

#include "BootProcessTest.h"
#include "CHttpClient.h"
#include "CHttpRequest.h"
#include "CHttpResponse.h"
#include "RestCallers.h"
#include "SysConfReader.h"
#include "WardtowerBoot.h"
#include "ZetoProcess.h"

namespace {

using boot_test::BootProcess;

TEST(WardtowerThreads, FollowTheNetworkScale) {
  struct Case {
    unsigned int scale;
    int threads;
  } cases[] = {{2000, 50}, {80000, 50}, {80001, 60}, {149999, 60}, {150000, 70}, {299999, 70}, {300000, 100}};
  for (const Case& c : cases) EXPECT_EQ(c.threads, wardtower::FrameThreads(c.scale)) << c.scale;
}

// The deployment's published application files the service monitor reads:
// its own application only.
std::string PubRoot(const tolva_test::TempDir& dir) {
  const std::string app = dir.Path() + "/pub/WardtowerService/Wardtower/Wardtower-1";
  EXPECT_EQ(0, std::system(("mkdir -p '" + app + "'").c_str()));
  tolva_test::WriteFile(app + "/app_info.json",
                        R"({"AppName": "Wardtower", "ProcessInfo": [{"ProcessType": "t", "ProcessID": "3006", )"
                        R"("ProcessHandle": "1", "BootLib": "wardtower", "Args": []}]})");
  return dir.Path() + "/pub";
}

TEST_P(BootProcess, StartsWatchpostAndStopsCleanly) {
  ASSERT_TRUE(
      Launch("wardtower", "wardtower: process 3006 running", {"MGMTSIZE=80001", "FILE_PUB_ROOT=" + PubRoot(m_dir)}))
      << Output();
  std::chrono::steady_clock::duration took{};
  EXPECT_EQ(0, Stop(5000, took)) << Output();
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_NE(std::string::npos, Output().find("wardtower: stopped")) << Output();
}

TEST_P(BootProcess, AMissingModuleEndsStartUp) {
  EXPECT_EQ(1, LaunchWithout("wardtower", "watchpost")) << Output();
  EXPECT_NE(std::string::npos, Output().find("Error: Load Module watchpost failed!")) << Output();
}

// A transport that refuses the connection ends start-up with status 1 before
// the module is loaded, the reason on standard error only.
TEST_P(BootProcess, ARefusedTransportEndsStartUp) {
  EXPECT_EQ(1, LaunchWithTransportAway("wardtower")) << Output();
  EXPECT_NE(std::string::npos, Output().find("wardtower: Fail to connect with MDP! [main]")) << Output();
  EXPECT_NE("", LoggedLine("start init ProcessEnv"));
  EXPECT_EQ("", LoggedLine("Load Moudle watchpost"));
  EXPECT_EQ("", LoggedLine("Fail to connect with MDP!"));
}

// The handle centre and the deployment resources by caller: handles are
// allocated and released, and publication changes announced, by server
// processes only; every known caller may read. A refused request changes
// nothing (read back), and a file name leaving the publication folder is
// refused.
using boot_test::Need;
using boot_test::Who;

class WardtowerRest : public boot_test::RestProcess {
 protected:
  // A process type of this test's own.
  std::string Type() const { return "svc" + m_tag; }
  // The handles of the type on every node, as a server process reads them.
  std::string Handles() {
    return JsonOf(
               Http(Who::kServer, "GET", "/rest/handlecenter/v1/all_handle", R"({"process_type": ")" + Type() + "\"}")
                   .body)["handle_list"]
        .asString();
  }
  // The deployment query's status for the application "Fresh".
  std::string FreshStatus() {
    return std::to_string(Http(Who::kServer, "GET", "/rest/monitor/v1/services", R"({"appName": "Fresh"})").status);
  }
};

TEST_P(WardtowerRest, ChangesAreForServerProcessesReadsForEveryCaller) {
  ASSERT_TRUE(Launch("wardtower", "wardtower: process 3006 running", {"FILE_PUB_ROOT=" + PubRoot(m_dir)})) << Output();
  ASSERT_EQ("", Handles()) << Output();
  // An application the deployment system published after start-up.
  WriteAt(m_dir.Path() + "/pub/WardtowerService/Wardtower/Fresh-1/app_info.json", R"({"AppName": "Fresh"})");
  ASSERT_EQ("404", FreshStatus());

  struct Case {
    const char* method;
    const char* path;
    std::string body;
    Need need;
    int served;
    std::function<std::string()> readBack;  // the state the request may change
    std::string after;                      // read back once it was served
  } cases[] = {
      {"POST", "/rest/handlecenter/v1/newhandle", R"({"process_type": ")" + Type() + R"(", "node_name": "node_1"})",
       Need::kServer, 200, [&] { return Handles(); }, "1"},
      {"GET", "/rest/handlecenter/v1/max_handle", R"({"node_name": "node_1", "process_type": ")" + Type() + "\"}",
       Need::kNone, 200, nullptr, ""},
      {"GET", "/rest/handlecenter/v1/count_handle", R"({"process_type": ")" + Type() + R"(", "node_name": "node_1"})",
       Need::kNone, 200, nullptr, ""},
      {"GET", "/rest/handlecenter/v1/all_handle", R"({"process_type": ")" + Type() + "\"}", Need::kNone, 200, nullptr,
       ""},
      {"GET", "/rest/monitor/v1/services", R"({"appName": "ALL"})", Need::kNone, 200, nullptr, ""},
      {"DELETE", "/rest/handlecenter/v1/del_handle",
       R"({"process_type": ")" + Type() + R"(", "process_handle": "1", "node_name": "node_1"})", Need::kServer, 200,
       [&] { return Handles(); }, ""},
      {"PUT", "/rest/monitor/v1/deploy/pub-files", R"({"files": {"Fresh-1": "sha"}})", Need::kServer, 200,
       [&] { return FreshStatus(); }, "200"},
  };
  for (const Case& c : cases) {
    const std::string before = c.readBack ? c.readBack() : "";
    for (Who who : kCallers) {
      const boot_test::HttpReply r = Http(who, c.method, c.path, c.body);
      const int expected = boot_test::ExpectedStatus(c.need, who, c.served);
      EXPECT_EQ(expected, r.status) << c.method << " " << c.path << " by " << boot_test::NameOf(who) << ": " << r.body;
      if (!c.readBack) continue;
      if (expected == c.served) {
        // The publication change is worked on after its answer.
        EXPECT_TRUE(boot_test::WaitFor([&] { return c.readBack() == c.after; }, 10000)) << c.path;
      } else {
        EXPECT_EQ(before, c.readBack()) << c.path << " changed by " << boot_test::NameOf(who);
        EXPECT_NE(std::string::npos, r.body.find("message")) << r.body;
      }
    }
  }
  // Another method is still answered 405 to anyone.
  EXPECT_EQ(405, Http(Who::kNobody, "GET", "/rest/handlecenter/v1/newhandle", "{}").status);
  EXPECT_EQ(405, Http(Who::kNobody, "GET", "/rest/monitor/v1/deploy/pub-files", "{}").status);
}

TEST_P(WardtowerRest, APathLikeNameInAPublicationChangeReloadsFromThePublicationFolder) {
  ASSERT_TRUE(Launch("wardtower", "wardtower: process 3006 running", {"FILE_PUB_ROOT=" + PubRoot(m_dir)})) << Output();
  WriteAt(m_dir.Path() + "/pub/WardtowerService/Wardtower/Fresh-1/app_info.json", R"({"AppName": "Fresh"})");
  ASSERT_EQ("404", FreshStatus());
  // A name only names its application: nothing is read at its path, and the
  // store reloads from the publication folder as for any other name.
  EXPECT_EQ(200, Http(Who::kServer, "PUT", "/rest/monitor/v1/deploy/pub-files", R"({"files": {"../Fresh-1": "sha"}})")
                     .status);
  EXPECT_TRUE(boot_test::WaitFor([&] { return FreshStatus() == "200"; }, 10000));
}

// What a program listening on a port gets of one HTTP request: its head
// and body as sent (the program answers 200 with no body).
std::string CaptureOneRequest(int listener) {
  const int c = ::accept(listener, nullptr, nullptr);
  if (c < 0) return std::string();
  const timeval wait{30, 0};
  ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string got;
  char buf[4096];
  for (;;) {
    const size_t head = got.find("\r\n\r\n");
    if (head != std::string::npos) {
      const size_t len = got.find("Content-Length: ");
      const size_t want = len == std::string::npos ? 0 : std::strtoul(got.c_str() + len + 16, nullptr, 10);
      if (got.size() >= head + 4 + want) break;
    }
    const ssize_t n = ::recv(c, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  (void)!::send(c, answer, sizeof answer - 1, 0);
  ::close(c);
  return got;
}

// A server process's signature captured on its way to a peer (a program
// listening on the port the deployment file names for a peer that is down)
// proves only the request it was made for: on another resource of the
// running service monitor, or with another body, it is refused, and nothing
// changes.
TEST_P(WardtowerRest, ACapturedSignatureServesNoOtherRequest) {
  // The peer: a process of the deployment whose web server is down; a local
  // program took its port.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a));
  ASSERT_EQ(0, ::listen(listener, 4));
  // The capture gives up after 30 s rather than hold the test (accept and
  // the reads take the socket's receive time-out).
  const timeval wait{30, 0};
  ASSERT_EQ(0, ::setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait));
  socklen_t alen = sizeof a;
  ASSERT_EQ(0, ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &alen));
  const int peerPort = ntohs(a.sin_port);
  {
    Json::Value conf;
    std::ifstream in(m_conf);
    Json::CharReaderBuilder b;
    std::string errs;
    ASSERT_TRUE(Json::parseFromStream(b, in, &conf, &errs)) << errs;
    conf["processes"]["peer"]["web"]["port"] = peerPort;
    tolva_test::WriteFile(m_conf, Json::StyledWriter().write(conf));
  }
  ASSERT_TRUE(Launch("wardtower", "wardtower: process 3006 running", {"FILE_PUB_ROOT=" + PubRoot(m_dir)})) << Output();
  WriteAt(m_dir.Path() + "/pub/WardtowerService/Wardtower/Fresh-1/app_info.json", R"({"AppName": "Fresh"})");

  // This program as server process 3001 of the install sends the peer a
  // publication change; its HTTP client signs it for the named peer.
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_conf));
  ZetoSetProcIdentity(3001, 1, 0);
  std::string captured;
  std::thread capture([&] { captured = CaptureOneRequest(listener); });
  {
    CHttpClient client;
    client.setDomain("127.0.0.1");
    client.setPort(peerPort);
    client.setRequestTimeout(10);
    CHttpRequest req;
    req.setVerb(HTTP_OPERATION_PUT);
    req.setUrlPath("/rest/monitor/v1/deploy/pub-files");
    req.setContentType("application/json");
    req.setContent(R"({"files": {"Other-1": "sha"}})");
    CHttpResponse rsp;
    client.synSendRequest(req, rsp, true);
  }
  capture.join();
  ::close(listener);
  ZetoSetProcIdentity(0, 0, 0);
  ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  const size_t at = captured.find("x-service-token: ");
  ASSERT_NE(std::string::npos, at) << captured;
  const std::string signature = captured.substr(at + 17, captured.find("\r\n", at) - at - 17);

  const std::string header = m_dir.File("captured-header");
  tolva_test::WriteFile(header, "x-service-token: " + signature + "\n");
  int replays = 0;
  auto replay = [&](const std::string& method, const std::string& path, const std::string& body) {
    const std::string n = std::to_string(++replays);
    const std::string in = m_dir.File("replay-" + n + ".json");
    tolva_test::WriteFile(in, body);
    std::string out;
    tolva_test::RunToEnd({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "-X", method, "-H", "@" + header,
                          "--data-binary", "@" + in, "http://127.0.0.1:" + std::to_string(m_port) + path},
                         {}, m_dir.File("replay-" + n + ".out"), 30000, out);
    return std::atoi(out.c_str());
  };
  EXPECT_EQ(401, replay("POST", "/rest/handlecenter/v1/newhandle",
                        R"({"process_type": ")" + Type() + R"(", "node_name": "node_1"})"));
  EXPECT_EQ(401, replay("PUT", "/rest/monitor/v1/deploy/pub-files", R"({"files": {"Fresh-1": "sha"}})"));
  EXPECT_EQ("", Handles());
  EXPECT_EQ("404", FreshStatus());
  // A request the process signs for itself is served.
  EXPECT_EQ(200, Http(Who::kServer, "PUT", "/rest/monitor/v1/deploy/pub-files", R"({"files": {"Fresh-1": "sha"}})")
                     .status);
}

// Started while its database server does not answer, the process does not
// wait for it: start-up goes straight on to the modules' start.
TEST_P(BootProcess, ADatabaseThatDoesNotAnswerIsNotWaitedFor) {
  if (GetParam() != "postgresql") GTEST_SKIP() << "a database server out of reach: PostgreSQL";
  ASSERT_TRUE(LaunchWithDatabaseAway("wardtower")) << Output();
  EXPECT_EQ(std::string::npos, Output().find("s for the database")) << Output();
}

INSTANTIATE_TEST_SUITE_P(Backends, WardtowerRest, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

INSTANTIATE_TEST_SUITE_P(Backends, BootProcess, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
