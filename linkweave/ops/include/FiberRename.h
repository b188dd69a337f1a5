#pragma once
// Batch rename of fibres by a naming rule: the new names are worked out and
// kept, per user, in a text file on the server ("[rule]" section with the
// rule id, the running count and the rule items, then "id:name" lines); a
// save writes them to the fibres, a cancel drops the file.

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>

#include "FiberLookups.h"
#include "FiberTextConv.h"
#include "UtilMibLinkweave.h"

class CmdMSG;

constexpr uint32_t FIBER_RENAME_BAD_RULE = 0x4200813c;
constexpr uint32_t FIBER_RENAME_CANCELLED = 0x4200811f;
constexpr uint32_t FIBER_RENAME_NONE_NAMED = 0x42008120;
constexpr uint32_t FIBER_RENAME_SOME_FAILED = 0x42008121;
constexpr uint32_t FIBER_RENAME_FILE_WRITE = 0x42008124;
constexpr uint32_t FIBER_RENAME_FILE_READ = 0x42008135;
constexpr uint32_t FIBER_RENAME_FOLDER = 0x41017326;
constexpr uint32_t FIBER_RENAME_NOT_FOUND = 0x420050aa;

// The names of one fibre end a rule may use.
struct RuleItem {
  std::string m_strNeName;
  std::string m_strSlotName;
  std::string m_strPortName;
};

namespace FiberRenameService {

// One rename job of one user, built per command from the user's file.
// FiberRenameBatch and SaveFiberRename hold the module's one rename lock for
// writing for their whole run: no two of them overlap, of any users.
class Job {
 public:
  explicit Job(int userID);

  // Works out the new names of the fibres under the rule and adds them to
  // the file: 0, 0x42008120 when none could be named, 0x4200811f when the
  // user cancelled (nothing written), or a rule or file code.
  uint32_t FiberRenameBatch(int ruleID, const std::list<ns_utilmib::TELinkweave>& fibers,
                            const std::list<FiberRenameRule>& rules);
  // A changed rule (id, items) restarts the count; the same rule goes on.
  uint32_t SetRules(int ruleID, const std::list<FiberRenameRule>& rules);
  uint32_t MakeFiberName(const ns_utilmib::TELinkweave& fiber, std::string& name,
                         const std::map<uint64_t, int>& neTypes);
  uint32_t GetFieldText(int field, const ns_utilmib::TELinkweave& fiber, std::string& text, const RuleItem& src,
                        const RuleItem& snk);
  uint32_t ReadTempFile();
  // Merges the new names into the pending ones and rewrites the file.
  uint32_t WriteTempFile(const std::map<int, std::string>& newNames);
  // Applies the pending names to the fibres (table and cache), tells the
  // topology and the clients, logs each rename and leaves the file with the
  // rule only. `allowed`, when given, sees the pending fibres before any is
  // written: a non-zero answer is returned and nothing changes.
  uint32_t SaveFiberRename(const CmdMSG* msg, uint32_t userID,
                           const std::function<uint32_t(const std::list<ns_utilmib::TELinkweave>&)>& allowed = {});

  bool TempFileExists() const;
  const std::string& FilePath() const { return m_strPath; }
  const std::map<int, std::string>& PendingNames() const { return m_mapPending; }
  const std::map<int, uint32_t>& Failures() const { return m_mapFailures; }
  const std::map<int, std::string>& OldNames() const { return m_mapOldNames; }
  int RuleID() const { return m_iRuleID; }
  int RenamedCount() const { return m_iCount; }

 private:
  uint32_t ExtractFromString(const std::string& line, FiberRenameRule& rule);

  std::map<int, uint32_t> m_mapFailures;
  std::map<int, std::string> m_mapOldNames;
  std::map<int, std::string> m_mapPending;
  std::string m_strPath;
  std::list<int> m_lstPendingIDs;
  int m_iCount = 0;
  int m_iRuleID = 0;
  std::list<FiberRenameRule> m_lstRules;
};

// The user's file: <root>common/inventory/res/<user>.txt.
std::string TempFilePath(int userID);
// How many renames and saves wait for the rename lock now (diagnostics and
// tests).
size_t RenameWorkWaiting();

}  // namespace FiberRenameService
