// The object lock of command 2621802: the mutex-operation manager holds an
// object per operation code for one holder, and only that holder releases
// it; the handler checks its caller first.
#include <gtest/gtest.h>

#include "CmdMSG.h"
#include "FiberCmdHandlers.h"
#include "UtilTestLog.h"
#include "VUDOMutexOperMgr.h"
#include "ZetoTask.h"
#include "qcommon.h"
#include "qinventoryne.h"

namespace {

using VUDO_util::TEMutexOperMgr;
using VUDO_util::TEOperObject;

TEST(FiberLockObj, HoldsPerObjectAndHolder) {
  TEMutexOperMgr& m = *TEMutexOperMgr::Instance();
  struct Step {
    const char* what;
    bool lock;
    unsigned long op;
    uint64_t obj, holder;
    unsigned long rc;
  };
  for (const Step& s : std::vector<Step>{
           {"first hold", true, 7, 1, 100, 0},
           {"the same holder again", true, 7, 1, 100, 0},
           {"another holder", true, 7, 1, 200, VUDO_util::VUDO_ERR_OBJ_IN_OPERATION},
           {"another object", true, 7, 2, 200, 0},
           {"another operation code", true, 8, 1, 200, 0},
           {"another holder cannot release", false, 7, 1, 200, VUDO_util::VUDO_ERR_OBJ_IN_OPERATION},
           {"the holder releases", false, 7, 1, 100, 0},
           {"releasing what nobody holds", false, 7, 1, 100, 0},
           {"now free for the other", true, 7, 1, 200, 0},
       }) {
    const unsigned long rc =
        s.lock ? m.Lock(s.op, TEOperObject(s.obj), s.holder) : m.Unlock(s.op, TEOperObject(s.obj), s.holder);
    EXPECT_EQ(s.rc, rc) << s.what;
  }
  EXPECT_TRUE(m.IsLocked(7, TEOperObject(1)));
  for (auto [op, obj, holder] :
       std::vector<std::tuple<unsigned long, uint64_t, uint64_t>>{{7, 1, 200}, {7, 2, 200}, {8, 1, 200}})
    EXPECT_EQ(0u, m.Unlock(op, TEOperObject(obj), holder));
  EXPECT_FALSE(m.IsLocked(7, TEOperObject(1)));
}

// Outside a served message there is no caller: refused, nothing held.
// (The served path is in the transport test and the inventory process's.)
TEST(FiberLockObj, HandlerRefusesWithoutAReadableToken) {
  for (int lockType : {1, 0}) {
    qinventoryne::QAsnLockObjReq req;
    req.objID = 4242;
    req.lockType = lockType;
    qinventoryne::QAsnLockObjRsp rsp;
    OnLockObj(&req, &rsp, nullptr);
    EXPECT_EQ(4242, rsp.objID.Value());
    EXPECT_EQ(0x42005079, rsp.result->result.Value()) << lockType;
    EXPECT_FALSE(TEMutexOperMgr::Instance()->IsLocked(0x28016a, TEOperObject(4242)));
  }
}

// The handler serving a message: a message of this process is a server
// process's, whose locks are held apart from every user's; a token that does
// not verify is nobody, refused.
TEST(FiberLockObj, HandlerHoldsForItsCallerOnly) {
  struct Served : ZetoGnlTask {
    explicit Served(const std::string& token) : ZetoGnlTask(nullptr, "lockobj-test"), msg(ZetoMakeCmdMsg(nullptr, 0)) {
      msg->m_ulCmdCode = 0x28016a;
      if (!token.empty()) ZetoMsgSetToken(msg, token);
      SetCurrMsg(msg);
    }
    ~Served() override {
      SetCurrMsg(nullptr);
      delete msg;
    }
    CmdMSG* msg;
  };
  auto run = [](const std::string& token, int lockType) {
    Served task(token);
    qinventoryne::QAsnLockObjReq req;
    req.objID = 4343;
    req.lockType = lockType;
    qinventoryne::QAsnLockObjRsp rsp;
    OnLockObj(&req, &rsp, &task);
    return rsp.result->result.Value();
  };
  EXPECT_EQ(0x42005079, run("not-a-token", 1));
  EXPECT_FALSE(TEMutexOperMgr::Instance()->IsLocked(0x28016a, TEOperObject(4343)));
  EXPECT_EQ(0, run("", 1));
  EXPECT_TRUE(TEMutexOperMgr::Instance()->IsLocked(0x28016a, TEOperObject(4343)));
  // Held by the server processes: no user id holds it.
  for (uint64_t user : {0ull, 1ull, 0xFFFFFFFFull})
    EXPECT_EQ(VUDO_util::VUDO_ERR_OBJ_IN_OPERATION,
              TEMutexOperMgr::Instance()->Unlock(0x28016a, TEOperObject(4343), user))
        << user;
  EXPECT_EQ(0x42005079, run("not-a-token", 0));
  EXPECT_TRUE(TEMutexOperMgr::Instance()->IsLocked(0x28016a, TEOperObject(4343)));
  EXPECT_EQ(0, run("", 0));
  EXPECT_FALSE(TEMutexOperMgr::Instance()->IsLocked(0x28016a, TEOperObject(4343)));
}

}  // namespace
