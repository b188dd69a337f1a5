#pragma once
// The fibre-data sync event and the fibres between NE pairs.

#include <cstdint>
#include <list>
#include <map>
#include <utility>

#include "TEEventParam.h"

namespace asnfiber {
class AsnOneFiberInfo;
}

// Posted when a process asks for the fibre data (command 2172732); the
// subscribers of other modules do the synchronisation.
constexpr unsigned long FIBER_INFO_SYNC_EVENT = 0x29000;

// The parameter of FIBER_INFO_SYNC_EVENT: fibre type, process id, user id.
class TNFiberInfoEventParam : public TEEventParam {
 public:
  TNFiberInfoEventParam(uint32_t fiberType, uint32_t procID, uint32_t userID);
  uint32_t m_uiFiberType;
  uint32_t m_uiProcID;
  uint32_t m_uiUserID;
};

// For each requested NE pair the cached fibres between the two NEs: a fibre
// from a to b goes under (a, b) when that pair was asked, else under (b, a);
// each is described in its own direction, in cache order. 0, or the cache
// read's code.
uint32_t GetFiberBetweenTwoNe(const std::list<std::pair<long, long>>& nePairs,
                              std::map<std::pair<long, long>, std::list<asnfiber::AsnOneFiberInfo>>& result);
