// The check scripts, the disk event files and the database log size alarm.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "BalebinAlarm.h"
#include "BalebinGuard.h"
#include "BalebinProc.h"
#include "BalebinZip.h"
#include "MantlePaths.h"
#include "UTF8_fstream.h"
#include "VUDOText.h"
#include "ZetoOS.h"
#include "ZetoReg.h"
#include "ZetoRes.h"
#include "ZetoStaticLockOnce.h"

// Runs Python check scripts on timers and turns disk events and an oversized database log into
// alarms. Two tasks drive it: one runs the memory script, the other runs the disk scripts, the two
// event files and the log check. An event file is renamed, read, deleted and parsed into records,
// which go to CAlarmMgr one by one. The log check remembers whether its alarm stands, so it
// reports changes rather than every measurement. Each timer is removed when it expires and set
// again after its work, so delays count from the end of a run.
std::string GetPythonPath() {
  std::string dir;
  ns_mantlekit::EmfGetServerPath(dir, "", "rtsp/3rdTools");
  return dir + "python/bin/python";
}

// The result of the root lookup is not tested here. ExcPythonLinuxProt and PythonDiskClear look up
// the root themselves first and give up if that fails.
std::string GetScriptDir() {
  std::string root;
  ns_mantlekit::EmfGetServerPath(root, "", "");
  return root + "common/balebin/bin/pyScript";
}

// Runs argv, whose first element is the program, in the given directory and returns the result of
// RunAndWait. A result of -1 can also mean that the directory was refused for its length, in which
// case nothing was started.
int ExecuteCmd(const std::string& dir, const std::vector<std::string>& argv, int timeoutMs) {
  if (dir.size() > 4096) {
    BalebinTrace(1, "[ExecuteCmd] working directory too long");
    return -1;
  }
  const int rc = balebin::RunAndWait(argv, dir, nullptr, timeoutMs);
  if (rc == -1) BalebinTrace(1, "[ExecuteCmd] ProcInstance.spawn == -1");
  return rc;
}

// ---- virtual-memory check ----

CVirtualMemoryAlarmTask::CVirtualMemoryAlarmTask(ZetoTaskMgr* mgr, const char* name) : ZetoTask(mgr, name) {
  // The first check comes one full interval after the task is made, not at once.
  m_iCheckTimerID = SetTaskTimeInterval(120);
}

int CVirtualMemoryAlarmTask::ZetoTaskTimeInterval(long timerId) {
  if (timerId == m_iCheckTimerID) {
    DelTaskTimeInterval(timerId);
    ExcPythonLinuxProt();
    m_iCheckTimerID = SetTaskTimeInterval(120);
  }
  return ZetoSetTaskState(5);
}

// The root is fetched here as a test: without it neither the interpreter nor the script directory
// could be located. A failed lookup skips this run, and the timer is still set again by the
// caller. The script's result is not used.
void CVirtualMemoryAlarmTask::ExcPythonLinuxProt() {
  std::string root;
  if (!ns_mantlekit::EmfGetServerPath(root, "", "")) {
    BalebinTrace(1, "ExcPythonLinuxProt call EmfGetServerPath failure !");
    return;
  }
  ExecuteCmd(GetScriptDir(), {GetPythonPath(), "CheckProcVm.pyc"});
  BalebinTrace(3, "ExecuteCmd [python  CheckProcVm.pyc]");
}

// ---- event files ----

namespace {

// Cuts at the first equals sign, so "time=a=b" gives "a=b". A line without one gives an empty
// value.
std::string ValueOf(const std::string& line) {
  const size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

// One key of an event file and what its value is stored in.
using EventField = std::pair<const char*, std::function<void(const std::string&)>>;

// Calls the setter of the first field of the list whose key is found in the
// line, `close()` for a line with no key that holds the closing marker.
template <typename C>
void ParseEventText(const std::string& text, const std::vector<EventField>& fields, const char* closing, C close) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Records closed before such a line are kept. The limit equals what the buffer in
    // TakeEventFile can hold.
    if (line.size() > 199) break;  // a line longer than the format allows ends the reading
    VUDO_util::Trim(line);
    if (line.empty()) continue;
    const EventField* found = nullptr;
    // The key may stand anywhere in the line, and the search stops at the first match. The order
    // of the list therefore decides when a line holds more than one key.
    for (size_t k = 0; k < fields.size() && found == nullptr; ++k)
      if (line.find(fields[k].first) != std::string::npos) found = &fields[k];
    // A key takes precedence over the closing marker, so a line holding both sets a field and
    // closes nothing.
    if (found != nullptr)
      found->second(ValueOf(line));
    else if (line.find(closing) != std::string::npos)
      close();
  }
}

// The resource text of a label; false when the label has none.
bool Res(const char* key, std::string& text) {
  const char* t = ZetoGetResString(key);
  if (t == nullptr) return false;
  text = t;
  return true;
}

}  // namespace

// Gathers fields in one working record and adds a copy of it at each closing marker. Text that
// ends before its marker gives no record, and no opening marker is needed. A level that is not a
// number becomes 0, which SendDiskClearEvents reports as the ordinary event.
std::list<DiskClearRecord> ParseDiskClearText(const std::string& text) {
  std::list<DiskClearRecord> out;
  DiskClearRecord cur;
  ParseEventText(
      text,
      {{"time=", [&](const std::string& v) { cur.time = v; }},
       {"level=", [&](const std::string& v) { cur.level = static_cast<int>(std::strtol(v.c_str(), nullptr, 10)); }},
       {"clear_partition=", [&](const std::string& v) { cur.clear_partition = v; }},
       {"pre_free_space=", [&](const std::string& v) { cur.pre_free_space = v; }},
       {"post_free_space=", [&](const std::string& v) { cur.post_free_space = v; }}},
      "[/CLEAR]", [&] { out.push_back(cur); });
  return out;
}

// Works like ParseDiskClearText with the keys of a transfer: there is no level, but there is a
// destination path. The numbers stay text, since they are merely copied into the alarm detail.
std::list<DiskTransferRecord> ParseDiskTransferText(const std::string& text) {
  std::list<DiskTransferRecord> out;
  DiskTransferRecord cur;
  ParseEventText(text,
                 {{"time=", [&](const std::string& v) { cur.time = v; }},
                  {"transfer_partition=", [&](const std::string& v) { cur.transfer_partition = v; }},
                  {"pre_free_space=", [&](const std::string& v) { cur.pre_free_space = v; }},
                  {"post_free_space=", [&](const std::string& v) { cur.post_free_space = v; }},
                  {"dst_path=", [&](const std::string& v) { cur.dst_path = v; }}},
                 "[/TRANSFER]", [&] { out.push_back(cur); });
  return out;
}

// Renames the file before reading it, so that a writer who creates a new one under the old name
// loses nothing: the new file waits for the next call. Returns false when there is nothing to
// read. A failed delete is traced and the text is still returned.
bool TakeEventFile(const std::string& path, std::string& text, const char* deleteFailed) {
  if (path.empty()) return false;
  const std::string taken = path + ".reading";
  // A file taken over by an earlier run that ended before deleting it is
  // read first.
  struct stat st;
  // The order matters: if a taken file is already there, the rename is not tried, as it would
  // replace events not yet read. The file at the original path is then left for a later call.
  if (ZETO_OS::stat(taken.c_str(), &st, "UTF-8") != 0 && ZETO_OS::rename(path.c_str(), taken.c_str(), -1, "UTF-8") != 0)
    return false;
  UTF8_ifstream in(taken);
  // The taken file stays on disk when it cannot be opened, and the next call finds it through the
  // stat above.
  if (!in) return false;
  // Line by line until the end or the first failed read: a line of more
  // than 199 characters ends the reading, and nothing after it is held.
  text.clear();
  // Room for 199 characters and the ending null.
  char line[200];
  while (in.getline(line, sizeof(line))) {
    text += line;
    text += '\n';
  }
  in.close();
  // Deleted after the text is complete, so a process that ends while reading leaves the file for
  // the next run.
  if (ZETO_OS::unlink(taken.c_str(), "UTF-8") != 0) {
    if (deleteFailed != nullptr)
      BalebinTrace(1, "%s", deleteFailed);
    else
      BalebinTrace(1, "[TakeEventFile] Delete %s failed! errno %d", taken.c_str(), errno);
  }
  return true;
}

namespace {

// An event file under the server root; empty (with `noRoot` written) when
// the root cannot be had.
std::string EventFilePath(const char* relative, const char* noRoot) {
  std::string root;
  if (ns_mantlekit::EmfGetServerPath(root, "", "")) return root + relative;
  BalebinTrace(1, "%s", noRoot);
  return "";
}

// The text of an event file, taken over; false (traced) when there is none.
bool ReadEventFile(const std::string& path, const char* missing, const char* deleteFailed, std::string& text) {
  if (TakeEventFile(path, text, deleteFailed)) return true;
  BalebinTrace(3, "%s", missing);
  return false;
}

}  // namespace

// The path is worked out once, when the single instance is made. If the root is missing then, the
// path stays empty and each later read finds no file.
CDiskClearEvent::CDiskClearEvent()
    : m_strPath(
          EventFilePath("common/balebin/conf/DiskClear_.cfg", "CDiskClearEvent call EmfGetServerPath failure !")) {}

CDiskClearEvent* CDiskClearEvent::Instance() {
  static CDiskClearEvent* s = nullptr;
  return ZetoMakeUnderStaticLock(s, [] { return new CDiskClearEvent(); });
}

void CDiskClearEvent::GetDiskClearEvent() {
  // Cleared first, so that when there is no new file the events of the previous round are not sent
  // again.
  m_records.clear();
  std::string text;
  if (ReadEventFile(m_strPath, "[CDiskClearEvent] DiskClear_.cfg is not exist!",
                    "[GetDiskClearEvent] Delete DiskClear_.cfg failed!", text))
    m_records = ParseDiskClearText(text);
}

// With labels A, B and C, a record of /opt, 100 and 300 gives "A=/opt,B=100MB,C=300MB". One
// missing label empties the whole text; the event is still sent, without detail.
std::string CDiskClearEvent::GetDiskClearDetail(const DiskClearRecord& r) {
  std::string a, b, c;
  if (!Res("CLEAR_PARTITION", a) || !Res("CLEAR_PRE_FREE_SPACE", b) || !Res("CLEAR_POST_FREE_SPACE", c)) return "";
  return a + "=" + r.clear_partition + "," + b + "=" + r.pre_free_space + "MB," + c + "=" + r.post_free_space + "MB";
}

// Takes over the file and reports each record with its own time text. Any level other than 0 goes
// out as the level 2 event.
void CDiskClearEvent::SendDiskClearEvents() {
  GetDiskClearEvent();
  for (const DiskClearRecord& r : m_records) {
    const std::string detail = GetDiskClearDetail(r);
    if (r.level != 0)
      CAlarmMgr::Instance()->SendEventDiskClearLevel2(r.time, detail);
    else
      CAlarmMgr::Instance()->SendEventDiskClear(r.time, detail);
  }
}

// As with the clear events, the path is fixed for the life of the instance.
CDiskTransferEvent::CDiskTransferEvent()
    : m_strPath(EventFilePath("common/balebin/conf/DiskTransfer_.cfg",
                              "CDiskTransferEvent call EmfGetServerPath failure !")) {}

CDiskTransferEvent* CDiskTransferEvent::Instance() {
  static CDiskTransferEvent* s = nullptr;
  return ZetoMakeUnderStaticLock(s, [] { return new CDiskTransferEvent(); });
}

// Replaces the records of the previous round, with none if no file is there.
void CDiskTransferEvent::GetDiskTransferEvent() {
  m_records.clear();
  std::string text;
  if (ReadEventFile(m_strPath, "[CDiskTransferEvent] DiskTransfer_.cfg is not exist!",
                    "[GetDiskTransferEvent] Delete DiskTransfer_.cfg failed!", text))
    m_records = ParseDiskTransferText(text);
}

// All four labels are needed, otherwise the text is empty. The three parts before the destination
// path follow the clear event's layout, and the path itself carries no unit.
std::string CDiskTransferEvent::GetDiskTransferDetail(const DiskTransferRecord& r) {
  std::string a, b, c, d;
  if (!Res("TRANS_PARTITION", a) || !Res("TRANS_PRE_FREE_SPACE", b) || !Res("TRANS_POST_FREE_SPACE", c) ||
      !Res("TRANS_DST_PATH", d))
    return "";
  return a + "=" + r.transfer_partition + "," + b + "=" + r.pre_free_space + "MB," + c + "=" + r.post_free_space +
         "MB," + d + "=" + r.dst_path;
}

// Reports the records in the order of the file; the list stays until the next round replaces it.
void CDiskTransferEvent::SendDiskTransferEvents() {
  GetDiskTransferEvent();
  for (const DiskTransferRecord& r : m_records)
    CAlarmMgr::Instance()->SendEventDiskTransfer(r.time, GetDiskTransferDetail(r));
}

// ---- database log size ----

CSybaseLog::CSybaseLog() : m_bRootGiven(false) { GetAlarmSetting(); }

// Takes the settings from a root given by the caller instead of looking one up. An empty root
// counts as a failed lookup, not as a relative path.
CSybaseLog::CSybaseLog(const std::string& serverRoot) : m_strRoot(serverRoot), m_bRootGiven(true) { GetAlarmSetting(); }

CSybaseLog* CSybaseLog::Instance() {
  static CSybaseLog* s = nullptr;
  return ZetoMakeUnderStaticLock(s, [] { return new CSybaseLog(); });
}

// Reads the log path and the size limit; both constructors call it. An empty m_strLogPath
// afterwards means there is no log to watch, and GetLogSize tests for exactly that.
void CSybaseLog::GetAlarmSetting() {
  m_strLogPath.clear();
  std::string root = m_strRoot;
  const bool ok = m_bRootGiven ? !root.empty() : ns_mantlekit::EmfGetServerPath(root, "", "");
  if (!ok) {
    BalebinTrace(1, "GetAlarmSetting call EmfGetServerPath get config file path failure !");
    return;
  }
  const std::string file = root + "etc/oss_cfg/balebin/AlarmSetting.cfg";
  // A path of at most 255 characters; a longer value is not read.
  char buf[256] = {0};
  // Holds the buffer size for the call and is set again before the second one, since the first may
  // have changed it.
  int len = sizeof(buf);
  // The second key is tried when the first cannot be read. If the first is read but names a file
  // that does not exist, the second is not consulted.
  if (ZetoGetRegString("SYBASE_LOG_15_0", buf, len, file.c_str()) != 1) {
    len = sizeof(buf);
    if (ZetoGetRegString("SYBASE_LOG_12_5", buf, len, file.c_str()) != 1) {
      BalebinTrace(1, "GetSybaseLogPath get SYBASE_LOG_15_0/SYBASE_LOG_12_5 failed !");
      return;
    }
  }
  const std::string path(buf);
  // Mode 0 tests whether the file exists, not whether it can be read.
  if (ZETO_OS::access(path.c_str(), 0, "UTF-8") != 0) {
    BalebinTrace(1, "not found SYBASE_LOG_15_0/SYBASE_LOG_12_5, no need to process sybase log");
    return;
  }
  // Stored before the limit is read, so the log is watched even when the limit is missing.
  m_strLogPath = path;
  // Given in MB and kept in KB, the unit of m_dLogSize: 500 becomes 512000.
  int mb = 0;
  if (ZetoGetRegInt("SYBASE_LOG_SIZE", mb, file) != 1) {
    // The threshold stays 0: any log that is not empty raises the alarm.
    BalebinTrace(1, "GetSybaseLogPath get SYBASE_LOG_SIZE failed !");
    return;
  }
  // Worked out in 32 bits: a size past 2097151 MB wraps as such a product
  // does, without overflowing a signed int.
  m_dAlarmLogSize = static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(mb) * 1024u));
}

// Measures the log into m_dLogSize. False means that no log is configured, not that measuring
// failed.
bool CSybaseLog::GetLogSize() {
  if (m_strLogPath.empty()) {
    BalebinTrace(1, "m_strLogPath.empty()");
    return false;
  }
  // A file that cannot be examined measures -1 bytes: at most any threshold.
  const long long bytes = ZETO_OS::filesize(m_strLogPath.c_str(), "UTF-8");
  // Kept in KB with its fraction: 1536 bytes give 1.5.
  m_dLogSize = static_cast<double>(bytes) / 1024;
  BalebinTrace(3, "Sybase log path = %s", m_strLogPath.c_str());
  BalebinTrace(3, "Sybase log size = %lld bytes", bytes);
  return true;
}

// Compares the log with its limit and returns whether the alarm stands, from which the task picks
// its next delay. With a limit of 102400 KB, sizes of 102400, 102401, 103000 and 90000 give no
// raise, a raise, nothing and a clear. If there is no log, the remembered state is left alone.
bool CSybaseLog::ChkAlarm() {
  if (!GetLogSize()) {
    BalebinTrace(1, "[CSybaseLog::ChkAlarm] GetLogSize failed!");
    return false;
  }
  if (m_dLogSize > m_dAlarmLogSize) {
    // Raised once per crossing; while the log stays too large, later checks send nothing.
    if (!m_bAlarmed) {
      m_bAlarmed = true;
      CAlarmMgr::Instance()->SendSybaseLogSizeAlarm(GetLogSizeDetail());
    }
  } else if (m_bAlarmed || m_bFirstCheck) {
    // The first check also sends a clear when the log is within its limit. The remembered state
    // starts anew with the process, so an alarm raised by an earlier run would otherwise stay
    // standing.
    m_bAlarmed = false;
    CAlarmMgr::Instance()->SendClearSybaseLogSizeAlarm();
  }
  m_bFirstCheck = false;
  return m_bAlarmed;
}

// Uses the size that GetLogSize stored last, rounded to the nearest MB: 1536 KB is shown as 2MB
// and 1300 KB as 1MB.
std::string CSybaseLog::GetLogSizeDetail() const {
  std::string label;
  if (!Res("SYBASE_LOG_SIZE", label)) return "";
  const long mb = static_cast<long>(m_dLogSize / 1024 + 0.5);
  return label + "=" + std::to_string(mb) + "MB";
}

// ---- disk protection task ----

int& CDiskProtectTask::DiskClearCount() {
  // Shared by all instances of the task and starting at 0 with each process. The caller gets a
  // reference, so PythonDiskClear changes the count in place.
  static int s_iDiskClearCount = 0;
  return s_iDiskClearCount;
}

// Sets four independent timers. These are first delays; the handler picks the later ones, which
// differ for the disk scripts and can differ for the log check.
CDiskProtectTask::CDiskProtectTask(ZetoTaskMgr* mgr, const char* name) : ZetoTask(mgr, name) {
  m_iSybaseLogTimerID = SetTaskTimeInterval(180);
  m_iDiskClearTimerID = SetTaskTimeInterval(600);
  m_iDiskClearEventTimerID = SetTaskTimeInterval(180);
  m_iDiskTransferEventTimerID = SetTaskTimeInterval(120);
}

// Runs the two disk scripts one after the other and returns the argument given to the first, or -1
// without a root. The second script runs whatever the first one's result was.
int CDiskProtectTask::PythonDiskClear() {
  int& count = DiskClearCount();
  // Counts up to 2999999 and then returns to 0. As 3000000 is a multiple of 12, the rhythm below
  // is kept across the wrap. Runs skipped for lack of a root are counted too.
  count = count + 1 > 2999999 ? 0 : count + 1;
  std::string root;
  if (!ns_mantlekit::EmfGetServerPath(root, "", "")) {
    BalebinTrace(1, "PythonDiskClear call EmfGetServerPath failure !");
    return -1;
  }
  // Every twelfth count passes 1: counts 1 to 11 give 0, count 12 gives 1.
  const int arg = count % 12 == 0 ? 1 : 0;
  const std::string python = GetPythonPath();
  const std::string dir = GetScriptDir();
  for (const std::vector<std::string>& argv : {std::vector<std::string>{python, "handle_oss.pyc", std::to_string(arg)},
                                               std::vector<std::string>{python, "handle_root.pyc"}}) {
    ExecuteCmd(dir, argv);
    std::string line;
    for (const std::string& a : argv) line += (line.empty() ? "" : " ") + a;
    // Changes just the text for the trace; the command has already run with its full paths.
    VUDO_util::ReplaceString(line, root, "");
    BalebinTrace(3, "ExecuteCmd [%s]", line.c_str());
  }
  return arg;
}

// One expiry serves one timer, found by its id. An id that matches none of the four does no work.
int CDiskProtectTask::ZetoTaskTimeInterval(long id) {
  BalebinTrace(3,
               "ZetoTaskTimeInterval usIntervalId=%d, m_iSybaseLogTimerID:%d,m_iDiskClearTimerID:%d,"
               "m_iDiskClearEventTimerID=%d,m_iDiskTransferEventTimerID=%d",
               static_cast<int>(id), static_cast<int>(m_iSybaseLogTimerID), static_cast<int>(m_iDiskClearTimerID),
               static_cast<int>(m_iDiskClearEventTimerID), static_cast<int>(m_iDiskTransferEventTimerID));
  if (id == m_iSybaseLogTimerID) {
    DelTaskTimeInterval(id);
    // While the work runs the member holds no valid id, so a late expiry of the removed timer is
    // not taken for a new one. The other three branches do the same.
    m_iSybaseLogTimerID = -1;
    CSybaseLog* log = CSybaseLog::Instance();
    const bool standing = log != nullptr && log->ChkAlarm();
    // A standing alarm is checked again after 30 s instead of 180 s, so its clearing is reported
    // sooner.
    m_iSybaseLogTimerID = SetTaskTimeInterval(standing ? 30 : 180);
  } else if (id == m_iDiskClearTimerID) {
    DelTaskTimeInterval(id);
    m_iDiskClearTimerID = -1;
    PythonDiskClear();
    // After the first wait of 600 s the scripts run again 30 s after each end, so runs with
    // argument 1 are at least 360 s apart.
    m_iDiskClearTimerID = SetTaskTimeInterval(30);
  } else if (id == m_iDiskClearEventTimerID) {
    DelTaskTimeInterval(id);
    m_iDiskClearEventTimerID = -1;
    if (CDiskClearEvent* e = CDiskClearEvent::Instance()) e->SendDiskClearEvents();
    m_iDiskClearEventTimerID = SetTaskTimeInterval(180);
  } else if (id == m_iDiskTransferEventTimerID) {
    DelTaskTimeInterval(id);
    m_iDiskTransferEventTimerID = -1;
    if (CDiskTransferEvent* e = CDiskTransferEvent::Instance()) e->SendDiskTransferEvents();
    m_iDiskTransferEventTimerID = SetTaskTimeInterval(120);
  }
  return ZetoSetTaskState(5);
}
