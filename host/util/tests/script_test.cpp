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
  int GetCmdClass(uint32_t) override { return 1; }
  void ExportBegin() override { ++begins; }
  void ExportEnd() override { ++ends; }
  TESingleReturn Export(uint32_t code, TScriptFile* f) override {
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
  TESingleReturn Import(uint32_t code, TScriptFile* f) override {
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
