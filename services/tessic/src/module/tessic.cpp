// The module "tessic" of the clock-view process: puts the virtual clock NEs
// into NE script export and import through one script interface.
#include <cstring>
#include <memory>

#include "HFS.h"
#include "ModuleMgr.h"
#include "PlinthTrace.h"
#include "TemporaModule.h"
#include "VUDOScript.h"
#include "VUDOTrace.h"
#include "VirtualClkNeScript.h"

namespace {

using VUDO_script::ScriptFile;
using VUDO_script::TESingleReturn;

void Print(const char* fmt, uint32_t code = 0) {
  // Without a debug interface the message is dropped, so callers can report at any time without a
  // check of their own.
  if (VUDO_util::TEDebugInterface* d = GetClockDebugInterface()) d->Trace(1, fmt, code);
}

void NmlTrace(int line, const char* text) {
  // Keeps only the part after the last slash; a path that has none is traced whole.
  const char* s = std::strrchr(__FILE__, '/');
  Plinth::Trace("NmlTrace:not return: file:%s,line:%d, Info: %s", s != nullptr ? s + 1 : __FILE__, line, text);
}

TESingleReturn Result(uint64_t code) {
  TESingleReturn r;
  r.m_ulRetCode = code;
  return r;
}

// Serves the script manager in brackets: the Pre call makes the worker object, the Func calls use
// it, the Post call releases it. Export brackets are counted and may nest, import brackets are not
// counted. A Func call outside its bracket is answered with TESSIC_ERR_NO_OBJECT.
class CommonScriptIF : public VUDO_script::ScriptRegeisterIF {
 public:
  using VUDO_script::ScriptRegeisterIF::ExportFunc;
  using VUDO_script::ScriptRegeisterIF::ImportFunc;
  ~CommonScriptIF() override = default;
  // Every code other than the fault rule command gets kind 1, even one that ExportFunc and
  // ImportFunc refuse.
  int GetScriptIFKind(unsigned long cmdCode) override { return cmdCode == tessic::kFaultRuleCmd ? 2 : 1; }
  void PreExport() override {
    // Counted on every call, while the object is made only by the first, so nested exports share
    // one.
    ++m_iExportRefs;
    if (!m_pExport) m_pExport = std::make_unique<tessic::VirtualClkNeExport>();
  }
  TESingleReturn ExportFunc(unsigned long, unsigned long cmdCode, ScriptFile* file) override {
    // The file is checked before the object: a null file outside an export gives
    // TESSIC_ERR_NO_FILE, not TESSIC_ERR_NO_OBJECT.
    if (file == nullptr) {
      Print("Attention!!!File Operator is empty for fault module\n");
      return Result(tessic::TESSIC_ERR_NO_FILE);
    }
    if (!m_pExport) {
      Print("m_pExport is NULL for fault module\n");
      return Result(tessic::TESSIC_ERR_NO_OBJECT);
    }
    if (cmdCode == tessic::kVirtualClkNeCmd) {
      NmlTrace(__LINE__, "ExportVirtulClkNeInfo will Run!\n");
      return Result(m_pExport->Export(file));
    }
    // Accepted with result 0 and nothing written, but only after the checks above, so it too needs
    // a file and a begun export.
    if (cmdCode == tessic::kFaultRuleCmd) {
      NmlTrace(__LINE__, "ExportFaultRuleInfo will Run!\n");
      return Result(0);
    }
    Print("Not supported cmd 0x%x in CommonScriptIF module export\n", cmdCode);
    return Result(tessic::TESSIC_ERR_NOT_SUPPORTED);
  }
  void PostExport() override {
    // An end without a begin leaves the count at 0, so that it cannot take
    // the object from a later export.
    const int before = m_iExportRefs;
    if (m_iExportRefs > 0) --m_iExportRefs;
    // Tests the count from before the decrement. After two PreExport calls the first end sees 2
    // and keeps the object with the count at 1; the second sees 1 and releases it.
    if (before <= 1 && m_pExport) {
      m_pExport.reset();
      m_iExportRefs = 0;
    }
  }
  void PreImport() override {
    Print("Import Script PreImport() Begin.\n");
    if (!m_pImport) m_pImport = std::make_unique<tessic::VirtualClkNeImport>();
    Print("Import Script PreImport() End.\n");
  }
  TESingleReturn ImportFunc(unsigned long, unsigned long cmdCode, ScriptFile* file) override {
    if (file == nullptr) {
      Print("Attention!!!File Operator is empty for fault module\n");
      return Result(tessic::TESSIC_ERR_NO_FILE);
    }
    if (!m_pImport) {
      Print("m_pExport is NULL for fault module\n");
      return Result(tessic::TESSIC_ERR_NO_OBJECT);
    }
    if (cmdCode == tessic::kVirtualClkNeCmd) {
      NmlTrace(__LINE__, "ImportVirtulClkNeInfo will Run!\n");
      return Result(m_pImport->Import(file));
    }
    if (cmdCode == tessic::kFaultRuleCmd) {
      NmlTrace(__LINE__, "ImportFaultRuleInfo will Run!\n");
      return Result(0);
    }
    Print("Not supported cmd 0x%x in CommonScriptIF module export\n", cmdCode);
    return Result(tessic::TESSIC_ERR_NOT_SUPPORTED);
  }
  void PostImport() override {
    Print("Import Script PostImport() Begin.\n");
    // One end releases the object however many PreImport calls came before it.
    m_pImport.reset();
    Print("Import Script PostImport() End.\n");
  }
  bool HasExportObject() const { return m_pExport != nullptr; }

 private:
  std::unique_ptr<tessic::VirtualClkNeImport> m_pImport;
  std::unique_ptr<tessic::VirtualClkNeExport> m_pExport;
  int m_iExportRefs = 0;
};

const VUDO_script::TScriptRegRecord kRecord{tessic::kVirtualClkNeCmd, 5, 3, "cfg-virtual-clock-ne"};
// Null until an Init finds the script manager. Stop leaves the pointer set, so a later Init
// registers the same object again.
CommonScriptIF* g_pScriptIF = nullptr;

class tessicModule : public ModuleObject {
 public:
  // Runs while the library's static objects are constructed, through g_tessic below, so loading
  // the library is enough to register the module.
  tessicModule() { ModuleMgr::Instance()->RegisterModule(this); }
  ~tessicModule() override = default;
  std::string GetModuleName() override { return "tessic"; }
  int GetModuleID() override { return 10009; }
  int Init() override {
    HFS::init(nullptr);
    if (VUDO_script::ScriptManagerIF* mgr = VUDO_script::ScriptManagerIF::Instance()) {
      if (g_pScriptIF == nullptr) g_pScriptIF = new CommonScriptIF();
      mgr->Register(kRecord, g_pScriptIF);
    }
    m_state = 1;
    return 0;
  }
  int Stop() override {
    if (VUDO_script::ScriptManagerIF* mgr = VUDO_script::ScriptManagerIF::Instance())
      mgr->Unregister(kRecord, g_pScriptIF);
    m_state = 3;
    // Answers the new state, 3, where Init and Fini answer 0.
    return m_state;
  }
  int Fini() override { return 0; }

 private:
  int m_state = 0;
};

tessicModule g_tessic;

}  // namespace

// The module's script interface, for the tests of this library.
extern "C" __attribute__((visibility("default"))) VUDO_script::ScriptRegeisterIF* TessicScriptIF() {
  return g_pScriptIF;
}
