#include "FiberToNEMGR.h"

#include "CAsnCmd.h"
#include "FiberConvert.h"
#include "FiberCreate.h"
#include "FiberDebug.h"
#include "FiberNbiCreate.h"
#include "VUDOTrace.h"
#include "qinventoryfiber.h"

namespace {

// The traces of one kind of post.
struct PostTexts {
  const char* sendFailed;
  const char* answerError;
};

int Post(unsigned long code, const PostTexts& texts, const std::list<ns_utilmib::TELinkweave>& fibers) {
  qinventoryfiber::QAsnCreateFiberPostReq req;
  req.userID = 0;
  req.needRsp = 0;
  std::list<ns_utilmib::TELinkweave> copy = fibers;
  Linkweave2QAsnFiberLst(copy, req.fiberInfoList);
  CAsnPhyCmd cmd(code, req, CProcID(FIBER_NEMGR_PROC, 0), FIBER_NEMGR_POST_TIMEOUT);
  ZetoErrorCode err = ZETO_SUCCESS;
  // A send that fails is reported by the first receive, as any transport error.
  cmd.Send(nullptr);
  int rc = 0;
  qinventoryfiber::QAsnCreateFiberPostRsp rsp;
  while (cmd.Receive(err, rsp)) {
    rc = static_cast<int>(err);
    if (err != ZETO_SUCCESS) {
      FiberTrace(1, "%s", texts.sendFailed);
      continue;
    }
    if (static_cast<long long>(rsp.result->result) == 0 && rsp.result->errList) {
      FiberTrace(1, "%s", texts.answerError);
      VUDO_util::AsnTrace(&rsp, GetFiberDebugInterface());
      return 0;
    }
  }
  return rc;
}

}  // namespace

int FiberToNEMGR::CreateFiberPost(const std::list<ns_utilmib::TELinkweave>& fibers) {
  return Post(FIBER_CMD_CREATE_FIBER_POST,
              {"in FiberToNEMGR::CreateFiberPost call asncmd.Send() failed!",
               "in FiberToNEMGR::CreateFiberPost asn return error!"},
              fibers);
}

int FiberToNEMGR::DeleteFiberPost(const std::list<ns_utilmib::TELinkweave>& fibers) {
  return Post(FIBER_CMD_DELETE_FIBER_POST,
              {"in FiberToNEMGR::DeleteFiberPost call asncmd.Send() failed!",
               "in FiberToNEMGR::DeleteFiberPost asn return error!"},
              fibers);
}

unsigned int CreateFiberOnNeMgr(FiberCreateItem& item, const TNNEInfo& srcNe) {
  if (item.m_ucFlag == 0) return 0;
  if (!isVirtualNe(srcNe.m_ulNeID, srcNe.m_usNeType)) return 0;
  const int rc = FiberToNEMGR::CreateFiberPost({item.m_fiber});
  if (rc == 0) return 0;
  // The fibre was stored a moment ago: a failed hand-over takes it back out
  // of the NM, so the failure reported to the caller leaves nothing behind.
  DeleteFiber(item.m_fiber, true, 1, "");
  FiberTrace(1, "call CreateFiberPost failed error=%d", rc);
  return static_cast<unsigned int>(rc);
}
