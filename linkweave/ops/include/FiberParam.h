#pragma once
// Physical fibre parameters (attenuation "wane", length, medium type) kept on
// the NEs: reading them from the NE processes that own the fibres' NEs and
// taking them over into the stored fibres, sending stored or new values to
// the NEs, and the per-fibre results of both.
//
// Parameter flags: element 0 wane, 1 length, 2 medium type; 1 selects the
// parameter, any other value or a missing element leaves it out.

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "CProcID.h"
#include "FiberCaller.h"
#include "FiberLookups.h"
#include "UtilMibLinkweave.h"

class AsnErrInfoReturn;
namespace qcommon {
class QAsnErrInfoReturn;
}
namespace qinventoryfiber {
class QAsnFiberErrorCodeList;
}

constexpr uint32_t FIBER_PARA_END_FAILED = 0x42005059;  // the NE did not take or report this end
constexpr uint32_t FIBER_PARA_NE_CMD_FAILED = 0x41016901;  // a failed command to an NE process
constexpr uint32_t FIBER_PARA_STATIC = 0x420050BA;      // a static fibre has no device parameters
constexpr uint32_t FIBER_PARA_ALL_FAILED = 0x42008120;
constexpr uint32_t FIBER_PARA_SOME_FAILED = 0x42008121;
constexpr uint32_t FIBER_PARA_NO_TOKEN = 0x42005076;
constexpr uint32_t FIBER_PARA_NO_ACCESS = lwcaller::kRefused;
constexpr unsigned long FIBER_CMD_GET_PARA_FROM_DEV = 0xb00ae0;
constexpr unsigned long FIBER_CMD_SET_PARA_TO_DEV = 0xb00baa;

// The result of one fibre: a code and text per end (0 = no error).
struct FiberParaResult {
  int m_iFiberID = 0;
  uint32_t m_uiSrcCode = 0;
  std::string m_strSrcText;
  uint32_t m_uiSnkCode = 0;
  std::string m_strSnkText;
};
using FiberParaResultMap = std::map<int, FiberParaResult>;

// Orders adapter processes by type, then by instance (CProcIDInstLess).
struct FiberProcLess {
  bool operator()(const CProcID& a, const CProcID& b) const {
    if (a.GetProcType() != b.GetProcType()) return a.GetProcType() < b.GetProcType();
    return CProcIDInstLess()(a, b);
  }
};

// Fibres and NE ids grouped by the adapter process that owns their NEs.
using FiberProcFibers = std::map<CProcID, std::list<ns_utilmib::TELinkweave>, FiberProcLess>;
using FiberProcNEs = std::map<CProcID, std::list<uint64_t>, FiberProcLess>;

// Puts the fibre under the owner of its source NE and, when another process
// owns its sink NE, under that one too; both ends' NE ids go into the NE
// lists. An end whose owner is unknown is left out.
void insert2mapFiber(const ns_utilmib::TELinkweave& fiber, FiberProcFibers& fibers, FiberProcNEs& nes);
// Records the code (0x41016901 as 0x42005059) and text on each end of the
// fibre whose NE is among `nes`; the entry is created when absent.
void AddFiberParaResult(int fiberID, uint32_t code, const std::string& text, FiberParaResultMap& results,
                        const std::list<uint64_t>& nes);
// Copies the error entries of an NE answer into the map (errPos 0 source,
// 1 sink; a missing eolError counts as 0x42005059).
void FillFiberParaResults(const qinventoryfiber::QAsnFiberErrorCodeList& answer, FiberParaResultMap& results);

// The error list of a client response from the results: a fibre failed
// when either end has a code (the source's unless that is 0 or 0x42005059,
// else the sink's). One operation log per fibre but those whose chosen code
// is 0x42005059; result 0, 0x42008120 (all failed) or 0x42008121.
void PushErrInfo2Asn(uint64_t cmdCode, uint32_t userID, const FiberParaResultMap& results,
                     const std::vector<int>& flags, AsnErrInfoReturn& rsp);
// The response of the set command: every fibre that did not fully succeed
// with its chosen code; result 0x42008120 when any is listed, else 0.
void FillSetFiberParaResult(const FiberParaResultMap& results, qcommon::QAsnErrInfoReturn& rsp);

namespace VUDO_fiber {

// Takes the selected parameters of each record over into the stored fibre
// (found by unique id, else by id) when they differ; sends the change events,
// the topology, alarm-state and change notifications. 0, or the last failing
// step's code.
uint32_t ChangeFiberInfoPara(const std::list<ns_utilmib::TELinkweave>& fibers, const std::vector<int>& flags);
// Asks the owning NE processes (0xb00ae0, one request each, sent together)
// for the fibres' parameters and takes the answered values over. 0, the code
// of the last answer, or 0x42008120 without a running task context.
uint32_t QueryFiberInfoAndChange(const std::list<ns_utilmib::TELinkweave>& fibers, const std::vector<int>& flags,
                                 FiberParaResultMap& results);
// Sends the fibres' selected parameters to the owning NE processes
// (0xb00baa) and records each end's result. 0, or 0x42008120 when an NE
// listed errors or (with progress) the task was missing or cancelled.
uint32_t SetFiberParaToNE(const std::list<ns_utilmib::TELinkweave>& fibers, const std::vector<int>& flags,
                          FiberParaResultMap& results, bool progress);

}  // namespace VUDO_fiber
