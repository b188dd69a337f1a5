#pragma once
// The real process log in a throwaway installation root, for the tests
// that search it for what must never be written (passwords, keys).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "LogProcess.h"
#include "TestSupport.h"

namespace kgtest {

class ProcessLog {
 public:
  // APP_ROOT and _APP_LOG_DIR in a new root, debug level 1, the log of
  // `process` opened; false when the root could not be laid out.
  static bool Open(const std::string& process) {
    Root() = std::make_unique<tolva_test::TempDir>();
    const std::string root = Root()->Path();
    setenv("APP_ROOT", root.c_str(), 1);
    setenv("_APP_LOG_DIR", (root + "/log").c_str(), 1);
    const std::string conf = root + "/rtsp/DIVUdavu/zod/frame/conf";
    std::error_code ec;
    std::filesystem::create_directories(conf, ec);
    std::filesystem::create_directories(root + "/log", ec);
    if (ec) return false;
    std::ofstream(conf + "/logconfig.cfg") << "DevLogLevel=1\n";
    LogProcess::Init(process, 0);
    return true;
  }
  // Every file under the log folder, one after the other.
  static std::string ReadAll() {
    std::string out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(Root()->Path() + "/log", ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      std::ifstream in(it->path(), std::ios::binary);
      out.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
  }

 private:
  static std::unique_ptr<tolva_test::TempDir>& Root() {
    static std::unique_ptr<tolva_test::TempDir> root;
    return root;
  }
};

}  // namespace kgtest
