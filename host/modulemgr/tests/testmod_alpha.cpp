// A test module: offers "AlphaIF" version 0x2010001 and counts its calls.
#include "ModuleMgr.h"

namespace {

class AlphaIF : public ModuleInterface {
 public:
  AlphaIF() : ModuleInterface("AlphaIF", 0x2010001) {}
  virtual int Answer() { return 42; }
};

class alpha : public ModuleObject {
 public:
  alpha() { ModuleMgr::Instance()->RegisterModule(this); }
  ~alpha() override { ModuleMgr::Instance()->UnregisterModule(this); }
  std::string GetModuleName() override { return "testmod_alpha"; }
  int GetModuleID() override { return 4600; }
  int Init() override {
    ++m_iInitCount;
    return 0;
  }
  int Stop() override {
    ++m_iStopCount;
    return 0;
  }
  ModuleInterface* QueryInterface(const std::string& name, uint64_t& version) override {
    if (m_pIF != nullptr && m_pIF->IsMatch(name, version)) return m_pIF;
    return nullptr;
  }
  void GetInterfaceList(std::list<ModuleInterface*>& list) override {
    if (m_pIF != nullptr) list.push_back(m_pIF);
  }
  void ReleaseInterfaces() override {
    delete m_pIF;
    m_pIF = nullptr;
  }
  int Fini() override {
    ++m_iFiniCount;
    return 0;
  }

  int m_iInitCount = 0;
  int m_iStopCount = 0;
  int m_iFiniCount = 0;
  AlphaIF* m_pIF = new AlphaIF();
};

alpha g_alpha;

}  // namespace

extern "C" int testmod_alpha_counts(int which) {
  return which == 0 ? g_alpha.m_iInitCount : which == 1 ? g_alpha.m_iStopCount : g_alpha.m_iFiniCount;
}
extern "C" int testmod_alpha_answer(ModuleInterface* itf) { return static_cast<AlphaIF*>(itf)->Answer(); }
