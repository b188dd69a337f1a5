#pragma once
// The script interfaces of fibres ("cfg-fiber", 0x620001) and fibre pipes
// ("cfg-fiberpipe", 0x620002), registered with the host's script manager by
// the module's Init.

#include <list>
#include <string>

#include "VUDOScript.h"

class ScriptFiberparaIF : public VUDO_script::ScriptRegeisterIF {
 public:
  static const VUDO_script::TScriptRegRecord& RegInfo();
  int GetCmdClass(uint32_t cmdCode) override;
  // Writes the header line and one fibre command per exported fibre: every
  // fibre for script type 9, else the fibres with an end on an NE the file
  // lists. Static fibres are never written; virtual fibres come last.
  VUDO_script::TESingleReturn Export(uint32_t cmdCode, VUDO_script::TScriptFile* file) override;
  // Imports the next fibre commands of the file, at most 501 a call:
  // creates the fibres that do not exist yet and changes stored ones whose
  // attributes differ; every line that cannot be imported is reported to the
  // script error list and the other lines go on.
  VUDO_script::TESingleReturn Import(uint32_t cmdCode, VUDO_script::TScriptFile* file) override;
  void PreImport() override { PreImport(false); }
  // With skip set, lines are read but no fibre is built.
  void PreImport(bool skip);
  void PostImport() override;

  // Unique ids taken by the running import (a later line, or a cached
  // fibre, with the same id gets a fresh one).
  std::list<std::string>& ImportUniqueIDs() { return m_lstUniqueIDs; }
  bool SkipImport() const { return m_iSkip != 0; }

 private:
  std::list<std::string> m_lstUniqueIDs;
  int m_iSkip = 0;
};

class ScriptFiberPipeparaIF : public VUDO_script::ScriptRegeisterIF {
 public:
  static const VUDO_script::TScriptRegRecord& RegInfo();
  int GetCmdClass(uint32_t cmdCode) override;
  VUDO_script::TESingleReturn Export(uint32_t cmdCode, VUDO_script::TScriptFile* file) override;
  VUDO_script::TESingleReturn Import(uint32_t cmdCode, VUDO_script::TScriptFile* file) override;
  void PostImport() override;
};
