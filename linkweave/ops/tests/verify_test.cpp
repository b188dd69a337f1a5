// The end resources and the verification of new fibres against the test
// network of the inventory access module, on both back ends: names filled
// from the inventory, failure descriptions, the type decided from the ports
// (300 to 310 or 313), the same-port, use-state and virtual-fibre rules.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "AdapterTestEnv.h"
#include "FiberCreate.h"
#include "FiberDBAccess.h"
#include "FiberWavePort.h"
#include "Fiber_TypeMapping.h"
#include "HostInvStore.h"
#include "HostLogCatch.h"
#include "LinkweavePeers.h"
#include "LinkweaveTestEnv.h"
#include "MantlePaths.h"
#include "ModuleMgr.h"
#include "SDHDataManager.h"
#include "ScriptPortStateCache.h"
#include "TestSupport.h"
#include "VirtualFiberConf.h"
#include "ZetoAppMgr.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "ZetoRes.h"

namespace {

using adaptertest::AdmPort;
using adaptertest::HideInterface;
using adaptertest::NE_A;
using adaptertest::NE_B;
using adaptertest::NE_M;
using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

// The shipped fibre-type and virtual-fibre configuration, under the root of
// the test's process (before the first read of either).
void InstallShippedConf() {
  ASSERT_TRUE(lwtest::InstallFibreConf());
  ZetoInitResMgr();
  ASSERT_EQ(1, ZetoAddResFileWithAbsolute(
                   (tolva_test::SourceDir() + "/package/common/inventory/res/en_US/inventory_fiber.res").c_str()));
}

TNCPPortIndex EthPort(unsigned long n) {
  return TNCPPortIndex(0, NE_A, -1, 3, -1, (4UL << 16) | n, "XGE" + std::to_string(n));
}
TNCPPortIndex MwPort(unsigned long n) { return TNCPPortIndex(0, NE_M, -1, 1, -1, n, "IF" + std::to_string(n)); }

FiberCreateItem Item(const TNCPPortIndex& a, const TNCPPortIndex& z, unsigned short type,
                     unsigned char dir = ns_utilmib::FIBER_DIR_BIDIRECTIONAL) {
  FiberCreateItem item;
  item.m_fiber.m_strName = "new";
  item.m_fiber.m_usType = type;
  item.m_fiber.m_ucDirection = dir;
  item.m_fiber.SetSrcPort(a);
  item.m_fiber.SetSnkPort(z);
  return item;
}

// Resources, then the verification: the first non-zero code.
unsigned int Check(FiberCreateItem& item, SrcSnkResource& res) {
  std::map<int, int> boardTypes;
  const TESingleReturn r = GetSrcSnkResource(item.m_fiber, res.m_srcNe, res.m_snkNe, res.m_srcBoard, res.m_snkBoard,
                                             res.m_srcPort, res.m_snkPort, boardTypes);
  if (r.m_ulResult != 0) {
    item.m_strErrText = r.m_strReason;
    return static_cast<unsigned int>(r.m_ulResult);
  }
  return VerifyFiberEnds(res, item);
}

// An access NE that AccessNePortStates adds to the test network.
constexpr unsigned long kAccessNe = 3146753;

// The NEs' manager answers board queries; the management centre names it.
class BoardSource {
 public:
  BoardSource() {
    // The install's key file, set before any process starts: the NEs' manager
    // and the management centre get it as TOLVA_KEY_FILE, so their answers
    // verify here.
    ZetoKeyStore::Instance().SetPath(dir.File("keys/tolva.key"));
    if (ZetoKeyStore::Instance().Init() != 0) return;
    nats.reset(new tolva_test::NatsServer(dir.Path()));
    if (!nats->Start()) return;
    const std::string conf = nats->WriteDeployFile();
    std::string boards;
    auto add = [&](unsigned long ne, int shelf, int slot, const char* name, const char* domains) {
      boards += std::string(boards.empty() ? "" : ",") + R"({"neID": )" + std::to_string(ne) + R"(, "shelf": )" +
                std::to_string(shelf) + R"(, "slot": )" + std::to_string(slot) + R"(, "name": ")" + name +
                R"(", "domains": [)" + domains + "]}";
    };
    for (unsigned long ne : {adaptertest::NE_A, adaptertest::NE_B}) {
      add(ne, -1, 1, "SL16", "1");
      add(ne, -1, 3, "EX2", "4, 16");
    }
    add(adaptertest::NE_M, -1, 1, "ISU2", "11");
    add(kAccessNe, -1, 1, "SL16", "1");
    add(adaptertest::SHELF3, 3, 5, "OAU", "3");
    add(adaptertest::SHELF4, 4, 5, "OAU", "3");
    boardList = boards;
    WriteScript("");
    const std::string handle = lwtest::StartNemgrPeer(nemgr, dir, conf, "nemgr", 2301, dir.File("boards.json"));
    if (handle.empty()) return;
    std::string devices;
    for (unsigned long ne :
         {adaptertest::NE_A, adaptertest::NE_B, adaptertest::NE_M, adaptertest::SHELF3, adaptertest::SHELF4, kAccessNe})
      devices += std::string(devices.empty() ? "" : ",") + R"({"devId": )" + std::to_string(ne) +
                 R"(, "neType": 21, "managers": [{"procId": 2301, "handle": )" + handle + "}]}";
    tolva_test::WriteFile(dir.File("tables.json"), R"({"devices": [)" + devices + "]}");
    if (!lwtest::StartSimMc(mc, dir, conf)) return;
    ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf);
    ready = InitProcessEnv(9489, nullptr, false, 0, nullptr, true);
  }
  ~BoardSource() {
    for (tolva_test::ChildProcess* p : {&mc, &nemgr}) {
      p->Signal(SIGTERM);
      p->Wait(10000);
    }
    ZetoAppMgr::Destroy();
    nats.reset();
    ZetoKeyStore::Instance().SetPath("");
  }
  // The manager's script: the boards, then further members (", ..." or "").
  void WriteScript(const std::string& more) {
    tolva_test::WriteFile(dir.File("boards.json"), R"({"boards": [)" + boardList + "]" + more + "}");
  }

  std::string boardList;
  tolva_test::TempDir dir;
  std::unique_ptr<tolva_test::NatsServer> nats;
  tolva_test::ChildProcess nemgr, mc;
  bool ready = false;
};

class FiberVerify : public adaptertest::AdapterTest {
 protected:
  static void SetUpTestSuite() {
    s_boards = new BoardSource();
    ASSERT_TRUE(s_boards->ready);
  }
  static void TearDownTestSuite() {
    delete s_boards;
    s_boards = nullptr;
  }
  static BoardSource* s_boards;

  void SetUp() override {
    adaptertest::AdapterTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
    InstallShippedConf();
    if (HasFatalFailure()) return;
    VirtualFiberConf::Instance();
    Fiber_TypeMapping::Instance()->Init();
    TNFiberAdapter::SetTopoStarted(true);  // as the module's Init does
    SDHDataManager::Instance()->LoadRecords({}, {});
    ScriptPortStateCache::Instance()->Clear();
  }
};

BoardSource* FiberVerify::s_boards = nullptr;

TEST_P(FiberVerify, TypeDecidedFromThePorts) {
  struct Case {
    const char* what;
    TNCPPortIndex a, z;
    unsigned short type;
    unsigned short want;
  };
  for (const Case& c : std::vector<Case>{
           {"optical SDH ports", AdmPort(NE_A, 1), AdmPort(NE_B, 1), 300, 310},
           {"two microwave ports of one level", MwPort(1), MwPort(2), 300, 313},
           {"given type kept", AdmPort(NE_A, 2), AdmPort(NE_B, 2), 310, 310},
       }) {
    FiberCreateItem item = Item(c.a, c.z, c.type);
    SrcSnkResource res;
    EXPECT_EQ(0u, Check(item, res)) << c.what;
    EXPECT_EQ(c.want, item.m_fiber.m_usType) << c.what;
  }
  // The names of both ends come from the inventory.
  FiberCreateItem item = Item(AdmPort(NE_A, 3), AdmPort(NE_B, 3), 310);
  SrcSnkResource res;
  ASSERT_EQ(0u, Check(item, res));
  EXPECT_EQ("ADM-A", item.m_fiber.m_strSrcNeName);
  EXPECT_EQ("ADM-B", item.m_fiber.m_strSnkNeName);
  EXPECT_EQ("SL16", item.m_fiber.m_strSrcSlotName);  // the board as its NE manager names it
  EXPECT_EQ(NE_A, res.m_srcPort.m_index.m_ulNeID);
  EXPECT_FALSE(item.m_fiber.m_strSrcFDN.empty());
}

TEST_P(FiberVerify, RefusedEnds) {
  // A port already left by a cached fibre.
  TELinkweave used;
  used.m_iFiberID = 7;
  used.m_usType = ns_utilmib::FIBER_TYPE_FIBER;
  used.SetSrcPort(AdmPort(NE_A, 3));
  used.SetSnkPort(AdmPort(NE_B, 3));
  ASSERT_EQ(0u, SDHDataManager::Instance()->AddFiber(used));
  // A virtual fibre between the OAU ports of two ONE shelves.
  TELinkweave vf;
  vf.m_iFiberID = 8;
  vf.m_usType = ns_utilmib::FIBER_TYPE_VIRTUAL;
  vf.SetSrcPort(adaptertest::OauPort(adaptertest::SHELF3, 3, 1));
  vf.SetSnkPort(adaptertest::OauPort(adaptertest::SHELF4, 4, 1));
  ASSERT_EQ(0u, SDHDataManager::Instance()->AddFiber(vf));

  struct Case {
    const char* what;
    FiberCreateItem item;
    unsigned int want;
  };
  for (Case& c : std::vector<Case>{
           {"one port, bidirectional", Item(AdmPort(NE_A, 1), AdmPort(NE_A, 1), 310), FIBER_ERR_SAME_PORT},
           {"one Ethernet port, unidirectional", Item(EthPort(1), EthPort(1), 310, 2), 0},
           {"unidirectional between SDH ports", Item(AdmPort(NE_A, 1), AdmPort(NE_B, 1), 310, 2), 0x4200812A},
           {"source port in use", Item(AdmPort(NE_A, 3), AdmPort(NE_B, 2), 310), FIBER_ERR_SAME_PORT},
           {"virtual fibre on a port of another",
            Item(adaptertest::OauPort(adaptertest::SHELF3, 3, 1), adaptertest::OauPort(adaptertest::SHELF4, 4, 2), 311),
            FIBER_ERR_VF_EXISTS},
           {"an end below the managed NEs", Item(TNCPPortIndex(0, 0x100005, -1, 1, -1, 1), AdmPort(NE_A, 3), 310), 0},
           {"an unknown port", Item(AdmPort(NE_A, 9), AdmPort(NE_B, 1), 310), FIBER_ERR_PORT_NOT_FOUND},
       }) {
    SrcSnkResource res;
    EXPECT_EQ(c.want, Check(c.item, res)) << c.what;
  }
  // The failing port is described for the user.
  FiberCreateItem item = Item(AdmPort(NE_A, 1), AdmPort(NE_B, 9), 310);
  SrcSnkResource res;
  ASSERT_EQ(FIBER_ERR_PORT_NOT_FOUND, Check(item, res));
  EXPECT_NE(std::string::npos, item.m_strErrText.find("Sink:")) << item.m_strErrText;
  EXPECT_NE(std::string::npos, item.m_strErrText.find("ADM-B")) << item.m_strErrText;
  // Each end's location: NE, board name, shelf ("--" for none) and board id,
  // for a port also its id; the failing end's again as the failed object.
  EXPECT_NE(std::string::npos, item.m_strErrText.find("Sink:NE ADM-B, board SL16, shelf --, slot 1, port 9)"))
      << item.m_strErrText;
  EXPECT_NE(std::string::npos,
            item.m_strErrText.find("Import failed object:NE ADM-B, board SL16, shelf --, slot 1, port 9)"))
      << item.m_strErrText;
  // A board the NE manager does not know: its location without a port.
  FiberCreateItem board = Item(AdmPort(NE_A, 1), TNCPPortIndex(0, NE_B, -1, 7, -1, 1, "STM1"), 310);
  SrcSnkResource boardRes;
  ASSERT_EQ(FIBER_ERR_BOARD_NOT_FOUND, Check(board, boardRes));
  EXPECT_NE(std::string::npos, board.m_strErrText.find("Import failed object:NE ADM-B, board --, shelf --, slot 7)"))
      << board.m_strErrText;
  // A virtual fibre must be bidirectional.
  EXPECT_EQ(FIBER_ERR_VF_DIRECTION,
            VerifyVFResource(adaptertest::OauPort(adaptertest::SHELF3, 3, 2),
                             adaptertest::OauPort(adaptertest::SHELF4, 4, 2), 2, "", "", TNCPPort(), TNCPPort()));
  // An end without ONE and NE.
  item = Item(AdmPort(NE_A, 1), TNCPPortIndex(), 310);
  EXPECT_EQ(FIBER_ERR_NO_END, Check(item, res));
  // The port-index form: the same port is the same NE, shelf, board,
  // sub-board, port and CLI name, whatever ONE the indexes name.
  TNCPPortIndex onOne = AdmPort(NE_A, 1);
  onOne.m_ulOneID = 0x7000001;
  struct SameCase {
    const char* what;
    TNCPPortIndex a, z;
    unsigned char dir;
    bool same;
  };
  for (const SameCase& c : std::vector<SameCase>{
           {"one port, bidirectional", AdmPort(NE_A, 1), AdmPort(NE_A, 1), 1, true},
           {"one port under another ONE", AdmPort(NE_A, 1), onOne, 1, true},
           {"one port, direction 3", onOne, AdmPort(NE_A, 1), 3, true},
           {"one port, unidirectional", AdmPort(NE_A, 1), onOne, 2, false},
           {"another CLI name", AdmPort(NE_A, 1),
            TNCPPortIndex(0, NE_A, AdmPort(NE_A, 1).m_iShelfID, AdmPort(NE_A, 1).m_ulSlotID,
                          AdmPort(NE_A, 1).m_iSubSlotID, AdmPort(NE_A, 1).m_ulPortID, "other"),
            1, false},
       }) {
    const unsigned int rc = VerifyResource(c.a, c.z, c.dir, 310);
    if (c.same)
      EXPECT_EQ(FIBER_ERR_SAME_PORT, rc) << c.what;
    else
      EXPECT_NE(FIBER_ERR_SAME_PORT, rc) << c.what;
  }
}

TEST_P(FiberVerify, MicrowaveRules) {
  // Both ports must be microwave ports of an interface board.
  TNNEInfo ne;
  ASSERT_EQ(0u, TNFiberAdapter::GetNE(NE_M, ne));
  TNCPInfo board;
  ASSERT_EQ(0u, TNFiberAdapter::GetCPInfo(NE_M, -1, 1, board));
  TNCPPort port;
  ASSERT_EQ(0u, TNFiberAdapter::GetPort(MwPort(1), port, false));
  EXPECT_TRUE(IsPortSupportWave(ne, board, port, {1802, 2817}));
  EXPECT_FALSE(IsPortSupportWave(ne, board, port, {2817}));
  EXPECT_FALSE(IsPortSupportWave(ne, TNCPInfo(), port, {}));
  TNCPPort other = port;
  other.m_iPortType = 1;
  EXPECT_FALSE(IsPortSupportWave(ne, board, other, {}));
  other = port;
  other.m_usUseState = 1;
  EXPECT_FALSE(IsPortSupportWave(ne, board, other, {}));

  // Level pairs: equal levels below 0xF000 pass, unequal ones only when
  // configured; two rates above 0xF000 always.
  const Fiber_TypeMapping& conf = *Fiber_TypeMapping::Instance();
  struct Case {
    unsigned int a, b;
    bool want;
  };
  for (const Case& c :
       std::vector<Case>{{61, 61, true}, {61, 62, false}, {16389, 16390, true}, {61640, 61740, true}, {0, 62, true}}) {
    bool flag = true;
    CheckMicrowaveLevelPair(conf, flag, c.a, c.b);
    EXPECT_EQ(c.want, flag) << c.a << "," << c.b;
  }
  bool flag = true;
  ClearFlagIfDiffer(flag, 255, 3);
  EXPECT_TRUE(flag);
  ClearFlagIfDiffer(flag, 2, 3);
  EXPECT_FALSE(flag);
  EXPECT_EQ("200", UInt2Str(200));

  // Two rate ports, one with the ratio flag: ratio text and the source level.
  TNNEInfo mw;
  mw.m_ulNeID = NE_M;
  TNCPPort a = port, z = port;
  a.m_index = MwPort(1);
  z.m_index = MwPort(2);
  a.m_uiLevel = 61640;
  z.m_uiLevel = 61740;
  z.m_ucCode4 = 1;
  FiberCreateItem item = Item(MwPort(1), MwPort(2), 300);
  DetectMicrowaveLink(item, mw, mw, board, board, a, z);
  EXPECT_EQ("200Mbps:300Mbps", item.m_fiber.m_strRatio);
  EXPECT_EQ(61640, item.m_fiber.m_iLevel);
  EXPECT_EQ(313, item.m_fiber.m_usType);
}

// A virtual fibre between two logical ports ("LP" FDNs that are no string
// unique ids): type, level, name and speed come from the NE managers' port
// details; the special logical-port level outranks a plain one.
TEST_P(FiberVerify, LogicalPortEnds) {
  s_boards->WriteScript(R"(, "portDetails": {
      "LP|31|1": {"name": "FlexE-1", "type": 31, "level": 65535100, "speed": "10"},
      "LP|31|2": {"name": "FlexE-2", "type": 31, "level": 200}})");
  struct Case {
    const char* what;
    std::string srcFdn, snkFdn;
    int level;  // of the fibre afterwards
  };
  for (const Case& c : std::vector<Case>{
           {"two logical ports, levels 65535100 and 200", "LP|31|1", "LP|31|2", 65535100},
           {"two logical ports, levels 200 and 200", "LP|31|2", "LP|31|2", 200},
       }) {
    FiberCreateItem item = Item(AdmPort(NE_A, 1), AdmPort(NE_B, 1), ns_utilmib::FIBER_TYPE_VIRTUAL);
    item.m_fiber.m_strSrcFDN = c.srcFdn;
    item.m_fiber.m_strSnkFDN = c.snkFdn;
    SrcSnkResource res;
    std::map<int, int> types;
    const TESingleReturn r = GetSrcSnkResource(item.m_fiber, res.m_srcNe, res.m_snkNe, res.m_srcBoard, res.m_snkBoard,
                                               res.m_srcPort, res.m_snkPort, types);
    ASSERT_EQ(0u, r.m_ulResult) << c.what << ": " << r.m_strReason;
    EXPECT_EQ(c.level, item.m_fiber.m_iLevel) << c.what;
    EXPECT_EQ(31, res.m_srcPort.m_iPortType) << c.what;
    EXPECT_EQ(c.srcFdn == "LP|31|1" ? "FlexE-1" : "FlexE-2", item.m_fiber.m_strSrcPortName) << c.what;
    EXPECT_EQ("FlexE-2", item.m_fiber.m_strSnkPortName) << c.what;
    EXPECT_EQ(c.srcFdn == "LP|31|1" ? "10" : "", res.m_srcPort.m_strText5) << c.what;
  }
  // An end on a logical port only for virtual fibres; a regular fibre reads
  // its port from the inventory.
  FiberCreateItem plain = Item(AdmPort(NE_A, 1), AdmPort(NE_B, 1), 310);
  plain.m_fiber.m_strSrcFDN = "LP|31|1";
  SrcSnkResource res;
  EXPECT_EQ(0u, Check(plain, res));
  EXPECT_NE(31, res.m_srcPort.m_iPortType);
  // A logical port the managers know nothing of: no level from it.
  FiberCreateItem unknown = Item(AdmPort(NE_A, 1), AdmPort(NE_B, 1), ns_utilmib::FIBER_TYPE_VIRTUAL);
  unknown.m_fiber.m_strSrcFDN = "LP|31|9";
  unknown.m_fiber.m_strSnkFDN = "LP|31|2";
  {
    std::map<int, int> types;
    SrcSnkResource r;
    ASSERT_EQ(0u, GetSrcSnkResource(unknown.m_fiber, r.m_srcNe, r.m_snkNe, r.m_srcBoard, r.m_snkBoard, r.m_srcPort,
                                    r.m_snkPort, types)
                      .m_ulResult);
    EXPECT_EQ(-1, unknown.m_fiber.m_iLevel) << "one end's level alone decides nothing";
    EXPECT_EQ(0, r.m_srcPort.m_iPortType);
  }
  // The managers' failure is the fibre's.
  s_boards->WriteScript(R"(, "portDetailError": 1325400183)");
  FiberCreateItem failed = Item(AdmPort(NE_A, 1), AdmPort(NE_B, 1), ns_utilmib::FIBER_TYPE_VIRTUAL);
  failed.m_fiber.m_strSrcFDN = "LP|31|1";
  std::map<int, int> types;
  const TESingleReturn r = GetSrcSnkResource(failed.m_fiber, res.m_srcNe, res.m_snkNe, res.m_srcBoard, res.m_snkBoard,
                                             res.m_srcPort, res.m_snkPort, types);
  EXPECT_EQ(1325400183u, r.m_ulResult);
  EXPECT_NE(std::string::npos, r.m_strReason.find("Source:")) << r.m_strReason;
  s_boards->WriteScript("");
}

// Fibres touching an access NE read their ports' states from the NE manager
// (through the inventory) and so get a link state; others do not ask.
TEST_P(FiberVerify, AccessNePortStates) {
  long nes = 0;
  std::string error;
  ASSERT_EQ(0, ns_hostinv::LoadNetworkText(R"({"neTypes": {"acc": {"neType": 90, "domains": [1, 20],
      "boards": [{"slot": 1, "name": "SL16", "domains": [1],
                  "ports": {"count": 2, "kind": 0, "portType": 1, "level": 16, "signalKind": 1, "prefix": "STM"}}]}},
      "nes": [{"neID": 3146753, "name": "ACC-X", "type": "acc"}]})",
                                           nes, error))
      << error;
  constexpr unsigned long NE_X = kAccessNe;
  static bool alarms = ModuleMgr::Instance()->LoadModuleByName("invcore", 0) != nullptr;
  ASSERT_TRUE(alarms);
  struct Case {
    const char* what;
    TNCPPortIndex a, z;
    size_t asked;        // state queries: the access step, then the link state's refresh
    unsigned int state;  // the source port's first state value
  };
  for (const Case& c : std::vector<Case>{
           {"access NE at the source", AdmPort(NE_X, 1), AdmPort(NE_A, 1), 2, 1},
           {"access NE at the sink", AdmPort(NE_B, 1), AdmPort(NE_X, 2), 2, 1},
           {"no access NE", AdmPort(NE_A, 2), AdmPort(NE_B, 2), 0, 0xFFFFFFFF},
       }) {
    m_c->Reset();
    FiberCreateItem item = Item(c.a, c.z, 310);
    item.m_fiber.m_iLinkState = 9;
    SrcSnkResource res;
    ASSERT_EQ(0u, FillFiberInfo(item, res)) << c.what << ": " << item.m_strErrText;
    EXPECT_EQ(c.asked, m_c->statusAsks.size()) << c.what;
    EXPECT_EQ(c.state, res.m_srcPort.m_uiNumber1) << c.what;
    if (c.asked == 0) continue;
    EXPECT_EQ(2u, m_c->statusAsks[0].size()) << c.what;
    EXPECT_EQ(0u, res.m_snkPort.m_uiNumber2) << c.what;
    EXPECT_EQ(0, item.m_fiber.m_iLinkState) << c.what << ": both ends up";
  }
  // Without the ports' states nothing is computed and the state stays.
  m_c->Reset();
  FiberCreateItem item = Item(AdmPort(NE_A, 2), AdmPort(NE_B, 2), 310);
  item.m_fiber.m_iLinkState = 9;
  SrcSnkResource res;
  ASSERT_EQ(0u, FillFiberInfo(item, res));
  EXPECT_EQ(9, item.m_fiber.m_iLinkState);

  // The state query's failure fails only the fibres on access NEs.
  m_c->Fail("GetPortStatusFromNEMgr", 0x4F0000AB);
  item = Item(AdmPort(NE_X, 1), AdmPort(NE_A, 1), 310);
  EXPECT_EQ(0x4F0000ABu, FillFiberInfo(item, res));
  item = Item(AdmPort(NE_A, 1), AdmPort(NE_B, 1), 310);
  EXPECT_EQ(0u, FillFiberInfo(item, res));

  // Without the inventory access interface (NEs, boards and ports already
  // read), only the fibres on access NEs fail.
  m_c->Reset();
  HideInterface(true);
  item = Item(AdmPort(NE_X, 1), AdmPort(NE_A, 1), 310);
  const unsigned int access = FillFiberInfo(item, res);
  item = Item(AdmPort(NE_A, 1), AdmPort(NE_B, 1), 310);
  const unsigned int other = FillFiberInfo(item, res);
  HideInterface(false);
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, access);
  EXPECT_EQ(0u, other);
}

// A port read from the inventory gives the end its FDN text, an empty one
// too.
TEST_P(FiberVerify, AnEndTakesItsPortsFdn) {
  std::map<int, int> boardTypes;
  FiberCreateItem first = Item(AdmPort(NE_A, 3), AdmPort(NE_B, 3), 310);
  SrcSnkResource res;
  ASSERT_EQ(0u, GetSrcSnkResource(first.m_fiber, res.m_srcNe, res.m_snkNe, res.m_srcBoard, res.m_snkBoard,
                                  res.m_srcPort, res.m_snkPort, boardTypes)
                    .m_ulResult);
  ASSERT_FALSE(res.m_srcPort.m_strFDN.empty());
  EXPECT_EQ(res.m_srcPort.m_strFDN, first.m_fiber.m_strSrcFDN);
  // The same source port known without an FDN.
  TNCPPort bare = res.m_srcPort;
  bare.m_strFDN.clear();
  TNFiberAdapter::BuildPortIndex({bare});
  FiberCreateItem second = Item(AdmPort(NE_A, 3), AdmPort(NE_B, 3), 310);
  second.m_fiber.m_strSrcFDN = "as given";
  SrcSnkResource again;
  const unsigned long rc = GetSrcSnkResource(second.m_fiber, again.m_srcNe, again.m_snkNe, again.m_srcBoard,
                                             again.m_snkBoard, again.m_srcPort, again.m_snkPort, boardTypes)
                               .m_ulResult;
  TNFiberAdapter::BuildPortIndex({res.m_srcPort});
  ASSERT_EQ(0u, rc);
  EXPECT_EQ("", second.m_fiber.m_strSrcFDN);
  EXPECT_EQ(res.m_snkPort.m_strFDN, second.m_fiber.m_strSnkFDN);
}

// An end on a node below the managed NE range has no board read for it: its
// shelf stays as the caller gave it, while a managed end takes its board's.
TEST_P(FiberVerify, AnEndWithoutABoardKeepsItsShelf) {
  constexpr unsigned long kNode = 0x200001;
  struct Case {
    const char* what;
    int nodeShelf;
  };
  for (const Case& c : std::vector<Case>{{"no shelf", -1}, {"shelf 2", 2}}) {
    FiberCreateItem item = Item(AdmPort(NE_A, 3), TNCPPortIndex(0, kNode, c.nodeShelf, 1, -1, 4, "P4"), 310);
    SrcSnkResource res;
    ASSERT_EQ(0u, FillFiberInfo(item, res)) << c.what << ": " << item.m_strErrText;
    EXPECT_EQ(0u, res.m_snkBoard.m_ulNeID) << c.what;
    EXPECT_EQ(c.nodeShelf, item.m_fiber.m_iSnkShelfID) << c.what;
    EXPECT_EQ(res.m_srcBoard.m_iShelfID, item.m_fiber.m_iSrcShelfID) << c.what;
  }
}

// A description of ends with long names keeps the whole failed-object text
// after the two locations, however long the whole grows.
TEST_P(FiberVerify, ALongDescriptionKeepsTheFailedObject) {
  TELinkweave f;
  f.SetSrcPort(TNCPPortIndex(0, NE_A, -1, 1, -1, 3, "STM3"));
  f.SetSnkPort(TNCPPortIndex(0, NE_B, 2, 1, -1, 9, "STM9"));
  f.m_strSrcNeName = std::string(500, 'A');
  f.m_strSnkNeName = std::string(500, 'B');
  f.m_strSrcSlotName = "SL16";
  f.m_strSnkSlotName = "SL16";
  struct Case {
    const char* what;
    int kind, end;
    std::string failed;
  };
  for (const Case& c : std::vector<Case>{
           {"sink port", 3, 1, "NE " + f.m_strSnkNeName + ", board SL16, shelf 2, slot 1, port 9"},
           {"source port", 3, 0, "NE " + f.m_strSrcNeName + ", board SL16, shelf --, slot 1, port 3"},
           {"sink board", 2, 1, "NE " + f.m_strSnkNeName + ", board SL16, shelf 2, slot 1"},
       }) {
    const std::string text = BuildImportFailInfo(f, c.kind, c.end);
    const std::string tail = "-(Import failed object:" + c.failed + ")";
    ASSERT_GT(text.size(), 1023u) << c.what;
    ASSERT_GE(text.size(), tail.size()) << c.what;
    EXPECT_EQ(tail, text.substr(text.size() - tail.size())) << c.what;
    EXPECT_EQ(0u, text.find("Fiber information(Source:NE " + f.m_strSrcNeName)) << c.what;
  }
}

// The failed-object text is formatted into at most 1023 characters: one
// that does not fit is traced and cut there.
TEST_P(FiberVerify, AFailedObjectPastItsLimitIsTraced) {
  struct Case {
    const char* what;
    size_t nameLength;
    bool traced;
  };
  for (const Case& c : std::vector<Case>{{"fits", 500, false}, {"does not fit", 1100, true}}) {
    TELinkweave f;
    f.SetSrcPort(TNCPPortIndex(0, NE_A, -1, 1, -1, 3, "STM3"));
    f.SetSnkPort(TNCPPortIndex(0, NE_B, -1, 1, -1, 9, "STM9"));
    f.m_strSrcNeName = "A";
    f.m_strSnkNeName = std::string(c.nameLength, 'B');
    tolva_test::HostLogCatch caught;
    const std::string text = BuildImportFailInfo(f, 3, 1);
    EXPECT_EQ(c.traced ? 1u : 0u, caught.LinesWith("snprintf_s failed")) << c.what;
    const size_t failed = text.rfind("-(Import failed object:NE BBB");
    ASSERT_NE(std::string::npos, failed) << c.what;
    if (c.traced)
      EXPECT_EQ(1023u, text.size() - failed) << c.what;
    else
      EXPECT_EQ(')', text.back()) << c.what;
  }
}

// An NE the inventory does not know is described by the language text of
// "SEARCH_NE_NAME_FAIL" with its id; without that text nothing is formatted:
// the end's own line is traced and the description is empty.
TEST_P(FiberVerify, AnUnknownNeIsDescribedByItsResourceText) {
  constexpr unsigned long kUnknown = 0x3FFF01;
  // A text of its own that does not fit the 1023 characters.
  tolva_test::TempDir dir;
  const std::string longText = std::string(1100, 'x');
  tolva_test::WriteFile(dir.File("long.res"), "SEARCH_NE_NAME_FAIL = " + longText + " %d\n");
  enum Texts { kShipped, kNone, kLong };
  struct Case {
    const char* what;
    unsigned long src, snk;
    Texts texts;
    std::string description;
    const char* traced;
  };
  for (const Case& c : std::vector<Case>{
           {"unknown source", kUnknown, NE_B, kShipped, "Failed to get the name of NE " + std::to_string(kUnknown), ""},
           {"unknown sink", NE_A, kUnknown, kShipped, "Failed to get the name of NE " + std::to_string(kUnknown), ""},
           {"unknown source, no texts", kUnknown, NE_B, kNone, "", "snprintf_s failed at line 1030"},
           {"unknown sink, no texts", NE_A, kUnknown, kNone, "", "snprintf_s failed at line 1064"},
           {"unknown sink, a text too long", NE_A, kUnknown, kLong, longText.substr(0, 1023),
            "snprintf_s failed at line 1064"},
       }) {
    ZetoResetResMgr();
    if (c.texts != kNone) InstallShippedConf();
    if (HasFatalFailure()) return;
    if (c.texts == kLong) ASSERT_EQ(1, ZetoAddResFileWithAbsolute(dir.File("long.res").c_str()));
    FiberCreateItem item =
        Item(TNCPPortIndex(0, c.src, -1, 1, -1, 1, "STM1"), TNCPPortIndex(0, c.snk, -1, 1, -1, 1, "STM1"), 310);
    SrcSnkResource res;
    tolva_test::HostLogCatch caught;
    EXPECT_EQ(FIBER_ERR_NE_NOT_EXIST, Check(item, res)) << c.what;
    EXPECT_EQ(c.description, item.m_strErrText) << c.what;
    EXPECT_EQ(*c.traced != 0 ? 1u : 0u, caught.LinesWith("snprintf_s failed at line")) << c.what;
    if (*c.traced != 0) EXPECT_EQ(1u, caught.LinesWith(c.traced)) << c.what;
    EXPECT_EQ(1u, caught.LinesWith("FIBER_TRACE: 'GetSrcSnkResource call TNFiberAdapter::GetNE failed!', errCode(" +
                                   std::to_string(static_cast<int>(FIBER_ERR_NE_NOT_EXIST)) + ")"))
        << c.what;
  }
  ZetoResetResMgr();
  InstallShippedConf();
}

ADAPTER_BOTH_BACKENDS(FiberVerify);

}  // namespace
