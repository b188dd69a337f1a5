#include "PgAdmin.h"

#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "TestSupport.h"

namespace tolva_test {

bool PgAdminExec(const std::string& conninfo, const std::string& sql, std::string* error, std::string* firstValue) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  bool ok = PQstatus(c) == CONNECTION_OK;
  if (!ok) {
    if (error != nullptr) *error = PQerrorMessage(c);
  } else {
    PGresult* r = PQexec(c, sql.c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok && error != nullptr) *error = PQresultErrorMessage(r);
    if (ok && firstValue != nullptr) *firstValue = PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
  }
  PQfinish(c);
  return ok;
}

bool PgScratchDb::Create(const std::string& adminConnInfo, const std::string& name, std::string* error) {
  Drop();
  PgAdminExec(adminConnInfo, "drop database if exists " + name);
  if (!PgAdminExec(adminConnInfo, "create database " + name, error)) return false;
  m_admin = adminConnInfo;
  m_name = name;
  return true;
}

void PgScratchDb::Drop() {
  if (m_name.empty()) return;
  PgAdminExec(m_admin, "drop database if exists " + m_name + " with (force)");
  m_name.clear();
}

namespace {
struct Server {
  std::string host, port, user;
};
Server ServerOf(const std::string& conninfo) {
  auto kv = ParseConnInfo(conninfo);
  return {kv.count("host") ? kv["host"] : "127.0.0.1", kv.count("port") ? kv["port"] : "5432", kv["user"]};
}
}  // namespace

std::string PgScratchDb::ConnInfo() const {
  const Server s = ServerOf(m_admin);
  return "host=" + s.host + " port=" + s.port + " user=" + s.user + " dbname=" + m_name;
}

std::string PgScratchDb::DeployEntry() const {
  const Server s = ServerOf(m_admin);
  return R"({ "type": "postgresql", "user": ")" + s.user + R"(", "password": "", "accessHost": ")" + s.host +
         R"(", "accessPort": )" + s.port + R"(, "serviceName": ")" + m_name + R"(" })";
}

PrivatePostgres::~PrivatePostgres() {
  if (m_running) Stop("immediate");
}

bool PrivatePostgres::Services(const std::string& function, const std::vector<std::string>& args, std::string* error,
                               std::string* output) {
  std::vector<std::string> argv = {"bash", "-c", ". \"$0\" && \"$@\"", SourceDir() + "/scripts/services.sh", function};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string log = m_dir + "/" + function + ".log";
  ::unlink(log.c_str());
  std::string said;
  const int status = RunToEnd(argv, {}, log, 120000, said);
  if (output != nullptr) *output = said;
  if (status == 0) return true;
  if (error != nullptr) *error = function + " ended with status " + std::to_string(status) + ": " + said;
  return false;
}

bool PrivatePostgres::Start(std::string* error) {
  // The server runs as the postgres user when this is root: it needs to
  // reach its folder.
  chmod(m_dir.c_str(), 0755);
  if (!m_made) {
    // A port outside the range outgoing connections take theirs from, so
    // that it is still free when the server starts there again.
    std::string port;
    if (!Services("tolva_free_port", {}, error, &port)) return false;
    m_port = std::atoi(port.c_str());
  }
  // A commit it acknowledged is on disk: a test of a stopped server counts
  // on what was reported written.
  const bool ok = Services(m_made ? "tolva_run_postgres" : "tolva_start_postgres",
                           {m_dir, std::to_string(m_port), "-c synchronous_commit=on"}, error);
  m_made = true;
  m_running = ok;
  return ok;
}

bool PrivatePostgres::Stop(const std::string& mode, std::string* error) {
  const bool ok = Services("tolva_halt_postgres", {m_dir, mode}, error);
  if (ok) m_running = false;
  return ok;
}

std::string PrivatePostgres::ConnInfo() const {
  return "host=127.0.0.1 port=" + std::to_string(m_port) + " user=postgres dbname=postgres connect_timeout=5";
}

std::string PrivatePostgres::DeployEntry() const {
  return R"({ "type": "postgresql", "user": "postgres", "password": "", "accessHost": "127.0.0.1", "accessPort": )" +
         std::to_string(m_port) + R"(, "serviceName": "postgres" })";
}

}  // namespace tolva_test
