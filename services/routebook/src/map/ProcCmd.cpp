// Commands 1134598 (the whole command-to-process map) and 1134599 (the
// processes of one code), read from the centre's tables at every request;
// the miss cache spares the database repeated look-ups of codes no process
// serves. The cache is bounded: a miss older than its life is forgotten, and
// past its size the oldest misses go first.
#include <json/json.h>

#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "OnAsnCmdRecvLog.h"
#include "PlinthDb.h"
#include "PlinthTrace.h"
#include "Routebook.h"
#include "SysConfReader.h"
#include "ZetoClock.h"
#include "ZetoSingleton.h"
#include "quillet.h"
#include "routebook.h"
#include "udao.h"

namespace ROUTEBOOK {

namespace {

// Runs a select of no or one integer parameter; false (and the traced SQL
// text) on a database error. With the statement switch off nothing runs.
bool Select(const char* statement, const dao::CParamSet* params, const std::string& sqlText, dao::CExecResult& out,
            bool& ran) {
  // `ran` tells a select that was switched off from one that ran and found no rows. Both return
  // true, but callers may fetch from `out` only when it is set.
  ran = false;
  if (!IsEnableXDAOCode()) return true;
  dao::CExecStatus st;
  {
    dao::CSqlSession session;
    st = params != nullptr ? session.Select(statement, *params, out) : session.Select(statement, dao::no_param, out);
  }
  // Either sign of trouble counts as failure. The SQL text serves only this call and the callers'
  // traces; the select itself is chosen by its statement name, so editing the text does not change
  // the query.
  if (Plinth::GetDBErrCode(st, sqlText.c_str()) != 0 || !st.IsOK()) return false;
  ran = true;
  return true;
}

// The misses by code (seconds of the process clock when last seen) and the
// same misses by that time, oldest first, for eviction.
struct Misses {
  // Both maps describe the same misses: each code here has exactly one pair in byTime, with the
  // same second. Eviction looks codes up from byTime without testing for end(), so a change to one
  // map must be made to the other under the same lock.
  std::map<uint64_t, int64_t> byCode;
  std::multimap<int64_t, uint64_t> byTime;

  void Erase(std::map<uint64_t, int64_t>::iterator it) {
    // Codes marked in the same second share a key. With 7 and 9 both marked at 100, erasing 9
    // passes over the pair of 7 and removes only its own.
    auto range = byTime.equal_range(it->second);
    for (auto t = range.first; t != range.second; ++t) {
      if (t->second == it->first) {
        byTime.erase(t);
        break;
      }
    }
    // Comes last, because the search above still reads the code and its time through this
    // iterator.
    byCode.erase(it);
  }
};

// Guards both maps: shared for looking, exclusive for any change. The maps are created by
// CmdMissCache::Instance(), so its methods must be called on the object that returns.
std::shared_mutex g_missLock;
Misses* g_misses = nullptr;

// Reads the replaceable process clock rather than the system time, which lets a manual clock age
// the misses. Fractions of a second are cut off.
int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(zeto::GetClock().Now().time_since_epoch()).count();
}

// A whole-number setting "routebook/<name>" from 1 to `most`, else `fallback`.
int64_t Setting(const char* name, int64_t fallback, int64_t most) {
  // A missing setting falls back silently, a present but unusable one is traced first. For
  // missCacheSize the text "7" is not a number and 0 is below the range, so both give 4096.
  Json::Value v;
  if (!ZETOcommon::SysConfReader::Instance()->getValue(std::string("routebook/") + name, v)) return fallback;
  if (v.isIntegral() && v.asInt64() >= 1 && v.asInt64() <= most) return v.asInt64();
  Plinth::Trace("[routebook] setting routebook/%s is not a whole number from 1 to %lld; %lld is used", name,
                static_cast<long long>(most), static_cast<long long>(fallback));
  return fallback;
}

bool g_firstCall = true;

// Hands `write` the items in lines of at most 32 items each.
template <typename Write>
void TraceChunks(const std::vector<std::string>& items, Write write) {
  // 71 items make lines of 32, 32 and 7. With 64 items the count is back at 0 after the second
  // line, so no empty line follows, and an empty list writes nothing.
  std::string line;
  int n = 0;
  for (const std::string& item : items) {
    line += item;
    if (++n == 32) {
      write(line);
      line.clear();
      n = 0;
    }
  }
  if (n != 0) write(line);
}

}  // namespace

namespace GlobalDAO {

// Appends to `procs` without clearing it, so the caller passes an empty vector. On kErrDb nothing
// has been added.
int GetCmdProcList(int cmdCode, std::vector<int>& procs) {
  const std::string sql = "select iProcID from ProcCmdView where iCmdID = " + std::to_string(cmdCode);
  dao::CParamSet p;
  p.Set("cmdCode", dao::CParamValue(dao::CDbValue::Int(cmdCode)));
  dao::CExecResult r;
  bool ran = false;
  if (!Select("ROUTEBOOK::GlobalDAO::GetCmdProcList__ExecSql", &p, sql, r, ran)) {
    Plinth::Trace("[GetCmdProcList] failed! sql = %s", sql.c_str());
    return kErrDb;
  }
  // With the statement switch off `ran` is false, the unfilled result is not touched, and the
  // answer is success with no processes.
  while (ran && r.FetchNextRow()) {
    int64_t proc = 0;
    r >> proc;
    procs.push_back(static_cast<int>(proc));
  }
  return 0;
}

// Groups the rows by process, ascending. Rows (3023,B), (3001,a), (3023,B) give 3001 with a and
// 3023 with B,B: a doubled row stays doubled.
int GetAllProcModuleTbl(std::map<int, std::vector<std::string>>& procModules) {
  const std::string sql = "select iProcID,cmodule from tbl_ProcModule";
  dao::CExecResult r;
  bool ran = false;
  if (!Select("ROUTEBOOK::GlobalDAO::GetAllProcModuleTbl__ExecSql", nullptr, sql, r, ran)) {
    Plinth::Trace("[GetAllProcModuleTbl] failed!strNewSQL = %s", sql.c_str());
    return kErrDb;
  }
  while (ran && r.FetchNextRow()) {
    int64_t proc = 0;
    std::string module;
    r >> proc >> module;
    procModules[static_cast<int>(proc)].push_back(module);
  }
  return 0;
}

// The map orders modules by byte value, capitals before small letters (AB, B, a), while the codes
// of a module keep the order of the rows.
int GetAllModuleCmdTbl(std::map<std::string, std::vector<int>>& moduleCmds) {
  const std::string sql = "select cModule,iCmdID from tbl_ModuleCmd";
  dao::CExecResult r;
  bool ran = false;
  if (!Select("ROUTEBOOK::GlobalDAO::GetAllModuleCmdTbl__ExecSql", nullptr, sql, r, ran)) {
    Plinth::Trace("[GetAllModuleCmdTbl] failed! sql = %s", sql.c_str());
    return kErrDb;
  }
  while (ran && r.FetchNextRow()) {
    std::string module;
    int64_t code = 0;
    r >> module >> code;
    moduleCmds[module].push_back(static_cast<int>(code));
  }
  return 0;
}

}  // namespace GlobalDAO

// The maps are allocated in the same creator, before the object is handed out, which is why the
// methods use g_misses without a null test.
CmdMissCache* CmdMissCache::Instance() {
  static ZetoSingleton<CmdMissCache> cache;  // lives until the process ends
  return cache.Get([] {
    g_misses = new Misses();
    return new CmdMissCache();
  });
}

// A constant, not a setting: a life given in the deployment file has no effect.
int64_t CmdMissCache::LifeSeconds() { return kMissLifeSeconds; }

size_t CmdMissCache::MaxEntries() { return static_cast<size_t>(Setting("missCacheSize", kMissCacheSize, 1000000)); }

// The last second still counts as fresh: a miss marked at 1000 is answered from the cache up to
// 1300 and forgotten at 1301.
bool CmdMissCache::IsMissFresh(uint64_t code) {
  const int64_t life = LifeSeconds();
  const int64_t now = NowSeconds();
  {
    // Fresh misses need only the shared lock, so requests for them do not hold each other up.
    std::shared_lock<std::shared_mutex> r(g_missLock);
    auto it = g_misses->byCode.find(code);
    if (it == g_misses->byCode.end()) return false;
    if (it->second + life >= now) return true;
  }
  // Stale: forgotten, so the code is looked up again.
  std::unique_lock<std::shared_mutex> w(g_missLock);
  // Between the two locks another thread may have erased this miss or marked it anew, so it is
  // searched and its age tested again. A renewed miss stays, and this caller merely reads the
  // database once more.
  auto it = g_misses->byCode.find(code);
  if (it != g_misses->byCode.end() && it->second + life < now) g_misses->Erase(it);
  return false;
}

void CmdMissCache::MarkMiss(uint64_t code) {
  const int64_t life = LifeSeconds();
  // At least 1 by the range check in Setting, so the eviction loop below stops at the latest when
  // the cache is empty and never takes begin() of an empty map.
  const size_t most = MaxEntries();
  const int64_t now = NowSeconds();
  std::unique_lock<std::shared_mutex> w(g_missLock);
  auto it = g_misses->byCode.find(code);
  // The old pair must go first; otherwise byTime would keep the earlier second beside the new one
  // and the maps would no longer agree.
  if (it != g_misses->byCode.end()) g_misses->Erase(it);
  // Stale misses go, then the oldest until there is room for this one.
  while (!g_misses->byTime.empty() && g_misses->byTime.begin()->first + life < now)
    g_misses->Erase(g_misses->byCode.find(g_misses->byTime.begin()->second));
  while (g_misses->byCode.size() >= most) g_misses->Erase(g_misses->byCode.find(g_misses->byTime.begin()->second));
  // Eviction ran down to one below the limit, so this entry fits: with a limit of 3 and three
  // fresh misses, the oldest has gone and the size is 3 again. A limit lowered while running takes
  // effect here too.
  g_misses->byCode[code] = now;
  // Pairs with an equal second keep the order they were added in, so even codes marked within one
  // second are evicted oldest first.
  g_misses->byTime.emplace(now, code);
}

// Counts stale misses as well, until a look-up or the next mark removes them.
size_t CmdMissCache::Size() {
  std::shared_lock<std::shared_mutex> r(g_missLock);
  return g_misses->byCode.size();
}

void CmdMissCache::Clear() {
  std::unique_lock<std::shared_mutex> w(g_missLock);
  g_misses->byCode.clear();
  g_misses->byTime.clear();
}

// Reads both tables before adding anything to the response, so a failure of either gives its code
// and empty lists. The two lists are not joined here: a module that no process has, and a process
// whose modules have no codes, both appear.
void ProcCmd(AsnType*, AsnType* rsp, ZetoGnlTask*) {
  auto* response = static_cast<asn_frame::AsnGetCmdProcRsp*>(rsp);
  const bool first = g_firstCall;
  g_firstCall = false;
  std::map<int, std::vector<std::string>> procModules;
  int rc = GlobalDAO::GetAllProcModuleTbl(procModules);
  if (rc != 0) {
    Plinth::Trace("TECMDCODE_GET_NEMGRCMD failed!GetAllProcModuleTbl return iret = %d", rc);
    response->iResult = rc;
    return;
  }
  std::map<std::string, std::vector<int>> moduleCmds;
  rc = GlobalDAO::GetAllModuleCmdTbl(moduleCmds);
  if (rc != 0) {
    Plinth::Trace("TECMDCODE_GET_NEMGRCMD failed!GetAllModuleCmdTbl return iret = %d", rc);
    response->iResult = rc;
    return;
  }
  response->iResult = 0;
  for (const auto& [module, codes] : moduleCmds) {
    asn_frame::AsnMoudleCmdNode* node = response->moudleCmdList.Append();
    node->cMoudlePath = module;
    for (int code : codes) *node->iCmdCodeList.Append() = code;
    if (first) {
      Plinth::TraceInfo("[ProcCmd]Module:%s------", module.c_str());
      std::vector<std::string> items;
      for (int code : codes) items.push_back(std::to_string(code) + ",");
      TraceChunks(items, [](const std::string& l) { Plinth::TraceInfo("[ProcCmd]cmd:%s", l.c_str()); });
    }
  }
  for (const auto& [proc, modules] : procModules) {
    asn_frame::AsnProcMoudleNode* node = response->procMoudleList.Append();
    node->procType = proc;
    for (const std::string& m : modules) *node->cMoudlelist.Append() = m;
    if (first) {
      Plinth::TraceInfo("[ProcCmd]iProcID:%d------", proc);
      std::vector<std::string> items;
      for (const std::string& m : modules) items.push_back(m + ",");
      TraceChunks(items, [](const std::string& l) { Plinth::TraceInfo("[ProcCmd]Modules:%s", l.c_str()); });
    }
  }
}

// Asks the miss cache first, then the database. Found processes are not cached, so a changed
// relation shows at the next request.
void ProcCmdSingle(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  auto* request = static_cast<asn_frame::AsnGetCmdProcSingleReq*>(req);
  auto* response = static_cast<asn_frame::AsnGetCmdProcSingleRsp*>(rsp);
  const int code = request->iCmdCode.Value();
  response->iResult = 0;
  // Widened through a signed type, so every int has its own key; -1 becomes the largest 64-bit
  // value.
  const uint64_t key = static_cast<uint64_t>(static_cast<int64_t>(code));
  CmdMissCache* misses = CmdMissCache::Instance();
  // The answer is the same as for a look-up without rows, result 0 and an empty list; only the
  // trace tells them apart.
  if (misses->IsMissFresh(key)) {
    Plinth::Trace("[routebook] cmdcode(%d) in miscatche, the life time < 5min, can not get from DB", code);
    return;
  }
  std::vector<int> procs;
  // A failed read answers its code and is no miss: the next request reads again.
  if (int rc = GlobalDAO::GetCmdProcList(code, procs)) {
    response->iResult = rc;
    return;
  }
  if (procs.empty()) misses->MarkMiss(key);
  std::string list = "(";
  for (int p : procs) {
    *response->procTypeList.Append() = p;
    list += std::to_string(p) + ",";
  }
  // Processes 3001 and 3006 are traced as "(3001,3006,count=2)", and none as "(count=0)".
  list += "count=" + std::to_string(response->procTypeList.Count()) + ")";
  Plinth::Trace("[TECMDCODE_GET_NEMGRCMD_SIGNLE] Get proclist by cmd, cmdcode=%d, proclist=%s", code, list.c_str());
}

// Each byte gives its high digit first and zeros are kept: 0A FF 00 becomes "0aff00", and a
// 256-byte modulus 512 digits.
std::string HexText(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

}  // namespace ROUTEBOOK
