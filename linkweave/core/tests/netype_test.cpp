// The NE type from the NE's manager: the management-centre stand-in
// (sim/mc) names this process as the manager of one NE, and this
// process answers command 0x280012 itself over a private NATS server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "FiberDBAccess.h"
#include "LinkweavePeers.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ThisProcess.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "qcommon.h"
#include "qinventoryne.h"

namespace {

constexpr uint32_t kProc = 9483;
constexpr unsigned long kNeKnown = 0x300001, kNeUnknown = 0x300002, kNeFailing = 0x300003;
std::atomic<int> g_requests{0};

AsnType* NewReq() { return new qinventoryne::QAsnGetNEInfoReq(); }
AsnType* NewRsp() { return new qinventoryne::QAsnGetNEInfoRsp(); }

// The NE manager's side: type 7 for the known NE, an error answer for the
// failing one, no NE for any other.
void OnGetNEInfo(AsnType* reqType, AsnType* rspType, ZetoGnlTask*) {
  ++g_requests;
  auto* req = static_cast<qinventoryne::QAsnGetNEInfoReq*>(reqType);
  auto* rsp = static_cast<qinventoryne::QAsnGetNEInfoRsp*>(rspType);
  const int ne = req->neList.IsEmpty() ? 0 : static_cast<int>(*static_cast<AsnTinyInt*>(req->neList.FirstNode()->data));
  const bool askedType = req->attrTemplate.get() != nullptr && req->attrTemplate.get()->neType.get() != nullptr;
  if (ne == static_cast<int>(kNeFailing)) {
    rsp->result->result = 0x42005079;
    return;
  }
  if (ne != static_cast<int>(kNeKnown) || !askedType) return;
  qinventoryne::QAsnNEInfo* info = rsp->neInfoList.Append();
  info->neID = ne;
  info->neType = 7;
}

TEST(FiberNeType, TheNeManagerAnswersTheType) {
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats(dir.Path());
  ASSERT_TRUE(nats.Start());
  const std::string conf = nats.WriteDeployFile();
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));
  ASSERT_TRUE(lwtest::JoinAsProcess(kProc));
  ASSERT_EQ(0, lwtest::ServeCommand(8, 0x280012, &NewReq, &NewRsp, &OnGetNEInfo));

  const std::string manager = "[" + lwtest::ThisManager(kProc) + "]";
  tolva_test::WriteFile(dir.File("tables.json"), R"({"devices": [)"
                                                 R"({"devId": 3145729, "neType": 7, "managers": )" +
                                                     manager +
                                                     R"(},)"
                                                     R"({"devId": 3145730, "neType": 8, "managers": )" +
                                                     manager +
                                                     R"(},)"
                                                     R"({"devId": 3145731, "neType": 9, "managers": )" +
                                                     manager + "}]}");
  tolva_test::ChildProcess mc;
  ASSERT_TRUE(lwtest::StartSimMc(mc, dir, conf, 10000)) << tolva_test::ReadFile(dir.File("mc.out"));

  int type = -1;
  GetNeTypeByID(kNeKnown, type);
  EXPECT_EQ(7, type);
  // An NE the manager does not know, a manager's error, an NE without an
  // owner: the type stays as preset.
  for (unsigned long ne : {kNeUnknown, kNeFailing, 0x300009ul}) {
    type = -1;
    GetNeTypeByID(ne, type);
    EXPECT_EQ(-1, type) << ne;
  }
  EXPECT_EQ(3, g_requests.load());

  mc.Signal(SIGTERM);
  mc.Wait(10000);
  ZetoTaskCreator::Instance()->UnregisterCmd(0x280012);
  ZetoAppMgr::Destroy();
}

}  // namespace
