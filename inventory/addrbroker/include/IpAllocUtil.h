#pragma once
// Functions the whole IP address allocation module shares: its debug log
// ("addrbroker"), the operation-log writer, the filling of range and error
// messages, and the completion of used-address display records with frame,
// slot, port, NE and port names (from the FDN, the resource service and the
// NE managers).

#include <cstdint>
#include <functional>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "IpAllocRecords.h"

class ZetoGnlTask;
class AsnErrInfoReturn;
namespace asnkolnacommon {
class AsnIPRangeDtlInfo;
class AsnIpConflictInfoList;
class AsnIpOccpuyInfoList;
}  // namespace asnkolnacommon
namespace VUDO_util {
class TEDebugInterface;
}

// The module's debug channel, fetched once; null when the host has none
// (the assertion line then goes to the default channel).
VUDO_util::TEDebugInterface* GetIpAllocDbgLog();
// A formatted line at level 1 on the default debug channel.
void IpAllocDbgPrint(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// A plain line on the module channel (level 1 unless told).
void IpAllocLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void IpAllocLogLevel(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// The module's trace of every answer of its REST requests, at level 3
// (the answer trace of its UMINV_util::HttpMsgHandler objects).
void IpAllocHttpAnswerTrace(const std::string& rspBody, const std::string& url, const std::string& reqBody);
// "ERROR: '<text>', errCode(<code>)" on the module channel at level 1.
void IpAllocErr(const std::string& text, long long code);
// The same with a printf-style text.
void IpAllocErrFmt(long long code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Every line written by the functions above is also handed to the observer
// (tests); null removes it.
void SetIpAllocLineObserver(std::function<void(const std::string&)> observer);

// The caller steps of a client command. The token step: 0 for a server
// process or a user of a valid token, else the token check's refusal code
// (0x42000030) after `trace` went to the host trace. The right step: 0, or
// the right check's code (0x42005079) for a user without the command's right
// or not managing every NE of `nes`; `user` gets the caller's user id.
uint32_t IpAllocTokenStep(ZetoGnlTask* task, const char* trace);
uint32_t IpAllocRightStep(ZetoGnlTask* task, const std::set<uint64_t>& nes = {}, uint32_t* user = nullptr);

// One operation-log record for the task's current command.
struct IpAllocLogInput {
  uint32_t m_ulUserID = 0;
  int64_t m_lResult = 0;
  std::string m_strDesc;
};
void LinkWriteLog(const IpAllocLogInput& input, ZetoGnlTask* task);

// Range record into a range message: bounds, id, name and kind.
void FillIPRange2Asn(const CIPRangeDtlInfo& range, asnkolnacommon::AsnIPRangeDtlInfo& msg);
// An item of a range command: its object text and its code.
struct IpAllocItemResult {
  std::string m_strObj;
  int64_t m_lCode = 0;
};
void FillRangeIPList2Asn(const std::list<IpAllocItemResult>& items, int64_t code, AsnErrInfoReturn& ret);
// The operation-log line of a configured range: "\n<name> : <first> -
// <last>", then " (<path>) " for each of its subnets that has a path.
std::string IpRangeLogLine(const CIPRangeDtlInfo& range);
void FillUsedIPResInfo2Asn(const std::vector<CIPResDispInfo>& records, asnkolnacommon::AsnIpOccpuyInfoList& out);
void FillConfIPResInfo2Asn(const std::vector<CIPResDispInfo>& records, asnkolnacommon::AsnIpConflictInfoList& out);

// Frame, slot, sub-slot, port and MOC from each record's FDN; "SUBIF" ports
// get their name here, other ports are marked for GetPortNameFromNeMgr.
void GetResIDByPortFDN(std::vector<CIPResDispInfo>& records);
// NE names: the resource service first, then the NE managers (process type
// 4025) of the NEs it does not name. An NE-manager failure goes into err.
void GetDevName(std::vector<CIPResDispInfo>& records, uint64_t& err);
// Port names of the marked records from the NE managers (command 11535935).
void GetPortNameFromNeMgr(std::vector<CIPResDispInfo>& records, uint64_t& err);
void GetPortNameByPortFDN(std::vector<CIPResDispInfo>& records, uint64_t& err);

// Process type of the NE managers that answer the name queries.
constexpr uint16_t IPALLOC_NEMGR_PROC = 4025;
