#pragma once
// The cached proxy of the NM records: every write goes to the table first and
// to the cache only when the table took it; NM id allocation; the conflict
// check; this server's own record (NM 1); the alarm fan-out of the server.

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "TEVerdanRecord.h"

class AsnType;
namespace asnkolnadalarm {
class AsnSynNEAlmReq;
class AsnSynNEAlmRetList;
}  // namespace asnkolnadalarm

enum : uint32_t {
  VERDAN_ERR_NAME_IN_USE = 0x42008246,
  VERDAN_ERR_SECOND_LOCAL = 0x42008247,
  VERDAN_ERR_IP_IN_USE = 0x42008248,
};

class TEVerdanProxy {
 public:
  virtual ~TEVerdanProxy() = default;
  virtual uint64_t Init(const char* dbName) = 0;
  virtual uint64_t Init(const std::string& dbName) = 0;
  virtual uint64_t GetAllNM(std::vector<TEVerdanRecord>& records) = 0;
  virtual uint64_t ReloadAllNM() = 0;
  virtual uint64_t AddNM(const TEVerdanRecord& record) = 0;
  virtual uint64_t InitVerdanNM() = 0;
  virtual uint64_t GetNewNMID(uint64_t& nmId) = 0;
  virtual uint64_t ResetNMID() = 0;
  virtual uint64_t UpdateNM(const TEVerdanRecord& record) = 0;
  virtual uint64_t DeleteNM(uint64_t nmId) = 0;
  virtual uint64_t DeleteNM(const TEVerdanRecord& record) = 0;
  virtual uint64_t UpdateMaxNMID() = 0;
  virtual bool IsNMUnchanged(const TEVerdanRecord& record) = 0;
  virtual uint64_t GetNMByID(TEVerdanRecord& record, uint64_t nmId) = 0;
  virtual uint64_t GetNM(TEVerdanRecord& record) = 0;
  virtual uint64_t CheckNMConflict(const TEVerdanRecord& record) = 0;
  virtual std::string GetCurrentTimeString() = 0;
};

class TEVerdanProxyImpl : public TEVerdanProxy {
 public:
  // The process's shared proxy.
  static TEVerdanProxyImpl* Instance();

  TEVerdanProxyImpl() = default;
  ~TEVerdanProxyImpl() override = default;
  TEVerdanProxyImpl(const TEVerdanProxyImpl&) = delete;
  TEVerdanProxyImpl& operator=(const TEVerdanProxyImpl&) = delete;

  uint64_t Init(const char* dbName) override;
  uint64_t Init(const std::string& dbName) override;
  uint64_t GetAllNM(std::vector<TEVerdanRecord>& records) override;
  uint64_t ReloadAllNM() override;
  uint64_t AddNM(const TEVerdanRecord& record) override;
  uint64_t InitVerdanNM() override;
  uint64_t GetNewNMID(uint64_t& nmId) override;
  uint64_t ResetNMID() override;
  // Gives back an id of GetNewNMID that was not stored; ids handed out to
  // other creations and not yet stored stay taken.
  uint64_t ResetNMID(uint64_t nmId);
  uint64_t UpdateNM(const TEVerdanRecord& record) override;
  uint64_t DeleteNM(uint64_t nmId) override;
  uint64_t DeleteNM(const TEVerdanRecord& record) override;
  uint64_t UpdateMaxNMID() override;
  bool IsNMUnchanged(const TEVerdanRecord& record) override;
  uint64_t GetNMByID(TEVerdanRecord& record, uint64_t nmId) override;
  uint64_t GetNM(TEVerdanRecord& record) override;
  // 0x42008246 name in use, 0x42008247 a second local NM, 0x42008248 the
  // address in use (or both in 127.0.0.0/8): the code of the last cached
  // record of another id that matched; 0 when none did.
  uint64_t CheckNMConflict(const TEVerdanRecord& record) override;
  // Seconds since 1970 (UTC) in decimal.
  std::string GetCurrentTimeString() override;

  // The conflict check and the write under one hold of the record lock, so
  // that of two concurrent creations or changes that conflict only one is
  // stored: the conflict code, or the write's code.
  uint64_t AddNMIfNoConflict(const TEVerdanRecord& record);
  uint64_t UpdateNMIfNoConflict(const TEVerdanRecord& record);

  void SetLastNMID(uint64_t id);
  uint64_t GetLastNMID();

  // The alarm synchronisation request as one pack of two commands 11538099:
  // to process type 3022 (task manager 22, 30 s) and 178 (task manager 0,
  // 60 s); the entries of their answers appended to the list in the order
  // received. 0, or the code of the last answer that failed.
  uint64_t SendAlarmReqToRleProcEM(const AsnType* req, asnkolnadalarm::AsnSynNEAlmRetList* rsp);
  uint64_t SendAlarmReqToRleProcDistributed(const AsnType* req, asnkolnadalarm::AsnSynNEAlmRetList* rsp);
  uint64_t NotifyQeuryAlarmOfVerdan(const AsnType* req, asnkolnadalarm::AsnSynNEAlmRetList* rsp);

 private:
  uint64_t ConflictLocked(const TEVerdanRecord& record) const;
  uint64_t InsertLocked(const TEVerdanRecord& record);
  uint64_t UpdateLocked(const TEVerdanRecord& record);
  void UpdateMaxLocked();

  std::shared_mutex m_rwIDLock;
  std::shared_mutex m_rwNMLock;
  std::vector<TEVerdanRecord> m_vecNM;
  std::atomic<bool> m_bNeedLoad{true};
  bool m_bInited = false;
  std::unique_ptr<TEVerdanDBAccess> m_pDBOperator;
  uint64_t m_ulLastNMID = 1;
  // Ids handed out and neither stored nor given back yet (under m_rwIDLock).
  std::set<uint64_t> m_outstanding;
};
