#pragma once
// The data-access back ends a database suite runs on: SQLite in a temporary
// data folder, and PostgreSQL in a fresh database of the cluster named by
// TOLVA_TEST_PG_CONNINFO (made on first use, dropped when the process ends).
//
//   class MyTest : public ::testing::TestWithParam<std::string> {
//     void SetUp() override {
//       auto& b = tolva_test::DbBackend::Get(GetParam());
//       if (tolva_test::ServiceMissing(b.SkipReason())) return;  // TestServices.h
//       SysConfReader::Instance()->LoadFromFile(b.DeployFile());
//     }
//   };
//   INSTANTIATE_TEST_SUITE_P(Backends, MyTest, ::testing::ValuesIn(tolva_test::DbBackendNames()));

#include <memory>
#include <string>
#include <vector>

namespace tolva_test {

class TempDir;
class PgScratchDb;
struct FailTriggerTarget;

class DbBackend {
 public:
  // "sqlite" or "postgresql"; made once per process. The deployment names
  // `defaultDatabase` as the database of sessions made without a name.
  static DbBackend& Get(const std::string& name, const std::string& defaultDatabase = "MCDB");
  ~DbBackend();

  const std::string& Name() const { return m_name; }
  bool IsPostgres() const { return m_name == "postgresql"; }
  // Why the back end cannot be used here (its service is missing); empty
  // when it can.
  const std::string& SkipReason() const { return m_skip; }
  // The deployment file to load (SysConfReader::LoadFromFile).
  const std::string& DeployFile() const { return m_deploy; }
  // PostgreSQL: an administrator's connection string to the test database.
  const std::string& ConnInfo() const { return m_connInfo; }
  // PostgreSQL: runs one statement as administrator; false with the reason.
  bool AdminExec(const std::string& sql, std::string* error = nullptr, std::string* firstValue = nullptr) const;
  // A real trigger of the server that makes `op` ("insert", "update" or
  // "delete") on db.table fail for the rows meeting `when` (a condition over
  // new.<column> or old.<column>), so that tests can make one statement of a
  // series fail. Removed by DropFailTrigger.
  bool AddFailTrigger(const std::string& db, const std::string& table, const std::string& op, const std::string& when,
                      std::string* error = nullptr) const;
  bool DropFailTrigger(const std::string& db, const std::string& table, const std::string& op) const;

 private:
  DbBackend() = default;
  std::string SqliteFile(const std::string& db) const;
  FailTriggerTarget TriggerTarget(const std::string& db) const;
  std::string m_name, m_skip, m_deploy, m_connInfo;
  std::unique_ptr<PgScratchDb> m_pg;
  std::unique_ptr<TempDir> m_dir;
};

std::vector<std::string> DbBackendNames();

// Where a fail trigger goes, for suites with databases of their own: a
// PostgreSQL database (an administrator's connection string naming it) with
// the schema of the table's database ("mcdb", "inventorydb"), or else an
// SQLite database file.
struct FailTriggerTarget {
  std::string pgConnInfo;
  std::string schema;
  std::string sqliteFile;
};
// With `on`, a trigger that makes `op` ("insert", "update" or "delete") on
// the table fail for the rows meeting `when` (empty: every row); without, it
// is removed. The one form behind DbBackend's Add/DropFailTrigger.
bool SetFailTrigger(const FailTriggerTarget& target, const std::string& table, const std::string& op,
                    const std::string& when, bool on, std::string* error = nullptr);

}  // namespace tolva_test
