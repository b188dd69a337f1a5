#pragma once
// Users of a security store for the module's command tests: the fibre
// commands' rows of the command table the tests load, and users made once
// per process with their rights and NEs, with tokens issued for them.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "CmdInfoUtil.h"
#include "LinkweaveTestEnv.h"
#include "UtilTestLog.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"

namespace lwtest {

// The right to every fibre command (object type 201).
inline const ZetoRight kFibreRight{201, -1, -1, -1};

// The command table of the tests: one logged client command of object type
// 201 (sub-type 16) a code, named "<label> <code>", and the object type; the
// table is read again at the next command.
inline void WriteFibreCommands(std::initializer_list<unsigned long> codes, const std::string& label) {
  std::string rows;
  for (unsigned long c : codes)
    rows += Row({"201", "16", std::to_string(c), label + " " + std::to_string(c), "0", "x", "1", "0", "1", "2"});
  utiltest::Write("etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp", rows);
  utiltest::Write("etc/objecttype/en_US/MCDB..tbl_ObjectType.bcp", Row({"201", "16", "Fiber", "Fibre"}));
  ns_mantlekit::ZetoCommonDBUtility::Instance()->SetCmdLoaded(false);
}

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

// A token of the store's user `name` (made with the rights and NEs when new).
inline std::string UserToken(ZetoSecStore& store, const std::string& name, const std::vector<ZetoRight>& rights,
                             const std::vector<uint32_t>& nes) {
  return TokenOf(StoreUser(store, name, rights, nes));
}

}  // namespace lwtest
