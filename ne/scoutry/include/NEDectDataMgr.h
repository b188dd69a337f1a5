#pragma once
// The process-wide keeper of the detected NEs: the cache keyed by physical
// id, the serial index, the serial counter, and the two admission counters
// of the auto-create timer. Every change is written to the database under
// the same write lock as the change of the cache, and announced to the
// notice manager while that lock is held.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "ScoutryRecords.h"
#include "TEScoutryDBOper.h"

class NEDectDataMgr {
 public:
  static NEDectDataMgr& instance();

  // Loads every stored record and queues those without NE id for creation
  // (gateways first). 0, or -1 when the records cannot be read.
  int32_t Init();
  // A reported NE. A known physical id answers 0 with the known serial and
  // changes nothing; a full cache answers -1; else the record gets the next
  // serial (used up also when the insert fails) and its gateway port.
  int32_t NewNE(TransNERecord& record);
  // A creation result: -1 for an unknown physical id.
  int32_t UpdateNE(const TENEUpdateInfo& info);
  int32_t DelNE(const std::vector<uint64_t>& serials);
  void ResetNeID(uint64_t neId);
  // Appends copies: every record by physical id for an empty list, else the
  // records of the listed serials in list order.
  int32_t GetNEInfo(const std::vector<uint64_t>& serials, std::list<TransNERecord>& out);
  int32_t FilterNE(const TENEFilter& filter, std::list<TransNERecord>& out);

  TEUserPara GetUsrPara();
  int32_t SetUsrPara(const TEUserPara& para);
  bool IsEnableDetect();
  bool IsEnableDetectNew();
  bool IsAutoCreate();
  bool IsAutoCreateNew();

  bool TakeCreateSlot();
  void ReleaseCreateSlot();
  uint64_t TakeCreateQuota(uint64_t wanted);
  void ReturnCreateQuota(uint64_t count);

  // Stores a copy under its physical id and indexes its serial; the caller
  // holds the lock (or is the start-up).
  void AddToCache(const TransNERecord& record);

  uint64_t MaxSerial();
  size_t Count();
  // Back to the constructed state (tests).
  void Reset();

 private:
  NEDectDataMgr();

  std::shared_mutex mLock;
  std::map<uint64_t, TransNERecord> mNEData;
  std::map<uint64_t, uint64_t> mSerialIndex;
  uint64_t mMaxSerial = 0;
  std::unique_ptr<TEScoutryDBOper> mDBOper;
  std::mutex mSlotMutex;
  int32_t mCreateSlots = 10;
  std::mutex mQuotaMutex;
  uint64_t mCreateQuota = 40;
};
