#include <algorithm>
#include <ctime>
#include <mutex>

#include "CAsnCmd.h"
#include "CProcID.h"
#include "TEVerdanProxy.h"
#include "VUDOTime.h"
#include "VerdanDebug.h"
#include "ZetoRes.h"
#include "asnkolnadalarm.h"

namespace {
constexpr uint64_t kLocalNMID = 1;
constexpr uint64_t kFirstNMID = 0x3f8000;
constexpr uint64_t kLoopback = 0x7f000001;
constexpr unsigned long kAlarmSyncCmd = 11538099;

bool BothLoopback(uint64_t a, uint64_t b) {
  return (a & 0xff000000u) == 0x7f000000u && (b & 0xff000000u) == 0x7f000000u;
}
}  // namespace

TEVerdanProxyImpl* TEVerdanProxyImpl::Instance() {
  static TEVerdanProxyImpl* instance = new TEVerdanProxyImpl();
  return instance;
}

uint64_t TEVerdanProxyImpl::Init(const char*) {
  if (m_bInited) {
    verdan::Trace(1, "\nVERDAN_TRACE--> Warning: TEVerdanProxyImpl::Init called more than once.\n");
    return 0;
  }
  m_pDBOperator.reset(new TEVerdanDBAccess());
  m_bInited = true;
  return 0;
}

uint64_t TEVerdanProxyImpl::Init(const std::string&) {
  if (m_bInited) {
    verdan::Trace(1, "VERDAN_TRACE--> Warning: TEVerdanProxyImpl::Init called more than once.");
    return 0;
  }
  m_pDBOperator.reset(new TEVerdanDBAccess());
  m_bInited = true;
  return 0;
}

void TEVerdanProxyImpl::SetLastNMID(uint64_t id) {
  std::unique_lock<std::shared_mutex> l(m_rwIDLock);
  m_ulLastNMID = id;
}

uint64_t TEVerdanProxyImpl::GetLastNMID() {
  std::shared_lock<std::shared_mutex> l(m_rwIDLock);
  return m_ulLastNMID;
}

// The counter only rises: an id handed out and not yet stored stays taken,
// so a concurrent creation never gets it again.
void TEVerdanProxyImpl::UpdateMaxLocked() {
  if (m_vecNM.empty()) return;
  uint64_t max = 0;
  for (const auto& r : m_vecNM) max = std::max(max, r.m_NMID);
  std::unique_lock<std::shared_mutex> l(m_rwIDLock);
  m_ulLastNMID = std::max(m_ulLastNMID, max);
}

uint64_t TEVerdanProxyImpl::UpdateMaxNMID() {
  UpdateMaxLocked();
  return 0;
}

uint64_t TEVerdanProxyImpl::ReloadAllNM() {
  std::unique_lock<std::shared_mutex> l(m_rwNMLock);
  m_vecNM.clear();
  uint64_t r = 0;
  if (m_pDBOperator) r = m_pDBOperator->GetAllNMFromDB(m_vecNM);
  if (r == 0) m_bNeedLoad = false;
  UpdateMaxLocked();
  return r;
}

uint64_t TEVerdanProxyImpl::GetAllNM(std::vector<TEVerdanRecord>& records) {
  if (m_bNeedLoad) ReloadAllNM();
  std::shared_lock<std::shared_mutex> l(m_rwNMLock);
  records = m_vecNM;
  return 0;
}

uint64_t TEVerdanProxyImpl::InsertLocked(const TEVerdanRecord& record) {
  if (m_pDBOperator) {
    const uint64_t rc = m_pDBOperator->InsertNM2DB(record);
    if (rc != 0) return rc;
  }
  m_vecNM.push_back(record);
  {
    std::unique_lock<std::shared_mutex> ids(m_rwIDLock);
    m_outstanding.erase(record.m_NMID);
  }
  UpdateMaxLocked();
  return 0;
}

uint64_t TEVerdanProxyImpl::UpdateLocked(const TEVerdanRecord& record) {
  if (m_pDBOperator) {
    const uint64_t rc = m_pDBOperator->UpdateNM2DB(record);
    if (rc != 0) return rc;
  }
  for (auto& r : m_vecNM) {
    if (r.m_NMID != record.m_NMID) continue;
    r.m_ipAddress = record.m_ipAddress;
    r.m_isVerdan = record.m_isVerdan;
    r.m_strMemo = record.m_strMemo;
    r.m_strName = record.m_strName;
    r.m_strOwner = record.m_strOwner;
    r.m_strUserLabel = record.m_strUserLabel;
    r.m_sType = record.m_sType;
  }
  return 0;
}

uint64_t TEVerdanProxyImpl::AddNM(const TEVerdanRecord& record) {
  std::unique_lock<std::shared_mutex> l(m_rwNMLock);
  return InsertLocked(record);
}

uint64_t TEVerdanProxyImpl::UpdateNM(const TEVerdanRecord& record) {
  std::unique_lock<std::shared_mutex> l(m_rwNMLock);
  return UpdateLocked(record);
}

uint64_t TEVerdanProxyImpl::AddNMIfNoConflict(const TEVerdanRecord& record) {
  if (m_bNeedLoad) ReloadAllNM();
  std::unique_lock<std::shared_mutex> l(m_rwNMLock);
  const uint64_t conflict = ConflictLocked(record);
  return conflict != 0 ? conflict : InsertLocked(record);
}

uint64_t TEVerdanProxyImpl::UpdateNMIfNoConflict(const TEVerdanRecord& record) {
  if (m_bNeedLoad) ReloadAllNM();
  std::unique_lock<std::shared_mutex> l(m_rwNMLock);
  const uint64_t conflict = ConflictLocked(record);
  return conflict != 0 ? conflict : UpdateLocked(record);
}

uint64_t TEVerdanProxyImpl::DeleteNM(uint64_t nmId) {
  std::unique_lock<std::shared_mutex> l(m_rwNMLock);
  if (m_pDBOperator) {
    const uint64_t rc = m_pDBOperator->DeleteNM2DB(nmId);
    if (rc != 0) return rc;
  }
  std::vector<TEVerdanRecord> kept;
  for (auto& r : m_vecNM)
    if (r.m_NMID != nmId) kept.push_back(std::move(r));
  m_vecNM.swap(kept);
  return 0;
}

uint64_t TEVerdanProxyImpl::DeleteNM(const TEVerdanRecord& record) { return DeleteNM(record.m_NMID); }

bool TEVerdanProxyImpl::IsNMUnchanged(const TEVerdanRecord& record) {
  std::shared_lock<std::shared_mutex> l(m_rwNMLock);
  for (const auto& r : m_vecNM)
    if (r.m_NMID == record.m_NMID &&
        (r.m_ipAddress != record.m_ipAddress || r.m_strName != record.m_strName || r.m_strMemo != record.m_strMemo))
      return false;
  return true;
}

uint64_t TEVerdanProxyImpl::GetNMByID(TEVerdanRecord& record, uint64_t nmId) {
  std::shared_lock<std::shared_mutex> l(m_rwNMLock);
  for (const auto& r : m_vecNM)
    if (r.m_NMID == nmId) record = r;
  return m_pDBOperator ? m_pDBOperator->GetNMFromDB(record, nmId) : 0;
}

uint64_t TEVerdanProxyImpl::GetNM(TEVerdanRecord& record) { return GetNMByID(record, record.m_NMID); }

uint64_t TEVerdanProxyImpl::ConflictLocked(const TEVerdanRecord& record) const {
  uint64_t result = 0;
  for (const auto& r : m_vecNM) {
    if (r.m_NMID == record.m_NMID) continue;
    if (r.m_strName == record.m_strName)
      result = VERDAN_ERR_NAME_IN_USE;
    else if (r.m_isVerdan && record.m_isVerdan)
      result = VERDAN_ERR_SECOND_LOCAL;
    else if (r.m_ipAddress == record.m_ipAddress || BothLoopback(r.m_ipAddress, record.m_ipAddress))
      result = VERDAN_ERR_IP_IN_USE;
  }
  return result;
}

uint64_t TEVerdanProxyImpl::CheckNMConflict(const TEVerdanRecord& record) {
  std::shared_lock<std::shared_mutex> l(m_rwNMLock);
  return ConflictLocked(record);
}

uint64_t TEVerdanProxyImpl::ResetNMID() { return ResetNMID(0); }

// The counter goes back to the largest id stored or still handed out, so
// the given-back id is the next one only when no later one is in use.
// 0 gives back the last id handed out.
uint64_t TEVerdanProxyImpl::ResetNMID(uint64_t nmId) {
  std::shared_lock<std::shared_mutex> l(m_rwNMLock);
  uint64_t max = 0;
  for (const auto& r : m_vecNM) max = std::max(max, r.m_NMID);
  std::unique_lock<std::shared_mutex> ids(m_rwIDLock);
  if (nmId != 0)
    m_outstanding.erase(nmId);
  else if (!m_outstanding.empty())
    m_outstanding.erase(std::prev(m_outstanding.end()));
  if (!m_outstanding.empty()) max = std::max(max, *m_outstanding.rbegin());
  if (max != 0) m_ulLastNMID = std::min(m_ulLastNMID, max);
  return 0;
}

uint64_t TEVerdanProxyImpl::GetNewNMID(uint64_t& nmId) {
  const uint64_t r = m_bNeedLoad ? ReloadAllNM() : 0;
  std::unique_lock<std::shared_mutex> l(m_rwIDLock);
  // 1 means nothing handed out yet: the server's own record is the only one.
  m_ulLastNMID = m_ulLastNMID == kLocalNMID ? kFirstNMID : m_ulLastNMID + 1;
  nmId = m_ulLastNMID;
  m_outstanding.insert(nmId);
  return r;
}

std::string TEVerdanProxyImpl::GetCurrentTimeString() {
  tm utc{};
  VUDO_util::GetNMUTCTime(utc);
  int64_t s = 0;
  VUDO_util::TEUTC2UTC(utc, s);
  return std::to_string(s < 0 ? 0 : s);
}

uint64_t TEVerdanProxyImpl::InitVerdanNM() {
  TEVerdanRecord rec;
  rec.m_NMID = kLocalNMID;
  const uint64_t r = GetNM(rec);
  if (r == 0 && !rec.m_strName.empty()) {
    verdan::Trace(1, "local NM is existed");
    if (rec.m_strName != "Local NM") return 0;
    verdan::Trace(1, "update NM name, new name:%s", "ZPV");
    rec.m_strName = "ZPV";
    return UpdateNM(rec);
  }
  verdan::Trace(1, "local NM is not existed");
  rec.m_strName = "ZPV";
  rec.m_isVerdan = true;
  rec.m_userName = "admin";
  rec.m_ipAddress = kLoopback;
  rec.m_strCreateTime = GetCurrentTimeString();
  const char* owner = ZetoGetResString("VERDAN_OWNER");
  rec.m_strOwner = owner != nullptr ? owner : "VORNAK";
  verdan::Trace(1, "owner: %s", rec.m_strOwner.c_str());
  const char* label = ZetoGetResString("VERDAN_VERSION");
  rec.m_strUserLabel = label != nullptr ? label : "Quellaris";
  verdan::Trace(1, "userlabel: %s", rec.m_strUserLabel.c_str());
  rec.m_sType = 1873;
  return AddNM(rec);
}

uint64_t TEVerdanProxyImpl::SendAlarmReqToRleProcEM(const AsnType* req, asnkolnadalarm::AsnSynNEAlmRetList* rsp) {
  verdan::Trace(1, "[SendAlarmReqToRleProcEM]BEGIN");
  CAsnPackCmd pack;
  pack.AddCmd(new CAsnPhyCmd(kAlarmSyncCmd, req, CProcID(3022, 0), 30, 22, 0), 0xffffffff);
  pack.AddCmd(new CAsnPhyCmd(kAlarmSyncCmd, req, CProcID(178, 0), 60, 0, 0), 0xffffffff);
  pack.Send(nullptr);
  uint64_t result = 0;
  ZetoErrorCode err = 0;
  asnkolnadalarm::AsnSynNEAlmRetList answer;
  while (pack.Receive(err, &answer)) {
    if (err != 0) {
      verdan::Trace(1, "[SendAlarmReqToRleProcEM]Receive failed(%d)", static_cast<int>(err));
      result = err;
    } else if (rsp != nullptr) {
      for (const auto& e : answer) rsp->Append(e);
    }
    answer.Clear();
    err = 0;
  }
  verdan::Trace(1, "[SendAlarmReqToRleProcEM]END");
  return result;
}

uint64_t TEVerdanProxyImpl::SendAlarmReqToRleProcDistributed(const AsnType* req,
                                                             asnkolnadalarm::AsnSynNEAlmRetList* rsp) {
  verdan::Trace(1, "TEVerdanProxyImpl::SendAlarmReqToRleProcDistributed BEGIN");
  const uint64_t rc = SendAlarmReqToRleProcEM(req, rsp);
  if (rc != 0)
    verdan::Trace(1, "TEVerdanProxyImpl::SendAlarmReqToRleProcDistributed, SendAlarmReqToRleProcEM failed(%d)",
                  static_cast<int>(rc));
  return rc;
}

uint64_t TEVerdanProxyImpl::NotifyQeuryAlarmOfVerdan(const AsnType* req, asnkolnadalarm::AsnSynNEAlmRetList* rsp) {
  return SendAlarmReqToRleProcDistributed(req, rsp);
}
