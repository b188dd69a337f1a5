// The module object and its settings: configuration files under a throwaway
// installation root, section "TRANS" from a stand-in management centre.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ModuleMgr.h"
#include "TEAsyncIOMgr.h"
#include "ZetoAdapter.h"
#include "ZetoProcess.h"
#include "lyrexadapter_module.h"
#include "lyrexadapterpublic.h"
#include "lyrexadaptertrace.h"
#include "lyrexprotocolmgr.h"
#include "qx5msgassemblemgr.h"
#include "support/SettingsEnv.h"

namespace {

// One environment serves the whole suite: it is started once before the first test and stopped
// after the last, while the tests keep rewriting its files and its "TRANS" answer.
kgtest::SettingsEnv g_settings;
// Filled by Capture and searched by Logged. It grows until a test clears it, so a check that a
// line is absent needs a clear first.
std::vector<std::string> g_lines;
// Lines of the test's own thread: the link layer's threads trace on their own.
const std::thread::id g_testThread = std::this_thread::get_id();
// The thread check also means g_lines is touched by one thread only, which is why it is appended
// to without a lock. The first argument is not used.
void Capture(int, const std::string& text) {
  if (std::this_thread::get_id() == g_testThread) g_lines.push_back(text);
}

class Settings : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(g_settings.Start()); }
  static void TearDownTestSuite() { g_settings.Stop(); }
  void SetUp() override {
    // The settings are static members of LyrexAdapter, so without the two resets a value read by
    // one test would still be there in the next.
    LyrexAdapter::ResetSettings();
    LyrexAdapter::ResetQx5MsgRegMode();
    // 3000 is a process that stays in normal Qx5 registration mode whatever "TRANS" says; tests of
    // the mode set their own identity.
    ZetoSetProcIdentity(3000, 1, 0);
    Write("ems.cfg", "");
    Write("nemgr.cfg", "");
    Trans("");
    // Cleared before the sink goes in, so a test starts with no lines of an earlier one.
    g_lines.clear();
    LyrexSetTraceSink(&Capture);
  }
  void TearDown() override {
    // The sink goes first, so what the tear-down of the link layer traces is not captured.
    LyrexSetTraceSink(nullptr);
    TELyrexProtocolMgr::Destroy();
  }
  void Write(const std::string& name, const std::string& text) { g_settings.Write(name, text); }
  // Section "TRANS" as the management centre answers it.
  void Trans(const std::string& items) { g_settings.Trans(items); }
  // A plain substring search over every line captured since the last clear, not just the newest
  // one.
  bool Logged(const std::string& text) {
    for (const auto& l : g_lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(Settings, ModuleObject) {
  ModuleObject* m = ModuleMgr::Instance()->FindModule("kestrelgate");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(GetKestrelgateModule(), m);
  EXPECT_EQ(800, m->GetModuleID());
  uint64_t version = 1;
  EXPECT_EQ(nullptr, m->QueryInterface("anything", version));
  // Two null entries go in and two must come out: the module adds no interface of its own and does
  // not empty the caller's list.
  std::list<ModuleInterface*> list(2, nullptr);
  m->GetInterfaceList(list);
  EXPECT_EQ(2u, list.size());
  EXPECT_EQ(0, m->Init());
  EXPECT_EQ(1, GetKestrelgateModule()->GetInitFlag());
  EXPECT_TRUE(TEAsyncIOMgr::Instance()->IsCleanBufferOn());
  // The framework's dump callback is the adapter's, and the built-in
  // sensitive names are in place: a log-in is not dumped, an alarm query is.
  g_lines.clear();
  // Both texts have the same four leading bytes and go out with the same last two arguments, so
  // only the command name can make the difference between dumped and not dumped.
  const std::string login = std::string(4, '\x03') + "ACT-USER:NE1:root:1::pw;";
  const std::string alarm = std::string(4, '\x03') + "RTRV-ALM-ALL:NE1::2;";
  TraceHexData(login.data(), static_cast<int>(login.size()), 5, 0);
  TraceHexData(alarm.data(), static_cast<int>(alarm.size()), 5, 0);
  // Two dumps were asked for and one line came: the log-in, with its password, left no line at
  // all.
  ASSERT_EQ(1u, g_lines.size());
  EXPECT_NE(std::string::npos, g_lines[0].find("RTRV-ALM-ALL"));
  EXPECT_EQ(0, m->Stop());  // the link layer's tear-down
  EXPECT_EQ(0, GetKestrelgateModule()->GetInitFlag());
  g_lines.clear();
  TraceHexData(alarm.data(), static_cast<int>(alarm.size()), 5, 0);
  // The stop leaves the framework's dump callback as it is.
  ASSERT_EQ(1u, g_lines.size());
  EXPECT_NE(std::string::npos, g_lines[0].find("RTRV-ALM-ALL"));
}

TEST_F(Settings, EmsAndNemgrFiles) {
  // The compress limit is given in KB and kept in bytes: 8 becomes 8 * 1024 = 8192. There 0 and -2
  // both end as 0, while for the two recycle values 0 or below keeps the default, 36 or 5.
  struct Case {
    const char* ems;
    const char* nemgr;
    int compress, recycle, timeouts, mode;
    bool clean;
  } cases[] = {
      {"", "", 4096, 36, 5, 1, true},
      {"nQxDataCompressLimitLen = 8\nMsgHandleMode = 3\nbDisconnectCleanBuffer = 0", "", 8192, 36, 5, 3, false},
      {"nQxDataCompressLimitLen = 0", "nNmRecycleTestTimeInterval = 0\nnNmRecycleTimeoutCount = 0", 0, 36, 5, 1, true},
      {"nQxDataCompressLimitLen = -2", "nNmRecycleTestTimeInterval = -4\nnNmRecycleTimeoutCount = 9", 0, 36, 9, 1,
       true},
      {"", "nNmRecycleTestTimeInterval = 12", 4096, 12, 5, 1, true},
  };
  for (const Case& c : cases) {
    // Back to the defaults before each case; otherwise the last case would still see the 9
    // time-outs of the case before it instead of 5.
    LyrexAdapter::ResetSettings();
    Write("ems.cfg", c.ems);
    Write("nemgr.cfg", c.nemgr);
    EXPECT_EQ(0, LyrexAdapter::Init());
    EXPECT_EQ(c.compress, LyrexAdapter::g_nQxDataCompressLimitLen) << c.ems;
    EXPECT_EQ(c.recycle, LyrexAdapter::g_nNmRecycleTestTimeInterval) << c.nemgr;
    EXPECT_EQ(c.timeouts, LyrexAdapter::g_nNmRecycleTimeoutCount) << c.nemgr;
    EXPECT_EQ(c.mode, LyrexAdapter::g_nMsgHandleMode);
    EXPECT_EQ(c.clean, LyrexAdapter::g_bDisconnectCleanBuffer);
  }
  // The lines are not cleared inside the loop, so it is enough that one of the cases traced the
  // value.
  EXPECT_TRUE(Logged("g_bDisconnectCleanBuffer=1"));
  EXPECT_TRUE(Logged("g_nMsgHandleMode=1"));
}

// The bounds on what GNEs make the adapter hold: taken when above 0, the
// partial-message bytes at least 256 KB.
TEST_F(Settings, GneBounds) {
  // The third case shows the two kinds of limit: a queue of -1 KB is ignored and stays 4096, but
  // partial-message sizes of 100 and 10 KB are above 0 and are raised to 256. The 300 of the
  // second case is over that floor and is taken as it is.
  struct Case {
    const char* ems;
    int sendMs, queueKB, partials, partialKB, unknown, idleSec, tl1Partials, tl1PartialKB;
  } cases[] = {
      {"", 30000, 4096, 64, 1024, 1024, 300, 64, 1024},
      {"nGneSendTimeoutMs = 5000\nnGneSendQueueKB = 512\nnQxPartialMsgMax = 8\nnQxPartialKBMax = 2048\n"
       "nQxUnknownNeMax = 10\nnQxUnknownNeIdleSec = 60\nnTL1PartialMsgMax = 5\nnTL1PartialKBMax = 300",
       5000, 512, 8, 2048, 10, 60, 5, 300},
      {"nGneSendTimeoutMs = 0\nnGneSendQueueKB = -1\nnQxPartialMsgMax = 0\nnQxPartialKBMax = 100\n"
       "nQxUnknownNeMax = -3\nnQxUnknownNeIdleSec = 0\nnTL1PartialMsgMax = 0\nnTL1PartialKBMax = 10",
       30000, 4096, 64, 256, 1024, 300, 64, 256},
  };
  for (const Case& c : cases) {
    LyrexAdapter::ResetSettings();
    Write("ems.cfg", c.ems);
    EXPECT_EQ(0, LyrexAdapter::Init());
    EXPECT_EQ(c.sendMs, LyrexAdapter::g_nGneSendTimeoutMs) << c.ems;
    EXPECT_EQ(c.queueKB, LyrexAdapter::g_nGneSendQueueKB) << c.ems;
    EXPECT_EQ(c.partials, LyrexAdapter::g_nQxPartialMsgMax) << c.ems;
    EXPECT_EQ(c.partialKB, LyrexAdapter::g_nQxPartialKBMax) << c.ems;
    EXPECT_EQ(c.unknown, LyrexAdapter::g_nQxUnknownNeMax) << c.ems;
    EXPECT_EQ(c.idleSec, LyrexAdapter::g_nQxUnknownNeIdleSec) << c.ems;
    EXPECT_EQ(c.tl1Partials, LyrexAdapter::g_nTL1PartialMsgMax) << c.ems;
    EXPECT_EQ(c.tl1PartialKB, LyrexAdapter::g_nTL1PartialKBMax) << c.ems;
  }
}

TEST_F(Settings, TestModeIsOnlySwitchedOn) {
  Write("ems.cfg", "bEnableLyrexadapterTest = 1\nbEnableSMP = 1\nbNoNeLogin = 1");
  LyrexAdapter::Init();
  EXPECT_TRUE(LyrexAdapter::g_bEnableLyrexadapterTest);
  EXPECT_TRUE(LyrexAdapter::g_bEnableSMP);
  // No reset between the two starts, on purpose: the second one meets the values of the first. A 0
  // in the file turns SMP off again but leaves the test mode on.
  Write("ems.cfg", "bEnableLyrexadapterTest = 0\nbEnableSMP = 0");
  LyrexAdapter::Init();
  EXPECT_TRUE(LyrexAdapter::g_bEnableLyrexadapterTest);
  EXPECT_FALSE(LyrexAdapter::g_bEnableSMP);
}

TEST_F(Settings, NoEmsFileNamedKeepsEveryDefault) {
  Write("ems.cfg", "nQxDataCompressLimitLen = 8");
  Trans("MaxQxRspMsgSize=2500");
  // Copied into a string before the variable is removed, because the pointer from getenv need not
  // stay valid after unsetenv.
  const std::string root = getenv("APP_ROOT");
  unsetenv("APP_ROOT");
  EXPECT_EQ(0, LyrexAdapter::Init());
  // Put back before the checks, since the later tests need the root to find their files.
  setenv("APP_ROOT", root.c_str(), 1);
  EXPECT_EQ(4096, LyrexAdapter::g_nQxDataCompressLimitLen);
  // The section offered 2500, so the default here shows that "TRANS" is not applied either when
  // the root is not set.
  EXPECT_EQ(3000, LyrexAdapter::g_nMaxQxRspMsgSize);
  EXPECT_TRUE(g_lines.empty() || !Logged("g_bDisconnectCleanBuffer"));
}

TEST_F(Settings, TransSection) {
  // A response size of 1500 is raised to 2000, 2500 is taken, and a missing one gives 3000. The
  // delay flag is switched on by 1 alone: 2 and an empty value both leave it 0.
  struct Case {
    const char* trans;
    int maxRsp, traceLen, delay;
    bool log, print;
  } cases[] = {
      {"", 3000, 500, 0, true, false},
      {"MaxQxRspMsgSize=1500", 2000, 500, 0, true, false},
      {"MaxQxRspMsgSize=2500;nTraceQxDataMaxLength=4096", 2500, 4096, 0, true, false},
      {"nGNESocketDelayFlag=1;bEnableAdapterLog=0;bEnableAdapterPrint=1", 3000, 500, 1, false, true},
      {"nGNESocketDelayFlag=2", 3000, 500, 0, true, false},
      {"nGNESocketDelayFlag=", 3000, 500, 0, true, false},
  };
  for (const Case& c : cases) {
    LyrexAdapter::ResetSettings();
    // Needed per case: the delay line must be absent in the cases where the flag stays 0, and one
    // left over from the case before would be found.
    g_lines.clear();
    Trans(c.trans);
    LyrexAdapter::Init();
    EXPECT_EQ(c.maxRsp, LyrexAdapter::g_nMaxQxRspMsgSize) << c.trans;
    EXPECT_EQ(c.traceLen, LyrexAdapter::g_nTraceQxDataMaxLength) << c.trans;
    EXPECT_EQ(c.delay, LyrexAdapter::g_nOnSocketDelayFlagWithReason) << c.trans;
    EXPECT_EQ(c.delay == 1, Logged("Check MODE g_nOnSocketDelayFlagWithReason: 1")) << c.trans;
    EXPECT_EQ(c.log, LyrexAdapter::g_bEnableAdapterLog);
    EXPECT_EQ(c.print, LyrexAdapter::g_bEnableAdapterPrint);
  }
}

TEST_F(Settings, Qx5RegistrationModeByProcess) {
  // Processes 4025 and 4041 default to mode 1, and for 4025 an item of 0 selects normal. Processes
  // 164 and 165 get mode 2, even with an item of 3.
  struct Case {
    uint32_t proc;
    const char* trans;
    bool reachable;
    int mode;
  } cases[] = {
      {4025, "", false, 1},  // no section: extended
      {4025, "Qx5MsgRegMode=0", true, 0},
      {4025, "Qx5MsgRegMode=1", true, 1},
      {4041, "", true, 1},
      {165, "Qx5MsgRegMode=3", true, 2},
      {164, "", true, 2},
      {3000, "Qx5MsgRegMode=1", true, 0},  // other processes stay normal
      {0x12340FB9, "", true, 1},           // low 16 bits: 4025
  };
  for (const Case& c : cases) {
    // The mode is set only once, so without this reset every case would report the mode of the
    // first.
    LyrexAdapter::ResetQx5MsgRegMode();
    ZetoSetProcIdentity(c.proc, 1, 0);
    Trans(c.trans);
    // Set after Trans so that the error answer is the one in force when Init reads the section.
    // The Trans call of the next case brings the section back.
    if (!c.reachable) g_settings.Mc().SetDefault({500, "down"});
    LyrexAdapter::Init();
    EXPECT_EQ(c.mode, LyrexAdapter::GetQx5MsgRegMode()) << c.proc << " " << c.trans;
    // Mode 0 is normal and both 1 and 2 count as extended, so exactly one of the two queries is
    // true.
    EXPECT_EQ(c.mode == 0, LyrexAdapter::IsQx5MsgRegNormal());
    EXPECT_EQ(c.mode != 0, LyrexAdapter::IsQx5MsgRegExMode());
  }
  // Set once: a second start keeps the first mode.
  LyrexAdapter::ResetQx5MsgRegMode();
  ZetoSetProcIdentity(4025, 1, 0);
  Trans("Qx5MsgRegMode=0");
  LyrexAdapter::Init();
  Trans("Qx5MsgRegMode=1");
  LyrexAdapter::Init();
  EXPECT_TRUE(LyrexAdapter::IsQx5MsgRegNormal());
  // Refused because a mode has already been chosen, even though that mode is the normal one.
  EXPECT_FALSE(LyrexAdapter::SetQx5MsgRegExMode());
}

TEST_F(Settings, SetQx5MsgRegExModeChoosesByProcess) {
  // Here no section is consulted. Process 178 gets mode 0 and the call still returns true, so the
  // result says that a mode was set, not that it is an extended one. The unlisted 9000 gets mode
  // 1.
  struct Case {
    uint32_t proc;
    int mode;
  } cases[] = {{4025, 1}, {178, 0}, {164, 2}, {165, 2}, {9000, 1}};
  for (const Case& c : cases) {
    LyrexAdapter::ResetQx5MsgRegMode();
    ZetoSetProcIdentity(c.proc, 1, 0);
    EXPECT_TRUE(LyrexAdapter::SetQx5MsgRegExMode());
    EXPECT_EQ(c.mode, LyrexAdapter::GetQx5MsgRegMode()) << c.proc;
  }
  EXPECT_TRUE(Logged("SetQx5MsgRegExMode, proc:9000, mode:1"));
}

TEST_F(Settings, PrintNEQxAckTexts) {
  // The id is the first number times 65536 plus the second: 12 * 65536 + 34 = 786466. A zero on
  // either side, a number over 65535 such as 70000, or a text without two numbers gives 0, which
  // therefore means "no NE".
  struct Case {
    const char* text;
    uint32_t id;
  } cases[] = {{"12-34", 786466},          {"0-5", 0}, {"5-0", 0}, {"70000-1", 0}, {"", 0}, {"x", 0},
               {"65535-65535", 0xFFFFFFFF}};
  for (const Case& c : cases) EXPECT_EQ(c.id, LyrexAdapter::ParsePrintNEQxAck(c.text)) << c.text;
  EXPECT_TRUE(Logged("PrintNEQxAck:12-34, get NEID:12-34"));
}

TEST_F(Settings, TransValueReads) {
  std::map<std::string, std::string> values{{"a", "x"}, {"b", ""}, {"c", "17"}};
  // Starts at -1 so that the 0 expected below can only have been stored by the call.
  int n = -1;
  // A value that is not a number still counts as read and gives 0; an empty one or a missing key
  // is a failure.
  EXPECT_TRUE(LyrexAdapter::TransGetCfgParamInt(values, "a", n));
  EXPECT_EQ(0, n);
  EXPECT_FALSE(LyrexAdapter::TransGetCfgParamInt(values, "b", n));
  EXPECT_FALSE(LyrexAdapter::TransGetCfgParamInt(values, "z", n));
  EXPECT_TRUE(LyrexAdapter::TransGetCfgParamInt(values, "c", n));
  EXPECT_EQ(17, n);
  std::string s = "keep";
  // Unlike the integer read, an empty string is a valid value here and replaces "keep"; only a
  // missing key fails.
  EXPECT_TRUE(LyrexAdapter::TransGetCfgParamString(values, "b", s));
  EXPECT_EQ("", s);
  EXPECT_FALSE(LyrexAdapter::TransGetCfgParamString(values, "z", s));

  // A failed read leaves the map as it was.
  g_settings.Mc().SetDefault({500, "down"});
  std::map<std::string, std::string> kept{{"old", "1"}};
  EXPECT_NE(0, LyrexAdapter::TransGetCfgParam("TRANS", {"MaxQxRspMsgSize"}, kept));
  EXPECT_EQ(1u, kept.count("old"));
  Trans("MaxQxRspMsgSize=2100");
  EXPECT_EQ(0, LyrexAdapter::TransGetCfgParam("TRANS", {"MaxQxRspMsgSize"}, kept));
  // A successful read replaces the whole map rather than merging into it, so keys from before are
  // lost.
  EXPECT_EQ(0u, kept.count("old"));
  EXPECT_EQ("2100", kept["MaxQxRspMsgSize"]);
}

TEST_F(Settings, ListTokenizer) {
  // Leading, doubled and trailing delimiters yield no empty tokens, so a list written carelessly
  // still gives just its two names.
  char tl1[] = ",RTRV-ALM,,ED-X,";
  LyrexAdapter::TEStrTokenizer t(tl1, ",", "1");
  std::vector<std::string> got;
  while (char* tok = t.Next()) got.push_back(tok);
  EXPECT_EQ((std::vector<std::string>{"RTRV-ALM", "ED-X"}), got);
  // The null at the end is returned once only. A loop must stop on it, because the next call hands
  // out the first token again.
  EXPECT_NE(nullptr, t.Next());  // starts again after the end

  char qx[] = "12,,34";
  LyrexAdapter::TEStrTokenizer q(qx, ",", "0");
  std::vector<int> codes;
  while (char* tok = q.Next()) codes.push_back(std::atoi(tok));
  EXPECT_EQ((std::vector<int>{12, 34}), codes);
  EXPECT_STREQ("12,,34", qx);  // delimiters kept
}

// The number of Qx5 assembly threads comes from the process's own file; a
// count of 0 or below starts none, and then no answer can be queued.
TEST_F(Settings, Qx5AssemblyThreadCount) {
  // Without the item there are 4 threads; 0 and -3 are not replaced by that default but start
  // none.
  const struct {
    const char* file;
    size_t threads;
  } cases[] = {{"", 4}, {"TEQx5MsgAssembleThreadNum = 2\n", 2}, {"TEQx5MsgAssembleThreadNum = 0\n", 0},
               {"TEQx5MsgAssembleThreadNum = -3\n", 0}};
  for (const auto& c : cases) {
    Write("kestrel_test.cfg", c.file);
    g_lines.clear();
    // The manager is a single shared object, so the old one has to go before a new one can start
    // with the count now in the file.
    TEQx5MsgAssembleMgr::Destroy();
    TEQx5MsgAssembleMgr* as = TEQx5MsgAssembleMgr::Instance();
    as->StartAssembleProcess();
    EXPECT_EQ(c.threads, as->GetThreadCount()) << c.file;
    EXPECT_EQ(c.threads == 0, Logged("assertion failed for '!m_Threads.empty()'.\n REASON: "
                                     "TEQx5MsgAssembleMgr::StartAssembleProcess failed .\n"))
        << c.file;
    auto* answer = new TEQx5Message(false);
    answer->AddQx5Command(new TEQx5Command(0x6301, QX5_NO_SERIAL));
    const int rc = as->AddQx5Msg2AssembleQue(answer);
    EXPECT_EQ(c.threads == 0 ? -1 : 0, rc) << c.file;
    // A queued answer belongs to the manager; a refused one stays with the caller, who must delete
    // it.
    if (rc != 0) delete answer;
    TEQx5MsgAssembleMgr::Destroy();
  }
  // SetUp does not rewrite this file, so the last count would otherwise stay in place for the
  // tests that follow.
  Write("kestrel_test.cfg", "");
}

}  // namespace
