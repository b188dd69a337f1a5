#pragma once
// Change notices of the detected records and the auto-create buffer.
// NEDectDataMgr gives every notice while it holds its write lock, so a
// notifier never calls back into it.

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "ScoutryRecords.h"

class ScoutryNtfer {
 public:
  virtual ~ScoutryNtfer() = default;
  virtual int32_t NENew(const TransNERecord& record) = 0;
  virtual int32_t NEDel(const std::vector<uint64_t>& serials) = 0;
  virtual int32_t NEUpdate(const TransNERecord& record) = 0;
};

// Keeps the creation buffer in step: new records are queued (gateways at the
// front), deleted ones leave it.
class TimerBufNtfer : public ScoutryNtfer {
 public:
  int32_t NENew(const TransNERecord& record) override;
  int32_t NEDel(const std::vector<uint64_t>& serials) override;
  int32_t NEUpdate(const TransNERecord&) override { return 0; }
};

// Passes each notice to its notifiers in order; answers 0 whatever they do.
// Starts with the client broadcast, then the notifiers added by AddNtfer,
// then the buffer's.
class ScoutryNotifyMgr {
 public:
  static ScoutryNotifyMgr& instance();
  ScoutryNotifyMgr();
  virtual ~ScoutryNotifyMgr() = default;

  // Adds a notifier before the buffer's, in the order of the calls; only
  // while no notice is given (notices take no lock of their own: they come
  // one at a time under the data manager's write lock).
  void AddNtfer(std::unique_ptr<ScoutryNtfer> ntfer);
  // Removes the notifiers added by AddNtfer, under the same condition.
  void ResetNtfers();

  virtual int32_t NENew(const TransNERecord& record);
  virtual int32_t NEDel(const std::vector<uint64_t>& serials);
  virtual int32_t NEUpdate(const TransNERecord& record);

 private:
  std::vector<std::unique_ptr<ScoutryNtfer>> mNtfers;  // the buffer's last
};

// The serials waiting for automatic creation, front first. A serial may stand
// more than once.
class TENECreateTimerBuf {
 public:
  static TENECreateTimerBuf& instance();

  // A gateway goes to the front (the last gateway added first), others to the back.
  void Push(uint64_t serial, bool gateway);
  // Removes every occurrence of the listed serials.
  void Remove(const std::vector<uint64_t>& serials);
  // Replaces out by the first n serials (all when fewer) and removes them.
  void Take(std::list<uint64_t>& out, size_t n);
  // Pushes the serials of the records that still exist again, in record
  // order, gateways to the front (a run that got no creation tokens).
  void Requeue(const std::list<uint64_t>& serials);
  size_t Size();
  std::list<uint64_t> Snapshot();
  void Clear();

 private:
  std::mutex mMutex;
  std::list<uint64_t> mSerials;
};
