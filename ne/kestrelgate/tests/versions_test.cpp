// NE version rules (osplct.cfg ranges, fallback to the feature table), the
// feature table's load and switch, and the message-adapter registry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "AppProxyTestSupport.h"
#include "LyrexAppProxy4Zeto.h"
#include "SDXMLInterpreterMgr.h"
#include "TELyrexAdapterFuncMgr.h"
#include "TestSupport.h"
#include "VUDOFilePath.h"
#include "VUDOModuleFile.h"
#include "VUDOStaticData.h"
#include "ZetoAdapter.h"
#include "lyrexadaptermgr.h"
#include "lyrexadapterpublic.h"
#include "qx4message.h"
#include "qx5adapter.h"
#include "tl1protocolmgr.h"

// Declared outside the anonymous namespace, because inside it the name would mean a separate
// internal function. The adapter belongs to another module than this test, which the registry test
// checks.
TEMessageAdapter* KestrelgateTestModAdapter();

namespace {

tolva_test::TempDir* g_dir = nullptr;

class Env : public ::testing::Environment {
 public:
  void SetUp() override {
    g_dir = new tolva_test::TempDir();
    setenv("APP_ROOT", g_dir->Path().c_str(), 1);
    // Removed so that a value inherited from the shell cannot affect where files are looked for.
    unsetenv("ZETO_ROOT");
    // Must match the file name kestrel_ver.cfg that ProcessCfg writes, or the process settings
    // would not be found.
    setenv("PROCESS_NAME", "kestrel_ver", 1);
    // An ofstream creates files but no folders, so both configuration folders must exist before
    // Osplct and ProcessCfg write to them.
    ASSERT_EQ(0, system(("mkdir -p '" + g_dir->Path() + "/etc/conf' '" + g_dir->Path() +
                         "/rtsp/ZODTrans/zod/trans/core/conf'")
                            .c_str()));
  }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new Env);

// The unnamed stream is closed at the end of the statement, so the text is in the file before the
// rules are loaded. Each call replaces the former content.
void Osplct(const std::string& text) {
  std::ofstream(VUDO_util::GetCoreFile("osplct.cfg")) << text;
}
void ProcessCfg(const std::string& text) { std::ofstream(g_dir->Path() + "/etc/conf/kestrel_ver.cfg") << text; }

TEST(VersionRules, OspPairsNumberedEitherWay) {
  ProcessCfg("");
  // Numbers 0 up to the given count are tried, and a pair counts if its three keys are there: a
  // count of 2 gives 3 ranges when pairs 0, 1 and 2 exist. A count of 0 still reads pair 0, while
  // a missing count reads none.
  struct Case {
    const char* file;
    size_t ranges;
  } cases[] = {
      {"nOspVersionInfoPairNum = 2\n"
       "OspVerBegin_1 = 0x10000000\nOspVerEnd_1 = 0x1000FFFF\nOspEncryptVerBegin_1 = 0x10000100\n"
       "OspVerBegin_2 = 20000000\nOspVerEnd_2 = 2000FFFF\nOspEncryptVerBegin_2 = 20000000\n",
       2},
      {"nOspVersionInfoPairNum = 2\n"
       "OspVerBegin_0 = 0x1\nOspVerEnd_0 = 0x2\nOspEncryptVerBegin_0 = 0x1\n"
       "OspVerBegin_1 = 0x10000000\nOspVerEnd_1 = 0x1000FFFF\nOspEncryptVerBegin_1 = 0x10000100\n"
       "OspVerBegin_2 = 20000000\nOspVerEnd_2 = 2000FFFF\nOspEncryptVerBegin_2 = 20000000\n",
       3},
      {"nOspVersionInfoPairNum = 1\n"
       "OspVerBegin_1 = 0x10000000\nOspVerEnd_1 = 0x1000FFFF\n",  // encryption key missing
       0},
      {"OspVerBegin_1 = 0x10000000\nOspVerEnd_1 = 0x1000FFFF\nOspEncryptVerBegin_1 = 0x1\n", 0},
      {"nOspVersionInfoPairNum = 0\nOspVerBegin_0 = zz\nOspVerEnd_0 = 0x10\nOspEncryptVerBegin_0 = 0x1\n", 1},
  };
  for (const Case& c : cases) {
    Osplct(c.file);
    LyrexAdapter::LoadNeVersionRules();
    EXPECT_EQ(c.ranges, LyrexAdapter::GetOspVersionRanges().size()) << c.file;
    EXPECT_EQ(c.ranges, LyrexAdapter::GetOspEncryptVersionRanges().size()) << c.file;
  }
  EXPECT_EQ(0u, LyrexAdapter::GetOspVersionRanges()[0].first);  // "zz" reads as 0

  Osplct(cases[0].file);
  LyrexAdapter::LoadNeVersionRules();
  // Both ends belong to the range: 0x1000FFFF is in, 0x10010000 is out. Encryption has its own
  // start, so 0x10000000, below 0x10000100, is an Osp version without being an encrypted one.
  EXPECT_TRUE(ZetoIsOspNeVersion(0x10000000));
  EXPECT_TRUE(ZetoIsOspNeVersion(0x1000FFFF));
  EXPECT_FALSE(ZetoIsOspNeVersion(0x10010000));
  EXPECT_FALSE(ZetoIsOspEncryptNeVersion(0x10000000));
  EXPECT_TRUE(ZetoIsOspEncryptNeVersion(0x10000100));
}

TEST(VersionRules, LctOnlyWhenSwitchedOn) {
  const char* file =
      "nLctVersionInfoPairNum = 1\n"
      "LctVerBegin_1 = 0x05240000\nLctVerEnd_1 = 0x0524FFFF\nLctEncryptVerBegin_1 = 0\n";
  Osplct(file);
  for (const char* cfg : {"", "bLCT = 0"}) {
    ProcessCfg(cfg);
    LyrexAdapter::LoadNeVersionRules();
    EXPECT_TRUE(LyrexAdapter::GetLctVersionRanges().empty()) << cfg;
  }
  ProcessCfg("bLCT = 1");
  LyrexAdapter::LoadNeVersionRules();
  ASSERT_EQ(1u, LyrexAdapter::GetLctVersionRanges().size());
  EXPECT_TRUE(ZetoIsSupportLct(0x05241000));
  // With the switch still on, a count of 0 loads no LCT pair 0, unlike the Osp pairs, where the
  // same shape gives one range.
  Osplct("nLctVersionInfoPairNum = 0\nLctVerBegin_0 = 1\nLctVerEnd_0 = 2\nLctEncryptVerBegin_0 = 0\n");
  LyrexAdapter::LoadNeVersionRules();
  EXPECT_TRUE(LyrexAdapter::GetLctVersionRanges().empty());
}

// Report adapters as modules register them at load time, asked of the
// running Qx4 and Qx5 adapters.
const TEInitQx5ReportMsgAdapter g_qx5Rpt1(0x6F56, KestrelgateTestModAdapter());
// Registered after the higher code 0x6F56, so the ascending list expected below cannot come from
// registration order.
const TEInitQx5ReportMsgAdapter g_qx5Rpt2(0x05CA, KestrelgateTestModAdapter());
const TEInitQx4ReportMsgAdapter g_qx4Rpt(0x21, KestrelgateTestModAdapter());

TEST(ReportCommands, ByProtocolType) {
  ZetoTL1ProtocolAdapter::Instance()->AddMmlMsgAdapter("REPT ALM", KestrelgateTestModAdapter());
  // The old entries show that the list is cleared, not appended to, even when protocol type 2 is
  // refused with false.
  std::list<unsigned short> codes{1, 2};
  EXPECT_FALSE(GetAllQxRegRptCmd(2, codes));
  EXPECT_TRUE(codes.empty());
  EXPECT_TRUE(GetAllQxRegRptCmd(5, codes));
  EXPECT_EQ((std::list<unsigned short>{0x05CA, 0x6F56}), codes);
  EXPECT_TRUE(GetAllQxRegRptCmd(4, codes));
  EXPECT_EQ((std::list<unsigned short>{0x21}), codes);
  std::list<std::string> tl1{"old"};
  EXPECT_TRUE(GetAllTL1RegRptCmd(tl1));
  EXPECT_EQ((std::list<std::string>{"REPT ALM"}), tl1);
}

// Ids 100 and 101 have a child but no range in brackets, and match 0xFFFFFFFF alone; 103 has no
// child and does not match even that. Of the two ranges of 102, the later one counts.
const char* kFeatures = R"(<root interpreter="lyrexadapter_interpreter">
  <support_function id="49375"><support_vercfg v="[5.36.1.0, 5.36.9.255]"/></support_function>
  <support_function id="100"><other/></support_function>
  <support_function id="101"><support_vercfg v="5.36.1.0"/></support_function>
  <support_function id="102"><support_vercfg v="[1.0.0.0,1.0.0.9]"/><support_vercfg v="[2.0.0.0,2.0.0.9]"/></support_function>
  <support_function id="103"/>
  <support_function id="49373"><support_vercfg v="[7.0.0.0,7.0.0.5]"/></support_function>
</root>)";

unsigned long Ver(int a, int b, int c, int d) {
  return (static_cast<unsigned long>(a) << 24) + (b << 16) + (c << 8) + d;
}

class Osp : public tolva_test::QuietAppProxy<LyrexAppProxy4Zeto> {
 public:
  bool GetNEVersion(unsigned long& v, unsigned long neId) override {
    if (neId != 0x000C0022) return false;
    v = Ver(7, 0, 0, 3);
    return true;
  }
};

TEST(FeatureTable, LoadSwitchAndReload) {
  auto* f = TELyrexAdapterFuncMgr::Instance();
  // These checks need a table that is still empty, so they must come before the first load in this
  // process.
  EXPECT_FALSE(f->IsFunctionSupport(49375, Ver(5, 36, 2, 0)));  // before any load
  EXPECT_NE(0, f->SwapInst());
  EXPECT_FALSE(f->IsFunctionSupport(49375, Ver(5, 36, 2, 0)));  // switch without data

  ASSERT_NE(nullptr, VUDO_util::FindSDMgr("te_lyrexadapter"));
  // A failed ASSERT_TRUE leaves the lambda, not the test. The new table is in force once
  // LoadStaticData returns, with no SwapInst call by the test itself.
  VUDO_util::LoadStaticData([] { ASSERT_TRUE(SDXMLInterpreterMgr::Instance()->ParseXMLBuffer(kFeatures, -1)); });
  struct Case {
    unsigned long id, version;
    bool supported;
  } cases[] = {
      {49375, Ver(5, 36, 2, 0), true},  {49375, Ver(5, 36, 1, 0), true},   {49375, Ver(5, 36, 9, 255), true},
      {49375, Ver(5, 37, 0, 0), false}, {100, 0xFFFFFFFF, true},          {100, Ver(5, 36, 1, 0), false},
      {101, Ver(5, 36, 1, 0), false},   {101, 0xFFFFFFFF, true},          {102, Ver(1, 0, 0, 5), false},
      {102, Ver(2, 0, 0, 5), true},     {103, 0xFFFFFFFF, false},         {999, 0xFFFFFFFF, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.supported, f->IsFunctionSupport(c.id, c.version)) << c.id;

  // Fallback of the NE version rules: 0xC0DD, for an NE through the proxy.
  Osplct("");
  LyrexAdapter::LoadNeVersionRules();
  Osp proxy;
  EXPECT_TRUE(ZetoIsOspVersion(0x000C0022));
  EXPECT_FALSE(ZetoIsOspVersion(0x000C0023));
  EXPECT_TRUE(ZetoIsSupportLct(Ver(5, 36, 3, 3)));

  // A reload: the loading thread sees the new ranges at once, others only
  // after the switch.
  const char* next = R"(<root interpreter="lyrexadapter_interpreter">
    <support_function id="49375"><support_vercfg v="[6.0.0.0, 6.0.0.9]"/></support_function></root>)";
  VUDO_util::LoadStaticData([&] {
    ASSERT_TRUE(SDXMLInterpreterMgr::Instance()->ParseXMLBuffer(next, -1));
    EXPECT_TRUE(f->IsFunctionSupport(49375, Ver(6, 0, 0, 1)));
    EXPECT_FALSE(f->IsFunctionSupport(49375, Ver(5, 36, 2, 0)));
    // Both flags start as the opposite of the expected answer, so a thread that left them unset
    // would fail the test. They are read after join, when the thread is done.
    bool otherNew = true, otherOld = false;
    std::thread t([&] {
      otherNew = f->IsFunctionSupport(49375, Ver(6, 0, 0, 1));
      otherOld = f->IsFunctionSupport(49375, Ver(5, 36, 2, 0));
    });
    t.join();
    EXPECT_FALSE(otherNew);
    EXPECT_TRUE(otherOld);
  });
  EXPECT_TRUE(f->IsFunctionSupport(49375, Ver(6, 0, 0, 1)));
  EXPECT_FALSE(f->IsFunctionSupport(49375, Ver(5, 36, 2, 0)));
}

TEMessageAdapter g_here;
TEInitLyrexMessageAdapter g_regHere("TEAsn1Message", "common", g_here);

TEST(MsgAdapterRegistry, OrderModulesAndExactNames) {
  auto* r = TELyrexMsgAdapterMgr::Instance();
  TEMessageAdapter a, b, c;
  r->AddMsgAdapter("Zeta", "x", a);
  r->AddMsgAdapter("Mid", "x", b);
  r->AddMsgAdapter("Alpha", "x", c);
  const auto names = r->GetClassNames();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // Four names from five registrations: TEAsn1Message is registered by this program and by the
  // test module, but listed once.
  EXPECT_EQ(4u, names.size());

  std::string self, mod;
  ASSERT_EQ(0u, VUDO_util::GetModuleFileName(&g_here, self));
  ASSERT_EQ(0u, VUDO_util::GetModuleFileName(KestrelgateTestModAdapter(), mod));
  EXPECT_NE(self, mod);
  EXPECT_EQ(&g_here, r->FindMsgAdapter("TEAsn1Message", "common", self));
  EXPECT_EQ(KestrelgateTestModAdapter(), r->FindMsgAdapter("TEAsn1Message", "common", mod));
  EXPECT_EQ(nullptr, r->FindMsgAdapter("TEAsn1Message", "Common", mod));
  EXPECT_EQ(nullptr, r->FindMsgAdapter("TEAsn1", "common", mod));  // prefix of a class name
  EXPECT_EQ(nullptr, r->FindMsgAdapter("TEAsn1Message", "common", ""));

  // An adapter outside every loaded object has an empty module name.
  auto* heap = new TEMessageAdapter();
  r->AddMsgAdapter("TEAsn1Message", "common", *heap);
  EXPECT_EQ(heap, r->FindMsgAdapter("TEAsn1Message", "common", ""));
  // The first registration of a triple is the one found.
  r->AddMsgAdapter("TEAsn1Message", "common", a);
  EXPECT_EQ(&g_here, r->FindMsgAdapter("TEAsn1Message", "common", self));
  // The registry hands back the very addresses it was given, so it is destroyed before heap is
  // deleted and the local adapters go out of scope.
  TELyrexMsgAdapterMgr::Destroy();
  delete heap;
}

}  // namespace
