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

// The key file of the one install the whole test program is: this process
// and every process and tool its tests start (TOLVA_KEY_FILE, which they
// inherit) sign and verify under it. Made on first use, before any process
// of a test starts.
inline const std::string& KeyFile() {
  static tolva_test::TempDir dir;
  static const std::string path = [] {
    const std::string p = dir.File("keys/tolva.key");
    ::setenv("TOLVA_KEY_FILE", p.c_str(), 1);
    return p;
  }();
  return path;
}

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

}  // namespace nemgr_test
