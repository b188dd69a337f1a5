// The dispatcher module: its object, table and markers; forwarding between
// real processes over NATS (requester -> dispatcher 4032 -> relaypeer); the
// security questions against a user directory made with tolva-token, and
// clients' forwarded commands checked where they are served, on both back
// ends; bad input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "ModuleMgr.h"
#include "PlinthSecurity.h"
#include "RelaywickCommands.h"
#include "RelaywickEnv.h"
#include "RelaywickModule.h"
#include "RightCheckRequests.h"
#include "SysConfReader.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "ZETOCheckAccess.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"
#include "ZetoSecurityToken.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

using namespace rwtest;
namespace rw = VUDO_relaywick;

namespace {

// ---- the checking serving process of rwtest::CheckingPeer ----
//
// This program run again with RELAYWICK_CHECKING_PEER=<number> does not run
// its tests: before main it registers as that process (deployment
// APP_CONF_FILE, key file TOLVA_KEY_FILE), serves kCheckedCmd on task manager
// kPeerTm, writes its handle to RELAYWICK_CHECKING_READY and serves until it
// is signalled. Each request is checked as the caller with the host checks
// and recorded in RELAYWICK_CHECKING_LOG.

std::mutex g_checkedLog;

// Runs on the worker threads of the checking process. The line is recorded before the handler
// returns, for a refused request as well as a served one, so the log shows what this process
// decided whatever the client receives.
void OnChecked(AsnType*, AsnType* rsp, ZetoGnlTask*) {
  const unsigned int rc = Plinth::CheckRightNotNeOper(static_cast<int>(kCheckedCmd), kCheckedOtid, kCheckedOstid);
  std::string token;
  unsigned int user = 0;
  // A request without a user token, or with one whose user id cannot be read, is recorded as user
  // 0.
  if (ZetoMsgGetToken(token, nullptr) != 1 || ::ZETOCheckAccess::getUserIDfromToken(token, user) != 0) user = 0;
  if (const char* log = std::getenv("RELAYWICK_CHECKING_LOG")) {
    // The longest line, with a ten-digit user and an eight-digit code, is 32 characters and fits.
    char line[64];
    std::snprintf(line, sizeof line, "user=%u result=%x\n", user, rc);
    // The task manager has four threads, so two requests may record at the same time; the lock
    // keeps their lines whole. The temporary stream is closed at the end of the statement, which
    // puts the line in the file.
    std::lock_guard<std::mutex> l(g_checkedLog);
    std::ofstream(log, std::ios::app) << line;
  }
  if (rc != 0) {
    ZetoSetCmdErrorCode(ZETO_ERR_CALLER_REFUSED);
    return;
  }
  // The answer's error code field carries the user id, so the client can tell as whom it was
  // checked: 4508 for the holder of that user's token, 0 for a server process.
  if (auto* r = dynamic_cast<AsnRespResult*>(rsp)) r->iErrorCode = user;
}

// Does not return. It leaves with _exit because it runs during static initialisation, where
// neither the tests nor the static destructors should run; the status 2 to 5 names the step that
// failed.
int ServeChecked(const char* number) {
  const char* conf = std::getenv("APP_CONF_FILE");
  if (conf == nullptr || ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf) != 0) _exit(2);
  if (!InitProcessEnv(static_cast<uint16_t>(std::atoi(number)), nullptr, false, 0, nullptr, true)) _exit(3);
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), kPeerTm, 4);
  // The task manager is initialised before it is handed to the application, and the command is
  // registered after that.
  if (mgr->InitEnv() == 0) _exit(4);
  app->TMInsertTaskMgr(mgr, false);
  // The command's description supplies the functions that create the request and response objects.
  // If it is not found, the entry is filled with nulls but not registered, because c is tested
  // first below.
  const relaywick_msg::Command* c = relaywick_msg::FindCommand(kCheckedCmd);
  const CmdTableEntry entry{
      kPeerTm, kCheckedCmd, &CreateZetoGnlTask, c != nullptr ? c->req : nullptr, c != nullptr ? c->rsp : nullptr,
      0,       &OnChecked};
  if (c == nullptr || ZetoTaskCreator::Instance()->RegisterCmd(entry) != 0) _exit(5);
  if (const char* ready = std::getenv("RELAYWICK_CHECKING_READY")) {
    // CheckingPeer takes the file's existence as the sign that this process serves, so the file is
    // written last, after the command is registered, and appears under its final name only when
    // complete.
    const std::string tmp = std::string(ready) + ".tmp";
    tolva_test::WriteFile(tmp, std::to_string(ZetoGetProcHandle()) + "\n");
    std::rename(tmp.c_str(), ready);
  }
  app->Run();
  _exit(0);
}

// Static objects of one source file are initialised from top to bottom. This one stands before
// g_env and the TEST registrations, so in the serving process none of those below is reached; in a
// normal run it is just 0.
const int g_serving =
    std::getenv("RELAYWICK_CHECKING_PEER") != nullptr ? ServeChecked(std::getenv("RELAYWICK_CHECKING_PEER")) : 0;

// Googletest calls SetUp before the first test and TearDown after the last, and it owns the
// registered object, so nothing here deletes it.
class Environment : public ::testing::Environment {
 public:
  void SetUp() override { Start(); }
  void TearDown() override { Stop(); }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

// The value of key in a recorded line, up to the first character that is not a digit or a to f:
// "result" in "user=4508 result=0" gives "0". The word boundary stops a key from matching the tail
// of a longer one. A missing key gives an empty string, which then fails the comparison in the
// test.
std::string Field(const std::string& line, const std::string& key) {
  std::smatch m;
  if (std::regex_search(line, m, std::regex("\\b" + key + "=([0-9a-f]*)"))) return m[1];
  return "";
}

// ASSERT macros need a function returning void, so this only records the failure; the callers
// assert on the handle again to end their test.
uint16_t SqliteDispatcher() {
  std::string skip;
  uint16_t h = Dispatcher("sqlite", skip);
  EXPECT_NE(h, 0) << skip;
  return h;
}

}  // namespace

// ---- module object, table, markers ----

TEST(RelaywickModule, ObjectNameNumberAndInterfaces) {
  // The module is loaded into this test process itself, so the path must be set before the load.
  setenv("TOLVA_MODULE_PATH", tolva_test::LibraryDir().c_str(), 1);
  ASSERT_NE(ModuleMgr::Instance()->LoadModuleByName("relaywick", 0), nullptr);
  ModuleObject* m = ModuleMgr::Instance()->FindModule("relaywick");
  ASSERT_NE(m, nullptr);
  auto* r = dynamic_cast<rw::relaywick*>(m);
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(r->IsInitialized());
  // The second round shows that Init on an initialised module succeeds and changes nothing; after
  // Stop the object reports that it is no longer initialised.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(m->Init(), 0);
    EXPECT_TRUE(r->IsInitialized());
  }
  m->Stop();
  EXPECT_FALSE(r->IsInitialized());
  EXPECT_EQ(m->GetModuleName(), "relaywick");
  EXPECT_EQ(m->GetModuleID(), 8899);
  uint64_t v = 0;
  EXPECT_EQ(m->QueryInterface("TEFiberIF", v), nullptr);
  EXPECT_EQ(m->QueryInterface("", v), nullptr);
  std::list<ModuleInterface*> list;
  m->GetInterfaceList(list);
  EXPECT_TRUE(list.empty());
  m->ReleaseInterfaces();
  EXPECT_EQ(m->Fini(), 0);
}

TEST(RelaywickModule, TableRegistersTheCodesWithTheirTaskManagersAndHandlers) {
  setenv("TOLVA_MODULE_PATH", tolva_test::LibraryDir().c_str(), 1);
  ASSERT_NE(ModuleMgr::Instance()->LoadModuleByName("relaywick", 0), nullptr);
  // The codes with a handler other than the plain forward. A code not listed here is expected to
  // use OnMsgDispatchHandle, so a new special handler needs a row.
  const std::map<unsigned, ZetoAsnCmdHandler> own = {
      {1159, &rw::OnGetUserIdByName},          {1030, &rw::OnSSEachRightCheck},
      {1028, &rw::OnGetUserMngDevice},         {1163, &rw::OnSSCheckAccess},
      {1170, &rw::OnIsInAdministrator},        {2158, &rw::OnMultiPkgMsgDispatchHandle},
      {4526, &rw::OnMultiPkgMsgDispatchHandle}};
  const CmdTableEntry* t = rw::CommandTable();
  size_t n = 0;
  // A row with code 0 ends the table, so after the loop n is the number of commands and t[n] is
  // the end row checked below.
  for (; t[n].m_ulCmdCode != 0; ++n) {
    const CmdTableEntry& e = t[n];
    SCOPED_TRACE(e.m_ulCmdCode);
    ZetoTaskCreator::Record rec;
    ASSERT_TRUE(ZetoTaskCreator::Instance()->Find(static_cast<uint32_t>(e.m_ulCmdCode), rec));
    // Of all the codes only 4534 belongs to task manager 100; the others run on 1.
    EXPECT_EQ(rec.entry.m_ulTaskMgrId, e.m_ulCmdCode == 4534 ? 100u : 1u);
    EXPECT_EQ(rec.entry.m_pfnCreateTask, &CreateTETask);
    EXPECT_EQ(rec.entry.m_ulReserved, 0u);
    // Both sides must agree: 2270 and 4534 have no function that creates a response, and every
    // other code has one.
    EXPECT_EQ(rec.entry.m_pfnCreateRsp == nullptr, e.m_ulCmdCode == 2270 || e.m_ulCmdCode == 4534);
    auto it = own.find(static_cast<unsigned>(e.m_ulCmdCode));
    EXPECT_EQ(rec.entry.m_pfnHandler, it != own.end() ? it->second : &rw::OnMsgDispatchHandle);
  }
  EXPECT_EQ(n, 45u);
  const CmdTableEntry& end = t[n];
  EXPECT_TRUE(end.m_ulTaskMgrId == 0 && end.m_pfnCreateTask == nullptr && end.m_pfnCreateReq == nullptr &&
              end.m_pfnCreateRsp == nullptr && end.m_pfnHandler == nullptr);
  // These three are not registered although the library exports markers for them, as the next test
  // expects.
  for (uint32_t code : {1174u, 4559u, 4659u}) {
    ZetoTaskCreator::Record rec;
    EXPECT_FALSE(ZetoTaskCreator::Instance()->Find(code, rec)) << code;
  }
}

TEST(RelaywickModule, ExportsFortyEightMarkers) {
  tolva_test::TempDir d;
  tolva_test::ChildProcess p;
  const std::string out = d.File("nm.out");
  ASSERT_TRUE(p.Start({"/usr/bin/nm", "-D", "--defined-only", tolva_test::LibraryDir() + "/librelaywick.so"}, {}, out));
  ASSERT_EQ(p.Wait(30000), 0);
  std::set<unsigned> markers;
  for (const std::string& l : tolva_test::SplitLines(tolva_test::ReadFile(out))) {
    std::smatch m;
    // nm prints address, type and name; T marks an exported function, so only defined functions
    // with the marker's name are counted.
    if (std::regex_search(l, m, std::regex(" T cmdcode___([0-9]+)$"))) markers.insert(std::stoul(m[1]));
  }
  // Starts with the codes that have a marker but no registration; the described commands are added
  // to them. 48 markers are these 3 and 45 commands.
  std::set<unsigned> want = {1174, 4559, 4659};
  size_t n = 0;
  const relaywick_msg::Command* c = relaywick_msg::Commands(n);
  for (size_t i = 0; i < n; ++i) want.insert(c[i].code);
  EXPECT_EQ(markers, want);
  EXPECT_EQ(markers.size(), 48u);
}

TEST(RelaywickModule, ForwardTimeoutFromTheRequestersTimeout) {
  // From 4 upwards the forward gets two seconds less than the requester allows, so 60 gives 58.
  // From 0 to 3 it is 3, which makes the 2 for T 4 the smallest value.
  const std::vector<std::pair<unsigned, int>> cases = {{0, 3}, {1, 3}, {2, 3},   {3, 3},        {4, 2},
                                                       {5, 3}, {6, 4}, {60, 58}, {65535, 65533}};
  for (auto [T, t] : cases) EXPECT_EQ(rw::ForwardTimeout(T), t) << T;
}

// The wait of a forward: the header's t (3 x t for each package of a
// relay), at most 600 s.
TEST(RelaywickModule, ForwardWaitIsTheDerivedTimeOutUpToTenMinutes) {
  // A requester's 600 gives t 598, and a relay's 3 x 598 = 1794 is cut to 600. The pairs 599, 600
  // and 601 pin the limit from both sides.
  const std::vector<std::pair<int, int>> cases = {{3, 3},      {58, 58},     {174, 174},  // T 60: 58, 174 a package
                                                  {599, 599},  {600, 600},   {601, 600},
                                                  {1794, 600}, {65533, 600}, {3 * 65533, 600}};
  for (auto [t, wait] : cases) EXPECT_EQ(rw::ForwardWait(t), wait) << t;
}

// ---- forwarding between processes ----

TEST(RelaywickForward, TimeoutsAsTheTargetSeesThemOnInstanceZeroOfRpidInTaskManagerRm) {
  // Follows one request through all three processes: the answer shows what the requester gets
  // back, and relaypeer's line shows what the dispatcher made of the header.
  const uint16_t h = SqliteDispatcher();
  ASSERT_NE(h, 0);
  WriteScript(R"({"4508": {"marker": 41}})");
  AsnNBShieldAlmsReq req;
  req.aResDN = "NE=1";
  req.lUserID = 12;
  std::string sent;
  // Encoded here separately so that the bytes relaypeer received can be compared with the bytes
  // sent: the forward must not alter the body.
  AsnEncode(req, sent);
  for (auto [T, t] :
       std::vector<std::pair<unsigned, int>>{{0, 3}, {1, 3}, {3, 3}, {4, 2}, {5, 3}, {60, 58}, {65535, 65533}}) {
    SCOPED_TRACE(T);
    // Taken before the request, so that PeerLines returns only what this round caused.
    const size_t from = PeerLineCount();
    auto answers = Exchange(Request(4508, &req, h, static_cast<uint16_t>(T)), 10000);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]->m_ulErrorCode, 0u);
    AsnRespResult rsp;
    ASSERT_TRUE(Decode(*answers[0], rsp));
    // 41 is the marker set in the script, so the answer is relaypeer's and not a default made on
    // the way.
    EXPECT_EQ(static_cast<long long>(rsp.iErrorCode), 41);
    auto lines = PeerLines(from, 1, 5000);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Field(lines[0], "code"), "4508");
    EXPECT_EQ(Field(lines[0], "timeout"), std::to_string(t));
    EXPECT_EQ(Field(lines[0], "tm"), "7");
    EXPECT_EQ(Field(lines[0], "task"), "0");
    EXPECT_EQ(Field(lines[0], "body"), tolva_test::Hex(sent));
  }
}

// Each forward is named in the dispatcher's log at the install's log
// defaults, the synchronous and the multi-package one alike.
TEST(RelaywickForward, EachForwardIsTracedAtTheLogDefaults) {
  const uint16_t h = SqliteDispatcher();
  ASSERT_NE(h, 0);
  WriteScript(R"({"4508": {"marker": 41}, "2158": {"mode": "packages", "packages": 1}})");
  AsnNBShieldAlmsReq req;
  ASSERT_EQ(Exchange(Request(4508, &req, h, 60), 10000).size(), 1u);
  std::unique_ptr<AsnType> multi(relaywick_msg::FindCommand(2158)->req());
  ASSERT_EQ(Exchange(Request(2158, multi.get(), h, 60), 10000).size(), 1u);
  const std::string logs = Dir().Path() + "/var/log";
  auto logged = [&](const std::regex& line) {
    // With an error code the iterator's constructor yields an empty range instead of throwing when
    // the log directory does not exist yet.
    std::error_code ec;
    for (const auto& f : std::filesystem::recursive_directory_iterator(logs, ec))
      if (f.is_regular_file() && std::regex_search(tolva_test::ReadFile(f.path().string()), line)) return true;
    return false;
  };
  for (const char* handler : {"OnMsgDispatchHandle", "OnMultiPkgMsgDispatchHandle"}) {
    SCOPED_TRACE(handler);
    const std::string code = std::string(handler) == "OnMsgDispatchHandle" ? "4508" : "2158";
    // Both requests have T 60, and both lines must show 58: for the multi-package command the log
    // gives t itself, not the 3 x 58 = 174 that it waits for a package.
    const std::regex line(std::string(handler) + ": forward msg: CMD=" + code +
                          ",SPID=[0-9]+,RPID=9301,RM=7,timeout=58");
    // The log may be written after the answer has arrived, so the search is repeated for up to 10
    // s.
    EXPECT_TRUE(tolva_test::WaitFor([&] { return logged(line); }, 10000));
  }
}

TEST(RelaywickForward, CommandsWithoutResponseAreSentAndForgotten) {
  const uint16_t h = SqliteDispatcher();
  ASSERT_NE(h, 0);
  AsnOtherToSvrFaultRptReqList reports;
  reports.Append()->rootAlarm->strFdn = "NE=7";
  AsnSendMsgToTrapDllReq trap;
  trap.strDllName = "trapdll";
  for (auto [code, body] : std::vector<std::pair<uint32_t, AsnType*>>{{4534, &reports}, {2270, &trap}}) {
    SCOPED_TRACE(code);
    const size_t from = PeerLineCount();
    // No answer is expected, so this uses up its whole 1.5 s. The line at relaypeer proves that
    // the request was still forwarded, with 10 - 2 = 8 as its time-out.
    auto answers = Exchange(Request(code, body, h, 10), 1500);
    EXPECT_TRUE(answers.empty());
    auto lines = PeerLines(from, 1, 5000);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Field(lines[0], "code"), std::to_string(code));
    EXPECT_EQ(Field(lines[0], "timeout"), "8");
    EXPECT_EQ(Field(lines[0], "task"), "0");
  }
}

// The transport of this system treats a message of kind 7 as an answer, so
// the kind-7 rule is driven by calling the handler with such a message.
TEST(RelaywickForward, KindSevenCarriesTheLowByteOfRectaskid) {
  ASSERT_NE(SqliteDispatcher(), 0);
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  // The task made below needs a task manager of this process. Number 3 is created by the first run
  // and found again if the test is repeated.
  if (app->FindTaskMgrByID(3) == nullptr) app->TMInsertTaskMgr(new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 3, 1), false);
  AsnOtherToSvrFaultRptReqList reports;
  for (auto [kind, task] : std::vector<std::pair<uint8_t, std::string>>{{7, "52"}, {1, "0"}, {6, "0"}}) {
    SCOPED_TRACE(static_cast<int>(kind));
    // This message is not sent to a dispatcher: it only becomes the task's current message, from
    // which the handler takes the header. The handler then forwards from this process straight to
    // relaypeer.
    CmdMSG* m = Request(4534, &reports, 1, 20);
    m->m_ucKind = kind;
    // The low byte of 0x1234 is 0x34, which is 52. Kind 7 must deliver that number, while kinds 1
    // and 6 must deliver 0 from the same header.
    m->m_usSrcTaskId = 0x1234;
    ZetoGnlTask t(app->FindTaskMgrByID(3), "kind");
    t.SetCurrMsg(m);
    const size_t from = PeerLineCount();
    rw::OnMsgDispatchHandle(&reports, nullptr, &t);
    // The task outlives the message by a few lines, so it must let go of the pointer before the
    // message is deleted.
    t.SetCurrMsg(nullptr);
    delete m;
    auto lines = PeerLines(from, 1, 5000);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Field(lines[0], "task"), task);
    EXPECT_EQ(Field(lines[0], "timeout"), "18");
  }
}

namespace {

// The three lists run in parallel: the same index in each belongs to the same answer package.
struct Packages {
  std::vector<long> frames;  // frame numbers as the requester got them
  std::vector<bool> more;
  std::vector<long> totals;
};

// Sends a default request of the code and notes the frame fields and the more-flag of each
// package. The two codes answer with different types whose fields have different names, so a
// further multi-package code needs its own branch. Every package must have error code 0 in its
// header.
Packages AskMulti(uint32_t code, uint16_t h, uint16_t T, int waitMs) {
  Packages p;
  std::unique_ptr<AsnType> req(relaywick_msg::FindCommand(code)->req());
  for (auto& a : Exchange(Request(code, req.get(), h, T), waitMs)) {
    EXPECT_EQ(a->m_ulErrorCode, 0u);
    if (code == 2158) {
      AsnSvrToOtherQryResp r;
      EXPECT_TRUE(Decode(*a, r));
      p.frames.push_back(static_cast<long>(r.ulFrameNo));
      p.totals.push_back(static_cast<long>(r.ulFrameTotal));
    } else {
      AsnOtherToSvrQryAlmOptionalRsp r;
      EXPECT_TRUE(Decode(*a, r));
      p.frames.push_back(static_cast<long>(r.ucCurFrame));
      p.totals.push_back(static_cast<long>(r.ucTotolFrame));
    }
    p.more.push_back((a->m_ucFlags & ZETO_MSGFLAG_MORE) != 0);
  }
  return p;
}

}  // namespace

TEST(RelaywickForward, MultiPackageAnswersAreRelayedPackageByPackage) {
  const uint16_t h = SqliteDispatcher();
  ASSERT_NE(h, 0);
  for (uint32_t code : {2158u, 4526u}) {
    SCOPED_TRACE(code);
    const std::string c = std::to_string(code);
    WriteScript("{\"" + c + "\": {\"mode\": \"packages\", \"packages\": 3}}");
    size_t from = PeerLineCount();
    Packages p = AskMulti(code, h, 5, 20000);
    // The frames must arrive in order, and only the last may lack the more-flag, since that is
    // where Exchange stops collecting.
    EXPECT_EQ(p.frames, (std::vector<long>{1, 2, 3}));
    EXPECT_EQ(p.more, (std::vector<bool>{true, true, false}));
    auto lines = PeerLines(from, 1, 5000);
    ASSERT_EQ(lines.size(), 1u);
    // T 5 gives t 3, and a relay allows three times that for a package.
    EXPECT_EQ(Field(lines[0], "timeout"), "9");  // 3 x t

    WriteScript("{\"" + c + "\": {\"mode\": \"packages\", \"packages\": 1}}");
    p = AskMulti(code, h, 5, 20000);
    EXPECT_EQ(p.frames, (std::vector<long>{1}));
    EXPECT_EQ(p.more, (std::vector<bool>{false}));

    // An error in package 2 of 3: package 1 was relayed, the final answer
    // holds no package of its own.
    WriteScript("{\"" + c + "\": {\"mode\": \"packages\", \"packages\": 3, \"errorAt\": 2, \"errorCode\": 77}}");
    p = AskMulti(code, h, 5, 20000);
    // The final answer decodes to frame 0 of 0, the values of an empty response, and lacks the
    // more-flag, so the requester does not go on waiting. The 77 does not show in the header,
    // where AskMulti expects 0.
    EXPECT_EQ(p.frames, (std::vector<long>{1, 0}));
    EXPECT_EQ(p.totals, (std::vector<long>{3, 0}));
    EXPECT_EQ(p.more, (std::vector<bool>{true, false}));
  }
}

TEST(RelaywickForward, SilentTargetsEndWithATimeOutAndFreeTheWorker) {
  const uint16_t h = SqliteDispatcher();
  ASSERT_NE(h, 0);
  // The delays lie beyond the dispatcher's waits: 4508 with T 5 is given up after 3 s and answered
  // after 6 s, and 2158 with T 3 is given up after 3 x 3 = 9 s and answered after 14 s.
  WriteScript(R"({"4508": {"mode": "late", "delayMs": 6000, "marker": 5},
                  "2158": {"mode": "late", "delayMs": 14000, "packages": 1, "marker": 5},
                  "4509": {"mode": "garbage"}, "4653": {"marker": 9}})");
  AsnNBShieldAlmsReq shield;
  auto started = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<CmdMSG>> silent, multi;
  // The requester waits 15 s here and 20 s in the other thread, longer than the dispatcher does,
  // so what it sees is the dispatcher's time-out and not its own.
  std::thread a([&] { silent = Exchange(Request(4508, &shield, h, 5), 15000); });
  std::thread b([&] {
    AsnOtherToSvrQryAlmEventReq q;
    multi = Exchange(Request(2158, &q, h, 3), 20000);
  });
  // Meanwhile the dispatcher serves others.
  AsnNBGetAlmsConReq con;
  for (int i = 0; i < 3; ++i) {
    auto other = Exchange(Request(4653, &con, h, 10), 10000);
    ASSERT_EQ(other.size(), 1u);
    AsnRespResult r;
    ASSERT_TRUE(Decode(*other[0], r));
    EXPECT_EQ(static_cast<long long>(r.iErrorCode), 9);
  }
  // 3 s is the shorter of the two waits, so all three exchanges were finished while both silent
  // requests were still pending.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  a.join();
  b.join();
  // Nothing within the wait: the time-out, and nothing of the late answer.
  for (const auto* answers : {&silent, &multi}) {
    ASSERT_EQ(answers->size(), 1u);
    // The time-out comes in the header with an empty body, so there is nothing to decode.
    EXPECT_EQ((*answers)[0]->m_ulErrorCode, static_cast<uint32_t>(ZETO_ERR_TIMEOUT));
    EXPECT_EQ((*answers)[0]->BodyLen(), 0u);
  }
  AsnRespResult r;

  // An answer that does not decode: the defaults, not the part that did.
  auto g = Exchange(Request(4509, &shield, h, 5), 10000);
  ASSERT_EQ(g.size(), 1u);
  ASSERT_TRUE(Decode(*g[0], r));
  // The request itself succeeds, and the body is a freshly made response whose error code is 0.
  EXPECT_EQ(static_cast<long long>(r.iErrorCode), 0);
}

TEST(RelaywickForward, BadInputGetsTheFrameworksErrorAndOthersAreServed) {
  const uint16_t h = SqliteDispatcher();
  ASSERT_NE(h, 0);
  WriteScript(R"({"4653": {"marker": 9}})");
  AsnNBGetAlmsConReq con;
  std::string whole;
  // A valid body, used cut short for the truncated case and whole for the unknown codes, so that
  // there only the code is wrong.
  AsnEncode(con, whole);
  struct Bad {
    const char* name;
    uint32_t code;
    std::string body;
    uint32_t err;
  };
  // The lengths are given explicitly because a string built from a plain literal ends at its first
  // zero byte, which would shorten the list case to one byte.
  for (const Bad& b :
       std::vector<Bad>{{"does not decode", 4653, std::string("\x04\x02zz", 4), ZETO_ERR_DECODE},
                        {"truncated", 4653, whole.substr(0, whole.size() - 3), ZETO_ERR_DECODE},
                        {"bare list with a wrong tag", 2255, std::string("\x31\x00", 2), ZETO_ERR_DECODE},
                        {"unknown code", 1174, whole, ZETO_ERR_UNKNOWN_CMD},
                        {"unknown code", 4659, whole, ZETO_ERR_UNKNOWN_CMD}}) {
    SCOPED_TRACE(b.name);
    const size_t from = PeerLineCount();
    auto answers = Exchange(RawRequest(b.code, b.body, h, 10), 10000);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]->m_ulErrorCode, b.err);
    // Waits 300 ms for a line that must not come; the decoding error has to be found before
    // anything is passed on.
    EXPECT_TRUE(PeerLines(from, 1, 300).empty());  // nothing forwarded
    // A good request after each bad one shows that the dispatcher still serves.
    auto ok = Exchange(Request(4653, &con, h, 10), 10000);
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_EQ(ok[0]->m_ulErrorCode, 0u);
  }
  // An empty bare list is a valid request and is relayed.
  AsnAppToFaultRegistTrapList empty;
  auto answers = Exchange(Request(2255, &empty, h, 10), 10000);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0]->m_ulErrorCode, 0u);
}

// ---- security questions, users made by tolva-token, both back ends ----

class RelaywickSecurity : public ::testing::TestWithParam<std::string> {
 protected:
  // The first test of a back end starts its dispatcher; the later ones get the same handle from
  // the cache. The user directory therefore lives on from test to test, which is why each test
  // adds users with names and ids of its own.
  void SetUp() override {
    std::string skip;
    m_h = Dispatcher(GetParam(), skip);
    if (m_h == 0 && tolva_test::ServiceMissing(skip)) return;
  }
  // A failed assertion ends this helper and marks the test as failed, but the calling test runs
  // on.
  void Tool(const std::vector<std::string>& args) {
    std::string out;
    ASSERT_EQ(Token(GetParam(), args, out), 0) << out;
  }
  std::string Issue(const std::string& user) {
    std::string out;
    EXPECT_EQ(Token(GetParam(), {"issue", user}, out), 0) << out;
    // The token is the first line of the output; without a line end the whole output is taken.
    return out.substr(0, out.find('\n'));
  }
  // Without a token the request goes as this process's own: a server process
  // of the install (it shares the dispatcher's key file).
  template <class Rsp>
  void Ask(uint32_t code, const AsnType& req, Rsp& rsp, const std::string& token = "") {
    auto answers = Exchange(Request(code, &req, m_h, 10, token), 15000);
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_EQ(answers[0]->m_ulErrorCode, 0u);
    ASSERT_TRUE(Decode(*answers[0], rsp));
  }
  // The error code of the one answer (-1 when not exactly one came).
  long long AskError(uint32_t code, const AsnType& req, const std::string& token) {
    auto answers = Exchange(Request(code, &req, m_h, 10, token), 15000);
    return answers.size() == 1 ? static_cast<long long>(answers[0]->m_ulErrorCode) : -1;
  }
  uint16_t m_h = 0;
};

TEST_P(RelaywickSecurity, UserIdsByName) {
  Tool({"add-user", "second159", "--id", "1590"});
  AsnGetUserIDByNameReq req;
  // Only second159 exists. The unknown names are left out of the answer without making it fail:
  // the result stays 0 and one user comes back.
  for (const char* n : {"first159", "second159", "third159"}) *req.strUserNameList.Append() = n;
  AsnGetUserIDByNameRsp rsp;
  Ask(1159, req, rsp);
  EXPECT_EQ(static_cast<long long>(rsp.result), 0);
  ASSERT_EQ(rsp.userList.Count(), 1u);
  const SMUser* u = static_cast<SMUser*>(rsp.userList.FirstNode()->data);
  EXPECT_EQ(static_cast<long long>(u->userID), 1590);
  EXPECT_EQ(u->strUserName.str(), "second159");

  AsnGetUserIDByNameReq empty;
  AsnGetUserIDByNameRsp none;
  Ask(1159, empty, none);
  // A request without names is the case that gives an error result, and it comes in the body: Ask
  // has already required error code 0 in the header.
  EXPECT_EQ(static_cast<long long>(none.result), 97);
  EXPECT_EQ(none.userList.Count(), 0u);
}

TEST_P(RelaywickSecurity, EachRightCheckInRequestOrder) {
  Tool({"add-user", "rights1030", "--id", "1030"});
  // The grant has -1 where the requests name object 3, and the check still gives 1, so the right
  // is not bound to one object.
  Tool({"grant", "1030", "201", "5", "-1", "100"});
  AsnSMRightCheckReq req;
  auto add = [&](long long otid, long long cmd) {
    AsnSMRightInfo* r = req.rightList.Append();
    r->userid = 1030;
    r->otid = otid;
    r->ostid = 5;
    r->oid = 3;
    r->cmdid = cmd;
  };
  add(201, 100);
  add(201, 101);
  add(256 + 201, 100);  // passed on with its low 8 bits: 201
  ASNULList rsp;
  Ask(1030, req, rsp);
  std::vector<long long> got;
  for (AsnListNode* n = rsp.FirstNode(); n != nullptr; n = n->next) got.push_back(*static_cast<AsnInt*>(n->data));
  // One answer per question, in the order asked: granted, not granted for command 101, and granted
  // again for type 457, whose low byte is 201.
  EXPECT_EQ(got, (std::vector<long long>{1, 0, 1}));

  // The rights of other users are for server processes only: a client's
  // request (a valid user token, even of the user asked about) is answered
  // with the empty list.
  ASNULList refused;
  // Compared with the request above only the token is new, so the empty list comes from who asks,
  // not from what is asked.
  Ask(1030, req, refused, Issue("rights1030"));
  EXPECT_EQ(refused.Count(), 0u);
}

TEST_P(RelaywickSecurity, ManagedDevicesOfTheFirstUser) {
  Tool({"add-user", "devs7", "--id", "7"});
  Tool({"add-user", "devs9", "--id", "9"});
  for (const char* ne : {"70", "71"}) Tool({"add-device", "7", ne});
  Tool({"add-device", "9", "90"});
  AsnTopoIfRefreshDevSnmpParaReq req;
  *req.Append() = 7;
  *req.Append() = 9;
  AsnTopoIfRefreshDevSnmpParaReq rsp;
  Ask(1028, req, rsp);
  std::vector<long long> got;
  for (AsnListNode* n = rsp.FirstNode(); n != nullptr; n = n->next) got.push_back(*static_cast<AsnInt*>(n->data));
  // Users 7 and 9 are both in the request, but only the devices of the first come back; device 90
  // of user 9 must be missing.
  EXPECT_EQ(got, (std::vector<long long>{70, 71}));
  AsnTopoIfRefreshDevSnmpParaReq empty, none;
  Ask(1028, empty, none);  // user 0: no such user, nothing managed
  EXPECT_EQ(none.Count(), 0u);
}

TEST_P(RelaywickSecurity, AccessOfATokensHolder) {
  Tool({"add-user", "access1163", "--id", "1163"});
  Tool({"grant", "1163", "201", "5", "-1", "100"});
  const std::string token = Issue("access1163");
  AsnZetoRightCheckRsp rsp;
  // The token whose rights are checked is in the body. The message itself carries none, so the
  // question is asked as a server process.
  Ask(1163, relaywick_test::RightCheck(token, {100, 101}), rsp);
  EXPECT_EQ(static_cast<long long>(rsp.result), 0);
  EXPECT_EQ(relaywick_test::CheckedRights(rsp), (std::vector<long long>{1, 0}));

  // The list is filled here, so the refusal can only come from the empty token; no right is
  // answered.
  AsnZetoRightCheckReq noToken;
  noToken.rightList = new AsnZetoRightCheckReqSeqOf();
  noToken.rightList->Append()->otid = 201;
  AsnZetoRightCheckRsp refused;
  Ask(1163, noToken, refused);
  EXPECT_EQ(static_cast<long long>(refused.result), 0x048FF000);
  EXPECT_EQ(refused.rightList.Count(), 0u);

  // Here the list is absent, while the next request has one without entries. Both must give result
  // 0 and no answers, so the handler has to cope with a list that was never set.
  AsnZetoRightCheckReq noList;
  noList.token = token;
  AsnZetoRightCheckRsp defaults;
  Ask(1163, noList, defaults);
  EXPECT_EQ(static_cast<long long>(defaults.result), 0);
  EXPECT_EQ(defaults.rightList.Count(), 0u);

  AsnZetoRightCheckReq emptyList;
  emptyList.token = token;
  emptyList.rightList = new AsnZetoRightCheckReqSeqOf();
  AsnZetoRightCheckRsp valid;
  Ask(1163, emptyList, valid);
  EXPECT_EQ(static_cast<long long>(valid.result), 0);
  EXPECT_EQ(valid.rightList.Count(), 0u);
}

TEST_P(RelaywickSecurity, AdministratorMembership) {
  Tool({"add-user", "admin1170", "--id", "1170"});
  Tool({"add-user", "plain1171", "--id", "1171"});
  Tool({"add-admin", "admin1170"});
  struct Case {
    std::string token;
    long long result;
  };
  // 0 means a member and 1 not a member, which also covers a text that is no token. An empty token
  // and one starting with a zero byte get the separate error code. The length 4 keeps that zero
  // byte and the letters after it in the string.
  for (const Case& c : std::vector<Case>{{Issue("admin1170"), 0},
                                         {Issue("plain1171"), 1},
                                         {"", 0x048FF000},
                                         {std::string("\0abc", 4), 0x048FF000},
                                         {"ZT1:not:a:token", 1}}) {
    AsnInAdminsReq req;
    req.strToken = c.token;
    SMResultRsp rsp;
    Ask(1170, req, rsp);
    EXPECT_EQ(static_cast<long long>(rsp.result), c.result);
    EXPECT_TRUE(rsp.message.empty());
  }
  // The holder of an expired token of this install is still the user it
  // names: an administrator's gives 0.
  std::string out;
  // Token is called directly because Issue passes no lifetime.
  ASSERT_EQ(Token(GetParam(), {"issue", "admin1170", "--ttl", "1"}, out), 0) << out;
  const std::string expired = out.substr(0, out.find('\n'));
  // Looks every 10 ms for at most 3 s, which leaves room for the lifetime of 1 s to run out.
  for (int i = 0; i < 300 && !ZETOsm::StandSecurityToken(expired).isExpired(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Expired and invalid are different states: the token must still be valid here, or the 0 below
  // would not show what an expired one gives.
  ASSERT_TRUE(ZETOsm::StandSecurityToken(expired).isValid());
  ASSERT_TRUE(ZETOsm::StandSecurityToken(expired).isExpired());
  AsnInAdminsReq req;
  req.strToken = expired;
  SMResultRsp rsp;
  Ask(1170, req, rsp);
  EXPECT_EQ(static_cast<long long>(rsp.result), 0);
}

// A client's command that the dispatcher forwards reaches the serving process
// with the client's token: the serving process checks the client's right
// (host checks against the user directory), answers the user it read from
// the token, and its refusal comes back to the client unchanged. A server
// process's command (no user token) is served.
TEST_P(RelaywickSecurity, ForwardedCommandsAreCheckedAsTheClientWhereTheyAreServed) {
  std::string skip;
  const uint16_t peer = CheckingPeer(GetParam(), skip);
  ASSERT_NE(peer, 0) << skip;
  const std::string otid = std::to_string(kCheckedOtid), ostid = std::to_string(kCheckedOstid);
  Tool({"add-user", "shield4508", "--id", "4508"});
  Tool({"grant", "4508", otid, ostid, "-1", std::to_string(kCheckedCmd)});
  // A user with a right of the same object, but for another command.
  Tool({"add-user", "shield4509", "--id", "4509"});
  Tool({"grant", "4509", otid, ostid, "-1", "4509"});
  AsnNBShieldAlmsReq req;
  req.aResDN = "NE=1";
  req.lUserID = 12;
  auto ask = [&](const std::string& token) {
    CmdMSG* m = Request(kCheckedCmd, &req, m_h, 10, token);
    // Replaces relaypeer as the final target. The message still goes to the dispatcher's handle,
    // and task manager 7 fits because the checking process serves on the same number.
    m->SetFinalProcBE(peer);
    return Exchange(m, 15000);
  };
  struct Row {
    const char* who;
    std::string token;
    uint32_t error;
    long long user;    // the answer's user id (when served)
    std::string line;  // what the serving process recorded
  };
  // The second user's right differs from the first's only in the command number, so the refusal
  // shows that the command is part of the check.
  const std::vector<Row> rows = {
      {"a user with the right", Issue("shield4508"), 0, 4508, "user=4508 result=0"},
      {"a user without it", Issue("shield4509"), ZETO_ERR_CALLER_REFUSED, 0, "user=4509 result=42005079"},
      {"a server process", "", 0, 0, "user=0 result=0"}};
  // Wanting 0 lines makes this a single read without a wait. The log is kept for the life of the
  // checking process, so its lines are counted from here.
  size_t seen = CheckingPeerLines(GetParam(), 0, 0).size();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.who);
    auto answers = ask(r.token);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]->m_ulErrorCode, r.error);
    if (r.error == 0) {
      AsnRespResult rsp;
      ASSERT_TRUE(Decode(*answers[0], rsp));
      EXPECT_EQ(static_cast<long long>(rsp.iErrorCode), r.user);
    } else {
      // A refusal is only the error code in the header, without a body.
      EXPECT_EQ(answers[0]->BodyLen(), 0u);
    }
    // The check was the serving process's: it saw the client's token.
    const std::vector<std::string> lines = CheckingPeerLines(GetParam(), seen + 1, 5000);
    // Exactly one new line per request: neither a check that was left out nor a request served
    // twice would pass.
    ASSERT_EQ(lines.size(), seen + 1);
    EXPECT_EQ(lines.back(), r.line);
    seen = lines.size();
  }
}

// Runs every security test once per back end. The back end's name becomes the end of the test's
// name, where googletest allows only letters, digits and underscores, so a new value must keep to
// these.
INSTANTIATE_TEST_SUITE_P(Backends, RelaywickSecurity, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });
