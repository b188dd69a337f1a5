#pragma once
// Access to the table tbl_nesyncstate: one row (neid, unsyncitem, reason,
// time) per unsynchronised item. Every operation answers 0 or the error code
// of the first statement that failed.

#include <cstdint>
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

  // The most ids one list delete names.
  static constexpr size_t kDeleteBatch = 100;
};

}  // namespace NESYNCSTATE
