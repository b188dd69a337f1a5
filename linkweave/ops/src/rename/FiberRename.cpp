// The rename job: rule items, names made from fibre attributes, the user's
// file of pending names, and the save that applies them.
#include "FiberRename.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <shared_mutex>

#include "CmdMSG.h"
#include "FiberChangeNotify.h"
#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberMediumText.h"
#include "FiberOperLog.h"
#include "FiberQif.h"
#include "FiberUtil.h"
#include "Fiber_TypeMapping.h"
#include "TNFiberAdapter.h"
#include "TNFolderCreater.h"
#include "FiberProgressIF.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOPath.h"
#include "VUDOText.h"
#include "qcommon.h"
#include "qinventoryfiber.h"

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

namespace FiberRenameService {

namespace {

// The module's rename lock: working out new names (with the file write) and
// saving pending names hold it for writing, so that they never overlap, also
// between users.
std::shared_mutex& RenameLock() {
  // Built on first use; the language makes that first call thread-safe, and every caller shares
  // the one lock.
  static std::shared_mutex lock;
  return lock;
}
// Counts the threads still blocked in TakeRenameLock; the current holder is no longer in it.
std::atomic<size_t> g_renameWaiting{0};

// The counter goes up before the blocking constructor and down once the lock is owned. The lock
// moves out to the caller and is released when the caller's variable goes out of scope.
std::unique_lock<std::shared_mutex> TakeRenameLock() {
  ++g_renameWaiting;
  std::unique_lock<std::shared_mutex> lock(RenameLock());
  --g_renameWaiting;
  return lock;
}

// Takes the text only if all of it, once trimmed, is a decimal number: "12" gives 12, "12a" and ""
// fail. On failure out keeps its old value, so a caller may ignore the result and stay with what
// it had.
bool ParseInt(const std::string& text, int& out) {
  char* end = nullptr;
  std::string t = text;
  VUDO_util::Trim(t);
  if (t.empty()) return false;
  const long v = std::strtol(t.c_str(), &end, 10);
  if (end == nullptr || *end != '\0') return false;
  out = static_cast<int>(v);
  return true;
}

// Gives "number(name)", the number being the low 16 bits of the port ID: 0x10003 with the name P
// becomes "3(P)". Without a ONE the name already looked up in item serves; otherwise the adapter
// is asked, and a failed or missing answer leaves the whole piece empty.
std::string PortText(const TNCPPortIndex& port, const RuleItem& item) {
  std::string name;
  if (static_cast<long>(port.m_ulOneID) < 1) {
    name = item.m_strPortName;
  } else {
    std::map<TNCPPortIndex, TNPortName> names;
    if (TNFiberAdapter::GetPortName({port}, names) != 0) return std::string();
    auto it = names.find(port);
    if (it == names.end()) return std::string();
    name = it->second.m_strPortName;
  }
  return std::to_string(static_cast<int>(port.m_ulPortID & 0xFFFF)) + "(" + name + ")";
}

// A ONE id of 1 or more decides for the ONE's name, even if neName is filled. Below 1 the known NE
// name is used, and the NE is looked up only when that is empty.
std::string OneOrNeName(long oneId, long neId, const std::string& neName) {
  if (oneId < 1) {
    if (!neName.empty()) return neName;
    TNNEInfo ne;
    if (TNFiberAdapter::GetNE(static_cast<unsigned long>(neId), ne) != 0) return std::string();
    return ne.m_strName;
  }
  std::string name;
  TNFiberAdapter::GetONEName(static_cast<unsigned long>(oneId), name);
  return name;
}

VUDO_util::fibre::TNProgressIF* Progress() { return VUDO_util::fibre::TNProgressIF::Instance(); }

}  // namespace

// Gives each user a file of their own, so user 7 has "7.txt". No slash is put before "common", so
// the root path has to end in one.
std::string TempFilePath(int userID) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%d", userID);
  return VUDO_util::GetZETORootPath() + "common/inventory/res/" + buf + ".txt";
}

// Only works out the path. The file is read later, by the batch and the save, once they hold the
// rename lock.
Job::Job(int userID) : m_strPath(TempFilePath(userID)) {}

size_t RenameWorkWaiting() { return g_renameWaiting.load(); }

// A failed stat, or anything that is not a regular file, counts as no file.
bool Job::TempFileExists() const {
  struct stat st;
  return ::stat(m_strPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The same rule id with equal rules keeps m_iCount, so serial numbers run on from one batch to the
// next: after 5 named fibres, a rule starting at 1 with step 1 goes on with 6. Any difference
// starts the count at 0 again. Call it after ReadTempFile, which brings in the rules to compare
// with.
uint32_t Job::SetRules(int ruleID, const std::list<FiberRenameRule>& rules) {
  if (rules.empty()) return FIBER_RENAME_BAD_RULE;
  if (ruleID == m_iRuleID && rules == m_lstRules) return 0;
  m_iCount = 0;
  m_iRuleID = ruleID;
  m_lstRules = rules;
  return 0;
}

// Turns the field number of a rule into text for this fibre. An unknown number gives an empty text
// and still succeeds; only a failed medium lookup is returned as an error.
uint32_t Job::GetFieldText(int field, const TELinkweave& f, std::string& text, const RuleItem& src,
                           const RuleItem& snk) {
  text.clear();
  switch (field) {
    case 0:
      text = FiberLangRes::GetResStr("CFG_LOCAL_NM_NAME");
      break;
    case 2:
      text = OneOrNeName(f.m_llSrcOneID, f.m_llSrcNeID, src.m_strNeName);
      break;
    case 3:
      text = OneOrNeName(f.m_llSnkOneID, f.m_llSnkNeID, snk.m_strNeName);
      break;
    case 13:
      // A type without a word leaves the piece empty.
      GetFiberTypeResName(f.m_usType, Fiber_TypeMapping::Instance(), text);
      break;
    case 14:
      GetFiberLevelName(f, text);
      break;
    case 24:
      text = src.m_strSlotName;
      break;
    case 25:
      text = snk.m_strSlotName;
      break;
    case 26:
      text = PortText(f.GetSrcPort(), src);
      break;
    case 27:
      text = PortText(f.GetSnkPort(), snk);
      break;
    case 32:
      if (GetMediumTypeResName(Fiber_TypeMapping::Instance(), f, text) != 0) return static_cast<uint32_t>(-1);
      break;
    default:
      break;
  }
  return 0;
}

// Appends one piece per rule to name, in list order, so name must come in empty. After an error it
// may hold the pieces made so far, and the caller drops it. m_iCount is only read here;
// FiberRenameBatch advances it once a name is complete.
uint32_t Job::MakeFiberName(const TELinkweave& f, std::string& name, const std::map<uint64_t, int>&) {
  // The end names as the inventory has them now; an end that cannot be
  // looked up fails the fibre.
  RuleItem src, snk;
  std::map<unsigned long, int> boards;
  TNCPPortIndex srcPort = f.GetSrcPort(), snkPort = f.GetSnkPort();
  if (const unsigned int rc =
          GetSingleFiberInfo(srcPort, src.m_strNeName, src.m_strSlotName, src.m_strPortName, boards);
      rc != 0)
    return rc;
  if (const unsigned int rc =
          GetSingleFiberInfo(snkPort, snk.m_strNeName, snk.m_strSlotName, snk.m_strPortName, boards);
      rc != 0)
    return rc;
  for (const FiberRenameRule& r : m_lstRules) {
    // Skipping a rule without items also protects the v[0] accesses below.
    if (r.m_lstItems.empty()) {
      FiberTrace(1, "RuleItem' value is not exist, the item name is:%s!", r.m_strRule.c_str());
      continue;
    }
    const std::vector<std::string> v(r.m_lstItems.begin(), r.m_lstItems.end());
    // A negative width becomes 0; converted straight to unsigned, -1 would turn into a huge
    // length.
    const unsigned int width = r.m_iItemCount < 0 ? 0u : static_cast<unsigned int>(r.m_iItemCount);
    switch (r.m_iRuleId) {
      case 0: {
        std::string piece = v[0];
        CutNameText(width, piece, "", "");
        name += piece;
        break;
      }
      case 1: {
        const std::string sep = RenameSeparatorChar(v[0]);
        if (sep.empty()) return FIBER_RENAME_BAD_RULE;
        name += sep;
        break;
      }
      // A field piece needs exactly three values: the field number and two texts for CutNameText.
      // Special characters are replaced before the cut, so the cut works on the text that goes
      // into the name.
      case 2: {
        if (v.size() != 3) return FIBER_RENAME_BAD_RULE;
        int field = 0;
        if (!ParseInt(v[0], field)) return FIBER_RENAME_BAD_RULE;
        std::string text;
        if (const uint32_t rc = GetFieldText(field, f, text, src, snk); rc != 0) return rc;
        if (!text.empty()) {
          ReplaceNameSpecialChars(text);
          CutNameText(width, text, v[1], v[2]);
        }
        name += text;
        break;
      }
      case 3: {
        if (v.size() != 4) return FIBER_RENAME_BAD_RULE;
        int first = 0;
        int maximum = 0;
        int step = 0;
        if (!ParseInt(v[0], first) || !ParseInt(v[1], maximum) || !ParseInt(v[2], step)) return FIBER_RENAME_BAD_RULE;
        // Worked out in 64 bits, so the product cannot overflow, then capped at maximum. With
        // first 1, step 3 and maximum 10 the counts 0 to 3 give 1, 4, 7 and 10; count 4 would give
        // 13 and is held at 10.
        const long long number = static_cast<long long>(first) + static_cast<long long>(m_iCount) * step;
        FormatRuleSerialNo(name, number > maximum ? maximum : static_cast<int>(number), maximum,
                           static_cast<int>(width));
        break;
      }
      default:
        return FIBER_RENAME_BAD_RULE;
    }
  }
  return 0;
}

// Names the fibres and puts the result in the user's file; the fibres themselves are not changed
// until SaveFiberRename. The lock is held from reading the file to rewriting it, so no other batch
// or save can come between.
uint32_t Job::FiberRenameBatch(int ruleID, const std::list<TELinkweave>& fibers,
                               const std::list<FiberRenameRule>& rules) {
  std::unique_lock<std::shared_mutex> lock = TakeRenameLock();
  m_mapFailures.clear();
  // The file must be read before it is rewritten: WriteTempFile replaces all of it, and names
  // pending from earlier batches would be lost. A file that cannot be read ends the batch with the
  // file as it was.
  if (TempFileExists())
    if (const uint32_t rc = ReadTempFile(); rc != 0) return rc;
  if (const uint32_t rc = SetRules(ruleID, rules); rc != 0) return rc;
  VUDO_util::fibre::TNProgressIF* progress = Progress();
  if (progress == nullptr) return static_cast<uint32_t>(-1);
  progress->SendProgress(6, "");
  std::map<uint64_t, int> neTypes;
  // A failure here is only traced, and the naming goes on.
  if (const uint32_t rc = NeDBaccess::GetNeTypeMap(neTypes); rc != 0)
    FiberTraceStep("[FiberRenameBatch]call NeDBaccess::GetNeTypeMap error ", static_cast<long>(rc));
  progress->SendProgress(10, "");
  std::map<int, std::string> newNames;
  size_t done = 0;
  for (const TELinkweave& fiber : fibers) {
    std::string name;
    const TELinkweave copy = fiber;
    const uint32_t rc = MakeFiberName(copy, name, neTypes);
    // One failing fibre does not stop the batch. Its old name is kept for the caller's error list,
    // and m_iCount stays, so the next fibre takes the same serial number and no gap appears.
    if (rc != 0) {
      m_mapFailures[fiber.m_iFiberID] = rc;
      m_mapOldNames[fiber.m_iFiberID] = fiber.m_strName;
      FiberTrace(1, "[FiberRenameService::FiberRenameBatch]fiberID=%d,ret=%d", fiber.m_iFiberID, static_cast<int>(rc));
    } else {
      newNames[fiber.m_iFiberID] = name;
      ++m_iCount;
      FiberTrace(3, "[FiberRenameService::FiberRenameBatch]id=%d,name=%s", fiber.m_iFiberID, name.c_str());
    }
    ++done;
    // A cancel returns before WriteTempFile, so the file keeps its earlier names and count.
    if (progress->IsAbort()) return FIBER_RENAME_CANCELLED;
    // Naming covers 10 to 90 percent: four fibres report 30, 50, 70 and 90. The size cannot be 0
    // inside the loop.
    progress->SendProgress(static_cast<int>(10 + 80 * done / fibers.size()), "");
  }
  progress->SendProgress(81, "");
  // Also reached with an empty fibre list; the file is not rewritten.
  if (newNames.empty()) return FIBER_RENAME_NONE_NAMED;
  const uint32_t rc = WriteTempFile(newNames);
  progress->SendProgress(90, "");
  return rc;
}

// Reads one line as a pending name or as a rule. The colon is tested first and only the first one
// splits, so "12:a:b" gives fibre 12 the name "a:b", and a name may also hold ';' or '='.
uint32_t Job::ExtractFromString(const std::string& line, FiberRenameRule& rule) {
  const size_t colon = line.find(':');
  if (colon != std::string::npos) {
    int id = 0;
    if (!ParseInt(line.substr(0, colon), id)) return FIBER_RENAME_FILE_READ;
    m_mapPending[id] = line.substr(colon + 1);
    // This list is filled only here, not by WriteTempFile, and SaveFiberRename looks up its fibres
    // by it.
    m_lstPendingIDs.push_back(id);
    return 0;
  }
  const size_t semi = line.find(';');
  const size_t eq = line.find('=');
  if (semi == std::string::npos && eq == std::string::npos) return 0;
  if (semi == std::string::npos) {
    FiberTrace(1, "ExtractFromString pos1 pos2 is bigger than ULONG_MAX");
    return static_cast<uint32_t>(-1);
  }
  int id = -1;
  if (!ParseInt(line.substr(0, semi), id)) return static_cast<uint32_t>(-1);
  rule.m_iRuleId = id;
  // Without a '=' after the first ';' only the id is kept. In full, "3;abc=5;x;y;" gives id 3,
  // rule "abc", count 5 and the items x and y; the closing ';' adds no empty item.
  if (eq == std::string::npos || eq < semi) return 0;
  rule.m_strRule = line.substr(semi + 1, eq - semi - 1);
  const size_t next = line.find(';', eq + 1);
  if (next == std::string::npos) return 0;
  int count = 0;
  if (!ParseInt(line.substr(eq + 1, next - eq - 1), count)) return static_cast<uint32_t>(-1);
  rule.m_iItemCount = count;
  size_t pos = next + 1;
  while (pos < line.size()) {
    const size_t end = line.find(';', pos);
    if (end == std::string::npos) {
      rule.m_lstItems.push_back(line.substr(pos));
      break;
    }
    rule.m_lstItems.push_back(line.substr(pos, end - pos));
    pos = end + 1;
  }
  return 0;
}

// Restores rules, count and pending names from the user's file. The first line that cannot be
// parsed ends the read with its code, and both callers then stop.
uint32_t Job::ReadTempFile() {
  std::ifstream in(m_strPath);
  if (!in) return FIBER_RENAME_FILE_READ;
  // The rules of the file replace those in memory; without this they would be appended to them.
  m_lstRules.clear();
  std::string raw;
  while (std::getline(in, raw)) {
    if (raw.size() > 1000) raw.resize(1000);
    std::string line = raw;
    VUDO_util::Trim(line);
    if (line.empty() || line.find("[\\rule]") != std::string::npos) continue;
    if (line.find("currRuleID=") != std::string::npos) {
      ParseInt(line.substr(line.find('=') + 1), m_iRuleID);
      continue;
    }
    if (line.find("icount=") != std::string::npos) {
      ParseInt(line.substr(line.find('=') + 1), m_iCount);
      continue;
    }
    if (line.find("[rule]") != std::string::npos) continue;
    FiberRenameRule rule;
    if (const uint32_t rc = ExtractFromString(line, rule); rc != 0) return rc;
    if (rule.m_iRuleId != -1) m_lstRules.push_back(rule);
  }
  return 0;
}

// Merges the new names into the pending ones, a new name replacing an older one of the same fibre,
// then rewrites the whole file. An empty map writes rules and count without names, which is how a
// finished save clears them.
uint32_t Job::WriteTempFile(const std::map<int, std::string>& newNames) {
  for (const auto& [id, name] : newNames) m_mapPending[id] = name;
  std::string folder = m_strPath.substr(0, m_strPath.rfind('/') + 1);
  if (!ns_utility::TNFolderCreater::CheckAndMakeFolder(folder)) {
    FiberTrace(1, "FiberRenameService WriteTempFile fail.\n");
    return FIBER_RENAME_FOLDER;
  }
  std::ofstream out(m_strPath, std::ios::trunc);
  if (!out) {
    FiberTrace(1, "FiberRenameService::WriteTempFile Fail to open the file: %s, error.%d\n", m_strPath.c_str(),
               static_cast<int>(FIBER_RENAME_FILE_WRITE));
    return FIBER_RENAME_FILE_WRITE;
  }
  out << "[rule]\n"
      << "currRuleID=" << m_iRuleID << "\n"
      << "icount=" << m_iCount << "\n";
  for (const FiberRenameRule& r : m_lstRules) {
    // This layout must match what ExtractFromString takes apart, with a ';' after each item.
    out << r.m_iRuleId << ";" << r.m_strRule << "=" << r.m_iItemCount << ";";
    for (const std::string& v : r.m_lstItems) out << v << ";";
    out << "\n";
  }
  out << "[\\rule]\n";
  // When the call brings new names, all pending ones are written, those of earlier batches
  // included.
  if (!newNames.empty())
    for (const auto& [id, name] : m_mapPending) out << id << ":" << name << "\n";
  // Flushed before the stream is tested, so that a write error still held back in the buffer shows
  // in the result.
  out.flush();
  return out ? 0 : FIBER_RENAME_FILE_WRITE;
}

// Writes the pending names to the fibres one at a time. The allowed check runs after the lookup
// and before the first write, so a refusal changes nothing and leaves the file as it was.
uint32_t Job::SaveFiberRename(const CmdMSG* msg, uint32_t userID,
                              const std::function<uint32_t(const std::list<TELinkweave>&)>& allowed) {
  std::unique_lock<std::shared_mutex> lock = TakeRenameLock();
  if (TempFileExists())
    if (const uint32_t rc = ReadTempFile(); rc != 0) return rc;
  if (m_mapPending.empty()) return 0;
  std::vector<int> ids(m_lstPendingIDs.begin(), m_lstPendingIDs.end());
  std::list<TELinkweave> fibers;
  if (const uint32_t rc = TNSDHDataMgrIF::GetFiberbyID(ids, fibers); rc != 0) return rc;
  if (allowed)
    if (const uint32_t rc = allowed(fibers); rc != 0) return rc;
  const size_t total = fibers.size();
  std::list<TELinkweave> topo;
  std::list<TELinkweave> changed;
  size_t sinceFlush = 0;
  size_t done = 0;
  // Sends the gathered fibres on and starts a new group. A topology failure is only traced, as the
  // fibres are already stored by then.
  auto flush = [&]() {
    if (const uint32_t rc = TNFiberAdapter::SendChangeFiberToTopo(topo); rc != 0)
      FiberTrace(1, "Send Topo fail %d ", static_cast<int>(rc));
    if (!changed.empty()) {
      NotifyFiberAlarmState(changed);
      SendFiberChangeEvent(changed, 3);
    }
    topo.clear();
    changed.clear();
    sinceFlush = 0;
  };
  for (TELinkweave& fiber : fibers) {
    // Copied before the name is overwritten, since the operation log needs both.
    const std::string oldName = fiber.m_strName;
    auto it = m_mapPending.find(fiber.m_iFiberID);
    fiber.m_strName = it != m_mapPending.end() ? it->second : std::string();
    // Marks the name as the changed attribute for the event. It is deleted here only when
    // ModifyFiber fails; once passed to SendFiberInfoChgEvent it is not touched again.
    auto* tmpl = new qinventoryfiber::QAsnFiberInfoTemplate();
    auto* column = new qcommon::QAsnColumn();
    column->strCondition = "name";
    tmpl->name.reset(column);
    if (const uint32_t rc = TNSDHDataMgrIF::ModifyFiber(fiber); rc != 0) {
      delete tmpl;
      return rc;
    }
    // Two ends in one ONE keep the fibre out of the topology message, though it still goes into
    // changed. Ends 5 and 5 count as the same, 0 and 0 do not.
    const bool sameOne = fiber.m_llSrcOneID != 0 && fiber.m_llSrcOneID == fiber.m_llSnkOneID;
    if (fiber.m_usType != 311 && !sameOne) topo.push_back(fiber);
    changed.push_back(fiber);
    TNFiberAdapter::SendFiberInfoChgEvent(fiber, tmpl, "");
    TEFiberLog log(oldName, fiber.m_strName);
    log.WriteOperationLog(msg, userID, 0, 0);
    ++done;
    // The group goes out when it reaches 1001 fibres, so 2500 are sent as 1001, 1001 and 498.
    if (++sinceFlush > 1000) flush();
    VUDO_util::fibre::TNProgressIF* progress = Progress();
    if (progress == nullptr) return static_cast<uint32_t>(-1);
    if (progress->IsAbort()) return FIBER_RENAME_CANCELLED;
    if (done % 50 == 0) progress->SendProgress(static_cast<int>(100 * done / total), "");
  }
  // Sends the last, partly filled group. Then the pending names are cleared and the file is
  // rewritten with rules and count only, so a later batch with the same rules continues the
  // numbering.
  flush();
  m_mapPending.clear();
  m_lstPendingIDs.clear();
  return WriteTempFile({});
}

}  // namespace FiberRenameService
