// Which fibres other services still use: the services listed in the files
// of <package root>/common/inventory/conf/depend/fiber_delete are asked over
// the command interface (0xb007ef), when the service monitor says they are
// deployed; the views of those that did not answer are read through the
// data layer. Command 11537526 offers the check to other processes.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <locale>
#include <set>
#include <sstream>

#include "CAsnCmd.h"
#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberConvert.h"
#include "FiberDebug.h"
#include "FiberDelete.h"
#include "FiberUtil.h"
#include "ModuleMgr.h"
#include "TEReqTimeoutIF.h"
#include "TNCfgMgr.h"
#include "TNInvtDataLayerIF.h"
#include "TNSDHDataMgrIF.h"
#include "TNSectionCfgFileReader.h"
#include "TransletResult.h"
#include "VUDOTrace.h"
#include "ZetoTask.h"
#include "facade/FiberSharedHelpers.h"
#include "qinventoryfiber.h"
#include "serviceinfo.h"

using ns_utilmib::TELinkweave;

namespace {

// Finds out which of the given fibres are still in use. CheckFiberFromNetWork builds a list of
// entries from the configuration files, and CheckFiberFromNetWork_ByQif then asks the processes
// behind them and shrinks that list to the entries still open. CheckOneViewRegInfo reads the views
// of these, and all three add to one list of used ids, which is sorted and freed of duplicates at
// the end. A view that cannot be read makes every fibre count as used. OnCheckFiberCanDelete wraps
// this for remote callers and translates the ids to theirs.
constexpr const char* kDependDir = "/common/inventory/conf/depend/fiber_delete";
constexpr const char* kSection = "fiber_delete_depend";

// Lists the full paths of the regular files in the directory, in the order readdir gives them. A
// directory that cannot be opened yields an empty list. The configuration manager is used without
// a test, so the caller must have checked that it exists.
std::list<std::string> DependFiles(bool trace) {
  std::list<std::string> files;
  ns_utility::TNCfgMgr* cfg = ns_utility::TNCfgMgr::Instance();
  const std::string dir = cfg->GetAppPackageRootPath() + kDependDir;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    FiberTrace(1, "LoadFiberDeleteDepend %s failed!", dir.c_str());
    return files;
  }
  while (dirent* e = readdir(d)) {
    const std::string path = dir + "/" + e->d_name;
    struct stat st {};
    // Skips "." and "..", subdirectories and entries that stat cannot read. Because stat follows
    // links, a link to a regular file is accepted.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (trace) FiberTrace(2, "LoadFiberDeleteDependList %s", path.c_str());
    files.push_back(path);
  }
  closedir(d);
  return files;
}

}  // namespace

// Stream extraction skips leading blanks and stops at the next one, so "  12 x" gives "12" and a
// blank text gives an empty string.
std::string GetFirstToken(const std::string& text) {
  std::istringstream in(text);
  std::string word;
  in >> word;
  return word;
}

std::string Int2Str(long value) {
  std::ostringstream out;
  // A new stream takes the global locale, which may group digits and turn 1234 into "1,234". The
  // classic locale prevents that, which matters because the results are joined with commas.
  out.imbue(std::locale::classic());
  out << value;
  return out ? out.str() : std::string();
}

// The separator goes before every element but the first, so an empty vector gives an empty string
// and {7, 9} with ", " gives "7, 9".
std::string JoinIntVector(const std::vector<int>& values, const std::string& sep) {
  std::string s;
  for (size_t i = 0; i < values.size(); ++i) s += (i ? sep : "") + Int2Str(values[i]);
  return s;
}

std::string TrailPrgpList2Str(const std::list<ns_utilmib::DBViewRegInfo>& entries, const std::string& sep) {
  std::string s;
  for (const ns_utilmib::DBViewRegInfo& e : entries) s += (s.empty() ? "" : sep) + e.toString();
  return s;
}

// Reads "1,a,b,c,d,2,3" as Init(1, "a", "b", "c", "d", 2, 3). On false, out is left untouched.
bool ParseFiberDependLine(const std::string& line, ns_utilmib::DBViewRegInfo& out) {
  std::vector<std::string> fields;
  std::string cur;
  std::istringstream in(line);
  while (std::getline(in, cur, ','))
    if (!cur.empty()) fields.push_back(GetFirstToken(cur));
  if (fields.size() != 7) return false;
  out.Init(Str2Int(fields[0]), fields[1], fields[2], fields[3], fields[4], Str2Int(fields[5]), Str2Int(fields[6]));
  return true;
}

// Asks the service monitor about one application and returns 1 or 0. A send error, a receive error
// and a non-zero iResult all give 0, so the caller cannot tell a failed query from a service that
// is not deployed.
int IsDeployService(const std::string& appName) {
  asn_serviceinfo::AsnGetServiceInfoReq req;
  req.iUserID = 0;
  req.appName = appName;
  asn_serviceinfo::AsnGetServiceInfoRsp rsp;
  CAsnPhyCmd cmd(FIBER_CMD_SERVICE_INFO, &req, CProcID(FIBER_SERVICE_MONITOR_PROC, 0), 30);
  if (const int sent = cmd.Send(nullptr); sent != 0) {
    FiberTrace(1,
               "[IsDeployService]asn send failed\xA3\xAC"
               "errCode=%d",
               sent);
    return 0;
  }
  for (;;) {
    ZetoErrorCode err = 0;
    if (!cmd.Receive(err, &rsp)) break;
    if (err != 0) {
      FiberTrace(1,
                 "[IsDeployService]asn send failed\xA3\xAC"
                 "errCode=%d",
                 static_cast<int>(err));
      return 0;
    }
    if (static_cast<long long>(rsp.iResult) != 0) {
      FiberTrace(1, "[IsDeployService]The %s is not Deployed!", appName.c_str());
      VUDO_util::AsnTrace(&rsp);
      return 0;
    }
  }
  VUDO_util::AsnTrace(&rsp);
  return 1;
}

// Asks the deployed services directly. On return, entries holds just what still has to be read
// through the views: services that are not deployed and those that answered are gone, and those
// whose reply failed remain.
void CheckFiberFromNetWork_ByQif(const std::list<TELinkweave>& fibers, std::vector<int>& usedIDs,
                                 std::list<ns_utilmib::DBViewRegInfo>& entries) {
  FiberTrace(2, "CheckFiberFromNetWork_ByQif fiberList size %d, dbViewRegInfoList size %d",
             static_cast<int>(fibers.size()), static_cast<int>(entries.size()));
  ns_satchel::TEReqTimeoutIF* timeouts = ns_satchel::TEReqTimeoutIF::Instance();
  // Leaves entries complete, so that every view is read by the caller instead.
  if (timeouts == nullptr) {
    FiberTrace(1, "CheckFiberFromNetWork_ByQif ns_satchel::TEReqTimeoutIF::Instance() return null");
    return;
  }
  const int timeout = timeouts->GetReqTimeOutValueByCmdCode(FIBER_CMD_FIBER_USAGE, 1, 120, 60, 7200);
  qinventoryfiber::QAsnGetFiberIDListReq req;
  req.userID = 0;
  Linkweave2QAsnFiberLst(fibers, req.fiberList);
  CAsnPackCmd pack;
  for (auto it = entries.begin(); it != entries.end();) {
    if (IsDeployService(it->m_strAppName) == 0) {
      FiberTrace(2, "CheckFiberFromNetWork_ByQif %s not deployed", it->toString().c_str());
      // erase returns the next position, so the loop must not advance as well. A service that is
      // not deployed is thereby left out of the view check too.
      it = entries.erase(it);
      continue;
    }
    // The process id is also given as the command's own number. Replies can arrive in any order,
    // and UserCmdNo below returns this number to tell which process one belongs to.
    pack.AddCmd(new CAsnPhyCmd(FIBER_CMD_FIBER_USAGE, &req, CProcID(static_cast<uint16_t>(it->m_iProcID), 0), timeout),
                static_cast<uint32_t>(it->m_iProcID));
    ++it;
  }
  if (pack.Count() == 0) {
    FiberTrace(1, "CheckFiberFromNetWork_ByQif all not deployed!");
    return;
  }
  pack.Send(nullptr);
  std::set<int> answered;
  for (;;) {
    qinventoryfiber::QAsnGetFiberIDListRsp rsp;
    ZetoErrorCode err = 0;
    CAsnPhyCmdBlockRef* ref = nullptr;
    if (!pack.Receive(err, &rsp, ref)) break;
    const int proc = ref != nullptr ? static_cast<int>(ref->UserCmdNo()) : -1;
    if (err != 0) {
      FiberTrace(2, "currProcID %d Receive QAsnGetFiberIDListRsp error=%d", proc, static_cast<int>(err));
      // The process is not marked as answered, which keeps its entry in the list for the view
      // check.
      continue;
    }
    answered.insert(proc);
    FiberTrace(2, "currProcID %d Receive QAsnGetFiberIDListRsp", proc);
    VUDO_util::AsnTrace(&rsp);
    ns_translet::TERetMap codes;
    (void)ns_translet::Convert2MapIDKey2RetCodeByQAsnErrInfoReturn(*rsp.result, codes);
    // Despite its name, trailIDList carries the ids of used fibres here; OnCheckFiberCanDelete
    // fills the same field that way.
    for (const auto& id : rsp.trailIDList) usedIDs.push_back(static_cast<int>(static_cast<long long>(id)));
  }
  // Entries are matched by process id, so one good answer removes every entry of that process.
  entries.remove_if([&](const ns_utilmib::DBViewRegInfo& e) { return answered.count(e.m_iProcID) != 0; });
}

// Reads one entry's view and adds the fibres that have a trail to usedIDs. A non-zero return means
// that nothing was added for this entry.
unsigned int CheckOneViewRegInfo(bool trace, const std::list<TELinkweave>& fibers, const ns_utilmib::DBViewRegInfo& entry,
                                 std::map<ns_utilmib::DBViewRegInfo, std::map<std::string, std::string>>& caches,
                                 std::string& traceText, std::vector<int>& usedIDs) {
  if (trace)
    FiberTrace(2, "CheckOneViewRegInfo fiberList %d, viewRegInfo %s", static_cast<int>(fibers.size()),
               entry.toString().c_str());
  // Created empty at first use and kept by the caller, so equal entries share one cache during a
  // check.
  std::map<std::string, std::string>& cache = caches[entry];
  uint64_t version = TNINVTDATALAYER_IF_VERSION;
  auto* dl = dynamic_cast<TNInvtDataLayerIF*>(
      ModuleMgr::Instance()->GetModuleInterface("tn_invtdatalayer", "TNInvtDataLayerIF", &version));
  if (dl == nullptr) {
    FiberTrace(2, "CheckOneViewRegInfo GET_INVTDATALAYER_INTERFACE is NULL!");
    return FIBER_ERR_NO_DATA_LAYER;
  }
  std::map<TELinkweave, std::list<ns_utilmib::TETrailPrgp>> trails;
  if (const unsigned long rc =
          dl->GetTrailPrgpByFiberList(entry.m_strLookup1, entry.m_strLookup2, entry.m_iLookup3, 0, fibers, cache, trails);
      rc != 0) {
    FiberTrace(2, "GetTrailPrgpByFiberList %s failed %d", entry.toString().c_str(), static_cast<int>(rc));
    return static_cast<unsigned int>(rc);
  }
  std::vector<int> found;
  for (const TELinkweave& f : fibers) {
    if (trace) f.TraceSelf();
    auto it = trails.find(f);
    // A fibre is in use as soon as it has one trail. The first trail is enough for the trace, the
    // rest are not looked at.
    if (it == trails.end() || it->second.empty()) continue;
    const ns_utilmib::TETrailPrgp& first = it->second.front();
    if (trace) FiberTrace(2, "first trail %s", first.toString().c_str());
    traceText += Int2Str(f.m_iFiberID) + "," + Int2Str(static_cast<long>(first.m_ulTrailID)) + ",";
    usedIDs.push_back(f.m_iFiberID);
    found.push_back(f.m_iFiberID);
  }
  if (trace)
    FiberTrace(2, "CheckOneViewRegInfo fiberList %d, usedFiberID %d(%s)", static_cast<int>(fibers.size()),
               static_cast<int>(found.size()), JoinIntVector(found, ", ").c_str());
  return 0;
}

// Returns -1 only when there is no configuration manager, and 0 otherwise. Unreadable views do not
// show in the return value but in usedIDs, so callers have to look at both.
int CheckFiberFromNetWork(const std::list<TELinkweave>& fibers, std::vector<int>& usedIDs) {
  ns_utility::TNCfgMgr* cfg = ns_utility::TNCfgMgr::Instance();
  if (cfg == nullptr) return -1;
  const bool trace = cfg->IsCfgParamEnable("linkweave_trace_enable");
  std::list<ns_utilmib::DBViewRegInfo> entries;
  for (const std::string& file : DependFiles(trace)) {
    std::map<std::string, std::list<std::string>> sections;
    // A load error is only traced; whether the file is used depends on the section being present
    // and filled.
    if (ns_utility::TNSectionCfgFileReader::LoadCfgFileContent2Map(file, sections) != 0)
      FiberTrace(1, "LoadCfgFileContent %s failed!", file.c_str());
    auto sec = sections.find(kSection);
    if (sec == sections.end() || sec->second.empty()) {
      FiberTrace(1, "LoadCfgFileContent %s fiber_delete_depend section is empty!", file.c_str());
      continue;
    }
    for (const std::string& line : sec->second) {
      ns_utilmib::DBViewRegInfo e;
      if (!ParseFiberDependLine(line, e)) {
        FiberTrace(1, "LoadFiberDeleteViewListByFileDependList %s,%s parse failed!", file.c_str(), line.c_str());
        continue;
      }
      // The entry is accepted only if m_iLookup3 lies below m_iUpper: 2 and 3 pass, 3 and 3 do
      // not.
      if (e.m_iLookup3 >= e.m_iUpper) {
        FiberTrace(1, "LoadFiberDeleteViewListByFileDependList %s,%s parse failed!!", file.c_str(), line.c_str());
        continue;
      }
      if (trace) FiberTrace(2, "LoadFiberDeleteViewListByFileDependList %s", e.toString().c_str());
      entries.push_back(e);
    }
  }
  FiberTrace(2, "LoadFiberDeleteViewListByFileDependList %d(%s)", static_cast<int>(entries.size()),
             TrailPrgpList2Str(entries, ", ").c_str());
  // Has to run before the loop over the views, because it takes out the entries that need no
  // reading.
  CheckFiberFromNetWork_ByQif(fibers, usedIDs, entries);
  std::map<ns_utilmib::DBViewRegInfo, std::map<std::string, std::string>> caches;
  std::string traceText;
  unsigned int firstError = 0;
  for (const ns_utilmib::DBViewRegInfo& e : entries) {
    traceText += e.toString() + ":";
    const unsigned int rc = CheckOneViewRegInfo(trace, fibers, e, caches, traceText, usedIDs);
    // Keeps the first error but goes on, so the remaining views are still read and traced.
    if (rc != 0 && firstError == 0) firstError = rc;
  }
  FiberTrace(2, "GetTrailPrgpByFiberList strTraceInfo %s", traceText.c_str());
  // With one view unreadable, no fibre can be shown to be free. For fibres 7, 8 and 9 with only 8
  // found in use, the result is then 7, 8 and 9, which keeps a caller from deleting one that may
  // be needed.
  if (firstError != 0)
    for (const TELinkweave& f : fibers) usedIDs.push_back(f.m_iFiberID);
  // Several services can report the same fibre, and unique removes only neighbouring duplicates,
  // so the sort must come first.
  std::sort(usedIDs.begin(), usedIDs.end());
  usedIDs.erase(std::unique(usedIDs.begin(), usedIDs.end()), usedIDs.end());
  FiberTrace(2, "CheckFiberFromNetWork usedFiberID %d(%s)", static_cast<int>(usedIDs.size()),
             JoinIntVector(usedIDs, ", ").c_str());
  return 0;
}

// The answer names the used fibres by the fiberPhyID values the caller sent.
void OnCheckFiberCanDelete(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnGetFiberIDListReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnGetFiberIDListRsp*>(rspIn);
  if (task == nullptr) FiberTrace(1, "[OnCheckFiberCanDelete] pTask is null");
  // A read: any known caller.
  if (lwcaller::Check(task, lwcaller::CallerNeed::kToken) != 0) {
    FiberTrace(1, "CheckTokenValid failed\n");
    return;
  }
  if (req == nullptr || rsp == nullptr) return;
  VUDO_util::AsnTrace(req);
  std::list<TELinkweave> fibers;
  std::map<int, long long> phyIDs;
  for (const qinventoryfiber::QAsnFiberInfo& m : req->fiberList) {
    TELinkweave asked, cached;
    QAsnFiber2FiberData(m, asked);
    // Fibres are matched by their unique id, since the caller's ids need not be the ones used
    // here. One that is not found is skipped and does not appear in the answer.
    if (const uint32_t rc = TNSDHDataMgrIF::GetFiberbyUniqueID(asked.m_strUniqueID, cached); rc != 0) {
      FiberTrace(1, "OnCheckFiberCanDelete GetFiberByUniqueid fail:%d", static_cast<int>(rc));
      continue;
    }
    fibers.push_back(cached);
    // Remembers the way back: a fibre sent as 12 and cached here as 40 is checked as 40 and
    // answered as 12.
    phyIDs[cached.m_iFiberID] = static_cast<long long>(m.fiberPhyID);
  }
  std::vector<int> used;
  const int rc = CheckFiberFromNetWork(fibers, used);
  if (rc != 0) FiberTrace(1, "CheckFiberFromNetWork error %d", rc);
  rsp->result->result = static_cast<long long>(rc);
  for (int id : used) {
    auto it = phyIDs.find(id);
    // Services may report ids that were not asked about; those have no entry in the map and are
    // left out.
    if (it != phyIDs.end()) *rsp->trailIDList.Append() = it->second;
  }
  VUDO_util::AsnTrace(rsp);
}
