// The alarm manager of the log archive process and its timer task.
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
#include "VUDOTime.h"
#include "VUDOTimeZone.h"
#include "VUDOTrace.h"
#include "ZETOCommonUtils.h"
#include "ZetoAppMgr.h"
#include "ZetoRes.h"
#include "ZetoTaskCreator.h"

CAlarmMgr* CAlarmMgr::Instance() {
  static CAlarmMgr* s_mgr = [] {
    auto* m = new CAlarmMgr();
    m->LoadFile();
    return m;
  }();
  return s_mgr;
}

std::string CAlarmMgr::GetHostOsPara() {
  const char* host = ZetoGetResString("HOST");
  const char* os = ZetoGetResString("OS");
  if (host == nullptr || os == nullptr) return "";
  return std::string(host) + "=" + ZETOCommonUtils::hostname() + "," + os + "=" + ZETOCommonUtils::sysname();
}

void CAlarmMgr::SendAlarm(int flag, int faultId, int reasonId, int level, const std::string& detail,
                          const std::string& timeText) {
  FaultRecord rec;
  rec.cFaultLevel = level;
  rec.sFaultID = faultId;
  rec.sReasonID = reasonId;
  rec.strDetail = detail;
  rec.strDevIP = ZETOCommonUtils::hostipaddr();
  rec.cFaultFlag = flag;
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
  rec.sYear = t.tm_year + 1900;
  rec.cMonth = t.tm_mon + 1;
  rec.cDay = t.tm_mday;
  rec.cHour = t.tm_hour;
  rec.cMinute = t.tm_min;
  rec.cSecond = t.tm_sec;
  rec.strPara = GetHostOsPara();
  // The sync number is the fault id: acknowledging it drops every record of
  // that fault (raises, clears and events alike).
  rec.hasSyncIndex = true;
  rec.hIndex = 0;
  rec.lIndex = faultId;
  BalebinTrace(1, "[CAlarmMgr::SendAlarm]sFaultID=%d,cFaultFlag=%d,strDetail=%s", faultId, flag, detail.c_str());
  AddAlarm(rec);
  SaveFile();
}

void CAlarmMgr::AddAlarm(const FaultRecord& rec) {
  std::lock_guard<std::mutex> g(m_lock);
  m_lstAlarm.push_back(rec);
}

bool CAlarmMgr::GetFilePath(std::string& path) const {
  std::string root;
  if (!ns_mantlekit::EmfGetServerPath(root, "", "")) {
    BalebinTrace(1, "[CAlarmMgr::GetFilePath] EmfGetServerPath fail!");
    return false;
  }
  path = root + "common/balebin/conf/nmslogalarm.cfg";
  return true;
}

std::string CAlarmMgr::FormatFile(const std::list<FaultRecord>& records) {
  std::ostringstream o;
  for (const FaultRecord& r : records) {
    o << "[ALARM]\n"
      << "sFaultID=" << r.sFaultID << "\n"
      << "sReasonID=" << r.sReasonID << "\n"
      << "cFaultFlag=" << r.cFaultFlag << "\n"
      << "cFaultLevel=" << r.cFaultLevel << "\n"
      << "lIndex=" << (r.hasSyncIndex ? r.lIndex : 0) << "\n"
      << "strDetail=" << r.strDetail << "\n"
      << "strDevIP=" << r.strDevIP << "\n"
      << "strPara=" << r.strPara << "\n"
      << "faultDateTm=" << r.sYear << "-" << r.cMonth << "-" << r.cDay << " " << r.cHour << ":" << r.cMinute << ":"
      << r.cSecond << "\n"
      << "[/ALARM]\n";
  }
  return o.str();
}

std::list<FaultRecord> CAlarmMgr::ParseFile(const std::string& text) {
  std::list<FaultRecord> out;
  std::istringstream in(text);
  std::string line;
  FaultRecord cur;
  bool open = false;
  auto value = [&](const char* key, std::string& v) {
    const size_t n = std::char_traits<char>::length(key);
    if (line.compare(0, n, key) != 0) return false;
    v = line.substr(n);
    return true;
  };
  while (std::getline(in, line)) {
    std::string v;
    if (line == "[ALARM]") {
      cur = FaultRecord();
      open = true;
    } else if (line == "[/ALARM]") {
      if (open) out.push_back(cur);
      open = false;
    } else if (!open) {
      continue;
    } else if (value("sFaultID=", v)) {
      cur.sFaultID = std::atoi(v.c_str());
    } else if (value("sReasonID=", v)) {
      cur.sReasonID = std::atoi(v.c_str());
    } else if (value("cFaultFlag=", v)) {
      cur.cFaultFlag = std::atoi(v.c_str());
    } else if (value("cFaultLevel=", v)) {
      cur.cFaultLevel = std::atoi(v.c_str());
    } else if (value("lIndex=", v)) {
      cur.hasSyncIndex = true;
      cur.lIndex = std::atoi(v.c_str());
    } else if (value("strDetail=", v)) {
      cur.strDetail = v;
    } else if (value("strDevIP=", v)) {
      cur.strDevIP = v;
    } else if (value("strPara=", v)) {
      cur.strPara = v;
    } else if (value("faultDateTm=", v)) {
      std::sscanf(v.c_str(), "%d-%d-%d %d:%d:%d", &cur.sYear, &cur.cMonth, &cur.cDay, &cur.cHour, &cur.cMinute,
                  &cur.cSecond);
    }
  }
  return out;
}

bool CAlarmMgr::LoadFile() {
  std::string path;
  if (!GetFilePath(path)) return false;
  std::ifstream in(path);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  std::lock_guard<std::mutex> g(m_lock);
  m_lstAlarm = ParseFile(s.str());
  BalebinTrace(3, "[CAlarmMgr::LoadFile] %zu records read back", m_lstAlarm.size());
  return true;
}

void CAlarmMgr::SaveFile() {
  std::string path;
  if (!GetFilePath(path)) {
    BalebinTrace(1, "[CAlarmMgr::SaveFile] GetFilePath fail!");
    return;
  }
  // Written beside the file (a name of this save's own) and renamed over it,
  // so that a reader never sees a half-written file.
  static std::atomic<unsigned> s_saves{0};
  const std::string tmp = path + ".tmp" + std::to_string(++s_saves);
  std::ofstream out(tmp, std::ios::trunc);
  if (!out.good()) {
    BalebinTrace(1, "[CAlarmMgr::SaveFile] nmslogalarm.cfg is not exist!");
    return;
  }
  BalebinTrace(3, "[CAlarmMgr::SaveFile] begin");
  std::lock_guard<std::mutex> g(m_lock);
  for (const FaultRecord& r : m_lstAlarm) {
    out << FormatFile({r});
    out.flush();
    BalebinTrace(3, "[CAlarmMgr::SaveFile] sFaultID=%d cFaultFlag=%d", r.sFaultID, r.cFaultFlag);
  }
  out.close();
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

void CAlarmMgr::DeleteAlarmBySyncNum(const std::set<int>& syncNums) {
  {
    std::lock_guard<std::mutex> g(m_lock);
    for (auto it = m_lstAlarm.begin(); it != m_lstAlarm.end();) {
      if (!it->hasSyncIndex) {
        BalebinTrace(1, "[CAlarmMgr::DeleteAlarmBySyncNum] Invalid date. sFaultID=%d,sReasonID=%d,cFaultFlag=%d",
                     it->sFaultID, it->sReasonID, it->cFaultFlag);
        it = m_lstAlarm.erase(it);
      } else if (syncNums.count(it->lIndex) != 0) {
        it = m_lstAlarm.erase(it);
      } else {
        ++it;
      }
    }
  }
  SaveFile();
}

namespace {

void FillReport(const FaultRecord& r, AsnOtherToSvrFaultRptStrc& a) {
  a.lAlarmGroupID.Set(r.lAlarmGroupID);
  a.cFaultClass.Set(r.cFaultClass);
  a.cFaultLevel.Set(r.cFaultLevel);
  a.cFaultFunction.Set(r.cFaultFunction);
  a.sFaultID.Set(r.sFaultID);
  a.sReasonID.Set(r.sReasonID);
  a.faultDateTm->sYear.Set(r.sYear);
  a.faultDateTm->cMonth.Set(r.cMonth);
  a.faultDateTm->cDay.Set(r.cDay);
  a.faultDateTm->cHour.Set(r.cHour);
  a.faultDateTm->cMinute.Set(r.cMinute);
  a.faultDateTm->cSecond.Set(r.cSecond);
  a.strFdn.Set(r.strFdn);
  a.strPara.Set(r.strPara);
  a.strDetail.Set(r.strDetail);
  a.strDevIP.Set(r.strDevIP);
  a.cFaultFlag.Set(r.cFaultFlag);
  if (r.hasSyncIndex) {
    AsnSyncIndex* idx = a.syncIndex.GetOrCreate();
    idx->hIndex.Set(r.hIndex);
    idx->lIndex.Set(r.lIndex);
  }
}

// Sends one message of reports to the fault service; 0 once the transport
// took it.
int SendReports(const AsnOtherToSvrFaultRptReqList& list) {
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

int CAlarmMgr::RetryPasses(int sends) { return 1 << std::min(std::max(sends, 1), 4); }

void CAlarmMgr::AsycSendAllUnAckAlarm() {
  std::lock_guard<std::mutex> g(m_lock);
  ++m_pass;
  if (m_lstAlarm.empty()) {
    BalebinTrace(3, "[CAlarmMgr::AsycSendAllUnAckAlarm] success(zero)");
    return;
  }
  BalebinTrace(3, "[CAlarmMgr::AsycSendAllUnAckAlarm] sFaultID=%d", m_lstAlarm.front().sFaultID);
  BalebinTrace(3, "[CAlarmMgr::AsycSendAllUnAckAlarm] %d", static_cast<int>(m_lstAlarm.size()));
  // The due records in stored order, in messages of at most 200. A record
  // counts as sent once the transport took its message; it stays stored
  // until the fault service acknowledges it.
  std::vector<FaultRecord*> due;
  for (FaultRecord& r : m_lstAlarm)
    if (r.duePass <= m_pass) due.push_back(&r);
  size_t sent = 0, first = 0;
  while (first < due.size()) {
    const size_t n = std::min(kFaultReportsPerMessage, due.size() - first);
    AsnOtherToSvrFaultRptReqList list;
    for (size_t i = first; i < first + n; ++i) FillReport(*due[i], *list.Append()->rootAlarm);
    const int rc = SendReports(list);
    if (rc != 0) {
      BalebinTrace(1, "[CAlarmMgr::AsycSendAllUnAckAlarm] sending to the fault service failed: %d", rc);
      break;
    }
    for (size_t i = first; i < first + n; ++i) {
      ++due[i]->sends;
      due[i]->duePass = m_pass + RetryPasses(due[i]->sends);
    }
    sent += n;
    first += n;
  }
  if (sent != 0) std::fprintf(stderr, "balebin: %zu alarms sent to the fault service\n", sent);
}

std::list<FaultRecord> CAlarmMgr::Records() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_lstAlarm;
}

void CAlarmMgr::Reset() {
  std::lock_guard<std::mutex> g(m_lock);
  m_lstAlarm.clear();
}

CAlarmTask::CAlarmTask(ZetoTaskMgr* mgr, const char* name) : ZetoTask(mgr, name) {
  m_lTimerId = SetTaskTimeInterval(kAlarmPassSeconds);
}

int CAlarmTask::ZetoTaskTimeInterval(long timerId) {
  if (timerId == m_lTimerId) {
    DelTaskTimeInterval(timerId);
    CAlarmMgr::Instance()->AsycSendAllUnAckAlarm();
    m_lTimerId = SetTaskTimeInterval(kAlarmPassSeconds);
  }
  return ZetoSetTaskState(5);
}
