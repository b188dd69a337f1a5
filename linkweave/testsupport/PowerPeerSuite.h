#pragma once
// The suite of the commands that reach NEs through their managers: two NE
// stand-ins ("powerpeer", processes 2401 and 2402 owning NEs A and B, with a
// script of answers and a log of what they were asked) behind a management
// centre stand-in, on a private NATS server with the install's key file;
// the NE manager stand-in ("nemgrpeer" as process 178, no boards) that the
// board-ONE query of an end without an NE reaches; this process serves the module's commands on task manager 8. Each test has
// the security store of its back end, users made in it and the operation log
// written to it.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "AsnCodec.h"
#include "DbTestEnv.h"
#include "FiberOperLog.h"
#include "LinkweavePeers.h"
#include "LinkweaveTestEnv.h"
#include "LinkweaveUsers.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "ThisProcess.h"
#include "ZetoAppMgr.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "ZetoSecStore.h"
#include "ZetoTaskMgr.h"

namespace lwtest {

class PowerPeerSuite : public ::testing::TestWithParam<std::string> {
 protected:
  // Starts the stand-ins (named <peerName>0 and <peerName>1, owning neA and
  // neB) and registers this process as `self`.
  static void StartSuite(const std::string& peerName, uint16_t self, long neA, long neB) {
    s_self = self;
    s_dir = new tolva_test::TempDir();
    // The install's key file, set before any process starts: the stand-ins get
    // it as TOLVA_KEY_FILE and the users' tokens are issued under it.
    ZetoKeyStore::Instance().SetPath(s_dir->File("keys/tolva.key"));
    ASSERT_EQ(0, ZetoKeyStore::Instance().Init());
    s_nats = new tolva_test::NatsServer(s_dir->Path());
    ASSERT_TRUE(s_nats->Start());
    s_conf = s_nats->WriteDeployFile();
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(s_conf));
    tolva_test::WriteFile(s_dir->File("script.json"), "{}");
    std::string handles[2];
    for (int i = 0; i < 2; ++i) {
      const std::string name = peerName + std::to_string(i);
      const std::string ready = s_dir->File(name + ".ready");
      s_peers[i] = new tolva_test::ChildProcess();
      ASSERT_TRUE(s_peers[i]->Start(
          {tolva_test::BinaryPath("tolva-launch"), "--name", name, "powerpeer"},
          {"APP_CONF_FILE=" + s_conf, "APP_ROOT=" + s_dir->Path(), "POWERPEER_PROC=" + std::to_string(2401 + i),
           "POWERPEER_SCRIPT=" + s_dir->File("script.json"), "POWERPEER_LOG=" + s_dir->File("peers.log"),
           "POWERPEER_READY=" + ready, "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
          s_dir->File(name + ".out")));
      ASSERT_TRUE(WaitFor([&] { return tolva_test::FileExists(ready); }, 20000))
          << tolva_test::ReadFile(s_dir->File(name + ".out"));
      handles[i] = tolva_test::ReadFile(ready);
      handles[i] = handles[i].substr(0, handles[i].find('\n'));
    }
    tolva_test::WriteFile(s_dir->File("tables.json"), R"({"devices": [{"devId": )" + std::to_string(neA) +
                                                          R"(, "neType": 7, "managers": [{"procId": 2401, "handle": )" +
                                                          handles[0] + R"(}]}, {"devId": )" + std::to_string(neB) +
                                                          R"(, "neType": 7, "managers": [{"procId": 2402, "handle": )" +
                                                          handles[1] + "}]}]}");
    tolva_test::WriteFile(s_dir->File("nemgr178.json"), "{}");
    s_nemgr = new tolva_test::ChildProcess();
    ASSERT_FALSE(StartNemgrPeer(*s_nemgr, *s_dir, s_conf, peerName + "178", 178, s_dir->File("nemgr178.json")).empty())
        << tolva_test::ReadFile(s_dir->File(peerName + "178.out"));
    s_mc = new tolva_test::ChildProcess();
    ASSERT_TRUE(lwtest::StartSimMc(*s_mc, *s_dir, s_conf)) << tolva_test::ReadFile(s_dir->File("mc.out"));
    // This process serves the module's commands on task manager 8.
    ASSERT_TRUE(JoinAsProcess(self, {{8, 3}}));
  }
  static void TearDownTestSuite() {
    for (tolva_test::ChildProcess* p : {s_mc, s_peers[0], s_peers[1], s_nemgr})
      if (p != nullptr) {
        p->Signal(SIGTERM);
        p->Wait(10000);
        delete p;
      }
    ZetoAppMgr::Destroy();
    delete s_nats;
    ZetoKeyStore::Instance().SetPath("");
    delete s_dir;
  }

  // The test's deployment (its back end and the suite's NATS server) and the
  // security store of that back end; fails the test when the back end
  // cannot be used here. Callers return when the test has a fatal failure.
  void OpenStore() {
    const std::string why = tolva_test::WriteDbDeployFile(m_dir.File("deploy.json"), GetParam(), m_dir.Path() + "/db",
                                                          R"("nats": { "url": ")" + s_nats->Url() + R"(" })");
    if (tolva_test::ServiceMissing(why)) return;
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_dir.File("deploy.json")));
    m_store = ZetoOpenMcdbSecStore();
    ASSERT_NE(nullptr, m_store);
    ZetoSetSecStore(m_store.get());
  }
  // A fresh script and log of the stand-ins, and the operation log's mark.
  void StartLogs() {
    Script("{}");
    tolva_test::WriteFile(s_dir->File("peers.log"), "");
    m_auditBefore = LastAuditId();
  }
  void TearDown() override {
    FiberLangRes::Clear();
    pSDHDataManager->LoadRecords({}, {});
    ZetoSetSecStore(nullptr);
    m_store.reset();
  }

  std::string User(const std::string& name, const std::vector<ZetoRight>& rights, const std::vector<long>& nes) {
    return UserToken(*m_store, name, rights, std::vector<uint32_t>(nes.begin(), nes.end()));
  }

  // The command sent to this process with the token, from 10.1.2.3; the
  // answer is expected and without an error.
  template <class Rsp>
  Rsp Call(unsigned long code, const AsnType& req, const std::string& token) {
    Rsp rsp;
    EXPECT_EQ(0u, SendAndDecode(ClientMessage(code, req, token, s_self, 8), rsp, 60));
    return rsp;
  }

  static void Script(const std::string& json) { tolva_test::WriteFile(s_dir->File("script.json"), json); }
  static std::vector<std::string> PeerLog() {
    return tolva_test::SplitLines(tolva_test::ReadFile(s_dir->File("peers.log")));
  }
  // The peer's lines that start with the word (after the process number).
  static std::vector<std::string> PeerLines(const std::string& word) {
    std::vector<std::string> out;
    for (const std::string& l : PeerLog()) {
      const size_t sp = l.find(' ');
      if (l.compare(sp + 1, word.size(), word) == 0) out.push_back(l);
    }
    return out;
  }
  int64_t LastAuditId() {
    std::vector<ZetoAuditRecord> all;
    EXPECT_EQ(0, m_store->ReadAudit(100000, all));
    int64_t last = 0;
    for (const ZetoAuditRecord& a : all) last = std::max(last, a.logId);
    return last;
  }
  // Operation-log entries written since the test began, oldest first.
  std::vector<ZetoAuditRecord> NewAudit() {
    std::vector<ZetoAuditRecord> all, out;
    EXPECT_EQ(0, m_store->ReadAudit(100000, all));
    for (const ZetoAuditRecord& a : all)
      if (a.logId > m_auditBefore) out.push_back(a);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.logId < b.logId; });
    return out;
  }

  static inline uint16_t s_self = 0;
  static inline tolva_test::TempDir* s_dir = nullptr;
  static inline tolva_test::NatsServer* s_nats = nullptr;
  static inline tolva_test::ChildProcess* s_mc = nullptr;
  static inline tolva_test::ChildProcess* s_peers[2] = {nullptr, nullptr};
  static inline tolva_test::ChildProcess* s_nemgr = nullptr;
  static inline std::string s_conf;
  tolva_test::TempDir m_dir;
  std::unique_ptr<ZetoSecStore> m_store;
  int64_t m_auditBefore = 0;
};

}  // namespace lwtest
