#include "PgAdmin.h"

#include <libpq-fe.h>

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

}  // namespace tolva_test
