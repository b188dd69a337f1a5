#pragma once
// An installed kolna-manager process (3022) for a test, on the back end the
// test names: the package tree under a folder of the test with its shipped
// module list, a deployment file on that back end naming a private
// authorised NATS server (JetStream), the web server's port and the
// resource service, the install's key file, the installation's tables made
// by tolva-dbinit. Outside the system: the resource service stand-in (NE
// lookups of the topology) runs in the test. A fixture whose Gateway() is
// true has the process reach the resource service the way scripts/run
// starts it instead: tolva-sim-ir over the sample network (HTTPS, a
// certificate of the test's making) as its IR base, passing on what it does
// not serve to the management centre (mcenter, on HTTPS), which names the NE
// manager stand-in (simnemgr, process 2302) owner of every sample NE. Users
// are made with
// tolva-token, their calls go through tolva-call; this test program joins
// the transport as a server process of the install when a case needs one
// (an NE manager reporting NEs, a peer process).
#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AsnCodec.h"
#include "AsnType.h"
#include "CmdMSG.h"
#include "BootTestSupport.h"
#include "DbTestEnv.h"
#include "ResourceService.h"
#include "SysConfReader.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"

namespace hearth_test {

using tolva_test::WaitFor;
inline std::string Contents(const std::string& file) { return tolva_test::FileText(file); }

// The first answer object tolva-call printed ({"errorCode": N, "answer": ...}).
inline Json::Value FirstAnswer(const std::string& output) {
  const size_t at = output.find("\n{");
  const size_t start = output.compare(0, 1, "{") == 0 ? 0 : at == std::string::npos ? at : at + 1;
  Json::Value v;
  if (start == std::string::npos) return v;
  Json::CharReaderBuilder b;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  std::string errs;
  r->parse(output.data() + start, output.data() + output.size(), &v, &errs);
  return v;
}

class HearthInstall : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    m_root = m_dir.Path() + "/inst/";
    ASSERT_TRUE(tolva_test::InstallPackageTree(m_root, {m_dir.Path() + "/nats"}));
    m_nats.reset(new tolva_test::NatsServer(m_dir.Path() + "/nats", true));
    ASSERT_TRUE(m_nats->Start());
    int irPort = 0;
    std::string centre;
    if (Gateway()) {
      // The resource service's certificate (the centre's web server uses
      // it too), its port and the centre's.
      std::string out;
      m_cert = m_dir.File("ir-cert.pem");
      m_certKey = m_dir.File("ir-key.pem");
      ASSERT_EQ(0, Tool({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", m_certKey, "-out",
                         m_cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                        {}, out))
          << out;
      ASSERT_EQ(0, ::chmod(m_certKey.c_str(), 0600));
      irPort = tolva_test::FreePort();
      m_centrePort = tolva_test::FreePort();
      centre = R"(, "mcenter": { "web": { "port": )" + std::to_string(m_centrePort) + R"(, "tls": { "certificate": ")" +
               m_cert + R"(", "privateKey": ")" + m_certKey + R"(" } } } }, "rest": { "url": "https://127.0.0.1:)" +
               std::to_string(m_centrePort) + R"(/rest")";
    } else {
      m_resources.reset(new tolva_sim::ResourceService(m_dir.Path()));
      ASSERT_NE(0, m_resources->Port());
      // The management centre's event subscriptions, asked at start-up on
      // the same service address: none.
      m_resources->SetOtherHandler([](const tolva_sim::RestPeer::Request& r) -> tolva_sim::RestPeer::Answer {
        if (r.path == "/rest/mc/v1/subscibeevent/query") return {200, R"({"ProcessEvent": []})"};
        return {404, "{}"};
      });
      irPort = m_resources->Port();
    }
    m_webPort = tolva_test::FreePort();
    m_conf = m_dir.File("deploy.json");
    const std::string why = tolva_test::WriteDbDeployFile(
        m_conf, GetParam(), m_root + "var/db",
        R"("defaultDatabase": "MCDB", "nats": { "url": ")" + m_nats->Url() +
            R"(" }, "web": { "bind": "127.0.0.1", "port": )" + std::to_string(m_webPort) +
            R"( }, "system": { "maintenanceIP": "127.0.0.1" }, "processes": { "hearth": { "IR": { "ip": "127.0.0.1", "port": )" +
            std::to_string(irPort) + " } }" + centre + " }");
    if (tolva_test::ServiceMissing(why)) return;
    // One install: the processes, the tools and this program as a server
    // process all use this test's key file, made before any of them starts.
    ::setenv("TOLVA_KEY_FILE", KeyFile().c_str(), 1);
    std::string output;
    ASSERT_EQ(0, Tool({tolva_test::BinaryPath("tolva-token"), "--key-file", KeyFile(), "init-keys"}, {}, output))
        << output;
    ASSERT_EQ(
        0, Tool({tolva_test::BinaryPath("tolva-dbinit"), "--conf", m_conf, "--sql", tolva_test::LibraryDir() + "/sql"},
                Env(), output))
        << output;
    if (Gateway()) StartGateway(irPort);
  }

  // A fixture that sets this has the process's resource service behind the
  // gateway of scripts/run (above).
  virtual bool Gateway() const { return false; }

  // The NE manager stand-in, the centre recording it as owner of the sample
  // NEs, and the resource service stand-in in front of the centre.
  void StartGateway(int irPort) {
    const std::string sample = m_root + "etc/sample/sample-network.json";
    const std::string standins = tolva_test::SourceDir() + "/scripts/sample-standins";
    std::string out;
    m_neManagerLog = m_dir.File("nemgr.log");
    tolva_test::WriteFile(m_dir.File("nemgr-table.json"), "{}");
    ASSERT_TRUE(Peer(
        "nemgr", "simnemgr", "SIMNEMGR_READY",
        {"SIMNEMGR_PROC=2302", "SIMNEMGR_LOG=" + m_neManagerLog, "SIMNEMGR_TABLE=" + m_dir.File("nemgr-table.json")}))
        << Output("nemgr");
    std::string handle = Contents(m_dir.File("nemgr.ready"));
    handle = handle.substr(0, handle.find('\n'));
    ASSERT_EQ(0, Tool({standins, "neam", sample, "2302", handle}, {}, out)) << out;
    tolva_test::WriteFile(m_dir.File("neam.json"), out);
    ASSERT_EQ(0,
              Tool({tolva_test::BinaryPath("tolva-neamload"), "--conf", m_conf, m_dir.File("neam.json")}, Env(), out))
        << out;
    const std::string ready = m_dir.File("mcenter.ready");
    std::vector<std::string> env = Env();
    env.push_back("MCENTER_READY=" + ready);
    std::unique_ptr<tolva_test::ChildProcess>& mc = m_procs["mcenter"];
    mc.reset(new tolva_test::ChildProcess());
    ASSERT_TRUE(mc->Start({tolva_test::BinaryPath("tolva-launch"), "--name", "mcenter", "mcenter"}, env,
                          m_dir.File("mcenter.out")));
    ASSERT_TRUE(WaitFor([&] { return tolva_test::FileExists(ready) || !mc->Running(); }, 90000) &&
                tolva_test::FileExists(ready))
        << Output("mcenter");
    std::unique_ptr<tolva_test::ChildProcess>& ir = m_procs["tolva-sim-ir"];
    ir.reset(new tolva_test::ChildProcess());
    ASSERT_TRUE(ir->Start({tolva_test::BinaryPath("tolva-sim-ir"), "--port", std::to_string(irPort), "--network",
                           sample, "--cert", m_cert, "--key", m_certKey, "--upstream",
                           "https://127.0.0.1:" + std::to_string(m_centrePort), "--upstream-ca", m_cert},
                          {}, m_dir.File("tolva-sim-ir.out")));
    ASSERT_TRUE(tolva_test::WaitForPort(irPort, 10000)) << Output("tolva-sim-ir");
  }

  // A peer of the test's making (tolva-launch --name NAME BOOT from the
  // build's library folder), ready once it wrote the file its variable
  // names (NAME.ready).
  bool Peer(const std::string& name, const std::string& boot, const std::string& readyVar,
            const std::vector<std::string>& extra = {}) {
    const std::string ready = m_dir.File(name + ".ready");
    std::vector<std::string> env = Env();
    env.insert(env.end(), extra.begin(), extra.end());
    env.insert(env.end(), {readyVar + "=" + ready, "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()});
    std::unique_ptr<tolva_test::ChildProcess>& p = m_procs[name];
    p.reset(new tolva_test::ChildProcess());
    return p->Start({tolva_test::BinaryPath("tolva-launch"), "--name", name, boot}, env, m_dir.File(name + ".out")) &&
           WaitFor([&] { return tolva_test::FileExists(ready) || !p->Running(); }, 30000) &&
           tolva_test::FileExists(ready);
  }

  void TearDown() override {
    for (auto& [boot, p] : m_procs) {
      if (!p->Running()) continue;
      p->Signal(SIGTERM);
      if (p->Wait(10000) < 0) p->Kill();
    }
    if (m_joined) {
      ZetoAppMgr::Destroy();
      ZetoKeyStore::Instance().SetPath("");
    }
  }

  std::string KeyFile() const { return m_dir.File("keys/tolva.key"); }

  std::vector<std::string> Env() const {
    return {"APP_ROOT=" + m_root, "APP_CONF_FILE=" + m_conf, "_APP_LOG_DIR=" + m_root + "var/log",
            "TOLVA_KEY_FILE=" + KeyFile(), "TOLVA_TRUSTED_CA=" + (m_resources ? m_resources->CertFile() : m_cert)};
  }

  // Runs a tool to its end, its output in a file of its own.
  int Tool(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string& output) {
    return tolva_test::RunToEnd(argv, env, m_dir.File("tool-" + std::to_string(++m_toolRuns) + ".out"), 60000, output);
  }

  // Starts a boot library of the install (tolva-launch BOOT) and waits for
  // its line "<boot>: process <number> running"; true once it runs.
  bool Launch(const std::string& boot, const std::string& number) {
    const std::string out = m_dir.File(boot + ".out"), line = boot + ": process " + number + " running";
    std::unique_ptr<tolva_test::ChildProcess>& p = m_procs[boot];
    p.reset(new tolva_test::ChildProcess());
    return p->Start({tolva_test::BinaryPath("tolva-launch"), boot}, Env(), out) &&
           WaitFor([&] { return Contents(out).find(line) != std::string::npos || !p->Running(); }, 120000) &&
           Contents(out).find(line) != std::string::npos;
  }
  std::string Output(const std::string& boot) { return Contents(m_dir.File(boot + ".out")); }

  // tolva-token against this install's key file and databases.
  int Token(const std::vector<std::string>& args, std::string& output) {
    return Tool(tolva_test::TokenCommand(KeyFile(), m_conf, args), {}, output);
  }

  // A user made with tolva-token: the rights (each OTID OSTID OID CMD, -1
  // for any) and the NEs it manages. The file holding the user's token, or
  // an empty text when a step failed (its output in `why`).
  std::string UserTokenFile(const std::string& name, const std::vector<std::vector<std::string>>& rights,
                            const std::vector<std::string>& nes, std::string& why) {
    const std::string file = m_dir.File("token-of-" + name);
    const auto token = [&](const std::vector<std::string>& args, std::string& out) { return Token(args, out); };
    return tolva_test::MakeUserTokenFile(token, file, name, rights, nes, why) ? file : std::string();
  }

  // tolva-call with a user's token file: its status, its output in `output`.
  int Call(const std::string& tokenFile, const std::vector<std::string>& args, std::string& output) {
    return Tool(tolva_test::TokenFileCall(tokenFile, args), {"APP_CONF_FILE=" + m_conf, "APP_ROOT=" + m_root}, output);
  }

  // This program joins the transport as server process `proc` of the
  // install (its service token on every message); true once it has.
  bool JoinAsServer(uint16_t proc) {
    if (m_joined) return true;
    if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_conf) != 0) return false;
    ZetoKeyStore::Instance().SetPath(KeyFile());
    if (ZetoKeyStore::Instance().Init() != 0 || !InitProcessEnv(proc, nullptr, false, 0, nullptr, true)) return false;
    m_joined = true;
    auto* tm = new ZetoGnlTaskMgr(ZetoAppMgr::Instance(), ZetoGetThrMgr(), 1, 2);
    return tm->InitEnv() == 1 && ZetoAppMgr::Instance()->TMInsertTaskMgr(tm, false) == 0;
  }

  // A request of this server process to any instance of `proc`: the error
  // code of the answer (-1 for none), its body in `body`.
  long AsServer(uint16_t proc, uint8_t tm, uint32_t code, const std::string& request, std::string& body,
                int timeoutSeconds = 60) {
    CmdMSG* m = ZetoMakeCmdMsg(request.data(), request.size());
    m->m_ulCmdCode = code;
    m->m_usDstProcId = proc;
    m->m_usDstHandle = 0;
    m->m_ucDstTmId = tm;
    m->m_ucKind = ZETO_MSG_SYN_REQ;
    CmdMSG* answer = nullptr;
    if (!ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, answer, timeoutSeconds) || answer == nullptr) return -1;
    body.assign(reinterpret_cast<const char*>(answer->Body()), answer->BodyLen());
    const long err = static_cast<long>(ZetoMsgGetErrorCode(answer));
    delete answer;
    return err;
  }
  // The same with message objects; false when there was no answer, the
  // answer carried an error code or its body does not decode.
  bool AsServer(uint16_t proc, uint8_t tm, uint32_t code, const AsnType& req, AsnType& rsp) {
    std::string enc, body;
    if (!AsnEncode(req, enc) || AsServer(proc, tm, code, enc, body) != 0) return false;
    return AsnDecode(rsp, body.data(), static_cast<long>(body.size()));
  }

  tolva_test::TempDir m_dir;
  std::string m_root, m_conf;
  int m_webPort = 0;
  // Gateway(): the certificate and its key, the centre's web port and the
  // NE manager stand-in's log (one JSON line per command it received).
  std::string m_cert, m_certKey, m_neManagerLog;
  int m_centrePort = 0;
  std::unique_ptr<tolva_test::NatsServer> m_nats;
  std::unique_ptr<tolva_sim::ResourceService> m_resources;
  std::map<std::string, std::unique_ptr<tolva_test::ChildProcess>> m_procs;
  bool m_joined = false;
  int m_toolRuns = 0;
};

}  // namespace hearth_test
