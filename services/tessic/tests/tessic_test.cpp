// The module in a clock-view process (this test process, number 3088) after
// the host clock modules, on both back ends: virtual clock NEs exported into
// an NE script and imported back through the script manager.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "DbTestEnv.h"
#include "ModuleMgr.h"
#include "SysConfReader.h"
#include "TNClockTopoIF.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "VUDOProgress.h"
#include "VUDOScript.h"
#include "VirtualClkNeScript.h"
#include "ZetoAppMgr.h"
#include "ZetoTask.h"
#include "ZetoTaskMgr.h"
#include "udao.h"

namespace {

using VUDO_script::ScriptFile;
using VUDO_script::ScriptManagerIF;

VUDO_script::ScriptRegeisterIF* g_if = nullptr;

bool Boot() {
  static bool ok = [] {
    if (!InitProcessEnv(3088, nullptr, false, 0, nullptr, true)) return false;
    // The progress manager, as on a process whose commands report progress.
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    app->TMInsertTaskMgr(new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 246, 1), false);
    if (VUDO_util::InitProgressTask(246) != 0) return false;
    void* handle = nullptr;
    for (const char* m : {"tn_commondb", "tn_clock", "tessic"})
      if ((handle = ModuleMgr::Instance()->LoadModuleByName(m, 1)) == nullptr) return false;
    auto fn = reinterpret_cast<VUDO_script::ScriptRegeisterIF* (*)()>(dlsym(handle, "TessicScriptIF"));
    if (fn == nullptr) return false;
    ModuleMgr::Instance()->InitAllModules();
    g_if = fn();
    return g_if != nullptr;
  }();
  return ok;
}

struct Ne {
  std::string name, ip, parent;
  char type;
  int domain, x, y;
};

class TessicScript : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string why = tolva_test::WriteDbDeployFile(m_dir.File("deploy.json"), GetParam(), m_dir.Path() + "/db");
    if (tolva_test::ServiceMissing(why)) return;
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_dir.File("deploy.json")));
    ASSERT_TRUE(Boot());
    dao::CSqlSession s;
    dao::CExecResult r;
    ASSERT_TRUE(s.ExecAnySql("HostClockDAO::CreateTables__ExecSql", dao::no_param).IsOK());
    ASSERT_TRUE(
        s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_ANY,
                               "delete from ClockDB..tbl_HostVirtualClkNe; delete from ClockDB..tbl_HostClockNode",
                               dao::no_param, r)
            .IsOK());
  }
  void Add(const Ne& n) {
    TNVirtualClkNe ne;
    ne.m_strNeName = n.name;
    ne.m_strIP = n.ip;
    ne.m_cPtpClockType = n.type;
    ne.m_iPtpClockDomain = n.domain;
    TNClockPosition pos{n.x, n.y, n.parent};
    ASSERT_EQ(0, TNClockTopoIF::Instance()->CreateVirtualClkNe(ne, pos));
    ASSERT_EQ(0, NMLDataBaseAccessIF::TNClockDataIF()->CreateVirtualClkNe(ne));
  }
  // "name|ip|type|domain|x|y|parent" of every virtual NE, by name.
  std::vector<std::string> All() {
    std::vector<TNVirtualClkNe> nes;
    EXPECT_EQ(0, NMLDataBaseAccessIF::TNClockDataIF()->GetAllVirtualClkNe(nes));
    std::list<std::string> ids;
    for (const auto& n : nes) ids.push_back(n.m_strNodeID);
    std::list<TNClockNodeInfo> infos;
    std::map<std::string, TNClockNodeInfo> byID;
    TNClockTopoIF::Instance()->GetNodeInfoByNodeID(ids, infos, byID);
    std::vector<std::string> out;
    for (const auto& n : nes) {
      const TNClockNodeInfo& i = byID[n.m_strNodeID];
      out.push_back(n.m_strNeName + "|" + n.m_strIP + "|" +
                    std::string(1, n.m_cPtpClockType ? n.m_cPtpClockType : '-') + "|" +
                    std::to_string(n.m_iPtpClockDomain) + "|" + std::to_string(i.m_position.m_iX) + "|" +
                    std::to_string(i.m_position.m_iY) + "|" + i.m_position.m_strParentSubmapID);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<int> Ids() {
    std::vector<TNVirtualClkNe> nes;
    NMLDataBaseAccessIF::TNClockDataIF()->GetAllVirtualClkNe(nes);
    std::vector<int> ids;
    for (const auto& n : nes) ids.push_back(n.m_iNeID);
    return ids;
  }
  void Clear() {
    dao::CSqlSession s;
    dao::CExecResult r;
    ASSERT_TRUE(
        s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_ANY,
                               "delete from ClockDB..tbl_HostVirtualClkNe; delete from ClockDB..tbl_HostClockNode",
                               dao::no_param, r)
            .IsOK());
  }
  // Imports the script on a command task of mission `no`, as the client's
  // import command runs it; the mission cancelled first when asked, as the
  // client's cancel command does.
  int ImportOnTask(const std::string& script, int32_t no, bool cancelled) {
    ZetoGnlTask task(nullptr, "import");
    ZetoCurrentTaskScope current(&task);
    VUDO_util::ClientMissionID mission;
    mission.m_lMissionID = no;
    VUDO_util::ProgressMgr* mgr = VUDO_util::ProgressMgr::Instance();
    mgr->RegisterMission(mission, &task);
    if (cancelled) mgr->CancelMission(mission);
    const int rc = ScriptManagerIF::Instance()->ImportScript(script);
    mgr->UnRegisterMission(&task);
    return rc;
  }
  tolva_test::TempDir m_dir;
};

TEST_P(TessicScript, ExportThenImport) {
  Add({"clock \"A\"", "10.0.0.1", "sub1", 'O', 3, 10, 20});
  Add({"clock B", "10.0.0.2", "", 'B', 0, -5, 7});
  const std::vector<std::string> before = All();
  const std::vector<int> oldIds = Ids();
  const std::string script = m_dir.File("export.txt");
  ASSERT_EQ(0, ScriptManagerIF::Instance()->ExportScript(script));
  const std::string text = tolva_test::ReadFile(script);
  EXPECT_NE(std::string::npos, text.find("// virtual node List (Total 2)")) << text;
  EXPECT_NE(std::string::npos, text.find("[cfg-virtual-clock-ne] cid=")) << text;

  Clear();
  ASSERT_EQ(0, ScriptManagerIF::Instance()->ImportScript(script));
  EXPECT_EQ(before, All());
  for (int id : Ids()) EXPECT_EQ(oldIds.end(), std::find(oldIds.begin(), oldIds.end(), id));  // "cid" not used

  // Importing the same file again: the names exist, nothing is added.
  ASSERT_EQ(0, ScriptManagerIF::Instance()->ImportScript(script));
  EXPECT_EQ(2u, All().size());
}

TEST_P(TessicScript, ImportEdgeCases) {
  Add({"old", "1.1.1.1", "", 'O', 1, 1, 1});
  const std::string script = m_dir.File("in.txt");
  tolva_test::WriteFile(script,
                        "[cfg-virtual-clock-ne] cid=99,nename=\"dup\",neip=\"2.2.2.2\",ptpclocktype=\"O\"\n"
                        "[cfg-virtual-clock-ne] cid=99,nename=\"dup\",neip=\"2.2.2.3\"\n"
                        "[cfg-virtual-clock-ne] nename=\"old\",xcoord=5\n");
  ASSERT_EQ(0, ScriptManagerIF::Instance()->ImportScript(script));
  EXPECT_EQ((std::vector<std::string>{"dup|2.2.2.2|O|0|0|0|", "dup|2.2.2.3|-|0|0|0|", "old|1.1.1.1|O|1|1|1|"}), All());

  // A map node that cannot be made is answered with its code; the import goes on.
  dao::CSqlSession s;
  ASSERT_TRUE(s.DropTable("ClockDB..tbl_HostClockNode").IsOK());
  tolva_test::WriteFile(m_dir.File("new.txt"),
                        "[cfg-virtual-clock-ne] nename=\"n1\"\n[cfg-virtual-clock-ne] nename=\"n2\"\n");
  EXPECT_EQ(static_cast<int>(CLOCKDB_ERR_DB), ScriptManagerIF::Instance()->ImportScript(m_dir.File("new.txt")));
  ASSERT_TRUE(s.ExecAnySql("HostClockDAO::CreateTables__ExecSql", dao::no_param).IsOK());

  EXPECT_EQ(static_cast<int>(tessic::TESSIC_ERR_CANCELED), ImportOnTask(script, 2, true));
  EXPECT_EQ(3u, All().size());  // nothing was added by the cancelled import
}

// The import's progress is the import gauge's step, sent on every 300th
// command: the 300th of 300 commands is read with 299 read (99 %), which the
// gauge shows as its network-wide step, 0.3 * 0.7 of it (20).
TEST_P(TessicScript, ProgressIsTheGaugesStepEveryThreeHundredCommands) {
  struct Case {
    int commands;
    int progress;  // last progress sent; 77 when none was
  } cases[] = {{299, 77}, {300, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands);
    Clear();
    std::string text;
    for (int i = 0; i < c.commands; ++i) text += "[cfg-virtual-clock-ne] nename=\"p" + std::to_string(i) + "\"\n";
    const std::string script = m_dir.File("progress.txt");
    tolva_test::WriteFile(script, text);
    VUDO_script::ImportScriptSendProgress(77, nullptr);
    ASSERT_EQ(0, ImportOnTask(script, 3, false));
    EXPECT_EQ(c.progress, ScriptManagerIF::Instance()->GetLastProgress());
    EXPECT_EQ(static_cast<size_t>(c.commands), All().size());
  }
}

// A record the clock database refuses leaves no map node behind: the import
// answers the failure, and importing the file again makes no second node.
// PostgreSQL refuses an address longer than the column's 64 characters;
// on either back end a trigger can refuse the record.
TEST_P(TessicScript, ARefusedRecordLeavesNoMapNode) {
  const tolva_test::FailTriggerTarget target =
      tolva_test::DbTestTriggerTarget(GetParam(), m_dir.Path() + "/db", "ClockDB");
  struct Case {
    const char* what;
    std::string ip;
    bool trigger;
  } cases[] = {
      {"an address of 65 characters", std::string(65, '1'), false},
      {"a record insert refused by a trigger", "10.0.0.9", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.trigger && GetParam() != "postgresql") continue;  // SQLite keeps any length
    Clear();
    std::string err;
    if (c.trigger) {
      ASSERT_TRUE(tolva_test::SetFailTrigger(target, "tbl_HostVirtualClkNe", "insert", "", true, &err)) << err;
    }
    const std::string script = m_dir.File("refused.txt");
    tolva_test::WriteFile(script, "[cfg-virtual-clock-ne] nename=\"n1\",neip=\"" + c.ip + "\"\n");
    for (int attempt = 1; attempt <= 2; ++attempt) {
      SCOPED_TRACE(attempt);
      EXPECT_NE(0, ScriptManagerIF::Instance()->ImportScript(script));
      std::string error;
      EXPECT_EQ((std::vector<std::string>{"0"}),
                tolva_test::TestSqlRows("select count(*) from ClockDB..tbl_HostClockNode where name = 'n1'", error));
      EXPECT_EQ("", error);
      EXPECT_TRUE(All().empty());
    }
    if (c.trigger) {
      ASSERT_TRUE(tolva_test::SetFailTrigger(target, "tbl_HostVirtualClkNe", "insert", "", false, &err)) << err;
    }
  }
  // The same file with a short address makes the NE and its node once.
  tolva_test::WriteFile(m_dir.File("ok.txt"), "[cfg-virtual-clock-ne] nename=\"n1\",neip=\"10.0.0.9\"\n");
  ASSERT_EQ(0, ScriptManagerIF::Instance()->ImportScript(m_dir.File("ok.txt")));
  ASSERT_EQ(0, ScriptManagerIF::Instance()->ImportScript(m_dir.File("ok.txt")));
  EXPECT_EQ((std::vector<std::string>{"n1|10.0.0.9|-|0|0|0|"}), All());
  std::string error;
  EXPECT_EQ((std::vector<std::string>{"1"}),
            tolva_test::TestSqlRows("select count(*) from ClockDB..tbl_HostClockNode", error));
}

TEST_P(TessicScript, ExportWithoutKnownNodesWritesOnlyTheComment) {
  Add({"x", "1.1.1.1", "", 'O', 1, 1, 1});
  dao::CSqlSession s;
  dao::CExecResult r;
  ASSERT_TRUE(s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_ANY, "delete from ClockDB..tbl_HostClockNode", dao::no_param, r)
                  .IsOK());
  const std::string script = m_dir.File("e.txt");
  ASSERT_EQ(0, ScriptManagerIF::Instance()->ExportScript(script));
  EXPECT_EQ("// virtual node List (Total 0)\n", tolva_test::ReadFile(script));
}

// Into a file that takes no line: only a command that cannot be written fails
// the export, the comment line's write is not looked at.
TEST_P(TessicScript, ExportIntoAFileThatTakesNoLine) {
  struct Case {
    const char* what;
    bool knownNode;
    uint32_t result;
  } cases[] = {
      {"no node known: only the comment line", false, 0},
      {"a node known: its command", true, tessic::TESSIC_ERR_WRITE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    if (c.knownNode) Add({"x", "1.1.1.1", "", 'O', 1, 1, 1});
    ScriptFile unopened({{tessic::kVirtualClkNeCmd, "cfg-virtual-clock-ne"}});
    g_if->PreExport();
    EXPECT_EQ(c.result, g_if->ExportFunc(0, tessic::kVirtualClkNeCmd, &unopened).m_ulRetCode);
    g_if->PostExport();
  }
}

TEST_P(TessicScript, DispatcherCodes) {
  std::map<uint32_t, std::string> sections{{tessic::kVirtualClkNeCmd, "cfg-virtual-clock-ne"}};
  ScriptFile file(sections);
  ASSERT_EQ(0, file.OpenForWrite(m_dir.File("d.txt")));
  EXPECT_EQ(2, g_if->GetScriptIFKind(tessic::kFaultRuleCmd));
  EXPECT_EQ(1, g_if->GetScriptIFKind(0x1234));
  // Without an export under way, and without a file.
  EXPECT_EQ(tessic::TESSIC_ERR_NO_OBJECT, g_if->ExportFunc(0, tessic::kVirtualClkNeCmd, &file).m_ulRetCode);
  EXPECT_EQ(tessic::TESSIC_ERR_NO_OBJECT, g_if->ImportFunc(0, tessic::kVirtualClkNeCmd, &file).m_ulRetCode);
  EXPECT_EQ(tessic::TESSIC_ERR_NO_FILE, g_if->ExportFunc(0, tessic::kVirtualClkNeCmd, nullptr).m_ulRetCode);
  g_if->PreExport();
  g_if->PreExport();
  g_if->PostExport();
  EXPECT_EQ(0u, g_if->ExportFunc(0, tessic::kFaultRuleCmd, &file).m_ulRetCode);  // fault rules: no work
  EXPECT_EQ(tessic::TESSIC_ERR_NOT_SUPPORTED, g_if->ExportFunc(0, 0x1234, &file).m_ulRetCode);
  EXPECT_EQ(0u, g_if->ExportFunc(0, tessic::kVirtualClkNeCmd, &file).m_ulRetCode);
  g_if->PostExport();
  EXPECT_EQ(tessic::TESSIC_ERR_NO_OBJECT, g_if->ExportFunc(0, tessic::kVirtualClkNeCmd, &file).m_ulRetCode);
  g_if->PostExport();  // below zero: still nothing
  g_if->PreImport();
  EXPECT_EQ(0u, g_if->ImportFunc(0, tessic::kFaultRuleCmd, &file).m_ulRetCode);
  EXPECT_EQ(tessic::TESSIC_ERR_NOT_SUPPORTED, g_if->ImportFunc(0, 0x77, &file).m_ulRetCode);
  g_if->PostImport();
  file.Close();
}

INSTANTIATE_TEST_SUITE_P(Backends, TessicScript, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
