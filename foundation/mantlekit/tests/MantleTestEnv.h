#pragma once
// Shared by the test programs of the SDK wrapper: one installation root per
// process (set before anything reads APP_ROOT), captured library messages and
// an in-memory store of the security service.

#include <string>
#include <vector>

#include "TestSupport.h"
#include "ZetoSecStore.h"

namespace mtest {

// The installation root of this test process (ends without "/").
const std::string& Root();
void Write(const std::string& relPath, const std::string& content);

// Messages the library logged since the last ClearLog().
void ClearLog();
std::vector<std::string> LogLines();
int CountLines(const std::string& text);
bool Logged(const std::string& text);
// The messages among them written as errors (level error, non-zero code).
std::vector<std::string> ErrorLines();

// Users, rights and written records, kept in memory.
class MemSecStore : public ZetoSecStore {
 public:
  int GetUser(uint32_t userId, ZetoSecUser& user) override;
  int FindUser(const std::string& name, ZetoSecUser& user) override;
  int AddUser(const std::string& name, uint32_t& userId) override;
  int SetUserEnabled(uint32_t userId, bool enabled) override;
  int GetRights(uint32_t userId, std::vector<ZetoRight>& rights) override;
  int AddRight(uint32_t userId, const ZetoRight& right) override;
  int RemoveRight(uint32_t userId, const ZetoRight& right) override;
  int GetDevices(uint32_t userId, std::vector<uint32_t>& neIds) override;
  int AddDevice(uint32_t userId, uint32_t neId) override;
  int RemoveDevice(uint32_t userId, uint32_t neId) override;
  int WriteAudit(const ZetoAuditRecord& rec) override;
  int WriteSysLog(const ZetoSysLogRecord& rec) override;
  int ReadAudit(size_t limit, std::vector<ZetoAuditRecord>& out) override;
  int ReadSysLog(size_t limit, std::vector<ZetoSysLogRecord>& out) override;

  std::vector<ZetoSecUser> users;
  std::vector<std::pair<uint32_t, ZetoRight>> rights;
  std::vector<ZetoAuditRecord> audit;
  std::vector<ZetoSysLogRecord> syslog;
  int failWrites = 0;  // non-zero: writes fail with this code
};

}  // namespace mtest
