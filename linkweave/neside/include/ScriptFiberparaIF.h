#pragma once
// The script interfaces of fibres ("cfg-fiber", 0x620001) and fibre pipes
// ("cfg-fiberpipe", 0x620002), registered with the host's script manager by
// the module's Init.

#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "VUDOScript.h"

class TNScriptPortKey;
struct FiberCreateItem;
namespace ns_utilmib {
class TNCPPortIndex;
}

class ScriptFiberparaIF : public VUDO_script::ScriptRegeisterIF {
 public:
  using VUDO_script::ScriptRegeisterIF::ExportFunc;
  using VUDO_script::ScriptRegeisterIF::ImportFunc;
  static const VUDO_script::TScriptRegRecord& RegInfo();
  int GetScriptIFKind(unsigned long cmdCode) override;
  // Writes the header line and one fibre command per exported fibre: every
  // fibre for script type 9, else the fibres with an end on an NE the file
  // lists. Static fibres are never written; virtual fibres come last.
  VUDO_script::TESingleReturn ExportFunc(unsigned long, unsigned long cmdCode, VUDO_script::ScriptFile* file) override;
  // Imports the next fibre commands of the file, at most 501 a call:
  // creates the fibres that do not exist yet and changes stored ones whose
  // attributes differ; every line that cannot be imported is reported to the
  // script error list and the other lines go on.
  VUDO_script::TESingleReturn ImportFunc(unsigned long, unsigned long cmdCode, VUDO_script::ScriptFile* file) override;
  void PreImport() override { PreImport(false); }
  // With skip set, lines are read but no fibre is built.
  void PreImport(bool skip);
  void PostImport() override;

  // Unique ids taken by the running import (a later line, or a cached
  // fibre, with the same id gets a fresh one).
  std::list<std::string>& ImportUniqueIDs() { return m_lstUniqueIDs; }
  bool SkipImport() const { return m_iSkip != 0; }

  // Resolves the ends of every line (one source and one sink key a line, in
  // order; lines past the shorter key list give nothing) and fills the
  // fibre from its parameters; appends the item of every line whose ends
  // resolved, and one with its result code for every end or level that did
  // not (not while the skip flag is set).
  void FillFiberInfo(const std::vector<TNScriptPortKey>& srcKeys, const std::vector<TNScriptPortKey>& snkKeys,
                     const std::map<TNScriptPortKey, ns_utilmib::TNCPPortIndex>& srcPorts,
                     const std::map<TNScriptPortKey, ns_utilmib::TNCPPortIndex>& snkPorts,
                     std::vector<FiberCreateItem>& out, const std::vector<VUDO_script::TScriptCmdRef>& cmds,
                     const std::vector<long>& lines);
  // The name (at most 255 characters, " " when none) and unique id of one
  // line: an id a cached fibre or an earlier line of the import carries is
  // cleared, a new one is added to `importUniqueIDs`; state 0.
  void FillFiberInfo(const VUDO_script::TScriptCmdRef& cmd, FiberCreateItem& item,
                     const std::set<std::string>& cachedUniqueIDs, std::list<std::string>& importUniqueIDs);

 private:
  std::list<std::string> m_lstUniqueIDs;
  int m_iSkip = 0;
};

class ScriptFiberPipeparaIF : public VUDO_script::ScriptRegeisterIF {
 public:
  using VUDO_script::ScriptRegeisterIF::ExportFunc;
  using VUDO_script::ScriptRegeisterIF::ImportFunc;
  static const VUDO_script::TScriptRegRecord& RegInfo();
  int GetScriptIFKind(unsigned long cmdCode) override;
  VUDO_script::TESingleReturn ExportFunc(unsigned long, unsigned long cmdCode, VUDO_script::ScriptFile* file) override;
  VUDO_script::TESingleReturn ImportFunc(unsigned long, unsigned long cmdCode, VUDO_script::ScriptFile* file) override;
  void PostImport() override;
};
