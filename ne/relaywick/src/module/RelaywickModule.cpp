#include "RelaywickModule.h"

#include "RelaywickCommands.h"
#include "ZetoTaskCreator.h"

namespace VUDO_relaywick {

int relaywick::Init() {
  LoadSettings();
  m_iInitialized = 1;
  return 0;
}

void relaywick::Stop() { m_iInitialized = 0; }

ModuleInterface* relaywick::QueryInterface(const std::string&, uint64_t&) { return nullptr; }

void relaywick::GetInterfaceList(std::list<ModuleInterface*>&) {}

void relaywick::ReleaseInterfaces() {}

namespace {

struct NONE;
template <class T>
constexpr ZetoAsnFactory RspOf() {
  return &relaywick_msg::Make<T>;
}
template <>
constexpr ZetoAsnFactory RspOf<NONE>() {
  return nullptr;
}

#define RELAYWICK_RECORD(code, tm, Req, Rsp, Handler) \
  {tm, code, &CreateTETask, &relaywick_msg::Make<Req>, RspOf<Rsp>(), 0, &Handler},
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
#define RELAYWICK_MARKER(code) \
  extern "C" __attribute__((visibility("default"))) void cmdcode___##code() {}
#define RELAYWICK_MARK_ROW(code, tm, Req, Rsp, Handler) RELAYWICK_MARKER(code)
RELAYWICK_COMMANDS(RELAYWICK_MARK_ROW)
RELAYWICK_MARKER(1174)
RELAYWICK_MARKER(4559)
RELAYWICK_MARKER(4659)
