#pragma once
// Where users, their rights and managed devices, and the audit and system log
// records live: tables of the management-centre database (MCDB). The
// security calls read it through this interface; the "tolva-token" tool and
// tests fill it through it.
//
// Tables: tbl_SecUser (userID, userName, enabled), tbl_SecUserRight (userID,
// OTID, OSTID, OID, cmdID; -1 = any value), tbl_SecUserDevice (userID, neID),
// tbl_AuditLog and tbl_SysLog.
//
// Every call returns 0 or a ZetoSecResult code (ZETO_SEC_ERR_NOT_FOUND for a
// missing record, ZETO_SEC_ERR_STORE when the database failed).

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ZetoRight.h"

struct ZetoSecUser {
  uint32_t userId = 0;
  std::string name;
  bool enabled = true;
};

struct ZetoAuditRecord {
  int64_t logId = 0;  // given by the store
  std::string userName;
  int userType = 0;
  std::string clientIp;
  std::string cmdName;
  std::string detail;
  std::string operateObject;
  std::string objTypeName;
  uint32_t startTime = 0;
  uint32_t endTime = 0;
  int logLevel = 0;
  int logType = 0;
  int errCode = 0;
  int flag = 0;
  int result = 0;  // 0 success, 1 partly, 2 failed
};

struct ZetoSysLogRecord {
  int64_t logId = 0;
  int logLevel = 0;
  std::string objTypeName;
  std::string cmdName;
  int result = 0;
  std::string description;
  int64_t operateTime = 0;
};

class ZetoSecStore {
 public:
  virtual ~ZetoSecStore() = default;

  virtual int GetUser(uint32_t userId, ZetoSecUser& user) = 0;
  virtual int FindUser(const std::string& name, ZetoSecUser& user) = 0;
  // Adds a user; userId 0 takes the next free id. Names are 1..255 bytes.
  virtual int AddUser(const std::string& name, uint32_t& userId) = 0;
  virtual int SetUserEnabled(uint32_t userId, bool enabled) = 0;

  virtual int GetRights(uint32_t userId, std::vector<ZetoRight>& rights) = 0;
  virtual int AddRight(uint32_t userId, const ZetoRight& right) = 0;
  virtual int RemoveRight(uint32_t userId, const ZetoRight& right) = 0;

  // Ascending NE ids.
  virtual int GetDevices(uint32_t userId, std::vector<uint32_t>& neIds) = 0;
  // Those of `wanted` the user manages, ascending. A store may look them up
  // one by one instead of reading every managed NE.
  virtual int GetDevicesAmong(uint32_t userId, const std::set<uint32_t>& wanted, std::vector<uint32_t>& neIds) {
    neIds.clear();
    std::vector<uint32_t> all;
    const int rc = GetDevices(userId, all);
    if (rc != 0) return rc;
    for (uint32_t ne : all)
      if (wanted.count(ne) != 0) neIds.push_back(ne);
    return 0;
  }
  virtual int AddDevice(uint32_t userId, uint32_t neId) = 0;
  virtual int RemoveDevice(uint32_t userId, uint32_t neId) = 0;

  // Membership of the administrators group. A store that keeps no such
  // group answers ZETO_SEC_ERR_STORE.
  virtual int IsAdministrator(uint32_t userId, bool& member) {
    (void)userId;
    member = false;
    return 0x48FE0023;
  }
  virtual int AddAdministrator(uint32_t userId) {
    (void)userId;
    return 0x48FE0023;
  }
  virtual int RemoveAdministrator(uint32_t userId) {
    (void)userId;
    return 0x48FE0023;
  }

  virtual int WriteAudit(const ZetoAuditRecord& rec) = 0;
  virtual int WriteSysLog(const ZetoSysLogRecord& rec) = 0;
  // Several records, each as the single writer writes it: the first failing
  // record's code, 0 when all were written. A store may write them together.
  virtual int WriteAudits(const std::vector<ZetoAuditRecord>& recs) {
    int first = 0;
    for (const ZetoAuditRecord& r : recs) {
      const int rc = WriteAudit(r);
      if (first == 0) first = rc;
    }
    return first;
  }
  virtual int WriteSysLogs(const std::vector<ZetoSysLogRecord>& recs) {
    int first = 0;
    for (const ZetoSysLogRecord& r : recs) {
      const int rc = WriteSysLog(r);
      if (first == 0) first = rc;
    }
    return first;
  }
  // Audit and system-log records, of one writer or of several, written in
  // one unit, each table's in the order given: true when all were written,
  // false when none was (the caller then writes each record on its own). A
  // store without such a unit writes nothing and answers false.
  virtual bool WriteLogsTogether(const std::vector<ZetoAuditRecord>& audits,
                                 const std::vector<ZetoSysLogRecord>& sysLogs) {
    (void)audits;
    (void)sysLogs;
    return false;
  }
  // Whether the store's writers take turns anyway (one writer at a time):
  // then the write batches of several threads gain from sharing a unit;
  // otherwise each thread writes its own, in parallel with the others.
  virtual bool WritersTakeTurns() { return false; }
  // The newest `limit` records, oldest first.
  virtual int ReadAudit(size_t limit, std::vector<ZetoAuditRecord>& out) = 0;
  virtual int ReadSysLog(size_t limit, std::vector<ZetoSysLogRecord>& out) = 0;
};

// While one lives on a thread, the management-centre store answers that
// thread's repeated reads of a user record (by id or by name) from its first
// read: the caller checks and name look-ups of one request, which each ask
// for the same caller, read it once. Open it around one request, never
// longer; a change of a user through the store forgets what the thread read.
// Scopes nest (the outermost one ends the reads' life).
class ZetoSecUserReads {
 public:
  ZetoSecUserReads();
  ~ZetoSecUserReads();
  ZetoSecUserReads(const ZetoSecUserReads&) = delete;
  ZetoSecUserReads& operator=(const ZetoSecUserReads&) = delete;

  // For stores: the record this thread read before in its scope (false
  // outside a scope or when it read none such), what it read, and forgetting.
  static bool Recall(uint32_t userId, ZetoSecUser& user);
  static bool Recall(const std::string& name, ZetoSecUser& user);
  static void Remember(const ZetoSecUser& user);
  static void Forget();
};

// The process-wide store on the management-centre database, opened on first
// use. Never null.
ZetoSecStore& ZetoGetSecStore();
// Replaces the process-wide store (tests, tools); null goes back to the
// default. The caller keeps ownership.
void ZetoSetSecStore(ZetoSecStore* store);
// A new store on the management-centre database ("MCDB") of the deployment
// file, through the data-access layer; the tables are made on first use.
std::unique_ptr<ZetoSecStore> ZetoOpenMcdbSecStore();
