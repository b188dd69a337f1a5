// Script files and the script manager: commands written and read back
// (quoting, characters, missing values), export and import through
// registered interfaces, commands nobody takes, cancel and progress.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "VUDOScript.h"

using namespace VUDO_script;

namespace {

class Recorder : public ScriptRegeisterIF {
 public:
  int GetScriptIFKind(unsigned long) override { return 1; }
  void PreExport() override { ++begins; }
  void PostExport() override { ++ends; }
  TESingleReturn ExportFunc(unsigned long group, unsigned long code, ScriptFile* f) override {
    groups.push_back(group);
    for (int i = 0; i < 2; ++i) {
      TScriptCmdRef c(code);
      c.AddPara("n", i, false, false, false);
      c.AddPara("t", std::string("a \"q\", b\\") + std::to_string(i), true, false);
      c.AddPara("ch", 'Z', true, false, false);
      f->WriteCmd(c);
    }
    return {};
  }
  void PreImport() override { ++pre; }
  void PostImport() override { ++post; }
  TESingleReturn ImportFunc(unsigned long group, unsigned long code, ScriptFile* f) override {
    groups.push_back(group);
    TESingleReturn r;
    while (f->GetNextCmdCode() == code) {
      if (ScriptManagerIF::Instance()->IsCancel()) {
        r.m_ulRetCode = SCRIPT_ERR_CANCELED;
        return r;
      }
      TScriptCmdRef c;
      f->ReadCmd(c);
      int32_t n = -1;
      std::string t, ch, missing = "x";
      c.GetPara("n", n, true);
      c.GetPara("t", t, true);
      c.GetPara("ch", ch, true);
      EXPECT_FALSE(c.GetPara("none", missing, true));
      EXPECT_EQ("", missing);
      seen.push_back(std::to_string(n) + "|" + t + "|" + ch);
    }
    return r;
  }
  int begins = 0, ends = 0, pre = 0, post = 0;
  std::vector<std::string> seen;
  std::vector<unsigned long> groups;
};

TEST(Script, ExportThenImportThroughTheManager) {
  tolva_test::TempDir dir;
  Recorder rec;
  TScriptRegRecord reg{0x50014, 5, 3, "cfg-test"};
  ScriptManagerIF* m = ScriptManagerIF::Instance();
  ASSERT_EQ(0, m->Register(reg, &rec));
  ASSERT_EQ(0, m->ExportScript(dir.File("s.txt")));
  EXPECT_EQ(1, rec.begins);
  EXPECT_EQ(1, rec.ends);
  // A comment and a command of an unknown section at the end.
  tolva_test::WriteFile(dir.File("s2.txt"), "// header\n" + tolva_test::ReadFile(dir.File("s.txt")) + "[other] a=1\n");
  ASSERT_EQ(0, m->ImportScript(dir.File("s.txt")));
  EXPECT_EQ((std::vector<std::string>{"0|a \"q\", b\\0|Z", "1|a \"q\", b\\1|Z"}), rec.seen);
  EXPECT_EQ(1, rec.pre);
  EXPECT_EQ(1, rec.post);
  // Each call is handed the registration's group.
  EXPECT_EQ((std::vector<unsigned long>{5, 5}), rec.groups);
  rec.seen.clear();
  EXPECT_EQ(SCRIPT_ERR_SYNTAX, m->ImportScript(dir.File("s2.txt")));
  EXPECT_EQ(2u, rec.seen.size());  // what came before the bad line was taken

  m->CancelImport();
  rec.seen.clear();
  EXPECT_EQ(SCRIPT_ERR_CANCELED, m->ImportScript(dir.File("s.txt")));
  EXPECT_TRUE(rec.seen.empty());
  EXPECT_FALSE(ScriptManagerIF::Instance()->IsCancel());  // a cancel ends with its import

  EXPECT_EQ(SCRIPT_ERR_OPEN, m->ImportScript(dir.File("missing.txt")));
  EXPECT_EQ(0, m->Unregister(reg, &rec));
  EXPECT_EQ(SCRIPT_ERR_NO_IF, m->Unregister(reg, &rec));
  ImportScriptSendProgress(40, nullptr);
  EXPECT_EQ(40, m->GetLastProgress());
}

// The base's ExportFunc/ImportFunc taking the file by reference hand it to
// the interface's own; a code of -1 keeps all 64 bits and a command written
// with WriteCommand reads back.
class Failing : public ScriptRegeisterIF {
 public:
  int GetScriptIFKind(unsigned long) override { return 2; }
  TESingleReturn ExportFunc(unsigned long, unsigned long code, ScriptFile* f) override {
    TESingleReturn r;
    TScriptCmd c;
    c.SetCmdCode(static_cast<uint32_t>(code));
    c.AddPara("v", std::string("x"), true, false);
    if (!f->WriteCommand(c)) r.m_ulRetCode = static_cast<uint64_t>(-1);
    return r;
  }
  TESingleReturn ImportFunc(unsigned long, unsigned long, ScriptFile*) override {
    TESingleReturn r;
    r.m_ulRetCode = static_cast<uint64_t>(-1);
    return r;
  }
};

TEST(Script, BaseOverloadsAndFullWidthCode) {
  tolva_test::TempDir dir;
  Failing f;
  ScriptRegeisterIF& base = f;
  ScriptFile known({{0x740001, "cfg-x"}});
  ASSERT_EQ(0, known.OpenForWrite(dir.File("a.txt")));
  EXPECT_EQ(0u, base.ExportFunc(0x74, 0x740001, known).m_ulRetCode);
  EXPECT_EQ(0, known.Close());
  EXPECT_EQ("[cfg-x] v=\"x\"\n", tolva_test::ReadFile(dir.File("a.txt")));
  ScriptFile unknown({});
  ASSERT_EQ(0, unknown.OpenForWrite(dir.File("b.txt")));
  EXPECT_EQ(0xFFFFFFFFFFFFFFFFull, base.ExportFunc(0x74, 0x740001, unknown).m_ulRetCode);
  unknown.Close();
  EXPECT_EQ(0xFFFFFFFFFFFFFFFFull, base.ImportFunc(0x74, 0x740001, unknown).m_ulRetCode);
  EXPECT_FALSE(base.IsIFSupportUnconfigedState(0));
  base.setScriptType(9);
  EXPECT_EQ(9, base.getScriptType());
}

// WriteCmd answers whether the command was written: a code without a
// section, or a file not open for writing, is not.
TEST(Script, WriteCmdAnswersWhetherWritten) {
  tolva_test::TempDir dir;
  TScriptCmd c;
  c.SetCmdCode(0x740001);
  c.AddPara("v", std::string("x"), true, false);
  ScriptFile known({{0x740001, "cfg-x"}});
  EXPECT_FALSE(known.WriteCmd(c));  // not open yet
  ASSERT_EQ(0, known.OpenForWrite(dir.File("a.txt")));
  EXPECT_TRUE(known.WriteCmd(c));
  EXPECT_TRUE(known.WriteCommand(c));
  TScriptCmd other(0x750001);
  EXPECT_FALSE(known.WriteCmd(other));
  EXPECT_FALSE(known.WriteCommand(other));
  EXPECT_EQ(0, known.Close());
  EXPECT_EQ("[cfg-x] v=\"x\"\n[cfg-x] v=\"x\"\n", tolva_test::ReadFile(dir.File("a.txt")));
}

// An interface's code that has no bits in its low 32 is still a failure of
// the export and of the import.
class WideCode : public ScriptRegeisterIF {
 public:
  int GetScriptIFKind(unsigned long) override { return 2; }
  TESingleReturn ExportFunc(unsigned long, unsigned long, ScriptFile*) override {
    TESingleReturn r;
    r.m_ulRetCode = 0x100000000ull;
    return r;
  }
  TESingleReturn ImportFunc(unsigned long, unsigned long, ScriptFile* f) override {
    TScriptCmdRef c;
    f->ReadCmd(c);
    TESingleReturn r;
    r.m_ulRetCode = 0x200000000ull;
    return r;
  }
};

TEST(Script, WideCodesAreFailures) {
  tolva_test::TempDir dir;
  WideCode w;
  TScriptRegRecord reg{0x770001, 0x77, 3, "cfg-wide"};
  ScriptManagerIF* m = ScriptManagerIF::Instance();
  ASSERT_EQ(0, m->Register(reg, &w));
  EXPECT_EQ(-1, m->ExportScript(dir.File("w.txt")));
  tolva_test::WriteFile(dir.File("in.txt"), "[cfg-wide] a=1\n");
  EXPECT_EQ(-1, m->ImportScript(dir.File("in.txt")));
  EXPECT_EQ(0, m->Unregister(reg, &w));
}

TEST(Script, IntegersThatAreNoIntegers) {
  TScriptCmdRef c(1);
  c.SetParam("a", "12x");
  c.SetParam("b", "99999999999");
  c.SetParam("c", "-7");
  int32_t v = 5;
  EXPECT_FALSE(c.GetPara("a", v, true));
  EXPECT_EQ(0, v);
  EXPECT_FALSE(c.GetPara("b", v, true));
  EXPECT_TRUE(c.GetPara("c", v, true));
  EXPECT_EQ(-7, v);
  EXPECT_FALSE(c.GetPara("d", v, true));
  EXPECT_EQ(0, v);
}

}  // namespace
