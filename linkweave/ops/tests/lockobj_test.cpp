// The object lock of command 2621802: the mutex-operation manager holds an
// object per operation code for one holder, and only that holder releases
// it; the handler checks its caller first.
#include <gtest/gtest.h>

#include "CmdMSG.h"
#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberLockObj.h"
#include "UtilTestLog.h"
#include "VUDOMutexOperMgr.h"
#include "ZetoTask.h"
#include "qcommon.h"
#include "qinventoryne.h"

namespace {

using VUDO_util::TEMutexOperMgr;
using VUDO_util::TEOperObject;

// A message the handler serves, sent with the token ("": by this process).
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

// The result of a lock (1) or unlock (0) of the object served with the token.
long long Request(const std::string& token, long long obj, int lockType) {
  Served task(token);
  qinventoryne::QAsnLockObjReq req;
  req.objID = obj;
  req.lockType = lockType;
  qinventoryne::QAsnLockObjRsp rsp;
  HandleLockObjReq(&req, &rsp, &task);
  return rsp.result->result.Value();
}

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
    HandleLockObjReq(&req, &rsp, nullptr);
    EXPECT_EQ(4242, rsp.objID.Value());
    EXPECT_EQ(0x42005079, rsp.result->result.Value()) << lockType;
    EXPECT_FALSE(TEMutexOperMgr::Instance()->IsLocked(0x28016a, TEOperObject(4242)));
  }
}

// The handler serving a message: a message of this process is a server
// process's, whose locks are held apart from every user's and which
// releases any lock; a token that does not verify is nobody, refused.
TEST(FiberLockObj, HandlerHoldsForItsCallerOnly) {
  auto run = [](const std::string& token, int lockType) { return Request(token, 4343, lockType); };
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
  // A user's lock: nobody does not release it, a server process does.
  ASSERT_EQ(0u, TEMutexOperMgr::Instance()->Lock(0x28016a, TEOperObject(4343), 77));
  EXPECT_EQ(0x42005079, run("not-a-token", 0));
  EXPECT_TRUE(TEMutexOperMgr::Instance()->IsLocked(0x28016a, TEOperObject(4343)));
  EXPECT_EQ(0, run("", 0));
  EXPECT_FALSE(TEMutexOperMgr::Instance()->IsLocked(0x28016a, TEOperObject(4343)));
}

// The objects held through the command are bounded: past kLockObjMaxHeld a
// new object is refused as held and nothing is added; an object already held
// is still answered; an unlock frees a place for another.
TEST(FiberLockObj, HeldObjectsAreBounded) {
  const long long first = 1000000;
  const size_t before = LockObjHeldCount();
  ASSERT_LT(before, kLockObjMaxHeld);
  for (size_t i = 0; before + i < kLockObjMaxHeld; ++i)
    ASSERT_EQ(0, Request("", first + static_cast<long long>(i), 1)) << i;
  EXPECT_EQ(kLockObjMaxHeld, LockObjHeldCount());
  const long long last = first + static_cast<long long>(kLockObjMaxHeld - before) - 1;
  const long long extra = last + 1;
  struct Step {
    const char* what;
    const char* token;
    long long obj;
    int lockType;
    long long rc;
    bool extraHeld;
    size_t free = 0;  // places free after the step
  };
  for (const Step& s : std::vector<Step>{
           {"a new object past the bound", "", extra, 1, VUDO_util::VUDO_ERR_OBJ_IN_OPERATION, false},
           {"again", "", extra, 1, VUDO_util::VUDO_ERR_OBJ_IN_OPERATION, false},
           {"an object already held", "", first, 1, 0, false},
           {"a token that does not verify", "not-a-token", first, 0, 0x42005079, false},
           {"still full", "", extra, 1, VUDO_util::VUDO_ERR_OBJ_IN_OPERATION, false},
           {"an unlock frees a place", "", first, 0, 0, false, 1},
           {"taken by the new object", "", extra, 1, 0, true},
           {"and full again", "", first, 1, VUDO_util::VUDO_ERR_OBJ_IN_OPERATION, true},
       }) {
    EXPECT_EQ(s.rc, Request(s.token, s.obj, s.lockType)) << s.what;
    EXPECT_EQ(s.extraHeld, TEMutexOperMgr::Instance()->IsLocked(0x28016a, TEOperObject(extra))) << s.what;
    EXPECT_EQ(kLockObjMaxHeld - s.free, LockObjHeldCount()) << s.what;
  }
  EXPECT_FALSE(TEMutexOperMgr::Instance()->IsLocked(0x28016a, TEOperObject(first)));
  // An object released past the command (the manager itself) frees its
  // place too.
  ASSERT_EQ(0u, TEMutexOperMgr::Instance()->Unlock(0x28016a, TEOperObject(last), lwcaller::kServerHolder));
  EXPECT_EQ(0, Request("", first, 1));
  for (long long obj = first; obj <= extra; ++obj) ASSERT_EQ(0, Request("", obj, 0)) << obj;
  EXPECT_EQ(before, LockObjHeldCount());
}

}  // namespace
