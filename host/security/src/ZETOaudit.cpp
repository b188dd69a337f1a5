/*
 * Writes audit and system log records to the security store, singly or in batches. CommLogInfo and
 * the ZETO_LOG functions convert their wide text to UTF-8 and offer the record to KeptByBatch.
 * Outside a CWriteBatch it goes straight to the store; inside one it waits in the thread's own
 * lists until a list is full, Flush is called or the outermost batch ends. FlushBatch then passes
 * the lists to CGroupCommit, which may join the batches of several threads in one write.
 */
#include "ZETOaudit.h"

#include <locale.h>

#include <condition_variable>
#include <cstdarg>
#include <cwchar>
#include <deque>
#include <exception>
#include <mutex>
#include <vector>

#include "WideText.h"
#include "ZETOSysLog.h"
#include "ZetoHostLog.h"
#include "ZetoSecErrors.h"
#include "ZetoSecStore.h"

namespace zeto_sec {

std::string WideToUtf8(const std::wstring& w) {
  std::string out;
  out.reserve(w.size());
  for (wchar_t wc : w) {
    uint32_t c = static_cast<uint32_t>(wc);
    // Each wchar_t is taken as one whole code point, so surrogates are replaced one by one and
    // pairs are not joined.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // The top four bits go in the first byte and six in each of the next two: U+20AC becomes E2
      // 82 AC.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace zeto_sec

namespace {
const char* const kComp = "sec";

// The records kept by the thread's write batches.
struct CThreadBatch {
  // Number of CWriteBatch objects alive on this thread; 0 means that records are written at once.
  int depth = 0;
  std::vector<ZetoAuditRecord> audits;
  std::vector<ZetoSysLogRecord> sysLogs;
};
thread_local CThreadBatch t_batch;
// Applies to each list separately. A flush empties both, so a batch reaches at most 1000 records
// of one kind and 999 of the other.
constexpr size_t kBatchLimit = 1000;

// Group commit of the records of write batches, for a store whose writers
// take turns anyway (with any other store each thread writes its own batch
// in a unit of its own): a thread whose batch ends hands its records over
// and waits until they are written. The first of them
// to find no write running writes the records of every thread waiting then
// (up to kGroupLimit) in one unit of the store, and wakes them; a thread whose
// records did not fit writes next. When the unit fails, each record is
// written on its own and each thread gets the outcome of its own records.
class CGroupCommit {
 public:
  // One thread's records and their outcome. It lives on the stack of that thread, and the queue
  // holds only a pointer; this works because Write does not return before done is set.
  struct CPending {
    std::vector<ZetoAuditRecord> audits;
    std::vector<ZetoSysLogRecord> sysLogs;
    int auditRc = 0;
    int sysLogRc = 0;
    bool done = false;
    size_t Size() const { return audits.size() + sysLogs.size(); }
  };

  static CGroupCommit& Instance() {
    static CGroupCommit* group = new CGroupCommit();  // used until the process ends
    return *group;
  }

  void Write(CPending& mine) {
    if (!ZetoGetSecStore().WritersTakeTurns()) {
      WriteGroup({&mine});
      return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_waiting.push_back(&mine);
    // Checked again after each wakeup, since the write that just ended may not have included this
    // thread's records.
    while (!mine.done) {
      if (m_writing) {
        m_written.wait(lock);
        continue;
      }
      // Set under the lock before it is released, so only one thread at a time writes a group.
      m_writing = true;
      std::vector<CPending*> group;
      size_t records = 0;
      // Takes batches in order of arrival while they fit. With three of 1500 records the first two
      // make 3000, and the third would make 4500, over 4000, so it waits for the next group. The
      // test for an empty group lets a batch of any size through alone, or the loop could not move
      // on.
      while (!m_waiting.empty() && (group.empty() || records + m_waiting.front()->Size() <= kGroupLimit)) {
        records += m_waiting.front()->Size();
        group.push_back(m_waiting.front());
        m_waiting.pop_front();
      }
      // Other threads can queue up during the slow write and form the next group.
      lock.unlock();
      WriteGroup(group);
      lock.lock();
      // Set under the lock, which also makes the result codes visible to the waiting threads. Once
      // the lock is released a waiter may return and its CPending is gone, so it must not be
      // touched after that.
      for (CPending* p : group) p->done = true;
      m_writing = false;
      m_written.notify_all();
    }
  }

 private:
  static constexpr size_t kGroupLimit = 4000;

  static void WriteGroup(const std::vector<CPending*>& group) {
    ZetoSecStore& store = ZetoGetSecStore();
    try {
      std::vector<ZetoAuditRecord> audits;
      std::vector<ZetoSysLogRecord> sysLogs;
      // A single batch is passed as it is; only several need to be copied into joint lists.
      if (group.size() == 1) {
        if (store.WriteLogsTogether(group[0]->audits, group[0]->sysLogs)) return;
      } else {
        for (const CPending* p : group) {
          audits.insert(audits.end(), p->audits.begin(), p->audits.end());
          sysLogs.insert(sysLogs.end(), p->sysLogs.begin(), p->sysLogs.end());
        }
        if (store.WriteLogsTogether(audits, sysLogs)) return;
      }
    } catch (const std::exception& e) {
      ZetoHostLog(ZETO_HLOG_ERROR, kComp, "records written together: %s", e.what());
    }
    // Reached when the joint write returned false or threw. It relies on that write having left
    // nothing behind, or records would be stored twice. After a joint success the codes keep their
    // initial 0.
    for (CPending* p : group) {
      p->auditRc = EachOnItsOwn(p->audits, [&store](const ZetoAuditRecord& r) { return store.WriteAudit(r); });
      p->sysLogRc = EachOnItsOwn(p->sysLogs, [&store](const ZetoSysLogRecord& r) { return store.WriteSysLog(r); });
    }
  }

  // The first failing record's code, 0 when all were written.
  template <class R, class W>
  static int EachOnItsOwn(const std::vector<R>& recs, W write) {
    int first = 0;
    for (const R& r : recs) {
      // Stands when write throws, so an exception counts as a failed record and the remaining ones
      // are still tried.
      int rc = ZETO_SEC_ERR_STORE;
      try {
        rc = write(r);
      } catch (const std::exception& e) {
        ZetoHostLog(ZETO_HLOG_ERROR, kComp, "record not written: %s", e.what());
      }
      if (first == 0) first = rc;
    }
    return first;
  }

  std::mutex m_mutex;
  std::condition_variable m_written;
  std::deque<CPending*> m_waiting;
  bool m_writing = false;
};

int FlushBatch() {
  CGroupCommit::CPending mine;
  // Swapping empties the thread's lists before the write begins, so the batch can go on collecting
  // from zero.
  mine.audits.swap(t_batch.audits);
  mine.sysLogs.swap(t_batch.sysLogs);
  if (mine.Size() == 0) return 0;
  CGroupCommit::Instance().Write(mine);
  if (mine.auditRc != 0)
    ZetoHostLog(ZETO_HLOG_ERROR, kComp, "%zu audit records written together, some not written, code 0x%X",
                mine.audits.size(), mine.auditRc);
  if (mine.sysLogRc != 0)
    ZetoHostLog(ZETO_HLOG_ERROR, kComp, "%zu system log records written together, some not written, code 0x%X",
                mine.sysLogs.size(), mine.sysLogRc);
  // An audit failure hides a system log failure in the return value; both have been logged by
  // then.
  return mine.auditRc != 0 ? mine.auditRc : mine.sysLogRc;
}

// True means that the batch has taken the record, not that it is stored. A failed flush at the
// limit is only logged here, and the caller still sees success.
bool KeptByBatch(const ZetoAuditRecord& r) {
  if (t_batch.depth == 0) return false;
  t_batch.audits.push_back(r);
  if (t_batch.audits.size() >= kBatchLimit) FlushBatch();
  return true;
}
bool KeptByBatch(const ZetoSysLogRecord& r) {
  if (t_batch.depth == 0) return false;
  t_batch.sysLogs.push_back(r);
  if (t_batch.sysLogs.size() >= kBatchLimit) FlushBatch();
  return true;
}

}  // namespace

namespace ZETOaudit {

struct CommLogInfo::Fields {
  ZetoAuditRecord rec;
};

CommLogInfo::CommLogInfo(const std::wstring& userName, int userType, const std::string& clientIp,
                         const std::wstring& cmdName, const std::wstring& detail, const std::wstring& operateObject,
                         const std::wstring& objTypeName, uint32_t startTime, uint32_t endTime, int logLevel,
                         int logType, int errCode, int flag)
    : m_fields(new Fields) {
  ZetoAuditRecord& r = m_fields->rec;
  r.userName = zeto_sec::WideToUtf8(userName);
  r.userType = userType;
  r.clientIp = clientIp;
  r.cmdName = zeto_sec::WideToUtf8(cmdName);
  r.detail = zeto_sec::WideToUtf8(detail);
  r.operateObject = zeto_sec::WideToUtf8(operateObject);
  r.objTypeName = zeto_sec::WideToUtf8(objTypeName);
  r.startTime = startTime;
  r.endTime = endTime;
  r.logLevel = logLevel;
  r.logType = logType;
  r.errCode = errCode;
  r.flag = flag;
}

// A record that nobody sent is written here, so setResult has to be called before send or before
// the object goes out of scope.
CommLogInfo::~CommLogInfo() {
  send();
  delete m_fields;
}

void CommLogInfo::setResult(int result) { m_fields->rec.result = result; }

int CommLogInfo::send() {
  if (m_sent) return 0;
  // Set before the write, so a failed record is not tried again by a second send or by the
  // destructor.
  m_sent = true;
  if (KeptByBatch(m_fields->rec)) return 0;
  int rc = ZetoGetSecStore().WriteAudit(m_fields->rec);
  if (rc != 0)
    ZetoHostLog(ZETO_HLOG_ERROR, kComp, "audit record of user %s, command %s not written, code 0x%X",
                m_fields->rec.userName.c_str(), m_fields->rec.cmdName.c_str(), rc);
  return rc;
}

CWriteBatch::CWriteBatch() { ++t_batch.depth; }

CWriteBatch::~CWriteBatch() {
  // Nested batches share the thread's lists; only the end of the outermost one writes them.
  if (--t_batch.depth > 0) return;
  FlushBatch();
}

// Writes what the thread has collected so far, outer batches included, and leaves the batch open.
// Its code does not cover earlier flushes at the limit.
int CWriteBatch::Flush() { return FlushBatch(); }

}  // namespace ZETOaudit

namespace ZETOcommon {

std::wstring ZETO_STRING(const wchar_t* fmt, ...) {
  if (fmt == nullptr) return std::wstring();
  // Narrow text arguments are UTF-8 whatever the process locale is: format
  // under a UTF-8 character type on this thread only.
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  // uselocale changes the calling thread only and returns the locale to put back at the end. If
  // the UTF-8 locale could not be made, formatting runs under the current one.
  locale_t previous = utf8 != static_cast<locale_t>(0) ? uselocale(utf8) : static_cast<locale_t>(0);
  std::wstring out;
  std::vector<wchar_t> buf(256);
  // The sizes tried run from 256 up to 4194304 wide characters, four times larger each time. A
  // conversion error also returns a negative number, so it uses up all attempts and gives an empty
  // string.
  for (int attempt = 0; attempt < 8; ++attempt) {
    va_list ap;
    // The argument list is used up by each attempt and must be started anew.
    va_start(ap, fmt);
    int n = std::vswprintf(buf.data(), buf.size(), fmt, ap);
    va_end(ap);
    if (n >= 0) {
      out.assign(buf.data(), static_cast<size_t>(n));
      break;
    }
    // vswprintf does not tell the size needed: grow and retry (bounded).
    buf.resize(buf.size() * 4);
  }
  if (previous != static_cast<locale_t>(0)) uselocale(previous);
  return out;
}

int ZETO_LOG_EX(int level, const std::wstring& objTypeName, const std::string& cmdName, int result,
                const std::wstring& description, time_t operateTime) {
  ZetoSysLogRecord r;
  r.logLevel = level;
  r.objTypeName = zeto_sec::WideToUtf8(objTypeName);
  r.cmdName = cmdName;
  r.result = result;
  r.description = zeto_sec::WideToUtf8(description);
  r.operateTime = static_cast<int64_t>(operateTime);
  // As in CommLogInfo::send, a 0 from here means that the record was taken into the batch; the
  // store has not answered yet.
  if (KeptByBatch(r)) return 0;
  int rc = ZetoGetSecStore().WriteSysLog(r);
  if (rc != 0)
    ZetoHostLog(ZETO_HLOG_ERROR, kComp, "system log record of command %s not written, code 0x%X", cmdName.c_str(), rc);
  return rc;
}

int ZETO_LOG_EX(int level, const std::wstring& objTypeName, const std::wstring& cmdName, int result,
                const std::wstring& description, time_t operateTime) {
  return ZETO_LOG_EX(level, objTypeName, zeto_sec::WideToUtf8(cmdName), result, description, operateTime);
}

int ZETO_LOG(int level, const std::wstring& objTypeName, unsigned long eventId, int result,
             const std::wstring& description) {
  // The event number is stored as decimal text in the command name, so event 1203 appears as
  // "1203", stamped with the current time.
  return ZETO_LOG_EX(level, objTypeName, std::to_string(eventId), result, description, time(nullptr));
}

}  // namespace ZETOcommon
