#pragma once
// Users of a security store for the module's command tests, made once per
// process with their rights and NEs, with tokens issued for them; the set-up
// those tests share.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LinkweaveDbEnv.h"
#include "LinkweaveTestEnv.h"
#include "ZetoKeyStore.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"

namespace lwtest {

// The right to every fibre command (object type 201).
inline const ZetoRight kFibreRight{201, -1, -1, -1};

// The id of the store's user `name`; a new user is made with the rights and
// NEs, a known one is kept as it is.
inline uint32_t StoreUser(ZetoSecStore& store, const std::string& name, const std::vector<ZetoRight>& rights,
                          const std::vector<uint32_t>& nes) {
  uint32_t id = 0;
  ZetoSecUser u;
  if (store.FindUser(name, u) == 0) return u.userId;
  EXPECT_EQ(0, store.AddUser(name, id));
  for (const ZetoRight& r : rights) EXPECT_EQ(0, store.AddRight(id, r));
  for (uint32_t ne : nes) EXPECT_EQ(0, store.AddDevice(id, ne));
  return id;
}

// A token of the user for a client at the address.
inline std::string TokenOf(uint32_t id, const std::string& ip = "10.1.2.3") {
  std::string token;
  EXPECT_EQ(0, ZETOsm::IssueToken(id, ip, 3600, token));
  return token;
}

// The number of operation-log records of the security store that name the
// user `name`.
inline size_t AuditRecordsOf(const std::string& name) {
  std::vector<ZetoAuditRecord> audit;
  EXPECT_EQ(0, ZetoGetSecStore().ReadAudit(100000, audit));
  size_t n = 0;
  for (const ZetoAuditRecord& a : audit) n += a.userName == name ? 1 : 0;
  return n;
}

// A token of the store's user `name` (made with the rights and NEs when new).
inline std::string UserToken(ZetoSecStore& store, const std::string& name, const std::vector<ZetoRight>& rights,
                             const std::vector<uint32_t>& nes) {
  return TokenOf(StoreUser(store, name, rights, nes));
}

// A token of the security store's user `name`, made when new with the
// right to every fibre command or none, and the NEs.
inline std::string FibreUser(const std::string& name, bool right, const std::vector<uint32_t>& nes) {
  return UserToken(ZetoGetSecStore(), name, right ? std::vector<ZetoRight>{kFibreRight} : std::vector<ZetoRight>{},
                   nes);
}

// Readies a command test on the back end: this process started, the back
// end's deployment loaded with the fibre table empty, and the users' key
// file in `dir`; false when the test is skipped or has failed.
inline bool StartCommandTest(const std::string& backend, const tolva_test::TempDir& dir) {
  // The back end first: it sets environment variables, which must not be
  // added while the process's threads start and read the environment.
  if (LoadBackend(backend) == nullptr) return false;
  StartProcess();
  EmptyFibreTable();
  if (::testing::Test::HasFatalFailure()) return false;
  ZetoKeyStore::Instance().SetPath(dir.File("keys/tolva.key"));
  return true;
}

}  // namespace lwtest
