#pragma once
// Access to the table tbl_nesyncstate: one row (neid, unsyncitem, reason,
// time) per unsynchronised item. Every operation answers 0 or the error code
// of the first statement that failed; one of several statements changes
// nothing when one fails.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace NESYNCSTATE {

class CTableNESyncState {
 public:
  int32_t m_neID = 0;
  int32_t m_unsyncItem = 0;
  int32_t m_reason = 0;
  std::string m_time;
};

// Code of a write refused because the statement switch is off.
constexpr int kSyncStateWriteDisabled = 0x42008125;

class CNESyncStateDBI {
 public:
  // Creates the table when it is missing; 0 when it exists afterwards.
  int CheckAndCreateTable();
  int Get(std::vector<CTableNESyncState>& rows);
  int Insert(const std::vector<CTableNESyncState>& rows);
  int Update(const CTableNESyncState& row);
  int Update(const std::vector<CTableNESyncState>& rows);
  int Delete(uint32_t neID);
  int Delete(const std::vector<uint32_t>& neIDs);
  int Delete(const std::vector<CTableNESyncState>& rows);

  // Runs `write` (calls of this class on this thread, whose sessions join the
  // transaction) as one transaction: committed when it answers 0, else rolled
  // back, so its table changes stand or fall together. 0, or the code of
  // `write` or of the begin or commit.
  int InOneTransaction(const std::function<int()>& write);

  // The most ids one list delete names.
  static constexpr size_t kDeleteBatch = 100;
};

}  // namespace NESYNCSTATE
