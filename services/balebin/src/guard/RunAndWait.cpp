#include <errno.h>

#include <cstring>

#include "BalebinProc.h"
#include "BalebinZip.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "ZetoRunProgram.h"

namespace balebin {

std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == ' ') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

int RunAndWait(const std::vector<std::string>& argv, const std::string& cwd, std::string* captured, int timeoutMs) {
  ZetoRunOptions options;
  options.dir = cwd;
  options.output = captured;
  options.quiet = true;
  options.timeoutMs = timeoutMs;
  const int rc = ZetoRunProgram(argv, options);
  if (rc == ZETO_RUN_NOT_STARTED || rc == ZETO_RUN_TIMED_OUT || rc == ZETO_RUN_SIGNALLED) {
    const int e = errno;
    const std::string program = argv.empty() ? std::string() : argv[0];
    std::string text = program + " " + ZetoRunResultText(rc, timeoutMs);
    if (rc == ZETO_RUN_NOT_STARTED) text += std::string(": ") + std::strerror(e);
    if (!cwd.empty()) text += " (in " + cwd + ")";
    BalebinTrace(1, "[RunAndWait] %s", text.c_str());
    LogProcess::Error(0, text, LocationInfo("balebin", "RunAndWait", __LINE__));
    errno = e;
  }
  return rc;
}

std::string AsFileArgument(const std::string& name) { return !name.empty() && name[0] == '-' ? "./" + name : name; }

}  // namespace balebin
