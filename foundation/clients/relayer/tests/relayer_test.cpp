// librelayer over a private NATS server with real processes: the
// management-centre stand-in (3001, sim/mc), a service peer (2301,
// handle 7) and two client peers (3003, handles 4 and 5). This process is
// 9301 with handle 7. The tests run in file order: the data manager is a
// process singleton, and the first suppressed-id miss triggers its one reload.
#include "RELAYER.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "AsnCodec.h"
#include "AsnFrameLocateName.h"
#include "AsnOcts.h"
#include "BasicDataMgr.h"
#include "CmdMSG.h"
#include "MessageHandlers.h"
#include "MessageHelper.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoDebugMgr.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

namespace {

constexpr uint16_t kSelf = 9301;
constexpr uint16_t kServer = 2301;
constexpr uint16_t kHandle = 7;
constexpr uint32_t kScenario = 0x7A10;
constexpr uint32_t kSink = 0x7A20;
constexpr uint32_t kEcho = 0x7A30;

bool WaitFor(const std::function<bool()>& pred, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string Text(const AsnOcts& o) { return std::string(o.c_str(), o.Len()); }

std::string Printable(const CmdMSG* m) {
  std::string out;
  for (uint32_t i = 0; i < m->BodyLen(); ++i) {
    unsigned char c = m->Body()[i];
    if (std::isalnum(c)) out += static_cast<char>(c);
  }
  return out;
}

std::string Hex(const std::string& s) { return tolva_test::Hex(s); }

// Lines of the relayer trace.
class Traces {
 public:
  Traces() {
    ZetoDebugMgr::Instance()->SetObserver([this](const std::string& module, int level, const std::string& text) {
      if (module != "Relayer") return;
      std::lock_guard<std::mutex> lock(m_mutex);
      m_lines.push_back(std::to_string(level) + "|" + text);
    });
  }
  ~Traces() { ZetoDebugMgr::Instance()->SetObserver(nullptr); }
  bool Has(const std::string& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::string& l : m_lines)
      if (l == line) return true;
    return false;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

struct Child {
  tolva_test::ChildProcess proc;
  std::string ready, log;
  bool Start(const tolva_test::TempDir& dir, const std::string& name, const std::string& boot,
             std::vector<std::string> env) {
    ready = dir.File(name + ".ready");
    log = dir.File(name + ".recv");
    env.push_back("TOLVA_MODULE_PATH=" + tolva_test::LibraryDir());
    env.push_back("RPEER_READY=" + ready);
    env.push_back("SIMMC_READY=" + ready);
    env.push_back("RPEER_LOG=" + log);
    if (!proc.Start({tolva_test::BinaryPath("tolva-launch"), "--name", name, boot}, env, dir.File(name + ".out")))
      return false;
    return WaitFor([&] { return tolva_test::FileExists(ready); }, 10000);
  }
  std::vector<std::string> Received() {
    return tolva_test::FileExists(log) ? tolva_test::SplitLines(tolva_test::ReadFile(log)) : std::vector<std::string>{};
  }
  size_t CountWith(const std::string& part) {
    size_t n = 0;
    for (const std::string& l : Received()) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
};

const char* const kTables = R"({
  "locateError": %ERR%,
  "excludeProcs": [3003, 2500 %EXTRA%],
  "locateNames": [{"name": "qe", "procId": 2301, "taskMgrId": 8},
                  {"name": "zero", "procId": 0, "taskMgrId": 8},
                  {"name": "client", "procId": 3003, "taskMgrId": 0} %NAMES%],
  "devices": [{"devId": 5, "neType": 7, "managers": [{"procId": 2301, "handle": 7}]},
              {"devId": 6, "neType": 7, "managers": [{"procId": 2400, "handle": 7}, {"procId": 2301, "handle": 7}]},
              {"devId": 9, "neType": 3, "managers": [{"procId": 2500, "handle": 3}]}],
  "cmdRoutes": {"31264": 2301}
})";

tolva_test::TempDir* g_dir = nullptr;
std::unique_ptr<tolva_test::NatsServer> g_nats;
Child* g_mc = nullptr;
Child* g_srv = nullptr;
Child* g_c4 = nullptr;
Child* g_c5 = nullptr;

void WriteTables(int err, const std::string& extraExclude = "", const std::string& extraNames = "") {
  std::string t = kTables;
  auto put = [&](const std::string& key, const std::string& v) { t.replace(t.find(key), key.size(), v); };
  put("%ERR%", std::to_string(err));
  put("%EXTRA%", extraExclude);
  put("%NAMES%", extraNames);
  tolva_test::WriteFile(g_dir->File("tables.json"), t);
}

// A scenario run on a task of this process (command 0x7A00 on task manager 6):
// body "<scenario> <timeout> <mode>", answer text with the result.
int OnTaskRun(CmdMSG* req, std::string& answer, ZetoGnlTask* task) {
  std::string body(reinterpret_cast<const char*>(req->Body()), req->BodyLen());
  char scenario[32] = {0}, mode[16] = {0};
  int timeout = 0;
  if (std::sscanf(body.c_str(), "%31s %d %15s", scenario, &timeout, mode) != 3) return 3;
  DFWTarget t;
  t.m_usProcID = kServer;
  t.m_usProcHandle = kHandle;
  t.m_ucTaskMgrID = 8;
  char buf[256];
  if (std::string(mode) == "resp") {
    // Answers this very request with a null body.
    uint32_t rc = MessageHelper::SendDFWResp(req, nullptr, false, 0);
    return rc == 0 ? -1 : static_cast<int>(rc);
  }
  if (std::string(mode) == "sendonly") {
    AsnOcts body2(scenario);
    uint32_t rc = MessageHelper::SendDFWSyncMsg(kSink, t, &body2, nullptr, -1, false, false, 0, nullptr);
    std::snprintf(buf, sizeof buf, "rc=%x", rc);
    answer = buf;
    return 0;
  }
  task->HoldForWait();
  AsnOcts ask(scenario);
  AsnOcts reply;
  AsnType* slot = &reply;
  uint32_t rc = MessageHelper::SendDFWSyncMsg(kScenario, t, &ask, &slot, timeout, false, false, 0, nullptr);
  std::string queue;
  while (CmdMSG* m = task->ZetoSynRecv(1)) {
    queue += (queue.empty() ? "" : ",") + Printable(m);
    delete m;
  }
  task->ReleaseWait();
  std::snprintf(buf, sizeof buf, "rc=%x rsp=%s queue=%s", rc, Text(reply).c_str(), queue.c_str());
  answer = buf;
  return 0;
}

std::string RunOnTask(const std::string& body, CmdMSG** raw = nullptr) {
  CmdMSG* msg = ZetoMakeCmdMsg(body.data(), body.size());
  msg->m_ulCmdCode = 0x7A00;
  msg->m_usDstProcId = kSelf;
  msg->m_usDstHandle = kHandle;
  msg->m_ucKind = ZETO_MSG_SYN_REQ;
  CmdMSG* answer = nullptr;
  ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(msg, answer, 20);
  std::string out =
      answer != nullptr ? std::string(reinterpret_cast<const char*>(answer->Body()), answer->BodyLen()) : "";
  if (raw != nullptr) {
    *raw = answer;
  } else {
    delete answer;
  }
  return out;
}

class RelayerEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    g_dir = new tolva_test::TempDir();
    g_nats = std::make_unique<tolva_test::NatsServer>(g_dir->Path());
    ASSERT_TRUE(g_nats->Start());
    std::string conf = g_nats->WriteDeployFile();
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));
    ASSERT_TRUE(InitProcessEnv(kSelf, nullptr, true, kHandle, nullptr, true));
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    app->TMInsertTaskMgr(new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 6, 3), false);
    ZetoTaskCreator::Instance()->RegisterRawCmd(0x7A00, 6, nullptr, &OnTaskRun);
    WriteTables(17);  // the centre refuses until a test mends the tables
    std::vector<std::string> base{"APP_CONF_FILE=" + conf, "SIMMC_TABLES=" + g_dir->File("tables.json")};
    auto peer = [&](uint16_t proc, uint16_t handle) {
      std::vector<std::string> e = base;
      e.push_back("RPEER_PROC=" + std::to_string(proc));
      e.push_back("RPEER_HANDLE=" + std::to_string(handle));
      return e;
    };
    g_mc = new Child();
    ASSERT_TRUE(g_mc->Start(*g_dir, "mc", "simmc", base)) << tolva_test::ReadFile(g_dir->File("mc.out"));
    g_srv = new Child();
    ASSERT_TRUE(g_srv->Start(*g_dir, "srv", "relayerpeer", peer(kServer, kHandle)));
    g_c4 = new Child();
    ASSERT_TRUE(g_c4->Start(*g_dir, "c4", "relayerpeer", peer(3003, 4)));
    g_c5 = new Child();
    ASSERT_TRUE(g_c5->Start(*g_dir, "c5", "relayerpeer", peer(3003, 5)));
  }
  void TearDown() override {
    for (Child** c : {&g_mc, &g_srv, &g_c4, &g_c5}) {
      delete *c;
      *c = nullptr;
    }
    ZetoAppMgr::Destroy();
    g_nats.reset();
    delete g_dir;
  }
};

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new RelayerEnv());

DFWTarget Server() {
  DFWTarget t;
  t.m_usProcID = kServer;
  t.m_usProcHandle = kHandle;
  t.m_ucTaskMgrID = 8;
  return t;
}

TEST(Relayer, RepliesAreMatchedBySerialCodeAndProcessOnTheTaskPath) {
  // Foreign messages come back to the head of the task's queue, the last
  // one first; a reply with serial 0 is taken on code and process alone.
  struct Case {
    const char* body;
    const char* want;
  } cases[] = {
      {"foreign 5 wait", "rc=0 rsp=ok queue=wrongproc,wrongsn,f2,f1"},
      {"sn0 5 wait", "rc=0 rsp=zero queue="},
      {"err:5 5 wait", "rc=3e0002cd rsp= queue="},
      {"silent 1 wait", "rc=3e0002c9 rsp= queue="},
      {"plain -1 sendonly", "rc=0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, RunOnTask(c.body)) << c.body;
  EXPECT_TRUE(WaitFor([] { return g_srv->CountWith("cmd=7a20 ") == 1; }, 5000));
}

TEST(Relayer, TheApplicationManagerPathGivesTheHostErrorAndBufferReplies) {
  AsnOcts reply;
  AsnType* slot = &reply;
  AsnOcts plain("plain"), err("err:5");
  EXPECT_EQ(0u, MessageHelper::SendDFWSyncMsg(kScenario, Server(), &plain, &slot, 5, false, false, 0, nullptr));
  EXPECT_EQ("ok", Text(reply));
  EXPECT_EQ(0x3E0002C8u + 5,
            MessageHelper::SendDFWSyncMsg(kScenario, Server(), &err, &slot, 5, false, false, 0, nullptr));

  void* rsp = nullptr;
  uint32_t rspLen = 0;
  EXPECT_EQ(0u, MessageHelper::SendDFWSyncMsg(kEcho, Server(), "abc", &rsp, 5, false, true, 3, &rspLen));
  ASSERT_NE(nullptr, rsp);
  EXPECT_EQ("echo:abc", std::string(static_cast<char*>(rsp), rspLen));
  delete[] static_cast<char*>(rsp);
  EXPECT_EQ(DFW_ERR_ZERO_BUFFER,
            MessageHelper::SendDFWSyncMsg(kEcho, Server(), "abc", &rsp, 5, false, true, 0, &rspLen));

  // Answers: not outside a task, not to an answer, not to nothing; inside a
  // task a null body gives an answer with data length 2.
  CmdMSG* fake = ZetoMakeCmdMsg("x", 1);
  fake->m_ucKind = ZETO_MSG_ASYN_RSP;
  EXPECT_EQ(DFW_ERR_NOT_REQUEST, MessageHelper::SendDFWResp(fake, nullptr, false, 0));
  fake->m_ucKind = ZETO_MSG_SYN_REQ;
  EXPECT_EQ(DFW_ERR_NOT_IN_TASK, MessageHelper::SendDFWResp(fake, nullptr, false, 0));
  EXPECT_EQ(DFW_ERR_NULL_MSG, MessageHelper::SendDFWResp(nullptr, nullptr, false, 0));
  delete fake;
  CmdMSG* answer = nullptr;
  RunOnTask("x 0 resp", &answer);
  ASSERT_NE(nullptr, answer);
  EXPECT_EQ(2u, answer->m_ulDataLen);
  EXPECT_EQ(ZETO_MSG_SYN_RSP, answer->m_ucKind);
  EXPECT_EQ(0u, answer->m_ulErrorCode);
  delete answer;
}

TEST(Relayer, LocateNameMessagesHaveTheirWireForm) {
  asn_frame::AsnQueryLocateNameReq all;
  std::string bytes;
  ASSERT_NE(0, AsnEncode(all, bytes));
  EXPECT_EQ("3003020100", Hex(bytes));
  asn_frame::AsnQueryLocateNameReq one;
  one.locateName.reset(new AsnOcts("qe"));
  ASSERT_NE(0, AsnEncode(one, bytes));
  EXPECT_EQ("300702010080027165", Hex(bytes));
  asn_frame::AsnQueryLocateNameReq empty;
  empty.locateName.reset(new AsnOcts(""));
  ASSERT_NE(0, AsnEncode(empty, bytes));
  EXPECT_EQ("30050201008000", Hex(bytes));

  asn_frame::AsnQueryLocateNameRsp rsp;
  ASSERT_NE(0, AsnDecode(rsp, std::string("\x30\x07\x02\x01\x05\x30\x00\x30\x00", 9)));
  EXPECT_EQ(5, static_cast<long long>(rsp.iErrorCode));
  EXPECT_EQ(0u, rsp.lstExcludeProc.size());
  EXPECT_EQ(0u, rsp.locateNameInfo.size());
  bool failed = false;
  try {
    failed = AsnDecode(rsp, std::string("\x30\x07\x02\x01\x05\x31\x00\x30\x00", 9)) == 0;
  } catch (...) {
    failed = true;
  }
  EXPECT_TRUE(failed) << "a list without the SEQUENCE tag";
}

TEST(Relayer, AnUnboundHandlerRefusesWithItsNumberedText) {
  Traces traces;
  AsnOcts req("x"), rsp;
  EXPECT_EQ(DFW_ERR_NO_DATAMGR, BasicDyncMessageHandler::getInstance()->SendDFWSynMsg(kScenario, req, &rsp, 5));
  EXPECT_TRUE(traces.Has("1|No.2 the m_pDataMgr is null in BasicDyncMessageHandler::SendDFWSynMsg().\n"));
  EXPECT_EQ(DFW_ERR_NO_DATAMGR, BasicStaticMessageHandler::getInstance()->SendDFWAsynMsg(kSink, 2301, 7, req, 8));
  EXPECT_TRUE(traces.Has("1|No.3 the m_pDataMgr is nullin BasicStaticMessageHandler::SendDFWAsynMsg().\n"));
  EXPECT_EQ(DFW_ERR_NO_DATAMGR, BasicBufMessageHandler::getInstance()->SendDFWBCMsg(kSink, "a", 1, 3003, 0));
  EXPECT_TRUE(traces.Has("1|the m_pDataMgr is null in BasicBufMessageHandler::SendDFWBCMsg().\n"));
}

TEST(Relayer, TheFirstCallFailsWhileTheCentreRefusesAndALaterOneSucceeds) {
  AsnOcts note("note");
  EXPECT_EQ(DFW_ERR_API_INIT, RELAYER::KLDSendMsg2Client(4, kSink, note));
  unsigned short proc = 1;
  EXPECT_EQ(DFW_ERR_API_INIT, RELAYER::KLDgetProcIDByLocateName(proc, "qe"));
  char* buf = new char[3]{'a', 'b', 'c'};
  EXPECT_EQ(DFW_ERR_API_INIT, RELAYER::KLDRespMsg(nullptr, buf, 3));  // frees the buffer all the same
  WriteTables(0);
  EXPECT_EQ(0u, RELAYER::KLDgetProcIDByLocateName(proc, "qe"));
  EXPECT_EQ(kServer, proc);
}

TEST(Relayer, TheDataManagerReloadsOnceOnTheFirstSuppressedMiss) {
  BasicDataMgr* dm = BasicDataMgr::getInstance();
  ASSERT_EQ(0u, dm->InitEnv(250, 10));
  // Releasing an initialised facade keeps it and its tables: the groups'
  // handlers are bound to it.
  BasicDataMgr::finalize();
  EXPECT_EQ(dm, BasicDataMgr::getInstance());
  EXPECT_TRUE(dm->isInitialized());
  EXPECT_TRUE(dm->isSuppressed(3003));
  // The centre now also names 2600 and 2700; only the first miss reloads.
  WriteTables(0, ", 2600, 2700");
  EXPECT_TRUE(dm->isSuppressed(2600));
  WriteTables(0, ", 2800");
  EXPECT_FALSE(dm->isSuppressed(2800));
  EXPECT_TRUE(dm->isSuppressed(2700));

  // Locate names: cached table, a miss asked for alone, two answers (the
  // second is returned, the first cached), no answer at all.
  WriteTables(0, "",
              R"(, {"name": "dup", "procId": 2301, "taskMgrId": 8}, {"name": "dup", "procId": 2302, "taskMgrId": 9})");
  uint16_t proc = 0;
  uint8_t tm = 0;
  EXPECT_EQ(0u, dm->getProcIDByLocateName(proc, "dup"));
  EXPECT_EQ(2302, proc);
  EXPECT_EQ(0u, dm->getProcIDByLocateName(proc, "dup"));
  EXPECT_EQ(2301, proc);
  EXPECT_EQ(0u, dm->getTaskMgrIDByLocateName(tm, "dup"));
  EXPECT_EQ(8, tm);
  EXPECT_EQ(0u, dm->getProcIDByLocateName(proc, "nobody"));
  EXPECT_EQ(0, proc);
  EXPECT_EQ(0u, dm->getTaskMgrIDByLocateName(tm, "nobody2"));
  EXPECT_EQ(255, tm);
  WriteTables(23);
  EXPECT_EQ(DFW_ERR_LOCATENAME_QUERY, dm->getProcIDByLocateName(proc, "absent"));
  WriteTables(0);

  // Owners through the NE proxy; command codes are not served.
  VestObject owner;
  ASSERT_EQ(0u, dm->getVestObjByDevID(owner, 6));
  EXPECT_EQ(2400, owner.m_usProcID);
  EXPECT_EQ(7, owner.m_usProcHandle);
  EXPECT_NE(0u, dm->getVestObjByDevID(owner, 77));
  std::list<uint32_t> devs;
  ASSERT_EQ(0u, dm->getDevIDListbyVestObj(devs, VestObject{1, 7}));
  EXPECT_EQ((std::list<uint32_t>{5, 6}), devs);
  std::list<uint16_t> handles;
  ASSERT_EQ(0u, dm->getProcHandleListByProcID(handles, 3003, false));
  EXPECT_EQ((std::list<uint16_t>{0}), handles);
  ASSERT_EQ(0u, dm->getProcHandleListByProcID(handles, 2500, true));
  EXPECT_EQ((std::list<uint16_t>{0}), handles);
  ASSERT_EQ(0u, dm->getProcHandleListByProcID(handles, 2301, true));
  EXPECT_EQ((std::list<uint16_t>{7}), handles);
  uint16_t h = 0;
  bool trans = true;
  EXPECT_EQ(0u, dm->getProcHandlebyDyncPolicy(h, 1, trans));
  EXPECT_EQ(kHandle, h);
  EXPECT_FALSE(trans);
  EXPECT_EQ(1u, dm->getProcIDByCmdCode(h, 1));
}

TEST(Relayer, HandlersRouteByDeviceLocateNameAndDynamicPolicy) {
  BasicDataMgr* dm = BasicDataMgr::getInstance();
  Traces traces;
  BasicStaticMessageHandler* st = BasicStaticMessageHandler::getInstance();
  BasicDyncMessageHandler* dy = BasicDyncMessageHandler::getInstance();
  BasicLocateNameMessageHandler* ln = BasicLocateNameMessageHandler::getInstance();
  st->BindToDataMgr(dm);
  dy->BindToDataMgr(dm);
  ln->BindToDataMgr(dm);
  AsnOcts req("plain"), rsp;

  // Device 5 of 2301 is managed by handle 7; the device-and-command route
  // finds 2301 for command 31264.
  EXPECT_EQ(0u, st->SendDFWSynMsg(kScenario, 5, req, &rsp, kServer, 8, 5));
  EXPECT_EQ("ok", Text(rsp));
  EXPECT_NE(0u, st->SendDFWSynMsg(31264, 77, req, &rsp, 5)) << "unknown device";
  // A suppressed process id is sent to without a handle: one client gets it.
  AsnOcts suppressed("suppressed");
  EXPECT_EQ(0u, st->SendDFWAsynMsg(kSink, 9, suppressed, 3003, 0));
  EXPECT_TRUE(
      WaitFor([] { return g_c4->CountWith("body=suppressed") + g_c5->CountWith("body=suppressed") == 1; }, 5000));
  EXPECT_EQ(1u, g_c4->CountWith("dsth=0 ") + g_c5->CountWith("dsth=0 "));

  // Command codes resolve nowhere; a dynamic route goes to this process's handle.
  EXPECT_EQ(1u, dy->SendDFWSynMsg(kScenario, req, &rsp, 5));
  EXPECT_TRUE(traces.Has("1|No.1 call getTaskMgrIDByCmdCode() failed in DecisionCenter::getDecision().\n"));
  AsnOcts dyn("dynamic");
  EXPECT_EQ(0u, dy->SendDFWAsynMsg(kSink, dyn, kServer, 8));
  EXPECT_TRUE(WaitFor(
      [] { return g_srv->CountWith("dsth=7 dsttm=8 dsttask=0 dstdesk=0 srcproc=9301 body=dynamic") == 1; }, 5000));

  // Locate names: "zero" resolves to process 0 and is not sent.
  EXPECT_EQ(DFW_ERR_PROCID_ZERO, ln->SendDFWAsynMsg("zero", kSink, req, TaskDeskInfo(1, 2)));
  EXPECT_EQ(0u, ln->SendDFWSynMsg("qe", kScenario, 6, req, &rsp, TaskDeskInfo(0, 0), 5));
  EXPECT_EQ(0x3F100003u, ln->SendDFWSynMsg("qe", kScenario, 9, req, &rsp, TaskDeskInfo(0, 0), 5));
  EXPECT_TRUE(traces.Has("1|GetEMProcAddr failed, devID: 9, procID: 2301, errCode: 1058013187\n"));
}

TEST(Relayer, ExportedFunctionsSendToLocateNamesAndClients) {
  RELAYER::CKLDMsgAddr addr("qe", 0x10005, 0x20003);
  AsnOcts req("plain"), rsp;
  EXPECT_EQ(0u, RELAYER::KLDSynSendMsg(addr, kScenario, req, &rsp, 0xFFFFFFFF, 5));
  EXPECT_EQ("ok", Text(rsp));
  AsnOcts rsp2;
  EXPECT_EQ(0u, RELAYER::KLDSynSendMsg(addr, kScenario, req, &rsp2, 5, 5));
  EXPECT_EQ("ok", Text(rsp2));
  AsnOcts low("lowbits");
  EXPECT_EQ(0u, RELAYER::KLDAsynSendMsg(addr, kSink, low, 0xFFFFFFFF));
  EXPECT_TRUE(WaitFor([] { return g_srv->CountWith("dsttask=5 dstdesk=3 srcproc=9301 body=lowbits") == 1; }, 5000));

  char* buf = new char[2]{'h', 'i'};
  void* reply = nullptr;
  unsigned replyLen = 0;
  EXPECT_EQ(0u, RELAYER::KLDSynSendMsg(addr, kEcho, buf, 2, reply, replyLen, 0xFFFFFFFF, 5));
  EXPECT_EQ("echo:hi", std::string(static_cast<char*>(reply), replyLen));
  delete[] static_cast<char*>(reply);
  EXPECT_EQ(DFW_ERR_ZERO_BUFFER, RELAYER::KLDAsynSendMsg(addr, kSink, nullptr, 4, 0xFFFFFFFF));

  // To one client instance, then to all of them through the local router.
  AsnOcts one("toone"), all("toall");
  EXPECT_EQ(0u, RELAYER::KLDSendMsg2Client(4, kSink, one));
  EXPECT_EQ(0u, RELAYER::KLDSendMsg2Client(0, kSink, all));
  // The two go different ways (a point message, and the router's
  // broadcast), so neither waits for the other.
  EXPECT_TRUE(WaitFor(
      [] {
        return g_c4->CountWith("body=toall") == 1 && g_c5->CountWith("body=toall") == 1 &&
               g_c4->CountWith("body=toone") == 1;
      },
      5000));
  EXPECT_EQ(1u, g_c4->CountWith("kind=6 trans=0 bcast=0 dsth=4 dsttm=0 dsttask=0 dstdesk=0 srcproc=9301 body=toone"));
  EXPECT_EQ(0u, g_c5->CountWith("body=toone"));
  for (Child* c : {g_c4, g_c5})
    EXPECT_EQ(1u, c->CountWith("kind=1 trans=1 bcast=1 dsth=0 dsttm=0 dsttask=0 dstdesk=0 srcproc=9301 body=toall"));
  char* cb = new char[3]{'b', 'u', 'f'};
  EXPECT_EQ(0u, RELAYER::KLDSendMsg2Client(5, kSink, cb, 3));
  EXPECT_TRUE(WaitFor([] { return g_c5->CountWith("body=buf") == 1; }, 5000));

  // A broadcast to a locate name goes to every process of its number.
  RELAYER::CKLDMsgAddr clients("client", 0, 0);
  AsnOcts bc("bcname");
  EXPECT_EQ(0u, RELAYER::KLDSendBCMsg(clients, kSink, bc));
  EXPECT_TRUE(WaitFor([] { return g_c4->CountWith("body=bcname") == 1 && g_c5->CountWith("body=bcname") == 1; }, 5000));
  EXPECT_EQ(1u, g_c4->CountWith("kind=1 trans=0 bcast=1 dsth=0"));
}

}  // namespace
