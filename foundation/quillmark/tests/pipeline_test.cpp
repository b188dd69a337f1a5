// The road of a line through a running process log: facade, logger, worker
// queue, appender, files, rotation, compression and the watched configuration.
// Time runs on a manual clock, so the worker writes only when a test drains
// or advances it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>

#include "Appender.h"
#include "AsnTrace.h"
#include "Layout.h"
#include "LogContext.h"
#include "LogFactory.h"
#include "LogFileUtils.h"
#include "LogGlobal.h"
#include "LogProcess.h"
#include "LogText.h"
#include "LogTrace.h"
#include "Logger.h"
#include "TestSupport.h"
#include "ZetoClock.h"

using tolva_test::FileExists;
using tolva_test::ReadFile;
using tolva_test::TempDir;
using tolva_test::WriteFile;

namespace {

// Stands in for the task framework's answer. Being thread-local, it lets a test choose a module by
// setting it inside a short-lived thread, while the main thread keeps -1, no module.
thread_local int t_module = -1;
int ThreadModule() { return t_module; }

// Level 3, files of 1 MiB, modules 1 and 2 in log "a" and module 3 in log "b". Tests append lines
// to this text, and a later DevLogLevel line has to win over the one here for them to work.
const char* const kBaseConfig = "DevLogLevel=3\nMaxFileSize=1\nMaxFileNum=1\nmgrd.modules=a:1,2;b:3\n";

// One object for the whole program: the tests share its folder, log files, configuration and
// clock. A test that changes the configuration therefore has to put kBaseConfig back, or later
// tests run with its settings.
struct World {
  TempDir root;
  zeto::ManualClock* clock = new zeto::ManualClock();  // used by threads up to the end
  std::string config, devDir;
};
World* g_world = nullptr;

class Env : public ::testing::Environment {
 public:
  void SetUp() override {
    g_world = new World;
    setenv("APP_ROOT", g_world->root.Path().c_str(), 1);
    setenv("_APP_LOG_DIR", (g_world->root.Path() + "/log").c_str(), 1);
    std::string confDir = g_world->root.Path() + "/rtsp/DIVUdavu/zod/frame/conf";
    ASSERT_EQ(0, system(("mkdir -p '" + confDir + "' '" + g_world->root.Path() + "/log'").c_str()));
    g_world->config = confDir + "/logconfig.cfg";
    WriteFile(g_world->config, kBaseConfig);
    // Installed before the first line is logged, so that the library's timing runs on the manual
    // clock from the start.
    zeto::SetClock(g_world->clock);
    LogSetTaskModuleQuery(&ThreadModule);
    // Logged before the process is named: held back and written first.
    LogProcess::Info("early line", LocationInfo("early.src", "early", 1));
    // The folder part with its backslashes and the .exe ending are dropped: the log is named
    // "mgrd", and the number 3 makes its folder mgrd_3.
    LogProcess::Init("opt\\svc\\mgrd.exe", 3);
    g_world->devDir = g_world->root.Path() + "/log/Develop/mgrd_3";
  }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new Env);

// Every line handed over is written: the worker drains the queue as lines
// arrive; this waits until nothing is queued or being written.
// The worker pauses a second of the clock between its passes: the clock is
// moved on a second at a time until every handed-over line is written.
void Drain() {
  CBloodFactory::getQueue();
  // Gives up after 20000 turns, at least 20 seconds, without reporting it; the caller's own checks
  // then fail on the lines they miss.
  for (int i = 0; i < 20000 && CBloodFactory::pendingCount() != 0; ++i) {
    // The clock moves on in the first turn and then every 50th, which leaves the worker some 50
    // real milliseconds to finish a pass before the next step.
    if (i % 50 == 0) g_world->clock->Advance(std::chrono::seconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// True when `pattern` occurs in `text`; "#" in the pattern stands for one or
// more decimal digits.
bool MatchAt(const std::string& t, size_t i, const std::string& p, size_t j) {
  // The pattern is used up, so it matches; the text may go on after it.
  if (j == p.size()) return true;
  if (p[j] != '#') return i < t.size() && t[i] == p[j] && MatchAt(t, i + 1, p, j + 1);
  // Tries the digit run one digit longer each time, shortest first, until the rest of the pattern
  // fits. "#5" against "125" takes "1", then "12", and then finds the 5. Taking the whole run at
  // once would leave nothing for the 5.
  size_t k = i;
  while (k < t.size() && isdigit(static_cast<unsigned char>(t[k]))) {
    ++k;
    if (MatchAt(t, k, p, j + 1)) return true;
  }
  return false;
}
bool Contains(const std::string& text, const std::string& pattern) {
  for (size_t i = 0; i < text.size(); ++i)
    if (MatchAt(text, i, pattern, 0)) return true;
  return false;
}

std::vector<std::string> LogFiles(const std::string& prefix, const std::string& suffix = ".log") {
  std::vector<std::string> names, out;
  GetAllFileNames(g_world->devDir, FilterAny, names, false);
  for (const auto& n : names) {
    if (n.compare(0, prefix.size(), prefix) != 0 || n.size() < prefix.size() + 15) continue;
    std::string rest = n.substr(prefix.size());
    // Tells the process log from the module logs: with the prefix "mgrd_", the rest of
    // "mgrd_a_20240101_120000.log" begins with "a" and is refused. The size test above makes sure
    // there is a character to look at.
    if (!isdigit(static_cast<unsigned char>(rest[0]))) continue;
    // The rest must be a 15-character time such as 20240101_120000 followed by the suffix and
    // nothing else, so a .log.gz file is not taken for a .log file.
    if (rest.size() != 15 + suffix.size() || rest.substr(15) != suffix) continue;
    out.push_back(g_world->devDir + "/" + n);
  }
  // The names differ in their time alone, so sorted order is order of time and back() is the
  // newest file.
  std::sort(out.begin(), out.end());
  return out;
}

// Reads the newest file alone: lines written before a rotation are not in the result.
std::string CurrentProcessLog() {
  auto files = LogFiles("mgrd_");
  return files.empty() ? std::string() : ReadFile(files.back());
}

// Polls for about ten real seconds, 400 times 25 ms, and asks once more after the last pause. With
// `advance` the manual clock moves 5 seconds a turn, which wakes the worker and the watch on the
// configuration file; without it, waiting threads stay where they are.
template <typename F>
bool WaitFor(F done, bool advance = false) {
  for (int i = 0; i < 400; ++i) {
    if (done()) return true;
    if (advance) g_world->clock->Advance(std::chrono::seconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return done();
}

void Touch(const std::string& text) {
  WriteFile(g_world->config, text);
  // File times set from the real clock could be equal for two writes within one second, and the
  // change would go unnoticed. So the time starts ten seconds ahead and grows by one with each
  // call, across all tests.
  static time_t next = time(nullptr) + 10;
  struct utimbuf t {
    next, next
  };
  ++next;
  utime(g_world->config.c_str(), &t);
}

// Keeps the bare messages. The vector has no lock of its own, so tests look at it or clear it when
// no line is on its way, after Drain or after a call that delivers in their own thread.
class Capture : public AppenderSkeleton {
 public:
  bool requiresLayout() override { return false; }
  void close() override {}
  void append(const LogEvent* e) override { lines.push_back(e->m_strMessage); }
  std::vector<std::string> lines;
};

// Holds the thread that delivers the line `text` until Open.
class Gate : public AppenderSkeleton {
 public:
  explicit Gate(std::string text) : m_text(std::move(text)) {}
  bool requiresLayout() override { return false; }
  void close() override {}
  void append(const LogEvent* e) override {
    // Other lines pass without touching the lock, so a gate on the shared process log holds up
    // just its own line.
    if (e->m_strMessage != m_text) return;
    std::unique_lock<std::mutex> l(m_mutex);
    // Set before the wait, so that WaitEntered returns while the delivering thread is still held.
    // Both directions share one condition variable, and each side tests its own flag.
    m_entered = true;
    m_cond.notify_all();
    m_cond.wait(l, [this] { return m_open; });
  }
  // The clock moves on, so that the worker's pause ends and it takes the line.
  void WaitEntered() {
    std::unique_lock<std::mutex> l(m_mutex);
    while (!m_cond.wait_for(l, std::chrono::milliseconds(10), [this] { return m_entered; }))
      g_world->clock->Advance(std::chrono::seconds(1));
  }
  void Open() {
    std::lock_guard<std::mutex> l(m_mutex);
    // Stays true: a gate that has been opened does not hold a later line with the same text.
    m_open = true;
    m_cond.notify_all();
  }

 private:
  std::string m_text;
  std::mutex m_mutex;
  std::condition_variable m_cond;
  bool m_entered = false;
  bool m_open = false;
};

// Notes the level in force at each call, which shows on which side of the reload the call came.
// The calls can come from another thread than the one reading the list, hence the lock and the
// copy returned by get.
class Listener : public LogGlobalListener {
 public:
  void beforeReload() override { add("before:"); }
  void afterReload() override { add("after:"); }
  std::vector<std::string> get() {
    std::lock_guard<std::mutex> l(m);
    return calls;
  }

 private:
  void add(const char* what) {
    std::lock_guard<std::mutex> l(m);
    calls.push_back(what + std::to_string(LogGlobal::getInstance()->getDevLogLevel()));
  }
  std::mutex m;
  std::vector<std::string> calls;
};

}  // namespace

TEST(Pipeline, ProcessIdentityAndFolder) {
  EXPECT_EQ("mgrd", LogGlobal::getInstance()->getLogFileName());
  EXPECT_EQ(g_world->root.Path() + "/log/Develop/mgrd_3/", LogGlobal::getInstance()->getDevLogRootPath());
  EXPECT_EQ(g_world->root.Path() + "/log/", LogGlobal::getInstance()->getCrashLogRootPath());
  EXPECT_TRUE(IsLogInitialised());
  LogProcess::Init("other", 9);
  EXPECT_EQ("mgrd", LogGlobal::getInstance()->getLogFileName()) << "a second Init changes nothing";
}

TEST(Pipeline, DevLayoutLinesWithErrorCodes) {
  const LocationInfo loc("src/net/nelink.src", "void NeLink::check(int)", 210);
  EXPECT_TRUE(LogProcess::isInfoEnabled());
  EXPECT_FALSE(LogProcess::isDebugEnabled());
  // The code decides the form. A nonzero code gives an Error line with eight hex digits, 0 turns
  // Error into a Warn line without a code, and Fatal keeps both its level and the code 0x00000000.
  LogProcess::Error(0x1A2B, "link down", loc);
  LogProcess::Error(0, "plain warning", loc);
  LogProcess::Fatal(0, "fatal zero", loc);
  // The empty message still has its separating blanks, so two of them stand between the comma and
  // the bracket in the expected text.
  LogProcess::Error(0xFFFFFFFF, "", loc);
  LogProcess::Debug("debug is filtered", loc);
  LogProcess::Fixme(7, "fixme passes", loc);
  // A null logger sends the line to the process log, where it is looked for below.
  LogProcess::ForceLog(nullptr, LOG_LEVEL_WARN, "forced warn", loc);
  Drain();
  if (getenv("QM_DEBUG")) system(("find " + g_world->root.Path()).c_str());
  std::string text = CurrentProcessLog();
  EXPECT_EQ(0u, text.find("Start This Log File: ")) << text;
  // The line logged before Init was held back, yet it must stand ahead of the lines logged after
  // it.
  EXPECT_LT(text.find("early line"), text.find("ErrorCode: 0x00001A2B")) << text;
  EXPECT_TRUE(
      Contains(text, "\n[#:#:#.#],Error,[T#],ErrorCode: 0x00001A2B, link down [NeLink::check|nelink.src|210]\n"))
      << text;
  EXPECT_TRUE(Contains(text, "],Warn ,[T#],plain warning ["));
  EXPECT_NE(std::string::npos, text.find(",Fatal,"));
  EXPECT_NE(std::string::npos, text.find("ErrorCode: 0x00000000, fatal zero"));
  EXPECT_NE(std::string::npos, text.find("ErrorCode: 0xFFFFFFFF,  [NeLink"));
  EXPECT_NE(std::string::npos, text.find(",Fixme,"));
  EXPECT_NE(std::string::npos, text.find("forced warn"));
  EXPECT_EQ(std::string::npos, text.find("debug is filtered"));
}

TEST(Pipeline, ErrorLineShowsTheLoggingThreadsContext) {
  // The context belongs to a thread, so a thread of its own keeps these entries away from the main
  // thread, which logs in later tests.
  std::thread([] {
    LogContext::put("OperInfo", "modify link");
    LogContext::pushContext("ctx1");
    LogContext::pushCallStack("frame1");
    LogProcess::Error(0x10, "with context", LocationInfo("c.src", "C::f", 1));
  }).join();
  Drain();
  std::string text = CurrentProcessLog();
  EXPECT_NE(std::string::npos,
            text.find("Oper=[modify link], ErrorCode: 0x00000010, with context [C::f|c.src|1]\n[Context] ctx1,\n"
                      "[CallStack]\n\tat frame1\n"))
      << text;
}

TEST(Pipeline, ModuleLinesGoToModuleLogs) {
  struct Case {
    int module;
    const char* prefix;
  };
  // Modules 1 and 2 share log "a" and 3 goes to "b". Module 5 is not in the configuration and -1
  // is no module; both fall back to the process log.
  for (Case c : {Case{2, "mgrd_a_"}, Case{1, "mgrd_a_"}, Case{3, "mgrd_b_"}, Case{5, "mgrd_"}, Case{-1, "mgrd_"}}) {
    std::string text = "module line " + std::to_string(c.module);
    std::thread([&] {
      t_module = c.module;
      LogProcess::Info(text, LocationInfo("m.src", "M::f", 2));
    }).join();
    Drain();
    auto files = LogFiles(c.prefix);
    ASSERT_FALSE(files.empty()) << c.prefix;
    EXPECT_NE(std::string::npos, ReadFile(files.back()).find(text)) << c.prefix;
  }
  CModuleSpliter* s = CModuleSpliter::getInstance();
  EXPECT_TRUE(s->isSplit());
  EXPECT_EQ("a", s->getModuleOfFile("/var/log/mgrd_a_20240101_120000.log.gz"));
  EXPECT_EQ("", s->getModuleOfFile("mgrd_20240101_120000.log"));
  std::vector<std::string> names{"mgrd_a_20240101_120000.log.gz", "other_20240101_120000.log.gz",
                                 "mgrd_a_20240102_000000.log.gz"};
  std::map<std::string, std::vector<std::string>> groups;
  // Takes the names it can assign out of the list and puts them under their module; the name of
  // another program stays behind.
  s->groupFilesByModule(names, groups);
  EXPECT_EQ(std::vector<std::string>{"other_20240101_120000.log.gz"}, names);
  EXPECT_EQ((std::vector<std::string>{"mgrd_a_20240101_120000.log.gz", "mgrd_a_20240102_000000.log.gz"}), groups["a"]);
}

TEST(Pipeline, BackdateRingAndSuppression) {
  // Asked for level 0, the logger reports 3, the level in the configuration. Debug lines lie below
  // that, so they are held in the ring instead of being written.
  Logger logger("ring", 0);
  Capture* cap = new Capture;
  logger.addAppender(cap);
  EXPECT_EQ(3u, logger.getLevel());
  // Room for three: of "held 1" to "held 5" the two oldest give way, and ProcessBackdate writes 3,
  // 4 and 5. It empties the ring, so a second call writes nothing.
  logger.setBufferNum(3);
  for (int i = 1; i <= 5; ++i) logger.Debug("held " + std::to_string(i));
  EXPECT_EQ(3u, logger.backdateCount());
  logger.ProcessBackdate();
  EXPECT_EQ((std::vector<std::string>{"held 3", "held 4", "held 5"}), cap->lines);
  cap->lines.clear();
  logger.ProcessBackdate();
  EXPECT_TRUE(cap->lines.empty());

  logger.Debug("main 1");
  std::thread([&] { logger.Debug("other 1"); }).join();
  logger.Debug("main 2");
  // Writes the lines held for the calling thread and leaves the rest: "other 1", logged by another
  // thread, is the one that still counts below.
  logger.ThreadBackdate();
  EXPECT_EQ((std::vector<std::string>{"main 1", "main 2"}), cap->lines);
  EXPECT_EQ(1u, logger.backdateCount());
  // Zero and negative sizes are replaced by 100.
  for (int n : {0, -5}) {
    logger.setBufferNum(n);
    EXPECT_EQ(100u, logger.getBufferNum());
  }

  cap->lines.clear();
  LogContext::put("SuppressLevel", "5");
  logger.Warn("suppressed");
  logger.Error("not suppressed");
  // Taken out again before the test goes on, since the main thread's context outlives this test
  // and would hold back warnings in the next ones.
  LogContext::take("SuppressLevel");
  Drain();
  EXPECT_EQ(std::vector<std::string>{"not suppressed"}, cap->lines);

  // A new day writes the date marker first.
  cap->lines.clear();
  struct timeval yesterday = LogNow();
  // One day of 86400 seconds back, so the next line looks like the first of a new day. The second
  // line finds the date up to date, which is why three lines are expected and not four.
  yesterday.tv_sec -= 86400;
  logger.setLastDate(yesterday);
  logger.Info("first of the day");
  logger.Info("second of the day");
  Drain();
  ASSERT_EQ(3u, cap->lines.size());
  EXPECT_EQ("@@@@@@@@@@@@@@:" + getFormatUnderlineDate(LogNow()), cap->lines[0]);
  EXPECT_EQ("first of the day", cap->lines[1]);
}

TEST(Pipeline, OverloadDrainsUnderTheLockBetweenTwoMarkers) {
  // Earlier lines must be gone first, or the exact queue count below would not hold.
  Drain();
  // The worker is held inside the writing of one line while 10001 more are
  // queued behind it.
  Gate* gate = new Gate("gate line");
  LogFactory::getInstance()->getProcessLog()->addAppender(gate);
  const LocationInfo& none = LocationInfo::getLocationUnavailable();
  LogProcess::Info("gate line", none);
  gate->WaitEntered();
  for (int i = 0; i < 10001; ++i) LogProcess::Info("o" + std::to_string(i), none);
  // The line held in the gate has already left the queue, so the count covers just the lines
  // behind it.
  ASSERT_EQ(10001u, CBloodFactory::queuedCount());
  gate->Open();
  ASSERT_TRUE(WaitFor([] { return CurrentProcessLog().find("],o10000\n") != std::string::npos; }, true));
  std::string text = CurrentProcessLog();
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  auto busy = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("[CarryLog]I am so busy, stop the other threads.") != std::string::npos;
  });
  ASSERT_NE(lines.end(), busy);
  EXPECT_NE(std::string::npos, busy->find(",Error,"));
  ASSERT_LT(busy + 302, lines.end());
  // The 300 lines o0 to o299 stand between the markers, at offsets 1 to 300 from the first. The
  // release marker follows at 301, and o300 is written after the lock is given up.
  EXPECT_NE(std::string::npos, (busy + 1)->find("],o0"));
  EXPECT_NE(std::string::npos, (busy + 300)->find("],o299"));
  EXPECT_NE(std::string::npos, (busy + 301)->find("[CarryLog]Release threads"));
  EXPECT_NE(std::string::npos, (busy + 302)->find("],o300"));
}

TEST(Pipeline, TheWorkerTestsForOverloadBeforeEachLineItTakes) {
  Drain();
  // The worker is held inside "hold 1" while "hold 2" and ten lines are
  // queued, then inside "hold 2" while 10001 more are queued behind those ten.
  Gate* first = new Gate("hold 1");
  // Both gates sit on the same log and each sees every line, but holds just the one with its own
  // text. They stay attached after the test and, once open, let everything through.
  Gate* second = new Gate("hold 2");
  LogFactory::getInstance()->getProcessLog()->addAppender(first);
  LogFactory::getInstance()->getProcessLog()->addAppender(second);
  const LocationInfo& none = LocationInfo::getLocationUnavailable();
  LogProcess::Info("hold 1", none);
  first->WaitEntered();
  LogProcess::Info("hold 2", none);
  for (int i = 0; i < 10; ++i) LogProcess::Info("b" + std::to_string(i), none);
  // Lets the worker go on to "hold 2", with b0 to b9 waiting behind it: too few for an overload.
  // The 10001 lines added while it is held there make the overload it must notice before taking
  // b0.
  first->Open();
  second->WaitEntered();
  for (int i = 0; i < 10001; ++i) LogProcess::Info("c" + std::to_string(i), none);
  second->Open();
  ASSERT_TRUE(WaitFor([] { return CurrentProcessLog().find("],c10000\n") != std::string::npos; }, true));
  std::vector<std::string> lines;
  std::istringstream in(CurrentProcessLog());
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  auto hold = std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("],hold 2") != std::string::npos; });
  ASSERT_LT(hold + 303, lines.end());
  // The ten lines queued before the overload are drained with it, under the
  // lock, between the two markers.
  EXPECT_NE(std::string::npos, (hold + 1)->find("[CarryLog]I am so busy, stop the other threads."));
  EXPECT_NE(std::string::npos, (hold + 2)->find("],b0"));
  EXPECT_NE(std::string::npos, (hold + 11)->find("],b9"));
  EXPECT_NE(std::string::npos, (hold + 12)->find("],c0"));
  // The 300 lines under the lock are the ten b lines and 290 of the c lines, c0 to c289, so c289
  // stands at offset 11 + 290 = 301 and the marker at 302.
  EXPECT_NE(std::string::npos, (hold + 301)->find("],c289"));
  EXPECT_NE(std::string::npos, (hold + 302)->find("[CarryLog]Release threads"));
  EXPECT_NE(std::string::npos, (hold + 303)->find("],c290"));
}

TEST(Pipeline, AQueuedLineWaitsForTheWorkersNextPass) {
  Drain();
  const LocationInfo& none = LocationInfo::getLocationUnavailable();
  LogProcess::Info("next pass", none);
  auto written = [] { return CurrentProcessLog().find("],next pass\n") != std::string::npos; };
  // While the clock stands still the worker is in its pause.
  for (int i = 0; i < 20; ++i) {
    // Some 200 real milliseconds go by while the manual clock stands still, so a worker that
    // paused by real time or wrote on arrival would have a chance to show itself.
    EXPECT_FALSE(written());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(1u, CBloodFactory::queuedCount());
  g_world->clock->Advance(std::chrono::seconds(1));
  EXPECT_TRUE(WaitFor(written));
}

TEST(Pipeline, DisableLogThreadWritesInTheCallingThread) {
  Drain();
  Touch(std::string(kBaseConfig) + "DisableLogThread=1\n");
  // Reloads in this thread, so the setting is in force when the call returns, with no wait for the
  // watch on the file.
  LogGlobal::reload(g_world->config.c_str());
  LogProcess::Info("direct line", LocationInfo::getLocationUnavailable());
  EXPECT_EQ(0u, CBloodFactory::queuedCount());
  // No Drain comes before this check: the line must be in the file as soon as Info returns.
  EXPECT_NE(std::string::npos, CurrentProcessLog().find("],direct line\n"));
  Touch(std::string(kBaseConfig) + "DisableLogThread=0\n");
  LogGlobal::reload(g_world->config.c_str());
}

TEST(Pipeline, OwnDiagnosticsFromInsideAnAppenderNeitherBlockNorRecurse) {
  Drain();
  // Debug level, so that the speed lines of the file writer reach "ulog".
  Logger* process = static_cast<Logger*>(LogFactory::getInstance()->getProcessLog());
  // First the calling thread writes, then the worker, since the library's own lines can come from
  // inside an appender on either path.
  for (int direct : {1, 0}) {
    Touch(std::string(kBaseConfig) + "DevLogLevel=2\nENABLE_ULOG=1\nDisableLogThread=" + std::to_string(direct) + "\n");
    // Waits for both effects, as the logger's level and the configuration value are read from
    // different objects.
    ASSERT_TRUE(WaitFor(
        [&] { return process->getLevel() == 2 && LogGlobal::getInstance()->getIntValue("DisableLogThread") == direct; },
        true));
    for (int i = 0; i < 3; ++i)
      LogProcess::Info("speed " + std::to_string(direct), LocationInfo::getLocationUnavailable());
    Drain();
  }
  Touch(kBaseConfig);
  ASSERT_TRUE(WaitFor([&] { return process->getLevel() == 3; }, true));
  LogProcess::Info("after ulog", LocationInfo::getLocationUnavailable());
  Drain();
  auto ulog = LogFiles("ulog_");
  ASSERT_FALSE(ulog.empty());
  std::string text = ReadFile(ulog.back());
  size_t lines = 0;
  for (size_t p = text.find("to write log size:"); p != std::string::npos; p = text.find("to write log size:", p + 1))
    ++lines;
  // One per line written, by the calling thread or by the worker.
  EXPECT_GE(lines, 4u) << text;
  // Six lines are logged, three on each path, and the bounds leave two either way. If writing to
  // the ulog file brought forth speed lines of its own, each would cause the next and the count
  // would run past this.
  EXPECT_LE(lines, 8u) << "no speed lines about the ulog file itself: " << text;
  EXPECT_NE(std::string::npos, CurrentProcessLog().find("],after ulog\n"));
}

TEST(Pipeline, MalformedConfigurationValuesFallBackToTheLevelBefore) {
  ASSERT_EQ(3, LogGlobal::getInstance()->getDevLogLevel());
  Touch("DevLogLevel=loud\nthis line has no equals sign\nBackDate=x\nMaxFileSize=huge\n");
  // The library reports the malformed line on standard output; capturing it lets the test read the
  // message.
  testing::internal::CaptureStdout();
  LogGlobal::reload(g_world->config.c_str());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(3, LogGlobal::getInstance()->getDevLogLevel());
  EXPECT_FALSE(LogGlobal::getInstance()->isBackDate());
  // 20971520 is 20 MiB, not the 1 MiB of the configuration before: the old value does not linger.
  EXPECT_EQ(20971520, LogGlobal::getInstance()->getMaxFileSize()) << "a bad value falls back to the default";
  EXPECT_NE(std::string::npos, out.find("line without '=' ignored: this line has no equals sign")) << out;
  EXPECT_EQ(std::string::npos, out.find("bad value")) << out;
  // A file size beyond 32 bits of MiB, then back: the value read follows.
  Touch("DevLogLevel=3\nMaxFileSize=3000000000\n");
  LogGlobal::reload(g_world->config.c_str());
  // 3000000000 does not fit a signed 32-bit number, and the size in bytes, 3145728000000000, is
  // beyond 32 bits altogether, so both must be held in 64 bits.
  EXPECT_EQ(3000000000LL * 1048576, LogGlobal::getInstance()->getMaxFileSize());
  Touch("DevLogLevel=3\nMaxFileSize=2\n");
  LogGlobal::reload(g_world->config.c_str());
  EXPECT_EQ(2 * 1048576, LogGlobal::getInstance()->getMaxFileSize());
  Touch(kBaseConfig);
  LogGlobal::reload(g_world->config.c_str());
}

TEST(Pipeline, WatchdogReloadsTheTouchedFileBetweenListenerCalls) {
  Listener listener;
  LogGlobal::getInstance()->registListener(&listener);
  Touch("DevLogLevel=2\nMaxFileSize=1\nMaxFileNum=1\n");
  ASSERT_TRUE(WaitFor([&] { return listener.get().size() >= 2; }, true));
  // The listener lives on this test's stack, so it has to be taken off the list before the test
  // returns.
  LogGlobal::getInstance()->unRegistListener(&listener);
  // The first call still sees level 3 and the second already sees 2, so the new values come into
  // force between the two.
  EXPECT_EQ((std::vector<std::string>{"before:3", "after:2"}), listener.get());
  EXPECT_TRUE(LogProcess::isDebugEnabled());
  Logger* process = static_cast<Logger*>(LogFactory::getInstance()->getProcessLog());
  EXPECT_EQ(2u, process->getLevel()) << "the logger's listener applied the new level";
  LogProcess::Debug("debug after reload", LocationInfo::getLocationUnavailable());
  Drain();
  EXPECT_NE(std::string::npos, CurrentProcessLog().find("debug after reload"));
  Touch(kBaseConfig);
  ASSERT_TRUE(WaitFor([] { return LogGlobal::getInstance()->getDevLogLevel() == 3; }, true));
}

TEST(Pipeline, TracedScopesAndTaskLog) {
  // Level 1 lets the trace lines through. The two time settings make the scope leave a time line
  // in "TaskLog" as well; the threshold of 0 lets even a scope that took no time on the manual
  // clock count.
  Touch(std::string(kBaseConfig) + "DevLogLevel=1\nTimeExpand=1\nTimeThreshold=0\n");
  Logger* process = static_cast<Logger*>(LogFactory::getInstance()->getProcessLog());
  ASSERT_TRUE(WaitFor([&] { return process->getLevel() == 1; }, true));
  {
    _TraceFunction scope(LocationInfo("t.src", "void Traced::run()", 5));
    LogContext::pushContext("inside");
  }
  EXPECT_FALSE(LogContext::hasContext()) << "the outermost scope clears the thread's context";
  // Hands the condition back and writes the error when it is false; the true call below must leave
  // no line.
  EXPECT_FALSE(_Log_Affirm(false, 0x42, "affirm failed", LocationInfo("t.src", "f", 6)));
  EXPECT_TRUE(_Log_Affirm(true, 0x43, "never written", LocationInfo("t.src", "f", 7)));
  Drain();
  std::string text = CurrentProcessLog();
  EXPECT_NE(std::string::npos, text.find(",Trace,[T"));
  EXPECT_NE(std::string::npos, text.find("==> [Traced::run|t.src|5]"));
  EXPECT_TRUE(Contains(text, "<==[#ms] [Traced::run"));
  EXPECT_NE(std::string::npos, text.find("ErrorCode: 0x00000042, affirm failed"));
  EXPECT_EQ(std::string::npos, text.find("never written"));
  auto task = LogFiles("TaskLog_");
  ASSERT_FALSE(task.empty());
  // The task log names the function without its class, "run", where the trace line has
  // "Traced::run".
  EXPECT_TRUE(Contains(ReadFile(task.back()), "],Expand[#ms] run [t.src|5]"));
  Touch(kBaseConfig);
  ASSERT_TRUE(WaitFor([&] { return process->getLevel() == 3; }, true));
}

// An inner traced call, its "TaskLog" time line and a change of day leave
// the outer call's context entries and named values where they were.
TEST(Pipeline, NestedTracedScopesKeepTheOuterContext) {
  Touch(std::string(kBaseConfig) + "DevLogLevel=1\nTimeExpand=1\nTimeThreshold=0\n");
  Logger* process = static_cast<Logger*>(LogFactory::getInstance()->getProcessLog());
  ASSERT_TRUE(WaitFor([&] { return process->getLevel() == 1; }, true));
  {
    _TraceFunction outer(LocationInfo("t.src", "void Outer::run()", 10));
    LogContext::put("OperInfo", "modify link 7");
    LogContext::pushContext("outer entry");
    {
      _TraceFunction inner(LocationInfo("t.src", "void Inner::run()", 20));
      LogContext::pushContext("inner entry");
    }
    // The inner scope has ended here. Had it cleared the thread's context as the outermost scope
    // does, the value would be gone.
    EXPECT_EQ("modify link 7", LogContext::get("OperInfo"));
    g_world->clock->Advance(std::chrono::hours(24));  // the next line writes the date marker
    LogProcess::Info("next day", LocationInfo("t.src", "f", 11));
    EXPECT_EQ("modify link 7", LogContext::get("OperInfo"));
    LogProcess::Error(0x51, "outer failed", LocationInfo("t.src", "f", 12));
  }
  EXPECT_FALSE(LogContext::hasContext());
  Drain();
  std::string text = CurrentProcessLog();
  size_t at = text.find("Oper=[modify link 7], ErrorCode: 0x00000051, outer failed");
  ASSERT_NE(std::string::npos, at) << text;
  // Searches from the error line on, since the same file may hold context lines of other tests
  // further up.
  EXPECT_NE(std::string::npos, text.find("\n[Context] outer entry,", at)) << text.substr(at);
  EXPECT_EQ(std::string::npos, text.find("inner entry", at));
  Touch(kBaseConfig);
  ASSERT_TRUE(WaitFor([&] { return process->getLevel() == 3; }, true));
}

namespace {
// Prints like a value of the ASN.1 runtime.
struct PrintedValue {
  // Returned in one go by Print; the dump then has to cut it into pieces.
  std::string text;
  void Print(std::ostream& os, unsigned long, bool) const { os << text; }
};
}  // namespace

TEST(Pipeline, AsnDumpInPiecesEndingAtLineEnds) {
  PrintedValue v;
  for (int i = 0; v.text.size() < 20000; ++i) v.text += "field" + std::to_string(i) + " 1\n";
  AsnTraceParam p;
  p.logName = "asnlog";
  p.level = 12;
  AsnTraceULog(&v, LocationInfo("a.src", "A::dump", 9), &p);
  // The call writes to the parameter object: the level 12 passed in comes back as 7.
  EXPECT_EQ(7, p.level);
  // A null value is reported in the process log instead of the dump's own log, and a null
  // parameter object is accepted.
  AsnTraceULog(static_cast<const PrintedValue*>(nullptr), LocationInfo("a.src", "A::dump", 10), nullptr);
  Drain();
  auto files = LogFiles("asnlog_");
  ASSERT_FALSE(files.empty());
  std::string text = ReadFile(files.back());
  size_t pieces = 0;
  for (size_t pos = text.find(",Fixme,"); pos != std::string::npos; pos = text.find(",Fixme,", pos + 1)) ++pieces;
  EXPECT_EQ(3u, pieces) << "three pieces, each a Fixme line";
  EXPECT_EQ(std::string::npos, text.find("field1 1field"));
  EXPECT_NE(std::string::npos, CurrentProcessLog().find("],ASN is NULL [A::dump|a.src|10]"));
}

TEST(Pipeline, RotationAtMaxFileSizeThenCompression) {
  Drain();
  // The name is taken before the lines are logged, because afterwards back() gives the file that
  // followed it.
  const std::string first = LogFiles("mgrd_").back();
  const std::string big(1000, 'r');
  // 1100 lines of 1000 characters are at least 1100000 bytes, more than the limit of 1048576, so
  // the file rotates however little it held before.
  for (int i = 0; i < 1100; ++i) LogProcess::Info(big, LocationInfo::getLocationUnavailable());
  Drain();
  // The closed file may already be queued for compression; read it while it is there.
  std::string closed = FileExists(first) ? ReadFile(first) : std::string();
  ASSERT_FALSE(closed.empty());
  const std::string footer = "**********file closed normally*************";
  // rfind gives the last footer; its place must be exactly its own length before the end, so
  // nothing follows it.
  EXPECT_EQ(closed.size() - footer.size(), closed.rfind(footer));
  EXPECT_GT(closed.size(), 1048576u);
  EXPECT_LT(closed.size(), 1048576u + 1100u + 200000u);
  std::string current = CurrentProcessLog();
  EXPECT_EQ(0u, current.find("Start This Log File: "));
  // Waits for the plain file to go as well, since the archive may still be growing while it is
  // there.
  ASSERT_TRUE(WaitFor([&] { return FileExists(first + ".gz") && !FileExists(first); }, true));
  EXPECT_EQ(0, system(("gzip -t '" + first + ".gz'").c_str()));
  TempDir out;
  ASSERT_EQ(0, system(("gzip -dc '" + first + ".gz' > '" + out.File("plain") + "'").c_str()));
  EXPECT_EQ(closed, ReadFile(out.File("plain")));
  struct stat st;
  ASSERT_EQ(0, stat((first + ".gz").c_str(), &st));
  // Read and write for the owner and nothing for others.
  EXPECT_EQ(0600u, st.st_mode & 0777);
}

TEST(Faults, UnwritableOrVanishedFolderKeepsLinesWithoutCrashing) {
  TempDir dir;
  WriteFile(dir.File("afile"), "a file where a folder should be");
  {
    FileAppender appender(new DevLayout, "dead");
    // The folder would have to lie below a plain file, so no log file can be opened there. The
    // test asks just that 200 lines in a row return.
    appender.setLogDir(dir.File("afile") + "/");
    LogEvent e("dead", LOG_LEVEL_ERROR, "kept line", LocationInfo::getLocationUnavailable());
    for (int i = 0; i < 200; ++i) appender.doAppend(&e);
  }
  {
    // A file that could not be opened is tried again with the next line; the
    // lines in between wait in the writer and reach the file that opens,
    // after its header.
    FileAppender appender(new DevLayout, "late");
    appender.setLogDir(dir.File("later") + "/");
    LogEvent early("late", LOG_LEVEL_ERROR, "before the folder", LocationInfo::getLocationUnavailable());
    LogEvent kept("late", LOG_LEVEL_ERROR, "after the retry", LocationInfo::getLocationUnavailable());
    for (int i = 0; i < 200; ++i) appender.doAppend(&early);
    // Creating the folder changes nothing by itself; it is the next appended line that makes the
    // appender try again.
    ASSERT_EQ(0, MakeLogDir(dir.File("later").c_str()));
    appender.doAppend(&kept);
    std::vector<std::string> names;
    GetAllFileNames(dir.File("later"), FilterAny, names, false);
    ASSERT_EQ(1u, names.size());
    const std::string text = ReadFile(dir.File("later") + "/" + names[0]);
    EXPECT_EQ(0u, text.find("Start This Log File: ")) << text;
    size_t n = 0;
    for (size_t p = text.find("before the folder"); p != std::string::npos; p = text.find("before the folder", p + 1))
      ++n;
    EXPECT_EQ(200u, n) << text;
    // Compares the last of the early lines with the new one, which puts all 200 ahead of it.
    EXPECT_LT(text.rfind("before the folder"), text.find("after the retry")) << text;
  }
  ASSERT_EQ(0, MakeLogDir(dir.File("vanish").c_str()));
  {
    FileAppender appender(new DevLayout, "gone");
    appender.setLogDir(dir.File("vanish") + "/");
    LogEvent e("gone", LOG_LEVEL_INFO, std::string(1000, 'v'), LocationInfo::getLocationUnavailable());
    appender.doAppend(&e);
    // Removes the folder below an open file. The 1200 lines of 1000 characters that follow pass 1
    // MiB, so a new file is due in a folder that no longer exists, and it must not be created
    // again.
    ASSERT_EQ(0, system(("rm -rf '" + dir.File("vanish") + "'").c_str()));
    testing::internal::CaptureStdout();
    for (int i = 0; i < 1200; ++i) appender.doAppend(&e);  // crosses a rotation
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(FileExists(dir.File("vanish")));
  }
}

// While lines gather in the write buffer, a file that could not be opened
// leaves no header behind: the file that opens at last has one.
TEST(Faults, FileOpenedAfterFailedTriesHasOneHeader) {
  // The destructor restores the configuration even when an ASSERT leaves the test early, so the
  // write buffer does not stay on for later tests.
  struct Settings {
    Settings() {
      Touch(std::string(kBaseConfig) + "LogBufferSize=64\nLogBufferWriteRate=3600\n");
      LogGlobal::reload(g_world->config.c_str());
    }
    ~Settings() {
      Touch(kBaseConfig);
      LogGlobal::reload(g_world->config.c_str());
    }
  } buffered;
  ASSERT_EQ(64, LogGlobal::getInstance()->getIntValue("LogBufferSize"));
  TempDir dir;
  {
    FileAppender appender(new DevLayout, "head");
    appender.setLogDir(dir.File("later") + "/");
    LogEvent e("head", LOG_LEVEL_INFO, "a line", LocationInfo::getLocationUnavailable());
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) {
      appender.doAppend(&e);
      // Puts the tries into different seconds of the clock.
      g_world->clock->Advance(std::chrono::seconds(1));
    }
    ASSERT_EQ(0, MakeLogDir(dir.File("later").c_str()));
    appender.doAppend(&e);
    testing::internal::GetCapturedStdout();
  }
  // Read after the block above has destroyed the appender, because until then lines may still sit
  // in the write buffer.
  std::vector<std::string> names;
  GetAllFileNames(dir.File("later"), FilterAny, names, false);
  ASSERT_EQ(1u, names.size());
  const std::string text = ReadFile(dir.File("later") + "/" + names[0]);
  EXPECT_EQ(0u, text.find("Start This Log File: ")) << text;
  // The first and the last hit are the same, so there is exactly one header.
  EXPECT_EQ(text.find("Start This Log File: "), text.rfind("Start This Log File: ")) << text;
  size_t lines = 0;
  for (size_t p = text.find("a line"); p != std::string::npos; p = text.find("a line", p + 1)) ++lines;
  EXPECT_EQ(4u, lines) << "the three lines of the failed tries are kept: " << text;
}
