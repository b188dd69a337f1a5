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
  // Runs before any other user of the manager: no lock.
  for (const TransNERecord& r : rows) {
    AddToCache(r);
    if (r.mSerial > mMaxSerial) mMaxSerial = r.mSerial;
    if (r.mNeId == 0) TENECreateTimerBuf::instance().Push(r.mSerial, r.IsGateway());
  }
  return 0;
}

int32_t NEDectDataMgr::NewNE(TransNERecord& record) {
  ScoutryTrace(2, "[NEDectDataMgr::NewNE]%d:%d:%s", I(record.mNeId), I(record.mPhyID), record.mName.c_str());
  std::unique_lock<std::shared_mutex> lock(mLock);
  auto known = mNEData.find(record.mPhyID);
  if (known != mNEData.end()) {
    record.mSerial = known->second.mSerial;
    ScoutryTrace(1, "[NEDectDataMgr::NewNE]mNEData is existed,phyID=%d", I(record.mPhyID));
    return 0;
  }
  if (mNEData.size() >= SCOUTRY_MAX_RECORDS) {
    ScoutryTrace(1, "[NEDectDataMgr::NewNE]mNEData over max num (300000)");
    return -1;
  }
  TEUserPara para;  // its destructor wipes the password
  if (mDBOper->LoadPara(para) != 0) {
    ScoutryTrace(1, "[NEDectDataMgr::NewNE]LoadPara fail");
    // Whatever the failed read left of the password is wiped before the
    // record goes back to zero.
    WipeSecret(para.mPara.mPasswd);
    para = TEUserPara();
  }
  record.mGne.mPort = para.mPara.mSSL ? 5432 : 1400;
  // The serial is used up also when the insert fails.
  record.mSerial = ++mMaxSerial;
  const int32_t rc = mDBOper->AddNE(record);
  if (rc != 0) {
    ScoutryTrace(1, "[NEDectDataMgr::NewNE]AddNE err=%d", rc);
    return rc;
  }
  AddToCache(record);
  ScoutryNotifyMgr::instance().NENew(record);
  return 0;
}

int32_t NEDectDataMgr::UpdateNE(const TENEUpdateInfo& info) {
  ScoutryTrace(2, "[NEDectDataMgr::UpdateNE]%d:%d:%s", I(info.neId), I(info.phyID), info.name.c_str());
  std::unique_lock<std::shared_mutex> lock(mLock);
  auto it = mNEData.find(info.phyID);
  if (it == mNEData.end()) return -1;
  TransNERecord& record = it->second;
  if (info.neId != 0) record.mNeId = info.neId;
  if (!info.name.empty()) record.mName = info.name;
  record.mResult = info.result;
  // The cache keeps the new values also when the table write fails; clients
  // hear only of what was stored.
  const int32_t rc = mDBOper->UpdateNEData(record);
  if (rc == 0) ScoutryNotifyMgr::instance().NEUpdate(record);
  return rc;
}

int32_t NEDectDataMgr::DelNE(const std::vector<uint64_t>& serials) {
  ScoutryTrace(2, "[NEDectDataMgr::DelNE]%d:%s", static_cast<int>(serials.size()), JoinIds(serials, ", ").c_str());
  std::unique_lock<std::shared_mutex> lock(mLock);
  const int32_t rc = mDBOper->DelNE(serials);
  if (rc != 0) return rc;
  ScoutryNotifyMgr::instance().NEDel(serials);
  for (uint64_t s : serials) {
    auto it = mSerialIndex.find(s);
    if (it == mSerialIndex.end()) continue;
    mNEData.erase(it->second);
    mSerialIndex.erase(it);
  }
  return 0;
}

void NEDectDataMgr::ResetNeID(uint64_t neId) {
  ScoutryTrace(2, "[NEDectDataMgr::ResetNeID]%d", I(neId));
  std::unique_lock<std::shared_mutex> lock(mLock);
  uint64_t found = 0, phy = 0;
  if (mDBOper->ResetNeID(neId, found, phy) != 0) return;
  auto it = mNEData.find(phy);
  if (it != mNEData.end()) it->second.mNeId = 0;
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
  std::shared_lock<std::shared_mutex> lock(mLock);
  return mDBOper->FilterNE(filter, out);
}

TEUserPara NEDectDataMgr::GetUsrPara() {
  TEUserPara para;
  if (mDBOper->LoadPara(para) != 0) {
    ScoutryTrace(1, "[NEDectDataMgr::GetUsrPara]LoadPara fail");
  }
  return para;
}

int32_t NEDectDataMgr::SetUsrPara(const TEUserPara& para) {
  std::unique_lock<std::shared_mutex> lock(mLock);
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
