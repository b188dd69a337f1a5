// The alarm manager of the log archive process and its timer task.
#include <ace/Guard_T.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "AsnCodec.h"
#include "BalebinAlarm.h"
#include "BalebinZip.h"
#include "CmdMSG.h"
#include "MantlePaths.h"
#include "OnAsnCmdRecvLog.h"
#include "RelaywickAlarmReport.h"
#include "UTF8_fstream.h"
#include "VUDOTime.h"
#include "VUDOTimeZone.h"
#include "VUDOTrace.h"
#include "ZETOCommonUtils.h"
#include "ZetoAppMgr.h"
#include "ZetoRes.h"
#include "ZetoStaticLockOnce.h"
#include "ZetoTaskCreator.h"

// Made on first use under ACE's static-object lock (checked before and
// after taking it), never destroyed.
CAlarmMgr* CAlarmMgr::Instance() {
  // Null until the first call stores the one manager here. A function-local static is used, so no
  // order of start-up between modules matters.
  static CAlarmMgr* s_mgr = nullptr;
  return ZetoMakeUnderStaticLock(s_mgr, [] {
    auto* m = new CAlarmMgr();
    // The file is loaded before the pointer is handed back, so the first caller already works on
    // the alarms kept from an earlier run. The result is ignored: with no file yet, the manager
    // starts with an empty list.
    m->LoadFile();
    return m;
  });
}

// Builds the strPara text from two resource labels and the machine's own names, in the form
// "label=host,label=system". If either label is missing, the whole text is empty rather than half
// filled.
std::string CAlarmMgr::GetHostOsPara() {
  const char* host = ZetoGetResString("HOST");
  const char* os = ZetoGetResString("OS");
  if (host == nullptr || os == nullptr) return "";
  return std::string(host) + "=" + ZETOCommonUtils::hostname() + "," + os + "=" + ZETOCommonUtils::sysname();
}

// Gives the fields that are the same in every record. FormatFile does not write them, so ParseFile
// also starts from here; a value changed here also changes for records read back from an existing
// file.
AsnOtherToSvrFaultRptStrc CAlarmMgr::NewRecord() {
  AsnOtherToSvrFaultRptStrc rec;
  rec.lAlarmGroupID.Set(0);
  rec.cFaultClass.Set(2);
  rec.cFaultFunction.Set(2);
  rec.strFdn.Set("OS=1");
  return rec;
}

// Builds a record, stores it and rewrites the alarm file; nothing is sent from here. Sending is
// left to the next pass of AsycSendAllUnAckAlarm. AddAlarm and SaveFile each take m_lock
// themselves, so this method must not hold it.
void CAlarmMgr::SendAlarm(int flag, int faultId, int reasonId, int level, const std::string& detail,
                          const std::string& timeText) {
  AsnOtherToSvrFaultRptStrc rec = NewRecord();
  rec.cFaultLevel.Set(level);
  rec.sFaultID.Set(faultId);
  rec.sReasonID.Set(reasonId);
  rec.cFaultFlag.Set(flag);
  rec.strDetail.Set(detail);
  rec.strDevIP.Set(ZETOCommonUtils::hostipaddr());
  // The record carries UTC. A given text is read as local time and converted; if it is empty, or
  // reading or converting fails, the current UTC time is used instead, so a bad text never stops
  // the alarm.
  struct tm t {};
  bool given = false;
  if (!timeText.empty()) {
    struct tm local {};
    if (VUDO_util::TEStr2DateTime(timeText.c_str(), local, true) && VUDO_util::TELOCAL2UTC(local, t)) given = true;
  }
  if (!given) {
    const time_t now = time(nullptr);
    gmtime_r(&now, &t);
  }
  // struct tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  rec.faultDateTm->sYear.Set(t.tm_year + 1900);
  rec.faultDateTm->cMonth.Set(t.tm_mon + 1);
  rec.faultDateTm->cDay.Set(t.tm_mday);
  rec.faultDateTm->cHour.Set(t.tm_hour);
  rec.faultDateTm->cMinute.Set(t.tm_min);
  rec.faultDateTm->cSecond.Set(t.tm_sec);
  rec.strPara.Set(GetHostOsPara());
  // The sync number is the fault id: acknowledging it drops every record of
  // that fault (raises, clears and events alike).
  AsnSyncIndex* idx = rec.syncIndex.GetOrCreate();
  idx->hIndex.Set(0);
  idx->lIndex.Set(faultId);
  BalebinTrace(1, "[CAlarmMgr::SendAlarm]sFaultID=%d,cFaultFlag=%d,strDetail=%s", faultId, flag, detail.c_str());
  AddAlarm(rec);
  SaveFile();
}

// A full list refuses the new record and keeps the older ones. The caller gets no result; the
// refusal shows in the trace and on standard error.
void CAlarmMgr::AddAlarm(const AsnOtherToSvrFaultRptStrc& rec) {
  ACE_Write_Guard<ACE_RW_Mutex> g(m_lock);
  if (m_lstAlarm.size() >= kMaxStoredAlarms) {
    const int id = static_cast<int>(static_cast<long long>(rec.sFaultID));
    const int flag = static_cast<int>(static_cast<long long>(rec.cFaultFlag));
    BalebinTrace(1, "[CAlarmMgr::AddAlarm] %zu alarms stored, none acknowledged: the new one not stored, sFaultID=%d,"
                 "cFaultFlag=%d,strDetail=%s", m_lstAlarm.size(), id, flag, rec.strDetail.str().c_str());
    std::fprintf(stderr, "balebin: %zu alarms stored and not acknowledged, a new one not stored (sFaultID=%d)\n",
                 m_lstAlarm.size(), id);
    return;
  }
  // Both counters start at 0. As a pass raises m_pass before it looks for due records, a new
  // record is due in the very next pass.
  m_lstAlarm.push_back(StoredAlarm{rec, 0, 0});
}

// Sets the path only on success. The root is joined without a separator, so it has to end with
// one.
bool CAlarmMgr::GetFilePath(std::string& path) const {
  std::string root;
  if (!ns_mantlekit::EmfGetServerPath(root, "", "")) {
    BalebinTrace(1, "[CAlarmMgr::GetFilePath] EmfGetServerPath fail!");
    return false;
  }
  path = root + "common/balebin/conf/nmslogalarm.cfg";
  return true;
}

namespace {
int Num(const AsnInt& v) { return static_cast<int>(static_cast<long long>(v)); }
}  // namespace

// Writes one block per record, one "key=value" line per field, with the keys that ParseFile looks
// for; a key changed here must be changed there too. A record without a sync index is written with
// lIndex=0 and so comes back with an index of 0. Date parts are not padded, as in 2024-1-5 3:4:5.
std::string CAlarmMgr::FormatFile(const std::list<AsnOtherToSvrFaultRptStrc>& records) {
  std::ostringstream o;
  for (const AsnOtherToSvrFaultRptStrc& r : records) {
    const AsnYkalDateTimeStrc& d = *r.faultDateTm;
    o << "[ALARM]\n"
      << "sFaultID=" << Num(r.sFaultID) << "\n"
      << "sReasonID=" << Num(r.sReasonID) << "\n"
      << "cFaultFlag=" << Num(r.cFaultFlag) << "\n"
      << "cFaultLevel=" << Num(r.cFaultLevel) << "\n"
      << "lIndex=" << (r.syncIndex.get() != nullptr ? Num(r.syncIndex.get()->lIndex) : 0) << "\n"
      << "strDetail=" << r.strDetail.str() << "\n"
      << "strDevIP=" << r.strDevIP.str() << "\n"
      << "strPara=" << r.strPara.str() << "\n"
      << "faultDateTm=" << Num(d.sYear) << "-" << Num(d.cMonth) << "-" << Num(d.cDay) << " " << Num(d.cHour) << ":"
      << Num(d.cMinute) << ":" << Num(d.cSecond) << "\n"
      << "[/ALARM]\n";
  }
  return o.str();
}

// Reads the blocks line by line. A record is kept once its closing marker is met, so a block cut
// off at the end is dropped, and a second opening marker starts the record afresh. Lines outside a
// block and lines with unknown keys are skipped, and fields that are left out keep the values of
// NewRecord.
std::list<AsnOtherToSvrFaultRptStrc> CAlarmMgr::ParseFile(const std::string& text) {
  std::list<AsnOtherToSvrFaultRptStrc> out;
  std::istringstream in(text);
  std::string line;
  AsnOtherToSvrFaultRptStrc cur = NewRecord();
  bool open = false;
  // Tests whether the current line starts with the key and, if so, hands back all that follows it.
  // Later equals signs stay in the value: "strPara=H=a,O=b" gives "H=a,O=b".
  auto value = [&](const char* key, std::string& v) {
    const size_t n = std::char_traits<char>::length(key);
    if (line.compare(0, n, key) != 0) return false;
    v = line.substr(n);
    return true;
  };
  // Text that does not start with a number gives 0, without an error.
  auto number = [](const std::string& v) { return std::atoi(v.c_str()); };
  while (std::getline(in, line)) {
    std::string v;
    if (line == "[ALARM]") {
      cur = NewRecord();
      open = true;
    } else if (line == "[/ALARM]") {
      // A closing marker with no open block adds nothing.
      if (open) out.push_back(cur);
      open = false;
    } else if (!open) {
      continue;
    } else if (value("sFaultID=", v)) {
      cur.sFaultID.Set(number(v));
    } else if (value("sReasonID=", v)) {
      cur.sReasonID.Set(number(v));
    } else if (value("cFaultFlag=", v)) {
      cur.cFaultFlag.Set(number(v));
    } else if (value("cFaultLevel=", v)) {
      cur.cFaultLevel.Set(number(v));
    } else if (value("lIndex=", v)) {
      AsnSyncIndex* idx = cur.syncIndex.GetOrCreate();
      idx->hIndex.Set(0);
      idx->lIndex.Set(number(v));
    } else if (value("strDetail=", v)) {
      cur.strDetail.Set(v);
    } else if (value("strDevIP=", v)) {
      cur.strDevIP.Set(v);
    } else if (value("strPara=", v)) {
      cur.strPara.Set(v);
    } else if (value("faultDateTm=", v)) {
      // Parts that cannot be read stay 0: "2024-1-5 3:4" gives second 0.
      int f[6] = {0, 0, 0, 0, 0, 0};
      std::sscanf(v.c_str(), "%d-%d-%d %d:%d:%d", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
      AsnYkalDateTimeStrc& d = *cur.faultDateTm;
      d.sYear.Set(f[0]);
      d.cMonth.Set(f[1]);
      d.cDay.Set(f[2]);
      d.cHour.Set(f[3]);
      d.cMinute.Set(f[4]);
      d.cSecond.Set(f[5]);
    }
  }
  return out;
}

// Replaces the list in memory with the file's records. When the path or the file cannot be had it
// returns false before touching the list.
bool CAlarmMgr::LoadFile() {
  std::string path;
  if (!GetFilePath(path)) return false;
  std::ifstream in(path);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  ACE_Write_Guard<ACE_RW_Mutex> g(m_lock);
  m_lstAlarm.clear();
  const std::list<AsnOtherToSvrFaultRptStrc> read = ParseFile(s.str());
  for (const AsnOtherToSvrFaultRptStrc& r : read) {
    // The first records of the file win when it holds more than the limit, in line with AddAlarm,
    // which also keeps the older ones.
    if (m_lstAlarm.size() >= kMaxStoredAlarms) break;
    // The counters are not part of the file, so a record read back is due at once, even if it was
    // sent before.
    m_lstAlarm.push_back(StoredAlarm{r, 0, 0});
  }
  BalebinTrace(3, "[CAlarmMgr::LoadFile] %zu records read back", m_lstAlarm.size());
  if (read.size() > m_lstAlarm.size()) {
    BalebinTrace(1, "[CAlarmMgr::LoadFile] more than %zu records in the file: the last %zu not read", kMaxStoredAlarms,
                 read.size() - m_lstAlarm.size());
    std::fprintf(stderr, "balebin: more than %zu alarms in the alarm file, the last %zu not read\n", kMaxStoredAlarms,
                 read.size() - m_lstAlarm.size());
  }
  return true;
}

// Writes the whole list anew each time. A failure at any step is traced and leaves the previous
// file in place, while the list in memory stays as it is.
void CAlarmMgr::SaveFile() {
  std::string path;
  if (!GetFilePath(path)) {
    BalebinTrace(1, "[CAlarmMgr::SaveFile] GetFilePath fail!");
    return;
  }
  // Written beside the file (a name of this save's own) and renamed over it,
  // so that a reader never sees a half-written file.
  static std::atomic<unsigned> s_saves{0};
  // The number is drawn before m_lock is taken, so it has to be atomic: two saves at once then
  // write to different names, such as ".tmp1" and ".tmp2".
  const std::string tmp = path + ".tmp" + std::to_string(++s_saves);
  UTF8_ofstream out(tmp, std::ios::out | std::ios::trunc, 0666);
  if (!out.good()) {
    BalebinTrace(1, "[CAlarmMgr::SaveFile] nmslogalarm.cfg is not exist!");
    return;
  }
  BalebinTrace(3, "[CAlarmMgr::SaveFile] begin");
  // Held to the end of the method, across both the writing and the rename. Saves therefore replace
  // the file in the order in which they read the list, and an older list cannot overwrite a newer
  // one.
  ACE_Write_Guard<ACE_RW_Mutex> g(m_lock);
  for (const StoredAlarm& a : m_lstAlarm) {
    // The block line by line, each flushed.
    std::istringstream block(FormatFile({a.record}));
    for (std::string line; std::getline(block, line);) {
      out << line << '\n';
      out.flush();
    }
    BalebinTrace(3, "[CAlarmMgr::SaveFile] sFaultID=%d cFaultFlag=%d", Num(a.record.sFaultID),
                 Num(a.record.cFaultFlag));
  }
  out.close();
  // Tested after close, so that a failure in writing out the last data is seen before the rename.
  if (out.fail()) {
    BalebinTrace(1, "[CAlarmMgr::SaveFile] nmslogalarm.cfg is not exist!");
    std::remove(tmp.c_str());
    return;
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    BalebinTrace(1, "[CAlarmMgr::SaveFile] rename to %s failed", path.c_str());
    std::remove(tmp.c_str());
    return;
  }
  BalebinTrace(3, "[CAlarmMgr::SaveFile] end");
}

// Removes the records whose lIndex is in the set, and also those with no sync index, which no
// acknowledgement could ever match. The file is rewritten even when nothing was removed.
void CAlarmMgr::DeleteAlarmBySyncNum(const std::set<AsnInt>& syncNums) {
  {
    // The inner block releases the lock before SaveFile, which takes the same lock itself.
    ACE_Write_Guard<ACE_RW_Mutex> g(m_lock);
    for (auto it = m_lstAlarm.begin(); it != m_lstAlarm.end();) {
      const AsnOtherToSvrFaultRptStrc& r = it->record;
      if (r.syncIndex.get() == nullptr) {
        BalebinTrace(1, "[CAlarmMgr::DeleteAlarmBySyncNum] Invalid date. sFaultID=%d,sReasonID=%d,cFaultFlag=%d",
                     Num(r.sFaultID), Num(r.sReasonID), Num(r.cFaultFlag));
        it = m_lstAlarm.erase(it);
      } else if (syncNums.count(r.syncIndex.get()->lIndex) != 0) {
        it = m_lstAlarm.erase(it);
      } else {
        ++it;
      }
    }
  }
  SaveFile();
}

namespace {

// Sends one message of reports to the fault service; 0 once the transport
// took it.
int SendReports(const AsnOtherToSvrFaultRptReqList& list) {
  // Encodes the list into an asynchronous request, so no answer is awaited here; the
  // acknowledgement arrives later as a command of its own. An encoding failure or a missing
  // message gives -1.
  std::string body;
  if (!AsnEncode(list, body)) return -1;
  CmdMSG* m = ZetoMakeCmdMsg(body.data(), body.size());
  if (m == nullptr) return -1;
  m->m_ulCmdCode = kFaultReportCmd;
  m->m_usDstProcId = kFaultServiceProc;
  m->m_usDstHandle = 0;
  m->m_ucDstTmId = kFaultServiceTm;
  m->m_ucKind = ZETO_MSG_ASYN_REQ;
  return ZetoAppMgr::Instance()->SendMSG(m);
}

}  // namespace

// The wait doubles with each send and then levels off: 1, 2, 3 and 4 sends give 2, 4, 8 and 16
// passes, and more sends stay at 16.
int CAlarmMgr::RetryPasses(int sends) { return 1 << std::min(std::max(sends, 1), 4); }

// One pass of the timer task. The lock is held throughout, sending included, so the pointers
// gathered below stay valid and adding or acknowledging waits for the pass to end. The pass
// counter moves on even when the list is empty.
void CAlarmMgr::AsycSendAllUnAckAlarm() {
  ACE_Write_Guard<ACE_RW_Mutex> g(m_lock);
  ++m_pass;
  if (m_lstAlarm.empty()) {
    BalebinTrace(3, "[CAlarmMgr::AsycSendAllUnAckAlarm] success(zero)");
    return;
  }
  BalebinTrace(3, "[CAlarmMgr::AsycSendAllUnAckAlarm] sFaultID=%d", Num(m_lstAlarm.front().record.sFaultID));
  BalebinTrace(3, "[CAlarmMgr::AsycSendAllUnAckAlarm] %d", static_cast<int>(m_lstAlarm.size()));
  // The due records in stored order, in messages of at most 200. A record
  // counts as sent once the transport took its message; it stays stored
  // until the fault service acknowledges it.
  std::vector<StoredAlarm*> due;
  for (StoredAlarm& a : m_lstAlarm)
    if (a.duePass <= m_pass) due.push_back(&a);
  size_t sent = 0, first = 0;
  while (first < due.size()) {
    // The last message takes what is left: 450 due records go out as 200, 200 and 50.
    const size_t n = std::min(kFaultReportsPerMessage, due.size() - first);
    AsnOtherToSvrFaultRptReqList list;
    for (size_t i = first; i < first + n; ++i) *list.Append()->rootAlarm = due[i]->record;
    const int rc = SendReports(list);
    if (rc != 0) {
      BalebinTrace(1, "[CAlarmMgr::AsycSendAllUnAckAlarm] sending to the fault service failed: %d", rc);
      // The records of the failed message and those after it keep their counters, so they are due
      // again in the next pass. Messages already taken stay counted.
      break;
    }
    for (size_t i = first; i < first + n; ++i) {
      ++due[i]->sends;
      // A record first sent in pass 10 is due again in passes 12, 16, 24 and 40, and then every 16
      // passes until it is acknowledged.
      due[i]->duePass = m_pass + RetryPasses(due[i]->sends);
    }
    sent += n;
    first += n;
  }
  if (sent != 0) std::fprintf(stderr, "balebin: %zu alarms sent to the fault service\n", sent);
}

// Returns copies, so the caller can use them without the lock.
std::list<AsnOtherToSvrFaultRptStrc> CAlarmMgr::Records() {
  ACE_Write_Guard<ACE_RW_Mutex> g(m_lock);
  std::list<AsnOtherToSvrFaultRptStrc> out;
  for (const StoredAlarm& a : m_lstAlarm) out.push_back(a.record);
  return out;
}

// Gives the send counts in the order of Records. The two calls lock separately, so the lists match
// only if nothing changed in between.
std::vector<int> CAlarmMgr::Sends() {
  ACE_Write_Guard<ACE_RW_Mutex> g(m_lock);
  std::vector<int> out;
  for (const StoredAlarm& a : m_lstAlarm) out.push_back(a.sends);
  return out;
}

// Empties the list in memory; the file keeps its records until the next save.
void CAlarmMgr::Reset() {
  ACE_Write_Guard<ACE_RW_Mutex> g(m_lock);
  m_lstAlarm.clear();
}

CAlarmTask::CAlarmTask(ZetoTaskMgr* mgr, const char* name) : ZetoTask(mgr, name) {
  m_lTimerId = SetTaskTimeInterval(kAlarmPassSeconds);
}

int CAlarmTask::ZetoTaskTimeInterval(long timerId) {
  if (timerId == m_lTimerId) {
    // The timer is removed and set again after the pass, so the interval runs from the end of one
    // pass and a slow pass cannot overlap the next. The new id has to be stored, or the next
    // expiry would not be recognised.
    DelTaskTimeInterval(timerId);
    CAlarmMgr::Instance()->AsycSendAllUnAckAlarm();
    m_lTimerId = SetTaskTimeInterval(kAlarmPassSeconds);
  }
  return ZetoSetTaskState(5);
}
