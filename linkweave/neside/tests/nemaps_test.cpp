// NE identities for the fibre scripts against the management-centre
// stand-in (sim/mc) and this process as the NE managers (process 178)
// over a private NATS server: NE names of the NEs marked by bit 26 of their
// physical id, the ONE of a board with its error answers. The id maps are
// tested against the IS service in nemapsids_test.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "FiberNeMaps.h"
#include "LinkweavePeers.h"
#include "NEP.h"
#include "NeManagerSuite.h"
#include "TNFiberAdapter.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "qcommon.h"
#include "qinventoryne.h"
#include "qsdhone.h"

namespace {

std::mutex g_mutex;
std::vector<std::vector<long>> g_nameAsks;
std::vector<std::string> g_oneAsks;

std::string Body(CmdMSG* m) { return std::string(reinterpret_cast<const char*>(m->Body()), m->BodyLen()); }

int NameManager(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  qinventoryne::QAsnGetNeNameReq q;
  AsnDecode(q, Body(req));
  qinventoryne::QAsnGetNeNameRsp rsp;
  std::vector<long> ids;
  for (const auto& id : q.neIDList) {
    ids.push_back(id.Value());
    qinventoryne::QAsnNeName* n = rsp.neNameList.Append();
    n->neID = id.Value();
    n->neName = "name-" + std::to_string(id.Value());
  }
  rsp.errInfo->result = 5;  // an error result: the names are still taken
  {
    std::lock_guard<std::mutex> l(g_mutex);
    g_nameAsks.push_back(ids);
  }
  AsnEncode(rsp, answer);
  return 0;
}

int OneManager(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  qsdhone::QAsnGetCPONEInfoReq q;
  AsnDecode(q, Body(req));
  const qcommon::QAsnCPIndex& i = *q.cpOneInfoList.At(0);
  {
    std::lock_guard<std::mutex> l(g_mutex);
    g_oneAsks.push_back(lwtest::CpOneAsked(i));
  }
  qsdhone::QAsnGetCPONEInfoRsp rsp;
  rsp.result->result = 0;
  if (i.neID.Value() == 0x300001) {
    lwtest::AnswerCpOne(rsp, i, 0x3E0001);
  } else if (i.neID.Value() == 0x300002) {
    rsp.result->errList.GetOrCreate()->Append()->errCode = 0x4F000077;  // an error answer with result 0
  } else if (i.neID.Value() == 0x300004) {
    rsp.result->errList.GetOrCreate();  // result 0 with an empty error list: a refusal too
  } else if (i.neID.Value() == 0 && i.slotID.Value() == 7) {
    lwtest::AnswerCpOne(rsp, i, 0x3E0010);  // asked of process 178 itself
  } else if (i.neID.Value() == 0x300005) {
    rsp.result->result = 7;  // an error result with errors listed: its ONE is still read
    rsp.result->errList.GetOrCreate()->Append()->errCode = 0x4F000078;
    lwtest::AnswerCpOne(rsp, i, 0x3E0005);
  }
  AsnEncode(rsp, answer);
  return 0;
}

class NeMaps : public lwtest::NeManagerSuite<> {
 protected:
  static void SetUpTestSuite() {
    StartSuite(FIBER_CP_ONE_PROC);
    ZetoTaskCreator::Instance()->RegisterRawCmd(FIBER_CMD_GET_NE_NAME, 8, nullptr, &NameManager);
    ZetoTaskCreator::Instance()->RegisterRawCmd(FIBER_CMD_GET_CP_ONE, 8, nullptr, &OneManager);
    ManageNes(178, {3145729L, 3145730L, 3145731L, 3145732L, 3145733L});
  }
};

TEST_F(NeMaps, NamesFromTheNeManagers) {
  // 0x300001 is marked by bit 26, 0x300002 is not, 0x300003 is missing.
  std::map<uint64_t, uint64_t> physical{{0x300001, 0x4000001}, {0x300002, 5}};
  std::map<uint64_t, std::string> byId{{7, "kept"}};
  ASSERT_EQ(0u, GetNaNeID2NameMap(physical, byId));
  EXPECT_EQ((std::map<uint64_t, std::string>{{7, "kept"}, {0x300001, "name-3145729"}}), byId);
  EXPECT_EQ(0u, physical.at(0x300003));  // entered with physical id 0
  std::map<std::string, uint64_t> byName;
  ASSERT_EQ(0u, GetNaNeName2IDMap(physical, byName));
  EXPECT_EQ((std::map<std::string, uint64_t>{{"name-3145729", 0x300001}}), byName);
  {
    std::lock_guard<std::mutex> l(g_mutex);
    EXPECT_EQ((std::vector<std::vector<long>>{{0x300001}, {0x300001}}), g_nameAsks);
    g_nameAsks.clear();
  }
  // No NE marked: nothing asked, 0.
  std::map<uint64_t, uint64_t> none{{0x300001, 1}, {0x300002, 2}, {0x300003, 3}};
  ASSERT_EQ(0u, GetNaNeID2NameMap(none, byId));
  std::lock_guard<std::mutex> l(g_mutex);
  EXPECT_TRUE(g_nameAsks.empty());
}

TEST_F(NeMaps, OneOfABoard) {
  uint64_t one = 0;
  ASSERT_EQ(0u, NeDBaccess::QiGetCPOneInfo(0x300001, -1, 5, one));
  EXPECT_EQ(0x3E0001u, one);
  // Shelf 2, slot 3 asked as the combined slot.
  EXPECT_EQ(0x3E0001u, GetONEIDByShelfSlot(0x300001, 2, 3));
  // An answer with result 0 listing an error fails; no ONE id.
  one = 0;
  EXPECT_EQ(0x4F000077u, NeDBaccess::QiGetCPOneInfo(0x300002, -1, 1, one));
  EXPECT_EQ(0u, one);
  EXPECT_EQ(0u, GetONEIDByShelfSlot(0x300002, -1, 1));
  // An answer without a ONE: 0 and nothing written.
  one = 9;
  EXPECT_EQ(0u, NeDBaccess::QiGetCPOneInfo(0x300003, -1, 1, one));
  EXPECT_EQ(9u, one);
  // No manager: the failed process look-up's own code.
  CProcID nowhere;
  const int lookup = NEP::GetEMProcAddr(nowhere, 0x300009, 178);
  EXPECT_NE(0, lookup);
  EXPECT_EQ(static_cast<unsigned long>(lookup), NeDBaccess::QiGetCPOneInfo(0x300009, -1, 1, one));
  // Result 0 with an empty error list is refused; an error result is read.
  one = 9;
  EXPECT_EQ(static_cast<unsigned long>(FIBER_ERR_BOARD_NOT_FOUND), NeDBaccess::QiGetCPOneInfo(0x300004, -1, 1, one));
  EXPECT_EQ(9u, one);
  EXPECT_EQ(0u, NeDBaccess::QiGetCPOneInfo(0x300005, -1, 1, one));
  EXPECT_EQ(0x3E0005u, one);
  // NE 0 has no manager to look up: process 178 itself is asked and answers.
  one = 9;
  EXPECT_EQ(0u, NeDBaccess::QiGetCPOneInfo(0, -1, 7, one));
  EXPECT_EQ(0x3E0010u, one);
  std::lock_guard<std::mutex> l(g_mutex);
  ASSERT_EQ(8u, g_oneAsks.size());
  EXPECT_EQ("0:-:7", g_oneAsks[7]);
  EXPECT_EQ("3145729:-:5", g_oneAsks[0]);  // no shelf for -1
  EXPECT_EQ("3145729:2:" + std::to_string((2UL << 16) | 3), g_oneAsks[1]);
}

}  // namespace
