// Creating and deleting fibres on NEs: which NEs take part, the two batch
// commands (11534930, 11534931) and the text of a fibre's two ends.
#include "FiberOnNE.h"

#include <list>
#include <map>

#include "AsnFiberNeSide.h"
#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberInventAccessIF.h"
#include "FiberOneBoards.h"
#include "FiberOperLog.h"
#include "Fiber_TypeMapping.h"
#include "SatchelRight.h"
#include "TEOperErrorLogIF.h"
#include "TNFiberAdapter.h"
#include "FiberProgressIF.h"
#include "TNProgressIF.h"
#include "VUDOProgress.h"
#include "VUDOTrace.h"
#include "ZetoTask.h"
#include "asnglobal.h"

using ns_utilmib::TNCPPortIndex;

namespace {

constexpr unsigned int kAllFailed = 0x42008120;
constexpr unsigned int kSomeFailed = 0x42008121;
// The right check of the command and the caller check: 0, or the right
// check's code (0x42000042 when the task serves no request, 0x42005079 when
// refused; a refusal is in the operation log). The caller check refuses with
// the right check's code what that check lets pass: a client message without
// a token, a token that does not verify. The operation log names the user the
// request names when a server process sends it, else the token's user (a
// client cannot have another user named).
uint32_t CheckCaller(ZetoGnlTask* task, long requestUser, uint32_t& user, const char* who) {
  lwcaller::Caller caller;
  const uint32_t rc = lwcaller::CheckRight(task, &caller);
  user = lwcaller::LogUserOf(caller, requestUser);
  if (rc != 0) FiberTrace(1, "%s caller refused", who);
  return rc;
}

bool Flag(const std::map<unsigned long, bool>& flags, unsigned long ne) {
  auto it = flags.find(ne);
  return it != flags.end() && it->second;
}

struct FiberEndPair {
  int fakeID = 0;
  TNCPPortIndex src;
  TNCPPortIndex snk;
};

TNCPPortIndex EndIndex(long ne, long shelf, long slot, long port) {
  return TNCPPortIndex(0, static_cast<unsigned long>(ne), static_cast<int>(shelf), static_cast<unsigned long>(slot), -1,
                       static_cast<unsigned long>(port));
}

void EchoEnds(const FiberEndPair& p, bool withShelf, asnfiber::AsnNEFiber& e) {
  e.fakeID = p.fakeID;
  e.srcNe = static_cast<long>(p.src.m_ulNeID);
  e.srcShelf = withShelf ? p.src.m_iShelfID : 0;
  e.srcBid = static_cast<long>(p.src.m_ulSlotID);
  e.srcPid = static_cast<long>(p.src.m_ulPortID);
  e.dstNe = static_cast<long>(p.snk.m_ulNeID);
  e.dstShelf = withShelf ? p.snk.m_iShelfID : 0;
  e.dstBid = static_cast<long>(p.snk.m_ulSlotID);
  e.dstPid = static_cast<long>(p.snk.m_ulPortID);
}

void AddError(AsnErrInfoReturn& result, const FiberEndPair& p, const TESingleReturn& r) {
  AsnErrInfo* err = result.errList.Append();
  err->errCode = static_cast<long>(r.m_ulResult);
  std::string ends;
  BuildFiberEndsText(EndIndex(static_cast<long>(p.src.m_ulNeID), -1, static_cast<long>(p.src.m_ulSlotID),
                              static_cast<long>(p.src.m_ulPortID)),
                     EndIndex(static_cast<long>(p.snk.m_ulNeID), -1, static_cast<long>(p.snk.m_ulSlotID),
                              static_cast<long>(p.snk.m_ulPortID)),
                     ends);
  err->strObjName = ends;
  err->strOperDesc = r.m_strReason;
}

// The entries of a request and the managed-NE check of their ends: 0, the
// check's code, 0x42008136 when the check names an unmanaged NE or ONE,
// 0x42005079 when fewer ids come back managed than were asked for.
unsigned int ReadEntries(const asnfiber::AsnNEFiberList& list, std::list<FiberEndPair>& pairs) {
  std::set<uint64_t> ids;
  // The ends on ONE shelves get the ONE of their board.
  std::list<OneCpKey> boards;
  const unsigned long boardRc = NeDBaccess::GetOneShelfSlot(boards, 0, 0);
  if (boardRc != 0)
    FiberTrace(2, "FIBER_TRACE: '%s', errCode(%d). \n", "call GetOneShelfSlotList error", static_cast<int>(boardRc));
  std::map<uint64_t, int> neTypes;
  LoadNeTypeMap(neTypes);
  FiberTrace(1, "neFiberList size is %d", static_cast<int>(list.Count()));
  for (const asnfiber::AsnNEFiber& e : list) {
    FiberEndPair p;
    p.fakeID = static_cast<int>(e.fakeID.Value());
    p.src = EndIndex(e.srcNe.Value(), e.srcShelf.Value(), e.srcBid.Value(), e.srcPid.Value());
    p.snk = EndIndex(e.dstNe.Value(), e.dstShelf.Value(), e.dstBid.Value(), e.dstPid.Value());
    // A failed ONE look-up leaves the end as it is; the entry is still done.
    unsigned long rc = GetPortOneInfo(boards, neTypes, p.src, p.src.m_ulNeID, p.src.m_iShelfID, p.src.m_ulSlotID, -1);
    if (rc != 0) FiberTrace(1, "GetOneIDFromShelfSlot for src failed %d", static_cast<int>(rc));
    rc = GetPortOneInfo(boards, neTypes, p.snk, p.snk.m_ulNeID, p.snk.m_iShelfID, p.snk.m_ulSlotID, -1);
    if (rc != 0) FiberTrace(1, "GetOneIDFromShelfSlot for snk failed %d", static_cast<int>(rc));
    CollectNeOrOneID(ids, p.src);
    CollectNeOrOneID(ids, p.snk);
    pairs.push_back(p);
  }
  std::set<uint64_t> managed;
  std::set<uint64_t> unmanaged;
  const int32_t rc = ns_satchel::UMGetManagedNE(ids, managed, unmanaged);
  if (rc != 0) return static_cast<unsigned int>(rc);
  if (!unmanaged.empty()) return FIBER_ERR_NE_NOT_EXIST;
  if (ids.size() > managed.size()) return lwcaller::kRefused;
  return 0;
}

unsigned int BatchResult(size_t entries, size_t succeeded) {
  if (entries == 0 || succeeded == entries) return 0;
  return succeeded == 0 ? kAllFailed : kSomeFailed;
}

}  // namespace

void CollectNeOrOneID(std::set<uint64_t>& ids, const TNCPPortIndex& end) {
  ids.insert(end.m_ulNeID != 0 ? end.m_ulNeID : end.m_ulOneID);
}

TESingleReturn CreateFiberOnNE(const TNCPPortIndex& src, const TNCPPortIndex& snk) {
  const bool sameNe = src.m_ulNeID == snk.m_ulNeID;
  std::list<unsigned long> nes{src.m_ulNeID};
  if (!sameNe) nes.push_back(snk.m_ulNeID);
  FiberInventAccessIF* itf = TNFiberAdapter::GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "[CreateFiberOnNE]Failed to get the pointer of fiberInvtIf");
    return TESingleReturn();
  }
  FiberTrace(1, "[CreateFiberOnNE]src begin");
  // The interface fetched above answers for the whole NE list.
  std::map<unsigned long, bool> flags;
  const unsigned int rc = static_cast<unsigned int>(itf->IsNeSupportFiberSync(nes, flags));
  if (rc != 0) {
    FiberTraceStep("[CreateFiberOnNE]src end", static_cast<long>(rc));
    return TESingleReturn(rc);
  }
  if (sameNe)
    return Flag(flags, src.m_ulNeID) ? TNFiberAdapter::CreateFiberFromNE(src, snk) : TESingleReturn();
  if (Flag(flags, src.m_ulNeID) && Flag(flags, snk.m_ulNeID) && TNFiberAdapter::IsSupportCSFiber(src.m_ulNeID) &&
      TNFiberAdapter::IsSupportCSFiber(snk.m_ulNeID))
    return TNFiberAdapter::CreateFiberFromNE(src, snk);
  return TESingleReturn();
}

TESingleReturn DeleteFiberOnNE(const TNCPPortIndex& src, const TNCPPortIndex& snk) {
  bool srcSync = false;
  unsigned int rc = TNFiberAdapter::IsNeSupportFiberSync(src.m_ulNeID, srcSync);
  if (rc != 0) {
    FiberTraceStep("[DeleteFiberOnNE]src fail", static_cast<long>(rc));
    return TESingleReturn(rc);
  }
  if (src.m_ulNeID == snk.m_ulNeID) return srcSync ? TNFiberAdapter::DeleteFiberFromNE(src, snk) : TESingleReturn();
  bool snkSync = false;
  rc = TNFiberAdapter::IsNeSupportFiberSync(snk.m_ulNeID, snkSync);
  if (rc != 0) {
    FiberTraceStep("[DeleteFiberOnNE]snk fail", static_cast<long>(rc));
    return TESingleReturn(rc);
  }
  if (srcSync && snkSync && TNFiberAdapter::IsSupportCSFiber(src.m_ulNeID) &&
      TNFiberAdapter::IsSupportCSFiber(snk.m_ulNeID))
    return TNFiberAdapter::DeleteFiberFromNE(src, snk);
  return TESingleReturn();
}

void BuildFiberEndsText(const TNCPPortIndex& src, const TNCPPortIndex& snk, std::string& out) {
  if (FiberLangRes::Instance() == nullptr) return;
  const std::string comma = FiberLangRes::GetResStr("CIRCUIT_SYMBOL_COMMA");
  const std::string colon = FiberLangRes::GetResStr("CIRCUIT_SYMBOL_COLON");
  std::string text;
  for (int end = 0; end < 2; ++end) {
    const TNCPPortIndex& p = end == 0 ? src : snk;
    text += FiberLangRes::GetResStr(end == 0 ? "CIRCUIT_SOURCETP" : "CIRCUIT_SINKTP") + colon;
    TNNEInfo ne;
    const unsigned int rc = TNFiberAdapter::GetNE(p.m_ulNeID, ne);
    if (rc != 0) {
      FiberTrace(1, "call TNFiberAdapter::GetNE error %d !", static_cast<int>(rc));
      return;
    }
    int shelf = p.m_iShelfID;
    unsigned long slot = p.m_ulSlotID;
    // The board is read with the shelf it has (none stays none); the text
    // shows a missing shelf as 0.
    int boardShelf = shelf;
    if (slot >= 0x10000) {
      shelf = static_cast<int>(slot >> 16);
      slot &= 0xFFFF;
      boardShelf = shelf;
    } else if (shelf < 0) {
      shelf = 0;
    }
    const bool shelfCapable = Fiber_TypeMapping::IsSupportShelfNeType(ne.m_usNeType);
    const std::string shelfPart = shelfCapable ? "Shelf" + std::to_string(shelf) + "-" : std::string();
    TNCPInfo board;
    const std::string boardText =
        TNFiberAdapter::GetCPInfo(p.m_ulNeID, boardShelf, slot, board) == 0 ? board.m_strName : std::to_string(slot);
    text += ne.m_strName + "-" + shelfPart + boardText + "-" + std::to_string(p.m_ulPortID);
    if (end == 0) text += comma;
  }
  out = text;
}

void OnCreateFiberOnNE(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnCreateFiberOnNEReq*>(reqPtr);
  auto* rsp = dynamic_cast<asnfiber::AsnCreateFiberOnNERsp*>(rspPtr);
  if (req == nullptr || rsp == nullptr || task == nullptr) {
    FiberTrace(1, "OnCreateFiberOnNE() Parameter Invalid.\n");
    return;
  }
  FiberTrace(3, "OnCreateFiberOnNE begin...\n");
  AsnInt& result = *rsp->result->result.GetOrCreate();
  result = 0;
  uint32_t user = 0;
  const uint32_t right = CheckCaller(task, req->userID.Value(), user, "[OnCreateFiberOnNE]");
  if (right != 0) {
    result = static_cast<long>(right);
    return;
  }
  VUDO_util::TEOperErrorLogGuard operation;
  CmdMSG* msg = task->GetCurReqMsg();
  VUDO_util::ClientMissionID mission(static_cast<int32_t>(req->missionID.Value()), msg);
  (void)mission;
  VUDO_util::fibre::TNProgressRegister progress(static_cast<long>(req->missionID.Value()), task);
  std::list<FiberEndPair> pairs;
  const unsigned int checked = ReadEntries(req->neFiberList, pairs);
  if (checked != 0) {
    result = static_cast<long>(checked);
    return;
  }
  const size_t n = pairs.size();
  // Without progress reporting the command ends at once (no progress 100);
  // the entries not processed count as failed, so a batch cut short is not
  // answered as a success.
  auto endCutShort = [&] {
    result = static_cast<long>(BatchResult(n, rsp->createSuccessFiberList.Count()));
    progress.UnRegister();
  };
  size_t i = 0;
  for (const FiberEndPair& p : pairs) {
    ++i;
    const TESingleReturn r = CreateFiberOnNE(p.src, p.snk);
    asnfiber::AsnNEFiber echo;
    EchoEnds(p, false, echo);
    if (r.m_ulResult == 0) {
      *rsp->createSuccessFiberList.Append() = echo;
    } else {
      *rsp->createFailedFiberList.Append() = echo;
      AddError(*rsp->result, p, r);
    }
    TEFiberLog log(p.src, p.snk, "", "", "");
    log.WriteOperationLog(msg, user, static_cast<uint32_t>(r.m_ulResult), 0);
    VUDO_util::fibre::TNProgressIF* pi = VUDO_util::fibre::TNProgressIF::Instance();
    if (pi == nullptr) {
      FiberTrace(1, "OnCreateFiberOnNE() VUDO_util::TNProgressIF::Instance() return null");
      endCutShort();
      return;
    }
    pi->SendProgress(static_cast<int>(100 * i / n), nullptr);
    VUDO_util::ProgressMgr* mgr = VUDO_util::ProgressMgr::Instance();
    if (mgr == nullptr) {
      FiberTrace(1, "OnCreateFiberOnNE() VUDO_util::ProgressMgr::Instance() return null");
      endCutShort();
      return;
    }
    if (mgr->IsTaskCanceled(task)) break;
  }
  result = static_cast<long>(BatchResult(n, rsp->createSuccessFiberList.Count()));
  if (VUDO_util::fibre::TNProgressIF* pi = VUDO_util::fibre::TNProgressIF::Instance()) pi->SendProgress(100, nullptr);
  progress.UnRegister();
}

void OnDeleteFiberOnNE(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnDeleteFiberOnNEReq*>(reqPtr);
  auto* rsp = dynamic_cast<asnfiber::AsnDeleteFiberOnNERsp*>(rspPtr);
  if (req == nullptr || rsp == nullptr || task == nullptr) {
    FiberTrace(1, "[OnDeleteFiberOnNE] Parameter Invalid");
    return;
  }
  AsnInt& result = *rsp->result->result.GetOrCreate();
  result = 0;
  uint32_t user = 0;
  const uint32_t right = CheckCaller(task, req->userID.Value(), user, "[OnDeleteFiberOnNE]");
  if (right != 0) {
    result = static_cast<long>(right);
    return;
  }
  FiberTrace(1, "[OnDeleteFiberOnNE]num=%d", static_cast<int>(req->neFiberList.Count()));
  VUDO_util::TEOperErrorLogGuard operation;
  std::list<FiberEndPair> pairs;
  const unsigned int checked = ReadEntries(req->neFiberList, pairs);
  if (checked != 0) {
    result = static_cast<long>(checked);
    return;
  }
  CmdMSG* msg = task->GetCurReqMsg();
  {
    TNAdapterGuard guard;
    for (const FiberEndPair& p : pairs) {
      const TESingleReturn r = DeleteFiberOnNE(p.src, p.snk);
      FiberTrace(1,
                 "OnDeleteFiberOnNE DeleteFiberOnNE.srcNE=%d,srcCP=%d,srcShelf=%d,srcPP=%d; "
                 "dstNE=%d,dstCP=%d,dstShelf=%d,dstPP=%d; ret=%d",
                 static_cast<int>(p.src.m_ulNeID), static_cast<int>(p.src.m_ulSlotID), p.src.m_iShelfID,
                 static_cast<int>(p.src.m_ulPortID), static_cast<int>(p.snk.m_ulNeID),
                 static_cast<int>(p.snk.m_ulSlotID), p.snk.m_iShelfID, static_cast<int>(p.snk.m_ulPortID),
                 static_cast<int>(r.m_ulResult));
      asnfiber::AsnNEFiber echo;
      EchoEnds(p, true, echo);
      if (r.m_ulResult == 0) {
        *rsp->deleteSuccessFiberList.Append() = echo;
      } else {
        *rsp->deleteFailedFiberList.Append() = echo;
        AddError(*rsp->result, p, r);
      }
      TEFiberLog log(p.src.m_ulNeID, static_cast<int>(p.src.m_ulSlotID), p.src.m_iShelfID, p.src.m_ulPortID,
                     p.snk.m_ulNeID, static_cast<int>(p.snk.m_ulSlotID), p.snk.m_iShelfID, p.snk.m_ulPortID, " ");
      log.WriteOperationLog(msg, user, static_cast<uint32_t>(r.m_ulResult), 0);
    }
  }
  result = static_cast<long>(BatchResult(pairs.size(), rsp->deleteSuccessFiberList.Count()));
}
