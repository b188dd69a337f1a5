#pragma once
// Users and operation-log records of a test's security store (header only;
// the test links libzetosec).

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"

namespace tolva_test {

// A new user named after `name`, made unique to this process and call so a
// store shared by several tests never holds it twice, holding `right` when
// one is given; returns a token issued to it for a client at `ip`.
inline std::string NewUserToken(ZetoSecStore& store, const std::string& name, const ZetoRight* right,
                                const std::string& ip, uint32_t& id) {
  static int serial = 0;
  id = 0;
  EXPECT_EQ(0, store.AddUser(name + "-" + std::to_string(getpid()) + "-" + std::to_string(++serial), id));
  if (right != nullptr) store.AddRight(id, *right);
  std::string token;
  ZETOsm::IssueToken(id, ip, 3600, token);
  return token;
}

// The operation-log records of the store from the `from`-th on.
inline std::vector<ZetoAuditRecord> AuditFrom(ZetoSecStore& store, size_t from = 0) {
  std::vector<ZetoAuditRecord> a;
  store.ReadAudit(100000, a);
  return std::vector<ZetoAuditRecord>(a.begin() + static_cast<long>(std::min(from, a.size())), a.end());
}

}  // namespace tolva_test
