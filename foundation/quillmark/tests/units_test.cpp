// Units of the logging library that need no running process logging.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "Appender.h"
#include "AsnTrace.h"
#include "FileCompress.h"
#include "FileWatchdog.h"
#include "FileWriter.h"
#include "Layout.h"
#include "LocationInfo.h"
#include "LogBackup.h"
#include "LogContext.h"
#include "LogDiagnosis.h"
#include "LogFactory.h"
#include "LogFileUtils.h"
#include "LogGlobal.h"
#include "LogProcess.h"
#include "LogText.h"
#include "LogTrace.h"
#include "Properties.h"
#include "StringUtils.h"
#include "TestSupport.h"

using tolva_test::ReadFile;
using tolva_test::TempDir;
using tolva_test::WriteFile;

namespace {

class Env : public ::testing::Environment {
 public:
  void SetUp() override {
    m_root.reset(new TempDir);
    setenv("APP_ROOT", m_root->Path().c_str(), 1);
    setenv("_APP_LOG_DIR", (m_root->Path() + "/log").c_str(), 1);
  }
  std::unique_ptr<TempDir> m_root;
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new Env);

struct dirent Entry(const char* name) {
  struct dirent e {};
  snprintf(e.d_name, sizeof(e.d_name), "%s", name);
  return e;
}

int Shell(const std::string& cmd) { return system(cmd.c_str()); }

void SetAge(const std::string& path, time_t secondsAgo) {
  struct utimbuf t;
  t.actime = t.modtime = time(nullptr) - secondsAgo;
  utime(path.c_str(), &t);
}

}  // namespace

TEST(Properties, ReadsEntriesCommentsAndStoresThemBack) {
  TempDir dir;
  WriteFile(dir.File("a.cfg"),
            "a = 1\n  b=2  \n#c1\n\n#c2\nc= x y \nd=\n=orphan\ne=z\nkey=a=b\nk2=first\n#late\nk2=second\n");
  Properties p;
  ASSERT_EQ(0, p.Load(dir.File("a.cfg")));
  struct Case {
    const char* key;
    const char* value;
  };
  for (Case c : {Case{"a", "1"}, Case{"b", "2"}, Case{"c", "x y"}, Case{"d", ""}, Case{"e", "z"}, Case{"key", "a=b"},
                 Case{"k2", "second"}}) {
    EXPECT_EQ(c.value, p.GetProperty(c.key, "<none>")) << c.key;
  }
  EXPECT_EQ("<none>", p.GetProperty("=orphan", "<none>"));

  Properties w;
  w.SetProperty("b", "2", "#x#y");
  w.SetProperty("a", "1", "");
  ASSERT_EQ(0, w.Strore(dir.File("out.cfg")));
  EXPECT_EQ("a = 1\n\n#x\n#y\nb = 2\n", ReadFile(dir.File("out.cfg")));
  Properties back;
  ASSERT_EQ(0, back.Load(dir.File("out.cfg")));
  EXPECT_EQ("2", back.GetProperty("b", ""));
  EXPECT_EQ("1", back.GetProperty("a", ""));
  ASSERT_EQ(0, back.Strore(dir.File("again.cfg")));
  EXPECT_EQ(ReadFile(dir.File("out.cfg")), ReadFile(dir.File("again.cfg")));
}

TEST(Properties, TypedLookupsAndMissingFile) {
  TempDir dir;
  WriteFile(dir.File("t.cfg"), "n=-12\nbad=12a\nminus=-\nplus=+3\nt=true\none=1\nzero=0\nnoequals here\n");
  Properties p;
  testing::internal::CaptureStdout();
  ASSERT_EQ(0, p.Load(dir.File("t.cfg")));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("line without '=' ignored: noequals here")) << out;
  EXPECT_EQ(-12, p.GetIntProperty("n", 7));
  for (const char* k : {"bad", "minus", "plus", "t", "missing"}) EXPECT_EQ(7, p.GetIntProperty(k, 7)) << k;
  EXPECT_TRUE(p.GetBooleanProperty("t", true));
  EXPECT_FALSE(p.GetBooleanProperty("t", false));
  EXPECT_TRUE(p.GetBooleanProperty("one", false));
  EXPECT_FALSE(p.GetBooleanProperty("zero", true));

  testing::internal::CaptureStdout();
  EXPECT_EQ(-1, p.Load(dir.File("missing.cfg")));
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("LogDiagnosis: warn Can't open this file: " + dir.File("missing.cfg")));
  EXPECT_EQ(-12, p.GetIntProperty("n", 0)) << "a failed load keeps the entries";
}

TEST(TextHelpers, Table) {
  EXPECT_EQ(4999u, format("%s", std::string(6000, 'x').c_str()).size());
  EXPECT_EQ("", trim(" \t\r\n "));
  EXPECT_EQ("a b", trim("  a b\t"));
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), split("a,,b,", ","));
  EXPECT_TRUE(split("", ",").empty());
  EXPECT_EQ((std::vector<std::string>{"abc"}), split("abc", ""));
  EXPECT_TRUE(endsWith("abc", ""));
  EXPECT_FALSE(endsWith("c", "abc"));
  EXPECT_TRUE(startsWith("abc", ""));
  std::string s = "aaa";
  replaceAll(s, "a", "aa");
  EXPECT_EQ("aaaaaa", s);
  replaceAll(s, "", "x");
  EXPECT_EQ("aaaaaa", s);
  EXPECT_EQ("65", toString('A'));
  EXPECT_EQ("-23", toString(static_cast<char>(0xE9)));
  EXPECT_EQ("233", toString(static_cast<unsigned char>(0xE9)));
  EXPECT_EQ("3023", UShortToString(3023));
  EXPECT_TRUE(equalsIgnoreCase("TaskLog", "tASKlOG"));
  EXPECT_EQ("-5", IntToString(-5));
  EXPECT_EQ("1234567", IntToString(1234567));
  EXPECT_EQ("0000002A", ToHexString(0x2Au, 8));
  EXPECT_EQ("2A", ToHexString(0x2Au, 0));
  EXPECT_EQ(255u, HexStringToUInt("ff"));
  EXPECT_EQ(0u, HexStringToUInt(""));
  EXPECT_EQ(15u, HexStringToUInt("0xf"));
  std::string name;
  ASSERT_EQ(0, GetProcessName(name));
  EXPECT_EQ("test_quillmark_units", name);
}

TEST(LocationInfo, Table) {
  struct Case {
    const char* function;
    const char* cls;
    const char* method;
  };
  for (Case c : {Case{"void NeLink::check(int)", "NeLink", "check"}, Case{"NeLink::check", "NeLink", "check"},
                 Case{"ns::NeLink::check", "ns", "NeLink::check"},
                 Case{"static void ns::NeLink::check()", "ns", "NeLink::check"},
                 Case{"unsigned int count()", "", "count"}, Case{"check", "", "check"}}) {
    LocationInfo loc("src/net/nelink.src", c.function, 210);
    EXPECT_EQ(c.cls, loc.getClassName()) << c.function;
    EXPECT_EQ(c.method, loc.getMethodName()) << c.function;
  }
  LocationInfo l1("src/net/nelink.src", "void NeLink::check(int)", 210);
  EXPECT_STREQ("nelink.src", l1.getFileName());
  EXPECT_EQ("[nelink.src|210]", l1.getFileAndLine());
  EXPECT_EQ("[NeLink::check], [nelink.src|210]", l1.getStandardString());
  EXPECT_EQ("[check], [nelink.src|210]", LocationInfo("nelink.src", "check", 210).getStandardString());
  EXPECT_EQ("[nelink.src|210]", LocationInfo("nelink.src", "f", 210).getStandardString());
  EXPECT_STREQ("b.src", LocationInfo("c:\\a\\b.src", "f", 1).getFileName());

  LocationInfo unknown(nullptr, nullptr, 7);
  EXPECT_EQ(7, unknown.getLine());
  EXPECT_EQ(LocationInfo::NA_FILE, unknown.getFileName());
  EXPECT_EQ("?::?", unknown.getClassName());
  EXPECT_EQ("?::?", unknown.getMethodName());
  EXPECT_EQ("?", unknown.getFileAndLine());
  EXPECT_EQ(LocationInfo::NA_FILE, LocationInfo("", "", 1).getFileName());

  LocationInfo copy = l1;
  copy = copy;
  EXPECT_STREQ("nelink.src", copy.getFileName());
  copy.clear();
  EXPECT_EQ(-1, copy.getLine());
  EXPECT_EQ(LocationInfo::NA_FILE, copy.getFileName());
  EXPECT_EQ(&LocationInfo::getLocationUnavailable(), &LocationInfo::getLocationUnavailable());
  EXPECT_EQ(LocationInfo::NA_FILE, LocationInfo::getLocationUnavailable().getFileName());
  char small[4];
  l1.getClassName(small, sizeof(small));
  EXPECT_STREQ("NeL", small);
}

TEST(Layouts, LineBufferGrowsByEachPieceAndKeepsItsText) {
  CStringFormat f;
  EXPECT_EQ("", f.str());
  std::string a(1023, 'a'), b(5000, 'b');
  f << a << "" << b << 42 << std::string("x\0y", 3);
  EXPECT_EQ(a + b + "42x", f.str());
  // A developer line longer than the first 1024 characters is whole.
  LogEvent e("ProcessLog", LOG_LEVEL_INFO, b, LocationInfo("a/n.src", "void N::c(int)", 3));
  std::string line;
  DevLayout().format(line, &e);
  EXPECT_NE(std::string::npos, line.find(b + " [N::c|n.src|3]\n"));
}

TEST(Layouts, LineForms) {
  LocationInfo loc("bootloader.src", "void BootLoader::run()", 88);
  LogEvent e("x", LOG_LEVEL_INFO, "boot step 3 done", loc);
  e.m_nThreadId = 4711;
  const std::string dt = getFormatDateAndTime(e.m_time), t = getFormatTime(e.m_time);
  std::string out;
  BootLayout().format(out, &e);
  EXPECT_EQ("[" + dt + "],Info ,boot step 3 done [BootLoader::run|bootloader.src|88]\n", out);
  StandardLayout().format(out, &e);
  EXPECT_EQ("[" + dt + "], Info , boot step 3 done, [bootloader.src|88|BootLoader::run] \n", out);
  TaskLayout().format(out, &e);
  EXPECT_EQ("[" + dt + "],Info boot step 3 done run [bootloader.src|88]\n", out);
  out.clear();
  UserLayout().format(out, &e);
  EXPECT_EQ(dt + " Info  boot step 3 done\n", out);
  SnapLayout().format(out, &e);
  EXPECT_EQ("[" + t + "]:\n\tboot step 3 done\n", out);
  DevLayout().format(out, &e);
  EXPECT_EQ("[" + t + "],Info ,[T4711],boot step 3 done [BootLoader::run|bootloader.src|88]\n", out);

  LogEvent plain("x", LOG_LEVEL_WARN, "m", LocationInfo(nullptr, "check", 3));
  plain.m_nThreadId = 1;
  DevLayout().format(out, &plain);
  EXPECT_EQ("[" + getFormatTime(plain.m_time) + "],Warn ,[T1],m\n", out) << "no location block without a file";
  // A message piece ends at its first NUL; the rest of the line follows.
  LogEvent nul("x", LOG_LEVEL_WARN, std::string("cut\0here", 8), LocationInfo("a.src", "A::f", 7));
  nul.m_nThreadId = 2;
  DevLayout().format(out, &nul);
  EXPECT_EQ("[" + getFormatTime(nul.m_time) + "],Warn ,[T2],cut [A::f|a.src|7]\n", out);
  StandardLayout().format(out, &plain);
  EXPECT_NE(std::string::npos, out.find("[?|3|::check]"));
  LogEvent err("x", LOG_LEVEL_ERROR, "x", LocationInfo::getLocationUnavailable());
  TaskLayout().format(out, &err);
  EXPECT_NE(std::string::npos, out.find("],Errorx "));
  out = "keep";
  DevLayout().format(out, nullptr);
  EXPECT_EQ("keep", out);
  DevLayout().getHeader(out);
  EXPECT_EQ("Start This Log File: " + getFormatUnderlineDate(LogNow()) + "\n\n", out);
  BootLayout().getHeader(out);
  EXPECT_EQ("Start This Log File: " + getFormatUnderlineDate(LogNow()) + "\n\n", out) << "untouched";
  StandardLayout().getHeader(out);
  EXPECT_EQ("", out);
  for (int level : {0, 9, 10, -1}) EXPECT_STREQ("Custom", GetLogLevelName(level));
  EXPECT_STREQ("Expand", GetLogLevelName(8));
  EXPECT_EQ(15u, getFormatUnderlineDateAndTime(LogNow()).size());
}

TEST(Layouts, ErrorLineShowsAndConsumesTheThreadContext) {
  LogContext::put("OperInfo", "modify link");
  LogContext::pushContext("outer");
  LogContext::pushContext(LOG_CONTEXT_MARKER);
  LogContext::pushContext("a");
  LogContext::pushContext("b");
  LogContext::pushCallStack("s1");
  LogContext::pushCallStack("s2");
  LogEvent e("x", LOG_LEVEL_ERROR, "connect failed", LocationInfo("nelinkmgr.src", "NeLinkMgr::connect", 210));
  e.m_nThreadId = 4711;
  e.captureContext();
  std::string out;
  DevLayout().format(out, &e);
  EXPECT_EQ("[" + getFormatTime(e.m_time) +
                "],Error,[T4711],Oper=[modify link], connect failed [NeLinkMgr::connect|nelinkmgr.src|210]"
                "\n[Context] b,a,\n[CallStack]\n\tat s2\n\tat s1\n",
            out);
  // A second error line finds only what lies below the marker.
  LogEvent e2("x", LOG_LEVEL_ERROR, "again", LocationInfo::getLocationUnavailable());
  e2.captureContext();
  DevLayout().format(out, &e2);
  EXPECT_NE(std::string::npos, out.find("\n[Context] outer,"));
  EXPECT_EQ(std::string::npos, out.find("[CallStack]"));
  LogContext::clear();
  EXPECT_FALSE(LogContext::hasContext());
}

TEST(LogContext, LifecycleAndThreads) {
  EXPECT_EQ("", LogContext::get("x"));
  EXPECT_FALSE(LogContext::hasContext());
  LogContext::put("SuppressLevel", "5");
  EXPECT_EQ("5", LogContext::take("SuppressLevel"));
  EXPECT_FALSE(LogContext::hasContext());
  LogContext::pushContext(LOG_CONTEXT_MARKER);
  LogContext::pushContext("second");
  std::string t;
  EXPECT_TRUE(LogContext::popContext(t));
  EXPECT_EQ("second", t);
  EXPECT_TRUE(LogContext::popContext(t));
  EXPECT_EQ(LOG_CONTEXT_MARKER, t);
  EXPECT_FALSE(LogContext::popContext(t));
  EXPECT_FALSE(LogContext::hasContext());
  LogContext::put("k", "A");
  std::string seen = "unset";
  std::thread([&] { seen = LogContext::get("k"); }).join();
  EXPECT_EQ("", seen);
  TrackInfo track;
  track.m_nProcInfo = 1;
  track.m_nOriginCmd = 0xAB;
  track.m_nCurrentCmd = 0x1F;
  track.ValidID = 2;
  LogContext::setTrackInfo(track);
  EXPECT_EQ("1|ab|1f|2", LogContext::get("TrackInfo"));
  track.m_nCurrentCmd = 0;
  LogContext::setTrackInfo(track);
  EXPECT_EQ("", LogContext::get("TrackInfo"));
  LogContext::clear();
  EXPECT_FALSE(LogContext::hasContext());
}

TEST(Layouts, DevLayoutPlaceMatchesTheLocationTexts) {
  // The place block is built without the getters; it must say what they say.
  struct Case {
    const char* file;
    const char* function;
  };
  for (const Case& c : std::vector<Case>{{"a/b/c.cpp", "int ns::Cls::run(int) const"},
                                         {"c.cpp", "void f()"},
                                         {"dir\\w.cpp", "static void A::B::c()"},
                                         {"/x/o.cpp", "operator()"},
                                         {"y.cpp", "Cls::Cls()"},
                                         {"z.cpp", "auto {anonymous}::Run(T) [with T = int]"},
                                         {"q.cpp", "a b c"},
                                         {"r.cpp", nullptr},
                                         {"s.cpp", ""}}) {
    LocationInfo loc(c.file, c.function, 7);
    LogEvent e("x", LOG_LEVEL_INFO, "m", loc);
    e.m_nThreadId = 1;
    std::string out;
    DevLayout().format(out, &e);
    std::string base = loc.getFileName();
    base = base.substr(base.find_last_of("/\\") == std::string::npos ? 0 : base.find_last_of("/\\") + 1);
    const std::string cls = loc.getClassName();
    const std::string want = "m [" + (cls.empty() ? "" : cls + "::") + loc.getMethodName() + "|" +
                             (base.empty() ? "NULL" : base) + "|7]\n";
    ASSERT_GE(out.size(), want.size()) << out;
    EXPECT_EQ(want, out.substr(out.size() - want.size())) << (c.function != nullptr ? c.function : "(null)");
  }
}

TEST(TrackInfo, TextFormTrailerAndSerials) {
  TrackInfo t;
  t.m_nProcInfo = 3000 | (1u << 16);
  t.m_nOriginCmd = 16;
  t.m_nCurrentCmd = 32;
  t.ValidID = 0xDC000001;
  EXPECT_EQ("10bb8|10|20|dc000001", t.toString());
  TrackInfo back = TrackInfo::parseTrackInfo(t.toString());
  EXPECT_EQ(t.m_nProcInfo, back.m_nProcInfo);
  EXPECT_EQ(t.ValidID, back.ValidID);
  TrackInfo gaps = TrackInfo::parseTrackInfo("a||b|c|d");
  EXPECT_EQ(0xAu, gaps.m_nProcInfo);
  EXPECT_EQ(0xDu, gaps.ValidID);
  testing::internal::CaptureStdout();
  TrackInfo bad = TrackInfo::parseTrackInfo("a|b|c");
  EXPECT_NE(std::string::npos,
            testing::internal::GetCapturedStdout().find("TrackInfo::parseTrackInfo: string is invalid."));
  EXPECT_EQ(0u, bad.m_nCurrentCmd);

  // A message of header + body with a tagged trailer at its end.
  std::vector<unsigned char> msg(48 + 40, 0);
  uint32_t cmd = 0x1234, len = 40;
  memcpy(&msg[20], &cmd, 4);
  memcpy(&msg[44], &len, 4);
  unsigned char* tr = &msg[48 + 40 - 24];
  const unsigned char trailer[24] = {0x00, 0x01, 0x0B, 0xB8, 0, 0, 0, 0x10, 0,    0, 0, 0,
                                     0,    0,    0,    0x20, 0, 0, 0, 0,    0xDC, 0, 0, 0x07};
  memcpy(tr, trailer, 24);
  TrackInfo chained(msg.data(), msg.size());
  EXPECT_EQ(0x10BB8u, chained.m_nProcInfo);
  EXPECT_EQ(0x10u, chained.m_nOriginCmd);
  EXPECT_EQ(0x1234u, chained.m_nCurrentCmd);
  EXPECT_EQ(0xDC000007u, chained.ValidID);
  // A trailer that points past the message is not read: a new chain starts.
  len = 1000;
  memcpy(&msg[44], &len, 4);
  TrackInfo fresh(msg.data(), msg.size());
  EXPECT_EQ(0x1234u, fresh.m_nOriginCmd);
  EXPECT_EQ(0xDCu, fresh.ValidID >> 24);
  uint32_t a = TrackInfo::GenerateSerailNum(), b = TrackInfo::GenerateSerailNum();
  EXPECT_EQ(((a & 0xFFFFFF) + 1) & 0xFFFFFF, b & 0xFFFFFF);
}

TEST(TrackInfo, ElapsedTimeOfAClockThatWentBackIsCutTowardsZero) {
  // A start 10.0005 s ahead of now: -10000 ms (seconds * 1000 plus
  // microseconds / 1000 of the normalised difference), not -10001.
  struct timeval start;
  gettimeofday(&start, nullptr);
  start.tv_sec += 10;
  start.tv_usec += 500;
  if (start.tv_usec >= 1000000) {
    start.tv_sec += 1;
    start.tv_usec -= 1000000;
  }
  EXPECT_EQ(static_cast<uint64_t>(int64_t(-10000)), LogElapsedMs(start));
}

TEST(FacadeTexts, NamesAndErrorCodes) {
  struct Case {
    const char* name;
    int handle;
    const char* proc;
    const char* dir;
  };
  for (Case c : {Case{"opt\\svc\\mgrd.exe", 3, "mgrd", "mgrd_3/"}, Case{"svc.main.bin", 0, "svc", "svc/"},
                 Case{"svc", 10000, "svc", "svc_10000/"}, Case{"svc", 10001, "svc", "svc/"},
                 Case{"proc", 65536 + 3, "proc", "proc_3/"}}) {
    std::string n = LogProcess::MakeProcessName(c.name);
    n = n.substr(0, n.find('.'));
    EXPECT_EQ(c.proc, n) << c.name;
    EXPECT_EQ(c.dir, LogProcess::MakeProcDirName(n, c.handle)) << c.name;
  }
  EXPECT_EQ("ErrorCode: 0x00001A2B, link down", MakeErrorText(0x1A2B, "link down"));
  EXPECT_EQ("ErrorCode: 0xFFFFFFFF, ", MakeErrorText(0xFFFFFFFF, ""));
  EXPECT_EQ("ErrorCode: 0x00000000, x", MakeErrorText(0, "x"));
}

TEST(LogGlobal, PerProcessLookupAndReloadRules) {
  Properties p;
  p.SetProperty("MaxFileNum", "5", "");
  p.SetProperty("proc.3.MaxFileNum", "9", "");
  EXPECT_EQ(9, LogGlobal::LookupInt(p, "proc", 3, "MaxFileNum", 1));
  Properties only;
  only.SetProperty("proc.MaxFileNum", "8", "");
  EXPECT_EQ(8, LogGlobal::LookupInt(only, "proc", 3, "MaxFileNum", 1));
  EXPECT_EQ(1, LogGlobal::LookupInt(Properties(), "proc", 3, "MaxFileNum", 1));
  Properties bad;
  bad.SetProperty("MaxFileNum", "5", "");
  bad.SetProperty("proc.MaxFileNum", "x", "");
  EXPECT_EQ(5, LogGlobal::LookupInt(bad, "proc", 3, "MaxFileNum", 1));
  Properties zero;
  zero.SetProperty("proc.0.MaxFileNum", "4", "");
  EXPECT_EQ(4, LogGlobal::LookupInt(zero, "proc", 0, "MaxFileNum", 1));
  Properties early;
  early.SetProperty(".0.MaxFileNum", "6", "");
  EXPECT_EQ(6, LogGlobal::LookupInt(early, "", 0, "MaxFileNum", 1));
  // Values beyond 32 bits are read whole, at every level.
  Properties wide;
  wide.SetProperty("MaxZipFileNum", "5000000000", "");
  EXPECT_EQ(5000000000LL, LogGlobal::LookupInt(wide, "proc", 3, "MaxZipFileNum", 10));
  wide.SetProperty("proc.MaxZipFileNum", "-7000000000", "");
  EXPECT_EQ(-7000000000LL, LogGlobal::LookupInt(wide, "proc", 3, "MaxZipFileNum", 10));
  wide.SetProperty("proc.3.MaxZipFileNum", "4294967297", "");
  EXPECT_EQ(4294967297LL, LogGlobal::LookupInt(wide, "proc", 3, "MaxZipFileNum", 10));
  EXPECT_EQ(4294967296LL, LogGlobal::LookupInt(Properties(), "proc", 3, "MaxZipFileNum", 4294967296LL))
      << "a default beyond 32 bits is kept";
  Properties sw;
  sw.SetProperty("ServiceTrace", "true", "");
  EXPECT_FALSE(LogGlobal::LookupBool(sw, "proc", 3, "ServiceTrace", false));

  Properties r;
  r.SetProperty("DevLogLevel", "2", "");
  r.SetProperty("app.DevLogLevel", "4", "");
  r.SetProperty("app.DevLogLevel.3", "5", "");
  r.SetProperty("app.3.DevLogLevel", "1", "");
  r.SetProperty("BackDate", "7", "");
  EXPECT_EQ(5, LogGlobal::ComputeReloadValues(r, "app", 3).devLogLevel);
  EXPECT_EQ(4, LogGlobal::ComputeReloadValues(r, "app", 0).devLogLevel);
  EXPECT_EQ(2, LogGlobal::ComputeReloadValues(r, "", 3).devLogLevel);
  EXPECT_EQ(1, LogGlobal::ComputeReloadValues(r, "app", 3).backDate);
  LogReloadValues d = LogGlobal::ComputeReloadValues(Properties(), "app", 3);
  EXPECT_EQ(3, d.devLogLevel);
  EXPECT_EQ(100, d.logBufferNum);

  Properties malformed;
  malformed.SetProperty("DevLogLevel", "2", "");
  malformed.SetProperty("app.DevLogLevel", "loud", "");
  malformed.SetProperty("TimeExpand", "yes", "");
  testing::internal::CaptureStdout();
  LogReloadValues m = LogGlobal::ComputeReloadValues(malformed, "app", 3);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(2, m.devLogLevel);
  EXPECT_FALSE(m.timeExpand);
  // Unusable values give the value of the level before, without a word.
  EXPECT_EQ(std::string::npos, out.find("bad value")) << out;
}

TEST(LogGlobal, IntKeysShowTheirValueAsAnIntInTheDiagnosisLine) {
  LogGlobal* g = LogGlobal::getInstance();
  g_pLogProperties->SetProperty("ReserveDay", "-1", "");
  g_pLogProperties->SetProperty("OutputMode", "-2", "");
  g_pLogProperties->SetProperty("MaxDirNum", "-3", "");
  testing::internal::CaptureStdout();
  LogDiagnosis::setEnabled(true);
  EXPECT_EQ(-1, g->getReserveDay());
  EXPECT_EQ(-2, g->getOutputMode());
  EXPECT_EQ(-3, g->getMaxDirNum());
  LogDiagnosis::setEnabled(false);
  std::string out = testing::internal::GetCapturedStdout();
  g_pLogProperties->SetProperty("ReserveDay", "15", "");
  g_pLogProperties->SetProperty("OutputMode", "1", "");
  g_pLogProperties->SetProperty("MaxDirNum", "10", "");
  EXPECT_NE(std::string::npos, out.find("LogDiagnosis: debug ReserveDay: -1\n")) << out;
  EXPECT_NE(std::string::npos, out.find("LogDiagnosis: debug OutputMode: -2\n")) << out;
  // A 64-bit key goes through the unsigned text form.
  EXPECT_NE(std::string::npos, out.find("LogDiagnosis: debug MaxDirNum: 18446744073709551613\n")) << out;
}

TEST(LogGlobal, PathsAndEnvironment) {
  struct Case {
    const char* root;
    const char* path;
  };
  for (Case c : {Case{"\\opt\\app\\", "/opt/app/rtsp/DIVUdavu/zod/frame/conf/logconfig.cfg"},
                 Case{"/opt/app//", "/opt/app/rtsp/DIVUdavu/zod/frame/conf/logconfig.cfg"},
                 Case{"/", "/rtsp/DIVUdavu/zod/frame/conf/logconfig.cfg"}}) {
    setenv("APP_ROOT", c.root, 1);
    LogGlobal::GetEnvValue("APP_ROOT", true, false);
    EXPECT_EQ(c.path, LogGlobal::GetLogConfigCfgFilePath()) << c.root;
  }
  setenv("APP_ROOT", "/opt/x", 1);
  LogGlobal::GetEnvValue("APP_ROOT", true, false);
  EXPECT_EQ("/opt/x/", LogGlobal::GetLogPackageRelativePath("", ""));
  unsetenv("QM_TEST_VAR");
  EXPECT_EQ("", LogGlobal::GetEnvValue("QM_TEST_VAR", false, false));
  EXPECT_EQ("/", LogGlobal::GetEnvValue("QM_TEST_VAR", false, true));
  setenv("QM_TEST_VAR", "/a/b\\", 1);
  EXPECT_EQ("", LogGlobal::GetEnvValue("QM_TEST_VAR", false, false)) << "cached";
  EXPECT_EQ("/a/b/", LogGlobal::GetEnvValue("QM_TEST_VAR", true, true));
  setenv("APP_ROOT", static_cast<Env*>(g_env)->m_root->Path().c_str(), 1);
  LogGlobal::GetEnvValue("APP_ROOT", true, false);
}

TEST(FileUtils, FiltersPrefixesAndFolders) {
  struct dirent gz = Entry("a_20240101_120000.log.gz"), log = Entry("a.log"), dot = Entry("."), dd = Entry("..");
  EXPECT_EQ(1, FilterBySuffix(&gz, ".log"));
  EXPECT_EQ(0, FilterBySuffix(&log, ".log"));
  EXPECT_EQ(1, FilterBySuffix(&log, nullptr));
  EXPECT_EQ(0, FilterBySuffix(&dot, nullptr));
  EXPECT_EQ(0, FilterBySuffix(&dd, ".gz"));
  EXPECT_EQ(0, FilterBySuffix(nullptr, nullptr));
  EXPECT_EQ("backup_alarm_", GetDirPrefix("/x/backup_alarm_20240101_120000"));
  EXPECT_EQ("backup_", GetDirPrefix("/x/backup_20240101_120000"));
  EXPECT_EQ("", GetDirPrefix("/x/short.20240101_120000"));
  EXPECT_EQ("", GetDirPrefix("/x/"));

  TempDir dir;
  EXPECT_EQ(0, MakeLogDir(dir.Path().c_str()));
  EXPECT_EQ(0, MakeLogDir(dir.File("p/c").c_str()));
  EXPECT_TRUE(tolva_test::FileExists(dir.File("p/c")));
  EXPECT_NE(0, MakeLogDir(dir.File("q/r/s").c_str()));
  WriteFile(dir.File("p/c/f.log"), "x");
  WriteFile(dir.File("p/c/g.gz"), "x");
  ASSERT_EQ(0, MakeLogDir(dir.File("p/c/backup_20240101_000000").c_str()));
  ASSERT_EQ(0, MakeLogDir(dir.File("p/c/other").c_str()));
  WriteFile(dir.File("p/c/backup_20240101_000000/h.gz"), "x");
  WriteFile(dir.File("p/c/other/i.gz"), "x");
  std::vector<std::string> names;
  GetAllFileNames(dir.File("p/c"), FilterAny, names, false);
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"f.log", "g.gz"}), names);
  std::vector<std::string> files;
  GetAllFiles(dir.File("p/c"), FilterNotLog, files, true);
  std::sort(files.begin(), files.end());
  EXPECT_EQ((std::vector<std::string>{dir.File("p/c/backup_20240101_000000/h.gz"), dir.File("p/c/g.gz")}), files);
  std::vector<std::string> dirs{"/elsewhere/backup_alarm_20240101_000000", "/elsewhere/kept_20240101_000000"};
  GetDirectionsByPrefix(dir.File("p/c"), dirs, "backup_");
  EXPECT_EQ((std::vector<std::string>{dir.File("p/c/backup_20240101_000000")}), dirs)
      << "the whole list is filtered by the prefix";
  RemoveDirection(dir.File("p/c/backup_20240101_000000"));
  EXPECT_FALSE(tolva_test::FileExists(dir.File("p/c/backup_20240101_000000")));
}

TEST(ModuleSpliter, SplitStringTable) {
  struct Case {
    const char* text;
    std::vector<std::string> pieces;
  };
  for (const Case& c : {Case{"a;;b", {"a", "", "b"}}, Case{"a;", {"a"}}, Case{";a", {"", "a"}}, Case{"", {}}}) {
    std::vector<std::string> out{"old"};
    CModuleSpliter::splitString(out, c.text, ';');
    EXPECT_EQ(c.pieces, out) << c.text;
  }
  std::vector<std::string> keep{"old"};
  CModuleSpliter::splitString(keep, nullptr, ';');
  EXPECT_EQ(std::vector<std::string>{"old"}, keep);
}

TEST(Compression, GzipFileIsValidIdenticalAndReadOnly) {
  TempDir dir;
  std::string content;
  for (int i = 0; i < 20000; ++i) content += "line " + std::to_string(i) + " of the rotated file\n";
  const std::string base = dir.File("proc_20240101_120000");
  WriteFile(base + ".log", content);
  ASSERT_TRUE(FileCompress::compress(base + ".log"));
  EXPECT_FALSE(tolva_test::FileExists(base + ".log"));
  const std::string gz = base + ".log.gz";
  EXPECT_EQ(0, Shell("gzip -t '" + gz + "'"));
  ASSERT_EQ(0, Shell("gzip -dc '" + gz + "' > '" + dir.File("out") + "'"));
  EXPECT_EQ(content, ReadFile(dir.File("out")));
  struct stat st;
  ASSERT_EQ(0, stat(gz.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);

  // An empty source gives a valid empty gzip file; a missing one is done.
  WriteFile(dir.File("empty.log"), "");
  ASSERT_TRUE(FileCompress::compress(dir.File("empty.log")));
  EXPECT_EQ(0, Shell("gzip -t '" + dir.File("empty.log.gz") + "'"));
  EXPECT_FALSE(tolva_test::FileExists(dir.File("empty.log")));
  EXPECT_TRUE(FileCompress::compress(dir.File("gone.log")));

  // A folder whose name holds ".log" does not hide the file.
  ASSERT_EQ(0, MakeLogDir(dir.File("x.log.d").c_str()));
  WriteFile(dir.File("x.log.d/a.log"), "abc");
  ASSERT_TRUE(FileCompress::compress(dir.File("x.log.d/a.log")));
  EXPECT_TRUE(tolva_test::FileExists(dir.File("x.log.d/a.log.gz")));

  // A read-only target left by an earlier attempt does not block the retry.
  WriteFile(dir.File("r.log"), "again");
  WriteFile(dir.File("r.log.gz"), "partial");
  chmod(dir.File("r.log.gz").c_str(), 0440);
  ASSERT_TRUE(FileCompress::compress(dir.File("r.log")));
  ASSERT_EQ(0, Shell("gzip -dc '" + dir.File("r.log.gz") + "' > '" + dir.File("r.out") + "'"));
  EXPECT_EQ("again", ReadFile(dir.File("r.out")));
}

// A queued file its reader may write but not read stays, with a mark that
// says why, and is tried again: the pass reports it not done.
TEST(Compression, AnUnreadableSourceStaysMarkedAndQueued) {
  TempDir dir;
  const std::string path = dir.File("w_20240101_120000.log");
  WriteFile(path, "kept\n");
  ASSERT_EQ(0, chmod(dir.Path().c_str(), 0711));
  ASSERT_EQ(0, chmod(path.c_str(), 0222));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Root reads every file: the reader drops to an ordinary user first.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    _exit(FileCompress::compress(path) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status)) << "an unreadable source is not done";
  ASSERT_EQ(0, chmod(path.c_str(), 0644));
  EXPECT_EQ("kept\nstd::ifstream ofile(strPath.c_str()) failed\n", ReadFile(path));
  EXPECT_FALSE(tolva_test::FileExists(path + ".gz"));
}

TEST(Backup, FoldersFillUpAndAreTrimmed) {
  TempDir dir;
  const std::string d = dir.Path();
  std::vector<std::string> names;
  for (const char* ts :
       {"20240101_120000", "20240101_130000", "20240101_140000", "20240102_000000", "20240102_010000"}) {
    std::string n = std::string("p_") + ts + ".log.gz";
    WriteFile(d + "/" + n, ts);
    names.push_back(n);
  }
  std::vector<std::string> first(names.begin(), names.begin() + 3);
  moveFile2BackupDirByPrefix(d, first, "backup_", 3);
  EXPECT_TRUE(tolva_test::FileExists(d + "/backup_20240101_120000/p_20240101_140000.log.gz"));
  std::vector<std::string> rest(names.begin() + 3, names.end());
  moveFile2BackupDirByPrefix(d, rest, "backup_", 3);
  EXPECT_TRUE(tolva_test::FileExists(d + "/backup_20240102_000000/p_20240102_010000.log.gz"));

  // The newest folder with room takes the next file first.
  WriteFile(d + "/p_20240103_000000.log.gz", "x");
  WriteFile(d + "/p_20240103_010000.log.gz", "x");
  std::vector<std::string> more{"p_20240103_000000.log.gz", "p_20240103_010000.log.gz"};
  moveFile2BackupDirByPrefix(d, more, "backup_", 3);
  EXPECT_TRUE(tolva_test::FileExists(d + "/backup_20240102_000000/p_20240103_000000.log.gz"));
  EXPECT_TRUE(tolva_test::FileExists(d + "/backup_20240103_010000/p_20240103_010000.log.gz"));

  ASSERT_EQ(0, MakeLogDir((d + "/backup_alarm_20230101_000000").c_str()));
  removeOldDirsByPrefix(d.c_str(), "backup_", 2);
  EXPECT_FALSE(tolva_test::FileExists(d + "/backup_20240101_120000"));
  EXPECT_TRUE(tolva_test::FileExists(d + "/backup_20240102_000000"));
  EXPECT_TRUE(tolva_test::FileExists(d + "/backup_alarm_20230101_000000")) << "other series untouched";

  std::string stamp;
  getEarliestTimeStamp({"a/p_20240105_000000.log.gz", "p_20240104_000000.log.gz"}, stamp);
  EXPECT_EQ("20240104_000000", stamp);
  getEarliestTimeStamp({"nodot"}, stamp);
  EXPECT_EQ(15u, stamp.size());

  // Limit 0 moves one file per folder.
  WriteFile(d + "/q_20250101_000000.gz", "x");
  WriteFile(d + "/q_20250101_000001.gz", "x");
  std::vector<std::string> one{"q_20250101_000000.gz", "q_20250101_000001.gz"};
  moveFile2BackupDirByPrefix(d, one, "backup_q_", 0);
  EXPECT_TRUE(tolva_test::FileExists(d + "/backup_q_20250101_000000/q_20250101_000000.gz"));
  EXPECT_TRUE(tolva_test::FileExists(d + "/backup_q_20250101_000001/q_20250101_000001.gz"));
}

TEST(Backup, MoveMaxZipFileWaitsForTheLimit) {
  TempDir dir;
  const std::string d = dir.Path();
  WriteFile(d + "/p_20240101_000000.log", "current");
  WriteFile(d + "/p_20240101_000001.log.gz", "x");
  WriteFile(d + "/p_20240101_000002.log.gz", "x");
  moveMaxZipFile(new MoveZipPara{d, 3});
  EXPECT_TRUE(tolva_test::FileExists(d + "/p_20240101_000001.log.gz"));
  WriteFile(d + "/p_20240101_000003.log.gz", "x");
  moveMaxZipFile(new MoveZipPara{d, 3});
  EXPECT_TRUE(tolva_test::FileExists(d + "/backup_20240101_000001/p_20240101_000003.log.gz"));
  EXPECT_TRUE(tolva_test::FileExists(d + "/p_20240101_000000.log")) << ".log files stay";
}

TEST(Backup, ExpiryDeletesOldFilesAndEmptyFolders) {
  TempDir dir;
  const std::string d = dir.Path();
  ASSERT_EQ(0, MakeLogDir((d + "/backup_20240101_000000").c_str()));
  ASSERT_EQ(0, MakeLogDir((d + "/backup_20240102_000000").c_str()));
  struct Case {
    std::string path;
    time_t age;
    bool stays;
  };
  std::vector<Case> cases{{d + "/old.log.gz", 86401 + 5, false},
                          {d + "/edge.log.gz", 86400 - 5, true},
                          {d + "/ancient.log", 86400 * 100, true},
                          {d + "/backup_20240101_000000/a.log.gz", 86400 * 3, false},
                          {d + "/backup_20240102_000000/b.log.gz", 86400 * 3, false},
                          {d + "/backup_20240102_000000/c.log.gz", 10, true}};
  for (const auto& c : cases) {
    WriteFile(c.path, "x");
    SetAge(c.path, c.age);
  }
  expireLogFiles(d, 1);
  for (const auto& c : cases) EXPECT_EQ(c.stays, tolva_test::FileExists(c.path)) << c.path;
  EXPECT_FALSE(tolva_test::FileExists(d + "/backup_20240101_000000")) << "emptied folder removed";
  EXPECT_TRUE(tolva_test::FileExists(d + "/backup_20240102_000000"));
  expireLogFiles(d, -1);
  EXPECT_FALSE(tolva_test::FileExists(d + "/edge.log.gz"));
  EXPECT_TRUE(tolva_test::FileExists(d + "/ancient.log"));
}

TEST(AsnDump, FixerAndParameters) {
  std::string t = "Value ::=     {\n\n\t\tid\t\t\t5\n        name '414243'H -- \"ABC\"\n  x { -- tail\n";
  AsnLogFixDefault(t);
  EXPECT_EQ("Value ::=\t {\n\n\t\tid\t5\n\t\tname \"ABC\"\n  x { --\n", t);
  std::string line = "a '41'H -- \"A\" b '42'H -- \"B\"";
  EXPECT_TRUE(FoldHexComment(line));
  EXPECT_EQ("a \"A\" b '42'H -- \"B\"", line);
  std::string before = "x -- \"y\" 'z'";
  EXPECT_FALSE(FoldHexComment(before));
  AsnTraceParam p;
  p.level = 0;
  p.fixFunc = nullptr;
  NormalizeAsnTraceParam(&p);
  EXPECT_EQ(1, p.level);
  EXPECT_EQ(&AsnLogFixDefault, p.fixFunc);
  p.level = 12;
  NormalizeAsnTraceParam(&p);
  EXPECT_EQ(7, p.level);
}

namespace {
class CountingWatchdog : public FileWatchdog {
 public:
  explicit CountingWatchdog(const std::string& f) : FileWatchdog(f.c_str()) {}
  void onFileChanged() override { ++changes; }
  int changes = 0;
};
void SetMtime(const std::string& path, time_t t) {
  struct utimbuf u {
    t, t
  };
  utime(path.c_str(), &u);
}
}  // namespace

TEST(FileWatchdog, ReactsToNewerModificationTimesOnly) {
  TempDir dir;
  const std::string f = dir.File("logconfig.cfg");
  CountingWatchdog w(f);
  LogDiagnosis::setEnabled(true);
  testing::internal::CaptureStdout();
  w.checkAndConfigure();
  w.checkAndConfigure();
  std::string out = testing::internal::GetCapturedStdout();
  LogDiagnosis::setEnabled(false);
  EXPECT_EQ(out.find(" does not exist."), out.rfind(" does not exist.")) << "reported once: " << out;
  EXPECT_NE(std::string::npos, out.find("LogDiagnosis: debug " + f + " does not exist."));
  WriteFile(f, "a=1\n");
  SetMtime(f, 1000000);
  w.checkAndConfigure();
  EXPECT_EQ(1, w.changes);
  WriteFile(f, "a=2\n");
  SetMtime(f, 1000000);  // same second: not noticed
  w.checkAndConfigure();
  SetMtime(f, 999999);  // an older copy: not noticed either
  w.checkAndConfigure();
  EXPECT_EQ(1, w.changes);
  SetMtime(f, 1000001);
  w.checkAndConfigure();
  EXPECT_EQ(2, w.changes);
  EXPECT_FALSE(w.isInterrupted());
}

TEST(LogDiagnosis, WarnAlwaysDebugOnlyWhenOn) {
  testing::internal::CaptureStdout();
  LogDiagnosis::setEnabled(false);
  LogDiagnosis::warn("w1");
  LogDiagnosis::debug("d1");
  LogDiagnosis::setEnabled(true);
  LogDiagnosis::debug("d2");
  LogDiagnosis::setEnabled(false);
  LogDiagnosis::warn(static_cast<const char*>(nullptr));
  EXPECT_EQ("LogDiagnosis: warn w1\nLogDiagnosis: debug d2\n", testing::internal::GetCapturedStdout());
}

TEST(Appenders, ConsoleAppenderAndThresholdOption) {
  ConsoleAppender console(new StandardLayout);
  LogEvent e("x", LOG_LEVEL_WARN, "disk almost full", LocationInfo("diskmon.src", "void DiskMon::check()", 45));
  testing::internal::CaptureStdout();
  console.doAppend(&e);
  fflush(stdout);
  EXPECT_EQ("[" + getFormatDateAndTime(e.m_time) + "], Warn , disk almost full, [diskmon.src|45|DiskMon::check] \n",
            testing::internal::GetCapturedStdout());
  console.setOption("tHrEsHoLd", "4");
  EXPECT_FALSE(console.isAsSevereAsThreshold(3));
  EXPECT_TRUE(console.isAsSevereAsThreshold(4));
  EXPECT_TRUE(console.isAsSevereAsThreshold(0));
  console.setOption("other", "9");
  EXPECT_TRUE(console.isAsSevereAsThreshold(4));
}

TEST(LogContext, EndedThreadsLeaveNothingBehind) {
  std::thread([] {
    LogContext::put("TrackInfo", "1|2|3|4");
    LogContext::pushContext("left over");
  }).join();
  std::thread([] {
    EXPECT_EQ("", LogContext::get("TrackInfo"));
    LogContext::put("k", "v");
    EXPECT_EQ("", LogContext::get("TrackInfo")) << "a thread with a reused identity starts empty";
    EXPECT_EQ("", LogContext::popContext());
    LogContext::take("k");
    EXPECT_FALSE(LogContext::hasContext());
  }).join();
}

// One thread destroys writers while another writes through them and a
// third flushes every writer: each reaches a writer only while it lives and
// never takes a lock that has gone with its owner.
TEST(FileWriters, DestroyedWhileWritesAndFlushAllRun) {
  TempDir dir;
  struct Owner {
    std::shared_ptr<std::recursive_mutex> lock = std::make_shared<std::recursive_mutex>();
    std::ofstream stream;
    FileWriter* writer = nullptr;
  };
  std::mutex tableLock;
  std::vector<Owner*> table;
  std::atomic<bool> done{false};
  std::atomic<long> writes{0}, flushes{0};

  std::thread writer([&] {
    for (size_t i = 0; !done; ++i) {
      std::lock_guard<std::mutex> t(tableLock);
      if (table.empty()) continue;
      Owner* o = table[i % table.size()];
      std::lock_guard<std::recursive_mutex> l(*o->lock);
      o->writer->write("line\n");
      ++writes;
    }
  });
  std::thread flusher([&] {
    while (!done) {
      FileWriter::flushAll();
      ++flushes;
    }
  });
  for (int round = 0; round < 4000; ++round) {
    auto* o = new Owner;
    o->stream.open(dir.File("w" + std::to_string(round % 64)), std::ios::out | std::ios::trunc);
    {
      std::lock_guard<std::recursive_mutex> l(*o->lock);
      o->writer = new FileWriter(&o->stream, o->lock);
    }
    Owner* gone = nullptr;
    {
      std::lock_guard<std::mutex> t(tableLock);
      table.push_back(o);
      if (table.size() > 16) {
        gone = table.front();
        table.erase(table.begin());
      }
    }
    if (gone != nullptr) {
      {
        std::lock_guard<std::recursive_mutex> l(*gone->lock);
        delete gone->writer;
      }
      delete gone;
    }
  }
  done = true;
  writer.join();
  flusher.join();
  for (Owner* o : table) {
    {
      std::lock_guard<std::recursive_mutex> l(*o->lock);
      delete o->writer;
    }
    delete o;
  }
  EXPECT_GT(writes.load(), 0);
  EXPECT_GT(flushes.load(), 0);
}

// A line shows no password of a URL it names, whatever layout writes it.
TEST(Layouts, AUrlsPasswordIsMasked) {
  LogEvent e("x", LOG_LEVEL_ERROR, "[SendHttpMsg]URL:https://op:secret@192.0.2.1:31943/rest/x failed",
             LocationInfo("a.src", "A::f", 7));
  std::string out;
  DevLayout().format(out, &e);
  EXPECT_EQ(std::string::npos, out.find("secret")) << out;
  EXPECT_NE(std::string::npos, out.find("URL:https://***@192.0.2.1:31943/rest/x failed")) << out;
}

// Lines held while the file name is unknown go to the first file and count
// towards its size: it is rotated at MaxFileSize like any other.
TEST(Appenders, LinesHeldForALateFileNameCountTowardsTheFileSize) {
  ASSERT_EQ("", LogGlobal::getInstance()->getLogFileName()) << "no process name, so the appender holds its lines";
  const uint64_t max = static_cast<uint64_t>(LogGlobal::getInstance()->getMaxFileSize());
  TempDir dir;
  LogEvent e("late", LOG_LEVEL_INFO, std::string(1000, 'p'), LocationInfo::getLocationUnavailable());
  DevLayout layout;
  std::string line, header;
  layout.format(line, &e);
  layout.getHeader(header);
  const std::string footer = "**********file closed normally*************";
  std::string first;
  {
    FileAppender appender(new DevLayout);
    appender.setLogDir(dir.Path() + "/");
    for (int i = 0; i < 8; ++i) appender.doAppend(&e);
    appender.setFile("late", true);
    testing::internal::CaptureStdout();
    appender.doAppend(&e);
    first = appender.getCurFilePath();
    ASSERT_FALSE(first.empty());
    for (uint64_t i = 0; appender.getCurFilePath() == first && i < 2 * max / line.size(); ++i) appender.doAppend(&e);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(first, appender.getCurFilePath()) << "rotated";
  }
  ASSERT_TRUE(tolva_test::FileExists(first)) << "the rotated file is only queued for compression";
  const std::string closed = ReadFile(first);
  EXPECT_EQ(0u, closed.find(header));
  EXPECT_EQ(closed.size() - footer.size(), closed.rfind(footer));
  EXPECT_GT(closed.size() - header.size() - footer.size(), max);
  EXPECT_LE(closed.size() - header.size() - footer.size(), max + line.size()) << "at most one line past MaxFileSize";
}
