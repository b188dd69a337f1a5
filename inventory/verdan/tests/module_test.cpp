// The module loaded by name into this process (task manager 1 on the
// process's manual clock, reliable events over the test NATS server, the
// management-centre database on SQLite or PostgreSQL): its object, command
// table, interface, timer, script interface and server facts.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "AsnBuf.h"
#include "CSM_Exception.h"
#include "NEP.h"
#include "ScriptVerdanparaIF.h"
#include "TEVerdanProxy.h"
#include "TNVerdanIf.h"
#include "TestServices.h"
#include "Verdan.h"
#include "VerdanCommands.h"
#include "VerdanDbEnv.h"
#include "VerdanFacts.h"
#include "ZetoAppMgr.h"
#include "ZetoClock.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "asnverdan.h"
#include "msg_if_verdan.h"
#include "qinventorynm.h"

using namespace XERCES_CPP_NAMESPACE;

namespace {

// The process clock for good, never destroyed: the process's timer and task
// threads still read it while the process exits.
zeto::ManualClock& g_clock = *new zeto::ManualClock();
ZetoTaskMgr* g_tm = nullptr;

ModuleObject* Module() {
  static ModuleObject* m = [] {
    zeto::SetClock(&g_clock);
    EXPECT_TRUE(InitProcessEnv(3010, nullptr, true, 1, nullptr, true));
    g_tm = new ZetoGnlTaskMgr(ZetoAppMgr::Instance(), ZetoGetThrMgr(), 1, 2);
    EXPECT_EQ(1, g_tm->InitEnv());
    EXPECT_EQ(0, ZetoAppMgr::Instance()->TMInsertTaskMgr(g_tm, false));
    EXPECT_NE(nullptr, ModuleMgr::Instance()->LoadModuleByName("verdan", 0));
    return ModuleMgr::Instance()->FindModule("verdan");
  }();
  return m;
}

// The task manager's workers and the timer thread end before the process's
// static objects (the database back ends among them) go; a timer that
// fires meanwhile finds the process exiting.
class StopTasks : public ::testing::Environment {
 public:
  void TearDown() override {
    if (g_tm == nullptr || !ZetoAppMgr::IsReady()) return;
    ZetoSetExitFlag();
    ZetoAppMgr::Instance()->ExitThreads();
    ZetoWaitThreadExit();
  }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new StopTasks);

template <typename Pred>
bool WaitFor(Pred pred) {
  for (int i = 0; i < 400 && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return pred();
}

class ModuleProc : public vtest::DbTest {
 protected:
  std::string Extra() const override {
    const std::string nats = tolva_test::NatsUrl();
    return nats.empty() ? "" : "\"nats\": {\"url\": \"" + nats + "\"}";
  }
  void SetUp() override {
    if (tolva_test::NatsMissing()) return;
    vtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NE(nullptr, Module());
    // The shared proxy's cache from an earlier test is stale here.
    TEVerdanProxyImpl::Instance()->ReloadAllNM();
  }
  std::vector<std::string> Own() { return Rows("select strNMName from MCDB..tbl_Verdan where iNMID = 1"); }
};

TEST_P(ModuleProc, InitAndTheTimer) {
  ModuleObject* m = Module();
  EXPECT_EQ("verdan", m->GetModuleName());
  EXPECT_EQ(111, m->GetModuleID());
  ASSERT_EQ(0, m->Init());
  EXPECT_EQ(1, static_cast<NSTN_verdan::verdan*>(m)->State());

  // Twelve commands on task manager 1.
  const CmdTableEntry* t = NSTN_verdan::verdan::CommandTable();
  int rows = 0;
  for (; t[rows].m_ulCmdCode != 0; ++rows) {
    EXPECT_EQ(1u, t[rows].m_ulTaskMgrId);
    EXPECT_NE(nullptr, t[rows].m_pfnCreateReq);
  }
  EXPECT_EQ(12, rows);
  EXPECT_EQ(nullptr, t[rows].m_pfnHandler);
  const std::map<uint64_t, ZetoAsnCmdHandler> handlers = {
      {11534896, &NSTN_verdan::OnCreateNM},      {11534895, &NSTN_verdan::OnSetNMAttrib},
      {11534894, &NSTN_verdan::OnLoadAllNM},     {11535442, &NSTN_verdan::OnGetResultFileList},
      {11534893, &NSTN_verdan::OnGetNMAttrib},   {103, &NSTN_verdan::OnTopoDeleteEquipment},
      {11535620, &NSTN_verdan::OnQCreateNM},     {11535621, &NSTN_verdan::OnQGetNMInfoList},
      {2621489, &NSTN_verdan::OnQSetOSInfo},     {2621488, &NSTN_verdan::OnQGetOSInfo},
      {11534865, &NSTN_verdan::OnAlarmOfVerdan}, {11538098, &NSTN_verdan::OnQimplAlarmOfVerdan}};
  for (int i = 0; i < rows; ++i) {
    SCOPED_TRACE(t[i].m_ulCmdCode);
    ASSERT_EQ(1u, handlers.count(t[i].m_ulCmdCode));
    EXPECT_EQ(handlers.at(t[i].m_ulCmdCode), t[i].m_pfnHandler);
    EXPECT_NE(nullptr, t[i].m_pfnCreateRsp);
  }
  for (uint32_t code : {11534896u, 103u, 2621488u, 11538098u}) {
    ZetoTaskCreator::Record r;
    ASSERT_TRUE(ZetoTaskCreator::Instance()->Find(code, r)) << code;
    EXPECT_EQ(1u, r.entry.m_ulTaskMgrId);
  }

  // The timer fires once, 60 s after the process's first Init (a later Init
  // finds static task 5 taken and arms none), and stores this server's record.
  static bool first = true;
  if (!first) {
    m->Stop();
    return;
  }
  first = false;
  g_clock.Advance(std::chrono::seconds(59));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(Own().empty());
  g_clock.Advance(std::chrono::seconds(1));
  ASSERT_TRUE(WaitFor([&] { return !Own().empty(); }));
  EXPECT_EQ((std::vector<std::string>{"ZPV|1|2130706433|admin|1873"}),
            Rows("select strNMName, iIsVerdan, iPAddress, strUserName, iDevType from MCDB..tbl_Verdan"));
  Sql("delete from MCDB..tbl_Verdan");
  g_clock.Advance(std::chrono::seconds(120));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(Own().empty());

  // The stop answers the script manager's answer: 0 while the script
  // interface was registered, its refusal once it is gone.
  EXPECT_EQ(0, m->Stop());
  EXPECT_EQ(3, static_cast<NSTN_verdan::verdan*>(m)->State());
  ZetoTaskCreator::Record r;
  EXPECT_FALSE(ZetoTaskCreator::Instance()->Find(11534896u, r));
  EXPECT_NE(0, m->Stop());
}

TEST_P(ModuleProc, TheTimersRecordCases) {
  static uint16_t number = 20;
  // Each case's task goes when the case ends: it is taken off the task
  // manager once no worker runs it, and its timers with it, so no timer of
  // one case (or back end) runs into the next one's database.
  std::vector<uint16_t> numbers;
  auto done = [&](NSTN_verdan::VerdanTimerTask* task) {
    const long timer = task->TimerId();
    g_tm->DestroyTask(task);
    if (timer != 0) {
      EXPECT_FALSE(ZetoAppMgr::Instance()->TimerAlive(timer));
    }
  };
  struct Case {
    const char* name;
    const char* before;  // name of record 1 before, or null
    const char* after;
  } cases[] = {{"missing", nullptr, "ZPV"}, {"Local NM", "Local NM", "ZPV"}, {"other name", "Mine", "Mine"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sql("delete from MCDB..tbl_Verdan");
    if (c.before != nullptr)
      Sql(std::string("insert into MCDB..tbl_Verdan (iNMID, strNMName, iIsVerdan, iPAddress) values (1, '") + c.before +
          "', 1, 2130706433)");
    TEVerdanProxyImpl::Instance()->ReloadAllNM();
    auto* task = new NSTN_verdan::VerdanTimerTask(g_tm);
    ASSERT_TRUE(g_tm->TMInsertStaticTask(task, ++number));
    numbers.push_back(number);
    std::unique_ptr<NSTN_verdan::VerdanTimerTask, decltype(done)> owned(task, done);
    task->InitTaskCmdReqProcess(nullptr);
    ASSERT_GT(task->TimerId(), 0);
    EXPECT_EQ(5, task->ZetoGetTaskState());
    // Another timer id only sets the state.
    task->ZetoTaskTimeInterval(task->TimerId() + 1000);
    EXPECT_GT(task->TimerId(), 0);
    g_clock.Advance(std::chrono::seconds(60));
    ASSERT_TRUE(WaitFor([&] { return task->TimerId() == 0 && Own() == std::vector<std::string>{c.after}; }));
  }
  // While the process is exiting the record is not looked at.
  Sql("delete from MCDB..tbl_Verdan");
  auto* task = new NSTN_verdan::VerdanTimerTask(g_tm);
  ASSERT_TRUE(g_tm->TMInsertStaticTask(task, ++number));
  numbers.push_back(number);
  {
    std::unique_ptr<NSTN_verdan::VerdanTimerTask, decltype(done)> owned(task, done);
    task->InitTaskCmdReqProcess(nullptr);
    ZetoSetExitFlag();
    task->ZetoTaskTimeInterval(task->TimerId());
    ZetoResetExitFlag();
    EXPECT_EQ(0, task->TimerId());
    EXPECT_TRUE(Own().empty());
  }
  for (uint16_t n : numbers) EXPECT_EQ(nullptr, g_tm->FindTaskByID(n)) << n;
}

VERDAN_BOTH_BACKENDS(ModuleProc);

TEST(VerdanInterface, MatchAndRelease) {
  ModuleObject* m = Module();
  ASSERT_NE(nullptr, m);
  uint64_t v = 0x3010000;
  ModuleInterface* i = m->QueryInterface("TNVerdanIf", v);
  ASSERT_NE(nullptr, i);
  EXPECT_EQ("TNVerdanIf", i->GetInterfaceName());
  EXPECT_EQ(0x3010000u, i->GetInterfaceVersion());
  uint64_t other = 0x3010001;
  EXPECT_EQ(nullptr, m->QueryInterface("TNVerdanIf", other));
  EXPECT_EQ(nullptr, m->QueryInterface("TNVerdanIF", v));
  std::list<ModuleInterface*> list;
  m->GetInterfaceList(list);
  EXPECT_EQ(1u, list.size());
  m->ReleaseInterfaces();
  EXPECT_EQ(nullptr, m->QueryInterface("TNVerdanIf", v));
  list.clear();
  m->GetInterfaceList(list);
  EXPECT_TRUE(list.empty());
}

TEST(VerdanScript, ExportAndImport) {
  tolva_test::TempDir dir;
  ScriptVerdanparaIF sif;
  EXPECT_EQ(2, sif.GetScriptIFKind(0x740001));
  // -1 with all 64 bits of the code set.
  EXPECT_EQ(0xFFFFFFFFFFFFFFFFull, sif.ExportFunc(0x74, 0x740001, nullptr).m_ulRetCode);
  VUDO_script::ScriptFile file({{0x740001, "cfg-emsflag"}});
  ASSERT_EQ(0, file.OpenForWrite(dir.File("out.txt")));
  EXPECT_EQ(0u, sif.ExportFunc(0x74, 0x740001, &file).m_ulRetCode);
  ASSERT_EQ(0, file.Close());
  // No flag service here: the flag goes out empty.
  EXPECT_EQ("// emsflag export \n[cfg-emsflag] emsflag=\"\"\n", tolva_test::ReadFile(dir.File("out.txt")));
  VUDO_script::ScriptFile unknown({});
  ASSERT_EQ(0, unknown.OpenForWrite(dir.File("other.txt")));
  EXPECT_EQ(kVerdanScriptWriteFailed, sif.ExportFunc(0x74, 0x740001, &unknown).m_ulRetCode);
  unknown.Close();
  EXPECT_EQ(0u, sif.ImportFunc(0x74, 0x740001, &file).m_ulRetCode);
  EXPECT_EQ(0u, sif.ImportFunc(0, 0, nullptr).m_ulRetCode);
  // The base's overloads taking the file by reference reach the same calls.
  VUDO_script::ScriptFile again({{0x740001, "cfg-emsflag"}});
  ASSERT_EQ(0, again.OpenForWrite(dir.File("again.txt")));
  EXPECT_EQ(0u, sif.ExportFunc(0x74, 0x740001, again).m_ulRetCode);
  ASSERT_EQ(0, again.Close());
  EXPECT_EQ(tolva_test::ReadFile(dir.File("out.txt")), tolva_test::ReadFile(dir.File("again.txt")));
}

TEST(VerdanFacts, TypeLocationMasterAndNeCount) {
  std::string type, location;
  VerdanTypeAndLocation(type, location);
  EXPECT_EQ("Vornak/Zpv", type);
  EXPECT_EQ("Lundholm", location);
  const std::string master = GetVerdanMasterState();
  EXPECT_TRUE(master == "true" || master == "false");
  EXPECT_TRUE(IsZeroID(0));
  EXPECT_FALSE(IsZeroID(7));
}

class Xml : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { XMLPlatformUtils::Initialize(); }
  static void TearDownTestSuite() { XMLPlatformUtils::Terminate(); }
  std::list<MemoryModuleInfo> Memory(const std::string& xml, bool* ok = nullptr) {
    XercesDOMParser parser;
    MemBufInputSource in(reinterpret_cast<const XMLByte*>(xml.data()), xml.size(), "fixture");
    parser.parse(in);
    ServerFactsInfo facts;
    const bool r = GetMeminfo(parser.getDocument(), facts);
    if (ok != nullptr) *ok = r;
    return facts.lstMemory;
  }
};

TEST_F(Xml, MemoryModules) {
  auto two = Memory(
      "<r><MemoryInfo><f n=\"VendorName\">Acme</f><f n=\"PN\">P1</f><f n=\"SN\">S1</f><f n=\"ExInfo\">x</f>"
      "</MemoryInfo><MemoryInfo><f n=\"SN\">S2</f><f n=\"ExInfo\">DDR4</f></MemoryInfo></r>");
  ASSERT_EQ(2u, two.size());
  EXPECT_EQ("Acme", two.front().strVendorName);
  EXPECT_EQ("P1", two.front().strPN);
  EXPECT_EQ("S2", two.back().strSN);
  EXPECT_EQ("unknown", two.back().strVendorName);
  EXPECT_EQ("unknown", two.back().strPN);
  EXPECT_EQ("DDR4", two.back().strExInfo);

  auto cased = Memory("<r><MemoryInfo><f n=\"sn\">S</f><f n=\"PN\"></f><g/></MemoryInfo></r>");
  ASSERT_EQ(1u, cased.size());
  EXPECT_EQ("unknown", cased.front().strSN);
  EXPECT_EQ("", cased.front().strPN);
  bool ok = false;
  EXPECT_TRUE(Memory("<r/>", &ok).empty());
  EXPECT_TRUE(ok);
}

TEST_F(Xml, FactsFile) {
  tolva_test::TempDir dir;
  tolva_test::WriteFile(dir.File("good.xml"),
                        "<Firmware><ServerInfo><i name=\"HostName\">nm1</i></ServerInfo>"
                        "<CPUInfo><i name=\"Model\">X</i></CPUInfo><CPUInfo><i name=\"Model\">Y</i></CPUInfo>"
                        "<MemoryInfo><i name=\"SN\">M1</i></MemoryInfo></Firmware>");
  ServerFactsInfo facts;
  ASSERT_TRUE(GetInfofromXML(dir.File("good.xml"), facts));
  EXPECT_EQ("nm1", facts.mapServer["HostName"]);
  ASSERT_EQ(2u, facts.lstProcessor.size());
  EXPECT_EQ("Y", facts.lstProcessor.back().at("Model"));
  ASSERT_EQ(1u, facts.lstMemory.size());
  EXPECT_EQ("M1", facts.lstMemory.front().strSN);

  tolva_test::WriteFile(dir.File("bad.xml"), "<Firmware><MemoryInfo><i name=\"SN\">M1</i></Firm");
  ServerFactsInfo none;
  EXPECT_FALSE(GetInfofromXML(dir.File("bad.xml"), none));
  EXPECT_FALSE(GetInfofromXML(dir.File("missing.xml"), none));
  EXPECT_TRUE(none.lstMemory.empty());
  // The facts of this machine through the tool.
  ServerFactsInfo here;
  ASSERT_TRUE(ReadServerFacts(here, tolva_test::BinaryPath("getFWInfo")));
  EXPECT_FALSE(here.mapServer["HostName"].empty());
  EXPECT_FALSE(here.lstProcessor.empty());
  ASSERT_EQ(1u, here.lstMemory.size());
  EXPECT_EQ(0u, here.lstMemory.front().strExInfo.find("MemTotal "));
  ServerFactsInfo noTool;
  EXPECT_FALSE(ReadServerFacts(noTool, dir.File("no-such-tool")));
  // The reader's own start and stop of the parser leave this suite's in place.
  XercesDOMParser parser;
  EXPECT_NO_THROW(parser.parse(dir.File("good.xml").c_str()));
}

// A list's decoding error: its code, text and the unit it names.
template <class List>
void ExpectListError(const char* name, const std::string& bytes, long wantCode, const char* wantText) {
  List list;
  AsnBuf b(bytes.data(), bytes.size());
  long code = 0;
  std::string text, unit;
  try {
    list.BDec(b, 0);
  } catch (CSM_Exception* e) {
    code = e->GetCode();
    text = e->GetText();
    unit = e->GetSource();
    delete e;
  }
  EXPECT_EQ(wantCode, code) << name;
  EXPECT_EQ(wantText, text) << name;
  EXPECT_EQ("tnverdanMgr", unit) << name;
}

TEST(VerdanMessages, ListDecodingErrorsNameTheManagerUnit) {
  const std::string wrongTag("\xa0\x03\x02\x01\x07", 5);
  const std::string none;
  const std::string wrongElement("\x30\x80\x02\x01\x07\x00\x00", 7);
  const char* listTag = "AsnList::BDec: ERROR tag on SEQUENCE OF is wrong.";
  for (const std::string& bytes : {wrongTag, none}) {
    ExpectListError<qinventorynm::QAsnNMInfoList>("QAsnNMInfoList", bytes, -54, listTag);
    ExpectListError<asnverdan::AsnLoadNMAttribRspSeqOf>("AsnLoadNMAttribRspSeqOf", bytes, -54, listTag);
  }
  ExpectListError<qinventorynm::QAsnNMInfoList>("QAsnNMInfoList", wrongElement, -1, "Unexpected Tag");
  ExpectListError<asnverdan::AsnLoadNMAttribRspSeqOf>("AsnLoadNMAttribRspSeqOf", wrongElement, -1, "Unexpected Tag");
}

}  // namespace
