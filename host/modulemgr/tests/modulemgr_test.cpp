#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>
#include <vector>

#include "ModuleMgr.h"
#include "ZetoHostLog.h"

namespace {

std::vector<std::string> g_log;
void Sink(int level, const char* component, const char* text) {
  g_log.push_back(std::to_string(level) + " " + component + " " + text);
}

template <typename Fn>
Fn Symbol(void* handle, const char* name) {
  return reinterpret_cast<Fn>(dlsym(handle, name));
}

bool LogHas(const std::string& needle) {
  for (const auto& l : g_log)
    if (l.find(needle) != std::string::npos) return true;
  return false;
}

}  // namespace

// One test: the module manager is process-wide and modules stay loaded.
TEST(ModuleMgr, LoadInitInterfacesFini) {
  ZetoHostLogSetSink(&Sink);
  ModuleMgr* mgr = ModuleMgr::Instance();
  ASSERT_NE(mgr, nullptr);
  EXPECT_EQ(mgr, ModuleMgr::Instance());

  void* h = mgr->LoadModuleByName("testmod_alpha", 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(mgr->LoadModuleByName("testmod_alpha", 1), h);  // loaded once
  auto counts = Symbol<int (*)(int)>(h, "testmod_alpha_counts");
  auto answer = Symbol<int (*)(ModuleInterface*)>(h, "testmod_alpha_answer");
  ASSERT_NE(counts, nullptr);

  ModuleObject* obj = mgr->FindModule("testmod_alpha");
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->GetModuleID(), 4600);
  mgr->RegisterModule(obj);  // a second registration changes nothing

  // Named interface: only for the matching name and version.
  uint64_t v = 0x2010001;
  ModuleInterface* itf = mgr->GetModuleInterface("testmod_alpha", "AlphaIF", &v);
  ASSERT_NE(itf, nullptr);
  EXPECT_EQ(answer(itf), 42);
  uint64_t wrong = 0x2010002;
  EXPECT_EQ(mgr->GetModuleInterface("testmod_alpha", "AlphaIF", &wrong), nullptr);
  EXPECT_EQ(mgr->GetModuleInterface("testmod_alpha", "OtherIF", &v), nullptr);
  EXPECT_EQ(mgr->GetModuleInterface("nosuchmodule", "AlphaIF", &v), nullptr);
  EXPECT_EQ(mgr->GetModuleInterface("testmod_alpha", "AlphaIF", nullptr), nullptr);
  std::list<ModuleInterface*> list;
  obj->GetInterfaceList(list);
  EXPECT_EQ(list.size(), 1u);

  // Init runs once, however often InitAllModules is called.
  EXPECT_EQ(mgr->InitAllModules(), 0);
  EXPECT_EQ(mgr->InitAllModules(), 0);
  EXPECT_EQ(counts(0), 1);

  // Missing, broken and invalid names: null and a log line, no crash.
  g_log.clear();
  EXPECT_EQ(mgr->LoadModuleByName("nosuchmodule", 0), nullptr);
  EXPECT_TRUE(LogHas("cannot load module nosuchmodule")) << (g_log.empty() ? "" : g_log.back());
  g_log.clear();
  EXPECT_EQ(mgr->LoadModuleByName("testmod_broken", 0), nullptr);
  EXPECT_TRUE(LogHas("tolva_symbol_that_does_not_exist")) << (g_log.empty() ? "" : g_log.back());
  for (const char* bad : {"", "../etc/passwd", "a/b", "x y"}) {
    EXPECT_EQ(mgr->LoadModuleByName(bad, 0), nullptr) << bad;
  }

  // A module whose Init fails makes InitAllModules fail; Fini still reaches it.
  void* hf = mgr->LoadModuleByName("testmod_failing", 0);
  ASSERT_NE(hf, nullptr);
  EXPECT_NE(mgr->InitAllModules(), 0);
  EXPECT_EQ(counts(0), 1);

  mgr->FiniAllModules();
  EXPECT_EQ(counts(1), 1);
  EXPECT_EQ(counts(2), 1);
  EXPECT_EQ(Symbol<int (*)()>(hf, "testmod_failing_fini_count")(), 1);
  mgr->FiniAllModules();  // once only
  EXPECT_EQ(counts(2), 1);

  obj->ReleaseInterfaces();
  EXPECT_EQ(mgr->GetModuleInterface("testmod_alpha", "AlphaIF", &v), nullptr);

  std::vector<std::string> names = mgr->GetLoadedModuleNames();
  EXPECT_EQ(names, (std::vector<std::string>{"testmod_alpha", "testmod_failing"}));
  ZetoHostLogSetSink(nullptr);
}

