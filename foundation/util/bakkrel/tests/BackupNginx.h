#pragma once
// nginx on a free loopback port standing in for the management centre's
// backup time-difference service. Each answer lives under its own prefix:
// "http://127.0.0.1:<port>/<prefix>" is the REST base to configure, and
// "<base>/mc/v1/dbbackuptimediff" answers as the table below says.

#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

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
    tolva_test::ChildProcess mk;
    if (!mk.Start({"mkdir", "-p", m_dir + "/logs"}) || mk.Wait(10000) != 0) return false;
    m_port = tolva_test::FreePort();
    std::string conf = std::string(geteuid() == 0 ? "user root;\n" : "") + "worker_processes 1;\nerror_log " + m_dir +
                       "/logs/error.log;\npid " + m_dir + "/nginx.pid;\nevents { worker_connections 32; }\n" +
                       "http {\n  access_log " + m_dir + "/logs/access.log;\n  default_type application/json;\n" +
                       "  client_body_temp_path " + m_dir + "/body;\n  proxy_temp_path " + m_dir +
                       "/proxy;\n  fastcgi_temp_path " + m_dir + "/fastcgi;\n  uwsgi_temp_path " + m_dir +
                       "/uwsgi;\n  scgi_temp_path " + m_dir +
                       "/scgi;\n  server {\n    listen 127.0.0.1:" + std::to_string(m_port) + ";\n";
    for (const Answer& a : Answers())
      conf += std::string("    location = /") + a.prefix + "/mc/v1/dbbackuptimediff { return " +
              std::to_string(a.status) + " '" + a.body + "'; }\n";
    conf += "    location / { return 404 'none'; }\n  }\n}\n";
    tolva_test::WriteFile(m_dir + "/nginx.conf", conf);
    m_proc.EndWithThisProcess();
    if (!m_proc.Start(
            {"nginx", "-p", m_dir, "-e", m_dir + "/logs/error.log", "-c", m_dir + "/nginx.conf", "-g", "daemon off;"},
            {}, m_dir + "/logs/stdout.log"))
      return false;
    return tolva_test::WaitForPort(m_port, 10000);
  }
  ~Nginx() {
    m_proc.Signal(SIGQUIT);
    if (m_proc.Wait(5000) < 0) m_proc.Kill();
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
  tolva_test::ChildProcess m_proc;
};

}  // namespace backuptest
