#pragma once
// The security-store users of the tests of the create and delete on NE
// commands.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CmdInfoUtil.h"
#include "LinkweaveTestEnv.h"
#include "TestSupport.h"
#include "UtilTestLog.h"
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
    std::string rows;
    for (unsigned long c : {11534930UL, 11534931UL})
      rows +=
          lwtest::Row({"201", "16", std::to_string(c), "NE fibre " + std::to_string(c), "0", "x", "1", "0", "1", "2"});
    utiltest::Write("etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp", rows);
    utiltest::Write("etc/objecttype/en_US/MCDB..tbl_ObjectType.bcp", lwtest::Row({"201", "16", "Fiber", "Fibre"}));
    ns_mantlekit::ZetoCommonDBUtility::Instance()->SetCmdLoaded(false);
  }
  ~OnNeUsers() {
    if (m_ownKey) ZetoKeyStore::Instance().SetPath("");
  }
  // A token of the user (made with the right and the NEs when new).
  std::string Token(const std::string& name, bool right, const std::vector<uint32_t>& nes) {
    uint32_t id = 0;
    ZetoSecUser u;
    if (ZetoGetSecStore().FindUser(name, u) == 0) {
      id = u.userId;
    } else {
      EXPECT_EQ(0, ZetoGetSecStore().AddUser(name, id));
      if (right) {
        EXPECT_EQ(0, ZetoGetSecStore().AddRight(id, ZetoRight{201, -1, -1, -1}));
      }
      for (uint32_t ne : nes) EXPECT_EQ(0, ZetoGetSecStore().AddDevice(id, ne));
    }
    std::string token;
    EXPECT_EQ(0, ZETOsm::IssueToken(id, "10.1.2.3", 3600, token));
    return token;
  }

 private:
  tolva_test::TempDir m_dir;
  bool m_ownKey;  // the key path is these users' own, cleared with them
};

}  // namespace lwtest
