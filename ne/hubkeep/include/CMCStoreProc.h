#pragma once
// The management-centre database "MCDB" by named statements and a stored
// procedure: the database-backup flag, the EM processes of a process type,
// the EM groups and the equivalent-NE numbers per equipment type. Every
// operation runs its statements on sessions of its own and returns the
// data-access error code (0 = success); none clears the sequence it is given.

#include <cstdint>
#include <vector>

class CEquipTypeEquNE {
 public:
  uint64_t equipType = 0;
  float equNENum = 0;
  float equAsonNENum = 0;
};

class CMCStoreProc {
 public:
  struct s_ProcInfo {
    uint16_t procType = 0;
    uint16_t procHandle = 0;
    s_ProcInfo() = default;
    s_ProcInfo(uint16_t t, uint16_t h) : procType(t), procHandle(h) {}
    // Plain ordering by type, then handle (no wildcard handle).
    bool operator<(const s_ProcInfo& o) const {
      return procType != o.procType ? procType < o.procType : procHandle < o.procHandle;
    }
    bool operator==(const s_ProcInfo& o) const { return procType == o.procType && procHandle == o.procHandle; }
  };
  struct s_AllEMGroup {
    s_ProcInfo emProc;
    std::vector<s_ProcInfo> memberProcs;
    std::vector<s_ProcInfo> publicProcs;
  };

  CMCStoreProc() = default;
  ~CMCStoreProc() = default;

  // Sets / clears the database-backup flag of MCDB.
  static uint32_t SetupDbBackupFlag();
  static uint32_t CleanDbBackupFlag();
  // Appends the EM processes of the type, over every result set of the
  // procedure ip_GetEMProcByProcType. With the statement switch off: 0 and
  // nothing queried.
  static uint32_t GetEMProcByProcType(const uint16_t& procType, std::vector<s_ProcInfo>& procs);
  // Appends one group per NE-manager process with a capacity record, with its
  // registered members and public EM processes.
  static uint32_t GetAllEMGroup(std::vector<s_AllEMGroup>& groups);
  // Appends every row of MCDB..NETypeEquNE.
  static uint32_t GetEquipTypeEquNENum(std::vector<CEquipTypeEquNE>& rows);
};
