// NE owners through the NE proxy, answered by the management-centre stand-in
// (sim/mc) over a private NATS server: transmission NEs and the owning
// process; ONEs of end FDNs.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FiberErrors.h"
#include "FiberLookups.h"
#include "LinkweavePeers.h"
#include "NEP.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"

namespace {

TEST(FiberOwners, TransmissionNesAndOwningProcesses) {
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats(dir.Path());
  ASSERT_TRUE(nats.Start());
  const std::string conf = nats.WriteDeployFile();
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));
  // The ids are decimal here and hexadecimal in the checks: 3145729 is 0x300001 and 3145731 is
  // 0x300003.
  tolva_test::WriteFile(dir.File("tables.json"), R"({
    "devices": [{"devId": 3145729, "neType": 7, "managers": [{"procId": 4025, "handle": 1}]},
                {"devId": 3145730, "neType": 7, "managers": [{"procId": 189, "handle": 2}]},
                {"devId": 3145731, "neType": 8, "managers": [{"procId": 2010, "handle": 3}]}]})");
  tolva_test::ChildProcess mc;
  ASSERT_TRUE(lwtest::StartSimMc(mc, dir, conf, 10000)) << tolva_test::ReadFile(dir.File("mc.out"));
  ASSERT_TRUE(InitProcessEnv(9481, nullptr, false, 0, nullptr, true));

  // 0x300003 has a row, with neType 8 instead of 7, and still gives false, so having an entry is
  // not enough to count as a transmission NE. 0x300009, 0 and 5 have no row.
  for (auto [ne, trans] : std::vector<std::pair<unsigned long, bool>>{
           {0x300001, true}, {0x300002, true}, {0x300003, false}, {0x300009, false}, {0, false}, {5, false}})
    EXPECT_EQ(trans, IsTransNe(ne)) << ne;

  CProcID proc;
  ASSERT_EQ(0, GetProcIDbyNEID(0x300003, proc));
  EXPECT_EQ(2010, proc.GetProcType());
  EXPECT_EQ(3, proc.GetHandle());
  // Starts at 7, a procId no row uses, so a failed lookup that wrote a process type would show.
  CProcID untouched(7, 7);
  EXPECT_NE(0, GetProcIDbyNEID(0x300009, untouched));
  EXPECT_EQ(7, untouched.GetProcType());

  mc.Signal(SIGTERM);
  mc.Wait(10000);
  ZetoAppMgr::Destroy();
}

TEST(FiberOwners, OneOfAnEndFdn) {
  // Each pair is the ONE, then its NE. 3145986 is 0x300102, so the second pair gives 0x3E0002.
  // With 0x300999 as the last argument the same FDN gives 0: a matching FDN alone does not select
  // a pair.
  const std::list<std::pair<unsigned long, unsigned long>> pairs{{0x3E0001, 0x300101}, {0x3E0002, 0x300102}};
  EXPECT_EQ(0x3E0002ul, FindOneByNeFdn("NE=3145986,P=1", pairs, 0x300102));
  EXPECT_EQ(0ul, FindOneByNeFdn("NE=3145986,S=5,P=1", pairs, 0x300102));  // names a board
  EXPECT_EQ(0ul, FindOneByNeFdn("NE=3145986,P=1", pairs, 0x300999));
  EXPECT_EQ(0ul, FindOneByNeFdn("", pairs, 0x300102));
}

}  // namespace
