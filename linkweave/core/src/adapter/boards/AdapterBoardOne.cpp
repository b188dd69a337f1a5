// The ONE that holds a board, asked from the board's NE manager.
#include "FiberBoardOne.h"

#include "CAsnCmd.h"
#include "DaoTrace.h"
#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "TNFiberAdapter.h"
#include "NEPTranspCmd.h"
#include "UtilMibIds.h"
#include "qcommon.h"
#include "qsdhone.h"

unsigned long NeDBaccess::QiGetCPOneInfo(uint64_t neID, int shelf, uint64_t slot, uint64_t& oneID) {
  qsdhone::QAsnGetCPONEInfoReq req;
  req.userID = 0;
  qcommon::QAsnCPIndex* index = req.cpOneInfoList.Append();
  index->oneID = 0;
  index->neID = static_cast<long>(neID);
  if (shelf >= 0) index->shelfID.GetOrCreate()->Set(shelf);
  index->slotID = static_cast<long>(slot);
  NEP::CAsnTranspPhyCmd cmd(FIBER_CMD_GET_CP_ONE, req, neID, FIBER_CP_ONE_PROC, 60);
  // A failed send shows as the first receive's error.
  cmd.Send(nullptr);
  FiberTrace(1, "QAsnGetCPONEInfoReq: NE=%d, FR=%d, S=%d", static_cast<int>(neID), shelf, static_cast<int>(slot));
  ZetoErrorCode err = 0;
  qsdhone::QAsnGetCPONEInfoRsp rsp;
  while (cmd.Receive(err, &rsp)) {
    if (err != 0) {
      FiberTrace(1, "NeDBaccess::QiGetCPOneInfo call asncmd.Send() failed! %d", static_cast<int>(err));
      return static_cast<unsigned long>(err);
    }
    const qcommon::QAsnErrInfoReturn& r = *rsp.result;
    // An answer with result 0 that carries an error list, also an empty one,
    // is the NE manager's refusal; any other answer is read, whatever its
    // result. The refusal is returned as its first error's code so that the
    // caller does not take it for a board without a ONE.
    if (r.result.Value() == 0 && r.errList.get() != nullptr) {
      FiberTrace(1, "NeDBaccess::QiGetCPOneInfo asn return failed! %d", static_cast<int>(r.result.Value()));
      long code = r.errList.get()->Count() > 0 ? r.errList.get()->At(0)->errCode.Value() : 0;
      if (code == 0) code = FIBER_ERR_BOARD_NOT_FOUND;
      return static_cast<unsigned long>(code);
    }
    if (rsp.cpOneInfoList.Count() > 0) {
      const qcommon::QAsnCPIndex& first = *rsp.cpOneInfoList.At(0);
      oneID = static_cast<uint64_t>(first.oneID.Value());
      FiberTrace(1, "get cp one info. ne:%d, cp:%d, one:%d", static_cast<int>(first.neID.Value()),
                 static_cast<int>(first.slotID.Value()), static_cast<int>(oneID));
    } else {
      FiberTrace(1, "get cp one info.failed.");
    }
    rsp = qsdhone::QAsnGetCPONEInfoRsp();
  }
  return 0;
}

uint64_t GetONEIDByShelfSlot(uint64_t neID, int shelf, uint64_t slot) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "GetONEIDByShelfSlot");
  try {
    uint64_t one = 0;
    NeDBaccess::QiGetCPOneInfo(neID, shelf, ns_utilmib::GetBigSlotByShelfSlot(shelf, static_cast<unsigned long>(slot)), one);
    return one;
  } catch (...) {
    return 0;
  }
}
