// The NE manager centre as a module of this process (3001, local transport):
// start-up, the registered codes and their markers, the NE announcements
// against both owner caches, and the commands sent as messages (from this
// process, with or without a client token) against neam as the IS service.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <xercesc/util/RuntimeException.hpp>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "HubkeepClients.h"
#include "HubkeepCommands.h"
#include "HubkeepDeploy.h"
#include "HubkeepFrame.h"
#include "HubkeepModule.h"
#include "HubkeepNemgrState.h"
#include "HubkeepOwnerCache.h"
#include "HubkeepPnp.h"
#include "HubkeepTestEnv.h"
#include "ModuleMgr.h"
#include "ModuleTestSupport.h"
#include "PlinthLog.h"
#include "RsaKeyMsg.h"
#include "SatchelAuth.h"
#include "SysConfReader.h"
#include "TEAsnEventParam.h"
#include "TEEventHandler.h"
#include "TEEventMgr.h"
#include "TEEventMgrEx.h"
#include "TrapServer.h"
#include "TRsaAlgorithm.h"
#include "ZETOAESCipher.h"
#include "ZetoAppMgr.h"
#include "ZetoClock.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

using namespace Hubkeep;
using namespace asn_frame;
using hktest::HubkeepDbTest;
using hktest::PutNe;

namespace {

// The rights of the module's commands are judged by its shipped command table.
const bool g_tables = hktest::ShipCommandTable();

// Counts the frame-up events raised in this process.
class FrameUpHandler : public TEEventHandler {
 public:
  int ReceiveEvent(unsigned long eventId, unsigned long, TEEventParam*) override {
    if (eventId == 0x1000C) ++calls;
    return 0;
  }
  std::atomic<int> calls{0};
};
FrameUpHandler g_frameUp;

std::mutex g_startMutex;
std::vector<std::string> g_startTrace;

// Starts this process as the management centre once: task managers 200 and
// 1 as the host makes them, 202 made beforehand with 3 threads (start-up must
// reuse it), then the module's Init with an XML parser that fails to start;
// the frame's lines of the start-up are kept in g_startTrace.
void StartCentre() {
  static bool started = false;
  if (started) return;
  started = true;
  // Task manager 200 is the frame's, made by the host's frame start-up.
  ASSERT_TRUE(tolva_test::StartProcess(3001, {{1, 2}, {202, 3}}));
  Plinth::Init();
  ModuleObject* m = ModuleMgr::Instance()->FindModule("hubkeep");
  ASSERT_NE(nullptr, m);
  TEEventMgr::Instance()->SubscibeEvent(&g_frameUp, 0x1000C, 200, 0);
  Plinth::SetLogTap([](int, unsigned int, const std::string& text) {
    std::lock_guard<std::mutex> l(g_startMutex);
    g_startTrace.push_back(text);
  });
  SetXmlInit([] { throw xercesc::RuntimeException(__FILE__, __LINE__, xercesc::XMLExcepts::Gen_NoDTDValidator); });
  const int rc = m->Init();
  SetXmlInit(nullptr);
  Plinth::SetLogTap(nullptr);
  ASSERT_EQ(0, rc);
}

// The answers to one command: until one is not marked as one of more, none
// comes within `waitMs`, or `most` (when not 0) have come.
std::vector<std::unique_ptr<CmdMSG>> Send(uint32_t code, const AsnType* body, const std::string& token = "",
                                          int waitMs = 5000, const std::string& raw = "", size_t most = 0) {
  std::string bytes = raw;
  if (body != nullptr) AsnEncode(*body, bytes, 1 << 24);
  CmdMSG* m = tolva_test::NewRequestToSelf(code, bytes, 10);
  if (!token.empty()) tolva_test::SetClientToken(m, token);
  return tolva_test::SendForAnswers(m, waitMs, most == 0 ? SIZE_MAX : most);
}

// Sends a command with a client token: the server-only guard refuses it with
// its warning and, the command having no response, nothing is answered.
bool RefusedUnanswered(uint32_t code, const AsnType* body, const std::string& token) {
  tolva_test::CaughtLines lines;
  Plinth::SetLogTap([&](int, unsigned int, const std::string& text) { lines.Add(text); });
  const std::string warning = "CMD:" + std::to_string(code) + " not from server,please Check !";
  const auto answers = Send(code, body, token, 300);
  const bool warned = tolva_test::WaitFor([&] { return lines.Has(warning); }, 10000);
  Plinth::SetLogTap(nullptr);
  EXPECT_TRUE(warned) << code;
  EXPECT_TRUE(answers.empty()) << code;
  return warned && answers.empty();
}

bool Decode(const CmdMSG& m, AsnType& into) {
  return AsnDecode(into, reinterpret_cast<const char*>(m.Body()), static_cast<long>(m.BodyLen())) != 0;
}

std::string Owners(const AsnGetDevOwnerRsp& rsp) {
  std::string s;
  for (const AsnDevIDListOfNEMgr& r : rsp.devOwnerList) {
    s += std::to_string(r.srcProcID->procType.Value()) + "/" + std::to_string(r.srcProcID->procHandle.Value()) + ":";
    for (const AsnInt& id : r.devIDList) s += std::to_string(id.Value()) + ",";
    s += " ";
  }
  return s;
}

AsnDevIDListOfNEMgr Announcement(std::vector<int> ids, int sinkType = -1, int sinkHandle = 0) {
  AsnDevIDListOfNEMgr m;
  m.srcProcID->procType = 3010;
  m.srcProcID->procHandle = 1;
  for (int id : ids) *m.devIDList.Append() = id;
  if (sinkType >= 0) {
    m.snkProcID->procType = sinkType;
    m.snkProcID->procHandle = sinkHandle;
  }
  return m;
}

std::string Cached(uint64_t id) {
  CProcID o(0, 0);
  TNEOwnerCache::Instance()->GetNEOwner(id, o);
  return std::to_string(o.GetProcType()) + "/" + std::to_string(o.GetHandle());
}

std::string Copied(uint64_t id) {
  DevOwnerMap all;
  if (DevOwnerCatcheFromDB::Instance()->GetAllDevOwner(all) != 0) return "unloaded";
  auto it = all.find(id);
  return it == all.end() ? "-"
                         : std::to_string(it->second.GetProcType()) + "/" + std::to_string(it->second.GetHandle());
}

class HubkeepModuleTest : public HubkeepDbTest {
 protected:
  void SetUp() override {
    HubkeepDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    StartCentre();
  }
  // NE ids of the second back end's run differ: the caches live as long as the process.
  int N(int id) const { return GetParam() == "sqlite" ? id : id + 100000; }
  std::string S(int id) const { return std::to_string(N(id)); }
};

}  // namespace

TEST(HubkeepPackages, AnOwnerIsNeverSplitAndAPackageClosesAtOneHundredThousand) {
  struct Case {
    std::vector<size_t> owners;
    std::vector<size_t> packages;
  } cases[] = {
      {{}, {0}},
      {{60000, 60000, 30000}, {120000, 30000}},
      {{100000, 1}, {100000, 1}},
      {{99999, 5, 1}, {100004, 1}},
      {{250000}, {250000}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.packages, PackageSizes(c.owners));
}

// The first test of each back end, before any load of the owner copy (the
// reload timer first runs 300 s after start-up): the copy of all owners
// answers nothing while it has not been loaded.
TEST_P(HubkeepModuleTest, AllOwnersFromACopyNotYetLoadedAnswerNothing) {
  ASSERT_FALSE(DevOwnerCatcheFromDB::Instance()->IsLoaded());
  tolva_test::CaughtLines lines;
  Plinth::SetLogTap([&](int, unsigned int, const std::string& text) { lines.Add(text); });
  AsnGetDevOwnerReq req;
  const auto answers = Send(4193241, &req, "", 1500);
  const bool traced = tolva_test::WaitFor(
      [&] { return lines.Has("[DevOwnerCatcheFromDB] DevOwnerCatche has not been loaded. Can not get cache data."); },
      10000);
  Plinth::SetLogTap(nullptr);
  EXPECT_TRUE(traced);
  EXPECT_TRUE(answers.empty());
}

TEST_P(HubkeepModuleTest, StartUpReusesTaskManagersAndRegistersEveryCodeWithItsMarker) {
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  ASSERT_NE(nullptr, app->FindTaskMgrByID(201));
  EXPECT_EQ(10, app->FindTaskMgrByID(201)->GetThreadCount());
  EXPECT_EQ(3, app->FindTaskMgrByID(202)->GetThreadCount());  // made before start-up, reused

  // The start-up ran the frame start-up again: the frame-up event once more.
  EXPECT_EQ(1, g_frameUp.calls.load());

  ModuleObject* m = ModuleMgr::Instance()->FindModule("hubkeep");
  EXPECT_EQ("hubkeep", m->GetModuleName());
  EXPECT_EQ(1, m->GetModuleID());
  uint64_t version = 0;
  EXPECT_EQ(nullptr, m->QueryInterface("anything", version));

  // The XML parser did not start: traced, and the REST resource is still
  // served (a method it does not take is answered 405).
  {
    std::lock_guard<std::mutex> l(g_startMutex);
    EXPECT_NE(std::find_if(g_startTrace.begin(), g_startTrace.end(),
                           [](const std::string& t) {
                             return t.find("[MC Init] parse xml initialize faild!") != std::string::npos;
                           }),
              g_startTrace.end());
  }
  std::string code;
  tolva_test::RunToEnd({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "-X", "PUT",
                        "http://127.0.0.1:" + std::to_string(WebPort()) + "/rest/mc/v1/equalnenum"},
                       {}, m_dir.File("curl.out"), 30000, code);
  EXPECT_EQ("405", code);

  // A second NE-event handler under id 200 is refused.
  EXPECT_NE(0, TEEventMgrEx::Instance()->RegEventHandler(new TENEMgrEventHandler()));

  // Registered in the table's order: NE owners first, the state probe last.
  ASSERT_EQ(33u, CommandCodes().size());
  EXPECT_EQ(2256898u, CommandCodes().front());
  EXPECT_EQ(1134592u, CommandCodes()[1]);
  EXPECT_EQ(4193233u, CommandCodes().back());
  std::set<uint32_t> codes;
  for (uint32_t code : CommandCodes()) {
    EXPECT_TRUE(codes.insert(code).second) << code;
    ZetoTaskCreator::Record r;
    ASSERT_TRUE(ZetoTaskCreator::Instance()->Find(code, r)) << code;
    EXPECT_EQ(code == 4193241   ? 201u
              : code == 4193233 ? 202u
              : code == 4193200 ? 1u
                                : 200u,
              r.entry.m_ulTaskMgrId)
        << code;
  }
  // The exported markers, read from the library's dynamic symbol table.
  Dl_info info{};
  ASSERT_NE(0, dladdr(reinterpret_cast<void*>(&Hubkeep::MCInit), &info));
  std::string cmd = std::string("nm -D --defined-only ") + info.dli_fname + " | grep -o 'cmdcode___[0-9]*'";
  std::set<uint32_t> markers;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char line[128];
    while (std::fgets(line, sizeof(line), p) != nullptr) markers.insert(std::stoul(line + 10));
    pclose(p);
  }
  EXPECT_EQ(codes, markers);
}

TEST_P(HubkeepModuleTest, AnnouncementsFollowBothCachesAndUndecodableOnesAreDropped) {
  PutNe(501, 7, 3010, 1);
  ASSERT_EQ(0u, DevOwnerCatcheFromDB::Instance()->RefreshAllDevOwnerFromDB());
  TENEMgrEventHandler h;

  AsnDevIDListOfNEMgr created = Announcement({601, 602}, 3010, 2);
  TEAsnEventParam p1(created);
  EXPECT_EQ(0, h.ReceiveEvent(EVT_NE_CREATED, 0, &p1));
  EXPECT_EQ("3010/2", Cached(601));
  EXPECT_EQ("3010/2", Copied(602));

  AsnDevIDListOfNEMgr moved = Announcement({601}, 3010, 3);
  TEAsnEventParam p2(moved);
  EXPECT_EQ(0, h.ReceiveEvent(EVT_NE_TRANSFERRED, 0, &p2));
  EXPECT_EQ("3010/3", Cached(601));
  EXPECT_EQ("3010/3", Copied(601));

  // No sink: nothing recorded (the NEs' misses are still expired).
  TNEOwnerMissTime::Instance()->MarkMiss(603);
  AsnDevIDListOfNEMgr noSink = Announcement({603});
  TEAsnEventParam p3(noSink);
  EXPECT_EQ(0, h.ReceiveEvent(EVT_NE_CREATED, 0, &p3));
  EXPECT_EQ("0/0", Cached(603));
  EXPECT_FALSE(TNEOwnerMissTime::Instance()->IsMissRecent(603));

  TEAsnEventParam garbage("\x30\x05\x01", 3);
  EXPECT_EQ(0, h.ReceiveEvent(EVT_NE_DELETED, 0, &garbage));
  EXPECT_EQ("3010/2", Cached(602));
  EXPECT_EQ(static_cast<int>(0xFFFFFFFF), h.ReceiveEvent(0x217009, 0, &p1));
  EXPECT_EQ(0, h.ReceiveEvent(EVT_NE_CREATED, 0, nullptr));

  AsnDevIDListOfNEMgr gone = Announcement({601, 602, 999});
  TEAsnEventParam p4(gone);
  EXPECT_EQ(0, h.ReceiveEvent(EVT_NE_DELETED, 0, &p4));
  EXPECT_EQ("0/0", Cached(601));
  EXPECT_EQ("-", Copied(602));
  EXPECT_EQ("3010/1", Copied(501));

  EXPECT_EQ("[]", NeListText({}));
  EXPECT_EQ("[5,7,]", NeListText({5, 7}));
}

TEST_P(HubkeepModuleTest, OwnerPerNeSkipsInvalidIdsAsksTheServiceOnceAndReportsItsFailure) {
  PutNe(N(5), 7, 3010, 1);
  PutNe(N(7), 7, 3010, 2);
  AsnGetDevOwnerReq req;
  for (int id : {N(5), 0, N(7)}) *req.devIDList->Append() = id;
  auto answers = Send(1134592, &req);
  ASSERT_EQ(1u, answers.size());
  AsnGetDevOwnerRsp rsp;
  ASSERT_TRUE(Decode(*answers[0], rsp));
  EXPECT_EQ(0, rsp.result.Value());
  EXPECT_EQ("3010/1:" + S(5) + ", 3010/2:" + S(7) + ", ", Owners(rsp));
  const int asked = neam::RequestCount("devowner");
  EXPECT_EQ(2, asked);

  // Cached now: no further IS request.
  answers = Send(1134592, &req);
  ASSERT_EQ(1u, answers.size());
  EXPECT_EQ(asked, neam::RequestCount("devowner"));

  // The centre itself is never its own client.
  auto clients = GetClients();
  EXPECT_EQ(clients.end(), std::find(clients.begin(), clients.end(), CProcID(3001, 0)));

  // Without a list: result 0 and nothing.
  AsnGetDevOwnerReq none;
  none.neMgrProcID->procType = 3010;
  answers = Send(1134592, &none);
  ASSERT_EQ(1u, answers.size());
  AsnGetDevOwnerRsp empty;
  ASSERT_TRUE(Decode(*answers[0], empty));
  EXPECT_EQ(0, empty.result.Value());
  EXPECT_EQ(0u, empty.devOwnerList.Count());

  // The IS service away: its error is the result, the cached record stays.
  BreakRestAccess(true);
  AsnGetDevOwnerReq mixed;
  for (int id : {N(5), N(808)}) *mixed.devIDList->Append() = id;
  answers = Send(1134592, &mixed);
  BreakRestAccess(false);
  ASSERT_EQ(1u, answers.size());
  AsnGetDevOwnerRsp failed;
  ASSERT_TRUE(Decode(*answers[0], failed));
  EXPECT_NE(0, failed.result.Value());
  EXPECT_EQ("3010/1:" + S(5) + ", 0/0:" + S(808) + ", ", Owners(failed));
}

TEST_P(HubkeepModuleTest, AUserNamesNoClientButItsToolType) {
  // An owner query naming no valid NE: answered without the IS service.
  AsnGetDevOwnerReq req;
  *req.devIDList->Append() = 0;
  std::string bytes;
  AsnEncode(req, bytes);
  // One-way, with the sender `type`/`handle` in the head; a client's when a
  // token is given.
  auto post = [&](uint16_t type, uint16_t handle, const std::string& token) {
    CmdMSG* m = tolva_test::NewRequestToSelf(1134592, bytes, 10);
    m->m_usSrcProcId = type;
    m->m_usSrcHandle = handle;
    m->m_ucKind = ZETO_MSG_ASYN_REQ;
    if (!token.empty()) tolva_test::SetClientToken(m, token);
    return ZetoAppMgr::Instance()->SendMSG(m) == 0;
  };
  auto listed = [](uint16_t type) {
    size_t n = 0;
    for (const CProcID& c : GetClients()) n += c.GetProcType() == type;
    return n;
  };
  const uint16_t user = GetParam() == "sqlite" ? 4500 : 4600;
  const size_t before = GetClients().size();
  // A user's requests naming a thousand senders of a server type: none
  // becomes a client.
  const std::string token = Token();
  for (uint16_t h = 1; h <= 1000; ++h) ASSERT_TRUE(post(user, h, token)) << h;
  // A client tool's (type 3003, any handle): its type once, for every handle.
  const size_t tools = listed(3003);
  for (uint16_t h = 1; h <= 20; ++h) ASSERT_TRUE(post(3003, h, token)) << h;
  // A server process's, twice: one client.
  ASSERT_TRUE(post(user + 1, 7, ""));
  ASSERT_TRUE(post(user + 1, 7, ""));
  ASSERT_TRUE(tolva_test::WaitFor([&] { return listed(user + 1) == 1; }, 10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(0u, listed(user));
  EXPECT_EQ(1u, listed(user + 1));
  EXPECT_EQ(1u, listed(3003));
  EXPECT_EQ(before + 1 + (tools == 0 ? 1 : 0), GetClients().size());
}

TEST_P(HubkeepModuleTest, AnOwnerlessNeIsAskedAgainOnlyAfterTheServerForgetsItsMiss) {
  PutNe(N(40), 7, 0, 0);
  AsnGetDevOwnerReq req;
  *req.devIDList->Append() = N(40);
  ASSERT_EQ(1u, Send(1134592, &req).size());
  const int asked = neam::RequestCount("devowner");
  ASSERT_EQ(1u, Send(1134592, &req).size());
  EXPECT_EQ(asked, neam::RequestCount("devowner"));  // miss remembered

  // From a client (a token): refused unanswered, the miss stays.
  AsnDevIDListOfNEMgr notice = Announcement({N(40)}, 3010, 1);
  ASSERT_TRUE(RefusedUnanswered(2256903, &notice, Token()));
  ASSERT_EQ(1u, Send(1134592, &req).size());
  EXPECT_EQ(asked, neam::RequestCount("devowner"));

  // From a server: the miss is forgotten and the next query asks again.
  EXPECT_TRUE(Send(2256903, &notice, "", 300).empty());
  ASSERT_EQ(1u, Send(1134592, &req).size());
  EXPECT_EQ(asked + 1, neam::RequestCount("devowner"));
}

TEST_P(HubkeepModuleTest, ServerOnlyTransfersAndDeletionsChangeTheCacheOnlyWithoutAToken) {
  AsnDevIDListOfNEMgr moved = Announcement({77}, 3010, 9);
  EXPECT_TRUE(RefusedUnanswered(1134594, &moved, Token()));
  EXPECT_EQ("0/0", Cached(77));
  EXPECT_TRUE(Send(1134594, &moved, "", 300).empty());
  EXPECT_EQ("3010/9", Cached(77));

  AsnDevIDListOfNEMgr gone = Announcement({77});
  EXPECT_TRUE(RefusedUnanswered(2256904, &gone, Token()));
  EXPECT_EQ("3010/9", Cached(77));
  EXPECT_TRUE(Send(2256904, &gone, "", 300).empty());
  EXPECT_EQ("0/0", Cached(77));

  AsnMissPNPReq pnp;
  EXPECT_TRUE(RefusedUnanswered(4193194, &pnp, Token()));
  EXPECT_TRUE(Send(4193194, &pnp, "", 300).empty());
}

TEST_P(HubkeepModuleTest, AllOwnersComeInPackagesFromTheServiceAndFromTheCopy) {
  for (uint64_t id = 1; id <= 6; ++id) PutNe(id, 7, 3010, static_cast<uint16_t>(1 + id % 3));
  AsnGetDevOwnerReq req;
  auto answers = Send(2256902, &req);
  ASSERT_EQ(1u, answers.size());
  AsnGetDevOwnerRsp rsp;
  ASSERT_TRUE(Decode(*answers[0], rsp));
  EXPECT_EQ(1, rsp.totalPkgCnt.get() ? rsp.totalPkgCnt.get()->Value() : -1);
  EXPECT_EQ(nullptr, rsp.currentPkgCnt.get());
  EXPECT_EQ(3u, rsp.devOwnerList.Count());

  ASSERT_EQ(0u, DevOwnerCatcheFromDB::Instance()->RefreshAllDevOwnerFromDB());
  answers = Send(4193241, &req);
  ASSERT_EQ(1u, answers.size());
  AsnGetDevOwnerRsp copy;
  ASSERT_TRUE(Decode(*answers[0], copy));
  EXPECT_EQ("3010/1:3,6, 3010/2:1,4, 3010/3:2,5, ", Owners(copy));
  EXPECT_EQ(1, copy.totalPkgCnt.get()->Value());

  // A loaded copy without NEs: one package with an empty list.
  ASSERT_EQ(0, neam::Clear());
  ASSERT_EQ(0u, DevOwnerCatcheFromDB::Instance()->RefreshAllDevOwnerFromDB());
  answers = Send(4193241, &req);
  ASSERT_EQ(1u, answers.size());
  AsnGetDevOwnerRsp none;
  ASSERT_TRUE(Decode(*answers[0], none));
  EXPECT_EQ(0, none.result.Value());
  EXPECT_EQ(0u, none.devOwnerList.Count());
  EXPECT_EQ(1, none.totalPkgCnt.get() != nullptr ? none.totalPkgCnt.get()->Value() : -1);

  // Owners are grouped as process ids compare: a handle of 0 or above 10000
  // stands for every handle of its type, so NEs 32 and 33 join the owner
  // first met, that of NE 31; a handle of the range keeps its own list.
  struct Ne {
    uint64_t id;
    uint16_t handle;
  };
  for (const Ne& n : std::vector<Ne>{{31, 4}, {32, 0}, {33, 20000}, {34, 5}}) PutNe(n.id, 7, 3020, n.handle);
  PutNe(35, 7, 3021, 5);
  ASSERT_EQ(0u, DevOwnerCatcheFromDB::Instance()->RefreshAllDevOwnerFromDB());
  answers = Send(4193241, &req);
  ASSERT_EQ(1u, answers.size());
  AsnGetDevOwnerRsp grouped;
  ASSERT_TRUE(Decode(*answers[0], grouped));
  EXPECT_EQ("3020/4:31,32,33, 3020/5:34, 3021/5:35, ", Owners(grouped));
  ASSERT_EQ(0, neam::Clear());
  ASSERT_EQ(0u, DevOwnerCatcheFromDB::Instance()->RefreshAllDevOwnerFromDB());

  // The IS service away: nothing is answered.
  BreakRestAccess(true);
  answers = Send(2256902, &req, "", 1500);
  BreakRestAccess(false);
  EXPECT_TRUE(answers.empty());
}

// 150000 NEs of three owners (60000, 60000, 30000): two packages, the first
// closed after the second owner, from the IS service and from the copy.
TEST_P(HubkeepModuleTest, OneHundredAndFiftyThousandOwnersComeInTwoPackages) {
  Sql("insert into NeamDB..tbl_NeamNe(neID, devType, ownerType, ownerHandle, ownerKind, equWeight) "
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 150000) "
      "select i, 7, 3010, case when i <= 60000 then 1 when i <= 120000 then 2 else 3 end, 0, 1.0 from n");
  auto sizes = [](const std::vector<std::unique_ptr<CmdMSG>>& answers) {
    std::string s;
    for (const auto& a : answers) {
      AsnGetDevOwnerRsp rsp;
      if (!Decode(*a, rsp)) return std::string("undecodable");
      s += std::to_string(rsp.totalPkgCnt.get() != nullptr ? rsp.totalPkgCnt.get()->Value() : -1) + ":";
      for (const AsnDevIDListOfNEMgr& r : rsp.devOwnerList)
        s += std::to_string(r.srcProcID->procHandle.Value()) + "=" + std::to_string(r.devIDList.Count()) + ",";
      s += " ";
    }
    return s;
  };
  AsnGetDevOwnerReq req;
  EXPECT_EQ("2:1=60000,2=60000, 2:3=30000, ", sizes(Send(2256902, &req, "", 30000, "", 2)));
  ASSERT_EQ(0u, DevOwnerCatcheFromDB::Instance()->RefreshAllDevOwnerFromDB());
  EXPECT_EQ("2:1=60000,2=60000, 2:3=30000, ", sizes(Send(4193241, &req, "", 30000, "", 2)));
  ASSERT_EQ(0, neam::Clear());
  ASSERT_EQ(0u, DevOwnerCatcheFromDB::Instance()->RefreshAllDevOwnerFromDB());
}

TEST_P(HubkeepModuleTest, FixedAnswersAndTheSecurityRelay) {
  AsnGetNodeDeployTypeReq dreq;
  auto answers = Send(4193215, &dreq);
  ASSERT_EQ(1u, answers.size());
  AsnGetNodeDeployTypeRsp drsp;
  drsp.deployType = 9;
  ASSERT_TRUE(Decode(*answers[0], drsp));
  EXPECT_EQ(0, drsp.deployType.Value());
  EXPECT_EQ(0, drsp.result.Value());

  // The security question is passed on whoever asks it (no security
  // monitor (52) here): it changes nothing and tells no secret.
  for (const std::string& token : {std::string("not-a-token"), Token(), std::string()}) {
    AsnIsNeedSecondaryAuthReq sreq;
    answers = Send(1668, &sreq, token, 30000);
    ASSERT_EQ(1u, answers.size()) << token;
    AsnIsNeedSecondaryAuthRsp srsp;
    ASSERT_TRUE(Decode(*answers[0], srsp)) << token;
    EXPECT_EQ(static_cast<long long>(ERR_SECMON_SILENT), srsp.result.Value()) << token;
  }

  // No service monitor (3006) here.
  AsnFrameProcID proc;
  proc.procType = 3010;
  proc.procHandle = 7;
  answers = Send(11534350, &proc, "", 30000);
  ASSERT_EQ(1u, answers.size());
  AsnDeployed deployed;
  ASSERT_TRUE(Decode(*answers[0], deployed));
  ASSERT_EQ(1u, deployed.moudles.Count());
  EXPECT_EQ("LoadInstallSummaryFileInNegmc_error", deployed.moudles[0]->str());

  // An undecodable request is refused and the centre keeps serving.
  answers = Send(1134592, nullptr, "", 3000, std::string("\x30\x83\xff", 3));
  ASSERT_EQ(1u, answers.size());
  EXPECT_NE(0u, ZetoMsgGetErrorCode(answers[0].get()));
  ASSERT_EQ(1u, Send(4193215, &dreq).size());
}

namespace {

// This process answers the probe as an NE manager would.
void OnProbe(AsnType*, AsnType* rsp, ZetoGnlTask*) { static_cast<AsnGetHostInfoRsp*>(rsp)->hostName = "self"; }

uint32_t StateOf(const CProcID& p) {
  for (const auto& r : TNEMgrState::Instance()->Records())
    if (r.procID.GetProcType() == p.GetProcType() && r.procID.GetHandle() == p.GetHandle()) return r.state;
  return 99;  // no record
}

bool WaitState(const CProcID& p, uint32_t want) {
  for (int i = 0; i < 500; ++i) {
    if (StateOf(p) == want) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

TEST_P(HubkeepModuleTest, StateRulesAndTheProbe) {
  TNEMgrState* st = TNEMgrState::Instance();
  const uint16_t t = GetParam() == "sqlite" ? 3100 : 3200;
  uint32_t state = 9;
  uint64_t ip = 9;
  std::string host;
  EXPECT_FALSE(st->GetNEMgrSvrState(CProcID(t, 1), state, ip, host));
  EXPECT_EQ(0u, state);
  EXPECT_EQ(0u, ip);
  EXPECT_EQ("UnknownHost", host);

  st->SetNEMgrSvrState(CProcID(2, 7), 2, 0, "UnknownHost");
  EXPECT_EQ(99u, StateOf(CProcID(2, 7)));  // type 2 is never added

  // A handle-0 record stands for every handle of its type.
  st->SetNEMgrSvrState(CProcID(t, 0), 0, 0, "UnknownHost");
  st->SetNEMgrSvrState(CProcID(t, 5), 2, 0x0A000001, "nm1");
  EXPECT_EQ(99u, StateOf(CProcID(t, 5)));
  EXPECT_EQ(2u, StateOf(CProcID(t, 0)));
  ASSERT_TRUE(st->GetNEMgrSvrState(CProcID(t, 9), state, ip, host));
  EXPECT_EQ("nm1", host);
  char dotted[16];
  FormatIPv4(dotted, sizeof(dotted), ip);
  EXPECT_STREQ("10.0.0.1", dotted);

  // The start announcement marks a process running.
  AsnFrameProcID started;
  started.procType = t + 1;
  started.procHandle = 3;
  TEAsnEventParam ev(started);
  TENEMgrEventHandler h;
  EXPECT_EQ(0, h.ReceiveEvent(EVT_NEMGR_STARTUP, 0, &ev));
  EXPECT_EQ(2u, StateOf(CProcID(t + 1, 3)));

  // 2191364 from a server marks running; with a token it is refused.
  AsnFrameProcID marked;
  marked.procType = t + 2;
  marked.procHandle = 1;
  EXPECT_TRUE(RefusedUnanswered(2191364, &marked, Token()));
  EXPECT_EQ(99u, StateOf(CProcID(t + 2, 1)));
  EXPECT_TRUE(Send(2191364, &marked, "", 300).empty());
  EXPECT_EQ(2u, StateOf(CProcID(t + 2, 1)));

  // The probe: this process answers 0x100001, a process that is gone does not.
  ZetoTaskCreator::Instance()->RegisterCmd(
      {200, CMD_GET_HOST_INFO, &CreateZetoGnlTask, &asn_frame::AsnNullReq::Create, &AsnGetHostInfoRsp::Create, 0, &OnProbe});
  const CProcID self(3001, ZetoGetProcHandle());
  const CProcID gone(3001, static_cast<uint16_t>(ZetoGetProcHandle() % 9000 + 1000 + 1));
  if (StateOf(self) == 99) st->SetNEMgrSvrState(self, 0, 0, "UnknownHost");
  if (StateOf(gone) == 99) st->SetNEMgrSvrState(gone, 0, 0, "UnknownHost");
  AsnInt zero(0);
  // The probe only for a server process.
  EXPECT_TRUE(RefusedUnanswered(CMD_TEST_NEMGR_STATE, &zero, Token()));
  Send(CMD_TEST_NEMGR_STATE, &zero, "", 200);
  EXPECT_TRUE(WaitState(self, 2));
  EXPECT_TRUE(WaitState(gone, 3));
  EXPECT_TRUE(WaitState(CProcID(t + 1, 3), 3));  // announced, but nothing answers for it
  ZetoTaskCreator::Instance()->UnregisterCmd(CMD_GET_HOST_INFO, &OnProbe);
}

TEST_P(HubkeepModuleTest, OwnersWithTheirStatesAndServers) {
  const uint16_t t = GetParam() == "sqlite" ? 3300 : 3400;
  TNEMgrState::Instance()->SetNEMgrSvrState(CProcID(t, 1), 2, 0x0A000001, "nm1");
  PutNe(N(21), 7, t, 1);
  PutNe(N(22), 7, t + 1, 1);
  AsnGetDevOwnerReq req;
  for (int id : {N(21), N(22), N(23)}) *req.devIDList->Append() = id;
  auto answers = Send(2256898, &req);
  ASSERT_EQ(1u, answers.size());
  AsnGetDevOwnerRsp rsp;
  ASSERT_TRUE(Decode(*answers[0], rsp));
  ASSERT_EQ(3u, rsp.devOwnerList.Count());
  EXPECT_EQ("nm1(10.0.0.1)", rsp.devOwnerList[0]->server->str());
  EXPECT_EQ(2, rsp.devOwnerList[0]->procState->Value());
  EXPECT_EQ("UnknownHost", rsp.devOwnerList[1]->server->str());
  EXPECT_EQ(0, rsp.devOwnerList[1]->procState->Value());
  EXPECT_EQ(0u, StateOf(CProcID(t + 1, 1)));          // entered with state 0
  EXPECT_EQ("", rsp.devOwnerList[2]->server->str());  // no owner
  EXPECT_EQ(99u, StateOf(CProcID(0, 0)));

  // The NEs of one NE manager, and of one that owns nothing.
  AsnGetDevOwnerReq byMgr;
  byMgr.neMgrProcID->procType = t;
  byMgr.neMgrProcID->procHandle = 1;
  answers = Send(2256898, &byMgr);
  ASSERT_EQ(1u, answers.size());
  AsnGetDevOwnerRsp mine;
  ASSERT_TRUE(Decode(*answers[0], mine));
  EXPECT_EQ(std::to_string(t) + "/1:" + S(21) + ", ", Owners(mine));
  byMgr.neMgrProcID->procType = t + 5;
  answers = Send(2256898, &byMgr);
  ASSERT_EQ(1u, answers.size());
  AsnGetDevOwnerRsp nothing;
  ASSERT_TRUE(Decode(*answers[0], nothing));
  EXPECT_EQ(std::to_string(t + 5) + "/1: ", Owners(nothing));
  // The record names the process as the request names it.
  byMgr.neMgrProcID->procType = t + 5 + 65536;
  answers = Send(2256898, &byMgr);
  ASSERT_EQ(1u, answers.size());
  AsnGetDevOwnerRsp named;
  ASSERT_TRUE(Decode(*answers[0], named));
  EXPECT_EQ(std::to_string(t + 5 + 65536) + "/1: ", Owners(named));
}

TEST_P(HubkeepModuleTest, NeListsAndEquivalentNumbers) {
  for (int i = 0; i < 11; ++i) PutNe(static_cast<uint64_t>(100 + i), 7, 3010, 1, 1.0);
  PutNe(12, 9, 3011, 2, 4.5);
  asn_frame::AsnNullReq nreq;
  auto answers = Send(4193236, &nreq);
  ASSERT_EQ(1u, answers.size());
  AsnGetAllEquNEByEMRsp total;
  ASSERT_TRUE(Decode(*answers[0], total));
  EXPECT_EQ(0, total.result.Value());
  EXPECT_EQ(12, total.totalNE.Value());
  EXPECT_EQ("15.500000", total.equNE.str());

  AsnGetAllNeIDReq byType;
  *byType.devTypeList->Append() = 9;
  answers = Send(4193221, &byType);
  ASSERT_EQ(1u, answers.size());
  AsnGetAllNeIDRsp ids;
  ASSERT_TRUE(Decode(*answers[0], ids));
  ASSERT_EQ(1u, ids.neIDList.Count());
  EXPECT_EQ(12, ids.neIDList[0]->Value());

  AsnGetDevInstReq inst;
  answers = Send(2256901, &inst);
  ASSERT_EQ(1u, answers.size());
  AsnGetDevInstRsp all;
  ASSERT_TRUE(Decode(*answers[0], all));
  EXPECT_EQ(12u, all.devList.Count());

  AsnGetDevByProcTypeReq byProcType;
  *byProcType.neMgrProcType->Append() = 3011;
  answers = Send(2256905, &byProcType);
  ASSERT_EQ(1u, answers.size());
  AsnGetDevByProcTypeRsp pt;
  ASSERT_TRUE(Decode(*answers[0], pt));
  ASSERT_EQ(1u, pt.devIDList.Count());

  AsnGetNemgrEquNEReq perMgr;
  answers = Send(2256910, &perMgr);
  ASSERT_EQ(1u, answers.size());
  AsnGetNemgrEquNERsp per;
  ASSERT_TRUE(Decode(*answers[0], per));
  EXPECT_EQ(0, per.result.Value());
  EXPECT_EQ(2u, per.equNEList.Count());

  Sql("insert into MCDB..NETypeEquNE(EquipmentType, EquNum, EquAsonNENum) values (30, 1.5, 2)");
  Sql("insert into MCDB..NETypeEquNE(EquipmentType, EquNum, EquAsonNENum) values (31, 3, 4)");
  AsnGetEquipTypeEquNEReq types;
  for (int t : {30, 99, 30}) *types.equipTypeList->Append() = t;
  answers = Send(2256911, &types);
  ASSERT_EQ(1u, answers.size());
  AsnGetEquipTypeEquNERsp eq;
  ASSERT_TRUE(Decode(*answers[0], eq));
  ASSERT_EQ(2u, eq.equNEList.Count());
  EXPECT_EQ(30, eq.equNEList[1]->equipType.Value());
  EXPECT_EQ("1.500000", eq.equNEList[0]->equNE.str());
  EXPECT_EQ("2.000000", eq.equNEList[0]->equAsonNE.str());

  // The IS service away: its code, "0", nothing listed.
  BreakRestAccess(true);
  answers = Send(4193236, &nreq);
  BreakRestAccess(false);
  ASSERT_EQ(1u, answers.size());
  AsnGetAllEquNEByEMRsp failed;
  ASSERT_TRUE(Decode(*answers[0], failed));
  EXPECT_NE(0, failed.result.Value());
  EXPECT_EQ(0, failed.totalNE.Value());
  EXPECT_EQ("0", failed.equNE.str());

  // 4193235: the IS service's number of the listed NEs, with six decimals;
  // its failure answers its code and "0".
  struct ByNes {
    std::vector<int> ids;
    bool away;
    bool failed;
    std::string equ;
  };
  for (const ByNes& c : std::vector<ByNes>{{{100, 12, 101, 12}, false, false, "6.500000"},
                                           {{12}, false, false, "4.500000"},
                                           {{}, false, false, "0.000000"},
                                           {{100, 12}, true, true, "0"}}) {
    AsnGetEquNEByNEReq byNes;
    for (int id : c.ids) *byNes.neIDList.Append() = id;
    BreakRestAccess(c.away);
    answers = Send(4193235, &byNes);
    BreakRestAccess(false);
    ASSERT_EQ(1u, answers.size());
    AsnGetEquNEByNERsp eqn;
    ASSERT_TRUE(Decode(*answers[0], eqn));
    EXPECT_EQ(c.failed, eqn.result.Value() != 0) << c.equ;
    EXPECT_EQ(c.equ, eqn.equNE.str());
  }
}

namespace {

q_nedeployment::QAsnPartitionRule Rule(int type, int handle, int ruleType, uint32_t begin, uint32_t end) {
  q_nedeployment::QAsnPartitionRule r;
  r.procID = type;
  r.procHandle = handle;
  r.iRuleType = ruleType;
  r.iBeginValue = static_cast<int32_t>(begin);
  r.iEndValue = static_cast<int32_t>(end);
  return r;
}

}  // namespace

TEST(HubkeepRules, DottedIpFitsTheBufferOrIsCutOff) {
  struct Case {
    uint64_t ip;
    size_t size;
    const char* text;
  } cases[] = {
      {0, 16, ""},
      {0x0A000001, 16, "10.0.0.1"},
      {0xFFFFFFFF, 16, "255.255.255.255"},
      {0x1FFFFFFFFull, 16, "255.255.255.255"},  // only the low 32 bits
      {0xC0A80101, 12, "192.168.1.1"},
      {0xC0A80101, 8, "192.168"},  // cut to size - 1, the failure traced
  };
  for (const Case& c : cases) {
    char buf[32];
    std::memset(buf, 'x', sizeof(buf));
    FormatIPv4(buf, c.size, c.ip);
    EXPECT_STREQ(c.text, buf) << c.ip << " " << c.size;
  }
}

TEST(HubkeepRules, TextFormOfIpAndNeIdRules) {
  EXPECT_EQ("NeManager:[3000,1]; Partition Rule:[0]IP Address; Partition Range:10.0.0.1-10.0.0.255;\n",
            GetPartitionRuleText(Rule(3000, 1, 0, 0x0A000001, 0x0A0000FF)));
  EXPECT_EQ("NeManager:[3000,2]; Partition Rule:[0]IP Address; Partition Range:192.168.1.1-200.0.0.0;\n",
            GetPartitionRuleText(Rule(3000, 2, 0, 0xC0A80101, 0xC8000000)));
  EXPECT_EQ("NeManager:[3010,1]; Partition Rule:[1]NE IDs; Partition Range: Extended ID:1-1,NE ID:1-65535;\n",
            GetPartitionRuleText(Rule(3010, 1, 1, 65537, 131071)));
}

// The centre compares process ids with the stored one on the left: only a
// stored handle of 0 or above 10000 stands for every handle.
TEST(HubkeepRules, AStoredWildcardHandleCoversEveryHandleButNotTheOtherWayRound) {
  struct Case {
    CProcID stored, other;
    bool covers;
  } cases[] = {
      {{4005, 8}, {4005, 8}, true},       {{4005, 8}, {4005, 9}, false}, {{4005, 0}, {4005, 9}, true},
      {{4005, 12000}, {4005, 9}, true},   {{4005, 9}, {4005, 0}, false}, {{4005, 9}, {4005, 12000}, false},
      {{4005, 0}, {4005, 0}, true},       {{4005, 0}, {4006, 0}, false}, {{4005, 10000}, {4005, 10001}, false},
      {{4005, 10001}, {4005, 10000}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stored.GetHandle()) + " vs " + std::to_string(c.other.GetHandle()));
    EXPECT_EQ(c.covers, Hubkeep::StoredCovers(c.stored, c.other));
    EXPECT_EQ(c.covers, Hubkeep::ListHolds({CProcID(1, 1), c.stored}, c.other));
  }
  EXPECT_FALSE(Hubkeep::ListHolds({}, CProcID(4005, 0)));
  // Duplicates dropped as the state broadcast drops them: a wildcard after
  // an instance is kept, an instance after a wildcard is dropped.
  std::vector<CProcID> procs{{4005, 9}, {4005, 0}, {4005, 0}, {4005, 3}};
  procs.erase(std::unique(procs.begin(), procs.end(), Hubkeep::StoredCovers), procs.end());
  ASSERT_EQ(2u, procs.size());
  EXPECT_EQ(9, procs[0].GetHandle());
  EXPECT_EQ(0, procs[1].GetHandle());
}

TEST_P(HubkeepModuleTest, RulesAreReplacedWholeOnlyWithTheRightAndAFailedInsertKeepsTheOldOnes) {
  uint32_t user = 0;
  const std::string token = Token(&user);
  q_nedeployment::QAsnSetPartitionRuleReq set;
  *set.oRuleList.Append() = Rule(3000, 1, 0, 0x0A000001, 0x0A0000FF);
  *set.oRuleList.Append() = Rule(3010, 1, 1, 65537, 131071);
  *set.oRuleList.Append() = Rule(3020, 1, 0, 0xC0A80101, 0xC0A801FF);

  // Refused callers get the right check's own code and the table stays
  // untouched: a token the security service does not know, a user without
  // the right, a user with the command's right on another object.
  Sql("insert into MCDB..tbl_NEPartitionRule(iProcType, iProcHandle, iRuleType, iBeginValue, iEndValue) "
      "values (1, 1, 1, 5, 6)");
  uint32_t other = 0;
  const std::string otherToken = Token(&other);
  Grant(other, 4193224, 201, 3);
  struct Refusal {
    const char* who;
    std::string token;
    long long code;
  };
  const std::vector<Refusal> refusals = {{"bad token", "not-a-token", 0x42005078},
                                         {"user without the right", token, 0x42005079},
                                         {"right on another object", otherToken, 0x42005079}};
  std::vector<std::unique_ptr<CmdMSG>> answers;
  for (const Refusal& r : refusals) {
    answers = Send(4193224, &set, r.token);
    ASSERT_EQ(1u, answers.size()) << r.who;
    q_nedeployment::QAsnSetPartitionRuleRsp refused;
    ASSERT_TRUE(Decode(*answers[0], refused)) << r.who;
    EXPECT_EQ(r.code, refused.iErrorCode.Value()) << r.who;
    EXPECT_EQ(std::vector<std::string>{"1|1|1|5|6"},
              Rows("select iProcType, iProcHandle, iRuleType, iBeginValue, iEndValue from MCDB..tbl_NEPartitionRule"))
        << r.who;
  }

  Grant(user, 4193224, 201, 100);
  answers = Send(4193224, &set, token);
  ASSERT_EQ(1u, answers.size());
  q_nedeployment::QAsnSetPartitionRuleRsp done;
  ASSERT_TRUE(Decode(*answers[0], done));
  EXPECT_EQ(0, done.iErrorCode.Value());

  q_nedeployment::QAsnQueryPartitionRuleReq query;
  answers = Send(4193225, &query);
  ASSERT_EQ(1u, answers.size());
  q_nedeployment::QAsnQueryPartitionRuleRsp got;
  ASSERT_TRUE(Decode(*answers[0], got));
  EXPECT_EQ(0, got.iErrorCode.Value());
  ASSERT_EQ(3u, got.oRuleList.Count());
  EXPECT_EQ(static_cast<int32_t>(0xC0A80101u), got.oRuleList[2]->iBeginValue.Value());  // negative on the wire
  EXPECT_EQ(65537, got.oRuleList[1]->iBeginValue.Value());

  // Selection by rule: the ends are inside, one above the end is not.
  std::vector<CProcID> procs;
  GetNeMgrListByPartitionRule(procs, 0, 0x0A0000FF);
  ASSERT_EQ(1u, procs.size());
  EXPECT_EQ(3000, procs[0].GetProcType());
  GetNeMgrListByPartitionRule(procs, 0, 0x0A000100);
  EXPECT_TRUE(procs.empty());
  GetNeMgrListByPartitionRule(procs, 0, 0xC0A801FF);
  ASSERT_EQ(1u, procs.size());
  EXPECT_EQ(3020, procs[0].GetProcType());

  // A failing insert (the table refuses a begin value of 666): 0x42000001 and
  // the rules as they were.
  Sql("drop table MCDB..tbl_NEPartitionRule");
  Sql("create table MCDB..tbl_NEPartitionRule (iProcType int not null, iProcHandle int not null, "
      "iRuleType int not null, iBeginValue bigint not null check (iBeginValue <> 666), iEndValue bigint not null)");
  ASSERT_EQ(1u, Send(4193224, &set, token).size());
  q_nedeployment::QAsnSetPartitionRuleReq bad;
  *bad.oRuleList.Append() = Rule(3030, 1, 1, 1, 2);
  *bad.oRuleList.Append() = Rule(3030, 2, 1, 666, 700);
  answers = Send(4193224, &bad, token);
  ASSERT_EQ(1u, answers.size());
  q_nedeployment::QAsnSetPartitionRuleRsp failed;
  ASSERT_TRUE(Decode(*answers[0], failed));
  EXPECT_EQ(0x42000001, failed.iErrorCode.Value());
  EXPECT_EQ(3u, Rows("select iProcType from MCDB..tbl_NEPartitionRule where iProcType <> 3030").size());
  EXPECT_TRUE(Rows("select iProcType from MCDB..tbl_NEPartitionRule where iProcType = 3030").empty());

  // An empty list removes every rule.
  q_nedeployment::QAsnSetPartitionRuleReq none;
  ASSERT_EQ(1u, Send(4193224, &none, token).size());
  EXPECT_TRUE(Rows("select iProcType from MCDB..tbl_NEPartitionRule").empty());
  Sql("drop table MCDB..tbl_NEPartitionRule");
  ASSERT_EQ(0, Hubkeep::CreateTables());
}

namespace {

std::string Insts(const AsnNemgrInstList& list) {
  std::string s;
  for (const AsnNemgrInst& e : list)
    s += std::to_string(e.procID->procType.Value()) + "/" + std::to_string(e.procID->procHandle.Value()) + "=" +
         std::to_string(e.svcState.Value()) + " ";
  return s;
}

}  // namespace

TEST_P(HubkeepModuleTest, NeManagerSelectionListsAndOverview) {
  const int t = GetParam() == "sqlite" ? 3500 : 3600;
  const std::string T = std::to_string(t);
  ASSERT_EQ(0, neam::PutMgrDevType(static_cast<uint16_t>(t), 1, 77));
  ASSERT_EQ(0, neam::PutMgrDevType(static_cast<uint16_t>(t), 2, 77));
  TNEMgrState::Instance()->SetNEMgrSvrState(CProcID(t, 2), 2, 0, "UnknownHost");
  Sql("insert into MCDB..tbl_NEPartitionRule(iProcType, iProcHandle, iRuleType, iBeginValue, iEndValue) values (" + T +
      ", 1, 0, 167772161, 167772415)");
  Sql("insert into MCDB..tbl_NEPartitionRule(iProcType, iProcHandle, iRuleType, iBeginValue, iEndValue) values (" + T +
      ", 2, 1, 65537, 65600)");

  auto select = [&](const char* ip, int neId) {
    AsnGetNEMgrSupportDevTypeReq req;
    req.devType = 77;
    if (ip != nullptr) req.ipAddr->Set(ip);
    if (neId != 0) *req.neID = neId;
    auto answers = Send(2256899, &req);
    AsnGetNEMgrSupportDevTypeRsp rsp;
    if (answers.size() != 1 || !Decode(*answers[0], rsp)) return std::string("no answer");
    return std::to_string(rsp.errCode.Value()) + ": " + Insts(rsp.neMgrList);
  };
  // Running ones first; a rule narrows to its NE manager and ends with (0, 0).
  EXPECT_EQ("0: " + T + "/1=0 0/0=0 ", select("10.0.0.5", 0));
  EXPECT_EQ("0: " + T + "/2=2 " + T + "/1=0 ", select("11.0.0.5", 0));
  EXPECT_EQ("0: " + T + "/2=2 0/0=0 ", select("11.0.0.5", 65540));
  EXPECT_EQ("0: " + T + "/2=2 " + T + "/1=0 ", select("not an address", 0));

  Sql("insert into MCDB..tbl_NEMgrCapacity(iProcType, iProcHandle, iCapacity) values (" + T + ", 1, 100)");
  Sql("insert into MCDB..tbl_NEMgrCapacity(iProcType, iProcHandle, iCapacity) values (" + T + ", 2, 200)");
  auto list = [&](int type, int state) {
    AsnGetNEMgrListReq req;
    req.procID->procType = type;
    req.svcState = state;
    auto answers = Send(1134593, &req);
    AsnGetNEMgrListRsp rsp;
    if (answers.size() != 1 || !Decode(*answers[0], rsp)) return std::string("no answer");
    return std::to_string(rsp.errCode.Value()) + ": " + Insts(rsp.neMgrList);
  };
  // Each row's choice is traced: every state wanted, or the one asked for.
  std::mutex traceLock;
  std::vector<std::string> traced;
  auto count = [&](const std::string& text) {
    std::lock_guard<std::mutex> l(traceLock);
    return std::count_if(traced.begin(), traced.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
  };
  Plinth::SetLogTap([&](int, unsigned int, const std::string& text) {
    std::lock_guard<std::mutex> l(traceLock);
    traced.push_back(text);
  });
  EXPECT_EQ("0: " + T + "/1=0 " + T + "/2=2 ", list(t, 255));
  EXPECT_EQ(2, count("SVC_AllState == svcState"));
  EXPECT_EQ(2, count("NULL != pRsp->neMgrList.Last()"));
  EXPECT_EQ("0: " + T + "/2=2 ", list(t, 2));
  EXPECT_EQ(2, count("SVC_AllState != svcState"));
  EXPECT_EQ(1, count("svcState == state"));
  EXPECT_EQ("0: " + T + "/1=0 " + T + "/2=2 ", list(0, 255));
  EXPECT_EQ(1, count("OnAsnCmd_TECMDCODE_GET_NEMGRLIST__ExecSql__branch_0"));
  Plinth::SetLogTap(nullptr);

  auto answers = Send(2256909, nullptr);
  ASSERT_EQ(1u, answers.size());
  AsnGetNEMgrInfoRsp caps;
  ASSERT_TRUE(Decode(*answers[0], caps));
  EXPECT_EQ(0, caps.result.Value());
  ASSERT_EQ(2u, caps.nemgrs.Count());
  ASSERT_EQ(1u, caps.nemgrs[0]->neTypeList.Count());
  EXPECT_EQ(77, caps.nemgrs[0]->neTypeList[0]->Value());

  AsnGetAllNEMgrInfoReq all;
  answers = Send(1134597, &all);
  ASSERT_EQ(1u, answers.size());
  AsnGetAllNEMgrInfoRsp overview;
  ASSERT_TRUE(Decode(*answers[0], overview));
  EXPECT_EQ(0, overview.result.Value());
  ASSERT_EQ(2u, overview.allNEMgrInfo.Count());
  const AsnNEMgrInfoEx* second = overview.allNEMgrInfo[1];
  EXPECT_EQ(2, second->status.Value());
  EXPECT_EQ(1, second->partitionRule->ruleType.Value());
  EXPECT_EQ(65537, second->partitionRule->beginValue.Value());
}

TEST_P(HubkeepModuleTest, EmGroupsAndEmProcessesFromTheDatabase) {
  Sql("insert into MCDB..tbl_NEMgrCapacity(iProcType, iProcHandle, iCapacity) values (3010, 1, 100)");
  Sql("insert into MCDB..tbl_RegMemberEMProcTable(groupEMProcType, groupEMProcHandle, memberEMProcType, "
      "memberEMProcHandle) values (3010, 1, 3011, 1)");
  Sql("insert into MCDB..tbl_RegMemberEMProcTable(groupEMProcType, groupEMProcHandle, memberEMProcType, "
      "memberEMProcHandle) values (3010, 1, 3011, 2)");
  Sql("insert into MCDB..tbl_RegPublicEMProcTable(ownerEMProcType, ownerEMProcHandle, publicEMProcType, "
      "publicEMProcHandle) values (3010, 1, 3012, 1)");
  AsnGetAllEMGroupReq greq;
  auto answers = Send(1134595, &greq);
  ASSERT_EQ(1u, answers.size());
  AsnGetAllEMGroupRsp groups;
  ASSERT_TRUE(Decode(*answers[0], groups));
  EXPECT_EQ(0, groups.result.Value());
  ASSERT_EQ(1u, groups.allEMGroup.Count());
  std::string asso;
  for (const AsnFrameProcID& p : groups.allEMGroup[0]->assoProc)
    asso += std::to_string(p.procType.Value()) + "/" + std::to_string(p.procHandle.Value()) + " ";
  EXPECT_EQ("3011/1 3011/2 3012/1 ", asso);

  AsnFrameProcID owner;
  owner.procType = 3010;
  owner.procHandle = 1;
  answers = Send(11534345, &owner);
  ASSERT_EQ(1u, answers.size());
  AsnFrameProcIDList pub;
  ASSERT_TRUE(Decode(*answers[0], pub));
  ASSERT_EQ(1u, pub.Count());
  EXPECT_EQ(3012, pub[0]->procType.Value());

  // The rows' numbers are answered as the table holds them (signed 32-bit);
  // an owner without public EM processes gets an empty list.
  Sql("insert into MCDB..tbl_RegPublicEMProcTable(ownerEMProcType, ownerEMProcHandle, publicEMProcType, "
      "publicEMProcHandle) values (3030, 1, 70000, -2)");
  struct PubCase {
    long long type;
    std::string answer;
  };
  for (const PubCase& c : std::vector<PubCase>{{3030, "70000/-2 "}, {3031, ""}}) {
    owner.procType = c.type;
    answers = Send(11534345, &owner);
    ASSERT_EQ(1u, answers.size());
    AsnFrameProcIDList list;
    ASSERT_TRUE(Decode(*answers[0], list));
    std::string got;
    for (const AsnFrameProcID& p : list)
      got += std::to_string(p.procType.Value()) + "/" + std::to_string(p.procHandle.Value()) + " ";
    EXPECT_EQ(c.answer, got) << c.type;
  }

  for (const char* row : {"3020, 1", "3020, 1", "3020, 2"})
    Sql(std::string("insert into MCDB..tbl_MoniNEMgrProc(iProcType, iProcHandle) values (") + row + ")");
  AsnGetEmProcByProcTypeReq preq;
  preq.procType = 3020;
  answers = Send(4193223, &preq);
  ASSERT_EQ(1u, answers.size());
  AsnGetEmProcByProcTypeRsp procs;
  ASSERT_TRUE(Decode(*answers[0], procs));
  EXPECT_EQ(0, procs.errCode.Value());
  EXPECT_EQ(2u, procs.procIDList.Count());  // the repeated row once

  // 4193222: the processes of a given type, repeats kept; without a type the
  // first type serving the command (here this process, 3001, serves
  // 4193223); neither given is refused.
  Sql("insert into MCDB..tbl_MoniNEMgrProc(iProcType, iProcHandle) values (3001, 4)");
  struct Case {
    long code, type;
    long err;
    std::string procs;
  };
  for (const Case& c : std::vector<Case>{{0, 0, 0x4101F000, ""},
                                         {99, 3020, 0, "3020/1 3020/1 3020/2 "},
                                         {4193223, 0, 0, "3001/4 "},
                                         {31999, 0, 0, ""}}) {
    AsnGetDyncTargetReq dreq;
    dreq.cmdCode = c.code;
    dreq.procType = c.type;
    answers = Send(4193222, &dreq);
    ASSERT_EQ(1u, answers.size()) << c.code;
    AsnGetDyncTargetRsp targets;
    ASSERT_TRUE(Decode(*answers[0], targets)) << c.code;
    EXPECT_EQ(c.err, targets.errCode.Value()) << c.code;
    std::string listed;
    for (const AsnFrameProcID& p : targets.procIDList)
      listed += std::to_string(p.procType.Value()) + "/" + std::to_string(p.procHandle.Value()) + " ";
    EXPECT_EQ(c.procs, listed) << c.code;
  }
}

namespace {

std::string g_pem;

std::string RunTool(const std::vector<std::string>& argv, const std::string& out) {
  tolva_test::ChildProcess p;
  if (!p.Start(argv, {}, out)) return "";
  if (p.Wait(60000) != 0) return "";
  return tolva_test::ReadFile(out);
}

std::string HexAfter(const std::string& text, const std::string& label, const std::string& next) {
  size_t a = text.find(label);
  size_t b = text.find(next, a);
  if (a == std::string::npos || b == std::string::npos) return "";
  std::string hex;
  for (char c : text.substr(a + label.size(), b - a - label.size()))
    if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
  return hex;
}

// The management centre's key service (4193199), played by the test: the
// key pair of g_pem, its private parts enciphered with the host's AES cipher.
void OnGetRsaKey(AsnType*, AsnType* rspT, ZetoGnlTask*) {
  auto* rsp = static_cast<asn_security::AsnGetRsaKeyRsp*>(rspT);
  const std::string dir = g_pem + ".d";
  const std::string text = RunTool({"openssl", "rsa", "-in", g_pem, "-noout", "-text"}, dir + "-text");
  const std::string modulus = HexAfter(text, "modulus:", "publicExponent:");
  const std::string priv = HexAfter(text, "privateExponent:", "prime1:");
  std::string em, ep;
  if (ZETOAESCipher::encryptEx(modulus, em, ZETOAESCipher::ALGID_AES256_GCM) != 0 ||
      ZETOAESCipher::encryptEx(priv, ep, ZETOAESCipher::ALGID_AES256_GCM) != 0) {
    rsp->result = 1;
    return;
  }
  rsp->result = 0;
  rsp->privateKey->modulus = em.c_str();
  rsp->privateKey->exponent = ep.c_str();
  rsp->publicKey->modulus = modulus.c_str();
  rsp->publicKey->exponent = "010001";
}

std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

}  // namespace

TEST_P(HubkeepModuleTest, DatabaseSettingsOnlyForServersWithPasswordsEncrypted) {
  AsnNameValue req;
  req.name = "SECDB";
  auto answers = Send(4193200, &req, Token());
  ASSERT_EQ(1u, answers.size());
  // A user's request is answered with an empty list.
  EXPECT_EQ(0u, ZetoMsgGetErrorCode(answers[0].get()));
  AsnNameList refused;
  ASSERT_TRUE(Decode(*answers[0], refused));
  EXPECT_EQ(0u, refused.Count());

  // A database with an account: settings in name order, the password only
  // as RSA ciphertext that the system key's holder can read.
  // One key pair for the process: the system key is fetched once.
  static tolva_test::TempDir keyDir;
  if (g_pem.empty()) {
    g_pem = keyDir.File("system.pem");
    tolva_test::ChildProcess gen;
    ASSERT_TRUE(
        gen.Start({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", g_pem}));
    ASSERT_EQ(0, gen.Wait(60000));
  }
  ZetoTaskCreator::Instance()->RegisterCmd({200, TRsaAlgorithm::CMD_GET_RSAKEY, &CreateZetoGnlTask,
                                            &asn_security::AsnGetRsaKeyReq::Create,
                                            &asn_security::AsnGetRsaKeyRsp::Create, 0, &OnGetRsaKey});
  std::string sealed;
  ASSERT_EQ(0, ZETOAESCipher::encryptEx("s3cret-pw", sealed, ZETOAESCipher::ALGID_AES256_GCM));
  const std::string deploy = m_dir.File("deploy-secdb.json");
  std::string base = tolva_test::ReadFile(m_dir.File("deploy.json"));
  const std::string entry = R"("SECDB": [ { "type": "postgresql", "user": "mcuser", "password": ")" + sealed +
                            R"(", "serverName": "dbsrv" } ], )";
  size_t at = base.find(R"("databases": {)");
  ASSERT_NE(std::string::npos, at);
  base.insert(at + std::string(R"("databases": {)").size(), " " + entry);
  tolva_test::WriteFile(deploy, base);
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
  req.name = "SECDB";
  std::vector<std::string> ciphers;
  for (int round = 0; round < 2; ++round) {
    answers = Send(4193200, &req, "", 70000);
    ASSERT_EQ(1u, answers.size());
    AsnNameList got;
    ASSERT_TRUE(Decode(*answers[0], got));
    ASSERT_GT(got.Count(), 1u);
    EXPECT_EQ("iResult", got[0]->name.str());
    EXPECT_EQ("0", got[0]->value.str());
    std::vector<std::string> names;
    for (unsigned long i = 1; i < got.Count(); ++i) {
      names.push_back(got[i]->name.str());
      if (got[i]->name.str() == "user") {
        EXPECT_EQ("mcuser", got[i]->value.str());
      }
      if (got[i]->name.str() == "password") ciphers.push_back(got[i]->value.str());
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  }
  BreakRestAccess(false);  // the fixture's deployment again
  ZetoTaskCreator::Instance()->UnregisterCmd(TRsaAlgorithm::CMD_GET_RSAKEY, &OnGetRsaKey);
  ASSERT_EQ(2u, ciphers.size());
  EXPECT_NE(ciphers[0], ciphers[1]);
  for (const std::string& c : ciphers) {
    EXPECT_EQ(std::string::npos, c.find("s3cret"));
    const std::string in = m_dir.File("ct.bin"), out = m_dir.File("pt.bin");
    tolva_test::WriteFile(in, FromHex(c));
    tolva_test::ChildProcess p;
    ASSERT_TRUE(p.Start({"openssl", "pkeyutl", "-decrypt", "-inkey", g_pem, "-pkeyopt", "rsa_padding_mode:oaep", "-in",
                         in, "-out", out}));
    ASSERT_EQ(0, p.Wait(60000));
    EXPECT_EQ("s3cret-pw", tolva_test::ReadFile(out));
  }
}

HUBKEEP_BOTH_BACKENDS(HubkeepModuleTest);
