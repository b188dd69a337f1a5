#pragma once
// The storage tests' world: the process log in a folder of its own (read back
// by the secret check), the install key, the management-centre database on a
// back end with the users' directory, the module's tables, a user token on
// the "message being handled", and the resource-service stand-in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestDatabase.h"
#include "TestServices.h"
#include "TestSupport.h"

namespace tolva_sim {
class ResourceService;
}

namespace stentest {

// Once per process: log folder, install key, resource-service stand-in.
struct World {
  static World& Get();
  tolva_test::TempDir root;
  std::string logDir, keyFile;
  std::unique_ptr<tolva_sim::ResourceService> resource;
  // Every line the host layer wrote (level, component, text).
  static std::vector<std::string> HostLines();
  // Every line the module wrote (level and text).
  static std::vector<std::string> ModuleLines();
  // The process log files' text, once the log is closed (end of the run).
  std::string ProcessLogText() const;
};

// Appended to by tests: texts that must not be in the process log, and one
// that must, checked when the run ends and the log is closed.
void ForbidInProcessLog(const std::string& text);
void ExpectInProcessLog(const std::string& text);

// Per test: loads the back end, opens the users' directory, creates the
// module's tables afresh (dropping the old ones).
class Db {
 public:
  explicit Db(const std::string& backend);
  ~Db();
  // Why the back end cannot be used; empty when it can.
  std::string skip;
  tolva_test::DbBackend* backend = nullptr;
  // A user and a token for him; admin users join the administrators group.
  uint32_t AddUser(const std::string& name, bool admin);
  // The message being handled carries this user's token (0: no message).
  void ActAs(uint32_t userId);
  // The message being handled carries this token text.
  void ActAsToken(const std::string& token);
  // The message being handled is this process's own and carries no token.
  void ActAsServer();
  // Runs SQL text on the default session; empty or the error.
  std::string Sql(const std::string& sql);
  // Cells of a select, one text per row, cells joined with '|'.
  std::vector<std::string> Rows(const std::string& sql);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// A suite on the back end its parameter names: SetUp makes `db` and fails
// the test when the back end cannot be used; a derived SetUp goes on only
// when Ready().
class DbCase : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    db.reset(new Db(GetParam()));
    tolva_test::ServiceMissing(db->skip);
  }
  static bool Ready() { return !IsSkipped() && !HasFatalFailure(); }
  std::unique_ptr<Db> db;
};

}  // namespace stentest
