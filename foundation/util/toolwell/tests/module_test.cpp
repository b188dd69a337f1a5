// The module "toolwell": loaded by name, its id, and its initialisation with
// and without the reliable-event service (a private JetStream NATS server).
#include <gtest/gtest.h>

#include "ModuleMgr.h"
#include "ReliableEventProxy.h"
#include "SysConfReader.h"
#include "TNCfgMgr.h"
#include "ToolwellModule.h"
#include "UtilTestLog.h"

namespace {

// Stands in for the host's provider to make Init see a null proxy.
VUDO_util::ReliableEventProxy* NoService() { return nullptr; }

// A failed EXPECT does not stop the test, so each caller asserts the returned pointer before using
// it.
ModuleObject* Toolwell() {
  EXPECT_NE(nullptr, ModuleMgr::Instance()->LoadModuleByName("toolwell", 0));
  return ModuleMgr::Instance()->FindModule("toolwell");
}

TEST(ToolwellModule, NameIdAndNoInterfaces) {
  ModuleObject* m = Toolwell();
  ASSERT_NE(nullptr, m);
  EXPECT_EQ("toolwell", m->GetModuleName());
  EXPECT_EQ(1355, m->GetModuleID());
  uint64_t version = 0;
  // The module offers no interface, so a lookup by name gives null and the list stays empty.
  EXPECT_EQ(nullptr, m->QueryInterface("TEFiberIF", version));
  std::list<ModuleInterface*> list;
  m->GetInterfaceList(list);
  EXPECT_TRUE(list.empty());
}

TEST(ToolwellModule, InitFailsWithoutTheReliableEventService) {
  ModuleObject* m = Toolwell();
  ASSERT_NE(nullptr, m);
  ns_utility::SetReliableEventProvider(&NoService);
  const size_t mark = utiltest::Mark();
  EXPECT_EQ(-1, m->Init());
  // The default provider is put back before any assertion can end the test early, so later tests
  // do not inherit NoService.
  ns_utility::SetReliableEventProvider(nullptr);
  const auto lines = utiltest::Since(mark);
  const std::string line = utiltest::LineWith(
      lines, "toolwell ReliableEventProxy::Instance()->Init(MCDB) new VUDO_util::ReliableEventProxy return null");
  ASSERT_FALSE(line.empty());
  EXPECT_NE(std::string::npos, line.find(",Warn ,")) << line;
  // The time guard reports when Init's scope ends, so the line appears on the early return too.
  EXPECT_TRUE(utiltest::Has(lines, "Init toolwell use time"));
}

TEST(ToolwellModule, InitJoinsTheServiceAndOnlyTracesItsFailure) {
  ModuleObject* m = Toolwell();
  ASSERT_NE(nullptr, m);
  tolva_test::TempDir dir;
  // No server behind the address: the service reports its error, the module
  // still initialises.
  tolva_test::WriteFile(dir.File("down.json"), "{ \"nats\": { \"url\": \"nats://127.0.0.1:" +
                                                   std::to_string(tolva_test::FreePort()) + "\" } }\n");
  // The settings must name the dead address before Init runs, since Init takes no address itself.
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(dir.File("down.json")));
  size_t mark = utiltest::Mark();
  EXPECT_EQ(0, m->Init());
  EXPECT_TRUE(
      utiltest::Has(utiltest::Since(mark), "toolwell ReliableEventProxy::Instance()->Init(MCDB) failed,the error is:" +
                                               std::to_string(VUDO_util::RELIABLE_EVENT_ERR_CONNECT)));

  tolva_test::NatsServer nats(dir.Path(), true);
  ASSERT_TRUE(nats.Start());
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(nats.WriteDeployFile()));
  mark = utiltest::Mark();
  // The same module object is initialised again, this time with a running server; no failure line
  // may follow the new mark.
  EXPECT_EQ(0, m->Init());
  EXPECT_FALSE(utiltest::Has(utiltest::Since(mark), "Init(MCDB) failed"));
  // The service is joined for MCDB: an event is stored.
  EXPECT_EQ(0, VUDO_util::ReliableEventProxy::Instance()->Send(0xB0762A, std::string("x")));

  // Creates the manager so that Stop has something to release.
  ns_utility::TNCfgMgr::Instance();
  EXPECT_EQ(3, m->Stop());
  EXPECT_EQ(nullptr, ns_utility::TNCfgMgr::m_pInstance) << "finalisation releases the item manager";
  // Created once more, so that the check after Fini can show it was left alone.
  ns_utility::TNCfgMgr::Instance();
  EXPECT_EQ(0, m->Fini()) << "the last operation releases nothing";
  EXPECT_NE(nullptr, ns_utility::TNCfgMgr::m_pInstance);
  // The proxy is stopped while `nats` is still in scope, and the default settings return for later
  // tests.
  VUDO_util::ReliableEventProxy::Instance()->stop();
  ZETOcommon::SysConfReader::Instance()->LoadDefaults();
}

}  // namespace
