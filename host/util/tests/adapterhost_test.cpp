// Host pieces the NE protocol adapter relies on: module file names, core
// files, the process configuration file, the static-data loader and the
// per-thread diagnostic registries.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "AllocationCount.h"
#include "VUDOPath.h"
#include "VUDOEmsUtilAgent.h"
#include "VUDOMitLockErrMgr.h"
#include "VUDOModuleFile.h"
#include "VUDOStaticData.h"
#include "ZetoCfgFileName.h"

namespace {

// A global of the test program, so its address belongs to the test's own object and not to the
// library.
int g_here = 0;

TEST(ModuleFile, NamesTheObjectOfAnAddress) {
  std::string self, lib;
  ASSERT_EQ(0u, VUDO_util::GetModuleFileName(&g_here, self));
  ASSERT_EQ(0u, VUDO_util::GetModuleFileName(reinterpret_cast<const void*>(&VUDO_util::GetZETORootPath), lib));
  EXPECT_NE(std::string::npos, lib.find("libvudoutil.so"));
  EXPECT_NE(self, lib);
  // Heap memory belongs to no loaded object, so the lookup fails. The text starts as x to show
  // that a failure also clears it.
  int* heap = new int(1);
  std::string none = "x";
  EXPECT_NE(0u, VUDO_util::GetModuleFileName(heap, none));
  EXPECT_EQ("", none);
  delete heap;
  EXPECT_NE(0u, VUDO_util::GetModuleFileName(nullptr, none));
  EXPECT_FALSE(VUDO_util::g_ProcName.empty());
}

TEST(CfgFileName, OfTheProcess) {
  // The expected path joins both variables: the root, then etc/conf, then the process name with
  // .cfg added.
  setenv("APP_ROOT", "/opt/t", 1);
  setenv("PROCESS_NAME", "nemgr4025", 1);
  EXPECT_STREQ("/opt/t/etc/conf/nemgr4025.cfg", ZetoGetCfgFileName());
}

// Counts the switches the loader asks for and notes whether the loading mark was set on the thread
// at that moment.
class Data : public VUDO_util::SDMgr {
 public:
  int SwapInst() override {
    ++swaps;
    seenLoading = VUDO_util::IsLoadDataThID();
    return 0;
  }
  int swaps = 0;
  bool seenLoading = false;
};

TEST(StaticData, LoadThenSwitch) {
  Data d;
  ASSERT_TRUE(VUDO_util::InsertSDMgr("test_data", &d));
  // A name can be registered once, and a null manager is refused.
  EXPECT_FALSE(VUDO_util::InsertSDMgr("test_data", &d));
  EXPECT_FALSE(VUDO_util::InsertSDMgr("other", nullptr));
  // Both flags start at the opposite of the expected value, so a callback or thread that never ran
  // would fail the checks.
  bool inParse = false, otherThread = true;
  VUDO_util::LoadStaticData([&] {
    inParse = VUDO_util::IsLoadDataThID();
    // The loading mark belongs to the thread that loads; a thread started during the load does not
    // carry it.
    std::thread t([&] { otherThread = VUDO_util::IsLoadDataThID(); });
    t.join();
  });
  EXPECT_TRUE(inParse);
  EXPECT_FALSE(otherThread);
  EXPECT_EQ(1, d.swaps);
  EXPECT_FALSE(VUDO_util::IsLoadDataThID());
  VUDO_util::SetStaticdataMutexFlag(true);
  // The read lock is given back before this same thread starts the next load.
  VUDO_util::GetReadMute4ProcStart();
  VUDO_util::ReleaseMute4ProcStart();
  // A null parse step is accepted and the switch still happens, which brings the count to 2.
  VUDO_util::LoadStaticData(nullptr);
  VUDO_util::SetStaticdataMutexFlag(false);
  EXPECT_EQ(2, d.swaps);
  // The registry was given the address of a local object, so the entry has to go before d does.
  VUDO_util::RemoveSDMgr("test_data");
  EXPECT_EQ(nullptr, VUDO_util::FindSDMgr("test_data"));
}

TEST(DiagRegistries, PerThread) {
  const unsigned long me = VUDO_EMSUTIL_AGENT::CurrentThreadID();
  EXPECT_FALSE(VUDO_EMSUTIL_AGENT::IsEmsThreadReport(me));
  VUDO_EMSUTIL_AGENT::SetEmsThreadReport(me, true);
  EXPECT_TRUE(VUDO_EMSUTIL_AGENT::IsEmsThreadReport(me));
  VUDO_EMSUTIL_AGENT::Info info;
  {
    // The guard publishes its pairs for the current thread until the block ends; the lookup after
    // the block has to fail.
    TEEmsThreadInfoGuard g({{"SrcMessaage", "TEQx5Message"}, {"NeId", "0xc0022"}});
    ASSERT_TRUE(VUDO_EMSUTIL_AGENT::GetEmsThreadInfo(me, info));
    EXPECT_EQ("TEQx5Message", info["SrcMessaage"]);
    std::thread t([&] {
      VUDO_EMSUTIL_AGENT::Info other;
      EXPECT_FALSE(VUDO_EMSUTIL_AGENT::GetEmsThreadInfo(VUDO_EMSUTIL_AGENT::CurrentThreadID(), other));
    });
    t.join();
  }
  EXPECT_FALSE(VUDO_EMSUTIL_AGENT::GetEmsThreadInfo(me, info));

  auto* mit = VUDO_util::TEMitLockErrMgr::Instance();
  mit->InsertThrIDandInfo("HandleResponse, SRC:0x1");
  // A second text from the same thread replaces the first, so a single entry is left.
  mit->InsertThrIDandInfo("HandleResponse, SRC:0x2");
  std::string text;
  ASSERT_TRUE(mit->GetThrInfo(me, text));
  EXPECT_EQ("HandleResponse, SRC:0x2", text);
  EXPECT_EQ(1u, mit->GetAll().size());
  mit->EraseThrIDandInfo();
  EXPECT_FALSE(mit->GetThrInfo(me, text));
}

// A thread that sets and erases its text per answer reuses its entry: no
// allocation once the text has fitted, and the text is as set.
TEST(ThreadTexts, SetPerAnswerWithoutAllocating) {
  auto* mit = VUDO_util::TEMitLockErrMgr::Instance();
  const unsigned long me = VUDO_EMSUTIL_AGENT::CurrentThreadID();
  auto answer = [&](unsigned serial, bool check) {
    char text[256];
    std::snprintf(text, sizeof text, "HandleQx5RspMessage src:%p TEQx5Message cmd:%#x sn:%#x",
                  static_cast<void*>(&g_here), 0x6301u, serial);
    mit->InsertThrIDandInfo(text);
    if (check) {
      std::string seen;
      ASSERT_TRUE(mit->GetThrInfo(me, seen));
      EXPECT_EQ(std::string(text), seen);
    }
    mit->EraseThrIDandInfo();
  };
  // The first answer may allocate, as it sets up the entry. The 255 measured ones have serials of
  // three hex digits too, so their texts are as long as the first and fit the room already there.
  answer(0x100, true);
  EXPECT_EQ(0u, tolva_test::AllocationsOf([&] {
    // Checking stays off inside the measurement because reading the text back into a fresh string
    // would itself allocate.
    for (unsigned s = 0x101; s < 0x200; ++s) answer(s, false);
  }));
  answer(0x200, true);
  std::string seen;
  EXPECT_FALSE(mit->GetThrInfo(me, seen));

  // Another thread's text is its own, also while this thread's entry waits
  // for reuse.
  std::thread t([&] {
    mit->InsertThrIDandInfo("DeliverResponse, SRC:0x9");
    // The main thread has erased its text, so its waiting entry must not be counted here.
    EXPECT_EQ(1u, mit->GetAll().size());
    mit->EraseThrIDandInfo();
  });
  t.join();
  EXPECT_TRUE(mit->GetAll().empty());
}

}  // namespace
