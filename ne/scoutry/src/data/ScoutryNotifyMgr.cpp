#include "ScoutryNotifyMgr.h"

#include <algorithm>
#include <unordered_set>

#include "ScoutryClientNtfer.h"

int32_t TimerBufNtfer::NENew(const TransNERecord& record) {
  TENECreateTimerBuf::instance().Push(record.mSerial, record.IsGateway());
  return 0;
}

int32_t TimerBufNtfer::NEDel(const std::vector<uint64_t>& serials) {
  TENECreateTimerBuf::instance().Remove(serials);
  return 0;
}

ScoutryNotifyMgr& ScoutryNotifyMgr::instance() {
  static ScoutryNotifyMgr mgr;
  return mgr;
}

// The clients' broadcast goes before the creation buffer's notifier, so a
// new record is announced before it is queued.
ScoutryNotifyMgr::ScoutryNotifyMgr() {
  mNtfers.push_back(std::make_unique<ClientNtfer>());
  mNtfers.push_back(std::make_unique<TimerBufNtfer>());
}

void ScoutryNotifyMgr::AddNtfer(std::unique_ptr<ScoutryNtfer> ntfer) {
  mNtfers.insert(mNtfers.end() - 1, std::move(ntfer));
}

void ScoutryNotifyMgr::ResetNtfers() {
  mNtfers.erase(mNtfers.begin() + 1, mNtfers.end() - 1);
}

int32_t ScoutryNotifyMgr::NENew(const TransNERecord& record) {
  for (auto& n : mNtfers) n->NENew(record);
  return 0;
}

int32_t ScoutryNotifyMgr::NEDel(const std::vector<uint64_t>& serials) {
  for (auto& n : mNtfers) n->NEDel(serials);
  return 0;
}

int32_t ScoutryNotifyMgr::NEUpdate(const TransNERecord& record) {
  for (auto& n : mNtfers) n->NEUpdate(record);
  return 0;
}

TENECreateTimerBuf& TENECreateTimerBuf::instance() {
  static TENECreateTimerBuf buf;
  return buf;
}

void TENECreateTimerBuf::Push(uint64_t serial, bool gateway) {
  std::lock_guard<std::mutex> lock(mMutex);
  if (gateway)
    mSerials.push_front(serial);
  else
    mSerials.push_back(serial);
}

void TENECreateTimerBuf::Remove(const std::vector<uint64_t>& serials) {
  const std::unordered_set<uint64_t> gone(serials.begin(), serials.end());
  std::lock_guard<std::mutex> lock(mMutex);
  mSerials.remove_if([&](uint64_t s) { return gone.count(s) != 0; });
}

void TENECreateTimerBuf::Take(std::list<uint64_t>& out, size_t n) {
  std::lock_guard<std::mutex> lock(mMutex);
  out.clear();
  if (mSerials.size() <= n) {
    out.swap(mSerials);
    return;
  }
  auto end = mSerials.begin();
  std::advance(end, static_cast<long>(n));
  out.splice(out.end(), mSerials, mSerials.begin(), end);
}

size_t TENECreateTimerBuf::Size() {
  std::lock_guard<std::mutex> lock(mMutex);
  return mSerials.size();
}

std::list<uint64_t> TENECreateTimerBuf::Snapshot() {
  std::lock_guard<std::mutex> lock(mMutex);
  return mSerials;
}

void TENECreateTimerBuf::Clear() {
  std::lock_guard<std::mutex> lock(mMutex);
  mSerials.clear();
}
