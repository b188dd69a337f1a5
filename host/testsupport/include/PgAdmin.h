#pragma once
// PostgreSQL as the administrator of a test cluster: one statement on the
// server a connection string names, and a database of the test's own.
//
//   tolva_test::PgScratchDb db;
//   std::string error;
//   if (!db.Create(tolva_test::PostgresConnInfo(), "tolva_mine_" + std::to_string(getpid()), &error)) ...
//   WriteFile(deploy, ... db.DeployEntry() ...);   // dropped when db ends

#include <string>

namespace tolva_test {

// Runs one statement on the server `conninfo` (a libpq connection string)
// names; false with the reason (the connection's or the server's) in
// `error`. The first value a query answers goes to `firstValue` ("" when it
// answers no rows).
bool PgAdminExec(const std::string& conninfo, const std::string& sql, std::string* error = nullptr,
                 std::string* firstValue = nullptr);

// A database of its own on a cluster: made by Create (one of the same name
// an earlier run left is dropped first), dropped with force (its sessions
// ended) by Drop or when the object ends.
class PgScratchDb {
 public:
  PgScratchDb() = default;
  ~PgScratchDb() { Drop(); }
  PgScratchDb(const PgScratchDb&) = delete;
  PgScratchDb& operator=(const PgScratchDb&) = delete;

  // adminConnInfo: an administrator's connection string of the cluster.
  // False with the server's reason in `error`; nothing is kept then.
  bool Create(const std::string& adminConnInfo, const std::string& name, std::string* error = nullptr);
  void Drop();

  // Empty until made.
  const std::string& Name() const { return m_name; }
  // The administrator's connection string naming the database (host, port,
  // user; 127.0.0.1 and 5432 when the cluster's string names none).
  std::string ConnInfo() const;
  // The deployment file's database entry for it: type "postgresql", the
  // administrator's user without a password, host, port and the database as
  // serviceName.
  std::string DeployEntry() const;

 private:
  std::string m_admin, m_name;
};

}  // namespace tolva_test
