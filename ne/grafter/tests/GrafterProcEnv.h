#pragma once
// The processes of the plug-and-play tests over a private NATS server: the
// device-access process (3000, "warden" and "grafter" loaded by the test boot
// library), an NE manager stand-in (2301) playing the exchange from its
// table, a stand-in of the management centre (3001) noting what it is told,
// and this process as a client (3003) that hears the broadcasts.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AsnCodec.h"
#include "CAsnCmd.h"
#include "CmdMSG.h"
#include "DbTestEnv.h"
#include "GrafterPnp.h"
#include "PnpStore.h"
#include "SysConfReader.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "udao.h"

namespace graftertest {

constexpr uint16_t kNemgr = 2301;

// The broadcasts this client heard.
inline std::mutex g_heardMutex;
inline std::vector<AsnClientGetPnpRsp> g_heard;

inline int OnBroadcast(CmdMSG* m, std::string&, ZetoGnlTask*) {
  AsnClientGetPnpRsp r;
  if (AsnDecode(r, reinterpret_cast<const char*>(m->Body()), static_cast<long>(m->BodyLen()))) {
    std::lock_guard<std::mutex> lock(g_heardMutex);
    g_heard.push_back(r);
  }
  return -1;
}

struct Transport {
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats{dir.Path()};
  bool ok = false;
  Transport() {
    // Packets carry up to 2097000 bytes of files, broadcasts every file.
    nats.SetMaxPayload("16MB");
    if (!nats.Start()) return;
    if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(nats.WriteDeployFile()) != 0) return;
    if (!InitProcessEnv(3003, nullptr, false, 0, nullptr, true)) return;
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 7, 2);
    if (mgr->InitEnv() == 0) return;
    app->TMInsertTaskMgr(mgr, true);
    ZetoTaskCreator::Instance()->RegisterRawCmd(4193191, 7, nullptr, &OnBroadcast);
    ok = true;
  }
};

inline Transport& TheTransport() {
  static Transport t;
  return t;
}

class PnpProcesses : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TheTransport().ok);
    {
      std::lock_guard<std::mutex> lock(g_heardMutex);
      g_heard.clear();
    }
    m_deploy = m_dir.File("deploy.json");
    const std::string why = tolva_test::WriteDbDeployFile(m_deploy, GetParam(), m_dir.Path() + "/db",
                                                          R"("nats": {"url": ")" + TheTransport().nats.Url() +
                                                              R"("}, "web": {"bind": "127.0.0.1", "port": )" +
                                                              std::to_string(tolva_test::FreePort()) + "}");
    if (tolva_test::ServiceMissing(why)) return;
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_deploy));
    ASSERT_EQ(0, FramePNP::CreatePnpTables());
    for (const char* t : {"tbl_PnpFilePath", "tbl_PnpUnSupport"}) Sql(std::string("delete from MCDB..") + t);
    ASSERT_EQ(0, std::system(("mkdir -p " + m_dir.File("log") + " " + m_dir.File("srv/pnp")).c_str()));
    SetTable(Json::Value(Json::objectValue));
    m_nemgrHandle = Launch(m_nemgr, "simnemgr", {"SIMNEMGR_PROC=" + std::to_string(kNemgr)}, "nemgr");
    Launch(m_centre, "simnemgr", {"SIMNEMGR_PROC=3001"}, "centre");
    m_handle =
        Launch(m_proc, "svctestboot",
               {"SVCBOOT_PROC=3000", "SVCBOOT_MODULES=warden,grafter", "_APP_LOG_DIR=" + m_dir.File("log")}, "3000");
  }
  void TearDown() override {
    for (tolva_test::ChildProcess* p : {&m_proc, &m_nemgr, &m_centre}) {
      if (p->Pid() > 0) {
        p->Signal(SIGTERM);
        p->Wait(10000);
      }
    }
  }
  uint16_t Launch(tolva_test::ChildProcess& p, const std::string& boot, std::vector<std::string> env,
                  const std::string& name) {
    const std::string ready = m_dir.File(name + ".ready");
    const std::string prefix = boot == "simnemgr" ? "SIMNEMGR_" : "SVCBOOT_";
    env.insert(env.end(), {"APP_CONF_FILE=" + m_deploy, "APP_ROOT=" + m_dir.Path(), prefix + "READY=" + ready,
                           "SIMNEMGR_TABLE=" + m_dir.File("table.json"), "SIMNEMGR_LOG=" + m_dir.File(name + ".log"),
                           "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()});
    EXPECT_TRUE(
        p.Start({tolva_test::BinaryPath("tolva-launch"), "--name", name, boot}, env, m_dir.File(name + ".out")));
    for (int i = 0; i < 800 && !tolva_test::FileExists(ready); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_TRUE(tolva_test::FileExists(ready)) << tolva_test::ReadFile(m_dir.File(name + ".out"));
    return tolva_test::FileExists(ready) ? static_cast<uint16_t>(std::stoi(tolva_test::ReadFile(ready))) : 0;
  }
  void SetTable(const Json::Value& t) { tolva_test::WriteFile(m_dir.File("table.json"), t.toStyledString()); }

  void Sql(const std::string& sql) {
    dao::CSqlSession s;
    dao::CExecResult r;
    dao::CExecStatus st = s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
    ASSERT_TRUE(st.IsOK()) << sql << ": " << st.GetErrMsg();
  }
  std::vector<std::string> Files() {
    dao::CSqlSession s;
    dao::CExecResult r;
    s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY,
                           "select resName, reserve, pnpfile from MCDB..tbl_PnpFilePath order by pnpfile",
                           dao::no_param, r);
    std::vector<std::string> out;
    while (r.FetchNextRow()) {
      std::string n, v, f;
      r >> n >> v >> f;
      out.push_back(n + "|" + v + "|" + f);
    }
    return out;
  }

  // The lines an NE manager stand-in noted, as JSON.
  std::vector<Json::Value> Noted(const std::string& name) {
    std::vector<Json::Value> out;
    const std::string path = m_dir.File(name + ".log");
    if (!tolva_test::FileExists(path)) return out;
    for (const std::string& line : tolva_test::SplitLines(tolva_test::ReadFile(path))) {
      Json::Value v;
      if (Json::Reader().parse(line, v)) out.push_back(v);
    }
    return out;
  }
  std::vector<Json::Value> NotedCode(const std::string& name, uint32_t code) {
    std::vector<Json::Value> out;
    for (const Json::Value& v : Noted(name))
      if (v["code"].asUInt() == code) out.push_back(v);
    return out;
  }
  // Waits until the stand-in noted `count` commands of that code.
  bool WaitNoted(const std::string& name, uint32_t code, size_t count, int seconds = 30) {
    for (int i = 0; i < seconds * 20; ++i) {
      if (NotedCode(name, code).size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // GET_PNP_DATA as the NE manager's own request; its immediate answer.
  int GetPnpData(const std::string& resName, bool withReserve, const std::string& version = "V1") {
    AsnGetPnpComReq req;
    req.neID.Set(41);
    req.resID->domain.Set("dom");
    req.resID->devSerials.Set("ser");
    req.resID->resType.Set(9);
    req.resID->resName.Set(resName);
    if (withReserve) req.resID->reserve.GetOrCreate()->Set("res");
    req.devVersion.Set(version);
    AsnGetPnpComRsp rsp;
    rsp.iResult.Set(-7);
    const int rc = CAsnPhyCmd::Exec(4193186, req, rsp, CProcID(kNemgr, m_nemgrHandle), 30);
    return rc != 0 ? rc : static_cast<int>(rsp.iResult.Value());
  }

  // CHECK_PNP_DATA from this client: every packet until none follows.
  std::vector<AsnClientGetPnpRsp> CheckPnp(const std::vector<std::string>& held) {
    AsnClientGetPnpReq req;
    req.userID.Set(1);
    for (const std::string& h : held) req.pnpFileList.Append()->fileName.Set(h);
    CAsnPhyCmd cmd(4193192, req, CProcID(3000, m_handle), 4);
    std::vector<AsnClientGetPnpRsp> out;
    EXPECT_EQ(0, cmd.Send(nullptr));
    ZetoErrorCode err = ZETO_ERR_TIMEOUT;
    AsnClientGetPnpRsp p;
    while (cmd.Receive(err, p)) {
      if (err != 0) break;
      out.push_back(p);
      p = AsnClientGetPnpRsp();
    }
    return out;
  }

  std::vector<AsnClientGetPnpRsp> Heard(size_t count, int seconds = 20) {
    for (int i = 0; i < seconds * 20; ++i) {
      {
        std::lock_guard<std::mutex> lock(g_heardMutex);
        if (g_heard.size() >= count) return g_heard;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::lock_guard<std::mutex> lock(g_heardMutex);
    return g_heard;
  }

  tolva_test::TempDir m_dir;
  std::string m_deploy;
  uint16_t m_handle = 0, m_nemgrHandle = 0;
  tolva_test::ChildProcess m_proc, m_nemgr, m_centre;
};

// A file of `size` bytes that compress poorly.
inline void WriteBytes(const std::string& path, size_t size, unsigned seed = 1) {
  std::string b(size, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    b[i] = static_cast<char>(x >> 16);
  }
  tolva_test::WriteFile(path, b);
}

}  // namespace graftertest
