#pragma once
// PostgreSQL as the administrator of a test cluster: one statement on the
// server a connection string names, and a database of the test's own.
//
//   tolva_test::PgScratchDb db;
//   std::string error;
//   if (!db.Create(tolva_test::PostgresConnInfo(), "tolva_mine_" + std::to_string(getpid()), &error)) ...
//   WriteFile(deploy, ... db.DeployEntry() ...);   // dropped when db ends

#include <string>
#include <vector>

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

// A PostgreSQL cluster of a test's own under `dir` (on a free loopback
// port, trust login for "postgres", commits waited for on disk), made and
// started by scripts/services.sh as scripts/test makes its own, for tests that stop and start the server
// under the code they test. Stopped (immediate) when the object ends.
class PrivatePostgres {
 public:
  explicit PrivatePostgres(const std::string& dir) : m_dir(dir) {}
  ~PrivatePostgres();
  PrivatePostgres(const PrivatePostgres&) = delete;
  PrivatePostgres& operator=(const PrivatePostgres&) = delete;

  // The first call makes the cluster; later ones start it again on the same
  // port. True once it takes connections; else the reason in `error`.
  bool Start(std::string* error = nullptr);
  // pg_ctl stop in `mode` ("fast": sessions ended, "immediate": no shutdown
  // at all), true once the server has ended.
  bool Stop(const std::string& mode, std::string* error = nullptr);
  int Port() const { return m_port; }
  // The administrator's connection string ("postgres" database).
  std::string ConnInfo() const;
  // The deployment file's database entry for the "postgres" database.
  std::string DeployEntry() const;

 private:
  // Runs a function of scripts/services.sh; its output in `output`.
  bool Services(const std::string& function, const std::vector<std::string>& args, std::string* error,
                std::string* output = nullptr);
  std::string m_dir;
  int m_port = 0;
  bool m_made = false, m_running = false;
};

}  // namespace tolva_test
