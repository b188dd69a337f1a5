/*
 * Writes the virtual clock NEs as script commands and stores them again from such commands. Both
 * directions first ask for the clock database interface and then read the records with their
 * topology nodes through ReadAll. Export joins the two by node ID and writes one command per pair;
 * import uses the node names to skip NEs that are already there and stores the others one by one.
 * Results are 0 or an error code, and a single failing command does not end either loop.
 */
#include "VirtualClkNeScript.h"

#include <cstring>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DaoTransaction.h"
#include "ModuleMgr.h"
#include "PlinthTrace.h"
#include "StringUtils.h"
#include "TNClockTopoIF.h"
#include "TemporaModule.h"
#include "VUDOScript.h"
#include "VUDOScriptBase.h"
#include "VUDOTrace.h"
#include "udao.h"

namespace tessic {

namespace {

// Cuts at whichever separator comes last, slash or backslash: both "a/b\c.cpp" and "a\b/c.cpp"
// give "c.cpp".
const char* BaseName(const char* path) {
  const char* s = std::strrchr(path, '/');
  const char* b = std::strrchr(path, '\\');
  if (b != nullptr && (s == nullptr || b > s)) s = b;
  return s != nullptr ? s + 1 : path;
}

void Print(const char* fmt, const char* arg) {
  if (VUDO_util::TEDebugInterface* d = GetClockDebugInterface()) d->Trace(1, fmt, arg);
}

bool ClockDbOffered() {
  uint64_t version = 0x02010101;
  return ModuleMgr::Instance()->GetModuleInterface("tn_commondb", "NMLDataBaseAccessIF", &version) != nullptr;
}

// The records and their topology nodes.
int ReadAll(std::vector<TNVirtualClkNe>& nes, std::list<TNClockNodeInfo>& infos, int& nodeCount) {
  TNClockDataIF* data = NMLDataBaseAccessIF::TNClockDataIF();
  // A missing data interface is turned into an error code here, so callers have one result to
  // test. On failure nodeCount is left as it was, and both callers start it at 0.
  int rc = data != nullptr ? data->GetAllVirtualClkNe(nes) : static_cast<int>(TESSIC_ERR_NO_CLOCK_DB);
  if (rc != 0) {
    Plinth::Trace("NmlTrace:return:file:%s,line:%d, call function failed result = %d ", BaseName(__FILE__), __LINE__,
                  rc);
    return rc;
  }
  std::list<std::string> ids;
  for (const TNVirtualClkNe& ne : nes) ids.push_back(ne.m_strNodeID);
  std::map<std::string, TNClockNodeInfo> byID;
  nodeCount = TNClockTopoIF::Instance()->GetNodeInfoByNodeID(ids, infos, byID);
  return 0;
}

void TraceFailure(int line, const char* call, int rc) {
  Plinth::Trace("NmlTrace:return: not return:file:%s,line:%d, Info: %s, result = %d", BaseName(__FILE__), line, call,
                rc);
}

// The map node and the record of one virtual NE, in one transaction of the
// clock database (both tables are there, and the two modules' sessions on
// this thread join it): both are stored or neither. 0 or the first failing
// code.
int StoreVirtualClkNe(TNVirtualClkNe& ne, const TNClockPosition& pos) {
  dao::CSqlSession s;
  return dao::RunInTransaction(
      s,
      [&] {
        // The node is made first, and the same ne then goes to the record call by reference, so
        // whatever the topology call sets in it reaches the record.
        int rc = TNClockTopoIF::Instance()->CreateVirtualClkNe(ne, pos);
        if (rc != 0) {
          TraceFailure(__LINE__, "TNClockTopoIF::CreateVirtualClkNe", rc);
          return rc;
        }
        TNClockDataIF* data = NMLDataBaseAccessIF::TNClockDataIF();
        rc = data != nullptr ? data->CreateVirtualClkNe(ne) : static_cast<int>(TESSIC_ERR_NO_CLOCK_DB);
        if (rc != 0) TraceFailure(__LINE__, "TNClockDataIF::CreateVirtualClkNe", rc);
        return rc;
      },
      [](dao::TransactionStep step, const dao::CExecStatus&) {
        // Both steps answer CLOCKDB_ERR_DB; only the trace tells a failed begin from a failed
        // commit.
        const bool begin = step == dao::TransactionStep::kBegin;
        TraceFailure(__LINE__, begin ? "CSqlSession::BeginTransaction" : "CSqlSession::Commit",
                     static_cast<int>(CLOCKDB_ERR_DB));
        return static_cast<int>(CLOCKDB_ERR_DB);
      });
}

}  // namespace

uint32_t VirtualClkNeExport::Export(VUDO_script::ScriptFile* file) {
  if (!ClockDbOffered()) return TESSIC_ERR_NO_CLOCK_DB;
  std::vector<TNVirtualClkNe> nes;
  std::list<TNClockNodeInfo> infos;
  int count = 0;
  if (int rc = ReadAll(nes, infos, count); rc != 0) return static_cast<uint32_t>(rc);
  // The comment line's write is not looked at: only a command that cannot
  // be written fails the export.
  file->WriteText(format("// virtual node List (Total %d)\n", static_cast<int>(infos.size())));
  if (count < 1) {
    if (VUDO_util::TEDebugInterface* d = GetClockDebugInterface())
      d->Trace(1, "GetNodeInfoByNodeID failed! NodeCount = %d", count);
    return 0;
  }
  uint32_t result = 0;
  for (const TNVirtualClkNe& ne : nes) {
    const TNClockNodeInfo* node = nullptr;
    for (const TNClockNodeInfo& i : infos)
      if (i.m_strNodeID == ne.m_strNodeID) {
        node = &i;
        break;
      }
    // Name and position come from the node, so a record without one cannot be written and is
    // passed over without an error.
    if (node == nullptr) continue;
    VUDO_script::TScriptCmdRef cmd(kVirtualClkNeCmd);
    cmd.AddPara("cid", ne.m_iNeID, false, false, false);
    cmd.AddPara("ptpclockdomain", ne.m_iPtpClockDomain, false, false, false);
    // Going through unsigned char keeps the number from turning negative where char is signed:
    // byte 0xC8 is written as 200, not -56.
    cmd.AddPara("ptpclocktype", static_cast<int32_t>(static_cast<unsigned char>(ne.m_cPtpClockType)), true, false,
                false);
    cmd.AddPara("nename", node->m_strName, true, false);
    cmd.AddPara("neip", ne.m_strIP, true, false);
    cmd.AddPara("xcoord", node->m_position.m_iX, false, false, false);
    cmd.AddPara("ycoord", node->m_position.m_iY, false, false, false);
    cmd.AddPara("parentsubmapid", node->m_position.m_strParentSubmapID, true, false);
    // The loop goes on after a failed write, and a later success does not clear the error.
    if (!file->WriteCmd(cmd)) result = TESSIC_ERR_WRITE;
  }
  return result;
}

uint32_t VirtualClkNeImport::Import(VUDO_script::ScriptFile* file) {
  if (!ClockDbOffered()) return TESSIC_ERR_NO_CLOCK_DB;
  std::vector<TNVirtualClkNe> nes;
  std::list<TNClockNodeInfo> infos;
  int count = 0;
  if (int rc = ReadAll(nes, infos, count); rc != 0) return static_cast<uint32_t>(rc);
  // Filled once, before the first command, and not extended in the loop: two commands with the
  // same new name in one script are both stored.
  std::set<std::string> existing;
  for (const TNClockNodeInfo& i : infos) existing.insert(i.m_strName);
  uint32_t firstFailure = 0;
  long n = 0;
  while (file->GetNextCmdCode() == kVirtualClkNeCmd) {
    ++n;
    // Asked before the command is read, so the current one is not stored. Those stored earlier
    // stay, since each has its own transaction, and the cancel code replaces any earlier failure.
    if (VUDO_script::IsImportCancel()) return TESSIC_ERR_CANCELED;
    // Skipped commands count too: 299 commands send no progress, 600 send it twice.
    if (n % 300 == 0) {
      double step = 0, increment = 0;
      VUDO_script::GetImportPercent(step, increment);
      if (VUDO_util::TEDebugInterface* d = GetClockDebugInterface())
        d->Trace(1, "import trail info progress for script import\n");
      VUDO_script::ImportScriptSendProgress(static_cast<int>(step), nullptr);
    }
    VUDO_script::TScriptCmdRef cmd;
    if (!file->ReadCmd(cmd)) break;
    TNVirtualClkNe ne;
    ne.Init();
    TNClockPosition pos;
    std::string type;
    cmd.GetPara("nename", ne.m_strNeName, true);
    cmd.GetPara("neip", ne.m_strIP, true);
    cmd.GetPara("ptpclocktype", type, true);
    // Only the first character counts; a missing or empty type becomes 0.
    ne.m_cPtpClockType = type.empty() ? 0 : type[0];
    cmd.GetPara("ptpclockdomain", ne.m_iPtpClockDomain, true);
    cmd.GetPara("xcoord", pos.m_iX, true);
    cmd.GetPara("ycoord", pos.m_iY, true);
    cmd.GetPara("parentsubmapid", pos.m_strParentSubmapID, true);
    // An existing NE is neither updated nor reported as a failure.
    if (existing.count(ne.m_strNeName) != 0) {
      Print("The Node is already exist! NeName is %s", ne.m_strNeName.c_str());
      continue;
    }
    // Keeps the first failure while the rest are still tried: results 0, 5, 7 end as 5.
    if (int rc = StoreVirtualClkNe(ne, pos); rc != 0 && firstFailure == 0) firstFailure = static_cast<uint32_t>(rc);
  }
  return firstFailure;
}

}  // namespace tessic
