// Operation logs of fibre operations: the entry-to-record transfer and its
// statuses, the module's language texts, the number formatters, and the
// object names of TEFiberLog from the NE, board and port names of the
// inventory (both back ends).
#include <gtest/gtest.h>

#include <thread>

#include "AdapterTestEnv.h"
#include "FiberConvert.h"
#include "FiberErrors.h"
#include "FiberOperLog.h"
#include "VUDOText.h"
#include "ZetoLogInfo.h"

namespace {

using ns_utilmib::TNCPPortIndex;

TEST(FiberOperLog, FillStatusesAndIds) {
  struct Case {
    uint32_t first, second;
    uint64_t cmd;
    uint32_t result;
    int32_t rc;
    uint8_t status;
  };
  for (const Case& c : std::vector<Case>{
           {7, 9, 11534897, 0, 0, 0},
           {7, 9, 11534897, 0x42008121, 0, 1},  // some items failed
           {7, 9, 11534897, 0x42008101, 0, 1},  // low byte
           {7, 9, 11534897, 0x42008125, 0, 0x25},
           {0, 9, 11534897, 0, 1, 0},  // second id without a first: nothing more filled
           {0, 0, 0, 0, -2, 0},        // no command code
           {1, 0, 0x1000000000ull | 5, 0, 0, 0},
       }) {
    TEFiberOperLogInfo e;
    e.m_uiFirstID = c.first;
    e.m_uiSecondID = c.second;
    e.m_ulCmdCode = c.cmd;
    e.m_uiResult = c.result;
    e.m_strObject = "obj";
    e.m_strDesc = "desc";
    ZetoLogInfo r;
    EXPECT_EQ(c.rc, FillOperLogInfo(e, r)) << c.cmd << " " << c.result;
    EXPECT_EQ(c.first, r.m_uiUserID);
    EXPECT_EQ(c.second, r.m_uiClientIP);
    if (c.rc != 0) {
      EXPECT_STREQ("", r.OperateObject);
      EXPECT_EQ(0, r.m_ucObjTypeID);
      continue;
    }
    EXPECT_EQ(static_cast<int32_t>(c.cmd & 0xFFFFFFFF), r.m_iCmdID);
    EXPECT_EQ(c.status, r.m_ucResult);
    EXPECT_EQ(static_cast<int32_t>(c.result), r.m_iErrorCode);
    EXPECT_STREQ("obj", r.OperateObject);
    EXPECT_STREQ("desc", r.OperateDesc);
    EXPECT_EQ(16, r.m_iObjSubTypeID);
    EXPECT_EQ(201, r.m_ucObjTypeID);
  }
}

// While a thread's operation-log context is set, its records take the
// context's ids; another thread's context is its own, made empty.
TEST(FiberOperLog, ThreadContextIds) {
  TEFiberOperLogInfo e;
  e.m_uiFirstID = 7;
  e.m_uiSecondID = 9;
  e.m_ulCmdCode = 11534897;
  auto ids = [&e](int32_t& rc) {
    ZetoLogInfo r;
    rc = FillOperLogInfo(e, r);
    return std::make_pair(r.m_uiUserID, r.m_uiClientIP);
  };
  int32_t rc = -1;
  EXPECT_EQ(std::make_pair(7u, 9u), ids(rc));
  FiberOperLogContext& context = CurrentFiberOperLogContext();
  context.m_bActive = true;
  context.m_uiFirstID = 21;
  context.m_uiSecondID = 22;
  EXPECT_EQ(std::make_pair(21u, 22u), ids(rc));
  EXPECT_EQ(0, rc);
  std::thread([&] {
    EXPECT_FALSE(CurrentFiberOperLogContext().m_bActive);
    int32_t other = -1;
    EXPECT_EQ(std::make_pair(7u, 9u), ids(other));
  }).join();
  // The context's client without a user: nothing more is filled.
  context.m_uiFirstID = 0;
  ids(rc);
  EXPECT_EQ(1, rc);
  context = FiberOperLogContext();
  EXPECT_EQ(std::make_pair(7u, 9u), ids(rc));
}

TEST(FiberOperLog, LongTextsAreCut) {
  TEFiberOperLogInfo e;
  e.m_uiFirstID = 1;
  e.m_ulCmdCode = 5;
  e.m_strObject = std::string(300, 'o');
  e.m_strDesc = std::string(2000, 'd');
  ZetoLogInfo r;
  ASSERT_EQ(0, FillOperLogInfo(e, r));
  EXPECT_EQ(255u, std::string(r.OperateObject).size());
  EXPECT_EQ(1023u, std::string(r.OperateDesc).size());
}

TEST(FiberOperLog, Formatters) {
  EXPECT_EQ("1.5000", Float2Str("%10.4f", 1.5f));
  EXPECT_EQ("12.50", Double2Str("%10.2f", 12.5));
  std::string t = "ab,";
  TrimLastChar(t);
  EXPECT_EQ("ab", t);
  std::string empty;
  TrimLastChar(empty);
  EXPECT_EQ("", empty);
  tm utc{};
  utc.tm_year = 121;
  utc.tm_mon = 2;
  utc.tm_mday = 5;
  EXPECT_EQ("1614902400", Tm2UTCStr(utc));
}

TEST(FiberOperLog, LanguageTextsOfUnknownKeysAreEmpty) {
  FiberLangRes::Clear();
  EXPECT_EQ("", FiberLangRes::GetResStr("NO_SUCH_FIBER_KEY"));
  FiberLangRes::SetResStr("FIBER_NAME_RES", "Fiber");
  EXPECT_EQ("Fiber", FiberLangRes::GetResStr("FIBER_NAME_RES"));
  TEFiberLog named("x");
  EXPECT_EQ("x", named.m_strObjName);
  EXPECT_EQ("", named.m_strModuleName);  // "FIBER_MODULE_NAME" not in the table
  // Released (twice is harmless), the table forgets what it held and is read
  // afresh on the next look-up.
  EXPECT_EQ(0, FiberLangRes::Release());
  EXPECT_EQ(0, FiberLangRes::Release());
  EXPECT_EQ("", FiberLangRes::GetResStr("FIBER_NAME_RES"));
  FiberLangRes::Clear();
}

using FiberLogNames = adaptertest::AdapterTest;

TNCPPortIndex Named(TNCPPortIndex port, const std::string& name, unsigned long logicFlag) {
  port.m_strPortName = name;
  port.m_ulLogicFlag = logicFlag;
  return port;
}

TEST_P(FiberLogNames, PortFullNamesAndObjectNames) {
  FiberLangRes::Clear();
  FiberLangRes::SetResStr("FIBER_MODULE_NAME", "Fiber Management");
  FiberLangRes::SetResStr("FIBER_NAME_RES", "Fiber");
  FiberLangRes::SetResStr("FIBER_SRC_RES", "Source");
  FiberLangRes::SetResStr("FIBER_SNK_RES", "Sink");
  TEFiberLog log("");
  struct Case {
    TNCPPortIndex port;
    std::string remark, subBoard, want;
  };
  for (const Case& c : std::vector<Case>{
           // A ONE shelf: NE name, "-Shelf<n>", slot and board, port number.
           {adaptertest::OauPort(adaptertest::SHELF3, 3, 2), "", "", "North-3-Shelf3-5-OAU-2"},
           // No shelf: no "-Shelf" part.
           {adaptertest::AdmPort(adaptertest::NE_A, 2), "", "", "ADM-A-1-SL16-2"},
           {adaptertest::AdmPort(adaptertest::NE_A, 2), "east", "", "ADM-A-1-SL16-2(east)"},
           // A sub-board given by name follows the board.
           {TNCPPortIndex(0, adaptertest::NE_A, -1, 3, 1, (1UL << 24) | 1), "", "SFP", "ADM-A-3-EX2-1-SFP-1"},
           // The port's name in parentheses, then the remark of a physical
           // port (logical flag 0); a logical port shows no remark.
           {Named(adaptertest::AdmPort(adaptertest::NE_A, 2), "STM-2", 0), "", "", "ADM-A-1-SL16-2(STM-2)"},
           {Named(adaptertest::AdmPort(adaptertest::NE_A, 2), "STM-2", 0), "east", "", "ADM-A-1-SL16-2(STM-2)(east)"},
           {Named(adaptertest::AdmPort(adaptertest::NE_A, 2), "STM-2", 1), "east", "", "ADM-A-1-SL16-2(STM-2)"},
           {Named(adaptertest::AdmPort(adaptertest::NE_A, 2), "", 1), "east", "", "ADM-A-1-SL16-2"},
       }) {
    std::string out = "unchanged";
    EXPECT_EQ(0u, log.GetPortFullNameStr(c.port, out, c.remark, c.subBoard)) << c.want;
    EXPECT_EQ(c.want, out);
  }
  std::string out = "unchanged";
  EXPECT_NE(0u, log.GetPortFullNameStr(TNCPPortIndex(0, adaptertest::NE_UNKNOWN, -1, 1, -1, 1), out, "", ""));
  EXPECT_EQ("unchanged", out);

  TEFiberLog byPorts(adaptertest::AdmPort(adaptertest::NE_A, 1), adaptertest::AdmPort(adaptertest::NE_B, 2), "F1", "",
                     "");
  EXPECT_EQ("Fiber Management", byPorts.m_strModuleName);
  EXPECT_EQ("FiberF1, Source[ADM-A-1-SL16-1], Sink[ADM-B-1-SL16-2]", byPorts.m_strObjName);
  TEFiberLog byIds(adaptertest::SHELF3, 5, 3, (3UL << 16) | 1, adaptertest::SHELF4, 5, 4, (3UL << 16) | 2, "F2");
  EXPECT_EQ("FiberF2, Source[North-3-Shelf3-5-OAU-1], Sink[North-4-Shelf4-5-OAU-2]", byIds.m_strObjName);

  // An end that cannot be named: the id constructor leaves both names
  // empty, the port constructor keeps the module name and the fibre part.
  TEFiberLog badIds(adaptertest::NE_UNKNOWN, 1, -1, 1, adaptertest::NE_B, 1, -1, 1, "F3");
  EXPECT_EQ("", badIds.m_strObjName);
  EXPECT_EQ("", badIds.m_strModuleName);
  TEFiberLog badPorts(TNCPPortIndex(0, adaptertest::NE_UNKNOWN, -1, 1, -1, 1),
                      adaptertest::AdmPort(adaptertest::NE_B, 2), "F4", "", "");
  EXPECT_EQ("FiberF4", badPorts.m_strObjName);
  EXPECT_EQ("Fiber Management", badPorts.m_strModuleName);
  FiberLangRes::Clear();
}

// The port text of fibre script files names the boards by their word from
// the inventory.
TEST_P(FiberLogNames, ScriptPortTexts) {
  ns_utilmib::TELinkweave f;
  f.SetSrcPort(adaptertest::AdmPort(adaptertest::NE_A, 2));
  f.SetSnkPort(TNCPPortIndex(0, adaptertest::NE_B, -1, 3, 1, (1UL << 24) | 2));
  std::string out;
  FormatScriptPortText(f, out, {{adaptertest::NE_A, 0x300011}});
  EXPECT_EQ(VUDO_util::TENEID2Str(0x300011) + "&1-SL16-2&&" + VUDO_util::TENEID2Str(0) + "&3-EX2-2-1", out);

  // A board that cannot be read leaves the text as it was.
  f.SetSnkPort(TNCPPortIndex(0, adaptertest::NE_B, -1, 9, -1, 1));
  out = "before";
  FormatScriptPortText(f, out, {});
  EXPECT_EQ("before", out);
}

ADAPTER_BOTH_BACKENDS(FiberLogNames);

}  // namespace
