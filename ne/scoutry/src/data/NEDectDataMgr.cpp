#include "NEDectDataMgr.h"

#include "ScoutryNotifyMgr.h"
#include "ScoutryUtil.h"

namespace {
// An id as the traces print it with "%d".
int I(uint64_t v) { return static_cast<int>(v); }
}  // namespace

NEDectDataMgr& NEDectDataMgr::instance() {
  static NEDectDataMgr mgr;
  return mgr;
}

NEDectDataMgr::NEDectDataMgr() : mDBOper(std::make_unique<TEScoutryDBOper>()) {}

void NEDectDataMgr::Reset() {
  std::unique_lock<std::shared_mutex> lock(mLock);
  mNEData.clear();
  mSerialIndex.clear();
  mMaxSerial = 0;
  {
    std::lock_guard<std::mutex> s(mSlotMutex);
    mCreateSlots = 10;
  }
  std::lock_guard<std::mutex> q(mQuotaMutex);
  mCreateQuota = 40;
}

int32_t NEDectDataMgr::Init() {
  std::list<TransNERecord> rows;
  if (mDBOper->LoadNEData(rows) != 0) {
    ScoutryTrace(1, "[NEDectDataMgr::Init()]LoadNEData fail");
    return -1;
  }
  std::unique_lock<std::shared_mutex> lock(mLock);
  for (const TransNERecord& r : rows) {
    AddToCache(r);
    if (r.mSerial > mMaxSerial) mMaxSerial = r.mSerial;
    if (r.mNeId == 0) TENECreateTimerBuf::instance().Push(r.mSerial, r.IsGateway());
  }
  return 0;
}

template <typename Phys>
std::vector<uint64_t> NEDectDataMgr::MarkBusy(std::unique_lock<std::shared_mutex>& lock, Phys phys) {
  std::vector<uint64_t> ids;
  mBusyCv.wait(lock, [&] {
    ids = phys();
    for (uint64_t id : ids)
      if (mBusy.count(id) != 0) return false;
    return true;
  });
  mBusy.insert(ids.begin(), ids.end());
  return ids;
}

void NEDectDataMgr::ClearBusy(const std::vector<uint64_t>& phys) {
  {
    std::unique_lock<std::shared_mutex> lock(mLock);
    for (uint64_t id : phys) mBusy.erase(id);
  }
  mBusyCv.notify_all();
}

int32_t NEDectDataMgr::NewNE(TransNERecord& record) {
  ScoutryTrace(2, "[NEDectDataMgr::NewNE]%d:%d:%s", I(record.mNeId), I(record.mPhyID), record.mName.c_str());
  std::vector<uint64_t> busy;
  {
    std::unique_lock<std::shared_mutex> lock(mLock);
    // A report of an NE whose insert is running waits for it and then finds
    // it known.
    busy = MarkBusy(lock, [&] { return std::vector<uint64_t>{record.mPhyID}; });
    auto known = mNEData.find(record.mPhyID);
    if (known != mNEData.end()) {
      record.mSerial = known->second.mSerial;
      lock.unlock();
      ClearBusy(busy);
      ScoutryTrace(1, "[NEDectDataMgr::NewNE]mNEData is existed,phyID=%d", I(record.mPhyID));
      return 0;
    }
    if (mNEData.size() + mPendingNew >= SCOUTRY_MAX_RECORDS) {
      lock.unlock();
      ClearBusy(busy);
      ScoutryTrace(1, "[NEDectDataMgr::NewNE]mNEData over max num (300000)");
      return -1;
    }
    record.mSerial = ++mMaxSerial;
    ++mPendingNew;
  }
  TEUserPara para;
  if (mDBOper->LoadPara(para) != 0) {
    ScoutryTrace(1, "[NEDectDataMgr::NewNE]LoadPara fail");
    para = TEUserPara();
  }
  record.mGne.mPort = para.mPara.mSSL ? 5432 : 1400;
  const int32_t rc = mDBOper->AddNE(record);
  {
    std::unique_lock<std::shared_mutex> lock(mLock);
    --mPendingNew;
    if (rc == 0) AddToCache(record);
  }
  if (rc != 0) {
    ClearBusy(busy);
    ScoutryTrace(1, "[NEDectDataMgr::NewNE]AddNE err=%d", rc);
    return rc;
  }
  // Sent while the record is still busy: the notices of one record keep the
  // order of its changes.
  ScoutryNotifyMgr::instance().NENew(record);
  ClearBusy(busy);
  return 0;
}

int32_t NEDectDataMgr::UpdateNE(const TENEUpdateInfo& info) {
  ScoutryTrace(2, "[NEDectDataMgr::UpdateNE]%d:%d:%s", I(info.neId), I(info.phyID), info.name.c_str());
  std::vector<uint64_t> busy;
  TransNERecord changed;
  {
    std::unique_lock<std::shared_mutex> lock(mLock);
    busy = MarkBusy(lock, [&] { return std::vector<uint64_t>{info.phyID}; });
    auto it = mNEData.find(info.phyID);
    if (it == mNEData.end()) {
      lock.unlock();
      ClearBusy(busy);
      return -1;
    }
    changed = it->second;
  }
  if (info.neId != 0) changed.mNeId = info.neId;
  if (!info.name.empty()) changed.mName = info.name;
  changed.mResult = info.result;
  const int32_t rc = mDBOper->UpdateNEData(changed);
  {
    // The cache takes the creation's result also when the table write
    // failed: the managed NE exists either way. The record cannot have gone:
    // a delete waits for the busy mark.
    std::unique_lock<std::shared_mutex> lock(mLock);
    auto it = mNEData.find(info.phyID);
    if (it != mNEData.end()) it->second = changed;
  }
  if (rc != 0) {
    ClearBusy(busy);
    return rc;  // clients hear only of what was stored
  }
  ScoutryNotifyMgr::instance().NEUpdate(changed);
  ClearBusy(busy);
  return 0;
}

int32_t NEDectDataMgr::DelNE(const std::vector<uint64_t>& serials) {
  ScoutryTrace(2, "[NEDectDataMgr::DelNE]%d:%s", static_cast<int>(serials.size()), JoinIds(serials, ", ").c_str());
  std::vector<uint64_t> busy;
  {
    std::unique_lock<std::shared_mutex> lock(mLock);
    busy = MarkBusy(lock, [&] {
      std::vector<uint64_t> phys;
      for (uint64_t s : serials) {
        auto it = mSerialIndex.find(s);
        if (it != mSerialIndex.end()) phys.push_back(it->second);
      }
      return phys;
    });
  }
  const int32_t rc = mDBOper->DelNE(serials);
  if (rc != 0) {
    ClearBusy(busy);
    return rc;
  }
  {
    std::unique_lock<std::shared_mutex> lock(mLock);
    for (uint64_t s : serials) {
      auto it = mSerialIndex.find(s);
      if (it == mSerialIndex.end()) continue;
      mNEData.erase(it->second);
      mSerialIndex.erase(it);
    }
  }
  ScoutryNotifyMgr::instance().NEDel(serials);
  ClearBusy(busy);
  return 0;
}

void NEDectDataMgr::ResetNeID(uint64_t neId) {
  ScoutryTrace(2, "[NEDectDataMgr::ResetNeID]%d", I(neId));
  std::vector<uint64_t> busy;
  {
    std::unique_lock<std::shared_mutex> lock(mLock);
    busy = MarkBusy(lock, [&] {
      std::vector<uint64_t> phys;
      for (const auto& kv : mNEData)
        if (kv.second.mNeId == neId) phys.push_back(kv.first);
      return phys;
    });
  }
  uint64_t found = 0, phy = 0;
  if (mDBOper->ResetNeID(neId, found, phy) == 0) {
    // The records carrying the NE id were cleared in the table; do the same
    // here.
    std::unique_lock<std::shared_mutex> lock(mLock);
    for (uint64_t id : busy) {
      auto it = mNEData.find(id);
      if (it != mNEData.end() && it->second.mNeId == neId) it->second.mNeId = 0;
    }
  }
  ClearBusy(busy);
}

int32_t NEDectDataMgr::GetNEInfo(const std::vector<uint64_t>& serials, std::list<TransNERecord>& out) {
  std::shared_lock<std::shared_mutex> lock(mLock);
  if (serials.empty()) {
    for (const auto& kv : mNEData) out.push_back(kv.second);
    return 0;
  }
  for (uint64_t s : serials) {
    auto it = mSerialIndex.find(s);
    if (it == mSerialIndex.end()) continue;
    auto rec = mNEData.find(it->second);
    if (rec != mNEData.end()) out.push_back(rec->second);
  }
  return 0;
}

int32_t NEDectDataMgr::FilterNE(const TENEFilter& filter, std::list<TransNERecord>& out) {
  // A read of the table only: no cache lock.
  return mDBOper->FilterNE(filter, out);
}

TEUserPara NEDectDataMgr::GetUsrPara() {
  TEUserPara para;
  if (mDBOper->LoadPara(para) != 0) {
    ScoutryTrace(1, "[NEDectDataMgr::GetUsrPara]LoadPara fail");
    para = TEUserPara();
  }
  return para;
}

int32_t NEDectDataMgr::SetUsrPara(const TEUserPara& para) {
  // Parameter writes wait only for each other (the row is inserted by the
  // first write after a read that found none).
  std::lock_guard<std::mutex> lock(mParaMutex);
  return mDBOper->UpdatePara(para);
}

bool NEDectDataMgr::IsEnableDetect() {
  TEUserPara p;
  if (mDBOper->LoadPara(p) != 0) {
    ScoutryTrace(1, "[NEDectDataMgr::IsEnableDetect]LoadPara fail");
    return false;
  }
  return p.mEnableOld;
}

bool NEDectDataMgr::IsEnableDetectNew() {
  TEUserPara p;
  if (mDBOper->LoadPara(p) != 0) {
    ScoutryTrace(1, "[NEDectDataMgr::IsEnableDetect]LoadPara fail");
    return false;
  }
  return p.mEnableNew;
}

bool NEDectDataMgr::IsAutoCreate() {
  TEUserPara p;
  if (mDBOper->LoadPara(p) != 0) {
    ScoutryTrace(1, "[NEDectDataMgr::IsAutoCreate]LoadPara fail");
    return false;
  }
  return p.mEnableOld && p.mPara.mCreate;
}

bool NEDectDataMgr::IsAutoCreateNew() {
  TEUserPara p;
  if (mDBOper->LoadPara(p) != 0) {
    ScoutryTrace(1, "[NEDectDataMgr::IsAutoCreate]LoadPara fail");
    return false;
  }
  return p.mEnableNew && p.mPara.mCreate;
}

bool NEDectDataMgr::TakeCreateSlot() {
  std::lock_guard<std::mutex> lock(mSlotMutex);
  if (mCreateSlots <= 0) return false;
  --mCreateSlots;
  return true;
}

void NEDectDataMgr::ReleaseCreateSlot() {
  std::lock_guard<std::mutex> lock(mSlotMutex);
  ++mCreateSlots;
}

uint64_t NEDectDataMgr::TakeCreateQuota(uint64_t wanted) {
  std::lock_guard<std::mutex> lock(mQuotaMutex);
  const uint64_t grant = wanted < mCreateQuota ? wanted : mCreateQuota;
  mCreateQuota -= grant;
  return grant;
}

void NEDectDataMgr::ReturnCreateQuota(uint64_t count) {
  std::lock_guard<std::mutex> lock(mQuotaMutex);
  mCreateQuota += count;
}

void NEDectDataMgr::AddToCache(const TransNERecord& record) {
  auto old = mNEData.find(record.mPhyID);
  if (old != mNEData.end() && old->second.mSerial != record.mSerial) mSerialIndex.erase(old->second.mSerial);
  mNEData[record.mPhyID] = record;
  mSerialIndex[record.mSerial] = record.mPhyID;
}

uint64_t NEDectDataMgr::MaxSerial() {
  std::shared_lock<std::shared_mutex> lock(mLock);
  return mMaxSerial;
}

size_t NEDectDataMgr::Count() {
  std::shared_lock<std::shared_mutex> lock(mLock);
  return mNEData.size();
}
