#pragma once
// The security-store users of the tests of the create and delete on NE
// commands.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LinkweaveUsers.h"
#include "TestSupport.h"
#include "ZetoKeyStore.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"

namespace lwtest {

// Users of the security store for the fibre-on-NE commands (11534930,
// 11534931: client commands of object type 201) and their tokens; a user is
// made once per process with its right and NEs, later tokens reuse it.
// Tokens are signed under the key file the suite set for its install or, when
// it set none, under a key file of these users' own while they live.
class OnNeUsers {
 public:
  OnNeUsers() : m_ownKey(ZetoKeyStore::Instance().ExplicitPath().empty()) {
    if (m_ownKey) ZetoKeyStore::Instance().SetPath(m_dir.File("keys/tolva.key"));
    EXPECT_TRUE(InstallCommandTables());
  }
  ~OnNeUsers() {
    if (m_ownKey) ZetoKeyStore::Instance().SetPath("");
  }
  // A token of the user (made with the right and the NEs when new).
  std::string Token(const std::string& name, bool right, const std::vector<uint32_t>& nes) {
    return FibreUser(name, right, nes);
  }

 private:
  tolva_test::TempDir m_dir;
  bool m_ownKey;  // the key path is these users' own, cleared with them
};

}  // namespace lwtest
