#pragma once
// NE synchronisation state: for each NE, the configuration items that are out
// of synchronisation between the management system and the NE, each with a
// reason code. The state lives in memory and is written through to the table
// tbl_nesyncstate; it is loaded from that table on first use.
//
// Get the facade with CSyncroll::Instance() and end it with Destroy().

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace NESYNCSTATE {

class CSyncrollImpl;

// One unsynchronised item. Items compare by their item codes only.
class CUnSyncItem {
 public:
  CUnSyncItem() = default;
  CUnSyncItem(int32_t itemCode, int32_t reasonCode) : m_itemCode(itemCode), m_reasonCode(reasonCode) {}
  CUnSyncItem(const CUnSyncItem& o) = default;
  CUnSyncItem& operator=(const CUnSyncItem& o) = default;
  ~CUnSyncItem() {}
  bool operator==(const CUnSyncItem& o) const { return m_itemCode == o.m_itemCode; }
  bool operator<(const CUnSyncItem& o) const { return m_itemCode < o.m_itemCode; }

  int32_t m_itemCode = 0;
  int32_t m_reasonCode = 0;
};

// One NE's entry: its items in the order they were added, and the change
// serial that lets a caller clear the NE only when nobody changed it.
class CUnSyncNE {
 public:
  bool operator<(const CUnSyncNE& o) const { return m_neID < o.m_neID; }

  uint32_t m_neID = 0;
  std::vector<CUnSyncItem> m_vecUnSyncItem;
  int32_t m_markSerial = 0;
};

class CSyncroll {
 public:
  // The facade, made with its manager (which loads the table) on first call.
  static CSyncroll* Instance();
  // Deletes the facade and the manager; a later Instance() loads again.
  static void Destroy();

  CSyncroll();
  ~CSyncroll();
  CSyncroll(const CSyncroll&) = delete;
  CSyncroll& operator=(const CSyncroll&) = delete;

  void GetUnSyncNEs(std::set<CUnSyncNE>& unSyncNEs);
  void GetUnSyncNeByNeId(uint32_t neID, CUnSyncNE& unSyncNE);
  void GetUnSyncNeByNeId(const std::vector<uint32_t>& neIDs, std::vector<CUnSyncNE>& unSyncNEs);
  bool IsNEUnSync(uint32_t neID);
  bool HasAnyNEUnSync(const std::vector<uint32_t>& neIDs);

  int AddUnSyncItem(uint32_t neID, int32_t itemCode, int32_t reasonCode);
  int AddUnSyncNE(const CUnSyncNE& unSyncNE);
  int AddUnSyncNE(const std::vector<CUnSyncNE>& unSyncNEs);

  void AquireMarkSerial(int32_t& markSerial, uint32_t neID);
  void AquireMarkSerial(std::map<uint32_t, int32_t>& markSerials);
  int RemoveUnSyncNE(uint32_t neID, int32_t markSerial);
  int RemoveUnSyncNE(const std::map<uint32_t, int32_t>& markSerials);

  int RemoveUnSyncItem(uint32_t neID, int32_t itemCode);
  int RemoveUnSyncItem(const CUnSyncNE& unSyncNE);
  int RemoveItemFromNEs(const std::vector<uint32_t>& neIDs, int32_t itemCode);

  int SetUnSyncItem(const CUnSyncNE& unSyncNE);
  int SetUnSyncItem(const std::vector<CUnSyncNE>& unSyncNEs);

  static CSyncroll* m_pInstance;
  static CSyncrollImpl* m_impl;
};

}  // namespace NESYNCSTATE
