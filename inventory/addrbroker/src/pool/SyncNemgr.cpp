// Used addresses from the NE managers: the fan-out of command 11537906 with
// its retries, the relay or merge of the answer frames, and the repairs of
// the used-address table built on it.
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "CAsnCmd.h"
#include "CIpAllocDBAccessMgr.h"
#include "CIpPoolMgr.h"
#include "DaoSession.h"
#include "IpAllocErrors.h"
#include "IpAllocNumbers.h"
#include "IpAllocUtil.h"
#include "NEPMultiNECmd.h"
#include "VUDOTaskContext.h"
#include "VUDOTrace.h"
#include "ZetoClock.h"
#include "ZetoProcess.h"
#include "qcommon.h"
#include "qconcordmgripalloc.h"

using qconcordmgripalloc::Ipv4Of;
using qconcordmgripalloc::QAsnSynUsedIPReq;
using qconcordmgripalloc::QAsnSynUsedIPRsp;

namespace {
constexpr unsigned long kUsedIpCmd = 11537906;
// Waited before each retry pass, so a target that fails all three passes adds at least 60 seconds
// to the call.
constexpr int kRetryPauseSeconds = 20;
// Seconds a target may take per attempt, and for each further frame it
// announced.
constexpr int kNemgrTimeoutSeconds = 90;

// A thread without a task context counts as cancelled, so callers outside a task have to pass
// checkCancel as false.
bool Canceled() {
  VUDO_util::TETaskContext* ctx = VUDO_util::GetTaskContext();
  return ctx == nullptr || ctx->IsCanceled();
}

using KeptFrames = std::vector<std::unique_ptr<QAsnSynUsedIPRsp>>;

// Frames a target announced and sent. The wait for a target's next frame is
// bounded by the time-out of one attempt (a target that never sends it would
// hold the fan-out for ever); a target left short when its answer ended is
// traced.
struct FrameCount {
  long long got = 0;
  long long total = 0;
};
using FrameCounts = std::map<CProcID, FrameCount>;

// A target appears here once it has delivered a frame that came with a block reference. The counts
// are purely diagnostic and change neither the result nor the retry list.
void TraceShortAnswers(const FrameCounts& counts, const char* who) {
  for (const auto& [target, c] : counts)
    if (c.got < c.total)
      IpAllocLog("%s m_Type:%d, m_Handle:%d: %lld of %lld frames, no further frame within %d s", who,
                 target.GetProcType(), target.GetHandle(), c.got, c.total, kNemgrTimeoutSeconds);
}

// Receives every frame of a package. False when the fan-out was cancelled.
// A target's frames are held until its answer ends: a target whose answer
// broke off mid-answer is asked again as a whole, and the frames it gave
// before the failure are dropped, so that none is relayed or merged twice.
bool ReceiveAll(CIpPoolMgr& mgr, CAsnPackCmd& pack, QAsnSynUsedIPRsp& agg, bool relay, bool checkCancel,
                std::vector<CProcID>& failed, KeptFrames& kept, bool again) {
  // Holds the frames in order of arrival, each with its sender, so that the frames of one target
  // can be taken out again when it fails.
  std::vector<std::pair<CProcID, std::unique_ptr<QAsnSynUsedIPRsp>>> pending;
  FrameCounts counts;
  for (;;) {
    auto frame = std::make_unique<QAsnSynUsedIPRsp>();
    ZetoErrorCode err = 0;
    CAsnPhyCmdBlockRef* ref = nullptr;
    if (!pack.Receive(err, frame.get(), ref)) break;
    // Cancellation is looked at when Receive returns, not during the wait. Leaving here discards
    // everything in pending, so nothing from this package reaches kept or agg.
    if (checkCancel && Canceled()) {
      agg.result->result.Set(static_cast<int>(IPALLOC_ERR_CANCELED));
      IpAllocLog(again ? "[GetUsedIPFromNemgr]It is canceled by user-1."
                       : "[GetUsedIPFromNemgr]It is canceled by user.");
      return false;
    }
    const CProcID target = ref != nullptr ? ref->TargetProcID() : CProcID();
    IpAllocLog(
        again ? "[GetUsedIPFromNemgr]again, m_Type:%d, m_Handle:%d" : "[GetUsedIPFromNemgr]m_Type:%d, m_Handle:%d",
        target.GetProcType(), target.GetHandle());
    if (err != 0) {
      // Removes what this target sent earlier in the package, and its count with it, before it is
      // listed for the next pass. If it sent frames 1 and 2 and then failed, both go, and the
      // retry starts again from an empty slate.
      pending.erase(std::remove_if(pending.begin(), pending.end(),
                                   [&](const std::pair<CProcID, std::unique_ptr<QAsnSynUsedIPRsp>>& p) {
                                     return p.first == target;
                                   }),
                    pending.end());
      counts.erase(target);
      failed.push_back(target);
      IpAllocErr(again ? "[GetUsedIPFromNemgr]Receive failed again." : "[GetUsedIPFromNemgr]Receive failed.", err);
      continue;
    }
    VUDO_util::AsnTrace(frame.get(), GetIpAllocDbgLog(), 3);
    // Read before the move in the next statement, which leaves frame null.
    const long long total = frame->ulFrameTotal.Value();
    pending.emplace_back(target, std::move(frame));
    if (ref != nullptr) counts[target] = FrameCount{static_cast<long long>(ref->CurrRspMum() & 0xFFFF), total};
    // Another frame is requested while the low 16 bits of CurrRspMum are below the announced
    // total. At 1 of 3 the time-out is renewed and the next frame asked for; at 3 of 3, or with a
    // total of 0, nothing more is requested. Without a reference there is nothing to ask through,
    // so the frame stands alone.
    if (ref != nullptr && static_cast<long long>(ref->CurrRspMum() & 0xFFFF) < total) {
      ref->ResetTimeout(kNemgrTimeoutSeconds);
      ref->NeedNextRsp();
    }
  }
  TraceShortAnswers(counts, "[GetUsedIPFromNemgr]");
  // Reached when the package has no more to receive. In relay mode ownership of the frames passes
  // to kept, which collects across all passes; otherwise they are merged into agg and freed with
  // pending.
  for (auto& p : pending) {
    if (relay)
      kept.push_back(std::move(p.second));
    else
      mgr.FillInQAsnSynUsedIPRsp(*p.second, agg);
  }
  return true;
}

// Numbers the frames of all targets as one series, replacing the numbers each target gave its own.
// If one target sent 2 frames and another 3, they go out as 1 to 5 of 5. The total must therefore
// be known before the first is sent.
void Relay(KeptFrames& kept) {
  // The requester still gets one complete answer, frame 1 of 1 with an error code, when no target
  // delivered anything or none was registered.
  if (kept.empty()) {
    QAsnSynUsedIPRsp one;
    one.ulFrameTotal.Set(1);
    one.ulFrameNo.Set(1);
    one.result->result.Set(static_cast<int>(IPALLOC_ERR_ALL_FAILED));
    SendAsnRsp(one);
    return;
  }
  const long long n = static_cast<long long>(kept.size());
  long long no = 1;
  for (auto& frame : kept) {
    frame->ulFrameTotal.Set(n);
    frame->ulFrameNo.Set(no++);
    SendAsnRsp(*frame);
  }
}
}  // namespace

// Asks every registered target for its used addresses, retries those that failed, then either
// relays the frames or leaves them merged in agg. A return of 0 means that the fan-out ran to its
// end; targets still failing after the last pass do not alter it. Errors reported inside merged
// frames are found in agg.result, which callers have to read separately.
uint32_t CIpPoolMgr::GetUsedIPFromNemgr(const QAsnSynUsedIPReq& req, QAsnSynUsedIPRsp& agg, bool relay,
                                        bool checkCancel) {
  VUDO_util::AsnTrace(&req, GetIpAllocDbgLog(), 3);
  agg.result->result.Set(0);
  std::map<CProcID, std::vector<std::string>> views;
  {
    // The enclosing block closes this session before the fan-out, so that no database session is
    // held through waits that can last minutes.
    dao::CSqlSession session("InventoryDB");
    CIpAllocDBAccessMgr db(&session);
    const uint32_t rc = db.GetRegNeMgrInfo(views);
    if (rc != 0) {
      agg.result->result.Set(static_cast<int>(rc));
      IpAllocErr("[GetUsedIPFromNemgr]GetRegNeMgrInfo failed", rc);
      return rc;
    }
  }
  std::vector<CProcID> failed;
  KeptFrames kept;
  if (!views.empty()) {
    CAsnPackCmd pack;
    for (const auto& kv : views) pack.AddCmd(new CAsnPhyCmd(kUsedIpCmd, &req, kv.first, kNemgrTimeoutSeconds));
    pack.Send(nullptr);
    if (!ReceiveAll(*this, pack, agg, relay, checkCancel, failed, kept, false)) return IPALLOC_ERR_CANCELED;
  }
  uint32_t err = 0;
  GetUsedIPFromNemgrAgain(req, agg, failed, kept, relay, checkCancel, err, kNemgrTimeoutSeconds);
  // Cancellation is the one outcome the retries report through err. It returns before Relay, so a
  // cancelled request sends no frames from here.
  if (err == IPALLOC_ERR_CANCELED) return IPALLOC_ERR_CANCELED;
  if (relay) Relay(kept);
  return 0;
}

// Works on failed as both input and output: each pass asks the targets listed there and leaves
// those that failed again. If 4 targets failed and the first pass recovers 3, the second pass asks
// just 1. Good frames join those already in kept or agg.
void CIpPoolMgr::GetUsedIPFromNemgrAgain(const QAsnSynUsedIPReq& req, QAsnSynUsedIPRsp& agg,
                                         std::vector<CProcID>& failed, KeptFrames& kept, bool relay, bool checkCancel,
                                         uint32_t& err, int timeout) {
  if (failed.empty()) return;
  for (int pass = 0; pass < 3 && !failed.empty(); ++pass) {
    zeto::SleepFor(std::chrono::seconds(kRetryPauseSeconds));
    CAsnPackCmd pack;
    for (const CProcID& t : failed) pack.AddCmd(new CAsnPhyCmd(kUsedIpCmd, &req, t, timeout));
    // Must come after the commands are built from the list and before ReceiveAll, which refills
    // it. Otherwise targets that have since answered would be asked again and their frames would
    // be duplicated.
    failed.clear();
    pack.Send(nullptr);
    if (!ReceiveAll(*this, pack, agg, relay, checkCancel, failed, kept, true)) {
      agg.result->result.Set(static_cast<int>(IPALLOC_ERR_CANCELED));
      err = IPALLOC_ERR_CANCELED;
      return;
    }
  }
}

// Sends the request for the NEs in req.nelist instead of to all registered targets. There is no
// retry and no cancel check, and the return value is 0 in every case. If no command could be
// created, relay mode answers with the failure frame of Relay, while merge mode leaves agg without
// entries and with result 0.
uint32_t CIpPoolMgr::GetUsedIPFromNemgrByDevID(const QAsnSynUsedIPReq& req, QAsnSynUsedIPRsp& agg, bool relay) {
  agg.result->result.Set(0);
  VUDO_util::AsnTrace(&req, GetIpAllocDbgLog(), 3);
  KeptFrames kept;
  // Going through uint32_t first stops a negative value from being sign-extended: -1 becomes
  // 4294967295, not the largest 64-bit number.
  std::function<uint64_t(const AsnTinyInt&)> neOf = [](const AsnTinyInt& v) {
    return static_cast<uint64_t>(static_cast<uint32_t>(v.Value()));
  };
  std::unique_ptr<NEP::CAsnMultiNECmd, void (*)(NEP::CAsnMultiNECmd*)> cmd(
      NEP::CNEPHelper::New_MultiNECmdImpl(kUsedIpCmd, req, &QAsnSynUsedIPReq::nelist, neOf,
                                          60 + static_cast<int>(req.nelist.Count())),
      [](NEP::CAsnMultiNECmd* c) { c->Destroy(); });
  if (cmd) {
    cmd->Send(nullptr);
    FrameCounts counts;
    for (;;) {
      auto frame = std::make_unique<QAsnSynUsedIPRsp>();
      ZetoErrorCode err = 0;
      CAsnPhyCmdBlockRef* ref = nullptr;
      if (!cmd->Receive(err, frame.get(), ref)) break;
      const CProcID target = ref != nullptr ? ref->TargetProcID() : CProcID();
      IpAllocLog("[GetUsedIPFromNemgrByDevID] m_Type:%d, m_Handle:%d", target.GetProcType(), target.GetHandle());
      // Unlike in ReceiveAll, frames are handed on as they arrive, so those a target sent before
      // its failure stay in kept or agg.
      if (err != 0) {
        IpAllocErr("[GetUsedIPFromNemgrByDevID]Receive failed.", err);
        continue;
      }
      VUDO_util::AsnTrace(frame.get(), GetIpAllocDbgLog(), 3);
      const long long total = frame->ulFrameTotal.Value();
      if (relay)
        kept.push_back(std::move(frame));
      else
        FillInQAsnSynUsedIPRsp(*frame, agg);
      if (ref != nullptr) counts[target] = FrameCount{static_cast<long long>(ref->CurrRspMum() & 0xFFFF), total};
      if (ref != nullptr && static_cast<long long>(ref->CurrRspMum() & 0xFFFF) < total) {
        ref->ResetTimeout(kNemgrTimeoutSeconds);
        ref->NeedNextRsp();
      }
    }
    TraceShortAnswers(counts, "[GetUsedIPFromNemgrByDevID]");
  }
  if (relay) Relay(kept);
  return 0;
}

// Merges one answer frame into the aggregate by appending. An NE that occurs in two frames gets
// two entries in agg.olstUsedIp; GetUsedIPFromQASN later joins them under one key.
void CIpPoolMgr::FillInQAsnSynUsedIPRsp(const QAsnSynUsedIPRsp& frame, QAsnSynUsedIPRsp& agg) {
  // An element that cannot be added fails the aggregate with its own line.
  auto fail = [&agg](const char* text) {
    agg.result->result.Set(static_cast<int>(IPALLOC_ERR_FILL));
    IpAllocErr(text, IPALLOC_ERR_FILL);
  };
  // A zero result does not overwrite an earlier error, and among several errors the last one
  // stands.
  if (frame.result->result.Value() != 0) agg.result->result.Set(frame.result->result.Value());
  for (AsnListNode* n = frame.olstUsedIp.FirstNode(); n != nullptr; n = n->next) {
    qconcordmgripalloc::QAsnUsedIpInfo* info = agg.olstUsedIp.Append();
    if (info == nullptr) {
      fail("[FillInQAsnSynUsedIPRsp]pUsedIPInfo is NULL.");
      continue;
    }
    *info = *static_cast<const qconcordmgripalloc::QAsnUsedIpInfo*>(n->data);
  }
  const qcommon::QAsnErrInfoList* errs = frame.result->errList.get();
  if (errs == nullptr) return;
  qcommon::QAsnErrInfoList* into = agg.result->errList.GetOrCreate();
  if (into == nullptr) return fail("[FillInQAsnSynUsedIPRsp1]errList is NULL.");
  // All object ids are gathered in the first error entry of the aggregate, which is created once
  // and reused by later frames. Two source entries with ids 5 and 6, 7 end up as one entry with 5,
  // 6, 7; nothing else of the source entries is carried over.
  if (into->Count() == 0 && into->Append() == nullptr) return fail("[FillInQAsnSynUsedIPRsp1]pErr is NULL.");
  auto* first = static_cast<qcommon::QAsnErrInfo*>(into->FirstNode()->data);
  for (AsnListNode* e = errs->FirstNode(); e != nullptr; e = e->next) {
    const auto* err = static_cast<const qcommon::QAsnErrInfo*>(e->data);
    for (AsnListNode* id = err->objID.FirstNode(); id != nullptr; id = id->next) {
      AsnTinyInt* dev = first->objID.Append();
      if (dev == nullptr) {
        fail("[FillInQAsnSynUsedIPRsp1]pDevID is NULL.");
        continue;
      }
      dev->Set(static_cast<const AsnTinyInt*>(id->data)->Value());
    }
  }
}

// Goes the opposite way to GetUsedIPFromQASN, from grouped records to an answer. Each map key
// becomes one NE entry, and its id is written into the port index of each address too. The range
// id of the records is not transferred.
void CIpPoolMgr::FillInQAsnSynUsedIPRsp2(const std::map<int, std::vector<CAllocIPInfo>>& byNe, QAsnSynUsedIPRsp& out) {
  auto fail = [&out](const char* text) {
    out.result->result.Set(static_cast<int>(IPALLOC_ERR_FILL));
    IpAllocErr(text, IPALLOC_ERR_FILL);
  };
  for (const auto& kv : byNe) {
    qconcordmgripalloc::QAsnUsedIpInfo* ne = out.olstUsedIp.Append();
    if (ne == nullptr) {
      fail("[FillInQAsnSynUsedIPRsp2]pUsedIPInfo is NULL.");
      continue;
    }
    ne->neID.Set(kv.first);
    for (const CAllocIPInfo& r : kv.second) {
      qconcordmgripalloc::QAsnNeUsedIpInfo* u = ne->olstUsedIp.Append();
      if (u == nullptr) {
        fail("[FillInQAsnSynUsedIPRsp2]pNeUsedIP is NULL.");
        continue;
      }
      qconcordmgripalloc::SetIpv4(u->portIp, r.m_dwIP);
      qconcordmgripalloc::SetIpv4(u->ipMask, r.m_dwNetmask);
      u->portIndex->strFDN.Set(r.m_strResFDN);
      u->portIndex->neID.Set(kv.first);
    }
  }
}

// Turns an answer into records grouped by NE id. The range id comes from the caller, not from the
// answer. An NE gets a key in out when its first address within the bounds is found, so one with
// no such address is absent rather than present with an empty list.
void CIpPoolMgr::GetUsedIPFromQASN(int rangeId, uint32_t start, uint32_t end, const QAsnSynUsedIPRsp& rsp,
                                   std::map<int, std::vector<CAllocIPInfo>>& out) {
  for (AsnListNode* n = rsp.olstUsedIp.FirstNode(); n != nullptr; n = n->next) {
    const auto* ne = static_cast<const qconcordmgripalloc::QAsnUsedIpInfo*>(n->data);
    for (AsnListNode* m = ne->olstUsedIp.FirstNode(); m != nullptr; m = m->next) {
      const auto* u = static_cast<const qconcordmgripalloc::QAsnNeUsedIpInfo*>(m->data);
      CAllocIPInfo rec;
      rec.m_iRangeID = rangeId;
      rec.m_dwIP = Ipv4Of(u->portIp);
      rec.m_dwNetmask = Ipv4Of(u->ipMask);
      rec.m_dwDevID = static_cast<uint32_t>(ne->neID.Value());
      rec.m_strResFDN = AsnOcts2String(u->portIndex->strFDN);
      IpAllocErr("[GetUsedIPFromQASN]rangeID:" + std::to_string(rangeId) + ",DevID:" + std::to_string(rec.m_dwDevID) +
                     ",FDN:" + rec.m_strResFDN + ",IP:" + std::to_string(rec.m_dwIP),
                 IPALLOC_INFO_LINE);
      // Both bounds belong to the range: with start 100 and end 110, address 110 is kept and 111
      // is dropped. The trace line above is written for dropped addresses too.
      if (rec.m_dwIP < start || rec.m_dwIP > end) {
        IpAllocLog("[GetUsedIPFromQASN]IP is not in the range.");
        continue;
      }
      out[static_cast<int>(rec.m_dwDevID)].push_back(rec);
    }
  }
}

// Uses the same int key as GetUsedIPFromQASN, which lets AggIP2IPPoolDB look up stored NEs among
// the reported ones.
void CIpPoolMgr::GroupIPByDevID(const std::vector<CAllocIPInfo>& records,
                                std::map<int, std::vector<CAllocIPInfo>>& out) {
  for (const CAllocIPInfo& r : records) out[static_cast<int>(r.m_dwDevID)].push_back(r);
}

// Strikes from reported what the table already holds and inserts the remainder. With a and c
// stored for an NE and a and b reported, b is inserted and c stays, since stored rows are not
// deleted here. The caller's reported map is reduced in the process.
uint32_t CIpPoolMgr::AggIP2IPPoolDB(dao::CSqlSession* session, const std::map<int, std::vector<CAllocIPInfo>>& stored,
                                    std::map<int, std::vector<CAllocIPInfo>>& reported, const std::vector<int>&) {
  for (const auto& kv : stored) {
    auto at = reported.find(kv.first);
    if (at == reported.end()) continue;
    std::vector<CAllocIPInfo>& rep = at->second;
    for (const CAllocIPInfo& s : kv.second) {
      for (auto it = rep.begin(); it != rep.end(); ++it) {
        // A reported record without an FDN cannot be compared by use, so it is matched through
        // IsSameNeIP instead.
        const bool match = it->IsFDNEmpty() ? it->IsSameNeIP(s) : it->IsSameUse(s);
        if (match) {
          rep.erase(it);
          // The loop has to end here because erase invalidates the iterator. It also means that
          // one stored row strikes out one report at most: of two equal reports against one row,
          // the second is still inserted.
          break;
        }
      }
    }
  }
  std::vector<CAllocIPInfo> left;
  for (const auto& kv : reported) left.insert(left.end(), kv.second.begin(), kv.second.end());
  if (left.empty()) return 0;
  CIpAllocDBAccessMgr db(session);
  const uint32_t rc = db.InsertIPInfo2DB(left);
  if (rc != 0) IpAllocErr("[AggIP2IPPoolDB]InsertIPInfo2DB failed", rc);
  return rc;
}

// Adds the addresses that the targets report for one range, and that are not yet stored, to the
// table. The fan-out runs in merge mode, so the answers end up in agg and nothing is sent to a
// requester. The exit and cancel checks all precede the write; once AggIP2IPPoolDB has begun, it
// is not interrupted from here.
uint32_t CIpPoolMgr::SynAllUsedIPbyRange(const CIPRangeDtlInfo& range, bool checkCancel) {
  QAsnSynUsedIPReq req;
  qconcordmgripalloc::SetIpv4(req.startIP, range.m_dwInitIP);
  qconcordmgripalloc::SetIpv4(req.endIP, range.m_dwEndIP);
  QAsnSynUsedIPRsp agg;
  uint32_t rc = GetUsedIPFromNemgr(req, agg, false, checkCancel);
  if (rc != 0) {
    IpAllocErr("[CIpPoolMgr::SynAllUsedIPbyRange] GetUsedIPFromNemgr failed", rc);
    return rc;
  }
  if (checkCancel && Canceled()) {
    IpAllocLog("[SynAllUsedIPbyRange]It is canceled by user.");
    return IPALLOC_ERR_CANCELED;
  }
  std::map<int, std::vector<CAllocIPInfo>> reported;
  GetUsedIPFromQASN(range.m_iRangeID, range.m_dwInitIP, range.m_dwEndIP, agg, reported);
  std::vector<int> failedNes;
  if (const qcommon::QAsnErrInfoList* errs = agg.result->errList.get())
    for (AsnListNode* e = errs->FirstNode(); e != nullptr; e = e->next)
      for (AsnListNode* id = static_cast<const qcommon::QAsnErrInfo*>(e->data)->objID.FirstNode(); id != nullptr;
           id = id->next)
        failedNes.push_back(static_cast<const AsnTinyInt*>(id->data)->Value());
  std::vector<CAllocIPInfo> rows;
  // Read after the fan-out, not before, so that rows stored by others during the long wait take
  // part in the comparison and are not inserted again.
  rc = GetIPInfobyRangeID(range.m_iRangeID, rows);
  if (rc != 0) {
    IpAllocErr("[CIpPoolMgr::SynAllUsedIPbyRange] GetIPInfobyRangeID failed", rc);
    return rc;
  }
  std::map<int, std::vector<CAllocIPInfo>> stored;
  GroupIPByDevID(rows, stored);
  if (ZetoIsExit()) {
    IpAllocLog("[CIpPoolMgr::SynAllUsedIPbyRange] ZetoIsExit before agg ipdata");
    return IPALLOC_ERR_EXITING;
  }
  if (checkCancel && Canceled()) {
    IpAllocLog("[SynAllUsedIPbyRange]It is canceled by user--1.");
    return IPALLOC_ERR_CANCELED;
  }
  dao::CSqlSession session("MCDB");
  rc = AggIP2IPPoolDB(&session, stored, reported, failedNes);
  if (rc != 0) IpAllocErr("[CIpPoolMgr::SynAllUsedIPbyRange]AggIP2IPPoolDB failed", rc);
  return rc;
}

// Looks up the NEs that GetNullFDNDevID lists for each range, asks them for their addresses and
// replaces their rows in that range. The first database error in reading bounds, inserting or
// committing ends the run, but NEs committed before it keep their new rows.
uint32_t CIpPoolMgr::ProcNullFDNIPInfo() {
  dao::CSqlSession session("MCDB");
  CIpAllocDBAccessMgr db(&session);
  std::map<int, std::vector<int>> byRange;
  uint32_t rc = db.GetNullFDNDevID(byRange);
  if (rc != 0) {
    IpAllocErr("[ProcNullFDNIPInfo]GetNullFDNDevID failed", rc);
    return rc;
  }
  for (const auto& kv : byRange) {
    unsigned start = 0, end = 0;
    rc = db.GetIPRangeByID(static_cast<unsigned>(kv.first), start, end);
    if (rc != 0) {
      IpAllocErr("[ProcNullFDNIPInfo]GetIPRangeByID failed", rc);
      return rc;
    }
    // A range is skipped only when both bounds are 0; a start of 0 with a real end is processed.
    if (start == 0 && end == 0) {
      IpAllocLog("[ProcNullFDNIPInfo]startIP or endIP is invalid, rangeID:%d, startIP:%d, endIP:%d", kv.first,
                 static_cast<int>(start), static_cast<int>(end));
      continue;
    }
    QAsnSynUsedIPReq req;
    qconcordmgripalloc::SetIpv4(req.startIP, start);
    qconcordmgripalloc::SetIpv4(req.endIP, end);
    for (int ne : kv.second) {
      AsnTinyInt* id = req.nelist.Append();
      if (id == nullptr) {
        IpAllocLog("[ProcNullFDNIPInfo]pNEID is null, ne id:%d", ne);
        continue;
      }
      id->Set(ne);
    }
    QAsnSynUsedIPRsp agg;
    GetUsedIPFromNemgrByDevID(req, agg, false);
    std::map<int, std::vector<CAllocIPInfo>> reported;
    GetUsedIPFromQASN(kv.first, start, end, agg, reported);
    // An NE that failed to answer or reported nothing within the bounds has no entry here, so its
    // stored rows are left untouched.
    for (const auto& ne : reported) {
      if (ne.second.empty()) continue;
      // The NE's rows are replaced in one transaction: a refused insert
      // leaves the rows it had.
      if (!session.BeginTransaction().IsOK()) {
        IpAllocErr("[ProcNullFDNIPInfo]BeginTransaction failed", IPALLOC_ERR_DB);
        return IPALLOC_ERR_DB;
      }
      // The delete is given the same session that db was built on, which puts it and the insert
      // into one transaction and lets the rollback below undo both.
      if (DelIPByDevID(&session, ne.first, kv.first) != 0)
        IpAllocLog("[ProcNullFDNIPInfo]DeleteIPByDevID failed, DevID:%d", ne.first);
      rc = db.InsertIPInfo2DB(ne.second);
      if (rc != 0) {
        IpAllocLog("[ProcNullFDNIPInfo]InsertIPInfo2DB failed, DevID:%d", ne.first);
        session.Rollback();
        return rc;
      }
      if (!session.Commit().IsOK()) {
        IpAllocErr("[ProcNullFDNIPInfo]Commit failed", IPALLOC_ERR_DB);
        return IPALLOC_ERR_DB;
      }
    }
  }
  return 0;
}
