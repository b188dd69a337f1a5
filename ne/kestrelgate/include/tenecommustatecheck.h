#pragma once
// Why an NE cannot be reached: per NE id the reasons the link layer, the NE
// MML adapter and the host observed (not logged in, GNE connection failed,
// communication broken, NMID application failed). 0 means no reason; a
// reason is stored in its low 8 bits. An entry exists only while a reason
// is held.

#include <ace/Thread_Mutex.h>

#include <cstdint>
#include <map>
#include <set>

// Reasons the adapter enters itself.
enum : uint32_t {
  COMMU_REASON_NMID_REFUSED_MAX = 4,  // 1..4: the NE refused the NMID with this code
  COMMU_REASON_NMID_REFUSED_OTHER = 5,
  COMMU_REASON_NMID_TIMEOUT = 6,
  COMMU_REASON_NMID_WRITE_FAILED = 7,
  COMMU_REASON_NMID_OTHER_NE = 8,
  COMMU_REASON_GNE_RECYCLE_LOST = 13,
};

// Whether reasons are recorded at all ("nGNESocketDelayFlag" 1 in TRANS).
class JudgeIfOpenOptimization {
 public:
  static JudgeIfOpenOptimization* Instance();
  static void Destroy();
  bool JudgeOpenAlarmCheck() const;

 private:
  static JudgeIfOpenOptimization* m_pInstance;
};

struct TECommuStateCheckReason {
  uint64_t m_ullReserved = 0;
  uint8_t m_byCommuBreakReason = 0;
  uint8_t m_byGneConnectFailReason = 0;
  uint8_t m_byNotLoginReason = 0;
  uint8_t m_byApplyNmidResult = 0;
};

class TENECommuStateCheck {
 public:
  static TENECommuStateCheck* Instance();
  static void Destroy();

  // The NMID result, else the commu-break reason, else the not-login reason.
  uint64_t GetNotLoginReason(uint64_t neId);
  // The NMID result, else the commu-break reason.
  uint64_t GetCommuBreakReason(uint64_t neId);
  uint64_t GetGneConnectFailReason(uint64_t neId);

  // Each clears one reason; the entry goes when the three connection
  // reasons are all 0, whatever its NMID result.
  void ClearGneConnctFailReason(uint64_t neId);
  void ClearCommuBreakReason(uint64_t neId);
  void ClearNeNotLoginReason(uint64_t neId);

  void AddNotLoginReason(uint64_t neId, uint32_t reason);
  void AddNotLoginReason(const std::set<uint64_t>& neIds, uint32_t reason);
  void AddApplyNMIDResult(uint64_t neId, uint32_t reason);
  void AddApplyNMIDResult(const std::set<uint64_t>& neIds, uint32_t reason);
  void AddGneConnectFailReason(const std::set<uint64_t>& neIds, uint32_t reason);
  // An existing entry gets the reason in its GNE, commu-break and not-login
  // fields; a new one only in the GNE field.
  void AddGneConnectFailReason(uint64_t neId, uint32_t reason);
  // An existing entry gets it in its commu-break and not-login fields; a new
  // one only in the commu-break field.
  void AddCommuBreakReason(const std::set<uint64_t>& neIds, uint32_t reason);
  void AddCommuBreakReason(uint64_t neId, uint32_t reason);

  size_t Size();

 private:
  TENECommuStateCheck();
  ~TENECommuStateCheck();
  void ClearIfIdle(std::map<uint64_t, TECommuStateCheckReason>::iterator it);

  static TENECommuStateCheck* m_pInstance;
  ACE_Thread_Mutex m_Lock;
  std::map<uint64_t, TECommuStateCheckReason> m_Reasons;
};
