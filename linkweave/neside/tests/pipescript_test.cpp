// Fibre pipes in NE script files, over the inventory of a test network (both
// back ends): an export written into a real script file and imported back
// into an empty pipe table gives the same pipes with the same fibres; long
// fibre lists are cut into chunks of one pipe; duplicate names are reported
// on their lines; port items that do not parse relate nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "AdapterTestEnv.h"
#include "FiberDBAccess.h"
#include "FiberPipe.h"
#include "FiberPipeScript.h"
#include "LinkweaveDbEnv.h"
#include "PipeIrPeer.h"
#include "SDHDataManager.h"
#include "ScriptFiberparaIF.h"
#include "VUDOScriptErrMgr.h"
#include "VUDOText.h"

namespace {

using lwtest::Exec;

using adaptertest::NE_A;
using adaptertest::NE_B;
using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;
using pipetest::IrPeer;

constexpr uint64_t PHY_A = 0x500001, PHY_B = 0x500002;

class PipeScripts : public adaptertest::AdapterTest {
 protected:
  void SetUp() override {
    IrPeer::Get();
    adaptertest::AdapterTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
    for (const char* t : {"tFiber", "tFiberPipe", "tFiberPipeRel"}) Exec(std::string("delete from InventoryDB..") + t);
    // Fibres from the SL16 ports of NE_A to the sub-board ports of NE_B.
    std::vector<TELinkweave> fibers;
    std::map<std::string, std::string> known;
    for (int i = 1; i <= 3; ++i) {
      TELinkweave f;
      f.m_iFiberID = i;
      f.m_strName = "F" + std::to_string(i);
      f.m_strUniqueID = "uniq-" + std::to_string(i);
      f.m_strDN = "FIBER-S" + std::to_string(i);
      f.SetSrcPort(adaptertest::AdmPort(NE_A, static_cast<unsigned long>(i)));
      f.SetSnkPort(TNCPPortIndex(0, NE_B, -1, 3, 1, (1UL << 24) | static_cast<unsigned long>(i)));
      fibers.push_back(f);
      known[f.m_strDN] = "res-S" + std::to_string(i);
    }
    ASSERT_EQ(0u, pSDHDataManager->LoadRecords(fibers, {}));
    IrPeer::Get().Reset(known);
  }
  void TearDown() override {
    pSDHDataManager->LoadRecords({}, {});
    adaptertest::AdapterTest::TearDown();
  }
  static std::vector<std::string> Query(const std::string& sql) { return lwtest::QueryRows(sql, "|"); }
  std::vector<std::string> Pipes() {
    return Query(
        "select cID, cName, cMemo, cBuildUser, cBuildtime, cFiberCnt, cUniqueId from InventoryDB..tFiberPipe order by "
        "cID");
  }
  std::vector<std::string> Rels() {
    return Query("select cpipeId, cfiberId from InventoryDB..tFiberPipeRel order by cpipeId, cfiberId");
  }
  void StorePipe(int id, const std::string& name, const std::vector<int>& fibers) {
    TEFiberPipe p;
    p.m_iPipeId = id;
    p.m_strName = name;
    p.m_strMemo = "memo " + name;
    p.m_strBuildUser = "maker";
    p.m_iBuildTime = 1700000000 + id;
    p.m_strUniqueId = "2024-01-01 00:00:00 - " + std::to_string(id);
    ASSERT_EQ(0u, TNFiberPipeDBAccess::CreatePipe(p));
    if (!fibers.empty()) {
      ASSERT_EQ(0u, TEFiberPipeMgr::Instance()->AddFiber2Pipe({id}, {fibers.begin(), fibers.end()}));
    }
  }
  static std::map<uint32_t, std::string> Sections() { return {{FIBER_SCRIPT_PIPE_CMD, "cfg-fiberpipe"}}; }
  std::string Export(const NeIdMapSource& physical = Physical, uint32_t result = 0) {
    const std::string path = m_dir.File("pipes.txt");
    VUDO_script::ScriptFile file(Sections());
    EXPECT_EQ(0, file.OpenForWrite(path));
    EXPECT_EQ(result, ExportFiberPipes(file, physical));
    EXPECT_EQ(0, file.Close());
    return path;
  }
  static unsigned long Physical(NeIdMap& map) {
    map = {{NE_A, PHY_A}, {NE_B, PHY_B}};
    return 0;
  }
  void Import(const std::string& path, const NeIdMapSource& logical) {
    VUDO_script::ScriptFile file(Sections());
    ASSERT_EQ(0, file.OpenForRead(path));
    uint32_t code = 0;
    while (file.PeekCmdCode(code)) ASSERT_EQ(0u, ImportFiberPipes(file, logical));
    file.Close();
  }
  static std::string Text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  tolva_test::TempDir m_dir;
  // The physical -> logical NE id map of the test NEs; its reads are counted.
  int m_mapReads = 0;
  const NeIdMapSource m_logical = [this](NeIdMap& map) {
    ++m_mapReads;
    map = {{PHY_A, NE_A}, {PHY_B, NE_B}};
    return 0UL;
  };
};

TEST_P(PipeScripts, ExportAndImportAreInverse) {
  StorePipe(1, "North duct", {1, 2});
  StorePipe(3, "South duct", {3});
  StorePipe(4, "Spare duct", {});
  const std::vector<std::string> pipes = Pipes();
  const std::vector<std::string> rels = Rels();
  const std::string path = Export();
  const std::string text = Text(path);
  EXPECT_NE(std::string::npos, text.find("// Fiberpipe List (Total 3)")) << text;
  // A fibre item names both ends by physical NE and board word.
  const std::string item1 = VUDO_util::TENEID2Str(PHY_A) + "&1-SL16-1&&" + VUDO_util::TENEID2Str(PHY_B) + "&3-EX2-1-1";
  EXPECT_NE(std::string::npos, text.find(item1)) << text;
  EXPECT_NE(std::string::npos, text.find("ctime=\"2023-11-14 22:13:21\"")) << text;

  Exec("delete from InventoryDB..tFiberPipe");
  Exec("delete from InventoryDB..tFiberPipeRel");
  IrPeer::Get().Reset({{"FIBER-S1", "res-S1"}, {"FIBER-S2", "res-S2"}, {"FIBER-S3", "res-S3"}});
  Import(path, m_logical);
  // Ids are given afresh (1, 2, 3 on an empty table); everything else returns.
  std::vector<std::string> back = Pipes();
  ASSERT_EQ(3u, back.size());
  auto strip = [](std::vector<std::string> rows) {
    for (std::string& r : rows) r = r.substr(r.find('|'));
    return rows;
  };
  EXPECT_EQ(strip(pipes), strip(back));
  EXPECT_EQ((std::vector<std::string>{"1|1", "1|2", "2|3"}), Rels());
  // The new SRLGs were registered and added, their links reported.
  const auto adds = IrPeer::Get().Reports("SRLG");
  ASSERT_EQ(1u, adds.size());
  EXPECT_EQ("ADD", adds[0]["event"].asString());
  EXPECT_EQ(3u, adds[0]["data"].size());
  const auto relations = IrPeer::Get().Reports("SrlgHasLinks");
  ASSERT_EQ(2u, relations.size());  // the pipe without fibres sends none
  EXPECT_EQ(2, relations[0]["totalNum"].asInt());
  EXPECT_EQ("res-S1", relations[0]["data"][0]["dstInstanceId"].asString());

  // Importing the same file again: every name is taken (reported per line),
  // nothing is new, and no relation is doubled.
  Import(path, m_logical);
  EXPECT_EQ(back, Pipes());
  EXPECT_EQ((std::vector<std::string>{"1|1", "1|2", "2|3"}), Rels());
}

TEST_P(PipeScripts, AFailedNeMapReadEndsTheExportAfterTheHeader) {
  StorePipe(1, "North duct", {1, 2});
  const std::string text = Text(Export([](NeIdMap&) { return 0x42008125UL; }, 0x42008125u));
  EXPECT_NE(std::string::npos, text.find("// Fiberpipe List (Total 1)")) << text;
  EXPECT_EQ(std::string::npos, text.find("[cfg-fiberpipe]")) << text;
}

TEST_P(PipeScripts, LongFibreListsAreCutIntoChunks) {
  // 20 items of 35 characters: two commands of ten (359 characters each).
  std::string items[2];
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 10; ++i) {
      std::string item = "uniq-" + std::to_string(c * 10 + i);
      item += std::string(35 - item.size(), 'x');
      items[c] += (i ? "," : "") + item;
    }
  ASSERT_EQ(359u, items[0].size());
  const std::string path = m_dir.File("chunks.txt");
  {
    std::ofstream out(path);
    for (const std::string& chunk : items)
      out << "[cfg-fiberpipe] name=\"Long\",uniqueid=\"U-long\",ctime=\"2024-05-06 07:08:09\",creator=\"me\","
             "remarks=\"r\",fibercnt=20,fiber=\""
          << chunk << "\"\n";
    // A port item whose board word holds "-" would move the numbers: refused.
    out << "[cfg-fiberpipe] name=\"Odd\",uniqueid=\"U-odd\",fiber=\"" << VUDO_util::TENEID2Str(PHY_A) << "&1-SL-16-1&&"
        << VUDO_util::TENEID2Str(PHY_B) << "&3-EX2-1-1,\"\n";
    // Unique strings of cached fibres, one trailing comma.
    out << "[cfg-fiberpipe] name=\"ByUid\",uniqueid=\"U-uid\",fiber=\"uniq-2,uniq-3,\"\n";
  }
  Import(path, m_logical);
  const std::vector<std::string> pipes = Pipes();
  ASSERT_EQ(3u, pipes.size());
  EXPECT_EQ(0u, pipes[0].find("1|Long|r|me|1714979289|0|U-long")) << pipes[0];  // no such fibres: count 0
  // No "ctime": the build time of the command before it.
  EXPECT_EQ(0u, pipes[1].find("2|Odd|||1714979289|0|U-odd")) << pipes[1];
  EXPECT_EQ(0u, pipes[2].find("3|ByUid|")) << pipes[2];
  EXPECT_EQ((std::vector<std::string>{"3|2", "3|3"}), Rels());

  // Each pipe reads the NE map for its items; a pipe whose read fails relates
  // none of them, unique strings included.
  Exec("delete from InventoryDB..tFiberPipe");
  Exec("delete from InventoryDB..tFiberPipeRel");
  const std::string mixed = m_dir.File("mixed.txt");
  {
    std::ofstream out(mixed);
    out << "[cfg-fiberpipe] name=\"Ports\",uniqueid=\"U-p\",fiber=\"" << VUDO_util::TENEID2Str(PHY_A) << "&1-SL16-1&&"
        << VUDO_util::TENEID2Str(PHY_B) << "&3-EX2-1-1\"\n";
    out << "[cfg-fiberpipe] name=\"Uids\",uniqueid=\"U-u\",fiber=\"uniq-1\"\n";
  }
  Import(mixed, [](NeIdMap&) { return 0x42008125UL; });
  EXPECT_EQ(2u, Pipes().size());
  EXPECT_TRUE(Rels().empty());
  Exec("delete from InventoryDB..tFiberPipeRel");
  Exec("delete from InventoryDB..tFiberPipe");
  m_mapReads = 0;
  Import(mixed, m_logical);
  EXPECT_EQ((std::vector<std::string>{"1|1", "2|1"}), Rels());
  EXPECT_EQ(2, m_mapReads);
}

TEST_P(PipeScripts, ChunksOfOnePipeAreWrittenInTextOrder) {
  // Twelve fibres on the three port pairs: items of 35 characters, so a
  // chunk closes after ten (359 characters) and the last two make another.
  std::vector<TELinkweave> fibers;
  for (int i = 1; i <= 3; ++i) {
    TELinkweave f;
    ASSERT_EQ(0u, pSDHDataManager->GetFiberbyID(i, f));
    fibers.push_back(f);
  }
  for (int i = 4; i <= 12; ++i) {
    TELinkweave f = fibers[static_cast<size_t>((i - 1) % 3)];
    f.m_iFiberID = i;
    f.m_strUniqueID = "uniq-" + std::to_string(i);
    f.m_strDN = "FIBER-S" + std::to_string(i);
    fibers.push_back(f);
  }
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords(fibers, {}));
  std::map<std::string, std::string> known;
  for (const TELinkweave& f : fibers) known[f.m_strDN] = "res-" + f.m_strDN;
  IrPeer::Get().Reset(known);
  std::vector<int> ids;
  for (int i = 1; i <= 12; ++i) ids.push_back(i);
  StorePipe(1, "Many", ids);
  const std::string path = Export();
  std::vector<std::string> lines;
  std::istringstream in(Text(path));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("[cfg-fiberpipe]", 0) == 0) lines.push_back(line);
  auto item = [](int port) {
    return VUDO_util::TENEID2Str(PHY_A) + "&1-SL16-" + std::to_string(port) + "&&" + VUDO_util::TENEID2Str(PHY_B) +
           "&3-EX2-" + std::to_string(port) + "-1";
  };
  ASSERT_EQ(35u, item(1).size());
  std::string first;
  for (int i = 0; i < 10; ++i) first += (i ? "," : "") + item(i % 3 + 1);
  ASSERT_EQ(2u, lines.size());
  // In text order, not fibre order: "...SL16-1..." before "...SL16-2...".
  EXPECT_NE(std::string::npos, lines[0].find("fiber=\"" + first + "\"")) << lines[0];
  EXPECT_NE(std::string::npos, lines[1].find("fiber=\"" + item(2) + "," + item(3) + "\"")) << lines[1];
  for (const std::string& l : lines) {
    EXPECT_NE(std::string::npos, l.find("name=\"Many\""));
    EXPECT_NE(std::string::npos, l.find("uniqueid=\"2024-01-01 00:00:00 - 1\""));
    EXPECT_NE(std::string::npos, l.find("fibercnt=\"12\""));
  }

  // Back into an empty table: one pipe (the second command repeats the
  // name), related to every fibre on those ports.
  Exec("delete from InventoryDB..tFiberPipe");
  Exec("delete from InventoryDB..tFiberPipeRel");
  Import(path, m_logical);
  const std::vector<std::string> pipes = Pipes();
  ASSERT_EQ(1u, pipes.size());
  EXPECT_EQ(0u, pipes[0].find("1|Many|memo Many|maker|1700000001|12|")) << pipes[0];
  EXPECT_EQ(12u, Rels().size());
}

TEST_P(PipeScripts, ADuplicateNameIsReportedOnItsLine) {
  StorePipe(1, "Taken", {});
  const std::string path = m_dir.File("dup.txt");
  {
    std::ofstream out(path);
    out << "// pipes\n";
    out << "[cfg-fiberpipe] name=\"Taken\",uniqueid=\"2024-01-01 00:00:00 - 1\",fiber=\"uniq-1\"\n";
  }
  VUDO_script::TEScriptErrMgr::Instance()->Clear();
  Import(path, m_logical);
  const auto results = VUDO_script::TEScriptErrMgr::Instance()->GetImportResults();
  ASSERT_EQ(1u, results.size());
  EXPECT_EQ(0x42008131u, results.back().ulErrCode);
  EXPECT_EQ(2, results.back().iLine);
  EXPECT_EQ(path, results.back().strFileName);
  // Nothing new in the batch: the items go to the stored pipe of that id.
  EXPECT_EQ(1u, Pipes().size());
  EXPECT_EQ((std::vector<std::string>{"1|1"}), Rels());
}

TEST_P(PipeScripts, OneCallReadsAtMost501Commands) {
  const std::string path = m_dir.File("many.txt");
  {
    std::ofstream out(path);
    for (int i = 0; i < 502; ++i) out << "[cfg-fiberpipe] name=\"P" << i << "\",uniqueid=\"U" << i << "\"\n";
  }
  VUDO_script::ScriptFile file(Sections());
  ASSERT_EQ(0, file.OpenForRead(path));
  ASSERT_EQ(0u, ImportFiberPipes(file, m_logical));
  EXPECT_EQ((std::vector<std::string>{"501"}), Query("select count(*) from InventoryDB..tFiberPipe"));
  uint32_t code = 0;
  ASSERT_TRUE(file.PeekCmdCode(code));
  EXPECT_EQ(502, file.GetLineNo());
  ASSERT_EQ(0u, ImportFiberPipes(file, m_logical));
  EXPECT_FALSE(file.PeekCmdCode(code));
  EXPECT_EQ((std::vector<std::string>{"502|P501"}),
            Query("select cID, cName from InventoryDB..tFiberPipe where cUniqueId = 'U501'"));
  file.Close();
}

TEST_P(PipeScripts, TheRegisteredInterfaceImportsThroughTheScriptManager) {
  // Without NE id pairs in this build the interface's export refuses and its
  // import, whose NE map read fails, relates no items.
  ScriptFiberPipeparaIF iface;
  EXPECT_EQ(2, iface.GetScriptIFKind(FIBER_SCRIPT_PIPE_CMD));
  EXPECT_EQ(0x62, ScriptFiberPipeparaIF::RegInfo().m_iOrder);
  EXPECT_EQ(3, ScriptFiberPipeparaIF::RegInfo().m_iKind);
  VUDO_script::ScriptManagerIF* scripts = VUDO_script::ScriptManagerIF::Instance();
  ASSERT_EQ(0, scripts->Register(ScriptFiberPipeparaIF::RegInfo(), &iface));
  StorePipe(1, "Stored", {1});
  EXPECT_NE(0, scripts->ExportScript(m_dir.File("refused.txt")));
  const std::string path = m_dir.File("uids.txt");
  {
    std::ofstream out(path);
    out << "[cfg-fiberpipe] name=\"ByUid\",uniqueid=\"U-1\",fiber=\"uniq-2,uniq-3\"\n";
    out << "[cfg-fiberpipe] name=\"ByPort\",uniqueid=\"U-2\",fiber=\"" << VUDO_util::TENEID2Str(PHY_A) << "&1-SL16-1&&"
        << VUDO_util::TENEID2Str(PHY_B) << "&3-EX2-1-1\"\n";
  }
  EXPECT_EQ(0, scripts->ImportScript(path));
  EXPECT_EQ(0, scripts->Unregister(ScriptFiberPipeparaIF::RegInfo(), &iface));
  EXPECT_EQ(3u, Pipes().size());
  EXPECT_EQ((std::vector<std::string>{"1|1"}), Rels());
}

ADAPTER_BOTH_BACKENDS(PipeScripts);

}  // namespace
