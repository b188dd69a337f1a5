// The windowed query's messages to a client process over a private NATS
// server, on both back ends: load progress (12639), row-change notices
// (12637) and the answers to window commands (12636). This process is the
// client (process 3003) and runs the engine's task manager too.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "DbParamTest.h"
#include "QuestorTestEnv.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoSecurityToken.h"
#include "ZetoTask.h"
#include "ZetoTaskMgr.h"
#include "kld_frame_questor_175_mgr.h"
#include "kld_frame_questor_175_query.h"
#include "kld_frame_questor_task.h"
#include "questorutils.h"

using namespace Questor;

namespace {

// Process and handle of both ends: the test sends to itself, so answers and notices come back into
// this same process.
constexpr uint16_t kSelf = 3003;
constexpr uint16_t kHandle = 7;

bool WaitFor(const std::function<bool()>& pred, int ms) { return tolva_test::WaitFor(pred, ms, 5); }

std::mutex g_mutex;
std::vector<std::pair<uint32_t, std::string>> g_got;  // command, body

// Records what it receives in the global g_got, because the frame makes these tasks through
// KeepMgr and the tests hold no pointer to them.
class Keep : public ZetoTask {
 public:
  explicit Keep(ZetoTaskMgr* m) : ZetoTask(m, "keep") {}
  int ZetoTaskCmdRecv(CmdMSG* msg) override {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_got.emplace_back(msg->m_ulCmdCode, std::string(reinterpret_cast<const char*>(msg->Body()), msg->BodyLen()));
    return 0;
  }
};

class KeepMgr : public ZetoTaskMgr {
 public:
  KeepMgr() : ZetoTaskMgr(ZetoAppMgr::Instance(), ZetoGetThrMgr(), 0, 1) {}
  ZetoTask* ZetoCreateTask(CmdMSG* msg) override { return msg != nullptr ? new Keep(this) : nullptr; }
};

// Returns a copy in order of arrival, so tests can compare whole sequences while further messages
// come in.
std::vector<std::string> Got(uint32_t cmd) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<std::string> out;
  for (const auto& g : g_got)
    if (g.first == cmd) out.push_back(g.second);
  return out;
}

void ClearGot() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_got.clear();
}

qtest::CentreStandIn g_centre;

// Registered with gtest by g_env during static initialisation, so SetUp runs before the first test
// and gtest deletes the object.
class ClientEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    g_centre.Join(kSelf, kHandle, new KeepMgr());
    // A fatal failure inside Join returns from Join alone; without this check SetUp would go on
    // with a half-built environment.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(InitQuestorMgr(ZetoAppMgr::Instance(), "conf/query"));
    g_centre.StartCentre();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // Binds the message handler now, so that a failure to bind stops the run at set-up and not in
    // the middle of a test.
    ASSERT_NE(nullptr, getMessageHandler());
  }
  void TearDown() override { g_centre.Stop(); }
};

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new ClientEnv());

// Windows in these tests differ in the control number alone; process, handle and desk are fixed.
KLDQueryClientHandle Handle(uint32_t control) {
  KLDQueryClientHandle h;
  h.iProcID = kSelf;
  h.iProcHandle = kHandle;
  h.iDeskID = 0;
  h.iControlHandle = control;
  return h;
}

// Names PortID as the id column, so the queries given to it select PortID.
_KLDQueryCondition Condition(const std::string& sql) {
  _KLDQueryCondition c;
  c.strResType = "PORT";
  c.strQuerySQL = sql;
  KLDIDParaDesp d;
  d.iID = 1;
  d.strName = "PortID";
  d.iType = 0;
  c.lstIDParas.push_back(d);
  return c;
}

_KLDQueryBasicParas Paras(int start, int rows, uint32_t control) {
  _KLDQueryBasicParas p;
  p.iStartRow = start;
  p.iRowCount = rows;
  p.oQueryClientHandle = Handle(control);
  return p;
}

// The database deployment with this test's NATS server added.
std::string MergedDeploy(const std::string& dbDeploy) {
  // The NATS entry goes in right after the first brace and is followed by a comma, so the
  // deployment needs at least one entry of its own.
  std::string db = tolva_test::ReadFile(dbDeploy);
  size_t brace = db.find('{');
  std::string merged =
      db.substr(0, brace + 1) + " \"nats\": { \"url\": \"" + g_centre.Nats().Url() + "\" }," + db.substr(brace + 1);
  // The hash of the source path gives each back end's deployment its own file in the shared
  // directory.
  std::string path = g_centre.Dir().File("merged-" + std::to_string(std::hash<std::string>()(dbDeploy)) + ".json");
  tolva_test::WriteFile(path, merged);
  return path;
}

class ClientMsgTest : public tolva_test::DbParamTest {
 protected:
  std::string Deployment(const tolva_test::DbBackend& b) override { return MergedDeploy(b.DeployFile()); }
  void SetUp() override {
    DbParamTest::SetUp();
    if (!Ready()) return;
    // Messages outlive a test in g_got, so what the previous one received is dropped.
    ClearGot();
  }
  void MakePorts(int n) {
    ASSERT_EQ(0, KLDExecWriteSQL("drop table if exists MCDB..tQcPort"));
    ASSERT_EQ(0, KLDExecWriteSQL("create table MCDB..tQcPort (PortID int primary key, Name varchar(64), Kind int)"));
    // Rows go in by batches of up to 1000 per statement: 25000 rows take 25 statements and 30 take
    // one, since the inner loop also stops at n.
    for (int first = 1; first <= n; first += 1000) {
      std::string rows;
      for (int i = first; i < first + 1000 && i <= n; ++i)
        rows += (i > first ? ", (" : "(") + std::to_string(i) + ", 'p" + std::to_string(i) + "', " +
                std::to_string(i % 3) + ")";
      ASSERT_EQ(0, KLDExecWriteSQL("insert into MCDB..tQcPort values " + rows));
    }
  }
};

std::vector<std::pair<int, int>> Progress(const std::vector<std::string>& bodies) {
  std::vector<std::pair<int, int>> out;
  for (const auto& b : bodies) {
    AsnKLDQuerySlipTableProgress p;
    // A body that does not decode is left out, so it shows up as a shorter list in the comparison.
    if (AsnDecode(p, b) == 0) continue;
    out.emplace_back(static_cast<int>(static_cast<long long>(p.iProgress)),
                     static_cast<int>(static_cast<long long>(p.iErrorCode)));
  }
  return out;
}

struct Change {
  int row, type;
  std::string extra;
  bool operator==(const Change& o) const { return row == o.row && type == o.type && extra == o.extra; }
};

// Leaves control untouched when the body does not decode; the caller starts it at 0 and so sees a
// mismatch.
std::vector<Change> Changes(const std::string& body, uint32_t& control) {
  AsnKLDResChangeNotify n;
  std::vector<Change> out;
  if (AsnDecode(n, body) == 0) return out;
  control = static_cast<uint32_t>(static_cast<long long>(n.iControlHandle));
  for (const auto& d : n.oResChangeList)
    out.push_back({static_cast<int>(static_cast<long long>(d.iRow)),
                   static_cast<int>(static_cast<long long>(d.iChangeType)),
                   std::string(d.strExtraInfo.c_str(), d.strExtraInfo.Len())});
  return out;
}

}  // namespace

// Loading 25000 rows reports at 10000 and 20000 and once more at the end, while 2500 rows give the
// final report alone.
TEST_P(ClientMsgTest, LoadProgressReachesTheClient) {
  MakePorts(25000);
  auto* mgr = CKLD175QuestorMgr::GetInstance();
  Plinth::CKLDTableObject out;
  AsnKLDUnifyQueryRet ret;
  int flag = 0;
  ASSERT_EQ(0, mgr->DoQuery(Condition("select PortID from MCDB..tQcPort order by PortID"), Paras(-1, 20, 1), out, ret,
                            KLD_INDEX_INT, flag));
  EXPECT_EQ(25000, static_cast<int>(ret.iTotalCount));
  ASSERT_TRUE(WaitFor([] { return Got(kCmdLoadProgress).size() >= 3; }, 10000));
  EXPECT_EQ((std::vector<std::pair<int, int>>{{10000, kLoadRunning}, {20000, kLoadRunning}, {25000, kLoadEnded}}),
            Progress(Got(kCmdLoadProgress)));

  ClearGot();
  ASSERT_EQ(0, KLDExecWriteSQL("delete from MCDB..tQcPort where PortID > 2500"));
  ASSERT_EQ(0, mgr->DoQuery(Condition("select PortID from MCDB..tQcPort order by PortID"), Paras(-1, 20, 1), out, ret,
                            KLD_INDEX_INT, flag));
  ASSERT_TRUE(WaitFor([] { return !Got(kCmdLoadProgress).empty(); }, 10000));
  // The wait above ends with the first message, so the pause gives a surplus one time to arrive
  // before the exact comparison.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ((std::vector<std::pair<int, int>>{{2500, kLoadEnded}}), Progress(Got(kCmdLoadProgress)));
  // Later tests get the same manager from GetInstance, so the window is taken off it here.
  mgr->UnRegisterClient(kSelf, kHandle, 0, 1);
}

TEST_P(ClientMsgTest, RowChangesReachTheClientWindow) {
  MakePorts(30);
  auto* mgr = CKLD175QuestorMgr::GetInstance();
  Plinth::CKLDTableObject out;
  AsnKLDUnifyQueryRet ret;
  int flag = 0;
  ASSERT_EQ(0, mgr->DoQuery(Condition("select PortID, Name from MCDB..tQcPort order by PortID"), Paras(-1, 10, 5), out,
                            ret, KLD_INDEX_INT, flag));
  ASSERT_EQ(0, KLDExecWriteSQL("insert into MCDB..tQcPort values (31, 'p31', 1)"));
  ClearGot();
  // Rows of every kind, sent between processes as a memory-table notice and
  // applied by the engine's data-update task.
  Plinth::CKLDTableObject change(std::vector<std::string>{"PortID", "iResult", "strChangeFields"});
  // Pairs of PortID and change: 2 adds, 0 deletes, 1 updates. Before them, PortID 1 to 30 stand at
  // rows 0 to 29.
  int rows[][2] = {{31, 2}, {4, 0}, {6, 1}, {25, 1}};
  for (auto& r : rows) {
    change.AddRow(1);
    int i = change.GetRowCount() - 1;
    change.SetCellValue(0, i, TEValue(r[0]));
    change.SetCellValue(1, i, TEValue(r[1]));
    change.SetCellValue(2, i, TEValue(std::string("Name")));
  }
  CKLDUnifyQueryDBCtrl::DataChangeNotify(change, "PORT", true);
  // Four changes give three notices, as PortID 6 lies outside the window; the pause then lets an
  // unwanted fourth one show up.
  ASSERT_TRUE(WaitFor([] { return Got(kCmdResChangeNotify).size() >= 3; }, 10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto bodies = Got(kCmdResChangeNotify);
  ASSERT_EQ(3u, bodies.size());
  std::vector<std::vector<Change>> got;
  for (const auto& b : bodies) {
    uint32_t control = 0;
    got.push_back(Changes(b, control));
    EXPECT_EQ(5u, control);
  }
  // Add (appended as row 30; the window of 10 rows moves to 21..30),
  // delete (PortID 4 stood at 3), update inside the window (PortID 25, now
  // at 23; PortID 6 lies outside it).
  EXPECT_EQ((std::vector<Change>{{30, 2, "Name"}}), got[0]);
  EXPECT_EQ((std::vector<Change>{{3, 0, ""}}), got[1]);
  // PortID 25 stood at row 24 and moved up to 23 when PortID 4 was deleted.
  EXPECT_EQ((std::vector<Change>{{23, 1, "Name"}}), got[2]);
  mgr->UnRegisterClient(kSelf, kHandle, 0, 5);
}

namespace {

// A window command to the engine's task manager, sent and waited for as a
// client does, with a message token. The answer's (command, iRegResult), or
// (-1, -1) when none came; `srcTask`: the task that sent the answer.
std::pair<int, int> WindowCommand(int cmd, uint32_t control, int user, const std::string& session,
                                  const std::string& token, uint16_t* srcTask = nullptr) {
  // The negative pairs tell where a failure lies: -1 for no usable answer, -2 for encoding, -3 for
  // setting the token, -4 for an answer with another process start time.
  AsnKLDWindowHandleReq req;
  req.iCmdType = cmd;
  // The request leaves the process at 0, yet the test expects the window under process 3003 and
  // handle 7, so these do not come from the request body.
  req.oQueryClientHandle->iProcID = 0;
  req.oQueryClientHandle->iControlHandle = static_cast<long long>(control);
  req.iTableType = 0;
  req.iUserID = user;
  req.strSessionID.Set(session);
  std::string bytes;
  if (AsnEncode(req, bytes, 100000) == 0) return {-2, -2};
  CmdMSG* msg = new (bytes.size() + ZETO_MSG_HEAD_LEN) ZetoCmdMSG();
  // Two bytes more than the body, as in SendAsynMsg.
  msg->m_ulDataLen = static_cast<uint32_t>(bytes.size()) + 2;
  msg->m_ulCmdCode = kCmdWindowHandle;
  std::memcpy(msg->Body(), bytes.data(), bytes.size());
  msg->m_ucMsgClass = ZETO_MSG_CLASS;
  msg->m_usDstProcId = kSelf;
  msg->m_usDstHandle = kHandle;
  msg->m_ucDstTmId = 231;
  msg->m_usSrcProcId = kSelf;
  msg->m_usSrcHandle = kHandle;
  msg->m_ucSrcTmId = 0;
  if (!token.empty() && ZetoMsgSetToken(msg, token) != 0) return {-3, -3};
  CmdMSG* answer = nullptr;
  ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(msg, answer, 2);
  std::pair<int, int> out{-1, -1};
  AsnKLDWindowHandleRsp r;
  // A wait that runs out can also leave an answer object, so the command and the decoding are
  // checked as well as the pointer.
  if (answer != nullptr && answer->m_ulCmdCode == kCmdWindowHandle &&
      AsnDecode(r, reinterpret_cast<const char*>(answer->Body()), static_cast<long>(answer->BodyLen())) != 0) {
    out = {static_cast<int>(static_cast<long long>(r.iCmdType)),
           static_cast<int>(static_cast<long long>(r.iRegResult))};
    if (static_cast<int>(static_cast<long long>(r.iProcHandle)) != ProcessStartTime()) out = {-4, -4};
    if (srcTask != nullptr) *srcTask = answer->m_usSrcTaskId;
  }
  delete answer;
  return out;
}

}  // namespace

TEST_P(ClientMsgTest, WindowCommandsAndSessions) {
  MakePorts(30);
  std::string token, other;
  ASSERT_EQ(0, ZETOsm::IssueToken(41, "10.0.0.1", 3600, token));
  ASSERT_EQ(0, ZETOsm::IssueToken(42, "10.0.0.1", 3600, other));
  // Register, handshake and release are answered; command 5 is not. A
  // session that is not the message token's is refused (iRegResult 0).
  uint16_t sender = 0;
  EXPECT_EQ(std::make_pair(0, 1), WindowCommand(0, 61, 41, token, token, &sender));
  EXPECT_NE(0, sender) << "answered through a send task";
  EXPECT_EQ(std::make_pair(1, 1), WindowCommand(1, 61, 41, token, token));
  // Command 5 costs the full wait before the pair -1, -1 comes back.
  EXPECT_EQ(std::make_pair(-1, -1), WindowCommand(5, 61, 41, token, token));
  // Three refusals: window 62 comes with another user's message token, 63 names user 42 on the
  // token of user 41, and 64 has no message token.
  EXPECT_EQ(std::make_pair(0, 0), WindowCommand(0, 62, 41, token, other));
  EXPECT_EQ(std::make_pair(0, 0), WindowCommand(0, 63, 42, token, token));
  EXPECT_EQ(std::make_pair(0, 0), WindowCommand(0, 64, 41, token, ""));
  UQSessionKey key{41, token};
  // Just window 61 is held, so the refused commands added nothing to this session.
  EXPECT_EQ((std::vector<KLDQueryClientHandle>{Handle(61)}), CUQSessionMgr::Instance()->Handles(key));
  // A release under another token is refused as well and must leave the window registered.
  EXPECT_EQ(std::make_pair(2, 0), WindowCommand(2, 61, 41, token, other));
  EXPECT_EQ(1u, CUQSessionMgr::Instance()->Handles(key).size());
  EXPECT_EQ(std::make_pair(2, 1), WindowCommand(2, 61, 41, token, token));
  EXPECT_TRUE(CUQSessionMgr::Instance()->Handles(key).empty());

  // An expired token unregisters its session's windows at the next check.
  std::string old;
  // Issued 3600 seconds ago for 60, the token ran out 3540 seconds before this point.
  ASSERT_EQ(0, ZETOsm::IssueToken(43, "10.0.0.1", 60, old, static_cast<int64_t>(time(nullptr)) - 3600));
  UQSessionKey expired{43, old};
  auto* mgr = CKLD175QuestorMgr::GetInstance();
  Plinth::CKLDTableObject out;
  AsnKLDUnifyQueryRet ret;
  int flag = 0;
  for (uint32_t w : {71u, 72u}) {
    ASSERT_EQ(
        0, mgr->DoQuery(Condition("select PortID from MCDB..tQcPort"), Paras(-1, 5, w), out, ret, KLD_INDEX_INT, flag));
  }
  CUQSessionMgr::Instance()->AddWindow(expired, Handle(71));
  // The same window is added twice on purpose: the session must hold it once.
  CUQSessionMgr::Instance()->AddWindow(expired, Handle(71));
  // Window 72 belongs to the session with the valid token, so it has to survive the check that
  // drops 71.
  CUQSessionMgr::Instance()->AddWindow(key, Handle(72));
  EXPECT_EQ(1u, CUQSessionMgr::Instance()->Handles(expired).size());
  // Takes the place of the task pointer that the timer task passes to CheckSessions.
  int dummy = 0;
  CUQSessionMgr::Instance()->CheckSessions(&dummy);
  EXPECT_TRUE(CUQSessionMgr::Instance()->Handles(expired).empty());
  EXPECT_EQ(nullptr, mgr->Queue().Get175QuestorInstance(Handle(71), "t"));
  CKLD175Query* kept = mgr->Queue().Get175QuestorInstance(Handle(72), "t");
  ASSERT_NE(nullptr, kept);
  kept->UnRegisteOper("t");

  // A lost handshake unregisters the window's query while its token is
  // valid: the first pass starts the count, the second finds no handshake.
  // Each look-up of a window holds it until its operation ends.
  CKLDHandshakeMgr::Instance()->ClearGarbage(100);
  CKLD175Query* still = mgr->Queue().Get175QuestorInstance(Handle(72), "t");
  ASSERT_NE(nullptr, still);
  still->UnRegisteOper("t");
  CKLDHandshakeMgr::Instance()->ClearGarbage(100);
  EXPECT_EQ(nullptr, mgr->Queue().Get175QuestorInstance(Handle(72), "t"));
}

// A change notice from a process that is no verified server is refused; a
// notice is never answered, so its refusal is not either, even to a sender
// that waits.
TEST_P(ClientMsgTest, ARefusedChangeNoticeIsNotAnswered) {
  std::string token;
  ASSERT_EQ(0, ZETOsm::IssueToken(44, "10.0.0.1", 3600, token));
  // The tap must exist before the message is sent, or the refusal line could be missed.
  qtest::TraceTap tap;
  CmdMSG* msg = new (ZETO_MSG_HEAD_LEN) ZetoCmdMSG();
  msg->m_ulDataLen = 2;
  msg->m_ulCmdCode = 12653;
  msg->m_ucMsgClass = ZETO_MSG_CLASS;
  msg->m_usDstProcId = kSelf;
  msg->m_usDstHandle = kHandle;
  msg->m_ucDstTmId = 231;
  msg->m_usSrcProcId = kSelf;
  msg->m_usSrcHandle = kHandle;
  msg->m_ucSrcTmId = 0;
  ASSERT_EQ(0, ZetoMsgSetToken(msg, token));
  CmdMSG* answer = nullptr;
  // The wait fails but still yields an answer that carries the timeout code; it belongs to the
  // test, which deletes it.
  EXPECT_FALSE(ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(msg, answer, 2));
  ASSERT_NE(nullptr, answer);
  EXPECT_EQ(static_cast<uint32_t>(ZETO_ERR_TIMEOUT), answer->m_ulErrorCode) << "no answer: the wait runs out";
  delete answer;
  EXPECT_TRUE(WaitFor(
      [&] {
        return !tap.Starting("[CKLDUQDataUpateTask::ZetoTaskCmdRecv] : change notice from process 3003 refused.")
                    .empty();
      },
      5000));
  // Checked after the refusal has been seen, since before that the absence of an update line would
  // prove nothing.
  EXPECT_TRUE(tap.Starting("[CKLDUQDataUpateTask::UQDataUpate]").empty());
}

// Repeats the tests for each back end, so the managers and g_got carry over from one run to the
// next within the process.
INSTANTIATE_TEST_SUITE_P(Backends, ClientMsgTest, ::testing::ValuesIn(tolva_test::DbBackendNames()));
