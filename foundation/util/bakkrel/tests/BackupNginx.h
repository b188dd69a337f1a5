#pragma once
// nginx on a free loopback port standing in for the management centre's
// backup time-difference service. Each answer lives under its own prefix:
// "http://127.0.0.1:<port>/<prefix>" is the REST base to configure, and
// "<base>/mc/v1/dbbackuptimediff" answers as the table below says.

#include <string>
#include <vector>

#include "BootTestSupport.h"
#include "TestSupport.h"

namespace backuptest {

struct Answer {
  const char* prefix;
  int status;
  const char* body;
};

inline const std::vector<Answer>& Answers() {
  static const std::vector<Answer> a = {
      {"dm1", 200, R"({"timeDiff": -1})"},
      {"d0", 200, R"({"timeDiff": 0})"},
      {"d100", 200, R"({"timeDiff": 100})"},
      {"d600", 200, R"({"timeDiff": 600})"},
      {"d2399", 200, R"({"timeDiff": 2399})"},
      {"d2400", 200, R"({"timeDiff": 2400})"},
      {"dtext", 200, R"({"timeDiff": "soon"})"},
      {"dnull", 200, R"({"other": 1})"},
      {"dbad", 200, "not json"},
      {"e590", 590, R"({"errorcode": 1234})"},
      {"e590plain", 590, R"({"message": "busy"})"},
      {"e500", 500, R"({"timeDiff": 5})"},
  };
  return a;
}

class Nginx {
 public:
  bool Start(const tolva_test::TempDir& dir) {
    m_dir = dir.Path() + "/nginx";
    m_port = tolva_test::FreePort();
    std::string server = "    listen 127.0.0.1:" + std::to_string(m_port) + ";\n    default_type application/json;\n";
    for (const Answer& a : Answers())
      server += std::string("    location = /") + a.prefix + "/mc/v1/dbbackuptimediff { return " +
                std::to_string(a.status) + " '" + a.body + "'; }\n";
    server += "    location / { return 404 'none'; }\n";
    return m_nginx.Start(m_dir, m_port, server);
  }
  std::string Base(const std::string& prefix) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/" + prefix;
  }
  // Requests nginx has logged for the prefix.
  int Requests(const std::string& prefix) const {
    const std::string log =
        tolva_test::FileExists(m_dir + "/logs/access.log") ? tolva_test::ReadFile(m_dir + "/logs/access.log") : "";
    int n = 0;
    for (const auto& l : tolva_test::SplitLines(log))
      if (l.find("GET /" + prefix + "/mc/v1/dbbackuptimediff ") != std::string::npos) ++n;
    return n;
  }
  std::string ErrorLog() const { return tolva_test::ReadFile(m_dir + "/logs/error.log"); }

 private:
  std::string m_dir;
  int m_port = 0;
  tolva_test::NginxServer m_nginx;
};

}  // namespace backuptest
