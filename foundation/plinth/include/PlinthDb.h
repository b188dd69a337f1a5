#pragma once
// Database helpers: error codes of data-access results, the kind of database
// server, and the login of a configured database.

#include <cstdint>
#include <string>

#include "securec.h"

namespace dao {
class CExecResult;
class CExecStatus;
}  // namespace dao

namespace Plinth {

// Frame codes of the database kinds.
enum DbKind { DBKIND_0 = 0, DBKIND_1 = 1, DBKIND_2 = 2, DBKIND_SQLITE = 3, DBKIND_POSTGRESQL = 4, DBKIND_OTHER = 5 };

// The status's error code (0 = success). With a context text and a failure
// the text is logged as a warning.
int64_t GetDBErrCode(const dao::CExecResult& result, const char* context);
int64_t GetDBErrCode(const dao::CExecStatus& status, const char* context);
// The data-access layer's server type mapped to 0..5: 1->0, 2->1, 7->2,
// 3->3, 6->4, anything else 5.
int GetDbType();
int MapDbServerType(int serverType);
// "<db>.<object>" for database kinds 2, 3 and 4, "<db>..<object>" for the
// others; the object alone when the database name is empty.
std::string CombineDbNameObject(const std::string& dbName, const std::string& objectName);

struct s_DBUserInfo {
  std::string strUser;
  std::string strPassword;
  s_DBUserInfo() = default;
  s_DBUserInfo(const s_DBUserInfo&) = default;
  s_DBUserInfo& operator=(const s_DBUserInfo&) = default;
  // Overwrites the password with 0xCC before it is released.
  ~s_DBUserInfo() { Wipe(); }
  void Wipe() { SecureWipe(strPassword); }
};

// User and password of a configured database ("MCDB" ...); empty when the
// configuration has none, and always empty for database kind 2.
s_DBUserInfo FrameGetUserInfo(const std::string& dbName);

}  // namespace Plinth
