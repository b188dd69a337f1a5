#pragma once
// The boards of optical NEs (ONEs) as the NE management service (process
// 178) lists them, and the shelves of ONEs for the client.

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "FiberDBAccess.h"

namespace asnfiber {
class AsnONEAndShelfInfoList;
}

constexpr unsigned long FIBER_CMD_GET_ONE_ATTRIB = 0x28004a;
constexpr uint16_t FIBER_ONE_INFO_PROC = 178;
constexpr uint32_t FIBER_ONE_QUERY_FAILED = 0x42008125;
constexpr unsigned long FIBER_CMD_GET_PORT_DETAIL = 0xb0063f;  // 11535935

// Every board of the ONEs (appended). 0, the transport's code, or the code of
// an answer that lists errors (the boards of earlier answers stay).
uint32_t GetTNCPIndexLst(const std::list<uint64_t>& oneIDs, std::vector<FiberOneBoardIndex>& out);
namespace ns_utilmib {
class TNOneCPKey;
}

// The boards of one ONE from the same service, as keys appended to `keys`:
// every shelf's, or only the shelf `neID` when it is not 0 (boards of the
// idle ONE are logged). 0, or the code of the transport or of an answer
// that lists errors.
class TNInvtDataLayerMgr {
 public:
  static uint32_t GetOneCPKeyList(uint64_t oneID, uint64_t neID, std::list<ns_utilmib::TNOneCPKey>& keys);
};

// Per ONE the shelf number of each of its boards, in board order.
uint32_t GetOneShelfList(const std::list<uint64_t>& oneIDs, std::map<uint64_t, std::vector<int64_t>>& out);
// One entry per requested ONE (request order), emsID 0, one shelf entry per
// board carrying the board's shelf number.
uint32_t GetONEAttribListFromPub(const std::list<uint64_t>& oneIDs, asnfiber::AsnONEAndShelfInfoList& out);

// The details of a port (a logical port named by its FDN) from the NE
// managers of its NE (command 0xb0063f): name, level, speed text (empty
// when the answer has none) and port type of the last detail answered; the
// outputs stay as they are when none arrives. 0, or the code of an answer
// that reports a failure (transport errors are traced and skipped).
uint32_t QCmd_GetPortDetailInfo(const std::string& portFdn, uint64_t neID, std::string& name, unsigned int& level,
                                std::string& speed, int& type);
