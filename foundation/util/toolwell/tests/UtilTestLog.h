#pragma once
// Test environment shared by the utility libraries' tests: one installation
// root per test process (APP_ROOT, set before anything reads it) and the
// process log written synchronously into it, so that a test reads back the
// lines the code under test wrote.

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "LogTestSupport.h"
#include "TestSupport.h"

namespace utiltest {

inline void MakeParents(const std::string& path) {
  for (size_t i = 1; i < path.size(); ++i)
    if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}

struct Env {
  tolva_test::TempDir dir;
  std::string logDir = tolva_test::StartProcessLog(dir.Path(), "utiltest");
};

inline Env& TheEnv() {
  static Env env;
  return env;
}

// Before main: nothing may read APP_ROOT earlier.
inline const bool g_envReady = (TheEnv(), true);

inline const std::string& Root() { return TheEnv().dir.Path(); }

inline void Write(const std::string& relPath, const std::string& content) {
  const std::string p = Root() + "/" + relPath;
  MakeParents(p);
  tolva_test::WriteFile(p, content);
}

// Everything the process log holds so far.
inline std::string LogText() { return tolva_test::ReadLogFolder(TheEnv().logDir + "/Develop/utiltest"); }

// A position in the log; Since gives the lines written after it.
inline size_t Mark() { return LogText().size(); }
inline std::vector<std::string> Since(size_t mark) {
  const std::string t = LogText();
  return tolva_test::SplitLines(mark < t.size() ? t.substr(mark) : std::string());
}
inline int Count(const std::vector<std::string>& lines, const std::string& part) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                        [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}
inline bool Has(const std::vector<std::string>& lines, const std::string& part) { return Count(lines, part) > 0; }
// The first line holding part, or empty.
inline std::string LineWith(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& l : lines)
    if (l.find(part) != std::string::npos) return l;
  return std::string();
}

}  // namespace utiltest
