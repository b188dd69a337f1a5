// The shelves of optical NEs: this process answers as the NE management
// service (process 178) with the boards of its ONEs; one shelf entry per
// board with the board's shelf number, an unknown ONE with none, a board
// without shelf as -1; an answer with result 0 and an error list is a
// failure, reported as one, and any other answer is read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "AsnCodec.h"
#include "AsnFiberNeSide.h"
#include "CmdMSG.h"
#include "FiberCmdHandlers.h"
#include "FiberOneInfo.h"
#include "ThisProcess.h"
#include "UtilMibIds.h"
#include "UtilMibTrail.h"
#include "UtilTestLog.h"
#include "ZetoAppMgr.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qinvinventoryone.h"

namespace {

std::mutex g_mutex;
// How the next answer is made.
enum class NextAnswer {
  kBoards,            // result 0, the boards
  kZeroWithError,     // result 0 with one error, no boards
  kZeroWithNoErrors,  // result 0 with an empty error list, no boards
  kErrorWithBoards,   // an error result with one error, and the boards
};
NextAnswer g_next = NextAnswer::kBoards;
std::vector<std::string> g_asked;

// ONE 5: three shelves of four boards each (shelf numbers 1..3); ONE 6: one
// board without shelf on sub-slot 2.
int OneService(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  qinvinventoryone::QAsnGetONEAttribReq q;
  AsnDecode(q, std::string(reinterpret_cast<const char*>(req->Body()), req->BodyLen()));
  qinvinventoryone::QAsnGetONEAttribRsp rsp;
  rsp.result->result = 0;
  std::lock_guard<std::mutex> l(g_mutex);
  g_asked.push_back(
      std::to_string(q.oneList.Count()) +
      (q.attrTemplate.get() != nullptr && q.attrTemplate.get()->neCPList.get() != nullptr ? " boards" : " plain"));
  const NextAnswer next = g_next;
  g_next = NextAnswer::kBoards;
  if (next == NextAnswer::kZeroWithError || next == NextAnswer::kZeroWithNoErrors) {
    rsp.result->errList.GetOrCreate();
    if (next == NextAnswer::kZeroWithError) rsp.result->errList.get()->Append()->errCode = 0x4F000077;
    AsnEncode(rsp, answer);
    return 0;
  }
  if (next == NextAnswer::kErrorWithBoards) {
    rsp.result->result = 0x4F000078;
    rsp.result->errList.GetOrCreate()->Append()->errCode = 0x4F000079;
  }
  for (const auto& id : q.oneList) {
    const long long one = id.Value();
    if (one != 5 && one != 6 && one != static_cast<long long>(ns_utilmib::IDLE_ONE_ID)) continue;
    qinvinventoryone::QAsnONEInfo* info = rsp.oneAttribList.Append();
    info->oneID = one;
    auto* shelves = info->neCPList.GetOrCreate();
    if (one == 5) {
      for (int s = 1; s <= 3; ++s) {
        qinvinventoryone::QAsnONEShelfInfo* shelf = shelves->Append();
        shelf->neID = 0x300100 + s;
        for (int slot = 1; slot <= 4; ++slot) {
          qinvinventoryone::QAsnCPSlotInfo* cp = shelf->circuitPackList.Append();
          cp->shelfID.GetOrCreate()->Set(s);
          cp->slotID = slot;
        }
      }
    } else {
      qinvinventoryone::QAsnONEShelfInfo* shelf = shelves->Append();
      shelf->neID = 0x300200;
      qinvinventoryone::QAsnCPSlotInfo* cp = shelf->circuitPackList.Append();
      cp->slotID = 7;
      cp->subSlotID.GetOrCreate()->Set(2);
    }
  }
  AsnEncode(rsp, answer);
  return 0;
}

class OneInfo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("TOLVA_TRANSPORT", "local", 1);
    ASSERT_TRUE(lwtest::JoinAsProcess(FIBER_ONE_INFO_PROC));
    ZetoTaskCreator::Instance()->RegisterRawCmd(FIBER_CMD_GET_ONE_ATTRIB, 8, nullptr, &OneService);
  }
};

TEST_F(OneInfo, ShelvesOfOnes) {
  asnfiber::AsnGetOneInfoListReq req;
  req.usrId = 1;
  for (long id : {6, 5, 9}) *req.oneIDList.Append() = id;
  asnfiber::AsnGetOneInfoListRsp rsp;
  OnGetOneInfoList(&req, &rsp, nullptr);
  ASSERT_NE(nullptr, rsp.result->result.get());
  EXPECT_EQ(0, static_cast<long long>(*rsp.result->result.get()));
  ASSERT_EQ(3u, rsp.oneAndShelfInfoList.Count());
  std::vector<std::string> got;
  for (const asnfiber::AsnONEAndShelfInfo& one : rsp.oneAndShelfInfoList) {
    std::string s = std::to_string(one.oneID.Value()) + "/" + std::to_string(one.emsID.Value()) + ":";
    if (one.shelfInfoList.get() != nullptr)
      for (const asnfiber::AsnONEShelfInfo& sh : *one.shelfInfoList.get()) s += std::to_string(sh.shelfNEID.Value());
    got.push_back(s);
  }
  // In request order; ONE 5 one entry per board (12); ONE 9 unknown.
  EXPECT_EQ((std::vector<std::string>{"6/0:-1", "5/0:111122223333", "9/0:"}), got);

  std::vector<FiberOneBoardIndex> boards;
  ASSERT_EQ(0u, GetTNCPIndexLst({6}, boards));
  ASSERT_EQ(1u, boards.size());
  EXPECT_EQ(0x300200u, boards[0].neID);
  EXPECT_EQ(-1, boards[0].shelf);
  EXPECT_EQ(2, boards[0].subSlot);
  EXPECT_EQ(ns_utilmib::GetBigSlotByShelfSlot(-1, 7), boards[0].bigSlot);
  {
    std::lock_guard<std::mutex> l(g_mutex);
    EXPECT_EQ("3 boards", g_asked.front());
    g_next = NextAnswer::kZeroWithError;
  }
  // An answer listing an error is a failure, never an empty success.
  asnfiber::AsnGetOneInfoListRsp failed;
  OnGetOneInfoList(&req, &failed, nullptr);
  EXPECT_EQ(0x4F000077, static_cast<long long>(*failed.result->result.get()));
  EXPECT_EQ(0u, failed.oneAndShelfInfoList.Count());
}

// The board keys of one ONE: every shelf's, or one shelf's; appended; the
// idle ONE's boards too; a failing answer is its code.
TEST_F(OneInfo, BoardKeysOfOneOne) {
  std::list<ns_utilmib::TNOneCPKey> keys(1);
  ASSERT_EQ(0u, TNInvtDataLayerMgr::GetOneCPKeyList(5, 0, keys));
  EXPECT_EQ(13u, keys.size());
  std::list<ns_utilmib::TNOneCPKey> shelf2;
  ASSERT_EQ(0u, TNInvtDataLayerMgr::GetOneCPKeyList(5, 0x300102, shelf2));
  ASSERT_EQ(4u, shelf2.size());
  unsigned long slot = 0;
  for (const ns_utilmib::TNOneCPKey& k : shelf2) {
    EXPECT_EQ(5u, k.m_ulOneID);
    EXPECT_EQ(0x300102u, k.m_ulNeID);
    EXPECT_EQ(2, k.m_iShelfID);
    EXPECT_EQ(ns_utilmib::GetBigSlotByShelfSlot(2, ++slot), k.m_ulBigSlotID);
    EXPECT_EQ(-1, k.m_iSubSlotID);
  }
  std::list<ns_utilmib::TNOneCPKey> idle;
  ASSERT_EQ(0u, TNInvtDataLayerMgr::GetOneCPKeyList(ns_utilmib::IDLE_ONE_ID, 0, idle));
  ASSERT_EQ(1u, idle.size());
  EXPECT_EQ(2, idle.front().m_iSubSlotID);
  std::list<ns_utilmib::TNOneCPKey> none;
  EXPECT_EQ(0u, TNInvtDataLayerMgr::GetOneCPKeyList(9, 0, none));
  EXPECT_TRUE(none.empty());
  {
    std::lock_guard<std::mutex> l(g_mutex);
    g_next = NextAnswer::kZeroWithError;
  }
  EXPECT_EQ(0x4F000077u, TNInvtDataLayerMgr::GetOneCPKeyList(5, 0, none));
  EXPECT_TRUE(none.empty());
}

// Which answers fail: result 0 with an error list, also an empty one (the
// code then 0x42008125); an error result is read with its boards.
TEST_F(OneInfo, FailedAnswers) {
  struct Case {
    const char* name;
    NextAnswer answer;
    uint32_t code;
    size_t boards;
  };
  const Case cases[] = {
      {"result 0 with an error", NextAnswer::kZeroWithError, 0x4F000077u, 0},
      {"result 0 with an empty error list", NextAnswer::kZeroWithNoErrors, FIBER_ONE_QUERY_FAILED, 0},
      {"an error result with its errors", NextAnswer::kErrorWithBoards, 0u, 1},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> l(g_mutex);
      g_next = c.answer;
    }
    std::vector<FiberOneBoardIndex> boards;
    EXPECT_EQ(c.code, GetTNCPIndexLst({6}, boards)) << c.name;
    EXPECT_EQ(c.boards, boards.size()) << c.name;
  }
}

}  // namespace
