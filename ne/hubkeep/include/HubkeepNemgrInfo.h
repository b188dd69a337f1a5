#pragma once
// NE-manager records of the NE manager centre, the IS service's lists of
// device types and equivalent-NE numbers per NE manager, and the filling of
// an NE-manager description (asn_frame::AsnNEMgrInfoEx).

#include <cstdint>
#include <string>
#include <vector>

#include "CProcID.h"
#include "NETPIsQuery.h"

namespace asn_frame {
class AsnGetAllNEMgrInfoRsp;
}

namespace Hubkeep {

constexpr unsigned long ERR_IS_ANSWER = 0xB00001A;

class CNEMgrCapacity : public NETP::ProcInfo {
 public:
  int32_t capacity = 0;
};

// ruleType 0: an IPv4 range; any other value: an NE-id range.
class CNEPartitionRule : public NETP::ProcInfo {
 public:
  uint32_t ruleType = 0;
  uint32_t beginValue = 0;
  uint32_t endValue = 0;
};

class CNEMgrEqualNum : public NETP::ProcInfo {
 public:
  std::string equalNum = "0";
};

class CNEMgrInfo : public NETP::ProcInfo {
 public:
  std::vector<uint64_t> devTypeList;
  std::string equalNum = "0";
  uint32_t ruleType = 0;
  uint32_t beginValue = 0;
  uint32_t endValue = 0;
  void Reset() { *this = CNEMgrInfo(); }
};

// GET /svc/neam/v2/owner: one record per element (the owner left at its
// defaults when "ownertype" or "ownerhandle" is missing). 0, the transfer's
// code, or 0xB00001A for a status other than 200 or a body that is no JSON.
unsigned long GetALLNEmgrDevTypeListFromIS(std::vector<NETP::NeTypeInfo>& out);
// GET /svc/neam/v2/equalnum/all: one record per element that has all of
// "ownertype", "ownerhandle" and "equalnum".
unsigned long GetNemgrEqualNumInfoFromIS(std::vector<CNEMgrEqualNum>& out);
// The device types one NE manager manages (cleared first).
unsigned long GetManageDevTypeList(std::vector<uint64_t>& devTypes, const CProcID& proc);
// Appends the description of one NE manager: its process, "balance" (its
// equivalent-NE number over the first positive capacity of its type and
// handle, or of its type with handle 0, as "%.4f"; "0" without one), its
// partition rule and device types. status is left for the caller.
void FillNemgrInfo(const CNEMgrInfo& info, const std::vector<CNEMgrCapacity>& capacities,
                   asn_frame::AsnGetAllNEMgrInfoRsp& rsp);
// Empties the sequence: no NE manager is reported beyond its capacity.
int GetNEMgrBeyondCapacity(std::vector<CProcID>& procs);
// printf into at most 255 characters plus a newline; "" when the text would
// be longer or formatting fails.
std::string FormatLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string NumberToText(uint32_t n);

}  // namespace Hubkeep
