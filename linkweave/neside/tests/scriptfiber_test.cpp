// The fibre script section "cfg-fiber" through the host's script manager,
// in this process against the host inventory module on both back ends, with
// stand-in processes over a private NATS server: the management centre, the
// NE managers (a transmission NE manager for NE A, another for NE B, the
// boards of both), and the resource service (tolva-sim-ir), which knows the
// NEs' addresses. Export: 28 parameters in order, transmission NEs named by id
// with port texts, the others by address; static fibres left out, virtual
// fibres last. Import: new fibres created, stored ones changed, every bad
// line reported, batches of 501 commands.
#include <gtest/gtest.h>
#include <json/json.h>
#include <dlfcn.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <thread>

#include "DaoSession.h"
#include "FiberDBAccess.h"
#include "FiberInvRestAgent.h"
#include "Fiber_TypeMapping.h"
#include "HostInvStore.h"
#include "InvRestAgent.h"
#include "LinkweaveDbEnv.h"
#include "LinkweavePeers.h"
#include "MantlePaths.h"
#include "NeamService.h"
#include "ModuleMgr.h"
#include "ReliableEventProxy.h"
#include "SDHDataManager.h"
#include "ScriptFiberLines.h"
#include "ScriptFiberparaIF.h"
#include "ScriptPortStateCache.h"
#include "StandInSuite.h"
#include "SysConfReader.h"
#include "TNFiberAdapter.h"
#include "TNSDHDataMgrIF.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "VUDOScriptErrMgr.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoRes.h"
#include "ZetoTaskMgr.h"

namespace {

using lwtest::Exec;

using namespace std::chrono_literals;
using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

constexpr uint16_t kSelf = 9491;
constexpr unsigned long NE_A = 3145729;  // managed by a transmission NE manager (189)
constexpr unsigned long NE_B = 3145730;

const char* const kNetwork = R"({
  "neTypes": {
    "adm": { "neType": 21, "typeName": "ADM", "domains": [1], "fiberSync": false,
      "boards": [ { "slot": 1, "name": "SL", "boardType": 101, "domains": [1],
                    "ports": { "count": 8, "kind": 0, "portType": 1, "level": 16, "signalKind": 1, "prefix": "P" } } ] }
  },
  "nes": [ { "neID": 3145729, "name": "A", "type": "adm", "ip": "10.0.0.1" },
           { "neID": 3145730, "name": "B", "type": "adm", "ip": "10.0.0.2" } ]
})";

TNCPPortIndex AdmPort(unsigned long ne, unsigned long n) {
  return TNCPPortIndex(0, ne, -1, 1, -1, n, "P" + std::to_string(n));
}

std::string Fdn(unsigned long ne, unsigned long port) {
  return "NE=" + std::to_string(ne) + ",S=1,PP=0|0|" + std::to_string(port) + "|P" + std::to_string(port);
}

TELinkweave Fibre(int id, unsigned long a, unsigned long z) {
  TELinkweave f;
  f.m_iFiberID = id;
  f.m_strName = "F" + std::to_string(id);
  f.m_strUniqueID = "1798749000-a-b-" + std::to_string(id);
  f.m_strDN = f.m_strUniqueID;
  f.SetSrcPort(AdmPort(NE_A, a));
  f.SetSnkPort(AdmPort(NE_B, z));
  f.m_strSrcFDN = Fdn(NE_A, a);
  f.m_strSnkFDN = Fdn(NE_B, z);
  f.m_iLevel = 16;
  f.m_ucDirection = 1;
  f.m_ucMediumType = 1;
  f.m_dLength = 12.5;
  f.m_fFailureRate = 0.5f;
  f.m_iMttr = 100;
  f.m_llBuildTime = 1798749000;  // 2026-12-31 20:30:00 UTC
  f.m_strBuildUser = "ann";
  return f;
}

// One fibre command of an import file.
VUDO_script::TScriptCmdRef Line(const std::vector<std::pair<std::string, std::string>>& params) {
  VUDO_script::TScriptCmdRef cmd(FIBER_SCRIPT_CMD);
  for (const auto& p : params) cmd.AddPara(p.first, p.second, true, false);
  return cmd;
}

VUDO_script::TScriptCmdRef GoodLine(const std::string& name, unsigned long a, unsigned long z,
                                    const std::string& length = "3.0000") {
  return Line({{"name", name},
               {"srcneip", "10.0.0.1"},
               {"snkneip", "10.0.0.2"},
               {"srcdomain", "0"},
               {"scrfdn", Fdn(NE_A, a)},
               {"snkdomain", "0"},
               {"snkfdn", Fdn(NE_B, z)},
               {"level", "16"},
               {"dir", "bidirectional"},
               {"length", length}});
}

// The script interface counting its import calls and the commands each took.
class CountingScriptIF : public ScriptFiberparaIF {
 public:
  using ScriptFiberparaIF::ImportFunc;
  VUDO_script::TESingleReturn ImportFunc(unsigned long group, unsigned long code,
                                         VUDO_script::ScriptFile* file) override {
    const long before = file->ReadCount();
    VUDO_script::TESingleReturn r = ScriptFiberparaIF::ImportFunc(group, code, file);
    taken.push_back(file->ReadCount() - before);
    return r;
  }
  std::vector<long> taken;
};

class ScriptFiber : public lwtest::StandInSuite<> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NO_FATAL_FAILURE(StartNats());
    tolva_test::WriteFile(s_dir->File("script.json"), R"({"boards": [
        {"neID": 3145729, "slot": 1, "type": 101, "name": "SL", "typeName": "SL", "domains": [1]},
        {"neID": 3145730, "slot": 1, "type": 101, "name": "SL", "typeName": "SL", "domains": [1]}]})");
    // The NE managers, and the processes the import's begin and end notices go to.
    ASSERT_NO_FATAL_FAILURE(StartNemgrPeers({{"transmgr", 189},
                                             {"nemgr", 2301},
                                             {"vnemgr", 178},
                                             {"notice1089", 1089},
                                             {"notice165", 165},
                                             {"notice164", 164}}));
    ASSERT_NO_FATAL_FAILURE(StartMc({{NE_A, 189, s_handles[0]}, {NE_B, 2301, s_handles[1]}}));
    ASSERT_NO_FATAL_FAILURE(StartIr(kNetwork));
    GetInvEmfRestAgent().SetBaseURL("http://127.0.0.1:" + std::to_string(s_irPort));
    ASSERT_NO_FATAL_FAILURE(JoinAs(kSelf, {{8, 2}}));
    ASSERT_EQ(0, VUDO_util::ReliableEventProxy::Instance()->init("InventoryDB", {false, false}, nullptr, 8));
    ASSERT_NE(nullptr, ModuleMgr::Instance()->LoadModuleByName("FiberInventAccess", 0));
    const std::string pkg = tolva_test::SourceDir() + "/package/";
    ASSERT_TRUE(tolva_test::InstallPackageFiles(
        s_dir->Path(), {"rtsp/InvConcordmgr/zod/concordmgr/conf/script_enum.xml", "common/inventory/conf/fiber.cfg",
                        "common/inventory/conf/fiber_virtual.xml"}));
    ZetoAddResFileWithAbsolute((pkg + "common/inventory/res/en_US/inventory_fiber.res").c_str());
  }

  void SetUp() override {
    // The IS service's NE id pairs, served by this process's "neam" module on
    // its web server: each NE is its own physical NE.
    tolva_test::DbBackend* b = lwtest::UseBackend(GetParam());
    if (b == nullptr) return;
    static const std::string port = std::to_string(tolva_test::FreePort());
    lwtest::LoadDeployWith(*b,
                           lwtest::NatsEntry(s_nats->Url()) + R"("web": {"bind": "127.0.0.1", "port": )" + port +
                               R"(}, "rest": {"url": "http://127.0.0.1:)" + port + "\"}, ",
                           s_dir->File("deploy-" + GetParam() + ".json"));
    if (HasFatalFailure()) return;
    ModuleObject* neam = ModuleMgr::Instance()->FindModule("neam");
    ASSERT_NE(nullptr, neam);
    ASSERT_EQ(0, neam->Init());
    ASSERT_EQ(0, neam::Clear());
    for (unsigned long ne : {NE_A, NE_B}) ASSERT_EQ(0, neam::PutPhyID(ne, ne));
    ASSERT_NO_FATAL_FAILURE(lwtest::EmptyInventory());
    ASSERT_NO_FATAL_FAILURE(lwtest::LoadNetwork(kNetwork));
    Fiber_TypeMapping::Instance()->Init();
    TNFiberAdapter::SetTopoStarted(true);  // as the module's Init does
    SDHDataManager::Instance()->LoadRecords({}, {});
    SDHDataManager::Instance()->FiberIdSequence().Set(100);
    ScriptPortStateCache::Instance()->Clear();
    TNFiberAdapter::Init();
    TNFiberAdapter::Release();
    VUDO_script::TEScriptErrMgr::Instance()->Clear();
    ASSERT_EQ(0, VUDO_script::ScriptManagerIF::Instance()->Register(ScriptFiberparaIF::RegInfo(), &m_if));
  }
  void TearDown() override {
    VUDO_script::ScriptManagerIF::Instance()->Unregister(ScriptFiberparaIF::RegInfo(), &m_if);
    SDHDataManager::Instance()->LoadRecords({}, {});
  }
  void Store(const std::vector<TELinkweave>& fibres) {
    std::list<TELinkweave> rows(fibres.begin(), fibres.end());
    ASSERT_EQ(0u, TNFiberDBAccess::CreateBatchFiber(rows));
    ASSERT_EQ(0u, pSDHDataManager->LoadRecords(fibres, {}));
  }
  std::string WriteScript(const std::vector<VUDO_script::TScriptCmdRef>& cmds) {
    const std::string path = m_dir.File("import.txt");
    VUDO_script::ScriptFile file({{FIBER_SCRIPT_CMD, "cfg-fiber"}});
    EXPECT_EQ(0, file.OpenForWrite(path));
    for (const auto& c : cmds) EXPECT_TRUE(file.WriteCmd(c));
    EXPECT_EQ(0, file.Close());
    return path;
  }
  std::vector<VUDO_script::TScriptCmdRef> ReadScript(const std::string& path) {
    VUDO_script::ScriptFile file({{FIBER_SCRIPT_CMD, "cfg-fiber"}});
    EXPECT_EQ(0, file.OpenForRead(path));
    std::vector<VUDO_script::TScriptCmdRef> out;
    for (VUDO_script::TScriptCmdRef c; file.ReadCmd(c); c = VUDO_script::TScriptCmdRef()) out.push_back(c);
    file.Close();
    return out;
  }
  std::map<std::string, TELinkweave> Cached() {
    std::list<TELinkweave> all;
    EXPECT_EQ(0u, TNSDHDataMgrIF::GetAllFiber(all, 0xFFFFFFFF));
    std::map<std::string, TELinkweave> out;
    for (const TELinkweave& f : all) out[f.m_strName] = f;
    return out;
  }
  // line -> code of the reported lines.
  std::map<int, uint64_t> Reported() {
    std::map<int, uint64_t> out;
    for (const auto& e : VUDO_script::TEScriptErrMgr::Instance()->GetImportResults()) {
      out[e.iLine] = e.ulErrCode;
      m_report += std::to_string(e.iLine) + ": " + std::to_string(e.ulErrCode) + " " + e.strDesc + "\n";
    }
    return out;
  }
  std::string m_report;

  tolva_test::TempDir m_dir;
  CountingScriptIF m_if;
};

TEST_P(ScriptFiber, ExportWritesTheParametersInOrder) {
  TELinkweave plain = Fibre(1, 1, 1);
  plain.m_iLevel = 0x3007;  // WDM cord: an empty "wdmcord" before the level of 12289
  TELinkweave virt = Fibre(2, 2, 2);
  virt.m_usType = ns_utilmib::FIBER_TYPE_VIRTUAL;
  TELinkweave stat = Fibre(3, 3, 3);
  stat.m_usType = ns_utilmib::FIBER_TYPE_STATIC;
  TELinkweave hybrid = Fibre(4, 3, 2);
  hybrid.m_iLevel = 61440;
  Store({plain, virt, stat, hybrid});
  const std::string path = m_dir.File("export.txt");
  ASSERT_EQ(0, VUDO_script::ScriptManagerIF::Instance()->ExportScript(path));
  const std::string text = tolva_test::ReadFile(path);
  EXPECT_NE(std::string::npos, text.find("// Fiber List (Total 3)\n")) << text;
  const auto cmds = ReadScript(path);
  ASSERT_EQ(3u, cmds.size()) << text;
  std::vector<std::string> names;
  for (const auto& c : cmds) {
    std::string n;
    c.GetPara("name", n, true);
    names.push_back(n);
  }
  EXPECT_EQ((std::vector<std::string>{"F1", "F4", "F2"}), names);  // static left out, virtual last
  std::vector<std::string> order;
  for (const auto& p : cmds[0].Params()) order.push_back(p.first);
  // NE A is a transmission NE: its id and port text; NE B only by address.
  EXPECT_EQ((std::vector<std::string>{"name",        "uniqueid", "srcne",         "snkneip", "src",
                                      "srcdomain",   "scrfdn",   "snkdomain",     "snkfdn",  "wdmcord",
                                      "level",       "dir",      "reservestatus", "length",  "failurerate",
                                      "mttr",        "atten",    "fibertype",     "ctime",   "creator",
                                      "maintenance", "remarks",  "state",         "ratio",   "maintainstate"}),
            order);
  auto param = [](const VUDO_script::TScriptCmdRef& c, const char* name) {
    std::string v;
    c.GetPara(name, v, true);
    return v;
  };
  EXPECT_EQ("3145729", param(cmds[0], "srcne"));
  EXPECT_EQ("1-SL-1", param(cmds[0], "src"));
  EXPECT_EQ("10.0.0.2", param(cmds[0], "snkneip"));
  EXPECT_EQ(Fdn(NE_A, 1), param(cmds[0], "scrfdn"));
  EXPECT_EQ("wdm", param(cmds[0], "level"));
  EXPECT_EQ("", param(cmds[0], "wdmcord"));
  EXPECT_EQ("12.5000", param(cmds[0], "length"));
  EXPECT_EQ("0.50", param(cmds[0], "failurerate"));
  EXPECT_EQ("0.0000", param(cmds[0], "atten"));
  EXPECT_EQ("bidirectional", param(cmds[0], "dir"));
  EXPECT_EQ("G.652", param(cmds[0], "fibertype"));
  EXPECT_EQ("2026-12-31 20:30:00", param(cmds[0], "ctime"));
  EXPECT_EQ("61440,Hybrid", param(cmds[1], "level"));
  EXPECT_EQ("virtual-fiber", param(cmds[2], "fibertype"));

  // The interfaces are told the whole network's script type.
  EXPECT_EQ(VUDO_script::kWholeNetworkScript, m_if.getScriptType());
  EXPECT_EQ(2, m_if.GetScriptIFKind(FIBER_SCRIPT_CMD));
  EXPECT_EQ(0x62, ScriptFiberparaIF::RegInfo().m_iOrder);
  EXPECT_EQ(3, ScriptFiberparaIF::RegInfo().m_iKind);

  // The NEs the script file names: only the fibres of a listed NE; a list
  // that names no fibre's NE gives the header alone, and so does no list.
  for (const auto& c : std::vector<std::pair<std::list<uint64_t>, size_t>>{{{NE_A}, 3}, {{0x399999}, 0}, {{}, 0}}) {
    ASSERT_EQ(0, VUDO_script::ScriptManagerIF::Instance()->ExportScript(path, c.first, 0));
    EXPECT_NE(std::string::npos,
              tolva_test::ReadFile(path).find("// Fiber List (Total " + std::to_string(c.second) + ")\n"))
        << c.second;
    EXPECT_EQ(c.second, ReadScript(path).size());
  }
}

// An end whose FDN names no shelf is described with its board when it lies
// on a slot.
TEST_P(ScriptFiber, ExportLooksTheBoardUpForASlotWithoutShelfInTheFdn) {
  TELinkweave f = Fibre(1, 1, 1);
  f.m_strSrcFDN = "NE=" + std::to_string(NE_A) + ",FR=1,PP=0|0|1|P1";
  Store({f});
  const std::string path = m_dir.File("export.txt");
  ASSERT_EQ(0, VUDO_script::ScriptManagerIF::Instance()->ExportScript(path));
  const auto cmds = ReadScript(path);
  ASSERT_EQ(1u, cmds.size()) << tolva_test::ReadFile(path);
  std::string src;
  cmds[0].GetPara("src", src, true);
  EXPECT_EQ("1-SL-1", src);
}

// Values the enumeration table has no text for: a level below the hybrid
// levels is written as its number; the direction and the fibre type are
// written as empty texts.
TEST_P(ScriptFiber, ExportWritesOnlyTheTextsTheTableHas) {
  TELinkweave f = Fibre(1, 1, 1);
  f.m_iLevel = 61439;
  f.m_ucDirection = 0;
  f.m_ucMediumType = 10;  // script fibre type 10
  Store({f});
  const std::string path = m_dir.File("export.txt");
  ASSERT_EQ(0, VUDO_script::ScriptManagerIF::Instance()->ExportScript(path));
  const auto cmds = ReadScript(path);
  ASSERT_EQ(1u, cmds.size()) << tolva_test::ReadFile(path);
  const std::vector<std::pair<const char*, const char*>> want = {
      {"level", "61439"}, {"dir", ""}, {"fibertype", ""}, {"reservestatus", "not-reserved"}};
  for (const auto& w : want) {
    std::string v;
    EXPECT_TRUE(cmds[0].GetPara(w.first, v, true)) << w.first;
    EXPECT_EQ(w.second, v) << w.first;
  }
}

// One line resolved: enumeration texts the table does not know take their
// defaults (direction 1, reserve status 0, fibre type 1); an end whose FDN
// names no shelf takes the port and the FDN's frame only, and the ONE of its
// board, not the one the port record carries.
TEST_P(ScriptFiber, LineResolutionDefaultsAndTheEndWithoutShelf) {
  ScriptImportBatch batch;
  batch.cmds.push_back(
      Line({{"name", "L1"}, {"level", "16"}, {"dir", "2"}, {"reservestatus", "1"}, {"fibertype", "3"}}));
  batch.lines.push_back(4);
  TNScriptPortKey src, snk;
  src.m_ulNeID = NE_A;
  src.m_strPort = "1-SL-1";
  src.m_strFDN = "NE=" + std::to_string(NE_A) + ",FR=2,PP=0|0|1|P1";
  snk.m_ulNeID = NE_B;
  snk.m_strPort = "1-SL-1";
  snk.m_strFDN = Fdn(NE_B, 1);
  batch.srcKeys.push_back(src);
  batch.snkKeys.push_back(snk);
  batch.srcPorts[src] = TNCPPortIndex(77, NE_A, -1, 1, -1, 1, "P1");
  batch.snkPorts[snk] = AdmPort(NE_B, 1);
  std::vector<FiberCreateItem> items;
  m_if.FillFiberInfo(batch.srcKeys, batch.snkKeys, batch.srcPorts, batch.snkPorts, items, batch.cmds, batch.lines);
  ASSERT_EQ(1u, items.size());
  const TELinkweave& f = items[0].m_fiber;
  EXPECT_EQ(0u, items[0].m_ullResult);
  EXPECT_EQ(1, f.m_ucDirection);
  EXPECT_EQ(0, f.m_usReserveStatus);
  EXPECT_EQ(ns_utilmib::FIBER_TYPE_FIBER, f.m_usType);
  EXPECT_EQ(1, f.m_ucMediumType);
  EXPECT_EQ(static_cast<long>(NE_A), f.m_llSrcNeID);
  EXPECT_EQ(2, f.m_iSrcShelfID);
  EXPECT_EQ(0L, f.m_llSrcSlotID);
  EXPECT_EQ(-1, f.m_iSrcSubSlotID);
  EXPECT_EQ(1L, f.m_llSrcPortID);
  EXPECT_EQ("", f.m_strSrcCliName);
  EXPECT_NE(77L, f.m_llSrcOneID);
  EXPECT_EQ("P1", f.m_strSnkCliName);
}

TEST_P(ScriptFiber, ExportThenImportRecreatesTheFibres) {
  TELinkweave a = Fibre(1, 1, 1), b = Fibre(2, 2, 2);
  b.m_strMemo = "second";
  Store({a, b});
  const std::string path = m_dir.File("export.txt");
  ASSERT_EQ(0, VUDO_script::ScriptManagerIF::Instance()->ExportScript(path));
  Exec("delete from InventoryDB..tFiber");
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords({}, {}));
  ASSERT_EQ(0, VUDO_script::ScriptManagerIF::Instance()->ImportScript(path));
  EXPECT_TRUE(Reported().empty()) << m_report;
  std::map<std::string, TELinkweave> cached = Cached();
  ASSERT_EQ(2u, cached.size());
  const TELinkweave& f1 = cached.at("F1");
  EXPECT_EQ(AdmPort(NE_A, 1).m_ulPortID, f1.GetSrcPort().m_ulPortID);
  EXPECT_EQ(static_cast<long>(NE_A), f1.m_llSrcNeID);
  EXPECT_EQ(static_cast<long>(NE_B), f1.m_llSnkNeID);
  EXPECT_EQ(1L, f1.m_llSrcSlotID);
  EXPECT_EQ("1798749000-a-b-1", f1.m_strUniqueID);  // no cached fibre had it
  EXPECT_DOUBLE_EQ(12.5, f1.m_dLength);
  EXPECT_FLOAT_EQ(0.5f, f1.m_fFailureRate);
  EXPECT_EQ(100, f1.m_iMttr);
  EXPECT_EQ(1798749000L, f1.m_llBuildTime);
  EXPECT_EQ(16, f1.m_iLevel);
  EXPECT_EQ("second", cached.at("F2").m_strMemo);
  std::list<TELinkweave> rows;
  ASSERT_EQ(0u, TNFiberDBAccess::GetFiberByID(std::vector<int>{f1.m_iFiberID}, rows));
  EXPECT_EQ(1u, rows.size());

  // The same file again: every fibre exists with the same attributes.
  ASSERT_EQ(0, VUDO_script::ScriptManagerIF::Instance()->ImportScript(path));
  EXPECT_EQ(2u, Cached().size());
  EXPECT_TRUE(Reported().empty()) << m_report;
}

TEST_P(ScriptFiber, BadLinesAreReportedAndTheGoodOnesImported) {
  Store({Fibre(1, 1, 1)});  // stored with length 12.5
  const std::string path = WriteScript({
      GoodLine("changed", 1, 1, "5.0000"),                             // line 1: the stored fibre, new length
      GoodLine("new", 2, 2),                                           // line 2: created
      Line({{"name", "x"}, {"srcne", "not-an-id"}, {"level", "16"}}),  // line 3: neither NE nor FDNs
      Line({{"name", "y"}, {"srcne", "3145729"}, {"srcnename", "nobody"}, {"level", "16"}}),  // line 4: NE unknown
      GoodLine("noport", 9, 9),  // line 5: ports that do not exist
      Line({{"name", "nolevel"},
            {"srcneip", "10.0.0.1"},
            {"snkneip", "10.0.0.2"},
            {"scrfdn", Fdn(NE_A, 3)},
            {"snkfdn", Fdn(NE_B, 3)}}),     // line 6: no level
      GoodLine("changed", 1, 1, "5.0000"),  // line 7: line 1 again: nothing more
      // line 8: NEs by id (an empty NE name falls back to the id), ports by their texts
      Line({{"name", "bytext"},
            {"srcne", "3145729"},
            {"srcnename", ""},
            {"snkne", "3145730"},
            {"src", "1-SL-4"},
            {"snk", "1-SL-4"},
            {"level", "16"}}),
      // line 9: a source FDN without a sink FDN: the FDNs are not used, nothing names an NE
      Line({{"name", "halffdn"}, {"srcneip", "10.0.0.1"}, {"scrfdn", Fdn(NE_A, 5)}, {"level", "16"}}),
  });
  ASSERT_EQ(0, VUDO_script::ScriptManagerIF::Instance()->ImportScript(path));
  const std::map<int, uint64_t> reported = Reported();
  EXPECT_EQ(FIBER_SCRIPT_NO_PORT, reported.at(3));
  EXPECT_EQ(FIBER_SCRIPT_NE_UNKNOWN, reported.at(4));
  EXPECT_NE(0u, reported.count(5));
  EXPECT_EQ(FIBER_SCRIPT_NO_PORT, reported.at(6));
  EXPECT_EQ(0u, reported.count(1)) << m_report;
  EXPECT_EQ(0u, reported.count(2));
  std::map<std::string, TELinkweave> cached = Cached();
  ASSERT_EQ(1u, cached.count("new"));
  ASSERT_EQ(1u, cached.count("changed"));  // the stored fibre, renamed and longer
  EXPECT_EQ(1, cached.at("changed").m_iFiberID);
  EXPECT_DOUBLE_EQ(5.0, cached.at("changed").m_dLength);
  EXPECT_EQ("1798749000-a-b-1", cached.at("changed").m_strUniqueID);
  ASSERT_EQ(1u, cached.count("bytext"));
  EXPECT_EQ(4u, cached.at("bytext").GetSrcPort().m_ulPortID);
  EXPECT_EQ(static_cast<long>(NE_B), cached.at("bytext").m_llSnkNeID);
  EXPECT_EQ(FIBER_SCRIPT_NO_PORT, reported.at(9));
  EXPECT_EQ(3u, cached.size());
}

// An NE address the resource service could not resolve once (the service
// away) is asked again for the next line: a transient failure is not kept.
TEST_P(ScriptFiber, AnAddressIsAskedAgainAfterAFailedLookup) {
  const ScriptNeIds ids;  // the address alone names the NE
  std::map<std::string, uint64_t> ips;
  VUDO_script::TScriptCmdRef cmd(FIBER_SCRIPT_CMD);
  cmd.SetParam("srcneip", "10.0.0.1");
  std::string fdn = "S=1,PP=0|0|3|P3";
  uint64_t ne = 0;
  GetInvEmfRestAgent().SetBaseURL("http://127.0.0.1:" + std::to_string(tolva_test::FreePort()));
  EXPECT_FALSE(FillFDN_LogicNeID(1, cmd, ids, ips, fdn, true, ne));
  EXPECT_EQ(0u, ne);
  GetInvEmfRestAgent().SetBaseURL("http://127.0.0.1:" + std::to_string(s_irPort));
  EXPECT_TRUE(FillFDN_LogicNeID(2, cmd, ids, ips, fdn, true, ne));
  EXPECT_EQ(NE_A, ne);
  EXPECT_EQ("NE=3145729,S=1,PP=0|0|3|P3", fdn);
}

TEST_P(ScriptFiber, CommandsAreTakenInBatchesOf501) {
  std::vector<VUDO_script::TScriptCmdRef> cmds(1200, Line({{"name", "x"}, {"level", "16"}}));
  const std::string path = WriteScript(cmds);
  ASSERT_EQ(0, VUDO_script::ScriptManagerIF::Instance()->ImportScript(path));
  EXPECT_EQ((std::vector<long>{501, 501, 198}), m_if.taken);
  EXPECT_EQ(1200u, Reported().size());  // every line names neither NE nor port
}

INSTANTIATE_TEST_SUITE_P(Backends, ScriptFiber, ::testing::ValuesIn(tolva_test::DbBackendNames()));

// The parameter names are constants the module exports: other libraries
// find them by name in the loaded module.
TEST(ScriptFiberLines, TheModuleExportsTheParameterNames) {
  const std::vector<std::pair<const char*, const char*>> names = {
      {"PN_NAME", "name"},     {"PN_UniqueID", "uniqueid"}, {"PN_SRCNEIP", "srcneip"},
      {"PN_SRCFDN", "scrfdn"}, {"PN_SNKFDN", "snkfdn"},     {"PN_WDM_CORD", "wdmcord"},
      {"PN_ATTERN", "atten"},  {"PN_MTN", "maintenance"},   {"PN_PIPEFIBERCNT", "fibercnt"}};
  for (const auto& [symbol, text] : names) {
    auto* found = static_cast<const char* const*>(dlsym(RTLD_DEFAULT, symbol));
    ASSERT_NE(nullptr, found) << symbol;
    EXPECT_STREQ(text, *found) << symbol;
  }
}

TEST(ScriptFiberLines, FibreTypesAndFdnNes) {
  const std::vector<std::tuple<unsigned short, unsigned char, int>> types = {
      {311, 1, 5}, {310, 9, 6},   {310, 5, 7},   {310, 6, 18},  {310, 7, 19},  {310, 1, 1},
      {310, 4, 4}, {310, 10, 10}, {310, 17, 17}, {310, 21, 21}, {310, 99, 99}, {310, 0, 1},
      {310, 8, 1}, {310, 18, 1},  {310, 26, 1},  {310, 100, 1}};
  for (const auto& t : types)
    EXPECT_EQ(std::get<2>(t), ScriptFiberType(std::get<0>(t), std::get<1>(t))) << std::get<1>(t);
  int frame = -1;
  EXPECT_TRUE(EndFdnHasSlot("", frame));
  EXPECT_TRUE(EndFdnHasSlot("NE=1,S=3,PP=0|0|1", frame));
  EXPECT_FALSE(EndFdnHasSlot("NE=1,FR=2,PP=0|0|1", frame));
  EXPECT_EQ(2, frame);
  // No IS service here: no id pairs, and a physical NE id no pair names
  // resolves nothing.
  ScriptNeIds ids;
  EXPECT_NE(0u, ids.Load());
  std::map<std::string, uint64_t> ips;
  VUDO_script::TScriptCmdRef cmd(FIBER_SCRIPT_CMD);
  cmd.SetParam("srcne", "3145768");  // as read from a file
  std::string fdn = "NE=17,S=3";
  uint64_t ne = 0;
  EXPECT_TRUE(FillFDN_LogicNeID(1, cmd, ids, ips, fdn, true, ne));  // the FDN names an NE still
  EXPECT_EQ("NE=17,S=3", fdn);
  EXPECT_EQ(0u, ne);
  // A logical id already known is written into the FDN.
  ne = 3145768;
  EXPECT_TRUE(FillFDN_LogicNeID(1, cmd, ids, ips, fdn, true, ne));
  EXPECT_EQ("NE=3145768,S=3", fdn);
  fdn = "S=3";
  ne = 0;
  EXPECT_FALSE(FillFDN_LogicNeID(1, cmd, ids, ips, fdn, true, ne));
  EXPECT_EQ("S=3", fdn);
  ne = 3145768;
  EXPECT_TRUE(FillFDN_LogicNeID(1, cmd, ids, ips, fdn, true, ne));
  EXPECT_EQ("NE=3145768,S=3", fdn);
  fdn = "S=3";
  ne = 0;
  ne = 0;
  EXPECT_FALSE(
      FillFDN_LogicNeID(1, VUDO_script::TScriptCmdRef(FIBER_SCRIPT_CMD), ids, ips, fdn, true, ne));  // no NE given
  EXPECT_EQ("S=3", fdn);
  // An address given empty is looked up like any other: here the map
  // names an NE for it.
  VUDO_script::TScriptCmdRef empty(FIBER_SCRIPT_CMD);
  empty.SetParam("snkneip", "");
  ips[""] = 3145768;
  EXPECT_TRUE(FillFDN_LogicNeID(1, empty, ids, ips, fdn, false, ne));
  EXPECT_EQ(3145768u, ne);
  EXPECT_EQ("NE=3145768,S=3", fdn);
}

}  // namespace
