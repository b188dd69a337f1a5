// The module object "linkweave": name, id, the TEFiberIF interface and its
// versions, Init (script interfaces, start-up tasks), Fini (command table,
// script interfaces, state, event handler), ReleaseInterfaces; the text
// tables built at load.
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <vector>

#include "FiberCmdTable.h"
#include "FiberConstText.h"
#include "FiberEnumMaps.h"
#include "FiberInitTimerTask.h"
#include "LinkweaveModule.h"
#include "LinkweaveTestEnv.h"
#include "ReliableEventHandler.h"
#include "TNFiberAdapter.h"
#include "TEFiberIF.h"
#include "TestSupport.h"
#include "VUDOScript.h"

namespace {

bool g_handlerDestroyed = false;

class CountingHandler : public VUDO_util::ReliableEventHandler {
 public:
  ~CountingHandler() override { g_handlerDestroyed = true; }
  int ProcessEvent(unsigned long, unsigned long, VUDO_util::ReliableEventParam*) override { return 0; }
};

TEST(Module, TheTextTablesBuiltAtLoad) {
  struct Case {
    std::string text;
    int value;  // -1: not in the table
  };
  for (const Case& c : std::vector<Case>{{"Fiber", 310},
                                         {"Virtual Fiber", 311},
                                         {"Cable", 312},
                                         {"Microwave Link", 313},
                                         {"Static Fiber", 314},
                                         {"fiber", -1},
                                         {"", -1}}) {
    auto it = g_mapFiberType.find(c.text);
    EXPECT_EQ(c.value, it == g_mapFiberType.end() ? -1 : static_cast<int>(it->second)) << c.text;
  }
  EXPECT_EQ(5u, g_mapFiberType.size());
  EXPECT_EQ(2u, g_mapDirection.size());
  EXPECT_EQ(VUDO_fiber::BIDIRECTIONAL, g_mapDirection.at("bidirectional"));
  EXPECT_EQ(VUDO_fiber::UNIDIRECTIONAL, g_mapDirection.at("unidirectional"));
  EXPECT_EQ(20u, g_mapMediumType.size());
  for (const Case& c : std::vector<Case>{{"G.652", 1},
                                         {"G.657", 25},
                                         {"G.655-TW+", 13},
                                         {"Twisted Pair", 7},
                                         {"TERA_LIGHT", 16},
                                         {"G.652D", 24},
                                         {"G.658", -1}}) {
    auto it = g_mapMediumType.find(c.text);
    EXPECT_EQ(c.value, it == g_mapMediumType.end() ? -1 : static_cast<int>(it->second)) << c.text;
  }
  std::set<int> values;
  for (const auto& kv : g_mapMediumType) values.insert(kv.second);
  for (int none : {8, 9, 18, 19, 20}) EXPECT_EQ(0u, values.count(none)) << none;
  EXPECT_EQ("fibernbi.req_isnull", VUDO_fiber::NBI_ERROR_KEYS[0]);
  EXPECT_EQ("fibernbi.name_not_match", VUDO_fiber::NBI_ERROR_KEYS[23]);
  EXPECT_EQ("\xEF\xBB\xBF", VUDO_fiber::TXT_UTF8_BOM);
}

// One test: the module object's life runs in this order.
TEST(Module, LifeFromLoadToRelease) {
  lwtest::StartProcess();
  ModuleObject* obj = ModuleMgr::Instance()->FindModule("linkweave");
  ASSERT_NE(nullptr, obj);
  linkweave& mod = GetLinkweaveModule();
  EXPECT_EQ(&mod, obj);
  EXPECT_EQ("linkweave", obj->GetModuleName());
  EXPECT_EQ(4600, obj->GetModuleID());
  EXPECT_EQ(0, mod.m_iState);
  EXPECT_EQ(0, mod.Exit());

  struct Case {
    std::string name;
    uint64_t version;
    bool found;
  };
  for (const Case& c : std::vector<Case>{{"TEFiberIF", 0x2010001, true},
                                         {"TEFiberIF", 0x2010002, false},
                                         {"TEFiberIF", 0x2010000, false},
                                         {"TEFiberIF", 0, false},
                                         {"TEFiberIf", 0x2010001, false},
                                         {"FiberInventAccessIF", 0x2010001, false}}) {
    uint64_t v = c.version;
    ModuleInterface* i = obj->QueryInterface(c.name, v);
    EXPECT_EQ(c.found, i != nullptr) << c.name << " " << c.version;
    if (i != nullptr) {
      EXPECT_NE(nullptr, dynamic_cast<TEFiberIFImpl*>(i));
    }
  }
  uint64_t v = 0x2010001;
  EXPECT_NE(nullptr, ModuleMgr::Instance()->GetModuleInterface("linkweave", "TEFiberIF", &v));
  std::list<ModuleInterface*> list;
  obj->GetInterfaceList(list);
  EXPECT_EQ(1u, list.size());

  // Init: both script interfaces registered, static tasks 12 and 14 running.
  GetFiberStartupWork().checkCacheWithDB = [](bool* d) {
    *d = false;
    return 0;
  };
  // A fibre created before Init waits for the start-up synchronisation;
  // from Init on, created fibres go to the topology at once.
  ns_utilmib::TELinkweave created;
  created.m_iFiberID = 7;
  created.m_usType = 310;
  created.m_llSrcNeID = 0x300001;
  created.m_llSnkNeID = 0x300002;
  EXPECT_EQ(0u, TNFiberAdapter::SendCreatedFibersToTopo({created}, 90));
  EXPECT_EQ((std::map<int, int>{{7, 90}}), TNFiberAdapter::TakeDeferredTopoFibers());
  ASSERT_EQ(0, obj->Init());
  EXPECT_EQ(1, mod.m_iState);
  created.m_iFiberID = 8;
  TNFiberAdapter::SendCreatedFibersToTopo({created}, 90);
  EXPECT_TRUE(TNFiberAdapter::TakeDeferredTopoFibers().empty());
  // Both script interfaces take part in an export (the fibre pipes' says it cannot yet).
  VUDO_script::ScriptManagerIF* scripts = VUDO_script::ScriptManagerIF::Instance();
  tolva_test::TempDir dir;
  size_t mark = utiltest::Mark();
  EXPECT_NE(0, scripts->ExportScript(dir.File("before.txt")));
  std::vector<std::string> lines = utiltest::Since(mark);
  EXPECT_NE(std::string::npos, tolva_test::ReadFile(dir.File("before.txt")).find("// Fiber List (Total 0)"));
  // The pipe export needs the physical NE ids; no IS service answers here.
  EXPECT_TRUE(utiltest::Has(lines, "Exec p_GetDevIDPhyIDPair fail!"));
  ZetoTaskMgr* tm8 = ZetoAppMgr::Instance()->FindTaskMgrByID(8);
  for (auto [no, name] :
       std::vector<std::pair<uint16_t, std::string>>{{12, "FiberInitTimerTask"}, {14, "FiberInitTimerTask2"}}) {
    ZetoTask* t = tm8->FindTaskByID(no);
    ASSERT_NE(nullptr, t) << no;
    EXPECT_EQ(name, t->GetTaskName());
    EXPECT_EQ(5, t->ZetoGetTaskState());
  }

  // Fini: the table codes are gone, the one-by-one registrations stay; the
  // scripts are unregistered; state 3; the event handler is destroyed.
  mod.SetEventHandler(new CountingHandler());
  ASSERT_EQ(0, obj->Fini());
  EXPECT_EQ(3, mod.m_iState);
  EXPECT_TRUE(g_handlerDestroyed);
  EXPECT_EQ(nullptr, mod.GetEventHandler());
  mark = utiltest::Mark();
  EXPECT_EQ(0, scripts->ExportScript(dir.File("after.txt")));
  EXPECT_FALSE(utiltest::Has(utiltest::Since(mark), "not supported by this build"));
  ZetoTaskCreator::Record rec;
  for (const CmdTableEntry* e = FiberCmdTable; e->m_ulCmdCode != 0; ++e)
    EXPECT_FALSE(ZetoTaskCreator::Instance()->Find(static_cast<uint32_t>(e->m_ulCmdCode), rec)) << e->m_ulCmdCode;
  EXPECT_TRUE(ZetoTaskCreator::Instance()->Find(11534902, rec));

  // ReleaseInterfaces empties the list for good.
  obj->ReleaseInterfaces();
  list.clear();
  obj->GetInterfaceList(list);
  EXPECT_TRUE(list.empty());
  v = 0x2010001;
  EXPECT_EQ(nullptr, obj->QueryInterface("TEFiberIF", v));
  obj->ReleaseInterfaces();
}

}  // namespace
