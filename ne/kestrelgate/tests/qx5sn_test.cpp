// Per-NE Qx5 serials: first serials, wrap with 0 skipped, registration,
// the translation maps and the mapping functions.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "StaticLockSingletonTest.h"
#include "ZetoProcess.h"
#include "lyrexadapter_module.h"
#include "lyrexadapterpublic.h"
#include "lyrexadaptertrace.h"
#include "qx5message.h"
#include "qx5snregistry.h"
#include "support/TraceCapture.h"

namespace {

class Qx5Sn : public ::testing::Test {
 protected:
  void SetUp() override {
    TEQx5SnRegistry::Destroy();
    reg = TEQx5SnRegistry::Instance();
    kgtest::TraceCapture::Clear();
    kgtest::TraceCapture::On();
  }
  void TearDown() override {
    kgtest::TraceCapture::Off();
    TEQx5SnRegistry::Destroy();
    LyrexAdapter::ResetSettings();
    LyrexAdapter::ResetQx5MsgRegMode();
  }
  bool Logged(const std::string& text) { return kgtest::TraceCapture::Has(text); }
  TEQx5SnRegistry* reg = nullptr;
};

TEST(Qx5SnRegistry, MadeAndDroppedUnderTheStaticObjectLock) {
  tolva_test::ExpectMadeOnceUnderStaticLock(&TEQx5SnRegistry::Instance, &TEQx5SnRegistry::Destroy);
}

TEST_F(Qx5Sn, FirstSerialsWithAndWithoutRegistration) {
  reg->RegisterNeInfo(0x10001);
  EXPECT_EQ(1, reg->AllocSerialNo(0x10001));
  EXPECT_EQ(2, reg->AllocSerialNo(0x10001));
  EXPECT_EQ(1, reg->AllocSerialNo(0x10002));  // registered on first use
  EXPECT_EQ(2, reg->AllocSerialNo(0x10002));
  uint16_t cur = 0;
  EXPECT_TRUE(reg->GetCurrentSN(0x10002, cur));
  EXPECT_EQ(3, cur);
  EXPECT_FALSE(reg->GetCurrentSN(0x10003, cur));
  EXPECT_FALSE(reg->TryAllocSN(0x10003, cur));
  reg->RegisterNeInfo(0x10001);  // already there: counter kept
  EXPECT_TRUE(Logged("RegisterNeInfo, nePhyID 0x10001 already exists"));
  EXPECT_EQ(3, reg->AllocSerialNo(0x10001));
  reg->UnregisterNeInfo(0x10001);
  reg->UnregisterNeInfo(0x10001);
  EXPECT_TRUE(Logged("UnregisterNeInfo, nePhyID 0x10001 not exists"));
  EXPECT_EQ(1, reg->AllocSerialNo(0x10001));  // a new counter
  EXPECT_EQ(2, reg->RegNeAndAllocSN(0x10001));
  EXPECT_TRUE(Logged("RegNeAndAllocSN, nePhyID 0x10001 already exists"));
}

TEST_F(Qx5Sn, WrapSkipsZero) {
  reg->RegisterNeInfo(7);
  uint16_t last = 0;
  for (int i = 1; i <= 65535; ++i) last = reg->AllocSerialNo(7);
  EXPECT_EQ(65535, last);
  EXPECT_EQ(1, reg->AllocSerialNo(7));
  EXPECT_TRUE(Logged("AllocSerialNo, nePhyID 0x7 SerialNo = 0, retry"));
  EXPECT_EQ(2, reg->AllocSerialNo(7));
}

TEST_F(Qx5Sn, ConcurrentAllocationsAreDistinct) {
  std::vector<std::vector<uint16_t>> got(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i) got[t].push_back(reg->AllocSerialNo(9));
    });
  for (auto& th : threads) th.join();
  std::set<uint16_t> all;
  for (const auto& v : got) all.insert(v.begin(), v.end());
  EXPECT_EQ(4000u, all.size());
}

TEST_F(Qx5Sn, MapsAndTranslation) {
  uint64_t qx = 99;
  InnerSn2NeQxSn(0x20001, 0, qx);
  EXPECT_EQ(0u, qx);
  uint16_t cur = 0;
  EXPECT_FALSE(reg->GetCurrentSN(0x20001, cur));  // inner 0 is never looked up
  InnerSn2NeQxSn(0x20001, 5000, qx);
  EXPECT_EQ(1u, qx);

  TEQx5Message sent(false), collecting(false);
  const TEQx5CmdUnit unit{0x20001, qx};
  sent.InsertInnerSN2Qx5CmdUnit(5000, unit);
  collecting.InsertQx5CmdUnit2InnerSN(5000, unit);
  TEQx5CmdUnit found;
  unsigned long inner5000 = 5000;
  EXPECT_TRUE(sent.FindQx5CmdByInnerSn(inner5000, found));
  EXPECT_EQ(1u, found.m_ullSerial);
  unsigned long inner = 0;
  EXPECT_TRUE(collecting.FindInnerSnByQx5Cmd(unit, inner));
  EXPECT_EQ(5000u, inner);

  TEQx5Command cmd(0x6101);
  cmd.m_ullSerial = 1;
  NeQxSn2InnerSn(0x20001, &collecting, &cmd);
  EXPECT_EQ(5000u, cmd.m_ullSerial);
  cmd.m_ullSerial = 2;  // not recorded: stays
  NeQxSn2InnerSn(0x20001, &collecting, &cmd);
  EXPECT_EQ(2u, cmd.m_ullSerial);
  EXPECT_TRUE(Logged("FindInnerSnByQx5Cmd fail, nePhyID:0x20001, qx sn:0x2. map size:1"));
  EXPECT_TRUE(Logged("innerSN NOT found, cmdKey:0x6101"));
  cmd.m_ullSerial = 1;  // same serial of another NE
  NeQxSn2InnerSn(0x20002, &collecting, &cmd);
  EXPECT_EQ(1u, cmd.m_ullSerial);
  cmd.m_ullSerial = 0x100000000ull;  // low 32 bits 0: nothing happens
  kgtest::TraceCapture::Clear();
  NeQxSn2InnerSn(0x20001, &collecting, &cmd);
  EXPECT_EQ(0x100000000ull, cmd.m_ullSerial);
  EXPECT_TRUE(kgtest::TraceCapture::Lines().empty());
  NeQxSn2InnerSn(0x20001, nullptr, &cmd);
  NeQxSn2InnerSn(0x20001, &collecting, nullptr);
  // A unit recorded again replaces the earlier inner serial.
  collecting.InsertQx5CmdUnit2InnerSN(6000, unit);
  EXPECT_TRUE(collecting.FindInnerSnByQx5Cmd(unit, inner));
  EXPECT_EQ(6000u, inner);
}

TEST_F(Qx5Sn, MappingOnlyInModeOne) {
  LyrexAdapter::ResetQx5MsgRegMode();
  EXPECT_FALSE(LyrexAdapter::IsQx5SnMapping());
  ASSERT_TRUE(LyrexAdapter::SetQx5MsgRegMode(1));
  EXPECT_TRUE(LyrexAdapter::IsQx5SnMapping());
  EXPECT_TRUE(LyrexAdapter::SetQx5MsgRegMode(1));   // same value again
  EXPECT_FALSE(LyrexAdapter::SetQx5MsgRegMode(2));  // another value
  EXPECT_EQ(1, LyrexAdapter::GetQx5MsgRegMode());
  LyrexAdapter::ResetQx5MsgRegMode();
  ZetoSetProcIdentity(164, 1, 0);
  ASSERT_TRUE(LyrexAdapter::SetQx5MsgRegMode(2));
  EXPECT_FALSE(LyrexAdapter::IsQx5SnMapping());
  ZetoSetProcIdentity(0, 0, 0);
}

TEST_F(Qx5Sn, ModeSettingByProcess) {
  struct Case {
    uint32_t proc;
    int asked;
    bool ok;
    int mode;  // -1: left unset
    const char* trace;
  } cases[] = {
      {178, 1, true, 0, "SetQx5MsgRegExMode EmlPubService use mode 0"},
      {9000, 1, true, 1, "SetQx5MsgRegExMode, proc:9000, set mode:1"},
      {164, 2, true, 2, "SetQx5MsgRegExMode, proc:164, set mode:2"},
      {165, 2, true, 2, "SetQx5MsgRegExMode, proc:165, set mode:2"},
      {100, 2, false, -1, "SetQx5MsgRegExMode SBI Client mode not support by proc:100"},
      {178, 0, true, 0, "SetQx5MsgRegExMode, proc:178, set mode:0"},
      {100, 7, false, -1, ""},
      {100, -1, false, -1, ""},
  };
  for (const Case& c : cases) {
    LyrexAdapter::ResetQx5MsgRegMode();
    kgtest::TraceCapture::Clear();
    ZetoSetProcIdentity(c.proc, 1, 0);
    EXPECT_EQ(c.ok, LyrexAdapter::SetQx5MsgRegMode(c.asked)) << c.proc << " " << c.asked;
    if (*c.trace) {
      EXPECT_TRUE(Logged(c.trace)) << c.trace;
    }
    if (c.mode >= 0) {
      EXPECT_EQ(c.mode, LyrexAdapter::GetQx5MsgRegMode()) << c.proc << " " << c.asked;
      EXPECT_EQ(c.mode == 1, LyrexAdapter::IsQx5SnMapping());
      continue;
    }
    // Refused: nothing stored and the mode still unset, so a later setting takes.
    EXPECT_TRUE(LyrexAdapter::IsQx5MsgRegNormal());
    EXPECT_FALSE(Logged("set mode:"));
    EXPECT_TRUE(LyrexAdapter::SetQx5MsgRegMode(1)) << c.proc << " " << c.asked;
    EXPECT_EQ(1, LyrexAdapter::GetQx5MsgRegMode());
  }
  ZetoSetProcIdentity(0, 0, 0);
}

}  // namespace
