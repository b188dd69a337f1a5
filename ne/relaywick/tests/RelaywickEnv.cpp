/*
 * Starts the processes the dispatcher tests talk to, once each, and gives the tests helpers to
 * send requests, collect answers and read what the serving processes recorded. The state sits in
 * one Env object, filled by Start and then per back end by Dispatcher and CheckingPeer. Start
 * creates the directory the paths are built from, so it comes first; Dispatcher calls it itself,
 * and CheckingPeer goes through Dispatcher because it reuses the deployment file written there. A
 * test builds a message with Request or RawRequest, hands it to Exchange, and compares the answers
 * with the lines from PeerLines or CheckingPeerLines.
 */
#include "RelaywickEnv.h"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "AsnCodec.h"
#include "PgAdmin.h"
#include "SysConfReader.h"
#include "ZetoAnswerSlot.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"

namespace rwtest {

namespace {

// The maps are keyed by back end name. An entry in handles or checkerProcs means that process
// wrote its ready file; skips keeps the reason DeployFile gave for a back end it could not set up.
struct Env {
  std::unique_ptr<tolva_test::TempDir> dir;
  std::unique_ptr<tolva_test::NatsServer> nats;
  std::unique_ptr<tolva_test::ChildProcess> peer;
  std::map<std::string, std::unique_ptr<tolva_test::ChildProcess>> dispatchers, checkers;
  std::map<std::string, uint16_t> handles, checkerProcs;
  std::map<std::string, std::string> skips;
  tolva_test::PgScratchDb pg;
  bool started = false;
};

Env& E() {
  static Env e;
  return e;
}

// Looks every 10 ms. The check after the loop catches a file that appeared during the last sleep,
// and it is the only one when ms is below 10.
bool WaitForFile(const std::string& path, int ms) {
  for (int i = 0; i < ms / 10 && !tolva_test::FileExists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return tolva_test::FileExists(path);
}

// The deployment file of a back end: NATS and the management-centre database.
std::string DeployFile(const std::string& backend, std::string& skip) {
  Env& e = E();
  std::string entry = R"({ "type": "sqlite", "user": "", "password": "" })";
  if (backend == "postgresql") {
    const char* ci = std::getenv("TOLVA_TEST_PG_CONNINFO");
    if (ci == nullptr || *ci == '\0') {
      // An empty path tells Dispatcher that the back end is unavailable; the reason travels in
      // skip.
      skip = "TOLVA_TEST_PG_CONNINFO is not set";
      return "";
    }
    std::string err;
    // The process id in the name keeps two test programs on the same PostgreSQL server apart.
    if (!e.pg.Create(ci, "tolva_relaywick_" + std::to_string(getpid()), &err)) {
      skip = "cannot create a database: " + err;
      return "";
    }
    entry = e.pg.DeployEntry();
  }
  // Token and CheckingPeer build this same name from the back end, so the three must change
  // together.
  const std::string path = e.dir->File("deploy-" + backend + ".json");
  tolva_test::WriteFile(path, "{ \"nats\": { \"url\": \"" + e.nats->Url() + "\" }, \"dataDir\": \"" + e.dir->Path() +
                                  "/db-" + backend + "\", \"defaultDatabase\": \"MCDB\", \"databases\": { \"*\": [ " +
                                  entry + " ] } }\n");
  return path;
}

std::string KeyFile() { return E().dir->File("keys/tolva.key"); }

}  // namespace

tolva_test::TempDir& Dir() { return *E().dir; }
std::string PeerScript() { return E().dir->File("peer-script.json"); }
std::string PeerLog() { return E().dir->File("peer-received.log"); }

void WriteScript(const std::string& json) {
  // Written beside the target and renamed over it, so relaypeer reads either the old script or the
  // new one, not a half-written file.
  const std::string tmp = PeerScript() + ".tmp";
  tolva_test::WriteFile(tmp, json);
  std::rename(tmp.c_str(), PeerScript().c_str());
}

void Start(const std::vector<std::string>& peerEnv) {
  Env& e = E();
  if (e.started) return;
  // Set before the work begins: a second call returns at once even if a step below failed.
  e.started = true;
  e.dir.reset(new tolva_test::TempDir());
  // The install's shipped files (the logging settings among them): the
  // processes run as they do when installed.
  if (!tolva_test::InstallPackageTree(e.dir->Path())) return;
  // One install: this process (its key store reads TOLVA_KEY_FILE first),
  // relaypeer, the dispatchers, the checking processes and tolva-token use
  // this key file.
  ::setenv("TOLVA_KEY_FILE", KeyFile().c_str(), 1);
  e.nats.reset(new tolva_test::NatsServer(e.dir->Path()));
  if (!e.nats->Start()) return;
  const std::string conf = e.nats->WriteDeployFile();
  ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf);
  if (!InitProcessEnv(kSelf, nullptr, false, 0, nullptr, true)) return;
  // The script file exists before relaypeer is started with its path.
  WriteScript("{}");
  const std::string ready = e.dir->File("peer.ready");
  e.peer.reset(new tolva_test::ChildProcess());
  std::vector<std::string> env = {"APP_CONF_FILE=" + conf,
                                  "APP_ROOT=" + e.dir->Path(),
                                  "RELAYPEER_PROC=" + std::to_string(kPeer),
                                  "RELAYPEER_TM=" + std::to_string(kPeerTm),
                                  "RELAYPEER_SCRIPT=" + PeerScript(),
                                  "RELAYPEER_LOG=" + PeerLog(),
                                  "RELAYPEER_READY=" + ready,
                                  "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()};
  env.insert(env.end(), peerEnv.begin(), peerEnv.end());
  e.peer->Start({tolva_test::BinaryPath("tolva-launch"), "--name", "relaypeer", "relaypeer"}, env,
                e.dir->File("peer.out"));
  WaitForFile(ready, 15000);
}

// The order matters: the children are signalled and waited for while NATS still runs, this
// process's own manager goes before the server, and the database and the directory go last because
// the processes use them.
void Stop() {
  Env& e = E();
  for (auto& c : e.checkers) {
    c.second->Signal(SIGTERM);
    c.second->Wait(10000);
  }
  for (auto& d : e.dispatchers) {
    d.second->Signal(SIGTERM);
    d.second->Wait(10000);
  }
  if (e.peer) {
    e.peer->Signal(SIGTERM);
    e.peer->Wait(10000);
  }
  ZetoAppMgr::Destroy();
  e.nats.reset();
  e.pg.Drop();
  e.dir.reset();
}

uint16_t Dispatcher(const std::string& backend, std::string& skip) {
  Env& e = E();
  Start();
  // count comes before operator[], which would otherwise insert a handle of 0 for a back end that
  // has not been started.
  if (e.handles.count(backend)) return e.handles[backend];
  if (e.skips.count(backend)) {
    skip = e.skips[backend];
    return 0;
  }
  const std::string conf = DeployFile(backend, skip);
  if (conf.empty()) {
    e.skips[backend] = skip;
    return 0;
  }
  std::string out;
  // Runs after DeployFile, whose file Token passes as --conf, and before the dispatcher is started
  // on the same key file.
  Token(backend, {"init-keys"}, out);
  const std::string ready = e.dir->File("dispatcher-" + backend + ".ready");
  auto p = std::make_unique<tolva_test::ChildProcess>();
  p->Start({tolva_test::BinaryPath("tolva-launch"), "--name", "relaywick", "relaywickboot"},
           {"APP_CONF_FILE=" + conf, "APP_ROOT=" + e.dir->Path(), "TOLVA_KEY_FILE=" + KeyFile(),
            "RELAYWICKBOOT_READY=" + ready, "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
           e.dir->File("dispatcher-" + backend + ".out"));
  if (!WaitForFile(ready, 20000)) {
    skip = "the dispatcher did not start: " + tolva_test::ReadFile(e.dir->File("dispatcher-" + backend + ".out"));
    return 0;
  }
  // The file holds the handle as decimal text; stoi stops at a line end after the digits.
  uint16_t h = static_cast<uint16_t>(std::stoi(tolva_test::ReadFile(ready)));
  e.dispatchers[backend] = std::move(p);
  e.handles[backend] = h;
  return h;
}

uint16_t CheckingPeer(const std::string& backend, std::string& skip) {
  Env& e = E();
  if (e.checkerProcs.count(backend)) return e.checkerProcs[backend];
  if (Dispatcher(backend, skip) == 0) return 0;
  char self[PATH_MAX];
  // readlink writes no terminating zero, so one byte is kept free and the zero is added below.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    skip = "this program's path cannot be read";
    return 0;
  }
  self[n] = '\0';
  // The checking processes of both back ends can run at once on the one NATS server, so each has
  // its own number.
  const uint16_t proc = backend == "sqlite" ? 9302 : 9303;
  const std::string ready = e.dir->File("checking-" + backend + ".ready");
  const std::string out = e.dir->File("checking-" + backend + ".out");
  auto p = std::make_unique<tolva_test::ChildProcess>();
  p->Start({self},
           {"RELAYWICK_CHECKING_PEER=" + std::to_string(proc), "RELAYWICK_CHECKING_READY=" + ready,
            "RELAYWICK_CHECKING_LOG=" + e.dir->File("checking-" + backend + ".log"),
            "APP_CONF_FILE=" + e.dir->File("deploy-" + backend + ".json"), "APP_ROOT=" + e.dir->Path(),
            "TOLVA_KEY_FILE=" + KeyFile(), "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
           out);
  if (!WaitForFile(ready, 20000)) {
    skip = "the checking process did not start: " + tolva_test::ReadFile(out);
    return 0;
  }
  e.checkers[backend] = std::move(p);
  e.checkerProcs[backend] = proc;
  return proc;
}

std::vector<std::string> CheckingPeerLines(const std::string& backend, size_t want, int waitMs) {
  const std::string log = E().dir->File("checking-" + backend + ".log");
  std::vector<std::string> lines;
  // With waitMs 5000 this reads up to 251 times, 20 ms apart. With want 0 the first read ends the
  // loop. Too few lines are returned as they are, for the caller to judge.
  for (int i = 0; i <= waitMs / 20; ++i) {
    lines = tolva_test::SplitLines(tolva_test::FileExists(log) ? tolva_test::ReadFile(log) : "");
    if (lines.size() >= want) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return lines;
}

int Token(const std::string& backend, const std::vector<std::string>& args, std::string& out) {
  Env& e = E();
  std::vector<std::string> argv = {tolva_test::BinaryPath("tolva-token"), "--key-file", KeyFile(),
                                   "--conf", e.dir->File("deploy-" + backend + ".json")};
  argv.insert(argv.end(), args.begin(), args.end());
  // Each run gets its own output file, so no run reads the output of an earlier one.
  static int runs = 0;
  const std::string file = e.dir->File("token-" + std::to_string(++runs) + ".out");
  tolva_test::ChildProcess p;
  if (!p.Start(argv, {}, file)) return -1;
  int status = p.Wait(30000);
  out = tolva_test::ReadFile(file);
  return status;
}

// Takes the body as ready bytes, which lets a test send some that do not decode. The serial number
// is left to Exchange, and a caller may still change the final target before sending.
CmdMSG* RawRequest(uint32_t code, const std::string& body, uint16_t handle, uint16_t T) {
  CmdMSG* m = ZetoMakeCmdMsg(body.data(), body.size());
  m->m_ulCmdCode = code;
  m->m_usDstProcId = 4032;
  m->m_usDstHandle = handle;
  m->m_ucDstTmId = 1;
  m->m_usSrcProcId = kSelf;
  m->m_usSrcHandle = ZetoGetProcHandle();
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  m->SetTimeoutBE(T);
  m->SetFinalProcBE(kPeer);
  m->m_ucFinalTm = kPeerTm;
  return m;
}

CmdMSG* Request(uint32_t code, const AsnType* body, uint16_t handle, uint16_t T, const std::string& token) {
  std::string bytes;
  if (body != nullptr) AsnEncode(*body, bytes, 1 << 20);
  CmdMSG* m = RawRequest(code, bytes, handle, T);
  if (!token.empty()) ZetoMsgSetToken(m, token);
  return m;
}

std::vector<std::unique_ptr<CmdMSG>> Exchange(CmdMSG* msg, int waitMs) {
  std::vector<std::unique_ptr<CmdMSG>> out;
  const uint16_t sn = ZetoAllocSn();
  msg->m_usSn = sn;
  // The slot exists before the message is sent, so an answer that comes at once finds it.
  ZetoAnswerSlot slot(sn, msg->m_ulCmdCode);
  if (ZetoAppMgr::Instance()->SendMSG(msg) != 0) return out;
  for (;;) {
    // The wait starts anew for each package: three packages with waitMs 20000 may take up to 60 s
    // in all.
    CmdMSG* a = slot.Wait(waitMs);
    if (a == nullptr) break;
    out.emplace_back(a);
    if ((a->m_ucFlags & ZETO_MSGFLAG_MORE) == 0) break;
  }
  return out;
}

bool Decode(const CmdMSG& m, AsnType& into) {
  return AsnDecode(into, reinterpret_cast<const char*>(m.Body()), static_cast<long>(m.BodyLen())) != 0;
}

size_t PeerLineCount() { return tolva_test::SplitLines(tolva_test::ReadFile(PeerLog())).size(); }

// Returns everything past `from`, also beyond `want`, so a test expecting one line notices a
// second one already recorded. With from 4 and want 1 it waits for a fifth line.
std::vector<std::string> PeerLines(size_t from, size_t want, int waitMs) {
  std::vector<std::string> lines;
  for (int i = 0; i <= waitMs / 20; ++i) {
    lines = tolva_test::SplitLines(tolva_test::FileExists(PeerLog()) ? tolva_test::ReadFile(PeerLog()) : "");
    if (lines.size() >= from + want) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Fewer lines than `from` would put the start of the copied range past the end.
  if (lines.size() < from) return {};
  return std::vector<std::string>(lines.begin() + static_cast<long>(from), lines.end());
}

}  // namespace rwtest
