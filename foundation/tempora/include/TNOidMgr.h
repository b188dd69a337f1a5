#pragma once
// Object ids handed out from memory: one increasing counter per object type.
// Ids are not remembered once given; setting a counter back can give an id
// twice. 32-bit two's-complement: after 2147483647 comes -2147483648.

#include <ace/Thread_Mutex.h>

#include <atomic>
#include <map>
#include <vector>

class TNIDManager {
 public:
  TNIDManager() = default;
  int AllocateFreeID();
  void SetFirstFreeID(int id) { m_nNextFreeID = id; }
  // `count` consecutive ids (none for a count below 1); the vector is cleared.
  void AllocateFreeIDList(int count, std::vector<int>& ids);

 private:
  int m_nNextFreeID = 1;
};

class TNOidMgr {
 public:
  static TNOidMgr* Instance();
  static void Destroy();
  static TNOidMgr* m_pInstance;

  bool IsInitialized() const { return m_bInitialized.load(); }
  void SetInitialized(bool value) { m_bInitialized.store(value); }
  // The type's counter, made when missing; call under the manager's lock.
  TNIDManager* GetImpl(unsigned int type);
  int AllocateID(unsigned int type);
  void SetFirstFreeID(unsigned int type, int id);
  // `count` consecutive ids of a type (the count taken as a 32-bit signed
  // number): count when that many were given, else 0.
  int AllocateID(unsigned int type, unsigned long count, std::vector<int>& ids);

 private:
  ACE_Thread_Mutex m_mutex;
  std::map<unsigned int, TNIDManager> m_mapCounters;
  std::atomic<bool> m_bInitialized{false};
};
