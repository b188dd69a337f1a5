// The owner of an NE through TNWicketIF and the device-owner guard, against
// the management-centre stand-in (sim/mc) over a private NATS server.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ModuleMgr.h"
#include "SysConfReader.h"
#include "TNWicketIF.h"
#include "UtilTestLog.h"
#include "ZetoAppMgr.h"

using namespace ns_wicket;

TEST(WicketOwner, TheInterfaceAsksTheNEProxyForNEIdsOnly) {
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats(dir.Path());
  ASSERT_TRUE(nats.Start());
  // One deploy file serves both sides: this process loads it, and the child gets its path in
  // APP_CONF_FILE. That brings the two to the same NATS server.
  const std::string conf = nats.WriteDeployFile();
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));
  // Device 5 is known to the centre but is no NE id: the interface must not
  // ask for it.
  tolva_test::WriteFile(dir.File("tables.json"), R"({
    "devices": [{"devId": 3145729, "neType": 7, "managers": [{"procId": 2010, "handle": 3}]},
                {"devId": 5, "neType": 7, "managers": [{"procId": 2011, "handle": 1}]}]})");
  tolva_test::ChildProcess mc;
  ASSERT_TRUE(mc.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "mc", "simmc"},
                       {"APP_CONF_FILE=" + conf, "SIMMC_TABLES=" + dir.File("tables.json"),
                        "SIMMC_READY=" + dir.File("mc.ready"), "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                       dir.File("mc.out")));
  // Polls for at most 500 * 20 ms, about 10 seconds, and ends early once the centre has written
  // its ready file. If the file never appears, the assertion below prints the child's output.
  for (int i = 0; i < 500 && !tolva_test::FileExists(dir.File("mc.ready")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(tolva_test::FileExists(dir.File("mc.ready"))) << tolva_test::ReadFile(dir.File("mc.out"));
  ASSERT_TRUE(InitProcessEnv(9402, nullptr, false, 0, nullptr, true));

  ASSERT_NE(nullptr, ModuleMgr::Instance()->LoadModuleByName("wicket", 0));
  uint64_t version = kWicketIFVersion;
  auto* itf = dynamic_cast<TNWicketIF*>(ModuleMgr::Instance()->GetModuleInterface("wicket", "TNWicketIF", &version));
  ASSERT_NE(nullptr, itf);
  const CProcID owner = itf->GetDevOwner(3145729);
  EXPECT_EQ(2010, owner.GetProcType());
  EXPECT_EQ(3, owner.GetHandle());
  // The centre would answer 2011 and 1 for this device, so two zeros show that it was not asked.
  const CProcID none = itf->GetDevOwner(5);
  EXPECT_EQ(0, none.GetProcType());
  EXPECT_EQ(0, none.GetHandle());

  const size_t mark = utiltest::Mark();
  {
    // The tables hold 3145729 but not 99. The failure line therefore counts one id and names just
    // 99, and the guard takes its reference although part of its list failed.
    AsnLayerDevOwnerCacheGuard guard({3145729, 99});
    EXPECT_EQ(1, DevOwnerCacheRefCount());
  }
  // Checked after the block, when the guard's end has given the reference back and the count is 0
  // again.
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "wicket GetDevOwnerListByCache failed for qneidlit 1(99)"));
  EXPECT_EQ(0, DevOwnerCacheRefCount());
  mc.Kill();
}
