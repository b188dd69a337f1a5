#pragma once
// Deleting fibres: the two delete commands (11534910, and 11535413 that also
// deletes fibres services still use), batches of 100 fibres deleted in
// packages of 20, on the NEs first when asked, the plain delete-and-notify
// routine of the event reactions, and the check which fibres other services
// still use (dependency files, the services' own answers, their views in the
// data layer) with its command 11537526.

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "FiberCreate.h"
#include "HostInvRecords.h"
#include "UtilMibLinkweave.h"
#include "UtilMibTrail.h"

class ZetoGnlTask;
class AsnErrInfoReturn;
namespace asnfiber {
class AsnDeleteFiberReq;
}

// Per-fibre outcomes of a deletion.
constexpr unsigned int FIBER_ERR_FIBER_IN_USE = 0x4200502C;          // a service or a virtual fibre uses it
constexpr unsigned int FIBER_ERR_DELETE_CANCELLED = 0x410128DC;      // cancelled before the fibre was reached
constexpr unsigned int FIBER_ERR_STATIC_NOT_DELETABLE = 0x420050BA;  // static fibres are not deleted here
constexpr unsigned int FIBER_ERR_NO_DATA_LAYER = 0x4200813C;         // no data layer interface

constexpr size_t FIBER_DELETE_BATCH = 100;
constexpr size_t FIBER_DELETE_PACKAGE = 20;

using FiberDeletePair = std::pair<ns_utilmib::TELinkweave, TESingleReturn>;
using FiberDeletePairList = std::list<FiberDeletePair>;

// The progress window of a delete command, in per cent of the whole.
struct FiberProgressWindow {
  int from = 20;
  int to = 20;
};

// The body of both delete commands.
void OnDeleteFiberOptimize(asnfiber::AsnDeleteFiberReq& req, AsnErrInfoReturn& rsp, ZetoGnlTask* task, bool forced);

// One batch: the window moves by `step`, the fibres go in packages of 20
// with progress per package, one operation log per outcome, progress `to`,
// one error entry per failed fibre. 0, 0x42008121 (some failed), 0x42008120
// (all failed), or -1 without the progress interface.
unsigned int DelOneBatchFiber(const asnfiber::AsnDeleteFiberReq& req, ZetoGnlTask* task,
                              const std::list<ns_utilmib::TELinkweave>& batch, int step, bool forced,
                              FiberProgressWindow& window, AsnErrInfoReturn& rsp);

// One package by operate-on (2 nothing, 3 the NEs first, else the NM only);
// appends one pair per fibre it decided about.
TESingleReturn DeleteFiberBatchAndNotif(const std::list<ns_utilmib::TELinkweave>& fibers, int operateOn, bool forced,
                                        const std::string& text, FiberDeletePairList& pairs);
unsigned int DeleteFiberBatchOnNM(std::list<ns_utilmib::TELinkweave>& deleted,
                                  std::map<int, ns_utilmib::TELinkweave>& virtualFibers,
                                  const std::list<ns_utilmib::TELinkweave>& realFibers, FiberDeletePairList& pairs,
                                  bool forced, const std::string& text);
TESingleReturn DeleteFiberBatchOnNE(const std::list<ns_utilmib::TELinkweave>& realFibers, FiberDeletePairList& pairs);
void SplitVirtualFibers(const std::list<ns_utilmib::TELinkweave>& fibers,
                        std::map<int, ns_utilmib::TELinkweave>& virtualFibers,
                        std::list<ns_utilmib::TELinkweave>& realFibers);
// Forced: adds the cached virtual fibres sharing an end port with a fibre
// being deleted. Lists as used the real fibres sharing an end with a cached
// virtual fibre that is not being deleted. 0 or the cache's code.
unsigned int GetALLRelateFiber(std::map<int, ns_utilmib::TELinkweave>& virtualFibers,
                               const std::list<ns_utilmib::TELinkweave>& realFibers, std::vector<int>& usedIDs,
                               bool forced);
// Deletes the fibres from the NM and sends every notice. 0, the cache's
// code, or -1 without the net-notify registry (then no notice goes out).
int DeleteFiberImpl(const std::list<ns_utilmib::TELinkweave>& fibers);

// ---- dependency check

// Appends the ids of fibres services still use (sorted, each once). 0, or
// -1 without the configuration manager.
int CheckFiberFromNetWork(const std::list<ns_utilmib::TELinkweave>& fibers, std::vector<int>& usedIDs);
void CheckFiberFromNetWork_ByQif(const std::list<ns_utilmib::TELinkweave>& fibers, std::vector<int>& usedIDs,
                                 std::list<ns_utilmib::DBViewRegInfo>& entries);
unsigned int CheckOneViewRegInfo(bool trace, const std::list<ns_utilmib::TELinkweave>& fibers,
                                 const ns_utilmib::DBViewRegInfo& entry,
                                 std::map<ns_utilmib::DBViewRegInfo, std::map<std::string, std::string>>& caches,
                                 std::string& traceText, std::vector<int>& usedIDs);
int IsDeployService(const std::string& appName);
// The valid entries of one dependency line; false (logged) for a bad one.
bool ParseFiberDependLine(const std::string& line, ns_utilmib::DBViewRegInfo& out);

std::string TrailPrgpList2Str(const std::list<ns_utilmib::DBViewRegInfo>& entries, const std::string& sep);
std::string JoinIntVector(const std::vector<int>& values, const std::string& sep);
std::string Int2Str(long value);
std::string GetFirstToken(const std::string& text);

constexpr unsigned long FIBER_CMD_FIBER_USAGE = 0xb007ef;   // 11536367 to a service process
constexpr unsigned long FIBER_CMD_SERVICE_INFO = 0x3ffbdb;  // 4193243 to the service monitor
constexpr unsigned short FIBER_SERVICE_MONITOR_PROC = 3006;
