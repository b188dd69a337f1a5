// Fibre pipes in NE script files: the pipe script interface, its export and
// its import.
#include "FiberPipeScript.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "FiberConvert.h"
#include "FiberDebug.h"
#include "FiberNeMaps.h"
#include "FiberScriptParaNames.h"
#include "ScriptFiberparaIF.h"
#include "TNFiberAdapter.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOScriptErrMgr.h"
#include "VUDOText.h"
#include "VUDOTime.h"
#include "VUDOTimeZone.h"
#include "VUDOTrace.h"
#include "ZetoCommonDBUtility.h"

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

namespace {

constexpr unsigned int kPipeNameUsed = 0x42008131;

std::string CTimeText(int seconds) {
  std::tm utc{};
  VUDO_util::TEUTC2UTC(static_cast<int64_t>(seconds), utc);
  char buf[96];
  std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec);
  return buf;
}

// A whole decimal number (no sign, at least one digit).
bool Number(const std::string& text, long& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  value = std::strtol(text.c_str(), nullptr, 10);
  return errno == 0;
}

// The pieces before each separator (text after the last one is dropped).
std::vector<std::string> SplitBefore(const std::string& text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t at = text.find(sep); at != std::string::npos; at = text.find(sep, start)) {
    out.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  return out;
}

bool SamePort(const TNCPPortIndex& a, const TNCPPortIndex& b) {
  if (a.isEqualOther(b)) return true;
  return a.m_ulNeID == b.m_ulNeID && a.m_iShelfID == b.m_iShelfID && a.m_ulSlotID == b.m_ulSlotID &&
         a.m_iSubSlotID == b.m_iSubSlotID && (a.m_ulPortID & 0xFFFF) == (b.m_ulPortID & 0xFFFF);
}

VUDO_script::TESingleReturn Result(uint64_t code) {
  VUDO_script::TESingleReturn r;
  r.m_ulRetCode = code;
  return r;
}

}  // namespace

// ---- the script interface ----------------------------------------------------------

const VUDO_script::TScriptRegRecord& ScriptFiberPipeparaIF::RegInfo() {
  static const VUDO_script::TScriptRegRecord info = [] {
    VUDO_script::TScriptRegRecord r;
    r.m_ulCmdCode = FIBER_SCRIPT_PIPE_CMD;
    r.m_iOrder = static_cast<int>(FIBER_SCRIPT_PIPE_CMD >> 16);  // the group: 0x62
    r.m_iKind = 3;
    r.m_strSection = "cfg-fiberpipe";
    return r;
  }();
  return info;
}

int ScriptFiberPipeparaIF::GetScriptIFKind(unsigned long) { return 2; }

VUDO_script::TESingleReturn ScriptFiberPipeparaIF::ExportFunc(unsigned long, unsigned long,
                                                              VUDO_script::ScriptFile* file) {
  if (file == nullptr) return Result(static_cast<uint64_t>(-1));
  return Result(ExportFiberPipes(*file, [](NeIdMap& physical) { return NeDBaccess::GetPhyIDMap(physical, nullptr); }));
}

VUDO_script::TESingleReturn ScriptFiberPipeparaIF::ImportFunc(unsigned long, unsigned long,
                                                              VUDO_script::ScriptFile* file) {
  if (file == nullptr) return Result(static_cast<uint64_t>(-1));
  return Result(ImportFiberPipes(*file, [](NeIdMap& logical) { return NeDBaccess::GetLogicIDMap(logical, nullptr); }));
}

void ScriptFiberPipeparaIF::PostImport() { FiberTrace(3, "End Import fiberPipes"); }

// ---- export -------------------------------------------------------------------------

void WritePipeLine(VUDO_script::TScriptCmdRef& cmd, const TEFiberPipe& pipe, const std::string& fibers,
                   VUDO_script::ScriptFile& file) {
  cmd = VUDO_script::TScriptCmdRef(FIBER_SCRIPT_PIPE_CMD);
  cmd.AddPara(PN_NAME, pipe.m_strName, true, false);
  cmd.AddPara(PN_UniqueID, pipe.m_strUniqueId, true, false);
  cmd.AddPara(PN_CTIME, CTimeText(pipe.m_iBuildTime), true, false);
  cmd.AddPara(PN_CREATE, pipe.m_strBuildUser, true, false);
  cmd.AddPara(PN_MEMO, pipe.m_strMemo, true, false);
  char count[16];
  std::snprintf(count, sizeof count, "%d", pipe.m_iFiberCnt);
  cmd.AddPara(PN_PIPEFIBERCNT, count, true, false);
  cmd.AddPara(PN_PIPEFIBER, fibers, true, false);
  if (file.WriteCmd(cmd)) cmd = VUDO_script::TScriptCmdRef(FIBER_SCRIPT_PIPE_CMD);
}

uint64_t ExportFiberPipes(VUDO_script::ScriptFile& file, const NeIdMapSource& physical) {
  TNAdapterGuard guard;
  TEFiberPipeMgr* mgr = TEFiberPipeMgr::Instance();
  if (mgr == nullptr) return static_cast<uint64_t>(-1);
  PipeFiberMap pipes;
  const uint32_t rc = mgr->GetAllPipeAndFiber(pipes, true);
  if (rc != 0) return rc;
  char header[64];
  std::snprintf(header, sizeof header, "\n// Fiberpipe List (Total %d)\n", static_cast<int>(pipes.size()));
  file.WriteText(header);
  NeIdMap ids;
  const unsigned long mapRc = physical(ids);
  if (mapRc != 0) {
    FiberTrace(2, "FIBER_TRACE: '%s', errCode(%d). \n", "call NeDBaccess::GetPhyIDMap error ", static_cast<int>(mapRc));
    return mapRc;
  }
  const std::map<unsigned long, unsigned long> phy(ids.begin(), ids.end());
  for (const auto& e : pipes) {
    std::string acc;
    std::set<std::string> chunks;
    for (const TELinkweave& f : e.second) {
      std::string item;
      FormatScriptPortText(f, item, phy);
      acc += item + ",";
      if (acc.size() > FIBER_SCRIPT_PIPE_CHUNK) {
        acc.pop_back();
        chunks.insert(acc);
        acc.clear();
      }
    }
    if (!acc.empty()) {
      acc.pop_back();
      chunks.insert(acc);
    }
    VUDO_script::TScriptCmdRef cmd(FIBER_SCRIPT_PIPE_CMD);
    if (chunks.empty()) WritePipeLine(cmd, e.first, "", file);
    for (const std::string& c : chunks) WritePipeLine(cmd, e.first, c, file);
  }
  return 0;
}

// ---- import -------------------------------------------------------------------------

uint64_t ImportFiberPipes(VUDO_script::ScriptFile& file, const NeIdMapSource& logical) {
  FiberTrace(1, "start ScriptFiberPipeparaIF::ImportFunc %d", static_cast<int>(file.GetLineNo()));
  VUDO_util::TESimpleTimeGuard timer("Script FiberPipe:");
  std::vector<VUDO_script::TScriptCmdRef> cmds;
  std::vector<long> lines;
  uint32_t code = 0;
  while (cmds.size() < FIBER_SCRIPT_PIPE_BATCH && file.PeekCmdCode(code) && code == FIBER_SCRIPT_PIPE_CMD) {
    const long line = file.GetLineNo();
    VUDO_script::TScriptCmdRef cmd;
    if (!file.ReadCmd(cmd)) break;
    cmds.push_back(cmd);
    lines.push_back(line);
  }
  std::vector<TEFiberPipe> pipes;
  PipeItemMap items;
  FillFiberPipeInfo(cmds, lines, pipes, items, file.GetFileName());
  TEFiberPipeMgr* mgr = TEFiberPipeMgr::Instance();
  if (mgr == nullptr) return static_cast<uint64_t>(-1);
  CreateImportPipes(*mgr, pipes, items, logical);
  FiberTrace(1, "end ScriptFiberPipeparaIF::ImportFunc");
  return 0;
}

uint32_t FillFiberPipeInfo(const std::vector<VUDO_script::TScriptCmdRef>& cmds, const std::vector<long>& lines,
                           std::vector<TEFiberPipe>& pipes, PipeItemMap& items, const std::string& fileName) {
  std::string defaultUser;
  ZetoCommonDBUtility::ZetoGetUserName(10, defaultUser);
  std::tm running{};
  VUDO_util::GetNMUTCTime(running);
  TEFiberPipeMgr* mgr = TEFiberPipeMgr::Instance();
  if (mgr == nullptr) return static_cast<uint32_t>(-1);
  std::vector<TEFiberPipe> stored;
  const uint32_t result = mgr->GetAllPipes(stored);
  if (result != 0) {
    FiberTrace(1, "TEFiberPipeMgr::Instance()->GetAllPipes %d", static_cast<int>(result));
    stored.clear();
  }
  for (size_t i = 0; i < cmds.size(); ++i) {
    const VUDO_script::TScriptCmdRef& cmd = cmds[i];
    const long line = i < lines.size() ? lines[i] : 0;
    TEFiberPipe pipe;
    if (!cmd.GetPara(PN_NAME, pipe.m_strName, true)) pipe.m_strName = " ";
    cmd.GetPara(PN_UniqueID, pipe.m_strUniqueId, true);
    std::string text;
    if (cmd.GetPara(PN_CTIME, text, true) && !VUDO_util::TEStr2DateTime(text.c_str(), running, false))
      VUDO_util::GetNMUTCTime(running);
    pipe.m_iBuildTime = static_cast<int>(VUDO_util::TEUTC2UTC(running));
    if (!cmd.GetPara(PN_CREATE, pipe.m_strBuildUser, true)) pipe.m_strBuildUser = defaultUser;
    cmd.GetPara(PN_MEMO, pipe.m_strMemo, true);
    if (cmd.GetPara(PN_PIPEFIBERCNT, text, true))
      pipe.m_iFiberCnt = static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
    std::string fibers;
    if (cmd.GetPara(PN_PIPEFIBER, fibers, true) && !fibers.empty()) {
      if (fibers.back() == ',') fibers.pop_back();
      std::vector<std::string> list;
      VUDO_util::TEStr2StrVec(fibers, list);
      std::vector<std::string>& dst = items[pipe.m_strUniqueId];
      dst.insert(dst.end(), list.begin(), list.end());
    } else {
      pipe.m_iFiberCnt = 0;
    }
    auto sameName = [&](const TEFiberPipe& p) { return p.m_strName == pipe.m_strName; };
    if (std::any_of(stored.begin(), stored.end(), sameName)) {
      VUDO_script::TEScriptErrMgr* errors = VUDO_script::TEScriptErrMgr::Instance();
      if (errors == nullptr) return static_cast<uint32_t>(-1);
      errors->AppendScriptResult(fileName, static_cast<int32_t>(line), kPipeNameUsed, "");
      FiberTrace(1, "ScriptFiberPipeparaIF::FillFiberPipeInfo,lineNO=%d,the repeat pipename is:%s",
                 static_cast<int>(line), pipe.m_strName.c_str());
      continue;
    }
    if (std::any_of(pipes.begin(), pipes.end(), sameName)) {
      FiberTrace(3, "ScriptFiberPipeparaIF::FillFiberPipeInfo,lineNO=%d,the repeat pipename is:%s",
                 static_cast<int>(line), pipe.m_strName.c_str());
      continue;
    }
    pipes.push_back(pipe);
  }
  return result;
}

void AllocatePipeIds(size_t count, std::vector<int>& ids, const std::vector<TEFiberPipe>& stored) {
  std::set<int> used;
  for (const TEFiberPipe& p : stored) used.insert(p.m_iPipeId);
  const int highest = used.empty() ? 0 : *used.rbegin();
  for (int id = 1; id < highest && ids.size() < count; ++id)
    if (used.count(id) == 0) ids.push_back(id);
  for (int id = highest + 1; ids.size() < count; ++id) ids.push_back(id);
}

uint32_t CreatePipesWithIds(const std::vector<int>& ids, const PipeItemMap& items, std::vector<TEFiberPipe>& pipes,
                            const NeIdMapSource& logical) {
  for (size_t i = 0; i < pipes.size() && i < ids.size(); ++i) pipes[i].m_iPipeId = ids[i];
  uint32_t rc = CreateBatchPipe(pipes);
  if (rc != 0) {
    VUDO_util::TETrace("Fail to creating the fiberpipe!");
    return rc;
  }
  FiberPipeReport report;
  report.SendFiberPipeAddEvent(pipes);
  rc = CreateImportFiberRelPipe(report, pipes, items, logical);
  if (rc != 0) VUDO_util::TETrace("Fail to creating the fiberpipeRel !");
  return rc;
}

uint32_t CreateImportPipes(TEFiberPipeMgr& mgr, const std::vector<TEFiberPipe>& pipes, const PipeItemMap& items,
                           const NeIdMapSource& logical) {
  std::lock_guard<std::mutex> lock(mgr.Mutex());
  std::vector<TEFiberPipe> stored;
  if (TNFiberPipeDBAccessDAO::GetAllPipe(stored) != 0) {
    VUDO_util::TETrace("Fail to Get the fiberpipe wher Creating fiberpipe!");
    stored.clear();
  }
  std::vector<TEFiberPipe> fresh;
  for (const TEFiberPipe& p : pipes) {
    const bool known = !p.m_strUniqueId.empty() && std::any_of(stored.begin(), stored.end(), [&](const TEFiberPipe& s) {
      return s.m_strUniqueId == p.m_strUniqueId;
    });
    if (!known) fresh.push_back(p);
  }
  std::vector<int> ids;
  AllocatePipeIds(fresh.size(), ids, stored);
  if (!ids.empty()) return CreatePipesWithIds(ids, items, fresh, logical);
  PipeFiberMap all;
  GetAllPipeAndFiberNoGuard(all);
  std::vector<TEFiberPipe> existing;
  for (const auto& e : all) existing.push_back(e.first);
  FiberPipeReport report;
  const uint32_t rc = CreateImportFiberRelPipe(report, existing, items, logical);
  if (rc != 0) VUDO_util::TETrace("Fail to creating the fiberpipeRel no pipe !");
  return rc;
}

void ParsePipeFiberList(const std::vector<std::string>& items, std::set<int>& related, int pipeId,
                        const NeIdMapSource& logical, std::vector<FiberPipeRel>& out) {
  if (items.empty()) {
    VUDO_util::TETrace("Failed to get GetLogicIDMap, vecTmp is empty");
    return;
  }
  NeIdMap neIds;
  const unsigned long rc = logical(neIds);
  if (rc != 0) {
    VUDO_util::TETrace("Failed to get GetLogicIDMap from inv datagration! error:%d", static_cast<int>(rc));
    return;
  }
  const size_t at = items.front().find("&&");
  if (at == std::string::npos || at == 0) {
    TEFiberPipeMgr* mgr = TEFiberPipeMgr::Instance();
    if (mgr == nullptr) return;
    for (const std::string& item : items) {
      const int id = mgr->GetFiberByUniqueStr(item);
      if (id != 0 && related.insert(id).second) out.push_back(FiberPipeRel{pipeId, id});
    }
    return;
  }
  std::list<TNCPPortIndex> ports;
  for (std::string item : items) {
    VUDO_util::ReplaceString(item, "&&", "+");
    item += "+";
    TNCPPortIndex port;
    // A port text that does not parse names no port: relating by a half-read
    // index could hit another fibre.
    if (ParsePipePortText(item, port, neIds))
      ports.push_back(port);
    else
      FiberTrace(1, "[ParsePipeFiberList] port item not understood, skipped: %s", item.c_str());
  }
  std::vector<int> ids;
  GetFiberIdsByPorts(ports, ids);
  for (int id : ids)
    if (related.insert(id).second) out.push_back(FiberPipeRel{pipeId, id});
}

bool ParsePipePortText(const std::string& item, TNCPPortIndex& port, const NeIdMap& logical) {
  const std::vector<std::string> ends = SplitBefore(item, '+');
  if (ends.empty()) return false;
  const std::vector<std::string> parts = SplitBefore(ends.front() + "&", '&');
  if (parts.size() != 2) return false;
  uint64_t physical = 0;
  if (!VUDO_util::TEStr2NEID(parts[0], physical)) {
    VUDO_util::TETrace("VUDO_util::TEStr2NEID failed, the strPhyName is %s", parts[0].c_str());
    return false;
  }
  auto ne = logical.find(physical);
  port.m_ulNeID = ne != logical.end() ? static_cast<unsigned long>(ne->second) : 0;
  const std::vector<std::string> pieces = SplitBefore(parts[1] + "-", '-');
  port.m_iSubSlotID = -1;
  // "<slot>-<board>-<port>[-<sub-slot>]": a board name holding "-" would
  // move the numbers, so anything else is refused rather than misread.
  if (pieces.size() != 3 && pieces.size() != 4) return false;
  long slot = 0, number = 0, sub = -1;
  if (!Number(pieces[0], slot) || !Number(pieces[2], number)) return false;
  if (pieces.size() == 4 && !Number(pieces[3], sub)) return false;
  port.m_iSubSlotID = static_cast<int>(sub);
  if (IsShelfCapableNe(port.m_ulNeID)) {
    port.m_iShelfID = slot > 65535 ? static_cast<int>(slot >> 16) : 0;
    port.m_ulSlotID = static_cast<unsigned long>(slot > 65535 ? (slot & 0xFFFF) : slot);
  } else {
    port.m_iShelfID = -1;
    port.m_ulSlotID = static_cast<unsigned long>(slot);
  }
  port.m_ulPortID = static_cast<unsigned long>(number);
  return true;
}

void GetFiberIdsByPorts(const std::list<TNCPPortIndex>& ports, std::vector<int>& out) {
  out.clear();
  std::set<uint64_t> nes;
  for (const TNCPPortIndex& p : ports) nes.insert(p.m_ulNeID);
  std::list<TELinkweave> fibers;
  if (TNSDHDataMgrIF::GetFiberByNEList(std::list<uint64_t>(nes.begin(), nes.end()), fibers) != 0) return;
  for (const TNCPPortIndex& p : ports)
    for (const TELinkweave& f : fibers)
      if (SamePort(p, f.GetSrcPort()) || SamePort(p, f.GetSnkPort())) out.push_back(f.m_iFiberID);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}
