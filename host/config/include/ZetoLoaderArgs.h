#pragma once
// The command line of a tool that loads one file into an install:
//   TOOL [--conf FILE] [SWITCH...] FILE
// --conf names the deployment file (default: APP_CONF_FILE or the install's),
// read before anything is loaded.

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "SysConfReader.h"

namespace ZETOcommon {

// Reads the arguments into `file`, setting the flag of each switch given, and
// loads the deployment file of --conf. 0 when done; 2 on wrong arguments
// ("usage: <usage>" on stderr); 1 when the deployment file cannot be read
// (reason on stderr, prefixed by the tool's name).
inline int ReadLoaderArgs(int argc, char** argv, const char* tool, const char* usage,
                          const std::vector<std::pair<const char*, bool*>>& switches, std::string& file) {
  std::string conf;
  file.clear();
  for (int i = 1; i < argc; ++i) {
    bool* flag = nullptr;
    for (const auto& s : switches)
      if (std::strcmp(argv[i], s.first) == 0) flag = s.second;
    if (std::strcmp(argv[i], "--conf") == 0 && i + 1 < argc) {
      conf = argv[++i];
    } else if (flag != nullptr) {
      *flag = true;
    } else if (argv[i][0] != '-' && file.empty()) {
      file = argv[i];
    } else {
      file.clear();
      break;
    }
  }
  if (file.empty()) {
    std::fprintf(stderr, "usage: %s\n", usage);
    return 2;
  }
  if (!conf.empty() && SysConfReader::Instance()->LoadFromFile(conf) != 0) {
    std::fprintf(stderr, "%s: cannot read the deployment file %s\n", tool, conf.c_str());
    return 1;
  }
  return 0;
}

}  // namespace ZETOcommon
