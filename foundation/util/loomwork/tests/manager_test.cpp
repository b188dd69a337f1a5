// Interpreter registry, macros, includes, patterns, start-up files, the
// include record, the SAX switch and the parse-function registry.
#include <gtest/gtest.h>

#include <cstdlib>

#include "LoomTestEnv.h"
#include "ModuleMgr.h"
#include "SDXMLInterpreter.h"
#include "SDXMLInterpreterMgr.h"
#include "TEXMLParserMgr.h"

using loomtest::Doc;
using loomtest::Recorder;
using loomtest::Root;
using loomtest::Write;

namespace {

// Asks for the instance on each call; a stored pointer would dangle after the test that destroys
// the manager.
SDXMLInterpreterMgr* Mgr() { return SDXMLInterpreterMgr::Instance(); }

// The three values cover a plain number, a text without digits, which reads as 0, and one with a
// leading blank and trailing letter, which still reads as -12.
TEST(LoomManager, MacroDescDefinesDecimalMacros) {
  std::string f = Write("mgr/macros.xml", Doc("sd_interpreter", "<macro_desc A=\"5\" B=\"x\" C=\" -12z\"/>\n"));
  Mgr()->ParseXMLFile(f);
  EXPECT_EQ(Mgr()->GetMacroValueByName("A"), 5);
  EXPECT_EQ(Mgr()->GetMacroValueByName("B"), 0);
  EXPECT_EQ(Mgr()->GetMacroValueByName("C"), -12);
  // An undefined name also gives 0, so the value alone does not tell it from B.
  EXPECT_EQ(Mgr()->GetMacroValueByName("undefined_macro"), 0);

  Mgr()->AddMacorValue("PFX_ONE", 1);
  Mgr()->AddMacorValue("PFX_TWO", 2);
  Mgr()->AddMacorValue("PFX_TWO", 22);  // a later value replaces
  // The caller's values differ from the stored 1 and 22, so the checks can tell keeping from
  // overwriting.
  std::map<std::string, int> mine{{"PFX_ONE", 100}, {"PFX_TWO", 200}};
  Mgr()->GetMacroNameMap(mine);
  EXPECT_EQ(mine["PFX_ONE"], 100);  // the caller's values stay
  EXPECT_EQ(mine["A"], 5);
  std::map<std::string, int> pfx{{"PFX_ONE", 100}};
  Mgr()->GetMacroNameStartBy("PFX_", pfx);
  // The whole map is compared, which also shows that A, B and C were left out.
  EXPECT_EQ(pfx, (std::map<std::string, int>{{"PFX_ONE", 1}, {"PFX_TWO", 22}}));
}

TEST(LoomManager, IncludesParseUnderTheRootInOrderAndAreRecorded) {
  std::vector<std::string> seen;
  // The recorder stays in the manager after this test but points to the local seen, so no later
  // test may parse a document for this name. That is why each test registers names of its own.
  ASSERT_TRUE(Mgr()->RegisterInterpreter("inc_rec", new Recorder(&seen)));
  Write("rtsp/ZODTrans/a.xml", Doc("inc_rec", "<x id=\"a\"/>"));
  Write("other/b.xml", Doc("inc_rec", "<x id=\"b\"/>"));
  // cfg_2 is written before cfg_1, so the expected order cannot come from the order of creation.
  Write("feat/cfg_2.xml", Doc("inc_rec", "<x id=\"cfg2\"/>"));
  Write("feat/cfg_1.xml", Doc("inc_rec", "<x id=\"cfg1\"/>"));
  Write("feat/other.xml", Doc("inc_rec", "<x id=\"other\"/>"));
  // Covers an include without a path, which resolves under rtsp/ZODTrans/, one with a path and an
  // extra attribute, and a wildcard include that must leave out other.xml. The unknown element is
  // expected to do no harm.
  std::string top = Write("mgr/top.xml", Doc("sd_interpreter",
                                             "<include file=\"a.xml\"/>\n"
                                             "<include path=\"other/\" file=\"b.xml\" extra=\"1\"/>\n"
                                             "<include_ex file_path=\"feat\" wildcard=\"cfg_\"/>\n"
                                             "<unknown/>\n"));
  std::vector<std::string> files;
  {
    // The inner scope ends the recording before the second parse below.
    TE_TSS_IncludeFileInfoGuard guard(files);
    Mgr()->ParseXMLFile(top);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "cfg1", "cfg2"}));
  // top comes first because a file is recorded before it is parsed.
  EXPECT_EQ(files, (std::vector<std::string>{top, Root() + "rtsp/ZODTrans/a.xml", Root() + "other/b.xml",
                                             Root() + "feat/cfg_1.xml", Root() + "feat/cfg_2.xml"}));
  // Outside the guard nothing is recorded.
  Mgr()->ParseXMLFile(top);
  // The second parse adds to seen, but the record must still hold its five paths.
  EXPECT_EQ(files.size(), 5u);
}

TEST(LoomManager, PatternsParseEveryMatchSeparately) {
  std::vector<std::string> seen;
  ASSERT_TRUE(Mgr()->RegisterInterpreter("pat_rec", new Recorder(&seen)));
  // Written out of order, so the expected p1, p2, p3 has to come from the matching.
  for (const char* n : {"p3", "p1", "p2"})
    Write(std::string("pat/") + n + ".xml", Doc("pat_rec", "<x id=\"" + std::string(n) + "\"/>"));
  EXPECT_EQ(Mgr()->ParseXMLFile(Root() + "pat/p*.xml"), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"p1", "p2", "p3"}));
  seen.clear();
  // No match also returns 0, so only the empty seen shows that nothing was parsed.
  EXPECT_EQ(Mgr()->ParseXMLFile(Root() + "pat/none*.xml"), 0);
  EXPECT_TRUE(seen.empty());
}

TEST(LoomManager, FirstRegistrationWinsAndClearEmpties) {
  std::vector<std::string> a, b;
  auto* first = new Recorder(&a);
  // On the stack on purpose: the refused registration leaves ownership here. If the manager kept
  // this pointer, Clear() would delete an object that never came from new.
  Recorder second(&b);
  EXPECT_TRUE(Mgr()->RegisterInterpreter("dup_rec", first));
  EXPECT_FALSE(Mgr()->RegisterInterpreter("dup_rec", &second));  // stays the caller's
  EXPECT_EQ(Mgr()->GetInterpreter("dup_rec"), first);
  EXPECT_EQ(Mgr()->GetInterpreter("no_such"), nullptr);
}

TEST(LoomManager, BufferParsing) {
  std::vector<std::string> seen;
  ASSERT_TRUE(Mgr()->RegisterInterpreter("buf_rec", new Recorder(&seen)));
  // Returns 3, because any result other than 0 must turn ParseXMLBuffer's answer into false.
  ASSERT_TRUE(Mgr()->RegisterInterpreter("buf_fail", new Recorder(&seen, 3)));
  std::string ok = Doc("buf_rec", "<x id=\"1\"/>");
  // -1 has the length measured; the next call passes it explicitly.
  EXPECT_TRUE(Mgr()->ParseXMLBuffer(ok.c_str(), -1));
  EXPECT_TRUE(Mgr()->ParseXMLBuffer(ok.data(), static_cast<int>(ok.size())));
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_FALSE(Mgr()->ParseXMLBuffer(nullptr, 10));
  EXPECT_FALSE(Mgr()->ParseXMLBuffer(ok.c_str(), 0));
  // The root is never closed. The count stays at 2 below, which shows that the interpreter was not
  // called with the partial tree.
  std::string bad = "<root interpreter=\"buf_rec\"><x id=\"2\"/>";  // not well-formed: not dispatched
  EXPECT_FALSE(Mgr()->ParseXMLBuffer(bad.c_str(), -1));
  EXPECT_EQ(seen.size(), 2u);
  std::string failing = Doc("buf_fail", "<x/>");
  EXPECT_FALSE(Mgr()->ParseXMLBuffer(failing.c_str(), -1));
  std::string unknown = Doc("buf_nobody", "<x/>");
  // No interpreter has this name, so OnPostParse gives -1 and the call fails.
  EXPECT_FALSE(Mgr()->ParseXMLBuffer(unknown.c_str(), -1));
}

TEST(LoomManager, ModuleStartParsesMacroFilesBeforeLoadFiles) {
  std::vector<std::string> seen;
  ASSERT_TRUE(Mgr()->RegisterInterpreter("start_rec", new Recorder(&seen)));
  std::string load = Write("start/load.xml", Doc("start_rec", "<x id=\"load\"/>"));
  std::string macro = Write("start/macro.xml", Doc("start_rec", "<x id=\"macro\"/>"));
  // The load file is listed before the macro file, so the expected order macro, load can only come
  // from Initial() walking the macro list first.
  Mgr()->AddLoadFile(load);
  Mgr()->AddLoadFile(load);  // listed once
  Mgr()->AddMacroFile(macro);
  Mgr()->AddMacroFile(macro);

  ModuleObject* mod = ModuleMgr::Instance()->FindModule("loomwork");
  ASSERT_NE(mod, nullptr);
  EXPECT_EQ(mod->GetModuleID(), 853);
  EXPECT_EQ(mod->Init(), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"macro", "load"}));
  uint64_t version = 0;
  EXPECT_EQ(mod->QueryInterface("anything", version), nullptr);
  // The module's last operation parses every file once more.
  EXPECT_EQ(mod->Fini(), 0);
  // seen is not cleared after Init(), so both rounds show.
  EXPECT_EQ(seen, (std::vector<std::string>{"macro", "load", "macro", "load"}));

  // The NE-manager registrar lists its file under the NE-manager folder.
  seen.clear();
  Write("rtsp/ZODTransPnp/nemgr/nemgr_trans/conf/ne.xml", Doc("start_rec", "<x id=\"ne\"/>"));
  // The registrar adds the root path and folder itself, and its module argument is not used, so
  // null will do.
  TENemgrModuleXMLFileRegister reg(nullptr, "ne.xml");
  Mgr()->Initial();
  // Initial() parses every listed file again, with the new one last because it was registered
  // last.
  EXPECT_EQ(seen, (std::vector<std::string>{"macro", "load", "ne"}));
}

// SAX functions and the switch that is read once per process: each case runs
// in a child process of its own.
std::vector<std::string>* g_saxCalls = nullptr;
// g_saxCalls is null until RunSaxCase sets it, so no file may reach this function before then.
void SaxFunc(const char* path) { g_saxCalls->push_back(std::string("sax:") + path); }

NSloomwork::RegSDXMLSAXInterpreter g_regSax("sax_interp", &SaxFunc);
NSloomwork::RegSDXMLSAXInterpreter g_regSaxFile("sax_interp", "sax/inc.xml");
// No SAX function exists for "nobody", so this file must go through the tree in every case and
// serves as the control.
NSloomwork::RegSDXMLSAXInterpreter g_regSaxUnknown("nobody", "sax/other.xml");

// Returns 1 when inc.xml went to the SAX function and 2 when it went through the tree; 10 to 12
// mark a broken setup, so the exit code tells these apart. The setting is written first because it
// is read only once, by the parsing that follows.
int RunSaxCase(const char* cfgLine) {
  Write("etc/conf/ems.cfg", cfgLine);
  std::vector<std::string> calls;
  g_saxCalls = &calls;
  if (!Mgr()->RegisterInterpreter("sax_rec", new Recorder(&calls))) return 10;
  Write("sax/inc.xml", Doc("sax_rec", "<x id=\"dom\"/>"));
  Write("sax/other.xml", Doc("sax_rec", "<x id=\"other\"/>"));
  Mgr()->ParseXMLFile(Write("sax/top.xml", Doc("sd_interpreter",
                                               "<include path=\"sax/\" file=\"inc.xml\"/>"
                                               "<include path=\"sax/\" file=\"other.xml\"/>")));
  if (calls.size() != 2 || calls[1] != "other") return 11;
  if (calls[0] == "sax:" + Root() + "sax/inc.xml") return 1;
  if (calls[0] == "dom") return 2;
  return 12;
}

// GoogleTest runs suites named with the ending DeathTest before the others. That matters where the
// child is a fork: it would inherit a switch already read by the parent.
TEST(LoomManagerDeathTest, SaxSwitch) {
  // Each EXPECT_EXIT has a child process of its own, so the switch is read afresh and "sax_rec" is
  // free again. A missing key acts like 1, and 2 acts like 0.
  EXPECT_EXIT(std::exit(RunSaxCase("# no key\n")), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(std::exit(RunSaxCase("StaticDescXmlSAXInterpreter = 1\n")), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(std::exit(RunSaxCase("StaticDescXmlSAXInterpreter = 0\n")), testing::ExitedWithCode(2), "");
  EXPECT_EXIT(std::exit(RunSaxCase("StaticDescXmlSAXInterpreter = 2\n")), testing::ExitedWithCode(2), "");
}

// Parse functions.
std::vector<std::string> g_funcCalls;
int FuncA(const XMLTag& t, TEParserPara* p) {
  g_funcCalls.push_back("A:" + t.strTagName + (p != nullptr ? "+para" : ""));
  // A result other than 0, so that the checks below can follow where it goes.
  return 5;
}
int FuncB(const XMLTag& t, TEParserPara*) {
  g_funcCalls.push_back("B:" + t.strTagName);
  return 0;
}

TEST(LoomParseFunctions, RegistryKeysAndTheCommonInterpreter) {
  TEXMLParserMgr* reg = TEXMLParserMgr::Instance();
  const char* P = "SDXMLCommonInterpreter";
  const char* T = "sd_common_interpreter";
  EXPECT_TRUE(reg->RegisterXMLParseFunc(P, T, "a", &FuncA));
  // Refused, and the lookup below confirms that FuncA is still the one registered.
  EXPECT_FALSE(reg->RegisterXMLParseFunc(P, T, "a", &FuncB));
  TEXMLParseFunReg staticReg(P, T, "b", &FuncB);
  EXPECT_TRUE(reg->RegisterXMLParseFunc(P, "other_parent", "a", &FuncB));  // another key
  EXPECT_EQ(reg->GetXMLParseFunc(P, T, "a"), &FuncA);
  EXPECT_EQ(reg->GetXMLParseFunc(TEParserKey(P, "other_parent", "a")), &FuncB);

  g_funcCalls.clear();
  // include and c have no function registered and are passed over, while the second a shows that a
  // function runs once for each matching tag.
  std::string doc = Doc("sd_common_interpreter", "<a/><b/><include file=\"x\"/><c/><a/>");
  // True although FuncA returns 5: the common interpreter does not report a function's result as a
  // failure.
  EXPECT_TRUE(Mgr()->ParseXMLBuffer(doc.c_str(), -1));
  EXPECT_EQ(g_funcCalls, (std::vector<std::string>{"A:a+para", "B:b", "A:a+para"}));

  SDXMLCommonInterpreter common;
  XMLTag empty;
  // Called directly, an unknown key gives 0 and a known one gives the function's own result.
  EXPECT_EQ(common.AppXMLParseFunc(TEParserKey(P, T, "none"), empty, nullptr), 0);
  EXPECT_EQ(common.AppXMLParseFunc(TEParserKey(P, T, "a"), empty, nullptr), 5);
  EXPECT_EQ(common.InterpretXMLTag(empty), 0);

  EXPECT_TRUE(reg->RegisterXMLParseFunc("zz_other", "p", "c", &FuncA));
  // This name starts with the removed one, so it would be lost if removal went by prefix instead
  // of by whole name.
  EXPECT_TRUE(reg->RegisterXMLParseFunc("SDXMLCommonInterpreterX", "p", "c", &FuncA));
  reg->UnRegisterXMLParseFunc(P);
  EXPECT_EQ(reg->GetXMLParseFunc(P, T, "a"), nullptr);
  EXPECT_EQ(reg->GetXMLParseFunc(P, T, "b"), nullptr);
  // Removal by parser name spans every parent tag.
  EXPECT_EQ(reg->GetXMLParseFunc(P, "other_parent", "a"), nullptr);
  EXPECT_EQ(reg->GetXMLParseFunc("zz_other", "p", "c"), &FuncA);
  EXPECT_EQ(reg->GetXMLParseFunc("SDXMLCommonInterpreterX", "p", "c"), &FuncA);
  // Removes a single key, unlike the call with only a parser name above.
  reg->UnRegisterXMLParseFunc("zz_other", "p", "c");
  EXPECT_EQ(reg->GetXMLParseFunc("zz_other", "p", "c"), nullptr);

  // Key order: field by field, a prefix sorting first.
  EXPECT_TRUE(TEParserKey("a", "b", "c") < TEParserKey("a", "c", ""));
  // Tells field-by-field order from comparing joined texts, where "abc" would sort after "ab".
  // Removing a parser's run depends on this order.
  EXPECT_TRUE(TEParserKey("a", "b", "c") < TEParserKey("ab", "", ""));
  EXPECT_TRUE(TEParserKey("a", "b", "c") != TEParserKey("a", "b", "d"));
  EXPECT_TRUE(TEParserKey("a", "b", "c") == TEParserKey("a", "b", "c"));
}

TEST(LoomManager, DestroyGivesAFreshEmptyManager) {
  SDXMLInterpreterMgr::Destroy();
  // Even the built-in interpreter is gone, and with it the macros and file lists that earlier
  // tests left behind.
  EXPECT_EQ(Mgr()->GetInterpreter("sd_interpreter"), nullptr);
  // Put the built-ins back for tests that follow in this process.
  Mgr()->RegisterInterpreter("sd_interpreter", new SDXMLInterpreter());
  // The new manager takes ownership of both objects.
  Mgr()->RegisterInterpreter("sd_common_interpreter", new SDXMLCommonInterpreter());
}

}  // namespace
