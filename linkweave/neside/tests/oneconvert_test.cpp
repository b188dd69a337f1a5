// The ONE of each end of a fibre-info message converted into a fibre record:
// a ONE id in the message is kept; otherwise the end's board is asked of the
// NE's manager (this process as process 178 over a private NATS server,
// named owner by the management-centre stand-in), and a failed ask leaves 0.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "FiberConvert.h"
#include "FiberNeMaps.h"
#include "LinkweavePeers.h"
#include "NeManagerSuite.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "qcommon.h"
#include "qinventoryfiber.h"
#include "qsdhone.h"

namespace {

std::mutex g_mutex;
std::vector<std::string> g_asks;

// The ONE manager: NE 0x300001 answers ONE 0x3E0007, 0x300002 an error.
int OneManager(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  qsdhone::QAsnGetCPONEInfoReq q;
  AsnDecode(q, std::string(reinterpret_cast<const char*>(req->Body()), req->BodyLen()));
  const qcommon::QAsnCPIndex& i = *q.cpOneInfoList.At(0);
  {
    std::lock_guard<std::mutex> l(g_mutex);
    g_asks.push_back(lwtest::CpOneAsked(i));
  }
  qsdhone::QAsnGetCPONEInfoRsp rsp;
  rsp.result->result = 0;
  if (i.neID.Value() == 0x300001) {
    lwtest::AnswerCpOne(rsp, i, 0x3E0007);
  } else {
    rsp.result->errList.GetOrCreate()->Append()->errCode = 0x4F000077;
  }
  AsnEncode(rsp, answer);
  return 0;
}

class OneConvert : public lwtest::NeManagerSuite<> {
 protected:
  static void SetUpTestSuite() {
    StartSuite(FIBER_CP_ONE_PROC);
    ZetoTaskCreator::Instance()->RegisterRawCmd(FIBER_CMD_GET_CP_ONE, 8, nullptr, &OneManager);
    ManageNes(178, {3145729L, 3145730L});
  }
};

void End(qcommon::QAsnPortIndex& p, long one, long ne, long shelf, long slot) {
  p.oneID = one;
  p.neID = ne;
  if (shelf >= 0) p.shelfID.GetOrCreate()->Set(shelf);
  p.slotID = slot;
  p.portID = 1;
}

TEST_F(OneConvert, OneOfEachEnd) {
  struct Case {
    long srcOne, srcNe, srcShelf, snkOne, snkNe;
    long wantSrc, wantSnk;
    std::vector<std::string> asks;
  } cases[] = {
      // Both ends asked: the source's board has ONE 0x3E0007, the sink's
      // manager answers an error (ONE 0).
      {0, 0x300001, 2, 0, 0x300002, 0x3E0007, 0, {"3145729:2:5", "3145730:-:5"}},
      // A ONE id in the message is kept without asking.
      {0x3E0003, 0x300001, -1, 0x3E0004, 0x300002, 0x3E0003, 0x3E0004, {}},
      // An NE id in the ONE field is no ONE: asked.
      {0x300009, 0x300001, -1, 0x3E0004, 0x300002, 0x3E0007, 0x3E0004, {"3145729:-:5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.srcOne);
    {
      std::lock_guard<std::mutex> l(g_mutex);
      g_asks.clear();
    }
    qinventoryfiber::QAsnFiberInfo msg;
    msg.type = 310;
    msg.direction = 1;
    End(*msg.srcPort, c.srcOne, c.srcNe, c.srcShelf, 5);
    End(*msg.snkPort, c.snkOne, c.snkNe, -1, 5);
    ns_utilmib::TELinkweave f;
    QAsnFiber2FiberData(msg, f);
    EXPECT_EQ(c.wantSrc, f.m_llSrcOneID);
    EXPECT_EQ(c.wantSnk, f.m_llSnkOneID);
    std::lock_guard<std::mutex> l(g_mutex);
    EXPECT_EQ(c.asks, g_asks);
  }
}

}  // namespace
