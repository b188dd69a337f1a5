#pragma once
// The QIF fibre commands of the northbound interface: bulk creation (with and
// without the full end information), deletion by unique id or ends, the
// read-only queries, the port use state and the attribute change, plus the
// shared steps other commands use.

#include <list>
#include <map>
#include <string>
#include <utility>

#include "FiberCreate.h"
#include "HostInvRecords.h"
#include "UtilMibLinkweave.h"
#include "UtilMibNVList.h"

class ZetoGnlTask;
namespace qinventoryfiber {
class QAsnCreateFibersReq;
class QAsnFiberFullInfoList;
}  // namespace qinventoryfiber
namespace qinventoryne {
class QAsnNEInfo;
}
namespace qinventorycp {
class QAsnCPDomainInfo;
}
namespace qinventoryport {
class QAsnPortInfo;
}
namespace qcommon {
class QAsnErrInfoReturn;
class QAsnNVSList;
}  // namespace qcommon
namespace asnfiber {
class AsnChangeFiberRspEx;
class AsnNVSList;
}  // namespace asnfiber

constexpr unsigned int FIBER_ERR_NO_FIBER = 0x4200812E;             // no cached fibre matches
constexpr unsigned int FIBER_ERR_BATCH_DELETE_FAILED = 0x4200812F;  // a fibre of the batch was not deleted
constexpr unsigned int FIBER_ERR_UNIQUE_ID_UNKNOWN = 0x41017333;    // no fibre with the unique id

// The bulk creation of the QIF commands: error entries into `errors`, the
// full information of every created fibre into `details` when given, the
// created ids into `createdIds` when given.
void QifCreateFibers(qinventoryfiber::QAsnCreateFibersReq& req, qcommon::QAsnErrInfoReturn& errors,
                     qinventoryfiber::QAsnFiberFullInfoList* details, ZetoGnlTask* task, std::list<int>* createdIds);

// The caller check of the QIF creations (2621583, 11537777, 11535585): a
// server process, or a user with the command's right who manages both ends
// of every requested fibre. 0 or the refusal (0x42005079).
uint32_t CheckQifCreator(const qinventoryfiber::QAsnCreateFibersReq& req, ZetoGnlTask* task);

// Converters of the full-information message.
void TNNEInfo2QAsnNEInfo(const TNNEInfo& ne, qinventoryne::QAsnNEInfo& msg);
void TNCPInfo2QAsnCPDomainInfo(const TNCPInfo& board, qinventorycp::QAsnCPDomainInfo& msg);
void TNCPPort2QAsnPortInfo(const TNCPPort& port, qinventoryport::QAsnPortInfo& msg);
// Every pair of the list (the output emptied first).
void TENVList2QAsnNVSList(const ns_utilmib::TENVList& list, qcommon::QAsnNVSList& out);
// Appends the named text attribute when the list holds it.
void TENVAttr2AsnNVS(const ns_utilmib::TENVList& list, const std::string& name, asnfiber::AsnNVSList& out);

// Error map of a deletion: fibre id -> (unique id, code).
using FiberDeleteErrorMap = std::map<int, std::pair<std::string, unsigned int>>;
// Deletes the fibres one by one with every notice (virtual fibres first);
// each failure is added to `errors` (entries already there are kept).
// 0x4200812F when a fibre of this call failed, else the last result.
unsigned int DeleteBatchFiber(const std::list<ns_utilmib::TELinkweave>& fibers, FiberDeleteErrorMap& errors,
                              unsigned int operateOn, const std::string& logText, bool flag,
                              const std::string& operatorText);

// Deletes the fibres in packages of 20 (DeleteFiberBatchAndNotif, one pair
// list), reporting progress start + (end - start) x i / packages after
// package i when 0 <= start < end <= 100, and `end` after a single package.
// Without the progress interface nothing is deleted (code 0). The first
// failing package's code.
TESingleReturn DeleteFibersByPackage(const std::list<ns_utilmib::TELinkweave>& fibers, int mode, bool forced,
                                     const std::string& text,
                                     std::list<std::pair<ns_utilmib::TELinkweave, TESingleReturn>>& pairs,
                                     const std::pair<int, int>& progress);

// Runs the change with notification and fills the change answer; the
// change's code.
unsigned int ChangeFiberAndFillRsp(std::list<ns_utilmib::TELinkweave>& fibers, asnfiber::AsnChangeFiberRspEx& rsp,
                                   unsigned int userId, bool withProgress, const std::string& text);

// The node, board and port names of one fibre end (rename rules). The slot
// of the end becomes the board's. 0 or the adapter's code.
unsigned int GetSingleFiberInfo(ns_utilmib::TNCPPortIndex& end, std::string& nodeName, std::string& boardName,
                                std::string& portName, std::map<unsigned long, int>& boardCache);
