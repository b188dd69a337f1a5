#pragma once
// The manager behind the facade: the set of NE entries, loaded from the table
// when it is made, with every change written to the table at once. A change
// whose table write fails is not applied in memory and is answered with the
// write's error code.

#include <mutex>
#include <set>
#include <vector>

#include "CNESyncStateDBI.h"
#include "NESyncroll.h"

namespace NESYNCSTATE {

class CSyncrollImpl {
 public:
  CSyncrollImpl();

  void GetUnSyncNEs(std::set<CUnSyncNE>& out);
  void GetUnSyncNeByNeId(uint32_t neID, CUnSyncNE& out);
  void GetUnSyncNeByNeId(const std::vector<uint32_t>& neIDs, std::vector<CUnSyncNE>& out);
  bool IsNEUnSync(uint32_t neID);
  bool HasAnyNEUnSync(const std::vector<uint32_t>& neIDs);
  int AddUnSyncNE(const std::vector<CUnSyncNE>& given);
  void AquireMarkSerial(int32_t& serial, uint32_t neID);
  void AquireMarkSerial(std::map<uint32_t, int32_t>& serials);
  int RemoveUnSyncNE(const std::map<uint32_t, int32_t>& serials);
  int RemoveUnSyncItem(const CUnSyncNE& given);
  int SetUnSyncItem(const std::vector<CUnSyncNE>& given);

  // The local time as "YYYY-MM-DD hh:mm:ss".
  static std::string TimeText();

 private:
  static CUnSyncNE Key(uint32_t neID) {
    CUnSyncNE k;
    k.m_neID = neID;
    return k;
  }
  static void AddRows(const CUnSyncNE& ne, const std::string& time, std::vector<CTableNESyncState>& rows);

  std::mutex m_mutex;
  std::set<CUnSyncNE> m_unSyncNEs;
  CNESyncStateDBI m_dbi;
};

}  // namespace NESYNCSTATE
