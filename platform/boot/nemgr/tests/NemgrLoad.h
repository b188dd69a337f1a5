#pragma once
// The NE-manager process under a load of many GNEs, for its load test and
// its benchmark: the package tree installed under a folder, a private NATS
// server, the Qx NE simulator serving kGnes GNEs with kNesPerGne NEs behind
// each (each GNE on its own loopback address and a port the simulator
// picks), the process 4025 started with those GNEs and NEs in its network
// file, a user made with tolva-token who holds the Qx command's right and
// manages every NE, and this program as that user's client on the transport
// sending one command to each NE from a pool of threads.
#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "NeSim.h"
#include "NemgrAdmin.h"
#include "NemgrQx.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAnswerSlot.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTransport.h"

namespace nemgr_load {

constexpr int kGnes = 1000;
constexpr int kNesPerGne = 4;
constexpr int kNes = kGnes * kNesPerGne;
constexpr uint16_t kProc = 4025;
constexpr unsigned long kQxCommand = 4025110, kNeStates = 4025106;
// The login code, the command every NE gets after it and the word its
// GNE's NEs answer that command with.
constexpr int kLogin = 0x6101, kQuery = 0x6302, kQueryResult = 0x1234;

// GNE i (0 … kGnes-1): id a-b with a = 49 + i / 250 and b = 1 + i % 250, on
// 127.a.0.b; its NEs are a-(b + 250 k), k = 1 … kNesPerGne.
inline uint32_t GneId(int i) { return (uint32_t(49 + i / 250) << 16) | uint32_t(1 + i % 250); }
inline uint32_t NeId(int n) { return GneId(n / kNesPerGne) + 250u * uint32_t(1 + n % kNesPerGne); }
inline std::string Name(uint32_t id) { return std::to_string(id >> 16) + "-" + std::to_string(id & 0xFFFF); }
inline std::string GneAddress(int i) {
  return "127." + std::to_string(49 + i / 250) + ".0." + std::to_string(1 + i % 250);
}
// What the NEs of GNE i answer kQuery with: the GNE's id in hex, so that an
// answer shows which GNE it came through.
inline std::string QueryData(int i) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", GneId(i));
  return hex;
}

// What /proc says of a process: VmRSS in kB, its threads and its open
// descriptors (-1 when it is gone).
struct Figures {
  long rssKb = -1;
  int threads = -1, fds = -1;
};
inline int Entries(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return -1;
  int n = 0;
  while (dirent* e = readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++n;
  closedir(d);
  return n;
}
inline Figures FiguresOf(pid_t pid) {
  Figures f;
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream in(proc + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) f.rssKb = std::atol(line.c_str() + 6);
  f.threads = Entries(proc + "/task");
  f.fds = Entries(proc + "/fd");
  return f;
}
inline std::string Text(const Figures& f) {
  return "VmRSS " + std::to_string(f.rssKb) + " kB, " + std::to_string(f.threads) + " threads, " +
         std::to_string(f.fds) + " open descriptors";
}

inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs, int stepMs = 50) {
  for (int waited = 0; waited < timeoutMs; waited += stepMs) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
  }
  return pred();
}

// The answer of one command as the client got it: the transport's error
// code (0 when an answer came and decoded) and the decoded answer.
struct Answer {
  uint32_t error = 0;
  long long result = -1, neResult = -1;
  std::string data;
};

// What a round of commands (one to each NE) gave.
struct Round {
  int answered = 0;  // answers with result 0 and the expected NE word and data
  double seconds = 0;
  std::vector<std::string> failures;  // the first few others, described
};

class Install {
 public:
  Install() : m_root(m_dir.Path() + "/inst/") {}
  ~Install() { Stop(); }

  // Everything up to the running process and the user's token; an empty
  // text, or what failed.
  std::string Start() {
    tolva_test::InstallKeyFile();  // one key for the process, the tools and this client
    if (!tolva_test::InstallPackageTree(m_root)) return "the package tree was not installed";
    if (!m_nats.Start()) return "nats-server did not start";
    m_conf = m_dir.File("deploy.json");
    tolva_test::WriteFile(m_conf,
                          R"({ "dataDir": ")" + m_root + R"(var/db", "defaultDatabase": "MCDB",)" +
                              R"( "databases": { "*": [ { "type": "sqlite", "user": "", "password": "" } ] },)" +
                              R"( "nats": { "url": ")" + m_nats.Url() + R"(" } })");
    std::string why = StartSimulator();
    if (why.empty()) why = MakeUser();
    if (why.empty()) why = StartProcess();
    return why;
  }

  void Stop() {
    if (m_joined) {
      ZetoAppMgr::Destroy();
      m_joined = false;
    }
    if (m_proc.Running()) {
      m_proc.Signal(SIGTERM);
      m_proc.Wait(30000);
    }
    m_sim.Stop();
  }

  // This program on the transport as a client tool, as tolva-call joins it.
  std::string Join() {
    if (m_joined) return "";
    if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_conf) != 0) return "the deployment file does not read";
    ZetoTransport::Instance()->SetClientMode(true);
    if (!InitProcessEnv(9413, nullptr, false, 0, nullptr, true)) return "the client cannot join the transport";
    m_joined = true;
    return "";
  }

  // One command to the process as the user, waiting up to `timeoutSec`.
  uint32_t Send(unsigned long code, const AsnType& req, AsnType& rsp, int timeoutSec = 60) const {
    std::string body;
    if (AsnEncode(req, body, 1 << 24) == 0) return 0xFFFFFFFFu;
    CmdMSG* msg = ZetoMakeCmdMsg(body.data(), body.size());
    msg->m_usSrcHandle = ZetoGetProcHandle();
    msg->m_usSrcProcId = 9413;
    msg->m_usDstProcId = kProc;
    msg->m_usDstHandle = 0;
    msg->m_ulCmdCode = static_cast<uint32_t>(code);
    msg->m_ucKind = ZETO_MSG_SYN_REQ;
    msg->SetTimeoutBE(static_cast<uint16_t>(timeoutSec));
    msg->SetFinalProcBE(kProc);
    msg->m_ucFinalTm = 1;
    msg->m_ucDstTmId = 1;
    const uint8_t from[4] = {127, 0, 0, 1};  // the address the token was issued for
    std::memcpy(&msg->m_ulEventId, from, 4);
    if (ZetoMsgSetToken(msg, m_token) != 0) {
      delete msg;
      return 0xFFFFFFFEu;
    }
    const uint16_t sn = ZetoAllocSn();
    msg->m_usSn = sn;
    ZetoAnswerSlot slot(sn, msg->m_ulCmdCode);
    if (ZetoAppMgr::Instance()->SendMSG(msg) != 0) return 0xFFFFFFFDu;
    std::unique_ptr<CmdMSG> a(slot.Wait(timeoutSec * 1000));
    if (!a) return 0xFFFFFFFCu;
    const uint32_t err = ZetoMsgGetErrorCode(a.get());
    if (err != 0) return err;
    const std::string bytes(reinterpret_cast<const char*>(a->Body()), a->BodyLen());
    return AsnDecode(rsp, bytes) != 0 ? 0 : 0xFFFFFFFBu;
  }

  Answer Qx(uint32_t ne, int code, const std::string& params) const {
    nemgr_qx::AsnQxCommandReq req;
    req.neID = static_cast<long long>(ne);
    req.code = code;
    req.params = params;
    nemgr_qx::AsnQxCommandRsp rsp;
    Answer a;
    a.error = Send(kQxCommand, req, rsp);
    if (a.error != 0) return a;
    a.result = rsp.result.Value();
    a.neResult = rsp.neResult.Value();
    a.data = rsp.data.str();
    return a;
  }

  // The command `code` to every NE from `threads` client threads; an answer
  // counts when `expected` (the NE's index) accepts it.
  Round Everyone(int code, const std::string& params, int threads,
                 const std::function<bool(int ne, const Answer&)>& expected) const {
    Round r;
    std::atomic<int> next{0}, answered{0};
    std::mutex lock;
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([&] {
        for (int n = next++; n < kNes; n = next++) {
          const Answer a = Qx(NeId(n), code, params);
          if (expected(n, a)) {
            ++answered;
            continue;
          }
          std::lock_guard<std::mutex> l(lock);
          if (r.failures.size() < 10)
            r.failures.push_back("NE " + Name(NeId(n)) + ": error " + std::to_string(a.error) + ", result " +
                                 std::to_string(a.result) + ", NE result " + std::to_string(a.neResult) + ", data \"" +
                                 a.data + "\"");
        }
      });
    for (auto& t : pool) t.join();
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.answered = answered.load();
    return r;
  }

  // The login state the process reports for each NE the user manages
  // (4025106 without a list: every one), or an error text in `why`.
  std::vector<std::pair<uint32_t, bool>> States(std::string& why) const {
    nemgr_admin::AsnNeStateReq req;
    nemgr_admin::AsnNeStateRsp rsp;
    std::vector<std::pair<uint32_t, bool>> out;
    const uint32_t err = Send(kNeStates, req, rsp);
    if (err != 0 || rsp.result.Value() != 0) {
      why = "NE states: error " + std::to_string(err) + ", result " + std::to_string(rsp.result.Value());
      return out;
    }
    for (const auto& s : rsp.nes) out.emplace_back(static_cast<uint32_t>(s.neID.Value()), s.login.Value() == 1);
    return out;
  }

  pid_t Pid() const { return m_proc.Pid(); }
  bool Running() { return m_proc.Running(); }
  const tolva_test::NeSim& Simulator() const { return m_sim; }
  std::string ProcessOutput() const { return Contents(m_dir.File("nemgr.out")); }

 private:
  static std::string Contents(const std::string& f) { return tolva_test::FileExists(f) ? tolva_test::ReadFile(f) : ""; }

  // The simulator's GNEs, then the process's network file with their ports.
  std::string StartSimulator() {
    std::ostringstream s;
    s << R"({"gnes": [)";
    for (int i = 0; i < kGnes; ++i) {
      s << (i ? "," : "") << R"({"id": ")" << Name(GneId(i)) << R"(", "address": ")" << GneAddress(i)
        << R"(", "port": 0, "nmid": "accept", "nes": [)";
      for (int k = 0; k < kNesPerGne; ++k) s << (k ? "," : "") << '"' << Name(NeId(i * kNesPerGne + k)) << '"';
      s << R"(], "answers": {")" << kQuery << R"(": {"result": )" << kQueryResult << R"(, "data": ")" << QueryData(i)
        << R"("}}})";
    }
    s << "]}";
    if (!m_sim.Start(tolva_test::BinaryPath("tolva-sim-ne-qx"), s.str(), "", 60000))
      return "the Qx NE simulator did not start";
    std::ostringstream n;
    n << R"({"gnes": [)";
    for (int i = 0; i < kGnes; ++i) {
      const int port = m_sim.Port(Name(GneId(i)));
      if (port <= 0) return "the simulator names no port for GNE " + Name(GneId(i));
      n << (i ? "," : "") << R"({"groupID": 0, "gneID": )" << GneId(i) << R"(, "address": ")" << GneAddress(i)
        << R"(", "port": )" << port << R"(, "commuProtType": 1, "linkTest": false, "recycleTest": true})";
    }
    n << R"(], "nes": [)";
    for (int ne = 0; ne < kNes; ++ne)
      n << (ne ? "," : "") << R"({"neID": )" << NeId(ne) << R"(, "tid": "LOAD-)" << Name(NeId(ne))
        << R"(", "logicID": )" << NeId(ne) << R"(, "devType": 21, "protocolType": 3, "version": 86245376, "gneID": )"
        << GneId(ne / kNesPerGne) << "}";
    n << "]}";
    m_network = m_dir.File("nemgr-network.json");
    tolva_test::WriteFile(m_network, n.str());
    return "";
  }

  int Token(const std::vector<std::string>& args, const std::string& log, std::string& out) const {
    std::vector<std::string> argv = {tolva_test::BinaryPath("tolva-token"), "--key-file", tolva_test::InstallKeyFile(),
                                     "--conf", m_conf};
    argv.insert(argv.end(), args.begin(), args.end());
    return tolva_test::RunToEnd(argv, {}, log, 60000, out);
  }

  // The operator: the Qx command's row of the module's command table, every
  // NE (added by eight tolva-token runs at a time), a token for 127.0.0.1.
  std::string MakeUser() {
    std::string out;
    for (const std::vector<std::string>& a : std::vector<std::vector<std::string>>{
             {"add-user", "loader"}, {"grant", "loader", "201", "332", "-1", std::to_string(kQxCommand)}})
      if (Token(a, m_dir.File("token-" + a[0] + ".out"), out) != 0) return "tolva-token " + a[0] + ": " + out;
    const std::string logs = m_dir.File("devices");
    if (std::system(("mkdir -p '" + logs + "'").c_str()) != 0) return "no folder for the tool logs";
    std::atomic<int> next{0}, failed{-1};
    std::vector<std::thread> pool;
    for (int t = 0; t < 8; ++t)
      pool.emplace_back([&] {
        std::string o;
        for (int ne = next++; ne < kNes; ne = next++)
          if (Token({"add-device", "loader", std::to_string(NeId(ne))}, logs + "/" + std::to_string(ne) + ".out", o) !=
              0)
            failed = ne;
      });
    for (auto& t : pool) t.join();
    if (failed >= 0) return "tolva-token add-device for NE " + Name(NeId(failed)) + " failed";
    const std::string issued = m_dir.File("token-issue.out");
    const int rc = Token({"issue", "loader", "--ip", "127.0.0.1"}, issued, out);
    std::remove(issued.c_str());  // the token stays in this program's memory only
    if (rc != 0) return "tolva-token issue failed";
    std::istringstream lines(out);
    for (std::string l; std::getline(lines, l);)
      if (l.compare(0, 4, "ZT1:") == 0) m_token = l;
    return m_token.empty() ? "tolva-token issue printed no token" : "";
  }

  std::string StartProcess() {
    const std::string ready = m_dir.File("nemgr.ready");
    if (!m_proc.Start(
            {tolva_test::BinaryPath("tolva-launch"), "--name", "nemgr4025", "nemgrboot", "--proc",
             std::to_string(kProc)},
            {"APP_ROOT=" + m_root, "APP_CONF_FILE=" + m_conf, "_APP_LOG_DIR=" + m_root + "var/log",
             "NEMGR_NETWORK=" + m_network, "NEMGR_READY=" + ready, "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
            m_dir.File("nemgr.out")))
      return "tolva-launch did not start";
    if (!WaitFor([&] { return tolva_test::FileExists(ready) || !m_proc.Running(); }, 60000) ||
        !tolva_test::FileExists(ready))
      return "the process did not come up: " + ProcessOutput();
    // Every GNE dialled and its NMID applied.
    if (!WaitFor([&] { return m_sim.LogCount("\"event\": \"nmid\"") >= size_t(kGnes); }, 60000, 200))
      return "only " + std::to_string(m_sim.LogCount("\"event\": \"nmid\"")) + " GNEs had their NMID applied";
    return "";
  }

  tolva_test::TempDir m_dir;
  std::string m_root, m_conf, m_network, m_token;
  tolva_test::NatsServer m_nats{m_dir.Path()};
  tolva_test::NeSim m_sim;
  tolva_test::ChildProcess m_proc;
  bool m_joined = false;
};

}  // namespace nemgr_load
