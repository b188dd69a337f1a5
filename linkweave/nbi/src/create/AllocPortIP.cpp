// Port addresses of new fibres: capability query and address setting through
// the NE proxy, address pairs from the IP allocation module.

#include <memory>

#include "CAsnCmd.h"
#include "FiberDebug.h"
#include "FiberPortIP.h"
#include "FiberPortIPNeCmd.h"
#include "FiberPortIPRest.h"
#include "NEPMultiNECmd.h"
#include "StrUID.h"
#include "VUDOText.h"
#include "VUDOTrace.h"
#include "qcommon.h"
#include "qconcordmgripalloc.h"
#include "qinventoryfiber.h"
#include "qinvinterfacemodel.h"

using ns_utilmib::TELinkweave;

namespace {

constexpr int kLinkIpTimeout = 60;
constexpr int kLinkIpListTimeout = 300;

// A port index from an FDN: the NE is the fibre's when given, else the FDN's
// "NE" value. False when the FDN does not parse.
bool FillUniResID(const std::string& fdn, long neId, bool withMoc, qcommon::QAsnUniResID& out) {
  // A negative neId means the fibre did not supply the NE, so it has to come from the FDN; in that
  // case an FDN that does not parse returns before out is touched.
  Plinth::StrUIDParser parser;
  const bool parsed = parser.Parse(fdn.c_str());
  if (neId < 0) {
    if (!parsed) return false;
    unsigned long ne = 0;
    parser.GetValue(ne, "NE");
    neId = static_cast<long>(ne);
  }
  out.strFDN = fdn;
  if (withMoc) out.strMOC = parsed ? parser.GetMOC() : std::string();
  out.neID = static_cast<long long>(neId);
  // With a known NE and no MOC wanted, nothing was needed from the parser, so an unparsed FDN
  // still counts as success. With withMoc it gives false, although out then already holds the FDN,
  // the NE and an empty MOC.
  return parsed || !withMoc;
}

// Optional text fields of an answer may be absent; they read as an empty string here.
std::string Text(const AsnOcts* o) { return o != nullptr ? (*o).str() : std::string(); }

uint64_t NeOfCapability(const qcommon::QAsnUniResID& e) {
  return static_cast<uint64_t>(static_cast<long long>(e.neID));
}
uint64_t NeOfSetting(const qinventoryfiber::QAsnPortIPSetInfo& e) {
  return static_cast<uint64_t>(static_cast<long long>(e.portIndex->neID));
}

}  // namespace

// Asks the NEs of all ports at once and merges their answers: values gets what the ports reported,
// results gets failures only. The return value is the last failure seen, so answers with 0, 5 and
// 0 give 5.
unsigned int GetPortIsSupportIP(const std::list<std::string>& fdns, int functionId, std::map<std::string, int>& values,
                                PortIPResultMap& results) {
  values.clear();
  qinventoryfiber::QAsnGetPortCapabilityAdaptReq req;
  req.functionID = functionId;
  for (const std::string& fdn : fdns) {
    qcommon::QAsnUniResID id;
    if (FillUniResID(fdn, -1, true, id)) req.lstPortIndex.Append(id);
  }
  // FDNs that do not parse were left out above and get no entry in either map. SendToNes needs at
  // least one entry, so an empty request ends here.
  if (req.lstPortIndex.size() == 0) return 0;
  unsigned int held = 0, last = 0;
  qinventoryfiber::QAsnGetPortCapabilityAdaptRsp rsp;
  lwportip::SendToNes(
      FIBER_CMD_PORT_CAPABILITY, req, &qinventoryfiber::QAsnGetPortCapabilityAdaptReq::lstPortIndex, &NeOfCapability,
      rsp, [&](ZetoErrorCode err, const CAsnPhyCmdBlockRef* ref) {
        last = err;
        if (err == ZETO_SUCCESS) {
          const long long r = static_cast<long long>(rsp.result->result);
          if (r != 0) {
            held = static_cast<unsigned int>(r);
            if (rsp.result->errList)
              for (const qcommon::QAsnErrInfo& e : *rsp.result->errList) {
                // An error without an object name cannot be assigned to a port; it shows only in
                // the returned code.
                if (!e.objName) continue;
                PortIPItem& item = results[Text(e.objName.get())];
                item.m_iCode = static_cast<int>(static_cast<long long>(e.errCode));
                item.m_strDesc = Text(e.strOperDesc.get());
              }
          }
          // This also runs when the answer carried an error, so ports that did reply keep their
          // values beside the failed ones.
          for (const qinventoryfiber::QAsnPortCapabilityAdapt& c : rsp.portCapabilityAdaptList)
            values[c.portIndex->strFDN.str()] = static_cast<int>(static_cast<long long>(c.support));
        } else if (static_cast<int>(err) != FIBER_NE_CMD_NOT_SERVED) {
          // A failed answer has no port list of its own, so the affected ports are read from the
          // part of the request it belongs to.
          lwportip::FailPart(ref, &qinventoryfiber::QAsnGetPortCapabilityAdaptReq::lstPortIndex, static_cast<int>(err),
                             [](const qcommon::QAsnUniResID& p) { return p.strFDN.str(); }, results);
          held = err;
          FiberTrace(1, "[GetPortIsSupportIP] get port ip failed, result:%d!", static_cast<int>(err));
        } else {
          // Clearing only last keeps an NE without this command from failing the call, while an
          // error held from another NE stays.
          last = 0;
        }
      });
  return held != 0 ? held : last;
}

unsigned int SetFiberPortIP(const TELinkweave& fiber, const PortIPAddrMap& addrs, int taskFlag,
                            PortIPResultMap& results) {
  // SendToNes must not get an empty list, and without addresses there is nothing to set or remove.
  if (addrs.empty()) return 0;
  qinventoryfiber::QAsnSetPortIPReq req;
  req.poTaskFlg = taskFlag;
  for (const auto& [fdn, ip] : addrs) {
    qinventoryfiber::QAsnPortIPSetInfo* info = req.portIPList.Append();
    // Any FDN that is not the source is given the sink's NE, so addrs may hold only the two ends
    // of this fibre.
    const bool src = fdn == fiber.m_strSrcFDN;
    FillUniResID(fdn, src ? fiber.m_llSrcNeID : fiber.m_llSnkNeID, true, *info->portIndex);
    info->ipAddr->address = ip;
    info->ipAddr->mask = std::string(FIBER_LINK_IP_MASK);
  }
  unsigned int held = 0, last = 0;
  qinventoryfiber::QAsnSetPortIPRsp rsp;
  lwportip::SendToNes(
      FIBER_CMD_SET_PORT_IP, req, &qinventoryfiber::QAsnSetPortIPReq::portIPList, &NeOfSetting, rsp,
      [&](ZetoErrorCode err, const CAsnPhyCmdBlockRef* ref) {
        last = err;
        if (err == ZETO_SUCCESS) {
          const long long r = static_cast<long long>(rsp.result->result);
          if (r != 0) {
            held = static_cast<unsigned int>(r);
            for (const qinvinterfacemodel::QAsnPortResult& p : rsp.portResultList) {
              // Only a return code that is present and not 0 marks a port as failed. Successful
              // ports are not written, so callers that read codes from results have to start the
              // entries at 0.
              if (!p.result->retCode || static_cast<long long>(*p.result->retCode) == 0) continue;
              PortIPItem& item = results[p.portIndex->strFDN.str()];
              item.m_iCode = static_cast<int>(static_cast<long long>(*p.result->retCode));
              item.m_strDesc = Text(p.result->reason.get());
            }
          }
        } else if (static_cast<int>(err) != FIBER_NE_CMD_NOT_SERVED) {
          lwportip::FailPart(ref, &qinventoryfiber::QAsnSetPortIPReq::portIPList, static_cast<int>(err),
                             [](const qinventoryfiber::QAsnPortIPSetInfo& p) { return p.portIndex->strFDN.str(); },
                             results);
          held = err;
          FiberTraceStep("set port ip rsp failed.", static_cast<long>(err));
        } else {
          last = 0;
        }
      });
  return held != 0 ? held : last;
}

namespace {

void FillAllocRequest(const TELinkweave& f, qconcordmgripalloc::QAsnPortAllocIP& e) {
  // The MOC is not requested, so an end with a known NE is accepted even if its FDN does not
  // parse.
  FillUniResID(f.m_strSrcFDN, f.m_llSrcNeID, false, *e.srcPortIndex);
  FillUniResID(f.m_strSnkFDN, f.m_llSnkNeID, false, *e.dstPortIndex);
  e.linkID = f.m_iFiberID;
}

// The cast to 32 bits makes signed and unsigned forms of an address equal: 3232235521 and
// -1062731775 both reach TEIP2Str as 0xC0A80001.
std::string IpText(const AsnInt& v) { return VUDO_util::TEIP2Str(static_cast<uint32_t>(static_cast<long long>(v))); }

}  // namespace

unsigned int GetLinkPortIP(const TELinkweave& fiber, PortIPAddrMap& addrs) {
  qconcordmgripalloc::QAsnGetPortIpReq req;
  req.userID = 0;
  FillAllocRequest(fiber, *req.olstPortIp.Append());
  CAsnPhyCmd cmd(FIBER_CMD_GET_LINK_IP, req, CProcID(FIBER_IPALLOC_PROC, 0), kLinkIpTimeout);
  unsigned int code = static_cast<unsigned int>(cmd.Send(nullptr));
  if (code != 0) {
    FiberTraceStep("get port ip rsp failed.", code);
    return code;
  }
  ZetoErrorCode err = ZETO_SUCCESS;
  qconcordmgripalloc::QAsnGetPortIpRsp rsp;
  // The loop reads until Receive gives no more answers; a later good answer does not clear an
  // error code stored earlier.
  while (cmd.Receive(err, rsp)) {
    if (err != ZETO_SUCCESS) {
      FiberTraceStep("get port ip rsp failed.", static_cast<long>(err));
      code = err;
    } else if (static_cast<long long>(rsp.result) != 0) {
      code = static_cast<unsigned int>(static_cast<long long>(rsp.result));
      FiberTraceStep("get port ip failed.", code);
    } else if (const qconcordmgripalloc::QAsnPortAllocIpInfo* info = rsp.olstPortIpInfo.First()) {
      const long long srcErr = static_cast<long long>(info->srcPortAllocIp->allocErrCode);
      const long long snkErr = static_cast<long long>(info->dstPortAllocIp->allocErrCode);
      // The addresses are usable only as a pair, so an error at either end stores neither. The
      // source's code is preferred: 0 and 7 give 7, 5 and 7 give 5.
      if (srcErr == 0 && snkErr == 0) {
        addrs[fiber.m_strSrcFDN] = IpText(info->srcPortAllocIp->portIp);
        addrs[fiber.m_strSnkFDN] = IpText(info->dstPortAllocIp->portIp);
      } else {
        code = static_cast<unsigned int>(srcErr != 0 ? srcErr : snkErr);
      }
    }
    // A fresh answer object keeps entries of this answer from being read as part of the next one.
    rsp = qconcordmgripalloc::QAsnGetPortIpRsp();
  }
  return code;
}

// Bulk form of GetLinkPortIP. One answer can cover many fibres, so the map keys come from the FDNs
// in the answer and not from the request.
unsigned int GetPortIPListFromAddrbroker(const std::list<TELinkweave>& fibers, PortIPAddrMap& addrs,
                                         PortIPResultMap& results) {
  if (fibers.empty()) return 0;
  qconcordmgripalloc::QAsnGetPortIpReq req;
  req.userID = 0;
  for (const TELinkweave& f : fibers) FillAllocRequest(f, *req.olstPortIp.Append());
  CAsnPhyCmd cmd(FIBER_CMD_GET_LINK_IP, req, CProcID(FIBER_IPALLOC_PROC, 0), kLinkIpListTimeout);
  unsigned int code = static_cast<unsigned int>(cmd.Send(nullptr));
  if (code != 0) return code;
  ZetoErrorCode err = ZETO_SUCCESS;
  qconcordmgripalloc::QAsnGetPortIpRsp rsp;
  // The reset sits in the loop step so that the continue in the error branch passes through it as
  // well.
  for (; cmd.Receive(err, rsp); rsp = qconcordmgripalloc::QAsnGetPortIpRsp()) {
    const long long r = static_cast<long long>(rsp.result);
    if (err != ZETO_SUCCESS || r != 0) {
      FiberTrace(1, "get port ip rsp failed. result:%d, rsp.result: %d", static_cast<int>(err), static_cast<int>(r));
      code = err != ZETO_SUCCESS ? static_cast<unsigned int>(err) : static_cast<unsigned int>(r);
      continue;
    }
    for (const qconcordmgripalloc::QAsnPortAllocIpInfo& info : rsp.olstPortIpInfo) {
      const std::string src = info.srcPortAllocIp->portIndex->strFDN.str();
      const std::string snk = info.dstPortAllocIp->portIndex->strFDN.str();
      const long long srcErr = static_cast<long long>(info.srcPortAllocIp->allocErrCode);
      const long long snkErr = static_cast<long long>(info.dstPortAllocIp->allocErrCode);
      if (srcErr == 0 && snkErr == 0) {
        addrs[src] = IpText(info.srcPortAllocIp->portIp);
        addrs[snk] = IpText(info.dstPortAllocIp->portIp);
      } else {
        // A refused pair marks both ends but leaves the return code alone, so callers need to
        // check results even when 0 comes back.
        const int c = static_cast<int>(srcErr != 0 ? srcErr : snkErr);
        results[src].m_iCode = c;
        results[snk].m_iCode = c;
      }
    }
  }
  return code;
}

// The addresses alone identify what is released, so the fibre is not used. The temporary handler
// only gives access to the shared release service; no HTTP request is involved.
unsigned int ReleaseLinkPortIP(const TELinkweave&, const PortIPAddrMap& addrs) {
  if (addrs.empty()) return 0;
  return VUDO_fiber::PortIPAllocateRestHandler().ReleasePortIPAddr(addrs);
}

// Runs in a fixed order: query the ports, obtain the pair, set it, then undo if an end failed.
// srcIp and snkIp are written only on full success and otherwise keep their old content.
unsigned int AllocPortIP(const TELinkweave& fiber, PortIPResultMap& results, std::string& srcIp, std::string& snkIp) {
  // Both entries start at code 0 because the later steps record failures only; an end still at 0
  // after the setting counts as configured.
  results[fiber.m_strSrcFDN] = PortIPItem();
  results[fiber.m_strSnkFDN] = PortIPItem();
  std::map<std::string, int> values;
  unsigned int rc =
      GetPortIsSupportIP({fiber.m_strSrcFDN, fiber.m_strSnkFDN}, UM_PORT_WHETHER_HAVE_IP, values, results);
  // Nothing has been allocated or set at this point, so returning needs no clean-up.
  if (rc != 0) {
    FiberTrace(1, "AllocPortIP call GetPortIsSupportIP failed ,result:%d", static_cast<int>(rc));
    return rc;
  }
  PortIPAddrMap addrs;
  rc = GetLinkPortIP(fiber, addrs);
  if (rc != 0) {
    // GetLinkPortIP has no result map, and a missing pair concerns both ends, so its code is
    // entered for each of them here.
    for (const std::string& fdn : {fiber.m_strSrcFDN, fiber.m_strSnkFDN}) {
      results[fdn].m_iCode = static_cast<int>(rc);
      results[fdn].m_strDesc.clear();
      results[fdn].m_strText2.clear();
    }
    return rc;
  }
  // An error is not returned at once: one end may already hold its address, and the per-port codes
  // have to show which one needs clearing.
  const unsigned int setError = SetFiberPortIP(fiber, addrs, 0, results);
  if (setError != 0) FiberTrace(1, "[AllocPortIP]set port ip failed, result:%d", static_cast<int>(setError));
  // Collects the ends that succeeded. With source 0 and sink 5 it holds the source alone; with
  // both failed it stays empty and only the release remains.
  PortIPAddrMap rollback;
  bool failed = false;
  for (const std::string& fdn : {fiber.m_strSrcFDN, fiber.m_strSnkFDN}) {
    const PortIPItem& item = results[fdn];
    if (item.m_iCode == 0) {
      auto a = addrs.find(fdn);
      rollback[fdn] = a != addrs.end() ? a->second : std::string();
    } else {
      failed = true;
    }
  }
  if (failed) {
    // Neither address stays in use: the configured end is cleared again and
    // the pair goes back to the pools.
    if (!rollback.empty()) {
      // The removal gets its own result map, so its outcome cannot overwrite the codes that tell
      // the caller which end failed first.
      PortIPResultMap rollbackResults;
      const unsigned int rb = SetFiberPortIP(fiber, rollback, 1, rollbackResults);
      if (rb != 0) {
        FiberTrace(1, "[AllocPortIP]rollback port ip failed, result:%d", static_cast<int>(rb));
        ReleaseLinkPortIP(fiber, addrs);
        return rb;
      }
    }
    // The full pair is passed, not just rollback, because the allocation module handed out both
    // addresses, including the one its port refused.
    ReleaseLinkPortIP(fiber, addrs);
    return setError != 0 ? setError : 0x4200812Fu;  // an end failed without a setting error: allocation failed
  }
  if (setError != 0) return setError;
  srcIp = addrs[fiber.m_strSrcFDN];
  snkIp = addrs[fiber.m_strSnkFDN];
  return 0;
}
