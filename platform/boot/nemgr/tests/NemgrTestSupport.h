#pragma once
// Shared by the NE-manager process tests: every file below a log folder as
// one text; the key file of the install the test program is, and users'
// tokens made under it with tolva-token.

#include <dirent.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

inline void ReadAll(const std::string& dir, std::string& out) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    if (e->d_type == DT_DIR)
      ReadAll(dir + "/" + n, out);
    else
      out += tolva_test::ReadFile(dir + "/" + n);
  }
  closedir(d);
}

namespace nemgr_test {

// The key file of the install the test program is (one for every process
// and tool its tests start).
inline const std::string& KeyFile() { return tolva_test::InstallKeyFile(); }

// Runs tolva-token of the install against the deployment's management-centre
// database; its status, the output in `out`.
inline int Token(const std::string& deploy, const std::vector<std::string>& args, const std::string& logFile,
                 std::string& out) {
  std::vector<std::string> argv = {tolva_test::BinaryPath("tolva-token"), "--key-file", KeyFile(), "--conf", deploy};
  argv.insert(argv.end(), args.begin(), args.end());
  return tolva_test::RunToEnd(argv, {}, logFile, 60000, out);
}

// The token of a new user `name` (an operator of the install), or empty.
inline std::string UserToken(const std::string& deploy, const std::string& name, const std::string& workDir) {
  std::string out;
  if (Token(deploy, {"add-user", name}, workDir + "/add-" + name + ".out", out) != 0) return "";
  if (Token(deploy, {"issue", name}, workDir + "/issue-" + name + ".out", out) != 0) return "";
  // The token is the line the tool prints for it (log lines may come first).
  std::istringstream lines(out);
  for (std::string l; std::getline(lines, l);)
    if (l.compare(0, 4, "ZT1:") == 0) return l;
  return "";
}

// tolva-call's output for a command an operator sends to the NE manager
// (4025) with a new user's token; empty token: the output says so.
inline std::string OperatorCall(const std::string& deploy, const std::string& root, unsigned long code,
                                const std::string& reqClass, const std::string& json, const std::string& rspClass) {
  static int runs = 0;
  const std::string token = UserToken(deploy, "operator" + std::to_string(++runs), root);
  if (token.empty()) return "no token for the operator";
  std::string out;
  tolva_test::RunToEnd({tolva_test::BinaryPath("tolva-call"), "--timeout", "40", "4025", std::to_string(code),
                        reqClass, json, rspClass},
                       {"APP_CONF_FILE=" + deploy, "APP_ROOT=" + root, "_APP_LOG_DIR=" + root + "/log",
                        "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir(), "TOLVA_TOKEN=" + token},
                       root + "/call-" + std::to_string(runs) + ".out", 60000, out);
  return out;
}

}  // namespace nemgr_test
