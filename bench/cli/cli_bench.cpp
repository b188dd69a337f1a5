// Commands per second: one SSH session through the access stack with the
// router plug-in (login once, then command after command, each read to the
// prompt) against a libssh channel exec of the same command per run (the
// connection made once), both against tolva-sim-cli in the same run.
#include <libssh/libssh.h>

#include <cstdio>
#include <cstdlib>

#include "BenchSupport.h"
#include "CliSession.h"
#include "CliSimPeer.h"
#include "OwnerCentre.h"

namespace {

constexpr uint64_t kRouterNe = 11;
clitest::OwnerCentre* g_centre = nullptr;
tolva_test::CliSimPeer* g_sim = nullptr;
tolva_test::TempDir* g_dir = nullptr;

const char* const kScript = R"({
  "user": "admin", "password": "secret", "echo": true,
  "sshLogin": [{"send": "\r\nThe server is not authenticated. Continue to access it? [Y/N]:"}, {"expect": "Y"},
               {"send": "\r\nInfo: welcome\r\n<Router>"}],
  "prompt": "\r\n<Router>",
  "commands": {"display version": "VRP (R) software, Version 8.180\r\nUptime is 10 days\r\n"}})";

CliSessionParam Param() {
  CliSessionParam p;
  p.m_ullNeId = kRouterNe;
  p.m_protocol = CliProtocol::Ssh;
  p.m_iPort = g_sim->SshPort();
  p.m_strUser = "admin";
  p.m_strPassword = "secret";
  p.m_strKnownHostsFile = g_dir->File("known_hosts");
  p.m_plugins = {"prompter"};
  return p;
}

void BM_StackCommand(benchmark::State& state) {
  ZetoCli::CliSession s(Param());
  if (s.Open() != CLI_OK || s.CallbackPlugin() != "prompter") {
    state.SkipWithError("the stack cannot log in through the router plug-in");
    return;
  }
  tolva_bench::Rate rate("stack");
  int64_t n = 0;
  std::string out;
  for (auto _ : state) {
    if (s.RunCommand("display version", out) != CLI_OK) {
      state.SkipWithError("command failed");
      return;
    }
    ++n;
  }
  rate.Done(state, n);
}
BENCHMARK(BM_StackCommand)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ChannelExec(benchmark::State& state) {
  ssh_session s = ssh_new();
  unsigned int port = static_cast<unsigned int>(g_sim->SshPort());
  int no = 0, yes = 1;
  ssh_options_set(s, SSH_OPTIONS_NODELAY, &yes);
  ssh_options_set(s, SSH_OPTIONS_HOST, "127.0.0.1");
  ssh_options_set(s, SSH_OPTIONS_PORT, &port);
  ssh_options_set(s, SSH_OPTIONS_USER, "admin");
  ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &no);
  // The loopback sim whose key the stack's run has just stored: no host-key
  // check here, this is the bare baseline.
  if (ssh_connect(s) != SSH_OK || ssh_userauth_password(s, nullptr, "secret") != SSH_AUTH_SUCCESS) {
    state.SkipWithError("no SSH session");
    ssh_free(s);
    return;
  }
  tolva_bench::Rate rate("exec");
  int64_t n = 0;
  char buf[4096];
  for (auto _ : state) {
    ssh_channel ch = ssh_channel_new(s);
    if (ch == nullptr || ssh_channel_open_session(ch) != SSH_OK ||
        ssh_channel_request_exec(ch, "display version") != SSH_OK) {
      state.SkipWithError("exec failed");
      break;
    }
    size_t got = 0;
    int r;
    while ((r = ssh_channel_read(ch, buf, sizeof(buf), 0)) > 0) got += static_cast<size_t>(r);
    ssh_channel_close(ch);
    ssh_channel_free(ch);
    if (got == 0) {
      state.SkipWithError("empty answer");
      break;
    }
    ++n;
  }
  rate.Done(state, n);
  ssh_disconnect(s);
  ssh_free(s);
}
BENCHMARK(BM_ChannelExec)->Unit(benchmark::kMicrosecond)->UseRealTime();

bool Setup() {
  if (std::getenv("TOLVA_BINARY_DIR") == nullptr) setenv("TOLVA_BINARY_DIR", TOLVA_BINARY_DIR_DEFAULT, 1);
  if (std::getenv("TOLVA_MODULE_PATH") == nullptr)
    setenv("TOLVA_MODULE_PATH", (std::string(TOLVA_BINARY_DIR_DEFAULT) + "/lib").c_str(), 1);
  g_dir = new tolva_test::TempDir();
  g_centre = new clitest::OwnerCentre();
  if (!g_centre->Start({{kRouterNe, 126}})) {
    std::fprintf(stderr, "bench_cli: the owner centre does not start\n%s\n", g_centre->Log().c_str());
    return false;
  }
  g_sim = new tolva_test::CliSimPeer();
  if (!g_sim->Start(kScript)) {
    std::fprintf(stderr, "bench_cli: tolva-sim-cli does not start\n%s\n", g_sim->Log().c_str());
    return false;
  }
  return true;
}

void Summary() {
  auto& r = tolva_bench::Rates();
  if (r.count("stack") && r.count("exec") && r["exec"] > 0)
    std::printf("stack with plug-in: %.0f commands/s, channel exec: %.0f commands/s, ratio %.2f\n", r["stack"],
                r["exec"], r["stack"] / r["exec"]);
}

void Teardown() {
  delete g_sim;
  delete g_centre;
  delete g_dir;
}

}  // namespace

int main(int argc, char** argv) { return tolva_bench::RunBenchmarks(argc, argv, Setup, Summary, Teardown); }
