#pragma once
// Security fixtures for the utility libraries' tests: a management-centre
// database (SQLite, or PostgreSQL when asked) holding users, rights and
// managed NEs, a key file, tokens issued by the security service's own
// issuer, and the "current message" of the task framework set by the test.

#include <cstdio>
#include <memory>
#include <string>

#include "CmdMSG.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoKeyStore.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"

namespace utiltest {

inline CmdMSG*& CurrentSlot() {
  static CmdMSG* current = nullptr;
  return current;
}
inline CmdMSG* CurrentMsg() { return CurrentSlot(); }

// A client command message from ip, with a token when one is given.
inline CmdMSG* MakeClientMsg(uint32_t cmd, const std::string& token, const char* ip = "10.1.2.3") {
  CmdMSG* m = ZetoAllocCmdMsg(4);
  m->m_ulCmdCode = cmd;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (std::sscanf(ip, "%u.%u.%u.%u", &a, &b, &c, &d) == 4) {
    uint8_t* x = m->Bytes();
    x[4] = static_cast<uint8_t>(a);
    x[5] = static_cast<uint8_t>(b);
    x[6] = static_cast<uint8_t>(c);
    x[7] = static_cast<uint8_t>(d);
  }
  if (!token.empty()) ZetoMsgSetToken(m, token);
  return m;
}

// Loads the deployment file and opens the process's user directory on its
// management-centre database: the key file, the store (set as the
// process's) and the test's current message as the framework's. False when
// the file does not load or the store does not open.
inline bool UseDeployment(const std::string& deployFile, const std::string& keyFile,
                          std::unique_ptr<ZetoSecStore>& store) {
  const bool loaded = ZETOcommon::SysConfReader::Instance()->LoadFromFile(deployFile) == 0;
  ZetoKeyStore::Instance().SetPath(keyFile);
  store = ZetoOpenMcdbSecStore();
  ZetoSetSecStore(store.get());
  ZetoMsgSetCurrentMsgProvider(&CurrentMsg);
  return loaded && store != nullptr;
}

// Undoes UseDeployment: no current message, store or key file, and the
// default settings.
inline void LeaveDeployment() {
  delete CurrentSlot();
  CurrentSlot() = nullptr;
  ZetoMsgSetCurrentMsgProvider(nullptr);
  ZetoSetSecStore(nullptr);
  ZetoKeyStore::Instance().SetPath("");
  ZETOcommon::SysConfReader::Instance()->LoadDefaults();
}

class SecurityFixture {
 public:
  // deployEntry: the database entry of the deployment file (SQLite when empty).
  explicit SecurityFixture(const std::string& deployEntry = "") {
    const std::string entry =
        deployEntry.empty() ? std::string(R"({ "type": "sqlite", "user": "", "password": "" })") : deployEntry;
    tolva_test::WriteFile(m_dir.File("deploy.json"), R"({ "dataDir": ")" + m_dir.Path() +
                                                         R"(/db", "defaultDatabase": "MCDB",
      "databases": { "*": [ )" + entry + R"( ] } })");
    m_ok = UseDeployment(m_dir.File("deploy.json"), m_dir.File("keys/tolva.key"), m_store);
  }
  ~SecurityFixture() { LeaveDeployment(); }
  bool Ok() const { return m_ok; }
  ZetoSecStore& Store() { return *m_store; }

  // A user and a token for it (issued for the terminal ip).
  std::string User(const std::string& name, uint32_t& id, const char* ip = "10.1.2.3") {
    id = 0;
    m_store->AddUser(name, id);
    std::string token;
    ZETOsm::IssueToken(id, ip, 3600, token);
    return token;
  }
  // Replaces the message the framework reports as being handled.
  void SetCurrent(CmdMSG* m) {
    delete CurrentSlot();
    CurrentSlot() = m;
  }
  const tolva_test::TempDir& Dir() const { return m_dir; }

 private:
  tolva_test::TempDir m_dir;
  bool m_ok = false;
  std::unique_ptr<ZetoSecStore> m_store;
};

}  // namespace utiltest
