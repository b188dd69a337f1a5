#include "LogTestSupport.h"

#include <cstdlib>
#include <filesystem>

#include "LogProcess.h"
#include "TestSupport.h"

namespace tolva_test {

namespace {
// The configuration this folder ships, relative to the source tree.
const char* const kTestConfig = "foundation/quillmark/testsupport/logconfig.cfg";
}  // namespace

bool LayOutProcessLog(const std::string& root, const std::string& logDir) {
  const std::string conf = root + "/rtsp/DIVUdavu/zod/frame/conf";
  std::error_code ec;
  std::filesystem::create_directories(conf, ec);
  if (ec) return false;
  std::filesystem::create_directories(logDir, ec);
  if (ec) return false;
  std::filesystem::copy_file(SourceDir() + "/" + kTestConfig, conf + "/logconfig.cfg",
                             std::filesystem::copy_options::overwrite_existing, ec);
  return !ec;
}

std::string StartProcessLog(const std::string& root, const std::string& process) {
  const std::string logDir = root + "/log";
  setenv("APP_ROOT", root.c_str(), 1);
  setenv("_APP_LOG_DIR", logDir.c_str(), 1);
  if (!LayOutProcessLog(root, logDir)) return std::string();
  LogProcess::Init(process, 0);
  return logDir;
}

bool WaitForLogText(const std::string& dir, const std::string& text, int timeoutMs) {
  return WaitFor([&] { return ReadLogTree(dir).find(text) != std::string::npos; }, timeoutMs, 50);
}

}  // namespace tolva_test
