// The hybrid capacity of microwave ports from their NE managers (command
// 0x280271): the management-centre stand-in (sim/mc) names this process
// as the manager of the test NEs, and this process answers the command
// itself over a private NATS server. Then the levels of microwave links:
// 0xE000 + the chosen end's capacity, 0xFD00 or 7424 when nobody answers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "FiberConvert.h"
#include "FiberHybrid.h"
#include "LinkweavePeers.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ThisProcess.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "qcommon.h"
#include "qinventoryfiber.h"
#include "qinventoryport.h"

namespace {

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

// Used twice in the suite setup: to join as this process and to build the manager entry in
// tables.json. Both must carry the same number, or the commands for the test NEs would not come
// back to this process.
constexpr uint32_t kProc = 9484;
// kNeFailing is listed in tables.json like kNeA and kNeB, but the handler refuses it. kNeNoOwner
// is left out of that file, so no manager is known for it.
constexpr unsigned long kNeA = 0x300201, kNeB = 0x300202, kNeFailing = 0x300203, kNeNoOwner = 0x300209;

// What the NE manager answers per (NE, slot, port): its attributes, or no
// attribute list at all (empty map with `bare`), the answered port number
// (0: as asked).
struct PortAnswer {
  std::map<std::string, std::string> attrs;
  bool bare = false;
  long answeredPort = 0;
};
// Guards g_answers, which the tests fill and the command handler reads.
std::mutex g_mutex;
std::map<std::tuple<long, long, long>, PortAnswer> g_answers;
// Runs on through the whole suite without a reset, so tests note the value first and compare the
// difference.
std::atomic<int> g_requests{0};

AsnType* NewReq() { return new qinventoryport::QAsnGetQMRPortInfoReq(); }
AsnType* NewRsp() { return new qinventoryport::QAsnGetQMRPortInfoRsp(); }

void OnGetQMRPortInfo(AsnType* reqType, AsnType* rspType, ZetoGnlTask*) {
  // Counted before any port is looked at, so a refused request counts too; the failing case in the
  // list test relies on this.
  ++g_requests;
  // The casts hold because the command is registered together with NewReq and NewRsp, which create
  // exactly these types.
  auto* req = static_cast<qinventoryport::QAsnGetQMRPortInfoReq*>(reqType);
  auto* rsp = static_cast<qinventoryport::QAsnGetQMRPortInfoRsp*>(rspType);
  rsp->result->isSuccess = true;
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const qcommon::QAsnPortIndex& p : req->portIndexList) {
    // One port of this NE fails the whole answer, whatever other ports were asked for with it.
    if (p.neID.Value() == static_cast<long long>(kNeFailing)) {
      rsp->result->isSuccess = false;
      rsp->result->retCode.GetOrCreate()->Set(0x42005079);
      return;
    }
    auto it = g_answers.find({p.neID.Value(), p.slotID.Value(), p.portID.Value()});
    // A port without a prepared answer is left out while the answer as a whole still reports
    // success.
    if (it == g_answers.end()) continue;
    qinventoryport::QAsnQMRPortInfo* info = rsp->portInfoList.Append();
    *info->portIndex = p;
    // Replaces only the port number in the copied index; NE and slot stay as asked.
    if (it->second.answeredPort != 0) info->portIndex->portID = it->second.answeredPort;
    // Must come before GetOrCreate below, which would create the optional list. A bare answer has
    // no list at all, while an answer with empty attrs has a list with no items.
    if (it->second.bare) continue;
    qcommon::QAsnNVSList& list = *info->qmrPortAttr->exAttribList.GetOrCreate();
    for (const auto& [name, value] : it->second.attrs) {
      qcommon::QAsnNameAndValueString* item = list.Append();
      item->name = name;
      item->value = value;
    }
  }
}

class HybridTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = new tolva_test::TempDir();
    s_nats = new tolva_test::NatsServer(s_dir->Path());
    ASSERT_TRUE(s_nats->Start());
    const std::string conf = s_nats->WriteDeployFile();
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));
    ASSERT_TRUE(lwtest::JoinAsProcess(kProc));
    ASSERT_EQ(0, lwtest::ServeCommand(8, FIBER_CMD_GET_QMR_PORT_INFO, &NewReq, &NewRsp, &OnGetQMRPortInfo));

    const std::string manager = "[" + lwtest::ThisManager(kProc) + "]";
    std::string devices;
    // Builds one JSON object per NE with a comma before all but the first, for example {"devId":
    // 3146241, ...} for 0x300201.
    for (unsigned long ne : {kNeA, kNeB, kNeFailing})
      devices += std::string(devices.empty() ? "" : ",") + R"({"devId": )" + std::to_string(ne) +
                 R"(, "neType": 60, "managers": )" + manager + "}";
    tolva_test::WriteFile(s_dir->File("tables.json"), R"({"devices": [)" + devices + "]}");
    s_mc = new tolva_test::ChildProcess();
    ASSERT_TRUE(lwtest::StartSimMc(*s_mc, *s_dir, conf, 10000)) << tolva_test::ReadFile(s_dir->File("mc.out"));
  }
  static void TearDownTestSuite() {
    // Still null when an ASSERT in the setup returned before the child object was created.
    if (s_mc != nullptr) {
      // The child is stopped and waited for first, while the NATS server and the temporary
      // directory still exist.
      s_mc->Signal(SIGTERM);
      s_mc->Wait(10000);
    }
    ZetoTaskCreator::Instance()->UnregisterCmd(FIBER_CMD_GET_QMR_PORT_INFO);
    ZetoAppMgr::Destroy();
    delete s_mc;
    delete s_nats;
    delete s_dir;
  }
  void SetUp() override {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Keeps answers of one test from reaching the next.
    g_answers.clear();
  }
  static void Answer(unsigned long ne, long slot, long port, std::map<std::string, std::string> attrs,
                     long answeredPort = 0) {
    std::lock_guard<std::mutex> lock(g_mutex);
    PortAnswer a;
    a.attrs = std::move(attrs);
    a.answeredPort = answeredPort;
    // Overwrites an earlier answer for the same port, which lets the case loop below reuse ports 1
    // and 2.
    g_answers[{static_cast<long>(ne), slot, port}] = a;
  }
  static void AnswerBare(unsigned long ne, long slot, long port) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_answers[{static_cast<long>(ne), slot, port}].bare = true;
  }
  // Builds a link of type 313 with both ends in slot 1, so prepared answers must use slot 1 to
  // match it.
  static TELinkweave Link(unsigned long srcNe, long srcPort, unsigned long snkNe, long snkPort, int level) {
    TELinkweave f;
    f.m_iFiberID = 5;
    f.m_strName = "mw";
    f.m_usType = 313;
    f.m_iLevel = level;
    f.SetSrcPort(TNCPPortIndex(0, srcNe, -1, 1, -1, static_cast<unsigned long>(srcPort)));
    f.SetSnkPort(TNCPPortIndex(0, snkNe, -1, 1, -1, static_cast<unsigned long>(snkPort)));
    return f;
  }
  static std::map<std::string, std::string> Pairs(const qinventoryfiber::QAsnFiberInfo& msg) {
    std::map<std::string, std::string> m;
    // An absent list gives an empty map. If a name occurs twice, emplace keeps the first value.
    if (msg.exAttribList.get() != nullptr)
      for (const qcommon::QAsnNameAndValueString& p : *msg.exAttribList.get()) m.emplace(p.name.str(), p.value.str());
    return m;
  }

  static tolva_test::TempDir* s_dir;
  static tolva_test::NatsServer* s_nats;
  static tolva_test::ChildProcess* s_mc;
};
tolva_test::TempDir* HybridTest::s_dir = nullptr;
tolva_test::NatsServer* HybridTest::s_nats = nullptr;
tolva_test::ChildProcess* HybridTest::s_mc = nullptr;

// Sets only NE, slot and port; the other fields keep their defaults.
TNCPPortIndex Key(unsigned long ne, long slot, long port) {
  TNCPPortIndex k;
  k.m_ulNeID = ne;
  k.m_ulSlotID = static_cast<unsigned long>(slot);
  k.m_ulPortID = static_cast<unsigned long>(port);
  return k;
}

TEST_F(HybridTest, CapacitiesOfAListOfPorts) {
  Answer(kNeA, 1, 1, {{"hybrid_capacitylevel", "1"}, {"hybrid_ecapacity", "300"}});
  Answer(kNeB, 1, 2, {{"hybrid_capacitylevel", "2"}, {"hybrid_stmcapacity", "63"}});
  Answer(kNeA, 1, 3, {});  // an empty list: the defaults
  AnswerBare(kNeA, 1, 4);  // no attribute list: no entry
  qinventoryport::QAsnGetQMRPortInfoReq req;
  for (auto [ne, port] : std::vector<std::pair<unsigned long, long>>{
           {kNeA, 1}, {kNeB, 2}, {kNeA, 3}, {kNeA, 4}, {kNeA, 5}, {kNeNoOwner, 1}}) {
    qcommon::QAsnPortIndex* p = req.portIndexList.Append();
    p->neID = ne;
    p->slotID = 1;
    p->portID = port;
  }
  HybridCapacityMap map;
  const int before = g_requests.load();
  GetQMRPortECFromNeMgr(req, map);
  EXPECT_EQ(before + 1, g_requests.load()) << "one command per NE manager (A and B share theirs)";
  // Six ports give three entries: port 4 has no attribute list, port 5 gets no answer and
  // kNeNoOwner has no manager. Checked before the lookups, since operator[] would add missing
  // keys.
  ASSERT_EQ(3u, map.size());
  EXPECT_EQ(1, map[Key(kNeA, 1, 1)].m_iLevel);
  EXPECT_EQ(300, map[Key(kNeA, 1, 1)].m_iCapacity);
  // At level 2 the capacity comes from hybrid_stmcapacity, at level 1 from hybrid_ecapacity.
  EXPECT_EQ(2, map[Key(kNeB, 1, 2)].m_iLevel);
  EXPECT_EQ(63, map[Key(kNeB, 1, 2)].m_iCapacity);
  // Without attributes the entry gets level 1 and capacity 5.
  EXPECT_EQ(1, map[Key(kNeA, 1, 3)].m_iLevel);
  EXPECT_EQ(5, map[Key(kNeA, 1, 3)].m_iCapacity);

  // A manager that answers an error changes nothing.
  qinventoryport::QAsnGetQMRPortInfoReq failing;
  qcommon::QAsnPortIndex* p = failing.portIndexList.Append();
  p->neID = kNeFailing;
  p->slotID = 1;
  p->portID = 1;
  HybridCapacityMap kept;
  // Filled beforehand to show that a failed answer neither removes nor overwrites an existing
  // entry.
  kept[Key(kNeFailing, 1, 1)] = {9, 9};
  GetQMRPortECFromNeMgr(failing, kept);
  EXPECT_EQ(before + 2, g_requests.load());
  ASSERT_EQ(1u, kept.size());
  EXPECT_EQ(9, kept[Key(kNeFailing, 1, 1)].m_iLevel);

  qinventoryport::QAsnGetQMRPortInfoReq empty;
  GetQMRPortECFromNeMgr(empty, map);
  EXPECT_EQ(before + 2, g_requests.load()) << "nothing sent for no port";
}

TEST_F(HybridTest, LevelOfOneLinkFromBothEnds) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> src, snk;
    int level;
    const char* capacityLevel;
  };
  // With equal levels the smaller capacity counts: 300 and 200 give 57344 + 200 = 57544. With
  // different levels the end with the lower level decides, even if its capacity is larger: level 1
  // with 500 beats level 2 with 100, giving 57844.
  const std::vector<Case> cases{
      {"smaller Ethernet capacity",
       {{"hybrid_capacitylevel", "1"}, {"hybrid_ecapacity", "300"}},
       {{"hybrid_capacitylevel", "1"}, {"hybrid_ecapacity", "200"}},
       0xE000 + 200,
       "1"},
      {"the lower level wins",
       {{"hybrid_capacitylevel", "2"}, {"hybrid_stmcapacity", "100"}},
       {{"hybrid_capacitylevel", "1"}, {"hybrid_ecapacity", "500"}},
       0xE000 + 500,
       "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Answer(kNeA, 1, 1, c.src);
    Answer(kNeB, 1, 2, c.snk);
    TELinkweave link = Link(kNeA, 1, kNeB, 2, 0xF064);
    qinventoryfiber::QAsnFiberInfo msg;
    GetHybridFiberECapacity(link, &msg);
    EXPECT_EQ(c.level, link.m_iLevel);
    auto pairs = Pairs(msg);
    // The level the link had before the call is reported here as decimal text, "61540", while
    // m_iLevel already holds the new value. The attribute name must be spelled exactly like this.
    EXPECT_EQ(std::to_string(0xF064), pairs["hybrid_maxcapcicty"]);
    EXPECT_EQ(c.capacityLevel, pairs["hybrid_capacitylevel"]);
  }

  // Nobody answers: 7424 at level 0.
  TELinkweave lost = Link(kNeNoOwner, 1, kNeNoOwner, 2, 0xF001);
  qinventoryfiber::QAsnFiberInfo msg;
  GetHybridFiberECapacity(lost, &msg);
  // 57344 + 7424 is 64768, the same value as the 0xFD00 expected for the unanswered link in the
  // list test.
  EXPECT_EQ(0xE000 + 7424, lost.m_iLevel);
  EXPECT_EQ("0", Pairs(msg)["hybrid_capacitylevel"]);

  // 0xF000 itself is not asked for.
  const int before = g_requests.load();
  TELinkweave edge = Link(kNeA, 1, kNeB, 2, 0xF000);
  qinventoryfiber::QAsnFiberInfo none;
  GetHybridFiberECapacity(edge, &none);
  // The lower bound is exclusive: 0xF001 above is converted, while 0xF000 keeps its level, gets no
  // attribute list and causes no request.
  EXPECT_EQ(0xF000, edge.m_iLevel);
  EXPECT_EQ(nullptr, none.exAttribList.get());
  EXPECT_EQ(before, g_requests.load());
}

TEST_F(HybridTest, EventMessagesOfMicrowaveLinks) {
  // The sink port answers under its 0xB0000 form.
  Answer(kNeA, 1, 7, {{"hybrid_capacitylevel", "1"}, {"hybrid_ecapacity", "400"}});
  // 0xB0008 is 0xB0000 + 8 and has to be matched to sink port 8 of the link. Otherwise its 150
  // would not be found and could not win over the 400 of the source.
  Answer(kNeB, 1, 8, {{"hybrid_capacitylevel", "1"}, {"hybrid_ecapacity", "150"}}, 0xB0008);
  TELinkweave both = Link(kNeA, 7, kNeB, 8, 0xF0C8);
  TELinkweave neither = Link(kNeNoOwner, 7, kNeNoOwner, 8, 0xF0C8);
  TELinkweave plain = Link(kNeA, 7, kNeB, 8, 16);
  // With type 310 the link is not treated as microwave, although its ends are the same ports as
  // those of the first link.
  plain.m_usType = 310;
  qinventoryfiber::QAsnFiberInfoList out;
  const int before = g_requests.load();
  EXPECT_EQ(0u, Linkweave2QAsnFiberLst({both, neither, plain}, out));
  EXPECT_EQ(before + 1, g_requests.load()) << "one request for the whole list";
  // The unanswered link is not dropped, and the output keeps the order of the input.
  ASSERT_EQ(3u, out.Count());
  EXPECT_EQ(0xE000 + 150, out.At(0)->level.get()->Value());
  EXPECT_EQ("1", Pairs(*out.At(0))["hybrid_capacitylevel"]);
  EXPECT_EQ(std::to_string(0xF0C8), Pairs(*out.At(0))["hybrid_maxcapcicty"]);
  // No end answered, so the link gets the fallback level and capacity level "0" instead of keeping
  // 0xF0C8.
  EXPECT_EQ(0xFD00, out.At(1)->level.get()->Value());
  EXPECT_EQ("0", Pairs(*out.At(1))["hybrid_capacitylevel"]);
  EXPECT_EQ(16, out.At(2)->level.get()->Value());
  // A link of another type keeps its level of 16 and gets no hybrid maximum.
  EXPECT_EQ(0u, Pairs(*out.At(2)).count("hybrid_maxcapcicty"));
  EXPECT_EQ(0xF0C8, both.m_iLevel) << "the caller's records stay as they were";

  // A list without microwave links asks nobody.
  qinventoryfiber::QAsnFiberInfoList plainOut;
  Linkweave2QAsnFiberLst({plain}, plainOut);
  EXPECT_EQ(before + 1, g_requests.load());
}

}  // namespace
