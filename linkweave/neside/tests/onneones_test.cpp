// Fibres on NEs whose ends lie on ONE shelves, on both back ends: the create
// and delete commands (11534930/11534931) give each end on a transmission NE
// the ONE of its board, from the boards of ONEs (inventory service) or,
// for a ONE not yet resolved, from the NE's manager (an NE-manager stand-in
// as process 178 over NATS; the management-centre stand-in names an owner of
// process type 189, the transmission NE managers).
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "AdapterTestEnv.h"
#include "AsnCodec.h"
#include "AsnFiberNeSide.h"
#include "FiberDBAccess.h"
#include "FiberOneBoards.h"
#include "FiberWavePort.h"
#include "HostInvStore.h"
#include "LinkweavePeers.h"
#include "LinkweaveTestEnv.h"
#include "ModuleMgr.h"
#include "OnNeUsers.h"
#include "TestSupport.h"
#include "ThisProcess.h"
#include "VUDOProgress.h"
#include "UtilMibIds.h"
#include "ZetoAppMgr.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"
#include "asnglobal.h"

namespace {

using adaptertest::NE_A;
using ns_utilmib::TNCPPortIndex;

constexpr unsigned long ONE_EAST = 0x3E0003, ONE_WEST = 0x3E0004;
constexpr unsigned long EAST_2 = 0x300104;  // shelf 2 of ONE-East
constexpr unsigned long WEST_1 = 0x300105;  // shelf 1 of a ONE not yet resolved (ONE-West for its manager)
constexpr uint16_t kSelf = 4600;

// Two shelves on ONEs whose NEs synchronise and keep fibres.
const char* const kOnes = R"({
  "neTypes": { "otnsync": { "neType": 81, "domains": [3], "fiberSync": true, "csFiber": true,
    "boards": [ { "slot": 5, "name": "OAU", "domains": [3],
                  "ports": { "count": 2, "kind": 3, "portType": 31, "prefix": "OUT" } } ] } },
  "ones": [ { "oneID": 4063235, "name": "ONE-East",
              "shelves": [ { "neID": 3145988, "name": "East-2", "shelf": 2, "type": "otnsync" } ] },
            { "oneID": 4063236, "name": "ONE-West",
              "shelves": [ { "neID": 3145989, "name": "West-1", "shelf": 1, "type": "otnsync" } ] } ]
})";

unsigned long OauPortNo(unsigned long n) { return (3UL << 16) | n; }

class NeManagers {
 public:
  NeManagers() {
    // The install's key file, set before any process starts: the stand-ins
    // get it as TOLVA_KEY_FILE and the users' tokens are issued under it.
    ZetoKeyStore::Instance().SetPath(dir.File("keys/tolva.key"));
    if (ZetoKeyStore::Instance().Init() != 0) return;
    nats.reset(new tolva_test::NatsServer(dir.Path()));
    if (!nats->Start()) return;
    conf = nats->WriteDeployFile();
    WriteScript(0);
    const std::string out178 = StartPeer(m178, "nemgr178", 178);
    const std::string out189 = StartPeer(m189, "nemgr189", 189);
    if (out178.empty() || out189.empty()) return;
    std::string devices;
    for (unsigned long ne : {EAST_2, WEST_1})
      devices += std::string(devices.empty() ? "" : ",") + R"({"devId": )" + std::to_string(ne) +
                 R"(, "neType": 81, "managers": [{"procId": 189, "handle": )" + out189 +
                 R"(}, {"procId": 178, "handle": )" + out178 + "}]}";
    tolva_test::WriteFile(dir.File("tables.json"), R"({"devices": [)" + devices + "]}");
    if (!lwtest::StartSimMc(mc, dir, conf)) return;
    ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf);
    // The module's commands are served on task manager 8; a handler asks the
    // NE's manager while it runs.
    ready = lwtest::JoinAsProcess(kSelf, {{8, 3}});
    // The progress manager, as the host process starts it.
    ready = ready && VUDO_util::InitProgressTask(8) == 0;
  }
  ~NeManagers() {
    for (tolva_test::ChildProcess* p : {&mc, &m178, &m189}) {
      p->Signal(SIGTERM);
      p->Wait(10000);
    }
    ZetoAppMgr::Destroy();
    nats.reset();
    ZetoKeyStore::Instance().SetPath("");
  }
  // The boards the NE managers know, with the ONE each belongs to; `oneError`
  // makes the ONE query answer an error entry.
  void WriteScript(unsigned long oneError) {
    tolva_test::WriteFile(dir.File("script.json"), R"({"oneError": )" + std::to_string(oneError) + R"(, "boards": [
      {"neID": 3145988, "shelf": 2, "slot": 5, "name": "OAU", "domains": [3], "one": 4063235},
      {"neID": 3145989, "shelf": 1, "slot": 5, "name": "OAU", "domains": [3], "one": 4063236}]})");
  }
  // The ONE queries the manager 178 received ("one ne=<id> shelf=<s> slot=<n>").
  std::vector<std::string> OneAsks() {
    std::vector<std::string> out;
    std::ifstream in(dir.File("nemgr178.log"));
    for (std::string line; std::getline(in, line);)
      if (line.rfind("one ", 0) == 0) out.push_back(line);
    std::ofstream(dir.File("nemgr178.log"), std::ios::trunc);
    return out;
  }

  tolva_test::TempDir dir;
  std::unique_ptr<tolva_test::NatsServer> nats;
  std::string conf;
  tolva_test::ChildProcess m178, m189, mc;
  bool ready = false;

 private:
  // The handle of the started stand-in, "" when it did not start.
  std::string StartPeer(tolva_test::ChildProcess& p, const std::string& name, int proc) {
    return lwtest::StartNemgrPeer(p, dir, conf, name, proc, dir.File("script.json"), dir.File(name + ".log"));
  }
};

class OnNEOnes : public adaptertest::AdapterTest {
 protected:
  static void SetUpTestSuite() {
    s_env = new NeManagers();
    ASSERT_TRUE(s_env->ready);
  }
  static void TearDownTestSuite() {
    delete s_env;
    s_env = nullptr;
  }
  static NeManagers* s_env;

  void SetUp() override {
    adaptertest::AdapterTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    static bool loaded = ModuleMgr::Instance()->LoadModuleByName("tn_invtdatalayer", 0) != nullptr;
    ASSERT_TRUE(loaded);
    long nes = 0;
    std::string error;
    ASSERT_EQ(0, ns_hostinv::LoadNetworkText(kOnes, nes, error)) << error;
    // West-1 now belongs to the placeholder ONE: the inventory has not
    // resolved it yet.
    std::list<ns_hostinv::HostNE> west;
    ASSERT_EQ(0, ns_hostinv::GetNEs({WEST_1}, west));
    ASSERT_EQ(1u, west.size());
    west.front().info.m_ulOneID = ns_utilmib::IDLE_ONE_ID;
    ASSERT_EQ(0, ns_hostinv::PutONE(ns_utilmib::IDLE_ONE_ID, "unresolved", 0));
    ASSERT_EQ(0, ns_hostinv::PutNE(west.front()));
    s_env->WriteScript(0);
    s_env->OneAsks();
  }
};

NeManagers* OnNEOnes::s_env = nullptr;

// A command to this process over NATS with a token.
template <class Rsp>
Rsp Command(unsigned long code, const AsnType& req, const std::string& token) {
  std::string body;
  AsnEncode(req, body);
  CmdMSG* m = ZetoMakeCmdMsg(body.data(), body.size());
  m->m_ulCmdCode = static_cast<uint32_t>(code);
  m->m_usDstProcId = kSelf;
  m->m_usDstHandle = static_cast<uint16_t>(ZetoGetProcHandle());
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  // From the client address the users' tokens are issued for.
  const uint8_t client[4] = {10, 1, 2, 3};
  std::memcpy(&m->m_ulEventId, client, sizeof client);
  ZetoMsgSetToken(m, token);
  Rsp rsp;
  EXPECT_EQ(0u, lwtest::SendAndDecode(m, rsp, 30));
  return rsp;
}

void AddEntry(asnfiber::AsnNEFiberList& list, int fake, unsigned long ne, long shelf, long slot, unsigned long a,
              unsigned long z) {
  asnfiber::AsnNEFiber* e = list.Append();
  e->fakeID = fake;
  e->srcNe = static_cast<long>(ne);
  e->srcShelf = shelf;
  e->srcBid = slot;
  e->srcPid = static_cast<long>(a);
  e->dstNe = static_cast<long>(ne);
  e->dstShelf = shelf;
  e->dstBid = slot;
  e->dstPid = static_cast<long>(z);
}

TEST_P(OnNEOnes, OneOfAFibreEnd) {
  std::list<ns_utilmib::TNOneCPKey> boards;
  ASSERT_EQ(0u, NeDBaccess::GetOneShelfSlot(boards));
  struct Case {
    const char* what;
    unsigned long ne;
    int shelf;
    unsigned long slot;
    unsigned long one;
    size_t asked;  // ONE queries to the NE's manager
  };
  for (const Case& c : std::vector<Case>{
           {"shelf and slot of a listed board", EAST_2, 2, 5, ONE_EAST, 0},
           {"the combined slot (2 << 16) | 5: shelf 2, slot 5", EAST_2, -1, (2UL << 16) | 5, ONE_EAST, 0},
           {"a board no ONE lists", EAST_2, 2, 6, 0, 0},
           {"a placeholder ONE: asked of the NE's manager", WEST_1, 1, 5, ONE_WEST, 1},
           {"not a transmission NE: left alone", NE_A, -1, 1, 7, 0},
       }) {
    std::map<uint64_t, int> types;
    TNCPPortIndex port(7, c.ne, c.shelf, c.slot, -1, 1);
    EXPECT_EQ(0u, GetPortOneInfo(boards, types, port, c.ne, c.shelf, c.slot, -1)) << c.what;
    EXPECT_EQ(c.one, port.m_ulOneID) << c.what;
    EXPECT_EQ(c.asked, s_env->OneAsks().size()) << c.what;
    if (c.ne != NE_A) {
      EXPECT_EQ(1u, types.count(c.ne)) << c.what << ": entered into the type map";
    }
  }
  // The manager's error answer is the result; the end keeps the placeholder.
  s_env->WriteScript(0x4F000077);
  std::map<uint64_t, int> types;
  TNCPPortIndex port(0, WEST_1, 1, 5, -1, 1);
  EXPECT_EQ(0x4F000077u, GetPortOneInfo(boards, types, port, WEST_1, 1, 5, -1));
  EXPECT_EQ(ns_utilmib::IDLE_ONE_ID, port.m_ulOneID);
}

TEST_P(OnNEOnes, CommandsCarryTheOnesOfTheEnds) {
  lwtest::OnNeUsers users;
  const std::string token = users.Token("ann-" + GetParam(), true, {EAST_2, WEST_1});
  asnfiber::AsnCreateFiberOnNEReq create;
  create.userID = 1;
  AddEntry(create.neFiberList, 1, EAST_2, 2, 5, OauPortNo(1), OauPortNo(2));
  AddEntry(create.neFiberList, 2, WEST_1, -1, (1L << 16) | 5, OauPortNo(1), OauPortNo(2));
  auto created = Command<asnfiber::AsnCreateFiberOnNERsp>(11534930, create, token);
  EXPECT_EQ(0, created.result->result.get()->Value());
  EXPECT_EQ(2u, created.createSuccessFiberList.Count());
  ASSERT_EQ(2u, m_c->pairsOf["CreateFiberFromNE"].size());
  const PairPort& east = m_c->pairsOf["CreateFiberFromNE"][0].front();
  const PairPort& west = m_c->pairsOf["CreateFiberFromNE"][1].front();
  EXPECT_EQ(ONE_EAST, east.m_srcPort.m_ulOneID);
  EXPECT_EQ(ONE_EAST, east.m_snkPort.m_ulOneID);
  EXPECT_EQ(ONE_WEST, west.m_srcPort.m_ulOneID);
  EXPECT_EQ(ONE_WEST, west.m_snkPort.m_ulOneID);
  // Each placeholder end asked once, with its shelf and slot split.
  EXPECT_EQ((std::vector<std::string>{"one ne=3145989 shelf=1 slot=5", "one ne=3145989 shelf=1 slot=5"}),
            s_env->OneAsks());

  // A failing ONE query is traced; the entry is still done, with the
  // placeholder ONE.
  s_env->WriteScript(0x4F000077);
  asnfiber::AsnDeleteFiberOnNEReq del;
  AddEntry(del.neFiberList, 3, WEST_1, 1, 5, OauPortNo(1), OauPortNo(2));
  AddEntry(del.neFiberList, 4, EAST_2, 2, 5, OauPortNo(1), OauPortNo(2));
  auto deleted = Command<asnfiber::AsnDeleteFiberOnNERsp>(11534931, del, token);
  EXPECT_EQ(0, deleted.result->result.get()->Value());
  ASSERT_EQ(2u, m_c->pairsOf["DeleteFiberFromNE"].size());
  EXPECT_EQ(ns_utilmib::IDLE_ONE_ID, m_c->pairsOf["DeleteFiberFromNE"][0].front().m_srcPort.m_ulOneID);
  EXPECT_EQ(ONE_EAST, m_c->pairsOf["DeleteFiberFromNE"][1].front().m_snkPort.m_ulOneID);
  std::list<PairPort> left;
  EXPECT_EQ(0u, TNFiberAdapter::QueryFiberOnNe(EAST_2, left));
  EXPECT_TRUE(left.empty());
}

// A port of a ONE shelf suits a microwave link only when the boards of its
// ONE (inventory data layer) list its board.
TEST_P(OnNEOnes, MicrowavePortCheckReadsTheBoardsOfItsOne) {
  TNNEInfo ne;
  ASSERT_EQ(0u, TNFiberAdapter::GetNE(EAST_2, ne));
  TNCPInfo board;
  ASSERT_EQ(0u, TNFiberAdapter::GetCPInfo(EAST_2, 2, 5, board));
  TNCPPort port;  // a free port of the board
  port.m_index = TNCPPortIndex(ONE_EAST, EAST_2, 2, 5, -1, OauPortNo(1));
  port.m_usUseState = 0;
  ASSERT_EQ(ONE_EAST, ne.m_ulOneID);
  TNNEInfo single = ne;  // the same NE as one of no ONE
  single.m_ulOneID = 0;
  // The NE's ONE decides whether its boards are read; the port's ONE is
  // what they must confirm.
  const struct {
    const TNNEInfo* ne;
    uint64_t portOne;
    bool suits;
    const char* why;
  } cases[] = {
      {&ne, ONE_EAST, true, "the board is ONE-East's"},
      {&ne, ONE_WEST, false, "the board is ONE-East's, not ONE-West's"},
      {&ne, 0, false, "the NE is a shelf of ONE-East: a port of no ONE is not its board's"},
      {&single, ONE_WEST, true, "an NE of no ONE reads no boards"},
      {&single, 0, true, "an NE of no ONE reads no boards"},
  };
  for (const auto& c : cases) {
    port.m_index.m_ulOneID = c.portOne;
    EXPECT_EQ(c.suits, IsPortSupportWave(*c.ne, board, port, {})) << c.why;
  }
}

ADAPTER_BOTH_BACKENDS(OnNEOnes);

}  // namespace
