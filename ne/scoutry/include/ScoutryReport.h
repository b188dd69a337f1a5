#pragma once
// NE reports of the NE managers (command 11537909): each reported NE becomes
// a detected record; with automatic creation on, one creation run of at most
// 10 serials follows and each reported NE's creation result is answered.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A reported NE that was not taken over (no gateway id, refused record).
constexpr int32_t SCOUTRY_ERR_NOT_TAKEN = 0x42000043;

// One reported NE (the report's neID and gneType are not used).
struct ScoutryNeReport {
  uint64_t phyID = 0;
  std::string neName;
  uint64_t gneID = 0;
  std::string gneName;
  std::string gneIp;
  uint64_t gnePort = 0;
  std::string tp4GNEAddr;
  std::string tp4GNESAP;
};

struct ScoutryReportAnswer {
  int64_t result = 0;
  bool hasErrList = false;
  // False when the command ended early (detection or automatic creation
  // off): the answer then goes out without its dump.
  bool complete = false;
  std::vector<std::pair<uint64_t, int64_t>> errList;  // physical id, code
};

// "NE<upper 16 bits>-<lower 16 bits>".
std::string MakeDefaultNEName(uint32_t id);
// One report into a record through the data manager; the record's serial is
// appended whatever the manager answered. 0, -1 without gateway id, or the
// manager's code.
int32_t ProcessTransMsg(const ScoutryNeReport& report, std::vector<uint64_t>& serials);
// The whole command: nothing is stored while new-tunnel detection is off.
ScoutryReportAnswer HandleNEReport(const std::vector<ScoutryNeReport>& reports);
