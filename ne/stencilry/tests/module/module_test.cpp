// The module in a process 3022 of the test's making over a private NATS
// server, on both back ends, with its peers: the management-centre stand-in
// (the system key pair first, then the NE owners), two NE manager stand-ins
// (2301, 2302), the security service's second factor (52), a resource and
// management-centre REST stand-in (NE addresses and names, device types,
// event subscriptions, the backup time difference), telnet NEs on
// 127.0.0.x and a private sshd whose ForceCommand runs the NE CLI.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "AsnCodec.h"
#include "Bakkrel.h"
#include "CHttpClient.h"
#include "CliSimPeer.h"
#include "CmdMSG.h"
#include "DBBackupGuard.h"
#include "DbTestEnv.h"
#include "DmfResChunnelParaDBOper.h"
#include "DmfResChunnelParaMgr.h"
#include "JsonTestSupport.h"
#include "ModuleMgr.h"
#include "ModuleTestSupport.h"
#include "RestPeer.h"
#include "SecStoreTestSupport.h"
#include "StencilryHandlers.h"
#include "StencilryLog.h"
#include "StencilryModule.h"
#include "SysConfReader.h"
#include "TEAsnEventParam.h"
#include "TEEventHandlerEx.h"
#include "TEEventMgrEx.h"
#include "TelnetRSA.h"
#include "TemplateIdGenerator.h"
#include "TestSupport.h"
#include "VUDOProgress.h"
#include "ZETOWebServer.h"
#include "ZetoAppMgr.h"
#include "ZetoHostLog.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "ZetoRes.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "asndevproperties.h"
#include "asnemsif.h"
#include "asnglobal.h"
#include "asntelnetdelete.h"
#include "dmf_res_asn.h"
#include "dmf_res_private_asn.h"
#include "qcommon.h"
#include "qcommonbatch.h"
#include "qconcordmgrtelnet.h"
#include "qconcordmgrtelnetpara.h"
#include "qinvipdmfcommon.h"
#include "udao.h"

using namespace stencilry;

namespace stencilry {
// A running count for the whole process; tests compare its value before and after a request.
long PreparedDecryptions();
}

namespace {

// The three secrets are distinctive texts that occur in no message by chance, which lets
// ExpectNoSecret search logs and audit records for them.
const char kLoginPwd[] = "Ne-L0gin-Secret";
const char kEnablePwd[] = "Ne-En4ble-Secret";
const char kFactorPwd[] = "Sec0nd-Factor-Secret";
// Has to be the same in the subscription that Serve answers and in DeleteEvents, or the deletion
// events would not reach the test's handler.
constexpr uint32_t kEventHandler = 4711;
// Tokens are issued for this address and Request writes it into the message. A token issued for
// another address is how the tests produce a terminal mismatch.
const char kTerminal[] = "10.1.2.3";

bool WaitFor(const std::function<bool()>& f, int ms = 20000) { return tolva_test::WaitFor(f, ms, 10); }

// The module's commands: the task manager each is registered on, and whether
// it is answered.
struct RegisteredCode {
  uint32_t code;
  uint64_t tm;
  bool response;
};
// Code 13 is the one command without an answer. 44015 and 11535441 live on task managers 8 and 20,
// so requests for them have to name that manager. The marker test derives its expected list from
// this table, so a new command needs its row here.
const RegisteredCode kCodes[] = {{13, 1, false},      {44015, 8, true},    {47874, 1, true},    {47875, 1, true},
                                 {47876, 1, true},    {47877, 1, true},    {47878, 1, true},    {47879, 1, true},
                                 {47880, 1, true},    {8393365, 1, true},  {11535440, 1, true}, {11535441, 20, true},
                                 {11535446, 1, true}, {11535613, 1, true}, {11535614, 1, true}, {11536035, 1, true},
                                 {11536328, 1, true}, {11537293, 1, true}, {11537511, 1, true}};

// Guards the line, progress and event lists as well as g_probed, all of which are written on other
// threads than the test's.
std::mutex g_mutex;
std::vector<std::string> g_lines;  // the module's and the host's lines
// Progress reports as they came: mission, percent. A mission of an earlier
// test may still report while the next one runs.
std::vector<std::pair<int, int>> g_progress;
std::vector<std::vector<long long>> g_events;  // NE lists of event 69850

void ModuleLine(int, const char* text) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_lines.emplace_back(text);
}
void HostLine(int, const char*, const char* text) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_lines.emplace_back(text);
}
// The lines caught so far, and whether one caught after the first `mark`
// holds the text.
size_t LineCount() {
  std::lock_guard<std::mutex> l(g_mutex);
  return g_lines.size();
}
bool LoggedSince(size_t mark, const std::string& text) {
  std::lock_guard<std::mutex> l(g_mutex);
  for (size_t i = mark; i < g_lines.size(); ++i)
    if (g_lines[i].find(text) != std::string::npos) return true;
  return false;
}

// Registered on task manager 2 in World::Start. A report that cannot be decoded is dropped without
// an error.
int OnProgress(CmdMSG* msg, std::string&, ZetoGnlTask*) {
  VUDO_util::ProgressReport r;
  if (VUDO_util::DecodeProgressReport(msg->Body(), msg->BodyLen(), r)) {
    std::lock_guard<std::mutex> l(g_mutex);
    g_progress.emplace_back(r.missionNo, r.percent);
  }
  return 0;
}
// The mission address of a client's request as the module's task sees it.
VUDO_util::ClientMissionID g_probed;
// Builds the mission address from a real client message, so the cancel test can name the very
// mission a later request of that client will run under. The number 4343 has to match the one in
// that test.
int OnProbe(CmdMSG* msg, std::string&, ZetoGnlTask*) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_probed = VUDO_util::ClientMissionID(4343, msg);
  return 0;
}
constexpr uint32_t kProbeCmd = 0xC0FE;

// The percents reported for `mission` so far (all reports are taken).
std::vector<int> TakeProgress(int mission = -1) {
  // Returns one mission's percents in order of arrival but empties the whole list. Called without
  // a mission, it therefore just discards what earlier requests left.
  std::lock_guard<std::mutex> l(g_mutex);
  std::vector<int> p;
  for (const auto& r : g_progress)
    if (r.first == mission) p.push_back(r.second);
  g_progress.clear();
  return p;
}
// How many reports `mission` has made so far.
size_t ProgressCount(int mission) {
  std::lock_guard<std::mutex> l(g_mutex);
  return static_cast<size_t>(
      std::count_if(g_progress.begin(), g_progress.end(), [mission](const auto& r) { return r.first == mission; }));
}

class DeleteEvents : public TEEventHandlerEx {
 public:
  DeleteEvents() : TEEventHandlerEx(kEventHandler) {}
  // Decodes the deletion report and keeps its NE ids in the order they came, one entry per event,
  // so a test can check both the number of events and their contents. A null or undecodable
  // parameter gives -1 and records nothing.
  int ReceiveEvent(unsigned int, unsigned long, TEAsnEventParam* p) override {
    qconcordmgrtelnet::QAsnTelnetParmDelRpt rpt;
    if (p == nullptr || p->Decode(rpt) != 0) return -1;
    std::vector<long long> nes;
    for (unsigned long i = 0; i < rpt.neIDList.Count(); ++i) nes.push_back(rpt.neIDList.At(i)->Value());
    std::lock_guard<std::mutex> l(g_mutex);
    g_events.push_back(nes);
    return 0;
  }
};

// Cuts line ends from a ready file, because its text is later turned into a number. An empty
// result means the file exists but its content has not been written yet.
std::string ReadyHandle(const std::string& file) {
  std::string t = tolva_test::ReadFile(file);
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  return t;
}

struct Sshd {
  tolva_test::ChildProcess proc;
  int port = 0;
  std::string clientKey, user;
  // Creates a host key and a client key, admits the client key through authorized_keys, and starts
  // sshd on a free port of the loopback address. ForceCommand replaces the shell, so every login
  // lands in the NE simulator's command line under the name SSHNE. The method returns once the
  // port answers, and false at the first step that fails.
  bool Start(const std::string& d, const std::string& nesConfig) {
    std::string out;
    for (const char* k : {"host_key", "client_key"})
      if (tolva_test::RunToEnd({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", d + "/" + k}, {}, "/dev/null",
                               30000, out) != 0)
        return false;
    tolva_test::WriteFile(d + "/authorized_keys", tolva_test::ReadFile(d + "/client_key.pub"));
    ::mkdir("/run/sshd", 0755);
    port = tolva_test::FreePort();
    tolva_test::WriteFile(d + "/sshd_config",
                          "Port " + std::to_string(port) + "\nListenAddress 127.0.0.1\nHostKey " + d +
                              "/host_key\nPidFile " + d + "/sshd.pid\nAuthorizedKeysFile " + d +
                              "/authorized_keys\nStrictModes no\nUsePAM no\nPasswordAuthentication yes\n"
                              "PubkeyAuthentication yes\nPermitRootLogin yes\nLogLevel ERROR\nForceCommand " +
                              tolva_test::BinaryPath("tolva-sim-ne-telnet") + " --config " + nesConfig +
                              " --cli SSHNE\n");
    if (!proc.Start({"/usr/sbin/sshd", "-D", "-e", "-f", d + "/sshd_config"}, {}, d + "/sshd.log")) return false;
    if (!tolva_test::WaitForPort(port, 10000)) return false;
    clientKey = tolva_test::ReadFile(d + "/client_key");
    // The login user is the account running the test, since its key is the one admitted; "root"
    // stands in when that account has no entry.
    struct passwd* pw = getpwuid(getuid());
    user = pw != nullptr ? pw->pw_name : "root";
    return true;
  }
  // Stops the daemon only if it was started, and waits up to five seconds for its end.
  ~Sshd() {
    if (proc.Pid() > 0) {
      proc.Signal(SIGTERM);
      proc.Wait(5000);
    }
  }
};

// NEs 1..12 belong to NE manager 2301, 13..24 to 2302; 31.. are telnet NEs
// at 127.0.0.<id>; 40 is the sshd NE at 127.0.0.1.
struct World {
  // Declared first because nats is built from its path. Members are destroyed in reverse order, so
  // the folder outlasts the servers and processes that keep files in it.
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats{dir.Path()};
  tolva_test::ChildProcess mcKeys, mc, nemgrA, nemgrB, security, nesim;
  std::unique_ptr<tolva_sim::RestPeer> rest;
  Sshd sshd;
  std::string conf, keyFile, nesConfig, root;
  int telnetPort = 0;
  // Held for the whole of Serve, so a test that changes timeDiff under it cannot do so in the
  // middle of an answer.
  std::mutex restMutex;
  // At 5000 deletions go ahead. The backup test sets 100 to have them refused and has to put 5000
  // back, because the world is shared by all tests.
  int timeDiff = 5000;
  bool ok = false;
  std::string why;

  bool Fail(const std::string& w) {
    why = w;
    return false;
  }

  // Plays the centre's and the resource service's REST interfaces, choosing the answer by path. A
  // path it does not know gets 404, which makes an unexpected request fail visibly.
  tolva_sim::RestPeer::Answer Serve(const tolva_sim::RestPeer::Request& r) {
    std::lock_guard<std::mutex> l(restMutex);
    Json::StreamWriterBuilder wb;
    wb["indentation"] = "";
    if (r.path == "/rest/mc/v1/subscibeevent/query") {
      // One subscription: the deletion event goes to the test's own handler in process 3022.
      Json::Value s;
      s["iEventID"] = UM_TELNET_PARA_DELETE;
      s["iHandlerID"] = kEventHandler;
      s["iProcID"] = 3022;
      s["iProcHandle"] = -1;
      s["iModule"] = 2;
      s["iPriority"] = 0;
      Json::Value body;
      body["ProcessEvent"].append(s);
      return {200, Json::writeString(wb, body)};
    }
    if (r.path == "/rest/mc/v1/dbbackuptimediff") return {200, R"({"timeDiff": )" + std::to_string(timeDiff) + "}"};
    if (r.path == "/rest/resource/v1/networkelements/instances") {
      // Device type 7 version 1: NEs 1..60; type 7 version 2: NEs 5, 6, 7.
      Json::Value body;
      body["objList"] = Json::Value(Json::arrayValue);
      // The query carries type and version packed into one number, type in the upper half: 7/1 is
      // 7 * 65536 + 1 = 458753 and 7/2 is 458754. The first gets all 60 NEs, the second NEs 5 to
      // 7, and any other number an empty list.
      const bool many = r.query.find(std::to_string((7u << 16) | 1)) != std::string::npos;
      const bool few = r.query.find(std::to_string((7u << 16) | 2)) != std::string::npos;
      for (int i = 1; i <= 60 && (many || few); ++i)
        if (many || (i >= 5 && i <= 7))
          body["objList"].append(Json::Value(Json::objectValue))["nativeId"] = "NE=" + std::to_string(i);
      return {200, Json::writeString(wb, body)};
    }
    if (r.path.find("/resource/v2/nes/action/query-by-native-ids") != std::string::npos) {
      Json::Value in;
      Json::CharReaderBuilder b;
      std::string errs;
      std::istringstream s(r.body);
      if (!Json::parseFromStream(b, s, &in, &errs)) return {400, "{}"};
      const std::string selector =
          in["contentSelector"].isArray() && !in["contentSelector"].empty() ? in["contentSelector"][0].asString() : "";
      Json::Value out(Json::arrayValue);
      for (const Json::Value& one : in["nativeIds"]) {
        const std::string fdn = one["nativeId"].asString();
        // The id follows the equals sign, so "NE=31" gives 31.
        const uint32_t ne = static_cast<uint32_t>(std::stoul(fdn.substr(fdn.find('=') + 1)));
        if (ne == 999) continue;  // unknown to the topology
        Json::Value e;
        e["nativeId"] = fdn;
        e["ownerId"] = 100;
        e["name"] = "Topo-" + std::to_string(ne);
        e["ipAddress"] = ne == 40 || (ne >= 42 && ne <= 45) ? "127.0.0.1" : "127.0.0." + std::to_string(ne);
        // The name goes out only when the first content selector is the name or the address; for
        // other selectors it is removed again.
        if (selector != "name" && selector != "ipAddress") e.removeMember("name");
        out.append(e);
      }
      return {200, Json::writeString(wb, out)};
    }
    return {404, "{}"};
  }

  // Writes the telnet simulator's table. NE 31 takes the fault passed in, 32 answers garbage and
  // 33 stays silent. 34 is healthy here; its login fails because a test stores a wrong password
  // for it. SSHNE has no address, as it is reached through sshd's ForceCommand.
  void WriteNes(const std::string& fault31) {
    auto ne = [&](int id, const std::string& fault) {
      return R"({"name": "TNE)" + std::to_string(id) + R"(", "address": "127.0.0.)" + std::to_string(id) +
             R"(", "port": )" + std::to_string(telnetPort) +
             R"(, "dialogue": "DLXV3R001M06B01D018", "user": "root", "password": ")" + kLoginPwd +
             R"(", "enablePassword": ")" + kEnablePwd + R"(", "fault": ")" + fault + R"("})";
    };
    tolva_test::WriteFile(nesConfig, R"({"nes": [)" + ne(31, fault31) + "," + ne(32, "garbage") + "," +
                                         ne(33, "silence") + "," + ne(34, "") + "," +
                                         R"({"name": "SSHNE", "enablePassword": ")" + kEnablePwd + R"("}]})");
  }

  // Runs one module library in a process of its own through the launcher. The child reports that
  // it is up by writing the file named in readyVar, and the wait asks for content as well as
  // existence, since the file may appear before its text. That text is the process handle,
  // returned when the caller asks for it.
  bool StartBoot(tolva_test::ChildProcess& p, const std::string& name, const std::string& lib,
                 std::vector<std::string> env, const std::string& readyVar, std::string* handle = nullptr) {
    const std::string ready = dir.File(name + ".ready");
    env.push_back("APP_CONF_FILE=" + conf);
    env.push_back(readyVar + "=" + ready);
    env.push_back("TOLVA_MODULE_PATH=" + tolva_test::LibraryDir());
    if (!p.Start({tolva_test::BinaryPath("tolva-launch"), "--name", name, lib}, env, dir.File(name + ".out")))
      return false;
    if (!WaitFor([&] { return tolva_test::FileExists(ready) && !ReadyHandle(ready).empty(); }, 15000)) return false;
    if (handle != nullptr) *handle = ReadyHandle(ready);
    return true;
  }

  // Brings the surroundings up in order of dependence and stops at the first step that fails,
  // leaving the reason in why. Configuration and REST service come first, then NATS, then this
  // process with its task managers, then the key, the peers and the event manager. Moving a step
  // up would start something whose server or file is not there yet.
  bool Start() {
    root = dir.File("root");
    for (const char* rel :
         {"common/concordmgr/res/en_US/stencilry.res", "rtsp/stencilry/etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp",
          "rtsp/scoutry/etc/objecttype/en_US/MCDB..tbl_ObjectType.bcp"}) {
      std::filesystem::create_directories(std::filesystem::path(root + "/" + rel).parent_path());
      tolva_test::WriteFile(root + "/" + rel, tolva_test::ReadFile(tolva_test::SourceDir() + "/package/" + rel));
    }
    // The copied resource and table files are found through this variable, so it is set before the
    // process environment is initialised.
    setenv("APP_ROOT", root.c_str(), 1);
    rest = std::make_unique<tolva_sim::RestPeer>(true, dir.Path());
    if (rest->Port() == 0) return Fail("no REST stand-in");
    // Installed before anything is told the service's port, so the first request already finds its
    // handler.
    rest->SetHandler([this](const tolva_sim::RestPeer::Request& r) { return Serve(r); });
    CHttpClient::setTrustedCAFile(rest->CertFile());
    tolva_test::WriteFile(dir.File("app.json"),
                          R"({"processes": {"stencilry_module_test": {"IR": {"ip": "127.0.0.1", "port": )" +
                              std::to_string(rest->Port()) + "}}}}");
    setenv("APP_CONF_FILE", dir.File("app.json").c_str(), 1);
    setenv("PROCESS_NAME", "stencilry_module_test", 1);
    if (!nats.Start()) return Fail("NATS does not start");
    conf = nats.WriteDeployFile();
    {
      // The event manager asks the centre's REST service by this address.
      Json::Value d;
      Json::CharReaderBuilder b;
      std::string errs;
      std::istringstream in(tolva_test::ReadFile(conf));
      if (!Json::parseFromStream(b, in, &d, &errs)) return Fail("deployment file text");
      d["system"]["maintenanceIP"] = "127.0.0.1";
      conf = dir.File("deploy-world.json");
      tolva_test::WriteFile(conf, Json::writeString(Json::StreamWriterBuilder(), d));
    }
    if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf) != 0) return Fail("deployment file");
    if (!InitProcessEnv(3022, nullptr, false, 0, nullptr, true)) return Fail("process 3022");
    // Number and thread count of each task manager. The module's commands go to 1, 8 and 20,
    // progress reports to 2, and the backup guard's refresh command to 200. Manager 1 gets the
    // most threads because most commands run there.
    for (auto [id, threads] : {std::pair<int, int>{1, 4}, {2, 1}, {8, 2}, {20, 2}, {200, 2}}) {
      auto* tm = new ZetoGnlTaskMgr(ZetoAppMgr::Instance(), ZetoGetThrMgr(), static_cast<uint8_t>(id), threads);
      if (tm->InitEnv() != 1 || ZetoAppMgr::Instance()->TMInsertTaskMgr(tm, false) != 0) return Fail("task managers");
    }
    // Needs task manager 2, which the loop above has just inserted.
    if (VUDO_util::InitProgressTask(2) != 0) return Fail("progress manager");
    ZetoTaskCreator::Instance()->RegisterRawCmd(VUDO_util::ZETO_PROGRESS_REPORT_CMD, 2, nullptr, &OnProgress);
    ZetoTaskCreator::Instance()->RegisterRawCmd(kProbeCmd, 1, nullptr, &OnProbe);
    keyFile = dir.File("keys/tolva.key");
    ZetoKeyStore::Instance().SetPath(keyFile);
    if (ZetoKeyStore::Instance().Init() != 0) return Fail("install key");
    // The system key pair, taken once from the centre stand-in that hands
    // it out; then the NE proxy's centre takes number 3001.
    const std::string pem = dir.File("rsa.pem");
    std::string out;
    if (tolva_test::RunToEnd(
            {"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", pem}, {},
            "/dev/null", 60000, out) != 0)
      return Fail("RSA key pair");
    if (!StartBoot(mcKeys, "mcstandin", "mcstandin", {"MCSTANDIN_RSA_PEM=" + pem, "TOLVA_KEY_FILE=" + keyFile},
                   "MCSTANDIN_READY"))
      return Fail("key stand-in");
    AsnOcts probe;
    probe.Set("x");
    if (TelnetRSA::Encrypt(probe) != 0) return Fail("system key pair");
    mcKeys.Signal(SIGTERM);
    mcKeys.Wait(10000);
    std::string hA, hB;
    const std::string table = dir.File("nemgr.json");
    tolva_test::WriteFile(table, "{}");
    if (!StartBoot(nemgrA, "nemgrA", "simnemgr",
                   {"SIMNEMGR_PROC=2301", "SIMNEMGR_LOG=" + dir.File("nemgrA.log"), "SIMNEMGR_TABLE=" + table},
                   "SIMNEMGR_READY", &hA) ||
        !StartBoot(nemgrB, "nemgrB", "simnemgr",
                   {"SIMNEMGR_PROC=2302", "SIMNEMGR_LOG=" + dir.File("nemgrB.log"), "SIMNEMGR_TABLE=" + table},
                   "SIMNEMGR_READY", &hB))
      return Fail("NE manager stand-ins");
    Json::Value mcTable;
    for (int ne = 1; ne <= 60; ++ne) {
      Json::Value d;
      d["devId"] = ne;
      d["neType"] = 7;
      Json::Value m;
      m["procId"] = ne <= 12 || ne > 24 ? 2301 : 2302;
      m["handle"] = std::stoi(ne <= 12 || ne > 24 ? hA : hB);
      d["managers"].append(m);
      mcTable["devices"].append(d);
    }
    Json::StreamWriterBuilder wb;
    tolva_test::WriteFile(dir.File("mc.json"), Json::writeString(wb, mcTable));
    if (!StartBoot(mc, "mc", "simmc", {"SIMMC_TABLES=" + dir.File("mc.json")}, "SIMMC_READY"))
      return Fail("centre stand-in");
    tolva_test::WriteFile(dir.File("sec.json"),
                          std::string(R"({"need": 0, "user": "ops", "password": ")") + kFactorPwd + R"("})");
    if (!StartBoot(security, "stencilsec", "stencilsec",
                   {"STENCILSEC_TABLE=" + dir.File("sec.json"), "STENCILSEC_LOG=" + dir.File("sec.log")},
                   "STENCILSEC_READY"))
      return Fail("security stand-in");
    nesConfig = dir.File("nes.json");
    // A free port chosen at run time, so tests have to store it as the NEs' port before a login
    // can succeed.
    telnetPort = tolva_test::FreePort();
    WriteNes("");
    const std::string nesReady = dir.File("nes.ready");
    if (!nesim.Start({tolva_test::BinaryPath("tolva-sim-ne-telnet"), "--config", nesConfig, "--ready", nesReady}, {},
                     dir.File("nesim.out")) ||
        !WaitFor([&] { return tolva_test::FileExists(nesReady); }, 10000))
      return Fail("telnet NEs");
    std::filesystem::create_directories(dir.File("sshd"));
    if (!sshd.Start(dir.File("sshd"), nesConfig)) return Fail("sshd");
    TEEventMgrEx* ev = TEEventMgrEx::Instance();
    // Comes after the REST service is reachable, because the event manager asks it for the
    // subscriptions.
    if (ev->Init() != 0 || ev->RegEventHandler(new DeleteEvents()) != 0) return Fail("event manager");
    // The sinks are set last, so lines logged during the start-up above are not among the caught
    // ones.
    stencilry::SetLogSink(&ModuleLine);
    ZetoHostLogSetSink(&HostLine);
    return true;
  }
  // A constructor cannot fail a test, so the outcome is kept and each test's SetUp asserts it.
  World() { ok = Start(); }
  // The sinks are removed first, so that lines logged while the peers stop no longer reach the
  // test's list. Processes that never started are passed over.
  ~World() {
    stencilry::SetLogSink(nullptr);
    ZetoHostLogSetSink(nullptr);
    for (tolva_test::ChildProcess* p : {&mc, &nemgrA, &nemgrB, &security, &nesim}) {
      if (p->Pid() <= 0) continue;
      p->Signal(SIGTERM);
      p->Wait(10000);
    }
  }
  // Rewrites the table the running NE managers were started with; "{}" takes back every special
  // behaviour. Tests have to reset it or rely on the next SetUp, since the managers are shared.
  void NemgrTable(const std::string& json) { tolva_test::WriteFile(dir.File("nemgr.json"), json); }
  void Security(const std::string& json) { tolva_test::WriteFile(dir.File("sec.json"), json); }
  // The NE manager notes since the last call.
  std::vector<Json::Value> Noted(const char* which) {
    // Reads the log and then empties it, so each note is returned once. A caller that polls has to
    // collect the results over its calls, or it loses what an earlier call returned. Lines that
    // are not JSON are ignored.
    const std::string file = dir.File(std::string("nemgr") + which + ".log");
    std::vector<Json::Value> out;
    for (const std::string& line : tolva_test::SplitLines(tolva_test::ReadFile(file))) {
      Json::Value v;
      if (tolva_test::ParseJson(line, v)) out.push_back(v);
    }
    tolva_test::WriteFile(file, "");
    return out;
  }
};

World& TheWorld() {
  // Built by the first test that asks and kept until the process ends, so both back ends run
  // against the same servers and peers.
  static World w;
  return w;
}

// One command to this process, as the client of the token ("" = a server
// process).
// A synchronous request of `code` with the body `bytes` to task manager `tm`
// of this process: with a token, a client's from its terminal; without, a
// server process's own. Null when the token cannot be set.
// A request marked as received from outside (`outside`) is no server
// process's however it is delivered.
CmdMSG* Request(uint32_t code, const std::string& bytes, uint8_t tm, const std::string& token, bool outside = false) {
  // The message is the caller's until it is handed over for sending. When the token is refused it
  // is deleted here and null is returned.
  CmdMSG* m = ZetoMakeCmdMsg(bytes.data(), bytes.size());
  if (outside) {
    ZetoMsgOrigin o;
    o.kind = ZETO_ORIGIN_REMOTE;
    ZetoMsgSetOrigin(m, o);
  }
  m->m_ulCmdCode = code;
  m->m_usDstProcId = 3022;
  // The request goes back to this very process, which is both client and server in these tests.
  m->m_usDstHandle = static_cast<uint16_t>(ZetoGetProcHandle());
  m->m_ucDstTmId = tm;
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  if (!token.empty()) {
    // The client's terminal address, as its token names it.
    const in_addr_t ip = inet_addr(kTerminal);
    // The address is copied as four raw bytes in network order, so the first byte in memory is the
    // 10 of 10.1.2.3.
    std::memcpy(&m->m_ulEventId, &ip, 4);
    if (ZetoMsgSetToken(m, token) != 0) {
      delete m;
      return nullptr;
    }
  }
  return m;
}

// The token kOutside: no token, on a request received from outside.
const std::string kOutside = "<outside>";

template <class Rsp>
bool Send(uint32_t code, const AsnType* req, Rsp& rsp, const std::string& token, uint8_t tm = 1, int timeout = 120) {
  // Encodes the request, exchanges it and decodes the answer. True says only that an answer
  // arrived and could be read; a refusal by the module is true as well, with its code inside rsp.
  // A null request sends an empty body.
  std::string enc;
  if (req != nullptr && !AsnEncode(*req, enc)) return false;
  // The marker text itself is not sent: it is replaced by an empty token plus the mark for remote
  // origin. An empty token without that mark is a server process's request.
  const bool outside = token == kOutside;
  CmdMSG* m = Request(code, enc, tm, outside ? std::string() : token, outside);
  if (m == nullptr) return false;
  std::string answer;
  // For AsnDecode a nonzero result means success, the reverse of the event parameter's Decode,
  // where 0 does.
  return tolva_test::ExchangeSync(m, timeout, answer) && AsnDecode(rsp, answer) != 0;
}
template <class Rsp>
bool Send(uint32_t code, const AsnType& req, Rsp& rsp, const std::string& token, uint8_t tm = 1, int timeout = 120) {
  return Send(code, &req, rsp, token, tm, timeout);
}

// Puts a clear text into the form credentials have on the way between client and module. Tests
// need it even for placeholders such as "-", because the module decrypts what it receives before
// looking at it.
std::string Rsa(const std::string& plain) {
  AsnOcts o;
  o.Set(plain);
  EXPECT_EQ(0, TelnetRSA::Encrypt(o));
  return o.str();
}
// The reverse of Rsa, for credentials found in answers and in the managers' notes.
std::string Clear(const std::string& transport) {
  AsnOcts o;
  o.Set(transport);
  EXPECT_EQ(0, TelnetRSA::Decrypt(o));
  return o.str();
}

// A complete parameter set. The defaults describe a password login; StoreLoginNes passes protocol
// 1 and mode 4 for the login with a key. An empty password stays empty instead of being encrypted.
// Port 23 is a plain default, so a test that really logs in has to replace it.
dmf_res_asn::AsnResTelnetPara Para(const std::string& loginPwd, int protocol = 0, int auth = 5) {
  dmf_res_asn::AsnResTelnetPara p;
  p.iProctocolType.Set(protocol);
  p.iAuthMode.Set(auth);
  p.strLoginUser.Set("root");
  p.strLoginPwd.Set(loginPwd.empty() ? "" : Rsa(loginPwd));
  p.iProtocolVersion.Set(1);
  p.iIsEnable.Set(1);
  p.iPrivilegeLevel.Set(15);
  p.strPrivilegePwd.Set(Rsa(kEnablePwd));
  p.iLoginTimeout.Set(30);
  p.iResponseTimeout.Set(30);
  p.iPort.Set(23);
  return p;
}

// Every test runs once per back end against the shared world. What a test may change there, such
// as tables, the managers' behaviour and the second factor, is reset either by SetUp or at the
// test's own end.
class StencilryModuleTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TheWorld().ok) << TheWorld().why;
    tolva_test::LoadDbDeployFile(m_dir.File("deploy.json"), GetParam(), m_dir.Path() + "/db",
                                 R"("nats": {"url": ")" + TheWorld().nats.Url() + R"("}, "rest": {"url": ")" +
                                     TheWorld().rest->BaseUrl() +
                                     R"(/rest"}, "system": {"maintenanceIP": "127.0.0.1"})");
    // A skip or fatal failure inside the helper leaves only the helper, so SetUp has to look and
    // return by itself.
    if (IsSkipped() || HasFatalFailure()) return;
    // Repeated for every test, because TearDown sets the key path to an empty text.
    ZetoKeyStore::Instance().SetPath(TheWorld().keyFile);
    ASSERT_EQ(0, ZetoKeyStore::Instance().Init());
    m_store = ZetoOpenMcdbSecStore();
    ASSERT_NE(nullptr, m_store);
    // The host layer uses the store by plain pointer while m_store keeps owning it; TearDown takes
    // the pointer back.
    ZetoSetSecStore(m_store.get());
    ASSERT_EQ(0, DmfResChunnelParaDBOper::CreateTables());
    // The tables come with the built-in template 1, so they are emptied after their creation.
    // Tests that need that template insert it themselves.
    for (const char* sql : {"delete from MCDB..tbl_TelnetTemplate", "delete from MCDB..tbl_TelnetPara",
                            "delete from MCDB..nw_linkIPInfo"})
      ASSERT_EQ("", Sql(sql)) << sql;
    ModuleObject* m = ModuleMgr::Instance()->FindModule("stencilry");
    ASSERT_NE(nullptr, m);
    // Comes after store and tables are ready, since the module may use both from its start.
    ASSERT_EQ(0, m->Init());
    // The administrator is the user named "admin"; the test users are not.
    uint32_t admin = 0;
    ZetoSecUser existing;
    if (m_store->FindUser("admin", existing) != 0) m_store->AddUser("admin", admin);
    m_token = User("ops", true, m_uid);
    m_guest = User("guest", false, m_guestId);
    // The main user manages NEs 1 to 60. NE 61 is therefore the one the refusal tests take as not
    // his.
    for (uint32_t ne = 1; ne <= 60; ++ne) m_store->AddDevice(m_uid, ne);
    // Taken after the users are set up, so NewAudit leaves out whatever preceded the test's own
    // commands.
    m_auditStart = Audit().size();
    TheWorld().NemgrTable("{}");
    // Notes, progress reports, conditions and lines of the previous test are thrown away, because
    // their keepers live as long as the process.
    TheWorld().Noted("A");
    TheWorld().Noted("B");
    TakeProgress();
    DmfResChunnelParaMgr::RecordConditions(true);
    DmfResChunnelParaMgr::TakeConditions();
    {
      std::lock_guard<std::mutex> l(g_mutex);
      g_lines.clear();
      g_events.clear();
    }
  }
  // The store is unhooked here, before the fixture's members are destroyed and the pointer would
  // dangle.
  void TearDown() override {
    DmfResChunnelParaMgr::RecordConditions(false);
    ZetoSetSecStore(nullptr);
    ZetoKeyStore::Instance().SetPath("");
  }
  // "" when the statement ran, else why not.
  static std::string Sql(const std::string& sql) { return tolva_test::ExecTestSql(sql, "MCDB"); }
  long long Count(const std::string& where) {
    dao::CSqlSession s("MCDB");
    dao::CExecResult r;
    s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, "select count(*) from MCDB..tbl_TelnetPara where " + where,
                           dao::no_param, r);
    // Starts at -1 so that a query without a result cannot be mistaken for a count of 0. That
    // matters for the many checks that expect no row.
    long long n = -1;
    if (r.FetchNextRow()) r >> n;
    return n;
  }
  // Without the right a null pointer is passed, so the user exists and has a token but may not run
  // the module's commands. The terminal is the address the token is issued for.
  std::string User(const std::string& name, bool right, uint32_t& id, const char* terminal = kTerminal) {
    const ZetoRight detection{201, 100, 0, -1};
    return tolva_test::NewUserToken(*m_store, name, right ? &detection : nullptr, terminal, id);
  }
  std::vector<ZetoAuditRecord> Audit() { return tolva_test::AuditFrom(*m_store); }
  std::vector<ZetoAuditRecord> NewAudit() { return tolva_test::AuditFrom(*m_store, m_auditStart); }
  // Stores parameters for NEs as a client would (47874).
  dmf_res_private_asn::AsnUMSetTelnetResp SetParas(const std::vector<uint32_t>& nes,
                                                   const dmf_res_asn::AsnResTelnetPara& p, int mission = 0) {
    dmf_res_private_asn::AsnUMResConfTelnetReq req;
    req.missionID.Set(mission);
    req.iUserID.Set(m_uid);
    // The two lists run in parallel: the parameter set at a position belongs to the NE at the same
    // position. Here each NE gets the same set.
    for (uint32_t ne : nes) {
      req.lstDevID.Append()->Set(static_cast<long long>(ne));
      req.oResTelnetPara.Append(p);
    }
    dmf_res_private_asn::AsnUMSetTelnetResp rsp;
    EXPECT_TRUE(Send(47874, req, rsp, m_token));
    return rsp;
  }
  void ExpectNoSecret() {
    // Searches the complete audit trail and the lines caught since SetUp. The audit records are
    // read before g_mutex is taken, because the log sinks lock the same mutex and it cannot be
    // locked twice by one thread.
    for (const ZetoAuditRecord& a : Audit())
      for (const char* s : {kLoginPwd, kEnablePwd, kFactorPwd}) {
        EXPECT_EQ(std::string::npos, a.detail.find(s)) << a.detail;
        EXPECT_EQ(std::string::npos, a.operateObject.find(s));
      }
    std::lock_guard<std::mutex> l(g_mutex);
    for (const std::string& line : g_lines)
      for (const char* s : {kLoginPwd, kEnablePwd, kFactorPwd}) EXPECT_EQ(std::string::npos, line.find(s)) << line;
  }
  // Template 1 (the built-in default) and a template of another user,
  // "theirs", with the id generator started after them.
  void StoreForeignTemplates() {
    ASSERT_EQ(
        "",
        Sql("insert into MCDB..tbl_TelnetTemplate (TemplateID, TemplateName, TemplateType) values (1, 'builtin', 0)"));
    ASSERT_EQ(
        "", Sql("insert into MCDB..tbl_TelnetTemplate (TemplateID, TemplateName, TemplateType) values (2, 'theirs', " +
                std::to_string(m_guestId) + ")"));
    // The generator goes on from the largest stored id. With 1 and 2 in the table, the next
    // template added gets 3.
    ASSERT_EQ(0, InitIDGernerator());
  }
  // StoreForeignTemplates, then "mine", a template of this user with a
  // password; the templates the user sees are listed into m_all, m_mine is
  // its id there.
  void StoreTemplatesAndMine() {
    dmf_res_asn::AsnResAllTelnetTemplResp& all = m_all;
    int32_t& mine = m_mine;
    // A fatal failure in the called helper would otherwise end just that helper, and this one
    // would go on with half the rows.
    ASSERT_NO_FATAL_FAILURE(StoreForeignTemplates());
    dmf_res_asn::AsnResConfTelnetTmplReq add;
    add.iUserID.Set(m_uid);
    add.oResTelnetTmpl->strTemplName.Set("mine");
    *add.oResTelnetTmpl->oResTelnetPara = Para(kLoginPwd);
    add.oResTelnetTmpl->iTemplType.GetOrCreate()->Set(1);
    dmf_res_asn::AsnResParaTmplResp ar;
    ASSERT_TRUE(Send(47876, add, ar, m_token));
    ASSERT_EQ(0, ar.oResult->iCode.Value());
    // The answer to the add is not used for the id; the template is found by name in the user's
    // own listing. An id of 0 afterwards means it was not listed, which the last assertion
    // catches.
    dmf_res_asn::AsnNullMsgReq none;
    none.iUserID.Set(m_uid);
    ASSERT_TRUE(Send(47879, none, all, m_token));
    mine = 0;
    for (unsigned long i = 0; i < all.oTelenetTmplLst.Count(); ++i)
      if (all.oTelenetTmplLst.At(i)->strTemplName.str() == "mine")
        mine = static_cast<int32_t>(all.oTelenetTmplLst.At(i)->iTemplID.Value());
    ASSERT_NE(0, mine);
  }
  // Telnet NEs 31 (fine), 32 (garbage), 34 (wrong stored password); the sshd
  // NE 40 with the key; 41 has nothing listening.
  void StoreLoginNes() {
    ASSERT_EQ(0, SetParas({31, 32}, Para(kLoginPwd)).iCode.Value());
    ASSERT_EQ(0, SetParas({34}, Para("not-the-password")).iCode.Value());
    // The ssh set carries no password, only the client key that sshd was told to admit.
    dmf_res_asn::AsnResTelnetPara ssh = Para("", 1, 4);
    ssh.strLoginUser.Set(TheWorld().sshd.user);
    ssh.strUsePrivateKey.Set(Rsa(TheWorld().sshd.clientKey));
    ssh.iPort.Set(TheWorld().sshd.port);
    ASSERT_EQ(0, SetParas({40}, ssh).iCode.Value());
    dmf_res_asn::AsnResTelnetPara closed = ssh;
    // A port just found to be free, so a connection to NE 41 is refused.
    closed.iPort.Set(tolva_test::FreePort());
    ASSERT_EQ(0, SetParas({41}, closed).iCode.Value());
    // The telnet NEs were stored with port 23, while the simulator listens on a port chosen at run
    // time. NEs 40 and 41 got their ports with their sets and need no correction.
    for (uint32_t ne : {31, 32, 34})
      ASSERT_EQ("", Sql("update MCDB..tbl_TelnetPara set Port = " + std::to_string(TheWorld().telnetPort) +
                        " where DevID = " + std::to_string(ne)));
  }
  static void Pair(qcommon::QAsnNVSList& l, const char* name, const std::string& value) {
    qcommon::QAsnNameAndValueString* p = l.Append();
    p->name.Set(name);
    p->value.Set(value);
  }
  // The three pairs that make "mine" (StoreTemplatesAndMine) the default
  // template, naming the guest as the user (not the sender: the token's user
  // counts).
  qcommon::QAsnNVSList DefaultTemplatePairs() const {
    // The order and number of the pairs matter to the command: another test adds a fourth and is
    // refused.
    qcommon::QAsnNVSList set;
    Pair(set, "userid", std::to_string(m_guestId));
    Pair(set, "templateid", std::to_string(m_mine));
    Pair(set, "templatename", "mine");
    return set;
  }
  // "own", a template of this user (a client sees only its own).
  void StoreOwnTemplate() {
    dmf_res_asn::AsnResConfTelnetTmplReq add;
    add.iUserID.Set(m_uid);
    add.oResTelnetTmpl->strTemplName.Set("own");
    *add.oResTelnetTmpl->oResTelnetPara = Para(kLoginPwd);
    add.oResTelnetTmpl->iTemplType.GetOrCreate()->Set(1);
    dmf_res_asn::AsnResParaTmplResp ar;
    ASSERT_TRUE(Send(47876, add, ar, m_token));
    ASSERT_EQ(0, ar.oResult->iCode.Value());
  }
  // The parameters of template `name` for `nes` (11536328).
  qconcordmgrtelnetpara::QAsnConfTelnetParaReq ByTemplateName(const std::string& name,
                                                              const std::vector<int>& nes) const {
    qconcordmgrtelnetpara::QAsnConfTelnetParaReq r;
    r.iUserID.Set(m_uid);
    for (int ne : nes) r.lstDevID.Append()->Set(ne);
    r.strTemplateName.Set(name);
    return r;
  }
  // A server process's direct set (11537511) of `nes` to user root with the
  // login password.
  static qconcordmgrtelnet::QAsnSetDevTelnetParaReq DirectSet(const std::vector<int>& nes) {
    // Fills in login mode, user and password alone; the remaining fields stay as the request type
    // constructs them.
    qconcordmgrtelnet::QAsnSetDevTelnetParaReq direct;
    for (int ne : nes) {
      qconcordmgrtelnet::QAsnDevTelnetPara* e = direct.oTelnetParaLst.Append();
      e->neID.Set(ne);
      e->oResTelnetPara->iAuthMode.Set(5);
      e->oResTelnetPara->strLoginUser.Set("root");
      e->oResTelnetPara->strLoginPwd.Set(Rsa(kLoginPwd));
    }
    return direct;
  }
  // A deletion request (11535446) for NEs named "N<id>".
  AsnDeleteTelnetParaReq DeleteRequest(const std::vector<uint32_t>& ids) {
    // The names "N<id>" are the client's own. They differ from the topology's "Topo-<id>" and the
    // managers' names, so a test can tell from a log text or error entry where the name was taken
    // from.
    AsnDeleteTelnetParaReq r;
    r.iUserID.Set(m_uid);
    r.missionID.Set(0);
    for (uint32_t id : ids) {
      dmf_res_asn::AsnTelnetNeInfo* n = r.neInfoList.Append();
      n->iDevID.Set(id);
      n->strDevName.Set("N" + std::to_string(id));
    }
    return r;
  }
  // The same with the second factor the security manager's stand-in expects.
  AsnDeleteTelnetParaReq FactorDeleteRequest(const std::vector<uint32_t>& ids) {
    AsnDeleteTelnetParaReq r = DeleteRequest(ids);
    r.secAuthName.GetOrCreate()->Set("ops");
    r.secAuthPass.GetOrCreate()->Set(Rsa(kFactorPwd));
    return r;
  }
  // NEs 1 to n.
  static std::vector<uint32_t> NesOneTo(uint32_t n) {
    std::vector<uint32_t> nes;
    for (uint32_t i = 1; i <= n; ++i) nes.push_back(i);
    return nes;
  }
  // A request on the deletion resource (its path, then `tail`) with the
  // user's token when given: the status, the body into *body, the answer's
  // headers into *headers when asked.
  int RestDelete(const std::string& method, const std::string& tail, const std::string& token, std::string* body,
                 std::string* headers = nullptr) {
    std::vector<std::string> h;
    if (!token.empty()) h.push_back("x-user-token: " + token);
    std::string answer;
    const int status = tolva_test::CurlExchange(
        m_dir, method,
        "http://127.0.0.1:" + std::to_string(ZETOWebServer::Instance()->GetPort()) + kTelnetParaRestPath + tail, "", h,
        answer, 30000, headers);
    // A status of -1 is curl's own failure, to be told apart from an HTTP status the module
    // answered.
    EXPECT_NE(-1, status) << "curl " << method << " " << tail;
    if (body != nullptr) *body = answer;
    return status;
  }
  // The security manager's stand-in asks deletions for the second factor.
  static void NeedSecondFactor(bool need) {
    TheWorld().Security(std::string(R"({"need": )") + (need ? "1107316901" : "0") +
                        R"(, "user": "ops", "password": ")" + kFactorPwd + R"("})");
  }
  tolva_test::TempDir m_dir;
  std::unique_ptr<ZetoSecStore> m_store;
  std::string m_token, m_guest;
  uint32_t m_uid = 0, m_guestId = 0;
  size_t m_auditStart = 0;
  dmf_res_asn::AsnResAllTelnetTemplResp m_all;
  int32_t m_mine = 0;
};

}  // namespace

TEST_P(StencilryModuleTest, StartUpRegistersTheModuleAndItsCommands) {
  ModuleObject* m = ModuleMgr::Instance()->FindModule("stencilry");
  EXPECT_EQ("stencilry", m->GetModuleName());
  EXPECT_EQ(111, m->GetModuleID());
  uint64_t v = 0;
  // An interface name the module does not know is answered with null.
  EXPECT_EQ(nullptr, m->QueryInterface("anything", v));
  // Checks each row of kCodes against the host's registry: the task manager, and an answer creator
  // exactly where an answer is due.
  for (const RegisteredCode& c : kCodes) {
    ZetoTaskCreator::Record rec;
    ASSERT_TRUE(ZetoTaskCreator::Instance()->Find(c.code, rec)) << c.code;
    EXPECT_EQ(c.tm, rec.entry.m_ulTaskMgrId) << c.code;
    EXPECT_EQ(c.response, rec.entry.m_pfnCreateRsp != nullptr) << c.code;
  }
  ExpectNoSecret();
  // The host's stop answers the state it leaves the module in.
  EXPECT_EQ(3, m->Stop());
  EXPECT_EQ(3, static_cast<StencilryModule*>(m)->State());
}

TEST_P(StencilryModuleTest, LibraryExportsAMarkerForEachAnsweredCommand) {
  // The exported markers, as the library's dynamic symbol table shows them.
  std::string nm;
  ASSERT_EQ(0, tolva_test::RunToEnd({"nm", "-D", "--defined-only", tolva_test::LibraryDir() + "/libstencilry.so"}, {},
                                    m_dir.File("nm.txt"), 30000, nm));
  // The symbol list was written to the file given to RunToEnd, so it is read back from there.
  nm = tolva_test::ReadFile(m_dir.File("nm.txt"));
  std::vector<std::string> markers;
  for (const std::string& line : tolva_test::SplitLines(nm)) {
    const size_t at = line.find("cmdcode___");
    // The prefix "cmdcode___" has 7 + 3 = 10 characters; what follows it is the command's code as
    // text.
    if (at != std::string::npos) markers.push_back(line.substr(at + 10));
  }
  std::sort(markers.begin(), markers.end());
  // Command 13 is exported under this name instead of its number, hence its exclusion below. Both
  // lists are sorted as texts, so a missing, extra or doubled marker makes them differ.
  std::vector<std::string> expected{"TOPO_CMD_REMOVE_DEV_BY_EMS"};
  for (const RegisteredCode& c : kCodes)
    if (c.code != 13) expected.push_back(std::to_string(c.code));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, markers);
}

TEST_P(StencilryModuleTest, TemplateIdsSkipAnIdTakenByAnotherName) {
  // The largest stored id is 41; 42 is taken by a row of another name, so
  // the first add fails with id 42 used up and the next one gets 43.
  ASSERT_EQ("",
            Sql("insert into MCDB..tbl_TelnetTemplate (TemplateID, TemplateName, TemplateType) values (41, 'a', 0)"));
  ASSERT_EQ(0, InitIDGernerator());
  ASSERT_EQ("",
            Sql("insert into MCDB..tbl_TelnetTemplate (TemplateID, TemplateName, TemplateType) values (42, 'b', 0)"));
  dmf_res_asn::AsnResConfTelnetTmplReq add;
  add.iUserID.Set(m_uid);
  add.oResTelnetTmpl->strTemplName.Set("first");
  *add.oResTelnetTmpl->oResTelnetPara = Para(kLoginPwd);
  add.oResTelnetTmpl->iTemplType.GetOrCreate()->Set(0);
  dmf_res_asn::AsnResParaTmplResp r1, r2;
  ASSERT_TRUE(Send(47876, add, r1, m_token));
  EXPECT_NE(0, r1.oResult->iCode.Value());
  // The same request is sent again unchanged. Only the id drawn for it differs, which shows that
  // the failed attempt used 42 up.
  ASSERT_TRUE(Send(47876, add, r2, m_token));
  EXPECT_EQ(0, r2.oResult->iCode.Value());
  std::list<TemplateNameEntry> names;
  AsnSeqOf<AsnInt> ids;
  // Id 43 is looked up directly, to show that the row was stored under the id after the taken one.
  ids.Append()->Set(43);
  ASSERT_EQ(0, DmfResChunnelParaDBOper::GetTelnetTmplNameByIDList(ids, names));
  ASSERT_EQ(1u, names.size());
  EXPECT_EQ("first", names.front().TemplateName);
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, TemplateDeletionSparesTheDefaultAndOtherUsersTemplates) {
  ASSERT_NO_FATAL_FAILURE(StoreForeignTemplates());
  dmf_res_asn::AsnResDelTemplReq del;
  del.iUserID.Set(m_uid);
  // Template 1 stands second in the list, after an id that is not stored, and the answer still is
  // the default template's code.
  del.lstTemplateID.Append()->Set(3);
  del.lstTemplateID.Append()->Set(1);
  qinvipdmfcommon::AsnResult dr;
  ASSERT_TRUE(Send(47878, del, dr, m_token));
  EXPECT_EQ(ERR_TEMPLATE_ONE, dr.iCode.Value());
  // A user who is no administrator may not delete another user's template.
  del.lstTemplateID.Clear();
  del.lstTemplateID.Append()->Set(2);
  ASSERT_TRUE(Send(47878, del, dr, m_token));
  EXPECT_EQ(0x048FF000, dr.iCode.Value());
  // Nor may a member of the administrators group: the administrator is the
  // platform's one.
  uint32_t groupAdmin = 0;
  // Holds the command's right and is in the administrators group, so the refusal can come only
  // from the template belonging to another user.
  const std::string groupToken = User("ops-admin", true, groupAdmin);
  m_store->AddAdministrator(groupAdmin);
  del.iUserID.Set(groupAdmin);
  ASSERT_TRUE(Send(47878, del, dr, groupToken));
  EXPECT_EQ(0x048FF000, dr.iCode.Value());
  std::list<TemplateNameEntry> names;
  // The list still holds id 2 from the last request. One name found means that neither attempt
  // deleted it.
  ASSERT_EQ(0, DmfResChunnelParaDBOper::GetTelnetTmplNameByIDList(del.lstTemplateID, names));
  EXPECT_EQ(1u, names.size());  // template 2 stays
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, FailedTemplateDeletionLogsErrorCodeZeroAndAFailedStatus) {
  ASSERT_NO_FATAL_FAILURE(StoreTemplatesAndMine());
  const tolva_test::FailTriggerTarget target =
      tolva_test::DbTestTriggerTarget(GetParam(), m_dir.Path() + "/db", "MCDB");
  std::string err;
  // A trigger makes the database itself refuse the delete, so the module's rights and look-ups
  // still succeed and the failure occurs in the statement.
  ASSERT_TRUE(tolva_test::SetFailTrigger(target, "tbl_TelnetTemplate", "delete", "", true, &err)) << err;
  dmf_res_asn::AsnResDelTemplReq del;
  del.iUserID.Set(m_uid);
  del.lstTemplateID.Append()->Set(m_mine);
  qinvipdmfcommon::AsnResult dr;
  const size_t before = NewAudit().size();
  ASSERT_TRUE(Send(47878, del, dr, m_token));
  // Taken away before the results are checked, so a failing check does not leave the trigger
  // behind.
  ASSERT_TRUE(tolva_test::SetFailTrigger(target, "tbl_TelnetTemplate", "delete", "", false, &err)) << err;
  EXPECT_EQ(ERR_DB_OPERATION, dr.iCode.Value());
  std::vector<ZetoAuditRecord> logs;
  // Operation logs are written beside the answer and may arrive later, so the test polls for one
  // more record than before.
  ASSERT_TRUE(WaitFor([&] {
    logs = NewAudit();
    return logs.size() > before;
  }));
  // The record's error code is 0; the deletion's failure is in its status.
  EXPECT_EQ(0, logs.back().errCode);
  EXPECT_NE(0, logs.back().result);
  EXPECT_NE(std::string::npos, logs.back().detail.find("mine")) << logs.back().detail;
}

TEST_P(StencilryModuleTest, TemplateListingShowsOwnTemplatesWithPlaceholders) {
  // A template of this user with a password; its listing shows "-<id>".
  ASSERT_NO_FATAL_FAILURE(StoreTemplatesAndMine());
  const int32_t mine = m_mine;
  EXPECT_EQ(0, m_all.oResult->iCode.Value());
  std::string placeholder;
  for (unsigned long i = 0; i < m_all.oTelenetTmplLst.Count(); ++i) {
    const dmf_res_asn::AsnResTelnetTmpl& t = *m_all.oTelenetTmplLst.At(i);
    ASSERT_TRUE(t.iTemplType);
    if (t.strTemplName.str() == "mine") {
      EXPECT_EQ(1, t.iTemplType->Value());
      // Placeholders travel encrypted like real credentials and have to be decrypted before they
      // can be compared.
      placeholder = Clear(t.oResTelnetPara->strLoginPwd.str());
    }
    EXPECT_NE("theirs", t.strTemplName.str()) << "another user's template is not listed";
  }
  EXPECT_EQ("-" + std::to_string(mine), placeholder);
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, PlaceholdersSentBackRestoreTheTemplatesPassword) {
  // Placeholders sent back: a reference restores the template's password;
  // "-0", "--4" and "-a" are stored as sent.
  ASSERT_NO_FATAL_FAILURE(StoreTemplatesAndMine());
  const int32_t mine = m_mine;
  struct Case {
    std::string sent, stored;
  } cases[] = {{"-" + std::to_string(mine), kLoginPwd}, {"-0", "-0"}, {"--4", "--4"}, {"-a", "-a"}};
  // Each case uses an NE of its own, so no password stored by an earlier case can be taken for a
  // restored one. With id 3 the first case sends "-3" and has to store the template's login
  // password.
  uint32_t ne = 1;
  for (const Case& c : cases) {
    dmf_res_asn::AsnResTelnetPara p = Para("");
    p.strLoginPwd.Set(Rsa(c.sent));
    dmf_res_private_asn::AsnUMSetTelnetResp rsp = SetParas({ne}, p);
    EXPECT_EQ(0, rsp.iCode.Value()) << c.sent;
    TelnetParaRecord r;
    ASSERT_EQ(0, DmfResChunnelParaDBOper::GetTelnetParaOfNE(ne, r)) << c.sent;
    EXPECT_EQ(c.stored, r.LoginPwd.str()) << c.sent;
    ++ne;
  }
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, DefaultTemplateIsSetForTheTokensUser) {
  // Default template: three pairs, the user from the token.
  ASSERT_NO_FATAL_FAILURE(StoreTemplatesAndMine());
  const int32_t mine = m_mine;
  qcommon::QAsnNVSList setRsp;
  ASSERT_TRUE(Send(11535613, DefaultTemplatePairs(), setRsp, m_token));
  // The answer is a single pair whose value is the result code as text.
  ASSERT_EQ(1u, setRsp.Count());
  EXPECT_EQ("0", setRsp.At(0)->value.str());
  int32_t tid = 0;
  std::string tname;
  EXPECT_EQ(0, DmfResChunnelParaDBOper::GetDefaultTmpltByUser(static_cast<int32_t>(m_uid), tid, tname));
  EXPECT_EQ(mine, tid);
  // Set back to 0 because the second read's code is not checked; an id left over from the first
  // read would make the comparison fail wrongly.
  tid = 0;
  DmfResChunnelParaDBOper::GetDefaultTmpltByUser(static_cast<int32_t>(m_guestId), tid, tname);
  EXPECT_NE(mine, tid) << "the pair's user is not changed";
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, DefaultTemplateNeedsExactlyThreePairs) {
  ASSERT_NO_FATAL_FAILURE(StoreTemplatesAndMine());
  qcommon::QAsnNVSList four = DefaultTemplatePairs(), fourRsp;
  Pair(four, "extra", "x");
  ASSERT_TRUE(Send(11535613, four, fourRsp, m_token));
  // The refusal has the same shape as a success: one pair with the code as text.
  EXPECT_EQ(std::to_string(ERR_DEFAULT_PAIRS), fourRsp.At(0)->value.str());
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, DefaultTemplateIsReadForTheTokensUser) {
  ASSERT_NO_FATAL_FAILURE(StoreTemplatesAndMine());
  const int32_t mine = m_mine;
  qcommon::QAsnNVSList setRsp;
  ASSERT_TRUE(Send(11535613, DefaultTemplatePairs(), setRsp, m_token));
  qcommon::QAsnNVSList get, getRsp;
  Pair(get, "userid", std::to_string(m_guestId));
  ASSERT_TRUE(Send(11535614, get, getRsp, m_token));
  // Three pairs come back: the template's id at position 0 and the result code at position 2 are
  // checked here.
  ASSERT_EQ(3u, getRsp.Count());
  EXPECT_EQ(std::to_string(mine), getRsp.At(0)->value.str()) << "the token's user, not the pair's";
  EXPECT_EQ("0", getRsp.At(2)->value.str());
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, AllTemplatesAreForServerProcessesOnly) {
  // All templates for server processes only.
  ASSERT_NO_FATAL_FAILURE(StoreTemplatesAndMine());
  qconcordmgrtelnet::QAsnGetAllTelnetTemplRsp ex, exClient;
  // The command has no request body, so none is sent. The empty token makes it a server process's
  // request, and the same call with the client's token has to be refused with an empty list.
  ASSERT_TRUE(Send(11537293, nullptr, ex, ""));
  EXPECT_EQ(0, ex.oResult->iCode.Value());
  bool theirs = false;
  for (unsigned long i = 0; i < ex.oTelenetTmplLst.Count(); ++i)
    theirs = theirs || ex.oTelenetTmplLst.At(i)->strTemplName.str() == "theirs";
  EXPECT_TRUE(theirs) << "every user's templates";
  ASSERT_TRUE(Send(11537293, nullptr, exClient, m_token));
  EXPECT_EQ(ERR_NO_RIGHT, exClient.oResult->iCode.Value());
  EXPECT_EQ(0u, exClient.oTelenetTmplLst.Count());
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, SetParametersDecryptOnceReportProgressAndReachTheManagers) {
  // 12 NEs with the same transport texts: decrypted once; progress as the
  // sets and NEs go; the managers get credentials that decrypt to the
  // stored ones.
  std::vector<uint32_t> nes;
  for (uint32_t i = 1; i <= 12; ++i) nes.push_back(i);
  dmf_res_asn::AsnResTelnetPara p = Para(kLoginPwd);
  // Twelve sets with identical transport texts are sent in one request. The counter has to rise by
  // 1, not by 12.
  const long before = PreparedDecryptions();
  dmf_res_private_asn::AsnUMSetTelnetResp rsp = SetParas(nes, p, 77);
  EXPECT_EQ(0, rsp.iCode.Value());
  EXPECT_FALSE(rsp.setResult);
  EXPECT_EQ(1, PreparedDecryptions() - before);
  // Reports arrive on a task manager of their own and may lag behind the answer, so the test waits
  // for the closing 100 of mission 77 before it compares the sequence.
  EXPECT_TRUE(WaitFor([] {
    std::lock_guard<std::mutex> l(g_mutex);
    return !g_progress.empty() && g_progress.back() == std::make_pair(77, 100);
  }));
  EXPECT_EQ((std::vector<int>{8, 18, 20, 30, 59, 94, 100}), TakeProgress(77));
  std::vector<Json::Value> got;
  // NEs 1 to 12 all belong to the first manager, so its log alone has to hold the twelve
  // hand-overs.
  for (const Json::Value& n : TheWorld().Noted("A"))
    if (n["code"].asUInt() == CMD_DEV_TELNET_PARA_TO_NE) got.push_back(n);
  ASSERT_EQ(12u, got.size());
  for (const Json::Value& n : got) {
    ASSERT_EQ(CMD_DEV_TELNET_PARA_TO_NE, n["code"].asUInt());
    ASSERT_EQ(1u, n["nes"].size());
    EXPECT_EQ(n["nes"][0]["neID"].asInt64(), n["nes"][0]["iDevID"].asInt64());
    // The manager gets the credential in transport form, not in stored form, so it has to decrypt
    // to the clear text the client sent.
    EXPECT_EQ(kLoginPwd, Clear(n["nes"][0]["loginPwd"].asString()));
    EXPECT_EQ(kEnablePwd, Clear(n["nes"][0]["privilegePwd"].asString()));
  }
  ExpectNoSecret();
}

// Each transport text is decrypted once per request: a set whose texts all
// came in earlier sets, of different sets, takes their clear values.
TEST_P(StencilryModuleTest, TransportTextsSeenBeforeAreNotDecryptedAgain) {
  const dmf_res_asn::AsnResTelnetPara a = Para(kLoginPwd), b = Para("Other-L0gin");
  dmf_res_asn::AsnResTelnetPara c = a;
  // The third set takes its login password from the first and its enable password from the second.
  // Nothing in it is new, so three sets cost two decryptions, and NE 3 still has to get both clear
  // values.
  c.strPrivilegePwd = b.strPrivilegePwd;
  dmf_res_private_asn::AsnUMResConfTelnetReq req;
  req.iUserID.Set(m_uid);
  const dmf_res_asn::AsnResTelnetPara* sets[] = {&a, &b, &c};
  for (uint32_t ne = 1; ne <= 3; ++ne) {
    req.lstDevID.Append()->Set(static_cast<long long>(ne));
    req.oResTelnetPara.Append(*sets[ne - 1]);
  }
  const long before = PreparedDecryptions();
  dmf_res_private_asn::AsnUMSetTelnetResp rsp;
  ASSERT_TRUE(Send(47874, req, rsp, m_token));
  EXPECT_EQ(0, rsp.iCode.Value());
  EXPECT_EQ(2, PreparedDecryptions() - before);
  TelnetParaRecord third;
  ASSERT_EQ(0, DmfResChunnelParaDBOper::GetTelnetParaOfNE(3, third));
  EXPECT_EQ(kLoginPwd, third.LoginPwd.str());
  EXPECT_EQ(kEnablePwd, third.PrivilegePwd.str());
  TheWorld().Noted("A");
  TheWorld().Noted("B");
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, DashKeepsTheStoredPasswordForClientsOnly) {
  // "-" keeps the NE's stored password for a client; a server process's
  // direct set stores it as sent.
  ASSERT_EQ(0, SetParas({1, 2}, Para(kLoginPwd)).iCode.Value());
  TheWorld().Noted("A");
  dmf_res_asn::AsnResTelnetPara keep = Para(kLoginPwd);
  // A dash alone means that the stored password is kept. Restoring it is tied to the caller being
  // a client, which the second half shows by sending the same dash as a server process.
  keep.strLoginPwd.Set(Rsa("-"));
  ASSERT_EQ(0, SetParas({1}, keep).iCode.Value());
  TelnetParaRecord kept;
  ASSERT_EQ(0, DmfResChunnelParaDBOper::GetTelnetParaOfNE(1, kept));
  EXPECT_EQ(kLoginPwd, kept.LoginPwd.str());
  qconcordmgrtelnet::QAsnSetDevTelnetParaReq asSent;
  qconcordmgrtelnet::QAsnDevTelnetPara* one = asSent.oTelnetParaLst.Append();
  one->neID.Set(2);
  one->oResTelnetPara->iAuthMode.Set(5);
  one->oResTelnetPara->strLoginUser.Set("root");
  one->oResTelnetPara->strLoginPwd.Set(Rsa("-"));
  qconcordmgrtelnet::QAsnSetDevTelnetParaRsp asSentRsp;
  ASSERT_TRUE(Send(11537511, asSent, asSentRsp, ""));
  EXPECT_EQ(0, asSentRsp.iResult.Value());
  ASSERT_EQ(0, DmfResChunnelParaDBOper::GetTelnetParaOfNE(2, kept));
  // The dash is now the NE's password itself.
  EXPECT_EQ("-", kept.LoginPwd.str());
  TheWorld().Noted("A");
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, AManagersRefusalIsNotTheStoredSetsResult) {
  // The parameters are stored; what a manager answers to their hand-over,
  // in its answer or as the command's error, is not reported.
  TheWorld().Noted("A");
  TheWorld().Noted("B");
  for (const char* table : {R"({"refuse": {"3": 1107316999}})", R"({"refuseCmd": {"3": 1107316999}})"}) {
    SCOPED_TRACE(table);
    TheWorld().NemgrTable(table);
    dmf_res_private_asn::AsnUMSetTelnetResp rsp = SetParas({2, 3}, Para(kLoginPwd));
    EXPECT_EQ(0, rsp.iCode.Value());
    EXPECT_TRUE(!rsp.setResult || rsp.setResult->Count() == 0);
    // Counts the hand-overs in both managers' notes. Both NEs have to be there, so the refused one
    // was really sent and not left out.
    size_t handedOver = 0;
    for (const char* which : {"A", "B"})
      for (const Json::Value& n : TheWorld().Noted(which))
        if (n["code"].asInt64() == 11538328) ++handedOver;
    EXPECT_EQ(2u, handedOver);
  }
  TheWorld().NemgrTable("{}");
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, TemplateByUnknownNameIsRefused) {
  ASSERT_NO_FATAL_FAILURE(StoreOwnTemplate());
  qconcordmgrtelnetpara::QAsnConfTelnetParaReq byName = ByTemplateName("nobody", {4, 5, 6});
  qcommon::QAsnBatchRsp br;
  ASSERT_TRUE(Send(11536328, byName, br, m_token));
  // Three managed NEs are named, so the unknown template name is what the refusal is about.
  EXPECT_EQ(ERR_NO_TEMPLATE_NAME, br.iResult.Value());
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, TemplateByNameAnswersAManagersRefusalPerNe) {
  ASSERT_NO_FATAL_FAILURE(StoreOwnTemplate());
  // The command's own error code is the NE's result.
  TheWorld().NemgrTable(R"({"refuseCmd": {"5": 77}})");
  qcommon::QAsnBatchRsp br;
  ASSERT_TRUE(Send(11536328, ByTemplateName("own", {4, 5, 6}), br, m_token));
  // Two of three NEs succeed, so the answer has the partly-failed code and one entry, for NE 5
  // with the manager's own number.
  EXPECT_EQ(ERR_BATCH_SOME, br.iResult.Value());
  ASSERT_EQ(1u, br.lstErrInfo.Count());
  EXPECT_EQ(5, br.lstErrInfo.At(0)->iObjID.Value());
  EXPECT_EQ(77, br.lstErrInfo.At(0)->iResult.Value());
  // What the answer itself says is not evaluated.
  TheWorld().NemgrTable(R"({"refuse": {"5": 77}})");
  qcommon::QAsnBatchRsp all;
  ASSERT_TRUE(Send(11536328, ByTemplateName("own", {4, 5, 6}), all, m_token));
  EXPECT_EQ(0, all.iResult.Value());
  EXPECT_EQ(0u, all.lstErrInfo.Count());
  TheWorld().NemgrTable("{}");
  TheWorld().Noted("A");
  TheWorld().Noted("B");
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, TemplateByNameForAnUnmanagedNeIsRefused) {
  // An NE the user does not manage.
  ASSERT_NO_FATAL_FAILURE(StoreOwnTemplate());
  // The command checks its caller: the right check's code, and the refusal
  // in the operation log.
  const size_t before = NewAudit().size();
  qcommon::QAsnBatchRsp br;
  ASSERT_TRUE(Send(11536328, ByTemplateName("own", {4, 5, 6, 61}), br, m_token));
  EXPECT_EQ(ERR_NO_RIGHT, br.iResult.Value());
  EXPECT_EQ(before + 1, NewAudit().size());
  TheWorld().Noted("A");
  ExpectNoSecret();
}

// A refusal answers the code of the check that failed: the token check's
// for a request from outside without a token and for a token that does not
// verify (forged, or shown from another terminal than it was issued for),
// the right check's for a user without the command's right; nothing is
// stored. Commands that ask the right before
// the token (template list 47879, by-name set 11536328) answer a forged
// token with the right check's code; a token the right check passes but
// that was shown from another terminal meets the token check after it.
TEST_P(StencilryModuleTest, RefusalsAnswerTheCodeOfTheCheckThatFailed) {
  std::string forged = m_token;
  // Replaces the last character by one that surely differs: '0' becomes '1' and anything else
  // becomes '0'. The length stays the same, so the token is still well formed in size.
  forged.back() = forged.back() == '0' ? '1' : '0';
  uint32_t elsewhereId = 0;
  // A genuine token of a user with the right, issued for another address than the one Request
  // writes into the message.
  const std::string elsewhere = User("roamer", true, elsewhereId, "10.99.0.1");
  // One caller and the two codes he meets: code where the token is checked first, rightFirstCode
  // where the right is. They differ for callers without a valid token and agree for the other two.
  struct Who {
    const char* what;
    std::string token;
    int32_t code;
    int32_t rightFirstCode;
  };
  const Who callers[] = {{"no token, from outside", kOutside, ERR_TOKEN_REFUSED, ERR_NO_RIGHT},
                         {"a forged token", forged, ERR_TOKEN_REFUSED, ERR_NO_RIGHT},
                         {"a token of another terminal", elsewhere, ERR_TOKEN_REFUSED, ERR_TOKEN_REFUSED},
                         {"a user without the right", m_guest, ERR_NO_RIGHT, ERR_NO_RIGHT}};
  for (const Who& w : callers) {
    SCOPED_TRACE(w.what);
    dmf_res_asn::AsnResConfTelnetTmplReq add;
    add.iUserID.Set(m_uid);
    add.oResTelnetTmpl->strTemplName.Set("refused");
    *add.oResTelnetTmpl->oResTelnetPara = Para(kLoginPwd);
    add.oResTelnetTmpl->iTemplType.GetOrCreate()->Set(0);
    dmf_res_asn::AsnResParaTmplResp ar;
    // Marks the caught lines before the request, so the line checks below see only what this
    // caller caused.
    const size_t mark = LineCount();
    ASSERT_TRUE(Send(47876, add, ar, w.token));
    EXPECT_EQ(w.code, ar.oResult->iCode.Value());
    // The token check's refusal is logged with the handler's name; the
    // right check logs its own, the handler nothing further.
    const std::string tokenLine = "[OnAddTelnetTmpl] CheckTokenValid " + std::to_string(ERR_TOKEN_REFUSED);
    EXPECT_EQ(w.code == ERR_TOKEN_REFUSED, LoggedSince(mark, tokenLine));
    EXPECT_FALSE(LoggedSince(mark, "[OnAddTelnetTmpl]refused"));
    dmf_res_asn::AsnResDelTemplReq del;
    del.iUserID.Set(m_uid);
    del.lstTemplateID.Append()->Set(3);
    qinvipdmfcommon::AsnResult dr;
    ASSERT_TRUE(Send(47878, del, dr, w.token));
    EXPECT_EQ(w.code, dr.iCode.Value());
    qcommon::QAsnBatchRsp br;
    ASSERT_TRUE(Send(11536328, ByTemplateName("own", {4, 5}), br, w.token));
    EXPECT_EQ(w.rightFirstCode, br.iResult.Value());
    dmf_res_asn::AsnNullMsgReq none;
    none.iUserID.Set(m_uid);
    dmf_res_asn::AsnResAllTelnetTemplResp all;
    ASSERT_TRUE(Send(47879, none, all, w.token));
    EXPECT_EQ(w.rightFirstCode, all.oResult->iCode.Value());
    EXPECT_EQ(0u, all.oTelenetTmplLst.Count());
    qconcordmgrtelnet::QAsnSetDevTelnetParaRsp sr;
    ASSERT_TRUE(Send(11537511, DirectSet({7}), sr, w.token));
    // The direct set is closed to all four callers, whatever token they show.
    EXPECT_EQ(w.code, sr.iResult.Value());  // server processes only
    // The default template's set asks the right alone, without a line of
    // the token check.
    const size_t defaultMark = LineCount();
    qcommon::QAsnNVSList setRsp;
    ASSERT_TRUE(Send(11535613, DefaultTemplatePairs(), setRsp, w.token));
    ASSERT_EQ(1u, setRsp.Count());
    EXPECT_EQ(std::to_string(w.rightFirstCode), setRsp.At(0)->value.str());
    EXPECT_EQ(w.rightFirstCode == ERR_TOKEN_REFUSED,
              LoggedSince(defaultMark, "[OnSetDefaultTelnetTmpl] CheckTokenValid"));
  }
  // NE 4 was named in the by-name sets and NE 7 in the direct ones. Neither may have a row after
  // all callers were refused.
  EXPECT_EQ(0, Count("DevID = 4"));
  EXPECT_EQ(0, Count("DevID = 7"));
  TheWorld().Noted("A");
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, ClientsMayNotSetNesDirectly) {
  qconcordmgrtelnet::QAsnSetDevTelnetParaRsp dr;
  ASSERT_TRUE(Send(11537511, DirectSet({7, 999, 13, 14}), dr, m_token));
  // The token is valid and the user has the right; being a client is what is refused.
  EXPECT_EQ(ERR_NO_RIGHT, dr.iResult.Value());
  EXPECT_EQ(0, Count("DevID = 13"));
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, ServerProcessesSetNesDirectlyPerManager) {
  // Server processes set NEs directly: one command per owning manager, only
  // for the NEs stored (999 is unknown to the topology).
  qconcordmgrtelnet::QAsnSetDevTelnetParaRsp dr;
  ASSERT_TRUE(Send(11537511, DirectSet({7, 999, 13, 14}), dr, ""));
  EXPECT_EQ(0x2FFFFFF9, dr.iResult.Value());
  ASSERT_EQ(1u, dr.oFailLst.Count());
  EXPECT_EQ(999, dr.oFailLst.At(0)->devID.Value());
  EXPECT_EQ(0x2120E33F, dr.oFailLst.At(0)->errCode.Value());
  std::vector<Json::Value> a, b;
  // Noted empties the log it reads, so the notes are gathered in a and b over all turns of the
  // wait.
  ASSERT_TRUE(WaitFor([&] {
    for (const Json::Value& v : TheWorld().Noted("A"))
      if (v["code"].asUInt() == CMD_DEV_TELNET_PARA_TO_NE) a.push_back(v);
    for (const Json::Value& v : TheWorld().Noted("B"))
      if (v["code"].asUInt() == CMD_DEV_TELNET_PARA_TO_NE) b.push_back(v);
    return !a.empty() && !b.empty();
  }));
  ASSERT_EQ(1u, a.size());
  ASSERT_EQ(1u, a[0]["nes"].size());
  EXPECT_EQ(7, a[0]["nes"][0]["neID"].asInt());
  ASSERT_EQ(1u, b.size());
  ASSERT_EQ(2u, b[0]["nes"].size());
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, UndecodableRequestsStoreNothing) {
  // An undecodable request: the framework's code, nothing stored.
  {
    // The explicit length keeps the text independent of its bytes. Send cannot be used here,
    // because it encodes a typed request and decodes a typed answer.
    const std::string junk("\x30\x85\xff\xff\x01", 5);
    CmdMSG* m = Request(47874, junk, 1, m_token);
    ASSERT_NE(nullptr, m);
    CmdMSG* answer = nullptr;
    ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, answer, 30);
    ASSERT_NE(nullptr, answer);
    // The framework refuses the body before the module's handler can fill in an answer, so the
    // code is read from the message itself. The answer belongs to the test, which deletes it.
    EXPECT_NE(0u, ZetoMsgGetErrorCode(answer));
    delete answer;
    EXPECT_EQ(0, Count("DevID = 20"));
  }
  // An undecodable credential: a code, nothing stored.
  dmf_res_asn::AsnResTelnetPara bad = Para(kLoginPwd);
  bad.strLoginPwd.Set("00zz");
  dmf_res_private_asn::AsnUMSetTelnetResp rsp = SetParas({20}, bad);
  EXPECT_NE(0, rsp.iCode.Value());
  EXPECT_EQ(0, Count("DevID = 20"));
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, ClientQueryAnswersManagedNesWithDefaults) {
  ASSERT_EQ(0, SetParas({5, 9, 50, 51}, Para(kLoginPwd)).iCode.Value());
  // NE 5 has stored parameters but is no longer the user's, so it has to be left out of the answer
  // although it is asked for.
  m_store->RemoveDevice(m_uid, 5);
  // 47875: managed NEs only; an NE without parameters gets the default set.
  dmf_res_asn::AsnResGetParaReq get;
  get.iUserID.Set(m_uid);
  for (int ne : {5, 9, 7}) get.lstDevID.Append()->Set(ne);
  dmf_res_asn::AsnResGetTelnetParaResp gr;
  ASSERT_TRUE(Send(47875, get, gr, m_token));
  EXPECT_EQ(0, gr.oResult->iCode.Value());
  ASSERT_EQ(2u, gr.lstTelentPara.Count());
  // The answer follows the order asked for: 9 with its password shown as a dash, then 7, which has
  // no row and gets the default set with -1 in mode and port.
  EXPECT_EQ(9, gr.lstTelentPara.At(0)->iDevID->Value());
  EXPECT_EQ("-", Clear(gr.lstTelentPara.At(0)->strLoginPwd.str()));
  EXPECT_EQ(7, gr.lstTelentPara.At(1)->iDevID->Value());
  EXPECT_EQ(-1, gr.lstTelentPara.At(1)->iAuthMode.Value());
  EXPECT_EQ(-1, gr.lstTelentPara.At(1)->iPort.Value());
  m_store->AddDevice(m_uid, 5);
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, ClientQueryReadThatFailsIsAnsweredAsFailed) {
  // 47875 whose read fails answers the read's code, not a success.
  ASSERT_EQ(0, SetParas({9}, Para(kLoginPwd)).iCode.Value());
  dmf_res_asn::AsnResGetParaReq get;
  get.iUserID.Set(m_uid);
  get.lstDevID.Append()->Set(9);
  dmf_res_asn::AsnResGetTelnetParaResp ok;
  ASSERT_TRUE(Send(47875, get, ok, m_token));
  EXPECT_EQ(0, ok.oResult->iCode.Value());
  // Renaming the table makes the read itself fail while the rest of the command still works.
  ASSERT_EQ("", Sql("alter table MCDB..tbl_TelnetPara rename to tbl_TelnetPara_away"));
  dmf_res_asn::AsnResGetTelnetParaResp failed;
  const bool sent = Send(47875, get, failed, m_token);
  // The name is put back before sent is asserted, so a failed exchange does not leave the table
  // renamed.
  ASSERT_EQ("", Sql("alter table MCDB..tbl_TelnetPara_away rename to tbl_TelnetPara"));
  ASSERT_TRUE(sent);
  EXPECT_NE(0, failed.oResult->iCode.Value());
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, StoredFormIsForServerProcessesOnly) {
  // 11535441: stored form, for server processes only.
  ASSERT_EQ(0, SetParas({5, 9, 50, 51}, Para(kLoginPwd)).iCode.Value());
  qconcordmgrtelnet::QAsnGetNETelnetParaReq ne;
  ne.neIDList.Append()->Set(9);
  qconcordmgrtelnet::QAsnGetNETelnetParaRsp nr, nrClient;
  ASSERT_TRUE(Send(11535441, ne, nr, "", 20));
  ASSERT_EQ(1u, nr.oTelnetParaLst.Count());
  // The id is answered twice, as the entry's NE id and inside the parameters, and both have to be
  // filled in.
  EXPECT_EQ(9, nr.oTelnetParaLst.At(0)->neID.Value());
  EXPECT_EQ(9, nr.oTelnetParaLst.At(0)->oResTelnetPara->iDevID->Value());
  const std::string stored = nr.oTelnetParaLst.At(0)->oResTelnetPara->strLoginPwd.str();
  EXPECT_FALSE(stored.empty());
  // The stored text may not contain the clear password; it is not decrypted here because the
  // transport key does not apply to it.
  EXPECT_EQ(std::string::npos, stored.find(kLoginPwd));
  ASSERT_TRUE(Send(11535441, ne, nrClient, m_token, 20));
  EXPECT_EQ(ERR_NO_RIGHT, nrClient.oResult->iCode.Value());
  EXPECT_EQ(0u, nrClient.oTelnetParaLst.Count());
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, StoredFormReadThatFailsIsAnsweredAsFailed) {
  // A read that fails is answered as failed, not as an empty success.
  ASSERT_EQ(0, SetParas({5, 9, 50, 51}, Para(kLoginPwd)).iCode.Value());
  qconcordmgrtelnet::QAsnGetNETelnetParaReq ne;
  ne.neIDList.Append()->Set(9);
  ASSERT_EQ("", Sql("alter table MCDB..tbl_TelnetPara rename to tbl_TelnetPara_away"));
  qconcordmgrtelnet::QAsnGetNETelnetParaRsp nrFailed;
  ASSERT_TRUE(Send(11535441, ne, nrFailed, "", 20));
  // An empty list alone would look like an NE without parameters, so the code has to tell the
  // failure.
  EXPECT_NE(0, nrFailed.oResult->iCode.Value());
  EXPECT_EQ(0u, nrFailed.oTelnetParaLst.Count());
  ASSERT_EQ("", Sql("alter table MCDB..tbl_TelnetPara_away rename to tbl_TelnetPara"));
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, DevicePropertiesByFilter) {
  // 11536035: filters; 3 is refused.
  ASSERT_EQ(0, SetParas({5, 9, 50, 51}, Para(kLoginPwd)).iCode.Value());
  asndevproperties::AsnDevPropertiesLstReq dp;
  asndevproperties::AsnDevPropertiesLstRsp dpr;
  dp.oFilterType.Set(3);
  ASSERT_TRUE(Send(11536035, dp, dpr, ""));
  EXPECT_EQ(ERR_FILTER_TYPE, dpr.iErrorCode.Value());
  dp.oFilterType.Set(0);
  // A new answer object is used for every request, so nothing decoded earlier can pass for the
  // next result.
  dpr = asndevproperties::AsnDevPropertiesLstRsp();
  ASSERT_TRUE(Send(11536035, dp, dpr, ""));
  EXPECT_EQ(0, dpr.iErrorCode.Value());
  EXPECT_EQ(0u, dpr.oDevPropertiesLst.Count()) << "all NEs: no NE list, no element";
  dp.oFilterType.Set(2);
  // Filter type 2 selects one NE and reads its id from this field.
  dp.iDevID.GetOrCreate()->Set(9);
  dpr = asndevproperties::AsnDevPropertiesLstRsp();
  ASSERT_TRUE(Send(11536035, dp, dpr, ""));
  EXPECT_EQ(0, dpr.iErrorCode.Value());
  ASSERT_EQ(1u, dpr.oDevPropertiesLst.Count());
  EXPECT_EQ(kLoginPwd, Clear(dpr.oDevPropertiesLst.At(0)->strPassword.str()));
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, DevicePropertiesByFilterAreForServerProcessesOnly) {
  ASSERT_EQ(0, SetParas({5, 9, 50, 51}, Para(kLoginPwd)).iCode.Value());
  asndevproperties::AsnDevPropertiesLstReq dp;
  dp.oFilterType.Set(2);
  dp.iDevID.GetOrCreate()->Set(9);
  asndevproperties::AsnDevPropertiesLstRsp dpr;
  ASSERT_TRUE(Send(11536035, dp, dpr, m_token));
  // The same request a server process may send; with a client's token it gets the refusal and no
  // element.
  EXPECT_EQ(ERR_NO_RIGHT, dpr.iErrorCode.Value());
  EXPECT_EQ(0u, dpr.oDevPropertiesLst.Count());
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, DevicePropertiesByTypeOnTaskManager8) {
  ASSERT_EQ(0, SetParas({5, 9, 50, 51}, Para(kLoginPwd)).iCode.Value());
  // 44015 on task manager 8: type 7/1 has 60 NEs (filtered in memory), 7/2
  // three (the id list).
  struct Case {
    int type, version;
    std::vector<long long> nes;
  } cases[] = {{7, 1, {5, 9, 50, 51}}, {7, 2, {5}}, {8, 1, {}}};
  for (const Case& c : cases) {
    asndevproperties::AsnDevPropertiesLstReq q;
    q.oFilterType.Set(1);
    q.iDevTypeId.GetOrCreate()->Set(c.type);
    q.iDevTypeVersionID.GetOrCreate()->Set(c.version);
    asndevproperties::AsnDevPropertiesLstRsp qr;
    ASSERT_TRUE(Send(44015, q, qr, "", 8));
    EXPECT_EQ(0, qr.iErrorCode.Value()) << c.type << "/" << c.version;
    std::vector<long long> got;
    for (unsigned long i = 0; i < qr.oDevPropertiesLst.Count(); ++i) {
      got.push_back(qr.oDevPropertiesLst.At(i)->iDevID.Value());
      EXPECT_EQ(0, qr.oDevPropertiesLst.At(i)->iEnableFlag.Value());
      EXPECT_EQ(kLoginPwd, Clear(qr.oDevPropertiesLst.At(i)->strPassword.str()));
    }
    EXPECT_EQ(c.nes, got) << c.type << "/" << c.version;
  }
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, DevicePropertiesOnTaskManager8NeedTheRight) {
  ASSERT_EQ(0, SetParas({5, 9, 50, 51}, Para(kLoginPwd)).iCode.Value());
  asndevproperties::AsnDevPropertiesLstReq allReq;
  allReq.oFilterType.Set(0);
  asndevproperties::AsnDevPropertiesLstRsp guestRsp;
  ASSERT_TRUE(Send(44015, allReq, guestRsp, m_guest, 8));
  // The guest's token is genuine, so the refusal comes from the missing right.
  EXPECT_EQ(ERR_NO_RIGHT, guestRsp.iErrorCode.Value());
  EXPECT_EQ(0u, guestRsp.oDevPropertiesLst.Count());
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, DevicePropertiesOnTaskManager8AreTheUsersManagedNes) {
  ASSERT_EQ(0, SetParas({5, 9, 50, 51}, Para(kLoginPwd)).iCode.Value());
  // A user with the right gets the NEs it manages (not 5 now), by every filter.
  m_store->RemoveDevice(m_uid, 5);
  asndevproperties::AsnDevPropertiesLstReq allReq;
  allReq.oFilterType.Set(0);
  asndevproperties::AsnDevPropertiesLstReq one;
  one.oFilterType.Set(2);
  one.iDevID.GetOrCreate()->Set(5);
  asndevproperties::AsnDevPropertiesLstReq byType;
  byType.oFilterType.Set(1);
  byType.iDevTypeId.GetOrCreate()->Set(7);
  byType.iDevTypeVersionID.GetOrCreate()->Set(1);
  struct UserCase {
    const char* what;
    const asndevproperties::AsnDevPropertiesLstReq& req;
    std::vector<long long> nes;
  } userCases[] = {{"all", allReq, {9, 50, 51}}, {"NE 5", one, {}}, {"type 7/1", byType, {9, 50, 51}}};
  // The stored set is 5, 9, 50 and 51, and NE 5 has just been taken from the user. It has to
  // vanish from each filter's result, and asking for it alone gives an empty success, not an
  // error.
  for (const UserCase& c : userCases) {
    asndevproperties::AsnDevPropertiesLstRsp ur;
    ASSERT_TRUE(Send(44015, c.req, ur, m_token, 8)) << c.what;
    EXPECT_EQ(0, ur.iErrorCode.Value()) << c.what;
    std::vector<long long> got;
    for (unsigned long i = 0; i < ur.oDevPropertiesLst.Count(); ++i)
      got.push_back(ur.oDevPropertiesLst.At(i)->iDevID.Value());
    // Sorted before comparing, so the order of the answer is not part of this check.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(c.nes, got) << c.what;
  }
  m_store->AddDevice(m_uid, 5);
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, LoginTestsAgainstTelnetNesAndSshd) {
  ASSERT_NO_FATAL_FAILURE(StoreLoginNes());
  struct Case {
    uint32_t ne;
    int32_t code;
  } cases[] = {{31, 0}, {40, 0}, {32, 0x420050C1}, {34, 0x420050C0}, {41, 0x420050BE}, {35, 0x2FFFFFF8}};
  // Each NE fails in its own way: 32 answers garbage, 34 has a wrong password stored, 41 refuses
  // the connection and 35 has no parameters. 31 and 40 log in over telnet and ssh.
  for (const Case& c : cases) {
    dmf_res_asn::AsnResTestParaReq t;
    t.iUserID.Set(m_uid);
    t.iDevID.Set(c.ne);
    qinvipdmfcommon::AsnResult r;
    ASSERT_TRUE(Send(47880, t, r, m_token));
    EXPECT_EQ(c.code, r.iCode.Value()) << c.ne;
  }
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, LoginTestOfAListAnswersEveryNe) {
  ASSERT_NO_FATAL_FAILURE(StoreLoginNes());
  // The list: every NE gets its entry; progress 5, 33, 66, 99.
  dmf_res_private_asn::AsnResBatchTestParaReq list;
  list.iUserID.Set(m_uid);
  list.missionID.Set(91);
  for (int ne : {31, 34, 40}) list.iDevID.Append()->Set(ne);
  dmf_res_private_asn::AsnResBatchTestParaRsp lr;
  // Empties the progress list, so that the sequence compared at the end belongs to this test.
  TakeProgress();
  ASSERT_TRUE(Send(11535440, list, lr, m_token));
  ASSERT_TRUE(lr.result->result);
  EXPECT_EQ(0, lr.result->result->Value());  // a complete run; the outcomes are the entries'
  ASSERT_EQ(3u, lr.result->errList.Count());
  // Entries are keyed by the NE id, which the answer carries in strOperDesc, so the order in which
  // the logins end does not matter.
  std::map<std::string, std::pair<std::string, long long>> entries;  // NE id text -> name, code
  for (unsigned long i = 0; i < lr.result->errList.Count(); ++i) {
    const AsnErrInfo& e = *lr.result->errList.At(i);
    entries[e.strOperDesc.str()] = {e.strObjName.str(), e.errCode.Value()};
  }
  EXPECT_EQ((std::pair<std::string, long long>{"Topo-31", 0}), entries["31"]);
  EXPECT_EQ((std::pair<std::string, long long>{"Topo-34", 0x420050C0}), entries["34"]);
  EXPECT_EQ((std::pair<std::string, long long>{"Topo-40", 0}), entries["40"]);
  // The reports may come after the answer; the sequence is compared only once four of them have
  // arrived.
  EXPECT_TRUE(WaitFor([] { return ProgressCount(91) >= 4; }));
  EXPECT_EQ((std::vector<int>{5, 33, 66, 99}), TakeProgress(91));
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, LoginTestOfAListWithoutParametersFailsAll) {
  ASSERT_NO_FATAL_FAILURE(StoreLoginNes());
  // No NE with parameters: the all-failed code, no entry.
  dmf_res_private_asn::AsnResBatchTestParaReq list;
  list.iUserID.Set(m_uid);
  list.missionID.Set(91);
  // NE 36 is managed but has no stored parameters, so there is nothing to log in with.
  list.iDevID.Append()->Set(36);
  dmf_res_private_asn::AsnResBatchTestParaRsp empty;
  ASSERT_TRUE(Send(11535440, list, empty, m_token));
  EXPECT_EQ(ERR_BATCH_ALL, empty.result->result->Value());
  EXPECT_EQ(0u, empty.result->errList.Count());
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, LoginTestOfASilentNeTimesOut) {
  // A silent NE ends within the client's wait with the time-out code.
  if (GetParam() == "sqlite") {
    ASSERT_EQ(0, SetParas({33}, Para(kLoginPwd)).iCode.Value());
    ASSERT_EQ("", Sql("update MCDB..tbl_TelnetPara set Port = " + std::to_string(TheWorld().telnetPort) +
                      " where DevID = 33"));
    dmf_res_asn::AsnResTestParaReq t;
    t.iUserID.Set(m_uid);
    t.iDevID.Set(33);
    qinvipdmfcommon::AsnResult r;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Send(47880, t, r, m_token));
    EXPECT_EQ(0x420050BF, r.iCode.Value());
    // Stays well below the 120 seconds Send waits, so the code comes from the module's own
    // time-out and not from the exchange giving up.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  }
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, LoginTestStepsWaitTheFixedWaitNotTheNesTimeouts) {
  // A scripted NE (NEs 42 and 43 at 127.0.0.1) that answers the password of
  // the login and the enable password each 2.5 s late.
  const std::string script = std::string(R"({"echo": false, "prompt": "\r\nNE1#",
     "login": [{"send": "Username:"}, {"expect": "root"}, {"send": "Password:"}, {"expect": ")") +
                             kLoginPwd + R"("}, {"sleepMs": 2500}, {"send": "\r\nNE1>"}],
     "commands": {"enable 15": [{"send": "Password:"}, {"expect": ")" +
                             kEnablePwd + R"("}, {"sleepMs": 2500}]}})";
  tolva_test::CliSimPeer sim;
  ASSERT_TRUE(sim.Start(script)) << sim.Log();
  struct Case {
    uint32_t ne;
    int login, response;  // the NE's stored time-outs, seconds: not the test's waits
  } cases[] = {{42, 1, 1}, {43, 1, 30}};
  // Counts the enable commands the scripted NE has received so far. The difference per login has
  // to be 1, which rules out a second attempt after the slow answer.
  auto enables = [&] {
    const std::vector<std::string> cmds = sim.Lines("cmd");
    return std::count(cmds.begin(), cmds.end(), "enable 15");
  };
  for (const Case& c : cases) {
    dmf_res_asn::AsnResTelnetPara p = Para(kLoginPwd);
    p.iLoginTimeout.Set(c.login);
    p.iResponseTimeout.Set(c.response);
    p.iPort.Set(sim.TelnetPort());
    ASSERT_EQ(0, SetParas({c.ne}, p).iCode.Value()) << c.ne;
  }
  for (const Case& c : cases) {
    const long before = enables();
    dmf_res_asn::AsnResTestParaReq t;
    t.iUserID.Set(m_uid);
    t.iDevID.Set(c.ne);
    qinvipdmfcommon::AsnResult r;
    ASSERT_TRUE(Send(47880, t, r, m_token)) << c.ne;
    EXPECT_EQ(0, r.iCode.Value()) << c.ne;
    EXPECT_EQ(1, enables() - before) << c.ne;
  }
  // The same two NEs once more through the list command, which has to wait as patiently as the
  // single test.
  dmf_res_private_asn::AsnResBatchTestParaReq list;
  list.iUserID.Set(m_uid);
  list.missionID.Set(92);
  for (const Case& c : cases) list.iDevID.Append()->Set(c.ne);
  dmf_res_private_asn::AsnResBatchTestParaRsp lr;
  ASSERT_TRUE(Send(11535440, list, lr, m_token));
  ASSERT_TRUE(lr.result->result);
  EXPECT_EQ(0, lr.result->result->Value());
  ASSERT_EQ(2u, lr.result->errList.Count());
  for (unsigned long i = 0; i < lr.result->errList.Count(); ++i)
    EXPECT_EQ(0, lr.result->errList.At(i)->errCode.Value()) << lr.result->errList.At(i)->strOperDesc.str();
  TakeProgress();
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, DeletionWithoutTheNeededSecondFactorDeletesNothing) {
  ASSERT_EQ(0, SetParas({1, 2}, Para(kLoginPwd)).iCode.Value());
  // A second factor needed and none given: nothing deleted, no log.
  NeedSecondFactor(true);
  dmf_res_asn::AsnDeleteTelnetParaRsp rsp;
  ASSERT_TRUE(Send(11535446, DeleteRequest({1, 2}), rsp, m_token));
  // The missing factor is told in secAuthResult alone; the deletion's own result stays 0, so a
  // client has to look at both.
  EXPECT_EQ(1107316901, rsp.secAuthResult.Value());
  EXPECT_EQ(0, rsp.result->result->Value());
  EXPECT_EQ(2, Count("DevID in (1, 2)"));
  NeedSecondFactor(false);
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, DeletionOfAnUnmanagedNeAnswersFewerManagedAndLogsNothing) {
  ASSERT_EQ(0, SetParas({1}, Para(kLoginPwd)).iCode.Value());
  // NE 61 is not the user's: fewer managed NEs than asked, nothing deleted,
  // no operation log.
  const size_t before = NewAudit().size();
  dmf_res_asn::AsnDeleteTelnetParaRsp rsp;
  ASSERT_TRUE(Send(11535446, DeleteRequest({1, 61}), rsp, m_token));
  EXPECT_EQ(0, rsp.secAuthResult.Value());
  // NE 1 could be deleted, but one NE that is not the user's stops the whole request: its row has
  // to be there afterwards.
  EXPECT_EQ(0x42005079, rsp.result->result->Value());
  EXPECT_EQ(0u, rsp.result->errList.Count());
  EXPECT_EQ(1, Count("DevID = 1"));
  EXPECT_EQ(before, NewAudit().size());
  ExpectNoSecret();
}

// The set, the login test and the list test split their NEs with the
// managed-NE split, which names no unmanaged NE of its own: an NE the user
// does not manage answers fewer managed NEs than asked, with no operation
// log, and nothing is stored or tested.
TEST_P(StencilryModuleTest, AnUnmanagedNeAnswersFewerManagedAndLogsNothing) {
  ASSERT_EQ(0, SetParas({1}, Para(kLoginPwd)).iCode.Value());
  // Each case sends its own request type and returns the code from its own answer type, so the
  // loop below can treat the three alike.
  struct Case {
    const char* what;
    std::function<long long()> send;
  } cases[] = {
      {"set 47874",
       [&] {
         dmf_res_private_asn::AsnUMResConfTelnetReq req;
         req.missionID.Set(0);
         req.iUserID.Set(m_uid);
         for (uint32_t ne : {2u, 61u}) {
           req.lstDevID.Append()->Set(static_cast<long long>(ne));
           req.oResTelnetPara.Append(Para(kLoginPwd));
         }
         dmf_res_private_asn::AsnUMSetTelnetResp rsp;
         EXPECT_TRUE(Send(47874, req, rsp, m_token));
         EXPECT_FALSE(rsp.setResult && rsp.setResult->Count() != 0);
         return rsp.iCode.Value();
       }},
      {"login test 47880",
       [&] {
         dmf_res_asn::AsnResTestParaReq t;
         t.iUserID.Set(m_uid);
         t.iDevID.Set(61);
         qinvipdmfcommon::AsnResult r;
         EXPECT_TRUE(Send(47880, t, r, m_token));
         return r.iCode.Value();
       }},
      {"list test 11535440",
       [&] {
         dmf_res_private_asn::AsnResBatchTestParaReq list;
         list.iUserID.Set(m_uid);
         list.missionID.Set(0);
         // NE 1 is managed and has parameters. It may not be tested either, which the empty entry
         // list shows.
         for (int ne : {1, 61}) list.iDevID.Append()->Set(ne);
         dmf_res_private_asn::AsnResBatchTestParaRsp lr;
         EXPECT_TRUE(Send(11535440, list, lr, m_token));
         EXPECT_EQ(0u, lr.result->errList.Count());
         // -1 stands for an answer without a result and cannot be taken for the expected code.
         return lr.result->result ? lr.result->result->Value() : -1;
       }},
  };
  for (const Case& c : cases) {
    const size_t before = NewAudit().size();
    EXPECT_EQ(0x42005079, c.send()) << c.what;
    EXPECT_EQ(before, NewAudit().size()) << c.what;
  }
  EXPECT_EQ(0, Count("DevID = 2"));
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, DeletionWithAWrongSecondFactorIsRefusedAndLogged) {
  ASSERT_EQ(0, SetParas({1, 2}, Para(kLoginPwd)).iCode.Value());
  // A wrong factor: refused, logged with the all-failed code.
  NeedSecondFactor(true);
  AsnDeleteTelnetParaReq wrong = DeleteRequest({1, 2});
  wrong.secAuthName.GetOrCreate()->Set("ops");
  wrong.secAuthPass.GetOrCreate()->Set(Rsa("not-the-factor"));
  dmf_res_asn::AsnDeleteTelnetParaRsp rsp;
  ASSERT_TRUE(Send(11535446, wrong, rsp, m_token));
  // Differs from the code of a missing factor, so a client can tell a wrong factor from one that
  // was not given.
  EXPECT_EQ(0x4101F00A, rsp.secAuthResult.Value());
  EXPECT_EQ(2, Count("DevID in (1, 2)"));
  std::vector<ZetoAuditRecord> logs = NewAudit();
  ASSERT_FALSE(logs.empty());
  // The last record is this refusal's; the set before it has written its own.
  EXPECT_EQ(ERR_BATCH_ALL, logs.back().errCode);
  EXPECT_NE(std::string::npos, logs.back().detail.find("Secondary authentication failed"));
  NeedSecondFactor(false);
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, DeletionIsRefusedWhileABackupRuns) {
  const std::vector<uint32_t> nes = NesOneTo(51);
  ASSERT_EQ(0, SetParas(nes, Para(kLoginPwd)).iCode.Value());
  NeedSecondFactor(true);
  // The right factor while a backup runs: refused.
  AsnDeleteTelnetParaReq right = FactorDeleteRequest(nes);
  dmf_res_asn::AsnDeleteTelnetParaRsp rsp;
  {
    std::lock_guard<std::mutex> l(TheWorld().restMutex);
    // Has to be followed by the refresh command, because the guard works with the value it fetched
    // last.
    TheWorld().timeDiff = 100;
  }
  asn_frame_dbbackup::AsnCancelCleanEnvReq refresh;
  auto refreshGuard = [&] {
    std::string enc;
    ASSERT_TRUE(AsnEncode(refresh, enc));
    CmdMSG* m = Request(4193196, enc, 200, "");
    ASSERT_EQ(0, ZetoAppMgr::Instance()->SendMSG(m));
  };
  refreshGuard();
  {
    BAKKREL::DBBackupGuard probe("probe");
    // The refresh is handled on another task manager, so the test waits until the guard reports
    // the new state before it sends the deletion.
    ASSERT_TRUE(WaitFor([&] { return probe.IsBlocked(); }));
  }
  rsp = dmf_res_asn::AsnDeleteTelnetParaRsp();
  ASSERT_TRUE(Send(11535446, right, rsp, m_token));
  // The factor is accepted and the deletion still refused, with the backup's own code and all 51
  // rows kept.
  EXPECT_EQ(0, rsp.secAuthResult.Value());
  EXPECT_EQ(ERR_BACKUP_RUNNING, rsp.result->result->Value());
  EXPECT_EQ(51, Count("DevID > 0"));
  // The removed-NE command (no answer, never repeated) is not held back.
  {
    AsnEmsIfDelDevReq removed;
    removed.iUserID.Set(0);
    removed.iDevID.Set(1);
    std::string enc;
    ASSERT_TRUE(AsnEncode(removed, enc));
    CmdMSG* m = Request(13, enc, 1, "");
    ASSERT_NE(nullptr, m);
    // Sent without waiting, since command 13 has no answer. Its effect is seen by polling for the
    // row.
    ASSERT_EQ(0, ZetoAppMgr::Instance()->SendMSG(m));
  }
  EXPECT_TRUE(WaitFor([&] { return Count("DevID = 1") == 0; }));
  // One row of 51 is gone, so the command ran during the backup and touched no other NE.
  EXPECT_EQ(50, Count("DevID > 0"));
  {
    std::lock_guard<std::mutex> l(TheWorld().restMutex);
    TheWorld().timeDiff = 5000;
  }
  // Both the value and the guard have to be brought back, or every later deletion in this process
  // would be refused.
  refreshGuard();
  {
    BAKKREL::DBBackupGuard probe("probe");
    ASSERT_TRUE(WaitFor([&] { return !probe.IsBlocked(); }));
  }
  NeedSecondFactor(false);
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, DeletionOf51NesIsTwoStatementsAndOneEvent) {
  const std::vector<uint32_t> nes = NesOneTo(51);
  ASSERT_EQ(0, SetParas(nes, Para(kLoginPwd)).iCode.Value());
  NeedSecondFactor(true);
  // 51 NEs: two statements, one event with all 51 in order.
  DmfResChunnelParaMgr::TakeConditions();
  dmf_res_asn::AsnDeleteTelnetParaRsp rsp;
  ASSERT_TRUE(Send(11535446, FactorDeleteRequest(nes), rsp, m_token));
  EXPECT_EQ(0, rsp.secAuthResult.Value());
  EXPECT_EQ(0, rsp.result->result->Value());
  EXPECT_EQ(0, Count("DevID > 0"));
  const std::list<std::string> conditions = DmfResChunnelParaMgr::TakeConditions();
  // The ids go out in groups of 50, so 51 NEs give one statement with 1 to 50 and a second with 51
  // alone.
  ASSERT_EQ(2u, conditions.size());
  EXPECT_EQ("DevID in (51)", conditions.back());
  // No condition may still be marked as running once the answer is there.
  EXPECT_EQ(0u, DmfResChunnelParaMgr::RunningConditions());
  ASSERT_TRUE(WaitFor([] {
    std::lock_guard<std::mutex> l(g_mutex);
    return !g_events.empty();
  }));
  {
    std::lock_guard<std::mutex> l(g_mutex);
    // Two statements, yet one event: the report is made for the request and not for each group,
    // and its ids keep the request's order.
    ASSERT_EQ(1u, g_events.size());
    std::vector<long long> expected(nes.begin(), nes.end());
    EXPECT_EQ(expected, g_events[0]);
  }
  std::vector<ZetoAuditRecord> logs = NewAudit();
  ASSERT_GE(logs.size(), 2u);
  EXPECT_EQ(0, logs.back().errCode);
  EXPECT_NE(std::string::npos, logs.back().detail.find("NE :N1 :N2 :N3")) << logs.back().detail;
  NeedSecondFactor(false);
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, CancelledDeletionListsEveryNeWithTheCancelCode) {
  NeedSecondFactor(true);
  // Cancelled before the deletion: every NE listed with the cancel code,
  // nothing deleted. The mission is cancelled through a task of the same
  // client mission, as the client's cancel command does.
  ASSERT_EQ(0, SetParas({60}, Para(kLoginPwd)).iCode.Value());
  {
    // The probe command runs as a task of this process and keeps the mission address built from
    // the message. It uses the same token as the deletion, because the address depends on the
    // client.
    CmdMSG* m = Request(kProbeCmd, "", 1, m_token);
    ASSERT_NE(nullptr, m);
    CmdMSG* answer = nullptr;
    ASSERT_TRUE(ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, answer, 30));
    delete answer;
  }
  VUDO_util::ClientMissionID mission;
  {
    std::lock_guard<std::mutex> l(g_mutex);
    mission = g_probed;
  }
  ASSERT_EQ(4343, mission.m_lMissionID);
  ZetoGnlTask helper(ZetoAppMgr::Instance()->FindTaskMgrByID(1), "helper");
  // A mission can be cancelled once it is registered, so a helper task registers it before the
  // deletion does.
  ASSERT_EQ(0, VUDO_util::ProgressMgr::Instance()->RegisterMission(mission, &helper));
  ASSERT_EQ(0, VUDO_util::ProgressMgr::Instance()->CancelMission(mission));
  AsnDeleteTelnetParaReq cancelled = FactorDeleteRequest({60});
  // The same number as in the probe, so the deletion meets the mission that has already been
  // cancelled.
  cancelled.missionID.Set(4343);
  dmf_res_asn::AsnDeleteTelnetParaRsp rsp;
  ASSERT_TRUE(Send(11535446, cancelled, rsp, m_token));
  VUDO_util::ProgressMgr::Instance()->UnRegisterMission(&helper);
  EXPECT_EQ(ERR_BATCH_ALL, rsp.result->result->Value());
  ASSERT_EQ(1u, rsp.result->errList.Count());
  // The entry carries the name from the request, which shows that the list is made from what was
  // asked and not from what was deleted.
  EXPECT_EQ("N60", rsp.result->errList.At(0)->strObjName.str());
  EXPECT_EQ(ERR_CANCELLED, rsp.result->errList.At(0)->errCode.Value());
  EXPECT_EQ(1, Count("DevID = 60"));
  NeedSecondFactor(false);
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, RemovedNeCommandDropsTheRowForCallersWithTheRight) {
  NeedSecondFactor(true);
  // Command 13 (no answer) drops one NE's row for a caller with the right
  // over the NE: another part of the process, or a user managing it; a user
  // without the right changes nothing and leaves the refusal's record. A
  // deletion writes no record.
  ASSERT_EQ(0, SetParas({7, 8, 9}, Para(kLoginPwd)).iCode.Value());
  // Sends command 13 for one NE as the owner of the token; an empty token is another part of the
  // process. There is no answer, so each call is followed by a wait for its effect.
  auto drop = [&](uint32_t ne, const std::string& token) {
    AsnEmsIfDelDevReq r;
    r.iUserID.Set(m_guestId);  // not the token's user: the record names the token's
    r.iDevID.Set(ne);
    std::string enc;
    ASSERT_TRUE(AsnEncode(r, enc));
    CmdMSG* m = Request(13, enc, 1, token);
    ASSERT_NE(nullptr, m);
    ASSERT_EQ(0, ZetoAppMgr::Instance()->SendMSG(m));
  };
  drop(7, "");
  EXPECT_TRUE(WaitFor([&] { return Count("DevID = 7") == 0; }));
  EXPECT_EQ(1, Count("DevID = 8"));
  // Moved forward so that the records counted below come from the two client calls and not from
  // the preparation.
  m_auditStart = Audit().size();
  const size_t guestMark = LineCount();
  drop(9, m_guest);
  drop(8, m_token);
  // NE 8's row vanishing shows that the managing user's call was carried out; the guest's call is
  // awaited separately by its log line.
  EXPECT_TRUE(WaitFor([&] { return Count("DevID = 8") == 0; }));
  std::vector<ZetoAuditRecord> drops;
  ASSERT_TRUE(WaitFor([&] {
    drops.clear();
    for (const ZetoAuditRecord& a : NewAudit())
      if (a.cmdName == "Remove the telnet parameters of a removed NE") drops.push_back(a);
    return drops.size() >= 1;
  })) << drops.size();
  ASSERT_TRUE(WaitFor([&] { return LoggedSince(0, "[OnDelTelnetPara] CheckTokenUserValid failed"); }));
  EXPECT_EQ(1, Count("DevID = 9")) << "a user without the right deletes nothing";
  EXPECT_TRUE(LoggedSince(0, "[OnDelTelnetPara] CheckTokenUserValid failed"));
  ZetoSecUser guest;
  ASSERT_EQ(0, m_store->GetUser(m_guestId, guest));
  std::map<std::string, int> byUser;  // user name -> error code
  for (const ZetoAuditRecord& a : drops) byUser[a.userName] = a.errCode;
  // The whole map is compared. It therefore also shows that the successful deletion by the other
  // user left no record.
  EXPECT_EQ((std::map<std::string, int>{{guest.name, ERR_NO_RIGHT}}), byUser);
  // A refusal logs the command's own line alone, for a token that does not
  // verify as for a user without the right.
  EXPECT_FALSE(LoggedSince(guestMark, "[OnDelTelnetPara]refused"));
  std::string forged = m_token;
  forged.back() = forged.back() == '0' ? '1' : '0';
  // A new mark is needed, because the same line was already logged for the guest.
  const size_t forgedMark = LineCount();
  drop(9, forged);
  ASSERT_TRUE(WaitFor([&] { return LoggedSince(forgedMark, "[OnDelTelnetPara] CheckTokenUserValid failed"); }));
  EXPECT_FALSE(LoggedSince(forgedMark, "[OnDelTelnetPara] CheckTokenValid"));
  EXPECT_EQ(1, Count("DevID = 9"));
  NeedSecondFactor(false);
  ExpectNoSecret();
}

TEST_P(StencilryModuleTest, OperationLogObjectsAndNeNames) {
  // The NE text names the NE as its manager reports it; ":" alone when the
  // manager answers with an error.
  EXPECT_EQ("NE-5", GetNENameFromNEMgr(5));
  TheWorld().NemgrTable(R"({"names": {"14": "Second"}})");
  EXPECT_EQ("Second", GetNENameFromNEMgr(14));
  TheWorld().NemgrTable(R"({"returnCode": {"2621458": 5}})");
  // An error, silence and an unreadable answer all end in an empty name, and the log object then
  // consists of the prefix alone.
  EXPECT_EQ("", GetNENameFromNEMgr(5));
  dmf_res_asn::AsnResTelnetPara p;
  p.iDevID.GetOrCreate()->Set(5);
  EXPECT_EQ("NE:", MakeDeviceLogObject(&p));
  TheWorld().NemgrTable(R"({"silent": [2621458]})");
  EXPECT_EQ("", GetNENameFromNEMgr(5));
  TheWorld().NemgrTable(R"({"garbage": [2621458]})");
  EXPECT_EQ("", GetNENameFromNEMgr(5));
  TheWorld().NemgrTable("{}");
  EXPECT_EQ("NE:NE-5", MakeDeviceLogObject(&p));
  EXPECT_EQ("", MakeDeviceLogObject(nullptr));
  EXPECT_EQ("Telnet template:abc", MakeTemplateLogObject("abc"));
  EXPECT_EQ("", MakeTemplateLogObject(""));
  // Without the two resource texts: no template text, the NE by its id.
  const std::string blank = TheWorld().dir.File("blank.res");
  tolva_test::WriteFile(blank, "TELNET_TEMPLATE_NAME =\nTELNET_DEVICE_NAME =\n");
  // Loading a file again overrides the texts of the same names. The original file is loaded once
  // more below, since the texts belong to the process and not to this test.
  ASSERT_EQ(1, ZetoAddResFileWithAbsolute(blank.c_str()));
  EXPECT_EQ("", MakeTemplateLogObject("abc"));
  EXPECT_EQ(":5", MakeDeviceLogObject(&p));
  ASSERT_EQ(1, ZetoAddResFileWithAbsolute((TheWorld().root + "/common/concordmgr/res/en_US/stencilry.res").c_str()));
  EXPECT_EQ("Telnet template:abc", MakeTemplateLogObject("abc"));
}

TEST_P(StencilryModuleTest, OperationLogDescriptionIsBoundedAndItsCutTraced) {
  // The description buffer holds 4095 characters: a longer object text is
  // kept cut to them and the formatter's failure is traced.
  const struct {
    size_t length;
    bool traced;
  } cases[] = {{4094, false}, {4095, false}, {4096, true}, {5000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const size_t before = NewAudit().size();
    const size_t mark = LineCount();
    const std::string object(c.length, 'd');
    WriteTelnetOperationLog(m_uid, 0, 47878, object, 0, 0);
    std::vector<ZetoAuditRecord> logs;
    ASSERT_TRUE(WaitFor([&] {
      logs = NewAudit();
      return logs.size() > before;
    }));
    // For 5000 characters min gives 4095, so the kept part is compared as well as its length.
    EXPECT_EQ(std::string(std::min<size_t>(c.length, 4095), 'd'), logs.back().detail);
    EXPECT_EQ("Telnet/STelnet", logs.back().operateObject);
    EXPECT_EQ(c.traced, LoggedSince(mark, "[WriteTelnetOperationLog] snprintf_s OperateDesc failed"));
    EXPECT_FALSE(LoggedSince(mark, "[WriteTelnetOperationLog] snprintf_s OperateObject failed"));
  }
}

TEST_P(StencilryModuleTest, RestDeletionAnswersEachCallerAndPath) {
  ASSERT_EQ(0, ZETOWebServer::Instance()->start());
  ASSERT_EQ(0, SetParas({12, 13}, Para(kLoginPwd)).iCode.Value());
  // The deletion's right without NE 12 among the user's NEs.
  uint32_t unmanagedId = 0;
  const std::string unmanaged = User("elsewhere", true, unmanagedId);
  std::string body;
  struct Case {
    const char* method;
    std::string tail, token;
    int status;
    long long left12;  // rows of NE 12 afterwards
  } cases[] = {{"DELETE", "12", "", 401, 1},        {"DELETE", "12", m_guest, 403, 1},
               {"DELETE", "12", unmanaged, 403, 1}, {"DELETE", "12", "not-a-token", 401, 1},
               {"GET", "12", m_token, 400, 1},      {"DELETE", "abc", m_token, 400, 1},
               {"DELETE", "0", m_token, 400, 1},    {"DELETE", "-5", m_token, 400, 1},
               {"DELETE", "", m_token, 400, 1},     {"DELETE", "12abc", m_token, 200, 0},
               {"DELETE", "12", m_token, 200, 0}};
  // The cases run in this order on purpose: NE 12's row has to survive every refusal until "12abc"
  // deletes it, because the id is read up to the first character that is no digit. The last case
  // then deletes an NE without a row, which is answered with 200 too.
  for (const Case& c : cases) {
    EXPECT_EQ(c.status, RestDelete(c.method, c.tail, c.token, &body)) << c.method << " " << c.tail;
    // A refusal says why in a JSON body; the resource's own answers are empty.
    if (c.status == 401 || c.status == 403)
      EXPECT_NE(std::string::npos, body.find("\"message\"")) << c.tail << " " << body;
    else
      EXPECT_EQ("", body) << c.tail;
    EXPECT_EQ(c.left12, Count("DevID = 12")) << c.method << " " << c.tail;
  }
  // NE 13 was stored beside 12 and named in no request, so its row has to be untouched.
  EXPECT_EQ(1, Count("DevID = 13"));
}

TEST_P(StencilryModuleTest, RestDeletionDatabaseFailureIsA590WithJson) {
  // A database failure: 590, chunked JSON naming the code and the NE.
  ASSERT_EQ(0, ZETOWebServer::Instance()->start());
  ASSERT_EQ(0, SetParas({12, 13}, Para(kLoginPwd)).iCode.Value());
  // Dropping the table lets the caller pass all checks and fail in the statement itself.
  ASSERT_EQ("", Sql("drop table MCDB..tbl_TelnetPara"));
  std::string body, headers;
  EXPECT_EQ(590, RestDelete("DELETE", "13", m_token, &body, &headers));
  EXPECT_NE(std::string::npos, headers.find("application/json")) << headers;
  EXPECT_NE(std::string::npos, headers.find("chunked")) << headers;
  Json::Value v;
  ASSERT_TRUE(tolva_test::ParseJson(body, v)) << body;
  EXPECT_EQ(544223239, v["errorcode"].asInt64());
  EXPECT_EQ(13u, v["operateObject"].asUInt());
  EXPECT_EQ("Device Telnet parameter delete failed", v["message"].asString());
  // The table is created again here for whatever runs next on this back end.
  ASSERT_EQ(0, DmfResChunnelParaDBOper::CreateTables());
}

// The back end's name becomes the suffix of each test's name, so a failure shows at once which
// database it happened on.
INSTANTIATE_TEST_SUITE_P(Backends, StencilryModuleTest, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });
