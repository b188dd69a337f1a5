// The application proxy as the host utilities reach it: the registered
// proxy (the one constructed last) gets the host's lines from ZETOUtilInit
// on, each level at its operation, and the host's notices; what it declines
// stays on standard error; a line its own write gives rise to does not come
// back to it; FiniDebugLog hands the lines back to standard error.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "AppProxy4Zeto.h"
#include "VUDODebugLog.h"
#include "VUDODebugTask.h"
#include "ZetoHostLog.h"

namespace {

class Recorder : public AppProxy4ZetoEx {
 public:
  void WriteLog(const char* text) override { Add("log", text); }
  void WriteText(const char* text) override {
    Add("text", text);
    // The application's own log writes through the host log.
    if (std::string(text).find("echo") != std::string::npos) ZetoHostLog(ZETO_HLOG_INFO, "app", "from the proxy");
  }
  void WriteDebug(const char* text) override { Add("debug", text); }
  void OnUtilInit() override { Add("init", ""); }
  void WriteException(const char* text) override { Add("exception", text); }
  void OnStartupComplete() override { Add("startup", ""); }
  void OnDebugLevel(const char* module, int level) override {
    Add("level", std::string(module) + " " + std::to_string(level));
  }
  void OnDebugLogFini() override { Add("fini", ""); }
  bool IsTakeHostLog() const override { return true; }
  bool IsTakeTrace() const override { return true; }
  bool IsTakeDebug() const override { return true; }
  bool IsTakeInfo() const override { return true; }
  bool IsTakeWarn() const override { return false; }
  bool IsTakeError() const override { return true; }
  bool IsTakeFatal() const override { return true; }
  bool IsNotifyStartup() const override { return true; }
  bool IsNotifyDebugLevel() const override { return false; }
  bool IsCopyToStderr() const override { return false; }

  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> l(m_mutex);
    std::vector<std::string> out;
    out.swap(m_calls);
    return out;
  }

 private:
  void Add(const char* op, const std::string& text) {
    std::lock_guard<std::mutex> l(m_mutex);
    m_calls.push_back(std::string(op) + "|" + text);
  }
  std::mutex m_mutex;
  std::vector<std::string> m_calls;
};

using Calls = std::vector<std::string>;

TEST(AppProxy, TheHostReachesTheRegisteredProxy) {
  EXPECT_EQ(nullptr, AppProxy4Zeto::Instance());
  Recorder first;
  Recorder proxy;
  EXPECT_EQ(&proxy, AppProxy4Zeto::Instance());
  ZetoHostLogSetLevel(ZETO_HLOG_TRACE);

  ZetoHostLog(ZETO_HLOG_INFO, "t", "before");
  EXPECT_EQ(Calls{}, proxy.Take());

  ASSERT_TRUE(ZETOUtilInit(false));
  EXPECT_EQ((Calls{"init|", "text|INFO util: host lines go to the application proxy"}), proxy.Take());
  EXPECT_EQ(Calls{}, first.Take());

  const struct {
    int level;
    Calls calls;
  } cases[] = {
      {ZETO_HLOG_TRACE, {"debug|TRACE t: line"}},     {ZETO_HLOG_DEBUG, {"log|DEBUG t: line"}},
      {ZETO_HLOG_INFO, {"text|INFO t: line"}},        {ZETO_HLOG_WARN, {}},  // declined: standard error
      {ZETO_HLOG_ERROR, {"exception|ERROR t: line"}}, {ZETO_HLOG_FATAL, {"exception|FATAL t: line"}},
  };
  for (const auto& c : cases) {
    ZetoHostLog(c.level, "t", "line");
    EXPECT_EQ(c.calls, proxy.Take()) << c.level;
  }

  ZetoHostLog(ZETO_HLOG_INFO, "t", "echo");
  EXPECT_EQ(Calls{"text|INFO t: echo"}, proxy.Take());

  VUDO_util::SwapSDMgrInst();
  // Without the logging library, the debug channels write through the host log.
  EXPECT_EQ((Calls{"text|INFO default: start-up complete", "startup|"}), proxy.Take());
  std::string answer;
  ASSERT_TRUE(VUDO_util::ApplyDebugLevel("clock 2", answer));
  EXPECT_EQ(Calls{"text|INFO debug: trace threshold of clock set to 2"}, proxy.Take());  // the notice declined

  VUDO_util::FiniDebugLog();
  EXPECT_EQ(Calls{"fini|"}, proxy.Take());
  ZetoHostLog(ZETO_HLOG_INFO, "t", "after");
  EXPECT_EQ(Calls{}, proxy.Take());
  ZetoHostLogSetLevel(ZETO_HLOG_INFO);
}

}  // namespace
