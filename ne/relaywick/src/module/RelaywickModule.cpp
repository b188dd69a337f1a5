#include "RelaywickModule.h"

#include "RelaywickCommands.h"
#include "ZetoCmdRegistration.h"
#include "ZetoTaskCreator.h"

namespace VUDO_relaywick {

int relaywick::Init() {
  m_iInitialized = 1;
  return 0;
}

int relaywick::Stop() {
  m_iInitialized = 0;
  return 0;
}

ModuleInterface* relaywick::QueryInterface(const std::string&, uint64_t&) { return nullptr; }

void relaywick::GetInterfaceList(std::list<ModuleInterface*>&) {}

void relaywick::ReleaseInterfaces() {}

namespace {

using NONE = ZetoNoAsn;

#define RELAYWICK_RECORD(code, tm, Req, Rsp, Handler) \
  {tm, code, &CreateTETask, ZetoAsnFactoryOf<Req>(), ZetoAsnFactoryOf<Rsp>(), 0, &Handler},
const TETaskHandlerStru g_cmdTable[] = {
    RELAYWICK_COMMANDS(RELAYWICK_RECORD){0, 0, nullptr, nullptr, nullptr, 0, nullptr}};
#undef RELAYWICK_RECORD

// Registration at load: the module object first, then the table.
struct ModuleRegistrar {
  relaywick module;
  ModuleRegistrar() { ModuleMgr::Instance()->RegisterModule(&module); }
  ~ModuleRegistrar() { ModuleMgr::Instance()->UnregisterModule(&module); }
};
ModuleRegistrar g_module;
TEAutoRegisterTask g_autoRegister(g_cmdTable);

}  // namespace

const CmdTableEntry* CommandTable() { return g_cmdTable; }

}  // namespace VUDO_relaywick

// Markers of the served codes (and of 1174, 4559 and 4659, which no record
// registers).
#define RELAYWICK_MARK_ROW(code, tm, Req, Rsp, Handler) ZETO_CMD_MARKER(code)
RELAYWICK_COMMANDS(RELAYWICK_MARK_ROW)
ZETO_CMD_MARKER(1174)
ZETO_CMD_MARKER(4559)
ZETO_CMD_MARKER(4659)
