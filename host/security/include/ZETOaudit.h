#pragma once
// The audit client: one operation-log record (who did what to which object,
// with which outcome). The record is written to the audit table of the
// management-centre database when the object is destroyed (or by send()).

#include <cstdint>
#include <string>

namespace ZETOaudit {

class CommLogInfo {
 public:
  CommLogInfo(const std::wstring& userName, int userType, const std::string& clientIp, const std::wstring& cmdName,
              const std::wstring& detail, const std::wstring& operateObject, const std::wstring& objTypeName,
              uint32_t startTime, uint32_t endTime, int logLevel, int logType, int errCode, int flag);
  ~CommLogInfo();
  CommLogInfo(const CommLogInfo&) = delete;
  CommLogInfo& operator=(const CommLogInfo&) = delete;

  // 0 success, 1 partly done, 2 failed.
  void setResult(int result);
  // Writes the record now (once); 0 or the store's code.
  int send();

 private:
  struct Fields;
  Fields* m_fields;
  bool m_sent = false;
};

// While one lives on a thread, the audit and system-log records that thread
// writes are kept and written together when the outermost one ends (or every
// 1000 records): one transaction instead of one per record, shared with the
// batches other threads end meanwhile when the store's writers take turns
// anyway (SQLite; the thread waits until its own records are written). Each record still reads as written at once (0); a
// failure of the batch is logged. Not for a thread inside a database
// transaction of its own: its records may wait for another thread's write.
class CWriteBatch {
 public:
  CWriteBatch();
  ~CWriteBatch();
  // Writes the records the thread's batches kept so far, now: 0, or the code
  // of the first of them that could not be written.
  int Flush();
  CWriteBatch(const CWriteBatch&) = delete;
  CWriteBatch& operator=(const CWriteBatch&) = delete;
};

}  // namespace ZETOaudit
