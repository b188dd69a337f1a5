#pragma once
// The callers of a launched process's REST resources, for its process test:
// the process's web server on a port of the test's deployment file, the
// install's key file made by "tolva-token init-keys", users made and their
// tokens issued with tolva-token, and a service token of a server process of
// the install. Requests go out with curl, each token in a header file (never
// on a command line).
#include <json/json.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BootProcessTest.h"
#include "ZetoKeyStore.h"
#include "ZetoServiceSeal.h"

namespace boot_test {

// Who sends a request.
enum class Who { kNobody, kUser, kAdmin, kServer };
inline const char* NameOf(Who w) {
  switch (w) {
    case Who::kNobody:
      return "no token";
    case Who::kUser:
      return "a user without rights";
    case Who::kAdmin:
      return "an administrator holding every right";
    default:
      return "a server process";
  }
}

// What a resource asks of its caller, and the status each caller gets.
enum class Need { kNone, kToken, kServer };
inline int ExpectedStatus(Need need, Who who, int served) {
  if (need == Need::kNone) return served;
  if (who == Who::kNobody) return 401;
  if (need == Need::kServer && who != Who::kServer) return 403;
  return served;
}

struct HttpReply {
  int status = 0;
  std::string body;
};

class RestProcess : public BootProcess {
 protected:
  void SetUp() override {
    BootProcess::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The web server on a port of its own: the deployment file's web.port.
    m_port = tolva_test::FreePort();
    Json::Value conf;
    {
      std::ifstream in(m_conf);
      Json::CharReaderBuilder b;
      std::string errs;
      ASSERT_TRUE(Json::parseFromStream(b, in, &conf, &errs)) << errs;
    }
    conf["web"]["port"] = m_port;
    tolva_test::WriteFile(m_conf, Json::StyledWriter().write(conf));
    std::string out;
    ASSERT_EQ(0, Token({"init-keys"}, out)) << out;
    // Users: one without rights, one administrator granted every right
    // (names of their own: a PostgreSQL database serves every test of the
    // program).
    static int fixtures = 0;
    m_tag = std::to_string(++fixtures);
    const std::string plain = "plain" + m_tag, chief = "chief" + m_tag;
    for (const std::vector<std::string>& step : std::vector<std::vector<std::string>>{
             {"add-user", plain}, {"add-user", chief}, {"grant", chief, "-1", "-1", "-1", "-1"}, {"add-admin", chief}})
      ASSERT_EQ(0, Token(step, out)) << out;
    ASSERT_TRUE(IssueHeader(plain, Who::kUser)) << out;
    ASSERT_TRUE(IssueHeader(chief, Who::kAdmin)) << out;
    // A server process of the install (the management centre, 3001) signs
    // each request with the install key as every server process does.
    ZetoKeyStore::Instance().SetPath(KeyFile());
  }
  void TearDown() override {
    ZetoKeyStore::Instance().SetPath("");
    BootProcess::TearDown();
  }

  std::string KeyFile() const { return m_dir.File("keys/tolva.key"); }

  int Token(const std::vector<std::string>& args, std::string& output) {
    std::vector<std::string> argv = {tolva_test::BinaryPath("tolva-token"), "--key-file", KeyFile(), "--conf", m_conf};
    argv.insert(argv.end(), args.begin(), args.end());
    return tolva_test::RunToEnd(argv, {"APP_ROOT=" + m_root}, m_dir.File("token-" + std::to_string(++m_runs) + ".out"),
                                60000, output);
  }

  // A request to the process's web server as `who`; status 0 when no answer came.
  HttpReply Http(Who who, const std::string& method, const std::string& path, const std::string& body) {
    const std::string base = m_dir.File("http-" + std::to_string(++m_runs));
    tolva_test::WriteFile(base + ".req", body);
    std::vector<std::string> argv = {"curl",         "-s", "-o",   base + ".body",  "-w",
                                     "%{http_code}", "-X", method, "--data-binary", "@" + base + ".req"};
    if (who == Who::kServer) {
      const std::string signature = ZETOsm::SignRequest(method, path, body, 3001, 1);
      if (signature.empty()) return HttpReply();
      tolva_test::WriteFile(HeaderFile(who), "x-service-token: " + signature + "\n");
    }
    if (who != Who::kNobody) argv.insert(argv.end(), {"-H", "@" + HeaderFile(who)});
    argv.push_back("http://127.0.0.1:" + std::to_string(m_port) + path);
    std::string out;
    HttpReply r;
    if (tolva_test::RunToEnd(argv, {}, base + ".out", 30000, out) != 0) return r;
    r.status = std::atoi(out.c_str());
    r.body = tolva_test::FileExists(base + ".body") ? tolva_test::ReadFile(base + ".body") : std::string();
    return r;
  }

  static Json::Value JsonOf(const std::string& text) {
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string errs;
    std::istringstream in(text);
    if (!Json::parseFromStream(b, in, &v, &errs)) return Json::Value();
    return v;
  }

  // Writes a file, making its folders.
  static void WriteAt(const std::string& path, const std::string& text) {
    ASSERT_EQ(0, std::system(("mkdir -p '" + path.substr(0, path.rfind('/')) + "'").c_str()));
    tolva_test::WriteFile(path, text);
  }

  static constexpr Who kCallers[] = {Who::kNobody, Who::kUser, Who::kAdmin, Who::kServer};

  int m_port = 0;
  std::string m_tag;  // this fixture's number in the program, for names of its own

 private:
  std::string HeaderFile(Who who) const { return m_dir.File("header-" + std::to_string(static_cast<int>(who))); }
  bool IssueHeader(const std::string& user, Who who) {
    std::string out;
    if (Token({"issue", user, "--ip", "127.0.0.1"}, out) != 0) return false;
    tolva_test::WriteFile(HeaderFile(who), "x-user-token: " + out.substr(0, out.find('\n')) + "\n");
    return true;
  }
  int m_runs = 0;
};

}  // namespace boot_test
